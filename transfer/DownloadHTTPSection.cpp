#include "transfer/DownloadHTTPSection.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QTimer>

#include "foundation/AppContext.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/PortNumber.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "services/DialogServices.h"
#include "transfer/AnswerFraming.h"
#include "transfer/CertificateCheck.h"
#include "transfer/CipherOrder.h"
#include "transfer/ClientCertificate.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/HTTPRequest.h"
#include "transfer/HTTPResponseHeader.h"
#include "transfer/NtlmMsgs.h"
#include "transfer/ShownReasons.h"
#include "transfer/SocketReads.h"
#include "transfer/SocksEngine.h"

using namespace Qt::StringLiterals;

namespace {

// Bounds what a socket buffers beyond what the section reads, so that a deferred read stops the peer.
constexpr qint64 ReadBufferBytes = 256 * 1024;
// Reads of a chunked body, and before the header from a local network, are gathered for this long.
constexpr int CoalesceMs = 20;
constexpr qint32 SettledWaitTicks = 120;

QString wireText(const QByteArray &bytes)
{
    return isWellFormedUtf8(bytes) ? QString::fromUtf8(bytes) : decodeLegacyAnsi(bytes);
}

// The file offset where an answer's body ends: the end of a range answer's span, else position plus its
// length; -1 for a chunked body or one that runs until the connection closes.
qint64 answerBodyEnd(const QByteArray &raw, qint64 position)
{
    const TAnswerFraming framing = ReadAnswerFraming(raw);
    if (framing.Kind == TAnswerFraming::TKind::Chunked || framing.Kind == TAnswerFraming::TKind::Broken)
        return -1;
    QString lineBreak;
    if (THTTPResponseHeader(raw, lineBreak).Status == 206) {
        if (const std::optional<TContentRange> range = ReadContentRange(raw))
            return range->Last + 1;
    }
    return framing.Kind == TAnswerFraming::TKind::Length ? position + framing.Length : -1;
}

} // namespace

// Counts a running handler or operation, so that the owner never frees the section under it.
struct SectionBusy
{
    explicit SectionBusy(TDownloadHTTPSection &section) : section(section) { ++section.BusyCount; }
    ~SectionBusy() { --section.BusyCount; }
    TDownloadHTTPSection &section;
};

TDownloadHTTPSection::TDownloadHTTPSection(IHTTPSectionOwner *owner, qint32 logTabID)
    : LogTabID(logTabID), owner(owner), socket(new QSslSocket)
{
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(ReadBufferBytes);
    if (owner->IsSecure()) {
        TLSVersionIndex = owner->TLSVersionIndex();
        QSslConfiguration tls = socket->sslConfiguration();
        PreferFastCiphers(tls);
        socket->setSslConfiguration(tls);
        socket->setProtocol(TLSVersionSets[TLSVersionIndex]);
    }
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            HandleConnecting();
    });
    connect(socket, &QAbstractSocket::connected, this, &TDownloadHTTPSection::handleTcpConnected);
    connect(socket, &QSslSocket::encrypted, this, [this] {
        HandleSSLEstablished();
        HandleConnect();
    });
    connect(socket, &QSslSocket::sslErrors, this, &TDownloadHTTPSection::HandleCertificateValidate);
    connect(socket, &QAbstractSocket::disconnected, this, &TDownloadHTTPSection::handleSocketDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &TDownloadHTTPSection::HandleError);
    connectSocketReads(*socket, *this, [this] { HandleRead(true); });
}

TDownloadHTTPSection::~TDownloadHTTPSection()
{
    FinishReads(true);
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        limiter->CancelRead(this);
    disconnect(socket, nullptr, this, nullptr);
    socks.reset();
    socket->abort();
    owner->ParkSocket(socket);
    owner->RemoveLogTab(LogTabID);
}

void TDownloadHTTPSection::Setup(qint32 sectionNumber, const TURL *url, const TProxySettings *proxy,
                                 qint32 part, const QString &referer, const QString &cookie,
                                 const QString &userAgent, const QString &httpVersion)
{
    SectionNumber = sectionNumber;
    URL = url;
    Proxy = proxy;
    partIndex = part;
    Referer = referer;
    Cookie = cookie;
    UserAgent = userAgent;
    HTTPVersion = httpVersion;
    UseProxy = proxy && proxy->Port != 0 && proxy->Host.size() >= 2;
}

