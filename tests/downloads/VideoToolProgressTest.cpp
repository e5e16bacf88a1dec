// The video tool's progress files, read into the downloads it fetches; against the real tool too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"

// Checks how the video tool's console output becomes a download's size, received bytes and speed.
// ParseYtdlProgressLine turns one line into a percent and a total; PollYtdlProgress goes through
// the watches in YtdlWatch, reads the progress file named by the record's ID and feeds the record.
// A watch is a string of ID and count: the count goes up with a poll that finds the file and down
// with one that does not. The tests write the file by hand and poll, until the last one lets the
// real tool write it.
TEST(VideoToolProgress, ProgressLines)
{
    struct Case
    {
        const char *line;
        double percent; // -1: the line counts for nothing
        qint64 total;
    };
    // Units are powers of 1024 and the total is rounded to whole bytes: 12.34 MiB is 12939427.84
    // bytes and gives 12939428. TiB, decimal MB, a percent over 100 and a total beyond 64 bits
    // give no result.
    const Case cases[] = {
        {"[download]  50.0% of   10.00MiB at  1.00MiB/s ETA 00:05", 50.0, 10 * 1024 * 1024},
        {"[download]  45.3% of ~12.34MiB at 2MiB/s", 45.3, 12939428},
        {"[download] 100% of ~  2.00KiB in 00:00:01", 100, 2048},
        {"[download]   0.5% of 1.50GiB", 0.5, 1610612736},
        {"  [download]  10.0% of 4.00KiB  ", 10, 4096},
        {"[download]  50.0% of 10.00TiB", -1, 0},
        {"[download]  50.0% of 10.00MB", -1, 0},
        {"[download]  50.0% of 44444444444444444444444444.34GiB", -1, 0},
        {"[download]  150.0% of 1.00KiB", -1, 0},
        {"[download] Destination: clip.mp4", -1, 0},
        {"[youtube] abc: Downloading webpage 50%", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<TYtdlProgress> progress = ParseYtdlProgressLine(QString::fromUtf8(c.line));
        ASSERT_EQ(progress.has_value(), c.percent >= 0);
        if (progress) {
            EXPECT_DOUBLE_EQ(progress->Percent, c.percent);
            EXPECT_EQ(progress->Total, c.total);
        }
    }
}

class VideoToolPolls : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the folder is taken from the context after
    // the fixture's folders and services exist.
    VideoToolPolls() { QDir().mkpath(AppContext().VideoToolTempDir); }

    TDownloadFileData &add()
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(QStringLiteral("http://127.0.0.1:9/watch?v=%1").arg(record.ID));
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }
    QString progressFile(const TDownloadFileData &record) const
    {
        // The poll finds a record's file by this name, for example 7.ytdp for ID 7.
        return AppContext().VideoToolTempDir + QString::number(record.ID) + QStringLiteral(".ytdp");
    }
    void writeProgress(const TDownloadFileData &record, const QByteArray &text) const
    {
        // WriteOnly empties the file first, so a second call replaces the earlier output; leaving
        // the function closes the file and flushes it before the next poll.
        QFile file(progressFile(record));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list{&options};
};

TEST_F(VideoToolPolls, TheLastLineFeedsTheDownload)
{
    TDownloadFileData &record = add();
    list.AddYtdlWatch(record.ID, 0);
    // Only the last line counts, and only the file's tail is read.
    writeProgress(record, QByteArray(4000, 'x') + "\n[download]  10.0% of 10.00MiB at 1MiB/s\n"
                                                  "[download]  50.0% of   10.00MiB at  1.00MiB/s ETA 00:05\n");
    list.PollYtdlProgress();
    EXPECT_EQ(record.Size, 10 * 1024 * 1024);
    EXPECT_EQ(record.DownloadedSize, 5 * 1024 * 1024);
    // Speed is the growth since the last poll and not the rate printed in the line. At the first
    // poll the whole 5 MiB counts, with no earlier step to average with.
    EXPECT_EQ(record.Speed, 5 * 1024 * 1024);
    EXPECT_EQ(list.YtdlWatch, QStringList{QString::number(record.ID) + QStringLiteral(" 1")});

    // The speed is smoothed with the step before.
    writeProgress(record, "[download]  60.0% of   10.00MiB\n");
    list.PollYtdlProgress();
    EXPECT_EQ(record.DownloadedSize, 6291456);
    // The step is 6291456 - 5242880 = 1048576; averaged with the 5242880 before, it gives 3145728.
    EXPECT_EQ(record.Speed, (1048576 + 5242880) / 2);

    // A line of another unit changes nothing but the count of polls.
    writeProgress(record, "[download]  90.0% of   10.00TiB\n");
    list.PollYtdlProgress();
    EXPECT_EQ(record.DownloadedSize, 6291456);
    EXPECT_EQ(list.YtdlWatch, QStringList{QString::number(record.ID) + QStringLiteral(" 3")});
}

