#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>

#include "EventLoop.h"
#include "DownloadFileTestAccess.h"
#include "FakeServices.h"
#include "KeptFTPTransferFactory.h"
#include "FileSizeLimit.h"
#include "GzipBytes.h"
#include "ScriptedServer.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/URL.h"
#include "fakes/FakeFileFolder.h"
#include "transfer/DownloadHTTPFile.h"

namespace {

// A list whose queue pass only records that it was asked for.
class DownloadStartRecordingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;

    void Schedule(bool, qint32 PreferredID) override { Passes.append(PreferredID); }

    QList<qint32> Passes;
};

// Stands in for the FTP transfer, which is made elsewhere.
class StandInFTPTransfer final : public TDownloadFile
{
public:
    using TDownloadFile::TDownloadFile;
    bool CanReuseConnection() override { return ConnectionReusable; }
    void ListNextFolder(IFileFolder *folder) override { NextFolders.append(folder); }

    bool ConnectionReusable = false;
    QList<IFileFolder *> NextFolders;

protected:
    void OpenRequestedSection() override {}
    void OnErrorSecond() override {}
    qint32 ErrorLimit() const override { return 0; }
    qint32 RestartWithMirror(const QString &) override { return 0; }
};

// An HTTP transfer that notes whether it was freed while one of its own handlers still ran.
class ProbedHTTPTransfer final : public TDownloadHTTPFile
{
public:
    ProbedHTTPTransfer(IHTTPTransferOwner *owner, bool &freed, bool &freedInsideHandler)
        : TDownloadHTTPFile(owner), freed(freed), freedInsideHandler(freedInsideHandler)
    {
    }
    ~ProbedHTTPTransfer() override
    {
        freedInsideHandler = InsideHandler();
        freed = true;
    }

private:
    bool &freed;
    bool &freedInsideHandler;
};

TProxyEntry proxyEntry(const QString &server, qint32 port, qint32 type)
{
    TProxyEntry entry;
    entry.Server = server;
    entry.Port = port;
    entry.ProxyType = type;
    return entry;
}

QString proxyText(const TProxySettings *settings)
{
    return settings ? settings->Host + u':' + QString::number(settings->Port) + u' ' +
                          QString::number(settings->ProxyType)
                    : QStringLiteral("direct");
}

bool downloadStartWriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class DownloadStart : public ::testing::Test
{
protected:
    DownloadStart()
    {
        QDir().mkpath(saveDir());
        setTransferOptions(options);
        services.MainWindow.SiteRules = &rules;
        services.MainWindow.Proxies = &proxies;
        for (const TProxyEntry &entry : {proxyEntry(QStringLiteral("list.proxy"), 8080, ptHTTP),
                                         proxyEntry(QStringLiteral("rule.proxy"), 3128, ptHTTP),
                                         proxyEntry(QStringLiteral("socks.proxy"), 1080, ptSOCKS5)})
            proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
        rules.LoadFromFile();
        rules.AddSite(QStringLiteral("ruled.example"), {}, {}, {}, 4, 0, 1, 2);
        FTPTransferFactory() = [this](TDownloadFileData &record) -> TDownloadFile * {
            ++ftpTransfersAsked;
            return ftpTransferAvailable ? new StandInFTPTransfer(&record.AsTransferOwner()) : nullptr;
        };
    }

    static void setTransferOptions(TProgrammOptions &values)
    {
        values.HTTPVer = QStringLiteral("HTTP/1.1");
        values.MaxNumberSections = 10;
        values.MinSectionSize = 200000;
        values.AntiFreezeTimerInterval = 90;
    }
    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // A paused download of url in the list.
    TDownloadFileData &add(const QString &url)
    {
        auto record = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        record->SetURL(url);
        record->SaveDir = saveDir();
        record->ID = list.NextID++;
        list.Items.push_back(std::move(record));
        list.ItemsChanged();
        return *list.Items.back();
    }

    KeptFTPTransferFactory keptFactory;
    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    DownloadStartRecordingList list{&options};
    int ftpTransfersAsked = 0;
    bool ftpTransferAvailable = true;
};

