#include "transfer/DownloadFile.h"

#include <algorithm>

#include <QAbstractSocket>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTcpServer>

#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "services/SiteExplorerServices.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/DownloadSection.h"
#include "transfer/GzipCompletion.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/SpeedLimit.h"
#include "transfer/puny.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ShownReasons.h"
#include "transfer/ZIP.h"

namespace {

constexpr int SectionTimerMs = 250;
constexpr int ErrorTimerMs = 500;
constexpr qint32 SmartSpeedMode = 3;
constexpr quint8 ImplicitFTPSMode = 3;
constexpr qint32 ImplicitFTPSPort = 990;
constexpr int DownloadFileErrorBalloonKind = 1;
constexpr int CertificateQuestionText = 14220;
// One text a problem, in the order of the problems' flags.
constexpr TTextIdRange CertificateProblemTexts{14221, 14227};
constexpr int CertificateWarningText = 14231;
constexpr int CertificateTrustText = 14232;
constexpr int CertificateCaptionText = 13052;
constexpr int CertificateCountdownSeconds = 60;
const QString LineBreak = QStringLiteral("\r\n");

bool isStopping(quint8 state)
{
    return state == TransferStates::Pausing || state == TransferStates::Erroring;
}

bool isSocketActive(QObject *socket)
{
    if (auto *client = qobject_cast<QAbstractSocket *>(socket))
        return client->state() != QAbstractSocket::UnconnectedState;
    if (auto *server = qobject_cast<QTcpServer *>(socket))
        return server->isListening();
    return false;
}

// A TLS socket sends its closing alert first; pending data are written before the connection closes.
void requestSocketClose(QObject *socket)
{
    if (auto *client = qobject_cast<QAbstractSocket *>(socket))
        client->disconnectFromHost();
    else if (auto *server = qobject_cast<QTcpServer *>(socket))
        server->close();
}

void closeSocketNow(QObject *socket)
{
    if (auto *client = qobject_cast<QAbstractSocket *>(socket))
        client->abort();
    else if (auto *server = qobject_cast<QTcpServer *>(socket))
        server->close();
}

} // namespace

TDownloadFile::TDownloadFile(ITransferOwner *Owner) : Owner(Owner)
{
    ResetParts();
    applyFileOptions();
    Progress.SetAntiFreezeTimerInterval(OptionValues().AntiFreezeTimerInterval);
    SectionTimer.setInterval(SectionTimerMs);
    ErrorTimer.setInterval(ErrorTimerMs);
    HangTimer.setInterval(Progress.HangTimerIntervalMs());
    HangTimer.setTimerType(Qt::PreciseTimer); // it aims at the moment a part has been silent a whole period
    QObject::connect(&SectionTimer, &QTimer::timeout, &SectionTimer, [this] { OnSectionTimer(); });
    QObject::connect(&ErrorTimer, &QTimer::timeout, &ErrorTimer, [this] { OnErrorTimer(); });
    QObject::connect(&HangTimer, &QTimer::timeout, &HangTimer, [this] { OnHangTimer(); });
    SocketTimer.setSingleShot(true);
    QObject::connect(&SocketTimer, &QTimer::timeout, &SocketTimer, [this] { FreeClosedSockets(false); });
    shareZipState();
}

void TDownloadFile::shareZipState()
{
    if (!Owner)
        return;
    ZIP = Owner->GetZIP();
    if (ZIP)
        return;
    const QString fileName = Owner->GetFileName();
    ZIP = std::make_shared<TZIP>(fileName.isEmpty() ? QString() : fileName + ZipRangeSuffix);
    Owner->SetZIP(ZIP);
}

TDownloadFile::~TDownloadFile()
{
    ::SpeedLimiter().CancelReadsOf(this);
    if (State == TransferStates::Downloading && partialFileExists())
        flushPartialFile(-1);
    // A newer transfer of the record may share the state already: it keeps it alive.
    if (Owner && ZIP && !ZIP->IsPartial() && !ZIP->MemberMode && Owner->GetZIP() == ZIP)
        Owner->SetZIP(nullptr);
    ZIP.reset();
    Owner = nullptr;
    SectionTimer.stop();
    ErrorTimer.stop();
    HangTimer.stop();
    for (std::unique_ptr<TDownloadSection> &section : Sections)
        section.reset();
    FreeClosedSockets(true);
}

// --- Construction, start and source ---

void TDownloadFile::SetSource(const TURL &url, TProxySettings *proxy, const QString &fileName, qint64 size,
                              const QString &lastModified, const QString &postData, quint8 allFromFolder,
                              bool readTrailer)
{
    const THandlerScope scope(*this);
    // Whatever the new address (the record's, a redirect's, a mirror's), the download's login goes only to
    // the origin it was given for.
    TURL source = url;
    if (Owner)
        Owner->ApplyOwnLogin(source);
    auto parsed = std::make_unique<TURL>(source.URL);
    const QString asciiHost = HostToPunycode(parsed->Host);
    const qsizetype hostAt = asciiHost != parsed->Host ? parsed->URL.indexOf(parsed->Host) : -1;
    if (hostAt >= 0)
        parsed = std::make_unique<TURL>(QString(parsed->URL).replace(hostAt, parsed->Host.size(), asciiHost));
    const bool otherServer = URL && !SameOrigin(*URL, *parsed);
    // Sections keep a pointer to the address: a new source (a redirect, a mirror) reaches the sections
    // that are still closing through the same object instead of leaving them a freed one.
    if (URL)
        *URL = std::move(*parsed);
    else
        URL = std::move(parsed);
    if (otherServer)
        ForgetRangeAnswers();
    Secure = URL->Protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (Owner)
        Owner->RefreshURLView();

    if (!lastModified.isEmpty())
        LastModified = lastModified;
    PostData = postData;
    AllFromFolder = allFromFolder;
    if (source.HasUserInfo) {
        URL->HasUserInfo = true;
        URL->User = source.User;
        URL->Password = source.Password;
    }

    // The given proxy may be this transfer's own copy: copy before the old one goes.
    if (proxy && proxy->TransientCopy) {
        ownedProxy = std::make_unique<TProxySettings>(*proxy);
        Proxy = ownedProxy.get();
    } else {
        ownedProxy.reset();
        Proxy = proxy;
    }

    PartialFile.SetPartialPath(fileName + PartialFileSuffix);
    Size = size;

    FTPSSLMode = 0;
    if (Owner && URL->Protocol.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0) {
        FTPSSLMode = Owner->GetFTPSSLMode();
        if (FTPSSLMode == ImplicitFTPSMode && !URL->URL.contains(u':' + QString::number(URL->Port)))
            URL->Port = ImplicitFTPSPort;
    }

    ResetParts();
    if (readTrailer)
        PartialFile.ReadTrailer();
}

