// Finished downloads that lead on: a page's images, a playlist's entries, a stream for the video tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "TestMedia.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/PartialFileNames.h"

namespace {

// A list that starts nothing: the downloads a completion adds stay queued.
class QuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override { ++QueuePasses; }
    int QueuePasses = 0;
};

} // namespace

class CompletionContinuations : public ::testing::Test
{
protected:
    CompletionContinuations() { QDir().mkpath(saveDir()); }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // A finished download of url whose data wait in its partial file in the save folder.
    TDownloadFileData &finished(const QString &url, const QByteArray &data, const QString &contentType = {})
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.ImgSrcForID = -1;
        record.SetURL(url);
        record.SaveDir = saveDir();
        record.SetFileName(saveDir() + record.GetFileName());
        record.ContentType = contentType;
        folders.writeFile(record.FileName.mid(folders.root().size()) + PartialFileSuffix, data);
        record.Size = record.DownloadedSize = data.size();
        record.State = StateDownloaded;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }
    QList<const TDownloadFileData *> addedFor(const TDownloadFileData &page) const
    {
        QList<const TDownloadFileData *> added;
        for (const auto &record : list.Items)
            if (record->ImgSrcForID == page.ID)
                added << record.get();
        return added;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    QuietList list{&options};
};

TEST_F(CompletionContinuations, APageWithImagesIsSavedInItsSiteFolderPointingAtTheLocalCopies)
{
    options.UseGetImgSrcForTextHtmlFiles = true;
    options.DefaultSaveFolder = folders.root() + QStringLiteral("default/");
    const QByteArray html = R"(<html><link rel="stylesheet" href="/css/s.css"><img src="pics/a.gif">)"
                            R"(<img src="../up.png"><img src="http://other.example/o/b.jpg"></html>)";
    TDownloadFileData &page = finished(QStringLiteral("http://h.example/dir/sub/page.php"), html,
                                       QStringLiteral("text/html"));
    page.UseLogin = LoginGiven;
    page.User = QStringLiteral("joe");
    page.Password = QStringLiteral("secret");
    page.ProcessCompleted(false);

    const QString site = saveDir() + QStringLiteral("h.example/");
    EXPECT_EQ(page.FileName, site + QStringLiteral("dir/sub/page.html"));
    EXPECT_EQ(page.State, StateDownloaded);
    EXPECT_TRUE(QFile::exists(saveDir() + QStringLiteral("page.php"))) << "the downloaded page stays";
    EXPECT_EQ(fileContent(page.FileName),
              R"(<html><link rel="stylesheet" href="../../css/s.css"><img src="../../dir/sub/pics/a.gif">)"
              R"(<img src="../../dir/up.png"><img src="../../Other/o/b.jpg"></html>)");

    struct Expected
    {
        const char *url;
        QString folder;
        bool login; // only images on the page's own host get the page's login
    };
    const Expected expected[] = {{"http://h.example/dir/sub/pics/a.gif", site + "dir/sub/pics/", true},
                                 {"http://h.example/dir/up.png", site + "dir/", true},
                                 {"http://other.example/o/b.jpg", site + "Other/o/", false},
                                 {"http://h.example/css/s.css", site + "css/", true}};
    const QList<const TDownloadFileData *> added = addedFor(page);
    ASSERT_EQ(added.size(), std::size(expected));
    for (qsizetype i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(expected[i].url);
        EXPECT_EQ(added[i]->URL, QString::fromLatin1(expected[i].url));
        EXPECT_EQ(added[i]->SaveDir, expected[i].folder);
        EXPECT_EQ(added[i]->Referer, page.URL);
        EXPECT_EQ(added[i]->User, expected[i].login ? QStringLiteral("joe") : QString());
        EXPECT_EQ(added[i]->Password, expected[i].login ? QStringLiteral("secret") : QString());
        EXPECT_EQ(added[i]->UseLogin, expected[i].login ? LoginGiven : 0);
        EXPECT_EQ(added[i]->ParsedURL->HasUserInfo, expected[i].login);
        EXPECT_EQ(added[i]->NodeID, page.NodeID);
    }
}

