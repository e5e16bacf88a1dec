// Completion processing over real records and files: the finished partial file becomes the target.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <optional>
#include <sys/stat.h>

#include "EventLoop.h"
#include "FakeServices.h"
#include "FileSizeLimit.h"
#include "OtherFileSystem.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/PartialFileNames.h"

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool logHas(const TDownloadFileData &record, const QString &text)
{
    return std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                       [&](const TLogItem &item) { return item.Text.contains(text); });
}

// A list that records the deletions and requeues its records ask for; requeues still happen.
class CompletionList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;

    bool DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles) override
    {
        Requests.append(
            QStringLiteral("DeleteByIDs(%1, %2, %3)").arg(IDs).arg(OnlyCompleted).arg(DeleteFiles));
        return true;
    }
    void RequeueAfterModules(bool Requeue) override
    {
        Requests.append(QStringLiteral("RequeueAfterModules(%1)").arg(Requeue));
        TDownloadFileList::RequeueAfterModules(Requeue);
    }

    QStringList Requests;
};

} // namespace

class Completion : public ::testing::Test
{
public: // the tables reach the fixture from their lambdas
    Completion() { QDir().mkpath(saveDir()); }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // A completed download of name whose data wait in its partial file.
    TDownloadFileData &finished(const QString &name, const QByteArray &data, const QString &folder = {})
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(QStringLiteral("http://files.example/") + name);
        record.SaveDir = saveDir();
        const QString dataFolder = folder.isEmpty() ? saveDir() : folder;
        record.SetFileName(dataFolder + name);
        if (!data.isNull())
            writeFile(record.FileName + PartialFileSuffix, data);
        record.Size = record.DownloadedSize = data.size();
        record.State = StateDownloaded;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }
    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    CompletionList list{&options};
};

TEST_F(Completion, ThePartialFileBecomesTheTarget)
{
    TDownloadFileData &record = finished(QStringLiteral("file.bin"), "data");
    record.Priority = PriorityHigh;
    record.ProcessCompleted(false);
    EXPECT_EQ(record.FileName, saveDir() + "file.bin");
    EXPECT_EQ(contentOf(record.FileName), "data");
    EXPECT_FALSE(QFile::exists(record.FileName + PartialFileSuffix));
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_EQ(record.Priority, PriorityNormal);
    EXPECT_EQ(CoreState().LastCompletedDownloadID, record.ID);
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), QStringList{"QueueEventSound(1)"});
    EXPECT_FALSE(record.CompletionRunning());

    // A download of nothing has no partial file: its target is made empty.
    TDownloadFileData &empty = finished(QStringLiteral("empty.txt"), QByteArray());
    empty.ProcessCompleted(false);
    EXPECT_TRUE(QFileInfo(saveDir() + "empty.txt").isFile());
    EXPECT_EQ(QFileInfo(saveDir() + "empty.txt").size(), 0);
}