void TDownloadFile::Start()
{
    const THandlerScope scope(*this);
    ErrorCount = 0;
    DiskSpaceChecked = false;
    LastSocketError = 0;
    Limits.ClearRefusals();
    for (THangRecord &record : Progress.HangRecords)
        record.HangGrace = 1;
    PartialFile.ClearDiskFull();
    PartialFile.SetChunked(false);
    applyFileOptions();
    tryZipMemberMode();
}

void TDownloadFile::tryZipMemberMode()
{
    if (!ZIP || !Owner || !Owner->WantsZipMembers() || Progress.Downloaded != 0 ||
        !Owner->GetPendingFileName().isEmpty())
        return;
    if (PartialFile.PartialPath().toLower().contains(QLatin1String(".zip.qkf")))
        ZIP->SetState(ZipStates::Try);
}

void TDownloadFile::Stop(bool requeue)
{
    const THandlerScope scope(*this);
    RequeueAfterStop = requeue;
    SetState(TransferStates::Paused);
}

void TDownloadFile::StopWithError(bool)
{
    const THandlerScope scope(*this);
    SetState(TransferStates::Error);
}

void TDownloadFile::Restart(quint8 reason)
{
    const THandlerScope scope(*this);
    StopSections(-1);
    RestartPending = true;
    RestartReason = reason;
    enableSectionTimer();
    PartialFile.ClearOpenFailure();
}

void TDownloadFile::ForgetRangeAnswers()
{
    RangesSupported = false;
    if (Owner)
        Owner->SetResumeMode(ResumeUndetermined);
}

void TDownloadFile::ResolveNameConflict()
{
    if (Progress.Downloaded != 0 || !Owner)
        return;
    const THandlerScope scope(*this);
    const QString before = Owner->GetFileName();
    Owner->ResolveNameConflict();
    const QString after = Owner->GetFileName();
    if (after != before && !after.isEmpty())
        SetPartialPath(after + PartialFileSuffix);
}

// --- State machine ---

void TDownloadFile::SetState(quint8 NewState)
{
    const THandlerScope scope(*this);
    const quint8 old = State;
    if ((old == TransferStates::Pausing && NewState == TransferStates::Paused) ||
        (old == TransferStates::Erroring && NewState == TransferStates::Error)) {
        settleStop(NewState);
    } else if (old == TransferStates::Downloading &&
               (NewState == TransferStates::Paused || NewState == TransferStates::Pausing ||
                NewState == TransferStates::Error || NewState == TransferStates::Erroring)) {
        leaveDownloading(NewState);
    } else if ((old == TransferStates::Paused || old == TransferStates::Error ||
                old == TransferStates::Waiting) &&
               NewState == TransferStates::Downloading) {
        State = TransferStates::Downloading;
        HangTimer.start();
        Progress.RestartHangClocks();
        ErrorTimer.start();
        NoDataYet = true;
        AddLog(0, TLogKind::Information, QStringLiteral("Download state changed to Downloading"));
        PartialFile.CreateOnFirstData();
    } else if ((old == TransferStates::Paused || old == TransferStates::Error ||
                old == TransferStates::Downloaded) &&
               NewState == TransferStates::Waiting) {
        State = TransferStates::Waiting;
    } else if (old == TransferStates::Error && NewState == TransferStates::Paused) {
        State = TransferStates::Paused;
        AddLog(0, TLogKind::Information, QStringLiteral("Download state changed to Pause"));
    } else if (old == TransferStates::Waiting && NewState == TransferStates::Paused) {
        State = TransferStates::Paused;
        HangTimer.stop();
        stopTimer(ErrorTimer, ErrorTimerTag);
        if (Owner && !Owner->GetPendingFileName().isEmpty())
            SetState(TransferStates::Downloaded);
    } else if ((old == TransferStates::Downloading || (Owner && !Owner->GetPendingFileName().isEmpty())) &&
               NewState == TransferStates::Downloaded) {
        enterDownloaded();
    } else if (isStopping(old) && NewState == TransferStates::Waiting) {
        RequeueAfterStop = true;
    }
    if (Owner)
        Owner->SetState(State, SubState, 0);
}

void TDownloadFile::settleStop(quint8 NewState)
{
    State = NewState;
    // Sections that had not received anything leave no trace.
    for (qint32 i = 0; i < PartCount; ++i) {
        TPart &part = Parts[i];
        if (part.Start == part.Position && part.Start > 0 && part.End > 0)
            part.Clear();
    }
    if (NewState == TransferStates::Paused) {
        for (qint32 i = 0; i < PartCount; ++i) {
            if (Parts[i].Rollback == 1)
                Parts[i].Rollback = 0;
        }
    }
    if (partialFileExists())
        flushPartialFile(-1);
    Progress.ReportNow();
    AddLog(0, TLogKind::Information,
           NewState == TransferStates::Error ? QStringLiteral("Download state changed to Error")
                                             : QStringLiteral("Download state changed to Pause"));
    if (!Owner)
        return;
    if (Owner->IsSizeQueryActive()) {
        Owner->EndSizeQuery();
        const quint8 restore = Owner->SizeQueryStateToRestore();
        if (restore != 0 || NewState == TransferStates::Error) {
            if (Owner->HasList())
                Owner->RequestQueuePass();
            SetState(restore);
        }
    }
    if (!Owner->GetPendingFileName().isEmpty()) {
        SetState(TransferStates::Downloaded);
        if (Owner->GetImgSrcForID() > 0 && Owner->HasList())
            Owner->DeleteFromList();
    }
    if (ZIP)
        ZIP->ResetUnfinished();
    // A folder listing at rest without a result would keep the site explorer waiting for it for good.
    if (!RequeueAfterStop && ListedFolder && ListedFolder->ListState() == lsListing && ListedFolder->Host())
        ListedFolder->Host()->OnFolderListFailed(ListedFolder, 0);
    if (RequeueAfterStop) {
        RequeueAfterStop = false;
        SetState(TransferStates::Waiting);
    }
}