TEST_F(DownloadStart, ProxyChoiceOfADownload)
{
    struct Case
    {
        const char *name;
        const char *url;
        qint32 proxyID;
        std::function<void(TProgrammOptions &, QMap<QString, QString> &)> setUp;
        const char *expected;
    };
    const auto optionsProxy = [](TProgrammOptions &o, QMap<QString, QString> &) {
        o.UseHTTPProxy = true;
        o.HTTPProxyServerID = 1;
    };
    const auto systemProxy = [](const char *noProxy) {
        return [noProxy](TProgrammOptions &o, QMap<QString, QString> &environment) {
            o.UseIEProxySettings = true;
            o.UseHTTPProxy = true; // the options' proxies give way to the system's
            o.HTTPProxyServerID = 1;
            environment[QStringLiteral("http_proxy")] = QStringLiteral("http://env.proxy:3128/");
            environment[QStringLiteral("no_proxy")] = QString::fromLatin1(noProxy);
        };
    };
    const auto bypassing = [](const char *addresses) {
        return [addresses](TProgrammOptions &o, QMap<QString, QString> &) {
            o.UseHTTPProxy = true;
            o.HTTPProxyServerID = 1;
            o.UseProxyLocalAddressBypass = true;
            o.ProxyBypassAddresses = QString::fromLatin1(addresses);
        };
    };
    const Case cases[] = {
        {"own -1 over rule and options", "http://ruled.example/f", -1, optionsProxy, "direct"},
        {"own proxy over the rule", "http://ruled.example/f", 3, optionsProxy, "socks.proxy:1080 3"},
        {"own proxy missing from the list", "http://files.example/f", 9, optionsProxy, "list.proxy:8080 0"},
        {"site rule", "http://ruled.example/f", 0, optionsProxy, "rule.proxy:3128 0"},
        {"options", "http://files.example/f", 0, optionsProxy, "list.proxy:8080 0"},
        {"no proxy for the scheme", "https://files.example/f", 0, optionsProxy, "direct"},
        {"system, dotless host", "http://intranet/f", 0, systemProxy("<local>"), "direct"},
        {"system, 10.0.0.", "http://10.0.0.7/f", 0, systemProxy("<local>"), "direct"},
        {"system, 192.168.", "http://192.168.3.4:81/f", 0, systemProxy("<local>"), "direct"},
        {"system, public name", "http://www.public.example/f", 0, systemProxy("<local>"), "env.proxy:3128 0"},
        {"system, 10.1.", "http://10.1.0.7/f", 0, systemProxy("<local>"), "env.proxy:3128 0"},
        {"system, empty bypass list", "http://intranet/f", 0, systemProxy(""), "env.proxy:3128 0"},
        {"the proxy's own address", "http://list.proxy:8080/status", 0, bypassing(""), "direct"},
        {"the proxy's host on another port", "http://list.proxy:9090/f", 0, bypassing(""), "list.proxy:8080 0"},
        {"leading asterisk", "http://files.corp.example/f", 0, bypassing("*corp"), "direct"},
        {"host that begins with the entry", "http://files.example.org/f", 0, bypassing("files.example"),
         "direct"},
        {"entry inside the host only", "http://myfiles.example/f", 0, bypassing("files.example"),
         "list.proxy:8080 0"},
    };
    for (const Case &c : cases) {
        TProgrammOptions caseOptions;
        system.Environment.clear();
        if (c.setUp)
            c.setUp(caseOptions, system.Environment);
        TDownloadFileData record(0, nullptr, &caseOptions, false);
        record.SetURL(QString::fromLatin1(c.url));
        record.ProxyID = c.proxyID;
        EXPECT_EQ(proxyText(record.PrepareTransfer(true)), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(record.ProxySettings.get(), record.Transfer ? record.Transfer->GetProxy() : nullptr)
            << c.name << ": the transfer uses what the record owns";
    }
}

TEST_F(DownloadStart, ANewChoiceIsLoggedWithoutTheLoginAndReachesTheTransfer)
{
    options.UseHTTPSProxy = true;
    options.HTTPSProxyServerID = 3;
    TDownloadFileData &record = add(QStringLiteral("http://files.example/f"));
    EXPECT_EQ(record.PrepareTransfer(true), nullptr);
    record.Transfer->SetSource(*record.ParsedURL, record.ProxySettings.get(), saveDir() + "f", 0, {}, {}, 0,
                               false);

    const TURL target(QStringLiteral("https://user:secret@files.example/f"));
    EXPECT_EQ(proxyText(record.PrepareTransfer(false, &target)), QStringLiteral("socks.proxy:1080 3"));
    EXPECT_EQ(record.Transfer->GetProxy(), record.ProxySettings.get());
    const QString line = record.LogList.Items.back().Text;
    EXPECT_TRUE(line.startsWith(QStringLiteral("Geting new proxy settings for URL: https://"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

TEST_F(DownloadStart, TransferClassFollowsSchemeAndProxy)
{
    TDownloadFileData &record = add(QStringLiteral("ftp://files.example/pub/f.iso"));
    const auto isHTTP = [&] { return dynamic_cast<TDownloadHTTPFile *>(record.Transfer) != nullptr; };

    record.ProxyID = 3; // SOCKS 5: the FTP class goes through it
    record.PrepareTransfer(true);
    ASSERT_NE(record.Transfer, nullptr);
    EXPECT_FALSE(isHTTP());
    EXPECT_EQ(ftpTransfersAsked, 1);
    EXPECT_EQ(proxyText(record.ProxySettings.get()), QStringLiteral("socks.proxy:1080 3"));

    record.ProxyID = 1; // an HTTP proxy fetches ftp addresses itself
    record.PrepareTransfer(true);
    EXPECT_TRUE(isHTTP()) << "the FTP-class transfer is replaced";
    EXPECT_EQ(proxyText(record.ProxySettings.get()), QStringLiteral("list.proxy:8080 0"));

    record.ProxyID = 0; // the proxy went: no HTTP-class transfer for ftp without it
    ftpTransferAvailable = false;
    record.PrepareTransfer(true);
    EXPECT_EQ(record.Transfer, nullptr);
    EXPECT_EQ(ftpTransfersAsked, 2);
    EXPECT_EQ(record.State, StateError) << "without an FTP transfer the download cannot run";

    for (const char *url : {"magnet:?xt=urn:btih:0123456789abcdef&dn=x", "file:///tmp/x.torrent"}) {
        TDownloadFileData &other = add(QString::fromLatin1(url));
        other.PrepareTransfer(true);
        EXPECT_EQ(other.Transfer, nullptr) << url;
    }
}

TEST_F(DownloadStart, CompleteDataFinishWithoutAConnection)
{
    const QByteArray plain(5000, 'p');
    const QByteArray cutShort = gzipped(plain).chopped(6);
    const QByteArray fresh(cutShort.size(), 'y');
    ScriptedServer server({ServerScript().expectRequest().serve(fresh)});
    struct Case
    {
        const char *name;
        QByteArray partial;
        bool gzip;
        QByteArray expected; // in the finished file afterwards
        bool connects;
    };
    const Case cases[] = {
        {"plain", plain, false, plain, false},
        {"unpacking", gzipped(plain), true, plain, false},
        {"cut short", cutShort, true, fresh, true},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".bin");
        TDownloadFileData &record = add(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()) + name);
        record.SetFileName(saveDir() + name);
        record.MaxSections = 1;
        const QString partialPath = record.FileName + QStringLiteral(".QKF");
        ASSERT_TRUE(downloadStartWriteFile(partialPath, c.partial));
        record.Size = record.DownloadedSize = c.partial.size();
        record.isgzip = c.gzip;

        record.DoStart();
        if (!c.connects) {
            EXPECT_EQ(record.State, StateDownloaded) << c.name;
            EXPECT_EQ(record.Transfer, nullptr) << c.name;
            EXPECT_EQ(record.Size, plain.size()) << c.name;
            EXPECT_EQ(record.DownloadedSize, plain.size()) << c.name;
        } else {
            EXPECT_TRUE(waitUntil(
                [&] {
                    return record.State == StateDownloaded && record.Transfer &&
                           !record.Transfer->IsCompletionPending();
                },
                20000))
                << c.name << [&] {
                       QStringList lines;
                       for (const TLogItem &item : record.LogList.Items)
                           lines << item.Text;
                       return lines.join(u'\n').toStdString();
                   }();
        }
        EXPECT_EQ(record.isgzip, 0) << c.name;
        EXPECT_FALSE(QFile::exists(partialPath)) << c.name;
        QFile done(record.FileName);
        ASSERT_TRUE(done.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(done.readAll(), c.expected) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(server.connectionCount(), c.connects ? 1 : 0) << c.name;
    }
}

TEST_F(DownloadStart, AGzipBodyThatFindsNoRoomIsKeptAndCompletesOnceThereIsRoom)
{
    QByteArray plain;
    for (int i = 0; i < 200000; ++i)
        plain.append(char('a' + i * 7 % 26));
    const QByteArray packed = gzipped(plain);
    ScriptedServer server(QList<ServerScript>{});
    TDownloadFileData &record = add(QStringLiteral("http://127.0.0.1:%1/page.txt").arg(server.port()));
    record.SetFileName(saveDir() + QStringLiteral("page.txt"));
    const QString partialPath = record.FileName + QStringLiteral(".QKF");
    ASSERT_TRUE(downloadStartWriteFile(partialPath, packed));
    record.Size = record.DownloadedSize = packed.size();
    record.isgzip = 1;

    {
        FileSizeLimit limit(packed.size() * 2); // room for the compressed data, not for the unpacked
        ASSERT_TRUE(limit.active);
        record.DoStart();
    }
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.Transfer, nullptr) << "no connection for data that are all there";
    QFile kept(partialPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), packed);
    EXPECT_EQ(record.isgzip, 1);
    EXPECT_TRUE(
        std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(), [](const TLogItem &item) {
            return item.Kind == TLogKind::Error && item.Text.contains(QStringLiteral("kept"));
        }));

    record.DoStart();
    EXPECT_EQ(record.State, StateDownloaded);
    QFile done(record.FileName);
    ASSERT_TRUE(done.open(QIODevice::ReadOnly));
    EXPECT_EQ(done.readAll(), plain);
    EXPECT_FALSE(QFile::exists(partialPath));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(DownloadStart, ATorrentHandedOnFromTheSectionTimerIsFreedOnlyAfterTheTimerReturned)
{
    const QByteArray torrent = "d8:announce22:http://tracker.test/a4:infod4:name4:showee";
    ScriptedServer server({ServerScript().expectRequest().serve(torrent)});
    services.Integration.ExternalIdReply = QStringLiteral("ext-9");
    TDownloadFileData &record = add(QStringLiteral("http://127.0.0.1:%1/show.torrent").arg(server.port()));
    record.MaxSections = 1;
    bool freed = false;
    bool freedInsideHandler = false;
    record.Transfer = new ProbedHTTPTransfer(&record.AsTransferOwner(), freed, freedInsideHandler);

    record.DoStart(); // the completion comes from the transfer's own section timer
    ASSERT_TRUE(waitUntil([&] { return freed; }, 20000));
    EXPECT_FALSE(freedInsideHandler);
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("SendTorrentToExternal")));
    EXPECT_EQ(record.extdid, "ext-9");
    EXPECT_EQ(record.Transfer, nullptr);
}

