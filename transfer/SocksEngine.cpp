/*
 * Builds the client's messages for a SOCKS 4 or 5 handshake, judges the proxy's answers and drives
 * the exchange over a socket already connected to the proxy. SocksHandshake passes each chunk it
 * reads to the engine, which collects bytes in pending until an answer is complete, then moves
 * State on and returns the next message to write. Reset must come before Start, which builds a
 * message only in StateNew. A SOCKS 4 host name is looked up first, and the lookup's handler calls
 * Start again. Listening stops before tunnelOpen or failed is emitted.
 */
#include "SocksEngine.h"

#include <initializer_list>

#include <QHostAddress>
#include <QRegularExpression>

#include "transfer/TGetHostByName.h"

namespace {

const QString unknownAnswerText = QStringLiteral("SOCKS ERROR. Unknown server answer");

bool isDottedIPv4(const QString &host)
{
    static const QRegularExpression dotted(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(host);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    return true;
}

QByteArray bytesOf(std::initializer_list<quint8> values)
{
    QByteArray bytes;
    for (quint8 value : values)
        bytes += char(value);
    return bytes;
}

// High byte first, as the protocol wants it: 8080 becomes 31, 144.
QByteArray portBytes(quint16 port)
{
    return bytesOf({quint8(port >> 8), quint8(port)});
}

QByteArray addressBytes(const QHostAddress &address)
{
    const quint32 value = address.toIPv4Address();
    return bytesOf({quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value)});
}

QString lookupFailureText(const QString &host)
{
    return QStringLiteral("LOCAL DNS ERROR: Can't resolve host name ") + host;
}

} // namespace

// Leftovers in pending would be read as the start of the new proxy's first answer.
void TSOCKSEngine::Reset(quint8 proxyType)
{
    ResolvedHost.reset();
    State = StateNew;
    Version = proxyType;
    pending.clear();
}

TSOCKSStart TSOCKSEngine::Start(const QString &targetHost, quint16 targetPort, QTcpSocket *connection,
                                TSOCKSResolvedHandler onResolved, const QString &user,
                                const QString &password)
{
    TargetHost = targetHost;
    TargetPort = targetPort;
    Connection = connection;
    OnResolved = std::move(onResolved);
    User = user;
    Password = password;
    // Once a request has gone out, another call only replaces the stored values; the empty result
    // makes the caller send nothing.
    if (State != StateNew)
        return {};
    return Version == ptSOCKS4 ? startSocks4() : startSocks5();
}

TSOCKSStart TSOCKSEngine::startSocks4()
{
    TSOCKSStart start;
    QHostAddress address;
    if (isDottedIPv4(TargetHost)) {
        address = QHostAddress(TargetHost);
    } else if (ResolvedHost) {
        address = firstIPv4Address(*ResolvedHost);
    } else {
        // State stays StateNew during the lookup, so the handler's second Start comes back here
        // and finds ResolvedHost set.
        if (!startLookup()) {
            start.LogText = lookupFailureText(TargetHost);
            start.Error = 1;
        }
        return start;
    }
    if (address.isNull()) {
        start.LogText = lookupFailureText(TargetHost);
        start.Error = 1;
        return start;
    }
    State = StateConnectSent;
    start.Request = bytesOf({4, 1}) + portBytes(TargetPort) + addressBytes(address) + User.toUtf8() + '\0';
    start.LogText = QStringLiteral("SOCKS4: 4 1");
    return start;
}

