#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <QStringList>

#include "FakeClock.h"
#include "transfer/TransferProgress.h"

namespace {

struct Report
{
    qint32 speed;
    qint64 downloaded;
};

// A transfer reduced to its part table; every call into it is recorded.
class FakeProgressHost : public ITransferProgressHost
{
public:
    std::array<TPart, PartCount> parts{};
    qint64 size = 0;
    bool limiterIdle = true;
    bool ftp = false;
    bool noDataYet = false;
    bool dialUpWait = false;
    bool dialogs = true;
    QString fileName = QStringLiteral("song.mp3");
    QByteArray fileStart;
    std::vector<Report> reports;
    std::vector<qint32> restarts;
    std::vector<bool> stops;
    QStringList logs;
    QStringList balloons;
    std::vector<TMessageBox> boxes;
    QString comment;

    TPart &PartAt(qint32 part) override { return parts[part]; }
    qint64 GetDownloaded() const override { return 0; }
    void UpdateProgress(qint32) override {}
    bool IsDownloading() const override { return true; }
    qint32 GetActiveSections() const override { return 1; }
    void SetSectionStatus(qint32, qint32) override {}
    void DeleteSectionLater(qint32) override {}
    bool PartComplete(qint32) override { return false; }
    qint64 GetSize() const override { return size; }
    qint64 ZipPendingBytes() const override { return 0; }
    void ReportProgress(qint32 speed, qint64, qint64 downloaded, TDateTime) override
    {
        reports.push_back({speed, downloaded});
    }
    bool SpeedLimiterIdle() const override { return limiterIdle; }
    bool HangCheckAllowed() const override { return true; }
    bool IsFtp() const override { return ftp; }
    bool AwaitingFirstData() const override { return noDataYet; }
    bool AwaitingDialUp() const override { return dialUpWait; }
    bool PartHasSection(qint32) const override { return true; }
    void RestartPart(qint32 part, bool) override { restarts.push_back(part); }
    void StopWithError(bool retry) override { stops.push_back(retry); }
    void AddLog(qint32, TLogKind kind, const QString &text) override
    {
        logs << QString::number(int(kind)) + u' ' + text;
    }
    QString LanguageText(TLanguageSection, int id) const override
    {
        return id == 12150 ? QStringLiteral("MPEG %1, %2 kbit/s, %3, %4 Hz") : QString::number(id);
    }
    void ShowBalloon(const QString &text) override { balloons << text; }
    bool MayShowDialogs() const override { return dialogs; }
    void ShowMessageBoxDontAsk(const TMessageBox &box, const QString &) override { boxes.push_back(box); }
    QString URLText() const override { return QStringLiteral("http://example.com/a"); }
    QString DisplayFileName() const override { return fileName; }
    QByteArray ReadFileStart(qint32, qint64 count) override { return fileStart.left(count); }
    void SetCommentIfEmpty(const QString &text) override { comment = text; }
};

class TransferProgressTest : public ::testing::Test
{
protected:
    // Moves part 0 on to position and accounts the bytes.
    void receive(qint64 position)
    {
        const qint64 count = position - host.parts[0].Position;
        host.parts[0].Position = position;
        progress->UpdateProgress(qint32(count));
    }
    // Runs the hang timer for one time-out, each tick after its interval.
    void hangTimeout()
    {
        const qint64 ticks = qint64(progress->HangTimeout) * 1000 / progress->HangTimerIntervalMs();
        for (qint64 i = 0; i < ticks; ++i)
            hangTick();
    }
    void hangTick()
    {
        clock.advanceMs(progress->HangTimerIntervalMs());
        progress->OnHangTimer();
    }

