/*
 * Drives the main window's automatic commands by hand-run ticks: what happens once all downloads
 * are done, and when paused downloads are started by a set time or a returning connection. The
 * fixture builds a window with a fixed clock and recording fakes, silences the real timer, and
 * lets each test set options, run ticks and then look at the countdown box, the stored settings
 * and the questions asked. Global state is shared through CoreState() and AppContext(), so the
 * fixture resets or restores it around each test. The last two tests build their own windows
 * because they need a tray or a restart.
 */
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <stdexcept>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "ModalScript.h"
#include "dialogs/MessageF.h"
#include "fakes/FakeDialogPickers.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/WindowCommands.h"

namespace {

// A list whose start of all paused downloads notes whether it ran as an automatic start, and may fail.
class StartAllList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // The base method is not called, so paused downloads stay paused after a start. That is why a
    // later check in the same test can find them and ask again.
    void QueueAll(bool, bool) override
    {
        // Noted before the throw, so a failing start still leaves its entry. StartAllRunning is
        // read while the start runs, because the caller has switched it off again by the time a
        // test can look.
        AutomaticStarts.append(CoreState().StartAllRunning);
        if (Throws)
            throw std::runtime_error("start failed");
    }
    QList<bool> AutomaticStarts;
    bool Throws = false;
};

// The program's window whose ticks the test runs itself; the plug-ins, the system, the input box and
// the commands not built yet are fakes that record.
class AutoActions : public ::testing::Test
{
protected:
    // The callback captures this before the fixture is complete. It may therefore use pickers,
    // Pending and list, which are declared ahead of created, but not form, options or area, which
    // are bound after it.
    AutoActions()
        : created(Settings{}, QStringList{}, false, nullptr,
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                      parts.Pickers = pickers;
                      parts.NewDownloadList = [this](TProgrammOptions *options) {
                          auto made = std::make_unique<StartAllList>(options);
                          list = made.get();
                          return made;
                      };
                  }),
          form(created.form()), options(*form.ProgrammOptions), area(*form.AutoActions)
    {
        // Global and shared by all tests in the process, so what an earlier test or the building
        // of the form left behind is dropped here.
        CoreState() = TCoreState();
        // Past the first tick's duties.
        CoreState().TickCount = 1000;
        // Blocking the signals keeps the timer silent even if the form starts it again, so a tick
        // happens just where a test asks for one and the tick numbers stay predictable.
        form.Timer->blockSignals(true);
        savedIntegration = AppContext().Integration;
        AppContext().Integration = &plugins;
        // Captions such as "15 Mar 2026 14:00:00" contain a month name, so the language must not
        // depend on the machine running the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    // A test may end with a box still counting. It is stopped and hidden first, and the global
    // pointer to plugins is put back here because plugins is destroyed as soon as this body ends,
    // before the form is.
    ~AutoActions() override
    {
        if (form.CountdownBox) {
            form.CountdownBox->Timer->stop();
            form.CountdownBox->hide();
        }
        AppContext().Integration = savedIntegration;
        QLocale::setDefault(QLocale::c());
    }

    void tick()
    {
        // The clock moves by one second with each tick that is run, as it would with a real
        // one-second timer.
        clock.advanceMs(1000);
        form.TimerTimer();
    }
    // Ticks on to the next tick whose number leaves remainder after division by every.
    void tickTo(int every, int remainder)
    {
        // The numbers in between are skipped, not run: their duties do not happen and the clock
        // does not move for them. From 1000, tickTo(30, 10) raises the count to 1029 and then runs
        // tick 1030, while tickTo(10, 1) runs 1001 at once.
        while ((CoreState().TickCount + 1) % every != remainder)
            ++CoreState().TickCount;
        tick();
    }
    TDownloadFileData &addPaused() { return addDownload(form, 1, StatePaused); }
    // A download that counts as running, as an external download reported running does; the tick
    // recounts the running downloads every fourth tick.
    void addRunning()
    {
        TDownloadFileData &record = addDownload(form, 1, StateDownloading);
        record.extdid = QStringLiteral("job");
        record.extdstate = 1;
        // The tick that follows is a full one, so a test counting checks must reckon with it.
        list->ResetCounters();
        tickTo(4, 0);
    }
    QString countdownText() const { return form.CountdownBox ? form.CountdownBox->InfoLabel->text() : QString(); }

    // Planned times and captions in the tests are worked out from this moment, 15:30:20 on 14
    // March 2026.
    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(15, 30, 20)))};
    FakeSystemFacilities system;
    std::shared_ptr<FakeDialogPickers> pickers = std::make_shared<FakeDialogPickers>();
    QStringList Pending;
    // Owned by the form; this is a plain pointer for the tests. It must stay declared before
    // created, since its nullptr initialiser would otherwise run after the callback and wipe the
    // pointer.
    StartAllList *list = nullptr;
    CreatedForm created;
    TMainForm &form;
    TProgrammOptions &options;
    TAutoActions &area;
    FakeIntegration plugins;
    // What AppContext() held before the test; the destructor puts it back.
    IIntegrationServices *savedIntegration = nullptr;
};

