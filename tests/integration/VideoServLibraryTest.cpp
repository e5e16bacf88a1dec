// The video-services library over yt-dlp and ffmpeg, called through the program's bridge. The video
// "site" is nginx on 127.0.0.1 and yt-dlp reads its pages with the generic extractor.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "../downloads/ListChecks.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "PluginFolders.h"
#include "ProgramsOnPath.h"
#include "RefusingPort.h"
#include "dialogs/FileInfoF.h"
#include "TestBytes.h"
#include "TestMedia.h"
#include "downloads/MyNodes.h"
#include "downloads/VideoLinks.h"
#include "foundation/TagStrings.h"
#include "integration/PluginManager.h"
#include "mainwindow/ListCommands.h"
#include "widgets/HintF.h"
#include "mainwindow/CreatedForm.h"
#include "ListFileRows.h"
#include "dialogs/MessageF.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int videoServLibraryBoundMs = 60000;

// Media and pages typed as a web site serves them; /slow/ trickles.
PeerOptions siteOptions()
{
    PeerOptions options;
    options.extraConfig = "types { text/html html; video/mp4 mp4; application/vnd.apple.mpegurl m3u8; "
                          "video/mp2t ts; text/vtt vtt; }\n"
                          "location /slowhls/ { alias @DIR@/www/; limit_rate 8k; }\n";
    return options;
}

