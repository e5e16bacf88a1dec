#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "foundation/DateTimeValue.h"
#include "transfer/PartTable.h"
#include "transfer/PlanningContext.h"
#include "transfer/SectionLimits.h"
#include "transfer/TransferOwner.h"

class QObject;
class TDownloadSection;
class TURL;
struct TProxySettings;

inline constexpr qint32 SectionSlotCount = 10;

// What the hang watchdog remembers of one part.
struct THangRecord
{
    qint64 LastPosition = 0;
    qint64 HangGrace = 1;
};

// A closing socket (QAbstractSocket or QTcpServer) waiting to be freed outside its own events.
struct TParkedSocket
{
    QPointer<QObject> Socket;
    bool CloseRequested = false;
};

// One running transfer of a download: its part table, its sections in ten slots, the state machine
// that stops them and settles, completion, mirror rotation and the decision on server certificates.
// The HTTP and FTP transfers derive from it. Every operation runs on the GUI thread; a transfer is freed
// only while IsIdle holds.
class TDownloadFile : public TPlanningContext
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
    virtual void StopWithError(bool retry);
    // Stops all sections and starts a new run once they have ended; a non-zero reason resets the file.
    void Restart(quint8 reason);

    // --- State ---

    void SetState(quint8 NewState);
    void SetSectionStatus(qint32 subState, qint32 slot) override;
    void IncErrorCount() { ++ErrorCount; }
    void AddLog(qint32 sectionLogId, qint32 kind, const QString &text) override;
    // The size became known: parts that ran to an unknown end take it.
    void SetFileSize(qint64 size);

    // --- Lifetime, sockets and dial-up ---

    // Nothing runs and nothing waits: the download may free the transfer.
    bool IsIdle() const;
    void ParkSocket(QObject *socket);
    // Frees parked sockets that have closed; all frees every one at once.
    void FreeClosedSockets(bool all);
    void DeleteSectionLater(qint32 slot) override;
    void CancelDialUpWait() { DialUpWait = false; }
    void ResumeAfterDialUp();

    // --- Sections ---

    virtual void StopSections(qint32 exceptSlot);
    void RequestSection() override;
    virtual void RestartPart(qint32 part, bool closeSocket);
    void DeleteSection(qint32 part) override;
    bool AnySectionReceiving() const override;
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
    qint32 SwitchToNextMirror();
    void DeleteFromList();
    void RemoveLogTab(qint32 tab);

    // --- Certificates ---

    // Flags holds "1" at position k for each problem k found: 1 not a valid certificate, 2 revoked,
    // 3 not yet valid, 4 expired, 5 invalid signature, 6 unknown authority, 7 host name mismatch.
    // True when the connection may go on; otherwise a running download stops and the user is asked.
    bool AcceptCertificate(const QString &flags, const QString &details);
    void TrustHostCertificate();
    bool IsHostCertificateTrusted() const;
    void SetClientCertificate(const QString &certFile, const QString &keyFile);
    void GetClientCertificate(QString &certFile, QString &keyFile) const;

    // --- Queries ---

    bool IsSizeQuery() const;
    bool MayShowDialogs() const;
    QString GetRecordURL() const;
    quint8 GetFolderMode() const;
    QString GetLogonUserName() const;
    QString GetLogonDomain() const;
    TTransferOptionValues OptionValues() const;

    // --- Section planning ---

    void ResetParts();
    qint32 AllocatePart() { return Parts.AllocatePart(); }
    bool AdvancePart(qint32 part, qint32 count) { return Parts.AdvancePart(part, count); }
    bool SectionAllowed() const { return Limits.SectionAllowed(); }
    void NoteSectionRefused(qint32 code) { Limits.NoteSectionRefused(code); }
    void ApplySectionLimit(qint32 slot) { Limits.ApplySectionLimit(slot); }

    qint64 GetSize() const override { return Size; }
    qint64 GetDownloaded() const override { return Downloaded; }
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
    void DropPartBufferTail(qint32 part) override;
    void ScheduleMediaCheck() override;
    bool PreviewPlanningWanted() const override;
    bool IsAudioOfVideo() const override;
    bool GetZipMemberMode() const override;
    qint32 GetZipState() const override;
    bool GetZipSelectionApplied() const override;
    qint64 GetZipDirectoryOffset() const override;
    qint32 ZipNextPendingRange() const override;
    qint32 TakeZipRange(qint32 range) override;
    bool SizeQueryBypassesLimit() const override;

    // --- Fields ---

    TDateTime SpeedWindowStart = 0;
    TDateTime NextWindowStart = 0;
    qint64 SpeedWindowBytes = 0;
    qint64 NextWindowBytes = 0;
    qint32 Speed = 0;
    std::array<THangRecord, PartCount> HangRecords{};
    qint32 HangTimeout = 0;
    qint32 IdleSpeedTicks = 0;
    bool SocketsParked = false;
    bool CertificateAccepted = false;
    bool MediaCheckPending = true;
    double LastReportedElapsed = 0;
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
    qint64 Downloaded = 0;
    QString LastModified;
    TProxySettings *Proxy = nullptr; // owned through ownedProxy when a transient copy
    bool RangesSupported = false;
    qint32 ReRequestPart = -1;
    qint32 ErrorCount = 0;
    QTimer ErrorTimer;
    qint32 ErrorTimerTag = 0;
    qint32 ErrorTickPeriod = 10;
    qint32 DownloadSeconds = 0;
    std::vector<TParkedSocket> ParkedSockets;
    bool CertQuestionPending = false;
    QString CertQuestion;
    bool DiskSpaceChecked = false;
    qint32 ActiveSections = 0;
    TPartTable Parts{*this};
    TSectionLimits Limits{*this};
    std::unique_ptr<TURL> URL;
    bool RestartPending = false;
    bool DialUpWait = false;
    bool CompletionPending = false;
    bool NoDataYet = true;
    bool Secure = false;
    QString PartialPath;
    qint64 Size = 0;
    QString PostData;
    bool RequeueAfterStop = false;
    quint8 FTPSSLMode = 0;
    quint8 AllFromFolder = 0;
    qint32 LastSocketError = 0;
    QTimer HangTimer;
    qint32 HangTimerTag = 0;

