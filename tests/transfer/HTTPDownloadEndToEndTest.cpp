// Whole downloads through the real engine against real servers on 127.0.0.1: the record and the transfer
// are driven as a download is started (SetSource, Start), the timers run for real, and the completed
// partial file must hold the served bytes exactly.
#include <functional>
#include <string>
#include <tuple>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "DigestLogins.h"
#include "DownloadEnd.h"
#include "FakeServices.h"
#include "DownloadFileTestAccess.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "downloads/Mirrors.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "platform/SystemCookieStore.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "FetchDriver.h"
#include "GzipBytes.h"
#include "LargeFiles.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/NtlmMsgs.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/ShownReasons.h"
#include "transfer/SpeedLimit.h"

using namespace TransferStates;

namespace {

constexpr int httpDownloadEndToEndBoundMs = 60000;
constexpr qint64 BigFileSize = 200LL * 1024 * 1024;

class HTTPDownloadEndToEnd : public ::testing::Test
{
protected:
    HTTPDownloadEndToEnd()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 10;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        record.ID = 7;
        record.SaveDir = folders.root();
        target = folders.root() + QStringLiteral("file.bin");
    }

    // Starts a download of url as the record does: a transfer, its source (a partial file that is
    // there is resumed) and its start. A recordURL stands for the address the record began with.
    void start(const QString &url, TProxySettings *proxy = nullptr, const QString &recordURL = {})
    {
        record.SetURL(recordURL.isEmpty() ? url : recordURL);
        record.FileName = target;
        // The old transfer goes first: going, it frees the record's remote ZIP state that a new one shares.
        transfer.reset();
        transfer = std::make_unique<TDownloadHTTPFile>(&record.AsTransferOwner());
        transfer->SiteRules = &siteRules;
        transfer->SetSource(TURL(url), proxy, target, 0, {}, {}, 0, true);
        transfer->Start();
    }
    // Waits until the download completed or stopped; the most sections that ran at once.
    qint32 runToEnd(int bound = httpDownloadEndToEndBoundMs)
    {
        qint32 mostSections = 0;
        waitUntil(
            [&] {
                mostSections = qMax(mostSections, transfer->GetActiveSections());
                return transfer->GetState() == Error ||
                       (transfer->GetState() == Downloaded && !transfer->IsCompletionPending());
            },
            bound);
        return mostSections;
    }
    // The file that holds the data: the partial file, or the download's file once completion moved it there.
    QString partialPath() const
    {
        const QString partial = target + QStringLiteral(".QKF");
        return QFile::exists(partial) || record.State != StateDownloaded ? partial : record.FileName;
    }
    bool logged(const QString &text) const
    {
        return std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                           [&](const TLogItem &item) { return item.Text.contains(text); });
    }
    std::string logText() const
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << QString::number(item.Owner) + u' ' + QString::number(int(item.Kind)) + u' ' + item.Text;
        return lines.mid(qMax(0, int(lines.size()) - 60)).join(u'\n').toStdString();
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileData record{0, nullptr, &options, false};
    TSitePasswordList siteRules{folders.root() + QStringLiteral("1.SPL")};
    QString target;
    std::unique_ptr<TDownloadHTTPFile> transfer;
};

QByteArray emptyAnswer(const QByteArray &statusLine, const QByteArray &extraLines = {})
{
    return statusLine + "\r\n" + extraLines + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

const QByteArray loginWanted =
    emptyAnswer("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic realm=\"files\"\r\n");
const QByteArray annsLogin = "Authorization: Basic " + QByteArray("ann:secret").toBase64() + "\r\n";

QByteArray redirectTo(const QString &url)
{
    return emptyAnswer("HTTP/1.1 302 Found", "Location: " + url.toLatin1() + "\r\n");
}

// The line of request that begins with name, without its line break; empty when there is none.
QByteArray requestLine(const QByteArray &request, const QByteArray &name)
{
    const qsizetype at = request.indexOf("\r\n" + name);
    return at < 0 ? QByteArray() : request.mid(at + 2, request.indexOf("\r\n", at + 2) - at - 2);
}

QByteArray everythingReceived(const ScriptedServer &server)
{
    QByteArray all;
    for (int connection = 0; connection < server.connectionCount(); ++connection)
        all += server.received(connection);
    return all;
}

// --- 200 MB in ten sections ---

struct HTTPDownloadEndToEndRoute
{
    const char *name;
    bool tls;
    PeerServer::Kind proxyKind; // Nginx: no proxy
    TProxyType proxyType;
};

void PrintTo(const HTTPDownloadEndToEndRoute &route, std::ostream *out)
{
    *out << route.name;
}

class BigDownload : public HTTPDownloadEndToEnd,
                    public ::testing::WithParamInterface<HTTPDownloadEndToEndRoute>
{
};

TEST_P(BigDownload, ArrivesByteIdenticalInTenSections)
{
    const HTTPDownloadEndToEndRoute route = GetParam();
    TrustTestAuthority trust;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const QByteArray expected = writeRandomFile(web.documentRoot() + QStringLiteral("big.bin"), BigFileSize);
    std::optional<PeerServer> proxyServer;
    TProxySettings proxy;
    if (route.proxyKind != PeerServer::Nginx) {
        proxyServer.emplace(route.proxyKind);
        ASSERT_TRUE(proxyServer->started());
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = proxyServer->port();
        proxy.ProxyType = route.proxyType;
    }
    // The server's name goes in the TLS handshake: "localhost" gets its own certificate.
    const QString url =
        route.tls ? QStringLiteral("https://localhost:%1/paced/big.bin").arg(web.port(PeerServer::Tls))
                  : QStringLiteral("http://127.0.0.1:%1/paced/big.bin").arg(web.port());
    // Sections open one at a time, each after the one before received its first bytes, and every open
    // costs a connect (through a tunnel: a round trip to the proxy) and a handshake. On a loaded machine that
    // takes longer than the paced server needs to serve a whole piece, and a piece that is done before the
    // tenth section opens leaves nine. So the download is held to a trickle until ten run at once.
    qint32 limit = 1000000; // bytes per second
    SpeedLimiter().SetLimitProvider([&] {
        if (transfer && transfer->GetActiveSections() == 10)
            limit = TSpeedLimit::NoLimit;
        return limit;
    });
    const auto liftLimit = qScopeGuard([] { SpeedLimiter().SetLimitProvider({}); });
    start(url, proxyServer ? &proxy : nullptr);

    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(mostSections, 10) << logText();
    EXPECT_EQ(record.Size, BigFileSize);
    EXPECT_EQ(fileSha256(partialPath()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, BigDownload,
    ::testing::Values(HTTPDownloadEndToEndRoute{"Http", false, PeerServer::Nginx, ptHTTP},
                      HTTPDownloadEndToEndRoute{"HttpsWithServerName", true, PeerServer::Nginx, ptHTTP},
                      HTTPDownloadEndToEndRoute{"HttpProxy", false, PeerServer::Squid, ptHTTP},
                      HTTPDownloadEndToEndRoute{"ConnectTunnel", true, PeerServer::Tinyproxy, ptHTTPS},
                      HTTPDownloadEndToEndRoute{"Socks5", false, PeerServer::Microsocks, ptSOCKS5}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Interrupted downloads ---

TEST_F(HTTPDownloadEndToEnd, APausedDownloadResumesFromItsPartialFile)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const qint64 size = 60LL * 1024 * 1024;
    const QByteArray expected = writeRandomFile(web.documentRoot() + QStringLiteral("big.bin"), size);
    const QString url = QStringLiteral("http://127.0.0.1:%1/paced/big.bin").arg(web.port());
    start(url);
    ASSERT_TRUE(waitUntil([&] { return transfer->GetDownloaded() > size / 4; }, httpDownloadEndToEndBoundMs))
        << logText();

    transfer->Stop(false);
    // The list's timer frees the closed sockets of a stopped transfer, then the transfer itself.
    ASSERT_TRUE(waitUntil(
        [&] {
            transfer->FreeClosedSockets(false);
            return transfer->IsIdle();
        },
        httpDownloadEndToEndBoundMs))
        << logText();
    EXPECT_EQ(transfer->GetState(), Paused);
    const qint64 pausedAt = transfer->GetDownloaded();
    EXPECT_LT(pausedAt, size);
    transfer.reset();

    start(url);
    EXPECT_GE(transfer->GetDownloaded(), pausedAt - 10 * RollbackBytes);
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(partialPath()), expected);
}

TEST_F(HTTPDownloadEndToEnd, AKilledProcessLeavesAPartialFileThatANewOneCompletes)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const qint64 size = 100LL * 1024 * 1024;
    const QByteArray expected = writeRandomFile(web.documentRoot() + QStringLiteral("big.bin"), size);
    const QStringList arguments{QStringLiteral("--resume"), QStringLiteral("--samples"),
                                QStringLiteral("http://127.0.0.1:%1/paced/big.bin").arg(web.port()), target};

    const TKilledRun run = killThenRunAgain(arguments, target + QStringLiteral(".QKF"), size / 3, target,
                                            expected, httpDownloadEndToEndBoundMs);
    const qint64 claimed = run.Claimed;
    // What the trailer kept of the first run is not fetched again.
    const qint64 fetched = run.Fetched;
    EXPECT_GT(fetched, 0);
    const qint64 partBuffer = 512000; // the partial file's write buffer at this size
    EXPECT_LT(fetched, size - claimed + partBuffer) << "claimed " << claimed;
}

// Over TLS the body goes the buffered way and large flushes are written by the writing thread: a killed
// process still leaves a trailer that claims only bytes the file holds, and the next run fetches none of
// them again.
TEST_F(HTTPDownloadEndToEnd, AKilledProcessOverTLSLeavesAPartialFileThatANewOneCompletes)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    ASSERT_FALSE(TestCertificates::instance().folder().isEmpty())
        << TestCertificates::instance().failure().toStdString();
    const qint64 size = 100LL * 1024 * 1024;
    const QByteArray expected = writeRandomFile(web.documentRoot() + QStringLiteral("big.bin"), size);
    const QStringList arguments{
        QStringLiteral("--resume"),
        QStringLiteral("--samples"),
        QStringLiteral("--ca-file"),
        TestCertificates::instance().folder() + QStringLiteral("/ca.crt"),
        QStringLiteral("https://localhost:%1/paced/big.bin").arg(web.port(PeerServer::Tls)),
        target};

    const TKilledRun run = killThenRunAgain(arguments, target + QStringLiteral(".QKF"), size / 3, target,
                                            expected, httpDownloadEndToEndBoundMs);
    const qint64 partBuffer = 512000; // the partial file's write buffer at this size
    EXPECT_LT(run.Fetched, size - run.Claimed + partBuffer) << "claimed " << run.Claimed;
}

TEST_F(HTTPDownloadEndToEnd, TheDownloadDriverNamesTheFileInItsFolderAndStopsAtAQuestion)
{
    ScriptedServer named(ServerScript()
                             .expectRequest()
                             .write("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
                                    "filename=\"../re:port.txt\"\r\nContent-Length: 5\r\n\r\nhello")
                             .close());
    const QString folder = folders.root() + QStringLiteral("out");
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("http://127.0.0.1:%1/dl?id=1").arg(named.port()),
                            QStringLiteral("--dir"), folder});
    ASSERT_TRUE(
        waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, httpDownloadEndToEndBoundMs));
    ASSERT_EQ(fetch.exitCode(), 0) << fetch.readAllStandardError().toStdString();
    const QByteArray output = fetch.readAllStandardOutput();
    const qsizetype at = output.indexOf("path ");
    ASSERT_GE(at, 0) << output.toStdString();
    const QString path = QString::fromLocal8Bit(output.mid(at + 5, output.indexOf('\n', at) - at - 5));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
    EXPECT_FALSE(QFileInfo(path).fileName().contains(u':'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello");

    // The driver's process does not trust the test authority: the certificate is a question.
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    QProcess asked;
    asked.start(fetchTool, {QStringLiteral("https://localhost:%1/hello.txt").arg(web.port(PeerServer::Tls)),
                            QStringLiteral("--dir"), folder});
    ASSERT_TRUE(
        waitUntil([&] { return asked.state() == QProcess::NotRunning; }, httpDownloadEndToEndBoundMs));
    EXPECT_EQ(asked.exitCode(), 2) << asked.readAllStandardError().toStdString();
}

struct DriverRun
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    // The "path <file>" line's file; empty without one.
    QString path() const
    {
        const qsizetype at = output.indexOf("path ");
        return at < 0 ? QString()
                      : QString::fromLocal8Bit(output.mid(at + 5, output.indexOf('\n', at) - at - 5));
    }
};

