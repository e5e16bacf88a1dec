/*
 * Drives the command that stops the downloads for a while and starts them again: by hand, by hot
 * key, at a set time or after twenty idle minutes. The fixture opens the main window over stored
 * settings, with fakes for the clock, the idle time and the dialogs. A test adds records, recounts
 * them, because the command goes by the counted active downloads, and triggers an action. It then
 * compares the remembered IDs, the stored settings, the caption and the StartByIDs calls that the
 * list recorded. The window's timer is blocked, so the fixture runs the ticks itself.
 */
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "ModalScript.h"
#include "fakes/FakeDialogPickers.h"
#include "fakes/FakeInputIdleTime.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"
#include "platform/HandOverFrame.h"

namespace {

const QString Notice = QStringLiteral("All downloads are stopped for a while. Press the same command again, or the "
                                      "Tarvelo hot key Shift+Ctrl+P, to start them again.");
const QString Unreadable = QStringLiteral("The time could not be read. Type a number of minutes, a time of day such "
                                          "as 18:30, or a date and time such as 2026-12-31 18:30.");

// The program's window over stored settings, with its ticks run by the test; the downloads run as external
// downloads that the fake downloader pauses, and the list records the restarts.
class TemporaryStop : public ::testing::Test
{
protected:
    // The lambda reads pickers while the window is being set up, so pickers has to be declared
    // ahead of created. The fixture keeps its share of the pointer for tests to set answers and
    // read the calls made.
    explicit TemporaryStop(const Settings &stored = {}) : created(stored, {}, false, nullptr, [this](TMainFormParts &parts) {
          parts.Pickers = pickers;
          parts.SystemTrayAvailable = [] { return true; };
      }),
          form(created.form()), list(*created.list), area(*form.TemporaryStop)
    {
        CoreState().TickCount = 1000;
        form.Timer->blockSignals(true);
        savedIntegration = AppContext().Integration;
        AppContext().Integration = &plugins;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    ~TemporaryStop() override
    {
        // The context outlives the fixture but plugins does not, so the pointer goes back before
        // the members are destroyed. The default locale is process-wide and is set back to C as
        // well.
        AppContext().Integration = savedIntegration;
        QLocale::setDefault(QLocale::c());
    }

    void tick()
    {
        clock.advanceMs(1000);
        form.TimerTimer();
    }
    // Sets the count one short of the wanted remainder and lets tick() take the last step: from
    // 1000, tickTo(60, 0) skips to 1019 and ticks at 1020. The clock moves by one second only,
    // however many counts are skipped.
    void tickTo(int every, int remainder)
    {
        while ((CoreState().TickCount + 1) % every != remainder)
            ++CoreState().TickCount;
        tick();
    }
    // The tick recounts the running downloads every fourth tick.
    void recount()
    {
        // The command reads these counts and not the records, so a test recounts after it has
        // changed a download's state.
        list.ResetCounters();
        tickTo(4, 0);
    }
    qint32 running()
    {
        TDownloadFileData &record = addDownload(form, 1, StateDownloading);
        record.extdid = QStringLiteral("job");
        record.extdstate = 1;
        return record.ID;
    }
    qint32 waiting() { return addDownload(form, 1, StateQueued).ID; }
    // Each ID is followed by a blank, the last one too: 3 and 4 give "3 4 ". The stop keeps its
    // lists in this form, so counting blanks counts downloads.
    static QString ids(std::initializer_list<qint32> values)
    {
        QString text;
        for (const qint32 id : values)
            text += QString::number(id) + u' ';
        return text;
    }
    QString caption() const { return TMainForm::ActionCaption(area.TemporaryStartStopAction); }
    // Calls add up until a test clears Duties. The list only records them, so a restarted download
    // is not running again and tests add new records for another stop.
    QStringList restarts() const { return list.Duties.filter(QStringLiteral("StartByIDs")); }
    // The text of the notice that waits for no answer, while it is open.
    static QString openNotice()
    {
        const TMessageForm *notice = visibleWindow<TMessageForm>();
        return notice ? notice->InfoLabel->text() : QString();
    }
    // Three downloading and two waiting downloads, stopped and counted again.
    void stopFive()
    {
        first = {running(), running(), running()};
        queued = {waiting(), waiting()};
        // Without this count the command would still see nothing active. After the stop a second
        // count is due, since the old figure stays until then.
        recount();
        area.TemporaryStartStopAction->trigger();
        recount();
        ASSERT_EQ(openNotice(), Notice);
    }
    // The fake idle time grows by a full minute while the clock moves by one second. The tick
    // lands on a multiple of 60, which is also a multiple of 4, so the downloads are recounted in
    // it as well.
    void minute()
    {
        idle.Idle.Milliseconds += 60000;
        tickTo(60, 0);
    }

    // Declaration order matters: these fakes exist before created builds the window and go after
    // it, and the references further down are taken from created.
    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(11, 0)))};
    FakeSystemFacilities system;
    FakeInputIdleTime idle;
    FakeIntegration plugins;
    IIntegrationServices *savedIntegration = nullptr;
    std::shared_ptr<FakeDialogPickers> pickers = std::make_shared<FakeDialogPickers>();
    CreatedForm created;
    TMainForm &form;
    RecordingList &list;
    TTemporaryStop &area;
    QList<qint32> first;
    QList<qint32> queued;
};

