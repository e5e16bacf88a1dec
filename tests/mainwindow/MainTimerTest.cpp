#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/MessageF.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/ProgramNotices.h"
#include "FakeClock.h"
#include "PeerServer.h"
#include "PortalSiteAt.h"
#include "RefusingPort.h"
#include "downloads/DownloadFileData.h"
#include "downloads/HistoryFileList.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"

namespace {

class RecordingHistory final : public THistoryInterface
{
public:
    using THistoryInterface::THistoryInterface;
    void Flush(const QByteArray &, bool Force) override { Flushes.append(Force); }
    QList<bool> Flushes;
};

// A main window whose ticks the test runs itself: the real timer stays armed but never fires, the
// plug-ins and the system are fakes, and every duty is noted with the tick it ran on.
class MainTimer : public ::testing::Test
{
protected:
    MainTimer()
    {
        CoreState() = TCoreState();
        form().Timer->blockSignals(true);
        savedIntegration = AppContext().Integration;
        AppContext().Integration = &plugins;
        auto history = std::make_unique<RecordingHistory>(QString(), 0);
        this->history = history.get();
        form().History = std::move(history);
        list().Requests.clear();
        list().Duties.clear();
    }
    ~MainTimer() override { AppContext().Integration = savedIntegration; }

    TMainForm &form() { return created.form(); }
    RecordingList &list() { return *created.list; }

    // Runs ticks until the count reaches last; each tick's new duties are noted with its number.
    void tickTo(qint64 last)
    {
        while (CoreState().TickCount < last) {
            const qsizetype listCalls = list().Duties.size();
            const qsizetype pluginCalls = plugins.Calls.size();
            const qsizetype systemCalls = system.Calls.size();
            const qsizetype flushes = history->Flushes.size();
            clock.advanceMs(1000);
            form().TimerTimer();
            const qint64 tick = CoreState().TickCount;
            for (const QString &duty : list().Duties.mid(listCalls))
                ran[duty].append(tick);
            for (const QString &call : plugins.Calls.mid(pluginCalls))
                ran[call].append(tick);
            for (const QString &call : system.Calls.mid(systemCalls))
                ran[call].append(tick);
            if (history->Flushes.size() > flushes)
                ran["Flush"].append(tick);
        }
    }

    // A download that counts as running, as an external download reported running does.
    TDownloadFileData &addRunningDownload()
    {
        auto record = std::make_unique<TDownloadFileData>(0, &list(), form().ProgrammOptions.get(), false);
        record->ID = list().NextID++;
        record->URL = QStringLiteral("http://example.org/file%1.zip").arg(record->ID);
        record->State = StateDownloading;
        record->extdid = "job";
        record->extdstate = 1;
        TDownloadFileData &added = *record;
        list().Items.push_back(std::move(record));
        list().ItemsChanged();
        list().ResetCounters();
        return added;
    }

    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0)))};
    FakeSystemFacilities system;
    CreatedForm created;
    FakeIntegration plugins;
    IIntegrationServices *savedIntegration = nullptr;
    RecordingHistory *history = nullptr;
    std::map<QString, QList<qint64>> ran;
};

QList<qint64> ticksWhere(qint64 last, const std::function<bool(qint64)> &due)
{
    QList<qint64> ticks;
    for (qint64 tick = 1; tick <= last; ++tick) {
        if (due(tick))
            ticks.append(tick);
    }
    return ticks;
}

// While a box waits, each text the user reads (a row, the status bar, a progress window's title) must change
// within each of two seconds.
void expectShownTextsMoveTwice(const std::function<QStringList()> &shown)
{
    for (int second = 1; second <= 2; ++second) {
        const QStringList before = shown();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList now = shown();
                for (qsizetype i = 0; i < now.size(); ++i) {
                    if (now[i] == before[i])
                        return false;
                }
                return true;
            },
            5000))
            << "second " << second << ": " << shown().join(u'\n').toStdString();
    }
}

// Once the box opens, each text the user reads must move twice while it waits; then the box is closed.
void whileTheBoxWaitsExpectShownTextsToMove(bool &asked, const std::function<QStringList()> &shown,
                                            const std::function<void(TMessageForm &)> &closeBox)
{
    QTimer::singleShot(0, [&asked, shown, closeBox] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = true;
        expectShownTextsMoveTwice(shown);
        closeBox(*box);
    });
}

} // namespace