DriverRun runDriver(const QStringList &arguments)
{
    QProcess fetch;
    fetch.start(fetchTool, arguments);
    DriverRun run;
    if (!waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, httpDownloadEndToEndBoundMs))
        return run;
    run.exitCode = fetch.exitCode();
    run.output = fetch.readAllStandardOutput();
    run.errors = fetch.readAllStandardError();
    return run;
}

QByteArray httpDownloadEndToEndFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST_F(HTTPDownloadEndToEnd, TheDownloadDriverNeverDeletesAFileItDidNotCreate)
{
    const QString folder = folders.root() + QStringLiteral("out/");
    const QString mine = folders.writeFile(QStringLiteral("out/report.txt"), "mine");
    const QByteArray hello = "Content-Length: 5\r\n\r\nhello";

    // The server names the download otherwise: the file named after the address stays as it was.
    ScriptedServer renaming(ServerScript()
                                .expectRequest()
                                .write("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
                                       "filename=\"other.txt\"\r\n" + hello)
                                .close());
    const DriverRun renamed = runDriver({QStringLiteral("--log"),
                                         QStringLiteral("http://127.0.0.1:%1/report.txt").arg(renaming.port()),
                                         QStringLiteral("--dir"), folder});
    ASSERT_EQ(renamed.exitCode, 0) << renamed.errors.toStdString();
    EXPECT_EQ(renamed.path(), folder + QStringLiteral("other.txt"));
    EXPECT_EQ(httpDownloadEndToEndFileBytes(folder + QStringLiteral("other.txt")), "hello");
    EXPECT_EQ(httpDownloadEndToEndFileBytes(mine), "mine");
    // --log prints the download's lines and its sections', each with its time.
    static const QRegularExpression timedLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\d+ \\d+ .*Start connection"),
                                              QRegularExpression::MultilineOption);
    EXPECT_TRUE(timedLine.match(QString::fromLocal8Bit(renamed.errors)).hasMatch()) << renamed.errors.toStdString();

    // The same name: the download takes a numbered one beside the user's file.
    ScriptedServer same(ServerScript().expectRequest().write("HTTP/1.1 200 OK\r\n" + hello).close());
    const DriverRun numbered =
        runDriver({QStringLiteral("http://127.0.0.1:%1/report.txt").arg(same.port()), QStringLiteral("--dir"), folder});
    ASSERT_EQ(numbered.exitCode, 0) << numbered.errors.toStdString();
    EXPECT_NE(numbered.path(), mine);
    EXPECT_EQ(QFileInfo(numbered.path()).absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(httpDownloadEndToEndFileBytes(numbered.path()), "hello");
    EXPECT_EQ(httpDownloadEndToEndFileBytes(mine), "mine");

    // A partial file is reused only with --resume, and a named target is not overwritten: both refused
    // before any connection.
    ScriptedServer untouched(ServerScript().expectRequest().write("HTTP/1.1 200 OK\r\n" + hello).close());
    const QString url = QStringLiteral("http://127.0.0.1:%1/report.txt").arg(untouched.port());
    const QString partial = folders.writeFile(QStringLiteral("out/report.txt.QKF"), "partial");
    for (const QStringList &arguments : {QStringList{url, QStringLiteral("--dir"), folder}, QStringList{url, mine}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const DriverRun refused = runDriver(arguments);
        EXPECT_EQ(refused.exitCode, 64);
        EXPECT_TRUE(refused.errors.contains("exists")) << refused.errors.toStdString();
    }
    QFile::remove(partial);
    EXPECT_EQ(runDriver({url, mine}).exitCode, 64);
    EXPECT_EQ(untouched.connectionCount(), 0);
    EXPECT_EQ(httpDownloadEndToEndFileBytes(mine), "mine");
}

// --- Logins, cookies and addresses ---

TEST_F(HTTPDownloadEndToEnd, ASiteRuleLoginGoesOnlyToTheSiteItNames)
{
    const QByteArray body = randomBody(5000);
    // Every server asks for a login once and serves the file to the next request.
    const auto asksThenServes = [&](const QList<QByteArray> &before) {
        QList<ServerScript> scripts;
        for (const QByteArray &answer : before)
            scripts << ServerScript().expectRequest().write(answer).close();
        return scripts << ServerScript().expectRequest().write(loginWanted).close()
                       << ServerScript().expectRequest().serve(body).close();
    };
    enum HTTPDownloadEndToEndRoute
    {
        RedirectElsewhere,
        RedirectWithinTheRecordsHost,
        HttpsRecordNowOnPlainHttp
    };
    for (const HTTPDownloadEndToEndRoute route :
         {RedirectElsewhere, RedirectWithinTheRecordsHost, HttpsRecordNowOnPlainHttp}) {
        SCOPED_TRACE(route);
        siteRules.Items.clear();
        ScriptedServer elsewhere(asksThenServes({}));
        const QString elsewhereURL = QStringLiteral("http://localhost:%1/file.bin").arg(elsewhere.port());
        const QByteArray firstAnswer = route == RedirectElsewhere ? redirectTo(elsewhereURL)
                                       : route == RedirectWithinTheRecordsHost
                                           ? redirectTo(QStringLiteral("/pub/file.bin"))
                                           : QByteArray();
        ScriptedServer site(asksThenServes(firstAnswer.isEmpty() ? QList<QByteArray>{} : QList{firstAnswer}));
        const QString siteHost = QStringLiteral("127.0.0.1:%1").arg(site.port());
        QString url = QStringLiteral("http://") + siteHost + QStringLiteral("/private/file.bin");
        ASSERT_TRUE(
            siteRules.AddSite(siteHost + QStringLiteral("/private"), "ann", "secret", {}, 0, 0, 1, 0));
        const bool loginDue = route == RedirectWithinTheRecordsHost;

        start(url, nullptr,
              route == HttpsRecordNowOnPlainHttp ? QString(url).replace("http:", "https:") : QString());
        runToEnd();
        // The site the rule names has it from the first request on, unless the download began on https.
        EXPECT_EQ(everythingReceived(site).contains(annsLogin), route != HttpsRecordNowOnPlainHttp)
            << everythingReceived(site).toStdString();
        EXPECT_FALSE(everythingReceived(elsewhere).contains(annsLogin))
            << everythingReceived(elsewhere).toStdString();
        EXPECT_EQ(transfer->GetState(), loginDue ? Downloaded : Error) << logText();
        transfer.reset();
    }
}

// The download's own login goes with the first request to the origin it was given for, before any server
// asks, and to a redirect target on that origin; another port of the same host is another server, which
// never hears of it, even when it asks.
TEST_F(HTTPDownloadEndToEnd, AGivenLoginGoesAtOnceOnlyToTheOriginItWasGivenFor)
{
    const QByteArray body = randomBody(5000);
    enum OriginRoute
    {
        NoRedirect,
        RedirectWithinTheOrigin,
        RedirectToAnotherPort
    };
    for (const OriginRoute route : {NoRedirect, RedirectWithinTheOrigin, RedirectToAnotherPort}) {
        SCOPED_TRACE(route);
        ScriptedServer otherPort(ServerScript().expectRequest().write(loginWanted).close());
        const QByteArray firstAnswer =
            route == RedirectWithinTheOrigin ? redirectTo(QStringLiteral("/pub/file.bin"))
            : route == RedirectToAnotherPort
                ? redirectTo(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(otherPort.port()))
                : QByteArray();
        QList<ServerScript> scripts;
        if (!firstAnswer.isEmpty())
            scripts << ServerScript().expectRequest().write(firstAnswer).close();
        if (route != RedirectToAnotherPort)
            scripts << ServerScript().expectRequest().serve(body).close();
        ScriptedServer site(scripts);

        // As the add window hands a login over.
        record.UseLogin = LoginGiven;
        record.User = QStringLiteral("ann");
        record.Password = QStringLiteral("secret");
        start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(site.port()));
        runToEnd();
        ASSERT_EQ(transfer->GetState(), route == RedirectToAnotherPort ? Error : Downloaded) << logText();
        ASSERT_EQ(site.connectionCount(), int(scripts.size()));
        for (int connection = 0; connection < int(scripts.size()); ++connection)
            EXPECT_TRUE(site.received(connection).contains(annsLogin))
                << site.received(connection).toStdString();
        EXPECT_FALSE(everythingReceived(otherPort).contains("Authorization"))
            << everythingReceived(otherPort).toStdString();
        transfer.reset();
    }
}