// Sets the pending fields directly and calls ShowPendingCountdown, so the choice of box is tested
// without the detector. A shut-down mode is looked at before hanging up, and hanging up before
// quitting.
TEST_F(AutoActions, EachPendingActionGetsItsCountdownBox)
{
    struct Case
    {
        const char *name;
        int mode;
        bool hangUp;
        bool quit;
        bool fromScheduler;
        // The two quit options belong to different origins: a hang-up from the scheduler looks at
        // sheduledQuit, one from the detector at autoQuit. The rows set the option that does not
        // apply as well, to show it is ignored.
        bool sheduledQuit;
        bool autoQuit;
        const char *caption;
        const char *text;
        int seconds;
        int action;
    };
    // The first two rows share mode 2 and differ in fromScheduler: the scheduler's one shuts down
    // after 10 seconds, the other hibernates after 55. The two hang-up rows without the scheduler
    // show the same text, so the action is what tells them apart.
    const Case cases[] = {
        {"the scheduler's shut-down", 2, false, false, true, false, false, "All downloads are done",
         "The scheduled downloads are stopped. The computer will shut down.", 10, CountdownShutDown},
        {"hibernation", 2, false, false, false, false, false, "All downloads are done",
         "All downloads are done. The computer will hibernate.", 55, CountdownHibernate},
        {"stand-by", 3, false, false, false, false, false, "All downloads are done",
         "All downloads are done. The computer will be put on stand-by.", 55, CountdownStandBy},
        {"shut-down", 1, false, false, false, false, false, "All downloads are done",
         "All downloads are done. The computer will shut down.", 55, CountdownShutDown},
        {"the scheduler's hang-up and exit", 0, true, false, true, true, false, "All downloads are done",
         "The scheduled downloads are stopped. The connection will be hung up and the program will exit.", 10,
         CountdownHangUpAndExit},
        {"the scheduler's hang-up", 0, true, false, true, false, true, "All downloads are done",
         "The scheduled downloads are stopped. The connection will be hung up.", 10, CountdownHangUp},
        {"hang-up with quitting on", 0, true, false, false, true, true, "All downloads are done",
         "All downloads are done. The connection will be hung up.", 55, CountdownHangUpAndExit},
        {"hang-up alone", 0, true, false, false, true, false, "All downloads are done",
         "All downloads are done. The connection will be hung up.", 55, CountdownHangUp},
        {"the scheduler's exit", 0, false, true, true, false, false, "Exit Tarvelo",
         "The scheduled downloads are stopped. Tarvelo will exit.", 10, CountdownExit},
        {"exit", 0, false, true, false, false, false, "Exit Tarvelo", "All downloads are done. Tarvelo will exit.",
         60, CountdownExit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form.PendingShutdownMode = c.mode;
        form.PendingHangUp = c.hangUp;
        form.PendingQuit = c.quit;
        form.PendingFromScheduler = c.fromScheduler;
        options.SheduledQuit = c.sheduledQuit;
        options.AutoQuit = c.autoQuit;
        area.ShowPendingCountdown();
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(form.CountdownBox, nullptr);
        TMessageForm &box = *form.CountdownBox;
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.windowTitle(), QLatin1String(c.caption));
        EXPECT_EQ(box.InfoLabel->text(), QLatin1String(c.text));
        EXPECT_EQ(box.TimerTag, c.seconds);
        EXPECT_EQ(box.Action, c.action);
        // Showing the box uses up the pending fields; left set, they would ask for the same box
        // again.
        EXPECT_EQ(form.PendingShutdownMode, 0);
        EXPECT_FALSE(form.PendingHangUp || form.PendingQuit || form.PendingFromScheduler);
        // Hidden again so that the visibility check of the next row proves something, as the same
        // box serves all rows.
        box.Timer->stop();
        box.hide();
    }
    // One box, kept; a shut-down clears a quit that waits beside it.
    TMessageForm *box = form.CountdownBox;
    form.PendingShutdownMode = 1;
    form.PendingQuit = true;
    area.ShowPendingCountdown();
    EXPECT_EQ(form.CountdownBox, box);
    EXPECT_EQ(countdownText(), QStringLiteral("All downloads are done. The computer will shut down."));
    EXPECT_FALSE(form.PendingQuit);
}