TSOCKSStart TSOCKSEngine::startSocks5()
{
    TSOCKSStart start;
    // The login and the name travel with one-byte lengths; a longer one would corrupt the message.
    if (User.toUtf8().size() > 255 || Password.toUtf8().size() > 255) {
        start.LogText = QStringLiteral("SOCKS5 ERROR. User name or password longer than 255 bytes");
        start.Error = 1;
        return start;
    }
    // Checked before the greeting, although the name is sent later, so that nothing goes out for a
    // target that cannot be requested. A dotted address travels as four bytes and needs no length.
    if (!isDottedIPv4(TargetHost) && TargetHost.toUtf8().size() > 255) {
        start.LogText = QStringLiteral("SOCKS5 ERROR. Host name longer than 255 bytes");
        start.Error = 1;
        return start;
    }
    State = StateGreetingSent;
    // The byte after 5 counts the methods offered. Without a user name that is only 0, no
    // authentication; with one, 2 (user name and password) is offered as well and the proxy
    // chooses.
    if (User.isEmpty()) {
        start.Request = bytesOf({5, 1, 0});
        start.LogText = QStringLiteral("SOCKS5: 5 1");
    } else {
        start.Request = bytesOf({5, 2, 0, 2});
        start.LogText = QStringLiteral("SOCKS5: 5 2");
    }
    return start;
}

bool TSOCKSEngine::startLookup()
{
    // The lookup ends later, when the engine or the connection may already be destroyed.
    QPointer<TSOCKSEngine> engine(this);
    QPointer<QTcpSocket> connection = Connection;
    return ThreadedGetHostByName(TargetHost, this, [engine, connection](const QHostInfo &info) {
        // A result for a connection that has closed meanwhile belongs to nobody.
        if (!engine || !connection || connection->state() != QAbstractSocket::ConnectedState)
            return;
        // A copy, because the handler calls Start, which assigns OnResolved: the member would be
        // replaced while it runs.
        const TSOCKSResolvedHandler handler = engine->OnResolved;
        if (firstIPv4Address(info).isNull()) {
            if (handler)
                handler(nullptr, nullptr);
            return;
        }
        engine->ResolvedHost = info;
        if (handler)
            handler(engine, connection);
        // The handler may have destroyed the engine. A result left set would be taken for the next
        // host name.
        if (engine)
            engine->ResolvedHost.reset();
    });
}

TSOCKSReply TSOCKSEngine::ProcessReply(const QByteArray &reply)
{
    TSOCKSReply result;
    pending += reply;
    // SOCKS 4 has one answer, to its connect request; SOCKS 5 has one in each state between
    // StateNew and StateOpen. Bytes that come at another time fail the handshake.
    const bool expectingAnswer =
        Version == ptSOCKS4 ? State == StateConnectSent : State != StateNew && State != StateOpen;
    if (expectingAnswer && pending.size() < 2)
        return result;
    // A refusal is decided at once; an answer that lets the handshake go on is read whole first.
    const quint8 code = expectingAnswer ? quint8(pending[1]) : 0;
    const int length =
        expectingAnswer && answerContinues(code) ? completeAnswerLength() : int(pending.size());
    // Pending keeps the partial answer, and the default result tells the caller to wait for more.
    if (length == 0)
        return result;
    // A negative length means an unknown address type: the end of the answer cannot be found, so
    // all of pending is reported and the handshake fails despite the accepting code.
    const bool framed = length > 0;
    const QByteArray answer = framed ? pending.left(length) : pending;
    if (framed)
        result.Leftover = pending.mid(length);
    pending.clear();
    result.ReceivedText = FormatReply(answer);
    // Failure is the starting point; the decide methods overwrite it for the codes they know, and
    // other codes keep this text.
    result.Result = 1;
    result.LogText = unknownAnswerText;
    if (!expectingAnswer || !framed)
        return result;
    if (Version == ptSOCKS4)
        decideSocks4(code, result);
    else
        decideSocks5(code, result);
    return result;
}

bool TSOCKSEngine::answerContinues(quint8 code) const
{
    if (Version == ptSOCKS4)
        return code == 90;
    // 2 accepts only as the answer to the greeting, where it picks the login method; after a
    // connect request it is a refusal.
    return code == 0 || (code == 2 && State == StateGreetingSent);
}