TEST_F(HTTPDownloadEndToEnd, AProxyGetsTheAddressWithoutLoginOrFragment)
{
    const QByteArray body = randomBody(5000);
    const struct
    {
        const char *url;
        const char *requestLine;
    } cases[] = {
        {"http://ann:secret@files.test/f.bin#part2", "GET http://files.test/f.bin HTTP/1.1\r\n"},
        {"http://ann:secret@files.test:8080/a%20b.bin?x=1#top",
         "GET http://files.test:8080/a%20b.bin?x=1 HTTP/1.1\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        record.LogList.Clear();
        ScriptedServer proxyServer(ServerScript().expectRequest().serve(body).close());
        TProxySettings proxy;
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = proxyServer.port();
        start(QString::fromLatin1(c.url), &proxy);
        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_TRUE(proxyServer.received(0).startsWith(c.requestLine))
            << proxyServer.received(0).toStdString();
        // The login goes where it goes without a proxy: in the Authorization line.
        EXPECT_TRUE(proxyServer.received(0).contains(annsLogin));
        for (const TLogItem &item : record.LogList.Items)
            EXPECT_FALSE(item.Text.contains(u"secret")) << item.Text.toStdString();
        transfer.reset();
    }
}

// A proxy's port is used as it is or not at all: one that names no port (outside 1 to 65535) ends the
// download with a reason naming it, and never reaches the port it would wrap to.
TEST_F(HTTPDownloadEndToEnd, AProxyPortOutsideThePortsIsNeverWrappedIntoOne)
{
    ScriptedServer proxyServer(ServerScript().expectRequest().serve(randomBody(5000)).close());
    const qint64 port = proxyServer.port();
    const struct
    {
        qint64 port;
        bool reached;
    } cases[] = {{port, true}, {port + 65536, false}, {port - 65536, false}};
    int connections = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        record.LogList.Clear();
        record.LastReason = {};
        TProxySettings proxy;
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = qint32(c.port);
        start(QStringLiteral("http://files.test/f.bin"), &proxy);
        runToEnd();
        EXPECT_EQ(transfer->GetState(), c.reached ? Downloaded : Error) << logText();
        connections += c.reached ? 1 : 0;
        EXPECT_EQ(proxyServer.connectionCount(), connections);
        if (!c.reached) {
            EXPECT_EQ(record.LastReason, PortOutOfRangeReason(c.port));
            EXPECT_TRUE(logged(PortOutOfRangeLogText(proxy.Host, c.port))) << logText();
        }
        transfer.reset();
        QFile::remove(target + QStringLiteral(".QKF"));
    }
}

TEST_F(HTTPDownloadEndToEnd, ABracketedIPv6HostIsReachedAtItsPort)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "this machine has no IPv6 loopback (::1): " << probe.errorString().toStdString();
    probe.close();
    PeerOptions ipv6;
    ipv6.extraConfig = "listen [::1]:@PORT@;";
    PeerServer web(PeerServer::Nginx, ipv6);
    ASSERT_TRUE(web.started());
    start(QStringLiteral("http://[::1]:%1/sample.bin").arg(web.port()));
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(partialPath()),
              QCryptographicHash::hash(PeerServer::sampleBody(), QCryptographicHash::Sha256));
    EXPECT_TRUE(logged(QStringLiteral("Start connection to [::1]:%1").arg(web.port())));
}

// The cookies the shared store holds, by host.
class HostCookieStore final : public ISystemCookieStore
{
public:
    explicit HostCookieStore(QMap<QString, QString> cookies) : cookies(std::move(cookies))
    {
        SetSystemCookieStore(this);
    }
    ~HostCookieStore() override { SetSystemCookieStore(nullptr); }
    std::optional<QString> CookiesForURL(const QString &url) override
    {
        const auto found = cookies.constFind(TURL(url).Host);
        return found == cookies.cend() ? std::nullopt : std::optional<QString>(*found);
    }

private:
    const QMap<QString, QString> cookies;
};

TEST_F(HTTPDownloadEndToEnd, CookiesGoOnlyToTheHostTheyBelongTo)
{
    options.UseCookies = true;
    const QByteArray body = randomBody(5000);
    struct Case
    {
        const char *name;
        QString extraCookies;              // the download's own, for its first host
        QMap<QString, QString> store;      // by host
        QByteArray firstCookie;            // the Cookie line the first host gets, "" for none
        QByteArray elsewhereCookie;        // the one the redirect target gets
    };
    const Case cases[] = {
        {"the download's own cookies", QStringLiteral("sid=own"), {}, "Cookie: sid=own", ""},
        {"the store's, taken anew for the new host",
         {},
         {{QStringLiteral("127.0.0.1"), QStringLiteral("a=first")},
          {QStringLiteral("localhost"), QStringLiteral("b=other")}},
         "Cookie: a=first",
         "Cookie: b=other"},
        {"the store has none for the new host",
         {},
         {{QStringLiteral("127.0.0.1"), QStringLiteral("a=first")}},
         "Cookie: a=first",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HostCookieStore store(c.store);
        record.ExtraCookies = c.extraCookies;
        ScriptedServer elsewhere(ServerScript().expectRequest().serve(body).close());
        // The first host sets a cookie of its own on the way too.
        const QByteArray location =
            "Location: http://localhost:" + QByteArray::number(elsewhere.port()) + "/file.bin\r\n";
        ScriptedServer site(ServerScript().expectRequest().write(
            emptyAnswer("HTTP/1.1 302 Found", "Set-Cookie: set=bysite; path=/\r\n" + location)));
        start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(site.port()));
        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(requestLine(site.received(0), "Cookie:"), c.firstCookie);
        EXPECT_EQ(requestLine(elsewhere.received(0), "Cookie:"), c.elsewhereCookie)
            << elsewhere.received(0).toStdString();
        EXPECT_EQ(record.ExtraCookies, c.extraCookies) << "no other host's cookies become the download's";
        transfer.reset();
    }
}

// --- Servers that misbehave ---

TEST_F(HTTPDownloadEndToEnd, AServerThatIgnoresRangesIsFetchedInOneSection)
{
    const QByteArray body = randomBody(2 * 1024 * 1024);
    const QByteArray header =
        "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n";
    // The first answer comes slowly enough for further sections to ask for ranges, which every later
    // connection answers with the whole file.
    ScriptedServer server({ServerScript()
                               .expectRequest()
                               .write(header + body.left(256 * 1024))
                               .pause(2500)
                               .write(body.mid(256 * 1024))
                               .close(),
                           ServerScript().expectRequest().serve(body, false).close()});
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_GE(server.connectionCount(), 2);
    EXPECT_EQ(record.ResumeMode, ResumeNotSupported);
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

// Accepts connections on 127.0.0.1 and leaves each untouched, its client waiting for the answer to its TLS
// handshake, until the test opens it.
class HeldTlsServer : public QTcpServer
{
public:
    HeldTlsServer() { listen(QHostAddress::LocalHost); }
    ~HeldTlsServer() override
    {
        for (size_t n = opened.size(); n < held.size(); ++n)
            ::close(int(held[n]));
    }
    int heldCount() const { return int(held.size()); }
    // Answers the next held connection's handshake; the socket then reads and writes plain text.
    QSslSocket &openNext()
    {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(TestCertificates::instance().serverConfiguration());
        socket->setSocketDescriptor(held[opened.size()]);
        socket->startServerEncryption();
        opened.push_back(std::move(socket));
        return *opened.back();
    }

protected:
    void incomingConnection(qintptr descriptor) override { held.push_back(descriptor); }

private:
    std::vector<qintptr> held;
    std::vector<std::unique_ptr<QSslSocket>> opened;
};

// The first connection reaches the second section's part before that section's connection is up (its TLS
// handshake held until then): the section leaves without a request, which would ask for a part that is
// gone, with no range, and take the whole file in answer for a server without ranges.
TEST_F(HTTPDownloadEndToEnd, ASectionWhosePartWasReachedBeforeItsConnectionWasUpSendsNothing)
{
    TrustTestAuthority trust;
    HeldTlsServer server;
    const QByteArray body = randomBody(1200000);
    options.MaxNumberSections = 2;
    start(QStringLiteral("https://127.0.0.1:%1/file.bin").arg(server.serverPort()));

    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, httpDownloadEndToEndBoundMs));
    QSslSocket &first = server.openNext();
    ASSERT_TRUE(waitUntil([&] { return first.peek(4096).contains("\r\n\r\n"); }, httpDownloadEndToEndBoundMs))
        << logText();
    first.write("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n" + body.left(100000));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 2; }, httpDownloadEndToEndBoundMs)) << logText();

    const qsizetype tail = 1000;
    first.write(body.mid(100000, body.size() - 100000 - tail));
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Start delete section [2]")); },
                          httpDownloadEndToEndBoundMs))
        << logText();
    QSslSocket &second = server.openNext();
    ASSERT_TRUE(waitUntil(
        [&] { return second.state() == QAbstractSocket::UnconnectedState || second.bytesAvailable() > 0; },
        httpDownloadEndToEndBoundMs))
        << logText();
    EXPECT_EQ(second.readAll().toStdString(), "");

    first.write(body.right(tail));
    runToEnd();
    EXPECT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_FALSE(logged(QStringLiteral("The server sends no ranges"))) << logText();
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(HTTPDownloadEndToEnd, ConnectionsRefusedWith503CapTheSections)
{
    PeerOptions capped;
    capped.extraConfig = "location /capped/ { limit_rate 2m; limit_conn perclient 2; }";
    PeerServer web(PeerServer::Nginx, capped);
    ASSERT_TRUE(web.started());
    const qint64 size = 12LL * 1024 * 1024;
    QDir().mkpath(web.documentRoot() + QStringLiteral("capped"));
    const QByteArray expected = writeRandomFile(web.documentRoot() + QStringLiteral("capped/file.bin"), size);
    start(QStringLiteral("http://127.0.0.1:%1/capped/file.bin").arg(web.port()));

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_TRUE(logged(QStringLiteral("503"))) << logText();
    EXPECT_EQ(fileSha256(partialPath()), expected);
}

