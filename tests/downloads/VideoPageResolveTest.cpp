// Finished video pages from a real web server going on with what the video services find in them; the
// services answer through the fake integration, the video tool's worker through the event loop.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimer>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "TestMedia.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"
#include "ListChecks.h"

namespace {

// A limit for a test that hangs, passed to every wait here, and not a time that a download is
// expected to take.
constexpr int videoPageResolveBoundMs = 60000;

// The downloaded state alone comes too early: the file may still be in completion, the tool's
// answer may be pending, or the transfer may have its own completion ahead. A record without a
// transfer has nothing left to wait for there.
bool videoPageResolveCompleted(const TDownloadFileData &record)
{
    return record.State == StateDownloaded && !record.CompletionRunning() &&
           !record.YtdlPending && (!record.Transfer || !record.Transfer->IsCompletionPending());
}

// Builds one field of a service reply. With newSaveAAss and clip1.mp4 it gives
// <newSaveAAss>clip1.mp4</newSaveAAss>. The value goes in as it is, without escaping.
QString videoPageResolveTagged(const QString &key, const QString &value)
{
    return u'<' + key + u'>' + value + QStringLiteral("</") + key + u'>';
}

// The page that the cookie test serves: another body once the request carries the cookie.
PeerOptions webOptions()
{
    PeerOptions options;
    // The log is what requestsFor counts. The rewrite happens inside nginx: the client sees no
    // redirect, and the log keeps the address that was asked for, so both fetches of the page
    // count under cookied.html.
    options.extraConfig = R"(
        access_log @DIR@/access.log;
        location = /video/cookied.html {
            if ($http_cookie ~ "session=abc") { rewrite ^ /video/cookied-ok.html last; }
        }
    )";
    return options;
}

} // namespace

class VideoPageResolve : public ::testing::Test
{
protected:
    // The list already exists when this body runs, but it holds a pointer to options, so values
    // set here, or later in a test, still reach it.
    VideoPageResolve()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        // With one section a file is not split into several requests, which keeps the counts from
        // the access log meaningful.
        options.MaxNumberSections = 1;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberSimultaneouslyDownloads = 3;
        QDir().mkpath(saveDir());
        // The tool has to exist and be executable to count as installed. The script does nothing;
        // the answers come from finishYtdlJob of the fake integration.
        const QString tool = folders.writeFile(QStringLiteral("bin/yt-dlp"), "#!/bin/sh\n");
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        AppSettingsStore().WriteSetting(QStringLiteral("yt-dlpPath"), tool);
        // By default the services claim every address as theirs. A test of an unclaimed page
        // switches this off.
        services.Integration.HandlesTubeURLs = true;
    }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(path); }
    // Goes through AddDownload as a real download would. The adjust function runs after the
    // defaults are filled in, so it can replace any of them, and before the download is added, so
    // the list sees the final values.
    TDownloadFileData &add(const QString &path, const std::function<void(TNewDownload &)> &adjust = {})
    {
        TNewDownload args;
        args.URL = url(path);
        args.SaveDir = saveDir();
        if (adjust)
            adjust(args);
        list.AddDownload(args);
        // Relies on AddDownload putting the new record at the end. The reference survives later
        // additions, because Items holds pointers.
        return *list.Items.back();
    }
    // Answers each request to the video tool's worker with the next reply (the last one repeats) until the
    // download is complete.
    ::testing::AssertionResult completeAnsweringTool(TDownloadFileData &record, const QStringList &toolReplies = {},
                                                     const std::function<bool()> &done = {})
    {
        // Jobs already answered. Its size is also the index of the next reply: with two replies,
        // the first job gets reply 0, the second reply 1, and a third gets reply 1 again.
        QList<int> answered;
        const bool ended = waitUntil(
            [&] {
                const int job = record.YtdlThread;
                // The condition is evaluated again and again while a job is open, so without the
                // list a job would be answered more than once.
                if (job != 0 && !answered.contains(job)) {
                    // The empty list is handled first, because last() must not be called on it.
                    // The tool then answers with an empty text.
                    const QString reply = toolReplies.isEmpty() ? QString() : toolReplies.value(answered.size(), toolReplies.last());
                    answered << job;
                    // Sent from the event loop and not from inside the wait condition, as a
                    // worker's result would arrive. The job and the reply are captured by value
                    // because these locals are gone by then.
                    QTimer::singleShot(0, [this, job, reply] { services.Integration.finishYtdlJob(job, {}, reply); });
                }
                // An open job is checked here as well, since a done function passed by a test may
                // not look at it.
                return record.YtdlThread == 0 && (done ? done() : videoPageResolveCompleted(record));
            },
            videoPageResolveBoundMs);
        // Stored before the result is judged, so the count is there after a failure too.
        toolRequests = answered.size();
        if (!ended)
            return ::testing::AssertionFailure() << describe(list).toStdString();
        return ::testing::AssertionSuccess();
    }
    // The space after the path ends the match, so a longer path that begins the same way is not
    // counted.
    qsizetype requestsFor(const QString &path) const
    {
        return web.accessLog().count(QByteArray("GET /") + path.toUtf8() + ' ');
    }
    // The opening bracket belongs to the match and keeps out calls whose names merely begin alike.
    qsizetype pageCalls() const { return services.Integration.callsStartingWith(QStringLiteral("CallTryGetNewTubeURLFromHTML(")).size(); }

    qsizetype toolRequests = 0; // of the last completeAnsweringTool

    // The list comes last, so it is destroyed first, and its downloads never outlive the server,
    // the services or the options they use.
    TestFolders folders;
    FakeServices services;
    PeerServer web{PeerServer::Nginx, webOptions()};
    TProgrammOptions options;
    TDownloadFileList list{&options};
};