// The length of the answer at the front of pending: 0 while incomplete, -1 when it cannot be framed.
int TSOCKSEngine::completeAnswerLength() const
{
    int length = 2;
    if (Version == ptSOCKS4) {
        length = 8;
    } else if (State == StateConnectSent) {
        // The fifth byte holds a name's length, so five bytes are awaited whatever the address
        // type.
        if (pending.size() < 5)
            return 0;
        // Four header bytes, the address and two port bytes: 10 for IPv4, 22 for IPv6, and 4 + 1 +
        // 11 + 2 = 18 for a name of 11 bytes.
        switch (quint8(pending[3])) {
        case 1:
            length = 4 + 4 + 2;
            break;
        case 3:
            length = 4 + 1 + quint8(pending[4]) + 2;
            break;
        case 4:
            length = 4 + 16 + 2;
            break;
        default:
            return -1;
        }
    }
    return pending.size() >= length ? length : 0;
}

void TSOCKSEngine::decideSocks4(quint8 code, TSOCKSReply &reply)
{
    switch (code) {
    case 90:
        State = StateOpen;
        reply.Result = 0;
        reply.LogText.clear();
        break;
    case 91:
        reply.LogText = QStringLiteral("SOCKS4 ERROR. Request rejected or failed");
        break;
    case 92:
        reply.LogText = QStringLiteral(
            "SOCKS4 ERROR. Request rejected because SOCKS server cannot connect to identd on the client");
        break;
    case 93:
        reply.LogText = QStringLiteral(
            "SOCKS4 ERROR. Request rejected because the client program and identd report different user-ids");
        break;
    }
}

void TSOCKSEngine::decideSocks5(quint8 code, TSOCKSReply &reply)
{
    // Handled apart, because the same code means something else after the greeting or the login.
    if (State == StateConnectSent) {
        static const char *const refusals[] = {
            "SOCKS5 ERROR. General SOCKS server failure", "SOCKS5 ERROR. Connection not allowed by ruleset",
            "SOCKS5 ERROR. Network unreachable",          "SOCKS5 ERROR. Host unreachable",
            "SOCKS5 ERROR. Connection refused",           "SOCKS5 ERROR. TTL expired",
            "SOCKS5 ERROR. Command not supported",        "SOCKS5 ERROR. Address type not supported"};
        if (code == 0) {
            State = StateOpen;
            reply.Result = 0;
            reply.LogText.clear();
        } else if (code <= 8) {
            // Codes start at 1 and the table at 0: code 5 takes entry 4, connection refused.
            reply.LogText = QString::fromLatin1(refusals[code - 1]);
        }
        return;
    }
    // Either the greeting was answered with no authentication or the login was accepted; the
    // connect request follows in both cases.
    if (code == 0) {
        State = StateConnectSent;
        reply.Result = 0;
        reply.NextRequest = connectRequest();
        reply.LogText = QStringLiteral("SOCKS5: 5 1");
    } else if (code == 2 && State == StateGreetingSent) {
        State = StateLoginSent;
        reply.Result = 0;
        reply.NextRequest = loginRequest();
        reply.LogText = QStringLiteral("SOCKS5: 5 - Username/Password Authentication");
    } else if (code == 255) {
        reply.LogText = QStringLiteral("SOCKS5 ERROR. NO ACCEPTABLE METHODS");
    } else if (State == StateLoginSent) {
        reply.LogText = QStringLiteral("SOCKS5 AUTHORIZATION ERROR");
    }
}

QByteArray TSOCKSEngine::loginRequest() const
{
    const QByteArray user = User.toUtf8();
    const QByteArray password = Password.toUtf8();
    // The parentheses keep the first two chars from being added as integers. Both lengths fit a
    // byte because startSocks5 refused longer values. User bob with password xy gives 1, 3, bob,
    // 2, xy.
    return char(1) + (char(user.size()) + user) + char(password.size()) + password;
}

