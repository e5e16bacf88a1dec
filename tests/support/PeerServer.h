#pragma once

#include <map>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// How a PeerServer is configured.
struct PeerOptions
{
    // SOCKS peers ask for a user name and password: microsocks accepts exactly these, dante checks the
    // system's accounts (so every login a test sends is refused).
    bool requireLogin = false;
    QString user;
    QString password;
    // Lines added to the configuration: inside the plain server block for nginx, at the end for the others.
    // They may use the fields of the templates in tests/peers/ ("@DIR@" for the peer's folder).
    QByteArray extraConfig;
};

// A real server from the system's packages, started for one test on free ports of 127.0.0.1 with a
// configuration from tests/peers/ written into a folder of its own, and stopped (with every process it
// started) when the object goes. Usage:
//     PeerServer web(PeerServer::Nginx);
//     ASSERT_TRUE(web.started());
//     connect to 127.0.0.1:web.port() ...
class PeerServer
{
public:
    enum Kind
    {
        Nginx,     // static files from documentRoot(), ranges, limit_rate, 503, redirects, gzip, TLS
        Apache,    // documentRoot() and /cgi-bin/chunked.cgi (a chunked body)
        Squid,     // HTTP proxy, CONNECT
        Tinyproxy, // HTTP proxy, CONNECT
        Dante,     // SOCKS 4 and 5
        Microsocks // SOCKS 5
    };
    enum PortRole
    {
        Main,          // the plain port of every kind
        Tls,           // nginx: "localhost" by name; any other name, or none, gets other.test's certificate
        TlsExpired,    // nginx: an expired certificate for localhost and 127.0.0.1
        TlsWrongHost,  // nginx: a certificate for wrong-host.test
        TlsSelfSigned, // nginx: a self-signed certificate for localhost and 127.0.0.1
        TlsHttp2       // nginx: as Tls for localhost, offering HTTP/2; its requests go to accessLog()
    };
    explicit PeerServer(Kind kind, const PeerOptions &options = {});
    ~PeerServer();
    PeerServer(const PeerServer &) = delete;
    PeerServer &operator=(const PeerServer &) = delete;

    // Success once the server answers on its port; otherwise why not, with its output and logs.
    ::testing::AssertionResult started() const;
    quint16 port(PortRole role = Main) const;
    // Folder the web servers serve; it holds sample.bin (sampleBody()) and hello.txt ("Hello\n").
    QString documentRoot() const { return folder.path() + QStringLiteral("/www/"); }
    // Adds or replaces a file under documentRoot(); the web servers serve it at once.
    void writeDocument(const QString &relativePath, const QByteArray &content) const;
    // The 100000 bytes of sample.bin: no byte run repeats at a short distance, so a misplaced range shows.
    static QByteArray sampleBody();
    // What nginx logged in "@DIR@/access.log" (the combined format), for servers and locations that log.
    QByteArray accessLog() const;

private:
    bool startOnce();
    bool prepareFiles();
    QByteArray configuration() const;
    bool launch();
    bool waitUntilAnswering();
    void stop();
    QString logs() const;

    Kind kind;
    PeerOptions options;
    QTemporaryDir folder;
    QProcess process;
    qint64 processGroup = 0;
    std::map<PortRole, quint16> ports;
    QString failureText;
    bool answering = false;
};
