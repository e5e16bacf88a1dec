/*
 * Runs the control connection of one FTP or FTPS section, from opening the socket to reporting the
 * section's end. Connect resets the state and aims the socket at the server or proxy; a SOCKS,
 * tunnel or TLS step may follow before OnControlConnect counts the connection as made. Incoming
 * bytes go through the framer to deliverReply and on to OnReply, which picks its state by the verb
 * that SendCommand stored. Failures meet in ScheduleRetry, whose countdown OnTick runs down to a
 * new Connect. Because closing and asking the owner can re-enter the section, queued work compares
 * connectionNumber with the value it captured, and FTPSectionBusy keeps the section from being
 * freed under a running handler.
 */
#include "transfer/DownloadFTPSection.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include "foundation/LegacyCodePage.h"
#include "foundation/PortNumber.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/CertificateCheck.h"
#include "transfer/ShownReasons.h"
#include "transfer/CipherOrder.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/ClientCertificate.h"
#include "transfer/HTTPRequest.h"
#include "transfer/SocksEngine.h"
#include "transfer/TransferOwner.h"

using namespace Qt::StringLiterals;

namespace {

// The count at which WaitBeforeDelete stops asking for more time. Connect starts again from 0, and
// socket events that settle the connection attempt jump straight to this value.
constexpr qint32 SettledDeleteDelay = 120;
constexpr qint32 ClosedAsError = 666;

// "PASS secret" as "PASS ******".
QString maskedArgument(const QString &line)
{
    // The mask keeps the length: in "PASS abc" the blank is at 4, so five characters stay and 8 -
    // 4 - 1 = 3 stars follow. Without a blank indexOf gives -1, nothing is kept and the whole line
    // turns into stars.
    const qsizetype blank = line.indexOf(u' ');
    return line.left(blank + 1) + QString(line.size() - blank - 1, u'*');
}

} // namespace

// For code 230, "230-Welcome" alone sets pendingCode to 230 and returns false, while
// "230-Welcome\r\n230 Done" matches at its last line and clears it. The blank after the number is
// part of the match, so a longer number or a continuation line does not pass.
bool ReplyHas(qint32 &pendingCode, const QString &reply, qint32 code)
{
    const QString number = QString::number(code);
    if (reply.startsWith(number + u' ') || reply.contains("\r\n"_L1 + number + u' ')) {
        pendingCode = 0;
        return true;
    }
    if (reply.startsWith(number + u'-'))
        pendingCode = code;
    return false;
}

// Unlike ReplyHas, this accepts a lone CR or a lone LF before the code, so continuation lines are
// found whichever line ending the server uses.
bool NoContinuationLine(qint32 code, const QString &reply)
{
    const QString opening = QString::number(code) + u'-';
    return !reply.startsWith(opening) && !reply.contains(u'\r' + opening) && !reply.contains(u'\n' + opening);
}

QByteArray BuildFTPTunnelRequest(const QString &host, qint32 port, const TProxySettings &proxy,
                                 const QString &httpVersion, QString &refused)
{
    // The login is checked in its raw form, because the Basic encoding applied below would hide a
    // line break from a check of the finished header.
    for (const QString &value : {host, proxy.User, proxy.Password})
        if (HoldsLineBreak(value)) {
            refused = value == host ? u"host"_s : u"proxy login"_s;
            return {};
        }
    THTTPRequestParts parts;
    parts.UseProxy = true;
    parts.ProxyType = ptHTTPS;
    parts.TunnelState = 1;
    parts.Host = host;
    parts.Port = port;
    parts.HTTPVersion = httpVersion;
    if (!proxy.User.isEmpty())
        parts.ProxyAuthorization = BasicAuthorization(proxy.User, proxy.Password);
    return BuildHTTPRequest(parts, refused);
}