QByteArray TSOCKSEngine::connectRequest() const
{
    if (isDottedIPv4(TargetHost))
        return bytesOf({5, 1, 0, 1}) + addressBytes(QHostAddress(TargetHost)) + portBytes(TargetPort);
    if (const QHostAddress literal(TargetHost); literal.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR address = literal.toIPv6Address();
        return bytesOf({5, 1, 0, 4}) + QByteArray(reinterpret_cast<const char *>(address.c), 16) +
               portBytes(TargetPort);
    }
    // The proxy resolves the name, so SOCKS 5 needs no local lookup. For example.com and port 443
    // the message is 5 1 0 3 11, the name, 1 187.
    const QByteArray host = TargetHost.toUtf8();
    return bytesOf({5, 1, 0, 3}) + char(host.size()) + host + portBytes(TargetPort);
}

QString TSOCKSEngine::FormatReply(const QByteArray &reply) const
{
    if (reply.size() < 2)
        return {};
    // Without the casts a signed char would show 255 as -1.
    return (Version == ptSOCKS4 ? QStringLiteral("SOCKS4: ") : QStringLiteral("SOCKS5: ")) +
           QString::number(quint8(reply[0])) + u' ' + QString::number(quint8(reply[1]));
}

SocksHandshake::SocksHandshake(QTcpSocket *connection, const TProxySettings &proxy, const QString &targetHost,
                               quint16 targetPort, QObject *parent)
    : QObject(parent), connection(connection), proxy(proxy), targetHost(targetHost), targetPort(targetPort)
{
}

void SocksHandshake::start()
{
    engine.Reset(proxy.ProxyType);
    // Listening is set up before begin, which can fail at once: fail must find these connections
    // to remove them.
    listening = true;
    connect(connection, &QTcpSocket::readyRead, this, &SocksHandshake::readAnswers);
    connect(connection, &QTcpSocket::disconnected, this, &SocksHandshake::readLastAnswers);
    begin();
}

void SocksHandshake::readPending()
{
    if (listening)
        readAnswers();
}

void SocksHandshake::readLastAnswers()
{
    // Reading may decide the handshake; only one still undecided fails because of the close.
    readPending();
    if (listening)
        fail(unknownAnswerText);
}

void SocksHandshake::begin()
{
    const TSOCKSStart start = engine.Start(
        targetHost, targetPort, connection,
        [this](TSOCKSEngine *resolvedEngine, QTcpSocket *) {
            if (resolvedEngine)
                begin();
            else
                fail(lookupFailureText(targetHost));
        },
        proxy.User, proxy.Password);
    // While a lookup runs there is neither an error nor a request, and its handler continues
    // later.
    if (start.Error > 0)
        fail(start.LogText);
    else if (!start.Request.isEmpty())
        send(start.Request, start.LogText);
}

void SocksHandshake::readAnswers()
{
    if (!connection)
        return;
    QByteArray chunk = connection->readAll();
    // A chunk may hold more than one answer: what follows a complete one is fed back until nothing
    // is left over. An incomplete answer leaves no Leftover and ends the loop.
    for (;;) {
        const TSOCKSReply reply = engine.ProcessReply(chunk);
        if (!reply.ReceivedText.isEmpty())
            emit received(reply.ReceivedText);
        if (reply.Result != 0) {
            fail(reply.LogText);
            return;
        }
        if (engine.State == TSOCKSEngine::StateOpen) {
            // Stopped first, so that the tunnel's own bytes are not read here as SOCKS answers.
            stopListening();
            emit tunnelOpen(reply.Leftover);
            return;
        }
        if (!reply.NextRequest.isEmpty())
            send(reply.NextRequest, reply.LogText);
        if (reply.Leftover.isEmpty())
            return;
        chunk = reply.Leftover;
    }
}

void SocksHandshake::send(const QByteArray &request, const QString &logText)
{
    connection->write(request);
    emit sent(logText);
}

void SocksHandshake::stopListening()
{
    // The flag also covers readPending, which the owner calls directly and which removing the
    // signal connections would not stop.
    listening = false;
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
}

void SocksHandshake::fail(const QString &logText)
{
    // A receiver of failed may close the connection; still listening, readLastAnswers would then
    // report a second failure.
    stopListening();
    emit failed(logText);
}