TEST_F(TemporaryStop, StopRemembersTheDownloadsAndRestartStartsTheRunningOnesBeforeTheWaitingOnes)
{
    ModalScript script;
    stopFive();
    const QString stopped = ids({first[0], first[1], first[2]});
    const QString waitingIDs = ids({queued[0], queued[1]});
    EXPECT_EQ(area.TemporaryStoppedIDs, stopped);
    EXPECT_EQ(area.TemporaryQueuedIDs, waitingIDs);
    // The lists are stored at the stop itself and not at exit, so a later run can still start
    // these downloads.
    EXPECT_EQ(created.setting(QStringLiteral("TemporaryStartStopDownloadingList")), stopped);
    EXPECT_EQ(created.setting(QStringLiteral("TemporaryStartStopQueueList")), waitingIDs);
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Start the stopped downloads again (5)"));
    EXPECT_TRUE(area.TemporaryStartStopAction->isEnabled());
    EXPECT_EQ(area.TemporaryStartStopAction->toolTip(), WithoutMnemonic(caption()));
    EXPECT_EQ(area.TemporaryStartStopAction->property("ImageIndex").toInt(), 49);

    area.TemporaryStartStopAction->trigger();
    // Two calls instead of one keep the order: the downloads that ran come first, those that only
    // waited after them.
    EXPECT_EQ(restarts(), QStringList({QStringLiteral("StartByIDs(%1, false, false)").arg(stopped),
                                       QStringLiteral("StartByIDs(%1, false, false)").arg(waitingIDs)}));
    EXPECT_TRUE(area.TemporaryStoppedIDs.isEmpty());
    EXPECT_TRUE(area.TemporaryQueuedIDs.isEmpty());
    EXPECT_TRUE(created.setting(QStringLiteral("TemporaryStartStopDownloadingList")).isEmpty());
    EXPECT_TRUE(created.setting(QStringLiteral("TemporaryStartStopQueueList")).isEmpty());

    // The notice comes with the first stop only.
    running();
    recount();
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Stop all for a while (1)"));
    EXPECT_EQ(area.TemporaryStartStopAction->property("ImageIndex").toInt(), 48);
    area.TemporaryStartStopAction->trigger();
    EXPECT_TRUE(openNotice().isEmpty());
}

