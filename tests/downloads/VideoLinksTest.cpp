// The video tool's link refresh over real records and list, with the video services answering through
// the fake integration as a worker would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include "DownloadFileTestAccess.h"
#include "EventLoop.h"
#include "FakeServices.h"
#include "RefusingPort.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

using namespace Qt::StringLiterals;

namespace {

// The whole text of a log entry must match, not a part of it, so expected strings have to carry
// every character. "No URL data from ytdl " is found only with its trailing blank.
bool videoLinksLogHas(const TDownloadFileData &record, const QString &text)
{
    return std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                       [&](const TLogItem &item) { return item.Text == text; });
}

} // namespace

// Members are built in the order they are declared and destroyed in reverse. The list holds a
// pointer to the options, so options has to stay declared before list.
class VideoLinks : public ::testing::Test
{
protected:
    // The numbers are chosen so that they can be recognised in results: five slots decide how
    // audio is fetched, and the pause of 7 comes back as YtdlRetryPause after a failed refresh.
    // The stub makes the tool count as present; with the setting pointing at a file that does not
    // exist, a refresh asks for modules instead.
    VideoLinks()
    {
        options.MaxNumberSimultaneouslyDownloads = 5;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 7;
        const QString tool = folders.writeFile(QStringLiteral("bin/yt-dlp"), "#!/bin/sh\n");
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        AppSettingsStore().WriteSetting(QStringLiteral("yt-dlpPath"), tool);
    }

    // A loopback address nobody answers on: a download may start on it without reaching anything.
    QString mediaURL(const QString &path) const
    {
        // The path is filled in last, so a percent sign inside it is not taken for another
        // placeholder.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(refusing.port()).arg(path);
    }
    TDownloadFileData &add(const QString &url)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        // The reference is taken before ownership moves into the list. The list stores pointers,
        // so it stays valid while further records are added, but it dangles as soon as list.Items
        // is cleared.
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(url);
        record.SaveDir = folders.root() + QStringLiteral("dl/");
        list.Items.push_back(std::move(owned));
        // Items is changed directly here, so the list has to be told. The tests that clear Items
        // make the same call for the same reason.
        list.ItemsChanged();
        return record;
    }
    // A download the tool is asked about, started as the queue starts it: the transfer asks for the
    // refresh. The job's id.
    int startRefresh(TDownloadFileData &record)
    {
        // This flag makes the start go through the video tool. When the tool is missing, the
        // refresh sets it back to 0.
        record.uytdl = 1;
        record.DoStart();
        // The id is read after the start, because the start is what creates the job. A failed
        // refresh that enters the retry pause sets it back to 0, so tests keep the returned value.
        return record.YtdlThread;
    }
    // Downloads that the external downloader runs: they fill slots without a transfer.
    void occupySlots(int count)
    {
        for (int i = 0; i < count; ++i) {
            TDownloadFileData &busy = add(mediaURL(QStringLiteral("busy%1").arg(i)));
            // State is written directly and no transfer is created, so nothing runs or changes
            // behind the test's back. The counters are therefore brought up to date once, after
            // the loop.
            busy.extdid = QStringLiteral("x");
            busy.extdstate = 1;
            busy.State = StateDownloading;
        }
        list.ResetCounters();
    }
    // The worker's result arrives later through the event loop.
    void finishLater(int job, const QString &result)
    {
        bool done = false;
        // A zero timer fires only once the event loop runs, so the answer cannot arrive inside the
        // call that started the job.
        QTimer::singleShot(0, [&] {
            services.Integration.finishYtdlJob(job, {}, result);
            done = true;
        });
        // Waiting here means that the result has been handled when the helper returns, so callers
        // can check the record at once. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list{&options};
    RefusingPort refusing;
};

