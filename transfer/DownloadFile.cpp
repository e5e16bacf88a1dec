#include "transfer/DownloadFile.h"

#include <algorithm>

#include <QAbstractSocket>
#include <QTcpServer>

#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadSection.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/puny.h"

namespace {

constexpr int SectionTimerMs = 250;
constexpr int ErrorTimerMs = 500;
constexpr qint32 SmartSpeedMode = 3;
constexpr quint8 ImplicitFTPSMode = 3;
constexpr qint32 ImplicitFTPSPort = 990;
constexpr qint64 SmallFileForMediaCheck = 10000;
constexpr int CertificateQuestionText = 14220;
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

IMainWindowServices *mainWindow()
{
    return AppContext().MainWindow;
}

} // namespace

TDownloadFile::TDownloadFile(ITransferOwner *Owner) : Owner(Owner)
{
    ResetParts();
    const qint32 antiFreeze = OptionValues().AntiFreezeTimerInterval;
    SectionTimer.setInterval(SectionTimerMs);
    ErrorTimer.setInterval(ErrorTimerMs);
    HangTimer.setInterval(antiFreeze * 100);
    HangTimeout = antiFreeze;
    QObject::connect(&SectionTimer, &QTimer::timeout, &SectionTimer, [this] { OnSectionTimer(); });
    QObject::connect(&ErrorTimer, &QTimer::timeout, &ErrorTimer, [this] { OnErrorTimer(); });
    QObject::connect(&HangTimer, &QTimer::timeout, &HangTimer, [this] { OnHangTimer(); });
    // TODO: share the record's remote ZIP state, or make one for the range file beside the target.
}

TDownloadFile::~TDownloadFile()
{
    if (State == TransferStates::Downloading && partialFileExists())
        flushPartialFile(-1);
    // TODO: free the remote ZIP state unless member mode is on or wanted, and clear the record's.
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
    auto parsed = std::make_unique<TURL>(url.URL);
    const QString asciiHost = HostToPunycode(parsed->Host);
    const qsizetype hostAt = asciiHost != parsed->Host ? parsed->URL.indexOf(parsed->Host) : -1;
    if (hostAt >= 0)
        parsed = std::make_unique<TURL>(QString(parsed->URL).replace(hostAt, parsed->Host.size(), asciiHost));
    URL = std::move(parsed);
    Secure = URL->Protocol.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (Owner)
        Owner->RefreshURLView();

    if (!lastModified.isEmpty())
        LastModified = lastModified;
    PostData = postData;
    AllFromFolder = allFromFolder;
    if (url.HasUserInfo) {
        URL->HasUserInfo = true;
        URL->User = url.User;
        URL->Password = url.Password;
    }

    // The given proxy may be this transfer's own copy: copy before the old one goes.
    if (proxy && proxy->TransientCopy) {
        ownedProxy = std::make_unique<TProxySettings>(*proxy);
        Proxy = ownedProxy.get();
    } else {
        ownedProxy.reset();
        Proxy = proxy;
    }

    PartialPath = fileName + QStringLiteral(".QKF");
    Size = size;

    FTPSSLMode = 0;
    if (Owner && URL->Protocol.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0) {
        FTPSSLMode = Owner->GetFTPSSLMode();
        if (FTPSSLMode == ImplicitFTPSMode && !URL->URL.contains(u':' + QString::number(URL->Port)))
            URL->Port = ImplicitFTPSPort;
    }

    ResetParts();
    if (readTrailer)
        readPartialFileTrailer();
}

