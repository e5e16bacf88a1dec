// Whole ftp downloads as the program runs them: records added to the download list start through the
// queue pass, fetch from real FTP servers and proxies on 127.0.0.1, and end with completion processing
// moving the data into place; the finished file must hold the served bytes exactly.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <optional>

#include "EventLoop.h"
#include "FakeServices.h"
#include "FetchDriver.h"
#include "LargeFiles.h"
#include "PeerServer.h"
#include "TestCertificates.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeFileFolder.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "transfer/DownloadFTPFile.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/PartTable.h"
#include "transfer/PartialFileNames.h"
#include "transfer/SpeedLimit.h"

namespace {

constexpr int ftpDownloadPeerBoundMs = 120000;

class FTPDownloadPeers : public ::testing::Test
{
protected:
    FTPDownloadPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1"); // the settings' default, which tunnels and gateways use
        options.MaxNumberSections = 10;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
        QDir().mkpath(saveDir());
    }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }

    // A proxy list entry for a proxy on 127.0.0.1; its id.
    qint32 addProxy(quint16 port, qint32 type)
    {
        TProxyEntry entry;
        entry.Server = QStringLiteral("127.0.0.1");
        entry.Port = port;
        entry.ProxyType = type;
        entry.PassiveFTP = true;
        const qint32 id = proxies.NextID;
        proxies.AddRecord(BuildProxyRecordLine(id, entry));
        return id;
    }

    // Adds a download of url to the list, which queues and starts it as the options allow.
    // tls: the download's own FTPS mode, over the options' plain one.
    TDownloadFileData &add(const QString &url, qint32 proxyID = 0, TFTPTLSMode tls = TFTPTLSMode::Plain)
    {
        TNewDownload args;
        args.URL = url;
        args.SaveDir = saveDir();
        args.ProxyID = proxyID;
        args.FTPSSLType = tls == TFTPTLSMode::Plain ? 0 : quint8(tls) + 2;
        list.AddDownload(args);
        TDownloadFileData *record = list.FindDuplicate(url, QString());
        EXPECT_TRUE(record) << url.toStdString();
        return *record;
    }

    static bool settled(const TDownloadFileData &record)
    {
        return record.State == StateError || (record.State == StateDownloaded &&
                                              (!record.Transfer || !record.Transfer->IsCompletionPending()));
    }

    // Waits until the download completed or failed; the most sections that ran at once.
    qint32 runToEnd(TDownloadFileData &record)
    {
        qint32 mostSections = 0;
        waitUntil(
            [&] {
                if (record.Transfer)
                    mostSections = qMax(mostSections, record.Transfer->GetActiveSections());
                return settled(record);
            },
            ftpDownloadPeerBoundMs);
        return mostSections;
    }

    // The download completed and completion moved exactly the served bytes into its file.
    static void expectCompleted(const TDownloadFileData &record, const QByteArray &sha256)
    {
        ASSERT_EQ(record.State, StateDownloaded) << logText(record);
        EXPECT_EQ(fileSha256(record.FileName), sha256) << record.FileName.toStdString();
        EXPECT_FALSE(QFile::exists(record.FileName + PartialFileSuffix));
    }

    // The downloads of files (not of folders) saved under into.
    QList<TDownloadFileData *> fileRecordsUnder(const QString &into) const
    {
        QList<TDownloadFileData *> found;
        for (const auto &record : list.Items)
            if (!record->URL.endsWith(u'/') && record->SaveDir.startsWith(into))
                found << record.get();
        return found;
    }

    // Waits until count downloads of files saved under into have each completed or failed.
    bool settleFileRecordsUnder(const QString &into, qsizetype count) const
    {
        return waitUntil(
            [&] {
                const QList<TDownloadFileData *> found = fileRecordsUnder(into);
                return found.size() == count &&
                       std::all_of(found.begin(), found.end(), [](auto *record) { return settled(*record); });
            },
            ftpDownloadPeerBoundMs);
    }

    // Each download of the list: its state, address and file, and the end of its log.
    std::string describedRecords() const
    {
        std::string text;
        for (const auto &record : list.Items)
            text += std::to_string(record->State) + ' ' + record->URL.toStdString() + " -> " +
                    record->FileName.toStdString() + '\n' + logText(*record) + "\n\n";
        return text;
    }

    static std::string logText(const TDownloadFileData &record)
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << QString::number(item.Owner) + u' ' + item.Text;
        return lines.mid(qMax(0, int(lines.size()) - 80)).join(u'\n').toStdString();
    }

    static bool logged(const TDownloadFileData &record, const QString &text)
    {
        return std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                           [&](const TLogItem &item) { return item.Text.contains(text); });
    }

    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TrustTestAuthority trust;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    TDownloadFileList list{&options};
};