// The notice says that the downloads are stopped: it goes when they start again, whichever way the stop ends.
TEST_F(TemporaryStop, TheNoticeClosesWhenTheStopEnds)
{
    THandOverFrame launcherAction;
    launcherAction.Message = NotifyMessageName;
    launcherAction.WParam = 320;
    const std::pair<const char *, std::function<void()>> endings[] = {
        {"the command again", [&] { area.TemporaryStartStopAction->trigger(); }},
        {"the menu's Now item", [&] { area.TemporaryStartStopActionMenu->trigger(); }},
        {"the launcher's action", [&] { form.DispatchHandOverFrame(launcherAction); }},
    };
    for (const auto &[name, endStop] : endings) {
        SCOPED_TRACE(name);
        // The notice normally comes with the first stop only. Clearing this setting brings it back
        // for each ending, which the assertion below needs.
        form.Settings->WriteSetting(QStringLiteral("TemporaryStartStopHotKeyInfo"), QString());
        const qint32 id = running();
        recount();
        area.TemporaryStartStopAction->trigger();
        ASSERT_EQ(openNotice(), Notice);
        recount();
        // Cleared so that value(0) is this round's restart and not one from an earlier ending.
        list.Duties.clear();
        endStop();
        EXPECT_EQ(restarts().value(0), QStringLiteral("StartByIDs(%1, false, false)").arg(ids({id})));
        EXPECT_TRUE(openNotice().isEmpty());
    }
}

TEST_F(TemporaryStop, ACommandWhileALaterDownloadRunsStopsAgainButTheTimerRestarts)
{
    ModalScript script;
    stopFive();
    const qint32 later = running();
    recount();
    list.Duties.clear();
    // A user's command with a download active is a new stop. It replaces both lists, so the five
    // stopped before are no longer remembered and are not started either.
    area.TemporaryStartStopAction->trigger();
    EXPECT_EQ(area.TemporaryStoppedIDs, ids({later}));
    EXPECT_TRUE(area.TemporaryQueuedIDs.isEmpty());
    EXPECT_TRUE(restarts().isEmpty());

    running();
    recount();
    // With the timer as caller the same situation restarts: a due time must not turn into another
    // stop because a download is active.
    area.TemporaryStartStopActionExecute(TStartStopCaller::Timer);
    EXPECT_EQ(restarts().value(0), QStringLiteral("StartByIDs(%1, false, false)").arg(ids({later})));
    EXPECT_TRUE(area.TemporaryStoppedIDs.isEmpty());
}

TEST_F(TemporaryStop, TheCommandIsDisabledWithNothingToStopOrWhileAStopAllIsPending)
{
    EXPECT_FALSE(area.TemporaryStartStopAction->isEnabled());
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Stop all for a while"));
    // Nothing active and nothing stopped: the command does nothing.
    area.TemporaryStartStopAction->activate(QAction::Trigger);
    // A disabled QAction ignores the trigger above, so the handler is also called directly to test
    // its own check.
    area.TemporaryStartStopActionExecute(TStartStopCaller::User);
    EXPECT_TRUE(area.TemporaryStoppedIDs.isEmpty());
    EXPECT_TRUE(restarts().isEmpty());

    running();
    recount();
    list.BulkStop = true;
    area.TemporaryStartStopActionUpdate();
    EXPECT_FALSE(area.TemporaryStartStopAction->isEnabled());
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Stop all for a while"));
}

TEST_F(TemporaryStop, AMinuteItemStopsAndRestartsAfterItsMinutesAndExcludesTheAutoItem)
{
    ModalScript script;
    running();
    running();
    recount();
    area.AutoTemporaryStartStopMenu->trigger();
    ASSERT_TRUE(area.AutoTemporaryStartStopMenu->isChecked());
    EXPECT_EQ(created.setting(QStringLiteral("AutoTemporaryStartStop")), QStringLiteral("1"));
    // Checking the Auto item stopped the running downloads already.
    ASSERT_EQ(area.TemporaryStoppedIDs.count(u' '), 2);
    recount();
    EXPECT_EQ(WithoutMnemonic(caption()),
              QStringLiteral("Start the stopped downloads again (2) when I come back"));

    QAction *thirty = area.MinuteItems[3];
    EXPECT_EQ(thirty->text(), QStringLiteral("30 minutes"));
    thirty->trigger();
    // TDateTime counts in days, so 30 minutes are 30/1440. The clock has stood still since the
    // trigger, which makes both results equal. Two recounts have taken it to 11:00:02, hence 11:30
    // in the caption.
    const TDateTime expected = clock.Now() + 30.0 / 1440;
    EXPECT_DOUBLE_EQ(area.TemporaryRestartTime, expected);
    EXPECT_EQ(created.setting(QStringLiteral("DateTimeForStart_TemporaryStartStopDownloads")),
              formatDoubleFixed(expected));
    // A restart time and the Auto item exclude each other: a minute item unchecks Auto, and
    // checking Auto below sets the time back to 0.
    EXPECT_FALSE(area.AutoTemporaryStartStopMenu->isChecked());
    EXPECT_EQ(created.setting(QStringLiteral("AutoTemporaryStartStop")), QStringLiteral("0"));
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Start the stopped downloads again (2) 11:30"));

    area.AutoTemporaryStartStopMenu->trigger();
    EXPECT_EQ(area.TemporaryRestartTime, 0);
    EXPECT_EQ(created.setting(QStringLiteral("DateTimeForStart_TemporaryStartStopDownloads")), QStringLiteral("0"));
}

