// Downloads whose address moves to another host on the way, run through the list against servers on
// 127.0.0.1, reached also as "localhost", another host by name: the download's login, the proxy choice
// and the login window's answer stay with the host they belong to.
#include <gtest/gtest.h>

#include <QDir>

#include "EventLoop.h"
#include "FakeServices.h"
#include "LargeFiles.h"
#include "ListedDownloads.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int hostChangePeerBoundMs = 60000;

const QByteArray annsLogin = "Authorization: Basic " + QByteArray("ann:secret").toBase64() + "\r\n";

QByteArray redirectTo(const QString &url)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + url.toLatin1() +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray everythingReceived(const ScriptedServer &server)
{
    QByteArray all;
    for (int connection = 0; connection < server.connectionCount(); ++connection)
        all += server.received(connection);
    return all;
}

} // namespace

class HostChangePeers : public ::testing::Test
{
protected:
    HostChangePeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
    }

    // Adds a download of url to the list, which starts it; with a user, the download has a login of its own.
    TDownloadFileData &add(const QString &url, const QString &folder, const QString &user = {},
                           const QString &mirrors = {})
    {
        TNewDownload args;
        args.URL = url;
        args.Mirrors = mirrors;
        args.SaveDir = folders.root() + folder + u'/';
        QDir().mkpath(args.SaveDir);
        args.UseLogin = !user.isEmpty();
        args.User = user;
        args.Password = user.isEmpty() ? QString() : QStringLiteral("secret");
        return addListedDownload(list, args);
    }
    static bool settled(const TDownloadFileData &record) { return downloadSettled(record); }
    static std::string logText(const TDownloadFileData &record) { return recentLog(record); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    TDownloadFileList list{&options};
};

// vsftpd takes anonymous logins only: a login that reaches it ends in the login window.
TEST_F(HostChangePeers, ARedirectToAnFTPServerTakesTheLoginOnlyOnTheDownloadsOwnHost)
{
    const QByteArray body = randomBody(300000);
    PeerServer ftp(PeerServer::Vsftpd);
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("file.bin"), body);
    PeerOptions redirecting;
    redirecting.extraConfig =
        "location = /to-ftp { return 302 ftp://127.0.0.1:" + QByteArray::number(ftp.port()) + "/file.bin; }";
    PeerServer web(PeerServer::Nginx, redirecting);
    ASSERT_TRUE(web.started());

    struct Case
    {
        const char *webHost;
        bool loginSent;
    };
    for (const Case &c : {Case{"localhost", false}, Case{"127.0.0.1", true}}) {
        SCOPED_TRACE(c.webHost);
        services.Dialogs.Calls.clear();
        const QString first =
            QStringLiteral("http://%1:%2/to-ftp").arg(QLatin1String(c.webHost)).arg(web.port());
        TDownloadFileData &record = add(first, QLatin1String(c.webHost), QStringLiteral("ann"));
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);

        EXPECT_EQ(record.State, c.loginSent ? StateError : StateDownloaded) << logText(record);
        EXPECT_EQ(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")), c.loginSent);
        if (!c.loginSent) {
            EXPECT_TRUE(fileContent(record.FileName) == body);
        }
        // Back on its own address, the download keeps its login for its own host.
        EXPECT_EQ(record.URL, first);
        EXPECT_EQ(record.User, QStringLiteral("ann"));
        EXPECT_TRUE(record.ParsedURL->HasUserInfo);
    }
}

// A scripted proxy stands for every host but those the bypass list names ("<local>": names without a
// dot, such as localhost).
TEST_F(HostChangePeers, ARedirectToAnotherHostChoosesTheProxyAgain)
{
    const QByteArray body = randomBody(5000);
    options.UseHTTPProxy = true;
    options.UseProxyLocalAddressBypass = true;
    options.ProxyBypassAddresses = QStringLiteral("<local>");

    struct Case
    {
        const char *name;
        bool startBehindProxy; // else at the bypassed host, redirected to one behind the proxy
    };
    for (const Case &c : {Case{"from behind the proxy to a bypassed host", true},
                          Case{"from a bypassed host to one behind the proxy", false}}) {
        SCOPED_TRACE(c.name);
        const QString proxiedURL = QStringLiteral("http://files.test/file.bin");
        const ServerScript serves = ServerScript().expectRequest().serve(body).close();
        ScriptedServer local(
            c.startBehindProxy ? serves : ServerScript().expectRequest().write(redirectTo(proxiedURL)));
        const QString localURL = QStringLiteral("http://localhost:%1/file.bin").arg(local.port());
        ScriptedServer proxy(c.startBehindProxy ? ServerScript().expectRequest().write(redirectTo(localURL))
                                                : serves);
        TProxyEntry entry;
        entry.Server = QStringLiteral("127.0.0.1");
        entry.Port = proxy.port();
        entry.ProxyType = 0;
        options.HTTPProxyServerID = proxies.NextID;
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));

        TDownloadFileData &record =
            add(c.startBehindProxy ? proxiedURL : localURL,
                c.startBehindProxy ? QStringLiteral("behind") : QStringLiteral("bypassed"));
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        ASSERT_EQ(proxy.connectionCount(), 1);
        ASSERT_EQ(local.connectionCount(), 1);
        EXPECT_TRUE(proxy.received(0).startsWith("GET " + proxiedURL.toLatin1() + " HTTP/1.1\r\n"))
            << proxy.received(0).toStdString();
        EXPECT_TRUE(local.received(0).startsWith("GET /file.bin HTTP/1.1\r\n"))
            << local.received(0).toStdString();
    }
}