void TDownloadHTTPSection::Connect()
{
    SectionBusy busy(*this);
    if (leaving())
        return;
    HeaderReceived = BodyStarted = Receiving = DisconnectHandled = Draining = false;
    TLSEstablished = certificateChecked = false;
    WaitTicks = 0;
    Attempt = owner->CurrentAttempt();
    if (IsOpen()) {
        log(TLogKind::Information, numbered(QStringLiteral("Closing socket")));
        CloseSocket();
    }
    ++connectionNumber;
    pendingBody.reset();
    socks.reset();
    socksOpen = false;
    headerCollector.Clear();

    QString host = URL->Host;
    qint32 port = URL->Port;
    if (UseProxy) {
        host = Proxy->Host;
        port = Proxy->Port;
        if (Proxy->ProxyType == ptHTTPS)
            TunnelState = 1;
    }
    const std::optional<quint16> socketPort = portNumber(port);
    if (!socketPort) {
        fail(numbered(PortOutOfRangeLogText(host, port)), PortOutOfRangeReason(port));
        WaitTicks = SettledWaitTicks; // no socket was opened to wait for
        owner->StopWithError(false);
        return;
    }
    log(TLogKind::Information, numbered(QStringLiteral("Start connection to %1:%2").arg(host).arg(port)));
    connectHost = host;
    connectPort = port;
    owner->GrantHangGrace(partIndex);
    closingMark = false;

    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        boundSocketReads(*socket, *limiter, owner->IsSecure());
    if (owner->IsSecure()) {
        socket->setProtocol(TLSVersionSets[TLSVersionIndex]);
        socket->setPeerVerifyName(SocketHostName(URL->Host.trimmed())); // also the server name sent
        loadClientCertificate();
    }
    if (owner->IsSecure() && !UseProxy)
        socket->connectToHostEncrypted(SocketHostName(host), *socketPort,
                                       SocketHostName(URL->Host.trimmed()));
    else // through a proxy TLS starts once the tunnel or the SOCKS connection is up
        socket->connectToHost(SocketHostName(host), *socketPort);
}

void TDownloadHTTPSection::Stop()
{
    SectionBusy busy(*this);
    Stopping = true;
    if (!CloseConnection())
        requestDeletion();
}

void TDownloadHTTPSection::RetryTick()
{
    if (RetryCountdown <= 0)
        return;
    if (RetryCountdown-- == 1 && !owner->StartsAnewInsteadOfRange(partIndex))
        Reconnect();
}

void TDownloadHTTPSection::Restart(bool closeSocket)
{
    SectionBusy busy(*this);
    if (!CloseConnection() && closeSocket)
        requestDeletion();
}

bool TDownloadHTTPSection::WaitBeforeDelete()
{
    if (WaitTicks >= SettledWaitTicks)
        return false;
    ++WaitTicks;
    return true;
}

bool TDownloadHTTPSection::CloseConnection()
{
    SectionBusy busy(*this);
    if (!IsOpen())
        return false;
    if (!HeaderReceived && !BodyStarted)
        LastStatus = 666;
    log(TLogKind::Information, numbered(QStringLiteral("Closing socket")));
    CloseSocket();
    return true;
}

bool TDownloadHTTPSection::IsOpen() const
{
    return socket->state() != QAbstractSocket::UnconnectedState;
}

void TDownloadHTTPSection::ResumeRead()
{
    if (!DeferredRead)
        return;
    DeferredRead = false;
    HandleRead(false);
}

void TDownloadHTTPSection::HandleConnecting()
{
    if (!owner->IsSecure())
        WaitTicks = SettledWaitTicks;
    owner->SetSectionStatus(0, SectionNumber);
    // The socket names its peer only once connected: the address asked for is the one to show.
    log(TLogKind::Sent, numbered(QStringLiteral("Connecting to %1:%2").arg(connectHost).arg(connectPort)));
}