TEST_F(TemporaryStop, ThirtyMinutesWithDownloadsRunningStopsThemAndSetsTheTime)
{
    ModalScript script;
    const qint32 id = running();
    recount();
    area.MinuteItems[3]->trigger();
    EXPECT_EQ(area.TemporaryStoppedIDs, ids({id}));
    EXPECT_DOUBLE_EQ(area.TemporaryRestartTime, clock.Now() + 30.0 / 1440);
}

TEST_F(TemporaryStop, AStopBeforeTheNextCountKeepsTheRememberedDownloads)
{
    ModalScript script;
    const qint32 id = running();
    recount();
    area.TemporaryStartStopAction->trigger();
    // The count of active downloads still says one until the tick counts again.
    area.AutoTemporaryStartStopMenu->trigger();
    // The download is paused by now but the count is stale, so this could pass for a new stop that
    // finds nothing running. The remembered ID must not be replaced by an empty list.
    area.MinuteItems[0]->trigger();
    EXPECT_EQ(area.TemporaryStoppedIDs, ids({id}));
    EXPECT_EQ(created.setting(QStringLiteral("TemporaryStartStopDownloadingList")), ids({id}));
}

TEST_F(TemporaryStop, ATypedNumberOfMinutesRestartsThenAndBecomesTheLastTimeItem)
{
    ModalScript script;
    stopFive();
    pickers->InputAnswers = {QStringLiteral("5")};
    area.UserTimeDialog_TemporaryStartStopMenu->trigger();
    EXPECT_TRUE(pickers->Calls.value(0).startsWith(QStringLiteral("InputQuery(Start the downloads again, ")));
    EXPECT_EQ(created.setting(QStringLiteral("UsrDateTimeForStart_TemporaryStartStopDownloads")), QStringLiteral("5"));
    emit area.TimeTemporaryStartStopMenu->aboutToShow();
    EXPECT_TRUE(area.LastUserTime_TemporaryStartStopMenu->isVisible());
    EXPECT_EQ(WithoutMnemonic(area.LastUserTime_TemporaryStartStopMenu->text()), QStringLiteral("5 minutes"));

    const TDateTime restartAt = area.TemporaryRestartTime;
    // Five minutes take about 300 passes, as each moves the clock by one second. The restart time
    // is checked on counts with remainder 1 of 10. The limit of one more minute ends the loop if
    // no restart comes.
    while (restarts().isEmpty() && clock.Now() < restartAt + 1.0 / 1440)
        tickTo(10, 1);
    ASSERT_EQ(restarts().size(), 2);
    // Restarted at the first time check after five minutes.
    EXPECT_GT(clock.Now(), restartAt);
    EXPECT_LT(clock.Now(), restartAt + 11.0 / 86400);
    EXPECT_EQ(area.TemporaryRestartTime, 0);

    // The Last Time item takes the stored text without asking.
    running();
    recount();
    const qsizetype asked = pickers->Calls.size();
    area.LastUserTime_TemporaryStartStopMenu->trigger();
    EXPECT_EQ(pickers->Calls.size(), asked);
    EXPECT_DOUBLE_EQ(area.TemporaryRestartTime, clock.Now() + 5.0 / 1440);
    EXPECT_FALSE(area.TemporaryStoppedIDs.isEmpty());
}