TEST_F(VideoLinks, TheTransferStartsARefreshThatTheWorkerAnswers)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    // The trailing comma matters: a format id counts only when a comma follows it. Here 137 is
    // read as the video and 140 as the audio, and they turn up below as needItag and needItag1.
    record.videotids = QStringLiteral("137,140,");
    const int job = startRefresh(record);
    ASSERT_EQ(job, 1);
    const QString params = services.Integration.Calls.last();
    EXPECT_TRUE(params.contains(QStringLiteral("<dvID>%1</dvID><needItag>137</needItag><needItag1>140</needItag1>")
                                    .arg(record.ID)));
    // The closing "<" is part of the comparison, so the folder must be the complete value and not
    // just the start of a longer path.
    EXPECT_TRUE(params.contains(QStringLiteral("<vsTempDir>") + AppContext().VideoToolTempDir + u'<'));
    // Without a name the tool names the file itself, in the download's folder.
    EXPECT_TRUE(params.contains(QStringLiteral("<saveto>") + record.SaveDir + QStringLiteral("</saveto><saveext>.QKF</saveext>")))
        << params.toStdString();
    // A started refresh leaves three traces that must agree: the countdown the stall watchdog
    // works with, the pending flag, and an entry in the list's watch made of the record's id and "
    // 0". The answer has to clear the flag and the entry again.
    EXPECT_EQ(record.YtdlCountdown, 60);
    EXPECT_TRUE(record.YtdlPending);
    EXPECT_EQ(list.YtdlWatch, QStringList{QString::number(record.ID) + QStringLiteral(" 0")});
    EXPECT_TRUE(videoLinksLogHas(record, QStringLiteral("Start get new link with ytdl")));
    ASSERT_NE(record.Transfer, nullptr);
    EXPECT_FALSE(TDownloadFileTestAccess::SectionRequested(*record.Transfer)); // it waits for the tool

    const QString video = mediaURL(QStringLiteral("video.mp4"));
    finishLater(job, QStringLiteral("<new_Tube_UURRLL>") + video + QStringLiteral("</new_Tube_UURRLL>"));
    // The address found by the tool replaces URL, while the page address the user gave is kept in
    // rurlfdt.
    EXPECT_EQ(record.URL, video);
    EXPECT_EQ(record.rurlfdt, mediaURL(QStringLiteral("watch?v=abc")));
    EXPECT_FALSE(record.YtdlPending);
    EXPECT_TRUE(list.YtdlWatch.isEmpty());
    EXPECT_TRUE(videoLinksLogHas(record, QStringLiteral("Set new URL data from ytdl, and start download")));
    // The restarted transfer goes on without asking again.
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("StartYtdlResolve(")).size(), 1);
}

TEST_F(VideoLinks, RefreshIsRefusedForAHalfFetchedDownloadTheToolDoesNotFetch)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    record.uytdl = 1;
    record.Size = 1000;
    record.DownloadedSize = 500;
    // It starts as true to prove that the refusal itself sets it to false. False from the call
    // together with false here means that the download simply goes on with its present address;
    // true here would mean that the tool has to be fetched first.
    bool needsModules = true;
    EXPECT_FALSE(record.StartYtdlLinkRefresh(needsModules));
    EXPECT_FALSE(needsModules);
    EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("StartYtdlResolve")));

    record.dbyytdl = 1; // the tool's own half-fetched file goes on
    EXPECT_TRUE(record.StartYtdlLinkRefresh(needsModules));
}

TEST_F(VideoLinks, AudioWithTheVideoDependsOnTheFreeSlots)
{
    const QString video = mediaURL(QStringLiteral("v.mp4"));
    const QString audio = mediaURL(QStringLiteral("a.m4a"));
    // Both addresses go into one arg call, which fills the placeholders in a single pass, so
    // nothing inside the first address can be taken for a placeholder of the second.
    const QString result = QStringLiteral("<new_Tube_UURRLL>%1</new_Tube_UURRLL><new_Tube_AAUURRLL>%2"
                                          "</new_Tube_AAUURRLL><newSaveAAss>clip.mp4</newSaveAAss>")
                               .arg(video, audio);
    // 4 of 5 slots busy: one download fetches the audio, then the video as its second part.
    {
        TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=one")));
        const int job = startRefresh(record);
        // The fillers come after the refresh has started and on top of the record itself, which
        // makes five downloads for five slots. The choice between one download and two must
        // therefore be made when the result arrives, not when the job starts.
        occupySlots(4);
        finishLater(job, result);
        // The result names only the video's file, clip.mp4. The audio takes that name with "_a"
        // before the extension, and the video's address and name wait in nextturl and nexttsaveas
        // until the audio is done.
        EXPECT_EQ(record.URL, audio);
        EXPECT_EQ(record.SaveAs, QStringLiteral("clip_a.mp4"));
        EXPECT_EQ(record.nextturl, video);
        EXPECT_EQ(record.nexttsaveas, QStringLiteral("clip.mp4"));
        EXPECT_EQ(record.PairedAudioID, 0);
    }
    // Clearing destroys the records, so the first case sits in a scope of its own and its
    // reference cannot be used past this point. It also frees the slots for the second case.
    list.Items.clear();
    list.ItemsChanged();
    // 2 of 5 busy: the audio is a download of its own, paired with the video.
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=two")));
    const int job = startRefresh(record);
    // One filler and the record make two downloads for five slots, so there is room for the audio
    // beside the video.
    occupySlots(1);
    finishLater(job, result);
    EXPECT_EQ(record.URL, video);
    EXPECT_EQ(record.SaveAs, QStringLiteral("clip.mp4"));
    EXPECT_TRUE(record.nextturl.isEmpty());
    // The pair is linked both ways: PairedAudioID leads from the video to the audio, and pdvvid
    // leads back. Code that changes one side has to keep the other in step.
    TDownloadFileData *paired = list.FindByID(record.PairedAudioID);
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->URL, audio);
    EXPECT_EQ(paired->SaveAs, QStringLiteral("clip_a.mp4"));
    EXPECT_EQ(paired->pdvvid, record.ID);
    EXPECT_EQ(paired->Priority, PriorityHigh);
    EXPECT_TRUE(paired->DontReport);
    EXPECT_EQ(paired->Comment, QStringLiteral("Audio for clip_a.mp4"));
}

