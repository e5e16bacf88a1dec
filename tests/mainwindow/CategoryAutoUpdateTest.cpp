/*
 * Tests the automatic update of categories: the rule that decides whether a schedule is due, the
 * walk that queues the downloads of due categories, the connection trigger, the tree menu's switch
 * and the row remembered for a category. The fixture builds a main window on a fake clock and a
 * fake system and silences the window's own timer, so time moves when a test advances the clock. A
 * test adds categories, runs the update directly or through main ticks, and reads the outcome from
 * the download states and the schedule's stamp.
 */
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "mainwindow/CategoryAutoUpdate.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainTick.h"

namespace {

constexpr int ByTime = TMainTick::CategoryUpdateByTime;
constexpr int AtStart = TMainTick::CategoryUpdateAtStart;
constexpr int ConnectionBack = TMainTick::CategoryUpdateConnectionBack;

// Monday, 2 March 2026, at the time given.
TDateTime monday(int hour, int minute, int second = 0)
{
    // A TDateTime counts days with the time of day as the fraction, so subtracting 1 gives the
    // same time yesterday, and taking off the floor leaves the bare time: 10:00 becomes 10/24,
    // about 0.417.
    return toDateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second)));
}

// The last stamp is a full date and time, while time is just the day's fraction and period is in
// minutes. Tests pass a stamp of 0 for a category that has not run yet. Day digits count from
// Sunday as 1 to Saturday as 7.
TNodeSheduleData schedule(quint8 type, quint8 trigger, TDateTime last, TDateTime time = 0, qint32 period = 0,
                          const QString &days = QStringLiteral("1234567"))
{
    TNodeSheduleData data;
    data.SType = type;
    data.SActionType = trigger;
    data.SLastUpdateTime = last;
    data.STime = time;
    data.SPeriod = period;
    data.SDaysOfWeek = days;
    return data;
}

// A list whose queue pass fails, as a broken list would.
class FailingQueueList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override { throw std::runtime_error("queue pass failed"); }
};

// The program's window on a fake Monday noon, with auto-update categories the test adds, each holding
// one paused download.
class CategoryAutoUpdate : public ::testing::Test
{
protected:
    CategoryAutoUpdate()
    {
        // The tick count lives in this shared state, so it is reset to keep the absolute counts
        // given to tickTo valid whatever test ran before.
        CoreState() = TCoreState();
        form().Timer->blockSignals(true);
        savedIntegration = AppContext().Integration;
        AppContext().Integration = &plugins;
    }
    // This body runs before the members are destroyed, so the shared context stops pointing at
    // plugins while that object still exists.
    ~CategoryAutoUpdate() override { AppContext().Integration = savedIntegration; }

    TMainForm &form() { return created.form(); }
    TMyNode &addCategory(const TNodeSheduleData &data)
    {
        TMyNode *node = form().Categories()->AddNode(-1, TReservedNodeID::AutoUpdateRoot, 2,
                                                     QStringLiteral("Feed %1").arg(form().Categories()->NextID),
                                                     QStringLiteral("/tmp/feeds/"), QString(), 0, 0,
                                                     std::make_unique<TNodeSheduleData>(data));
        EXPECT_TRUE(node);
        // The map does not own these records, so a test must not remove a download it still asks
        // about.
        downloads[node->ID] = &addDownload(form(), node->ID, StatePaused);
        return *node;
    }
    bool queued(const TMyNode &node) const { return downloads.at(node.ID)->State == StateQueued; }
    void pauseAll()
    {
        for (auto &[id, record] : downloads)
            record->State = StatePaused;
    }
    // The argument is an absolute tick count: tickTo(60) after tickTo(10) runs 50 more ticks. The
    // loop relies on the timer handler to raise the count.
    void tickTo(qint64 last)
    {
        while (CoreState().TickCount < last) {
            clock.advanceMs(1000);
            form().TimerTimer();
        }
    }

    // Members are built in this order, so the fake clock and system are in place before the window
    // is created and outlive it.
    FakeClock clock{monday(12, 0)};
    FakeSystemFacilities system;
    CreatedForm created;
    FakeIntegration plugins;
    IIntegrationServices *savedIntegration = nullptr;
    std::map<qint32, TDownloadFileData *> downloads;
};

} // namespace