TEST_F(HTTPDownloadEndToEnd, TheWatchdogRestartsASectionWhoseServerFellSilent)
{
    options.AntiFreezeTimerInterval = 6; // a check every 3.6 s
    const QByteArray body = randomBody(1024 * 1024);
    // The first connection stops sending halfway and stays open; later ones serve what they are asked.
    ScriptedServer server({ServerScript().expectRequest().serve(body, true, body.size() / 2),
                           ServerScript().expectRequest().serve(body).close()});
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(HTTPDownloadEndToEnd, RepeatedErrorsStopTheDownload)
{
    options.MaxNumberRestartAttempt = 2;
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(refusing.port()));

    runToEnd();
    EXPECT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (2) for one download reached")));
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("ShowDownloadNotice(7, 1")).size(), 1);
}

TEST_F(HTTPDownloadEndToEnd, ErrorsWhileDataFlowsAreForgiven)
{
    options.MaxNumberRestartAttempt = 2;
    options.MaxNumberSections = 1;
    const qint64 piece = 64 * 1024;
    const qint32 breaks = 6;
    const QByteArray body = randomBody((breaks + 1) * piece);
    // Every connection breaks after one piece, sent in small bits so that data are seen flowing: one
    // error each, more than the limit in all; the last one brings the rest.
    QList<ServerScript> scripts;
    for (qint32 k = 0; k <= breaks; ++k) {
        const qint64 from = k * piece;
        const QByteArray header =
            k == 0 ? "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                         QByteArray::number(body.size())
                   : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) +
                         '-' + QByteArray::number(body.size() - 1) + '/' + QByteArray::number(body.size()) +
                         "\r\nContent-Length: " + QByteArray::number(body.size() - from);
        ServerScript script;
        if (k > 0)
            script.expect("Range: bytes=" + QByteArray::number(from) + '-');
        script.expectRequest()
            .write(header + "\r\n\r\n")
            .writeInPieces(k == breaks ? body.mid(from) : body.mid(from, piece), 8 * 1024, 2)
            .close();
        scripts << script;
    }
    ScriptedServer server(scripts);
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(server.connectionCount(), breaks + 1);
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(HTTPDownloadEndToEnd, AChunkedBodyCutBeforeItsLastChunkIsFetchedAgain)
{
    const QByteArray header = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    ScriptedServer server(
        {ServerScript().expectRequest().write(header + "5\r\nhello\r\n").close(),
         ServerScript().expectRequest().write(header + "5\r\nhello\r\n5\r\nworld\r\n0\r\n\r\n").close()});
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_GE(server.connectionCount(), 2);
    EXPECT_TRUE(logged(QStringLiteral("Section uncomplete"))) << logText();
    QFile file(partialPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "helloworld");
}

TEST_F(HTTPDownloadEndToEnd, AChunkedBodyCutOnEveryTryEndsInErrorAtTheLimit)
{
    options.MaxNumberRestartAttempt = 2;
    options.AttemptPause = 1;
    // Each try starts the file again from its first byte, which must not wipe out the count of the
    // failed ones.
    ScriptedServer server(ServerScript()
                              .expectRequest()
                              .write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
                              .close());
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd(60000);
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (2) for one download reached")));
    EXPECT_LE(server.connectionCount(), 5);
}

// A server without ranges: every answer is the whole file, whatever was asked, and breaks off after
// 300 KB of 2 MB, closing (or, stalled, staying open and silent). No attempt keeps anything.
ServerScript wholeFileCutShort(bool stall)
{
    const QByteArray body = randomBody(2 * 1024 * 1024);
    ServerScript script;
    script.expectRequest().write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                 "\r\n\r\n" + body.left(300 * 1024));
    return stall ? script : script.close();
}

int requestsWithRange(const ScriptedServer &server)
{
    int count = 0;
    for (int connection = 0; connection < server.connectionCount(); ++connection)
        count += requestLine(server.received(connection), "Range:").isEmpty() ? 0 : 1;
    return count;
}

TEST_F(HTTPDownloadEndToEnd, AServerWithoutRangesThatCutsEveryAnswerEndsInErrorAtTheLimit)
{
    options.MaxNumberRestartAttempt = 3;
    options.AttemptPause = 1;
    ScriptedServer server(wholeFileCutShort(false));
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    // Four attempts with their pauses take about ten seconds.
    runToEnd(30000);
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (3) for one download reached"))) << logText();
    // The row shows the failure with its reason.
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.LastReason.TextID, ShownReasonText::ConnectionClosed);
    EXPECT_EQ(record.ResumeMode, ResumeNotSupported);
    // One further section may try a range before the server has shown it has none; nothing asks again.
    EXPECT_LE(requestsWithRange(server), 1) << logText();
    EXPECT_LE(server.connectionCount(), 6) << logText();
}

TEST_F(HTTPDownloadEndToEnd, AServerWithoutRangesThatFallsSilentInEveryAnswerEndsInErrorAtTheLimit)
{
    options.AntiFreezeTimerInterval = 6; // a check every 3.6 s
    options.MaxNumberRestartAttempt = 1;
    options.AttemptPause = 1;
    ScriptedServer server(wholeFileCutShort(true));
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    // (two hang checks and a pause) for each of the two attempts, and a margin.
    runToEnd(2 * (2 * 3600 + 2000) + 15000);
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (1) for one download reached"))) << logText();
    EXPECT_LE(requestsWithRange(server), 1) << logText();
}

TEST_F(HTTPDownloadEndToEnd, TheDownloadDriverGivesUpOnAServerWithoutRangesThatCutsEveryAnswer)
{
    ScriptedServer server(wholeFileCutShort(false));
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("--max-seconds"), QStringLiteral("60"),
                            QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()), target});
    // Its four attempts with their pauses of a second take far less.
    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(fetch.exitCode(), 1) << fetch.readAllStandardError().toStdString();
    EXPECT_LE(requestsWithRange(server), 1);
}

// --- One table of server behaviours ---

// What a server does with a range request, and what its answers say of ranges.
struct RangeHabit
{
    const char *name;
    bool honours;            // 206 with the range asked, else 200 with the whole file
    QByteArray acceptRanges; // the Accept-Ranges value; empty: none named
    bool text;               // a text/plain answer, else application/octet-stream
};

const RangeHabit rangeHabits[] = {
    {"RangesNamed", true, "bytes", false},
    {"RangesHonouredButNotNamed", true, "", false},
    {"TextRangesHonouredButNotNamed", true, "", true},
    {"RangesIgnoredAndNotNamed", false, "", false},
    {"TextRangesIgnoredAndNotNamed", false, "", true},
    {"RangesIgnoredButPromised", false, "bytes", false},
    {"AcceptRangesNone", false, "none", false},
};

enum class AnswerFault
{
    CutEvery,   // every answer breaks off, closing
    StallEvery, // every answer falls silent, the connection left open
    CutOnce,    // the first answer breaks off, every later one is whole
};

using ServerBehaviour = std::tuple<RangeHabit, AnswerFault, int>; // and the sections allowed

void PrintTo(const RangeHabit &habit, std::ostream *out)
{
    *out << habit.name;
}

constexpr qint64 behaviourBodySize = 1200 * 1000;
constexpr qint64 behaviourCutAfter = 500 * 1000;
constexpr int behaviourBoundMs = 60000;

QList<ServerScript> behaviourScripts(const RangeHabit &habit, AnswerFault fault, const QByteArray &body)
{
    const ServedBody whole{.body = body,
                           .honourRange = habit.honours,
                           .acceptRanges = habit.acceptRanges,
                           .contentType = habit.text ? "text/plain" : "application/octet-stream",
                           .stopAfter = -1};
    ServedBody cut = whole;
    cut.stopAfter = behaviourCutAfter;
    const ServerScript cutting = ServerScript().expectRequest().serve(cut).close();
    switch (fault) {
    case AnswerFault::CutEvery:
        return {cutting};
    case AnswerFault::StallEvery:
        return {ServerScript().expectRequest().serve(cut)};
    case AnswerFault::CutOnce:
        break;
    }
    return {cutting, ServerScript().expectRequest().serve(whole).close()};
}

// The download completes when the server resumes, or when an attempt brings the whole file.
bool behaviourCompletes(const RangeHabit &habit, AnswerFault fault)
{
    return habit.honours || fault == AnswerFault::CutOnce;
}

std::string behaviourName(const ::testing::TestParamInfo<ServerBehaviour> &info)
{
    const auto &[habit, fault, sections] = info.param;
    const char *faults[] = {"CutEvery", "StallEvery", "CutOnce"};
    return std::string(habit.name) + faults[int(fault)] + "In" + std::to_string(sections) + "Sections";
}

const auto serverBehaviours =
    ::testing::Combine(::testing::ValuesIn(rangeHabits),
                       ::testing::Values(AnswerFault::CutEvery, AnswerFault::StallEvery, AnswerFault::CutOnce),
                       ::testing::Values(1, 10));

class ServerBehaviours : public HTTPDownloadEndToEnd, public ::testing::WithParamInterface<ServerBehaviour>
{
};

// Each ends in the exact file, or in Error after the set attempts with the reason of the last failure
// in the row; a server that once answered a range with the whole file is not asked for a range again.
TEST_P(ServerBehaviours, EndInTheExactFileOrInErrorAtTheLimit)
{
    const auto &[habit, fault, sections] = GetParam();
    options.MaxNumberSections = sections;
    options.MinSectionSize = 100000;
    options.MaxNumberRestartAttempt = 2;
    options.AntiFreezeTimerInterval = 2;
    const QByteArray body = randomBody(behaviourBodySize);
    ScriptedServer server(behaviourScripts(habit, fault, body));
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd(behaviourBoundMs);
    if (behaviourCompletes(habit, fault)) {
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        EXPECT_EQ(record.ResumeMode, habit.honours ? ResumeSupported : ResumeNotSupported) << logText();
        return;
    }
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (2) for one download reached"))) << logText();
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.LastReason.TextID, fault == AnswerFault::StallEvery ? ShownReasonText::NoDataFor
                                                                          : ShownReasonText::ConnectionClosed)
        << logText();
    EXPECT_EQ(record.ResumeMode, ResumeNotSupported);
    // Sections that opened before the server showed it has no ranges may each have asked for one.
    EXPECT_LE(requestsWithRange(server), sections) << logText();
    EXPECT_LE(server.connectionCount(), 3 + sections) << logText();
}