QString ftpURL(const PeerServer &server, const QString &path, const QString &login = {},
               PeerServer::PortRole role = PeerServer::Main)
{
    const QString userInfo = login.isEmpty() ? QString() : login + u'@';
    return QStringLiteral("ftp://") + userInfo +
           QStringLiteral("127.0.0.1:%1/%2").arg(server.port(role)).arg(path);
}

const QString namedLogin = QStringLiteral("%1:%2").arg(PeerServer::ftpUser, PeerServer::ftpPassword);

// --- A file in ten sections, by server, mode and route ---

enum class Via
{
    Direct,
    ConnectTunnel, // squid, proxy type 1
    Socks4,        // dante
    Socks5,        // dante
    FtpProxy,      // proftpd's proxy module, "USER user@host:port"
    HttpProxy,     // squid fetching the ftp address itself, proxy type 0: the HTTP class runs
};

struct FtpRoute
{
    const char *name;
    PeerServer::Kind server;
    bool passive;
    Via via;
    qint64 size;
    TFTPTLSMode tls = TFTPTLSMode::Plain;
};

void PrintTo(const FtpRoute &route, std::ostream *out)
{
    *out << route.name;
}

// Each server's own pacing per connection, so that every section has logged in before any part ends.
// Sections open one per half second, so the tenth starts about five seconds in whatever the load. vsftpd
// overshoots a limit of several MB/s by half and more, which let parts end before that; at 2 MB/s it
// holds, and the first part of 200 MB ends about five seconds after the tenth start (ten at 5.4 s, the
// first end at 10.6 s, under load 15).
PeerOptions pacedServer(PeerServer::Kind kind, qint64 size)
{
    const qint64 perConnection = size > 100 * 1024 * 1024 ? 2000000 : 150000;
    PeerOptions paced;
    switch (kind) {
    case PeerServer::Vsftpd:
        paced.extraConfig = "anon_max_rate=" + QByteArray::number(perConnection) + '\n';
        break;
    case PeerServer::PureFtpd:
        paced.extraConfig = "-T " + QByteArray::number(perConnection / 1024);
        break;
    case PeerServer::Proftpd:
        paced.extraConfig = "TransferRate RETR " + QByteArray::number(perConnection / 1024) + '\n';
        break;
    default:
        break;
    }
    return paced;
}

std::optional<std::pair<PeerServer::Kind, qint32>> proxyOf(Via via)
{
    switch (via) {
    case Via::ConnectTunnel:
        return std::pair{PeerServer::Squid, 1};
    case Via::Socks4:
        return std::pair{PeerServer::Dante, 2};
    case Via::Socks5:
        return std::pair{PeerServer::Dante, 3};
    case Via::FtpProxy:
        return std::pair{PeerServer::FtpProxy, 4};
    case Via::HttpProxy:
        return std::pair{PeerServer::Squid, 0};
    case Via::Direct:
        break;
    }
    return std::nullopt;
}

class FTPRoutes : public FTPDownloadPeers, public ::testing::WithParamInterface<FtpRoute>
{
};

} // namespace

