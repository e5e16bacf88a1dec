#pragma once

#include <QString>
#include <QtGlobal>

#include "transfer/TransferOwner.h"

class TProgrammOptions;
class TURL;

// What the HTTP transfer and the analysis of its answers read and change of the download record, beyond
// what every transfer asks of its owner.
class IHTTPTransferOwner : public ITransferOwner
{
public:
    // The options the record follows; null when it has none.
    virtual TProgrammOptions *Options() const = 0;

    // What goes into requests.
    virtual QString GetReferer() const = 0;
    virtual QString GetUserAgent() const = 0;
    virtual QString GetExtraCookies() const = 0;
    virtual void SetExtraCookies(const QString &cookies) = 0;

    // What the answers tell.
    virtual qint64 GetSize() const = 0;
    virtual void SetContentType(const QString &type) = 0;
    virtual void SetGzip() = 0; // the body comes gzip-encoded
    virtual void SetLastModified(const QString &date) = 0;
    // The first address a redirect led to is kept; later ones leave it.
    virtual void NoteRedirectTarget(const QString &url) = 0;
    // Whether a completed file of the same name and size is looked for before the download goes on.
    virtual bool GetCheckExistingFile() const = 0;
    virtual void SetCheckExistingFile(bool check) = 0;
    // The user answered yes to downloading again a file that lies at the target: the download takes a
    // name that no file and no other download holds. Its file from now on; empty while it names none.
    virtual QString TakeFreeTargetName() = 0;
    virtual qint32 GetRetryPending() const = 0;
    virtual void SetRetryPending(qint32 count) = 0;

    // Naming: the target's folder, its chosen name, the name the address gives.
    virtual QString GetSaveDir() const = 0;
    virtual void SetSaveDir(const QString &folder) = 0;
    virtual QString GetSaveAs() const = 0;
    virtual QString GetURLFileName() const = 0;
    // The target path for name (the address's name when empty); updateSaveAs makes it the chosen name.
    virtual QString GetTargetPath(const QString &name, bool updateSaveAs) = 0;
    virtual void InitFileName() = 0;
    virtual void SetRemoteFileName(const QString &name) = 0;
    virtual void RefreshNameView() = 0;

    // The record's part in the queue and the user's answers.
    virtual void HoldScheduler(bool release) = 0;
    virtual void ChangeURL(const QString &url) = 0;
    // The server of refused's address refused the login refused carries (none without user information):
    // the user is asked for one, unless another download already asks about the same refusal.
    virtual void AskForRefusedLogin(const QString &message, const TURL &refused) = 0;
    // The record's address becomes url (a folder that held one file goes on with it).
    virtual void SetURL(const QString &url) = 0;
    // FTP folders: the download folder of their entries, and adding the entries as downloads.
    virtual QString GetFolderTarget() = 0;
    virtual void AddFolderFiles(const QStringList &urls, bool allFromFolder) = 0;
    // Whether the folder's target holds files already or some of the urls are other downloads of the list.
    virtual bool FolderEntriesKnown(const QStringList &urls) = 0;
    // A redirect to another scheme or host: the record chooses the proxy for target.
    virtual void PrepareTransfer(const TURL &target) = 0;
    virtual void AddDownloadTime(qint32 seconds) = 0;

    // Video downloads: the paired audio or video download, the video tool's run and its retry pause.
    virtual bool IsPaired() const = 0;
    virtual bool IsMirrorSelected() const = 0;
    virtual bool IsVideoToolRunning() const = 0;
    virtual qint32 GetYtdlRetryPause() const = 0;
    virtual void SetYtdlRetryPause(qint32 seconds) = 0;
    // Lets the video tool find a fresh media address before the run; true when that refresh started
    // (the run waits for it). needsModules: the tool is missing and its fetch was asked for instead.
    virtual bool StartYtdlLinkRefresh(bool &needsModules) = 0;
    // The media address expired: the video tool gets new ones; true when they were applied.
    virtual bool RestoreLinkWithYtdl() = 0;
    // The other half of a video and audio pair is being fetched now.
    virtual bool IsPairedPartDownloading() = 0;
    // The other half of the pair stalled at speed 0: it stops with an error to be retried; true then.
    virtual bool RestartStalledPairedPart() = 0;
};