// Another port or scheme of the page's host is another server: its images get none of the page's login.
TEST_F(CompletionContinuations, APagesLoginGoesOnlyToImagesOfItsOwnOrigin)
{
    options.UseGetImgSrcForTextHtmlFiles = true;
    const QByteArray html = R"(<html><img src="a.gif"><img src="http://h.example:8080/b.gif">)"
                            R"(<img src="https://h.example/c.gif"></html>)";
    TDownloadFileData &page =
        finished(QStringLiteral("http://h.example/page.php"), html, QStringLiteral("text/html"));
    page.UseLogin = LoginGiven;
    page.User = QStringLiteral("joe");
    page.Password = QStringLiteral("secret");
    page.ProcessCompleted(false);

    const QList<const TDownloadFileData *> added = addedFor(page);
    ASSERT_EQ(added.size(), 3);
    for (const TDownloadFileData *image : added) {
        SCOPED_TRACE(image->URL.toStdString());
        const bool own = image->URL == QStringLiteral("http://h.example/a.gif");
        EXPECT_EQ(image->User, own ? QStringLiteral("joe") : QString());
        EXPECT_EQ(image->UseLogin, own ? LoginGiven : 0);
        EXPECT_EQ(image->ParsedURL->HasUserInfo, own);
    }
}

TEST_F(CompletionContinuations, ThePageRewrittenForItsImagesReplacesOnlyTheDownloadsOwnFile)
{
    options.UseGetImgSrcForTextHtmlFiles = true;
    const QString sub = saveDir() + QStringLiteral("h.example/dir/sub/");
    struct Case
    {
        const char *what;
        QString saveDir;
        bool userFileStays; // a file of the user's with the page's name in the site folder
    };
    const Case cases[] = {
        {"saved outside the site folder", saveDir(), true},
        {"saved where the rewritten page goes", sub, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(saveDir()).removeRecursively();
        QDir().mkpath(sub);
        if (c.userFileStays)
            folders.writeFile(sub.mid(folders.root().size()) + "page.php", "the user's own");
        TDownloadFileData &page = finished(QStringLiteral("http://h.example/dir/sub/page.php"),
                                           R"(<html><img src="a.gif"></html>)", QStringLiteral("text/html"));
        page.SaveDir = c.saveDir;
        page.ProcessCompleted(false);

        EXPECT_EQ(page.FileName, sub + "page.html");
        EXPECT_EQ(fileContent(page.FileName), R"(<html><img src="../../dir/sub/a.gif"></html>)");
        if (c.userFileStays) {
            EXPECT_EQ(fileContent(sub + "page.php"), "the user's own");
            EXPECT_TRUE(QFile::exists(saveDir() + "page.php")) << "the downloaded page stays";
        } else {
            EXPECT_FALSE(QFile::exists(sub + "page.php")) << "the download's own file became page.html";
        }
    }
}

TEST_F(CompletionContinuations, PageImagesFollowTheUsersAnswer)
{
    struct Case
    {
        const char *name;
        bool ask;
        QList<int> answers;
        bool tick;
        bool fetched;
        bool optionAfter;
    };
    const Case cases[] = {
        {"not asked", false, {}, false, true, true},
        {"yes", true, {MessageBoxYes}, false, true, true},
        {"no", true, {MessageBoxNo}, false, false, true},
        {"yes, and always from now on", true, {MessageBoxYes}, true, true, true},
    };
    services.MainWindow.LanguageTexts[{4, 14270}] = QStringLiteral("Fetch the %2 images of %1?");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.UseGetImgSrcForTextHtmlFiles = true;
        options.UseAskGetImgSrcForTextHtmlFiles = c.ask;
        services.MainWindow.MessageBoxAnswers = c.answers;
        services.MainWindow.TickDontAskBox = c.tick;
        services.MainWindow.Calls.clear();
        TDownloadFileData &page = finished(QStringLiteral("http://h.example/p%1/page%1.html").arg(&c - cases),
                                           "<img src=\"a.gif\"><img src='b.gif'>", QStringLiteral("text/html"));
        page.ProcessCompleted(false);
        EXPECT_EQ(addedFor(page).size(), c.fetched ? 2 : 0);
        EXPECT_EQ(options.UseGetImgSrcForTextHtmlFiles, c.optionAfter);
        EXPECT_EQ(options.UseAskGetImgSrcForTextHtmlFiles, c.ask && !c.tick);
        const QStringList asked = services.MainWindow.callsStartingWith("ShowMessageBoxDontAsk");
        ASSERT_EQ(asked.size(), c.ask ? 1 : 0);
        if (c.ask) {
            EXPECT_TRUE(asked.first().contains("Fetch the 2 images of " + page.URL + u'?'))
                << asked.first().toStdString();
        }
    }

    // A page without images, or one fetched as an image of another page, leads nowhere.
    TDownloadFileData &plain = finished(QStringLiteral("http://h.example/plain.html"), "<p>no images</p>",
                                        QStringLiteral("text/html"));
    plain.ProcessCompleted(false);
    EXPECT_EQ(plain.FileName, saveDir() + QStringLiteral("plain.html"));
    TDownloadFileData &child = finished(QStringLiteral("http://h.example/child.html"), "<img src=\"c.gif\">",
                                        QStringLiteral("text/html"));
    child.ImgSrcForID = 0;
    child.ProcessCompleted(false);
    EXPECT_TRUE(addedFor(child).isEmpty());
}