TDownloadFTPSection::TDownloadFTPSection(IFTPSectionOwner *owner, qint32 logID)
    : owner(owner), LogID(logID), ControlSocket(new QSslSocket),
      framer([this](const QByteArray &reply) { return deliverReply(reply); })
{
    ControlSocket->setProxy(QNetworkProxy::NoProxy);
    // Data connections resume the control connection's session; servers refuse those that do not.
    QSslConfiguration tls = ControlSocket->sslConfiguration();
    // Qt leaves session persistence off by default, and sessionTicket() then stays empty. Without
    // this line there would be no ticket to offer on the data connections.
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    PreferFastCiphers(tls);
    ControlSocket->setSslConfiguration(tls);
    if (owner->FTPTLSMode() == TFTPTLSMode::Implicit)
        owner->SetSecureData(true);
    connect(ControlSocket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState)
            OnControlConnecting();
    });
    connect(ControlSocket, &QAbstractSocket::connected, this, &TDownloadFTPSection::onTcpConnected);
    connect(ControlSocket, &QSslSocket::encrypted, this, &TDownloadFTPSection::onEncrypted);
    connect(ControlSocket, &QSslSocket::sslErrors, this, &TDownloadFTPSection::OnCertificateValidate);
    connect(ControlSocket, &QSslSocket::newSessionTicketReceived, this,
            [this] { takeSessionTicket(*ControlSocket); });
    // abort() emits disconnected from inside CloseControlSocket. That signal is skipped here,
    // since CloseControlSocket queues its own call of OnControlDisconnect for after it has
    // returned.
    connect(ControlSocket, &QAbstractSocket::disconnected, this, [this] {
        if (!closingOurselves)
            OnControlDisconnect();
    });
    connect(ControlSocket, &QAbstractSocket::errorOccurred, this, &TDownloadFTPSection::OnControlError);
    connect(ControlSocket, &QIODevice::readyRead, this, &TDownloadFTPSection::OnControlRead);
}

// The order matters. Data still held by the data connection is delivered while the sockets exist,
// and a deferred read is cancelled so that the limiter does not call a dead section. The control
// socket's signals are cut before abort(), which would otherwise run handlers of an object being
// destroyed; the socket itself then passes to the owner.
TDownloadFTPSection::~TDownloadFTPSection()
{
    DrainData(true);
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        limiter->CancelRead(this);
    releaseListenSocket();
    releaseDataSocket();
    disconnect(ControlSocket, nullptr, this, nullptr);
    ControlSocks.reset();
    ControlSocket->abort();
    owner->ParkSocket(ControlSocket);
    owner->RemoveLogTab(LogID);
}

// Keeps the pointers to the URL and the proxy settings, not copies, so both must outlive their use
// by the section. Must run before Connect, which reads them.
void TDownloadFTPSection::Setup(qint32 number, TURL *url, const TProxySettings *proxy, qint32 part)
{
    Number = number;
    URL = url;
    Proxy = proxy;
    PartIndex = part;
    // A proxy counts when it has a port and a host of at least two characters; otherwise, as with
    // a null proxy, the section connects directly.
    ViaProxy = proxy && proxy->Port != 0 && proxy->Host.size() > 1;
}

// Starts a connection from scratch, for the first attempt as well as for retries. What the
// previous connection left behind is closed first, and the flags that describe a connection are
// cleared after that, because closing sets some of them.
void TDownloadFTPSection::Connect()
{
    FTPSectionBusy busy(*this);
    if (owner->SectionLeaving(Number))
        return;
    DeleteDelay = 0;
    ErrorCode = 0;
    // Remembers which attempt of the transfer this connection belongs to; ScheduleRetry hands it
    // back when it counts the failure.
    attempt = owner->CurrentAttempt();
    ReceivingFile = Received = GreetingContinued = DroppedOpenData = false;
    TransferConfirmed = AwaitingConfirmation = TransferRefused = RestartRequested = false;
    verb.clear();
    CommandLine.clear();
    RestOffset = 0;
    Passive = ViaProxy ? Proxy->PassiveFTP : owner->Options().UseFTPPASVMode;
    Passive = Passive || owner->ForcedPassive();
    if (ControlSocket->state() != QAbstractSocket::UnconnectedState) {
        log(TLogKind::Information, numbered(u"Closing socket"_s));
        CloseControlSocket(false);
    }
    closeDataConnections();
    releaseListenSocket();
    releaseDataSocket();
    DataClosed = true;
    // From here on, calls queued for the earlier connection, such as the disconnect that
    // CloseControlSocket posted above, see a different number and do nothing.
    ++connectionNumber;
    framer.Clear();
    ControlSocks.reset();
    socksNegotiating = tunnelAnswerPending = false;
    closeMark = disconnectHandled = certificateChecked = false;

    if (ViaProxy && Proxy->ProxyType == ptHTTP) {
        // Such downloads belong to the HTTP transfer: a plain HTTP proxy sends no FTP greeting.
        fail(numbered(u"An HTTP proxy cannot carry an FTP connection"_s), {ShownReasonText::FTPNeedsOtherProxy, {}});
        owner->StopWithError(false);
        return;
    }
    const QString host = ViaProxy ? Proxy->Host : URL->Host;
    const qint32 port = ViaProxy ? Proxy->Port : URL->Port;
    const std::optional<quint16> socketPort = portNumber(port);
    if (!socketPort) {
        fail(numbered(PortOutOfRangeLogText(host, port)), PortOutOfRangeReason(port));
        DeleteDelay = SettledDeleteDelay; // no socket was opened to wait for
        owner->StopWithError(false);
        return;
    }
    log(TLogKind::Information, numbered(u"Start connection to %1:%2"_s.arg(host).arg(port)));
    owner->GrantHangGrace(PartIndex);
    aimSocket(host, *socketPort);
}