// Two reasons to leave a page alone: the services do not claim its address, or the download is
// hidden. In both, neither the page call nor the tool may be used, and the page itself is the
// finished file.
TEST_F(VideoPageResolve, APageTheServicesDoNotTakeStaysThePage)
{
    ASSERT_TRUE(web.started());
    const QByteArray page = "<html>just a page</html>";
    web.writeDocument(QStringLiteral("video/plain.html"), page);
    struct Case
    {
        const char *what;
        bool claimed;
        bool hidden;
    };
    for (const Case &c : {Case{"a host the library does not claim", false, false}, Case{"a hidden download", true, true}}) {
        SCOPED_TRACE(c.what);
        services.Integration.Calls.clear();
        services.Integration.HandlesTubeURLs = c.claimed;
        // Built by hand because the hidden flag is a constructor argument that add() does not
        // offer.
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, c.hidden);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(url(QStringLiteral("video/plain.html")));
        // A folder for each round, such as a-hidden-download/. Both rounds save plain.html, and in
        // a shared folder the second would meet the file of the first.
        record.SaveDir = saveDir() + QString::fromUtf8(c.what).replace(u' ', u'-') + u'/';
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        // Pushing into Items does not start anything, so the start is asked for here.
        record.StartNow();

        ASSERT_TRUE(
            waitUntil([&] { return record.State == StateDownloaded && videoPageResolveCompleted(record); },
                      videoPageResolveBoundMs))
            << describe(list).toStdString();
        EXPECT_EQ(record.FileName, record.SaveDir + QStringLiteral("plain.html"));
        EXPECT_EQ(fileContent(record.FileName), page);
        EXPECT_EQ(record.URL, url(QStringLiteral("video/plain.html")));
        EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("CallTryGetNewTubeURLFromHTML")));
        EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("StartYtdlResolve")));
    }
}