TEST_F(CompletionContinuations, APlaylistOfPlaylistsIsImportedAndOneOfMediaGoesToTheVideoTool)
{
    TDownloadFileData &choice = finished(QStringLiteral("http://h.example/list/pl.m3u"),
                                         "#EXTM3U\n#EXTINF:0,Low\nlow.m3u8\n#EXTINF:0,High\n/hi/high.m3u8\n");
    choice.ProcessCompleted(false);
    const QString listFile = AppContext().TempDir + QString::number(choice.ID) + QStringLiteral(".txtd");
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueListImport"), QStringList{"QueueListImport(" + listFile + ")"});
    EXPECT_EQ(fileContent(listFile),
              "http://h.example/list/low.m3u8;Low\r\nhttp://h.example/hi/high.m3u8;High\r\n");
    EXPECT_EQ(choice.FileName, saveDir() + QStringLiteral("pl.m3u"));
    EXPECT_EQ(choice.uytdl, 0);

    services.MainWindow.Calls.clear();
    TDownloadFileData &stream = finished(QStringLiteral("http://h.example/live/index.m3u8"),
                                         "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg1.ts\n#EXTINF:4,\nseg2.ts\n");
    const int passes = list.QueuePasses;
    stream.ProcessCompleted(false);
    EXPECT_EQ(stream.uytdl, 1);
    EXPECT_EQ(stream.State, StateQueued);
    EXPECT_GT(list.QueuePasses, passes);
    EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("index.m3u8")));
    EXPECT_TRUE(services.MainWindow.callsStartingWith("QueueListImport").isEmpty());
    EXPECT_FALSE(stream.CompletionRunning());
}

namespace {

// Hides the programs on the PATH while it lives.
class NoProgramsOnPath
{
public:
    NoProgramsOnPath() : saved(qgetenv("PATH")) { qputenv("PATH", QByteArrayLiteral("/nonexistent")); }
    ~NoProgramsOnPath() { qputenv("PATH", saved); }

private:
    QByteArray saved;
};

constexpr int mergeBoundMs = 60000;

} // namespace

class CompletionMerge : public CompletionContinuations
{
protected:
    // A video download whose audio part arrived earlier (aftvfile) and whose own data just completed.
    TDownloadFileData &videoWithAudio(const QString &name, const QByteArray &data, const QString &earlierName,
                                      const QByteArray &earlier)
    {
        TDownloadFileData &record = finished(QStringLiteral("http://h.example/") + name, data);
        record.aftvfile = folders.writeFile(QStringLiteral("dl/") + earlierName, earlier);
        return record;
    }
    bool merged(const TDownloadFileData &record) const
    {
        return waitUntil([&] { return !record.CompletionRunning(); }, mergeBoundMs);
    }
};