void TDownloadFile::leaveDownloading(quint8 NewState)
{
    if (!DeletePending)
        stopTimer(SectionTimer, SectionTimerTag);
    HangTimer.stop();
    stopTimer(ErrorTimer, ErrorTimerTag);
    SectionRequested = false;
    RestartPending = false;
    if (NewState == TransferStates::Error || NewState == TransferStates::Erroring) {
        State = TransferStates::Erroring;
        AddLog(0, TLogKind::Information, QStringLiteral("Download state changed to Erroring"));
    } else {
        State = TransferStates::Pausing;
        AddLog(0, TLogKind::Information, QStringLiteral("Download state changed to Pausing"));
    }
    StopSections(-1);
}

void TDownloadFile::enterDownloaded()
{
    State = TransferStates::Downloaded;
    if (ZIP)
        ZIP->CloseContentsWindow();
    const QString pending = Owner ? Owner->GetPendingFileName() : QString();
    if (!pending.isEmpty()) {
        Owner->TakePendingFile();
        Owner->CloseProgressWindow();
        Owner->RunAfterDownload();
        Owner->NotifyTaskPlugin(State);
    }
    HangTimer.stop();
    stopTimer(ErrorTimer, ErrorTimerTag);
    AddLog(0, TLogKind::Information, QStringLiteral("Download state changed to Downloaded"));
}

void TDownloadFile::SetSectionStatus(qint32 subState, qint32 slot)
{
    const THandlerScope scope(*this);
    SubState = quint8(subState);
    if (Owner)
        Owner->SetState(State, SubState, slot + 1);
}

void TDownloadFile::AddLog(qint32 sectionLogId, TLogKind kind, const QString &text)
{
    if (!Owner)
        return;
    // Texts that came from the wire as UTF-8 bytes read as such.
    const QByteArray bytes = text.toLatin1();
    const bool wireBytes = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
    Owner->Log(sectionLogId, kind, wireBytes && IsUTF8Text(bytes) ? decodeUtf8Strict(bytes) : text);
}

void TDownloadFile::ShowReason(const TShownReason &reason)
{
    if (Owner)
        Owner->ShowReason(reason);
}

void TDownloadFile::SetFileSize(qint64 size)
{
    const THandlerScope scope(*this);
    PartialFile.SetFileSize(size);
}

// --- Lifetime and sockets ---

bool TDownloadFile::anySectionBusy() const
{
    return std::any_of(Sections.begin(), Sections.end(),
                       [](const std::unique_ptr<TDownloadSection> &section) { return section && !section->CanFree(); });
}

bool TDownloadFile::IsIdle() const
{
    return !InsideHandler() && ActiveSections == 0 && State != TransferStates::Downloading &&
           !isStopping(State) && !SectionTimer.isActive() && !ErrorTimer.isActive() &&
           !HangTimer.isActive() && ParkedSockets.empty() && !PartialFile.IsAllocating();
}

void TDownloadFile::ParkSocket(QObject *socket)
{
    const THandlerScope scope(*this);
    if (!socket)
        return;
    // The park list owns it now: freeing the section must not free the socket inside its own events.
    socket->setParent(nullptr);
    ParkedSockets.push_back({socket, false});
    SocketsParked = true;
    if (Owner)
        RequestSocketCleanup();
    // The handler that parked it returns first; then nothing of the transfer's runs.
    SocketTimer.start(0);
}

void TDownloadFile::FreeClosedSockets(bool all)
{
    if (!all && !SocketsParked)
        return;
    if (!all && InsideHandler()) {
        RequestSocketCleanup();
        SocketTimer.start(SectionTimerMs);
        return;
    }
    const THandlerScope scope(*this);
    SocketsParked = false;
    const QMutexLocker lock(&DownloadFilesLock());
    for (auto it = ParkedSockets.begin(); it != ParkedSockets.end();) {
        QObject *socket = it->Socket.data();
        if (socket && !all && !it->CloseRequested && isSocketActive(socket)) {
            requestSocketClose(socket);
            it->CloseRequested = true;
            SocketsParked = true;
            RequestSocketCleanup();
            SocketTimer.start(SectionTimerMs);
            ++it;
            continue;
        }
        // A socket that did not close by the next pass is cut off rather than kept for ever.
        if (socket) {
            closeSocketNow(socket);
            delete socket;
        }
        it = ParkedSockets.erase(it);
    }
}

void RequestSocketCleanup()
{
    if (AppContext().MainWindow)
        CoreState().SocketCleanupRequested = true;
}

void TDownloadFile::DeleteSectionLater(qint32 slot)
{
    const THandlerScope scope(*this);
    if (slot < 0 || slot >= SectionSlotCount)
        return;
    AddLog(0, TLogKind::Information, QStringLiteral("Start delete section [%1]").arg(slot + 1));
    DeleteSectionFlags[slot] = true;
    DeletePending = true;
    enableSectionTimer();
}

bool TDownloadFile::SectionLeaving(qint32 slot) const
{
    return slot >= 0 && slot < SectionSlotCount && DeleteSectionFlags[slot];
}

void TDownloadFile::ResumeAfterDialUp()
{
    const THandlerScope scope(*this);
    if (!DialUpWait)
        return;
    DialUpWait = false;
    RequestSection();
}

// --- Sections ---

qint32 TDownloadFile::AddSection(std::unique_ptr<TDownloadSection> section)
{
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (!Sections[slot]) {
            Sections[slot] = std::move(section);
            ++ActiveSections;
            return slot;
        }
    }
    return -1;
}

void TDownloadFile::ClearSectionSlots()
{
    for (std::unique_ptr<TDownloadSection> &section : Sections)
        section.reset();
    DeleteSectionFlags.fill(false);
}

