#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "transfer/DownloadSection.h"
#include "transfer/PartTable.h"
#include "transfer/PartialFile.h"
#include "transfer/PlanningContext.h"
#include "transfer/SectionLimits.h"
#include "transfer/TransferOwner.h"
#include "transfer/TransferProgress.h"

class IFileFolder;
class QObject;
class TDownloadSection;
class TURL;
class TZIP;
struct TProxySettings;
struct TZIPFTAEntry;

inline constexpr qint32 SectionSlotCount = 10;

// A closing socket (QAbstractSocket or QTcpServer) waiting to be freed outside its own events.
struct TParkedSocket
{
    QPointer<QObject> Socket;
    bool CloseRequested = false;
};

// One running transfer of a download: its part table, its sections in ten slots, the partial file, its
// progress and hang watchdog, the state machine that stops the sections and settles, completion, mirror
// rotation and the decision on server certificates. The HTTP and FTP transfers derive from it. Every
// operation runs on the GUI thread; a transfer is freed only while IsIdle holds.
class TDownloadFile : public TPlanningContext,
                      public IPartialFileHost,
                      public ITransferProgressHost,
                      public virtual ISectionHost
{
public:
    explicit TDownloadFile(ITransferOwner *Owner);
    ~TDownloadFile() override;
    TDownloadFile(const TDownloadFile &) = delete;
    TDownloadFile &operator=(const TDownloadFile &) = delete;

    // --- Construction, start and source ---

    // Takes the address (host in its ASCII form), proxy, target and size of a run; with readTrailer the
    // part table comes back from the partial file.
    void SetSource(const TURL &url, TProxySettings *proxy, const QString &fileName, qint64 size,
                   const QString &lastModified, const QString &postData, quint8 allFromFolder,
                   bool readTrailer);
    // Starts a run; subclasses call the base first, then begin.
    virtual void Start();
    // Stops; with requeue the download goes back into the queue once the stop has finished.
    virtual void Stop(bool requeue);
    // Stops after an error; subclasses may mark the record for a retry.
    void StopWithError(bool retry) override;
    // Stops all sections and starts a new run once they have ended; a non-zero reason resets the file.
    void Restart(quint8 reason);
    // Before any data arrived: a conflict with another download of the list over the target gives this
    // one a numbered name, and the partial file follows the new name.
    void ResolveNameConflict();

    // --- State ---

    void SetState(quint8 NewState);
    void SetSectionStatus(qint32 subState, qint32 slot) override;
    void IncErrorCount()
    {
        ++ErrorCount;
        ++Attempt;
    }
    quint32 CurrentAttempt() const override { return Attempt; }
    void CountSectionFailure(quint32 attempt) override
    {
        if (attempt == Attempt)
            IncErrorCount();
    }
    bool StartsAnewInsteadOfRange(qint32 part) override;
    void ClearNoDataYet() override { NoDataYet = false; }
    void SetLastSocketError(qint32 code) override { LastSocketError = code; }
    void AddLog(qint32 logId, TLogKind kind, const QString &text) override;
    void ShowReason(const TShownReason &reason) override;
    // The size became known: parts that ran to an unknown end take it, and the flush threshold follows.
    void SetFileSize(qint64 size);
    // The user changed the download's section limit.
    void SettingsChanged() { Limits.SectionLimitChanged = true; }

    // --- The partial file ---

    bool WriteData(qint32 part, QByteArrayView data, bool rollback, bool force) override;
    char *ReceiveSpace(qint32 part, qint64 maxBytes) override
    {
        return PartialFile.ReceiveSpace(part, maxBytes);
    }
    bool WriteReceived(qint32 part, qint64 count, bool rollback, bool force) override;
    qint64 MoveFromSocket(qint32 part, int socket, qint64 maxBytes, bool rollback, bool force,
                          bool &complete) override;
    bool FlushAll();
    // The body arrives with chunked transfer coding (or, false, without); the decoder starts afresh.
    void SetChunked(bool chunked) { PartialFile.SetChunked(chunked); }
    bool IsChunked() const override { return PartialFile.IsChunked(); }
    bool ChunkedBodyCutShort() override;
    // False, with the download stopped and the user told, when the known size does not fit the disk.
    bool CheckDiskSpace();
    void SaveSectionTableBackup() { PartialFile.SaveSectionTableBackup(); }
    bool RollbackPart(qint32 part) override { return Parts.RollbackPart(part); }
    QString GetPartialPath() const { return PartialFile.PartialPath(); }
    // The target moved: the partial file is the new target's.
    void SetPartialPath(const QString &path) { PartialFile.SetPartialPath(path); }
    // Completion processing closes the file before it renames it.
    void ClosePartialFile() { PartialFile.CloseFile(); }
    TDownloadParts DisplayParts() const;

    // --- Lifetime, sockets and dial-up ---

    // Nothing runs and nothing waits: the download may free the transfer.
    bool IsIdle() const;
    // While no section receives and one waits to try again after a failure: which retry comes and when;
    // none otherwise.
    std::optional<TRetryWait> RetryWait() const;
    // What a broken connection brought stays for the next attempt to continue from: the server has not
    // said it has no ranges.
    bool KeepsBrokenParts() const;
    void ParkSocket(QObject *socket) override;
    // Frees parked sockets that have closed; all frees every one at once. None is freed while a handler
    // runs: one of them may be the socket whose signal that handler is answering. What stays is looked at
    // again by the transfer itself.
    void FreeClosedSockets(bool all);
    void DeleteSectionLater(qint32 slot) override;
    bool SectionLeaving(qint32 slot) const override;
    // The download waits for the dial-up connection to come back before it resumes.
    void AwaitDialUp() { DialUpWait = true; }
    void CancelDialUpWait() { DialUpWait = false; }
    void ResumeAfterDialUp();
    // While held (a question whether to stop the download waits), the transfer asks nothing new of the
    // server: no retry, restart or further section; the connections open go on receiving. Each hold is
    // released on its own: the transfer asks again once no question holds it.
    void HoldRequests(bool hold);

    // --- Sections ---

    virtual void StopSections(qint32 exceptSlot);
    void RequestSection() override;
    void RestartPart(qint32 part, bool closeSocket) override;
    void DeleteSection(qint32 part) override;
    bool AnySectionReceiving() const override;
    bool AnySectionAwaitingRetry() const;
    bool PartHasSection(qint32 part) const override;
    TDownloadSection *SectionInSlot(qint32 slot) const { return Sections[slot].get(); }
    // The slot of the section that fetches the part, -1 when none does.
    qint32 SlotOfPart(qint32 part) const;

    // --- Timers; their bodies are called directly by tests ---

    void OnSectionTimer();
    void OnErrorTimer();
    void OnHangTimer();

    // --- Completion, mirrors, list ---

    // A part's data ended (-1: nothing is left to plan); true when the file is complete.
    bool PartComplete(qint32 part) override;
    // The run failed: restarts on the next mirror; 0 when none is left.
    qint32 SwitchToNextMirror() override;
    void DeleteFromList();
    void RemoveLogTab(qint32 tab) override;

    // --- Certificates ---

    // Flags holds "1" at position k for each problem k found: 1 not a valid certificate, 2 revoked,
    // 3 not yet valid, 4 expired, 5 invalid signature, 6 unknown authority, 7 host name mismatch.
    // True when the connection may go on; otherwise a running download stops and the user is asked.
    bool AcceptCertificate(const QString &flags, const QString &details) override;
    void TrustHostCertificate();
    bool IsHostCertificateTrusted() const;
    // The question about the last refused server certificate; empty when none was asked.
    QString CertificateQuestion() const { return CertQuestion; }
    void SetClientCertificate(const QString &certFile, const QString &keyFile) override;
    void GetClientCertificate(QString &certFile, QString &keyFile) const override;
    bool IsSecure() const override { return Secure; }

    // --- What the download reads and sets of its transfer ---

    quint8 GetState() const { return State; }
    // The address fetched now (after redirects), null before the first source.
    const TURL *CurrentURL() const { return URL.get(); }
    TProxySettings *GetProxy() const { return Proxy; }
    void SetProxy(TProxySettings *proxy) { Proxy = proxy; }
    // One of the transfer's handlers or one of its sections' runs (a question may be open inside it): the
    // transfer must not be freed now.
    bool InsideHandler() const { return HandlerDepth > 0 || anySectionBusy(); }
    bool IsCompletionPending() const { return CompletionPending; }
    // Someone else runs the completion that waited for the section timer.
    void ClearCompletionPending() { CompletionPending = false; }
    // The download frees the transfer next; nothing is to be started meanwhile.
    void PrepareToFree() { DeletePending = true; }

    // --- Site-explorer listings ---

    bool IsListingFolder() const { return ListedFolder != nullptr; }
    IFileFolder *GetListedFolder() const { return ListedFolder; }
    void SetListedFolder(IFileFolder *folder) { ListedFolder = folder; }
    // Whether the next folder listing may use the running control connection.
    virtual bool CanReuseConnection() = 0;
    // Lists another folder over the running connection; only a transfer that can reuse it does.
    virtual void ListNextFolder(IFileFolder *) {}

    // --- Queries ---

    bool IsSizeQuery() const override;
    bool MayShowDialogs() const override;
    QString GetRecordURL() const override;
    QString GetLogonUserName() const override;
    QString GetLogonDomain() const override;
    TTransferOptionValues OptionValues() const;

    // --- Section planning ---

    void ResetParts() override;
    qint32 AllocatePart() { return Parts.AllocatePart(); }
    bool AdvancePart(qint32 part, qint32 count) override { return Parts.AdvancePart(part, count); }
    bool SectionAllowed() const override { return Limits.SectionAllowed(); }
    void NoteSectionRefused(qint32 code) override { Limits.NoteSectionRefused(code); }
    void ApplySectionLimit(qint32 slot) { Limits.ApplySectionLimit(slot); }

    qint64 GetSize() const override { return Size; }
    qint64 GetDownloaded() const override { return Progress.Downloaded; }
    bool GetRangesSupported() const override { return RangesSupported; }
    qint64 GetMinSectionSize() const override;
    qint32 GetActiveSections() const override { return ActiveSections; }
    qint32 GetReRequestPart() const override { return ReRequestPart; }
    void SetReRequestPart(qint32 part) override { ReRequestPart = part; }
    qint32 GetMaxSections(bool plain) const override;
    qint32 GetResumeMode() const override;
    qint32 GetSubState() const override { return SubState; }
    bool IsDownloading() const override { return State == TransferStates::Downloading; }
    bool IsSmartSpeedMode() const override;
    void UpdateProgress(qint32 count) override;
    void ScheduleMediaCheck() override;
    bool PreviewPlanningWanted() const override;
    bool IsAudioOfVideo() const override;
    bool GetZipMemberMode() const override;
    qint32 GetZipState() const override;
    bool GetZipSelectionApplied() const override;
    bool ZipAwaitsChoice() const override;
    qint64 GetZipDirectoryOffset() const override;
    qint32 ZipNextPendingRange() const override;
    qint32 TakeZipRange(qint32 range) override;
    bool SizeQueryBypassesLimit() const override;

    // --- What the partial file and the progress ask of the transfer ---

    TPart &PartAt(qint32 part) override { return Parts[part]; }
    TFTSBuffer &BufferAt(qint32 part) override { return Parts.Buffer(part); }
    void SetSize(qint64 size) override;
    void ClearMediaCheckPending() override { Progress.MediaCheckPending = false; }
    void ResetHangRecords() override { Progress.ResetHangRecords(); }
    QString TrailerURL() const override;
    QString LanguageText(TLanguageSection section, int id) const override;
    void ShowMessageBox(const TMessageBox &box) override;
    QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const override;
    void SetWriteBackLagging(bool lagging) override;
    void HoldReads(bool hold) override;
    void CheckZipTail(qint32 part) override;
    void CheckZipDirectoryFetched(qint32 part, qint64 fileOffset) override;
    void SaveZipRanges() override;
    bool ZipKeepsFileOnReset() const override;
    void ClearZipRangesDone() override;
    qint64 ZipPendingBytes() const override;
    void ReportProgress(qint32 speed, qint64 size, qint64 downloaded, TDateTime timeLeft) override;
    bool SpeedLimiterIdle() const override;
    // Sections queue their reads under the transfer's address.
    TSpeedLimit *SpeedLimiter() override;
    const void *ReadOwner() const override { return this; }
    bool HangCheckAllowed() const override;
    bool IsFtp() const override;
    bool AwaitingFirstData() const override { return NoDataYet; }
    bool AwaitingDialUp() const override { return DialUpWait; }
    void ShowBalloon(const QString &text) override;
    void ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption) override;
    QString URLText() const override;
    QString DisplayFileName() const override;
    QByteArray ReadFileStart(qint32 part, qint64 count) override
    {
        return PartialFile.ReadFileStart(part, count);
    }
    void SetCommentIfEmpty(const QString &comment) override;
    void GrantHangGrace(qint32 part) override { Progress.GrantHangGrace(part); }