void TDownloadFTPSection::aimSocket(const QString &host, quint16 port)
{
    // A ticket belongs to the session of the control connection that is ending, so it must not be
    // offered on data connections of the new one.
    SessionTicket.clear();
    if (owner->FTPTLSMode() != TFTPTLSMode::Plain) {
        ControlSocket->setProtocol(tlsProtocol());
        // The name comes from the URL even when the socket goes to a proxy: the certificate that
        // arrives through the tunnel is the FTP server's, and checking it against the proxy's name
        // would fail.
        ControlSocket->setPeerVerifyName(SocketHostName(URL->Host.trimmed())); // also the server name sent
        QString certificateFile, keyFile;
        owner->GetClientCertificate(certificateFile, keyFile);
        clientCertificateLoaded = LoadClientCertificate(*ControlSocket, certificateFile, keyFile);
    }
    if (owner->FTPTLSMode() == TFTPTLSMode::Implicit && !ViaProxy)
        ControlSocket->connectToHostEncrypted(SocketHostName(host), port,
                                              SocketHostName(URL->Host.trimmed()));
    else // explicit TLS starts after "AUTH"; through a proxy, once the tunnel is open
        ControlSocket->connectToHost(SocketHostName(host), port);
}

void TDownloadFTPSection::OnControlConnecting()
{
    owner->SetSectionStatus(0, Number);
    const QString host = ViaProxy ? Proxy->Host : URL->Host;
    const qint32 port = ViaProxy ? Proxy->Port : URL->Port;
    log(TLogKind::Sent, numbered(u"Connecting to %1:%2"_s.arg(host).arg(port)));
}

void TDownloadFTPSection::onTcpConnected()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = SettledDeleteDelay;
    if (gone())
        return;
    // With SOCKS the TCP connection reaches just the proxy. OnControlConnect waits until
    // socksOpen, or until the TLS handshake that socksOpen starts.
    if (ViaProxy && IsSocksProxy(*Proxy)) {
        log(TLogKind::Information, numbered(u"Connected to SOCKS server"_s));
        startSocks();
    } else if (!(owner->FTPTLSMode() == TFTPTLSMode::Implicit && !ViaProxy)) {
        OnControlConnect(); // with implicit TLS the connection counts once the handshake is done
    }
}

// The point where plain, SOCKS, tunnelled and TLS connections come together. One connection can
// pass here more than once: first after TCP, and again when a handshake inside it completes.
void TDownloadFTPSection::OnControlConnect()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = SettledDeleteDelay;
    ProxyLogin = false;
    ListingReady = false;
    if (owner->IsListingFolder())
        owner->SetListed(false);
    if (gone())
        return;
    log(TLogKind::Information, numbered(u"Connected"_s));
    owner->SetSectionStatus(1, Number);
    // The verb is still "AUTH" when the handshake that followed an accepted AUTH completes. The
    // server sends no reply at that moment, so an invented 200 under a verb of its own moves the
    // state machine on.
    if (verb == "AUTH"_L1) {
        verb = u"AUTHCONNECTED"_s;
        // Connect clears the verb and SendTunnelRequest sets it, so an empty verb means that no
        // tunnel was requested yet. An HTTP proxy sends no greeting, hence the empty reply that
        // stands in for one.
        OnReply(u"200 internal command"_s);
    } else if (ViaProxy && Proxy->ProxyType == ptHTTPS && verb.isEmpty()) {
        OnReply(QString()); // the greeting state opens the tunnel
    }
}