TEST_F(DownloadStart, AFileNameWithoutItsPartialFileGivesWayToTheTargetPath)
{
    ScriptedServer server(QList<ServerScript>{});
    TDownloadFileData &record = add(QStringLiteral("http://127.0.0.1:%1/data.bin").arg(server.port()));
    record.SetFileName(saveDir() + QStringLiteral("gone.bin"));
    list.Modified = false;

    record.DoStart();
    EXPECT_TRUE(record.FileName.isEmpty());
    EXPECT_TRUE(list.Modified);
    ASSERT_NE(record.Transfer, nullptr);
    EXPECT_EQ(record.Transfer->GetPartialPath(), saveDir() + QStringLiteral("data.bin.QKF"));
    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_EQ(record.SiteMaxSections, 0);
}

TEST_F(DownloadStart, AStartTakesTheSiteRulesSectionCountAndMayShowItsProgress)
{
    ScriptedServer server(QList<ServerScript>{});
    const QString site = QStringLiteral("127.0.0.1:%1").arg(server.port());
    rules.AddSite(site, {}, {}, {}, 4, 0, 1, 0);
    options.IShowProgressWindowOnBegin = true;
    TDownloadFileData &record = add(QStringLiteral("http://") + site + QStringLiteral("/f.bin"));
    record.ImgSrcForID = -1;
    CoreState().StartAllRunning = true;
    record.DoStart();
    EXPECT_EQ(record.SiteMaxSections, 4);
    EXPECT_FALSE(services.Dialogs.wasCalled(QStringLiteral("CreateProgressWindow")))
        << "no progress windows while all downloads start";

    record.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return record.FreeTransferIfIdle(); }));
    CoreState().StartAllRunning = false;
    record.DoStart();
    EXPECT_TRUE(services.Dialogs.wasCalled(QStringLiteral("CreateProgressWindow")));
}