INSTANTIATE_TEST_SUITE_P(Table, ServerBehaviours, serverBehaviours, behaviourName);

class ServerBehavioursThroughTheDriver : public HTTPDownloadEndToEnd,
                                         public ::testing::WithParamInterface<ServerBehaviour>
{
};

// The same table through the command-line driver, which allows four attempts.
TEST_P(ServerBehavioursThroughTheDriver, EndInTheExactFileOrInAnErrorExit)
{
    const auto &[habit, fault, sections] = GetParam();
    const QByteArray body = randomBody(behaviourBodySize);
    ScriptedServer server(behaviourScripts(habit, fault, body));
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("--sections"), QString::number(sections), QStringLiteral("--hang-seconds"),
                            QStringLiteral("2"), QStringLiteral("--max-seconds"), QStringLiteral("50"),
                            QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()), target});

    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, behaviourBoundMs));
    const std::string errors = fetch.readAllStandardError().toStdString();
    if (behaviourCompletes(habit, fault)) {
        ASSERT_EQ(fetch.exitCode(), 0) << errors;
        EXPECT_EQ(fileSha256(target), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        return;
    }
    EXPECT_EQ(fetch.exitCode(), 1) << errors;
    EXPECT_LE(requestsWithRange(server), sections);
    EXPECT_LE(server.connectionCount(), 4 + sections);
}

INSTANTIATE_TEST_SUITE_P(Table, ServerBehavioursThroughTheDriver, serverBehaviours, behaviourName);

// --- One table of answer framings ---

// Where an answer's body ends, said in ways that can or cannot be read as one length.
struct FramingRow
{
    const char *name;
    ServedFraming framing;
    qint32 failure; // the reason of every failed attempt; 0: the download ends in the exact file
};

void PrintTo(const FramingRow &row, std::ostream *out)
{
    *out << row.name;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray contentOf(const ServedSpan &span, const QByteArray &body)
{
    return body.mid(span.from, span.to - span.from + 1);
}

QByteArray rangeLineOf(const ServedSpan &span, qint64 size)
{
    return span.partial ? "Content-Range: bytes " + number(span.from) + '-' + number(span.to) + '/' +
                              number(size) + "\r\n"
                        : QByteArray();
}

// The span with its Content-Range, the lengths as lines, and the bytes.
ServedFraming withLengths(std::function<QByteArray(qint64 length)> lengths)
{
    return [lengths](const ServedSpan &span, const QByteArray &body) {
        const QByteArray content = contentOf(span, body);
        return rangeLineOf(span, body.size()) + lengths(content.size()) + "\r\n" + content;
    };
}

// A whole-file answer in chunks of 64 KiB, the size lines padded to width; a range answer as usual.
ServedFraming inChunks(const QByteArray &lines, int width = 0)
{
    return [lines, width](const ServedSpan &span, const QByteArray &body) {
        if (span.partial)
            return StandardFraming(span, body);
        QByteArray framed = lines + "\r\n";
        for (qsizetype at = 0; at < body.size(); at += 65536) {
            const QByteArray chunk = body.mid(at, 65536);
            framed +=
                QByteArray::number(chunk.size(), 16).rightJustified(width, '0') + "\r\n" + chunk + "\r\n";
        }
        return framed + "0\r\n\r\n";
    };
}

// A range answer whose Content-Range and bytes are of another span; a whole-file answer as usual.
ServedFraming rangeInstead(std::function<ServedSpan(const ServedSpan &asked, qint64 size)> served)
{
    return [served](const ServedSpan &asked, const QByteArray &body) {
        return StandardFraming(asked.partial ? served(asked, body.size()) : asked, body);
    };
}

const FramingRow framingRows[] = {
    {"TwoLengthsTheFirstSmaller", withLengths([](qint64 n) {
         return "Content-Length: " + number(n - 1000) + "\r\nContent-Length: " + number(n) + "\r\n";
     }),
     ShownReasonText::AnswerNotUnderstood},
    {"TwoLengthsTheFirstLarger", withLengths([](qint64 n) {
         return "Content-Length: " + number(n + 1000) + "\r\nContent-Length: " + number(n) + "\r\n";
     }),
     ShownReasonText::AnswerNotUnderstood},
    {"OneLengthTwice", withLengths([](qint64 n) {
         return "Content-Length: " + number(n) + "\r\nContent-Length: " + number(n) + "\r\n";
     }),
     0},
    {"OneLengthListedTwice",
     withLengths([](qint64 n) { return "Content-Length: " + number(n) + ", " + number(n) + "\r\n"; }), 0},
    {"SignedLength", withLengths([](qint64 n) { return "Content-Length: +" + number(n) + "\r\n"; }),
     ShownReasonText::AnswerNotUnderstood},
    {"BlankInsideTheLength",
     withLengths([](qint64 n) { return "Content-Length: " + number(n).insert(1, ' ') + "\r\n"; }),
     ShownReasonText::AnswerNotUnderstood},
    {"LengthPast63Bits",
     withLengths([](qint64) { return QByteArray("Content-Length: 9223372036854775808\r\n"); }),
     ShownReasonText::AnswerNotUnderstood},
    {"LengthBesideChunks", inChunks("Transfer-Encoding: chunked\r\nContent-Length: 1000\r\n"), 0},
    {"ChunkedWithoutABlankAfterTheColon", inChunks("Transfer-Encoding:chunked\r\n"), 0},
    {"ChunkSizesWithLeadingZeros", inChunks("Transfer-Encoding: chunked\r\n", 20), 0},
    {"ChunkSizePast63Bits",
     [](const ServedSpan &span, const QByteArray &body) {
         return span.partial
                    ? StandardFraming(span, body)
                    : "Transfer-Encoding: chunked\r\n\r\n8000000000000000\r\n" + body + "\r\n0\r\n\r\n";
     },
     ShownReasonText::DataDamaged},
    {"RangeAndLengthDisagree",
     [](const ServedSpan &span, const QByteArray &body) {
         if (!span.partial)
             return StandardFraming(span, body);
         const QByteArray content = contentOf(span, body);
         return rangeLineOf(span, body.size()) + "Content-Length: " + number(content.size() - 1000) +
                "\r\n\r\n" + content;
     },
     ShownReasonText::AnswerNotUnderstood},
    {"RangeStartingLaterThanAsked", rangeInstead([](const ServedSpan &asked, qint64) {
         return ServedSpan{asked.from + 1000, asked.to, true};
     }),
     ShownReasonText::AnswerNotUnderstood},
    {"RangeOfAsManyBytesFromTheStart", rangeInstead([](const ServedSpan &asked, qint64) {
         return ServedSpan{0, asked.to - asked.from, true};
     }),
     ShownReasonText::AnswerNotUnderstood},
    {"WholeFileAsARange", rangeInstead([](const ServedSpan &, qint64 size) {
         return ServedSpan{0, size - 1, true};
     }),
     0},
};

using FramingCase = std::tuple<FramingRow, int>; // and the sections allowed

// The log line of a failed attempt's reason.
QString failureLine(const FramingRow &row)
{
    return row.failure == ShownReasonText::DataDamaged ? QStringLiteral("Invalid chunked transfer coding")
                                                       : QStringLiteral("Answer not taken: ");
}

std::string framingName(const ::testing::TestParamInfo<FramingCase> &info)
{
    const auto &[row, sections] = info.param;
    return std::string(row.name) + "In" + std::to_string(sections) + "Sections";
}

// The first answer breaks off, so that with one section too the rest is asked for as a range.
QList<ServerScript> framingScripts(const FramingRow &row, const QByteArray &body)
{
    const ServedBody served{
        .body = body, .contentType = "application/octet-stream", .framing = row.framing, .stopAfter = -1};
    ServedBody cut = served;
    cut.stopAfter = behaviourCutAfter;
    return {ServerScript().expectRequest().serve(cut).close(),
            ServerScript().expectRequest().serve(served).close()};
}

class AnswerFramings : public HTTPDownloadEndToEnd, public ::testing::WithParamInterface<FramingCase>
{
};

// Each ends in the exact file, or in Error at the limit with the reason of the failed attempts in the row
// and nothing written as if the answer had been read.
TEST_P(AnswerFramings, EndInTheExactFileOrInErrorAtTheLimit)
{
    const auto &[row, sections] = GetParam();
    options.MaxNumberSections = sections;
    options.MinSectionSize = 100000;
    options.MaxNumberRestartAttempt = 2;
    const QByteArray body = randomBody(behaviourBodySize);
    ScriptedServer server(framingScripts(row, body));
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    runToEnd(behaviourBoundMs);
    if (row.failure == 0) {
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        return;
    }
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (2) for one download reached"))) << logText();
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.LastReason.TextID, row.failure) << logText();
    EXPECT_TRUE(logged(failureLine(row))) << logText();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_LE(server.connectionCount(), 3 + sections) << logText();
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerFramings,
                         ::testing::Combine(::testing::ValuesIn(framingRows), ::testing::Values(1, 10)),
                         framingName);

class AnswerFramingsThroughTheDriver : public HTTPDownloadEndToEnd,
                                       public ::testing::WithParamInterface<FramingCase>
{
};

// The same table through the command-line driver: the exact file, or an error exit after its four
// attempts with the reason in its log.
TEST_P(AnswerFramingsThroughTheDriver, EndInTheExactFileOrInAnErrorExit)
{
    const auto &[row, sections] = GetParam();
    const QByteArray body = randomBody(behaviourBodySize);
    ScriptedServer server(framingScripts(row, body));
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("--log"), QStringLiteral("--sections"), QString::number(sections),
                            QStringLiteral("--max-seconds"), QStringLiteral("50"),
                            QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()), target});

    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, behaviourBoundMs));
    const QString errors = QString::fromUtf8(fetch.readAllStandardError());
    if (row.failure == 0) {
        ASSERT_EQ(fetch.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(fileSha256(target), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        return;
    }
    EXPECT_EQ(fetch.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(failureLine(row))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Maximum number of errors (3) for one download reached")))
        << errors.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_LE(server.connectionCount(), 4 + sections);
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerFramingsThroughTheDriver,
                         ::testing::Combine(::testing::ValuesIn(framingRows), ::testing::Values(1, 10)),
                         framingName);

// Two lengths, the first the smaller, and the whole file after them: no run takes the file at either.
TEST_F(HTTPDownloadEndToEnd, TheDriverFailsEveryAnswerWhoseTwoLengthsDisagree)
{
    const QByteArray body = randomBody(100000);
    ScriptedServer server(
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 200 OK\r\nContent-Length: 60000\r\nContent-Length: 100000\r\n\r\n" + body)
            .close());
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("--log"), QStringLiteral("--max-seconds"), QStringLiteral("50"),
                            QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()), target});

    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, behaviourBoundMs));
    const QString errors = QString::fromUtf8(fetch.readAllStandardError());
    EXPECT_EQ(fetch.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(
        errors.contains(QStringLiteral("Answer not taken: Content-Length values differ: 60000, 100000")))
        << errors.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(server.connectionCount(), 4);
}