void TDownloadFTPSection::onEncrypted()
{
    // sslErrors is not emitted for a certificate without errors, so its check and log lines are
    // made up for here with an empty error list.
    if (!certificateChecked)
        OnCertificateValidate({});
    log(TLogKind::Information,
        numbered(u"Connection secured (%1)"_s.arg(ControlSocket->sessionCipher().protocolString())));
    // Under TLS 1.2 the ticket is known once the handshake ends. TLS 1.3 tickets arrive later,
    // through newSessionTicketReceived.
    takeSessionTicket(*ControlSocket);
    OnControlConnect();
}

void TDownloadFTPSection::takeSessionTicket(const QSslSocket &socket)
{
    const QByteArray ticket = socket.sslConfiguration().sessionTicket();
    // An empty ticket does not replace one taken earlier.
    if (!ticket.isEmpty())
        SessionTicket = ticket;
}

QSsl::SslProtocol TDownloadFTPSection::tlsProtocol() const
{
    return owner->TLSCappedAt12() ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater;
}

void TDownloadFTPSection::startSocks()
{
    socksNegotiating = true;
    ControlSocks = std::make_unique<SocksHandshake>(ControlSocket, *Proxy, SocketHostName(URL->Host),
                                                    quint16(URL->Port));
    connect(ControlSocks.get(), &SocksHandshake::sent, this,
            [this](const QString &text) { log(TLogKind::Sent, text); });
    connect(ControlSocks.get(), &SocksHandshake::received, this,
            [this](const QString &text) { log(TLogKind::Received, text); });
    // No retry is started here: closing queues OnControlDisconnect, which schedules it.
    connect(ControlSocks.get(), &SocksHandshake::failed, this, [this](const QString &text) {
        fail(text, {ShownReasonText::ProxyFailed, {}});
        ErrorCode = ClosedAsError;
        CloseControlSocket(false);
    });
    connect(ControlSocks.get(), &SocksHandshake::tunnelOpen, this, &TDownloadFTPSection::socksOpen);
    ControlSocks->start();
}

void TDownloadFTPSection::socksOpen(const QByteArray &leftover)
{
    FTPSectionBusy busy(*this);
    socksNegotiating = false;
    // In TLS the client speaks first, so the handshake can start at once and the connect event
    // follows from onEncrypted.
    if (owner->FTPTLSMode() == TFTPTLSMode::Implicit) {
        StartControlTLS();
        return;
    }
    // OnControlConnect may lead to a new connection. The leftover bytes, which the server sent
    // right behind the proxy's last answer, belong to this one and must not reach the framer of
    // another.
    const quint64 number = connectionNumber;
    OnControlConnect();
    if (number == connectionNumber && !leftover.isEmpty() && !framer.Feed(leftover))
        ScheduleRetry(true, false);
}

void TDownloadFTPSection::OnControlRead()
{
    FTPSectionBusy busy(*this);
    if (gone())
        return;
    // The bytes stay in the socket's buffer, where the handshake finds them.
    if (socksNegotiating)
        return; // the SOCKS handshake reads the proxy's answers itself
    owner->ClearNoDataYet();
    const QByteArray bytes = ControlSocket->readAll();
    if (!framer.Feed(bytes)) {
        fail(numbered(u"Reply too long"_s), {ShownReasonText::AnswerNotUnderstood, {}});
        ScheduleRetry(true, false);
    }
}

// Hands one framed reply to the state machine. The result tells whether the connection is still
// the same one, open and not being closed, so that replies left over from a connection the handler
// ended are not processed.
bool TDownloadFTPSection::deliverReply(const QByteArray &bytes)
{
    const quint64 number = connectionNumber;
    const QString reply = decodeUtf8OrLegacyAnsi(bytes);
    // Cleared before OnReply runs, so the mark covers this reply alone, even if handling it sends
    // something new.
    const bool tunnelAnswer = std::exchange(tunnelAnswerPending, false);
    OnReply(reply);
    if (tunnelAnswer && number == connectionNumber && !closeMark)
        tunnelAnswered(reply);
    return number == connectionNumber && !closeMark && IsConnected();
}