TEST_P(FTPRoutes, AFileArrivesByteIdenticalAfterCompletion)
{
    const FtpRoute route = GetParam();
    options.UseFTPPASVMode = route.passive;
    // Squid's gateway fetches in one connection: pacing would only slow it down.
    PeerServer server(route.server,
                      route.via == Via::HttpProxy ? PeerOptions() : pacedServer(route.server, route.size));
    ASSERT_TRUE(server.started());
    const QByteArray expected =
        writeRandomFile(server.documentRoot() + QStringLiteral("big.bin"), route.size);
    std::optional<PeerServer> proxy;
    qint32 proxyID = 0;
    if (const auto chosen = proxyOf(route.via)) {
        proxy.emplace(chosen->first);
        ASSERT_TRUE(proxy->started());
        proxyID = addProxy(proxy->port(), chosen->second);
    }
    const bool named = route.server != PeerServer::Vsftpd;
    const PeerServer::PortRole role =
        route.tls == TFTPTLSMode::Implicit ? PeerServer::TlsImplicit : PeerServer::Main;
    TDownloadFileData &record = add(
        ftpURL(server, QStringLiteral("big.bin"), named ? namedLogin : QString(), role), proxyID, route.tls);

    const qint32 mostSections = runToEnd(record);
    expectCompleted(record, expected);
    EXPECT_EQ(record.Size, route.size);
    // The proxy carried the download.
    const QByteArray target = "127.0.0.1" +
                              QByteArray(route.via == Via::Socks4 || route.via == Via::Socks5 ? "." : ":") +
                              QByteArray::number(server.port());
    if (route.via == Via::ConnectTunnel || route.via == Via::HttpProxy) {
        EXPECT_TRUE(proxy->accessLog().contains(target)) << proxy->accessLog().toStdString();
    } else if (route.via == Via::Socks4 || route.via == Via::Socks5) {
        EXPECT_TRUE(proxy->logFile(QStringLiteral("danted.log")).contains(target));
    } else if (route.via == Via::FtpProxy) {
        EXPECT_TRUE(logged(record, QStringLiteral("USER anonymous@") + QString::fromLatin1(target)))
            << logText(record);
    }
    if (route.via == Via::HttpProxy) {
        EXPECT_TRUE(dynamic_cast<TDownloadHTTPFile *>(record.Transfer)) << "squid's ftp gateway answers";
    } else {
        EXPECT_TRUE(dynamic_cast<TDownloadFTPFile *>(record.Transfer));
        EXPECT_EQ(mostSections, 10) << logText(record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FTPRoutes,
    ::testing::Values(
        FtpRoute{"VsftpdPassive200MB", PeerServer::Vsftpd, true, Via::Direct, 200LL * 1024 * 1024},
        FtpRoute{"VsftpdActive", PeerServer::Vsftpd, false, Via::Direct, 12 * 1024 * 1024},
        FtpRoute{"PureFtpd", PeerServer::PureFtpd, true, Via::Direct, 12 * 1024 * 1024},
        FtpRoute{"Proftpd", PeerServer::Proftpd, true, Via::Direct, 12 * 1024 * 1024},
        FtpRoute{"ConnectTunnel", PeerServer::Vsftpd, true, Via::ConnectTunnel, 12 * 1024 * 1024},
        FtpRoute{"Socks4", PeerServer::Vsftpd, true, Via::Socks4, 12 * 1024 * 1024},
        FtpRoute{"Socks5", PeerServer::Vsftpd, true, Via::Socks5, 12 * 1024 * 1024},
        FtpRoute{"FtpProxy", PeerServer::Vsftpd, true, Via::FtpProxy, 12 * 1024 * 1024},
        FtpRoute{"HttpProxyGateway", PeerServer::Vsftpd, true, Via::HttpProxy, 12 * 1024 * 1024},
        FtpRoute{"ExplicitFtps", PeerServer::Vsftpd, true, Via::Direct, 12 * 1024 * 1024,
                 TFTPTLSMode::AuthTLS},
        FtpRoute{"ImplicitFtps", PeerServer::Vsftpd, true, Via::Direct, 12 * 1024 * 1024,
                 TFTPTLSMode::Implicit},
        FtpRoute{"ProftpdExplicitFtps", PeerServer::Proftpd, true, Via::Direct, 12 * 1024 * 1024,
                 TFTPTLSMode::AuthTLS}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Interrupted downloads ---

TEST_F(FTPDownloadPeers, APausedDownloadResumesFromItsPartialFile)
{
    const qint64 size = 8 * 1024 * 1024;
    PeerServer server(PeerServer::Vsftpd, pacedServer(PeerServer::Vsftpd, size));
    ASSERT_TRUE(server.started());
    const QByteArray expected = writeRandomFile(server.documentRoot() + QStringLiteral("big.bin"), size);
    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("big.bin")));
    ASSERT_TRUE(waitUntil([&] { return record.DownloadedSize > size / 4; }, ftpDownloadPeerBoundMs))
        << logText(record);

    record.TogglePause();
    // The main window's tick frees the closed sockets of a stopped transfer.
    ASSERT_TRUE(waitUntil(
        [&] {
            list.FreeRetiredSockets();
            return record.State == StatePaused && (!record.Transfer || record.Transfer->IsIdle());
        },
        ftpDownloadPeerBoundMs))
        << logText(record);
    const qint64 pausedAt = record.DownloadedSize;
    EXPECT_LT(pausedAt, size);

    record.TogglePause();
    ASSERT_TRUE(record.Transfer);
    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_GE(record.Transfer->GetDownloaded(), pausedAt - 10 * RollbackBytes);
    runToEnd(record);
    expectCompleted(record, expected);
}

TEST_F(FTPDownloadPeers, AKilledProcessLeavesAPartialFileThatANewOneCompletes)
{
    PeerOptions paced;
    paced.extraConfig = "anon_max_rate=2000000\n";
    PeerServer server(PeerServer::Vsftpd, paced);
    ASSERT_TRUE(server.started());
    const qint64 size = 40LL * 1024 * 1024;
    const QByteArray expected = writeRandomFile(server.documentRoot() + QStringLiteral("big.bin"), size);
    const QString target = saveDir() + QStringLiteral("big.bin");
    const QStringList arguments{QStringLiteral("--resume"), QStringLiteral("--samples"),
                                ftpURL(server, QStringLiteral("big.bin")), target};

    const TKilledRun run = killThenRunAgain(arguments, target + PartialFileSuffix, size / 3, target, expected,
                                            ftpDownloadPeerBoundMs);
    const qint64 claimed = run.Claimed;
    // What the trailer kept of the first run is not fetched again.
    const qint64 fetched = run.Fetched;
    EXPECT_GT(fetched, 0);
    const qint64 partBuffer = 512000; // the partial file's write buffer at this size
    // A section that reaches the next one's start has read up to one read past it, and a slow reader
    // takes full reads.
    const qint64 overreads = 10 * TSpeedLimit::UnlimitedReadBound;
    EXPECT_LT(fetched, size - claimed + partBuffer + overreads) << "claimed " << claimed;
}

// --- Servers that refuse, fall silent or cut transfers ---

TEST_F(FTPDownloadPeers, ConnectionsRefusedWith421CapTheSections)
{
    const qint64 size = 6 * 1024 * 1024;
    PeerOptions capped = pacedServer(PeerServer::Vsftpd, size);
    capped.extraConfig += "max_per_ip=4\n";
    PeerServer server(PeerServer::Vsftpd, capped);
    ASSERT_TRUE(server.started());
    const QByteArray expected = writeRandomFile(server.documentRoot() + QStringLiteral("big.bin"), size);
    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("big.bin")));

    runToEnd(record);
    expectCompleted(record, expected);
    EXPECT_TRUE(logged(record, QStringLiteral("421"))) << logText(record);
}