TEST_F(CompletionMerge, AWebmPartJoinedToAnMp4PartGivesOneMp4WithBothStreams)
{
    const QByteArray video = videoMp4();
    const QByteArray audio = audioWebm();
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    TDownloadFileData &record =
        videoWithAudio(QStringLiteral("clip.webm"), audio, QStringLiteral("clip.f137.mp4"), video);
    record.SetSaveAs(QStringLiteral("clip.webm"));
    record.Referer = QStringLiteral("http://video.example/page");
    record.uytdl = 1; // fetched for the video tool: the referer is its page
    const QString earlier = record.aftvfile;
    record.ProcessCompleted(false);
    EXPECT_TRUE(record.MergeRunning);
    ASSERT_TRUE(merged(record));

    const QString target = saveDir() + QStringLiteral("clip.mp4");
    EXPECT_EQ(record.FileName, target);
    EXPECT_EQ(record.SaveAs, QStringLiteral("clip.mp4"));
    EXPECT_EQ(record.URL, QStringLiteral("http://video.example/page")) << "the record stands for its page now";
    EXPECT_EQ(streamsOf(target), (QStringList{"audio", "video"}));
    EXPECT_EQ(record.DownloadedSize, QFileInfo(target).size());
    EXPECT_EQ(record.Size, record.DownloadedSize);
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_FALSE(record.MergeRunning);
    EXPECT_TRUE(record.aftvfile.isEmpty());
    EXPECT_FALSE(QFile::exists(earlier)) << "the earlier part went into the target";
    EXPECT_EQ(QDir(saveDir()).entryList(QDir::Files), QStringList{"clip.mp4"});

    // An earlier part named like the target is no place to write to: the joined file takes a free name.
    TDownloadFileData &same = videoWithAudio(QStringLiteral("same.webm"), audio, QStringLiteral("same.mp4"), video);
    same.SetSaveAs(QStringLiteral("same.webm"));
    same.ProcessCompleted(false);
    ASSERT_TRUE(merged(same));
    EXPECT_EQ(same.FileName, saveDir() + QStringLiteral("same[1].mp4"));
    EXPECT_EQ(streamsOf(same.FileName), (QStringList{"audio", "video"}));
}

// The free name the joined file takes passes over a name another download of the list holds.
TEST_F(CompletionMerge, TheJoinedFilesFreeNameIsNoneAnotherDownloadNames)
{
    const QByteArray video = videoMp4();
    const QByteArray audio = audioWebm();
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    TDownloadFileData &other = finished(QStringLiteral("http://h.example/other.mp4"), "other");
    other.SetFileName(saveDir() + QStringLiteral("same[1].mp4"));
    TDownloadFileData &same = videoWithAudio(QStringLiteral("same.webm"), audio, QStringLiteral("same.mp4"), video);
    same.SetSaveAs(QStringLiteral("same.webm"));
    same.ProcessCompleted(false);
    ASSERT_TRUE(merged(same));
    EXPECT_EQ(same.FileName, saveDir() + QStringLiteral("same[2].mp4"));
    EXPECT_EQ(streamsOf(same.FileName), (QStringList{"audio", "video"}));
    EXPECT_EQ(other.FileName, saveDir() + QStringLiteral("same[1].mp4"));
}

TEST_F(CompletionMerge, WithoutFfmpegTheVideoWaitsCompleteButUnmergedUntilTheToolIsThere)
{
    const QByteArray video = videoMp4();
    const QByteArray audio = makeMedia(QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                       QStringLiteral(".m4a"));
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    TDownloadFileData &record = videoWithAudio(QStringLiteral("movie.mp4"), video, QStringLiteral("movie_a.m4a"), audio);
    {
        const NoProgramsOnPath hidden;
        record.ProcessCompleted(true);
    }
    EXPECT_FALSE(record.CompletionRunning());
    EXPECT_EQ(record.RetryPending, 1);
    EXPECT_EQ(record.State, StatePaused);
    EXPECT_TRUE(QFile::exists(record.FileName + PartialFileSuffix));
    EXPECT_FALSE(QFile::exists(record.FileName)) << "no fallback under its own name";
    EXPECT_EQ(services.MainWindow.callsStartingWith("ReportMissingProgram"), QStringList{"ReportMissingProgram(ffmpeg)"});
    EXPECT_FALSE(services.MainWindow.wasCalled("ShowMessageBox")) << "a wait is no failure to report";

    // Started again, the download finds its data complete and joins the parts now.
    record.DoStart();
    ASSERT_TRUE(merged(record));
    EXPECT_EQ(record.RetryPending, 0);
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_EQ(streamsOf(saveDir() + QStringLiteral("movie.mp4")), (QStringList{"audio", "video"}));
}