// The download fails on its own host and goes on from a mirror on another: behind the scripted proxy
// ("files.test", which only the proxy knows) or bypassed ("localhost" by the bypass list's "<local>").
// An FTP address behind a plain HTTP proxy goes through the proxy as an HTTP request.
TEST_F(HostChangePeers, AMirrorOnAnotherHostChoosesTheProxyAgain)
{
    const QByteArray body = randomBody(5000);
    const QByteArray serverError =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    options.UseProxyLocalAddressBypass = true;
    options.ProxyBypassAddresses = QStringLiteral("<local>");

    enum class Start
    {
        BehindProxy,      // files.test answers 500 through the proxy; the mirror is on localhost
        BypassedHttp,     // localhost answers 500; the mirror is files.test
        BypassedFtpRefused // nothing listens at localhost's FTP port; the mirror is ftp://files.test
    };
    struct Case
    {
        const char *name;
        Start start;
    };
    for (const Case &c : {Case{"from behind the proxy to a bypassed mirror", Start::BehindProxy},
                          Case{"from a bypassed host to a mirror behind the proxy", Start::BypassedHttp},
                          Case{"from a refused FTP host to an FTP mirror behind an HTTP proxy",
                               Start::BypassedFtpRefused}}) {
        SCOPED_TRACE(c.name);
        const bool ftp = c.start == Start::BypassedFtpRefused;
        const QString proxiedURL = ftp ? QStringLiteral("ftp://files.test/file.bin")
                                       : QStringLiteral("http://files.test/file.bin");
        const ServerScript serves = ServerScript().expectRequest().serve(body).close();
        const ServerScript fails = ServerScript().expectRequest().write(serverError).close();
        const bool startBehindProxy = c.start == Start::BehindProxy;
        ScriptedServer local(startBehindProxy ? serves : fails);
        const RefusingPort refusing;
        const QString localURL = ftp ? QStringLiteral("ftp://localhost:%1/file.bin").arg(refusing.port())
                                     : QStringLiteral("http://localhost:%1/file.bin").arg(local.port());
        ScriptedServer proxy(startBehindProxy ? fails : serves);
        TProxyEntry entry;
        entry.Server = QStringLiteral("127.0.0.1");
        entry.Port = proxy.port();
        entry.ProxyType = 0;
        options.UseHTTPProxy = !ftp;
        options.UseFTPProxy = ftp;
        options.HTTPProxyServerID = options.FTPProxyServerID = proxies.NextID;
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));

        TDownloadFileData &record = add(startBehindProxy ? proxiedURL : localURL,
                                        QStringLiteral("mirror%1").arg(int(c.start)), {},
                                        startBehindProxy ? localURL : proxiedURL);
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        ASSERT_EQ(proxy.connectionCount(), 1);
        // An FTP address goes to the proxy with its port.
        const QByteArray requested = ftp ? "ftp://files.test:21/file.bin" : proxiedURL.toLatin1();
        EXPECT_TRUE(proxy.received(0).startsWith("GET " + requested + " HTTP/1.1\r\n"))
            << proxy.received(0).toStdString();
        ASSERT_EQ(local.connectionCount(), ftp ? 0 : 1);
        if (!ftp) {
            EXPECT_TRUE(local.received(0).startsWith("GET /file.bin HTTP/1.1\r\n"))
                << local.received(0).toStdString();
        }
    }
}

// The first host sends the download on to another, which asks for a login.
TEST_F(HostChangePeers, TheLoginWindowsAnswerIsForTheHostThatAsked)
{
    const QByteArray body = randomBody(5000);
    for (const bool asSiteRule : {true, false}) {
        SCOPED_TRACE(asSiteRule ? "saved as a site rule" : "for this download");
        rules.Items.clear();
        services.Dialogs.Calls.clear();
        // The server asks once; the login typed for it then goes with the next run's first request there.
        const ServerScript challenge =
            ServerScript()
                .expectRequest()
                .write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
                       "realm=\"f\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                .close();
        ScriptedServer elsewhere({challenge, ServerScript().expectRequest().serve(body).close()});
        const QString elsewhereHost = QStringLiteral("localhost:%1").arg(elsewhere.port());
        ScriptedServer site(ServerScript().expectRequest().write(
            redirectTo(QStringLiteral("http://") + elsewhereHost + QStringLiteral("/file.bin"))));
        const QString first = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(site.port());
        TDownloadFileData &record = add(first, asSiteRule ? QStringLiteral("rule") : QStringLiteral("own"));
        ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, hostChangePeerBoundMs))
            << logText(record);
        ASSERT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")));

        record.ApplyLogin(QStringLiteral("ann"), QStringLiteral("secret"), asSiteRule);
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        ASSERT_EQ(elsewhere.connectionCount(), 2);
        EXPECT_TRUE(elsewhere.received(1).contains(annsLogin)) << elsewhere.received(1).toStdString();
        EXPECT_FALSE(everythingReceived(site).contains("Authorization"))
            << everythingReceived(site).toStdString();
        EXPECT_TRUE(record.User.isEmpty()) << "the download's own host never asked";
        const TSitePassword *rule =
            rules.FindForURL(QStringLiteral("http://") + elsewhereHost + QStringLiteral("/x"));
        EXPECT_EQ(rule != nullptr, asSiteRule);
        if (rule) {
            EXPECT_EQ(rule->User, QStringLiteral("ann"));
        }
        EXPECT_EQ(rules.FindForURL(first), nullptr);
    }
}