// A server that refuses connections for a while: each try of the download costs one attempt, however
// many sections broke off.
TEST_F(HTTPDownloadEndToEnd, AServerDownForAWhileCostsOneAttemptPerTryHoweverManySections)
{
    options.MaxNumberRestartAttempt = 8;
    options.MinSectionSize = 100000;
    for (const qint32 sections : {1, 10}) {
        SCOPED_TRACE(sections);
        options.MaxNumberSections = sections;
        record.LogList.Items.clear();
        const QByteArray body = randomBody(3 * 1000 * 1000);
        ScriptedServer server(ServerScript().expectRequest().serve(body).close());
        // Held to a trickle until every section is open and the server has come back.
        bool held = true;
        SpeedLimiter().SetLimitProvider([&] { return held ? 300000 : TSpeedLimit::NoLimit; });
        const auto liftLimit = qScopeGuard([] { SpeedLimiter().SetLimitProvider({}); });
        start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));
        const qint32 open = qMin(sections, 5);
        ASSERT_TRUE(waitUntil([&] { return transfer->GetActiveSections() >= open; }, 20000)) << logText();
        // Three seconds down: three or four tries, at the pause of 0 s (one second) between them.
        server.refuseFor(3000);
        ASSERT_TRUE(waitUntil([&] { return server.listening(); }, 10000));
        held = false;

        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        transfer.reset();
        QFile::remove(partialPath());
    }
}

// Down for longer than the attempts last: the download ends in Error at the limit with the refusal as its
// reason, having tried as often as allowed and not once per section.
TEST_F(HTTPDownloadEndToEnd, AServerDownLongerThanTheAttemptsLastEndsInErrorAtTheLimit)
{
    options.MaxNumberRestartAttempt = 3;
    options.MinSectionSize = 100000;
    for (const qint32 sections : {1, 10}) {
        SCOPED_TRACE(sections);
        options.MaxNumberSections = sections;
        record.LogList.Items.clear();
        // Each answer falls silent part way, so that every section is still open when the server goes down.
        ServerScript stalling;
        stalling.expectRequest().serve({.body = randomBody(3 * 1000 * 1000), .contentType = {}, .stopAfter = 200 * 1000});
        ScriptedServer server(stalling);
        start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));
        const qint32 open = qMin(sections, 5);
        const auto servedOpenSections = [&] {
            for (int connection = 0; connection < open; ++connection) {
                if (!server.scriptDone(connection))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(waitUntil(servedOpenSections, 20000)) << logText();
        const int connectionsBefore = server.connectionCount();
        server.refuseFor(120000);

        runToEnd(60000);
        ASSERT_EQ(transfer->GetState(), Error) << logText();
        EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (3) for one download reached"))) << logText();
        EXPECT_EQ(record.State, StateError);
        EXPECT_EQ(record.LastReason.TextID, ShownReasonText::ConnectionRefused) << logText();
        EXPECT_EQ(server.connectionCount(), connectionsBefore);
        EXPECT_FALSE(server.listening());
        const auto firstSectionRefused = std::count_if(
            record.LogList.Items.begin(), record.LogList.Items.end(), [](const TLogItem &item) {
                return item.Text.contains(QStringLiteral("[1]")) && item.Text.contains(QStringLiteral("refused"));
            });
        // The cut when the server went down is the first failure; each refused try is one more.
        EXPECT_EQ(firstSectionRefused, options.MaxNumberRestartAttempt) << logText();
        transfer.reset();
        QFile::remove(partialPath());
    }
}

TEST_F(HTTPDownloadEndToEnd, AServerGivenNameLeavesAnotherDownloadsPartialFileAlone)
{
    const QByteArray victim = randomBody(4096);
    const QString victimPath = folders.root() + QStringLiteral("victim.iso.QKF");
    QFile victimFile(victimPath);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write(victim);
    victimFile.close();
    ScriptedServer server(
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"victim.iso\"\r\n"
                   "Content-Length: 5\r\n\r\nhello")
            .close());
    const QString url = QStringLiteral("http://127.0.0.1:%1/dl").arg(server.port());
    // A new download: the name comes from the answer.
    record.SetURL(url);
    transfer = std::make_unique<TDownloadHTTPFile>(&record.AsTransferOwner());
    transfer->SetSource(TURL(url), nullptr, record.GetTargetPath(), 0, {}, {}, 0, true);
    transfer->Start();

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    QFile kept(victimPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), victim);
    EXPECT_EQ(record.FileName, folders.root() + QStringLiteral("victim[1].iso"));
    QFile own(record.FileName);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "hello");
}

TEST_F(HTTPDownloadEndToEnd, BufferedDataStayBoundedWhileTheSpaceIsReserved)
{
    constexpr qint64 bound = qint64(32) << 20;
    options.UseReserveDiskSpace = true;
    options.MaxNumberSections = 1;
    const QByteArray body = randomBody(96 * 1024 * 1024);
    ScriptedServer server(ServerScript().expectRequest().serve(body).close());
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));
    // A reservation that lasts until the test ends it, as zero-filling a slow stick would.
    bool reserving = false;
    TDownloadFileTestAccess::PartialFile(*transfer).AllocationStarter = [&](TPartialFile &,
                                                                            const QString &path, qint64) {
        QFile(path).open(QIODevice::WriteOnly);
        reserving = true;
    };
    qint64 most = 0;
    const auto trackBuffered = [&] {
        qint64 buffered = 0;
        for (qint32 i = 0; i < PartCount; ++i)
            buffered += transfer->BufferAt(i).Data.size();
        most = qMax(most, buffered);
    };

    ASSERT_TRUE(waitUntil(
        [&] {
            trackBuffered();
            return reserving && SpeedLimiter().IsHoldingReads();
        },
        httpDownloadEndToEndBoundMs))
        << logText();
    waitUntil([&] { return trackBuffered(), false; }, 1500);
    EXPECT_GE(most, bound);
    EXPECT_LT(most, bound + (1 << 20));

    TDownloadFileTestAccess::PartialFile(*transfer).AllocationDone();
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(HTTPDownloadEndToEnd, AnAnswerThatEndsShortOfItsPartDoesNotWaitForTheWatchdog)
{
    options.MaxNumberSections = 1;
    const QByteArray body = randomBody(300000);
    struct Case
    {
        const char *name;
        QByteArray firstAnswer; // on a connection that then stays open and silent
        QByteArray expected;
    };
    const Case cases[] = {
        {"an empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        {"a range shorter than asked",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99999/300000\r\nContent-Length: "
         "100000\r\n\r\n" +
             body.left(100000),
         body},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        record.LogList.Items.clear();
        LogCapture warnings;
        ScriptedServer server({ServerScript().expectRequest().write(c.firstAnswer),
                               ServerScript().expectRequest().serve(body).close()});
        start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));
        // Far less than a hang period (9 s here).
        runToEnd(5000);
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(partialPath()),
                  QCryptographicHash::hash(c.expected, QCryptographicHash::Sha256));
        // The answer's end is no error, and the socket is never read once closed.
        EXPECT_FALSE(logged(QStringLiteral("Header not recognized"))) << logText();
        EXPECT_FALSE(warnings.contains(QStringLiteral("device not open")))
            << warnings.Messages.join(u'\n').toStdString();
        transfer.reset();
        QFile::remove(partialPath());
    }
}

TEST_F(HTTPDownloadEndToEnd, TheGzipProbesShortAnswerGoesOnAtOnce)
{
    options.MaxNumberSections = 1;
    const QByteArray plain = randomBody(200000).toHex();
    const QByteArray packed = gzipped(plain);
    const QByteArray size = QByteArray::number(packed.size());
    // A compressed whole file makes the download ask again for two bytes, which come on a connection
    // that then stays open; the rest comes as asked.
    ScriptedServer server(
        {ServerScript().expectRequest().write("HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Encoding: "
                                              "gzip\r\nContent-Length: " +
                                              size + "\r\n\r\n"),
         ServerScript()
             .expect("Range: bytes=0-1\r\n")
             .expectRequest()
             .write("HTTP/1.1 206 Partial Content\r\nContent-Encoding: gzip\r\nContent-Range: bytes 0-1/" +
                    size + "\r\nContent-Length: 2\r\n\r\n" + packed.left(2)),
         ServerScript().expectRequest().serve(packed).close()});
    start(QStringLiteral("http://127.0.0.1:%1/file.txt").arg(server.port()));

    runToEnd(5000); // far less than a hang period (9 s here)
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(plain, QCryptographicHash::Sha256));
}

TEST_F(HTTPDownloadEndToEnd, AServerThatFallsSilentAfterEveryHeaderEndsInError)
{
    options.AntiFreezeTimerInterval = 6; // a check every 3.6 s
    options.MaxNumberRestartAttempt = 2;
    options.AttemptPause = 1;
    const QByteArray body = randomBody(64 * 1024);
    ScriptedServer server(ServerScript().expectRequest().serve(body, true, 0));
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));

    // (two hang checks and a pause) for each of the three attempts, and a margin.
    runToEnd(3 * (2 * 3600 + 1000) + 15000);
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Maximum number of errors (2) for one download reached")));
    EXPECT_LE(server.connectionCount(), 8);
}