void TDownloadHTTPSection::handleTcpConnected()
{
    SectionBusy busy(*this);
    if (settledOrGone())
        return;
    if (UseProxy && (Proxy->ProxyType == ptSOCKS4 || Proxy->ProxyType == ptSOCKS5)) {
        log(TLogKind::Information, numbered(QStringLiteral("Connected to SOCKS server")));
        startSocks();
        return;
    }
    if (owner->IsSecure() && !UseProxy)
        return; // the request goes out once the handshake is done
    HandleConnect();
}

void TDownloadHTTPSection::HandleConnect()
{
    SectionBusy busy(*this);
    if (settledOrGone())
        return;
    NotConnected = false;
    log(TLogKind::Information, numbered(QStringLiteral("Connected")));
    owner->SetSectionStatus(1, SectionNumber);
    SendRequest();
}

void TDownloadHTTPSection::startSocks()
{
    socks = std::make_unique<SocksHandshake>(socket, *Proxy, SocketHostName(URL->Host), quint16(URL->Port));
    connect(socks.get(), &SocksHandshake::sent, this,
            [this](const QString &text) { log(TLogKind::Sent, text); });
    connect(socks.get(), &SocksHandshake::received, this,
            [this](const QString &text) { log(TLogKind::Received, text); });
    connect(socks.get(), &SocksHandshake::failed, this, [this](const QString &text) {
        fail(text, {ShownReasonText::ProxyFailed, {}});
        CloseSocket();
    });
    connect(socks.get(), &SocksHandshake::tunnelOpen, this, &TDownloadHTTPSection::tunnelOpen);
    socks->start();
}

void TDownloadHTTPSection::tunnelOpen(const QByteArray &leftover)
{
    SectionBusy busy(*this);
    socksOpen = true;
    if (owner->IsSecure()) {
        socket->startClientEncryption();
        return;
    }
    HandleConnect();
    if (!leftover.isEmpty() && !HeaderReceived)
        ProcessHeader(leftover);
}

void TDownloadHTTPSection::HandleSSLEstablished()
{
    TLSEstablished = true;
    owner->SetTLSVersionIndex(TLSVersionIndex);
    if (!certificateChecked)
        HandleCertificateValidate({});
}

void TDownloadHTTPSection::HandleCertificateValidate(const QList<QSslError> &errors)
{
    SectionBusy busy(*this);
    certificateChecked = true;
    const TCertificateCheck check = CheckCertificate(socket->peerCertificate(), errors);
    log(check.Valid ? TLogKind::Information : TLogKind::Error, check.ValidityText);
    for (const QString &problem : check.ProblemTexts)
        log(TLogKind::Error, problem);
    if (!check.Valid)
        owner->ShowReason({ShownReasonText::CertificateRefused, {}});
    log(TLogKind::Information, check.Details);
    if (!check.Valid && owner->AcceptCertificate(check.Flags, check.Details))
        socket->ignoreSslErrors();
}

void TDownloadHTTPSection::loadClientCertificate()
{
    QString certificateFile, keyFile;
    owner->GetClientCertificate(certificateFile, keyFile);
    clientCertificateLoaded = LoadClientCertificate(*socket, certificateFile, keyFile);
}

void TDownloadHTTPSection::HandleCertificateNeeded()
{
    log(TLogKind::Information, QStringLiteral("Certificate needed"));
    QString certificateFile, keyFile;
    owner->GetClientCertificate(certificateFile, keyFile);
    const bool chosen = AskClientCertificate(URL->Host, certificateFile, keyFile);
    owner->SetClientCertificate(certificateFile, keyFile);
    if (!chosen) {
        fail(QStringLiteral("Certificate not provide"), {ShownReasonText::NoClientCertificate, {}});
        owner->StopWithError(false);
    }
}

void TDownloadHTTPSection::handleSocketDisconnected()
{
    if (!closingOurselves)
        HandleDisconnect();
}

