// Completion processing over real records and files: the finished partial file becomes the target.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <sys/stat.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/DateTimeValue.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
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
    TDownloadFileList list{&options};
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
        {"rename", nothing, {MessageBoxNo}, "same[1].bin", true, "old"},
        {"cancel keeps the old file", nothing, {MessageBoxCancel}, "", true, "old"},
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
        EXPECT_EQ(record.State, StateDownloaded);
        EXPECT_FALSE(QFile::exists(saveDir() + "same.bin" + PartialFileSuffix));
        if (*c.expectedFile) {
            EXPECT_EQ(record.FileName, saveDir() + c.expectedFile);
            EXPECT_EQ(contentOf(record.FileName), "new");
        }
        if (*c.oldContent)
            EXPECT_EQ(contentOf(saveDir() + "same.bin"), c.oldContent);
    }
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
    video.ProcessCompleted(false);
    EXPECT_EQ(video.aftvfile, saveDir() + "video.mp4");
    EXPECT_EQ(contentOf(video.aftvfile), "video");
    EXPECT_EQ(video.URL, "http://media.example/audio.m4a");
    EXPECT_EQ(video.SaveAs, "audio.m4a");
    EXPECT_TRUE(video.nextturl.isEmpty());
    EXPECT_NE(video.State, StateDownloaded) << "queued for its second part";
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
    EXPECT_EQ(record.FileName, saveDir() + "big.bin");
    EXPECT_TRUE(contentOf(record.FileName) == data);
    EXPECT_TRUE(QDir(memory.path()).isEmpty());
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

TEST_F(Completion, SomeTargetsAreReplacedWithoutAQuestion)
{
    services.Integration.EnabledPlugins.insert(QStringLiteral("extdownloader.dll"));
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