TEST_F(TemporaryStop, ATypedTimeOfDayAlreadyPastMeansTomorrowAndUnreadableOrCancelledTextsChangeNothing)
{
    ModalScript script;
    stopFive();
    pickers->InputAnswers = {QStringLiteral("10:30")};
    area.UserTimeDialog_TemporaryStartStopMenu->trigger();
    // The clock stands shortly after 11:00 on the 14th, so 10:30 has passed and means the 15th.
    // That is less than a day ahead, so the caption shows the time alone.
    EXPECT_DOUBLE_EQ(area.TemporaryRestartTime, toDateTimeValue(QDateTime(QDate(2026, 3, 15), QTime(10, 30))));
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Start the stopped downloads again (5) 10:30"));

    const TDateTime before = area.TemporaryRestartTime;
    // An unreadable text, a cancelled dialog and an empty text: none of them may disturb the
    // restart time, the last good text or the stopped downloads.
    for (const std::optional<QString> &answer : {std::optional<QString>(QStringLiteral("xyz")),
                                                 std::optional<QString>(), std::optional<QString>(QString())}) {
        pickers->InputAnswers = {answer};
        area.UserTimeDialog_TemporaryStartStopMenu->trigger();
        EXPECT_EQ(area.TemporaryRestartTime, before);
        EXPECT_EQ(created.setting(QStringLiteral("UsrDateTimeForStart_TemporaryStartStopDownloads")),
                  QStringLiteral("10:30"));
        EXPECT_EQ(area.TemporaryStoppedIDs.count(u' '), 3);
    }
    EXPECT_EQ(script.Boxes, QStringList{Unreadable});
    emit area.TimeTemporaryStartStopMenu->aboutToShow();
    EXPECT_EQ(WithoutMnemonic(area.LastUserTime_TemporaryStartStopMenu->text()), QStringLiteral("10:30"));

    // More than a day ahead the caption carries the date.
    pickers->InputAnswers = {QStringLiteral("2026-03-20 08:15")};
    area.UserTimeDialog_TemporaryStartStopMenu->trigger();
    EXPECT_EQ(WithoutMnemonic(caption()),
              QStringLiteral("Start the stopped downloads again (5) 08:15 20.03.2026"));
}

TEST_F(TemporaryStop, TwentyStillMinutesWithTheAutoItemRestartWhateverTheDesktopKnowsOfInput)
{
    // With known false the desktop cannot tell the idle time. The resting pointer is then the sign
    // that the user is away, and the count must come out the same.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        ModalScript script;
        if (area.TemporaryStoppedIDs.isEmpty()) {
            running();
            recount();
        }
        list.Duties.clear();
        // The user reaches for the Auto item.
        idle.Cursor += QPoint(5, 5);
        idle.Idle = {known, 0};
        area.AutoTemporaryStartStopMenu->trigger();
        ASSERT_FALSE(area.TemporaryStoppedIDs.isEmpty());
        minute(); // the first check takes the pointer's place
        for (int i = 0; i < 19; ++i)
            minute();
        EXPECT_EQ(area.IdleMinutes, 19);
        EXPECT_TRUE(restarts().isEmpty());
        minute();
        // Nothing was waiting here, yet there are two calls: the second goes out for the empty
        // waiting list as well.
        EXPECT_EQ(restarts().size(), 2);
        EXPECT_FALSE(area.AutoTemporaryStartStopMenu->isChecked());
        EXPECT_TRUE(area.TemporaryStoppedIDs.isEmpty());
    }
}

TEST_F(TemporaryStop, AMoveOrInputStartsTheIdleCountAgain)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeInputIdleTime &)> interrupt;
    };
    // In the key case eleven minutes have raised the idle time to 660000 ms. It is set to 2000,
    // and the next minute() adds 60000 before its check, which therefore sees 62000. That is still
    // more than a minute, so the drop from the last value is what shows the key press.
    const Case cases[] = {
        {"the pointer moved", [](FakeInputIdleTime &fake) { fake.Cursor += QPoint(1, 0); }},
        {"a key was pressed", [](FakeInputIdleTime &fake) { fake.Idle.Milliseconds = 2000; }},
    };
    ModalScript script;
    running();
    recount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        idle.Idle = {true, 0};
        area.AutoTemporaryStartStopMenu->setChecked(false);
        area.AutoTemporaryStartStopMenu->trigger();
        list.Duties.clear();
        for (int i = 0; i < 11; ++i)
            minute();
        c.interrupt(idle);
        minute();
        EXPECT_EQ(area.IdleMinutes, 0);
        for (int i = 0; i < 19; ++i)
            minute();
        EXPECT_TRUE(restarts().isEmpty());
        minute();
        EXPECT_EQ(restarts().size(), 2);
        running();
        recount();
        area.TemporaryStartStopAction->trigger();
    }
}