qint32 TDownloadFile::SlotOfPart(qint32 part) const
{
    if (part < 0)
        return -1;
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (Sections[slot] && Sections[slot]->Part() == part)
            return slot;
    }
    return -1;
}

void TDownloadFile::StopSections(qint32 exceptSlot)
{
    const THandlerScope scope(*this);
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (slot != exceptSlot && Sections[slot])
            Sections[slot]->Close();
    }
    settleWhenSectionsEnded();
}

void TDownloadFile::settleWhenSectionsEnded()
{
    if (ActiveSections != 0)
        return;
    if (State == TransferStates::Pausing)
        SetState(TransferStates::Paused);
    else if (State == TransferStates::Erroring)
        SetState(TransferStates::Error);
}

void TDownloadFile::HoldRequests(bool hold)
{
    RequestHolds = hold ? RequestHolds + 1 : std::max(RequestHolds - 1, 0);
    if (RequestHolds == 0)
        enableSectionTimer();
}

void TDownloadFile::RequestSection()
{
    const THandlerScope scope(*this);
    SectionRequested = true;
    // The first connection of a run opens on the next turn of the event loop: while none is open, waiting
    // for the manager's pass spares the server nothing. Further sections keep the manager's pace.
    if (!SectionTimer.isActive() && ActiveSections == 0)
        QTimer::singleShot(0, &SectionTimer, [this] { runSectionManager(); });
    enableSectionTimer();
}

void TDownloadFile::RestartPart(qint32 part, bool closeSocket)
{
    const THandlerScope scope(*this);
    const qint32 slot = SlotOfPart(part);
    if (slot >= 0)
        Sections[slot]->Restart(closeSocket);
    else if (State == TransferStates::Downloading && RangesSupported)
        RequestSection();
}

// The section may be inside its own handler: it is marked, and the manager frees it once it is idle.
void TDownloadFile::DeleteSection(qint32 part)
{
    const THandlerScope scope(*this);
    const qint32 slot = SlotOfPart(part);
    if (slot >= 0 && Parts[part].End == 0)
        DeleteSectionLater(slot);
}

void TDownloadFile::freeSectionInSlot(qint32 slot)
{
    // The section object goes at once; its socket is parked, never freed here.
    Sections[slot].reset();
    DeleteSectionFlags[slot] = false;
    AddLog(0, TLogKind::Information, QStringLiteral("Section deleted [%1] (t)").arg(slot + 1));
    ActiveSections = std::max(0, ActiveSections - 1);
}

bool TDownloadFile::AnySectionReceiving() const
{
    return std::any_of(Sections.begin(), Sections.end(),
                       [](const auto &section) { return section && section->IsReceiving(); });
}

bool TDownloadFile::AnySectionAwaitingRetry() const
{
    return std::any_of(Sections.begin(), Sections.end(),
                       [](const auto &section) { return section && section->AwaitsRetry(); });
}

// A waiting section's receiving mark is from before its failure; the marks of the others count.
std::optional<TRetryWait> TDownloadFile::RetryWait() const
{
    qint32 seconds = 0;
    for (const auto &section : Sections) {
        if (!section)
            continue;
        const qint32 waiting = section->RetrySeconds();
        if (waiting == 0 && section->IsReceiving())
            return std::nullopt;
        if (waiting > 0 && (seconds == 0 || waiting < seconds))
            seconds = waiting;
    }
    if (seconds == 0)
        return std::nullopt;
    return TRetryWait{.Retry = ErrorCount, .MaxRetries = ErrorLimit(), .Seconds = seconds};
}

bool TDownloadFile::KeepsBrokenParts() const
{
    return !Owner || Owner->GetResumeMode() != ResumeNotSupported;
}

// A server that said it has no ranges answers a request for the rest of a part with the whole file, and
// what the part held is lost either way: the only section's part begins the file anew without asking.
bool TDownloadFile::StartsAnewInsteadOfRange(qint32 part)
{
    if (part < 0 || Parts[part].Position <= 0 || KeepsBrokenParts())
        return false;
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (Sections[slot] && !DeleteSectionFlags[slot] && Sections[slot]->Part() != part)
            return false; // another section goes on; this one has nothing to ask
    }
    const THandlerScope scope(*this);
    AddLog(0, TLogKind::Information, QStringLiteral("The server sends no ranges: the download starts again"));
    Restart(1);
    return true;
}

bool TDownloadFile::PartHasSection(qint32 part) const
{
    return SlotOfPart(part) >= 0;
}

// --- Timers ---

void TDownloadFile::OnSectionTimer()
{
    if (++SectionTimerTag % 2 != 0)
        return;
    runSectionManager();
}

void TDownloadFile::runSectionManager()
{
    // Before the pass's own scope, which would count as a handler that may be answering a socket's signal.
    FreeClosedSockets(false);
    const THandlerScope scope(*this);
    if (DeletePending)
        deleteMarkedSections();
    if (RestartPending && RequestHolds == 0)
        runPendingRestart();
    if (CompletionPending) {
        CompletionPending = false;
        if (Owner)
            Owner->ProcessCompleted();
    }
    if (CertQuestionPending && State == TransferStates::Error)
        AcceptCertificate(QString(), CertQuestion);
    if (MediaCheckDue) {
        MediaCheckDue = false;
        Progress.CheckMediaHeader();
    }
    // Until a failed section has heard from the server again, a new one would meet the same server, cost
    // the download an attempt of its own, or ask for a range the server's next answer may show it lacks.
    if (SectionRequested && State == TransferStates::Downloading && !RestartPending && RequestHolds == 0 &&
        Limits.MayOpenSection() && !AnySectionAwaitingRetry()) {
        SectionRequested = false;
        OpenRequestedSection();
    }
    keepStoppingSections();
    stopSectionTimerWhenIdle();
}

