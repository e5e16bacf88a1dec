#pragma once

#include <QString>

#include "transfer/DownloadFTPSection.h"
#include "transfer/DownloadFile.h"
#include "transfer/HTTPTransferOwner.h"

class IDownloadHistory;
class ISiteRules;
class TProgrammOptions;

// The size and the remote date ("mm/dd/yyyy hh:mm:ss", empty when none) a reply or a listing line gives.
struct TFTPSizeAndDate
{
    qint64 Size = 0;
    QString Date;
};

// Reads a SIZE reply ("213 n"), a transfer reply (fromTransfer: its last parenthesis, when that reads
// "(n bytes)") or one line of a LIST answer for the file name. now dates a month-name date without a year.
TFTPSizeAndDate ParseSizeAndDate(const QString &text, const QString &name, bool fromTransfer,
                                 const QDateTime &now);

// The transfer of an ftp or ftps download: up to ten FTP sections, the section manager that opens them,
// the one-second tick that retries them and stops a download that keeps failing, the size and date the
// servers report, and the site explorer's folder listings over one control connection. Everything runs
// on the GUI thread.
class TDownloadFTPFile : public TDownloadFile, public IFTPSectionOwner
{
public:
    explicit TDownloadFTPFile(IHTTPTransferOwner *Owner);
    ~TDownloadFTPFile() override;

    void Start() override;
    void Stop(bool requeue) override;
    void StopWithError(bool retry) override;
    void RequestSection() override;
    // Two active sections always count as receiving; a single one while its data flowed lately.
    bool AnySectionReceiving() const override;
    void CapSectionsBelowActive() override { Limits.CapBelowActive(); }
    bool CanReuseConnection() override;
    void ListNextFolder(IFileFolder *folder) override;
    TDownloadFTPSection *FTPSection(qint32 slot) const;

    // IFTPSectionOwner
    qint32 AttemptPause() const override;
    using TDownloadFile::Restart;
    void Restart(qint32 reason) override { TDownloadFile::Restart(quint8(reason)); }
    void AskLogin(const QString &reply) override;
    qint32 DownloadID() const override { return Owner ? Owner->GetID() : 0; }
    bool MayShowDialogs() const override { return TDownloadFile::MayShowDialogs(); }
    bool ApplySizeReply(qint32 slot, const QString &reply, bool fromTransferStart,
                        const QString &fileName) override;
    void DataWentPastSize(qint32 slot) override;
    void MarkResumable() override;
    void MarkNotResumable(qint32 slot) override;
    void NoteSectionPart(qint32 slot) override;
    void SetPartStartFromReply(qint32 part, const QString &reply) override;
    bool UseFullPath() const override { return FullPath; }
    void SetUseFullPath(bool useFullPath) override { FullPath = useFullPath; }
    bool Listed() const override { return PathListed; }
    void SetListed(bool listed) override { PathListed = listed; }
    bool IsListingFolder() const override { return TDownloadFile::IsListingFolder(); }
    bool FolderListInProgress() const override;
    qint32 ListedFolderKind() const override;
    void SetListedFolderKind(qint32 kind) override;
    void FolderListed() override;
    void OnFolderListFailed(qint32 code, const QString &reply) override;
    QStringList ParseListing(const QString &text) override;
    bool AllFromFolder() const override { return TDownloadFile::AllFromFolder != 0; }
    void RestartWithURL(const QString &url) override;
    QString FolderTarget() override;
    void AddFolderFiles(const QStringList &urls, bool allFromFolder) override;
    void DeleteFromList() override { TDownloadFile::DeleteFromList(); }
    TFTPTLSMode FTPTLSMode() const override { return TFTPTLSMode(FTPSSLMode); }
    void SetFTPTLSMode(TFTPTLSMode mode) override { FTPSSLMode = quint8(mode); }
    bool SecureData() const override { return Secured; }
    void SetSecureData(bool secure) override { Secured = secure; }
    bool TLSCappedAt12() const override { return TLS12Only; }
    void CapTLSAt12() override { TLS12Only = true; }
    bool ForcedPassive() const override { return PassiveForced; }
    void ForcePassive() override { PassiveForced = true; }
    void EndForcedPassive() override { PassiveForced = false; }
    TProgrammOptions &Options() override;
    void SaveOptions() override;
    QString HTTPVersion() const override;

    // --- Fields ---

    IHTTPTransferOwner *FTPOwner = nullptr; // the same object as Owner
    const ISiteRules *SiteRules = nullptr;
    IDownloadHistory *History = nullptr; // finished downloads, searched for the file before it comes again
    bool SizeConfirmed = false;
    mutable qint32 ReceivingResetCountdown = 0;
    qint32 LastNameColumn = 0;
    bool PathListed = false;
    bool PassiveForced = false;
    bool FullPath = false;
    bool Secured = false;
    bool TLS12Only = false; // the server refused an unresumed TLS 1.3 session
    bool SizeByDataEnd = false;           // the server's sizes proved wrong: only the end of the data tells
    IFileFolder *PendingFolder = nullptr; // to list once the connection's last listing is settled

protected:
    void OpenRequestedSection() override;
    void OnErrorSecond() override;
    // A folder listing has a limit of its own.
    qint32 ErrorLimit() const override;
    qint32 RestartWithMirror(const QString &url) override;

private:
    const TProgrammOptions *options() const;
    void takeSiteRuleLogin();
    bool waitForDialUp();
    // Chooses the proxy of a mirror on another host; false when only an HTTP transfer can carry it.
    bool takeMirrorsProxy(const TURL &mirror);
    void reachErrorLimit(qint32 limit);
    bool acceptsSize(qint64 size, bool fromTransferStart) const;
    bool sizeOrDateChanged(qint64 size, const QString &date) const;
    void restartAfterChange(qint32 slot);
    bool completedFileNamed() const;
    bool alreadyDownloaded();
    bool askAboutDownloadedFile(const QString &logText, int questionID, const QString &message, bool ask);
    qint32 logIDOf(qint32 slot) const;
    QString text(TLanguageSection section, int id) const;

    qint32 secondsCounted = 0;
};