TEST_F(HTTPDownloadEndToEnd, AServerGivenNameThatAnotherListedDownloadWritesIsNumbered)
{
    TDownloadFileList list(&options);
    const auto add = [&](const QString &url) -> TDownloadFileData & {
        TNewDownload args;
        args.URL = url;
        args.SaveDir = folders.root();
        args.AddPaused = true;
        list.AddDownload(args);
        return *list.FindDuplicate(url, QString());
    };
    // Another download writes "victim.iso"; its partial file is not made yet.
    TDownloadFileData &victim = add(QStringLiteral("http://127.0.0.1:1/victim.iso"));
    victim.SetFileName(folders.root() + QStringLiteral("victim.iso"));
    victim.DownloadedSize = 4096;
    ScriptedServer server(
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"victim.iso\"\r\n"
                   "Content-Length: 5\r\n\r\nhello")
            .close());
    const QString url = QStringLiteral("http://127.0.0.1:%1/dl").arg(server.port());
    TDownloadFileData &own = add(url);
    transfer = std::make_unique<TDownloadHTTPFile>(&own.AsTransferOwner());
    // As a started download: the record knows its transfer (the list must not free it).
    own.Transfer = transfer.get();
    const auto forget = qScopeGuard([&] { own.Transfer = nullptr; });
    transfer->SetSource(TURL(url), nullptr, own.GetTargetPath(), 0, {}, {}, 0, true);
    transfer->Start();

    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded);
    EXPECT_EQ(own.FileName, folders.root() + QStringLiteral("victim[1].iso"));
    EXPECT_EQ(transfer->GetPartialPath(), own.FileName + QStringLiteral(".QKF"));
    EXPECT_FALSE(QFile::exists(folders.root() + QStringLiteral("victim.iso.QKF")));
    transfer.reset();
}

TEST_F(HTTPDownloadEndToEnd, TheTransferWithdrawsItsSectionsDeferredReads)
{
    const QByteArray body = randomBody(64 * 1024);
    ScriptedServer server(ServerScript().expectRequest().serve(body));
    qint32 limit = 1000; // bytes per second, with the budget drawn far ahead
    SpeedLimiter().SetLimitProvider([&] { return limit; });
    SpeedLimiter().NoteBytesRead(100000);
    start(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port()));
    const bool held = waitUntil([] { return SpeedLimiter().IsHoldingReads(); }, httpDownloadEndToEndBoundMs);
    // What the transfer's destructor does: every read of its sections goes under its one identity.
    SpeedLimiter().CancelReadsOf(static_cast<const TDownloadFile *>(transfer.get()));
    const bool withdrawn = !SpeedLimiter().IsHoldingReads();
    limit = TSpeedLimit::NoLimit;
    transfer.reset();
    SpeedLimiter().SetLimitProvider({});
    ASSERT_TRUE(held) << logText();
    EXPECT_TRUE(withdrawn);
}

// --- Authentication ---

// A challenge message whose server challenge is 0123456789abcdef.
const QByteArray ntlmChallenge = (QByteArray("NTLMSSP\0", 8) + QByteArray::fromHex("02000000"
                                                                                   "0000000030000000"
                                                                                   "01028100"
                                                                                   "0123456789abcdef"
                                                                                   "0000000000000000"))
                                     .toBase64();

TEST_F(HTTPDownloadEndToEnd, AnNTLMServerGetsBothStepsOnOneConnectionAndARefusalAsksForTheLogin)
{
    services.MainWindow.LogonUser = QStringLiteral("kim");
    services.MainWindow.LogonDomain = QStringLiteral("office");
    ScriptedServer server({
        // The server closes after naming NTLM: the negotiate message goes on a new connection.
        ServerScript()
            .expectRequest()
            .write(emptyAnswer("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: NTLM\r\n"))
            .close(),
        // The challenge's page comes after a pause: it must not be taken for the next answer.
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM " + ntlmChallenge +
                   "\r\nContent-Length: 12\r\n\r\n")
            .pause(100)
            .write("<p>Who?</p>")
            .write("\n")
            .expectRequest()
            .write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"),
    });
    start(QStringLiteral("http://ann:secret@127.0.0.1:%1/file.bin").arg(server.port()));
    runToEnd();

    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("Authorization failed")));
    EXPECT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")));
    ASSERT_EQ(server.connectionCount(), 2);
    const QByteArray exchange = server.received(1);
    const qsizetype secondRequest = exchange.indexOf("\r\n\r\n") + 4;
    EXPECT_EQ(requestLine(exchange.left(secondRequest), "Authorization:"),
              "Authorization: NTLM " +
                  TNTLM::BuildNegotiate(QStringLiteral("kim"), QStringLiteral("office"), false).toLatin1());
    EXPECT_EQ(requestLine(exchange.left(secondRequest), "Connection:"), "Connection: Keep-Alive");
    EXPECT_EQ(requestLine(exchange.mid(secondRequest), "Authorization:"),
              "Authorization: NTLM " +
                  TNTLM::BuildAuthenticate(QStringLiteral("office"), QStringLiteral("kim"),
                                           QStringLiteral("ann"), QStringLiteral("secret"),
                                           QByteArray::fromHex("0123456789abcdef"), false)
                      .toLatin1());
    EXPECT_FALSE(exchange.contains("Basic")) << "no Basic line while the exchange runs";
}

TEST_F(HTTPDownloadEndToEnd, AnNTLMAnswerWithoutItsChallengeEndsTheExchange)
{
    ScriptedServer server({
        ServerScript()
            .expectRequest()
            .write(emptyAnswer("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: NTLM\r\n"))
            .close(),
        ServerScript().expectRequest().write(loginWanted).close(),
    });
    start(QStringLiteral("http://ann:secret@127.0.0.1:%1/file.bin").arg(server.port()));
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_TRUE(logged(QStringLiteral("NTLM-Authorization failed")));
    EXPECT_EQ(server.connectionCount(), 2);
}

// A login page in chunks with an extension and a trailer.
const QByteArray chunkedPage = "7;lang=\"en\"\r\n<html>\n\r\nE\r\n<p>Who?</p>\n</\r\n5\r\nhtml>\r\n"
                               "0\r\nX-Page: login\r\n\r\n";

// A 401, or a 407 for a proxy, on a connection that stays open, whose body is chunkedPage.
QByteArray chunkedRefusal(bool proxy, const QByteArray &authenticate)
{
    return (proxy ? "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                  : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: ") +
           authenticate + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedPage;
}

// The whole NTLM exchange on one connection, each refusal written in pieces of pieceSize bytes (0: at once);
// a tunnel opens after it.
ServerScript ntlmExchange(bool proxy, int pieceSize, const QByteArray &body, bool tunnel = false)
{
    ServerScript script;
    for (const QByteArray &authenticate : {QByteArray("NTLM"), "NTLM " + ntlmChallenge}) {
        script.expectRequest();
        if (pieceSize > 0)
            script.writeInPieces(chunkedRefusal(proxy, authenticate), pieceSize, 2);
        else
            script.write(chunkedRefusal(proxy, authenticate));
    }
    if (tunnel)
        script.expectRequest().write("HTTP/1.1 200 Connection established\r\n\r\n");
    return script.expectRequest().serve(body);
}