TEST_F(CompletionMerge, TooLittleRoomOrAFailingMergeKeepsTheEarlierPart)
{
    services.MainWindow.LanguageTexts[{7, 20016}] = QStringLiteral("%1 needs %2, %3 free on %4");
    list.FreeSpaceReader = [](const QString &) { return std::optional<qint64>(10); };
    TDownloadFileData &cramped = videoWithAudio(QStringLiteral("big.mp4"), "video data", QStringLiteral("big_a.m4a"),
                                                "audio data");
    cramped.ProcessCompleted(false);
    EXPECT_FALSE(cramped.CompletionRunning());
    EXPECT_EQ(cramped.State, StatePaused);
    const QStringList boxes = services.MainWindow.callsStartingWith("ShowMessageBox(");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("big.mp4 needs %1, %2 free on ")
                                           .arg(services.MainWindow.SizeToText(2, 1, 20),
                                                services.MainWindow.SizeToText(2, 1, 10))))
        << boxes.first().toStdString();
    EXPECT_TRUE(QFile::exists(cramped.FileName + PartialFileSuffix));
    EXPECT_FALSE(QFile::exists(cramped.FileName));
    EXPECT_EQ(cramped.aftvfile, saveDir() + QStringLiteral("big_a.m4a"));

    // Not media at all: ffmpeg fails, the part just completed is moved as it is and the earlier one stays.
    list.FreeSpaceReader = {};
    TDownloadFileData &corrupt = videoWithAudio(QStringLiteral("bad.mp4"), "not a video", QStringLiteral("bad_a.m4a"),
                                                "not audio");
    corrupt.ProcessCompleted(false);
    ASSERT_TRUE(merged(corrupt));
    EXPECT_EQ(corrupt.State, StateDownloaded);
    EXPECT_EQ(fileContent(saveDir() + QStringLiteral("bad.mp4")), "not a video");
    EXPECT_EQ(fileContent(saveDir() + QStringLiteral("bad_a.m4a")), "not audio");
    EXPECT_FALSE(corrupt.MergeRunning);
}

TEST_F(CompletionMerge, ADownloadDeletedWhileItsPartsAreJoinedEndsTheJoin)
{
    const QByteArray video = videoMp4();
    const QByteArray audio = audioWebm();
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    TDownloadFileData &record = videoWithAudio(QStringLiteral("gone.webm"), audio, QStringLiteral("gone_v.mp4"), video);
    record.ProcessCompleted(false);
    ASSERT_TRUE(record.MergeRunning);
    list.Items.pop_back();
    list.ItemsChanged();
    waitUntil([] { return false; }, 200); // whatever ffmpeg still reports arrives now
    EXPECT_TRUE(list.Items.empty());
}

TEST_F(CompletionMerge, AVideoSiteDownloadWaitsForItsAudioPartAndQueuesIt)
{
    TDownloadFileData &audio = finished(QStringLiteral("http://h.example/v_a.m4a"), QByteArray());
    audio.State = StatePaused;
    TDownloadFileData &video = finished(QStringLiteral("http://h.example/v.mp4"), "video");
    video.PairedAudioID = audio.ID;
    video.uytdl = 1;
    video.ProcessCompleted(true);
    EXPECT_EQ(video.RetryPending, 1);
    EXPECT_EQ(video.State, StatePaused);
    EXPECT_TRUE(QFile::exists(video.FileName + PartialFileSuffix));
    EXPECT_EQ(audio.State, StateQueued);
    EXPECT_FALSE(services.MainWindow.wasCalled("ShowMessageBox"));
}

TEST_F(CompletionMerge, OnlyTheDownloadsOwnLeftoverIsDeleted)
{
    const QString outside = folders.writeFile(QStringLiteral("elsewhere/keep.mp4"), "keep");
    const QString own = folders.writeFile(QStringLiteral("dl/v_a.m4a"), "leftover");
    const QString link = saveDir() + QStringLiteral("link_a.m4a");
    ASSERT_TRUE(QFile::link(outside, link));
    TDownloadFileData &record = finished(QStringLiteral("http://h.example/v.mp4"), "x");
    record.State = StateDownloaded;
    for (const QString &path : {outside, link}) {
        SCOPED_TRACE(path.toStdString());
        record.aftvfile = QStringLiteral("nd|") + path;
        record.DeleteMergeLeftover();
        EXPECT_EQ(fileContent(outside), "keep");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    record.aftvfile = QStringLiteral("nd|") + own;
    EXPECT_TRUE(record.DeleteMergeLeftover());
    EXPECT_FALSE(QFile::exists(own));
}