TEST_F(VideoLinks, FailedRefreshes)
{
    // Each row gives a way to fail and what follows. A download that does not go on is put into
    // the retry pause with its job forgotten; one that goes on uses the address it already has,
    // without any pause.
    struct Case
    {
        const char *name;
        bool toolFetches;
        bool byWatchdog; // the stall watchdog's time-out instead of the worker's result
        QString result;
        // This is the entire log entry, because the lookup compares whole texts. The trailing
        // blanks in the rows are needed.
        const char *log;
        bool goesOn; // with its old address at once, else after the retry pause
    };
    const Case cases[] = {
        {"timeout, tool fetches", true, true, {}, "No downloaded file (data) from ytdl [timeout]", false},
        {"timeout, link only", false, true, {}, "No URL data from ytdl [timeout]", true},
        {"no file", false, false, "<error>nofile</error>", "No URL data from ytdl ", false},
        {"other error", false, false, "<error>broken</error>", "No URL data from ytdl ", true},
        {"empty after a started refresh", false, false, "", "No URL data from ytdl ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
        const int job = startRefresh(record);
        // The flag is set after the job has started, so it affects only how the failure is handled
        // and not whether the refresh may begin.
        record.dbyytdl = c.toolFetches ? 1 : 0;
        ASSERT_NE(record.Transfer, nullptr);
        if (c.byWatchdog) {
            // Both counters are put at their edge, so that one call of CheckStalledDownloads
            // reaches the time-out instead of running down the full countdown of 60.
            record.YtdlCountdown = 1;
            record.StallCheckCount = 5;
            list.CheckStalledDownloads();
        } else {
            finishLater(job, c.result);
        }
        EXPECT_TRUE(videoLinksLogHas(record, QString::fromUtf8(c.log)));
        EXPECT_TRUE(list.YtdlWatch.isEmpty());
        const QString cancel = QStringLiteral("CancelYtdlJob(%1)").arg(job);
        // Only the first row expects a cancel: the watchdog gave up and the download pauses. When
        // the worker answered by itself there is no job left to stop, and the timed-out download
        // that goes on with its address sends no cancel either.
        EXPECT_EQ(services.Integration.Calls.contains(cancel), c.byWatchdog && !c.goesOn);
        if (c.goesOn) {
            EXPECT_EQ(record.YtdlRetryPause, 0);
        } else {
            // The pause needs a clean slate: no countdown, no job id and no started mark, so that
            // a new refresh can begin when it ends. The 7 is AttemptPause from the fixture, and
            // the failure counts as one error against the download's attempts.
            EXPECT_EQ(record.YtdlCountdown, 0);
            EXPECT_EQ(record.YtdlRetryPause, 7);
            EXPECT_EQ(record.YtdlThread, 0);
            EXPECT_FALSE(record.YtdlRefreshStarted);
            EXPECT_EQ(TDownloadFileTestAccess::ErrorCount(*record.Transfer), 1);
        }
        list.Items.clear();
        list.ItemsChanged();
    }
}

// An address asked for as a video that the tool reads and finds no video in fails saying so; a failure of
// the library itself still fetches the address, and the log says it goes as a plain file.
TEST_F(VideoLinks, AnAddressTheToolFindsNoVideoInFailsWhileOtherFailuresFetchItPlain)
{
    // The text is registered under the number that the failure stores as its reason, so the status
    // line and the notice below can be checked against a known wording.
    services.MainWindow.LanguageTexts.insert({int(TLanguageSection::DownloadMessages), 20560},
                                             QStringLiteral("No video here"));
    TDownloadFileData &page = add(mediaURL(QStringLiteral("novideo.html")));
    finishLater(startRefresh(page), QStringLiteral("<error>ERROR: [generic] Unsupported URL: x</error>"));
    EXPECT_EQ(page.State, StateError);
    // The status is put together from the state's name, a colon and the reason's text.
    EXPECT_EQ(page.StatusText(), DownloadStateNames[StateError] + QStringLiteral(": No video here"));
    EXPECT_TRUE(videoLinksLogHas(
        page, QStringLiteral("No video on the page for ytdl: ERROR: [generic] Unsupported URL: x")));
    EXPECT_EQ(services.Integration
                  .callsStartingWith(QStringLiteral("ShowDownloadNotice(%1, 1, No video here").arg(page.ID))
                  .size(),
              1);

    TDownloadFileData &other = add(mediaURL(QStringLiteral("other.html")));
    finishLater(startRefresh(other), QStringLiteral("<error>broken</error>"));
    // An error without the unsupported address message must not be taken for a page without video,
    // so this reason stays unset and the download goes on.
    EXPECT_NE(other.LastReason.TextID, 20560);
    EXPECT_TRUE(videoLinksLogHas(other, QStringLiteral("The address is fetched as a plain file")));
}

// A page the tool keeps failing to fetch is asked again on the next second without a retry pause, until
// the download's attempts run out and it ends in error with the tool's reason, not left waiting for ever.
TEST_F(VideoLinks, ToolFailuresWithoutARetryPauseEndInErrorAfterTheAttempts)
{
    // With no pause, nothing but the attempt limit can stop the retries, which is the case under
    // test.
    options.AttemptPause = 0;
    options.MaxNumberRestartAttempt = 3;
    // The %1 takes the tool's reason. Of the long error line only the part from "HTTP Error 401"
    // on is shown; the words before it are dropped.
    services.MainWindow.LanguageTexts.insert({int(TLanguageSection::DownloadMessages), 20563},
                                             u"The video services could not fetch the page: %1"_s);
    TDownloadFileData &record = add(mediaURL(u"watch?v=abc"_s));
    startRefresh(record);
    const QString failure = u"<error>ERROR: [generic] None: Unable to download webpage: HTTP Error 401: "
                            "Unauthorized</error>"_s;
    // Each pass is one second: an open job is answered with the failure, then the transfer's error
    // tick runs and may start the next job. The limit of 30 keeps a download that never ends in
    // error from hanging the test, and the check on Transfer guards the tick below.
    for (int second = 0; second < 30 && record.State != StateError && record.Transfer; ++second) {
        if (record.YtdlPending)
            finishLater(record.YtdlThread, failure);
        TDownloadFileTestAccess::OnErrorSecond(*record.Transfer);
    }
    EXPECT_EQ(record.State, StateError);
    // The request made by startRefresh is counted too, so a limit of 3 means the first try and two
    // repeats.
    EXPECT_EQ(services.Integration.callsStartingWith(u"StartYtdlResolve("_s).size(), 3);
    EXPECT_TRUE(record.StatusText().endsWith(u"could not fetch the page: HTTP Error 401: Unauthorized"_s))
        << record.StatusText().toStdString();
}

// The video services' refusal of an address, before the program fetches the page or after, is told in the
// download's log.
TEST_F(VideoLinks, TheToolsRefusalIsLogged)
{
    // The same answer is sent down both paths, through a started transfer and through a direct
    // request for a page's links, and both must log it with the same wording.
    const QString refusal = QStringLiteral("<error>yt-dlp cannot take the login of this address</error>");
    const QString logged =
        QStringLiteral("Error get new links with ytdl: yt-dlp cannot take the login of this address");
    TDownloadFileData &asked = add(mediaURL(QStringLiteral("asked.html")));
    finishLater(startRefresh(asked), refusal);
    EXPECT_TRUE(videoLinksLogHas(asked, logged));

    TDownloadFileData &page = add(mediaURL(QStringLiteral("page.html")));
    // "inthread" means that the job was handed to a worker and its links come later. The id to
    // answer is then in YtdlThread.
    EXPECT_EQ(page.GetNewLinksWithYtdl(page.URL, 0, 0, true), QStringLiteral("inthread"));
    finishLater(page.YtdlThread, refusal);
    EXPECT_TRUE(videoLinksLogHas(page, logged));
}

TEST_F(VideoLinks, TheRetryPauseEndsInANewRefresh)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    const int job = startRefresh(record);
    finishLater(job, QStringLiteral("<error>nofile</error>"));
    ASSERT_EQ(record.YtdlRetryPause, 7);
    // Seven ticks use up the pause of 7. By the end of the last one a second job has been started
    // and the countdown stands at 60 again, just as after the first start.
    for (int second = 0; second < 7; ++second)
        TDownloadFileTestAccess::OnErrorSecond(*record.Transfer);
    EXPECT_EQ(record.YtdlRetryPause, 0);
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("StartYtdlResolve(")).size(), 2);
    EXPECT_EQ(record.YtdlCountdown, 60);
}