void TDownloadHTTPSection::HandleDisconnect()
{
    SectionBusy busy(*this);
    if (DisconnectHandled)
        return;
    DisconnectHandled = true;
    WaitTicks = SettledWaitTicks;
    FinishReads(true);
    log(TLogKind::Information, numbered(QStringLiteral("Socket disconnected")));
    const bool shortRetry = applyTLSFallback();
    if (Stopping) {
        requestDeletion();
        return;
    }
    if (HeaderReceived && BodyStarted && (partIndex < 0 || partDone(owner->PartAt(partIndex)))) {
        finishPart();
        log(TLogKind::Information, numbered(QStringLiteral("Section complete")));
        owner->PartComplete(finishedPart);
        requestDeletion();
        return;
    }
    if (HeaderReceived && BodyStarted && std::exchange(restWanted, false)) {
        log(TLogKind::Information, numbered(QStringLiteral("Answer complete, asking for the rest")));
        Connect();
        return;
    }
    // A close of our own (a hang, a refused answer) has given its reason already.
    const bool serverClosed = !closingMark;
    if (HeaderReceived && BodyStarted) {
        if (serverClosed)
            fail(numbered(QStringLiteral("The server closed the connection before the end of the part")),
                 {ShownReasonText::ConnectionClosed, {}});
        log(TLogKind::Information, numbered(QStringLiteral("Section uncomplete")));
        owner->RollbackPart(partIndex);
        ScheduleRetry(false, false);
        return;
    }
    // A peer that closed while the next NTLM message waited for the end of a body gets it on a new
    // connection.
    if (LastStatus == 401 || LastStatus == AnswerCodes::RetryAsBrowser ||
        (LastStatus == AnswerCodes::NTLMStep && NTLM.Active && (NTLM.Step == 1 || pendingBody)))
        ScheduleRetry(false, true);
    else if (LastStatus == 505 || LastStatus == 666 || LastStatus == 667 || !HeaderReceived) {
        if (!HeaderReceived && serverClosed)
            fail(numbered(QStringLiteral("The server closed the connection before its answer")),
                 {shortRetry ? ShownReasonText::SecureConnectionFailed : ShownReasonText::ConnectionClosed,
                  {}});
        ScheduleRetry(false, shortRetry);
    }
}

void TDownloadHTTPSection::HandleError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return; // the disconnect handles a peer that closed
    SectionBusy busy(*this);
    if (settledOrGone())
        return;
    if (HandshakeWantsCertificate(*socket, error, clientCertificateLoaded))
        HandleCertificateNeeded();
    if (Draining || DisconnectHandled)
        return;
    if (partIndex < 0) {
        HandleDisconnect(); // the part is whole: whatever broke afterwards costs nothing
        return;
    }
    DisconnectHandled = true; // this error ends the connection; its disconnect changes nothing more
    FinishReads(true);
    owner->RollbackPart(partIndex);
    const qint32 code = qint32(error) + 1; // 0 stays "no error"
    fail(QStringLiteral("Error connection [%1], Errorcode=%2 %3")
             .arg(SectionNumber + 1)
             .arg(code)
             .arg(socket->errorString()),
         SocketErrorReason(error, code));
    owner->ClearNoDataYet();
    owner->SetLastSocketError(code);
    const bool shortRetry = applyTLSFallback();
    if (!owner->SwitchToNextMirror())
        ScheduleRetry(true, shortRetry);
}

void TDownloadHTTPSection::HandleRead(bool fromSocket)
{
    SectionBusy busy(*this);
    if (NotConnected && !socksOpen) {
        if (socks && !fromSocket)
            socks->readPending(); // a proxy's answer that came with its close still decides
        else if (!fromSocket)
            socket->readAll(); // nobody speaks on this connection yet
    } else if (fromSocket && HeaderReceived && owner->SpeedLimiter() &&
               owner->SpeedLimiter()->DeferRead(this, owner->ReadOwner())) {
        DeferredRead = true;
        setSocketReadBounds(*socket, true, owner->SpeedLimiter()->ReadBound(),
                            owner->SpeedLimiter()->ReceiveBound());
    } else if (fromSocket && coalescesReads()) {
        if (!coalescePending) {
            coalescePending = true;
            QTimer::singleShot(CoalesceMs, this, [this, number = connectionNumber] {
                coalescePending = false;
                if (number == connectionNumber)
                    HandleRead(false);
            });
        }
    } else {
        readNow();
    }
    if (Stopping && !DeleteRequested)
        requestDeletion();
}