TEST_F(DownloadStart, StartNowHasItsOwnLimitOfTen)
{
    options.MaxNumberSimultaneouslyDownloads = 2;
    ScriptedServer server(QList<ServerScript>{});
    const QString url = QStringLiteral("http://127.0.0.1:%1/f").arg(server.port());
    for (int running = 0; running < 9; ++running) {
        TDownloadFileData &record = add(url + QString::number(running));
        record.Transfer = new TDownloadHTTPFile(&record.AsTransferOwner());
        record.State = StateDownloading;
    }
    TDownloadFileData &waiting = add(url + QStringLiteral("w"));
    waiting.State = StateQueued;
    TDownloadFileData &late = add(url + QStringLiteral("late"));

    waiting.StartNow();
    EXPECT_NE(waiting.Transfer, nullptr) << "nine run: it starts past the options' limit";
    list.ResetCounters();
    late.StartNow();
    EXPECT_EQ(late.Transfer, nullptr) << "ten run";
    EXPECT_EQ(late.State, StatePaused);

    late.State = StateDownloaded;
    waiting.Stop(false);
    waiting.FreeTransferIfIdle();
    list.ResetCounters();
    late.StartNow();
    EXPECT_EQ(late.Transfer, nullptr) << "a completed download does not start";
}

TEST_F(DownloadStart, ALocalTorrentGoesToTheExternalDownloader)
{
    const QString torrent = folders.writeFile(QStringLiteral("dl/x.torrent"), "d4:infod4:name1:xee");
    TDownloadFileData &record = add(torrent);
    ASSERT_EQ(record.ParsedURL->Protocol, QStringLiteral("file"));
    services.Integration.ExternalIdReply = QStringLiteral("ext-7");

    record.DoStart();
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("SendTorrentToExternal")),
              QStringList{QStringLiteral("SendTorrentToExternal(%1, true)").arg(record.ID)});
    EXPECT_EQ(record.extdid, QStringLiteral("ext-7"));
    EXPECT_EQ(record.State, StateQueued);
    EXPECT_EQ(list.Passes, QList<qint32>{record.ID}) << "queued to start now";

    record.DoStart(); // the queue pass
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("StartExternal")));
    EXPECT_EQ(record.Transfer, nullptr);

    services.Integration.ExternalIdReply.clear();
    TDownloadFileData &refused = add(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef"));
    refused.DoStart();
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("SendMagnetToExternal")));
    EXPECT_EQ(refused.State, StatePaused) << "a refused hand-over is not queued";
}