void TDownloadFile::deleteMarkedSections()
{
    DeletePending = false;
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (!DeleteSectionFlags[slot])
            continue;
        TDownloadSection *section = Sections[slot].get();
        if (!section) {
            DeleteSectionFlags[slot] = false;
            ActiveSections = std::max(0, ActiveSections - 1);
            continue;
        }
        // A section marked right after its connect started waits for its socket's events; a busy one
        // keeps its mark for a later pass.
        if (section->WaitBeforeDelete() || !section->CanFree()) {
            DeletePending = true;
            continue;
        }
        freeSectionInSlot(slot);
        settleWhenSectionsEnded();
        // A pending restart asks for its own first section.
        if ((RangesSupported || ActiveSections == 0) && State == TransferStates::Downloading &&
            !RestartPending)
            RequestSection();
    }
}

// Sections still open while the transfer stops or has finished go on being removed, one per pass
// once the file is complete.
void TDownloadFile::keepStoppingSections()
{
    if (ActiveSections <= 0)
        return;
    if (isStopping(State)) {
        DeletePending = true;
    } else if (State == TransferStates::Downloaded) {
        const auto occupied =
            std::find_if(Sections.begin(), Sections.end(), [](const auto &s) { return s != nullptr; });
        if (occupied == Sections.end()) {
            ActiveSections = 0;
            return;
        }
        DeleteSectionFlags[size_t(occupied - Sections.begin())] = true;
        DeletePending = true;
    }
}

void TDownloadFile::runPendingRestart()
{
    if (ActiveSections > 0)
        return;
    if (RestartReason != 0)
        PartialFile.ResetFile();
    RestartPending = false;
    // The restart goes on with the same run: its failed attempts still count toward the limit.
    const qint32 errorCount = ErrorCount;
    Restarting = true;
    Start();
    Restarting = false;
    ErrorCount = errorCount;
}

void TDownloadFile::stopSectionTimerWhenIdle()
{
    if (!DeletePending && !RestartPending && !CompletionPending && !CertQuestionPending && !MediaCheckDue &&
        !SectionRequested)
        stopTimer(SectionTimer, SectionTimerTag);
}

// Like enabling a timer that runs already, this never restarts it: requests that come faster than its
// interval (one per received block) would otherwise keep it from ever firing.
void TDownloadFile::enableSectionTimer()
{
    if (!SectionTimer.isActive())
        SectionTimer.start();
}

void TDownloadFile::stopTimer(QTimer &timer, qint32 &tag)
{
    timer.stop();
    tag = 0;
}

void TDownloadFile::OnErrorTimer()
{
    const THandlerScope scope(*this);
    ErrorTimerTag += ErrorTimer.interval() / 100;
    if (ErrorTimerTag < ErrorTickPeriod)
        return;
    ErrorTimerTag = 0;
    Progress.UpdateSpeed();
    Limits.CheckSectionLimit();
    // The retries of a held transfer wait, their pauses too.
    if (RequestHolds == 0)
        OnErrorSecond();
    if (Owner)
        Owner->ShowRetryWait(RetryWait());
}

void TDownloadFile::OnHangTimer()
{
    const THandlerScope scope(*this);
    Progress.OnHangTimer();
    if (HangTimer.isActive())
        HangTimer.setInterval(int(Progress.MsToNextHangCheck()));
}

// --- Completion ---

bool TDownloadFile::PartComplete(qint32 part)
{
    const THandlerScope scope(*this);
    if (Owner && Owner->IsYtdlPending())
        return false;
    if (part == 0 && Size > 0 && Owner && Owner->GetNextURL().isEmpty())
        Owner->SetPartCompleted();
    if (part >= 0 && part < PartCount)
        dropDuplicateParts(part);
    if (State == TransferStates::Downloaded)
        return true;
    if (State != TransferStates::Downloading)
        return false;
    const bool zipRangePending = GetZipMemberMode() && ZIP->State == ZipStates::RangesReady &&
                                 ZIP->NextPendingRange() >= 0;
    const TCompletion completion = Parts.CheckCompletion(Size, zipRangePending);
    if (completion.Complete)
        handOverCompletedFile(completion.FinishedPart);
    return completion.Complete;
}

// Another section still fetching the end of a finished part is hanging on a range that is already here.
void TDownloadFile::dropDuplicateParts(qint32 part)
{
    const TPart finished = Parts[part];
    if (finished.Position != finished.End)
        return;
    for (qint32 i = 0; i < PartCount; ++i) {
        if (i == part || Parts[i].End <= 0 || Parts[i].End != finished.End)
            continue;
        AddLog(0, TLogKind::Information, QStringLiteral("Section hanging."));
        Parts[i].Clear();
        RestartPart(i, false);
    }
}

void TDownloadFile::handOverCompletedFile(qint32 finishedPart)
{
    // An empty body brought no data that would have made the file.
    if (!PartialFile.EnsureCreated())
        return;
    flushPartialFile(finishedPart < 0 ? TPartialFile::TruncateToEmpty : Parts[finishedPart].Position);
    // A forced flush waits for a running allocation; the file is handed over once it is written.
    PartialFile.AfterAllocation([this] {
        const THandlerScope scope(*this);
        finishCompletion();
    });
}

void TDownloadFile::finishCompletion()
{
    if (State != TransferStates::Downloading)
        return;
    if (Owner && Owner->IsGzip() && !unpackGzipBody())
        return;
    const bool takenOver = Owner && (Owner->ResolveVideoPage() || Owner->HasNextPlaylistPage());
    CompletionPending = true;
    if (!takenOver)
        SetState(TransferStates::Downloaded);
    enableSectionTimer();
    if (!takenOver && Owner)
        AddLog(0, TLogKind::Information, QStringLiteral("DOWNLOAD FILE COMPLETE: ") + Owner->GetFileName());
}

// --- Mirrors and list ---

qint32 TDownloadFile::SwitchToNextMirror()
{
    const THandlerScope scope(*this);
    if (AnySectionReceiving() || !Owner || !Owner->GetPendingFileName().isEmpty() || !Owner->HasMirrors())
        return 0;
    std::optional<QString> mirror;
    if (!Owner->GetMirrorRotationStarted()) {
        Owner->SetMirrorRotationStarted(true);
        Owner->SetOriginRetried(false);
        mirror = Owner->CurrentMirrorURL();
        Owner->ResetUntriedMirrors();
    }
    if (!mirror)
        mirror = Owner->SelectNextUntriedMirror();
    if (mirror)
        return RestartWithMirror(*mirror);
    if (Owner->GetOriginRetried())
        return 0;
    Owner->SetOriginRetried(true);
    const QString restore = Owner->GetRestoreURL();
    return RestartWithMirror(restore.isEmpty() ? Owner->GetURL() : restore);
}

