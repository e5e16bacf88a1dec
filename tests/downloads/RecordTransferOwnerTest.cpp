/*
 * Checks the link between a transfer and the download record that owns it, in both directions. The
 * transfer takes its timeouts, mirrors and file name from the record, and reports state, progress
 * and errors back to it. A bare transfer is driven by hand: the tests set its state, feed it
 * blocks and move a fake clock, while a quiet list keeps queue passes out. The last test covers
 * the speed limiter, which reads the program options only while a main window exists.
 */
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "DownloadFileTestAccess.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "fakes/BareTransfer.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/SpeedLimitOptions.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"
#include "transfer/SpeedLimit.h"

using namespace TransferStates;

namespace {

// A list that keeps the queue pass and deletions to itself.
class RecordTransferOwnerQuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override {}
    bool DeleteByIDs(const QString &, bool, bool) override { return true; }
};

class RecordTransferOwnerTest : public ::testing::Test
{
protected:
    // The options come first because the transfer picks up its hang timeout and section size from
    // them. The URL must be set before SetSource, which dereferences ParsedURL. Storing the
    // pointer in record.Transfer lets the record free it later.
    RecordTransferOwnerTest()
    {
        options.AntiFreezeTimerInterval = 60;
        options.MinSectionSize = 30000;
        options.IShowInfoWhenError = true;
        record.ID = 5;
        record.SetURL(QStringLiteral("http://files.example/data.bin"));
        record.FileName = folders.root() + QStringLiteral("data.bin");
        transfer = new BareTransfer(&record.AsTransferOwner());
        record.Transfer = transfer;
        transfer->SetSource(*record.ParsedURL, nullptr, record.FileName, 0, {}, {}, 0, false);
    }

    TestFolders folders;
    FakeServices services;
    FakeClock clock;
    TProgrammOptions options;
    RecordTransferOwnerQuietList list{&options};
    // The list owns the record through a unique_ptr, so this reference stays valid when a test
    // adds further records and the vector grows.
    TDownloadFileData &record =
        *list.Items.emplace_back(std::make_unique<TDownloadFileData>(0, &list, &options, false));
    BareTransfer *transfer = nullptr;
};

TEST_F(RecordTransferOwnerTest, StateProgressAndLogReachTheRecord)
{
    EXPECT_EQ(TDownloadFileTestAccess::Progress(*transfer).HangTimeout, 60);
    EXPECT_EQ(transfer->GetMinSectionSize(), 30000);

    transfer->Start();
    transfer->SetState(Downloading);
    EXPECT_EQ(record.State, StateDownloading);
    EXPECT_FALSE(record.FreeTransferIfIdle());

    TDownloadFileTestAccess::Size(*transfer) = 10000; // as the transfer learns it from the answer
    transfer->SetFileSize(10000);
    // Four blocks of 1000 bytes arrive over two seconds of fake time, which gives the 4000 bytes
    // expected in the record.
    for (int block = 0; block < 4; ++block) {
        clock.advanceMs(500);
        transfer->WriteData(0, QByteArray(1000, 'x'), 0, false);
    }
    EXPECT_EQ(record.Size, 10000);
    EXPECT_EQ(record.DownloadedSize, 4000);

    transfer->AddLog(0, TLogKind::Error, QStringLiteral("server went away"));
    EXPECT_EQ(record.LastError, "server went away");

    transfer->Stop(false);
    EXPECT_EQ(record.State, StatePaused);
    EXPECT_EQ(transfer->GetPartialPath(), record.FileName + ".QKF");
    EXPECT_TRUE(QFile::exists(record.FileName + ".QKF"));
    // The record refused to free a running transfer above; once it is stopped it does. The test's
    // own pointer is dangling from here on, so the partial path is read before.
    EXPECT_TRUE(record.FreeTransferIfIdle());
    EXPECT_EQ(record.Transfer, nullptr);
}