TEST_F(VideoLinks, AResultForADeletedDownloadIsIgnored)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    const int job = startRefresh(record);
    // The record is destroyed while its job is still open, so the reference must not be used from
    // here on. The late result carries only the job's id, and it must neither reach the old record
    // nor add a new one.
    list.Items.clear();
    list.ItemsChanged();
    finishLater(job, QStringLiteral("<new_Tube_UURRLL>") + mediaURL(QStringLiteral("v.mp4")) +
                         QStringLiteral("</new_Tube_UURRLL>"));
    EXPECT_TRUE(list.Items.empty());
}

TEST_F(VideoLinks, AMissingToolIsFetchedOnceAndTheDownloadGoesOnWithoutIt)
{
    AppSettingsStore().WriteSetting(QStringLiteral("yt-dlpPath"), folders.root() + QStringLiteral("none"));
    // PATH is pointed at the test's root so that a tool installed on the machine is not found. The
    // fixture's stub does not count either, as it lies in the bin folder below the root. The old
    // value is put back at the end because the environment is shared by the whole process.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folders.root().toUtf8());
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    record.uytdl = 1;
    bool needsModules = false;
    EXPECT_FALSE(record.StartYtdlLinkRefresh(needsModules));
    // The call returns false here as well as when a refresh is refused, so this flag is what tells
    // the caller that modules are wanted.
    EXPECT_TRUE(needsModules);
    EXPECT_EQ(record.RetryPending, 1);
    EXPECT_EQ(record.uytdl, 0); // the tool's fetch did not start
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("FetchVideoTool")),
              QStringList{QStringLiteral("FetchVideoTool(true, )")});
    EXPECT_TRUE(videoLinksLogHas(record, QStringLiteral("Trying get additional modules...")));
    // Asked once: the next start goes on with the address it has.
    EXPECT_FALSE(record.StartYtdlLinkRefresh(needsModules));
    EXPECT_FALSE(needsModules);
    // The count is still one after the second call, so starting the download again does not ask
    // for the tool again.
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("FetchVideoTool")).size(), 1);
    qputenv("PATH", path);
}

