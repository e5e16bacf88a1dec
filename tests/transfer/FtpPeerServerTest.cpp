/*
 * Checks the servers that other FTP tests build on, using clients written apart from the program.
 * Two clients do the work: fetchWithFtplib runs a Python script that logs in, lists and downloads,
 * over TLS if asked, and returns what it saw; FtpControl holds a plain session over a Route, which
 * connects directly or through a proxy and serves control and data connections alike. Where a test
 * needs the raw exchange, such as a certificate, a proxy's refusal or a scripted reply, it drives
 * a socket itself with readReply. Each test starts its own servers and stops early if one does not
 * start.
 */
#include <functional>
#include <memory>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include "support/PeerServer.h"
#include "support/TestCertificates.h"

// The FTP servers the FTP tests rely on start and show what their configurations promise, checked with
// clients that owe nothing to the program's own FTP code.

namespace {

// Bounds a single wait, not a whole test. The Python client gets four times as much, since its run
// covers several network steps, each with a timeout of 10 seconds of its own.
const int ftpPeerServerBoundMs = 10000;

// python3's ftplib, with what it lacks for these servers: implicit FTPS, "AUTH SSL" and data connections
// that reuse the control connection's TLS session. Prints what it saw as JSON.
const char ftplibClient[] = R"(
import base64, ftplib, json, socket, ssl, sys
port, security, user, password, passive, name, cafile = sys.argv[1:8]
context = ssl.create_default_context(cafile=cafile)

class Client(ftplib.FTP_TLS):
    def connect_implicit(self, port):
        self.host, self.port = '127.0.0.1', port
        self.sock = context.wrap_socket(socket.create_connection((self.host, port), 10), server_hostname=self.host)
        self.af = self.sock.family
        self.file = self.sock.makefile('r', encoding=self.encoding)
        self.welcome = self.getresp()
        return self.welcome

    def auth_ssl(self):
        self.voidcmd('AUTH SSL')
        self.sock = context.wrap_socket(self.sock, server_hostname=self.host)
        self.file = self.sock.makefile('r', encoding=self.encoding)

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            reused = None if security == 'tls-noreuse' else self.sock.session
            conn = context.wrap_socket(conn, server_hostname=self.host, session=reused)
        return conn, size

seen = {}
try:
    client = Client(context=context, timeout=10)
    if security == 'implicit':
        seen['greeting'] = client.connect_implicit(int(port))
    else:
        seen['greeting'] = client.connect('127.0.0.1', int(port))
    if security in ('tls', 'tls-noreuse'):
        client.auth()
    elif security == 'ssl':
        client.auth_ssl()
    seen['login'] = client.login(user, password, secure=security != 'plain')
    if security != 'plain':
        client.prot_p()
    client.set_pasv(passive == 'passive')
    listing = []
    client.retrlines('LIST', listing.append)
    seen['listing'] = listing
    data = bytearray()
    client.retrbinary('RETR ' + name, data.extend)
    seen['file'] = base64.b64encode(data).decode()
    client.quit()
except Exception as error:
    seen['error'] = repr(error)
print(json.dumps(seen))
)";

// The script fills its result step by step, so a failed run still holds what came before the
// failure. login may thus be set together with error, while listing and file are empty if their
// step did not complete.
struct FtplibRun
{
    QString greeting, login, error;
    QStringList listing;
    QByteArray file;
};

// security: plain, tls ("AUTH TLS"), ssl ("AUTH SSL"), implicit, or tls-noreuse (data connections start
// TLS sessions of their own).
FtplibRun fetchWithFtplib(quint16 port, const char *security, const QString &user, const QString &password,
                          bool passive, const QString &name = QStringLiteral("sample.bin"))
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {"-c", ftplibClient, QString::number(port), security, user, password,
                  passive ? "passive" : "active", name, TestCertificates::instance().folder() + "/ca.crt"});
    FtplibRun run;
    // Also false if python3 could not be started, in which case errorString gives the reason.
    if (!python.waitForFinished(4 * ftpPeerServerBoundMs)) {
        run.error = QStringLiteral("python3 did not finish: ") + python.errorString();
        return run;
    }
    const QByteArray output = python.readAllStandardOutput();
    const QJsonObject seen = QJsonDocument::fromJson(output).object();
    // The script prints an object even after an exception, so an empty one means it ended before
    // its last line or printed something else. Its raw output and error text become the error, so
    // the cause shows up in the test's message.
    if (seen.isEmpty()) {
        run.error = QString::fromUtf8(output + python.readAllStandardError());
        return run;
    }
    run.greeting = seen["greeting"].toString();
    run.login = seen["login"].toString();
    run.error = seen["error"].toString();
    for (const QJsonValue &line : seen["listing"].toArray())
        run.listing += line.toString();
    // The script sends the file as base64 because JSON strings cannot carry arbitrary bytes.
    run.file = QByteArray::fromBase64(seen["file"].toString().toLatin1());
    return run;
}

