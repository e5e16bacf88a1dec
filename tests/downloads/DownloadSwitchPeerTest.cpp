// Stopping and switching running downloads against nginx on 127.0.0.1: "/slow/" sends 20 KB/s, so a
// download is still running when the test acts; the plain root sends the same file at full speed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "TestCertificates.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"
#include "LargeFiles.h"

namespace {

// Exercises what happens to a download record when its address changes, it is stopped, or its
// target name is taken. The tests work on records the fixture adds to a list whose scheduling does
// nothing, so they call the record's own methods and then run the event loop until a state is
// reached. Most of the cases start from a slow transfer that already holds some data. The proof at
// the end is usually the finished file, compared with the bytes the server was given, together
// with the record's addresses, its transfer object or the server's access log.
constexpr int downloadSwitchPeerBoundMs = 60000;

// With Schedule doing nothing, a record that Stop(true) leaves in StateQueued is not picked up
// again by a scheduling pass, so the test can see it settle there. Records start through DoStart
// instead.
class DownloadSwitchPeerQuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override {}
};

QString logText(const TDownloadFileData &record)
{
    QStringList lines;
    for (const TLogItem &item : record.LogList.Items)
        lines << item.Text;
    return lines.join(u'\n');
}

} // namespace

class DownloadSwitchPeers : public ::testing::Test
{
protected:
    // Members are constructed before this body runs, so the server and the random content already
    // exist when the document is written.
    DownloadSwitchPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        // One section means one connection at a time, which lets a test expect exactly one request
        // for the fast location.
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        web.writeDocument(QStringLiteral("big.bin"), body);
    }
    // Runs while the web member is being initialised and reads the port of noFtpServer through
    // ftpURL, so it may use only members declared before web.
    PeerOptions webOptions() const
    {
        PeerOptions peer;
        peer.extraConfig =
            "access_log @DIR@/access.log;\nlocation = /to-ftp { return 302 " + ftpURL().toUtf8() + "; }";
        return peer;
    }
    QString ftpURL() const { return QStringLiteral("ftp://127.0.0.1:%1/big.bin").arg(noFtpServer.port()); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(web.port()).arg(path);
    }
    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    TDownloadFileData &add(const QString &address)
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        // Taken before the move empties the pointer. The record itself stays where it is on the
        // heap, so the reference holds until the list drops the item.
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        record.SetURL(address);
        record.SaveDir = saveDir();
        QDir().mkpath(record.SaveDir);
        return record;
    }
    // A download of the slow location, once it has received some data.
    TDownloadFileData &startSlowDownload()
    {
        TDownloadFileData &record = add(url(QStringLiteral("/slow/big.bin")));
        record.DoStart();
        // At 20 KB/s the 30000 bytes take about 1.5 seconds and the whole 300000 about 15, which
        // leaves the caller many seconds to act. This is EXPECT because ASSERT cannot be used in a
        // function that returns a value; after a timeout the test therefore goes on.
        EXPECT_TRUE(waitUntil([&] { return record.Transfer && record.Transfer->GetDownloaded() >= 30000; },
                              downloadSwitchPeerBoundMs))
            << logText(record).toStdString();
        return record;
    }
    void expectCompletedIdentical(TDownloadFileData &record)
    {
        // An error also ends the wait, so a failed run shows its log at once rather than after the
        // full minute. StateDownloaded alone is not enough: the file may still be on its way into
        // place while completion is pending.
        ASSERT_TRUE(waitUntil(
            [&] {
                return record.State == StateError || (record.State == StateDownloaded && record.Transfer &&
                                                      !record.Transfer->IsCompletionPending());
            },
            downloadSwitchPeerBoundMs));
        ASSERT_EQ(record.State, StateDownloaded) << logText(record).toStdString();
        // Completion moved the data from the partial file to the download's file.
        QFile done(record.FileName);
        ASSERT_TRUE(done.open(QIODevice::ReadOnly));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 300000-byte arrays.
        EXPECT_TRUE(done.readAll() == body);
    }

    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TrustTestAuthority trust;
    TProgrammOptions options;
    // Keeps a pointer to options, so it must be declared after it and is destroyed before it.
    DownloadSwitchPeerQuietList list{&options};
    const QByteArray body = randomBody(300000);
    RefusingPort noFtpServer;
    PeerServer web{PeerServer::Nginx, webOptions()};
};