protected:
    friend struct TDownloadFileTestAccess;

    bool SocketsParked = false;
    bool CertificateAccepted = false;
    ITransferOwner *Owner = nullptr;
    qint32 HandlerDepth = 0;
    bool DeletePending = false;
    bool SectionRequested = false;
    quint8 RestartReason = 0;
    bool MediaCheckDue = false;
    std::array<bool, SectionSlotCount> DeleteSectionFlags{};
    QTimer SectionTimer;
    qint32 SectionTimerTag = 0;
    quint8 State = TransferStates::Paused;
    quint8 SubState = 0;
    QString LastModified;
    TProxySettings *Proxy = nullptr; // owned through ownedProxy when a transient copy
    bool RangesSupported = false;
    qint32 ReRequestPart = -1;
    qint32 ErrorCount = 0;
    quint32 Attempt = 0; // goes up with each failure counted
    QTimer ErrorTimer;
    qint32 ErrorTimerTag = 0;
    qint32 ErrorTickPeriod = 10;
    qint32 DownloadSeconds = 0;
    std::vector<TParkedSocket> ParkedSockets;
    QTimer SocketTimer; // the next look at the parked sockets, with or without a section-manager pass
    bool CertQuestionPending = false;
    QString CertQuestion;
    bool DiskSpaceChecked = false;
    qint32 ActiveSections = 0;
    TPartTable Parts{*this};
    TSectionLimits Limits{*this};
    std::unique_ptr<TURL> URL;
    bool RestartPending = false;
    bool Restarting = false; // Start runs as a restart within the same run
    bool DialUpWait = false;
    int RequestHolds = 0;
    bool CompletionPending = false;
    bool NoDataYet = true;
    bool Secure = false;
    qint64 Size = 0;
    QString PostData;
    bool RequeueAfterStop = false;
    quint8 FTPSSLMode = 0;
    quint8 AllFromFolder = 0;
    qint32 LastSocketError = 0;
    QTimer HangTimer;
    TPartialFile PartialFile{*this};
    IFileFolder *ListedFolder = nullptr; // the site explorer's folder being listed; never owned
    std::shared_ptr<TZIP> ZIP;           // the record's remote ZIP state
    // Downloaded bytes, speed, the hang records and the media header check.
    TTransferProgress Progress{*this};

    // Brackets a handler so that the download never frees the transfer while it runs.
    class THandlerScope
    {
    public:
        explicit THandlerScope(TDownloadFile &transfer) : transfer(transfer) { ++transfer.HandlerDepth; }
        ~THandlerScope() { --transfer.HandlerDepth; }
        THandlerScope(const THandlerScope &) = delete;
        THandlerScope &operator=(const THandlerScope &) = delete;

    private:
        TDownloadFile &transfer;
    };

    // The section manager found a further section requested while downloading: open it.
    virtual void OpenRequestedSection() = 0;
    // Once a second from the error timer: count the download time, handle retries and the error limit.
    virtual void OnErrorSecond() = 0;
    // The failures a run survives before it stops with an error.
    virtual qint32 ErrorLimit() const = 0;
    // Restarts the download on another address of the same file; the restart's result, 0 when none.
    virtual qint32 RestartWithMirror(const QString &url) = 0;
    // Whether a server sends ranges is that server's word: a source on another server has not said yet.
    virtual void ForgetRangeAnswers();

    // Puts a new section into the first free slot and counts it; the slot, -1 when all are taken.
    qint32 AddSection(std::unique_ptr<TDownloadSection> section);
    // Frees every section and empties its slot, leaving the count of active sections alone.
    void ClearSectionSlots();