TEST_F(FTPDownloadPeers, TheWatchdogRestartsASectionWhoseDataConnectionFellSilent)
{
    options.AntiFreezeTimerInterval = 6; // a check every 3.6 s
    PeerOptions stalling;
    stalling.ftpDataFault = {"stall", 300000, 1};
    PeerServer server(PeerServer::ScriptedFtp, stalling);
    ASSERT_TRUE(server.started());
    const QByteArray body = randomBody(3 * 1024 * 1024);
    server.writeDocument(QStringLiteral("big.bin"), body);
    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("big.bin")));

    runToEnd(record);
    expectCompleted(record, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_TRUE(server.logFile(QStringLiteral("scriptedftpd.log")).contains("data fault: stall"));
}

TEST_F(FTPDownloadPeers, AServerThatNeverSendsTheFileEndsInErrorAfterOnePeriodPerAttempt)
{
    options.AntiFreezeTimerInterval = 3;
    options.MaxNumberRestartAttempt = 2;
    options.AttemptPause = 0; // the retry follows on the next one-second tick
    PeerOptions silent;
    silent.ftpDataFault = {"stall", 0, -1}; // every RETR is answered, and then nothing comes
    PeerServer server(PeerServer::ScriptedFtp, silent);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("big.bin"), randomBody(1024 * 1024));
    QElapsedTimer clock;
    clock.start();
    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("big.bin")));

    runToEnd(record);
    const qint64 tookMs = clock.elapsed();
    ASSERT_EQ(record.State, StateError) << logText(record);
    EXPECT_TRUE(logged(record, QStringLiteral("Maximum number of errors (2) for one download reached")))
        << logText(record);
    EXPECT_TRUE(logged(record, QStringLiteral("Section hanging")));
    // Each of the three attempts: one hang period counted from its connection step (the login included),
    // then at most a second until the retry's tick (after the last, the tick that stops the download), and
    // a second to spare on a busy machine. A watchdog that let several periods pass would need twice as long.
    const qint64 attempts = options.MaxNumberRestartAttempt + 1;
    EXPECT_LT(tookMs, attempts * (options.AntiFreezeTimerInterval + 2) * 1000) << logText(record);
}