bool listsFile(const QStringList &listing, const QString &name)
{
    // The space before the name makes it match as a whole word at the end of the line:
    // "sample.bin" is not found in a line that ends in "mysample.bin".
    return std::any_of(listing.begin(), listing.end(),
                       [&](const QString &line) { return line.endsWith(u' ' + name); });
}

// A reply is whole once its last line starts with three digits and a space.
bool replyComplete(const QByteArray &text)
{
    if (!text.endsWith("\r\n"))
        return false;
    // The search starts three bytes before the end to pass over the closing line break. For
    // "220-Welcome\r\n220 Ready\r\n", 24 bytes long, it starts at 21 and finds the break at 11, so
    // the last line begins at 13 and its "220 " completes the reply. With a single line nothing is
    // found and the whole text is tested.
    const qsizetype previous = text.lastIndexOf("\r\n", text.size() - 3);
    const QByteArray line = text.mid(previous < 0 ? 0 : previous + 2);
    static const QRegularExpression finalLine(QStringLiteral("^\\d{3} "));
    return finalLine.match(QString::fromLatin1(line)).hasMatch();
}

// Reads one whole reply; reads counts the reads it took.
QByteArray readReply(QTcpSocket &socket, int *reads = nullptr)
{
    QByteArray text;
    while (!replyComplete(text)) {
        // Buffered bytes are looked for first because waitForReadyRead waits for new data, even if
        // some is already there. On a timeout or a closed connection the incomplete text is
        // returned, and the caller's comparison fails on it.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(ftpPeerServerBoundMs))
            break;
        text += socket.readAll();
        if (reads)
            ++*reads;
    }
    return text;
}

// Opens a connection to a port of 127.0.0.1, directly or through a proxy.
using Route = std::function<bool(QTcpSocket &, quint16)>;

Route direct()
{
    return [](QTcpSocket &socket, quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(ftpPeerServerBoundMs);
    };
}

Route through(const QNetworkProxy &proxy)
{
    return [proxy](QTcpSocket &socket, quint16 port) {
        socket.setProxy(proxy);
        return direct()(socket, port);
    };
}

// Qt speaks no SOCKS 4, so its CONNECT request goes out by hand.
Route throughSocks4(quint16 proxyPort)
{
    return [proxyPort](QTcpSocket &socket, quint16 port) {
        if (!direct()(socket, proxyPort))
            return false;
        // The port goes high byte first: 2121 becomes 0x08 0x49. Address, user name and its ending
        // zero make up the 11 bytes. The lengths are given explicitly because the data contains
        // zero bytes, at which a plain string would end.
        socket.write(QByteArray("\x04\x01", 2) + char(port >> 8) + char(port & 0xFF) +
                     QByteArray("\x7f\x00\x00\x01tester\x00", 11));
        while (socket.bytesAvailable() < 8 && socket.waitForReadyRead(ftpPeerServerBoundMs)) {
        }
        // Takes exactly the 8 bytes of the proxy's answer, of which the second, 0x5a, means
        // granted. An FTP greeting that arrived right behind it stays in the socket for readReply.
        return socket.read(8).startsWith(QByteArray("\x00\x5a", 2));
    };
}

// A plain FTP session of a few commands over a route; transcript holds both sides.
class FtpControl
{
public:
    explicit FtpControl(quint16 port, const Route &route = direct()) : route(route)
    {
        // If the route fails, the transcript begins with "cannot connect" instead of a reply code,
        // so a test that looks for "220 " fails and can print the reason.
        if (route(socket, port))
            transcript += readReply(socket);
        else
            transcript += "cannot connect: " + socket.errorString().toUtf8();
    }

    // Sends one line and waits for one whole reply, so commands and replies stay in step. Every
    // exchange is added to the transcript, which tests print on failure.
    QByteArray command(const QByteArray &line)
    {
        socket.write(line + "\r\n");
        const QByteArray reply = readReply(socket);
        transcript += "> " + line + "\n" + reply;
        return reply;
    }