// A reply with a media address turns the page's download into the media's download: same record,
// new URL and name. The cases show how the question changes when the first answer is empty.
TEST_F(VideoPageResolve, AClaimedPageGoesOnWithTheMediaAddressItNames)
{
    ASSERT_TRUE(web.started());
    const QByteArray media = randomBytes(40000, 7);
    web.writeDocument(QStringLiteral("media/clip.bin"), media);
    // The mirror is only named and has no document on the server. It has to be taken into the
    // record's mirror list, not fetched.
    const QString found =
        videoPageResolveTagged(QStringLiteral("new_Tube_UURRLL"), url(QStringLiteral("media/clip.bin"))) +
        videoPageResolveTagged(QStringLiteral("MirrorsTTeexxtt"), url(QStringLiteral("mirror/clip.bin")));
    struct Case
    {
        const char *videotids;
        QStringList replies;        // of the page calls in order
        QStringList expectedAsked; // what each call's parameters hold
        qint32 expectedVideoq;
    };
    // With 137,140, the first question asks for those two formats, and after an empty answer the
    // second leaves them out: </dvID> is then directly followed by <videoQuality>. With -33, no
    // format is asked for, and the second question raises the quality to 5, which stays in videoq.
    // In the other cases videoq stays at -1.
    const Case cases[] = {
        {"", {found}, {"</dvID><videoQuality>"}, -1},
        {"137,140,", {found}, {"<needItag>137</needItag><needItag1>140</needItag1>"}, -1},
        {"137,140,", {QString(), found}, {"<needItag>137</needItag><needItag1>140</needItag1>", "</dvID><videoQuality>"}, -1},
        {"-33,", {QString(), found}, {"</dvID><videoQuality>", "</dvID><videoQuality>5<"}, 5},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.videotids);
        // Names and pages are numbered, so no round meets a file or a page of the one before.
        const QString name = QStringLiteral("clip%1.mp4").arg(++n);
        const QString pagePath = QStringLiteral("video/watch%1.html").arg(n);
        const QByteArray page = "<html>page " + QByteArray::number(n) + "</html>";
        web.writeDocument(pagePath, page);
        // Left-over texts or replies would shift the order in which this round's questions are
        // compared.
        services.Integration.PageTexts.clear();
        services.Integration.PageReplies.clear();
        // An empty reply must stay empty. Adding the name to it would make it an answer, and the
        // second question would not be the one under test.
        for (const QString &reply : c.replies)
            services.Integration.PageReplies
                << (reply.isEmpty() ? reply
                                    : reply + videoPageResolveTagged(QStringLiteral("newSaveAAss"), name));
        TDownloadFileData &record = add(pagePath, [&](TNewDownload &args) { args.videotids = QString::fromUtf8(c.videotids); });

        ASSERT_TRUE(completeAnsweringTool(record));
        EXPECT_EQ(record.State, StateDownloaded);
        EXPECT_EQ(record.FileName, saveDir() + name);
        // EXPECT_TRUE keeps a failure from printing all 40000 bytes.
        EXPECT_TRUE(fileContent(record.FileName) == media);
        EXPECT_EQ(record.URL, url(QStringLiteral("media/clip.bin")));
        // The page's address is kept here once URL has moved on to the media, so the record still
        // knows where it came from.
        EXPECT_EQ(record.rurlfdt, url(pagePath));
        EXPECT_EQ(record.videoq, c.expectedVideoq);
        ASSERT_TRUE(record.Mirrors);
        EXPECT_EQ(record.Mirrors->GetCount(), 1);
        const QStringList &asked = services.Integration.PageTexts;
        // The loop below indexes both lists with the same number, so the sizes have to agree
        // first.
        ASSERT_EQ(asked.size(), c.expectedAsked.size());
        for (qsizetype i = 0; i < asked.size(); ++i) {
            // The page text comes first and unchanged, and the parameters follow behind the
            // marker.
            EXPECT_TRUE(asked[i].startsWith(QString::fromUtf8(page) + QStringLiteral("[paramsFFoorrVideoservBEGIN]"))) << asked[i].toStdString();
            EXPECT_TRUE(asked[i].contains(c.expectedAsked[i])) << asked[i].toStdString();
        }
        EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("StartYtdlResolve")));
        // The page was only a step on the way. Neither its finished file nor its partial file may
        // stay beside the media.
        EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("watch%1.html").arg(n)));
        EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("watch%1.html").arg(n) + PartialFileSuffix));
    }
}

TEST_F(VideoPageResolve, APageWithoutMediaOrEndIsFetchedOnceMoreThenKeptAsThePage)
{
    ASSERT_TRUE(web.started());
    // No closing </html>, so the page looks cut off. That is what earns it a second fetch.
    const QByteArray page = "<div>cut short";
    web.writeDocument(QStringLiteral("video/short.html"), page);
    TDownloadFileData &record = add(QStringLiteral("video/short.html"));

    ASSERT_TRUE(completeAnsweringTool(record));
    // Each round goes through the same steps: fetch, ask the services, ask the tool. Two rounds
    // give two of each, and then the page is kept as it is.
    EXPECT_EQ(requestsFor(QStringLiteral("video/short.html")), 2);
    EXPECT_EQ(pageCalls(), 2);
    EXPECT_EQ(toolRequests, 2);
    EXPECT_EQ(record.FileName, saveDir() + QStringLiteral("short.html"));
    EXPECT_EQ(fileContent(record.FileName), page);
    EXPECT_EQ(record.RetryPending, 1);
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RequestModuleCheck")));
}