TEST_F(VideoLinks, ThreadDoneRunsTheWaitingCompletionOnce)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("watch?v=abc")));
    record.SetSaveAs(QStringLiteral("clip.mp4"));
    record.SetFileName(record.SaveDir + QStringLiteral("clip.mp4"));
    QDir().mkpath(record.SaveDir);
    // The file on disk holds four bytes and both sizes below are set to 4, so the record looks
    // fully fetched and only the final step, giving the file its real name, is left.
    folders.writeFile(QStringLiteral("dl/clip.mp4") + PartialFileSuffix, "data");
    record.Size = record.DownloadedSize = 4;
    record.Referer = QStringLiteral("https://www.") + VideoHost.Domain + VideoHost.WatchPath + QStringLiteral("abc");
    EXPECT_EQ(record.GetNewLinksWithYtdl(record.Referer, 0, 0, true), QStringLiteral("inthread"));
    EXPECT_TRUE(videoLinksLogHas(record, QStringLiteral("Get new links with ytdl thread")));
    EXPECT_EQ(CoreState().VideoToolLinkRequests, 1);
    record.PrepareTransfer(true);
    ASSERT_NE(record.Transfer, nullptr);
    // The page's transfer finished and left the completion to the resolution it started.
    record.Transfer->SetState(TransferStates::Downloading);
    // The access helper returns a reference to the transfer's own flag, so this assignment changes
    // the transfer itself.
    TDownloadFileTestAccess::CompletionPending(*record.Transfer) = true;

    // The id is 1 because this is the first job of the test. The file it reports is the partial
    // file already on disk, so completing the download has to turn it into clip.mp4.
    finishLater(1, QStringLiteral("<downloadedFile>") + record.FileName + PartialFileSuffix +
                       QStringLiteral("</downloadedFile>"));
    // Completion may release the transfer, so the pointer is tested before it is used, here and
    // before the timer call below.
    EXPECT_FALSE(record.Transfer && record.Transfer->IsCompletionPending());
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_TRUE(QFile::exists(record.SaveDir + QStringLiteral("clip.mp4")));
    EXPECT_EQ(CoreState().CompletedDownloadsCount, 1);
    // A further timer tick is the way a completion could run a second time. The counter has to
    // stay at 1.
    if (record.Transfer)
        record.Transfer->OnSectionTimer();
    EXPECT_EQ(CoreState().CompletedDownloadsCount, 1);
    EXPECT_TRUE(list.YtdlWatch.isEmpty());
}