// The body of a refusal must be read past by its framing before the next request goes on the same
// connection; a body whose end cannot be told costs that connection, never a wait for the watchdog.
TEST_F(HTTPDownloadEndToEnd, RefusalsWithChunkedBodiesOnAnOpenConnection)
{
    options.AntiFreezeTimerInterval = 6; // a hang ends the download in seconds
    services.MainWindow.LogonUser = QStringLiteral("kim");
    services.MainWindow.LogonDomain = QStringLiteral("office");
    const QByteArray body = randomBody(5000);
    const QByteArray negotiate =
        "Authorization: NTLM " +
        TNTLM::BuildNegotiate(QStringLiteral("kim"), QStringLiteral("office"), false).toLatin1() + "\r\n";
    const QByteArray authenticate =
        "Authorization: NTLM " +
        TNTLM::BuildAuthenticate(QStringLiteral("office"), QStringLiteral("kim"), QStringLiteral("ann"),
                                 QStringLiteral("secret"), QByteArray::fromHex("0123456789abcdef"), false)
            .toLatin1() +
        "\r\n";
    const QByteArray ntlmStart =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n";

    struct Case
    {
        const char *name;
        QList<ServerScript> scripts;
        std::optional<TProxyType> proxyType; // none: straight to the server
        int connections;
        QList<QByteArray> sentInOrder; // on the last connection
    };
    const Case cases[] = {
        {"server, odd pieces", {ntlmExchange(false, 3, body)}, std::nullopt, 1, {negotiate, authenticate}},
        {"server, whole answers", {ntlmExchange(false, 0, body)}, std::nullopt, 1, {negotiate, authenticate}},
        {"proxy, byte by byte", {ntlmExchange(true, 1, body)}, ptHTTP, 1, {negotiate, authenticate}},
        {"proxy tunnel", {ntlmExchange(true, 5, body, true)}, ptHTTPS, 1, {negotiate, authenticate}},
        {"broken chunk framing",
         {ServerScript().expectRequest().write(
              "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nTransfer-Encoding: chunked\r\n\r\n"
              "zz\r\n"),
          ServerScript()
              .expectRequest()
              .write(chunkedRefusal(false, "NTLM " + ntlmChallenge))
              .expectRequest()
              .serve(body)},
         std::nullopt,
         2,
         {negotiate, authenticate}},
        {"peer closes inside the challenge's body",
         {ServerScript()
              .expectRequest()
              .write(ntlmStart)
              .expectRequest()
              .write(chunkedRefusal(false, "NTLM " + ntlmChallenge).chopped(20))
              .close(),
          ServerScript().expectRequest().serve(body)},
         std::nullopt,
         2,
         {authenticate}},
        {"Digest after Basic",
         {ServerScript().expectRequest().write(chunkedRefusal(false, "Digest realm=\"files\", nonce=\"n1\"")),
          ServerScript().expectRequest().serve(body)},
         std::nullopt,
         2,
         {"Authorization: Digest username=\"ann\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        record.LogList.Items.clear();
        QFile::remove(partialPath());
        ScriptedServer server(c.scripts);
        TProxySettings proxy;
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = server.port();
        proxy.User = QStringLiteral("ann");
        proxy.Password = QStringLiteral("secret");
        proxy.ProxyType = c.proxyType.value_or(ptHTTP);
        const bool viaProxy = c.proxyType.has_value();
        start(viaProxy ? QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port())
                       : QStringLiteral("http://ann:secret@127.0.0.1:%1/file.bin").arg(server.port()),
              viaProxy ? &proxy : nullptr);
        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(partialPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        EXPECT_FALSE(logged(QStringLiteral("Section hanging")));
        ASSERT_EQ(server.connectionCount(), c.connections);
        const QByteArray sent = server.received(c.connections - 1);
        qsizetype from = 0;
        for (const QByteArray &line : c.sentInOrder) {
            from = sent.indexOf(line, from);
            ASSERT_GE(from, 0) << line.constData() << "\n" << sent.constData();
        }
        transfer.reset();
    }
}

TEST_F(HTTPDownloadEndToEnd, ADigestAuthIntAnswerHashesTheChallengesHeader)
{
    const QByteArray challengeLines =
        "WWW-Authenticate: Digest realm=\"vault\", nonce=\"n0nce\", qop=\"auth-int\"\r\n"
        "Content-Length: 0\r\nConnection: close\r\n";
    const QByteArray body = randomBody(5000);
    ScriptedServer server({
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 401 Unauthorized\r\n" + challengeLines + "\r\n")
            .close(),
        ServerScript().expectRequest().serve(body),
    });
    start(QStringLiteral("http://ann:secret@127.0.0.1:%1/dir/file.bin").arg(server.port()));
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();

    const QByteArray answer = requestLine(server.received(1), "Authorization:");
    const QString cnonce = GetDigestParam(QStringLiteral("cnonce"), QString::fromLatin1(answer));
    EXPECT_EQ(cnonce.size(), 32);
    qint32 nonceCount = 1;
    const TDigestRequest request{QStringLiteral("ann"),
                                 QStringLiteral("secret"),
                                 QStringLiteral("GET"),
                                 QStringLiteral("/dir/file.bin"),
                                 QString::fromLatin1(challengeLines),
                                 cnonce};
    EXPECT_EQ(answer, "Authorization: Digest " +
                          DigestResponse(QStringLiteral("realm=\"vault\", nonce=\"n0nce\", qop=\"auth-int\""),
                                         request, nonceCount)
                              .toLatin1());
    EXPECT_EQ(transfer->DigestNonceCount, 2);
}

// Logins that the servers check themselves: nginx (Basic) and apache (Digest with qop "auth").
TEST_F(HTTPDownloadEndToEnd, ProtectedFilesComeWithTheRightLoginOnly)
{
    ScriptedServer elsewhere(ServerScript().expectRequest().serve("moved"));
    PeerOptions nginxOptions;
    nginxOptions.extraConfig = "location /protected/ { alias @DIR@/www/; auth_basic \"files\"; "
                               "auth_basic_user_file @DIR@/www/users; error_page 404 =302 http://127.0.0.1:" +
                               QByteArray::number(elsewhere.port()) + "/moved.bin; }";
    PeerServer nginx(PeerServer::Nginx, nginxOptions);
    ASSERT_TRUE(nginx.started());
    nginx.writeDocument(QStringLiteral("users"), "ann:{PLAIN}secret\n");

    PeerServer apache(PeerServer::Apache, digestLoginOptions("/private/", "vault"));
    ASSERT_TRUE(apache.started());
    setDigestUser(apache, "vault", "ann", "secret");
    apache.writeDocument(QStringLiteral("private/sample.bin"), PeerServer::sampleBody());

    struct Case
    {
        const char *name;
        QString url;
        quint8 expected;
    };
    const Case cases[] = {
        {"Basic", QStringLiteral("http://ann:secret@127.0.0.1:%1/protected/sample.bin").arg(nginx.port()),
         Downloaded},
        {"Digest", QStringLiteral("http://ann:secret@127.0.0.1:%1/private/sample.bin").arg(apache.port()),
         Downloaded},
        {"wrong Basic",
         QStringLiteral("http://ann:guess@127.0.0.1:%1/protected/sample.bin").arg(nginx.port()), Error},
        {"wrong Digest",
         QStringLiteral("http://ann:guess@127.0.0.1:%1/private/sample.bin").arg(apache.port()), Error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services.Dialogs.Calls.clear();
        QFile::remove(partialPath());
        start(c.url);
        runToEnd();
        ASSERT_EQ(transfer->GetState(), c.expected) << logText();
        if (c.expected == Downloaded) {
            EXPECT_EQ(fileSha256(partialPath()),
                      QCryptographicHash::hash(PeerServer::sampleBody(), QCryptographicHash::Sha256));
        }
        EXPECT_EQ(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")),
                  c.expected == Error);
        transfer.reset();
    }

    // Accepted by nginx, the login goes no further than the server it was given for.
    start(QStringLiteral("http://ann:secret@127.0.0.1:%1/protected/missing.bin").arg(nginx.port()));
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    ASSERT_EQ(elsewhere.connectionCount(), 1);
    EXPECT_FALSE(elsewhere.received(0).contains("Authorization")) << elsewhere.received(0).constData();
}

// Squid's own NTLM helper accepts any login once the three messages came on one connection.
TEST_F(HTTPDownloadEndToEnd, AnNTLMProxyLetsTheDownloadThrough)
{
    TrustTestAuthority trust;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    PeerOptions squidOptions;
    squidOptions.extraConfig = "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
                               "auth_param ntlm children 1\nacl login proxy_auth REQUIRED\n"
                               "http_access allow login\nhttp_access deny all\n";
    PeerServer squid(PeerServer::Squid, squidOptions);
    ASSERT_TRUE(squid.started());
    services.MainWindow.LogonUser = QStringLiteral("kim");
    services.MainWindow.LogonDomain = QStringLiteral("office");

    struct Case
    {
        const char *name;
        QString url;
        TProxyType proxyType;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("http://127.0.0.1:%1/sample.bin").arg(web.port()), ptHTTP},
        {"tunnel", QStringLiteral("https://localhost:%1/sample.bin").arg(web.port(PeerServer::Tls)), ptHTTPS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        record.LogList.Items.clear();
        QFile::remove(partialPath());
        TProxySettings proxy;
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = squid.port();
        proxy.User = QStringLiteral("ann");
        proxy.Password = QStringLiteral("secret");
        proxy.ProxyType = c.proxyType;
        start(c.url, &proxy);
        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded)
            << logText() << squid.logFile(QStringLiteral("squid-cache.log")).constData();
        EXPECT_EQ(fileSha256(partialPath()),
                  QCryptographicHash::hash(PeerServer::sampleBody(), QCryptographicHash::Sha256));
        const auto loggedRequests = [&](const QString &text) {
            return std::count_if(record.LogList.Items.begin(), record.LogList.Items.end(),
                                 [&](const TLogItem &item) { return item.Text.contains(text); });
        };
        EXPECT_EQ(loggedRequests(QStringLiteral("Start connection")), 1)
            << "the three messages share one connection";
        EXPECT_EQ(loggedRequests(QStringLiteral("Proxy-Authorization: NTLM")), 2) << "none inside the tunnel";
        EXPECT_EQ(loggedRequests(QStringLiteral("Proxy-Authorization: Basic")), 1)
            << "only before the exchange";
        transfer.reset();
    }
    // The helper names the user from the authenticate message (reading one byte past each name).
    EXPECT_TRUE(squid.accessLog().contains("OFFICE") && squid.accessLog().contains("\\ann"))
        << squid.accessLog().constData();
}

} // namespace

namespace {

// A web server's answer with body, no more than stopAfter bytes of it, naming ranges as acceptRanges says.
ServerScript rangesAnswer(const QByteArray &body, const QByteArray &acceptRanges, qint64 stopAfter = -1)
{
    ServedBody served;
    served.body = body;
    served.acceptRanges = acceptRanges;
    served.honourRange = acceptRanges != "none";
    served.stopAfter = stopAfter;
    return ServerScript().expectRequest().serve(served);
}

const QByteArray unavailable = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";

// Starts the download of file.bin on the server at origin, with the one at mirror as its mirror.
void startWithMirror(TDownloadFileData &record, quint16 origin, quint16 mirror)
{
    record.Mirrors = std::make_unique<TMirrors>();
    record.Mirrors->SetFromText(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(mirror), false);
    record.SetURL(QStringLiteral("http://127.0.0.1:%1/file.bin").arg(origin));
    record.DoStart();
}

} // namespace

// A server that sends no ranges says so of itself: the mirror that takes over from it, cut halfway, is
// asked for the rest.
TEST_F(HTTPDownloadEndToEnd, AMirrorIsAskedForRangesAfterAnotherMirrorRefusedThem)
{
    options.MaxNumberSections = 1;
    const QByteArray body = randomBody(300000);
    const qint64 half = body.size() / 2;
    ScriptedServer origin(
        {rangesAnswer(body, "none", half).close(), ServerScript().expectRequest().write(unavailable)});
    // Ranges honoured, though no answer names them.
    ScriptedServer mirror({rangesAnswer(body, {}, half).close(), rangesAnswer(body, {}).close()});
    startWithMirror(record, origin.port(), mirror.port());

    ASSERT_TRUE(waitUntil([&] { return DownloadEnded(record); }, httpDownloadEndToEndBoundMs));
    ASSERT_EQ(record.State, StateDownloaded) << logText();
    EXPECT_TRUE(mirror.received(1).contains("Range: bytes=" + QByteArray::number(half) + "-"))
        << mirror.received(1).toStdString();
    EXPECT_EQ(fileSha256(record.FileName), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

// A later run at the download's own address asks it for the rest, whatever a mirror of the earlier run said.
TEST_F(HTTPDownloadEndToEnd, ALaterRunAsksForRangesThoughAMirrorOfTheLastRunRefusedThem)
{
    options.MaxNumberSections = 1;
    const QByteArray body = randomBody(300000);
    const qint64 half = body.size() / 2;
    ScriptedServer origin({ServerScript().expectRequest().write(unavailable), rangesAnswer(body, "bytes").close()});
    // Half the file, then silence.
    ScriptedServer mirror(rangesAnswer(body, "none", half));
    startWithMirror(record, origin.port(), mirror.port());
    ASSERT_TRUE(waitUntil([&] { return record.Transfer && record.Transfer->GetDownloaded() == half; },
                          httpDownloadEndToEndBoundMs))
        << logText();
    record.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, httpDownloadEndToEndBoundMs)) << logText();
    // As the list frees an idle transfer: the next run has only what the download kept.
    record.ReleaseTransfer();

    record.DoStart();
    ASSERT_TRUE(waitUntil([&] { return DownloadEnded(record); }, httpDownloadEndToEndBoundMs));
    ASSERT_EQ(record.State, StateDownloaded) << logText();
    EXPECT_TRUE(origin.received(1).contains("Range: bytes=" + QByteArray::number(half) + "-"))
        << origin.received(1).toStdString();
    EXPECT_EQ(fileSha256(record.FileName), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}
