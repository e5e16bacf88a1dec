// Downloads started as the queue starts them (DoStart), against real servers and proxies on 127.0.0.1:
// the proxy the choice names must see the request, and no other.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestCertificates.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "transfer/DownloadFile.h"

namespace {

// Upper limit in milliseconds for one download to end; a wait returns as soon as its condition
// holds.
constexpr int downloadStartPeerBoundMs = 60000;
const QString ProxyUser = QStringLiteral("tester");
const QString ProxyPassword = QStringLiteral("proxysecret");

// Schedule does nothing here, so a download runs only because the test calls DoStart, and a state
// change can't set off another start through the list.
class DownloadStartPeerQuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override {}
};

// Squid's login helper runs as an unprivileged user when the tests run as root: the password file must
// be readable to it.
QByteArray squidLoginConfig(const QTemporaryDir &folder)
{
    // The returned configuration names a file inside the folder, so the folder must outlive the
    // squid process that reads it. The caller declares it before the server for that reason.
    const QString passwords = folder.filePath(QStringLiteral("squid-passwords"));
    QFile file(passwords);
    if (file.open(QIODevice::WriteOnly))
        file.write("tester:$1$tarvelo1$oxvu2aIbsEup117TrWTNk0\n"); // "proxysecret"
    const QFileDevice::Permissions readable =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Reading the file also takes the execute bit on its folder, because a path can't be followed
    // through a directory without it. QTemporaryDir creates its folder for the owner alone, so
    // both sets of permissions are widened.
    file.setPermissions(readable | QFileDevice::WriteOwner);
    QFile::setPermissions(folder.path(), readable | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // Squid applies the first http_access rule that matches: a request with a valid login is
    // allowed, and everything else falls through to the denial.
    return "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + passwords.toUtf8() +
           "\nauth_param basic realm tarvelo\nacl login proxy_auth REQUIRED\nhttp_access allow login\n"
           "http_access deny all\n";
}

TProxyEntry proxyEntry(quint16 port, qint32 type, const QString &user = {}, const QString &password = {})
{
    TProxyEntry entry;
    entry.Server = QStringLiteral("127.0.0.1");
    entry.Port = port;
    entry.ProxyType = type;
    entry.User = user;
    entry.Password = password;
    return entry;
}

// Until the download failed, or finished with its completion done.
bool waitForEnd(const TDownloadFileData &record)
{
    // The downloaded state alone isn't the end, since the transfer may still have completion work
    // pending. An error ends the wait at once, so a failed case doesn't use up the whole time
    // limit.
    return waitUntil(
        [&] {
            return record.State == StateError ||
                   (record.State == StateDownloaded && record.Transfer && !record.Transfer->IsCompletionPending());
        },
        downloadStartPeerBoundMs);
}

} // namespace