private:
    bool anySectionBusy() const;
    void settleStop(quint8 NewState);
    void leaveDownloading(quint8 NewState);
    void enterDownloaded();
    void settleWhenSectionsEnded();
    void deleteMarkedSections();
    void keepStoppingSections();
    void freeSectionInSlot(qint32 slot);
    void runPendingRestart();
    void stopSectionTimerWhenIdle();
    void enableSectionTimer();
    // The section manager's pass (every second tick of SectionTimer).
    void runSectionManager();
    void stopTimer(QTimer &timer, qint32 &tag);
    void dropDuplicateParts(qint32 part);
    void handOverCompletedFile(qint32 finishedPart);
    void finishCompletion();
    QString certificateQuestion(const QString &flags) const;
    void shareZipState();
    void tryZipMemberMode();
    qint32 takeFirstZipRange(const TZIPFTAEntry &range);
    qint32 takeFurtherZipRange(qint32 index);

    // The partial file's side of the transfer.
    bool partialFileExists() const;
    void flushPartialFile(qint64 truncateAt);
    void applyFileOptions();
    bool unpackGzipBody();

    std::array<std::unique_ptr<TDownloadSection>, SectionSlotCount> Sections;
    std::unique_ptr<TProxySettings> ownedProxy;
};

// Asks the main window, when there is one, to free the retired sockets of all transfers at its next tick.
void RequestSocketCleanup();