TEST_F(TemporaryStop, TheHotKeyStopsAndRestarts)
{
    ModalScript script;
    const qint32 id = running();
    recount();
    form.WMHotKey(2);
    EXPECT_EQ(area.TemporaryStoppedIDs, ids({id}));
    recount();
    form.WMHotKey(2);
    EXPECT_EQ(restarts().value(0), QStringLiteral("StartByIDs(%1, false, false)").arg(ids({id})));
}

TEST_F(TemporaryStop, TheTrayMenuOpeningCopiesTheCommandToItsSubmenu)
{
    ModalScript script;
    form.Tray->ActivateTrayIcon();
    ASSERT_TRUE(form.Tray->TrayIconPopupMenu);
    // The submenu's own action stands in both menus, while the plain command is not in the Action
    // menu. Its caption and enabled state therefore have to be copied to this entry.
    QAction *entry = area.TemporaryStartStopMenu->menuAction();
    EXPECT_TRUE(form.Tray->TrayIconPopupMenu->actions().contains(entry));
    EXPECT_TRUE(form.MainMenu->ActionMenu->actions().contains(entry));
    EXPECT_FALSE(form.MainMenu->ActionMenu->actions().contains(area.TemporaryStartStopAction));

    running();
    recount();
    emit form.Tray->TrayIconPopupMenu->aboutToShow();
    EXPECT_EQ(WithoutMnemonic(entry->text()), QStringLiteral("Stop all for a while (1)"));
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_EQ(WithoutMnemonic(area.AutoTemporaryStartStopMenu->text()),
              QStringLiteral("Stop now and start again when I come back"));

    list.BulkStop = true;
    emit form.Tray->TrayIconPopupMenu->aboutToShow();
    EXPECT_EQ(WithoutMnemonic(entry->text()), QStringLiteral("Stop all for a while"));
    EXPECT_FALSE(entry->isEnabled());
}

// A stop, a restart time and the Auto item stored by an earlier run of the program.
class TemporaryStopRestored : public TemporaryStop
{
protected:
    // The settings go through the base constructor, so they are in place before the window reads
    // them. The restart time lies an hour after the fake clock's start and is not yet due.
    TemporaryStopRestored()
        : TemporaryStop(Settings{{"TemporaryStartStopDownloadingList", "3 4 9 "},
                                 {"TemporaryStartStopQueueList", "5 7 "},
                                 {"DateTimeForStart_TemporaryStartStopDownloads",
                                  formatDoubleFixed(toDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(12, 0))))},
                                 {"AutoTemporaryStartStop", "1"}})
    {
    }
};

TEST_F(TemporaryStopRestored, TheStoppedIDsTheRestartTimeAndTheAutoItemComeBack)
{
    EXPECT_EQ(area.TemporaryStoppedIDs, QStringLiteral("3 4 9 "));
    EXPECT_EQ(area.TemporaryQueuedIDs, QStringLiteral("5 7 "));
    EXPECT_DOUBLE_EQ(area.TemporaryRestartTime, toDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(12, 0))));
    EXPECT_TRUE(area.AutoTemporaryStartStopMenu->isChecked());
    // No download is added here, so the five come from the stored texts, three IDs and two. The
    // set time is shown although the Auto item is checked as well.
    EXPECT_EQ(WithoutMnemonic(caption()), QStringLiteral("Start the stopped downloads again (5) 12:00"));
    EXPECT_TRUE(area.TemporaryStartStopAction->isEnabled());
}

} // namespace
