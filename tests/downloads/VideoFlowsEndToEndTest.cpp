// Video downloads through the whole core: added to the list and started by its queue pass, fetched from
// nginx on 127.0.0.1, finished by completion processing. The video-services library is the fake, answering
// with tag strings through the event loop as its worker does.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "EventLoop.h"
#include "FakeServices.h"
#include "ListChecks.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "TestMedia.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int videoFlowsEndToEndBoundMs = 60000;

QString tagged(const QString &name, const QString &value)
{
    return u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>';
}

// Lines of the "ranges" access log whose request starts with request.
QList<QByteArray> requestsFor(const PeerServer &web, const QByteArray &request)
{
    QList<QByteArray> found;
    for (const QByteArray &line : web.accessLog().split('\n')) {
        if (line.startsWith(request))
            found << line;
    }
    return found;
}

} // namespace

class VideoEndToEnd : public ::testing::Test
{
protected:
    VideoEndToEnd()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberSimultaneouslyDownloads = 5;
        options.MaxNumberRestartAttempt = 5;
        QDir().mkpath(saveDir());
    }
    static PeerOptions webOptions()
    {
        PeerOptions peer;
        peer.extraConfig =
            "access_log @DIR@/access.log ranges;\n"
            // A media address, slow enough to be paused on the way, that expires once the file "expired" is there.
            "location /old/ { alias @DIR@/www/; limit_rate 20k; if (-f @DIR@/expired) { return 403; } }\n"
            // A few seconds for a small file: the other part of a video ends first, or the tool's progress shows.
            "location /slower/ { alias @DIR@/www/; limit_rate 4k; types { video/mp4 mp4; } }\n"
            // A video page and its timed text.
            "location = /watch { default_type text/html; }\n"
            "location = /timedtext { default_type text/xml; }\n"
            // The data service's playlist pages, one file per continuation token.
            "location = /youtube/v3/playlistItems {\n"
            "    default_type application/json;\n"
            "    try_files /playlist-$arg_pageToken.json =404;\n"
            "}\n";
        return peer;
    }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(path); }
    TDownloadFileData &add(const QString &address, const std::function<void(TNewDownload &)> &adjust = {})
    {
        TNewDownload args;
        args.URL = address;
        args.SaveDir = saveDir();
        if (adjust)
            adjust(args);
        list.AddDownload(args);
        return *list.Items.back();
    }
    ::testing::AssertionResult waitForCompletion(const TDownloadFileData &record)
    {
        if (waitUntil([&] { return completed(record); }, videoFlowsEndToEndBoundMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << describe(list).toStdString();
    }
    // Names outside the loopback network reach nginx as requests through a proxy, never a lookup.
    void useWebAsProxy()
    {
        TProxyEntry entry;
        entry.Server = QStringLiteral("127.0.0.1");
        entry.Port = web.port();
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
        services.MainWindow.Proxies = &proxies;
        options.UseHTTPProxy = true;
        options.HTTPProxyServerID = 1;
    }
    QStringList filesInSaveDir() const { return QDir(saveDir()).entryList(QDir::Files); }

    TestFolders folders;
    FakeServices services;
    PeerServer web{PeerServer::Nginx, webOptions()};
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TDownloadFileList list{&options};
};

TEST_F(VideoEndToEnd, AnExpiredMediaAddressIsRenewedByTheToolAndTheDownloadResumes)
{
    ASSERT_TRUE(web.started());
    const QByteArray media = randomBytes(200000, 3);
    web.writeDocument(QStringLiteral("clip.mp4"), media);
    const QString page = url(QStringLiteral("watch?v=abc"));
    const QString renewed = url(QStringLiteral("clip.mp4?expire=2&itag=18"));
    services.Integration.TubeReply = tagged(QStringLiteral("new_Tube_UURRLL"), renewed);
    TDownloadFileData &record = add(url(QStringLiteral("old/clip.mp4?expire=1&itag=18")),
                                    [&](TNewDownload &args) { args.Referer = page; });
    ASSERT_TRUE(waitUntil([&] { return record.Transfer && record.Transfer->GetDownloaded() >= 30000; },
                          videoFlowsEndToEndBoundMs))
        << describe(list).toStdString();
    record.Stop(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return record.State == StatePaused &&
                   (!record.Transfer || record.Transfer->GetActiveSections() == 0);
        },
        videoFlowsEndToEndBoundMs));
    QFile expired(web.documentRoot() + QStringLiteral("../expired"));
    ASSERT_TRUE(expired.open(QIODevice::WriteOnly));
    expired.close();

    record.Queue(true);
    ASSERT_TRUE(waitForCompletion(record));
    EXPECT_EQ(record.URL, renewed);
    EXPECT_EQ(record.FileName, saveDir() + QStringLiteral("clip.mp4"));
    EXPECT_TRUE(fileContent(record.FileName) == media);
    EXPECT_EQ(filesInSaveDir(), QStringList{"clip.mp4"});
    const QStringList asked = services.Integration.callsStartingWith(QStringLiteral("CallTryGetNewTubeURLByYTDL(") + page);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("<needItag>18</needItag>"))) << asked[0].toStdString();
    const QList<QByteArray> expiredAnswers = requestsFor(web, "GET /old/clip.mp4?expire=1&itag=18 ");
    ASSERT_FALSE(expiredAnswers.isEmpty());
    EXPECT_TRUE(expiredAnswers.back().contains("\" 403 ")) << expiredAnswers.back().toStdString();
    // The new address was asked only for the rest of the file.
    const QList<QByteArray> resumed = requestsFor(web, "GET /clip.mp4?expire=2&itag=18 ");
    ASSERT_EQ(resumed.size(), 1) << web.accessLog().toStdString();
    static const QRegularExpression range(QStringLiteral(R"("bytes=(\d+)-" 206 )"));
    const QRegularExpressionMatch match = range.match(QString::fromLatin1(resumed[0]));
    ASSERT_TRUE(match.hasMatch()) << resumed[0].toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), 30000);
}