// "HTTP/1.1 200 OK" and "HTTP/1 200" open the tunnel, "HTTP/1.1 407" does not. Without implicit
// TLS nothing is left to do after success: the server's own greeting comes next through the
// tunnel.
void TDownloadFTPSection::tunnelAnswered(const QString &reply)
{
    static const QRegularExpression accepted(u"^HTTP/\\d(\\.\\d)? 200"_s);
    if (!accepted.match(reply).hasMatch()) {
        fail(numbered(u"The proxy refused the tunnel"_s), {ShownReasonText::TunnelRefused, {}});
        Fail(true);
    } else if (owner->FTPTLSMode() == TFTPTLSMode::Implicit) {
        StartControlTLS();
    }
}

bool TDownloadFTPSection::SendCommand(const QString &line)
{
    FTPSectionBusy busy(*this);
    GreetingContinued = false;
    // Stored before the checks, since the verb selects the state that handles the next reply:
    // "LIST -la x" leaves "LIST".
    verb = line.section(u' ', 0, 0);
    CommandLine = line;
    if (HoldsLineBreak(line)) {
        fail(numbered(u"Command refused: it holds a line break"_s), {ShownReasonText::RequestNotSent, {}});
        Fail(true);
        return false;
    }
    if (!IsConnected()) {
        fail(numbered(u"Server disconnected, can't send command"_s), {ShownReasonText::ConnectionClosed, {}});
        return false;
    }
    ControlSocket->write(line.toUtf8() + "\r\n");
    // After QUIT the server is expected to close, so that close is no error; after another command
    // it is.
    ErrorCode = verb == "QUIT"_L1 ? 0 : ClosedAsError;
    // The first USER sent through an FTP proxy, before the proxy login, names the target server
    // and is logged readably. Other USER lines, like PASS, are masked.
    const bool targetUserViaFTPProxy = ViaProxy && Proxy->ProxyType == ptFTP && !ProxyLogin;
    const bool masked =
        line.startsWith("PASS "_L1) || (line.startsWith("USER "_L1) && !targetUserViaFTPProxy);
    log(TLogKind::Sent, masked ? maskedArgument(line) : line);
    // "REST 1000" sets RestOffset to 1000. An argument that is no number leaves the earlier offset
    // in place.
    if (verb == "REST"_L1) {
        bool number = false;
        const qint64 offset = line.section(u' ', 1).toLongLong(&number);
        if (number)
            RestOffset = offset;
    }
    return true;
}

bool TDownloadFTPSection::SendTunnelRequest()
{
    FTPSectionBusy busy(*this);
    QString refused;
    const QByteArray request =
        BuildFTPTunnelRequest(URL->Host, URL->Port, *Proxy, owner->HTTPVersion(), refused);
    verb = u"CONNECT"_s;
    CommandLine.clear();
    if (request.isEmpty()) {
        fail(numbered(u"Tunnel request refused: its %1 holds a line break"_s.arg(refused)),
             {ShownReasonText::RequestNotSent, {}});
        Fail(true);
        return false;
    }
    if (!IsConnected()) {
        fail(numbered(u"Server disconnected, can't send command"_s), {ShownReasonText::ConnectionClosed, {}});
        return false;
    }
    // The answer is an HTTP header block rather than an FTP reply, so the framer is switched over
    // and deliverReply told to pass the next reply to tunnelAnswered.
    tunnelAnswerPending = true;
    framer.ExpectTunnelAnswer();
    ControlSocket->write(request);
    ErrorCode = ClosedAsError;
    log(TLogKind::Sent, MaskedRequestText(request).trimmed());
    return true;
}

void TDownloadFTPSection::StartControlTLS()
{
    ControlSocket->startClientEncryption();
}

void TDownloadFTPSection::OnControlError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return; // the disconnect handles a peer that closed
    FTPSectionBusy busy(*this);
    DeleteDelay = SettledDeleteDelay;
    if (gone())
        return;
    if (disconnectHandled)
        return;
    disconnectHandled = true; // this error ends the connection; its disconnect changes nothing more
    // Qt numbers ConnectionRefusedError 0, which is logged as 1.
    const qint32 code = qint32(error) + 1;
    fail(numbered(u"Error connection"_s) + u", Errorcode=%1 %2"_s.arg(code).arg(ControlSocket->errorString()),
         SocketErrorReason(error, code));
    owner->ClearNoDataYet();
    if (askClientCertificate(error))
        return;
    // A retry is scheduled only when the owner has no other mirror to move to.
    if (!owner->SwitchToNextMirror())
        ScheduleRetry(true, true);
}