TEST_F(VideoPageResolve, ANewCookieTextFetchesThePageOnceMoreWithTheCookie)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("video/cookied.html"), "<html>without cookie</html>");
    web.writeDocument(QStringLiteral("video/cookied-ok.html"), "<html>with cookie</html>");
    options.UseCookies = true;
    TDownloadFileData &record = add(QStringLiteral("video/cookied.html"));
    // Uses up the ordinary second fetch, so the second request seen below can only come from the
    // new cookies.
    record.PageRetryCount = 1; // only the cookies may fetch it again

    // The tool's reply brings the cookie text. Should the tool be asked again, it repeats the same
    // reply, and the count of two requests shows that known cookies lead to no third fetch.
    ASSERT_TRUE(completeAnsweringTool(
        record, {videoPageResolveTagged(QStringLiteral("newCCookies"), QStringLiteral("session=abc"))}));
    EXPECT_EQ(requestsFor(QStringLiteral("video/cookied.html")), 2);
    ASSERT_EQ(services.Integration.PageTexts.size(), 2);
    EXPECT_TRUE(services.Integration.PageTexts[0].startsWith(QStringLiteral("<html>without cookie</html>")));
    // The server gives this body only to a request with the cookie, so it proves that the cookie
    // was really sent and not just stored.
    EXPECT_TRUE(services.Integration.PageTexts[1].startsWith(QStringLiteral("<html>with cookie</html>")));
    EXPECT_EQ(record.ExtraCookies, QStringLiteral("session=abc"));
    EXPECT_TRUE(record.CookiesFromPage);
    EXPECT_EQ(fileContent(record.FileName), "<html>with cookie</html>");
}

// ImgSrcForID makes a page work for another download: what is found goes to that parent, and the
// page leaves no file of its own.
TEST_F(VideoPageResolve, APageResolvedForAnotherDownloadHandsItsLinksOver)
{
    ASSERT_TRUE(web.started());
    const QByteArray oldMedia = randomBytes(20000, 3);
    const QByteArray newMedia = randomBytes(30000, 4);
    web.writeDocument(QStringLiteral("media/old.bin"), oldMedia);
    web.writeDocument(QStringLiteral("media/new.bin"), newMedia);
    struct Case
    {
        const char *what;
        QString reply;
        QByteArray expected;
    };
    const Case cases[] = {
        {"with a media address",
         videoPageResolveTagged(QStringLiteral("new_Tube_UURRLL"), url(QStringLiteral("media/new.bin"))),
         newMedia},
        {"without one: the other download only restarts", QString(), oldMedia},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        // Added paused, so the parent can't fetch old.bin before the page has been resolved. Its
        // completion then shows that the page set it going.
        TDownloadFileData &parent = add(QStringLiteral("media/old.bin"), [&](TNewDownload &args) {
            args.AddPaused = true;
            args.SaveAs = QStringLiteral("video%1.bin").arg(n);
        });
        const QString pagePath = QStringLiteral("video/for-parent%1.html").arg(n);
        web.writeDocument(pagePath, "<html>page</html>");
        // The empty reply of the second case has to restart the parent with the address it already
        // has, which gives the old media.
        services.Integration.TubeReply = c.reply;
        TDownloadFileData &page = add(pagePath, [&](TNewDownload &args) { args.ImgSrcForID = parent.ID; });
        // Uses up the page's second fetch, so an empty reply leads straight to the restart of the
        // parent.
        page.PageRetryCount = 1;

        // The usual condition does not fit, as the page never becomes a finished file. The parent
        // has to complete, and the page only has to have stopped downloading.
        ASSERT_TRUE(completeAnsweringTool(
            page, {}, [&] { return videoPageResolveCompleted(parent) && page.State != StateDownloading; }));
        EXPECT_TRUE(fileContent(parent.FileName) == c.expected);
        EXPECT_EQ(parent.FileName, saveDir() + QStringLiteral("video%1.bin").arg(n));
        EXPECT_FALSE(QFile::exists(page.FileName + PartialFileSuffix));
        EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("for-parent%1.html").arg(n)));
        EXPECT_TRUE(page.ResolvedMediaURL.isEmpty());
    }
}