TEST(VideoLinkTexts, ItagAndFormatIds)
{
    // The number is found between "&" separators and also after ";" at the very end of the
    // address. A missing or non-numeric itag gives 0.
    EXPECT_EQ(ItagFromURL(QStringLiteral("http://s.example/videoplayback?id=1&itag=22&mime=video")), 22);
    EXPECT_EQ(ItagFromURL(QStringLiteral("http://s.example/videoplayback?id=1;itag=18")), 18);
    EXPECT_EQ(ItagFromURL(QStringLiteral("http://s.example/videoplayback?id=1&mime=video")), 0);
    EXPECT_EQ(ItagFromURL(QStringLiteral("http://s.example/videoplayback?id=1&itag=x&mime=video")), 0);

    struct Case
    {
        const char *tids;
        qint32 video;
        qint32 audio;
    };
    // Position decides the role: the first entry is the video, the second the audio. An entry
    // counts only with its comma, so "137,140" gives 137 and 0, and "137" gives nothing. A bad
    // first entry does not move the second up: "x,140," gives 0 and 140. Negative numbers become
    // 0.
    const Case cases[] = {{"137,140,", 137, 140}, {"137,140", 137, 0}, {"137", 0, 0},
                          {"x,140,", 0, 140},     {"22,-5,", 22, 0},   {"", 0, 0}};
    TProgrammOptions options;
    TDownloadFileData record(0, nullptr, &options, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tids);
        record.videotids = QString::fromUtf8(c.tids);
        // Both start at -1, a value no row expects, so a 0 in the result proves that the method
        // wrote it.
        qint32 video = -1;
        qint32 audio = -1;
        record.ParseVideoTids(video, audio);
        EXPECT_EQ(video, c.video);
        EXPECT_EQ(audio, c.audio);
    }
}

TEST(VideoLinkTexts, VideoSitePages)
{
    FakeServices services;
    TProgrammOptions options;
    const QString site = QStringLiteral("https://") + VideoHost.WatchPageHost;
    struct Case
    {
        QString url;
        const char *contentType;
        bool listPage;
    };
    // Either the address or the content type can make a page a list: the same watch address is one
    // when it arrives as a feed and not when it arrives as text/html. XML alone is not enough, as
    // the timedtext row shows.
    const Case cases[] = {
        {site + QStringLiteral("/feeds/videos.xml?channel_id=1"), "text/html", true},
        {site + QStringLiteral("/channel/abc"), "text/html", true},
        {site + QStringLiteral("/playlist?list=PL1"), "text/html", true},
        {site + QStringLiteral("/watch?v=1"), "application/rss+xml", true},
        {site + QStringLiteral("/api/timedtext?v=1"), "text/xml", false},
        {QStringLiteral("https://") + VideoHost.DataAPIHost + QStringLiteral("/v3/videos"), "application/json", true},
        {site + QStringLiteral("/watch?v=1"), "text/html", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TDownloadFileData record(0, nullptr, &options, false);
        record.SetURL(c.url);
        record.ContentType = QString::fromUtf8(c.contentType);
        EXPECT_EQ(record.IsVideoListPage(), c.listPage);
    }

    // Two separate ways lead to a yes: the media address lies on a subdomain of the video site, or
    // it lies elsewhere but its Referer is a watch page.
    TDownloadFileData byHost(0, nullptr, &options, false);
    byHost.SetURL(QStringLiteral("https://r1.") + VideoHost.Domain + QStringLiteral("/v.mp4"));
    EXPECT_TRUE(byHost.IsVideoSiteDownload());
    TDownloadFileData byPage(0, nullptr, &options, false);
    byPage.SetURL(QStringLiteral("http://media.example/v.mp4"));
    EXPECT_FALSE(byPage.IsVideoSiteDownload());
    byPage.Referer = site + VideoHost.WatchPath + QStringLiteral("1");
    EXPECT_TRUE(byPage.IsVideoSiteDownload());
}

TEST_F(VideoLinks, RestoreAsksTheToolForTheFormatsOfEachRole)
{
    const QString page = QStringLiteral("https://www.") + VideoHost.Domain + VideoHost.WatchPath + QStringLiteral("abc");
    const QString newVideo = mediaURL(QStringLiteral("new-video"));
    const QString newAudio = mediaURL(QStringLiteral("new-audio"));
    // This reply is used for the direct call made by a restore, so the new addresses are in the
    // records as soon as RestoreLinkWithYtdl returns and no event loop is needed.
    services.Integration.TubeReply = QStringLiteral("<new_Tube_UURRLL>%1</new_Tube_UURRLL>"
                                                    "<new_Tube_AAUURRLL>%2</new_Tube_AAUURRLL>")
                                         .arg(newVideo, newAudio);
    const auto media = [&](int itag) { return mediaURL(QStringLiteral("videoplayback?id=1&itag=%1&k=2").arg(itag)); };
    enum Role
    {
        AudioOfVideo,
        VideoWithAudio,
        SecondPart,
        FromTids,
        Plain
    };
    struct Case
    {
        Role role;
        const char *asked;
    };
    // The video's format is asked for first and the audio's second, whichever of the two the
    // record itself holds. Formats from videotids win over the one in the address: that record's
    // address says 137, yet 299 and 251 are requested. A plain download has no second format, so
    // videoQuality follows needItag at once.
    const Case cases[] = {
        {AudioOfVideo, "<needItag>137</needItag><needItag1>140</needItag1>"},
        {VideoWithAudio, "<needItag>137</needItag><needItag1>140</needItag1>"},
        {SecondPart, "<needItag>137</needItag><needItag1>140</needItag1>"},
        {FromTids, "<needItag>299</needItag><needItag1>251</needItag1>"},
        {Plain, "<needItag>22</needItag><videoQuality>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.role));
        services.Integration.Calls.clear();
        // The record's own address carries 140 where it is the audio, 22 for the plain download
        // and 137 otherwise. The counterpart is set up below with the other format.
        TDownloadFileData &record = add(media(c.role == AudioOfVideo || c.role == SecondPart ? 140 : c.role == Plain ? 22 : 137));
        record.Referer = page;
        TDownloadFileData *other = nullptr;
        if (c.role == AudioOfVideo) {
            other = &add(media(137));
            record.pdvvid = other->ID;
        } else if (c.role == VideoWithAudio) {
            other = &add(media(140));
            record.PairedAudioID = other->ID;
        } else if (c.role == SecondPart) {
            record.nextturl = media(137);
        } else if (c.role == FromTids) {
            record.videotids = QStringLiteral("299,251,");
        }
        EXPECT_TRUE(record.RestoreLinkWithYtdl());
        const QStringList asked = services.Integration.callsStartingWith(QStringLiteral("CallTryGetNewTubeURLByYTDL(") + page);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(QString::fromUtf8(c.asked))) << asked[0].toStdString();
        EXPECT_TRUE(videoLinksLogHas(record, QStringLiteral("Try restore with ytdl")));
        // The reply names both addresses, and each must land on the side it belongs to, in the
        // record, in its partner or in nextturl. A mix-up would save sound under the video's name.
        switch (c.role) {
        case AudioOfVideo:
            EXPECT_EQ(record.URL, newAudio);
            EXPECT_EQ(other->URL, newVideo);
            break;
        case VideoWithAudio:
            EXPECT_EQ(record.URL, newVideo);
            EXPECT_EQ(other->URL, newAudio);
            break;
        case SecondPart:
            EXPECT_EQ(record.URL, newAudio);
            EXPECT_EQ(record.nextturl, newVideo);
            break;
        default:
            EXPECT_EQ(record.URL, newVideo);
        }
        list.Items.clear();
        list.ItemsChanged();
    }

    // The third expiry in a row asks for a check of the modules instead.
    TDownloadFileData &record = add(media(22));
    record.Referer = page;
    // The count is set by hand to stand for the two earlier expiries.
    record.RetryPending = 2;
    services.Integration.Calls.clear();
    EXPECT_FALSE(record.RestoreLinkWithYtdl());
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RequestModuleCheck")));
    EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("CallTryGetNewTubeURLByYTDL")));
}