TEST_F(FTPDownloadPeers, TheDownloadDriverGivesUpOnASilentServerWithinFourAttempts)
{
    PeerOptions silent;
    silent.ftpDataFault = {"stall", 0, -1};
    PeerServer server(PeerServer::ScriptedFtp, silent);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("big.bin"), randomBody(1024 * 1024));
    const qint64 hangSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    QProcess fetch;
    fetch.start(fetchTool, {QStringLiteral("--log"), QStringLiteral("--hang-seconds"), QString::number(hangSeconds),
                            ftpURL(server, QStringLiteral("big.bin")), saveDir() + QStringLiteral("big.bin")});
    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, ftpDownloadPeerBoundMs));
    const qint64 tookMs = clock.elapsed();
    const QByteArray errors = fetch.readAllStandardError();
    EXPECT_EQ(fetch.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Maximum number of errors")) << errors.toStdString();
    // Four attempts keep a silent server under a minute at the usual setting of 10 s; each costs a hang
    // period, then two ticks of its one-second pause, with a second or two to spare on a busy machine.
    const qint64 attempts = errors.count("Section hanging");
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 4);
    EXPECT_LT(tookMs, attempts * (hangSeconds + 2) * 1000 + 2000) << errors.toStdString();
}

// The scripted server tells no size: its listing is refused, so is SIZE, and its 150 reply names none.
PeerOptions sizeUnknown()
{
    PeerOptions options;
    options.ftpReplies = {{"SIZE", "550 Could not get file size.\r\n"}, {"LIST", "550 No listing here.\r\n"}};
    return options;
}

TEST_F(FTPDownloadPeers, AFileOfUnknownSizeEndsWithTheTransfer)
{
    const QByteArray body = randomBody(1024 * 1024);
    struct Case
    {
        const char *name;
        PeerOptions::DataFault fault;
    };
    const Case cases[] = {
        {"whole", {}},
        {"cut by 426 once", {"cut", 300000, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerOptions scripted = sizeUnknown();
        scripted.ftpDataFault = c.fault;
        PeerServer server(PeerServer::ScriptedFtp, scripted);
        ASSERT_TRUE(server.started());
        const QString name = QStringLiteral("case%1.bin").arg(&c - cases);
        server.writeDocument(name, body);
        TDownloadFileData &record = add(ftpURL(server, name));

        // Further sections would start past the end of a file whose size is unknown.
        EXPECT_EQ(runToEnd(record), 1);
        expectCompleted(record, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        if (!c.fault.kind.isEmpty()) {
            EXPECT_TRUE(logged(record, QStringLiteral("426"))) << logText(record);
            // The retry asked for the rest only: from behind every byte that came before the cut.
            static const QRegularExpression rest(QStringLiteral("^REST (\\d+)$"));
            qint64 furthest = 0;
            for (const TLogItem &item : record.LogList.Items)
                if (const QRegularExpressionMatch match = rest.match(item.Text); match.hasMatch())
                    furthest = qMax(furthest, match.captured(1).toLongLong());
            EXPECT_GE(furthest, c.fault.faultAfter - RollbackBytes) << logText(record);
        }
    }
}

TEST_F(FTPDownloadPeers, ATransferCutOnEveryTryEndsInErrorAtTheLimit)
{
    options.MaxNumberRestartAttempt = 2;
    options.AttemptPause = 1;
    PeerOptions scripted = sizeUnknown();
    scripted.ftpDataFault = {"cut", 0, -1}; // no progress: data that flows would forgive the errors
    PeerServer server(PeerServer::ScriptedFtp, scripted);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("big.bin"), randomBody(1024 * 1024));
    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("big.bin")));

    runToEnd(record);
    ASSERT_EQ(record.State, StateError) << logText(record);
    EXPECT_TRUE(logged(record, QStringLiteral("Maximum number of errors (2) for one download reached")))
        << logText(record);
}

