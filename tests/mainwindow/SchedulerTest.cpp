/*
 * Tests the scheduler by running the main window's timer slot by hand at moments set on a fake
 * clock. Each test sets trigger options, ticks or calls the scheduler directly, and then reads the
 * armed flags, the run flags of the core state, the download states and the hint text. A fired
 * trigger is recognised by its armed flag having dropped, so loops over several cases have to arm
 * it again or clear the run flag before the next tick. The tests share a fixture that builds the
 * window over its own settings, silences the real timer and fixes the locale.
 */
#include <QAction>
#include <QLocale>
#include <QTimer>
#include <stdexcept>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "downloads/MyNodes.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/Scheduler.h"

namespace {

// A time of day is stored as a fraction of a day: 10:00 is 36000000 ms, so 36000000 / 86400000
// gives about 0.4167.
TDateTime timeValue(QTime time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// Takes the date at midnight, so the time of day stays out of the date option and is set apart
// through timeValue.
TDateTime dateValue(QDate date)
{
    return toDateTimeValue(QDateTime(date, QTime(0, 0)));
}

// 1 March 2026 is a Sunday.
QDateTime march(int day, QTime time)
{
    // The week days the cases rely on follow from the 1st being a Sunday: the 2nd is a Monday, the
    // 4th a Wednesday and the 7th a Saturday.
    return QDateTime(QDate(2026, 3, day), time);
}

// A list whose queueing of the scheduled downloads fails.
class SchedulerFailingQueueList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // Throws in the middle of a start, when the downloads are to be queued, which lets a test see
    // what the tick does after a failed start.
    void QueueAll(bool, bool) override { throw std::runtime_error("queue failed"); }
};

// The program's window whose ticks the test runs itself at the moments it sets; the commands that are not
// built yet are recorded.
class Scheduler : public ::testing::Test
{
protected:
    // The window is built inside this initializer list, so the changes to its parts have to be
    // handed in as a callback. A failing list must be chosen here, because the form already has
    // its list when the constructor body runs.
    explicit Scheduler(bool failingQueue = false)
        : created(Settings{}, QStringList{}, false, nullptr, [this, failingQueue](TMainFormParts &parts) {
              parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
              if (failingQueue)
                  parts.NewDownloadList = [](TProgrammOptions *options) {
                      return std::make_unique<SchedulerFailingQueueList>(options);
                  };
          }),
          form(created.form()), options(*form.ProgrammOptions), scheduler(*form.Scheduler)
    {
        // Reset after the window is built, so the test starts from default core state whatever the
        // building or an earlier test left there.
        CoreState() = TCoreState();
        // Blocked signals keep the real timer from adding ticks, while the timer can still be
        // started and stopped, so a test can ask whether it is active.
        form.Timer->blockSignals(true);
        // The expected hints hold day-first dates such as 07/03/2026, which must not depend on the
        // locale of the machine. The destructor puts the C locale back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~Scheduler() override { QLocale::setDefault(QLocale::c()); }

    // A daily start and an always-on stop, both at 10:00.
    void startAndStopDailyAtTen()
    {
        options.UseStartShedule = true;
        options.SheduleMode = 2;
        options.SheduleStartTime = timeValue(QTime(10, 0));
        options.UseStopShedule = true;
        options.ShedulerAlwaysStop = true;
        options.SheduleStopTime = timeValue(QTime(10, 0));
    }
    void tickAt(const QDateTime &moment)
    {
        // The clock moves first, because the tick reads the time from it.
        clock.setNow(toDateTimeValue(moment));
        form.TimerTimer();
    }
    QString hint()
    {
        // The tip is written by the command update, so reading it without this call would give the
        // text of an earlier state.
        form.UpdateListCommands();
        return scheduler.ShedulerAction->statusTip();
    }

    // Members are built in the order of their declaration: the clock is in place before the window
    // is created, and Pending before the callback that appends to it. They go in reverse order, so
    // the window ends first. The references below bind to created and must stay after it.
    FakeClock clock{toDateTimeValue(march(2, QTime(8, 0)))};
    QStringList Pending;
    CreatedForm created;
    TMainForm &form;
    TProgrammOptions &options;
    TScheduler &scheduler;
};

// One tick per case pins the edges of the windows. A start still fires 20 seconds late but not 25,
// a stop 6 seconds late but not 7, and a start does not fire a second early.
TEST_F(Scheduler, TriggersFireInsideTheirWindowsOnTheirDaysOnly)
{
    struct Case
    {
        const char *name;
        bool stop;
        // Mode 0 starts once on SheduleDate, 1 on the week days listed in SheduleDays, and 2
        // daily. Another value, such as 3 here, does not start anything even with the seven days
        // listed.
        int mode;
        QString days;
        QDateTime tick;
        bool fires;
    };
    const QTime ten(10, 0);
    // Each digit of the days string is a week day counted from Sunday as 1, so "17" means Sunday
    // and Saturday: it fires on 1 and 7 March but not on the 2nd, 4th or 6th.
    const Case cases[] = {
        {"week days 17 on a Sunday", false, 1, "17", march(1, QTime(10, 0, 5)), true},
        {"week days 17 on a Saturday", false, 1, "17", march(7, QTime(10, 0, 5)), true},
        {"week days 17 on a Monday", false, 1, "17", march(2, QTime(10, 0, 5)), false},
        {"week days 17 on a Wednesday", false, 1, "17", march(4, QTime(10, 0, 5)), false},
        {"week days 17 on a Friday", false, 1, "17", march(6, QTime(10, 0, 5)), false},
        {"no week days", false, 1, "", march(1, QTime(10, 0, 5)), false},
        {"daily, 20 seconds late", false, 2, "", march(2, QTime(10, 0, 20)), true},
        {"daily, 25 seconds late", false, 2, "", march(2, QTime(10, 0, 25)), false},
        {"daily, a second early", false, 2, "", march(2, QTime(9, 59, 59)), false},
        {"unknown mode", false, 3, "1234567", march(2, ten), false},
        {"once, on its day", false, 0, "", march(4, QTime(10, 0, 10)), true},
        {"once, a day early", false, 0, "", march(3, QTime(10, 0, 10)), false},
        {"stop, 6 seconds late", true, 0, "", march(2, QTime(18, 0, 6)), true},
        {"stop, 7 seconds late", true, 0, "", march(2, QTime(18, 0, 7)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that fired leaves its trigger disarmed and, for a start, the run on. Without the
        // reset the next case would fail or pass because of the one before it.
        scheduler.ResetScheduler();
        // Exactly one of the two triggers is on in each case, so the result can be put down to
        // that trigger.
        options.UseStartShedule = !c.stop;
        options.UseStopShedule = c.stop;
        options.ShedulerAlwaysStop = true;
        options.SheduleMode = c.mode;
        options.SheduleDays = c.days;
        options.SheduleStartTime = timeValue(ten);
        options.SheduleDate = dateValue(QDate(2026, 3, 4));
        options.SheduleStopTime = timeValue(QTime(18, 0));
        tickAt(c.tick);
        // Firing disarms a trigger, so the negated flag tells whether it fired.
        EXPECT_EQ(!(c.stop ? scheduler.SchedulerStopArmed : scheduler.SchedulerStartArmed), c.fires);
        EXPECT_EQ(CoreState().SchedulerRunning(), !c.stop && c.fires);
    }
}

// A start takes up ticked downloads, including one that stands in error, and leaves an unticked
// one paused until the option for all downloads is set.
TEST_F(Scheduler, AStartQueuesTheScheduledDownloadsOrAllPausedOnes)
{
    TDownloadFileData &scheduled = addDownload(form);
    scheduled.Sheduled = 1;
    TDownloadFileData &failed = addDownload(form, 1, StateError);
    failed.Sheduled = 1;
    TDownloadFileData &other = addDownload(form);
    options.UseStartShedule = true;
    options.SheduleMode = 2;
    options.SheduleStartTime = timeValue(QTime(10, 0));

    tickAt(march(2, QTime(10, 0, 1)));
    EXPECT_EQ(scheduled.State, StateQueued);
    EXPECT_EQ(failed.State, StateQueued);
    EXPECT_EQ(other.State, StatePaused);
    EXPECT_TRUE(CoreState().SchedulerStartRunning);
    EXPECT_TRUE(CoreState().ScheduledRunActive);

    options.UseSheduleForAllDownloads = true;
    tickAt(march(2, QTime(10, 2))); // arms the start again
    // The next day's tick meets a start that is armed again, and this time the unticked download
    // is queued although its Sheduled mark is still unset.
    tickAt(march(3, QTime(10, 0, 1)));
    EXPECT_EQ(other.State, StateQueued);
}

TEST_F(Scheduler, AOnceStartSwitchesItselfOffAndIsSaved)
{
    options.UseStartShedule = true;
    options.SheduleMode = 0;
    options.SheduleStartTime = timeValue(QTime(10, 0));
    options.SheduleDate = dateValue(QDate(2026, 3, 4));
    // Puts "1" in the settings first, so the "0" read after the tick shows that firing saved the
    // change by itself.
    options.Save(false);
    ASSERT_EQ(created.setting("UseStartShedule"), "1");

    tickAt(march(4, QTime(10, 0, 2)));
    EXPECT_TRUE(CoreState().SchedulerRunning());
    EXPECT_FALSE(options.UseStartShedule);
    EXPECT_EQ(created.setting("UseStartShedule"), "0");
}

TEST_F(Scheduler, AFiredTriggerComesBackAMinutePastItsTimeOrOnTheNextDay)
{
    options.UseStartShedule = true;
    options.SheduleMode = 2;
    options.SheduleStartTime = timeValue(QTime(10, 0));
    struct Step
    {
        QDateTime tick;
        bool armedAfter;
        bool runningAfter;
    };
    // Coming back takes more than a full minute: at 10:01:00 the start is still disarmed, at
    // 10:01:01 it is armed. By then the 20-second window has passed, so it cannot fire again the
    // same day.
    const Step steps[] = {
        {march(2, QTime(10, 0, 5)), false, true},
        {march(2, QTime(10, 0, 15)), false, false}, // inside the window, yet it does not fire twice
        {march(2, QTime(10, 1, 0)), false, false},
        {march(2, QTime(10, 1, 1)), true, false},
        {march(2, QTime(10, 1, 2)), true, false}, // armed, but its window is over
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.tick.toString().toStdString());
        // Cleared before each tick, so a run flag found on afterwards was set by that very tick.
        CoreState().SetSchedulerRunning(false);
        tickAt(step.tick);
        EXPECT_EQ(scheduler.SchedulerStartArmed, step.armedAfter);
        EXPECT_EQ(CoreState().SchedulerRunning(), step.runningAfter);
    }

    // A start in the last minute of the day fires on two days in a row.
    options.SheduleStartTime = timeValue(QTime(23, 59, 30));
    scheduler.ResetScheduler();
    // A minute past 23:59:30 lies beyond midnight, where the time of day begins at zero again, so
    // that rule alone would not arm the start. The change of day does it: the tick at 00:00:00 on
    // the 3rd arms, and 23:59:31 fires.
    const Step lastMinute[] = {
        {march(2, QTime(23, 59, 35)), false, true},
        {march(2, QTime(23, 59, 59)), false, false},
        {march(3, QTime(0, 0, 0)), true, false},
        {march(3, QTime(23, 59, 31)), false, true},
    };
    for (const Step &step : lastMinute) {
        SCOPED_TRACE(step.tick.toString().toStdString());
        CoreState().SetSchedulerRunning(false);
        tickAt(step.tick);
        EXPECT_EQ(scheduler.SchedulerStartArmed, step.armedAfter);
        EXPECT_EQ(CoreState().SchedulerRunning(), step.runningAfter);
    }
}

class SchedulerWithFailingQueue : public Scheduler
{
protected:
    SchedulerWithFailingQueue() : Scheduler(true) {}
};

// The exception from QueueAll must not leave the timer slot. The start stays armed, so a later
// tick inside the window can try again, and the stop set for the same 10:00 still fires.
TEST_F(SchedulerWithFailingQueue, AFailingStartStaysArmedAndTheTickGoesOn)
{
    startAndStopDailyAtTen();

    tickAt(march(2, QTime(10, 0, 1)));
    EXPECT_TRUE(scheduler.SchedulerStartArmed);
    // The stop check of the same tick ran.
    EXPECT_FALSE(scheduler.SchedulerStopArmed);
}

TEST_F(Scheduler, ResetArmsBothTriggersAndEndsTheRun)
{
    startAndStopDailyAtTen();
    tickAt(march(2, QTime(10, 0, 1)));
    // The stop due in the same tick may already have ended the run, so it is switched on by hand
    // to give the reset something to end.
    CoreState().SetSchedulerRunning(true);
    ASSERT_FALSE(scheduler.SchedulerStartArmed);
    ASSERT_FALSE(scheduler.SchedulerStopArmed);

    form.ResetScheduler();
    EXPECT_TRUE(scheduler.SchedulerStartArmed);
    EXPECT_TRUE(scheduler.SchedulerStopArmed);
    EXPECT_FALSE(CoreState().SchedulerStartRunning);
    EXPECT_FALSE(CoreState().ScheduledRunActive);
}

// Calls the stop directly, without clock or window. Unticked downloads keep their state unless the
// computer is to hang up or shut down, which would cut them off; then they are paused too.
TEST_F(Scheduler, AStopStopsTheScheduledDownloadsOrAllBeforeAHangUpAndSetsTheActionAfter)
{
    struct Case
    {
        const char *name;
        bool shutDown, hangUp, quit, alwaysStop;
        quint8 scheduledState, otherState;
        int pendingShutdown;
        bool pendingHangUp, pendingQuit, fromScheduler, stopTriggerOn;
    };
    // With the three actions set together, shut down wins: mode 1 is pending and neither hang up
    // nor quit is. The stop trigger stays on after a stop only where alwaysStop is set; otherwise
    // it is switched off and saved so.
    const Case cases[] = {
        {"nothing after", false, false, false, false, StatePaused, StateQueued, 0, false, false, false, false},
        {"hang up", false, true, false, true, StatePaused, StatePaused, 0, true, false, true, true},
        {"quit", false, false, true, true, StatePaused, StateQueued, 0, false, true, true, true},
        {"shut down first", true, true, true, false, StatePaused, StatePaused, 1, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stop changes states and possibly marks, so each case gets new downloads.
        form.DownloadList->Items.clear();
        TDownloadFileData &scheduled = addDownload(form, 1, StateQueued);
        scheduled.Sheduled = 1;
        TDownloadFileData &other = addDownload(form, 1, StateQueued);
        form.PendingShutdownMode = 0;
        form.PendingHangUp = form.PendingQuit = form.PendingFromScheduler = false;
        // Stopped beforehand, so an active timer afterwards was started by the stop itself.
        form.Timer->stop();
        options.SheduledShutDown = c.shutDown;
        options.SheduledHangUp = c.hangUp;
        options.SheduledQuit = c.quit;
        options.ShedulerAlwaysStop = c.alwaysStop;
        options.UseStopShedule = true;
        options.Save(false);
        CoreState().SetSchedulerRunning(true);

        scheduler.ScheduledStop();
        EXPECT_EQ(scheduled.State, c.scheduledState);
        EXPECT_EQ(other.State, c.otherState);
        EXPECT_EQ(form.PendingShutdownMode, c.pendingShutdown);
        EXPECT_EQ(form.PendingHangUp, c.pendingHangUp);
        EXPECT_EQ(form.PendingQuit, c.pendingQuit);
        EXPECT_EQ(form.PendingFromScheduler, c.fromScheduler);
        // The countdown runs on the timer.
        EXPECT_EQ(form.Timer->isActive(), c.fromScheduler);
        EXPECT_EQ(options.UseStopShedule, c.stopTriggerOn);
        EXPECT_EQ(created.setting("UseStopShedule"), c.stopTriggerOn ? "1" : "0");
        EXPECT_FALSE(CoreState().SchedulerRunning());
        EXPECT_FALSE(scheduler.SchedulerStopArmed);
    }
}

TEST_F(Scheduler, AStopThatUnchecksTheDownloadsRebuildsTheRows)
{
    addDownload(form).Sheduled = 1;
    addDownload(form, 1, StateError).Sheduled = 1;
    // Shows the category of scheduled downloads, where a row belongs only while its download is
    // ticked.
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Scheduled);
    form.RefreshDownloadRows();
    ASSERT_EQ(rowIDs(form).size(), 2);

    options.SheduledUncheckFiles = true;
    scheduler.ScheduledStop();
    for (const auto &download : form.DownloadList->Items)
        EXPECT_EQ(download->Sheduled, 0);
    // No refresh is called here after the stop, so the empty view proves that the stop rebuilt the
    // rows itself.
    EXPECT_TRUE(rowIDs(form).isEmpty());
}

// The clock stands at noon on Wednesday 4 March, two hours past the 10:00 start, which decides the
// dates expected below.
TEST_F(Scheduler, TheHintNamesTheNextStartTheStopAndTheActionAfter)
{
    const QDateTime wednesdayNoon = march(4, QTime(12, 0));
    struct Case
    {
        const char *name;
        bool start;
        int mode;
        QString days;
        QDate date;
        bool stop;
        bool running;
        bool shutDown, hangUp, quit;
        QString hint;
    };
    // For "17" the nearer day is Saturday the 7th, not Sunday the 8th. For "4", Wednesday, today's
    // 10:00 has gone by, so the hint names the 11th. An empty day list gives today's date,
    // although such a start does not fire. A daily start is shown without a date.
    const Case cases[] = {
        {"nothing on", false, 2, "", {}, false, false, false, false, false, "Scheduler"},
        {"once, ahead", true, 0, "", QDate(2026, 3, 7), false, false, false, false, false,
         "Scheduler\nNext start: 10:00:00 07/03/2026"},
        {"week days, the coming Saturday", true, 1, "17", {}, false, false, false, false, false,
         "Scheduler\nNext start: 10:00:00 07/03/2026"},
        {"week days, the next week's Wednesday", true, 1, "4", {}, false, false, false, false, false,
         "Scheduler\nNext start: 10:00:00 11/03/2026"},
        {"week days, none listed", true, 1, "", {}, false, false, false, false, false,
         "Scheduler\nNext start: 10:00:00 04/03/2026"},
        {"daily with a stop", true, 2, "", {}, true, false, false, false, false,
         "Scheduler\nNext start: 10:00:00\nStop at 18:00:00"},
        {"running", true, 2, "", {}, false, true, false, false, false, "Scheduler\nRunning, started at 10:00:00"},
        {"shut down", false, 2, "", {}, true, false, true, true, true,
         "Scheduler\nStop at 18:00:00\nThen shut down the computer"},
        {"hang up and quit", false, 2, "", {}, true, false, false, true, true,
         "Scheduler\nStop at 18:00:00\nThen hang up and quit"},
        {"hang up", false, 2, "", {}, true, false, false, true, false, "Scheduler\nStop at 18:00:00\nThen hang up"},
        {"quit", false, 2, "", {}, true, false, false, false, true, "Scheduler\nStop at 18:00:00\nThen quit"},
    };
    clock.setNow(toDateTimeValue(wednesdayNoon));
    options.SheduleStartTime = timeValue(QTime(10, 0));
    options.SheduleStopTime = timeValue(QTime(18, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.UseStartShedule = c.start;
        options.SheduleMode = c.mode;
        options.SheduleDays = c.days;
        // An invalid date in the table stands for no date and is stored as 0.
        options.SheduleDate = c.date.isValid() ? dateValue(c.date) : 0;
        options.UseStopShedule = c.stop;
        CoreState().SetSchedulerRunning(c.running);
        options.SheduledShutDown = c.shutDown;
        options.SheduledHangUp = c.hangUp;
        options.SheduledQuit = c.quit;
        EXPECT_EQ(hint(), c.hint);
        EXPECT_EQ(scheduler.ShedulerAction->isChecked(), c.start || c.stop);
        // The running picture, 11, wins over the one for a trigger that is on, 10; with neither it
        // is 9.
        EXPECT_EQ(scheduler.ShedulerAction->property("ImageIndex").toInt(), c.running ? 11 : c.start || c.stop ? 10 : 9);
    }
}

// Updating the hint has a side effect: it switches off a once start whose window is over. At 10
// seconds past the start is dropped from the text but its option stays on, since a tick could
// still fire it; at 21 seconds the option goes off.
TEST_F(Scheduler, ThePastOnceStartLeavesTheHintAndIsOffInMemoryOnly)
{
    options.UseStartShedule = true;
    options.SheduleMode = 0;
    options.SheduleStartTime = timeValue(QTime(10, 0));
    options.SheduleDate = dateValue(QDate(2026, 3, 2));
    options.UseStopShedule = true;
    options.SheduleStopTime = timeValue(QTime(18, 0));
    options.Save(false);

    // Inside its window the start is left to its check.
    clock.setNow(toDateTimeValue(march(2, QTime(10, 0, 10))));
    EXPECT_EQ(hint(), "Scheduler\nStop at 18:00:00");
    EXPECT_TRUE(options.UseStartShedule);

    clock.setNow(toDateTimeValue(march(2, QTime(10, 0, 21))));
    EXPECT_EQ(hint(), "Scheduler\nStop at 18:00:00");
    EXPECT_FALSE(options.UseStartShedule);
    // The settings keep "1", unlike after a start that fired, which saves the change.
    EXPECT_EQ(created.setting("UseStartShedule"), "1");
}

// Qt flips the mark of a checkable action when it is triggered. The command has to undo that,
// because the mark shows whether a trigger is on, and it changes here only at the next update.
TEST_F(Scheduler, TheCommandOpensTheSchedulerPageAndLeavesItsMarkToTheUpdate)
{
    options.UseStopShedule = true;
    scheduler.ShedulerAction->trigger();
    EXPECT_EQ(Pending, QStringList{"ShowOptionsDialog(13)"});
    EXPECT_FALSE(scheduler.ShedulerAction->isChecked());
    form.UpdateListCommands();
    EXPECT_TRUE(scheduler.ShedulerAction->isChecked());
}

// Completed downloads in the selection are ignored. The command is enabled when at least one
// download that can still run is left and those left agree, and it is checked when they are
// ticked; a mixed selection disables it.
TEST_F(Scheduler, TheScheduleCommandFollowsTheSelectionThatCanStillRun)
{
    TDownloadFileData &scheduled = addDownload(form);
    scheduled.Sheduled = 1;
    TDownloadFileData &alsoScheduled = addDownload(form, 1, StateError);
    alsoScheduled.Sheduled = 1;
    TDownloadFileData &unscheduled = addDownload(form);
    TDownloadFileData &completed = addDownload(form, 1, StateDownloaded);
    struct Case
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        bool checked, enabled;
    };
    const Case cases[] = {
        {"scheduled and unscheduled", {&scheduled, &unscheduled}, false, false},
        {"both scheduled", {&scheduled, &alsoScheduled}, true, true},
        {"unscheduled and completed", {&unscheduled, &completed}, false, true},
        {"completed only", {&completed}, false, false},
        {"nothing", {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        selectDownloads(form, c.selected);
        form.UpdateListCommands();
        EXPECT_EQ(scheduler.SheduleFileAction->isChecked(), c.checked);
        EXPECT_EQ(scheduler.SheduleFileAction->isEnabled(), c.enabled);
    }
}

// Calls the command's handler directly, so the toggling is tested apart from whether the action is
// enabled.
TEST_F(Scheduler, ScheduleTogglesTheRowsThatCanRunAndAsksForATimeTheFirstTime)
{
    TDownloadFileData &paused = addDownload(form);
    TDownloadFileData &failed = addDownload(form, 1, StateError);
    TDownloadFileData &completed = addDownload(form, 1, StateDownloaded);
    selectDownloads(form, {&paused, &failed, &completed});
    scheduler.SheduleFileActionExecute();
    EXPECT_EQ(paused.Sheduled, 1);
    EXPECT_EQ(failed.Sheduled, 1);
    EXPECT_EQ(completed.Sheduled, 0);
    EXPECT_EQ(Pending, QStringList{"ShowOptionsDialog(13)"});

    // Once the list holds scheduled downloads, or with a start time set, nobody is asked.
    Pending.clear();
    // The flag is set by hand to test it alone. The same selection is now ticked, so this call
    // takes the ticks off again.
    form.DownloadList->HasScheduled = true;
    scheduler.SheduleFileActionExecute();
    EXPECT_EQ(paused.Sheduled, 0);
    // With the flag cleared, the start option alone must keep the scheduler page from being
    // opened.
    form.DownloadList->HasScheduled = false;
    options.UseStartShedule = true;
    scheduler.SheduleFileActionExecute();
    EXPECT_EQ(paused.Sheduled, 1);
    EXPECT_TRUE(Pending.isEmpty());

    TDownloadFileData &trashed = addDownload(form, TReservedNodeID::Trash);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    selectDownloads(form, {&trashed});
    // Makes sure the trashed row is really selected; otherwise the disabled command could be due
    // to an empty selection.
    ASSERT_EQ(form.DownloadView->SelectedRowCount(), 1);
    form.UpdateListCommands();
    EXPECT_FALSE(scheduler.SheduleFileAction->isEnabled());
    // Even when called past the disabled action, the handler must leave a trashed download
    // unticked.
    scheduler.SheduleFileActionExecute();
    EXPECT_EQ(trashed.Sheduled, 0);
}


// Downloads queued by a start for all paused ones carry no Sheduled mark, so a stop that looked at
// the mark alone would leave them running.
TEST_F(Scheduler, TheStopTimeStopsWhatAStartOfAllPausedDownloadsQueued)
{
    TDownloadFileData &download = addDownload(form);
    options.UseSheduleForAllDownloads = true;
    startAndStopDailyAtTen();
    // Moved five minutes on from the helper's 10:00, so the tick that starts the download does not
    // stop it as well.
    options.SheduleStopTime = timeValue(QTime(10, 5));

    tickAt(march(2, QTime(10, 0, 1)));
    ASSERT_EQ(download.State, StateQueued);
    ASSERT_EQ(download.Sheduled, 0);
    download.State = StateDownloading; // the recording list's queue pass starts nothing itself
    tickAt(march(2, QTime(10, 5, 1)));
    EXPECT_EQ(download.State, StatePaused);
}

} // namespace