TEST_F(RecordTransferOwnerTest, ADownloadThatNeverStartsIsReportedThroughTheRecord)
{
    services.MainWindow.TickDontAskBox = true;
    transfer->Start();
    transfer->SetState(Downloading);
    for (int tick = 0; tick < 10; ++tick) {
        // Each tick moves the clock by 60 * 100 = 6000 ms, so ten ticks make 60 seconds without
        // data, the full timeout.
        clock.advanceMs(options.AntiFreezeTimerInterval * 100);
        transfer->OnHangTimer();
    }
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(services.Integration.callsStartingWith("ShowDownloadNotice(5, 1, 7.20071").size(), 1);
    ASSERT_EQ(services.MainWindow.callsStartingWith("ShowMessageBoxDontAsk(").size(), 1);
    EXPECT_FALSE(options.IShowInfoWhenError); // the ticked box turned the option off
}

TEST_F(RecordTransferOwnerTest, MirrorsTrustedHostsAndTheMovedTargetAreTheRecords)
{
    record.Mirrors = std::make_unique<TMirrors>();
    record.Mirrors->SetFromText(QStringLiteral("http://mirror.example/data.bin"), false);
    // The first switch goes to the mirror and the second back to the record's own address, which
    // OriginRetried notes. The third finds nothing left and returns 0.
    EXPECT_EQ(transfer->SwitchToNextMirror(), 1);
    EXPECT_EQ(transfer->SwitchToNextMirror(), 1);
    EXPECT_EQ(transfer->SwitchToNextMirror(), 0);
    EXPECT_EQ(transfer->mirrorRestarts, (QStringList{"http://mirror.example/data.bin", record.URL}));
    EXPECT_TRUE(record.OriginRetried);

    transfer->TrustHostCertificate();
    EXPECT_EQ(list.TrustedHosts, QStringList{"files.example"});

    // With the name cleared, InitFileName builds a new one in the new folder. The transfer must
    // follow, or it would keep writing its partial file in the old place.
    record.FileName.clear();
    record.SaveDir = folders.root() + QStringLiteral("other/");
    record.InitFileName();
    EXPECT_EQ(transfer->GetPartialPath(), record.FileName + ".QKF");
    EXPECT_TRUE(record.FileName.startsWith(record.SaveDir));
}

TEST_F(RecordTransferOwnerTest, ANameTakenByAnotherDownloadIsLeftBeforeAnyDataArrived)
{
    TDownloadFileData &other =
        *list.Items.emplace_back(std::make_unique<TDownloadFileData>(1, &list, &options, false));
    other.ID = 6;
    other.SetURL(QStringLiteral("http://other.example/data.bin"));
    other.SetFileName(record.FileName);
    other.DownloadedSize = 100; // it writes that file
    list.ItemsChanged();
    record.SaveDir = folders.root();
    const QString taken = record.FileName;

    // Once data came the partial file holds them: the name stays whatever the list says.
    TDownloadFileTestAccess::Progress(*transfer).Downloaded = 10;
    transfer->ResolveNameConflict();
    EXPECT_EQ(record.FileName, taken);

    TDownloadFileTestAccess::Progress(*transfer).Downloaded = 0;
    // With nothing downloaded yet the name is free to change: data.bin is taken, so this record
    // moves on to data[1].bin and the other one keeps its name.
    transfer->ResolveNameConflict();
    EXPECT_EQ(record.FileName, folders.root() + QStringLiteral("data[1].bin"));
    EXPECT_EQ(transfer->GetPartialPath(), record.FileName + QStringLiteral(".QKF"));
    EXPECT_EQ(other.FileName, taken);
}

TEST(SpeedLimitOptions, TheLimiterFollowsTheSpeedModeWhileTheMainWindowExists)
{
    TProgrammOptions options;
    options.SpeedMode = SpeedModeManual;
    options.ManualSpeedLimit = 5000;
    InstallSpeedLimitFromOptions(&options);
    EXPECT_FALSE(SpeedLimiter().IsLimiting()); // no main window yet
    {
        FakeServices services;
        // The options were installed before the window existed and are not installed again, so the
        // limiter looks at both when it is asked.
        EXPECT_TRUE(SpeedLimiter().IsLimiting());
        EXPECT_EQ(SpeedLimiter().Limit(), 5000);
        // The options are a local of this test, so the limiter is detached from their address
        // before they go.
        InstallSpeedLimitFromOptions(nullptr);
        EXPECT_FALSE(SpeedLimiter().IsLimiting());
    }
}

} // namespace