void TDownloadFile::DeleteFromList()
{
    const THandlerScope scope(*this);
    if (Owner)
        Owner->DeleteFromList();
}

void TDownloadFile::RemoveLogTab(qint32 tab)
{
    const THandlerScope scope(*this);
    if (Owner)
        Owner->RemoveLogTab(tab);
}

// --- Certificates ---

bool TDownloadFile::AcceptCertificate(const QString &flags, const QString &details)
{
    const THandlerScope scope(*this);
    if (Owner && Owner->SecureOnly()) {
        if (State == TransferStates::Downloading)
            StopWithError(false);
        return false;
    }
    if (CertificateAccepted || IsHostCertificateTrusted())
        return true;
    if (CertQuestionPending) {
        CertQuestionPending = false;
        IMainWindowServices *window = AppMainWindow();
        if (!window)
            return false;
        TMessageBox box;
        box.Icon = MessageBoxError;
        box.Caption = LanguageText(TLanguageSection::GeneralMessages, CertificateCaptionText) + u' ' +
                      (URL ? URLAsShown(URL->URL) : QString());
        box.Text = details;
        box.Buttons = QStringLiteral("YES NO");
        box.DefaultButton = QStringLiteral("NO");
        box.CountdownSeconds = CertificateCountdownSeconds;
        if (window->ShowMessageBox(box) == MessageBoxYes) {
            CertificateAccepted = true;
            TrustHostCertificate();
            Start();
        }
        return false;
    }
    // Even a certificate without a named problem is a question: nothing is trusted silently.
    if (State == TransferStates::Downloading) {
        StopWithError(false);
        CertQuestion = certificateQuestion(flags);
        CertQuestionPending = true;
        enableSectionTimer();
    }
    return false;
}

QString TDownloadFile::certificateQuestion(const QString &flags) const
{
    QString question = FormatTemplate(LanguageText(TLanguageSection::UserMessages, CertificateQuestionText),
                                      URL ? URL->Host : QString()) +
                       LineBreak;
    for (int k = 0; k < flags.size() && k < CertificateProblemTexts.Count(); ++k) {
        if (flags[k] == u'1')
            question +=
                LanguageText(TLanguageSection::UserMessages, CertificateProblemTexts.First + k) + LineBreak;
    }
    return question + LanguageText(TLanguageSection::UserMessages, CertificateWarningText) + LineBreak +
           LanguageText(TLanguageSection::UserMessages, CertificateTrustText);
}

QString TDownloadFile::LanguageText(TLanguageSection section, int id) const
{
    return Owner ? Owner->LanguageText(section, id) : QString();
}

void TDownloadFile::TrustHostCertificate()
{
    const THandlerScope scope(*this);
    QStringList *hosts = Owner ? Owner->TrustedHosts() : nullptr;
    if (hosts && URL && !URL->Host.isEmpty() && !hosts->contains(URL->Host, Qt::CaseInsensitive))
        hosts->append(URL->Host);
}

bool TDownloadFile::IsHostCertificateTrusted() const
{
    QStringList *hosts = Owner ? Owner->TrustedHosts() : nullptr;
    return hosts && URL && !URL->Host.isEmpty() && hosts->contains(URL->Host, Qt::CaseInsensitive);
}

void TDownloadFile::SetClientCertificate(const QString &certFile, const QString &keyFile)
{
    if (Owner)
        Owner->SetClientCertificate(certFile, keyFile);
}

void TDownloadFile::GetClientCertificate(QString &certFile, QString &keyFile) const
{
    certFile.clear();
    keyFile.clear();
    if (Owner)
        Owner->GetClientCertificate(certFile, keyFile);
}

// --- Queries ---

bool TDownloadFile::IsSizeQuery() const
{
    return Owner && Owner->IsSizeQueryActive();
}

bool TDownloadFile::MayShowDialogs() const
{
    return OptionValues().IShowInfoWhenError && !IsSizeQuery() && (!Owner || !Owner->IsHidden());
}

QString TDownloadFile::GetRecordURL() const
{
    return Owner ? Owner->GetURL() : QString();
}

QString TDownloadFile::GetLogonUserName() const
{
    QString user;
    if (IMainWindowServices *window = AppMainWindow())
        window->GetLogonUser(user);
    return user;
}

QString TDownloadFile::GetLogonDomain() const
{
    QString domain;
    if (IMainWindowServices *window = AppMainWindow())
        window->GetLogonDomain(domain);
    return domain;
}

TTransferOptionValues TDownloadFile::OptionValues() const
{
    return Owner ? Owner->OptionValues() : TTransferOptionValues();
}

// --- Section planning ---

void TDownloadFile::ResetParts()
{
    Progress.RestartSpeedWindow();
    Parts.ResetParts();
}

qint64 TDownloadFile::GetMinSectionSize() const
{
    return OptionValues().MinSectionSize;
}

qint32 TDownloadFile::GetMaxSections(bool plain) const
{
    return Owner ? Owner->GetMaxSections(plain) : 1;
}

qint32 TDownloadFile::GetResumeMode() const
{
    return Owner ? Owner->GetResumeMode() : 0;
}

bool TDownloadFile::IsSmartSpeedMode() const
{
    return OptionValues().SpeedMode == SmartSpeedMode;
}

void TDownloadFile::UpdateProgress(qint32 count)
{
    Progress.UpdateProgress(count);
}

void TDownloadFile::ScheduleMediaCheck()
{
    if (!Progress.MediaCheckPending)
        return;
    MediaCheckDue = true;
    enableSectionTimer();
}

// Media that the user is likely to watch while it arrives: the user previewed videos lately, or it
// comes from the video site.
bool TDownloadFile::PreviewPlanningWanted() const
{
    if (!Owner || !AppMainWindow() || OptionValues().UseOldStyleSegmentation ||
        !IsPreviewableContent(Owner->GetContentType(), Owner->GetFileName(), Owner->GetNextURL()))
        return false;
    const IIntegrationServices *plugins = AppContext().Integration;
    return (plugins && plugins->IsVideoPreviewRecent()) ||
           Owner->GetVideoPageURL().contains(VideoHost.PreviewFragment);
}