QByteArray pageWith(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Whether a running process names text on its command line.
bool processNames(const QString &text)
{
    QDirIterator entries(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        QFile commandLine(entries.next() + u"/cmdline"_s);
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

class VideoServLibrary : public ::testing::Test
{
protected:
    // The program with the built library in its "Plugins/" folder, and a site list of the data folder's
    // own when one is given.
    void start(const QByteArray &ownSiteList = {})
    {
        created = std::make_unique<CreatedForm>(Settings{}, QStringList{}, false, nullptr, [&](TMainFormParts &parts) {
            const QString pluginDir = AppContext().ProgramDir + u"Plugins/"_s;
            makePluginFolder(pluginDir);
            const QString built = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/");
            QFile::copy(built + u"videoserv.so"_s, pluginDir + u"videoserv.so"_s);
            QFile::copy(built + u"videoserv-sites.txt"_s, pluginDir + u"videoserv-sites.txt"_s);
            if (!ownSiteList.isEmpty()) {
                QFile own(AppContext().DataDir + u"videoserv-sites.txt"_s);
                own.open(QIODevice::WriteOnly);
                own.write(ownSiteList);
            }
            if (realList)
                useRealDownloadList(parts);
        });
        QDir().mkpath(tempDir());
    }
    static IIntegrationServices &video() { return *AppContext().Integration; }
    QString url(const QString &path) const { return u"http://127.0.0.1:%1/%2"_s.arg(web.port()).arg(path); }
    // The tool's working folder holds a field of its output templates too: every path stays as it is.
    QString tempDir() const { return created->folders.root() + u"vs %(title)s/"_s; }
    QString parameters(const QString &more = {}) const
    {
        return u"[paramsFFoorrVideoservBEGIN]<dvID>5</dvID><videoQuality>0</videoQuality><videoFormat>mp4</videoFormat>"
               "<videoFreq>30</videoFreq><vsTempDir>%1</vsTempDir>"_s.arg(tempDir()) + more;
    }
    QString resolve(const QString &address, const QString &more = {}) const
    {
        QString cancel;
        QString status;
        return video().CallTryGetNewTubeURLByYTDL(address, parameters(more), cancel, status);
    }

    // The user opens the add window from the menu, picks its Video tab, types address, picks the quality
    // of the code given (the window's own choice without one) and starts.
    const TDownloadFileData &addFromVideoTab(const QString &address, int quality = -1)
    {
        TMainForm &form = created->form();
        form.ListCommands->AddDownloadAction->trigger();
        TFileInfoForm *addWindow = visibleWindow<TFileInfoForm>();
        EXPECT_TRUE(addWindow);
        QTest::mouseClick(addWindow->VideoLabel, Qt::LeftButton);
        QTest::keyClicks(addWindow->URLComboBox->lineEdit(), address);
        if (quality >= 0) {
            QComboBox &qualities = *addWindow->VideoQualityComboBox;
            qualities.setCurrentIndex(qualities.findData(quality));
            EXPECT_GE(qualities.currentIndex(), 0);
            emit qualities.activated(qualities.currentIndex());
        }
        addWindow->StartSpeedButton->click();
        return *form.DownloadList->Items.back();
    }
    // A stand-in yt-dlp first on the PATH that records every start: its arguments in "<record>.args", its
    // proxy variable in "<record>.env", its input in "<record>.input". The PATH it came before.
    QByteArray useRecordingTool(const QString &record)
    {
        const QString tool = created->folders.writeFile(
            u"bin/yt-dlp"_s,
            u"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1.args'\n"
            "printf 'http_proxy=%s\\n' \"$http_proxy\" >> '%1.env'\ncat >> '%1.input'\n"
            "echo '{\"title\": \"Clip\", \"ext\": \"mp4\", \"url\": \"http://127.0.0.1:9/v.mp4\", "
            "\"protocol\": \"http\"}'\n"_s.arg(record)
                .toUtf8());
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(tool).absolutePath()) + ':' + path);
        return path;
    }
    // The site serves pages titled title that show its clip, and the program starts with the real list
    // and the site as its video site. The clip.
    QByteArray startWithClipPages(const QStringList &pages, const QByteArray &title)
    {
        const QByteArray clip = videoMp4();
        for (const QString &page : pages)
            web.writeDocument(page, pageWith(title, "<video src=\"clip.mp4\"></video>"));
        web.writeDocument(u"clip.mp4"_s, clip);
        realList = true;
        start("[sites]\n127.0.0.1\n");
        return clip;
    }
    static qsizetype logLinesWith(const TDownloadFileData &record, const QString &text)
    {
        return std::count_if(record.LogList.Items.begin(), record.LogList.Items.end(),
                             [&](const TLogItem &item) { return item.Text.contains(text); });
    }

    PeerServer web{PeerServer::Nginx, siteOptions()};
    bool realList = false;
    std::unique_ptr<CreatedForm> created;
};

TEST_F(VideoServLibrary, APageWithAVideoGivesTheClipsAddressAndName)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(u"page.html"_s, pageWith("My clip", "<video src=\"clip.mp4\"></video>"));
    web.writeDocument(u"clip.mp4"_s, videoMp4());
    start();

    const QString answer = resolve(url(u"page.html"_s));
    EXPECT_EQ(GetTagValue(answer, u"new_Tube_UURRLL"_s), url(u"clip.mp4"_s)) << answer.toStdString();
    EXPECT_TRUE(GetTagValue(answer, u"newSaveAAss"_s).endsWith(u".mp4"_s)) << answer.toStdString();
    EXPECT_TRUE(GetTagValue(answer, u"error"_s).isEmpty());
}