// A medium with a login of its own expired; the tool names its new address: on the medium's origin the
// login goes on with it, on another port of its host it is dropped for good, as for any address the
// download found itself.
TEST_F(VideoLinks, ARefreshedMediumKeepsItsLoginOnlyOnItsOwnOrigin)
{
    const QString page =
        QStringLiteral("https://www.") + VideoHost.Domain + VideoHost.WatchPath + QStringLiteral("abc");
    // A second port on the same loopback host gives an address that differs from the medium's
    // origin in nothing but the port.
    const RefusingPort otherPort;
    for (const QString &renewed : {mediaURL(QStringLiteral("renewed")),
                                   QStringLiteral("http://127.0.0.1:%1/renewed").arg(otherPort.port())}) {
        SCOPED_TRACE(renewed.toStdString());
        services.Integration.TubeReply = QStringLiteral("<new_Tube_UURRLL>%1</new_Tube_UURRLL>").arg(renewed);
        TDownloadFileData &record = add(mediaURL(QStringLiteral("videoplayback?itag=22")));
        record.Referer = page;
        record.UseLogin = LoginGiven;
        record.User = QStringLiteral("ann");
        record.Password = QStringLiteral("secret");
        EXPECT_TRUE(record.RestoreLinkWithYtdl());
        ASSERT_EQ(record.URL, renewed);
        const bool kept = renewed == mediaURL(QStringLiteral("renewed"));
        // Dropping the login has to clear it everywhere: the name, the mode and the user info of
        // the parsed address. Were one of them left behind, later requests could still send it.
        EXPECT_EQ(record.User, kept ? QStringLiteral("ann") : QString());
        EXPECT_EQ(record.UseLogin, kept ? LoginGiven : 0);
        EXPECT_EQ(record.ParsedURL->HasUserInfo, kept);
        list.Items.clear();
        list.ItemsChanged();
    }
}