// The call to CheckAllDone arms the detector and counts as the first check; the ticks add the
// second and third, and the fourth check, on the third tick, acts. Until then neither a box nor
// the sound may appear.
TEST_F(AutoActions, TheThirdQuietCheckAfterArmingChoosesTheActionAndTellsEveryone)
{
    options.AutoShutDown = 2;
    options.AutoShutDownOnce = true;
    options.AutoQuit = true;
    options.BaloonTrayAllDownloadComplete = true;
    // These fields are filled beforehand so that the checks below can see them emptied or switched
    // off; with their initial values the test would pass without anything being done.
    form.RememberedAnswers = QStringLiteral("14210=6&");
    list->AskedMemo = QStringLiteral("14210,");
    CoreState().SetSchedulerRunning(true);
    form.StartOnConnectionArmed = true;
    form.ConnectionWasDown = true;
    form.QueueEventSound(SoundFileCompleted);

    form.CheckAllDone();
    tick();
    tick();
    EXPECT_EQ(form.CountdownBox, nullptr);
    EXPECT_FALSE(form.EventSounds->PendingSounds[SoundAllDone]);
    tick();
    // Back at zero, the detector is disarmed, so later ticks do not repeat the action.
    EXPECT_EQ(area.AllDoneCount, 0);
    EXPECT_EQ(form.RememberedAnswers, QString());
    EXPECT_EQ(list->AskedMemo, QString());
    EXPECT_TRUE(form.EventSounds->PendingSounds[SoundAllDone]);
    EXPECT_EQ(form.Tray->LastBalloonTitle, QStringLiteral("Tarvelo"));
    EXPECT_FALSE(CoreState().SchedulerRunning());
    // Comparing the whole list shows that the plug-ins were told exactly once.
    EXPECT_EQ(plugins.callsStartingWith(QStringLiteral("BroadcastEvent(qk_downloadall")),
              QStringList{QStringLiteral("BroadcastEvent(qk_downloadall, )")});
    EXPECT_FALSE(form.StartOnConnectionArmed);
    EXPECT_FALSE(form.ConnectionWasDown);
    // Hibernation wins over quitting, and its once option is used up.
    EXPECT_EQ(countdownText(), QStringLiteral("All downloads are done. The computer will hibernate."));
    EXPECT_EQ(form.CountdownBox->Action, CountdownHibernate);
    // The option goes off, in memory and in the settings, when the box is shown and not when it
    // runs out. The program could be gone by then, and a stored 2 would bring hibernation back
    // after the next start.
    EXPECT_EQ(options.AutoShutDown, 0);
    EXPECT_FALSE(options.AutoShutDownOnce);
    EXPECT_EQ(created.setting(QStringLiteral("AutoShutDown")), QStringLiteral("0"));

    // Cancelling the box leaves the option used up.
    form.CountdownBox->BitBtn3->click();
    EXPECT_FALSE(form.CountdownBox->isVisible());
    EXPECT_EQ(options.AutoShutDown, 0);
    // A further tick must not bring the cancelled box back.
    tick();
    EXPECT_FALSE(form.CountdownBox->isVisible());
}