bool TDownloadFTPSection::askClientCertificate(QAbstractSocket::SocketError error)
{
    if (!HandshakeWantsCertificate(*ControlSocket, error, clientCertificateLoaded))
        return false;
    log(TLogKind::Information, u"Certificate needed"_s);
    QString certificateFile, keyFile;
    owner->GetClientCertificate(certificateFile, keyFile);
    const bool chosen = AskClientCertificate(URL->Host, certificateFile, keyFile);
    // Stored with the owner because aimSocket asks it for the files again on the next Connect,
    // which is how the choice takes effect.
    owner->SetClientCertificate(certificateFile, keyFile);
    if (!chosen) {
        fail(u"Certificate not provide"_s, {ShownReasonText::NoClientCertificate, {}});
        CloseControlSocket(true);
        owner->StopWithError(false);
        return true;
    }
    CloseControlSocket(true);
    // Reconnecting waits until the socket's error signal has returned. The number and Stopping are
    // checked then, in case the section was reconnected or stopped in the meantime.
    QTimer::singleShot(0, this, [this, number = connectionNumber] {
        if (number == connectionNumber && !Stopping)
            Connect();
    });
    return true;
}

// Reached through the socket's signal when the peer closed, and through a queued call when this
// side did. disconnectHandled lets one of them through per connection, and none after
// OnControlError has dealt with the failure.
void TDownloadFTPSection::OnControlDisconnect()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = SettledDeleteDelay;
    if (disconnectHandled)
        return;
    disconnectHandled = true;
    log(TLogKind::Information, numbered(u"Socket disconnected"_s));
    if (Stopping) {
        reportEnd();
        return;
    }
    // While the file is being received the data connection may still deliver, so the loss of the
    // control connection alone does not lead to a retry here.
    if (ReceivingFile) {
        receivingControlLost();
        return;
    }
    if (ListingMode)
        owner->SetListed(true);
    else
        owner->NoteSectionRefused(Number);
    // Closed by this side, the failure that made it close has named itself.
    if (owner->IsListingFolder() && !closeMark)
        owner->ShowReason(
            {ListingHeld ? ShownReasonText::ListingCutShort : ShownReasonText::ConnectionClosed, {}});
    ScheduleRetry(false, false);
}

void TDownloadFTPSection::OnCertificateValidate(const QList<QSslError> &errors)
{
    FTPSectionBusy busy(*this);
    certificateChecked = true;
    const TCertificateCheck check = CheckCertificate(ControlSocket->peerCertificate(), errors);
    log(check.Valid ? TLogKind::Information : TLogKind::Error, check.ValidityText);
    for (const QString &problem : check.ProblemTexts)
        log(TLogKind::Error, problem);
    if (!check.Valid)
        owner->ShowReason({ShownReasonText::CertificateRefused, {}});
    log(TLogKind::Information, check.Details);
    // QSslSocket drops the connection unless the errors are ignored while sslErrors is being
    // handled, so the owner's answer is needed before this handler returns.
    if (!check.Valid && owner->AcceptCertificate(check.Flags, check.Details))
        ControlSocket->ignoreSslErrors();
}

bool TDownloadFTPSection::CloseAll(bool free)
{
    FTPSectionBusy busy(*this);
    // Freed, the data connection's end is a stale event that reports nothing.
    const bool dataEndFollows = closeDataConnections() && !free;
    if (free) {
        releaseListenSocket();
        releaseDataSocket();
    }
    // Forgets the command in progress, so that nothing arriving later is taken for its reply.
    verb.clear();
    if (ControlSocket->state() == QAbstractSocket::UnconnectedState)
        return dataEndFollows;
    if (!ReceivingFile)
        ErrorCode = ClosedAsError;
    // A connection whose end was handled already reports nothing more.
    const bool controlEndFollows = !closeMark && !disconnectHandled;
    CloseControlSocket(false);
    log(TLogKind::Information, numbered(u"Closing socket"_s));
    return dataEndFollows || controlEndFollows;
}