TEST_F(DownloadStart, QueueDropsAVideoPagePlaceholder)
{
    const QString page = QStringLiteral("https://www.youtube.com/watch?v=abc123&noredirect=1");
    struct Case
    {
        const char *name;
        bool folder;
    };
    for (const Case &c : {Case{"a file", false}, Case{"a folder", true}}) {
        TDownloadFileData &record = add(QStringLiteral("http://media.example/v%1").arg(c.folder));
        record.Referer = page;
        record.CategoryUpdateStart = true;
        record.VideoPageError = QStringLiteral("no formats");
        record.SetSaveAs(QStringLiteral("Title %1 [abc123].htm").arg(c.folder));
        const QString path = record.GetTargetPath();
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(downloadStartWriteFile(path, "<html>"));

        record.Queue(false);
        EXPECT_TRUE(record.SaveAs.isEmpty()) << c.name;
        EXPECT_TRUE(record.VideoPageError.isEmpty()) << c.name;
        EXPECT_FALSE(record.CategoryUpdateStart) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.folder) << c.name;
        EXPECT_EQ(record.State, StateQueued) << c.name;
    }

    TDownloadFileData &other = add(QStringLiteral("http://media.example/other"));
    other.Referer = page;
    other.SetSaveAs(QStringLiteral("Title [zzz].htm"));
    other.Queue(false);
    EXPECT_EQ(other.SaveAs, QStringLiteral("Title [zzz].htm")) << "another video's page stays";
}