TEST_F(MainTimer, DutiesRunAtTheirMultiples)
{
    constexpr qint64 last = 1800;
    form().Tick->UpdateCheckPeriod = 700;
    addRunningDownload();
    // A list file big enough to be worth a reserve copy, which the list takes as its attempt.
    QFile listFile(list().ListPath);
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(QByteArray(6000, 'x'));
    listFile.close();
    const QString categoryReserve = AppContext().DataDir + "nodelist.xmlc";
    QFile::remove(categoryReserve);
    list().ReserveAllowed = true;
    tickTo(598);
    EXPECT_TRUE(list().ReserveAllowed);
    EXPECT_FALSE(QFile::exists(categoryReserve));
    tickTo(599);
    EXPECT_FALSE(list().ReserveAllowed);
    EXPECT_TRUE(QFile::exists(categoryReserve));
    tickTo(last);

    struct Case
    {
        const char *duty;
        std::function<bool(qint64)> due;
    };
    const Case cases[] = {
        {"SaveIfModified", [](qint64 t) { return t % 2 == 0; }},
        // Marked at 58 of each minute while a download runs, saved on the next even tick.
        {"Saved", [](qint64 t) { return t % 60 == 0; }},
        {"CheckStalledDownloads", [](qint64 t) { return t % 2 == 0; }},
        {"Flush", [](qint64 t) { return t % 10 == 0; }},
        {"TrimLogs", [](qint64 t) { return t % 120 == 60; }},
        {"TickProgressWindows", [](qint64 t) { return t % 120 == 60; }},
        {"BackupSectionTables", [](qint64 t) { return t % 200 == 199; }},
        {"FreeIdleTransfers", [](qint64 t) { return t % 5 == 4; }},
        {"RequeueAfterModules(false)", [](qint64 t) { return t % 600 == 300; }},
        {"PollYtdlProgress", [](qint64) { return true; }},
        {"BroadcastEvent(qk_timer_5, )", [](qint64 t) { return t % 5 == 3; }},
        {"BroadcastEvent(qk_timer_10, )", [](qint64 t) { return t % 10 == 3; }},
        {"BroadcastEvent(qk_start, )", [](qint64 t) { return t == 1; }},
        {"RunPendingUpdateCheck()", [](qint64 t) { return t % 700 == 699; }},
        {"ReleaseUnusedMemory()", [](qint64 t) { return t % 1800 == 900; }},
        {"SetIdleSleepInhibited(true)", [](qint64 t) { return t == 58; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duty);
        EXPECT_EQ(ran[c.duty], ticksWhere(last, c.due));
    }
    EXPECT_FALSE(ran.contains("FreeRetiredSockets"));
    // The one queue pass is the start's update of the everyday-update category.
    EXPECT_EQ(list().Requests, QStringList{QStringLiteral("Schedule(0, -999)")});
}

TEST_F(MainTimer, IdleTransfersStayWhileABoxIsOpen)
{
    form().OpenMessageBoxes = 1;
    tickTo(10);
    EXPECT_FALSE(ran.contains("FreeIdleTransfers"));
    form().OpenMessageBoxes = 0;
    tickTo(14);
    EXPECT_EQ(ran["FreeIdleTransfers"], QList<qint64>{14});
}

// The scheduler's stop asks from inside a tick, and the main timer does not fire again while its handler waits.
// A queue pass at the first tick, before the tick is counted, waits on a question while held ticks go by: the
// start-up duties still run once, when that tick ends.
TEST_F(MainTimer, TheStartUpDutiesRunOnceWhenTheFirstTicksQuestionWaitedSomeTicks)
{
    CoreState().QueuePassRequested = true;
    list().OnSchedule = [this] {
        list().OnSchedule = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([] { return CoreState().TickCount >= 2; }, 5000));
    };
    tickTo(5);
    EXPECT_EQ(plugins.callsStartingWith("BroadcastEvent(qk_start").size(), 1);
}