bool TDownloadHTTPSection::coalescesReads() const
{
    return owner->IsChunked() || (!HeaderReceived && URL->Host.startsWith(QLatin1String("192.168.")));
}

void TDownloadHTTPSection::readNow()
{
    owner->ClearNoDataYet();
    DeferredRead = false;
    const quint64 number = connectionNumber;
    while (socket->bytesAvailable() > 0 && number == connectionNumber) {
        if (pendingBody) {
            readPastPendingBody();
        } else if (!HeaderReceived) {
            const QByteArray bytes = socket->readAll();
            noteBytesRead(bytes.size());
            if (!leaving())
                ProcessHeader(bytes);
        } else if (BodyStarted)
            readBody();
        else
            socket->readAll(); // an answer the analysis did not accept carries nothing for the file
    }
}

void TDownloadHTTPSection::readBody()
{
    if (partIndex < 0) {
        socket->readAll(); // beyond the end of a whole part
        return;
    }
    Receiving = true;
    while (socket->bytesAvailable() > 0) {
        const qint64 available = socket->bytesAvailable();
        bool complete;
        if (char *space = owner->ReceiveSpace(partIndex, available)) {
            const qint64 count = qMax<qint64>(socket->read(space, available), 0);
            noteBytesRead(count);
            complete = owner->WriteReceived(partIndex, count, UseProxy, Draining);
            if (count == 0)
                return;
        } else {
            const QByteArray bytes = socket->read(available);
            noteBytesRead(bytes.size());
            complete = owner->WriteData(partIndex, bytes, UseProxy, Draining);
        }
        afterWrite(complete);
        if (partIndex < 0 || closingMark)
            return;
    }
    moveBody();
}

// What the kernel holds beyond Qt's buffer goes straight into the file, never through this process.
void TDownloadHTTPSection::moveBody()
{
    const quint64 number = connectionNumber;
    while (partIndex >= 0 && !closingMark && number == connectionNumber) {
        bool complete;
        const qint64 moved = moveSocketBytes(*socket, *owner, partIndex, UseProxy, Draining, complete);
        if (moved == 0)
            return;
        noteBytesRead(moved);
        afterWrite(complete);
    }
}

// The part or the answer is complete: this connection has nothing more to bring.
void TDownloadHTTPSection::afterWrite(bool complete)
{
    if (!complete && !answerEnded())
        return;
    if (partDone(owner->PartAt(partIndex)))
        finishPart();
    log(TLogKind::Information, numbered(QStringLiteral("Closing socket")));
    CloseSocket();
}

// The answer brought all of its body. An open part ends with it; a part that goes on further (a range
// answered shorter than asked) is asked for again at once.
bool TDownloadHTTPSection::answerEnded()
{
    if (answerEnd < 0 || partIndex < 0)
        return false;
    TPart &part = owner->PartAt(partIndex);
    if (part.Position < answerEnd)
        return false;
    if (part.End == OpenEnd)
        part.End = part.Position;
    else if (part.Position < part.End)
        restWanted = true;
    return true;
}

// The part's data ended: it reached its end, or an open end met the end of the body (the connection
// closed, or a chunked body's last chunk came).
bool TDownloadHTTPSection::partDone(const TPart &part)
{
    return part.Position == part.End || (part.End == OpenEnd && !owner->ChunkedBodyCutShort());
}

// The index goes back to planning at once; the completion check runs when the connection has closed.
void TDownloadHTTPSection::finishPart()
{
    if (partIndex < 0)
        return;
    TPart &part = owner->PartAt(partIndex);
    if (part.End == OpenEnd)
        part.End = part.Position;
    finishedPart = std::exchange(partIndex, -1);
}

void TDownloadHTTPSection::noteBytesRead(qint64 count)
{
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        limiter->NoteBytesRead(count);
}