    FakeClock clock;
    FakeProgressHost host;
    std::optional<TTransferProgress> progress{std::in_place, host};
};

TEST_F(TransferProgressTest, SpeedFallsToZeroAfterIdleTicksUnlessReadsWait)
{
    for (const bool limiterIdle : {true, false}) {
        SCOPED_TRACE(limiterIdle);
        host.limiterIdle = limiterIdle;
        host.parts[0] = {0, 0, OpenEnd, 0};
        progress.emplace(host);
        receive(1000); // the first bytes do not count
        clock.advanceMs(1000);
        receive(6000);
        clock.advanceMs(2000);
        receive(10000);
        EXPECT_EQ(progress->Speed, 4500); // 9000 bytes in 2 s
        std::vector<qint32> speeds;
        for (int tick = 0; tick < 8; ++tick) {
            clock.advanceMs(1000);
            progress->UpdateSpeed();
            speeds.push_back(progress->Speed);
        }
        // The first tick after progress does nothing; then the speed decays, and after five idle
        // ticks it drops to 0 when no deferred read holds the data back.
        const std::vector<qint32> expected =
            limiterIdle ? std::vector<qint32>{4500, 2250, 1800, 1500, 1286, 1125, 0, 0}
                        : std::vector<qint32>{4500, 2250, 1800, 1500, 1286, 1125, 1000, 900};
        EXPECT_EQ(speeds, expected);
    }
}

TEST_F(TransferProgressTest, ReportsAtMostEveryTenthOfASecondButAlwaysTheEnd)
{
    host.size = 100000;
    host.parts[0] = {0, 0, 100000, 0};
    receive(1000);
    clock.advanceMs(10);
    receive(2000); // the window starts here
    host.reports.clear();
    const struct
    {
        qint64 afterMs;
        bool reported;
    } steps[] = {{150, true}, {50, false}, {40, false}, {20, true}};
    for (const auto &step : steps) {
        clock.advanceMs(step.afterMs);
        const size_t before = host.reports.size();
        receive(host.parts[0].Position + 1000);
        EXPECT_EQ(host.reports.size(), before + (step.reported ? 1 : 0)) << step.afterMs;
    }
    host.parts[0].Position = 100000;
    progress->UpdateProgress(0);
    ASSERT_EQ(host.reports.size(), 3u);
    EXPECT_EQ(host.reports.back().downloaded, 100000);

    // Parts that overlap never count past the known size.
    host.parts[1] = {99990, 100000, 100000, 0};
    progress->UpdateProgress(0);
    EXPECT_EQ(progress->Downloaded, 99999);
}

TEST_F(TransferProgressTest, RestartedSectionWaitsForMovementBeforeItIsArmedAgain)
{
    progress->SetAntiFreezeTimerInterval(10);
    host.parts[0] = {0, 100, 1000, 0};
    progress->ResetHangRecords();
    hangTimeout(); // waiting for movement
    EXPECT_TRUE(host.restarts.empty());
    host.parts[0].Position = 200;
    hangTimeout(); // moved: armed
    EXPECT_TRUE(host.restarts.empty());
    hangTimeout(); // stalled while armed: restarted
    EXPECT_EQ(host.restarts, std::vector<qint32>{0});
    hangTimeout();
    hangTimeout();
    EXPECT_EQ(host.restarts.size(), 1u);

    host.parts[0].Position = 300;
    hangTimeout(); // armed again
    EXPECT_EQ(host.restarts.size(), 1u);
}

TEST_F(TransferProgressTest, AHangIsSeenOnePeriodAfterTheLastMovementWhateverTheTicks)
{
    progress->SetAntiFreezeTimerInterval(10); // a tick every second
    host.parts[0] = {0, 100, 1000, 0};
    progress->ResetHangRecords();
    // The part moves in the middle of the ticks' second, then falls silent.
    clock.advanceMs(500);
    host.parts[0].Position = 200;
    qint64 silentMs = 0;
    while (host.restarts.empty() && silentMs < 60000) {
        hangTick();
        silentMs += 1000;
    }
    // The tick that first sees the movement starts the count: no later than one tick past the period.
    EXPECT_EQ(host.restarts, std::vector<qint32>{0});
    EXPECT_GE(silentMs, 10000 - 1000);
    EXPECT_LE(silentMs, 10000 + 1000);

    // A section's connection step arms the part at once; it takes one period, not several.
    host.restarts.clear();
    progress->GrantHangGrace(0);
    for (int tick = 1; tick < 10; ++tick)
        hangTick();
    EXPECT_TRUE(host.restarts.empty());
    hangTick();
    EXPECT_EQ(host.restarts, std::vector<qint32>{0});
}

TEST_F(TransferProgressTest, TheTimerAimsAtTheEndOfTheFirstSilentPeriod)
{
    progress->SetAntiFreezeTimerInterval(10);
    host.parts[0] = {0, 100, 1000, 0};
    host.parts[1] = {1000, 1000, 2000, 0};
    host.parts[2] = {2000, 3000, 3000, 0}; // finished: never hangs
    progress->ResetHangRecords();
    clock.advanceMs(300);
    progress->GrantHangGrace(0);
    clock.advanceMs(4000);
    progress->GrantHangGrace(1);
    clock.advanceMs(700); // 5 s into part 0's period, 0.7 s into part 1's
    EXPECT_EQ(progress->MsToNextHangCheck(), 1000); // no later than a tenth of the period
    clock.advanceMs(4600);
    EXPECT_EQ(progress->MsToNextHangCheck(), 700);
    clock.advanceMs(700);
    progress->OnHangTimer();
    EXPECT_EQ(host.restarts, std::vector<qint32>{0}); // exactly one period after its connection step
    clock.advanceMs(1000);
    EXPECT_EQ(progress->MsToNextHangCheck(), 1000);
    clock.advanceMs(2500);
    EXPECT_EQ(progress->MsToNextHangCheck(), 500);
    clock.advanceMs(700);
    EXPECT_EQ(progress->MsToNextHangCheck(), 1); // overdue: at once
    progress->OnHangTimer();
    EXPECT_EQ(host.restarts, (std::vector<qint32>{0, 1}));
}

TEST_F(TransferProgressTest, TimeOutShortensNearTheEnd)
{
    const struct
    {
        qint32 interval;
        bool ftp;
        qint64 downloaded;
        qint32 timeout;
    } cases[] = {
        {60, false, 970, 15}, {100, false, 970, 25}, {100, true, 970, 50}, {90, false, 970, 22},
        {45, true, 970, 22},  {62, false, 970, 16},  {50, false, 970, 15}, {100, false, 969, 100},
    };
    for (const auto &c : cases) {
        host.ftp = c.ftp;
        host.size = 1000;
        host.parts[0] = {0, c.downloaded, 1000, 0};
        progress.emplace(host);
        progress->SetAntiFreezeTimerInterval(c.interval);
        progress->UpdateProgress(0);
        progress->OnHangTimer();
        EXPECT_EQ(progress->HangTimeout, c.timeout)
            << c.interval << (c.ftp ? " ftp " : " http ") << c.downloaded;
    }
}

TEST_F(TransferProgressTest, DownloadThatNeverStartsFailsWithRetry)
{
    for (const bool dialUpWait : {false, true}) {
        SCOPED_TRACE(dialUpWait);
        host = FakeProgressHost();
        host.noDataYet = true;
        host.dialUpWait = dialUpWait;
        host.parts[0] = {0, 0, OpenEnd, 0};
        progress.emplace(host);
        progress->SetAntiFreezeTimerInterval(10);
        progress->ResetHangRecords();
        hangTimeout();
        EXPECT_EQ(host.stops, dialUpWait ? std::vector<bool>{} : std::vector<bool>{true});
        if (dialUpWait)
            continue;
        EXPECT_EQ(host.logs, QStringList{QStringLiteral("3 20050. 20071")});
        EXPECT_EQ(host.balloons, QStringList{QStringLiteral("20071")});
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].Text, QStringLiteral("20071\r\nhttp://example.com/a"));
        EXPECT_EQ(host.boxes[0].CountdownSeconds, 20);
    }
}

// MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz; the first may carry a VBR header.
QByteArray mpegFrames(const QByteArray &firstFrameTag)
{
    QByteArray frame(417, '\0');
    frame.replace(0, 4, QByteArray("\xFF\xFB\x90\x00", 4));
    QByteArray first = frame;
    if (!firstFrameTag.isEmpty())
        first.replace(36, 16,
                      firstFrameTag +
                          QByteArray("\0\0\0\x03\0\0\x03\xE8\0\x18\x6A\0", 12)); // 1000 frames, 1600000 bytes
    QByteArray data = first;
    while (data.size() < 12000)
        data += frame;
    return data;
}

TEST_F(TransferProgressTest, MediaHeaderBecomesTheComment)
{
    const struct
    {
        QString fileName;
        QByteArray start;
        qint64 position;
        QString comment;
    } cases[] = {
        {QStringLiteral("song.mp3"), mpegFrames({}), 12000,
         QStringLiteral("MPEG 1 Layer III, 128 kbit/s, 1:40, 44100 Hz")},
        {QStringLiteral("SONG.MPEG"), mpegFrames("Xing"), 12000,
         QStringLiteral("MPEG 1 Layer III, -  kbit/s, 0:26, 44100 Hz")},
        {QStringLiteral("song.mp3"), QByteArray(12000, 'x'), 12000, QString()},
        {QStringLiteral("song.txt"), mpegFrames({}), 12000, QString()},
        {QStringLiteral("song.mp3"), mpegFrames({}), 10000, QString()}, // not there yet
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.fileName));
        host.comment.clear();
        host.fileName = c.fileName;
        host.fileStart = c.start;
        host.size = 1600000;
        host.parts[0] = {0, c.position, 1600000, 0};
        progress->MediaCheckPending = true;
        progress->CheckMediaHeader();
        EXPECT_EQ(host.comment, c.comment);
    }
}

} // namespace