TEST_F(DownloadSwitchPeers, ChangeURLToAnotherLocationGoesOnInTheSamePartialFile)
{
    ASSERT_TRUE(web.started());
    TDownloadFileData &record = startSlowDownload();
    TDownloadFile *transfer = record.Transfer;
    const QString partialPath = transfer->GetPartialPath();

    const QString fast = url(QStringLiteral("/big.bin"));
    // Same protocol, host and port: the running transfer takes the new address over at once,
    // without the switch timer and without a new transfer object.
    record.ChangeURL(fast);
    EXPECT_EQ(record.Transfer, transfer);
    EXPECT_FALSE(record.UrlSwitchTimer && record.UrlSwitchTimer->isActive());
    expectCompletedIdentical(record);
    EXPECT_EQ(record.Transfer, transfer);
    EXPECT_EQ(record.Transfer->GetPartialPath(), partialPath);
    EXPECT_EQ(record.URL, fast) << "a changed URL stays after the run";
    // The fast location was asked only for the rest.
    const QList<QByteArray> lines = web.accessLog().split('\n');
    // The text from "GET " to the blank after the name leaves out requests for /slow/big.bin,
    // which end in the same file name.
    const auto fastAnswers = std::count_if(
        lines.begin(), lines.end(), [](const QByteArray &line) { return line.contains("GET /big.bin "); });
    // The status follows the closing quote of the request in the log line. A 206 is a partial
    // answer; fetching the file from the start again would normally be logged as 200.
    const auto fastRanges = std::count_if(lines.begin(), lines.end(), [](const QByteArray &line) {
        return line.contains("GET /big.bin ") && line.contains("\" 206 ");
    });
    EXPECT_EQ(fastAnswers, 1);
    EXPECT_EQ(fastRanges, 1) << web.accessLog().toStdString();
}

TEST_F(DownloadSwitchPeers, ChangeURLToHttpsRestartsOnANewTransferAfterTheSwitchDelay)
{
    ASSERT_TRUE(web.started());
    TDownloadFileData &record = startSlowDownload();
    TDownloadFile *transfer = record.Transfer;

    const QString secure = QStringLiteral("https://localhost:%1/big.bin").arg(web.port(PeerServer::Tls));
    record.ChangeURL(secure);
    // The old transfer runs on until the timer replaces it.
    EXPECT_EQ(record.Transfer, transfer);
    EXPECT_EQ(record.Transfer->CurrentURL()->Protocol, QStringLiteral("http"));
    ASSERT_TRUE(record.UrlSwitchTimer && record.UrlSwitchTimer->isActive());
    EXPECT_EQ(record.UrlSwitchTimer->interval(), 500);
    // ChangeURL is permanent, so no address is kept to go back to; SwitchURL fills this field.
    EXPECT_TRUE(record.RestoreURL.isEmpty());

    // Calls the timer's handler directly instead of waiting 500 ms. The transfer is replaced
    // within the call, so the old pointer is not used from here on.
    record.OnUrlSwitchTimer();
    ASSERT_TRUE(record.Transfer);
    EXPECT_EQ(record.Transfer->CurrentURL()->Protocol, QStringLiteral("https"));
    expectCompletedIdentical(record);
    EXPECT_EQ(record.URL, secure);
}

TEST_F(DownloadSwitchPeers, ASwitchedRunEndsBackOnTheFirstURL)
{
    ASSERT_TRUE(web.started());
    TDownloadFileData &record = startSlowDownload();
    // A copy, because the switch changes the record's URL.
    const QString first = record.URL;

    // Unlike ChangeURL, this lasts for one run: the first address waits in RestoreURL, returns to
    // URL when the run ends, and RestoreURL is emptied.
    record.SwitchURL(url(QStringLiteral("/big.bin")));
    EXPECT_EQ(record.RestoreURL, first);
    record.OnUrlSwitchTimer();
    EXPECT_EQ(record.Transfer->CurrentURL()->URL, url(QStringLiteral("/big.bin")));
    expectCompletedIdentical(record);
    EXPECT_EQ(record.URL, first);
    EXPECT_TRUE(record.RestoreURL.isEmpty());
}