TEST_F(VideoEndToEnd, APlaylistPageIsImportedAndItsNextPagesFollowUnderTheSameRecord)
{
    ASSERT_TRUE(web.started());
    useWebAsProxy();
    const QList<QByteArray> pages = {R"({"nextPageToken": "P2", "items": [1]})", R"({"nextPageToken": "P3", "items": [2]})",
                                     R"({"items": [3]})"};
    web.writeDocument(QStringLiteral("playlist-.json"), pages[0]);
    web.writeDocument(QStringLiteral("playlist-P2.json"), pages[1]);
    web.writeDocument(QStringLiteral("playlist-P3.json"), pages[2]);
    QList<QByteArray> imported;
    services.MainWindow.PlaylistTokenOf = [&](const QString &file) {
        imported << fileContent(file);
        static const QRegularExpression token(QStringLiteral(R"re("nextPageToken": "([^"]*)")re"));
        return token.match(QString::fromUtf8(imported.back())).captured(1);
    };
    const QString first = QStringLiteral("http://") + VideoHost.DataAPIHost +
                          QStringLiteral("/youtube/v3/playlistItems?part=snippet&playlistId=PL1");
    TDownloadFileData &record = add(first);

    ASSERT_TRUE(
        waitUntil([&] { return completed(record) && imported.size() == 3; }, videoFlowsEndToEndBoundMs))
        << describe(list).toStdString();
    EXPECT_EQ(imported, pages);
    EXPECT_EQ(record.URL, first + QStringLiteral("&pageToken=P3"));
    EXPECT_EQ(list.Items.size(), 1u);
    for (const QString &call : services.MainWindow.callsStartingWith(QStringLiteral("ImportUrls(")))
        EXPECT_TRUE(call.contains(QStringLiteral(", youtube_playlist, 100, <rID>%1</rID>").arg(record.ID))) << call.toStdString();
    const QByteArray asked = "GET " + first.toUtf8();
    EXPECT_EQ(requestsFor(web, asked + ' ').size(), 1);
    EXPECT_EQ(requestsFor(web, asked + "&pageToken=P2 ").size(), 1);
    EXPECT_EQ(requestsFor(web, asked + "&pageToken=P3 ").size(), 1);
    EXPECT_EQ(requestsFor(web, "GET ").size(), 3) << web.accessLog().toStdString() << describe(list).toStdString();
    // The imported pages went; the last one stays as the download's file.
    EXPECT_EQ(filesInSaveDir(), QStringList{QFileInfo(record.FileName).fileName()});
    EXPECT_TRUE(fileContent(record.FileName) == pages[2]);
}

TEST_F(VideoEndToEnd, AVideoAndItsAudioStreamEndAsOneMergedFile)
{
    ASSERT_TRUE(web.started());
    const QByteArray video = videoMp4();
    const QByteArray audio = makeMedia(QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                       QStringLiteral(".m4a"));
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    web.writeDocument(QStringLiteral("v.mp4"), video);
    web.writeDocument(QStringLiteral("a.m4a"), audio);
    web.writeDocument(QStringLiteral("watch"), "<html><body>a video</body></html>");
    services.Integration.HandlesTubeURLs = true;
    enum Route
    {
        ToolRefresh, // a download fetched through the video tool asks it for the addresses when it starts
        PageResolution // a finished video page gives them
    };
    struct Case
    {
        const char *name;
        Route route;
        const char *videoPath;
        const char *audioPath;
        qint32 downloadLimit;
        bool separateAudio;
    };
    const Case cases[] = {
        {"tool: a separate audio download that ends last", ToolRefresh, "v.mp4", "slower/a.m4a", 5, true},
        {"tool: a separate audio download that ends first", ToolRefresh, "slower/v.mp4", "a.m4a", 5, true},
        {"tool, no free slot: the audio first, the video as the second part", ToolRefresh, "v.mp4", "a.m4a", 2, false},
        {"page: a separate audio download", PageResolution, "v.mp4", "a.m4a", 5, true},
        {"page, no free slot: the audio first, the video as the second part", PageResolution, "v.mp4", "a.m4a", 2,
         false},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.MaxNumberSimultaneouslyDownloads = c.downloadLimit;
        const QString folder = saveDir() + QString::number(++caseNumber) + u'/';
        const QString page = url(QStringLiteral("watch?v=%1").arg(caseNumber));
        const QString name = QStringLiteral("My clip %1").arg(caseNumber);
        const QString result =
            tagged(QStringLiteral("new_Tube_UURRLL"), url(QString::fromLatin1(c.videoPath) + QStringLiteral("?itag=137"))) +
            tagged(QStringLiteral("new_Tube_AAUURRLL"), url(QString::fromLatin1(c.audioPath) + QStringLiteral("?itag=140"))) +
            tagged(QStringLiteral("newSaveAAss"), name + QStringLiteral(".mp4"));
        services.Integration.TubeReply = c.route == PageResolution ? result : QString();
        TDownloadFileData &record = add(page, [&](TNewDownload &args) {
            if (c.route == ToolRefresh)
                args.Flags = QStringLiteral("get_url_by_ytdl");
            args.SaveDir = folder;
        });
        if (c.route == ToolRefresh) {
            ASSERT_TRUE(waitUntil([&] { return record.YtdlThread != 0; }, videoFlowsEndToEndBoundMs))
                << describe(list).toStdString();
            QTimer::singleShot(0, [&] { services.Integration.finishYtdlJob(record.YtdlThread, {}, result); });
        }
        ASSERT_TRUE(waitUntil([&] { return completed(record) && record.aftvfile.isEmpty(); },
                              videoFlowsEndToEndBoundMs))
            << describe(list).toStdString();
        EXPECT_EQ(record.FileName, folder + name + QStringLiteral(".mp4"));
        EXPECT_EQ(streamsOf(record.FileName), (QStringList{"audio", "video"}));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{name + QStringLiteral(".mp4")})
            << "both parts went into it";
        EXPECT_EQ(record.URL, page) << "the merged file stands for its page";
        const auto audioPart = std::find_if(list.Items.begin(), list.Items.end(),
                                            [&](const auto &other) { return other->pdvvid == record.ID; });
        EXPECT_EQ(audioPart != list.Items.end(), c.separateAudio);
        if (audioPart != list.Items.end()) {
            EXPECT_EQ((*audioPart)->SaveAs, name + QStringLiteral("_a.mp4"));
            EXPECT_EQ((*audioPart)->NodeID, TReservedNodeID::Trash) << "the audio download left the list";
        }
    }
}

TEST_F(VideoEndToEnd, AVideoPageEndsAsItsMediaWithItsSubtitlesBeside)
{
    ASSERT_TRUE(web.started());
    THistoryInterface history(folders.root() + QStringLiteral("history.xml"), 100);
    services.MainWindow.History = &history;
    options.UseHistory = true;
    const QByteArray media = randomBytes(20000, 7);
    web.writeDocument(QStringLiteral("watch"), "<html><body>a video</body></html>");
    web.writeDocument(QStringLiteral("clip.mp4"), media);
    web.writeDocument(QStringLiteral("timedtext"),
                      R"(<transcript><text start="1.05" dur="2">Hello &amp; welcome</text></transcript>)");
    services.Integration.HandlesTubeURLs = true;
    services.Integration.TubeReply = tagged(QStringLiteral("new_Tube_UURRLL"), url(QStringLiteral("clip.mp4?itag=18"))) +
                                     tagged(QStringLiteral("newSaveAAss"), QStringLiteral("Page clip.mp4")) +
                                     tagged(QStringLiteral("new_Tube_SRTUURRLL"), url(QStringLiteral("timedtext?v=p")));
    const QString page = url(QStringLiteral("watch?v=p"));
    TDownloadFileData &record = add(page);

    ASSERT_TRUE(
        waitUntil([&] { return completed(record) && !record.srtfile.isEmpty(); }, videoFlowsEndToEndBoundMs))
        << describe(list).toStdString();
    EXPECT_EQ(record.FileName, saveDir() + QStringLiteral("Page clip.mp4"));
    EXPECT_TRUE(fileContent(record.FileName) == media);
    EXPECT_EQ(record.rurlfdt, page);
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("CallTryGetNewTubeURLFromHTML(") + page).size(), 1);
    EXPECT_EQ(requestsFor(web, "GET /watch?v=p ").size(), 1);
    EXPECT_EQ(requestsFor(web, "GET /clip.mp4?itag=18 ").size(), 1);
    QList<THistoryFileData> entries;
    history.Flush({}, true);
    ASSERT_TRUE(history.GetItemsByDate(entries, false, 0, 0));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].FileName, record.FileName);
    EXPECT_EQ(entries[0].URL, page) << "the history names the page, not the media address";

    EXPECT_EQ(record.srtfile, saveDir() + QStringLiteral("Page clip.srt"));
    EXPECT_EQ(fileContent(record.srtfile), "\xEF\xBB\xBF" "1\r\n00:00:01,050 --> 00:00:03,050\r\nHello & welcome\r\n\r\n");
    EXPECT_EQ(filesInSaveDir(), (QStringList{"Page clip.mp4", "Page clip.srt"}));
    const auto subtitle = std::find_if(list.Items.begin(), list.Items.end(),
                                       [&](const auto &other) { return other->ImgSrcForID == record.ID; });
    ASSERT_NE(subtitle, list.Items.end());
    EXPECT_EQ((*subtitle)->NodeID, TReservedNodeID::Trash) << "the subtitle download left the list";
}