TEST_F(VideoToolPolls, AWatchWithoutProgressFileIsDroppedOnThe41stPoll)
{
    TDownloadFileData &record = add();
    list.AddYtdlWatch(record.ID, 0);
    for (int poll = 1; poll <= 40; ++poll)
        list.PollYtdlProgress();
    // A missing file counts down from 0, so forty polls end at -40 and the next one gives up the
    // watch.
    EXPECT_EQ(list.YtdlWatch, QStringList{QString::number(record.ID) + QStringLiteral(" -40")});
    list.PollYtdlProgress();
    EXPECT_TRUE(list.YtdlWatch.isEmpty());
}

TEST_F(VideoToolPolls, TheToolsNameAndThePairedAudioGiveWayToTheTool)
{
    TDownloadFileData &video = add();
    TDownloadFileData &audio = add();
    TDownloadFileData &other = add();
    video.PairedAudioID = audio.ID;
    audio.pdvvid = video.ID;
    // Copied first because the poll deletes the audio download, after which its reference may no
    // longer be valid.
    const qint32 audioID = audio.ID;
    video.YtdlThread = 3;
    // The tool's name is looked up by the record's YtdlThread, so both must use the same key.
    services.Integration.YtdlStatus.insert(3, QStringLiteral("Tool name.mp4"));
    list.AddYtdlWatch(video.ID, 0);
    list.AddYtdlWatch(other.ID, 0);
    writeProgress(video, "[download]  1.0% of 1.00MiB\n");
    list.PollYtdlProgress();
    EXPECT_EQ(video.SaveAs, QStringLiteral("Tool name.mp4"));
    EXPECT_EQ(video.dbyytdl, 1);
    EXPECT_EQ(video.PairedAudioID, 0);
    TDownloadFileData *gone = list.FindByID(audioID);
    EXPECT_TRUE(!gone || gone->NodeID == 4); // deleted: in the trash
    EXPECT_EQ(list.YtdlWatch, (QStringList{QString::number(video.ID) + QStringLiteral(" 1"),
                                           QString::number(other.ID) + QStringLiteral(" -1")}));
}

TEST_F(VideoToolPolls, ASizeQueryStopsOnceTheToolReportedASize)
{
    TDownloadFileData &record = add();
    record.SizeQuery.Active = 1;
    record.Transfer = new BareTransfer(&record.AsTransferOwner());
    record.Transfer->SetState(TransferStates::Downloading);
    list.AddYtdlWatch(record.ID, 3);
    writeProgress(record, "[download]  0.5% of 1.00MiB\n");
    list.PollYtdlProgress();
    EXPECT_EQ(record.State, StateDownloading); // three polls found the file before this one
    writeProgress(record, "[download]  1.0% of 1.00MiB\n");
    list.PollYtdlProgress();
    EXPECT_EQ(record.Size, 1048576);
    // The stop may still be finishing when the poll returns, so the pausing state is accepted too.
    EXPECT_TRUE(record.State == StatePausing || record.State == StatePaused);
}

// The real tool fetching a slow media file from nginx, its console output going to the progress file.
TEST_F(VideoToolPolls, TheRealToolsProgressIsRead)
{
    const QString tool = VideoToolPath();
    ASSERT_FALSE(tool.isEmpty()) << "yt-dlp is not installed";
    PeerOptions peerOptions;
    // At about 100 kB a second the 400 KiB file takes some four seconds, which leaves time for
    // polls that see a part of it.
    peerOptions.extraConfig = "location /media/ { alias @DIR@/www/; limit_rate 100k; default_type video/mp4; }";
    PeerServer web(PeerServer::Nginx, peerOptions);
    ASSERT_TRUE(web.started());
    const QByteArray media(400 * 1024, 'm');
    web.writeDocument(QStringLiteral("clip.mp4"), media);

    TDownloadFileData &record = add();
    list.AddYtdlWatch(record.ID, 0);
    QProcess process;
    process.setStandardOutputFile(progressFile(record));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // --newline puts progress updates on lines of their own, which the reading of the last line
    // depends on; --ignore-config keeps the machine's own settings out.
    process.start(tool, {QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"),
                         QStringLiteral("--newline"), QStringLiteral("--no-part"), QStringLiteral("-o"),
                         folders.root() + QStringLiteral("clip.%(ext)s"), QStringLiteral("--"),
                         QStringLiteral("http://127.0.0.1:%1/media/clip.mp4").arg(web.port())});
    ASSERT_TRUE(process.waitForStarted());
    qint64 lastReceived = -1;
    bool sawPart = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            list.PollYtdlProgress();
            if (record.DownloadedSize > 0 && record.DownloadedSize < record.Size)
                sawPart = true;
            lastReceived = record.DownloadedSize;
            return process.state() == QProcess::NotRunning;
        },
        60000));
    // The loop polls before it looks at the process, so output written in between is read by this
    // last poll.
    list.PollYtdlProgress();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(sawPart);
    // The tool rounds the size to two decimals of its unit.
    EXPECT_NEAR(double(record.Size), double(media.size()), 10.0);
    EXPECT_EQ(record.DownloadedSize, record.Size);
    EXPECT_GE(record.DownloadedSize, lastReceived);
}