// --- A changed address and a folder ---

TEST_F(FTPDownloadPeers, ChangeURLFromHttpToFtpRestartsOnTheFTPTransfer)
{
    const QByteArray body = randomBody(400000);
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("big.bin"), body);
    PeerServer server(PeerServer::Vsftpd);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("big.bin"), body);
    TDownloadFileData &record = add(QStringLiteral("http://127.0.0.1:%1/slow/big.bin").arg(web.port()));
    ASSERT_TRUE(waitUntil([&] { return record.DownloadedSize >= 30000; }, ftpDownloadPeerBoundMs))
        << logText(record);
    ASSERT_TRUE(dynamic_cast<TDownloadHTTPFile *>(record.Transfer));

    const QString ftp = ftpURL(server, QStringLiteral("big.bin"));
    record.ChangeURL(ftp);
    ASSERT_TRUE(record.UrlSwitchTimer && record.UrlSwitchTimer->isActive());
    EXPECT_EQ(record.UrlSwitchTimer->interval(), 500);
    ASSERT_TRUE(
        waitUntil([&] { return dynamic_cast<TDownloadFTPFile *>(record.Transfer) != nullptr; }, 5000));

    runToEnd(record);
    expectCompleted(record, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_EQ(record.URL, ftp);
}

TEST_F(FTPDownloadPeers, AFolderBecomesOneDownloadPerFile)
{
    PeerServer server(PeerServer::Vsftpd);
    ASSERT_TRUE(server.started());
    QMap<QString, QByteArray> files;
    for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")}) {
        files[name] = randomBody(200000 + files.size() * 1000);
        server.writeDocument(QStringLiteral("set/") + name, files[name]);
    }
    services.MainWindow.MessageBoxAnswers = {6}; // download everything in the folder
    add(ftpURL(server, QStringLiteral("set/")));

    const auto fileRecords = [&] {
        QList<TDownloadFileData *> found;
        for (const auto &record : list.Items) {
            if (files.contains(QFileInfo(record->URL).fileName()))
                found << record.get();
        }
        return found;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<TDownloadFileData *> found = fileRecords();
            return found.size() == 3 &&
                   std::all_of(found.begin(), found.end(), [](auto *record) { return settled(*record); });
        },
        ftpDownloadPeerBoundMs))
        << list.Items.size() << " downloads";
    for (TDownloadFileData *record : fileRecords()) {
        SCOPED_TRACE(record->URL.toStdString());
        expectCompleted(*record, QCryptographicHash::hash(files[QFileInfo(record->URL).fileName()],
                                                          QCryptographicHash::Sha256));
    }
}

// Folders whose names and file names hold blanks and letters outside ASCII, of one file and of several,
// from each real server in both modes: every file completes with the server's bytes and size. Sizes come
// only from the file's own entry: the folder's own line ("." of 4096 bytes here) once cut the bigger file
// to its size, and made the smaller one fail.
TEST_F(FTPDownloadPeers, FilesOfFoldersWithBlanksAndLettersOutsideAsciiArriveWhole)
{
    options.UseAutoFullDownloadFTPFolder = true; // "download all" without the question
    const QMap<QString, QByteArray> files = {
        {QStringLiteral("zz1 \u043f\u0430\u043f\u043a\u0430/\u0444\u0430\u0439\u043b \u00fc.bin"),
         randomBody(70000)},
        {QStringLiteral("zz2 many/a b \u00fc.bin"), randomBody(370)},
        {QStringLiteral("zz2 many/\u0432\u0442\u043e\u0440\u043e\u0439.bin"), randomBody(9000)},
        {QStringLiteral("zz2 many/plain.bin"), randomBody(5000)},
    };
    const struct
    {
        const char *name;
        PeerServer::Kind kind;
        bool passive;
    } servers[] = {
        {"pure-ftpd passive", PeerServer::PureFtpd, true}, {"pure-ftpd active", PeerServer::PureFtpd, false},
        {"proftpd passive", PeerServer::Proftpd, true},    {"proftpd active", PeerServer::Proftpd, false},
        {"vsftpd passive", PeerServer::Vsftpd, true},      {"vsftpd active", PeerServer::Vsftpd, false},
    };
    for (const auto &s : servers) {
        SCOPED_TRACE(s.name);
        options.UseFTPPASVMode = s.passive;
        PeerServer server(s.kind);
        ASSERT_TRUE(server.started());
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            server.writeDocument(file.key(), file.value());
        const QString login = s.kind == PeerServer::Vsftpd ? QString() : namedLogin;
        // Each folder lands in a folder of its own: the same names from another server are another
        // question, and two folder downloads in one folder share the stand-in name of their file.
        const QString into = saveDir() + QString::number(&s - servers) + u'/';
        for (const QString &folder :
             {QStringLiteral("zz1 \u043f\u0430\u043f\u043a\u0430/"), QStringLiteral("zz2 many/")}) {
            TNewDownload args;
            args.URL = ftpURL(server, folder, login);
            args.SaveDir = into + folder.left(3);
            list.AddDownload(args);
        }
        ASSERT_TRUE(settleFileRecordsUnder(into, files.size())) << describedRecords();
        for (const TDownloadFileData *record : fileRecordsUnder(into)) {
            SCOPED_TRACE(record->FileName.toStdString());
            const QByteArray served = files.value(record->FileName.mid(into.size() + 4));
            ASSERT_FALSE(served.isEmpty()) << "no file of the server lands there";
            expectCompleted(*record, QCryptographicHash::hash(served, QCryptographicHash::Sha256));
            EXPECT_EQ(record->Size, served.size());
        }
    }
}