TEST_F(DownloadStart, VideoPageAddress)
{
    TDownloadFileData &record = add(QStringLiteral("http://media.example/v.mp4"));
    EXPECT_EQ(record.GetVideoPageURL(true), QString());

    record.Referer = QStringLiteral("https://youtu.be/xyz&noredirect=1&t=3");
    EXPECT_EQ(record.GetVideoPageURL(true), record.Referer);
    EXPECT_EQ(record.GetVideoPageURL(false), QStringLiteral("https://youtu.be/xyz&t=3"));

    record.Referer = QStringLiteral("https://pages.example/watch");
    EXPECT_EQ(record.GetVideoPageURL(true), QString());
    record.uytdl = 1;
    EXPECT_EQ(record.GetVideoPageURL(true), record.Referer);

    record.rurlfdt = QStringLiteral("https://video.example/clip/9");
    EXPECT_EQ(record.GetVideoPageURL(true), record.Referer) << "a page the video services do not claim";
    services.Integration.HandlesTubeURLs = true;
    EXPECT_EQ(record.GetVideoPageURL(true), record.rurlfdt);

    const std::pair<const char *, const char *> ids[] = {
        {"https://www.youtube.com/watch?v=abc&t=10", "abc"},
        {"https://www.youtube.com/watch?feature=x&v=xyz", "xyz"},
        {"https://www.youtube.com/watch?v= abc ", "abc"},
        {"https://youtu.be/short&t=3", "https://youtu.be/short"},
    };
    for (const auto &[url, id] : ids)
        EXPECT_EQ(VideoIdFromURL(QString::fromLatin1(url)), QString::fromLatin1(id)) << url;
}

TEST_F(DownloadStart, TogglePauseInEveryState)
{
    // From each state 0 to 7, the state the button leaves behind.
    const quint8 after[] = {StateQueued, 1, StateDownloaded, StatePaused, StateQueued, 5, StatePaused, 7};
    for (quint8 state = 0; state < 8; ++state) {
        TDownloadFileData &record = add(QStringLiteral("http://files.example/t%1").arg(state));
        record.State = state;
        record.TogglePause();
        EXPECT_EQ(record.State, after[state]) << "from state " << int(state);
    }
}

TEST_F(DownloadStart, AnExternalDownloadPausesThroughTheDownloader)
{
    options.AntiFreezeTimerInterval = 45;
    TDownloadFileData &record = add(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef"));
    record.extdid = QStringLiteral("ext-1");
    record.State = StateDownloading;

    services.Integration.ExternalPauseStatus = QStringLiteral("error");
    record.Stop(true);
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("PauseExternal")),
              QStringList{QStringLiteral("PauseExternal(%1, true)").arg(record.ID)});
    EXPECT_EQ(record.State, StateDownloading) << "the downloader's answer sets the state, not the stop";

    services.Integration.Calls.clear();
    record.YieldExternalSlot();
    EXPECT_EQ(record.YtdlCountdown, 45) << "nothing waits: it gets the time-out again";
    EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("PauseExternal")));
    EXPECT_EQ(record.State, StateDownloading);

    add(QStringLiteral("http://files.example/waiting")).State = StateQueued;
    list.ResetCounters();
    services.Integration.ExternalPauseStatus = QStringLiteral("paused");
    record.YieldExternalSlot();
    EXPECT_TRUE(services.Integration.wasCalled(QStringLiteral("PauseExternal")));
    EXPECT_EQ(record.State, StateQueued);
    EXPECT_TRUE(record.PausedForOthers);
}

TEST_F(DownloadStart, SectionsAddedAndRemovedByHand)
{
    struct Case
    {
        const char *name;
        qint32 sections;
        quint8 resumeMode;
        bool add;
        qint32 expected;
    };
    const Case cases[] = {
        {"add", 3, ResumeSupported, true, 4},
        {"add at eight", 8, ResumeSupported, true, 8},
        {"add without resume support", 3, ResumeNotSupported, true, 3},
        {"remove", 3, ResumeSupported, false, 2},
        {"remove the last", 1, ResumeSupported, false, 1},
    };
    for (const Case &c : cases) {
        TDownloadFileData &record =
            add(QStringLiteral("http://files.example/") + QString::fromLatin1(c.name));
        record.Transfer = new TDownloadHTTPFile(&record.AsTransferOwner());
        record.State = StateDownloading;
        record.SubState = SubStateReceiving;
        record.MaxSections = c.sections;
        record.ResumeMode = c.resumeMode;
        TDownloadFileTestAccess::ActiveSections(*record.Transfer) = c.sections;
        EXPECT_EQ(record.CanAddSection(), c.sections < 8 && c.resumeMode == ResumeSupported) << c.name;
        EXPECT_EQ(record.CanRemoveSection(), c.sections > 1) << c.name;
        if (c.add)
            record.AddSection();
        else
            record.RemoveSection(0);
        EXPECT_EQ(record.MaxSections, c.expected) << c.name;
        TDownloadFileTestAccess::ActiveSections(*record.Transfer) = 0;
    }
}