protected:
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
    // Restarts the download on another address of the same file; the restart's result, 0 when none.
    virtual qint32 RestartWithMirror(const QString &url) = 0;
    // Whether the next folder listing may use the running control connection.
    virtual bool CanReuseConnection() = 0;

    // Puts a new section into the first free slot and counts it; the slot, -1 when all are taken.
    qint32 AddSection(std::unique_ptr<TDownloadSection> section);

private:
    void settleStop(quint8 NewState);
    void leaveDownloading(quint8 NewState);
    void enterDownloaded();
    void settleWhenSectionsEnded();
    void deleteMarkedSections();
    void freeSectionInSlot(qint32 slot);
    void runPendingRestart();
    void stopSectionTimerWhenIdle();
    void stopTimer(QTimer &timer, qint32 &tag);
    void dropDuplicateParts(qint32 part);
    void handOverCompletedFile(qint32 finishedPart);
    QString certificateQuestion(const QString &flags) const;
    QString ownerText(TLanguageSection section, int id) const;
    void requestSocketCleanup();

    // The partial file's side of the transfer.
    bool partialFileExists() const;
    void flushPartialFile(qint64 truncateAt);
    void readPartialFileTrailer();
    void resetPartialFile();
    void clearPartBuffers();
    void preparePartialFileForRun();
    void unpackGzipBody();
    bool allocationRunning() const;

    std::array<std::unique_ptr<TDownloadSection>, SectionSlotCount> Sections;
    std::unique_ptr<TProxySettings> ownedProxy;
};