TEST_F(VideoPageResolve, AnAudioStreamRunsBesideTheVideoOrBeforeItWhenNoSlotIsFree)
{
    ASSERT_TRUE(web.started());
    // Real media and not random bytes, because the parts are joined and the streams of the result
    // are read back.
    const QByteArray video = videoMp4();
    const QByteArray audio = makeMedia(QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                       QStringLiteral(".m4a"));
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    enum Outcome
    {
        OwnAudioDownload, // the audio runs beside the video as a download of its own
        AudioThenVideo,   // this download fetches the audio first, then the video, and joins them
        AudioFromDisk     // the audio part on disk is joined with the video, nothing fetches it
    };
    struct Case
    {
        const char *what;
        qint32 limit;
        Outcome outcome;
    };
    // With a limit of 3 the audio finds a free slot. With 1 the record itself holds the only one,
    // so it has to fetch both parts in turn. In the last case a slot is free as well, so it is the
    // file on disk that makes the difference.
    const Case cases[] = {
        {"a free slot", 3, OwnAudioDownload},
        {"the limit reached", 1, AudioThenVideo},
        {"the audio part already on disk", 3, AudioFromDisk},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        options.MaxNumberSimultaneouslyDownloads = c.limit;
        const QString videoPath = QStringLiteral("media/v%1.mp4").arg(n);
        const QString audioPath = QStringLiteral("media/a%1.m4a").arg(n);
        web.writeDocument(videoPath, video);
        web.writeDocument(audioPath, audio);
        const QString pagePath = QStringLiteral("video/av%1.html").arg(n);
        web.writeDocument(pagePath, "<html>page</html>");
        const QString name = QStringLiteral("av%1.mp4").arg(n);
        // The audio part is named after the video with _a before the suffix: av1.mp4 gives
        // av1_a.mp4. The file written below for the disk case has to match this exactly to be
        // found.
        const QString audioName = QStringLiteral("av%1_a.mp4").arg(n);
        services.Integration.TubeReply =
            videoPageResolveTagged(QStringLiteral("new_Tube_UURRLL"), url(videoPath)) +
            videoPageResolveTagged(QStringLiteral("new_Tube_AAUURRLL"), url(audioPath)) +
            videoPageResolveTagged(QStringLiteral("newSaveAAss"), name);
        if (c.outcome == AudioFromDisk)
            folders.writeFile(QStringLiteral("dl/") + audioName, audio);
        // Records of earlier rounds may still be in the list, so additions are counted from here.
        const size_t before = list.Items.size();
        TDownloadFileData &record = add(pagePath);
        // Set before the event loop runs again, so the page can't have been handled yet. The named
        // part does not exist, and the one on disk has to be found in spite of it.
        if (c.outcome == AudioFromDisk)
            record.aftvfile = saveDir() + QStringLiteral("gone_a.mp4"); // the part of an earlier run, deleted since

        if (c.outcome == OwnAudioDownload) {
            // The audio download may leave the list once its part is joined with the video.
            qint32 audioID = 0;
            ASSERT_TRUE(waitUntil(
                [&] {
                    // Two more records than before: the page's own and the audio's. The ID is
                    // noted and not a pointer, because the audio record may be gone at the next
                    // look.
                    if (audioID == 0 && list.Items.size() == before + 2) {
                        const TDownloadFileData &audioDownload = *list.Items.back();
                        audioID = audioDownload.ID;
                        EXPECT_EQ(audioDownload.pdvvid, record.ID);
                        EXPECT_EQ(audioDownload.URL, url(audioPath));
                        EXPECT_EQ(audioDownload.SaveAs, audioName);
                    }
                    const TDownloadFileData *audioDownload = list.FindByID(audioID);
                    // A missing audio record counts as finished only once its ID has been seen.
                    // Otherwise the wait could end before the audio download was ever made.
                    return audioID != 0 && videoPageResolveCompleted(record) &&
                           (!audioDownload || videoPageResolveCompleted(*audioDownload));
                },
                videoPageResolveBoundMs))
                << describe(list).toStdString();
        } else {
            ASSERT_TRUE(waitUntil(
                [&] {
                    // The record can look complete between two parts. A name in nextturl means
                    // that a part is still to be fetched, one in aftvfile that a part is still to
                    // be joined.
                    return videoPageResolveCompleted(record) && record.aftvfile.isEmpty() &&
                           record.nextturl.isEmpty();
                },
                videoPageResolveBoundMs))
                << describe(list).toStdString();
            // One record more than before, so no separate audio download was made.
            EXPECT_EQ(list.Items.size(), before + 1);
            EXPECT_EQ(streamsOf(record.FileName), (QStringList{"audio", "video"}));
            // The audio part is removed once it is in the joined file.
            EXPECT_FALSE(QFile::exists(saveDir() + audioName));
        }
        EXPECT_EQ(record.FileName, saveDir() + name);
        // The log covers earlier rounds too, but the numbered paths keep this round's requests
        // apart.
        const QByteArray log = web.accessLog();
        const qsizetype audioAt = log.indexOf("GET /" + audioPath.toUtf8() + ' ');
        const qsizetype videoAt = log.indexOf("GET /" + videoPath.toUtf8() + ' ');
        EXPECT_GE(videoAt, 0);
        EXPECT_EQ(audioAt >= 0, c.outcome != AudioFromDisk);
        // Only here is the order fixed. Side by side, either request may come first.
        if (c.outcome == AudioThenVideo) {
            EXPECT_LT(audioAt, videoAt) << "the audio comes first";
        }
    }
}