TEST_F(Completion, AnExistingTargetIsReplacedRenamedAroundOrKept)
{
    struct Case
    {
        const char *name;
        std::function<void(Completion &, TDownloadFileData &)> setUp;
        QList<int> answers;
        const char *expectedFile; // where the new data end up ("" when they are dropped)
        bool asked;
        const char *oldContent; // what the existing file holds afterwards ("" when it went)
    };
    const auto nothing = [](Completion &, TDownloadFileData &) {};
    const Case cases[] = {
        {"aropt replaces without a question",
         [](Completion &, TDownloadFileData &r) { r.aropt = "x"; },
         {},
         "same.bin",
         false,
         ""},
        {"replace", nothing, {MessageBoxYes}, "same.bin", true, ""},
        {"rename takes the free numbered name", nothing, {MessageBoxNo}, "same[1].bin", true, "old"},
        {"cancel keeps the old file and the new data", nothing, {MessageBoxCancel}, "", true, "old"},
        {"automatic renaming",
         [](Completion &t, TDownloadFileData &) { t.options.UseAutoRenameFileOnDisk = true; },
         {},
         "same[1].bin",
         false,
         "old"},
        {"a retry forces automatic renaming",
         [](Completion &, TDownloadFileData &r) { r.RetryPending = 1; },
         {},
         "same[1].bin",
         false,
         "old"},
        {"an auxiliary download overwrites",
         [](Completion &, TDownloadFileData &r) { r.ImgSrcForID = 99; },
         {},
         "same.bin",
         false,
         ""},
        {"an audio part overwrites",
         [](Completion &, TDownloadFileData &r) { r.pdvvid = 98; },
         {},
         "same.bin",
         false,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list.Items.clear();
        list.ItemsChanged();
        options.UseAutoRenameFileOnDisk = false;
        list.AskedMemo.clear();
        QDir(saveDir()).removeRecursively();
        QDir().mkpath(saveDir());
        writeFile(saveDir() + "same.bin", "old");
        TDownloadFileData &record = finished(QStringLiteral("same.bin"), "new");
        c.setUp(*this, record);
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;

        record.ProcessCompleted(false);

        const QStringList questions = services.MainWindow.callsStartingWith("ShowMessageBoxOnce(20110");
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        EXPECT_FALSE(services.Dialogs.wasCalled("ChooseSaveFile")) << "a window without a countdown waits";
        // Data the user did not place are no completed download.
        EXPECT_EQ(record.State, *c.expectedFile ? StateDownloaded : StatePaused);
        EXPECT_EQ(contentOf(saveDir() + "same.bin" + PartialFileSuffix),
                  *c.expectedFile ? "<missing>" : "new");
        if (*c.expectedFile) {
            EXPECT_EQ(record.FileName, saveDir() + c.expectedFile);
            EXPECT_EQ(contentOf(record.FileName), "new");
        }
        if (*c.oldContent) {
            EXPECT_EQ(contentOf(saveDir() + "same.bin"), c.oldContent);
        }
    }
}

// Each rename at the question takes the next free numbered name by itself.
TEST_F(Completion, EachRenameAtTheQuestionTakesTheNextFreeName)
{
    writeFile(saveDir() + "same.bin", "old");
    for (const char *content : {"first", "second"}) {
        SCOPED_TRACE(content);
        TDownloadFileData &record = finished(QStringLiteral("same.bin"), content);
        services.MainWindow.MessageBoxAnswers = {MessageBoxNo};
        record.ProcessCompleted(false);
        EXPECT_EQ(contentOf(record.FileName), content);
    }
    EXPECT_EQ(contentOf(saveDir() + "same[1].bin"), "first");
    EXPECT_EQ(contentOf(saveDir() + "same[2].bin"), "second");
    EXPECT_EQ(contentOf(saveDir() + "same.bin"), "old");
    EXPECT_FALSE(services.Dialogs.wasCalled("ChooseSaveFile"));
}

TEST_F(Completion, AWebPageInPlaceOfAFileIsKeptAsAPageWhenTheUserSaysSo)
{
    struct Case
    {
        const char *name;
        QList<int> answers;
        int retryPending;
        const char *videoPageError;
        bool asked;
        const char *expectedFile;
    };
    const Case cases[] = {
        {"file.zip", {MessageBoxYes}, 0, "", true, "file.zip.htm"},
        {"file.zip", {MessageBoxNo}, 0, "", true, "file.zip"},
        {"noext", {MessageBoxYes}, 0, "", true, "noext.htm"},
        {"page.php", {}, 0, "", false, "page.php"},
        {"notes.txt", {}, 0, "", false, "notes.txt"},
        {"odd.xyz", {}, 0, "", false, "odd.xyz"},
        {"file.zip", {}, 1, "", false, "file.zip.htm"},
        {"clip.mp4", {}, 1, "My clip", false, "My clip.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " retry " + std::to_string(c.retryPending));
        list.Items.clear();
        list.ItemsChanged();
        QDir(saveDir()).removeRecursively();
        QDir().mkpath(saveDir());
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;
        TDownloadFileData &record = finished(QString::fromLatin1(c.name), "<html>");
        record.ContentType = QStringLiteral("text/html");
        record.RetryPending = c.retryPending;
        record.VideoPageError = QString::fromLatin1(c.videoPageError);

        record.ProcessCompleted(false);

        const QStringList questions = services.MainWindow.callsStartingWith("ShowMessageBoxOnce(20116");
        EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
        EXPECT_EQ(record.FileName, saveDir() + c.expectedFile);
        EXPECT_EQ(contentOf(record.FileName), "<html>");
        if (*c.videoPageError) {
            EXPECT_EQ(record.VideoPageError, "cantconverttomp3");
        }
    }
}

TEST_F(Completion, AnMp3IsNamedAfterItsTagsWhenItsNameSaysNothingOfThem)
{
    struct Case
    {
        const char *current;
        const char *tagName;
        bool differs;
    };
    const Case cases[] = {
        {"track01.mp3", "Abba - Waterloo.mp3", true},
        {"Waterloo (live).mp3", "Abba - Waterloo.mp3", false},
        {"track01.mp3", "Ab.mp3", false},          // too short to judge
        {"track01.mp3", "ab_cd_ef.mp3", false},    // no word long enough
        {"ABBA_best.mp3", "abba.gold.mp3", false}, // case does not matter
        {"x.mp3", "some_longname", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NameDiffersFromTags(QString::fromLatin1(c.current), QString::fromLatin1(c.tagName)),
                  c.differs)
            << c.current << " / " << c.tagName;

    options.UseMP3AutoRename = true;
    services.MainWindow.Mp3TagName = QStringLiteral("Abba - Waterloo.mp3");
    TDownloadFileData &track = finished(QStringLiteral("track01.mp3"), "ID3");
    track.crmp3ad = 1;
    track.ProcessCompleted(false);
    EXPECT_EQ(services.MainWindow.callsStartingWith("Mp3NameFromTags"),
              QStringList{"Mp3NameFromTags(" + saveDir() + "track01.mp3.QKF)"});
    EXPECT_EQ(track.FileName, saveDir() + "Abba - Waterloo.mp3");
    EXPECT_EQ(contentOf(track.FileName), "ID3");

    TDownloadFileData &named = finished(QStringLiteral("waterloo.mp3"), "ID3");
    named.crmp3ad = 1;
    named.ProcessCompleted(false);
    EXPECT_EQ(named.FileName, saveDir() + "waterloo.mp3");
}

TEST_F(Completion, AHiddenDownloadKeepsTheExistingFileAndItsPartialFile)
{
    writeFile(saveDir() + "reply.xml", "old");
    TDownloadFileData &record = finished(QStringLiteral("reply.xml"), "new");
    record.Hidden = true;
    record.ProcessCompleted(false);
    EXPECT_EQ(contentOf(saveDir() + "reply.xml"), "old");
    EXPECT_EQ(contentOf(saveDir() + "reply.xml" + PartialFileSuffix), "new");
}

TEST_F(Completion, ResolvedSubtitlesBecomeADownloadOfTheirOwn)
{
    TDownloadFileData &video = finished(QStringLiteral("clip.mp4"), "video");
    video.ResolvedSubtitleURL = QStringLiteral("http://media.example/subs?id=1");
    video.Referer = QStringLiteral("https://www.youtube.com/watch?v=abc");
    video.ProcessCompleted(false);
    EXPECT_TRUE(video.ResolvedSubtitleURL.isEmpty());
    ASSERT_EQ(list.Items.size(), 2u);
    const TDownloadFileData &subtitle = *list.Items.back();
    EXPECT_EQ(subtitle.URL, "http://media.example/subs?id=1");
    EXPECT_EQ(subtitle.SaveAs, "clip.xml");
    EXPECT_EQ(subtitle.Comment, "Subtitles for clip.xml");
    EXPECT_EQ(subtitle.ImgSrcForID, video.ID);
    EXPECT_EQ(subtitle.Referer, "https://www.youtube.com/watch?v=abc");
}

TEST_F(Completion, VideoListPagesAreToldFromVideos)
{
    struct Case
    {
        const char *url;
        const char *contentType;
        bool listPage;
    };
    const Case cases[] = {
        {"https://www.youtube.com/playlist?list=PL1", "text/html", true},
        {"https://www.youtube.com/channel/UC1/videos", "text/html", true},
        {"https://www.youtube.com/feeds/videos.xml?channel_id=UC1", "text/xml", true},
        {"https://www.youtube.com/some/feed", "application/atom+xml", true},
        {"https://www.youtube.com/api/timedtext?v=1", "text/xml", false},
        {"https://www.youtube.com/watch?v=abc", "text/html", false},
        {"https://www.googleapis.com/youtube/v3/playlistItems", "application/json", true},
        {"https://www.googleapis.com/youtube/v3/playlistItems", "text/html", false},
        {"https://files.example/playlist.html", "text/html", false},
    };
    TDownloadFileData &record = finished(QStringLiteral("page"), "x");
    for (const Case &c : cases) {
        record.SetURL(QString::fromLatin1(c.url));
        record.ContentType = QString::fromLatin1(c.contentType);
        EXPECT_EQ(record.IsVideoListPage(), c.listPage) << c.url << " " << c.contentType;
    }
}

TEST_F(Completion, APlaylistPageHandsOnItsLinksAndFetchesTheNextPage)
{
    services.MainWindow.PlaylistToken = QStringLiteral("NEXT");
    TDownloadFileData &page = finished(QStringLiteral("playlist"), "<feed/>");
    page.SetURL(QStringLiteral("https://www.youtube.com/playlist?list=PL1&pageToken=OLD&x=1"));
    page.LastModified = QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
    page.ProcessCompleted(false);
    EXPECT_EQ(
        services.MainWindow.callsStartingWith("ImportUrls"),
        QStringList{QString("ImportUrls(%1playlist, , 0x%2, youtube_playlist, 100, <rID>%3</rID><savepath> "
                            "</savepath>)")
                        .arg(saveDir())
                        .arg(reinterpret_cast<quintptr>(&page), 0, 16)
                        .arg(page.ID)});
    EXPECT_EQ(page.URL, "https://www.youtube.com/playlist?list=PL1&pageToken=NEXT");
    // The next page is another document: the finished one's size and date would pass for a changed file.
    EXPECT_EQ(page.Size, 0);
    EXPECT_TRUE(page.LastModified.isEmpty());
    EXPECT_NE(page.State, StateDownloaded) << "queued for the next page";
    EXPECT_FALSE(QFile::exists(saveDir() + "playlist"));

    // The last page ends as a file, without a notice.
    options.BaloonTrayDownloadComplete = true;
    services.MainWindow.PlaylistToken.clear();
    TDownloadFileData &last = finished(QStringLiteral("last"), "<feed/>");
    last.SetURL(QStringLiteral("https://www.youtube.com/playlist?list=PL2"));
    last.ProcessCompleted(false);
    EXPECT_EQ(last.State, StateDownloaded);
    EXPECT_FALSE(services.Integration.wasCalled("ShowCompletedNotice"));
}

TEST_F(Completion, AResolvedVideoPageAndASecondPartGoOnInsteadOfEnding)
{
    TDownloadFileData &page = finished(QStringLiteral("watch"), "<html>");
    page.ResolvedMediaURL = QStringLiteral("http://media.example/clip.mp4");
    page.ResolvedSaveAs = QStringLiteral("Clip.mp4");
    page.ProcessCompleted(false);
    EXPECT_EQ(page.URL, "http://media.example/clip.mp4");
    EXPECT_EQ(page.rurlfdt, "http://files.example/watch");
    EXPECT_EQ(page.Referer, "http://files.example/watch");
    EXPECT_EQ(page.SaveAs, "Clip.mp4");
    EXPECT_TRUE(page.ResolvedMediaURL.isEmpty());
    EXPECT_FALSE(QFile::exists(saveDir() + "watch" + PartialFileSuffix));
    EXPECT_NE(page.State, StateDownloaded) << "queued for the media";

    TDownloadFileData &video = finished(QStringLiteral("video.mp4"), "video");
    video.nextturl = QStringLiteral("http://media.example/audio.m4a");
    video.nexttsaveas = QStringLiteral("audio.m4a");
    video.uytdl = 1;
    video.ProcessCompleted(false);
    EXPECT_EQ(video.aftvfile, saveDir() + "video.mp4");
    EXPECT_EQ(contentOf(video.aftvfile), "video");
    EXPECT_EQ(video.URL, "http://media.example/audio.m4a");
    EXPECT_EQ(video.SaveAs, "audio.m4a");
    EXPECT_TRUE(video.nextturl.isEmpty());
    EXPECT_EQ(video.Size, 0) << "the second part's size is its own";
    bool needsModules = false;
    EXPECT_FALSE(video.StartYtdlLinkRefresh(needsModules)) << "the tool gave both parts' addresses at once";
    EXPECT_FALSE(services.Integration.wasCalled(QStringLiteral("StartYtdlResolve")));
    EXPECT_NE(video.State, StateDownloaded) << "queued for its second part";
}

// The record's login was given for its own host: the next document keeps it there and drops it elsewhere.
TEST_F(Completion, TheNextDocumentGetsTheLoginOnlyOnTheDownloadsOwnHost)
{
    struct Case
    {
        const char *name;
        const char *next;
        bool secondPart; // else a resolved video page
        bool loginKept;
    };
    const Case cases[] = {
        {"medium elsewhere", "http://media.example/clip.mp4", false, false},
        {"medium on the page's host", "http://FILES.example/clip.mp4", false, true},
        {"second part elsewhere", "ftp://media.example/audio.m4a", true, false},
        {"second part on the same host", "http://files.example:80/audio.m4a", true, true},
        // Another scheme and port of the host is another server.
        {"second part on the same host over https", "https://files.example/audio.m4a", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &record = finished(QStringLiteral("watch%1").arg(&c - cases), "data");
        record.UseLogin = LoginGiven;
        record.User = QStringLiteral("ann");
        record.Password = QStringLiteral("secret");
        if (c.secondPart)
            record.nextturl = QString::fromLatin1(c.next);
        else
            record.ResolvedMediaURL = QString::fromLatin1(c.next);
        record.ProcessCompleted(false);
        ASSERT_EQ(record.URL, QString::fromLatin1(c.next));
        EXPECT_EQ(record.ParsedURL->HasUserInfo, c.loginKept);
        EXPECT_EQ(record.ParsedURL->Password, c.loginKept ? QStringLiteral("secret") : QString());
        // Dropped for good: the list file keeps no login for the new host either.
        EXPECT_EQ(record.Password, c.loginKept ? QStringLiteral("secret") : QString());
        EXPECT_EQ(record.UseLogin, c.loginKept ? LoginGiven : 0);
    }
}

TEST_F(Completion, APartialFileInMemoryMovesToATargetOnDisk)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/tarvelo-completion-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    struct stat memoryStat
    {
    }, diskStat{};
    ASSERT_EQ(::stat(QFile::encodeName(memory.path()).constData(), &memoryStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(saveDir()).constData(), &diskStat), 0);
    ASSERT_NE(memoryStat.st_dev, diskStat.st_dev) << "the two folders must lie on different file systems";

    const QByteArray data(300000, 'm');
    TDownloadFileData &record = finished(QStringLiteral("big.bin"), data, memory.path() + u'/');
    record.ProcessCompleted(false);
    ASSERT_TRUE(waitUntil([&] { return !record.CompletionRunning(); }));
    EXPECT_EQ(record.FileName, saveDir() + "big.bin");
    EXPECT_TRUE(contentOf(record.FileName) == data);
    EXPECT_TRUE(QDir(memory.path()).isEmpty());
}

TEST_F(Completion, ANameAtTheLengthCapCompletesIntoAFolderOnAnotherFileSystem)
{
    const OtherFileSystem other(saveDir());
    if (!other.isValid())
        GTEST_SKIP() << other.reason().toStdString();
    const QString name = QString(MaxFileNameBytes - 4, u'n') + QStringLiteral(".bin");
    TDownloadFileData &record = finished(name, "capped");
    record.SaveDir = other.path();
    record.ProcessCompleted(false);
    ASSERT_TRUE(waitUntil([&] { return !record.CompletionRunning(); }));
    const QString arrived = QFileInfo(record.FileName).fileName();
    EXPECT_EQ(arrived.toUtf8().size(), MaxFileNameBytes);
    EXPECT_EQ(record.FileName, other.path() + arrived);
    EXPECT_EQ(contentOf(record.FileName), "capped");
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{arrived});
    EXPECT_FALSE(QFile::exists(saveDir() + name + PartialFileSuffix));
}

TEST_F(Completion, AMoveToAnotherFileSystemCopiesOffThisThreadWithItsProgressOnTheRow)
{
    const OtherFileSystem other(saveDir());
    if (!other.isValid())
        GTEST_SKIP() << other.reason().toStdString();
    QByteArray data(24 * 1024 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 / 7);
    TDownloadFileData &record = finished(QStringLiteral("big.bin"), data);
    record.SaveDir = other.path();
    const QString partial = record.FileName + PartialFileSuffix;
    QList<int> shown;
    bool partialKept = true;
    services.MainWindow.WhileUpdatingRow = [&](int) {
        if (record.MovePercent >= 0) {
            shown << record.MovePercent;
            partialKept = partialKept && (QFile::exists(partial) || contentOf(other.path() + "big.bin") == data);
        }
    };

    record.ProcessCompleted(false);
    EXPECT_TRUE(record.CompletionRunning()) << "the copy goes on while this thread returns to its events";
    EXPECT_EQ(record.MovePercent, 0);
    ASSERT_TRUE(waitUntil([&] { return !record.CompletionRunning(); }, 60000));
    services.MainWindow.WhileUpdatingRow = nullptr;
    EXPECT_GT(shown.size(), 10) << "the row follows the copy";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(partialKept) << "the partial file stays until the file has arrived whole";
    EXPECT_EQ(record.MovePercent, -1);
    EXPECT_EQ(record.FileName, other.path() + "big.bin");
    EXPECT_TRUE(contentOf(record.FileName) == data);
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

TEST_F(Completion, ATargetWithoutRoomEndsTheMoveAtOnceAndKeepsTheData)
{
    const OtherFileSystem other(saveDir());
    if (!other.isValid())
        GTEST_SKIP() << other.reason().toStdString();
    const QByteArray data(3 * 1024 * 1024, 'r');
    struct Case
    {
        const char *name;
        qint64 freeSpace;  // as the target's file system reports it; -1: its own
        rlim_t writeLimit; // the file size at which writes fail; 0: none
    };
    const Case cases[] = {
        {"too_little_free_space", 1024 * 1024, 0},
        {"the_disk_fills_during_the_copy", -1, 1536 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".bin");
        TDownloadFileData &record = finished(name, data);
        record.SaveDir = other.path();
        services.MainWindow.Calls.clear();
        MoveFaults().FreeSpace = c.freeSpace;
        {
            std::optional<FileSizeLimit> limit;
            if (c.writeLimit)
                limit.emplace(c.writeLimit);
            record.ProcessCompleted(false);
            EXPECT_TRUE(waitUntil([&] { return !record.CompletionRunning(); }, 4000))
                << "one attempt, not twenty";
        }
        MoveFaults().FreeSpace = -1;
        EXPECT_TRUE(logHas(record, "Not enough free space in " + QDir::cleanPath(other.path())));
        const QStringList boxes = services.MainWindow.callsStartingWith("ShowMessageBox(");
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first().contains("20150")) << boxes.first().toStdString();
        EXPECT_EQ(record.FileName, saveDir() + name) << "the data keep the download's own name";
        EXPECT_TRUE(contentOf(record.FileName) == data);
        EXPECT_TRUE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(Completion, AnUnreachableTargetFallsBackToTheDownloadsOwnNameAfterTwentyAttempts)
{
    folders.writeFile("blocked", "a file where a folder should be");
    TDownloadFileData &record = finished(QStringLiteral("file.bin"), "data");
    record.SaveDir = folders.root() + "blocked/sub/";
    record.ProcessCompleted(false);
    EXPECT_TRUE(record.CompletionRunning());
    for (int attempt = 2; attempt < 20; ++attempt)
        record.OnMoveRetryTimer();
    EXPECT_TRUE(record.CompletionRunning());
    EXPECT_TRUE(QFile::exists(record.FileName + PartialFileSuffix));

    record.OnMoveRetryTimer();
    EXPECT_FALSE(record.CompletionRunning());
    EXPECT_EQ(record.FileName, saveDir() + "file.bin");
    EXPECT_EQ(contentOf(record.FileName), "data");
    EXPECT_TRUE(logHas(record, "Can't move file to: " + folders.root() + "blocked/sub/file.bin"));
    EXPECT_EQ(record.State, StateDownloaded);

    // The fallback fails as well (a folder holds the name): the download stops and, asked by the user,
    // says so.
    services.MainWindow.LanguageTexts[{7, 20112}] = QStringLiteral("%1 could not become %2");
    TDownloadFileData &stuck = finished(QStringLiteral("stuck.bin"), "data");
    QDir().mkpath(stuck.FileName);
    stuck.SaveDir = folders.root() + "blocked/sub/";
    stuck.ProcessCompleted(true);
    EXPECT_FALSE(stuck.CompletionRunning());
    EXPECT_EQ(stuck.State, StatePaused);
    EXPECT_EQ(contentOf(stuck.FileName + PartialFileSuffix), "data");
    const QStringList messages = services.MainWindow.callsStartingWith("ShowMessageBox(1, 7.20111");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(stuck.FileName + PartialFileSuffix));
    EXPECT_TRUE(messages[0].contains(folders.root() + "blocked/sub/stuck.bin"));
}

TEST_F(Completion, AWaitingCompletionStartsNoSecondOneAndLeavesADeletedDownloadAlone)
{
    folders.writeFile("blocked", "x");
    TDownloadFileData &record = finished(QStringLiteral("file.bin"), "data");
    record.Transfer = new BareTransfer(&record.AsTransferOwner());
    record.Transfer->SetSource(*record.ParsedURL, nullptr, record.FileName, 4, {}, {}, 0, false);
    record.SaveDir = folders.root() + "blocked/sub/";
    record.ProcessCompleted(false);
    ASSERT_TRUE(record.CompletionRunning());
    services.MainWindow.Calls.clear();

    record.ProcessCompleted(false);
    EXPECT_TRUE(services.MainWindow.Calls.isEmpty()) << "a second completion ran";

    // The list frees the idle transfer during the wait; the target folder becomes reachable.
    EXPECT_TRUE(record.FreeTransferIfIdle());
    QFile::remove(folders.root() + "blocked");
    QDir().mkpath(folders.root() + "blocked/sub");
    record.OnMoveRetryTimer();
    EXPECT_FALSE(record.CompletionRunning());
    EXPECT_EQ(contentOf(folders.root() + "blocked/sub/file.bin"), "data");

    folders.writeFile("blocked2", "x");
    TDownloadFileData &deleted = finished(QStringLiteral("gone.bin"), "data");
    deleted.SaveDir = folders.root() + "blocked2/sub/";
    deleted.ProcessCompleted(false);
    ASSERT_TRUE(deleted.CompletionRunning());
    deleted.NodeID = TReservedNodeID::Trash;
    deleted.OnMoveRetryTimer();
    EXPECT_FALSE(deleted.CompletionRunning());
    EXPECT_EQ(contentOf(deleted.FileName + PartialFileSuffix), "data");
    EXPECT_EQ(deleted.State, StateDownloaded);
}

TEST_F(Completion, WhileItsCompletionWaitsADownloadIsNotDownloadedAgainNorDeleted)
{
    folders.writeFile("blocked", "x");
    TDownloadFileData &record = finished(QStringLiteral("file.bin"), "data");
    record.SetURL(QStringLiteral("http://127.0.0.1:1/file.bin"));
    record.SaveDir = folders.root() + "blocked/sub/";
    record.ProcessCompleted(false);
    ASSERT_TRUE(record.CompletionRunning());
    const QString ids = QString::number(record.ID);

    list.RedownloadByIDs(ids, false);
    list.RedownloadByIDs(ids, true);
    list.QueueCategoryUpdate(record.NodeID, true, true, false);
    EXPECT_FALSE(list.TDownloadFileList::DeleteByIDs(ids, false, true));
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_EQ(record.FileName, saveDir() + "file.bin");
    EXPECT_NE(record.NodeID, TReservedNodeID::Trash);
    EXPECT_EQ(contentOf(record.FileName + PartialFileSuffix), "data");

    QFile::remove(folders.root() + "blocked");
    QDir().mkpath(folders.root() + "blocked/sub");
    record.OnMoveRetryTimer();
    EXPECT_FALSE(record.CompletionRunning());
    EXPECT_EQ(contentOf(folders.root() + "blocked/sub/file.bin"), "data");

    list.RedownloadByIDs(ids, false);
    EXPECT_NE(record.State, StateDownloaded) << "once the file is in place it downloads again";
}

TEST_F(Completion, SomeTargetsAreReplacedWithoutAQuestion)
{
    services.Integration.EnabledPlugins.insert(QStringLiteral("extdownloader.so"));
    writeFile(saveDir() + "page.htm", "old");
    TDownloadFileData &nextPage = finished(QStringLiteral("page.htm"), "new");
    nextPage.NextPageState = 1;
    writeFile(saveDir() + "linux.torrent", "old");
    TDownloadFileData &torrent = finished(QStringLiteral("linux.torrent"), "new");
    for (TDownloadFileData *record : {&nextPage, &torrent}) {
        record->ProcessCompleted(false);
        EXPECT_EQ(contentOf(record->FileName), "new") << record->FileName.toStdString();
    }
    EXPECT_FALSE(services.MainWindow.wasCalled("ShowMessageBoxOnce"));
}

TEST_F(Completion, AChosenNameWithoutAnExtensionTakesTheURLs)
{
    TDownloadFileData &record = finished(QStringLiteral("report.pdf"), "pdf");
    record.SetSaveAs(QStringLiteral("Quarterly report"));
    record.ProcessCompleted(false);
    EXPECT_EQ(record.FileName, saveDir() + "Quarterly report.pdf");
    EXPECT_EQ(contentOf(record.FileName), "pdf");
}

// An extension longer than six characters counts as none, unless it already is the URL's.
TEST_F(Completion, AChosenNameWithALongExtensionTakesTheURLsOnlyWhenItHasAnotherOne)
{
    struct Case
    {
        const char *url;
        const char *saveAs;
        const char *expected;
    };
    const Case cases[] = {
        {"notes.pdf", "notes.markdown", "notes.markdown.pdf"},
        {"show.torrent", "show[1].torrent", "show[1].torrent"},
        {"SHOW.TORRENT", "show[2].torrent", "show[2].torrent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saveAs);
        TDownloadFileData &record = finished(QString::fromLatin1(c.url), "data");
        record.SetSaveAs(QString::fromLatin1(c.saveAs));
        record.ProcessCompleted(false);
        EXPECT_EQ(record.FileName, saveDir() + QString::fromLatin1(c.expected));
    }
}

TEST_F(Completion, TheServersFileDateIsReadFromLastModified)
{
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    const TDateTime rfc1123 = toDateTimeValue(expected);
    const TDateTime ftpDate = *parseFixedDateTime(QStringLiteral("11/06/1994 08:49:37"));
    struct Case
    {
        const char *url;
        const char *lastModified;
        TDateTime expected;
    };
    const Case cases[] = {
        {"http://h/f", "Sun, 06 Nov 1994 08:49:37 GMT", rfc1123},
        {"https://h/f", "Sun,  06 Nov 1994 08:49:37 GMT", rfc1123},
        {"http://h/f", "Sunday, 06-Nov-94 08:49:37 GMT", 0},
        {"http://h/f", "Sun Nov  6 08:49:37 1994", 0},
        {"http://h/f", "06 1994 08:49:37", 0},
        {"http://h/f", "", 0},
        {"ftp://h/f", "11/06/1994 08:49:37", ftpDate},
        {"ftp://h/f", "not a date", 0},
        {"file:///tmp/f", "Sun, 06 Nov 1994 08:49:37 GMT", 0},
    };
    TDownloadFileData &record = finished(QStringLiteral("dated.bin"), "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.lastModified);
        record.SetURL(QString::fromLatin1(c.url));
        record.LastModified = QString::fromLatin1(c.lastModified);
        EXPECT_NEAR(record.ServerFileDate(), c.expected, 1e-7);
    }
}

TEST_F(Completion, AMovedDownloadGetsItsDateDescriptionHistoryAndUnreadMark)
{
    THistoryInterface history(folders.root() + QStringLiteral("history.xml"), 100);
    services.MainWindow.History = &history;
    options.UseFileDateTimeFromServer = options.UseTXTDescriptionFile = true;
    options.UseHistory = options.IUseUnreadReadMark = true;
    TDownloadFileData &record = finished(QStringLiteral("report.pdf"), "pdf data");
    record.SetURL(QStringLiteral("http://joe:secret@files.example/report.pdf"));
    record.LastModified = QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
    record.Comment = QStringLiteral("quarterly");
    record.Referer = QStringLiteral("http://files.example/");

    record.ProcessCompleted(false);

    const QString target = saveDir() + "report.pdf";
    ASSERT_EQ(record.FileName, target);
    const QDateTime utc(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(QFileInfo(target).lastModified().toUTC(), utc);

    const QStringList lines = QString::fromUtf8(contentOf(target + ".txt")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "Name: report.pdf");
    EXPECT_EQ(lines[1], "URL: http://files.example/report.pdf");
    EXPECT_EQ(lines[2], "Size: 8");
    EXPECT_TRUE(lines[3].startsWith("Create time: "));
    EXPECT_TRUE(lines[4].startsWith("Complete time: "));
    EXPECT_EQ(lines[5], "Referer: http://files.example/");
    EXPECT_EQ(lines[6], "Description: quarterly");

    QList<THistoryFileData> entries;
    history.Flush({}, true);
    ASSERT_TRUE(history.GetItemsByDate(entries, false, 0, 0));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].FileName, target);
    EXPECT_EQ(entries[0].URL, "http://files.example/report.pdf");
    EXPECT_EQ(entries[0].Size, 8);
    EXPECT_FALSE(services.MainWindow.callsStartingWith("AddHistoryRow").join(u' ').contains("secret"));
    EXPECT_TRUE(services.MainWindow.wasCalled("AddHistoryRow"));
    EXPECT_TRUE(record.NotRead);
    // The response analysis finds the file whatever login the URL carries.
    EXPECT_EQ(history.FindDownloadedFile(QStringLiteral("http://ann:other@files.example/report.pdf"), 8),
              target);
    EXPECT_EQ(history.FindDownloadedFile(QStringLiteral("http://files.example/report.pdf"), 8), target);

    // Auxiliary downloads and audio parts leave no history and stay read.
    services.MainWindow.Calls.clear();
    TDownloadFileData &image = finished(QStringLiteral("logo.png"), "png");
    image.ImgSrcForID = record.ID;
    image.ProcessCompleted(false);
    EXPECT_FALSE(services.MainWindow.wasCalled("AddHistoryRow"));
    EXPECT_FALSE(image.NotRead);
}

TEST_F(Completion, TheDescriptionFileIsUpdatedFromItsDescriptionLineOrNotWrittenForNoComment)
{
    TDownloadFileData &record = finished(QStringLiteral("notes.bin"), "x");
    record.ProcessCompleted(false);
    const QString txt = record.FileName + ".txt";
    writeFile(txt, "Name: notes.bin\nURL: u\nDescription: old\nsecond old line\n");
    record.Comment = QStringLiteral("new words");
    record.WriteTxtDescription(true);
    EXPECT_EQ(contentOf(txt), "Name: notes.bin\nURL: u\nDescription: new words\n");

    QFile::remove(txt);
    record.WriteTxtDescription(true);
    EXPECT_FALSE(QFile::exists(txt)) << "an update makes no file";

    options.UseTXTDescriptionFileOnly = true;
    record.Comment = QStringLiteral("  ");
    record.WriteTxtDescription(false);
    EXPECT_FALSE(QFile::exists(txt));
}

// A "<name>.txt" beside the download may be the user's own: only a missing file or one the program wrote is
// written, by the completion and by a changed comment alike.
TEST_F(Completion, TheDescriptionFileNeverReplacesAFileTheProgramDidNotWrite)
{
    options.UseTXTDescriptionFile = true;
    const QByteArray own = "Name: clip.bin\nURL: http://files.example/clip.bin\nDescription: old\n";
    const struct
    {
        const char *what;
        QByteArray before; // null: no file
        bool written;
    } cases[] = {
        {"none there", QByteArray(), true},
        {"the program's own", own, true},
        {"the user's notes", "my notes\nURL: nothing\n", false},
        {"the user's file that begins like the program's", "Name: clip.bin\nmy own lines\n", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("clip%1.bin").arg(++n);
        TDownloadFileData &record = finished(name, "data");
        record.Comment = QStringLiteral("first words");
        const QString txt = saveDir() + name + ".txt";
        if (!c.before.isNull())
            writeFile(txt, c.before);

        record.ProcessCompleted(false);
        ASSERT_EQ(record.FileName, saveDir() + name);
        const QString refused = QStringLiteral("not the program's: ") + txt;
        if (c.written) {
            EXPECT_TRUE(contentOf(txt).startsWith("Name: " + name.toUtf8() + "\n"));
            EXPECT_TRUE(contentOf(txt).endsWith("Description: first words\n"));
        } else {
            EXPECT_EQ(contentOf(txt), c.before);
            EXPECT_TRUE(logHas(record, refused));
        }

        // The properties window changes the comment: only the program's own file is updated.
        TDownloadProperties values;
        values.URL = record.URL;
        values.SaveDir = record.SaveDir;
        values.SaveAs = record.SaveAs;
        values.NodeID = record.NodeID;
        values.Comment = QStringLiteral("second words");
        values.videoq = -2;
        values.aropt = values.TaskTag = values.videotids = values.UserAgent = NotChangeText;
        record.ApplyProperties(values);
        if (c.written) {
            EXPECT_TRUE(contentOf(txt).endsWith("Description: second words\n"));
        } else {
            EXPECT_EQ(contentOf(txt), c.before);
        }
        EXPECT_EQ(logHas(record, refused), !c.written);
    }
}

TEST_F(Completion, ALinkListFileAndATorrentAreHandedOn)
{
    TDownloadFileData &links = finished(QStringLiteral("batch.urls"), "http://a/\n");
    links.ProcessCompleted(false);
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueListImport"),
              QStringList{"QueueListImport(" + saveDir() + "batch.urls)"});

    services.Integration.ExternalIdReply = QStringLiteral("ext-7");
    TDownloadFileData &torrent = finished(QStringLiteral("show.torrent"), "d8:announce");
    torrent.Transfer = new BareTransfer(&torrent.AsTransferOwner());
    torrent.ProcessCompleted(false);
    EXPECT_TRUE(services.Integration.wasCalled("SendTorrentToExternal"));
    EXPECT_EQ(torrent.Transfer, nullptr);
    EXPECT_EQ(torrent.extdid, "ext-7");
}

TEST_F(Completion, AnOrdinaryDownloadEndsWithItsNoticesAndFollowUps)
{
    options.UseAntivirusCheckingWhenDownload = true;
    options.BaloonTrayDownloadComplete = options.BaloonTrayAllDownloadComplete = true;
    options.ShowDownloadCompleteDialog = true;
    options.IAutomaticallyDeleteDownloaded = true;
    options.UseUpdateDescriptIonFile = true;
    TDownloadFileData &record = finished(QStringLiteral("song.ogg"), "ogg");
    record.TaskTag = QStringLiteral("tag9");
    record.Comment = QStringLiteral("a song");
    record.ProcessCompleted(false);
    EXPECT_EQ(contentOf(saveDir() + "descript.ion"), "song.ogg a song [http://files.example/song.ogg]\n");
    EXPECT_EQ(services.MainWindow.callsStartingWith("RunAntivirus"),
              QStringList{"RunAntivirus(" + saveDir() + "song.ogg)"});
    EXPECT_EQ(services.Integration.callsStartingWith("ShowCompletedNotice"),
              QStringList{QString("ShowCompletedNotice(%1, true)").arg(record.ID)});
    EXPECT_EQ(services.Dialogs.callsStartingWith("DownloadCompleteWindow.ShowForDownload").size(), 1);
    EXPECT_TRUE(services.Integration.callsStartingWith("SendEventTo")
                    .join(u' ')
                    .contains(QString("qk_download_state_task, %1 2 tag9 song.ogg").arg(record.ID)));
    EXPECT_EQ(list.Requests, QStringList{QString("DeleteByIDs(%1 , 1, 0)").arg(record.ID)});

    // During a scheduled run no complete window opens; a video to be converted gets no notice at all.
    CoreState().ScheduledRunActive = true;
    services.Dialogs.Calls.clear();
    services.Integration.Calls.clear();
    TDownloadFileData &clip = finished(QStringLiteral("clip.mp4"), "mp4");
    clip.videoq = 5;
    clip.ProcessCompleted(false);
    EXPECT_EQ(
        services.MainWindow.callsStartingWith("RunConverter"),
        QStringList{QString("RunConverter(%1clip.mp4, -format=mp3, -1, 4, %2)").arg(saveDir()).arg(clip.ID)});
    EXPECT_FALSE(services.Integration.wasCalled("ShowCompletedNotice"));
    TDownloadFileData &late = finished(QStringLiteral("late.bin"), "x");
    late.ProcessCompleted(false);
    EXPECT_TRUE(services.Integration.wasCalled("ShowCompletedNotice"));
    EXPECT_FALSE(services.Dialogs.wasCalled("DownloadCompleteWindow.ShowForDownload"));
}

// A video saved as mp3 is heard of once: when its converter has ended, with or without a converted file, or
// at once when no conversion follows. Until then its completion is unfinished.
TEST_F(Completion, AVideoSavedAsMp3IsHeardOfOnceItsConversionEnded)
{
    struct Case
    {
        const char *what;
        const char *name;
        bool converterRuns;
        const char *afterDownload;
        bool converts;
        int notices;
    };
    const Case cases[] = {
        {"converted", "clip.mp4", true, "", true, 1},
        {"the converter does not start", "clip.mp4", false, "", false, 1},
        {"already an mp3", "clip.mp3", true, "", false, 1},
        {"a program runs after the download", "clip.mp4", true, "--play", false, 0},
    };
    options.BaloonTrayDownloadComplete = true;
    const QStringList heard{"QueueEventSound(1)"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        services.Integration.Calls.clear();
        services.MainWindow.ConverterRuns = c.converterRuns;
        TDownloadFileData &clip = finished(QString::fromLatin1(c.name), "video");
        clip.videoq = 5;
        clip.aropt = QString::fromLatin1(c.afterDownload);
        clip.ProcessCompleted(false);
        EXPECT_EQ(clip.ConversionAwaited(), c.converts);
        EXPECT_EQ(list.AnyCompletionUnfinished(), c.converts);
        EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), c.converts ? QStringList() : heard);
        EXPECT_EQ(services.Integration.callsStartingWith("ShowCompletedNotice").size(), c.converts ? 0 : c.notices);

        // The converter ends without a file, then its report comes late.
        clip.ReplaceWithConvertedFile(QString());
        clip.ReplaceWithConvertedFile(QString());
        EXPECT_FALSE(list.AnyCompletionUnfinished());
        EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), heard);
        EXPECT_EQ(services.Integration.callsStartingWith("ShowCompletedNotice").size(), c.notices);
        EXPECT_EQ(contentOf(saveDir() + QString::fromLatin1(c.name)), "video");

        // A report with a file after that: the file is taken, the download not heard of again.
        const QString converted = folders.writeFile(QStringLiteral("dl/late.mp3"), "mp3");
        EXPECT_TRUE(clip.ReplaceWithConvertedFile(converted));
        EXPECT_EQ(clip.FileName, converted);
        EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound"), heard);
        EXPECT_EQ(services.Integration.callsStartingWith("ShowCompletedNotice").size(), c.notices);
    }
}

