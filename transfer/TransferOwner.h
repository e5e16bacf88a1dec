#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "foundation/Language.h"
#include "transfer/TransferTypes.h"

class TURL;
class TZIP;

// The download states a transfer moves through, numbered as the download record keeps them.
namespace TransferStates {
inline constexpr quint8 Paused = 0;
inline constexpr quint8 Pausing = 1; // stop requested, sections closing
inline constexpr quint8 Downloaded = 2;
inline constexpr quint8 Downloading = 3;
inline constexpr quint8 Error = 4;
inline constexpr quint8 Erroring = 5; // stopping after an error
inline constexpr quint8 Waiting = 6;
} // namespace TransferStates

// The option values a transfer follows, taken from its record's options.
struct TTransferOptionValues
{
    qint32 AntiFreezeTimerInterval = 90; // seconds without progress before a section counts as hanging
    qint32 MinSectionSize = 200000;
    qint32 SpeedMode = 0; // 3: smart
    bool IShowInfoWhenError = false;
    bool UseReserveDiskSpace = false; // the partial file takes the whole size at once
    qint32 ConnectionType = 0;        // scales the partial file's flush threshold
    bool UseOldStyleSegmentation = false; // media files are split like any other: no preview planning
};

// What a transfer asks of the download record that owns it. The record implements it; a transfer
// reports back only through it.
class ITransferOwner
{
public:
    virtual ~ITransferOwner() = default;

    // Reports.
    virtual void SetState(quint8 state, quint8 subState, qint32 section) = 0;
    virtual void Log(qint32 sectionLogId, TLogKind kind, const QString &text) = 0;
    virtual void RefreshURLView() = 0;
    // The download's size follows a size learnt from the partial file or its unpacking.
    virtual void SetSize(qint64 size) = 0;
    // A section's log: a new id for it, its tab shown once the section runs, and the tab gone.
    virtual qint32 NewSectionLogID() = 0;
    virtual void AddLogTab(qint32 tab) = 0;
    virtual void RemoveLogTab(qint32 tab) = 0;
    virtual QString LanguageText(TLanguageSection section, int id) const = 0;

    // Values of the record.
    virtual TTransferOptionValues OptionValues() const = 0;
    virtual qint32 GetID() const = 0;
    virtual QString GetURL() const = 0;
    virtual QString GetFileName() const = 0; // the target path
    virtual bool IsHidden() const = 0;
    virtual quint8 GetFTPSSLMode() const = 0;
    virtual quint8 GetAllFromFolder() const = 0;
    virtual qint32 GetMaxSections(bool plain) const = 0;
    virtual qint32 GetResumeMode() const = 0;
    virtual void SetResumeMode(TResumeMode mode) = 0;
    virtual qint32 GetImgSrcForID() const = 0;

    // The final name of an update check that found the completed file changed.
    virtual QString GetPendingFileName() const = 0;
    virtual void SetPendingFileName(const QString &name) = 0;
    // The pending name becomes the download's file, which no other download names from then on.
    virtual void TakePendingFile() = 0;
    virtual void SetFileName(const QString &path) = 0;
    virtual void CloseProgressWindow() = 0;
    // The download stopped with an error that a later queue pass retries.
    virtual void MarkForRetry() = 0;
    virtual void RunAfterDownload() = 0;
    virtual void NotifyTaskPlugin(quint8 state) = 0;

    // A size query: a run whose only purpose is to learn the size.
    virtual bool IsSizeQueryActive() const = 0;
    virtual quint8 SizeQueryStateToRestore() const = 0;
    virtual bool SizeQueryMayBypassLimit() const = 0;
    virtual void EndSizeQuery() = 0; // clears its active flag

