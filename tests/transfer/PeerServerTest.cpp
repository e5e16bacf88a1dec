/*
 * Starts real servers and proxies through PeerServer and talks to them over plain and TLS sockets,
 * so that a peer that does not work shows here rather than in the tests that depend on it. The
 * helpers send one raw request and return the answer undecoded, with headers and chunk framing.
 * The HTTP peers are asked for content; the FTP and SOCKS peers are only started, stopped and
 * checked for files left behind.
 */
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/TestCertificates.h"

// Every peer the network tests rely on starts and shows what its configuration promises.

namespace {

// Limits each single wait, not a whole exchange.
const int peerServerBoundMs = 10000;

// Reads until the text holds marker, or until the peer closes when marker is empty.
QByteArray readUntil(QAbstractSocket &socket, const QByteArray &marker = {})
{
    QByteArray text;
    while (marker.isEmpty() || !text.contains(marker)) {
        // Buffered bytes are taken first, because waitForReadyRead waits for new ones. A close or
        // a timeout ends the loop, and the caller gets the text so far; it may also run past the
        // marker.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(peerServerBoundMs))
            break;
        text += socket.readAll();
    }
    return text;
}

QByteArray get(quint16 port, const QByteArray &path, const QByteArray &headers = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(peerServerBoundMs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + headers + "\r\n");
    return readUntil(socket);
}

// Cuts after the first blank line and decodes nothing, so a chunked body keeps its size lines.
QByteArray bodyOf(const QByteArray &answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// Points the temporary folder of this process and of the programs it starts at path while it lives.
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const QString &path) : saved(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolderAt()
    {
        // An unset variable and an empty one both read as empty, and both end up unset.
        if (saved.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
    }
    // A copy would restore the variable a second time, perhaps while another object still relies
    // on its own value.
    TemporaryFolderAt(const TemporaryFolderAt &) = delete;
    TemporaryFolderAt &operator=(const TemporaryFolderAt &) = delete;

private:
    const QByteArray saved;
};

} // namespace

TEST(PeerServer, NginxServesFilesRangesRedirectsAndHeaders)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const QByteArray sample = PeerServer::sampleBody();

    const QByteArray whole = get(web.port(), "/sample.bin");
    EXPECT_TRUE(whole.startsWith("HTTP/1.1 200 ")) << whole.left(200).constData();
    EXPECT_EQ(bodyOf(whole), sample);
    // Both ends of a range count, so 10-19 means 10 bytes.
    EXPECT_EQ(bodyOf(get(web.port(), "/sample.bin", "Range: bytes=10-19\r\n")), sample.mid(10, 10));

    struct Case
    {
        QByteArray path, headers, status, header;
    };
    const Case cases[] = {
        {"/sample.bin", "Range: bytes=10-19\r\n", "206", "Content-Range: bytes 10-19/100000"},
        {"/sample.bin", "Range: bytes=200000-\r\n", "416", ""},
        {"/redirect/found", "", "302", "/sample.bin\r\n"},
        {"/redirect/moved", "", "301", "/sample.bin\r\n"},
        {"/attachment/hello.txt", "", "200", "Content-Disposition: attachment; filename=\"report 2024.bin\""},
        {"/gzip/sample.bin", "Accept-Encoding: gzip\r\n", "200", "Content-Encoding: gzip"},
        {"/missing.bin", "", "404", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.constData());
        const QByteArray answer = get(web.port(), c.path, c.headers);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status)) << answer.left(200).constData();
        // An empty header is contained in any answer, so those rows check the status alone. The
        // redirect rows match only the end of a header line, which leaves the host and port before
        // the path open.
        EXPECT_TRUE(answer.contains(c.header)) << answer.left(400).constData();
    }
}

TEST(PeerServer, NginxRefusesASecondConnectionWhereOnlyOneIsAllowed)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, web.port());
    ASSERT_TRUE(first.waitForConnected(peerServerBoundMs));
    // This request does not ask the server to close, and first stays in scope, so its connection
    // is still there when the second request arrives.
    first.write("GET /single/sample.bin HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(readUntil(first, "\r\n\r\n").startsWith("HTTP/1.1 200 "));

    EXPECT_TRUE(get(web.port(), "/single/sample.bin").startsWith("HTTP/1.1 503 "));
}

TEST(PeerServer, NginxTlsPortsShowTheirCertificates)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    struct Case
    {
        PeerServer::PortRole role;
        QString host;
        QList<QSslError::SslError> errors;
        QString commonName;
    };
    // The two Tls rows use the same port. TLS does not carry a literal address as the server name,
    // so the server cannot choose by name and shows the other.test certificate.
    const Case cases[] = {
        {PeerServer::Tls, "localhost", {}, "localhost"},
        {PeerServer::Tls, "127.0.0.1", {QSslError::HostNameMismatch}, "other.test"},
        {PeerServer::TlsExpired, "localhost", {QSslError::CertificateExpired}, "localhost"},
        {PeerServer::TlsWrongHost, "localhost", {QSslError::HostNameMismatch}, "wrong-host.test"},
        {PeerServer::TlsSelfSigned, "localhost", {QSslError::SelfSignedCertificate}, "localhost"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commonName.toStdString() + " on " + c.host.toStdString());
        ErrorRecordingSslSocket socket;
        socket.connectToHostEncrypted(c.host, web.port(c.role));
        // The handshake must complete even where certificate errors are expected. The lists are
        // compared whole, so an additional error fails the row too.
        ASSERT_TRUE(socket.waitForEncrypted(peerServerBoundMs)) << socket.errorString().toStdString();
        EXPECT_EQ(socket.errors, c.errors);
        EXPECT_EQ(socket.peerCertificate().subjectInfo(QSslCertificate::CommonName),
                  QStringList{c.commonName});
        socket.write("GET /hello.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(readUntil(socket).endsWith("\r\n\r\nHello\n"));
    }
}