// Whichever way a completion ends, the user hears of a download once its file is in place (its sound, which
// also counts it for the notice that all downloads are done), and not at all while it is not done.
TEST_F(Completion, ADownloadIsHeardOfOnceWhenItsFileIsInPlaceAndNotBefore)
{
    struct Case
    {
        const char *what;
        std::function<TDownloadFileData &(Completion &)> make;
        int heardAtCompletion;
        quint8 state;
    };
    const Case cases[] = {
        {"moved into place",
         [](Completion &t) -> TDownloadFileData & { return t.finished("plain.bin", "x"); }, 1,
         StateDownloaded},
        {"the existing file kept, the new data waiting for a later start",
         [](Completion &t) -> TDownloadFileData & {
             writeFile(t.saveDir() + "kept.bin", "old");
             t.services.MainWindow.MessageBoxAnswers = {MessageBoxCancel};
             return t.finished("kept.bin", "new");
         },
         0, StatePaused},
        {"its data gone",
         [](Completion &t) -> TDownloadFileData & {
             TDownloadFileData &record = t.finished("gone.bin", QByteArray());
             record.Size = record.DownloadedSize = 5;
             return record;
         },
         0, StatePaused},
        {"a playlist of playlists handed to the import",
         [](Completion &t) -> TDownloadFileData & { return t.finished("pl.m3u", "#EXTM3U\nlow.m3u8\n"); }, 1,
         StateDownloaded},
        {"two parts that could not be joined",
         [](Completion &t) -> TDownloadFileData & {
             TDownloadFileData &record = t.finished("bad.mp4", "not a video");
             record.aftvfile = t.folders.writeFile("dl/bad_a.m4a", "not audio");
             return record;
         },
         1, StateDownloaded},
        {"a torrent file the external downloader takes on",
         [](Completion &t) -> TDownloadFileData & {
             t.services.Integration.ExternalIdReply = QStringLiteral("ext-9");
             return t.finished("show.torrent", "d8:announce");
         },
         0, StateQueued},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        services.Integration.ExternalIdReply.clear();
        TDownloadFileData &record = c.make(*this);
        record.ProcessCompleted(true);
        ASSERT_TRUE(waitUntil([&] { return !record.CompletionRunning(); }, 60000));
        EXPECT_EQ(record.State, c.state);
        EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound(1)").size(), c.heardAtCompletion);
        if (!record.extdid.isEmpty()) {
            // The downloader's job ends: now the download is done.
            record.CompleteExternalDownload();
            EXPECT_EQ(services.MainWindow.callsStartingWith("QueueEventSound(1)").size(), 1);
        }
    }
}