TEST_F(MainTimer, WhileABoxThatATickOpenedWaitsTheRowAndTheStatusBarShowTheRunningDownloadsProgress)
{
    TDownloadFileData &running = addDownload(form(), 1, StateDownloading);
    running.ResumeMode = ResumeNotSupported;
    running.Size = 1000000;
    const TDownloadFileData &other = addDownload(form());
    list().ResetCounters();
    // Two rows selected: the status bar sums what they downloaded.
    selectDownloads(form(), {&running, &other});
    TProgrammOptions &options = *form().ProgrammOptions;
    options.IAskWhenStopUnsupportedResumeFiles = true;
    options.UseSheduleForAllDownloads = true;
    options.ShedulerAlwaysStop = true;
    options.UseStopShedule = true;
    options.SheduleStopTime = clock.Now();
    // The row and the status bar, each of which must move.
    const auto shown = [&] {
        QString row;
        const QAbstractItemModel &rows = *form().DownloadView->DownloadRows;
        for (int column = 0; column < rows.columnCount(); ++column)
            row += rows.data(rows.index(running.RowIndex, column)).toString() + u'|';
        return QStringList{row, form().MainStatusBar->Panels[0].Text};
    };
    // The transfer reports its progress as its data comes.
    QTimer transfer;
    QObject::connect(&transfer, &QTimer::timeout, [&running] {
        running.UpdateProgress(40000, 0, running.Size, running.DownloadedSize + 2000, 0, 0);
    });
    transfer.start(50);
    bool asked = false;
    whileTheBoxWaitsExpectShownTextsToMove(asked, shown, [](TMessageForm &box) { box.BitBtn3->click(); });
    tickTo(1);
    EXPECT_TRUE(asked);
}

TEST_F(MainTimer, RequestsAreServedOnceWithThePreviousCountBeforeTheIncrease)
{
    tickTo(6);
    list().Requests.clear();
    CoreState().QueuePassRequested = true;
    CoreState().QueuePassRequested = true; // set twice: one pass
    CoreState().SocketCleanupRequested = true;
    form().PendingDeleteIDs = "3 4 ";
    form().PendingDeleteWithFiles = true;
    tickTo(8);
    EXPECT_EQ(ran["Schedule at 6"], QList<qint64>{7});
    EXPECT_EQ(list().Requests, QStringList{"Schedule(0, -999)"});
    EXPECT_FALSE(CoreState().QueuePassRequested);
    EXPECT_EQ(ran["FreeRetiredSockets"], QList<qint64>{7});
    EXPECT_EQ(ran["DeleteByIDs(3 4 , false, true)"], QList<qint64>{7});
    EXPECT_TRUE(form().PendingDeleteIDs.isEmpty());
    EXPECT_FALSE(form().PendingDeleteWithFiles);
    EXPECT_EQ(ran["ProcessExternalNotifications(6)"], QList<qint64>{7});
}

TEST_F(MainTimer, ATickOfAStoppedTimerEndsAtOnce)
{
    form().Timer->stop();
    CoreState().QueuePassRequested = true;
    form().TimerTimer();
    EXPECT_EQ(CoreState().TickCount, 0);
    EXPECT_TRUE(CoreState().QueuePassRequested);
    EXPECT_TRUE(list().Duties.isEmpty());
}

TEST_F(MainTimer, APartialZipRequestEndsTheTick)
{
    TDownloadFileData &record = addRunningDownload();
    tickTo(3);
    CoreState().PendingZipContentsDownloadID = record.ID;
    tickTo(4); // its idle transfers wait for tick 9
    EXPECT_EQ(CoreState().PendingZipContentsDownloadID, -1);
    EXPECT_FALSE(ran.contains("FreeIdleTransfers"));
    EXPECT_EQ(form().Tick->ActiveDownloads, 1); // the steps before it ran
    tickTo(9);
    EXPECT_EQ(ran["FreeIdleTransfers"], QList<qint64>{9});
}

TEST_F(MainTimer, RememberedAnswersExpireAfterTwelveQuietCounts)
{
    form().RememberedAnswers = "14210=6&";
    list().AskedMemo = "14210,";
    tickTo(44); // eleven quiet counts
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");
    tickTo(48);
    EXPECT_TRUE(form().RememberedAnswers.isEmpty());
    EXPECT_TRUE(list().AskedMemo.isEmpty());

    // A running download between the counts starts them again.
    form().RememberedAnswers = "14210=6&";
    tickTo(80);
    TDownloadFileData &record = addRunningDownload();
    tickTo(84);
    record.State = StatePaused;
    list().ResetCounters();
    tickTo(84 + 4 * 11);
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");
    tickTo(84 + 4 * 12);
    EXPECT_TRUE(form().RememberedAnswers.isEmpty());
}