// A subtitle file of the user's beside the video keeps its bytes; the new subtitles take the next copy
// number, whether they come from the page's timed text or from the video tool.
TEST_F(VideoEndToEnd, SubtitlesBesideAVideoNeverReplaceTheUsersFileOfTheSameName)
{
    ASSERT_TRUE(web.started());
    const QString tool = folders.writeFile(QStringLiteral("bin/yt-dlp"), "#!/bin/sh\n");
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    AppSettingsStore().WriteSetting(QStringLiteral("yt-dlpPath"), tool);
    options.SubtitleLanguagesSet = true;
    services.Integration.HandlesTubeURLs = true;
    web.writeDocument(QStringLiteral("watch"), "<html><body>a video</body></html>");
    web.writeDocument(QStringLiteral("clip.mp4"), randomBytes(20000, 7));
    web.writeDocument(QStringLiteral("timedtext"), R"(<transcript><text start="1" dur="2">From the page</text></transcript>)");
    const QByteArray fromTheTool = "1\r\n00:00:01,000 --> 00:00:02,000\r\nFrom the tool\r\n\r\n";
    const QByteArray users = "1\r\n00:00:00,000 --> 00:00:09,000\r\nThe user's own\r\n\r\n";
    const struct
    {
        const char *what;
        bool throughTheTool;
        QByteArray expected;
    } cases[] = {
        {"the page's timed text", false,
         "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:03,000\r\nFrom the page\r\n\r\n"},
        {"the video tool's file", true, fromTheTool},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = saveDir() + QString::number(++caseNumber) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString own = folder + QStringLiteral("Clip.srt");
        QFile ownFile(own);
        ASSERT_TRUE(ownFile.open(QIODevice::WriteOnly) && ownFile.write(users) == users.size());
        ownFile.close();
        const QString result =
            tagged(QStringLiteral("new_Tube_UURRLL"), url(QStringLiteral("clip.mp4?itag=18"))) +
            tagged(QStringLiteral("newSaveAAss"), QStringLiteral("Clip.mp4")) +
            (c.throughTheTool ? QString()
                              : tagged(QStringLiteral("new_Tube_SRTUURRLL"), url(QStringLiteral("timedtext?v=p"))));
        services.Integration.TubeReply = c.throughTheTool ? QString() : result;
        TDownloadFileData &record = add(url(QStringLiteral("watch?v=%1").arg(caseNumber)), [&](TNewDownload &args) {
            if (c.throughTheTool)
                args.Flags = QStringLiteral("get_url_by_ytdl");
            args.SaveDir = folder;
        });
        if (c.throughTheTool) {
            ASSERT_TRUE(waitUntil([&] { return record.YtdlThread != 0; }, videoFlowsEndToEndBoundMs))
                << describe(list).toStdString();
            services.Integration.finishYtdlJob(record.YtdlThread, {}, result);
            ASSERT_EQ(services.Integration.callsStartingWith(QStringLiteral("StartYtdlSubtitles(")).size(), 1);
            const QString fetched = PrepareVideoToolTempDir() + QStringLiteral("%1.en.srt").arg(record.ID);
            QFile file(fetched);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(fromTheTool) == fromTheTool.size());
            file.close();
            services.Integration.finishYtdlJob(services.Integration.lastYtdlJob(), {},
                                               tagged(QStringLiteral("subTitle1"), fetched));
        }
        ASSERT_TRUE(waitUntil([&] { return completed(record) && !record.srtfile.isEmpty(); },
                              videoFlowsEndToEndBoundMs))
            << describe(list).toStdString();
        EXPECT_EQ(record.FileName, folder + QStringLiteral("Clip.mp4"));
        EXPECT_EQ(fileContent(own), users);
        EXPECT_EQ(record.srtfile, folder + QStringLiteral("Clip[1].srt"));
        EXPECT_EQ(fileContent(record.srtfile), c.expected);
    }
}

