// Downloads whose address moves to another host or origin on the way, run through the list against servers
// on 127.0.0.1 (reached also as "localhost", another host by name) that keep every byte sent to them, each
// Authorization line, USER and PASS among them: the proxy choice follows the host, and a login, the
// download's own, the login window's answer or a rule kept from it, goes to the origin (scheme, host and
// port) it was given for alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "LargeFiles.h"
#include "ListedDownloads.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "ScriptedFtpServer.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/TagStrings.h"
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

QByteArray basicLine(const char *login)
{
    return "Authorization: Basic " + QByteArray(login).toBase64() + "\r\n";
}

// A server that asks every request for a login and takes none.
const ServerScript asksForALogin =
    ServerScript()
        .expectRequest()
        .write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"f\"\r\nContent-Length: 0\r\n"
               "Connection: close\r\n\r\n")
        .close();

// An FTP server's greeting and its refusal of whatever login comes: what the client sends is kept.
const ServerScript refusesEveryFTPLogin = ServerScript()
                                              .write("220 ready\r\n")
                                              .expect("\r\n")
                                              .write("331 password please\r\n")
                                              .expect("\r\n")
                                              .write("530 not you\r\n")
                                              .close();

// What the client sent on the server's FTP sessions, told from its HTTP requests by their first command.
QByteArray ftpSessionsOf(const ScriptedServer &server)
{
    QByteArray sessions;
    for (int connection = 0; connection < server.connectionCount(); ++connection)
        if (server.received(connection).startsWith("USER "))
            sessions += server.received(connection);
    return sessions;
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
    // The list's downloads go through a scripted HTTP proxy, which stands for every host named, FTP ones too.
    void useProxy(const ScriptedServer &proxy)
    {
        TProxyEntry entry;
        entry.Server = QStringLiteral("127.0.0.1");
        entry.Port = proxy.port();
        entry.ProxyType = 0;
        options.UseHTTPProxy = options.UseFTPProxy = true;
        options.HTTPProxyServerID = options.FTPProxyServerID = proxies.NextID;
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    }
    static std::string logText(const TDownloadFileData &record) { return recentLog(record); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    TDownloadFileList list{&options};
};

// vsftpd takes anonymous logins only: a login that reaches it ends in the login window. The FTP server is
// another origin than the download's own http:// one, on 127.0.0.1 too: it never gets the login.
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
    for (const Case &c : {Case{"localhost", false}, Case{"127.0.0.1", false}}) {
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

// A mirror given with a login of its own, its list file written in this run or before (with the mirror's
// password in clear): the file keeps the mirror, and the referer, without the password, and the download
// loaded from it still logs in at the mirror with the mirror's own login, and nowhere else.
TEST_F(HostChangePeers, AMirrorsPasswordIsKeptApartInTheListFileAndStillLogsInAtTheMirrorAlone)
{
    const QByteArray body = randomBody(5000);
    const QByteArray serverError =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const QString listPath = folders.root() + QStringLiteral("mirrors.xml");
    const QString saveDir = folders.root() + QStringLiteral("mirrored/");
    const QString pageWithLogin = QStringLiteral("http://pat:r3f%20pw@127.0.0.1:9/page.html");
    const auto writeWithThisRun = [&](const QString &url, const QString &mirrors) {
        TDownloadFileList written(&options);
        written.ListPath = listPath;
        TNewDownload args;
        args.URL = url;
        args.Referer = pageWithLogin;
        args.Mirrors = mirrors;
        args.SaveDir = saveDir;
        args.AddPaused = true;
        addListedDownload(written, args);
        return written.SaveToFile();
    };
    const auto writeAsBefore = [&](const QString &url, const QString &mirrors) {
        QFile file(listPath);
        return file.open(QIODevice::WriteOnly) &&
               file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"6\"\r\n   "
                          "NextID=\"8\">\r\n <DownloadFile>\r\n<ID>7</ID><URL>" +
                          XMLEscape(url).toUtf8() + "</URL><Referer>" + XMLEscape(pageWithLogin).toUtf8() +
                          "</Referer><State>0</State><SaveDir>" + XMLEscape(saveDir).toUtf8() +
                          "</SaveDir><Mirrors>" + XMLEscape(mirrors).toUtf8() +
                          "</Mirrors>\r\n </DownloadFile>\r\n</DownloadList>\r\n") > 0;
    };
    for (const bool writtenBefore : {false, true}) {
        SCOPED_TRACE(writtenBefore ? "a list written before" : "a list written now");
        QDir(saveDir).removeRecursively();
        QDir().mkpath(saveDir);
        ScriptedFtpServer mirror;
        mirror.addFile("/file.bin", body);
        ScriptedServer own(ServerScript().expectRequest().write(serverError).close());
        ScriptedServer other(ServerScript().expectRequest().write(serverError).close());
        const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(own.port());
        const QString keptMirror = QStringLiteral("ftp://mia@127.0.0.1:%1/file.bin").arg(mirror.port());
        const QString givenMirror =
            QStringLiteral("ftp://mia:m1rr%20pw%40x@127.0.0.1:%1/file.bin").arg(mirror.port());
        const QString plainMirror = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(other.port());
        const QString mirrors = plainMirror + QStringLiteral("\r\n") + givenMirror;
        ASSERT_TRUE(writtenBefore ? writeAsBefore(url, mirrors) : writeWithThisRun(url, mirrors));

        // A list written before is written again at its next save.
        {
            TDownloadFileList saved(&options);
            saved.LoadFromFile(listPath);
            saved.ListPath = listPath;
            ASSERT_EQ(saved.Items.size(), 1u);
            saved.SaveIfModified();
        }
        const QString text = QString::fromUtf8(fileContent(listPath));
        EXPECT_FALSE(text.contains(QStringLiteral("m1rr")) || text.contains(QStringLiteral("r3f")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(XMLEscape(plainMirror + QStringLiteral("\r\n") + keptMirror)))
            << text.toStdString();

        TDownloadFileList loaded(&options);
        loaded.LoadFromFile(listPath);
        ASSERT_EQ(loaded.Items.size(), 1u);
        TDownloadFileData &record = *loaded.Items[0];
        // The first mirror fails as the main server does: the rotation reaches the one with the login.
        record.StartNow();
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        EXPECT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        EXPECT_GT(mirror.received("USER mia"), 0);
        EXPECT_GT(mirror.received("PASS m1rr pw@x"), 0);
        EXPECT_EQ(mirror.received("PASS m1rr"), mirror.received("PASS m1rr pw@x"));
        for (const ScriptedServer *server : {&own, &other}) {
            ASSERT_GE(server->connectionCount(), 1);
            const QByteArray heard = everythingReceived(*server);
            EXPECT_FALSE(heard.contains("Authorization") || heard.contains("mia")) << heard.toStdString();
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

// The login ann/secret is given for http://127.0.0.1:P/file.bin: in the add window, as a rule kept for that
// origin, or as a rule typed for the host on that port (which covers its every scheme there); the download
// moves elsewhere on its way, and every server elsewhere asks for a login (or, for FTP, takes anonymous).
TEST_F(HostChangePeers, TheDownloadsOwnLoginIsHeardByItsOwnOriginAlone)
{
    const QByteArray body = randomBody(5000);
    ScriptedFtpServer ftp;
    ftp.addFile("/file.bin", body);
    const QByteArray serverError =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

    enum class Away
    {
        OtherPort,
        OtherHost,
        Mirror,
        OtherSchemeSamePort, // ftp:// on the port of the download's own http://
        FTPServer,
    };
    struct Case
    {
        const char *name;
        Away away;
    };
    const Case cases[] = {{"a redirect to another port", Away::OtherPort},
                          {"a redirect to another host", Away::OtherHost},
                          {"a mirror on another port", Away::Mirror},
                          {"a redirect to another scheme on the same port", Away::OtherSchemeSamePort},
                          {"a redirect to an FTP server of another port", Away::FTPServer}};
    enum class Given
    {
        AddWindow,
        KeptRule,
        TypedRule,
    };
    for (const Given given : {Given::AddWindow, Given::KeptRule, Given::TypedRule}) {
        const bool byRule = given != Given::AddWindow;
        for (const Case &c : cases) {
            if (given == Given::TypedRule && c.away == Away::OtherSchemeSamePort)
                continue;
            SCOPED_TRACE(int(given));
            SCOPED_TRACE(c.name);
            services.Dialogs.Calls.clear();
            rules.Items.clear();
            ScriptedServer elsewhere(asksForALogin);
            const QString elsewhereURL =
                QStringLiteral("http://%1:%2/file.bin")
                    .arg(QLatin1String(c.away == Away::OtherHost ? "localhost" : "127.0.0.1"))
                    .arg(elsewhere.port());
            ScriptedServer own([&](quint16 port) {
                switch (c.away) {
                case Away::Mirror:
                    return QList{ServerScript().expectRequest().write(serverError).close()};
                case Away::OtherSchemeSamePort:
                    return QList{ServerScript().expectRequest().write(
                                     redirectTo(QStringLiteral("ftp://127.0.0.1:%1/file.bin").arg(port))),
                                 refusesEveryFTPLogin};
                case Away::FTPServer:
                    return QList{ServerScript().expectRequest().write(
                        redirectTo(QStringLiteral("ftp://127.0.0.1:%1/file.bin").arg(ftp.port())))};
                default:
                    return QList{ServerScript().expectRequest().write(redirectTo(elsewhereURL))};
                }
            });
            const QString first = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(own.port());
            const int ftpLoginsBefore = ftp.received("USER ann") + ftp.received("PASS secret");
            const QString site = given == Given::KeptRule ? OriginText(TURL(first))
                                                          : QStringLiteral("127.0.0.1:%1").arg(own.port());
            if (byRule)
                rules.AddSite(site, QStringLiteral("ann"), QStringLiteral("secret"), {}, 0, 0, 1, 0);
            TDownloadFileData &record =
                add(first, QStringLiteral("origin%1-%2").arg(int(c.away)).arg(int(given)),
                    byRule ? QString() : QStringLiteral("ann"),
                    c.away == Away::Mirror ? elsewhereURL : QString());
            ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);

            // The origin it was given for has it from the first request on.
            ASSERT_GE(own.connectionCount(), 1);
            EXPECT_TRUE(own.received(0).contains(annsLogin)) << own.received(0).toStdString();
            EXPECT_FALSE(everythingReceived(elsewhere).contains("Authorization"))
                << everythingReceived(elsewhere).toStdString();
            const QByteArray ftpSessions = ftpSessionsOf(own);
            EXPECT_FALSE(ftpSessions.contains("ann") || ftpSessions.contains("secret"))
                << ftpSessions.toStdString();
            EXPECT_EQ(ftp.received("USER ann") + ftp.received("PASS secret"), ftpLoginsBefore);
            if (c.away == Away::FTPServer) {
                EXPECT_EQ(record.State, StateDownloaded) << logText(record);
                EXPECT_GT(ftp.received("USER anonymous"), 0);
                EXPECT_TRUE(fileContent(record.FileName) == body);
            } else {
                if (c.away == Away::OtherSchemeSamePort) {
                    EXPECT_TRUE(ftpSessions.contains("USER anonymous")) << ftpSessions.toStdString();
                }
                // The server that refused is asked about, by its own origin, and offered no login.
                EXPECT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")));
                const TURL asking = record.LoginURL();
                const QString askingOrigin = c.away == Away::OtherSchemeSamePort
                                                 ? QStringLiteral("ftp://127.0.0.1:%1").arg(own.port())
                                                 : OriginText(TURL(elsewhereURL));
                EXPECT_EQ(OriginText(asking), askingOrigin);
                EXPECT_TRUE(asking.User.isEmpty() && asking.Password.isEmpty());
            }
            // Its own origin keeps it for the next run.
            EXPECT_EQ(record.URL, first);
            EXPECT_EQ(record.User, byRule ? QString() : QStringLiteral("ann"));
            EXPECT_EQ(record.LoginToSend().User, QStringLiteral("ann"));
        }
    }
}

// A download without a login of its own is redirected to another port of its host, which asks; the user
// answers the login window there.
TEST_F(HostChangePeers, TheLoginWindowsAnswerForAnotherPortIsNeverTheDownloadsOwn)
{
    const QByteArray body = randomBody(5000);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept for the server" : "for this download");
        services.Dialogs.Calls.clear();
        ScriptedServer elsewhere({asksForALogin, ServerScript().expectRequest().serve(body).close()});
        const QString elsewhereOrigin = QStringLiteral("http://127.0.0.1:%1").arg(elsewhere.port());
        ScriptedServer own(
            ServerScript().expectRequest().write(redirectTo(elsewhereOrigin + QStringLiteral("/file.bin"))));
        const QString first = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(own.port());
        TDownloadFileData &record = add(first, kept ? QStringLiteral("kept") : QStringLiteral("typed"));
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")));
        EXPECT_EQ(OriginText(record.LoginURL()), elsewhereOrigin);

        record.ApplyLogin(QStringLiteral("bob"), QStringLiteral("pw"), kept);
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        ASSERT_EQ(elsewhere.connectionCount(), 2);
        EXPECT_TRUE(elsewhere.received(1).contains(basicLine("bob:pw")))
            << elsewhere.received(1).toStdString();
        // The run after the answer began at the download's own server, which never asked.
        ASSERT_GE(own.connectionCount(), 2);
        EXPECT_FALSE(everythingReceived(own).contains("Authorization"))
            << everythingReceived(own).toStdString();
        EXPECT_TRUE(record.User.isEmpty());
        EXPECT_EQ(record.UseLogin, 0);
        EXPECT_EQ(rules.FindForURL(first), nullptr);
        const TSitePassword *rule = rules.FindForURL(elsewhereOrigin + QStringLiteral("/x"));
        EXPECT_EQ(rule != nullptr, kept);
        rules.Items.clear();
    }
}

// A login typed into the window for http://files.test:8080 and kept "for the whole server" is read back
// from the rules file, as the next start of the program reads it, and goes to that origin alone: never to a
// host under it, another scheme or another port, even when they ask.
TEST_F(HostChangePeers, ALoginKeptFromTheWindowAnswersForTheOriginThatAskedAlone)
{
    const QByteArray body = randomBody(5000);
    {
        ScriptedServer proxy({asksForALogin, ServerScript().expectRequest().serve(body).close()});
        useProxy(proxy);
        TDownloadFileData &record =
            add(QStringLiteral("http://files.test:8080/a.bin"), QStringLiteral("asked"));
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")));
        EXPECT_EQ(OriginText(record.LoginURL()), QStringLiteral("http://files.test:8080"));
        record.ApplyLogin(QStringLiteral("ann"), QStringLiteral("secret"), true);
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_TRUE(proxy.received(1).contains(annsLogin)) << proxy.received(1).toStdString();
    }
    rules.LoadFromFile();
    ASSERT_EQ(rules.GetCount(), 1);

    struct Case
    {
        const char *url;
        bool heard;
    };
    for (const Case &c :
         {Case{"http://files.test:8080/b.bin", true}, Case{"http://customer.files.test:8080/b.bin", false},
          Case{"ftp://files.test:8080/b.bin", false}, Case{"http://files.test:8081/b.bin", false}}) {
        SCOPED_TRACE(c.url);
        ScriptedServer proxy(c.heard ? ServerScript().expectRequest().serve(body).close() : asksForALogin);
        useProxy(proxy);
        TDownloadFileData &record =
            add(QString::fromLatin1(c.url),
                QString::fromLatin1(c.url).section(u'/', 0, 2).remove(u':').remove(u'/'));
        ASSERT_TRUE(waitUntil([&] { return settled(record); }, hostChangePeerBoundMs)) << logText(record);
        ASSERT_GE(proxy.connectionCount(), 1);
        // The origin itself has it with its first request.
        EXPECT_EQ(proxy.received(0).contains(annsLogin), c.heard) << proxy.received(0).toStdString();
        if (!c.heard) {
            EXPECT_FALSE(everythingReceived(proxy).contains("Authorization"))
                << everythingReceived(proxy).toStdString();
        }
        EXPECT_EQ(record.State, c.heard ? StateDownloaded : StateError) << logText(record);
    }
}