TEST_F(DownloadStart, ALoginGoesToTheSiteRuleOrToTheDownload)
{
    TDownloadFileData &record = add(QStringLiteral("http://secure.example/f.bin"));
    record.User = QStringLiteral("old");
    record.ApplyLogin(QStringLiteral("ann"), QStringLiteral("pw"), true);
    const TSitePassword *rule = rules.FindForURL(QStringLiteral("http://secure.example/g"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->User, QStringLiteral("ann"));
    EXPECT_EQ(record.User, QStringLiteral("ann")) << "the login typed is the one the next try sends";
    EXPECT_EQ(record.State, StateQueued);

    list.Modified = false;
    record.ApplyLogin(QStringLiteral("bob"), QStringLiteral("pw2"), false);
    EXPECT_EQ(record.UseLogin, LoginGiven);
    EXPECT_TRUE(record.ParsedURL->HasUserInfo);
    EXPECT_EQ(record.ParsedURL->User, QStringLiteral("bob"));
    EXPECT_EQ(record.ParsedURL->Password, QStringLiteral("pw2"));
    EXPECT_TRUE(list.Modified);

    record.ApplyLogin(QString(), QString(), false);
    EXPECT_EQ(record.UseLogin, 0);
    EXPECT_FALSE(record.ParsedURL->HasUserInfo);
}

TEST_F(DownloadStart, ANameConflictNumbersTheNameOrStopsAndAsks)
{
    TDownloadFileData &first = add(QStringLiteral("http://one.example/file.zip"));
    first.SetFileName(saveDir() + QStringLiteral("file.zip"));
    first.DownloadedSize = 100;

    TDownloadFileData &part = add(QStringLiteral("http://two.example/file.zip"));
    part.pdvvid = 5; // a part of a video: numbered without a question
    EXPECT_FALSE(part.CheckNameConflict(true, false));
    EXPECT_EQ(part.SaveAs, QStringLiteral("file[1].zip"));
    EXPECT_FALSE(services.MainWindow.wasCalled(QStringLiteral("ShowMessageBoxOnce")));

    TDownloadFileData &running = add(QStringLiteral("http://three.example/file.zip"));
    running.State = StateQueued;
    QStringList statesWhileAsked;
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) {
        statesWhileAsked << QString::number(running.State);
    };
    EXPECT_TRUE(running.CheckNameConflict(true, false));
    EXPECT_EQ(statesWhileAsked, QStringList{QStringLiteral("0")}) << "stopped before the question";

    // The list deletes the download while the question is open.
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    const qint32 goneID = running.ID;
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) {
        list.Items.erase(list.Items.begin() + list.IndexOfID(goneID));
        list.ItemsChanged();
    };
    running.CheckNameConflict(true, false);
    EXPECT_EQ(list.FindByID(goneID), nullptr);
    EXPECT_FALSE(services.Dialogs.wasCalled(QStringLiteral("ExecuteFileInfoProperties")));
}