TEST_F(DownloadSwitchPeers, ARunningDownloadStopsIntoWaitingOrPaused)
{
    ASSERT_TRUE(web.started());
    for (const auto &[requeue, settled] : {std::pair{true, StateQueued}, std::pair{false, StatePaused}}) {
        SCOPED_TRACE(requeue ? "requeue" : "no requeue");
        TDownloadFileData &record = startSlowDownload();
        record.Stop(requeue);
        // The state and the sections are awaited together, so a record that already shows its
        // final state but still has an active section does not pass.
        EXPECT_TRUE(
            waitUntil([&] { return record.State == settled && record.Transfer->GetActiveSections() == 0; },
                      downloadSwitchPeerBoundMs))
            << int(record.State);
        EXPECT_EQ(record.Transfer->GetState(), settled);
        // Destroys the record, so the reference above is dead from here; the next round adds its
        // own.
        list.Items.clear();
        list.ItemsChanged();
    }
}

TEST_F(DownloadSwitchPeers, ARedirectToAnFtpAddressSwitchesTheDownloadToIt)
{
    ASSERT_TRUE(web.started());
    int ftpTransfersAsked = 0;
    const TFTPTransferFactory realFactory = FTPTransferFactory();
    // Returning null stands for a program without an ftp transfer, and the counter shows how often
    // one was asked for.
    FTPTransferFactory() = [&](TDownloadFileData &) -> TDownloadFile * {
        ++ftpTransfersAsked;
        return nullptr;
    };
    const QString first = url(QStringLiteral("/to-ftp"));
    TDownloadFileData &record = add(first);
    record.DoStart();
    // A filled RestoreURL is the sign that the redirect has switched the record. The two checks
    // below need to see it before the run ends, since ending puts the first address back.
    ASSERT_TRUE(waitUntil([&] { return !record.RestoreURL.isEmpty(); }, downloadSwitchPeerBoundMs))
        << logText(record).toStdString();
    EXPECT_EQ(record.URL, ftpURL());
    EXPECT_EQ(record.RestoreURL, first);

    // Without a transfer for the ftp address the switched run ends in error, back on its first URL.
    EXPECT_TRUE(waitUntil([&] { return record.State == StateError; }, downloadSwitchPeerBoundMs));
    // The refusal is final: the factory is not asked again.
    EXPECT_EQ(ftpTransfersAsked, 1);
    EXPECT_TRUE(logText(record).contains(QStringLiteral("No transfer for ftp addresses")));
    EXPECT_EQ(record.URL, first);
    FTPTransferFactory() = realFactory;
}

TEST_F(DownloadSwitchPeers, ASecondDownloadOfOneTargetGoesOnUnderANumberedName)
{
    ASSERT_TRUE(web.started());
    // The first download owns the name the server gives and has begun its partial file.
    TDownloadFileData &first = add(url(QStringLiteral("/slow/big.bin")));
    first.SetFileName(saveDir() + QStringLiteral("report 2024.bin"));
    const QString firstPartial = first.FileName + QStringLiteral(".QKF");
    QFile firstFile(firstPartial);
    ASSERT_TRUE(firstFile.open(QIODevice::WriteOnly));
    firstFile.write("the first download's bytes");
    firstFile.close();
    first.DownloadedSize = firstFile.size();

    // The address differs from the first one, so the two downloads meet only in the file name.
    TDownloadFileData &second = add(url(QStringLiteral("/attachment/big.bin")));
    second.DoStart();
    expectCompletedIdentical(second);
    // The number goes before the extension, and the partial file follows the new name: "report
    // 2024[1].bin.QKF".
    EXPECT_EQ(second.FileName, saveDir() + QStringLiteral("report 2024[1].bin"));
    EXPECT_EQ(second.Transfer->GetPartialPath(), second.FileName + QStringLiteral(".QKF"));
    EXPECT_EQ(first.FileName, saveDir() + QStringLiteral("report 2024.bin"));
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    // Unchanged bytes show that the second download did not write into the first one's partial
    // file.
    EXPECT_EQ(firstFile.readAll(), QByteArray("the first download's bytes"));
}
