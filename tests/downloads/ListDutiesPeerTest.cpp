// The list's duties over real transfers: a slowed web server keeps a download running while the duties
// look at it, and a server that goes silent makes downloads stall.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "ObservedList.h"
#include "PeerServer.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

// Runs real downloads against local servers and calls the list's duties by hand while data flows,
// pauses or stops. The fixture's add() puts a record into the list; the test starts it and turns
// the event loop with waitUntil until the wanted state is reached or this bound runs out. One test
// follows a transfer from its backup through its stop to its release. The other counts calls of
// the stall check and reads the timeouts that ObservedList collects in ytdlResults.
constexpr int listDutiesPeerBoundMs = 60000;

// The order of the members matters: list and its records point to options, and saveDir is built
// from folders. Each is therefore declared after what it uses and destroyed before it.
class ListDutiesPeers : public ::testing::Test
{
protected:
    ListDutiesPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        // The stall countdown starts from this value, so the call counts in the second test depend
        // on it.
        options.AntiFreezeTimerInterval = 90;
        QDir().mkpath(saveDir);
    }

    // The list takes ownership, but the returned reference stays valid when Items grows, because
    // only the pointers move and the record stays where it is.
    TDownloadFileData &add(const QString &url, TDownloadFileData::TLogHandler logHandler = {})
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false, std::move(logHandler));
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.SetURL(url);
        record.SaveDir = saveDir;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    ObservedList list{&options};
    const QString saveDir = folders.root() + QStringLiteral("dl/");
};

} // namespace

TEST_F(ListDutiesPeers, ARunningTransferIsBackedUpAndFreedOnlyOnceItHasComeToRest)
{
    PeerOptions webOptions;
    // After the first 3 MB the server sends 64 KB a second. The remaining 9 MB of the file would
    // take about 144 seconds, longer than the wait bound, so the download cannot finish while the
    // duties look at it.
    webOptions.extraConfig = "location /trickle/ { alias @DIR@/www/; limit_rate_after 3m; limit_rate 64k; }";
    PeerServer web(PeerServer::Nginx, webOptions);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("big.bin"), randomBytes(12 * 1024 * 1024, 12 * 1024 * 1024));

    TDownloadFileData *download = nullptr;
    int stopLines = 0;
    // The transfer's own report of its stop comes from inside its handler: freeing it there would pull
    // the object from under that handler.
    const auto freeDuringStopReport = [&](const TLogItem &item) {
        // The handler hears every log line, also those written before download is set or a
        // transfer exists, and acts on the pause report alone.
        if (!download || !download->Transfer || item.Text != u"Download state changed to Pause")
            return;
        ++stopLines;
        const TDownloadFile *transfer = download->Transfer;
        list.FreeIdleTransfers();
        EXPECT_EQ(download->Transfer, transfer);
    };
    TDownloadFileData &record =
        add(QStringLiteral("http://127.0.0.1:%1/trickle/big.bin").arg(web.port()), freeDuringStopReport);
    download = &record;
    record.LogList.Filter = 0; // the handler hears every line
    record.DoStart();
    // The size asked for lies just below the 3 MB sent at full speed, so the wait is short.
    // Leaving the downloading state ends it too, and the next assertion tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return record.State != StateDownloading || record.DownloadedSize > 3000000; },
                          listDutiesPeerBoundMs));
    ASSERT_EQ(record.State, StateDownloading);
    ASSERT_NE(record.Transfer, nullptr);
    const QString backup = record.Transfer->GetPartialPath() + u'r';
    // The backup must be absent first, or its presence afterwards would not prove that
    // BackupSectionTables wrote it.
    EXPECT_FALSE(QFile::exists(backup));
    list.BackupSectionTables();
    QFile backupFile(backup);
    ASSERT_TRUE(backupFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(backupFile.size(), 352);

    list.FreeIdleTransfers();
    EXPECT_NE(record.Transfer, nullptr) << "a running transfer stays";

    record.Stop(false);
    const TDownloadFile *transfer = record.Transfer;
    bool freedWhileBusy = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // As the main timer does on the tick after a transfer parked a socket.
            if (std::exchange(CoreState().SocketCleanupRequested, false))
                list.FreeRetiredSockets();
            // Idleness is read before the duty runs, because afterwards the transfer may be gone
            // and can no longer be asked.
            const bool idle = record.Transfer->IsIdle();
            list.FreeIdleTransfers();
            freedWhileBusy = freedWhileBusy || (!idle && record.Transfer != transfer);
            return record.Transfer == nullptr || freedWhileBusy;
        },
        listDutiesPeerBoundMs));
    EXPECT_FALSE(freedWhileBusy);
    EXPECT_EQ(record.State, StatePaused);
    // Exactly one report also proves that the check inside the handler really ran.
    EXPECT_EQ(stopLines, 1);
}