void TDownloadHTTPSection::ProcessHeader(const QByteArray &bytes)
{
    LastStatus = 0;
    switch (headerCollector.Add(bytes)) {
    case THTTPHeaderCollector::Result::NeedMore:
        return;
    case THTTPHeaderCollector::Result::TooLong:
        headerCollector.Clear();
        LastStatus = 666;
        fail(numbered(QStringLiteral("Header not recognized or 505")), {ShownReasonText::AnswerNotUnderstood, {}});
        CloseSocket();
        return;
    case THTTPHeaderCollector::Result::Complete:
        break;
    }
    const QByteArray header = headerCollector.Header();
    const QByteArray body = headerCollector.TakeBody();
    if (!(UseProxy && TunnelState == 1)) {
        HeaderReceived = true;
        RetryUnanswered = false;
    }
    log(TLogKind::Received, wireText(header));
    const quint64 number = connectionNumber;
    LastStatus = owner->AnalyzeResponse(SectionNumber, header, owner->PartAt(partIndex).Position);
    if (number != connectionNumber)
        return;
    answerEnd = answerBodyEnd(header, owner->PartAt(partIndex).Position);
    if (LastStatus == AnswerCodes::NTLMStep && NTLM.Active)
        nextNTLMRequest(header, body);
    else
        actOnStatus(LastStatus, body);
}

// The peer ties its challenge to the connection: the exchange stays on one connection where it can.
void TDownloadHTTPSection::nextNTLMRequest(const QByteArray &header, const QByteArray &body)
{
    if (socket->state() == QAbstractSocket::ConnectedState)
        pendingBody = TAnswerBodySkip::ForAnswer(header, owner->IsSizeQuery() && TunnelState != 1);
    if (pendingBody && pendingBody->Take(body) != body.size())
        pendingBody.reset(); // bytes beyond the body cannot answer a request not sent yet
    sendAfterPendingBody();
}

void TDownloadHTTPSection::readPastPendingBody()
{
    const qsizetype taken = pendingBody->Take(socket->peek(socket->bytesAvailable()));
    noteBytesRead(qMax<qint64>(socket->skip(taken), 0));
    sendAfterPendingBody();
}

// The next NTLM message waits until the answer's body has been read past, so that the next answer is
// never looked for inside it; it goes on a new connection when the body's end cannot be told.
void TDownloadHTTPSection::sendAfterPendingBody()
{
    if (pendingBody && !pendingBody->Broken() && !pendingBody->Ended())
        return;
    const bool reusable = pendingBody && !pendingBody->Broken();
    pendingBody.reset();
    if (reusable)
        SendRequest();
    else if (NTLM.Step == 2)
        Connect();
    else
        CloseSocket(); // the negotiate message goes with the short retry that follows the close
}

void TDownloadHTTPSection::actOnStatus(qint32 code, const QByteArray &body)
{
    const bool accepted = code == 200 || code == 206;
    if (accepted && UseProxy && TunnelState == 1) {
        TunnelState = 2;
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (code == 200 && owner->IsSecure() && socket->mode() == QSslSocket::UnencryptedMode)
            socket->startClientEncryption(); // the request goes out once the handshake is done
        else
            SendRequest();
    } else if (accepted) {
        BodyStarted = true;
        afterWrite(owner->WriteData(partIndex, body, UseProxy, false));
        owner->SetSectionStatus(2, SectionNumber);
    } else if (code == 401 || code == AnswerCodes::RetryAsBrowser) {
        // The changed request goes with the quick retry; a server keeping the connection would hold it back.
        CloseSocket();
    } else if (code == 505 || code == 666 || code == 667) {
        if (code == 505)
            HTTPVersion = QStringLiteral("HTTP/1.0");
        if (code == 666)
            owner->NoteSectionRefused(SectionNumber);
        if (code == 667)
            log(TLogKind::Error, numbered(QStringLiteral("Use error ignoring mode")));
        else
            fail(numbered(QStringLiteral("Header not recognized or 505")), {ShownReasonText::AnswerNotUnderstood, {}});
        CloseSocket();
    }
}