TEST_F(VideoPageResolve, TheToolsOwnFileTakesThePlaceOfThePage)
{
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("video/fetched-by-tool.html"), "<html>page</html>");
    const QByteArray media = randomBytes(25000, 9);
    // The tool leaves its file in the save folder under the partial name. Dropping that suffix
    // gives the final name, clip.mp4.
    const QString toolFile = folders.writeFile(QStringLiteral("dl/clip.mp4") + PartialFileSuffix, media);
    TDownloadFileData &record = add(QStringLiteral("video/fetched-by-tool.html"));

    ASSERT_TRUE(
        completeAnsweringTool(record, {videoPageResolveTagged(QStringLiteral("downloadedFile"), toolFile)}));
    // One job and one fetch of the page: a file from the tool settles the matter, and nothing is
    // asked again.
    EXPECT_EQ(toolRequests, 1);
    EXPECT_EQ(record.FileName, saveDir() + QStringLiteral("clip.mp4"));
    EXPECT_TRUE(fileContent(record.FileName) == media);
    // The size must be that of the tool's file and not of the page fetched before it.
    EXPECT_EQ(record.Size, media.size());
    // The file is moved to its final name, so no second copy stays behind.
    EXPECT_FALSE(QFile::exists(toolFile));
    EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("fetched-by-tool.html")));
    EXPECT_EQ(requestsFor(QStringLiteral("video/fetched-by-tool.html")), 1);
}

TEST_F(VideoPageResolve, APlaylistPageIsDroppedAndTheToolAskedUnderThePlaylistsName)
{
    ASSERT_TRUE(web.started());
    struct Case
    {
        const char *reply;
        const char *expectedName;
        const char *expectedError;
    };
    // The first reply gives a usable name, which is taken whole, and no error. In the second the
    // name part is null, so the error text, Road trip, becomes the name and null becomes the page
    // error.
    const Case cases[] = {
        {"<newSaveAAss>Road trip - YouTube Playlist</newSaveAAss>", "Road trip - YouTube Playlist", ""},
        {"<newSaveAAss>null - youtube playlist</newSaveAAss><error_message>Road trip</error_message>", "Road trip", "null"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const QString pagePath = QStringLiteral("video/list%1.html").arg(++n);
        web.writeDocument(pagePath, "<html>list</html>");
        services.Integration.TubeReply = QString::fromUtf8(c.reply);
        TDownloadFileData &record = add(pagePath);

        // Ends when the tool's job starts and leaves it unanswered, since only the way there is of
        // interest. completeAnsweringTool would answer it and run on.
        ASSERT_TRUE(waitUntil([&] { return record.YtdlThread != 0; }, videoPageResolveBoundMs))
            << describe(list).toStdString();
        EXPECT_EQ(record.SaveAs, QString::fromUtf8(c.expectedName));
        EXPECT_EQ(record.VideoPageError, QString::fromUtf8(c.expectedError));
        EXPECT_FALSE(QFile::exists(record.FileName + PartialFileSuffix));
        // The tool gets the address of the playlist page, once. The path is numbered, so the call
        // of the other round does not count here.
        EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("StartYtdlResolve(") + url(pagePath)).size(), 1);
    }
}