TEST_F(ListDutiesPeers, OnlyTheVideoToolDownloadTimesOutWhenTheServerGoesSilent)
{
    // A first burst, a long pause, a second burst, then silence with the connection left open.
    ScriptedServer server(ServerScript()
                              .expectRequest()
                              .write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nAccept-Ranges: bytes\r\n\r\n")
                              .writeInPieces(QByteArray(2000, 'a'), 200, 50)
                              .pause(8000)
                              .writeInPieces(QByteArray(2000, 'b'), 200, 50));
    const QString url = QStringLiteral("http://127.0.0.1:%1/video.mp4").arg(server.port());
    TDownloadFileData &video = add(url);
    TDownloadFileData &plain = add(url + QStringLiteral("?plain"));
    for (TDownloadFileData *record : {&video, &plain})
        record->DoStart();
    video.dbyytdl = 1; // the video tool fetches it
    // Until both have had data and the transfers have told their records all they will of a burst.
    const auto settledAbove = [&](qint64 floor) {
        // The first sum cannot equal -1, so the first look starts the timer before elapsed() is
        // read.
        QElapsedTimer quiet;
        qint64 seen = -1;
        return waitUntil(
            [&] {
                const qint64 now = video.DownloadedSize + plain.DownloadedSize;
                if (now != seen) {
                    seen = now;
                    quiet.start();
                }
                return video.DownloadedSize > floor && plain.DownloadedSize > floor && quiet.elapsed() > 2500;
            },
            listDutiesPeerBoundMs);
    };
    ASSERT_TRUE(settledAbove(0));
    const qint64 firstBurst = video.DownloadedSize;

    for (int call = 0; call < 50; ++call)
        list.CheckStalledDownloads();
    // The first of the 50 calls takes the burst as progress and sets the countdown to 90. Of the
    // 49 quiet calls after it, five pass without effect and 44 take one off each.
    EXPECT_EQ(video.YtdlCountdown, 90 - 44);
    // The first burst is 2000 bytes, so passing that floor needs data from the second one in both
    // downloads.
    ASSERT_TRUE(settledAbove(2000)) << "the server's pause is meant to outlast the first burst's settling";
    ASSERT_GT(video.DownloadedSize, firstBurst);
    list.CheckStalledDownloads(); // the data that came in restarts the count
    // These are 94 quiet calls: five without effect and 89 that bring the countdown to 1. The
    // single call after them ends it.
    for (int call = 1; call < 95; ++call)
        list.CheckStalledDownloads();
    EXPECT_TRUE(list.ytdlResults.isEmpty());
    list.CheckStalledDownloads();
    EXPECT_EQ(list.ytdlResults, QStringList{QString::number(video.ID) + QStringLiteral(" timeout_by_qk")});

    for (int call = 0; call < 200; ++call)
        list.CheckStalledDownloads();
    EXPECT_EQ(list.ytdlResults.size(), 1) << "a countdown at 0 stays there";
    EXPECT_EQ(plain.State, StateDownloading);
    EXPECT_EQ(video.State, StateDownloading) << "what a timeout does is the tool's handler's";

    // The server is a local object and goes before the fixture's list, so both downloads are
    // stopped while it still exists.
    for (TDownloadFileData *record : {&video, &plain})
        record->Stop(false);
}