TEST_F(VideoEndToEnd, AFileTheToolFetchesItselfShowsItsProgressAndIsTakenOver)
{
    ASSERT_TRUE(web.started());
    const QByteArray media = randomBytes(10240, 5); // "10.00KiB" in the tool's progress lines
    web.writeDocument(QStringLiteral("t.mp4"), media);
    TDownloadFileData &record = add(url(QStringLiteral("watch?v=tool")),
                                    [](TNewDownload &args) { args.Flags = QStringLiteral("get_url_by_ytdl"); });
    ASSERT_TRUE(waitUntil([&] { return record.YtdlThread != 0; }, videoFlowsEndToEndBoundMs))
        << describe(list).toStdString();
    const qint32 job = record.YtdlThread;
    const QStringList asked = services.Integration.callsStartingWith(QStringLiteral("StartYtdlResolve("));
    ASSERT_EQ(asked.size(), 1);
    const QString folder = GetTagValue(asked[0], QStringLiteral("saveto"));
    EXPECT_EQ(folder, saveDir());
    const QString toolFile = folder + QStringLiteral("Tool clip.mp4") + GetTagValue(asked[0], QStringLiteral("saveext"));

    // The worker: the tool names the video, fetches it and writes its console output to the progress file.
    services.Integration.YtdlStatus[job] = QStringLiteral("Tool clip.mp4");
    QProcess tool;
    tool.setStandardOutputFile(GetTagValue(asked[0], QStringLiteral("vsTempDir")) + QString::number(record.ID) +
                               QStringLiteral(".ytdp"));
    tool.start(GetTagValue(asked[0], QStringLiteral("ytDlFileName")),
               {QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"), QStringLiteral("--newline"),
                QStringLiteral("--no-part"), QStringLiteral("--no-mtime"), QStringLiteral("-o"), toolFile,
                url(QStringLiteral("slower/t.mp4"))});
    // The main timer's poll of the progress file, while the tool runs.
    QStringList shownProgress;
    QTimer mainTimer;
    QObject::connect(&mainTimer, &QTimer::timeout, [&] {
        list.PollYtdlProgress();
        if (record.Size == media.size())
            shownProgress << QString::number(record.DownloadedSize);
    });
    mainTimer.start(200);
    ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }, videoFlowsEndToEndBoundMs));
    ASSERT_EQ(tool.exitCode(), 0);
    list.PollYtdlProgress();
    mainTimer.stop();
    EXPECT_TRUE(std::any_of(shownProgress.begin(), shownProgress.end(),
                            [&](const QString &received) { return received.toLongLong() > 0 && received.toLongLong() < media.size(); }))
        << "progress seen: " << shownProgress.join(u' ').toStdString();
    EXPECT_EQ(record.DownloadedSize, media.size());
    EXPECT_EQ(record.SaveAs, QStringLiteral("Tool clip.mp4")) << "the name the tool reported";

    QTimer::singleShot(0, [&] {
        services.Integration.finishYtdlJob(job, {}, tagged(QStringLiteral("downloadedFile"), toolFile));
    });
    ASSERT_TRUE(waitForCompletion(record));
    EXPECT_EQ(record.FileName, saveDir() + QStringLiteral("Tool clip.mp4"));
    EXPECT_TRUE(fileContent(record.FileName) == media);
    EXPECT_EQ(record.Size, media.size());
    EXPECT_EQ(filesInSaveDir(), QStringList{"Tool clip.mp4"});
    EXPECT_TRUE(list.YtdlWatch.isEmpty());
}