TEST_F(VideoServLibrary, AStreamedVideoIsFetchedByTheToolToTheLiteralTargetWithItsProgress)
{
    ASSERT_TRUE(web.started());
    ASSERT_TRUE(makeHls(web.documentRoot(), u"stream"_s, 4, u"64x48"_s));
    web.writeDocument(u"hls.html"_s, pageWith("Stream", "<video src=\"stream.m3u8\"></video>"));
    start();

    // A name made of a title may hold a field of the tool's output templates: it stays as it is.
    const QString target = created->folders.root() + u"dl/clip %(id)s.mp4"_s;
    QDir().mkpath(created->folders.root() + u"dl"_s);
    const QString answer = resolve(url(u"hls.html"_s), u"<saveto>%1</saveto>"_s.arg(target));
    EXPECT_EQ(answer, u"<downloadedFile>%1</downloadedFile>"_s.arg(target));
    EXPECT_EQ(streamsOf(target), QStringList{u"video"_s});
    QFile progress(tempDir() + u"5.ytdp"_s);
    ASSERT_TRUE(progress.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(progress.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_TRUE(ParseYtdlProgressLine(line).has_value()) << line.toStdString();
    const auto last = ParseYtdlProgressLine(lines.last());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Percent, 100.0);
}

TEST_F(VideoServLibrary, StopEndsASlowDownloadAndTheTool)
{
    ASSERT_TRUE(web.started());
    ASSERT_TRUE(makeHls(web.documentRoot(), u"long"_s, 20, u"320x240"_s));
    web.writeDocument(u"long.html"_s, pageWith("Long", "<video src=\"long.m3u8\"></video>"));
    start();
    const QString page = url(u"slowhls/long.html"_s);
    const QString saveDir = created->folders.root() + u"dl/"_s;
    QString result;
    const int job = video().StartYtdlResolve(
        page, parameters(u"<saveto>%1</saveto><saveext>.QKF</saveext>"_s.arg(saveDir)), 5,
        [&](const QStringList &, int, const QString &answer) { result = answer; });
    ASSERT_TRUE(waitUntil([&] { return ReadYtdlProgressFile(tempDir() + u"5.ytdp"_s).has_value(); },
                          videoServLibraryBoundMs));
    // The name of the file the tool writes, made of the page's title, without its folder.
    const QString status = video().TakeYtdlStatus(job);
    EXPECT_TRUE(status.startsWith(u"Long"_s) && status.endsWith(u".mp4"_s) && !status.contains(u'/'))
        << status.toStdString();
    QElapsedTimer timer;
    timer.start();
    video().CancelYtdlJob(job);
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }, videoServLibraryBoundMs));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(result, u"<state>pause</state>"_s);
    EXPECT_FALSE(processNames(created->folders.root())) << "no yt-dlp is left";
}

TEST_F(VideoServLibrary, FailuresAnswerAnErrorTag)
{
    ASSERT_TRUE(web.started());
    start();
    const QString missing = resolve(url(u"missing.html"_s));
    EXPECT_FALSE(GetTagValue(missing, u"error"_s).isEmpty()) << missing.toStdString();
    EXPECT_NE(GetTagValue(missing, u"error"_s), u"nofile"_s);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(created->folders.root() + u"nothing"_s));
    const QString noTool = resolve(url(u"page.html"_s), u"<ytDlFileName>/nonexistent/yt-dlp</ytDlFileName>"_s);
    qputenv("PATH", path);
    EXPECT_EQ(noTool, u"<error>nofile</error>"_s);
}

TEST_F(VideoServLibrary, AWebVttTrackBecomesAnSrtFile)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(u"page.html"_s, pageWith("Talk", "<video src=\"clip.mp4\"><track kind=\"subtitles\" "
                                                       "src=\"talk.vtt\" srclang=\"en\"></video>"));
    web.writeDocument(u"clip.mp4"_s, videoMp4());
    web.writeDocument(u"talk.vtt"_s, "WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n");
    start();
    QString result;
    video().StartYtdlSubtitles(url(u"page.html"_s), parameters(u"<SubLangCode>en</SubLangCode>"_s), 5,
                               [&](const QStringList &, int, const QString &answer) { result = answer; });
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }, videoServLibraryBoundMs));
    const QString subtitle = GetTagValue(result, u"subTitle1"_s);
    EXPECT_TRUE(subtitle.endsWith(u".srt"_s)) << result.toStdString();
    EXPECT_TRUE(fileContent(subtitle).contains("Hello")) << result.toStdString();
}

TEST_F(VideoServLibrary, TheSiteListDecidesWhichPagesAreVideoPages)
{
    struct Case
    {
        const char *host;
        bool tubeSite;
        bool toolSite;
    };
    const struct
    {
        const char *name;
        QByteArray ownList;
        QList<Case> cases;
    } lists[] = {
        {"the list beside the library", {}, {{"youtube.com", true, true}, {"m.youtube.com", true, true},
                                             {"notyoutube.com", false, false}, {"127.0.0.1", false, false}}},
        {"the data folder's list", "# mine\n[sites]\nvideo.test\n[ytdl]\nclips.test\n",
         {{"video.test", true, true}, {"a.video.test", true, true}, {"clips.test", false, true},
          {"youtube.com", false, false}}},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.name);
        start(list.ownList);
        for (const Case &c : list.cases) {
            SCOPED_TRACE(c.host);
            const QString host = QString::fromLatin1(c.host);
            EXPECT_EQ(video().CallIsURLFromTubeSite(host, u"https://"_s + host + u"/watch"_s), c.tubeSite);
            EXPECT_EQ(video().CallIsYtdlURL(host, u"https://"_s + host + u"/watch"_s), c.toolSite);
        }
        created.reset();
    }
}