// A running download sets the counter back to zero, and ticks alone do not arm it again; that
// takes another call to CheckAllDone.
TEST_F(AutoActions, ABusyDownloadBetweenTheChecksDisarmsTheDetector)
{
    options.AutoHangUp = true;
    options.AutoQuit = true;
    options.BaloonTrayAllDownloadComplete = false;
    form.CheckAllDone();
    tick();
    addRunning();
    tick();
    EXPECT_EQ(area.AllDoneCount, 0);
    // Four ticks are one more than an armed detector needs to act, so silence here means it is
    // disarmed and not merely late.
    for (int k = 0; k < 4; ++k)
        tick();
    EXPECT_EQ(form.CountdownBox, nullptr);
    EXPECT_FALSE(form.EventSounds->PendingSounds[SoundAllDone]);
    EXPECT_TRUE(plugins.callsStartingWith(QStringLiteral("BroadcastEvent(qk_downloadall")).isEmpty());

    // Armed again once nothing runs: hanging up with quitting on hangs up and exits.
    list->Items.back()->State = StatePaused;
    list->ResetCounters();
    form.CheckAllDone();
    for (int k = 0; k < 3; ++k)
        tick();
    EXPECT_EQ(countdownText(), QStringLiteral("All downloads are done. The connection will be hung up."));
    EXPECT_EQ(form.CountdownBox->Action, CountdownHangUpAndExit);
    EXPECT_FALSE(Pending.join(u'\n').contains(QStringLiteral("ShowTrayBalloon")));
}

// With no list there is nothing to ask about running downloads, so each call simply counts: 1, 2,
// 3, and the fourth acts and returns the counter to 0. PendingQuit is checked instead of a box
// because CheckAllDone itself just records the wish; ShowPendingCountdown turns it into a box.
TEST_F(AutoActions, WithoutAListTheDetectorCountsWithoutTheBusyTest)
{
    options.AutoQuit = true;
    // Moved out, not deleted: the list pointer of the fixture stays valid, and the form gets the
    // same object back before anything else needs it.
    std::unique_ptr<TDownloadFileList> held = std::move(form.DownloadList);
    for (int call = 1; call <= 3; ++call)
        area.CheckAllDone();
    EXPECT_EQ(area.AllDoneCount, 3);
    EXPECT_FALSE(form.PendingQuit);
    area.CheckAllDone();
    form.DownloadList = std::move(held);
    EXPECT_EQ(area.AllDoneCount, 0);
    EXPECT_TRUE(form.PendingQuit);
    EXPECT_TRUE(form.EventSounds->PendingSounds[SoundAllDone]);
    // Taken back so that no quit is left waiting when the form is torn down.
    form.PendingQuit = false;
}

