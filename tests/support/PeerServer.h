#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// How a PeerServer is configured.
struct PeerOptions
{
    // Proxies ask for a user name and password: microsocks and tinyproxy accept exactly these, dante checks
    // the system's accounts (so every login a test sends is refused).
    bool requireLogin = false;
    QString user;
    QString password;
    // Lines added to the configuration: inside the plain server block for nginx, at the end for the others
    // (for vsftpd in the file of every port); they may use the fields of the templates in tests/peers/
    // ("@DIR@" for the peer's folder). For pure-ftpd: command-line options, split at spaces.
    QByteArray extraConfig;
    // Scripted FTP server: the greeting written piece by piece with a pause after each (its own greeting
    // when empty), and replies given in place of its own answer to the next command of that name, each once.
    QList<QByteArray> ftpGreeting;
    QList<std::pair<QByteArray, QByteArray>> ftpReplies;
    // Scripted FTP server: the first faultTimes file transfers (each one when negative) stop once they
    // sent faultAfter bytes: "cut" closes the data connection and replies 426 at once, "stall" keeps
    // it silent.
    struct DataFault
    {
        QByteArray kind; // empty for none
        qint64 faultAfter = 0;
        qint32 faultTimes = 1;
    } ftpDataFault;
    // Scripted FTP server: every LIST is answered with these pieces, a pause of ftpListingPauseMs between
    // them so that each arrives in a read of its own; or, with ftpEndlessListing set, with those bytes over
    // and over until the client closes.
    QList<QByteArray> ftpListing;
    int ftpListingPauseMs = 100;
    QByteArray ftpEndlessListing;
    // Scripted FTP server: a LIST in this folder ("/a/b") closes the control connection instead.
    QByteArray ftpDropListIn;
    // Scripted FTP server: a LIST in ftpCutListIn sends ftpCutListing, closes the data connection without a
    // completion reply and the control connection 300 ms later.
    QByteArray ftpCutListIn;
    QByteArray ftpCutListing;
    // Scripted FTP server: a LIST in the first folder gets the second as its reply, and no data; an empty
    // reply leaves it unanswered.
    std::pair<QByteArray, QByteArray> ftpListReplyIn;
    // Scripted FTP server: a LIST's completion reply comes this long after its data connection closed.
    int ftpListEndAfterMs = 0;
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
        Nginx,      // static files from documentRoot(), ranges, limit_rate, 503, redirects, gzip, TLS
        Apache,     // documentRoot() and /cgi-bin/chunked.cgi (a chunked body)
        Squid,      // HTTP proxy, CONNECT
        Tinyproxy,  // HTTP proxy, CONNECT
        Dante,      // SOCKS 4 and 5
        Microsocks, // SOCKS 5
        Vsftpd,   // anonymous FTP of documentRoot(), explicit FTPS on Main, implicit FTPS, certificate ports
        PureFtpd, // FTP with explicit FTPS, the named login
        Proftpd,  // FTP with explicit FTPS (data connections must reuse the TLS session), the named login
        FtpProxy, // FTP proxy: "USER user@host:port" logs in to that server; its greeting names that form
        ScriptedFtp // FTP with explicit FTPS, the named login and anonymous; greeting and replies scripted
    };
    enum PortRole
    {
        Main,          // the plain port of every kind (with "AUTH TLS" for the FTP servers)
        Tls,           // nginx: "localhost" by name; any other name, or none, gets other.test's certificate
        TlsExpired,    // nginx, vsftpd: an expired certificate for localhost and 127.0.0.1
        TlsWrongHost,  // nginx, vsftpd: a certificate for wrong-host.test
        TlsSelfSigned, // nginx, vsftpd: a self-signed certificate for localhost and 127.0.0.1
        TlsHttp2,      // nginx: as Tls for localhost, offering HTTP/2; its requests go to accessLog()
        TlsImplicit    // vsftpd: implicit FTPS
    };
    // The named login of pure-ftpd, proftpd and the scripted FTP server; vsftpd takes anonymous logins only.
    static constexpr const char *ftpUser = "tester";
    static constexpr const char *ftpPassword = "tester-secret";

    explicit PeerServer(Kind kind, const PeerOptions &options = {});
    ~PeerServer();
    PeerServer(const PeerServer &) = delete;
    PeerServer &operator=(const PeerServer &) = delete;

    // Success once the server answers on its port; otherwise why not, with its output and logs.
    ::testing::AssertionResult started() const;
    quint16 port(PortRole role = Main) const;
    // Folder the web servers serve and the FTP servers' root; it holds sample.bin (sampleBody()) and
    // hello.txt ("Hello\n").
    QString documentRoot() const { return folder.path() + QStringLiteral("/www/"); }
    // Adds or replaces a file under documentRoot(); the servers serve it at once.
    void writeDocument(const QString &relativePath, const QByteArray &content) const;
    // The 100000 bytes of sample.bin: no byte run repeats at a short distance, so a misplaced range shows.
    static QByteArray sampleBody();
    // What nginx logged in "@DIR@/access.log" (the combined format), for servers and locations that log.
    QByteArray accessLog() const;
    // A log file of the server's own folder ("tinyproxy.log", "danted.log").
    QByteArray logFile(const QString &name) const;

private:
    bool startOnce();
    bool prepareFiles();
    bool writeFtpLogins();
    QList<PortRole> portRoles() const;
    QList<PortRole> processRoles() const;
    QString configPath(PortRole role) const;
    QByteArray configuration(PortRole role) const;
    QByteArray scriptedFtpConfiguration() const;
    QStringList arguments(PortRole role) const;
    bool launch(PortRole role);
    bool waitUntilAnswering();
    bool heldByOurProcesses(const QSet<QByteArray> &listening, quint16 listened);
    bool anyProcessEnded();
    void stop();
    QString squidServiceName() const;
    void removeSquidSharedMemory() const;
    QString logs() const;

    Kind kind;
    PeerOptions options;
    QTemporaryDir folder;
    struct Running
    {
        std::unique_ptr<QProcess> process;
        qint64 group = 0; // kept for the children that outlive the process
    };
    // One per entry of processRoles(), each leading a process group of its own.
    std::vector<Running> processes;
    std::map<PortRole, quint16> ports;
    QString failureText;
    bool answering = false;
};