TEST_F(VideoServLibrary, AShortLinkBecomesItsWatchPage)
{
    start();
    EXPECT_EQ(video().CallCorrectYouTubeURL(u"https://youtu.be/abc123?t=5"_s), u"https://www.youtube.com/watch?v=abc123&t=5"_s);
    EXPECT_EQ(video().CallCorrectYouTubeURL(u"https://video.test/abc"_s), u"https://video.test/abc"_s);
}

TEST_F(VideoServLibrary, ThePlugInsSwitchTurnsTheSiteQuestionsOff)
{
    start();
    TPluginManager &plugins = *created->form().PluginManager;
    ASSERT_EQ(plugins.Count(), 1);
    EXPECT_EQ(TPluginManager::Title(plugins.Plugin(0)), u"Video services"_s);
    const QString shortLink = u"https://youtu.be/abc123"_s;
    EXPECT_TRUE(video().CallIsURLFromTubeSite(u"www.youtube.com"_s, u"https://www.youtube.com/watch?v=abc123"_s));
    EXPECT_NE(video().CallCorrectYouTubeURL(shortLink), shortLink);

    ASSERT_TRUE(plugins.DisablePlugin(0));
    EXPECT_FALSE(video().CallIsURLFromTubeSite(u"www.youtube.com"_s, u"https://www.youtube.com/watch?v=abc123"_s));
    EXPECT_EQ(video().CallCorrectYouTubeURL(shortLink), shortLink);
}

