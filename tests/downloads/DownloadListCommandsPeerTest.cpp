// Stopping, starting and downloading again against a real web server whose answers are slowed down.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

// Bound in milliseconds for one wait, not for a whole test. At the server's 96 KiB/s a 384 KiB
// file takes about 4 seconds, so a healthy run ends far below it.
constexpr int downloadListCommandsPeerBoundMs = 60000;

// Counts the queue passes asked for from outside a pass while the gate is open and no bulk stop holds.
class PassCountingList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool Startup, qint32 PreferredID) override
    {
        // The count is taken before the base pass runs. A pass that the base pass itself starts
        // arrives with depth at 1 or more and is left out, so one outside request adds 1 however
        // deep it nests.
        if (depth == 0 && SchedulerGate >= 1 && !BulkStop)
            ++Passes;
        ++depth;
        TDownloadFileList::Schedule(Startup, PreferredID);
        --depth;
    }
    int Passes = 0;

private:
    int depth = 0;
};

} // namespace

class DownloadListCommandsPeers : public ::testing::Test
{
protected:
    DownloadListCommandsPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        // One section per download means one connection and one continuous partial file, so
        // DownloadedSize is also the offset at which a resumed request has to begin.
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        // Equal to the number of downloads each test adds, so all three can run side by side and
        // none has to wait for a free place.
        options.MaxNumberSimultaneouslyDownloads = 3;
        options.AntiFreezeTimerInterval = 90;
        QDir().mkpath(saveDir());
        list.Open(folders.root() + QStringLiteral("list.xml"));
    }
    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    TDownloadFileData &add(const QString &name, const QByteArray &content)
    {
        // The document has to exist before AddDownload, because the download may ask for it as
        // soon as it is listed. The record is then looked up by its URL and dereferenced
        // unchecked, so each name may be used once per test.
        web.writeDocument(name, content);
        TNewDownload args;
        args.URL = QStringLiteral("http://127.0.0.1:%1/rate/%2").arg(web.port()).arg(name);
        args.SaveDir = saveDir();
        list.AddDownload(args);
        return *list.FindDuplicate(args.URL, QString());
    }
    bool allCompleted()
    {
        return waitUntil(
            [&] {
                return std::all_of(list.Items.begin(), list.Items.end(), [](const auto &record) {
                    // The downloaded state alone is not enough: a transfer may still have its
                    // completion pending, and the tests read file names and contents right after
                    // this wait. An empty list passes at once.
                    return record->State == StateDownloaded &&
                           (!record->Transfer || !record->Transfer->IsCompletionPending());
                });
            },
            downloadListCommandsPeerBoundMs);
    }
    static QString idsOf(const QList<TDownloadFileData *> &records)
    {
        QString ids;
        for (const TDownloadFileData *record : records)
            ids += QString::number(record->ID) + u' ';
        return ids;
    }

    TestFolders folders;
    FakeServices services;
    static PeerOptions slowed()
    {
        PeerOptions options;
        // The rate limit keeps a transfer running long enough to be caught midway. At 96 KiB/s a
        // 256 KiB file needs over 2.5 seconds, time enough to stop it or save the list meanwhile.
        options.extraConfig = "location /rate/ { alias @DIR@/www/; limit_rate 96k; }";
        return options;
    }
    PeerServer web{PeerServer::Nginx, slowed()};
    TProgrammOptions options;
    // Declared last and so destroyed first: the list holds a pointer to options, and its downloads
    // use the server and the folders until they are gone.
    PassCountingList list{&options};
};

TEST_F(DownloadListCommandsPeers, StoppedDownloadsResumeFromTheirPartialFilesAndEndWhole)
{
    ASSERT_TRUE(web.started());
    QList<TDownloadFileData *> records;
    QList<QByteArray> contents;
    for (int i = 0; i < 3; ++i) {
        contents << randomBytes(384 * 1024, quint32(i + 1));
        records << &add(QStringLiteral("f%1.bin").arg(i), contents.last());
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each download must hold more than 64 KiB before the stop, so that there is something
            // to resume, while 384 KiB in all leaves plenty to fetch.
            return std::all_of(records.begin(), records.end(),
                               [](const TDownloadFileData *r) { return r->DownloadedSize > 64 * 1024; });
        },
        downloadListCommandsPeerBoundMs));

    list.StopByIDs(idsOf(records));
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(records.begin(), records.end(),
                               [](const TDownloadFileData *r) { return r->State == StatePaused; });
        },
        downloadListCommandsPeerBoundMs));
    // The sizes are copied now because DownloadedSize grows again after the start; the log check
    // below needs the offset at the stop.
    QList<qint64> kept;
    for (const TDownloadFileData *record : records) {
        EXPECT_TRUE(QFile::exists(record->FileName + PartialFileSuffix));
        kept << record->DownloadedSize;
    }

    list.StartByIDs(idsOf(records), false, false);
    ASSERT_TRUE(allCompleted());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(kept[i], 0);
        EXPECT_TRUE(fileContent(records[i]->FileName) == contents[i]);
        EXPECT_FALSE(QFile::exists(records[i]->FileName + PartialFileSuffix));
        const QString log = [&] {
            QString text;
            for (const TLogItem &item : records[i]->LogList.Items)
                text += item.Text + u'\n';
            return text;
        }();
        // A download stopped at 100000 bytes must have logged "Range: bytes=100000-". Whole
        // content alone would not prove a resume, since a restart from zero gives the same file.
        EXPECT_TRUE(log.contains(QStringLiteral("Range: bytes=%1-").arg(kept[i])))
            << "resumed where it stopped";
    }
}

TEST_F(DownloadListCommandsPeers, UpdateModeKeepsTheOldFileListedAsCompleteUntilTheNewCopyIs)
{
    ASSERT_TRUE(web.started());
    QList<TDownloadFileData *> records;
    for (int i = 0; i < 3; ++i)
        records << &add(QStringLiteral("u%1.bin").arg(i), randomBytes(256 * 1024, quint32(10 + i)));
    ASSERT_TRUE(allCompleted());
    const QString oldName = records[0]->FileName;
    // Same size as the old u0.bin but another seed, so only the content can show that the new copy
    // took its place.
    const QByteArray newer = randomBytes(256 * 1024, 99);
    web.writeDocument(QStringLiteral("u0.bin"), newer);

    // The user answers Replace to each question about the old file: the question's default keeps both.
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes, MessageBoxYes, MessageBoxYes};
    // Adding the downloads already asked for passes, so the count restarts here and the 1 expected
    // below belongs to the three repeated downloads together.
    list.Passes = 0;
    list.RedownloadByIDs(idsOf(records), true);
    EXPECT_EQ(list.Passes, 1);
    ASSERT_TRUE(
        waitUntil([&] { return records[0]->State == StateDownloading; }, downloadListCommandsPeerBoundMs));
    // Saved in the middle of the run, to see what a list read back after a sudden end would say:
    // the old path is still named, and none of the three records may carry state 3.
    ASSERT_TRUE(list.SaveToFile());
    const QByteArray saved = fileContent(list.ListPath);
    EXPECT_TRUE(saved.contains(("<FileName>" + oldName + "</FileName>").toUtf8()));
    EXPECT_FALSE(saved.contains("<State>3</State>")) << "listed as complete while the new copy runs";

    ASSERT_TRUE(allCompleted());
    EXPECT_EQ(records[0]->FileName, oldName);
    EXPECT_TRUE(records[0]->PendingFileName.isEmpty());
    EXPECT_TRUE(fileContent(oldName) == newer);
}