    // Logs in anonymously and fetches a file over a passive data connection on the same route.
    QByteArray fetch(const QByteArray &name)
    {
        command("USER anonymous");
        command("PASS guest@");
        command("TYPE I");
        // PASV answers with four numbers for the address and two for the port: (127,0,0,1,156,64)
        // means port 156 * 256 + 64 = 40000. The address part is ignored, as a route always leads
        // to 127.0.0.1.
        const QRegularExpressionMatch address =
            QRegularExpression(QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"))
                .match(QString::fromLatin1(command("PASV")));
        QTcpSocket data;
        if (!address.hasMatch() ||
            !route(data, quint16(address.captured(5).toInt() * 256 + address.captured(6).toInt())))
            return {};
        command("RETR " + name);
        QByteArray content;
        // In this mode the server marks the end of the file by closing the data connection, so the
        // loop runs until that happens or a wait times out. The read after it collects bytes still
        // buffered when the state changed.
        while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(ftpPeerServerBoundMs))
            content += data.readAll();
        content += data.readAll();
        transcript += readReply(socket);
        return content;
    }

    QTcpSocket socket;
    QByteArray transcript;

private:
    Route route;
};

} // namespace

TEST(FtpPeerServer, EachServerGreetsLogsInListsAndSendsAFileInBothModes)
{
    struct Case
    {
        const char *name;
        PeerServer::Kind kind;
        PeerServer::PortRole role;
        const char *security;
        QString user, password;
    };
    const QString user = PeerServer::ftpUser, password = PeerServer::ftpPassword;
    // Each security value has to fit the port it is used on: "implicit" starts TLS before the
    // greeting and needs the TlsImplicit port, while the others begin in plain text on Main. The
    // vsftpd cases log in anonymously, the others with the named user.
    const Case cases[] = {
        {"vsftpd plain", PeerServer::Vsftpd, PeerServer::Main, "plain", "anonymous", "guest@"},
        {"vsftpd AUTH TLS", PeerServer::Vsftpd, PeerServer::Main, "tls", "anonymous", "guest@"},
        {"vsftpd AUTH SSL", PeerServer::Vsftpd, PeerServer::Main, "ssl", "anonymous", "guest@"},
        {"vsftpd implicit", PeerServer::Vsftpd, PeerServer::TlsImplicit, "implicit", "anonymous", "guest@"},
        {"pure-ftpd AUTH TLS", PeerServer::PureFtpd, PeerServer::Main, "tls", user, password},
        {"proftpd AUTH TLS", PeerServer::Proftpd, PeerServer::Main, "tls", user, password},
        {"scripted AUTH TLS", PeerServer::ScriptedFtp, PeerServer::Main, "tls", user, password},
    };
    for (const Case &c : cases) {
        PeerServer server(c.kind);
        ASSERT_TRUE(server.started()) << c.name;
        // Both modes run against the same server, so the second run also shows that it still
        // serves after a complete session.
        for (bool passive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (passive ? " passive" : " active"));
            const FtplibRun run =
                fetchWithFtplib(server.port(c.role), c.security, c.user, c.password, passive);
            EXPECT_EQ(run.error, QString());
            EXPECT_TRUE(run.greeting.startsWith("220")) << run.greeting.toStdString();
            EXPECT_TRUE(run.login.startsWith("230")) << run.login.toStdString();
            EXPECT_TRUE(listsFile(run.listing, "sample.bin") && listsFile(run.listing, "hello.txt"))
                << run.listing.join('\n').toStdString();
            // Compared as a bool so that a mismatch prints the number of bytes received instead of
            // the binary content.
            EXPECT_TRUE(run.file == PeerServer::sampleBody()) << run.file.size() << " bytes";
        }
    }
}

TEST(FtpPeerServer, FtpProxyForwardsALoginOfTheUserAtHostPortForm)
{
    PeerServer target(PeerServer::Vsftpd);
    PeerServer proxy(PeerServer::FtpProxy);
    ASSERT_TRUE(target.started());
    ASSERT_TRUE(proxy.started());
    const QString login = QStringLiteral("anonymous@127.0.0.1:") + QString::number(target.port());
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        const FtplibRun run = fetchWithFtplib(proxy.port(), "plain", login, "guest@", passive, "hello.txt");
        EXPECT_EQ(run.error, QString());
        EXPECT_TRUE(run.greeting.toLower().contains("user@host:port")) << run.greeting.toStdString();
        // vsftpd's own answer, passed on by the proxy.
        EXPECT_EQ(run.login, QStringLiteral("230 Login successful."));
        EXPECT_EQ(run.file, "Hello\n");
    }
}