// A stand-in yt-dlp first on the PATH records every start: its arguments and its proxy variable.
TEST_F(VideoServLibrary, TheToolGetsSafeArgumentsAndTheProxyOnlyInItsEnvironment)
{
    start();
    const QString record = created->folders.root() + u"record"_s;
    const QByteArray path = useRecordingTool(record);

    for (const QString &refused : {u"-oops"_s, u"file:///etc/passwd"_s, u"ftp://127.0.0.1/v.mp4"_s}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(GetTagValue(resolve(refused), u"error"_s).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(record + u".args"_s)) << "yt-dlp never started";

    // The user's ffmpeg reaches the tool.
    const QString ffmpeg = created->folders.writeFile(u"bin/my-ffmpeg"_s, "#!/bin/sh\n");
    QFile::setPermissions(ffmpeg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AppSettingsStore().WriteSetting(u"ffmpegPath"_s, ffmpeg);
    const QString page = u"http://127.0.0.1:9/watch?v=1"_s;
    const QString answer = resolve(page, u"<proxySettings>http://user:secret@127.0.0.1:3128</proxySettings>"_s);
    qputenv("PATH", path);
    EXPECT_EQ(GetTagValue(answer, u"new_Tube_UURRLL"_s), u"http://127.0.0.1:9/v.mp4"_s);
    const QStringList arguments = QString::fromUtf8(fileContent(record + u".args"_s)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(arguments.contains(u"--ignore-config"_s));
    EXPECT_EQ(arguments.value(arguments.indexOf(u"--ffmpeg-location"_s) + 1), ffmpeg);
    ASSERT_GE(arguments.size(), 2);
    // The page comes on the tool's input, out of every process list.
    EXPECT_EQ(arguments.mid(arguments.size() - 2), (QStringList{u"--batch-file"_s, u"-"_s}));
    EXPECT_EQ(fileContent(record + u".input"_s), page.toUtf8() + '\n');
    EXPECT_FALSE(arguments.join(u' ').contains(u"secret"_s));
    EXPECT_EQ(fileContent(record + u".env"_s), "http_proxy=http://user:secret@127.0.0.1:3128\n");
}

// yt-dlp sends the login it finds in an address as it stands: it gets the login in clear, and one that would
// move where it reads the host is refused before it runs. The page's server answers, so the login stays.
TEST_F(VideoServLibrary, TheToolGetsThePagesLoginInClearOrNotAtAll)
{
    ASSERT_TRUE(web.started());
    start();
    const QString record = created->folders.root() + u"record"_s;
    const QByteArray path = useRecordingTool(record);
    const auto at = [&](const QString &login, const QString &path) {
        return u"http://"_s + login + u"127.0.0.1:%1/"_s.arg(web.port()) + path;
    };
    for (const QString &page : {at(u"vi:open%20s3cret@"_s, u"watch?v=1"_s), at(u"vi:open s3cret@"_s, u"watch?v=1"_s),
                                at(u"cy:s3cret%40%20x@"_s, u"watch?v=1"_s), at(u"vi@"_s, u"watch"_s)}) {
        SCOPED_TRACE(page.toStdString());
        EXPECT_EQ(GetTagValue(resolve(page), u"new_Tube_UURRLL"_s), u"http://127.0.0.1:9/v.mp4"_s);
    }
    for (const QString &unfit :
         {at(u"vi:a%2Fb@"_s, u"watch"_s), at(u"a%3Ab:c@"_s, u"watch"_s), at(u"vi:a%0Ab@"_s, u"watch"_s)}) {
        SCOPED_TRACE(unfit.toStdString());
        EXPECT_EQ(resolve(unfit), u"<error>yt-dlp cannot take the login of this address</error>"_s);
    }
    qputenv("PATH", path);
    EXPECT_FALSE(fileContent(record + u".args"_s).contains("s3cret"));
    EXPECT_EQ(QString::fromUtf8(fileContent(record + u".input"_s)).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{at(u"vi:open s3cret@"_s, u"watch?v=1"_s), at(u"vi:open s3cret@"_s, u"watch?v=1"_s),
                           at(u"cy:s3cret@ x@"_s, u"watch?v=1"_s), at(u"vi@"_s, u"watch"_s)}));
}

TEST_F(VideoServLibrary, TheFormatsOfAPageAreListedAudioLast)
{
    start();
    const QString page =
        u"\"url_encoded_fmt\":\"size=1920x1080\\u0026quality_label=1080p\\u0026url=https%3A%2F%2Fv.test%2F1"
        "\\u0026type=video%2Fmp4%3B\\u0026itag=137\",\"x\":\"quality_label=360p\\u0026type=video%2Fmp4%3B+codecs%3D"
        "%22avc1.42001E%2C+mp4a.40.2%22\\u0026itag=18\",\"a\":\"url=https%3A%2F%2Fv.test%2F2\\u0026itag=140"
        "\\u0026type=audio%2Fmp4%3B+codecs%3D%22mp4a.40.2%22\""_s;
    const QStringList lines = video().CallGetListAvailableYTFormats(page, 1).split(u'\n');
    EXPECT_EQ(lines, QStringList({u"1080p mp4|137"_s, u"360p mp4 v&&a|18"_s, u"audio mp4|140"_s}));
}

// The whole road: the page is downloaded, found to be a video page, resolved by yt-dlp, and its clip
// fetched by the program's own engine.
TEST_F(VideoServLibrary, ADownloadOfAListedVideoPageEndsAsTheClip)
{
    ASSERT_TRUE(web.started());
    const QByteArray clip = startWithClipPages({u"watch.html"_s}, "Road clip");
    TDownloadFileList &list = *created->form().DownloadList;
    TNewDownload args;
    args.URL = url(u"watch.html"_s);
    args.SaveDir = created->folders.root() + u"dl/"_s;
    list.AddDownload(args);
    const TDownloadFileData &record = *list.Items.back();
    ASSERT_TRUE(waitUntil([&] { return completed(record); }, videoServLibraryBoundMs))
        << describe(list).toStdString();
    EXPECT_EQ(record.URL, url(u"clip.mp4"_s));
    EXPECT_TRUE(fileContent(record.FileName) == clip) << record.FileName.toStdString();
}


TEST_F(VideoServLibrary, TheVideosOfTwoPagesTakeTheirTitlesUnnumberedInAFolderMadeForThem)
{
    ASSERT_TRUE(web.started());
    const QByteArray clip = videoMp4();
    web.writeDocument(u"one.html"_s, pageWith("Loopback test clip", "<video src=\"one.mp4\"></video>"));
    web.writeDocument(u"two.html"_s, pageWith("Second loopback clip", "<video src=\"two.mp4\"></video>"));
    web.writeDocument(u"one.mp4"_s, clip);
    web.writeDocument(u"two.mp4"_s, clip);
    realList = true;
    start("[sites]\n127.0.0.1\n");
    TDownloadFileList &list = *created->form().DownloadList;
    const QString folder = created->folders.root() + u"new folder/"_s;
    ASSERT_FALSE(QFileInfo::exists(folder));
    for (const QString &page : {u"one.html"_s, u"two.html"_s}) {
        TNewDownload args;
        args.URL = url(page);
        args.SaveDir = folder;
        list.AddDownload(args);
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(list.Items.begin(), list.Items.end(), [](const auto &record) {
                              return completed(*record);
                          }); },
                          videoServLibraryBoundMs))
        << describe(list).toStdString();

    const QStringList expected{u"Loopback test clip.mp4"_s, u"Second loopback clip.mp4"_s};
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected) << describe(list).toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list.Items[i]->FileName, folder + expected[i]);
}