// Yes means once and No means always; cancelling leaves the option off, and letting the question's
// countdown run out counts as once. Setting a shut-down mode also turns quitting off, since just
// one of them can follow the downloads.
TEST_F(AutoActions, SwitchingAnOptionOnAsksWhetherOnceOrAlways)
{
    struct Case
    {
        const char *name;
        int reply;
        bool on;
        bool once;
    };
    const Case cases[] = {
        {"cancelled", MessageBoxCancel, false, false},
        {"once", MessageBoxYes, true, true},
        {"left to the countdown", ModalScript::CountdownRunsOut, true, true},
        {"always", MessageBoxNo, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Options changed directly do not reach the menu until UpdateListCommands runs. Without it
        // the action would keep its check mark from the previous row, and trigger() would switch
        // it off instead of on.
        options.AutoShutDown = 0;
        options.AutoQuit = true;
        form.UpdateListCommands();
        ModalScript script;
        script.Replies = {c.reply};
        area.AutoHibernateAction->trigger();
        EXPECT_EQ(script.Boxes, QStringList{QStringLiteral("After all downloads are done: Hibernate")});
        EXPECT_EQ(options.AutoShutDown, c.on ? 2 : 0);
        EXPECT_EQ(options.AutoShutDownOnce, c.once);
        // Quitting was on before the command, so it survives the cancelled question alone.
        EXPECT_EQ(options.AutoQuit, !c.on);
        EXPECT_EQ(created.setting(QStringLiteral("AutoShutDown")), c.on ? QStringLiteral("2") : QStringLiteral("0"));
        EXPECT_EQ(area.AutoHibernateAction->isChecked(), c.on);
        EXPECT_EQ(WithoutMnemonic(area.AutoHibernateAction->text()),
                  c.once ? QStringLiteral("Hibernate (once)") : QStringLiteral("Hibernate"));
    }
    // Another mode takes the place of the one set; switching a mode off that is not set keeps the set one.
    ModalScript always;
    always.Replies = {MessageBoxNo};
    area.AutoStandByAction->trigger();
    EXPECT_EQ(options.AutoShutDown, 3);
    form.UpdateListCommands();
    EXPECT_FALSE(area.AutoHibernateAction->isChecked());
    EXPECT_EQ(WithoutMnemonic(area.AutoShutParentAction->text()),
              QStringLiteral("After all downloads are done: Stand by"));
    EXPECT_TRUE(area.AutoShutParentAction->isChecked());
    // trigger() flips a checkable action, so checking it first turns this call into switching
    // hibernation off. The mode in force is 3, not hibernation's 2, and must stay.
    area.AutoHibernateAction->setChecked(true);
    area.AutoHibernateAction->trigger();
    EXPECT_EQ(options.AutoShutDown, 3);
    area.AutoStandByAction->trigger();
    EXPECT_EQ(options.AutoShutDown, 0);
    EXPECT_FALSE(area.AutoShutParentAction->isChecked());
    // Switching on asked once; the two times a mode was switched off asked nothing.
    EXPECT_EQ(always.Boxes.size(), 1);
}

// Without dial-up the command explains itself and leaves the option off; with it, the same
// once-or-always question follows as for the other options.
TEST_F(AutoActions, HangingUpNeedsADialUpConnection)
{
    ModalScript script;
    area.AutoHangUpAction->trigger();
    EXPECT_EQ(script.Boxes, QStringList{QStringLiteral("There is no dial-up connection on this system to hang up.")});
    EXPECT_FALSE(options.AutoHangUp);
    // trigger() has already checked the action by itself, so this shows that the command takes the
    // mark back when it refuses.
    EXPECT_FALSE(area.AutoHangUpAction->isChecked());

    system.DialUp = true;
    script.Replies = {MessageBoxYes};
    area.AutoHangUpAction->trigger();
    EXPECT_EQ(script.Boxes.last(), QStringLiteral("Hang up when done"));
    EXPECT_TRUE(options.AutoHangUp);
    EXPECT_TRUE(options.AutoHangUpOnce);
    EXPECT_EQ(created.setting(QStringLiteral("AutoHangUp")), QStringLiteral("1"));
    EXPECT_EQ(WithoutMnemonic(area.AutoHangUpAction->text()), QStringLiteral("Hang up when done (once)"));
}

// A typed text may be minutes from now, a time of day or a full date and time. Both the planned
// time and the text as typed are stored, the text so that it can be offered next time.
TEST_F(AutoActions, ATypedStartTimeIsPlannedAndStored)
{
    const auto at = [](int day, int hour, int minute, int second = 0) {
        return toDateTimeValue(QDateTime(QDate(2026, 3, day), QTime(hour, minute, second)));
    };
    struct Case
    {
        const char *typed;
        TDateTime planned;
        const char *caption;
    };
    // From 15:30:20, 90 minutes lead to 17:00:20 the same day, so the caption shows the time
    // alone. 14:00 has passed already and therefore means the 15th; a start on another day is
    // captioned with its date.
    const Case cases[] = {
        {"90", at(14, 17, 0, 20), "Start all at 17:00:20"},
        {"14:00", at(15, 14, 0), "Start all at 15 Mar 2026 14:00:00"},
        {"2026-03-20 08:15", at(20, 8, 15), "Start all at 20 Mar 2026 08:15:00"},
    };
    QAction &command = *area.AutoStartAllOnTimeAction;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        pickers->InputAnswers = {QString::fromLatin1(c.typed)};
        command.trigger();
        // Times are counted in days as floating-point numbers, so 1e-9 allows for rounding of less
        // than a tenth of a millisecond.
        EXPECT_NEAR(form.StartAllTime, c.planned, 1e-9);
        EXPECT_EQ(created.setting(QStringLiteral("TimeForAutoStartAllDateTime")), formatDoubleFixed(form.StartAllTime));
        EXPECT_EQ(created.setting(QStringLiteral("AutoStartAllDateTimeUserString")), QLatin1String(c.typed));
        form.UpdateListCommands();
        EXPECT_TRUE(command.isChecked());
        EXPECT_EQ(WithoutMnemonic(command.text()), QLatin1String(c.caption));
        // The command clears a set time.
        command.trigger();
        // Zero stands for no time set, in the field as well as in the stored setting.
        EXPECT_EQ(form.StartAllTime, 0);
        EXPECT_EQ(created.setting(QStringLiteral("TimeForAutoStartAllDateTime")), QStringLiteral("0"));
        EXPECT_FALSE(command.isChecked());
        EXPECT_EQ(WithoutMnemonic(command.text()), QStringLiteral("Start all at a time..."));
    }
    // The last text is offered; one that cannot be read is refused and changes nothing.
    ModalScript script;
    pickers->InputAnswers = {QStringLiteral("abc")};
    command.trigger();
    // Clearing the time left the typed text alone, so the last row's text is what the input box
    // offers.
    EXPECT_EQ(pickers->callsStartingWith(QStringLiteral("InputQuery")).last(),
              QStringLiteral("InputQuery(Start all downloads, Start all paused downloads in (minutes), at (a time of "
                             "day) or on (a date and time):, 2026-03-20 08:15)"));
    ASSERT_EQ(script.Boxes.size(), 1);
    EXPECT_TRUE(script.Boxes.first().startsWith(QStringLiteral("The time could not be read.")));
    EXPECT_EQ(form.StartAllTime, 0);
    EXPECT_EQ(created.setting(QStringLiteral("TimeForAutoStartAllDateTime")), QStringLiteral("0"));
    // Still the last readable text: "abc" was not stored over it.
    EXPECT_EQ(created.setting(QStringLiteral("AutoStartAllDateTimeUserString")), QStringLiteral("2026-03-20 08:15"));
}