// Starts no countdown itself. If the control connection was open, its queued disconnect leads to
// ScheduleRetry, unless a new Connect has changed the connection number by then.
void TDownloadFTPSection::Fail(bool free)
{
    CloseAll(free);
    owner->SwitchToNextMirror();
}

void TDownloadFTPSection::refuse(const QString &reply)
{
    const QString answer = lastLine(reply);
    fail(numbered(u"The server answered: "_s + answer), {ShownReasonText::ServerAnswered, {answer}});
    Fail(true);
}

void TDownloadFTPSection::refuseForGood(const QString &reply)
{
    // "530 Login incorrect" goes on to end the download, while "421 Too many connections" is
    // handled by refuse and tried again.
    if (!reply.startsWith(u'5') || owner->Options().UseErrorIgnoring) {
        refuse(reply);
        return;
    }
    const QString answer = lastLine(reply);
    if (leaveToReceivingSections(answer))
        return;
    fail(numbered(u"The server answered: "_s + answer), {ShownReasonText::ServerAnswered, {answer}});
    if (!owner->SwitchToNextMirror())
        owner->StopWithError(false);
}

bool TDownloadFTPSection::leaveToReceivingSections(const QString &answer)
{
    if (!owner->AnySectionReceiving())
        return false;
    log(TLogKind::Error, numbered(u"The server refused a further connection: "_s + answer));
    // The cap is set before this section stops, so its place is not filled by another connection
    // that the server would refuse too.
    owner->CapSectionsBelowActive();
    Stop();
    return true;
}

QString TDownloadFTPSection::lastLine(const QString &reply)
{
    // "230-Hi\r\n230 Done\r\n" gives "230 Done": the outer trim removes the final line end and the
    // inner one a CR. An empty reply splits into one empty string, so last() is valid.
    const QStringList lines = reply.trimmed().split(u'\n');
    return lines.last().trimmed();
}

// Acts once per connection: closeMark stays set until the next Connect. It also tells deliverReply
// to stop and OnControlDisconnect that this side closed.
void TDownloadFTPSection::CloseControlSocket(bool)
{
    if (closeMark)
        return;
    closeMark = true;
    if (ControlSocket->state() == QAbstractSocket::UnconnectedState)
        return;
    // The disconnect is handled once this call has returned, as if the peer had closed.
    closingOurselves = true;
    // A last "QUIT" still goes out; a handshake in progress must not be driven on.
    if (ControlSocket->mode() == QSslSocket::UnencryptedMode || ControlSocket->isEncrypted())
        ControlSocket->flush();
    ControlSocket->abort();
    closingOurselves = false;
    QTimer::singleShot(0, this, [this, number = connectionNumber] {
        if (number == connectionNumber)
            OnControlDisconnect();
    });
}

bool TDownloadFTPSection::closeDataConnections()
{
    DrainData(false);
    if (ListenSocket)
        ListenSocket->close();
    if (!DataSocket || DataSocket->state() == QAbstractSocket::UnconnectedState)
        return false;
    // Taken before the close, because DataClosed changes once the end of the data connection is
    // handled.
    const bool endFollows = !DataClosed;
    CloseDataSocket();
    return endFollows;
}

void TDownloadFTPSection::dropDataConnections()
{
    // Must be read before the sockets are released, since afterwards no connection is left to look
    // at.
    DroppedOpenData = dataConnectionOpen();
    releaseDataSocket();
    releaseListenSocket();
    DataClosed = true;
}

// Closes if asked, counts the failure and starts the countdown to the next Connect. A transfer
// that no longer allows this section gets it stopped instead.
void TDownloadFTPSection::ScheduleRetry(bool closeFirst, bool force)
{
    FTPSectionBusy busy(*this);
    if (!owner->SectionAllowed()) {
        Stop();
        return;
    }
    // One failure can arrive here twice, for example from an error reply and then from the
    // disconnect that closing queued. The running countdown keeps it from being counted again.
    if (retryCountdown > 0)
        return;
    // The current second is already partly over, hence the extra one: a pause of 5 gives 6 ticks,
    // which take between 5 and 6 seconds. It is set before the close so that the disconnect finds
    // the countdown running.
    retryCountdown = owner->AttemptPause() + 1;
    if (closeFirst)
        CloseControlSocket(force);
    if (owner->IsListingFolder() && !owner->FolderListInProgress()) {
        owner->Stop(false);
        return;
    }
    owner->CountSectionFailure(attempt);
    if (!owner->IsSizeQuery())
        log(TLogKind::Information,
            numbered(u"Try start again after pause %1 seconds"_s.arg(owner->AttemptPause())));
}