void TDownloadFile::Start()
{
    const THandlerScope scope(*this);
    ErrorCount = 0;
    DiskSpaceChecked = false;
    LastSocketError = 0;
    Limits.ClearRefusals();
    for (THangRecord &record : HangRecords)
        record.HangGrace = 1;
    preparePartialFileForRun();
    // TODO: try remote ZIP member mode for a ".zip" target that has nothing downloaded yet.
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
    SectionTimer.start();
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
        ErrorTimer.start();
        NoDataYet = true;
        AddLog(0, TransferLogKinds::Information, QStringLiteral("Download state changed to Downloading"));
        // TODO: the first data of the run create the partial file.
    } else if ((old == TransferStates::Paused || old == TransferStates::Error ||
                old == TransferStates::Downloaded) &&
               NewState == TransferStates::Waiting) {
        State = TransferStates::Waiting;
    } else if (old == TransferStates::Error && NewState == TransferStates::Paused) {
        State = TransferStates::Paused;
        AddLog(0, TransferLogKinds::Information, QStringLiteral("Download state changed to Pause"));
    } else if (old == TransferStates::Waiting && NewState == TransferStates::Paused) {
        State = TransferStates::Paused;
        stopTimer(HangTimer, HangTimerTag);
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
    AddLog(0, TransferLogKinds::Information,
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
    // TODO: the remote ZIP drops an unfinished member mode.
    if (RequeueAfterStop) {
        RequeueAfterStop = false;
        SetState(TransferStates::Waiting);
    }
}

void TDownloadFile::leaveDownloading(quint8 NewState)
{
    if (!DeletePending)
        stopTimer(SectionTimer, SectionTimerTag);
    stopTimer(HangTimer, HangTimerTag);
    stopTimer(ErrorTimer, ErrorTimerTag);
    SectionRequested = false;
    RestartPending = false;
    if (NewState == TransferStates::Error || NewState == TransferStates::Erroring) {
        State = TransferStates::Erroring;
        AddLog(0, TransferLogKinds::Information, QStringLiteral("Download state changed to Erroring"));
    } else {
        State = TransferStates::Pausing;
        AddLog(0, TransferLogKinds::Information, QStringLiteral("Download state changed to Pausing"));
    }
    StopSections(-1);
}

void TDownloadFile::enterDownloaded()
{
    State = TransferStates::Downloaded;
    // TODO: close the remote ZIP's contents window.
    const QString pending = Owner ? Owner->GetPendingFileName() : QString();
    if (!pending.isEmpty()) {
        Owner->SetFileName(pending);
        Owner->SetPendingFileName(QString());
        Owner->CloseProgressWindow();
        Owner->RunAfterDownload();
        Owner->NotifyTaskPlugin(State);
    }
    stopTimer(HangTimer, HangTimerTag);
    stopTimer(ErrorTimer, ErrorTimerTag);
    AddLog(0, TransferLogKinds::Information, QStringLiteral("Download state changed to Downloaded"));
}

void TDownloadFile::SetSectionStatus(qint32 subState, qint32 slot)
{
    const THandlerScope scope(*this);
    SubState = quint8(subState);
    if (Owner)
        Owner->SetState(State, SubState, slot + 1);
}

void TDownloadFile::AddLog(qint32 sectionLogId, qint32 kind, const QString &text)
{
    if (!Owner)
        return;
    // Texts that came from the wire as UTF-8 bytes read as such.
    const QByteArray bytes = text.toLatin1();
    const bool wireBytes = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
    Owner->Log(sectionLogId, kind, wireBytes && IsUTF8Text(bytes) ? decodeUtf8Strict(bytes) : text);
}

void TDownloadFile::SetFileSize(qint64 size)
{
    const THandlerScope scope(*this);
    if (size > 0) {
        for (qint32 i = 0; i < PartCount; ++i) {
            if (Parts[i].End == OpenEnd)
                Parts[i].End = size;
        }
    }
    if (size < SmallFileForMediaCheck)
        MediaCheckPending = false;
    // TODO: the flush threshold of the partial file follows the size, and reserved space moves its end.
}

// --- Lifetime and sockets ---

bool TDownloadFile::IsIdle() const
{
    return HandlerDepth == 0 && ActiveSections == 0 && State != TransferStates::Downloading &&
           !isStopping(State) && !SectionTimer.isActive() && !ErrorTimer.isActive() &&
           !HangTimer.isActive() && ParkedSockets.empty() && !allocationRunning();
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
        requestSocketCleanup();
}

void TDownloadFile::FreeClosedSockets(bool all)
{
    const THandlerScope scope(*this);
    if (!all && !SocketsParked)
        return;
    SocketsParked = false;
    // TODO: hold the partial files' lock while the park list is walked.
    for (auto it = ParkedSockets.begin(); it != ParkedSockets.end();) {
        QObject *socket = it->Socket.data();
        if (socket && !all && !it->CloseRequested && isSocketActive(socket)) {
            requestSocketClose(socket);
            it->CloseRequested = true;
            SocketsParked = true;
            requestSocketCleanup();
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

void TDownloadFile::requestSocketCleanup()
{
    CoreState().SocketCleanupRequested = true;
}

void TDownloadFile::DeleteSectionLater(qint32 slot)
{
    const THandlerScope scope(*this);
    if (slot < 0 || slot >= SectionSlotCount)
        return;
    AddLog(0, TransferLogKinds::Information, QStringLiteral("Start delete section [%1]").arg(slot + 1));
    DeleteSectionFlags[slot] = true;
    DeletePending = true;
    SectionTimer.start();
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

qint32 TDownloadFile::SlotOfPart(qint32 part) const
{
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

void TDownloadFile::RequestSection()
{
    const THandlerScope scope(*this);
    SectionRequested = true;
    SectionTimer.start();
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

void TDownloadFile::DeleteSection(qint32 part)
{
    const THandlerScope scope(*this);
    const qint32 slot = SlotOfPart(part);
    if (slot >= 0)
        freeSectionInSlot(slot);
}

void TDownloadFile::freeSectionInSlot(qint32 slot)
{
    // The section object goes at once; its socket is parked, never freed here.
    Sections[slot].reset();
    DeleteSectionFlags[slot] = false;
    AddLog(0, TransferLogKinds::Information, QStringLiteral("Section deleted [%1] (i)").arg(slot + 1));
    ActiveSections = std::max(0, ActiveSections - 1);
}

bool TDownloadFile::AnySectionReceiving() const
{
    return std::any_of(Sections.begin(), Sections.end(),
                       [](const auto &section) { return section && section->IsReceiving(); });
}

bool TDownloadFile::PartHasSection(qint32 part) const
{
    return SlotOfPart(part) >= 0;
}

// --- Timers ---

void TDownloadFile::OnSectionTimer()
{
    const THandlerScope scope(*this);
    if (++SectionTimerTag % 2 != 0)
        return;
    if (DeletePending)
        deleteMarkedSections();
    if (RestartPending)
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
        // TODO: read the media header of an MP3 or MPEG download for its comment.
    }
    if (SectionRequested && State == TransferStates::Downloading && !RestartPending) {
        SectionRequested = false;
        OpenRequestedSection();
    }
    stopSectionTimerWhenIdle();
}

void TDownloadFile::deleteMarkedSections()
{
    DeletePending = false;
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (!DeleteSectionFlags[slot])
            continue;
        DeleteSectionFlags[slot] = false;
        if (Sections[slot])
            freeSectionInSlot(slot);
    }
    settleWhenSectionsEnded();
}

void TDownloadFile::runPendingRestart()
{
    if (ActiveSections > 0)
        return;
    if (RestartReason != 0)
        resetPartialFile();
    RestartPending = false;
    Start();
}

void TDownloadFile::stopSectionTimerWhenIdle()
{
    if (!DeletePending && !RestartPending && !CompletionPending && !CertQuestionPending && !MediaCheckDue &&
        !SectionRequested)
        stopTimer(SectionTimer, SectionTimerTag);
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
    // TODO: measure the speed of the last window and report it to the record.
    Limits.CheckSectionLimit();
    OnErrorSecond();
}

void TDownloadFile::OnHangTimer()
{
    const THandlerScope scope(*this);
    // TODO: restart the sections whose parts made no progress within the hang timeout.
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
    // TODO: in remote ZIP member mode a range not yet taken keeps the file incomplete.
    const TCompletion completion = Parts.CheckCompletion(Size, false);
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
        AddLog(0, TransferLogKinds::Information, QStringLiteral("Section hanging."));
        Parts[i].Clear();
        RestartPart(i, false);
    }
}

void TDownloadFile::handOverCompletedFile(qint32 finishedPart)
{
    flushPartialFile(finishedPart < 0 ? 0 : Parts[finishedPart].Position);
    if (Owner && Owner->IsGzip())
        unpackGzipBody();
    const bool takenOver = Owner && (Owner->ResolveVideoPage() || Owner->HasNextPlaylistPage());
    CompletionPending = true;
    if (!takenOver)
        SetState(TransferStates::Downloaded);
    SectionTimer.start();
    if (!takenOver && Owner)
        AddLog(0, TransferLogKinds::Information,
               QStringLiteral("DOWNLOAD FILE COMPLETE: ") + Owner->GetFileName());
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
    if (CertificateAccepted || IsHostCertificateTrusted())
        return true;
    if (CertQuestionPending) {
        CertQuestionPending = false;
        IMainWindowServices *window = mainWindow();
        if (!window)
            return false;
        TMessageBox box;
        box.Icon = MessageBoxInformation;
        box.Caption = ownerText(TLanguageSection::GeneralMessages, CertificateCaptionText) + u' ' +
                      (URL ? URL->URL : QString());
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
        SectionTimer.start();
    }
    return false;
}

QString TDownloadFile::certificateQuestion(const QString &flags) const
{
    QString question = FormatTemplate(ownerText(TLanguageSection::UserMessages, CertificateQuestionText),
                                      URL ? URL->Host : QString()) +
                       LineBreak;
    for (qsizetype k = 1; k <= flags.size(); ++k) {
        if (flags[k - 1] == u'1')
            question +=
                ownerText(TLanguageSection::UserMessages, CertificateQuestionText + int(k)) + LineBreak;
    }
    return question + ownerText(TLanguageSection::UserMessages, CertificateWarningText) + LineBreak +
           ownerText(TLanguageSection::UserMessages, CertificateTrustText);
}

QString TDownloadFile::ownerText(TLanguageSection section, int id) const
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

quint8 TDownloadFile::GetFolderMode() const
{
    return Owner ? Owner->GetAllFromFolder() : 0;
}

QString TDownloadFile::GetLogonUserName() const
{
    QString user;
    if (IMainWindowServices *window = mainWindow())
        window->GetLogonUser(user);
    return user;
}

QString TDownloadFile::GetLogonDomain() const
{
    QString domain;
    if (IMainWindowServices *window = mainWindow())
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
    SpeedWindowStart = Clock().Now();
    NextWindowStart = 0;
    SpeedWindowBytes = 0;
    NextWindowBytes = 0;
    Speed = 0;
    ErrorCount = 0;
    clearPartBuffers();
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
    if (count != 0) {
        Downloaded += count;
    } else {
        Downloaded = 0;
        for (const TPart &part : Parts.Parts())
            Downloaded += std::max<qint64>(0, part.Position - part.Start);
    }
    // TODO: report size, downloaded bytes, speed and time left to the record.
}

void TDownloadFile::ScheduleMediaCheck()
{
    if (!MediaCheckPending)
        return;
    MediaCheckDue = true;
    SectionTimer.start();
}

// TODO: plan media previews once the main window reports recent previews and the record its video page.
bool TDownloadFile::PreviewPlanningWanted() const
{
    return false;
}

bool TDownloadFile::IsAudioOfVideo() const
{
    return false; // TODO: the record is the audio stream of a video download.
}

// TODO: remote ZIP member mode: these answer as for an ordinary download until it exists.
bool TDownloadFile::GetZipMemberMode() const
{
    return false;
}

qint32 TDownloadFile::GetZipState() const
{
    return 0;
}

bool TDownloadFile::GetZipSelectionApplied() const
{
    return false;
}

qint64 TDownloadFile::GetZipDirectoryOffset() const
{
    return 0;
}

qint32 TDownloadFile::ZipNextPendingRange() const
{
    return -1;
}

qint32 TDownloadFile::TakeZipRange(qint32)
{
    return -1;
}

bool TDownloadFile::SizeQueryBypassesLimit() const
{
    return Owner && Owner->IsSizeQueryActive() && Owner->SizeQueryMayBypassLimit();
}

// --- The partial file's side ---

// TODO: whether the partial file exists on disk.
bool TDownloadFile::partialFileExists() const
{
    return false;
}

// TODO: flush every part buffer and write the trailer, truncating the file at truncateAt when it is
// not negative (0 empties it).
void TDownloadFile::flushPartialFile(qint64) {}

// TODO: read the part table back from the partial file's trailer or its backup.
void TDownloadFile::readPartialFileTrailer() {}

// TODO: delete the partial file and its section-table backup and start the table afresh.
void TDownloadFile::resetPartialFile()
{
    ResetParts();
}

// TODO: empty the part buffers (data and file offsets).
void TDownloadFile::clearPartBuffers() {}

// TODO: clear the disk-full, disk-nearly-full, open-failed and chunked flags; the first data of the run
// create the file.
void TDownloadFile::preparePartialFileForRun() {}

// TODO: unpack the gzip-encoded file in place and take over its unpacked size.
void TDownloadFile::unpackGzipBody() {}

// TODO: a file-allocation thread preallocating the partial file keeps the transfer busy.
bool TDownloadFile::allocationRunning() const
{
    return false;
}

void TDownloadFile::DropPartBufferTail(qint32)
{
    // TODO: the part's buffer drops its last bytes with the rolled-back position.
}