TEST_F(DownloadStart, SwitchingRemembersTheFirstURLOfTheRunOnce)
{
    const QString first = QStringLiteral("http://one.example/file.zip");
    const QString mirror = QStringLiteral("http://mirror.example/file.zip");
    TDownloadFileData &record = add(first);
    record.SwitchURL(mirror);
    EXPECT_EQ(record.URL, mirror);
    EXPECT_EQ(record.RestoreURL, first);
    ASSERT_TRUE(record.UrlSwitchTimer);
    EXPECT_TRUE(record.UrlSwitchTimer->isActive());
    EXPECT_TRUE(record.UrlSwitchTimer->isSingleShot());
    EXPECT_EQ(record.UrlSwitchTimer->interval(), 500);

    record.SwitchURL(QStringLiteral("ftp://other.example/file.zip"));
    EXPECT_EQ(record.RestoreURL, first) << "only the first URL is kept";
    record.SwitchURL(first);
    EXPECT_EQ(record.URL, first);
    EXPECT_TRUE(record.RestoreURL.isEmpty()) << "back on the first URL";

    // The replaced transfer settling meanwhile keeps the new URL; a stop gives up the switch.
    record.SwitchURL(mirror);
    record.SetState(StateError, SubStateConnecting, 0);
    EXPECT_EQ(record.URL, mirror);
    record.Stop(false);
    EXPECT_FALSE(record.UrlSwitchTimer->isActive());
    EXPECT_EQ(record.URL, first);
    EXPECT_TRUE(record.RestoreURL.isEmpty());
}

TEST_F(DownloadStart, TheSwitchReplacesTheTransferOnlyOnceItsHandlersReturned)
{
    TDownloadFileData &record = add(QStringLiteral("http://one.example/file.zip"));
    record.Transfer = new StandInFTPTransfer(&record.AsTransferOwner());
    record.SwitchURL(QStringLiteral("ftp://two.example/file.zip"));
    TDownloadFile *old = record.Transfer;

    ++TDownloadFileTestAccess::HandlerDepth(*old);
    record.OnUrlSwitchTimer();
    EXPECT_EQ(record.Transfer, old);
    EXPECT_TRUE(record.UrlSwitchTimer->isActive()) << "tried again later";
    EXPECT_EQ(ftpTransfersAsked, 0);

    --TDownloadFileTestAccess::HandlerDepth(*old);
    record.OnUrlSwitchTimer();
    EXPECT_FALSE(record.UrlSwitchTimer->isActive());
    EXPECT_EQ(ftpTransfersAsked, 1);
    ASSERT_TRUE(record.Transfer);
    EXPECT_EQ(record.Transfer->CurrentURL()->URL, QStringLiteral("ftp://two.example/file.zip"));
}

TEST_F(DownloadStart, ASiteExplorerJobListsOverItsConnectionOrStartsAnew)
{
    FakeMainHost host(QStringLiteral("ftp"), QStringLiteral("files.example"), 2121, QStringLiteral("anna"),
                      QStringLiteral("pw"));
    IFileFolder *pub =
        host.Root()->MergeChild({QStringLiteral("pub"), QStringLiteral("/pub/"), 0, 0, fkFolder});
    IFileFolder *docs =
        pub->MergeChild({QStringLiteral("docs"), QStringLiteral("/pub/docs/"), 0, 0, fkFolder});
    TDownloadFileData &job = add(QStringLiteral("ftp://files.example/"));

    job.StartFromSiteExplorer(pub);
    EXPECT_TRUE(job.FromSiteExplorer);
    EXPECT_EQ(job.URL, QStringLiteral("ftp://anna:pw@files.example:2121/pub/"));
    EXPECT_EQ(pub->ListState(), lsListing);
    ASSERT_EQ(ftpTransfersAsked, 1);
    auto *transfer = static_cast<StandInFTPTransfer *>(job.Transfer);
    EXPECT_EQ(transfer->GetListedFolder(), pub);
    EXPECT_TRUE(transfer->NextFolders.isEmpty());

    transfer->ConnectionReusable = true;
    job.StartFromSiteExplorer(docs);
    EXPECT_EQ(job.URL, QStringLiteral("ftp://anna:pw@files.example:2121/pub/docs/"));
    EXPECT_EQ(docs->ListState(), lsListing);
    EXPECT_EQ(job.Transfer, transfer);
    EXPECT_EQ(transfer->NextFolders, QList<IFileFolder *>{docs});
    EXPECT_EQ(ftpTransfersAsked, 1);

    // A login given later starts the job at once and its folder is being listed again.
    transfer->SetListedFolder(docs);
    docs->SetListState(lsNotListed);
    job.ApplyLogin(QStringLiteral("bob"), QStringLiteral("secret"), false);
    EXPECT_EQ(docs->ListState(), lsListing);
    EXPECT_EQ(job.Transfer->CurrentURL()->User, QStringLiteral("bob"));
    EXPECT_TRUE(list.Passes.isEmpty()) << "started, not queued";
}