// The servers, proxies and lists are set up once and shared by all cases, while each case gets its
// own options, download list and folder. After each download, the lines newly added to the proxy
// logs tell which proxies carried it.
TEST(DownloadStartPeers, EachRouteReachesTheServerThroughTheChosenPeerOnly)
{
    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TrustTestAuthority trust;
    const QString saveDir = folders.root() + QStringLiteral("dl/");
    QDir().mkpath(saveDir);

    // This server must start first, because its port is written into the redirect that the plain
    // web server is configured with.
    PeerServer tlsWeb(PeerServer::Nginx);
    ASSERT_TRUE(tlsWeb.started());
    PeerOptions webOptions;
    // A request for /to-tls is answered with a redirect to the TLS server, so a single download
    // passes from http to https.
    webOptions.extraConfig = "access_log @DIR@/access.log;\nlocation = /to-tls { return 302 https://localhost:" +
                             QByteArray::number(tlsWeb.port(PeerServer::Tls)) + "/case6.bin; }";
    PeerServer web(PeerServer::Nginx, webOptions);
    ASSERT_TRUE(web.started());
    QTemporaryDir squidFiles;
    PeerOptions squidOptions;
    squidOptions.extraConfig = squidLoginConfig(squidFiles);
    PeerServer squid(PeerServer::Squid, squidOptions);
    ASSERT_TRUE(squid.started());
    PeerServer tinyproxy(PeerServer::Tinyproxy);
    ASSERT_TRUE(tinyproxy.started());
    PeerServer dante(PeerServer::Dante);
    ASSERT_TRUE(dante.started());

    TProxyList proxies(folders.dataDir() + QStringLiteral("plsh.dat"));
    // The order matters: the records take their ids from NextID one after another, and the cases
    // below refer to them by number, squid as 1, dante as 2 and tinyproxy as 3.
    for (const TProxyEntry &entry : {proxyEntry(squid.port(), 0, ProxyUser, ProxyPassword),
                                     proxyEntry(dante.port(), 3), proxyEntry(tinyproxy.port(), 1)})
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    TSitePasswordList rules(folders.dataDir() + QStringLiteral("1.SPL"));
    services.MainWindow.Proxies = &proxies;
    services.MainWindow.SiteRules = &rules;

    // What each peer logged since the last look.
    struct Watched
    {
        const char *name;
        std::function<QByteArray()> log;
        // Length of the log at the last look. The log is read whole each time, and only what lies
        // beyond this offset counts as new.
        qsizetype seen = 0;
    };
    Watched watched[] = {
        {"squid", [&] { return squid.accessLog(); }},
        {"tinyproxy", [&] { return tinyproxy.logFile(QStringLiteral("tinyproxy.log")); }},
        {"dante", [&] { return dante.logFile(QStringLiteral("danted.log")); }},
    };
    // A relayed request names the web server's port (":port", dante "host.port"); lines without it are a
    // peer's own, like the late log of its start-up probe.
    const QList<QByteArray> webPorts = {QByteArray::number(web.port()),
                                        QByteArray::number(tlsWeb.port(PeerServer::Tls))};
    const auto relayedLines = [&](const QByteArray &text) {
        QByteArray relayed;
        for (const QByteArray &line : text.split('\n')) {
            for (const QByteArray &port : webPorts) {
                // Both spellings are searched for: with a port of 8080, a line holding ":8080" or
                // ".8080" counts as relayed. Leaving the loop at the first match keeps a line that
                // names both ports from being added twice.
                if (line.contains(':' + port) || line.contains('.' + port)) {
                    relayed += line + '\n';
                    break;
                }
            }
        }
        return relayed;
    };
    // The peers that relayed a request since the last look; marker must be in what each of them logged.
    const auto peersThatSaw = [&](const QByteArray &marker) {
        QStringList saw;
        for (Watched &peer : watched) {
            const QByteArray log = peer.log();
            const QByteArray added = relayedLines(log.mid(peer.seen));
            // The offset moves on before the check for an empty result, so lines that are skipped
            // now aren't read again in the next case.
            peer.seen = log.size();
            if (added.isEmpty())
                continue;
            saw << QString::fromLatin1(peer.name);
            EXPECT_TRUE(added.contains(marker)) << peer.name << " logged:\n" << added.toStdString();
        }
        return saw;
    };
    struct Case
    {
        const char *name;
        const char *path;
        // A positive number picks that record of the proxy list, 0 leaves the choice to the
        // options and the environment, and -1 means a direct connection whatever the options say.
        qint32 proxyID;
        // May be empty, for a case that needs nothing beyond the common options.
        std::function<void(TProgrammOptions &)> setUp;
        QStringList peers;
        QByteArray marker; // what the chosen peer logs of the request
    };
    const QByteArray webPort = QByteArray::number(web.port());
    const QByteArray tlsPort = QByteArray::number(tlsWeb.port(PeerServer::Tls));
    const Case cases[] = {
        {"direct", "/case1.bin", 0, {}, {}, {}},
        {"squid from the list with its login", "/case2.bin", 1, {}, {QStringLiteral("squid")},
         "tester"},
        {"the environment's proxy", "/case3.bin", 0,
         [&](TProgrammOptions &o) {
             o.UseIEProxySettings = true;
             // The variable is set in the fake environment, not in that of the test process, and
             // is cleared again before the next case.
             system.Environment[QStringLiteral("http_proxy")] =
                 QStringLiteral("http://127.0.0.1:%1/").arg(tinyproxy.port());
         },
         {QStringLiteral("tinyproxy")}, "case3.bin"},
        {"dante with SOCKS 5", "/case4.bin", 2, {}, {QStringLiteral("dante")}, webPort},
        {"-1 direct while the options name squid", "/case5.bin", -1,
         [](TProgrammOptions &o) {
             // These options would send the request through squid if the record left the choice to
             // them. The -1 must win, so no proxy may log anything.
             o.UseHTTPProxy = true;
             o.HTTPProxyServerID = 1;
         },
         {}, {}},
        {"a redirect to https takes the https proxy", "/to-tls", 0,
         [](TProgrammOptions &o) {
             // Only the https proxy is set, so the choice has to be made again for the address the
             // redirect leads to. The TLS server's port in tinyproxy's log shows that the second
             // request went through it.
             o.UseHTTPSProxy = true;
             o.HTTPSProxyServerID = 3;
         },
         {QStringLiteral("tinyproxy")}, tlsPort},
    };
    for (int i = 1; i <= 6; ++i) {
        // The sixth document goes to the TLS server because the redirect ends at /case6.bin there;
        // the plain server holds the other five.
        const QString name = QStringLiteral("case%1.bin").arg(i);
        (i == 6 ? tlsWeb : web).writeDocument(name, PeerServer::sampleBody());
    }
    // The proxies log the readiness probe of their start a little after answering it: the count starts
    // once their logs have stopped growing.
    const auto allLogs = [&] {
        QByteArray all;
        for (Watched &peer : watched)
            all += peer.log();
        return all;
    };
    QByteArray before = allLogs();
    // A condition that is never true turns waitUntil into a plain pause of 500 ms. Two equal looks
    // in a row end the loop, and 20 looks limit it to about ten seconds.
    for (int look = 0; look < 20; ++look) {
        waitUntil([] { return false; }, 500);
        const QByteArray now = allLogs();
        if (now == before)
            break;
        before = now;
    }
    // The result is dropped on purpose: the call only moves each offset to the end of its log, so
    // that the first case starts from there.
    peersThatSaw({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TProgrammOptions options;
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        // The fake environment is shared by all cases, so a proxy variable left by an earlier one
        // would change the route of the next.
        system.Environment.clear();
        if (c.setUp)
            c.setUp(options);
        DownloadStartPeerQuietList list(&options);
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        // Taken before the pointer is moved into the list. Moving the pointer doesn't move the
        // record, so the reference stays valid.
        TDownloadFileData &record = *owned;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        record.SetURL(QStringLiteral("http://127.0.0.1:%1").arg(web.port()) + QString::fromLatin1(c.path));
        // The position in the table names the folder, from 0 to 5, so no case finds files of
        // another. This needs the loop variable to be a reference into the array.
        record.SaveDir = saveDir + QString::number(&c - cases) + u'/';
        QDir().mkpath(record.SaveDir);
        record.ProxyID = c.proxyID;

        record.DoStart();
        ASSERT_TRUE(waitForEnd(record));
        // GoogleTest evaluates the streamed text only when the assertion fails, so the download's
        // log is gathered just for that case.
        ASSERT_EQ(record.State, StateDownloaded) << [&] {
            QStringList lines;
            for (const TLogItem &item : record.LogList.Items)
                lines << item.Text;
            return lines.join(u'\n').toStdString();
        }();
        QFile done(record.FileName);
        ASSERT_TRUE(done.open(QIODevice::ReadOnly));
        EXPECT_EQ(done.readAll(), PeerServer::sampleBody());
        // For a direct case the expected list is empty, so a single relayed line in any proxy's
        // log fails it.
        EXPECT_EQ(peersThatSaw(c.marker), c.peers);
        // The transfer is released while the list and options of this case still exist; waitForEnd
        // has already made sure that no completion is pending.
        record.FreeTransferIfIdle();
    }
}

// The history the main window keeps reaches the transfer a start creates: a file of the same address and
// size downloaded before is offered, and without a yes the download takes it instead of fetching again.
TEST(DownloadStartPeers, AFileTheHistoryHoldsIsTakenInsteadOfFetchedAgain)
{
    TestFolders folders;
    FakeServices services;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    PeerServer ftp(PeerServer::Vsftpd);
    ASSERT_TRUE(ftp.started());
    // The equal size lets the history entry match, while the different bytes show afterwards
    // whether the kept file or the server's copy was used.
    const QByteArray earlier(PeerServer::sampleBody().size(), 'x'); // same size, other bytes
    const QString kept = folders.writeFile(QStringLiteral("kept/sample.bin"), earlier);
    THistoryInterface history(folders.root() + QStringLiteral("history.xml"), 100);
    // The download gets no history directly: it has to reach it through the main window's
    // services.
    services.MainWindow.History = &history;
    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 1;
    options.AntiFreezeTimerInterval = 90;
    options.UseFTPPASVMode = true;
    options.UseSearchFileInHistory = true;
    DownloadStartPeerQuietList list(&options);

    // The same document over both protocols. Each address gets its own history entry, and both
    // entries point to the same kept file.
    const QStringList urls = {QStringLiteral("http://127.0.0.1:%1/sample.bin").arg(web.port()),
                              QStringLiteral("ftp://127.0.0.1:%1/sample.bin").arg(ftp.port())};
    for (const QString &url : urls)
        history.AddItem(kept, url, QString(), earlier.size(), 45000);
    history.Flush(QByteArray(), true);

    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        // Both records stay in one list across the loop and are added by hand, so each needs its
        // own id.
        record.ID = list.NextID++;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        record.SetURL(url);
        // The record is already in the list and counted, so the folders are dl/1/ and dl/2/.
        const QString saveDir = folders.root() + QStringLiteral("dl/%1/").arg(list.Items.size());
        QDir().mkpath(saveDir);
        record.SaveDir = saveDir;
        // Calls recorded for the first address would otherwise be counted for the second, where
        // exactly one message is expected too.
        services.MainWindow.Calls.clear();

        record.DoStart();
        ASSERT_TRUE(waitForEnd(record));
        ASSERT_EQ(record.State, StateDownloaded);
        EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBoxOnce(20120")).size(), 1);
        EXPECT_EQ(record.FileName, kept);
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The kept file must still hold the earlier bytes: the download points to it but doesn't
        // write the server's content over it.
        EXPECT_EQ(file.readAll(), earlier);
        EXPECT_EQ(record.SaveDir, folders.root() + QStringLiteral("kept/"));
        // Hidden files are included, so a partial file left in the folder first chosen would be
        // noticed as well.
        EXPECT_TRUE(QDir(saveDir).isEmpty(QDir::Files | QDir::Hidden));
        record.FreeTransferIfIdle();
    }
}