// A name that starts with a blank is the server's whole name: fetched by the address that escapes it and
// as the one file of its folder, the file arrives whole from servers that list it with that blank; a file
// the server does not have is reported in the words of FTP, not of a web server.
TEST_F(FTPDownloadPeers, ANameStartingWithABlankArrivesWholeAndAMissingFileIsNotAWebError)
{
    options.UseAutoFullDownloadFTPFolder = true;
    const QByteArray served = randomBody(70000);
    const QByteArray sha256 = QCryptographicHash::hash(served, QCryptographicHash::Sha256);
    for (const PeerServer::Kind kind : {PeerServer::PureFtpd, PeerServer::Proftpd}) {
        SCOPED_TRACE(kind);
        PeerServer server(kind);
        ASSERT_TRUE(server.started());
        server.writeDocument(QStringLiteral(" lead.bin"), served);
        server.writeDocument(QStringLiteral("leadfolder/ lead.bin"), served);
        const QString into = saveDir() + QString::number(kind) + u'/';

        TNewDownload byAddress;
        byAddress.URL = ftpURL(server, QStringLiteral("%20lead.bin"), namedLogin);
        byAddress.SaveDir = into + QStringLiteral("address");
        list.AddDownload(byAddress);
        TNewDownload byFolder;
        byFolder.URL = ftpURL(server, QStringLiteral("leadfolder/"), namedLogin);
        byFolder.SaveDir = into + QStringLiteral("folder");
        list.AddDownload(byFolder);
        TNewDownload missing;
        missing.URL = ftpURL(server, QStringLiteral("missing.bin"), namedLogin);
        missing.SaveDir = into + QStringLiteral("missing");
        list.AddDownload(missing);

        ASSERT_TRUE(settleFileRecordsUnder(into, 3)) << describedRecords();
        for (const TDownloadFileData *record : fileRecordsUnder(into)) {
            SCOPED_TRACE(record->URL.toStdString());
            if (record->URL.endsWith(QStringLiteral("/missing.bin"))) {
                EXPECT_EQ(record->State, StateError);
                EXPECT_EQ(record->LastReason.TextID, 14590) << logText(*record);
                continue;
            }
            EXPECT_TRUE(record->URL.endsWith(QStringLiteral("/%20lead.bin"))) << describedRecords();
            EXPECT_TRUE(record->FileName.endsWith(QStringLiteral("/ lead.bin")));
            expectCompleted(*record, sha256);
            EXPECT_EQ(record->Size, served.size());
        }
    }
}

// --- Listings from a hostile or unusual server ---

namespace {

// The process's resident memory now, or at its peak since the last resetPeakMemory(), in bytes.
qint64 residentBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// How many LIST commands the scripted server was sent.
qsizetype listCommands(const PeerServer &server)
{
    return server.logFile(QStringLiteral("scriptedftpd.log")).count("<- LIST");
}

} // namespace