void TDownloadHTTPSection::SendRequest()
{
    HeaderReceived = BodyStarted = false;
    headerCollector.Clear();
    QString refused;
    const QByteArray request = BuildRequest(refused);
    if (request.isEmpty()) {
        // A line break inside a value would let it smuggle further header lines.
        fail(numbered(QStringLiteral("Request not sent: a line break in %1").arg(refused)),
             {ShownReasonText::RequestNotSent, {}});
        owner->StopWithError(false);
        return;
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(request);
    log(TLogKind::Sent, MaskedRequestText(request));
    const QByteArray postData = owner->PostData();
    if (TunnelState != 1 && !postData.isEmpty()) {
        socket->write(postData);
        log(TLogKind::Sent, wireText(postData));
    }
}

QByteArray TDownloadHTTPSection::BuildRequest(QString &refused)
{
    THTTPRequestParts parts;
    parts.PostData = owner->PostData();
    if (!parts.PostData.isEmpty())
        HTTPVersion = QStringLiteral("HTTP/1.0");
    parts.SizeQuery = owner->IsSizeQuery();
    parts.UseProxy = UseProxy;
    parts.ProxyType = Proxy ? Proxy->ProxyType : ptHTTP;
    parts.TunnelState = TunnelState;
    parts.Protocol = URL->Protocol;
    parts.Host = URL->Host;
    parts.Port = URL->Port;
    parts.Document = URL->Document;
    parts.HTTPVersion = HTTPVersion;
    parts.UserAgent =
        owner->AnswerFlags().VideoUserAgent.isEmpty() ? UserAgent : owner->AnswerFlags().VideoUserAgent;
    parts.Cookie = Cookie;
    parts.Referer = refererToSend();
    parts.Position = owner->PartAt(partIndex).Position;
    if (TunnelState != 1) {
        parts.SkipRange = SkipRangeOnce;
        SkipRangeOnce = false;
    }
    parts.GzipRangeProbe = owner->AnswerFlags().GzipRangeProbe;
    parts.NoCache = UseProxy ? Proxy->NoCache : owner->NotUseHTTPCache();
    takeLoginScheme();
    if (NTLM.Active && !NTLM.ForProxy) {
        parts.Authorization = QStringLiteral("NTLM ") + buildNTLMMessage();
        parts.KeepAlive = NTLM.Step == 1;
    } else if (URL->HasUserInfo && AuthScheme == 1) {
        parts.Authorization = BasicAuthorization(URL->User, URL->Password);
    } else if (URL->HasUserInfo && AuthScheme == 2) {
        parts.Authorization = QStringLiteral("Digest ") + BuildDigestResponse(DigestChallenge);
    }
    if (UseProxy && NTLM.Active && NTLM.ForProxy) {
        parts.ProxyAuthorization = QStringLiteral("NTLM ") + buildNTLMMessage();
        parts.ProxyKeepAlive = true;
    } else if (UseProxy && !Proxy->User.isEmpty() && !owner->AnswerFlags().ProxyBasicSuppressed) {
        parts.ProxyAuthorization = BasicAuthorization(Proxy->User, Proxy->Password);
    }
    return BuildHTTPRequest(parts, refused);
}

// What a server asked for goes to no other origin, and a login known for this one goes with the first
// request at once: the server never refuses a login it was not offered.
void TDownloadHTTPSection::takeLoginScheme()
{
    if (!requestedOrigin.Host.isEmpty() && !SameOrigin(requestedOrigin, *URL)) {
        AuthScheme = 0;
        DigestChallenge.clear();
        DigestEntityText.clear();
    }
    requestedOrigin = *URL;
    if (AuthScheme == 0)
        AuthScheme = owner->LoginSchemeAtOnce(*URL);
}

QString TDownloadHTTPSection::refererToSend() const
{
    // The referer goes to this server and to any it redirects to: never with a login.
    if (Referer != QLatin1String("auto"))
        return URLWithoutUserInfo(Referer);
    const QString recordURL = owner->GetRecordURL();
    const QString url = URLWithoutUserInfo(recordURL.isEmpty() ? URL->URL : recordURL);
    QString referer = CutAfterLastSlash(url);
    owner->ApplyRefererRules(url, referer);
    return referer;
}

QString TDownloadHTTPSection::BuildDigestResponse(const QString &challenge)
{
    TDigestRequest request;
    request.User = URL->User;
    request.Password = URL->Password;
    // A HEAD request is answered as the GET it stands for.
    request.Method = owner->PostData().isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST");
    // As the request line carries it: the server compares the two.
    request.URI = EscapeURLPercentAndSpaces(URL->Document);
    request.EntityText = DigestEntityText;
    request.ClientNonce = NewClientNonce();
    return DigestResponse(challenge, request, owner->DigestNonceCounter());
}

QString TDownloadHTTPSection::buildNTLMMessage()
{
    const bool proxy = NTLM.ForProxy && Proxy;
    const bool squidMode = proxy && NTLM.UseLogonUser;
    const QString domain = owner->GetLogonDomain();
    const QString workstation = squidMode ? GetComputerNameStr() : owner->GetLogonUserName();
    if (NTLM.Step == 1)
        return TNTLM::BuildNegotiate(workstation, domain, squidMode);
    const QByteArray challenge = TNTLM::ServerChallenge(TNTLM::ParseChallenge(NTLM.Challenge));
    return TNTLM::BuildAuthenticate(domain, workstation, proxy ? Proxy->User : URL->User,
                                    proxy ? Proxy->Password : URL->Password, challenge, squidMode);
}

void TDownloadHTTPSection::ScheduleRetry(bool closeFirst, bool shortRetry)
{
    if (!owner->SectionAllowed()) {
        Stop();
        return;
    }
    if (RetryCountdown > 0)
        return;
    RetryCountdown = shortRetry ? 1 : owner->AttemptPause() + 1;
    RetryUnanswered = true;
    if (closeFirst)
        CloseSocket();
    owner->CountSectionFailure(Attempt);
    if (!owner->IsSizeQuery())
        log(TLogKind::Information,
            numbered(QStringLiteral("Restart after pause %1 seconds.").arg(RetryCountdown - 1)));
}

void TDownloadHTTPSection::CloseSocket()
{
    FinishReads(false);
    if (closingMark)
        return;
    closingMark = true;
    if (!IsOpen())
        return;
    // The disconnect is handled once this call has returned, as if the peer had closed.
    closingOurselves = true;
    socket->abort();
    closingOurselves = false;
    QTimer::singleShot(0, this, [this, number = connectionNumber] {
        if (number == connectionNumber)
            HandleDisconnect();
    });
}

void TDownloadHTTPSection::FinishReads(bool processPending)
{
    if (DeferredRead) {
        if (TSpeedLimit *limiter = owner->SpeedLimiter())
            limiter->CancelRead(this);
        Draining = true;
        ResumeRead();
    }
    if (processPending && socket->bytesAvailable() > 0) {
        Draining = true;
        HandleRead(false);
    } else if (!processPending && socket->isOpen()) {
        socket->readAll();
    }
    NotConnected = true;
}

bool TDownloadHTTPSection::applyTLSFallback()
{
    if (!owner->IsSecure() || TLSEstablished || owner->GetActiveSections() != 1)
        return false;
    TLSVersionIndex = (TLSVersionIndex + 1) % qint32(TLSVersionSets.size());
    socket->setProtocol(TLSVersionSets[TLSVersionIndex]);
    return true;
}

// A socket event settles the section; a stopped one only asks to be deleted, and one the transfer is
// removing already goes no further.
bool TDownloadHTTPSection::settledOrGone()
{
    WaitTicks = SettledWaitTicks;
    if (Stopping)
        requestDeletion();
    return Stopping || leaving();
}

// A section the transfer is removing sends and analyses nothing: its request would ask for a part that may be
// gone, and the answer would be taken for what the server does with ranges.
bool TDownloadHTTPSection::leaving() const
{
    return owner->SectionLeaving(SectionNumber);
}

void TDownloadHTTPSection::requestDeletion()
{
    if (DeleteRequested)
        return;
    DeleteRequested = true;
    owner->DeleteSectionLater(SectionNumber);
}

void TDownloadHTTPSection::log(TLogKind kind, const QString &text)
{
    owner->AddLog(LogTabID, kind, text);
}

void TDownloadHTTPSection::fail(const QString &text, const TShownReason &reason)
{
    log(TLogKind::Error, text);
    owner->ShowReason(reason);
}

QString TDownloadHTTPSection::numbered(const QString &text) const
{
    return text + QStringLiteral(" [%1]").arg(SectionNumber + 1);
}