TEST(CategoryUpdateDue, ByTypeTriggerAndTime)
{
    const TDateTime yesterdayTen = monday(10, 0) - 1;
    const TDateTime ten = monday(10, 0) - std::floor(monday(10, 0));
    // The time trigger is held back by the time of day, a run already made today or the period;
    // the other triggers skip those limits but still respect the weekday. With a stamp of 11:30
    // and a period of 60 minutes the next run falls at 12:30, so 12:29 is too early and 12:31 is
    // due. A daily schedule for 10:00 that ran at 8:00 is due again at 8:01 on the start trigger.
    struct Case
    {
        const char *what;
        TNodeSheduleData data;
        int trigger;
        TDateTime now;
        bool due;
        bool onlyNotExaminedToday;
    } cases[] = {
        {"daily before its time", schedule(1, ByTime, yesterdayTen, ten), ByTime, monday(9, 59), false, true},
        {"daily after its time", schedule(1, ByTime, yesterdayTen, ten), ByTime, monday(10, 1), true, true},
        {"daily already run today", schedule(1, ByTime, monday(10, 1), ten), ByTime, monday(23, 0), false, true},
        {"daily missed for days", schedule(1, ByTime, yesterdayTen - 5, ten), ByTime, monday(10, 0, 1), true, true},
        {"daily on another trigger", schedule(1, AtStart, monday(8, 0), ten), AtStart, monday(8, 1), true, true},
        {"week day not today", schedule(2, AtStart, 0, ten, 0, "17"), AtStart, monday(12, 0), false, false},
        {"week day today (2 is Monday)", schedule(2, AtStart, 0, ten, 0, "2"), AtStart, monday(12, 0), true, true},
        {"always within its period", schedule(0, ByTime, monday(11, 30), 0, 60), ByTime, monday(12, 29), false, false},
        {"always past its period", schedule(0, ByTime, monday(11, 30), 0, 60), ByTime, monday(12, 31), true, false},
        {"always on another trigger", schedule(0, ConnectionBack, monday(11, 59), 0, 60), ConnectionBack,
         monday(12, 0), true, false},
        {"an unknown type", schedule(3, ByTime, 0), ByTime, monday(12, 0), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCategoryUpdateDue due = CategoryUpdateDue(c.data, c.trigger, c.now);
        EXPECT_EQ(due.Due, c.due);
        if (c.due) {
            EXPECT_EQ(due.OnlyNotExaminedToday, c.onlyNotExaminedToday);
        }
    }
}

TEST_F(CategoryAutoUpdate, ADailyCategoryRunsOnceADayAndAnAlwaysOneOnceAPeriod)
{
    TMyNode &daily = addCategory(schedule(1, ByTime, monday(10, 0) - 1, monday(13, 0) - std::floor(monday(13, 0))));
    TMyNode &hourly = addCategory(schedule(0, ByTime, monday(10, 0), 0, 60));
    QList<TDateTime> hourlyRuns;
    QList<TDateTime> dailyRuns;
    // The main timer checks every 20 seconds; three hours of checks.
    for (int check = 0; check < 3 * 180; ++check) {
        RunCategoryAutoUpdate(*form().Categories(), *form().DownloadList, ByTime, clock.Now());
        if (queued(hourly))
            hourlyRuns.append(clock.Now());
        if (queued(daily))
            dailyRuns.append(clock.Now());
        // Pausing after each check makes a queued state mean that this very check queued it;
        // otherwise one run would be counted again at the next check.
        pauseAll();
        clock.advanceMs(20000);
    }
    ASSERT_EQ(dailyRuns.size(), 1);
    // The check at exactly 13:00:00 must not run it yet, which leaves the one at 13:00:20.
    EXPECT_GT(dailyRuns[0], monday(13, 0));
    EXPECT_LT(dailyRuns[0], monday(13, 0, 21));
    // The hourly category last ran at 10:00, so it runs at the first check, at 12:00. The next
    // runs come about an hour apart, near 13:00 and 14:00, and a fourth would fall after the last
    // check at 14:59:40.
    ASSERT_EQ(hourlyRuns.size(), 3);
    for (qsizetype run = 1; run < hourlyRuns.size(); ++run)
        EXPECT_GE(hourlyRuns[run] - hourlyRuns[run - 1], 1.0 / 24);
    EXPECT_DOUBLE_EQ(hourly.Schedule->SLastUpdateTime, hourlyRuns.back());

    // The stamp travels in the category file, so a restart does not run the day's update again.
    ASSERT_TRUE(form().Categories()->SaveToFile());
    TMyNodeList reloaded(form().Categories()->FileName, QString(), QString());
    EXPECT_DOUBLE_EQ(reloaded.FindNode(daily.ID)->Schedule->SLastUpdateTime, dailyRuns[0]);
}

TEST_F(CategoryAutoUpdate, ASkippedOrInactiveCategoryLeavesTheOthersExamined)
{
    // The clock stands on a Monday, so day 7 is not today. This category and the next two are
    // added before the due one, to show that passing over a category does not end the walk.
    TMyNode &saturdays = addCategory(schedule(2, AtStart, 0, 0, 0, "7"));
    TMyNode &inactive = addCategory(schedule(0, AtStart, 0));
    inactive.Schedule->SActive = 0;
    TMyNode &otherTrigger = addCategory(schedule(0, ConnectionBack, 0));
    TMyNode &due = addCategory(schedule(0, AtStart, 0));
    RunCategoryAutoUpdate(*form().Categories(), *form().DownloadList, AtStart, clock.Now());
    EXPECT_FALSE(queued(saturdays));
    EXPECT_FALSE(queued(inactive));
    EXPECT_FALSE(queued(otherTrigger));
    EXPECT_TRUE(queued(due));
    EXPECT_DOUBLE_EQ(due.Schedule->SLastUpdateTime, clock.Now());
    EXPECT_DOUBLE_EQ(saturdays.Schedule->SLastUpdateTime, 0);
}

TEST_F(CategoryAutoUpdate, AFailingQueuePassLeavesTheWalkGoing)
{
    TMyNode &first = addCategory(schedule(0, AtStart, 0));
    TMyNode &second = addCategory(schedule(0, AtStart, 0));
    FailingQueueList failing(form().ProgrammOptions.get());
    // A path of its own keeps this list apart from the file of the form's list.
    failing.ListPath = form().DownloadList->ListPath + ".failing";
    for (auto &[id, record] : downloads) {
        // The copies carry the same IDs and categories as the form's records, so the walk finds
        // downloads to queue in the failing list.
        auto copy = std::make_unique<TDownloadFileData>(0, &failing, form().ProgrammOptions.get(), false);
        copy->ID = record->ID;
        copy->NodeID = id;
        copy->State = StatePaused;
        failing.Items.push_back(std::move(copy));
    }
    failing.ItemsChanged();
    RunCategoryAutoUpdate(*form().Categories(), failing, AtStart, clock.Now());
    // Downloads are queued before the queue pass and the stamp is set after it. The second
    // category is reached although the pass failed for the first, and both stamps stay 0, so
    // neither update counts as done.
    EXPECT_EQ(failing.FindByID(downloads.at(second.ID)->ID)->State, StateQueued);
    EXPECT_DOUBLE_EQ(first.Schedule->SLastUpdateTime, 0);
    EXPECT_DOUBLE_EQ(second.Schedule->SLastUpdateTime, 0);
}

TEST_F(CategoryAutoUpdate, AReturningConnectionRunsItsCategoriesUnlessTheMarkWasCleared)
{
    TMyNode &online = addCategory(schedule(0, ConnectionBack, 0));
    system.DefaultRoute = true;
    tickTo(10);
    EXPECT_TRUE(queued(online)) << "the first good test after the start";
    pauseAll();
    tickTo(60);
    EXPECT_FALSE(queued(online)) << "the connection stayed";
    system.DefaultRoute = false;
    // A failed connection test has to fall within these ten ticks, or the route's return would
    // look like a connection that stayed.
    tickTo(70);
    system.DefaultRoute = true;
    tickTo(130);
    EXPECT_TRUE(queued(online)) << "back after a failed test";
    pauseAll();
    system.DefaultRoute = false;
    tickTo(190);
    // An after-completion action or the stop-all command clears the mark.
    form().ConnectionWasDown = false;
    system.DefaultRoute = true;
    tickTo(250);
    EXPECT_FALSE(queued(online));
}

TEST_F(CategoryAutoUpdate, TheTreeMenuSwitchesAnAutoUpdateCategoryAndSavesIt)
{
    TMyNode &feed = addCategory(schedule(1, ByTime, 0));
    TCategoryTreeView &tree = *form().CategoryView;
    QAction *action = form().AutoUpdate->ActiveAutoUpdateAction;
    EXPECT_EQ(action->text(), QStringLiteral("Update automatically"));
    EXPECT_TRUE(tree.TreeViewPopupMenu->actions().contains(action));
    tree.RebuildCategoryTree(TReservedNodeID::DefaultCategory);
    // The action is brought up to date when the menu is about to show, so the signal is emitted by
    // hand and no popup has to open.
    emit tree.TreeViewPopupMenu->aboutToShow();
    EXPECT_FALSE(action->isVisible());
    tree.RebuildCategoryTree(feed.ID);
    emit tree.TreeViewPopupMenu->aboutToShow();
    EXPECT_TRUE(action->isVisible());
    EXPECT_TRUE(action->isChecked());
    // With the old file gone, the feed can be found in the reloaded list only if the trigger wrote
    // the file anew.
    QFile::remove(form().Categories()->FileName);
    action->trigger();
    EXPECT_EQ(feed.Schedule->SActive, 0);
    EXPECT_EQ(tree.ShowingCategoryID(), feed.ID);
    TMyNodeList reloaded(form().Categories()->FileName, QString(), QString());
    ASSERT_TRUE(reloaded.FindNode(feed.ID));
    EXPECT_EQ(reloaded.FindNode(feed.ID)->Schedule->SActive, 0);
}

TEST_F(CategoryAutoUpdate, ACategoryShownAgainSelectsTheRowItWasLeftOn)
{
    constexpr qint32 Programs = 21;
    for (int row = 0; row < 80; ++row)
        addDownload(form(), Programs, StatePaused);
    form().resize(800, 600);
    form().show();
    TCategoryTreeView &tree = *form().CategoryView;
    tree.RebuildCategoryTree(Programs);
    TDownloadListView &view = *form().DownloadView;
    ASSERT_EQ(view.DownloadRows->rowCount(), 80);
    selectRows(form(), {7});
    // Leaving a category stores its selected row in the node, and showing the category again
    // selects that row.
    tree.SelectCategoryNode(TReservedNodeID::DefaultCategory);
    const TMyNode *programs = form().Categories()->FindNode(Programs);
    EXPECT_EQ(programs->SelectedIndex, 7);
    EXPECT_GE(programs->TopIndex, 7);
    tree.SelectCategoryNode(Programs);
    EXPECT_EQ(selectedRows(form()), QList<int>{7});
}