TEST_F(FTPDownloadPeers, AnEndlessListingIsCutOffWithinAFixedMemoryAndNotAskedForAgain)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed blocks in quarantine and pads the others; an endless listing outgrows both.
    constexpr qint64 memoryBound = 192 * 1024 * 1024;
#else
    constexpr qint64 memoryBound = 96 * 1024 * 1024;
#endif
    PeerOptions flood;
    flood.ftpEndlessListing = "-rw-r--r--  1 ftp ftp  1234 Jan 15 10:30 again-and-again.bin\r\n";
    PeerServer server(PeerServer::ScriptedFtp, flood);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("flood/first.bin"), "x");
    const qint64 before = residentBytes("VmRSS:");
    resetPeakMemory();

    TDownloadFileData &record = add(ftpURL(server, QStringLiteral("flood/")));
    waitUntil([&] { return settled(record) || residentBytes("VmRSS:") > before + memoryBound; },
              ftpDownloadPeerBoundMs);
    const qint64 grown = residentBytes("VmHWM:") - before;
    if (!settled(record))
        record.Stop(false);
    ASSERT_EQ(record.State, StateError) << logText(record);
    EXPECT_LT(grown, memoryBound);
    EXPECT_TRUE(logged(record, QStringLiteral("The listing exceeds"))) << logText(record);
    waitUntil([] { return false; }, 1500); // time for a listing asked for again
    EXPECT_EQ(listCommands(server), 1)
        << server.logFile(QStringLiteral("scriptedftpd.log")).right(2000).toStdString();
    EXPECT_EQ(record.State, StateError);

    // The site explorer's listings are bounded alike: the folder fails.
    FakeMainHost host(QStringLiteral("ftp"), QStringLiteral("127.0.0.1"), server.port(), QString(),
                      QString());
    IFileFolder *folder =
        host.Root()->MergeChild({QStringLiteral("flood"), QStringLiteral("/flood/"), 0, 0, fkFolder});
    TDownloadFileData job(0, nullptr, &options, false);
    job.ID = 50;
    job.SaveDir = saveDir();
    job.SetURL(ftpURL(server, QString()));
    job.StartFromSiteExplorer(folder);
    ASSERT_TRUE(waitUntil([&] { return !host.Calls.isEmpty(); }, ftpDownloadPeerBoundMs)) << logText(job);
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("OnFolderListFailed(/flood/, 0)")});
    EXPECT_LT(residentBytes("VmHWM:") - before, memoryBound);
}

TEST_F(FTPDownloadPeers, NamesSplitAcrossReadsOfAListingKeepTheirCharacters)
{
    QStringList names;
    QByteArray text = "total 40\r\n";
    for (int k = 0; k < 40; ++k) {
        names << QStringLiteral("Gr\u00fc\u00dfe-%1-\u00e9t\u00e9.txt").arg(k);
        text += ("-rw-r--r--  1 ftp ftp  1234 Jan 15 10:30 " + names.last() + "\r\n").toUtf8();
    }
    PeerOptions pieces;
    const qsizetype firstCut = text.indexOf("\xc3\xbc", text.size() / 3) + 1; // inside the character
    const qsizetype secondCut = text.indexOf("\xc3\xa9", 2 * text.size() / 3) + 1;
    pieces.ftpListing = {text.left(firstCut), text.mid(firstCut, secondCut - firstCut), text.mid(secondCut)};
    PeerServer server(PeerServer::ScriptedFtp, pieces);
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("names/placeholder"), "x");

    FakeMainHost host(QStringLiteral("ftp"), QStringLiteral("127.0.0.1"), server.port(), QString(),
                      QString());
    IFileFolder *folder =
        host.Root()->MergeChild({QStringLiteral("names"), QStringLiteral("/names/"), 0, 0, fkFolder});
    TDownloadFileData job(0, nullptr, &options, false);
    job.ID = 51;
    job.SaveDir = saveDir();
    job.SetURL(ftpURL(server, QString()));
    job.StartFromSiteExplorer(folder);
    ASSERT_TRUE(waitUntil([&] { return !host.Calls.isEmpty(); }, ftpDownloadPeerBoundMs)) << logText(job);
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("OnFolderListed(/names/)")});
    QStringList listed;
    for (int i = 0; i < folder->ChildCount(); ++i) {
        if (folder->Child(i)->Kind() == fkFile)
            listed << folder->Child(i)->Name();
    }
    EXPECT_EQ(listed, names);
}