TEST_F(Completion, TheProgramsOwnDownloadsReachWhatWaitsForThem)
{
    struct Case
    {
        const char *name;
        qint32 mark;
        int pendingModules;
        const char *expected; // the call on the main window, or the list's requeue
    };
    const Case cases[] = {
        {"services.dll", 2000000, 0, "LoadVideoServices(true)"},
        {"abc_update.dll", 2000001, 0, "ApplyPluginUpdate(abc)"},
        {"ffmpeg.zip", 3000000, 2, "RequeueAfterModules(1)"},
        {"tool.zip", 4000000, 0, "RequeueAfterModules(1)"},
        {"tool.zip", 4000000, 1, ""},
        {"aria.zip", 5000000, 0, "RequeueAfterModules(1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pendingModules));
        CoreState().PendingModuleDownloads = c.pendingModules;
        CoreState().ExternalDownloaderProgramMissing = true;
        services.MainWindow.Calls.clear();
        list.Requests.clear();
        TDownloadFileData &module = finished(QString::fromLatin1(c.name), "module");
        module.ImgSrcForID = c.mark;
        module.ProcessCompleted(false);
        EXPECT_EQ(list.Requests.value(0), QString("DeleteByIDs(%1 , 1, 0)").arg(module.ID));
        const QString expected = QString::fromLatin1(c.expected);
        const QStringList effects = services.MainWindow.callsStartingWith("LoadVideoServices") +
                                    services.MainWindow.callsStartingWith("ApplyPluginUpdate") +
                                    list.Requests.mid(1);
        EXPECT_EQ(effects, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(CoreState().ExternalDownloaderProgramMissing, c.mark != 5000000);
        EXPECT_FALSE(services.MainWindow.wasCalled("AddHistoryRow"));
    }

    // A hidden download is the news file or the update check's reply, told apart by its comment.
    for (const char *comment : {"XML file with last news", "update"}) {
        services.Integration.Calls.clear();
        TDownloadFileData &reply = finished(QStringLiteral("reply.xml"), "<xml/>");
        reply.Hidden = true;
        reply.Comment = QString::fromLatin1(comment);
        reply.ProcessCompleted(false);
        const QStringList handled = services.Integration.callsStartingWith("Process");
        EXPECT_EQ(handled, QStringList{*comment == 'X' ? "ProcessNewsFile()" : "ProcessUpdateReply(true)"});
        QFile::remove(saveDir() + "reply.xml");
    }
}

TEST_F(Completion, AnAudioPartLeavesTheListAndAModuleWaitIsOver)
{
    TDownloadFileData &video = finished(QStringLiteral("film.mp4"), QByteArray());
    video.State = StatePaused;
    video.PairedAudioID = 0;
    TDownloadFileData &audio = finished(QStringLiteral("film_a.m4a"), "audio");
    audio.pdvvid = video.ID;
    audio.ProcessCompleted(false);
    EXPECT_EQ(list.Requests.value(0), QString("DeleteByIDs(%1 , 1, 0)").arg(audio.ID));
    EXPECT_EQ(video.aftvfile, saveDir() + "film_a.m4a");

    // Downloads that waited for a module go back into the queue.
    list.Requests.clear();
    TDownloadFileData &waiting = finished(QStringLiteral("wait.mp4"), QByteArray());
    waiting.State = StatePaused;
    waiting.RetryPending = 1;
    list.RequeueAfterModules(false);
    EXPECT_EQ(waiting.RetryPending, 0);
    EXPECT_EQ(waiting.State, StatePaused);
    waiting.RetryPending = 1;
    list.RequeueAfterModules(true);
    EXPECT_EQ(waiting.RetryPending, 0);
    EXPECT_NE(waiting.State, StatePaused);
}

TEST_F(Completion, RunArgumentsOpenTheFileOnlyWhenTheUserAgrees)
{
    struct Case
    {
        const char *name;
        const char *aropt;
        bool portable;
        QList<int> answers;
        bool runs;
    };
    const Case cases[] = {
        {"no arguments", "", false, {}, false},
        {"answered no", "--fast", false, {MessageBoxNo}, false},
        {"left to the countdown", "--fast", false, {}, false},
        {"answered yes", "--fast", false, {MessageBoxYes}, true},
        {"portable mode", "--fast", true, {MessageBoxYes}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppContext().PortableMode = c.portable;
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;
        TDownloadFileData &record = finished(QStringLiteral("setup.run"), "run");
        record.aropt = QString::fromLatin1(c.aropt);
        record.RunAfterDownload();
        const QStringList asked = services.MainWindow.callsStartingWith("ShowMessageBox(3, 3.13054, 7.20140");
        EXPECT_EQ(asked.size(), *c.aropt && !c.portable ? 1 : 0);
        if (!asked.isEmpty()) {
            EXPECT_TRUE(asked[0].contains("YES NO, NO"));
        }
        EXPECT_EQ(services.MainWindow.callsStartingWith("RunFile"),
                  c.runs ? QStringList{"RunFile(" + record.FileName + ", --fast)"} : QStringList());
        EXPECT_TRUE(record.aropt.isEmpty());
    }

    // Completion runs them in place of the notice.
    AppContext().PortableMode = false;
    services.MainWindow.Calls.clear();
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    TDownloadFileData &record = finished(QStringLiteral("tool.run"), "run");
    record.aropt = QStringLiteral("-v");
    record.ProcessCompleted(false);
    EXPECT_EQ(services.MainWindow.callsStartingWith("RunFile"),
              QStringList{"RunFile(" + record.FileName + ", -v)"});
    EXPECT_FALSE(services.Integration.wasCalled("ShowCompletedNotice"));
}

TEST_F(Completion, AnExternalDownloadsCompletionRecordsItsOwnPath)
{
    THistoryInterface history(folders.root() + QStringLiteral("history.xml"), 100);
    services.MainWindow.History = &history;
    options.UseHistory = options.IUseUnreadReadMark = true;
    TDownloadFileData &record = finished(QStringLiteral("show.torrent"), QByteArray());
    record.CompleteExternalDownload();
    EXPECT_FALSE(services.MainWindow.wasCalled("AddHistoryRow")) << "not an external download";

    record.extdid = QStringLiteral("ext-1");
    record.SaveAs = QStringLiteral("Show");
    QDir().mkpath(saveDir() + "Show");
    record.CompleteExternalDownload();
    EXPECT_EQ(services.MainWindow.callsStartingWith("AddHistoryRow").size(), 1);
    EXPECT_TRUE(services.MainWindow.callsStartingWith("AddHistoryRow")[0].startsWith("AddHistoryRow(" +
                                                                                     saveDir() + "Show, "));
    EXPECT_TRUE(record.NotRead);
    EXPECT_TRUE(logHas(record, "Complete download in External Downloader"));
}

class DescriptIon : public Completion
{
protected:
    QString ionPath() const { return saveDir() + "descript.ion"; }
    TDownloadFileData &described(const QString &name, const QString &comment)
    {
        TDownloadFileData &record = finished(name, "x");
        record.Comment = comment;
        return record;
    }
};

TEST_F(DescriptIon, LinesAreAddedReplacedAndMoved)
{
    TDownloadFileData &first = described(QStringLiteral("a.zip"), QStringLiteral("first\r\nline"));
    first.UpdateDescriptIon(QString());
    EXPECT_EQ(contentOf(ionPath()), "a.zip first line [http://files.example/a.zip]\n");

    TDownloadFileData &second = described(QStringLiteral("my file.zip"), QString());
    second.SetURL(QStringLiteral("http://joe:secret@files.example/my%20file.zip"));
    second.UpdateDescriptIon(QString());
    writeFile(ionPath(), contentOf(ionPath()) + "other.txt\tkept\n");
    first.Comment = QStringLiteral("changed");
    first.UpdateDescriptIon(QString());
    EXPECT_EQ(contentOf(ionPath()), "a.zip changed [http://files.example/a.zip]\n"
                                    "\"my file.zip\" [http://files.example/my%20file.zip]\n"
                                    "other.txt\tkept\n");

    first.SetSaveAs(QStringLiteral("b.zip"));
    first.UpdateDescriptIon(QStringLiteral("a.zip"));
    EXPECT_EQ(contentOf(ionPath()).split('\n').value(0), "b.zip changed [http://files.example/a.zip]");
    EXPECT_TRUE(logHas(first, "Updated descript.ion file: " + ionPath()));
}

TEST_F(DescriptIon, TheOemOptionRoundTripsThroughTheDosPage)
{
    options.UseOEMForDescriptIonFile = true;
    writeFile(ionPath(), QByteArray("caf\x82.txt menu\r\n")); // "café" in the DOS page
    TDownloadFileData &record = described(QStringLiteral("naive.zip"), QStringLiteral("\u00e9t\u00e9"));
    record.SetSaveAs(QStringLiteral("na\u00efve.zip"));
    record.UpdateDescriptIon(QString());
    EXPECT_EQ(contentOf(ionPath()),
              QByteArray("caf\x82.txt menu\r\nna\x8bve.zip \x82t\x82 [http://files.example/naive.zip]\r\n"));
}

TEST_F(DescriptIon, AWriteThatFailsKeepsTheOldFileWhole)
{
    QByteArray old;
    for (int i = 0; i < 20; ++i)
        old += "file" + QByteArray::number(i) + ".bin description number " + QByteArray::number(i) + "\n";
    writeFile(ionPath(), old);
    TDownloadFileData &record = described(QStringLiteral("new.bin"), QStringLiteral("new one"));

    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active);
        record.UpdateDescriptIon(QString());
    }

    EXPECT_EQ(contentOf(ionPath()), old);
    EXPECT_FALSE(logHas(record, "Updated descript.ion file"));
    EXPECT_EQ(QDir(saveDir()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary was left";
}