TEST_F(MainTimer, IdleSleepIsHeldWhileDownloading)
{
    TDownloadFileData &record = addRunningDownload();
    tickTo(57);
    EXPECT_FALSE(system.IdleSleepInhibited);
    tickTo(58);
    EXPECT_TRUE(system.IdleSleepInhibited);
    record.State = StatePaused;
    list().ResetCounters();
    tickTo(59);
    EXPECT_TRUE(system.IdleSleepInhibited); // until the next count
    tickTo(60);
    EXPECT_FALSE(system.IdleSleepInhibited);
    EXPECT_EQ(ran["SetIdleSleepInhibited(true)"], QList<qint64>{58});
    EXPECT_EQ(ran["SetIdleSleepInhibited(false)"], QList<qint64>{60});

    // Held at shutdown, it is given back.
    record.State = StateDownloading;
    list().ResetCounters();
    tickTo(120 + 58);
    ASSERT_TRUE(system.IdleSleepInhibited);
    AppContext().Integration = savedIntegration;
    created.windows.reset();
    EXPECT_FALSE(system.IdleSleepInhibited);
}

TEST_F(MainTimer, FiveUnansweredNewsChecksWaitAWholePeriod)
{
    RefusingPort refusing; // the checks really start: none leaves the machine
    const PortalSiteAt portal(QStringLiteral("https://127.0.0.1:%1/news/qk/").arg(refusing.port()));
    TProgrammOptions &options = *form().ProgrammOptions;
    options.UseLastNews = true;
    options.LastNewsPeriod = 24;
    options.LastNewsDateTime = 0;
    form().Settings->WriteSetting("atinmb", "1");
    system.DefaultRoute = true;
    CoreState().TotalSpeed = 1000; // a check every minute while downloading
    tickTo(60 * 4 + 31);
    EXPECT_EQ(form().Tick->NewsCheckAttempts, 5);
    EXPECT_EQ(options.LastNewsDateTime, 0);
    tickTo(60 * 5 + 31);
    EXPECT_EQ(form().Tick->NewsCheckAttempts, 0);
    EXPECT_EQ(options.LastNewsDateTime, clock.Now());
    EXPECT_TRUE(form().OptionsSavePending);
    tickTo(60 * 6 + 31); // the period has not passed
    EXPECT_EQ(form().Tick->NewsCheckAttempts, 0);
}

TEST_F(MainTimer, EachTickFeedsTheSpeedIndicatorAndTheToolbarsAndEveryFifthWritesItsPictureWhenAsked)
{
    const TTimeSpeedIndicator &indicator = *form().IndicatorPanel->Indicator;
    // The speed notices; the shutdown after the test sends its own.
    auto speedPosts = std::make_shared<QList<QList<qint64>>>();
    form().Notices->PostToWindow = [speedPosts](qint64 handle, const QString &, qint64 wParam, qint64 lParam) {
        if (wParam != 0)
            speedPosts->append({handle, wParam, lParam});
        return true;
    };
    const QList<QList<qint64>> &posts = *speedPosts;
    form().Settings->WriteSetting("needExpIndicator", "1");
    const QString picture = AppContext().TempDir + "indicator.bmp";
    QFile::remove(picture);

    for (qint64 tick = 1; tick <= 5; ++tick) {
        // Installed toolbars hear of the speed from the second tick on (the first forgets the old ones).
        form().ProgrammOptions->IEToolbarPresent = tick > 1;
        if (tick == 2)
            form().Settings->WriteSetting("IEBarHandle", "21#x#22#");
        CoreState().TotalSpeed = int(1000 * tick);
        tickTo(tick);
        EXPECT_EQ(indicator.GetSample(int(tick)), 1000 * tick);
    }
    EXPECT_EQ(indicator.GetScale(), 5376);
    ASSERT_EQ(posts.size(), 8);
    EXPECT_EQ(posts.first(), (QList<qint64>{21, 6376, 2000}));
    EXPECT_EQ(posts.last(), (QList<qint64>{22, 6376, 5000}));
    EXPECT_FALSE(QFile::exists(picture)) << "the request is read on tick 1 and served on tick 6";
    tickTo(6);
    EXPECT_EQ(QImage(picture).size(), QSize(120, 40));
}