TEST_F(VideoLinks, PreviewPlanningForVideoSiteMedia)
{
    TDownloadFileData &record = add(mediaURL(QStringLiteral("videoplayback?itag=22")));
    record.ContentType = QStringLiteral("video/mp4");
    record.PrepareTransfer(true);
    ASSERT_NE(record.Transfer, nullptr);
    // The checks change one condition at a time. A video type alone is not enough; with a watch
    // page as Referer the planning is wanted, and either the old segmentation option or a type
    // that is not media turns it off again.
    EXPECT_FALSE(record.Transfer->PreviewPlanningWanted());
    record.Referer = QStringLiteral("https://www.") + VideoHost.Domain + VideoHost.WatchPath + QStringLiteral("abc");
    EXPECT_TRUE(record.Transfer->PreviewPlanningWanted());
    options.UseOldStyleSegmentation = true;
    EXPECT_FALSE(record.Transfer->PreviewPlanningWanted());
    options.UseOldStyleSegmentation = false;
    record.ContentType = QStringLiteral("text/html");
    EXPECT_FALSE(record.Transfer->PreviewPlanningWanted());

    // A recent preview turns it on for any media.
    record.Referer.clear();
    record.ContentType = QStringLiteral("audio/mp4");
    services.Integration.VideoPreviewRecent = true;
    EXPECT_TRUE(record.Transfer->PreviewPlanningWanted());

    EXPECT_FALSE(record.Transfer->IsAudioOfVideo());
    // The link to a video's id is what marks a transfer as the audio of a video; its content type
    // was already audio/mp4 in the check before, which said no.
    record.pdvvid = 1;
    EXPECT_TRUE(record.Transfer->IsAudioOfVideo());
}

// Every request to the video tool hands it the page with the login the download's own requests send
// there, escaped within the address so that a blank or an "@" survives: the address's own, the login boxes'
// for the download's own host only, else a site rule's.
TEST_F(VideoLinks, EveryPageHandedToTheToolCarriesTheDownloadsWholeLoginForItsHost)
{
    TSitePasswordList rules{folders.root() + QStringLiteral("1.SPL")};
    rules.AddSite(u"localhost"_s, u"ru"_s, u"rule pw"_s, {}, 0, 0, 1, 0);
    // The rule list is a local of this test while the services belong to the fixture, so the
    // pointer is taken back at the end, before the list goes out of scope.
    services.MainWindow.SiteRules = &rules;
    const auto own = [](const char *login) {
        return QStringLiteral("http://%1127.0.0.1:9/watch").arg(QLatin1String(login));
    };
    const auto ruled = [](const char *login) {
        // The login is passed with its own "@", so an empty one leaves an address without user
        // info. A single arg call does not look into the text it inserts, so percent escapes in
        // the login come through unchanged.
        return QStringLiteral("http://%1localhost:9/watch").arg(QLatin1String(login));
    };
    const QString elsewhere = QStringLiteral("http://127.0.0.2:9/watch");
    const QString otherPort = own("").replace(QStringLiteral(":9/"), QStringLiteral(":10/"));
    const struct
    {
        const char *name;
        QString url;
        QString user; // the login boxes'
        QString password;
        QString page; // the page the tool is asked about, the download's own address when empty
        QString handed;
    } cases[] = {
        {"the address's own, with a blank", own("vi:open s3cret@"), {}, {}, {}, own("vi:open%20s3cret@")},
        {"the address's own, escaped", own("cy:s3cret%40%20x@"), {}, {}, {}, own("cy:s3cret%40%20x@")},
        {"the login boxes'", own("old:pw@"), u"ann"_s, u"open s3cret"_s, {}, own("ann:open%20s3cret@")},
        {"none of the boxes' to another host", own(""), u"ann"_s, u"s3cret"_s, elsewhere, elsewhere},
        {"none of the boxes' to another port of its host", own(""), u"ann"_s, u"s3cret"_s, otherPort,
         otherPort},
        {"a site rule's", ruled(""), {}, {}, {}, ruled("ru:rule%20pw@")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        services.Integration.Calls.clear();
        TDownloadFileData &record = add(c.url);
        // The boxes are filled after the address was set, so a login inside the address is already
        // in the record when they have to override it.
        if (!c.user.isEmpty()) {
            record.User = c.user;
            record.Password = c.password;
            record.UseLogin = LoginGiven;
        }
        const QString page = c.page.isEmpty() ? record.URL : c.page;
        EXPECT_EQ(record.GetNewLinksWithYtdl(page, 0, 0, true), QStringLiteral("inthread"));
        // The subtitle request takes its page from Referer, unlike the link request above, which
        // gets it as an argument. Both must hand over the same address.
        record.Referer = page;
        record.uytdl = 1;
        record.StartSubtitles();
        for (const QString &call :
             {QStringLiteral("StartYtdlResolve("), QStringLiteral("StartYtdlSubtitles(")}) {
            const QStringList asked = services.Integration.callsStartingWith(call);
            ASSERT_EQ(asked.size(), 1) << call.toStdString();
            // The comma that ends the first argument is included in the comparison, so nothing may
            // follow the expected address.
            EXPECT_TRUE(asked[0].startsWith(call + c.handed + u',')) << asked[0].toStdString();
        }
    }
    services.MainWindow.SiteRules = nullptr;
}