// The add window's Video tab on a page that holds only text: the download fails saying so in its row and
// its notice, the tool's own words go to its log, and no page is kept as if it were the video.
TEST_F(VideoServLibrary, APageWithoutVideoAddedAsAVideoFailsSayingSo)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(u"novideo.html"_s, pageWith("Just text", "<p>Nothing to play here.</p>"));
    realList = true;
    start();
    TMainForm &form = created->form();
    // The user picks the Video tab of the add window the hand-over opens, and starts.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&user] {
        if (TFileInfoForm *addWindow = visibleWindow<TFileInfoForm>()) {
            user.stop();
            QTest::mouseClick(addWindow->VideoLabel, Qt::LeftButton);
            addWindow->StartSpeedButton->click();
        }
    });
    user.start(50);
    THandOverFrame frame;
    frame.Message = u"QKAddUrlMessage"_s;
    frame.Values = {{u"AddingURL"_s, url(u"novideo.html"_s)}};
    form.DispatchHandOverFrame(frame);
    TDownloadFileList &list = *form.DownloadList;
    ASSERT_EQ(list.Items.size(), 1u);
    const TDownloadFileData &record = *list.Items.front();
    EXPECT_EQ(record.uytdl, 1);

    ASSERT_TRUE(
        waitUntil([&] { return record.State == StateError || completed(record); }, videoServLibraryBoundMs))
        << describe(list).toStdString();
    const QString reason = u"The page holds no video the video services can read"_s;
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.StatusText(), DownloadStateNames[StateError] + u": "_s + reason);
    EXPECT_TRUE(std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                            [](const TLogItem &item) { return item.Text.contains(u"Unsupported URL"_s); }))
        << describe(list).toStdString();
    EXPECT_TRUE(record.FileName.isEmpty() || !QFileInfo::exists(record.FileName))
        << record.FileName.toStdString();
    const THintForm *notice = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *hint = dynamic_cast<THintForm *>(widget); hint && hint->isVisible())
            notice = hint;
    }
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->InfoText->text(), reason);
}