bool TDownloadFile::IsAudioOfVideo() const
{
    return Owner && Owner->IsAudioOfVideo();
}

bool TDownloadFile::GetZipMemberMode() const
{
    return ZIP && ZIP->MemberMode;
}

qint32 TDownloadFile::GetZipState() const
{
    return ZIP ? ZIP->State : ZipStates::Try;
}

bool TDownloadFile::ZipAwaitsChoice() const
{
    return ZIP && ZIP->AwaitingChoice;
}

bool TDownloadFile::GetZipSelectionApplied() const
{
    return ZIP && ZIP->SelectionApplied;
}

qint64 TDownloadFile::GetZipDirectoryOffset() const
{
    return ZIP ? ZIP->CDOffset : 0;
}

qint32 TDownloadFile::ZipNextPendingRange() const
{
    return ZIP ? ZIP->NextPendingRange() : -1;
}

// The stretch skipped before a range counts as present, so the table stays one contiguous file.
qint32 TDownloadFile::TakeZipRange(qint32 range)
{
    QMutexLocker lock(&DownloadFilesLock());
    if (!ZIP || range < 0 || size_t(range) >= ZIP->Ranges.size())
        return -1;
    const qint32 part = range == 0 ? takeFirstZipRange(ZIP->Ranges[0]) : takeFurtherZipRange(range);
    if (part < 0)
        return -1;
    ZIP->Ranges[size_t(range)].Done = 1;
    ZIP->UpdatePendingBytes();
    UpdateProgress(0);
    if (range == 0)
        Progress.SpeedWindowBytes = Progress.Downloaded;
    return part;
}

// The table is laid out anew: everything from the first range's end on counts as present until later
// ranges carve their stretches out of it.
qint32 TDownloadFile::takeFirstZipRange(const TZIPFTAEntry &range)
{
    const qint64 directory = ZIP->CDOffset;
    bool directoryFetched = false;
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = Parts[i];
        if (part.Start <= directory && part.Position > directory && part.Position == part.End && part.End == Size)
            directoryFetched = true;
    }
    for (qint32 i = 0; i < PartCount; ++i)
        Parts[i].Clear();
    Parts[0] = {range.PrevEnd, range.Start, range.End, 0};
    Parts[1] = {range.End, directoryFetched ? Size : directory, Size, 0};
    return 0;
}

qint32 TDownloadFile::takeFurtherZipRange(qint32 index)
{
    const TZIPFTAEntry &range = ZIP->Ranges[size_t(index)];
    const qint32 free = Parts.FreePart();
    if (free < 0)
        return -1;
    TPart &taken = Parts[free];
    taken = {range.PrevEnd, range.Start, range.End, 0};
    const qint64 previousEnd = ZIP->Ranges[size_t(index) - 1].End;
    for (qint32 i = 0; i < PartCount; ++i) {
        if (i != free && !Parts[i].IsFree() && Parts[i].Start == previousEnd) {
            Parts[i].Start = taken.End;
            return free;
        }
    }
    for (qint32 i = 0; i < PartCount; ++i) {
        TPart &split = Parts[i];
        if (i != free && split.Start < taken.Start && split.Position > taken.Position) {
            taken.Start = split.Start;
            split.Start = taken.End;
            break;
        }
    }
    return free;
}

bool TDownloadFile::SizeQueryBypassesLimit() const
{
    return Owner && Owner->IsSizeQueryActive() && Owner->SizeQueryMayBypassLimit();
}

// --- The partial file ---

bool TDownloadFile::WriteData(qint32 part, QByteArrayView data, bool rollback, bool force)
{
    const THandlerScope scope(*this);
    return PartialFile.WriteData(part, data, rollback, force);
}

bool TDownloadFile::WriteReceived(qint32 part, qint64 count, bool rollback, bool force)
{
    const THandlerScope scope(*this);
    return PartialFile.WriteReceived(part, count, rollback, force);
}

qint64 TDownloadFile::MoveFromSocket(qint32 part, int socket, qint64 maxBytes, bool rollback, bool force,
                                     bool &complete)
{
    const THandlerScope scope(*this);
    complete = false;
    // A proxy's damaged tail is taken back from the buffers; a ZIP member's parts are read from them.
    if (rollback || GetZipMemberMode())
        return -1;
    return PartialFile.MoveFromSocket(part, socket, maxBytes, force, complete);
}

bool TDownloadFile::FlushAll()
{
    const THandlerScope scope(*this);
    return PartialFile.FlushAll();
}

bool TDownloadFile::ChunkedBodyCutShort()
{
    const THandlerScope scope(*this);
    if (!PartialFile.IsChunked() || PartialFile.Decoder().IsFinished())
        return false;
    if (!PartialFile.Decoder().IsBroken()) { // a broken body has said why already
        AddLog(0, TLogKind::Error,
               QStringLiteral("The connection closed before the end of the chunked body"));
        ShowReason({ShownReasonText::DataDamaged, {}});
    }
    return true;
}

bool TDownloadFile::CheckDiskSpace()
{
    const THandlerScope scope(*this);
    return PartialFile.CheckDiskSpace();
}

TDownloadParts TDownloadFile::DisplayParts() const
{
    return TDownloadParts{Parts.Parts()};
}

bool TDownloadFile::partialFileExists() const
{
    return QFileInfo::exists(PartialFile.PartialPath());
}

void TDownloadFile::flushPartialFile(qint64 truncateAt)
{
    PartialFile.WriteBuffers(truncateAt);
}

void TDownloadFile::applyFileOptions()
{
    const TTransferOptionValues options = OptionValues();
    PartialFile.SetOptions({options.UseReserveDiskSpace, options.ConnectionType});
}