// The start time is looked at on ticks whose number leaves 1 when divided by ten. Once passed it
// is cleared whatever the answer is, so the question comes once and not every ten ticks.
TEST_F(AutoActions, ThePassedStartTimeStartsThePausedDownloadsOnlyWhenTheUserAgrees)
{
    const QString stored = QStringLiteral("46095.5");
    form.Settings->WriteSetting(QStringLiteral("TimeForAutoStartAllDateTime"), stored);
    // One minute is 1/1440 of a day, which gives the 15:29:20 that the question shows.
    const TDateTime time = clock.Now() - 1.0 / 1440;

    // Nothing paused: no question, the time cleared, the start on connection armed again.
    ModalScript script;
    form.StartAllTime = time;
    form.StartOnConnectionArmed = false;
    tickTo(10, 1);
    EXPECT_TRUE(script.Boxes.isEmpty());
    EXPECT_EQ(form.StartAllTime, 0);
    EXPECT_TRUE(form.StartOnConnectionArmed);

    addPaused();
    struct Case
    {
        const char *name;
        bool yes;
        bool throws;
        // What StartAllList should have noted: nothing after a no, one automatic start after a
        // yes, even if that start throws.
        QList<bool> starts;
    };
    const Case cases[] = {
        {"no", false, false, {}},
        {"yes", true, false, {true}},
        {"yes, and the start fails", true, true, {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list->AutomaticStarts.clear();
        list->Throws = c.throws;
        script.Answers = {c.yes};
        script.Boxes.clear();
        // Set anew for each row, because the check before has cleared it.
        form.StartAllTime = time;
        tickTo(10, 1);
        EXPECT_EQ(script.Boxes,
                  QStringList{QStringLiteral("It is past 15:29:20, the time set to start all downloads. Start all paused "
                                             "downloads?")});
        EXPECT_EQ(list->AutomaticStarts, c.starts);
        // The mark must be off after a failed start too; left on, later starts would pass for
        // automatic ones. The exception itself does not reach the test either, as nothing here
        // catches it.
        EXPECT_FALSE(CoreState().StartAllRunning);
        EXPECT_EQ(form.StartAllTime, 0);
    }
    // Passing the time clears the field in memory and leaves the stored setting as it was, unlike
    // the menu command, which writes 0.
    EXPECT_EQ(form.Settings->ReadSetting(QStringLiteral("TimeForAutoStartAllDateTime")), stored);
}

// The connection is looked at on ticks that leave 10 when divided by thirty. A start needs the
// option on, the arming, a paused download, no running one and no start time set.
TEST_F(AutoActions, TheConnectionCheckArmsAsksAndConsumesItsOnceOption)
{
    options.AutoStartAllOnInetFire = true;
    options.AutoStartAllOnInetFireOnce = true;
    addPaused();
    ModalScript script;

    // Down: armed.
    form.StartOnConnectionArmed = false;
    tickTo(30, 10);
    EXPECT_TRUE(form.StartOnConnectionArmed);
    EXPECT_TRUE(script.Boxes.isEmpty());

    // Up with a start time set, or with a download running: nothing happens.
    system.DefaultRoute = true;
    // One day ahead, so the start-time check has no reason to act and the set time alone holds the
    // question back.
    form.StartAllTime = clock.Now() + 1;
    tickTo(30, 10);
    form.StartAllTime = 0;
    addRunning();
    tickTo(30, 10);
    EXPECT_TRUE(script.Boxes.isEmpty());
    EXPECT_TRUE(form.StartOnConnectionArmed);
    // The last item is the one addRunning added; the paused one stays. The running count is
    // refreshed on ticks divisible by four, so one is run before the next connection check.
    list->Items.back()->State = StateDownloaded;
    list->ResetCounters();
    tickTo(4, 0);

    // Up, armed, paused downloads: yes starts them all automatically, and the once option is used up.
    script.Answers = {true};
    tickTo(30, 10);
    EXPECT_EQ(script.Boxes, QStringList{QStringLiteral("The connection is back. Start all paused downloads?")});
    EXPECT_EQ(list->AutomaticStarts, QList<bool>{true});
    EXPECT_FALSE(options.AutoStartAllOnInetFire);
    // A yes leaves the start armed, while the no further down disarms it.
    EXPECT_TRUE(form.StartOnConnectionArmed);

    // No: the once option is used up and the start disarmed.
    options.AutoStartAllOnInetFire = true;
    options.AutoStartAllOnInetFireOnce = true;
    script.Answers = {false};
    tickTo(30, 10);
    EXPECT_EQ(script.Boxes.size(), 2);
    EXPECT_EQ(list->AutomaticStarts.size(), 1);
    EXPECT_FALSE(options.AutoStartAllOnInetFire);
    EXPECT_FALSE(options.AutoStartAllOnInetFireOnce);
    EXPECT_EQ(created.setting(QStringLiteral("AutoStartAllOnInetFire")), QStringLiteral("0"));
    EXPECT_FALSE(form.StartOnConnectionArmed);
}

// Built without the fixture because the tray menu exists here through SystemTrayAvailable
// answering true, which the fixture does not set.
TEST(AutoActionsMenu, TheSubmenuSitsInTheActionAndTrayMenusAndArmsTheStartOnConnection)
{
    CreatedForm created(Settings{}, QStringList{}, false, nullptr,
                        [](TMainFormParts &parts) { parts.SystemTrayAvailable = [] { return true; }; });
    TMainForm &form = created.form();
    TAutoActions &area = *form.AutoActions;
    TProgrammOptions &options = *form.ProgrammOptions;
    form.UpdateListCommands();
    EXPECT_TRUE(form.MainMenu->ActionMenu->actions().contains(area.AutoShutParentAction));
    ASSERT_TRUE(form.Tray->TrayIconPopupMenu);
    EXPECT_TRUE(form.Tray->TrayIconPopupMenu->actions().contains(area.AutoShutParentAction));
    // The quit command belongs to WindowCommands and is shared with this submenu, so its state
    // counts towards the parent's caption as well.
    EXPECT_TRUE(area.AutoShutMenu->actions().contains(form.WindowCommands->AutoQuitAction));
    EXPECT_EQ(WithoutMnemonic(area.AutoShutParentAction->text()),
              QStringLiteral("After all downloads are done:"));
    EXPECT_FALSE(area.AutoShutParentAction->isChecked());

    options.AutoQuit = true;
    options.AutoQuitOnce = true;
    form.UpdateListCommands();
    EXPECT_EQ(WithoutMnemonic(area.AutoShutParentAction->text()),
              QStringLiteral("After all downloads are done: Quit when done (once)"));
    EXPECT_TRUE(area.AutoShutParentAction->isChecked());

    ModalScript always;
    always.Replies = {MessageBoxNo};
    form.StartOnConnectionArmed = false;
    // Switching the option on arms the start at once, so it does not have to wait for a check that
    // finds the connection down.
    area.AutoStartAllOnInetFireAction->trigger();
    EXPECT_EQ(always.Boxes, QStringList{QStringLiteral("Start all when the connection comes back")});
    EXPECT_TRUE(options.AutoStartAllOnInetFire);
    EXPECT_FALSE(options.AutoStartAllOnInetFireOnce);
    EXPECT_TRUE(form.StartOnConnectionArmed);
    EXPECT_EQ(created.setting(QStringLiteral("AutoStartAllOnInetFire")), QStringLiteral("1"));
    EXPECT_EQ(WithoutMnemonic(area.AutoStartAllOnInetFireAction->text()),
              QStringLiteral("Start all when the connection comes back"));
}

// Takes the stored text from one window to a second one.
TEST(AutoStartTime, ATypedStartTimeIsReadBackAfterARestart)
{
    FakeClock clock(toDateTimeValue(QDateTime(QDate(2026, 3, 14), QTime(15, 30, 20))));
    QString stored;
    // Both values outlive the inner block, at whose end the first window is gone, as it would be
    // after a real exit.
    TDateTime planned = 0;
    {
        auto pickers = std::make_shared<FakeDialogPickers>();
        pickers->InputAnswers = {QStringLiteral("90")};
        CreatedForm created(Settings{}, QStringList{}, false, nullptr,
                            [&](TMainFormParts &parts) { parts.Pickers = pickers; });
        created.form().AutoActions->AutoStartAllOnTimeAction->trigger();
        planned = created.form().StartAllTime;
        stored = created.setting(QStringLiteral("TimeForAutoStartAllDateTime"));
    }
    // The time must still lie ahead, or the second window would be given a start that has already
    // passed.
    ASSERT_GT(planned, clock.Now());
    CreatedForm restarted(Settings{{QStringLiteral("TimeForAutoStartAllDateTime"), stored}});
    // Compared exactly, without a tolerance: the stored text has to carry the full precision of
    // the number.
    EXPECT_EQ(restarted.form().StartAllTime, planned);
}

} // namespace