void TDownloadFTPSection::OnTick()
{
    FTPSectionBusy busy(*this);
    // The listing is handled on the tick rather than in the handler that received it. The flag is
    // cleared first, so one listing is processed once.
    if (std::exchange(ListingReady, false)) {
        if (ProcessListing(ListingText, false) > 1)
            owner->Stop(false);
        ListingText.clear();
    }
    if (std::exchange(NotFoundPending, false))
        ReportNotFound();
    if (retryCountdown > 0 && --retryCountdown == 0)
        Reconnect();
}

// With Stopping set, the queued disconnect reports the end instead of scheduling a retry. When
// CloseAll announces no such event, the end is reported here, as the section would otherwise not
// be deleted.
void TDownloadFTPSection::Stop()
{
    FTPSectionBusy busy(*this);
    Stopping = true;
    if (!CloseAll(true))
        reportEnd();
}

// Stopping stays false, so a control connection closed here comes back through ScheduleRetry. With
// closeSocket and no closing event to wait for, the section reports its end.
void TDownloadFTPSection::Restart(bool closeSocket)
{
    FTPSectionBusy busy(*this);
    if (!CloseAll(true) && closeSocket)
        reportEnd();
}

// True while the owner should keep the section a little longer. Counted from 0 after Connect, 120
// calls return true and the next returns false; a connection that succeeded or failed gives false
// at once.
bool TDownloadFTPSection::WaitBeforeDelete()
{
    if (DeleteDelay >= SettledDeleteDelay)
        return false;
    ++DeleteDelay;
    return true;
}

bool TDownloadFTPSection::IsConnected() const
{
    return ControlSocket->state() == QAbstractSocket::ConnectedState;
}

// Poses as an accepted TYPE command, so the state machine goes on from there without a new login.
// Call it only when ListReplyPending is false, or the old LIST's final reply would be taken for
// the new one's.
void TDownloadFTPSection::ListAgain()
{
    ListingBytes.clear();
    ListingLines = 0;
    ListingText.clear();
    ListingMode = false;
    ListingHeld = false;
    HeldListing.clear();
    verb = u"TYPE"_s;
    OnReply(u"200 internal command"_s);
}

// "/pub/a.zip" gives "a.zip", and a path without a slash comes back whole, since -1 + 1 is 0.
// "/pub/" gives an empty name.
QString TDownloadFTPSection::FileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// "/pub/a.zip" gives "/pub". For "/a.zip" the slash is at 0, and for "a.zip" the -1 is raised to
// 0; both leave an empty text, which becomes "/".
QString TDownloadFTPSection::DirectoryOf(const QString &path)
{
    const QString directory = path.left(qMax<qsizetype>(path.lastIndexOf(u'/'), 0));
    return directory.isEmpty() ? u"/"_s : directory;
}

// A stopped section only reports its end. One the transfer is removing before its file comes sends and
// analyses nothing: its commands would ask for a part that may be gone.
bool TDownloadFTPSection::gone()
{
    // Asking has an effect: on a stopped section it also reports the end, so handlers that leave
    // early through this check need not do so.
    if (Stopping)
        reportEnd();
    return Stopping || (!ReceivingFile && owner->SectionLeaving(Number));
}

// Several paths can reach the end of one section; the flag makes sure that the owner is asked to
// delete it once.
void TDownloadFTPSection::reportEnd()
{
    if (std::exchange(EndReported, true))
        return;
    owner->DeleteSectionLater(Number);
}

void TDownloadFTPSection::log(TLogKind kind, const QString &text)
{
    owner->AddLog(LogID, kind, text);
}

void TDownloadFTPSection::fail(const QString &text, const TShownReason &reason)
{
    log(TLogKind::Error, text);
    owner->ShowReason(reason);
}

QString TDownloadFTPSection::numbered(const QString &text) const
{
    // Slots count from 0 and the log from 1, so slot 0 is shown as "[1]".
    return text + u" [%1]"_s.arg(Number + 1);
}