// The body came gzip-encoded: the partial file becomes the unpacked data. A body that does not unpack
// stops the download with an error and stays marked, so that a new run tries again.
bool TDownloadFile::unpackGzipBody()
{
    PartialFile.CloseFile();
    const TGzipUnpackResult result = UnpackGzipInPlace(PartialFile.PartialPath());
    if (!result.Unpacked) {
        AddLog(0, TLogKind::Error,
               QStringLiteral("The compressed download could not be unpacked: ") + result.Error);
        ShowReason({ShownReasonText::DataDamaged, {}});
        StopWithError(false);
        return false;
    }
    Owner->ClearGzip();
    SetSize(result.Size);
    ReportProgress(0, result.Size, result.Size, 0);
    return true;
}

// --- What the partial file and the progress ask of the transfer ---

void TDownloadFile::SetSize(qint64 size)
{
    Size = size;
    if (Owner)
        Owner->SetSize(size);
}

// The address without the login, which must not be left in a file beside the download.
QString TDownloadFile::TrailerURL() const
{
    return URLWithoutUserInfo(Owner && !Owner->GetURL().isEmpty() ? Owner->GetURL() : URLText());
}

void TDownloadFile::ShowMessageBox(const TMessageBox &box)
{
    if (IMainWindowServices *window = AppMainWindow())
        window->ShowMessageBox(box);
}

QString TDownloadFile::SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const
{
    IMainWindowServices *window = AppMainWindow();
    return window ? window->SizeToText(decimalsMbGb, decimalsKb, bytes) : QString::number(bytes);
}

void TDownloadFile::SetWriteBackLagging(bool lagging)
{
    CoreState().WriteBackLagging = lagging;
}

TSpeedLimit *TDownloadFile::SpeedLimiter()
{
    return &::SpeedLimiter();
}

// Sections queue their reads under the transfer's address (ReadOwner).
void TDownloadFile::HoldReads(bool hold)
{
    ::SpeedLimiter().HoldReadsOf(this, hold);
}

void TDownloadFile::ReportProgress(qint32 speed, qint64 size, qint64 downloaded, TDateTime timeLeft)
{
    if (Owner)
        Owner->UpdateProgress(speed, size, downloaded, timeLeft);
}

bool TDownloadFile::SpeedLimiterIdle() const
{
    return !::SpeedLimiter().IsHoldingReads();
}

bool TDownloadFile::HangCheckAllowed() const
{
    return HangTimer.isActive() && !(Owner && Owner->IsVideoToolBusy());
}

bool TDownloadFile::IsFtp() const
{
    return URL && URL->Protocol.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0;
}

void TDownloadFile::ShowBalloon(const QString &text)
{
    if (Owner)
        Owner->ShowBalloon(DownloadFileErrorBalloonKind, text, QString(), QString());
}

void TDownloadFile::ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    bool *option = Owner ? Owner->ShowInfoWhenErrorOption() : nullptr;
    bool askAgain = OptionValues().IShowInfoWhenError;
    window->ShowMessageBoxDontAsk(box, checkBoxCaption, option ? *option : askAgain, option != nullptr);
}

QString TDownloadFile::URLText() const
{
    return URL ? URL->URL : QString();
}

QString TDownloadFile::DisplayFileName() const
{
    return Owner ? Owner->GetDisplayFileName() : QString();
}

void TDownloadFile::SetCommentIfEmpty(const QString &comment)
{
    if (Owner)
        Owner->SetCommentIfEmpty(comment);
}

// The tail holds the end record: the directory's place and size. The empty part before the tail moves to
// fetch the directory, and the archive's data waits in a part of its own for the choice of members.
void TDownloadFile::CheckZipTail(qint32 part)
{
    if (!GetZipMemberMode() || ZIP->State != ZipStates::TailHonoured || part < 0)
        return;
    const TPart tail = Parts[part];
    const TFTSBuffer &buffer = Parts.Buffer(part);
    std::optional<TZipEndRecord> end;
    if (tail.IsFinished() && tail.End == tail.Start + ZipEndRecordSize && buffer.FileOffset == tail.Start &&
        buffer.Data.size() == ZipEndRecordSize)
        end = ParseZipEndRecord(buffer.Data);
    if (!end || end->DirectoryOffset == 0 || end->DirectoryOffset >= Size ||
        end->DirectoryOffset + end->DirectorySize > Size - ZipEndRecordSize) {
        ZIP->SetState(ZipStates::Impossible);
        // A sound archive of the format that is not read: the record tells whoever asked for its members.
        ZIP->Zip64 = end && end->Zip64;
        if (ZIP->Zip64 && Owner)
            Owner->LoadZipDirectory();
        return;
    }
    ZIP->CDOffset = end->DirectoryOffset;
    ZIP->CDSize = end->DirectorySize;
    ZIP->EntryCount = end->TotalEntries;
    for (qint32 i = 0; i < PartCount; ++i) {
        TPart &head = Parts[i];
        if (i != part && head.Start == 0 && head.Position == 0 && head.End == tail.Start) {
            head.Start = head.Position = ZIP->CDOffset;
            break;
        }
    }
    if (const qint32 free = Parts.FreePart(); free >= 0)
        Parts[free].End = ZIP->CDOffset;
    ZIP->State = ZipStates::Directory;
}

// Decided on the table rather than on the flushed buffer: a directory written in several flushes ends
// with a buffer that starts past the directory's offset.
void TDownloadFile::CheckZipDirectoryFetched(qint32, qint64 fileOffset)
{
    if (!GetZipMemberMode() || ZIP->State != ZipStates::Directory || fileOffset <= 0)
        return;
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = Parts[i];
        if (part.Start == ZIP->CDOffset && part.End > part.Start && part.IsFinished()) {
            ZIP->State = ZipStates::RangesReady;
            if (Owner)
                Owner->LoadZipDirectory();
            return;
        }
    }
}

void TDownloadFile::SaveZipRanges()
{
    if (ZIP && Owner)
        ZIP->SaveRanges(Owner->GetFileName() + ZipRangeSuffix);
}

bool TDownloadFile::ZipKeepsFileOnReset() const
{
    return GetZipMemberMode() && ZIP->SelectionApplied;
}

void TDownloadFile::ClearZipRangesDone()
{
    if (ZIP)
        ZIP->ClearRangesDone();
}

qint64 TDownloadFile::ZipPendingBytes() const
{
    return GetZipMemberMode() ? ZIP->PendingBytes : 0;
}