// A second page whose clip is the one a first page brought, answered Yes at the question about the file on
// disk: the second download fetches the clip again beside the first one's file, from the address the tool
// gave, and each row names its own file.
TEST_F(VideoServLibrary, ASecondPageOfADownloadedClipAnsweredYesKeepsItsOwnCopy)
{
    ASSERT_TRUE(web.started());
    const QByteArray clip = startWithClipPages({u"one.html"_s, u"two.html"_s}, "Clip page");
    TMainForm &form = created->form();
    QStringList asked;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->InfoLabel->text();
        for (QPushButton *button : {box->BitBtn1, box->BitBtn2, box->BitBtn3, box->BitBtn4})
            if (button->isVisibleTo(box) && button->property("answer").toInt() == MessageBoxYes) {
                button->click();
                return;
            }
    });
    user.start(20);

    const TDownloadFileData &first = addFromVideoTab(url(u"one.html"_s));
    ASSERT_TRUE(waitUntil([&] { return completed(first); }, videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();
    const QString file = first.FileName;
    ASSERT_EQ(QFileInfo(file).fileName(), u"Clip page.mp4"_s);
    const TDownloadFileData &second = addFromVideoTab(url(u"two.html"_s));
    ASSERT_TRUE(
        waitUntil([&] { return completed(second) || second.State == StateError; }, videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();

    EXPECT_EQ(asked, QStringList{FormatTemplate(form.LanguageText(TLanguageSection::DownloadMessages, 20119),
                                                file, form.SizeToText(2, 1, clip.size()))});
    ASSERT_EQ(second.State, StateDownloaded) << describe(*form.DownloadList).toStdString();
    EXPECT_EQ(second.FileName, QFileInfo(file).path() + u"/Clip page[1].mp4"_s);
    EXPECT_EQ(logLinesWith(second, u"Start get new link with ytdl"_s), 1) << "the tool read the page once";
    for (const TDownloadFileData *download : {&first, &second}) {
        EXPECT_NE(download->NodeID, TReservedNodeID::Trash);
        EXPECT_TRUE(fileContent(download->FileName) == clip) << download->FileName.toStdString();
    }
    const QStringList saved = listFileRows(*form.DownloadList);
    for (const TDownloadFileData *download : {&first, &second})
        EXPECT_TRUE(saved.contains(url(u"clip.mp4"_s) + u" -> "_s + download->FileName + u" (2)"_s))
            << saved.join(u'\n').toStdString();
}

// A video page downloaded as mp3 and added again as mp4 is the address downloaded before: the user is asked
// about it, and the one row of the page fetches it again in the new quality.
TEST_F(VideoServLibrary, AVideoPageAddedAgainInAnotherQualityIsAskedAboutAndStaysOneRow)
{
    ASSERT_TRUE(web.started());
    const QByteArray clip = startWithClipPages({u"watch.html"_s}, "Quality clip");
    TMainForm &form = created->form();
    const TDownloadFileData &download = addFromVideoTab(url(u"watch.html"_s), 5);
    ASSERT_EQ(download.videoq, 5);
    ASSERT_TRUE(waitUntil([&] { return completed(download); }, videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();
    QStringList asked;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            asked << box->InfoLabel->text();
            box->DefaultButton->click();
        }
    });
    user.start(20);

    addFromVideoTab(url(u"watch.html"_s), 0);
    EXPECT_EQ(asked, QStringList{form.LanguageText(TLanguageSection::DownloadMessages, 20114)});
    ASSERT_EQ(form.DownloadList->Items.size(), 1u) << describe(*form.DownloadList).toStdString();
    EXPECT_EQ(download.videoq, 0);
    ASSERT_TRUE(waitUntil([&] { return completed(download) || download.State == StateError; },
                          videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();
    EXPECT_EQ(download.State, StateDownloaded) << describe(*form.DownloadList).toStdString();
    EXPECT_TRUE(fileContent(download.FileName) == clip) << download.FileName.toStdString();
    EXPECT_EQ(listFileRows(*form.DownloadList),
              QStringList{url(u"clip.mp4"_s) + u" -> "_s + download.FileName + u" (2)"_s});
}

// A video page that does not arrive, from a server that answers 404 or from one that refuses the
// connection: the row keeps the tool's own reason, and the tool is asked again by the retry rules until the
// download fails.
TEST_F(VideoServLibrary, AVideoPageThatDoesNotArriveKeepsTheToolsReasonAndIsTriedAgain)
{
    ASSERT_TRUE(web.started());
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    realList = true;
    start();
    TMainForm &form = created->form();
    form.ProgrammOptions->AttemptPause = 1;
    form.ProgrammOptions->MaxNumberRestartAttempt = 2;
    const struct
    {
        const char *name;
        QString address;
        QString reason;
    } cases[] = {
        {"a page the server does not have", url(u"missing.html"_s), u"HTTP Error 404: Not Found"_s},
        {"a server that refuses the connection", u"http://127.0.0.1:%1/watch.html"_s.arg(refusing.port()),
         u"[Errno 111] Connection refused"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TDownloadFileData &record = addFromVideoTab(c.address);
        ASSERT_EQ(record.URL, c.address);
        ASSERT_EQ(record.uytdl, 1);
        ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, videoServLibraryBoundMs))
            << describe(*form.DownloadList).toStdString();
        const QString reason =
            FormatTemplate(form.LanguageText(TLanguageSection::DownloadMessages, 20563), c.reason);
        EXPECT_EQ(record.StatusText(), DownloadStateNames[StateError] + u": "_s + reason);
        EXPECT_EQ(logLinesWith(record, u"Start get new link with ytdl"_s), 2) << "the tool was asked again";
        EXPECT_GE(logLinesWith(record, u"Restart after pause"_s), 1);
        EXPECT_EQ(logLinesWith(record, u"No video on the page"_s), 0);
        EXPECT_TRUE(record.FileName.isEmpty() || !QFileInfo::exists(record.FileName));
    }
}

// A tool that cannot fetch the page, and a pause before its next run longer than the hang watchdog's period:
// neither the runs nor the pauses are a server's silence, so the attempts run out under the tool's reason.
TEST_F(VideoServLibrary, PausesBetweenTheToolsRunsLeaveTheHangWatchdogStill)
{
    realList = true;
    start();
    const QString bin = created->folders.root() + u"bin/"_s;
    QDir().mkpath(bin);
    ASSERT_TRUE(writeScript(bin + u"yt-dlp"_s,
                            "echo 'ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found' >&2\n"
                            "exit 1\n"));
    const OnlyPath toolFirst(bin);
    TMainForm &form = created->form();
    form.ProgrammOptions->AntiFreezeTimerInterval = 1;
    form.ProgrammOptions->AttemptPause = 3;
    form.ProgrammOptions->MaxNumberRestartAttempt = 2;
    const TDownloadFileData &record = addFromVideoTab(u"http://127.0.0.1:9/watch.html"_s);
    ASSERT_EQ(record.uytdl, 1);
    ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();
    const QString reason = FormatTemplate(form.LanguageText(TLanguageSection::DownloadMessages, 20563),
                                          u"HTTP Error 404: Not Found"_s);
    EXPECT_EQ(record.StatusText(), DownloadStateNames[StateError] + u": "_s + reason)
        << describe(*form.DownloadList).toStdString();
    EXPECT_EQ(logLinesWith(record, u"Start get new link with ytdl"_s), 2) << "the tool ran every attempt";
    EXPECT_EQ(logLinesWith(record, u"No data for"_s), 0);
}

// The Video tab picked before the address is typed: the download takes the Video category and its folder.
TEST_F(VideoServLibrary, TheVideoTabPickedBeforeTheAddressKeepsTheVideoCategoryAndFolder)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(u"watch.html"_s, pageWith("Tab clip", "<video src=\"clip.mp4\"></video>"));
    web.writeDocument(u"clip.mp4"_s, videoMp4());
    realList = true;
    start();
    TMainForm &form = created->form();
    form.ProgrammOptions->UseSubFolderType = 1;
    QString videoFolder;
    const qint32 videoCategory = form.Categories()->FindNodeByExtension(u"mp4"_s, videoFolder);
    ASSERT_GT(videoCategory, 1);

    const TDownloadFileData &record = addFromVideoTab(url(u"watch.html"_s));
    EXPECT_EQ(record.uytdl, 1);
    EXPECT_EQ(record.NodeID, videoCategory);
    EXPECT_EQ(record.SaveDir, videoFolder);
    ASSERT_TRUE(waitUntil([&] { return completed(record); }, videoServLibraryBoundMs))
        << describe(*form.DownloadList).toStdString();
    EXPECT_EQ(QFileInfo(record.FileName).absolutePath() + u'/', videoFolder);
}

} // namespace