TEST(MainTimerStart, MinuteEventComesTwoSecondsAfterTheMinute)
{
    for (const int startSecond : {0, 1, 2, 3, 37, 58, 59}) {
        SCOPED_TRACE(startSecond);
        FakeClock clock(toDateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(12, 0, startSecond))));
        FakeSystemFacilities system;
        CreatedForm created;
        TMainForm &form = created.form();
        form.Timer->blockSignals(true);
        FakeIntegration plugins;
        IIntegrationServices *saved = std::exchange(AppContext().Integration, &plugins);
        CoreState().TickCount = 0;
        QList<int> secondsOfEvents;
        int starts = 0;
        for (int tick = 1; tick <= 200; ++tick) {
            plugins.Calls.clear();
            form.TimerTimer();
            if (plugins.wasCalled("BroadcastEvent") &&
                plugins.callsStartingWith("BroadcastEvent(qk_timer_60").size() == 1)
                secondsOfEvents.append(fromDateTimeValue(clock.Now()).time().second());
            starts += int(plugins.callsStartingWith("BroadcastEvent(qk_start").size());
            if (tick == 1) {
                EXPECT_EQ(plugins.Calls.last(), "BroadcastEvent(qk_start, )"); // after the tick's events
            }
            clock.advanceMs(1000);
        }
        AppContext().Integration = saved;
        EXPECT_EQ(starts, 1);
        EXPECT_GE(secondsOfEvents.size(), 3);
        for (const int second : secondsOfEvents)
            EXPECT_EQ(second, 2);
    }
}

TEST(MainTimerStart, AutorunMinimisesOnTheFirstTickWithoutHiding)
{
    CreatedForm created({}, {"-autorun"});
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    CoreState().TickCount = 0;
    EXPECT_EQ(form.Timer->interval(), 2);
    EXPECT_TRUE(form.MainWindowShown());
    form.TimerTimer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.MainWindowShown());
    EXPECT_EQ(form.Timer->interval(), 1000);
    form.TimerTimer(); // the command runs once
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.MainWindowShown());
}

// A box that a command of the user opened waits in its own loop while the main timer goes on firing: the row, the
// status bar and the progress window of a download running from a paced server go on moving under it.
TEST(MainTimerWhileACommandsBoxWaits, TheRowTheStatusBarAndTheProgressWindowShowTheRunningDownload)
{
    PeerOptions paced;
    paced.extraConfig = "location /paced256k/ { alias @DIR@/www/; limit_rate 256k; }";
    PeerServer web(PeerServer::Nginx, paced);
    web.writeDocument(QStringLiteral("slow.bin"), QByteArray(8 * 1024 * 1024, 's'));
    ASSERT_TRUE(web.started());
    CreatedForm created({}, {}, false, {}, useRealDownloadList);
    TMainForm &form = created.form();
    form.show();
    form.ProgrammOptions->IAskWhenDelete = true;
    form.Settings->WriteSetting(QStringLiteral("DeleteShiftInfo"), QStringLiteral("1"));
    form.ProgrammOptions->MaxNumberSections = 1;
    TDownloadFileData &running = addDownload(form);
    running.SetURL(QStringLiteral("http://127.0.0.1:%1/paced256k/slow.bin").arg(web.port()));
    running.SaveDir = created.folders.root() + QStringLiteral("dl/");
    running.DoStart();
    ASSERT_TRUE(waitUntil([&] { return running.DownloadedSize > 0; }, 30000));
    running.ShowProgressWindow(false);
    ASSERT_NE(visibleWindow<TDownloadProgressForm>(), nullptr);
    // Two rows selected: the status bar sums what they downloaded.
    selectDownloads(form, {&running, &addDownload(form)});
    form.UpdateListCommands();
    const auto shown = [&] {
        QString row;
        const QAbstractItemModel &rows = *form.DownloadView->DownloadRows;
        for (int column = 0; column < rows.columnCount(); ++column)
            row += rows.data(rows.index(running.RowIndex, column)).toString() + u'|';
        const TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
        return QStringList{row, form.MainStatusBar->Panels[0].Text, progress ? progress->windowTitle() : QString()};
    };
    bool asked = false;
    whileTheBoxWaitsExpectShownTextsToMove(asked, shown, [](TMessageForm &box) { box.close(); });
    form.ListCommands->DeleteAction->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(running.State, StateDownloading);
    running.Stop(false);
}