TEST(FtpPeerServer, VsftpdShowsItsCertificatesAfterAuthTls)
{
    PeerServer server(PeerServer::Vsftpd);
    ASSERT_TRUE(server.started());
    struct Case
    {
        PeerServer::PortRole role;
        QList<QSslError::SslError> errors;
        QString commonName;
    };
    // Each port has its own certificate and an exact list of expected errors. The empty list for
    // Main means that an unexpected error fails the test as well.
    const Case cases[] = {
        {PeerServer::Main, {}, "localhost"},
        {PeerServer::TlsExpired, {QSslError::CertificateExpired}, "localhost"},
        {PeerServer::TlsWrongHost, {QSslError::HostNameMismatch}, "wrong-host.test"},
        {PeerServer::TlsSelfSigned, {QSslError::SelfSignedCertificate}, "localhost"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        ErrorRecordingSslSocket socket;
        // Connects by name, because the certificate is checked against it: "localhost" against
        // "wrong-host.test" gives the expected mismatch.
        socket.connectToHost(QStringLiteral("localhost"), server.port(c.role));
        ASSERT_TRUE(socket.waitForConnected(ftpPeerServerBoundMs));
        EXPECT_TRUE(readReply(socket).startsWith("220 "));
        // The 234 reply still arrives in plain text and has to be read before encryption starts;
        // otherwise its bytes would be taken for the TLS handshake.
        socket.write("AUTH TLS\r\n");
        EXPECT_TRUE(readReply(socket).startsWith("234 "));
        socket.startClientEncryption();
        // Has to succeed even for the faulty certificates: their errors are compared from the
        // recorded list afterwards, and the certificate's name can be read only after the
        // handshake.
        ASSERT_TRUE(socket.waitForEncrypted(ftpPeerServerBoundMs)) << socket.errorString().toStdString();
        EXPECT_EQ(socket.errors, c.errors);
        EXPECT_EQ(socket.peerCertificate().subjectInfo(QSslCertificate::CommonName),
                  QStringList{c.commonName});
        // A reply here shows that the FTP session goes on inside the encrypted connection.
        socket.write("USER anonymous\r\n");
        EXPECT_TRUE(readReply(socket).startsWith("331 "));
    }
}

TEST(FtpPeerServer, DataConnectionsWithoutTheControlSessionAreRefused)
{
    for (PeerServer::Kind kind : {PeerServer::Vsftpd, PeerServer::Proftpd}) {
        SCOPED_TRACE(kind);
        PeerServer server(kind);
        ASSERT_TRUE(server.started());
        const bool named = kind == PeerServer::Proftpd;
        const FtplibRun run =
            fetchWithFtplib(server.port(), "tls-noreuse", named ? PeerServer::ftpUser : "anonymous",
                            named ? PeerServer::ftpPassword : "guest@", true);
        // A successful login shows that the control connection and its TLS work, so the error
        // comes from a later step. The listing stays empty because the script stores it only once
        // LIST has completed.
        EXPECT_TRUE(run.login.startsWith("230")) << run.error.toStdString();
        EXPECT_TRUE(run.listing.isEmpty());
        EXPECT_FALSE(run.error.isEmpty());
    }
}

TEST(FtpPeerServer, VsftpdLimitsConnectionsPerAddressAndItsRate)
{
    PeerOptions options;
    options.extraConfig = "max_per_ip=1\nanon_max_rate=100000\n";
    PeerServer server(PeerServer::Vsftpd, options);
    ASSERT_TRUE(server.started());
    // The server counts the start-up probe's connection until it has seen it end.
    std::unique_ptr<FtpControl> first;
    QDeadlineTimer deadline(ftpPeerServerBoundMs);
    // Tries again until a connection is greeted or the deadline passes. The comma expression
    // pauses for 50 ms between tries and is reached only if the greeting failed and time is left.
    do
        first = std::make_unique<FtpControl>(server.port());
    while (!first->transcript.startsWith("220 ") && !deadline.hasExpired() && (QThread::msleep(50), true));
    ASSERT_TRUE(first->transcript.startsWith("220 ")) << first->transcript.constData();
    // The first session is still open, so this one exceeds max_per_ip=1 and gets 421 instead of a
    // greeting.
    FtpControl second(server.port());
    EXPECT_TRUE(second.transcript.startsWith("421 ")) << second.transcript.constData();

    // vsftpd lets a file of a few buffers' size through at full speed.
    const QByteArray body = PeerServer::sampleBody().repeated(3);
    server.writeDocument(QStringLiteral("slow.bin"), body);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(first->fetch("slow.bin") == body) << first->transcript.constData();
    // 300000 bytes at 100000 per second: well over a second, however fast the machine.
    EXPECT_GE(clock.elapsed(), 1500);
}

TEST(FtpPeerServer, ProxiesCarryFtpControlAndDataConnections)
{
    PeerServer target(PeerServer::Vsftpd);
    ASSERT_TRUE(target.started());
    PeerOptions login;
    login.requireLogin = true;
    login.user = QStringLiteral("tunnel");
    login.password = QStringLiteral("tunnel-secret");
    // Works in two stages: type and login are fixed in the table, the port is filled in once the
    // proxy runs. Both lambdas hold copies, since the options passed for the cases without a login
    // are temporaries.
    const auto proxy = [](QNetworkProxy::ProxyType type, const PeerOptions &options) {
        return [=](quint16 proxyPort) {
            return through(
                QNetworkProxy(type, QStringLiteral("127.0.0.1"), proxyPort, options.user, options.password));
        };
    };
    struct Case
    {
        const char *name;
        PeerServer::Kind kind;
        PeerOptions options;
        std::function<Route(quint16)> route;
    };
    const Case cases[] = {
        {"squid", PeerServer::Squid, {}, proxy(QNetworkProxy::HttpProxy, {})},
        {"tinyproxy with a login", PeerServer::Tinyproxy, login, proxy(QNetworkProxy::HttpProxy, login)},
        {"dante SOCKS 4", PeerServer::Dante, {}, throughSocks4},
        {"dante SOCKS 5", PeerServer::Dante, {}, proxy(QNetworkProxy::Socks5Proxy, {})},
        {"microsocks with a login", PeerServer::Microsocks, login, proxy(QNetworkProxy::Socks5Proxy, login)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerServer proxyServer(c.kind, c.options);
        ASSERT_TRUE(proxyServer.started());
        // The target server is shared by all the cases and only the route changes. The session
        // uses the route twice, for the control connection and again for the data connection, so a
        // proxy that carries only the first fails here.
        FtpControl session(target.port(), c.route(proxyServer.port()));
        EXPECT_EQ(session.fetch("hello.txt"), "Hello\n") << session.transcript.constData();
    }
}

TEST(FtpPeerServer, TinyproxyAsksForItsLoginBeforeATunnel)
{
    PeerOptions options;
    options.requireLogin = true;
    options.user = QStringLiteral("tunnel");
    options.password = QStringLiteral("tunnel-secret");
    PeerServer proxy(PeerServer::Tinyproxy, options);
    ASSERT_TRUE(proxy.started());
    QTcpSocket tunnel;
    tunnel.connectToHost(QHostAddress::LocalHost, proxy.port());
    ASSERT_TRUE(tunnel.waitForConnected(ftpPeerServerBoundMs));
    // Written by hand without credentials, so that the proxy's first answer is visible as it was
    // sent. The 407 is expected in place of a tunnel, so the test needs no FTP server on port 21.
    tunnel.write("CONNECT 127.0.0.1:21 HTTP/1.1\r\nHost: 127.0.0.1:21\r\n\r\n");
    QByteArray answer;
    // Reads up to the blank line that ends the header; a timeout or a closed connection ends the
    // loop too, and the check below then judges what has arrived.
    while (!answer.contains("\r\n\r\n") && tunnel.waitForReadyRead(ftpPeerServerBoundMs))
        answer += tunnel.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 407") || answer.startsWith("HTTP/1.1 407")) << answer.constData();
}

TEST(FtpPeerServer, ScriptedServerWritesItsGreetingInPiecesAndScriptedReplies)
{
    PeerOptions options;
    options.ftpGreeting = {"220-Welcome\r\n", "220-to the scripted server\r\n", "220 Ready\r\n"};
    // Two entries for the same command are used up in order, one for each SIZE received: first the
    // refusal, then the two-line answer.
    options.ftpReplies = {{"SIZE", "550 Scripted refusal\r\n"}, {"SIZE", "213-Scripted\r\n213 7\r\n"}};
    PeerServer server(PeerServer::ScriptedFtp, options);
    ASSERT_TRUE(server.started());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(ftpPeerServerBoundMs));
    int reads = 0;
    EXPECT_EQ(readReply(socket, &reads), "220-Welcome\r\n220-to the scripted server\r\n220 Ready\r\n");
    // Three pieces were written, but two may arrive in one read, so the test asks for at least two
    // reads and not for three.
    EXPECT_GE(reads, 2);

    struct Step
    {
        QByteArray command, reply;
    };
    // The order matters, since the first two steps send the same command and differ only in how
    // much of the script has been used.
    const Step steps[] = {
        {"SIZE hello.txt", "550 Scripted refusal\r\n"},
        {"SIZE hello.txt", "213-Scripted\r\n213 7\r\n"},
        {"SYST", "215 UNIX Type: L8\r\n"}, // the server's own answer once the script is used up
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command.constData());
        socket.write(step.command + "\r\n");
        EXPECT_EQ(readReply(socket), step.reply);
    }
}