TEST(PeerServer, ApacheSendsAScriptsBodyInChunks)
{
    PeerServer web(PeerServer::Apache);
    ASSERT_TRUE(web.started());
    const QByteArray answer = get(web.port(), "/cgi-bin/chunked.cgi");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.constData();
    EXPECT_TRUE(answer.contains("Transfer-Encoding: chunked"));
    // The raw end shows the framing: the last line of data, the line end that closes its chunk,
    // then the chunk of size 0 and the blank line.
    EXPECT_TRUE(bodyOf(answer).endsWith("part 3\n\r\n0\r\n\r\n")) << answer.constData();
    EXPECT_EQ(bodyOf(get(web.port(), "/hello.txt")), "Hello\n");
}

TEST(PeerServer, HttpProxiesForwardRequestsAndOpenTunnels)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const QByteArray target = "127.0.0.1:" + QByteArray::number(web.port());
    for (PeerServer::Kind kind : {PeerServer::Squid, PeerServer::Tinyproxy}) {
        SCOPED_TRACE(kind);
        PeerServer proxy(kind);
        ASSERT_TRUE(proxy.started());

        const QByteArray forwarded = get(proxy.port(), "http://" + target + "/hello.txt");
        // A proxy may answer as HTTP/1.0 or 1.1, so version and status are checked apart.
        EXPECT_TRUE(forwarded.startsWith("HTTP/1.")) << forwarded.constData();
        EXPECT_TRUE(forwarded.contains(" 200 ")) << forwarded.constData();
        EXPECT_EQ(bodyOf(forwarded), "Hello\n");

        QTcpSocket tunnel;
        tunnel.connectToHost(QHostAddress::LocalHost, proxy.port());
        ASSERT_TRUE(tunnel.waitForConnected(peerServerBoundMs));
        tunnel.write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        const QByteArray opened = readUntil(tunnel, "\r\n\r\n");
        EXPECT_TRUE(opened.startsWith("HTTP/1.")) << opened.constData();
        EXPECT_TRUE(opened.contains(" 200 ")) << opened.constData();
        // After the 200 to CONNECT the same socket leads to the web server, so this request uses a
        // plain path. Reading up to the blank line before it loses nothing, as an HTTP server does
        // not speak until it is asked.
        tunnel.write("GET /hello.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(readUntil(tunnel).endsWith("\r\n\r\nHello\n"));
    }
}

TEST(PeerServer, EveryPeerGoesWithoutLeavingAFileBehind)
{
    TestCertificates::instance(); // made once for the whole run, outside the folder watched here
    QTemporaryDir temporary;
    // Servers that drop to another user reach their folders through it, as through the system's one.
    QFile::setPermissions(temporary.path(), QFile::permissions(temporary.path()) | QFileDevice::ExeOther |
                                                QFileDevice::ReadOther | QFileDevice::ExeGroup |
                                                QFileDevice::ReadGroup);
    // Declared after temporary, so TMPDIR is set back before the folder is removed.
    const TemporaryFolderAt watched(temporary.path());
    // Other programs of the machine may come and go in the shared memory meanwhile, and may have left files
    // there under a port number this run takes again: a peer's own files are new and carry its port.
    const auto sharedMemoryFiles = [] {
        return QDir(QStringLiteral("/dev/shm")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    };
    for (const PeerServer::Kind kind : {PeerServer::Nginx, PeerServer::Apache, PeerServer::Squid,
                                        PeerServer::Tinyproxy, PeerServer::Dante, PeerServer::Microsocks,
                                        PeerServer::Vsftpd, PeerServer::PureFtpd, PeerServer::Proftpd,
                                        PeerServer::ScriptedFtp}) {
        SCOPED_TRACE(int(kind));
        const QStringList sharedBefore = sharedMemoryFiles();
        // Copied out because the port is still needed once the peer is gone. The inner block
        // destroys the peer before the folders are listed; listing them earlier would find files
        // still in use.
        quint16 port = 0;
        {
            PeerServer peer(kind);
            ASSERT_TRUE(peer.started());
            port = peer.port();
        }
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        QStringList leftInSharedMemory;
        // A file counts as left behind only if it is new and has the port in its name. Either test
        // alone could blame a file of another program.
        for (const QString &name : sharedMemoryFiles())
            if (!sharedBefore.contains(name) && name.contains(QString::number(port)))
                leftInSharedMemory.append(name);
        EXPECT_EQ(leftInSharedMemory, QStringList());
    }
}