    // The list of downloads.
    virtual bool HasList() const = 0;
    virtual void RequestQueuePass() = 0;
    // The list drops this download, which others took the place of (files kept, no row left in the trash).
    virtual void DeleteFromList() = 0;
    // Hosts whose certificates the user accepted; null without a list.
    virtual QStringList *TrustedHosts() = 0;
    // The program's own code arrives by this download: only over https with a certificate that validates,
    // never through a question, a host trusted earlier or a redirect to another scheme.
    virtual bool SecureOnly() const = 0;
    // Settles a conflict with another download of the list over the target or its partial file by the
    // download's own rule, renaming automatically (the download never waits for a question).
    virtual void ResolveNameConflict() = 0;
    // A partial file of the target's name that this transfer did not make is there: the download takes a
    // numbered name. The new target.
    virtual QString TakeNumberedName() = 0;
    // Restarts the download on another URL with a new transfer, shortly after this call returns.
    virtual void SwitchURL(const QString &url) = 0;
    // Whether host is that of the download's own address, the one its extra cookies were given for.
    virtual bool IsOwnHost(const QString &host) const = 0;
    // The login url takes from the download: its own login on its own origin; an address on another origin
    // keeps only the login its own text names (a site rule or the login window may add one later).
    virtual void ApplyOwnLogin(TURL &url) const = 0;
    // Whether url's login is one the user gave for url's origin (scheme, host and port): the download's own
    // on its own address's origin, or the login window's answer on the origin that asked for it.
    virtual bool LoginGivenFor(const TURL &url) const = 0;

    // Completion.
    virtual bool IsYtdlPending() const = 0;
    virtual QString GetNextURL() const = 0; // the next address of a multi-step download
    virtual void SetPartCompleted() = 0;
    virtual bool IsGzip() const = 0;
    virtual void ClearGzip() = 0;
    // The record goes on with another address instead of completing: a finished video page, or a
    // further page of a playlist.
    virtual bool ResolveVideoPage() = 0;
    virtual bool HasNextPlaylistPage() = 0;
    virtual void ProcessCompleted() = 0;

    // Mirrors.
    virtual bool HasMirrors() const = 0; // mirrors exist and the list is not empty
    virtual bool GetMirrorRotationStarted() const = 0;
    virtual void SetMirrorRotationStarted(bool started) = 0;
    virtual bool GetOriginRetried() const = 0;
    virtual void SetOriginRetried(bool retried) = 0;
    virtual std::optional<QString> CurrentMirrorURL() = 0;
    virtual void ResetUntriedMirrors() = 0;
    // Marks the current mirror tried and makes the next untried one current; none when all are tried.
    virtual std::optional<QString> SelectNextUntriedMirror() = 0;
    virtual QString GetRestoreURL() const = 0; // the download's own address while a mirror runs

    // The remote ZIP state, which the record shares with its transfer; null when it has none.
    virtual std::shared_ptr<TZIP> GetZIP() const = 0;
    // The record keeps zip; null lets the record's state go.
    virtual void SetZIP(std::shared_ptr<TZIP> zip) = 0;
    // The download asks for the archive's members by the option or by its own choice.
    virtual bool WantsZipMembers() const = 0;
    // The archive's directory is in the partial file, or its tail showed the 64-bit format, which is not
    // read: the record reads the directory and may offer the members, or tells that they cannot be offered.
    virtual void LoadZipDirectory() = 0;

    // The client certificate and its private key.
    virtual void GetClientCertificate(QString &certFile, QString &keyFile) const = 0;
    virtual void SetClientCertificate(const QString &certFile, const QString &keyFile) = 0;

    // Progress, notices and the media header. These have bodies that do nothing, so that owners that do
    // not care need not answer them.
    // Speed and time left (a date-time span) with the size and the downloaded bytes.
    virtual void UpdateProgress(qint32 speed, qint64 size, qint64 downloaded, double timeLeft);
    // Once a second: whether and when the run tries again after a failure.
    virtual void ShowRetryWait(const std::optional<TRetryWait> &wait);
    // Why the download fails, after the error line of its log that it explains.
    virtual void ShowReason(const TShownReason &reason);
    // A tray notice about the download (kind 1: an error), with an optional link.
    virtual void ShowBalloon(int kind, const QString &text, const QString &linkCaption,
                             const QString &linkURL);
    // The option that lets error boxes show, for a box whose "do not show again" check clears it; null
    // when there is none.
    virtual bool *ShowInfoWhenErrorOption();
    virtual void SetCommentIfEmpty(const QString &comment);
    // The name the download is shown under (not the path).
    virtual QString GetDisplayFileName() const;
    // The external video tool works for the download or waits to run again: the hang watchdog keeps still.
    virtual bool IsVideoToolBusy() const;
    // What planning for previews asks: the content type the server gave, the video page the download
    // came from (empty when none), and whether it is the audio stream of a video download.
    virtual QString GetContentType() const;
    virtual QString GetVideoPageURL() const;
    virtual bool IsAudioOfVideo() const;
};
