/*
 * Checks two parts of the main window that work on ticks and timers: the choice of one sound among
 * pending events, and the decision whether the user is browsing. Sound events go through
 * QueueEventSound into a set of marks, and the sound timer's handler picks at most one and starts
 * a pause that the main tick counts down. Browsing is decided once per tick from pointer, idle
 * time or a network watcher, and a hold keeps it on after the last sign. The tests call the
 * handlers directly instead of waiting, and fakes supply player, pointer and idle time.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "fakes/FakeInputIdleTime.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/UserActivity.h"
#include "services/MainWindowServices.h"

namespace {

// The program's window with a recorder in place of the media player and a file for each event's sound.
class EventSounds : public ::testing::Test
{
protected:
    EventSounds() : form(created.form()), options(*form.ProgrammOptions), sounds(*form.EventSounds)
    {
        // Keeps just the name after the sounds folder. soundDir is filled on the next line, which
        // is early enough because the recorder reads it only when a sound plays.
        sounds.PlayFile = [this](const QString &fileName) { Played.append(fileName.mid(soundDir.size())); };
        soundDir = created.folders.root() + QStringLiteral("sounds/");
        // The files must exist, as a sound whose file is missing never reaches PlayFile. Their
        // content doesn't matter to the recorder.
        for (const char *name : {"add", "done", "alldone", "error"})
            created.folders.writeFile(QStringLiteral("sounds/%1.wav").arg(QLatin1String(name)), "RIFF");
        options.UseSounds = true;
        options.UsePartSounds = {true, true, true, true};
        options.SndAddDownload = soundDir + QStringLiteral("add.wav");
        options.SndFileCompleted = soundDir + QStringLiteral("done.wav");
        options.SndAllDone = soundDir + QStringLiteral("alldone.wav");
        options.SndError = soundDir + QStringLiteral("error.wav");
    }
    // Takes the program's own entry point, so the UseSounds switch and the start of the timer are
    // tested along with the marks.
    void queue(std::initializer_list<int> events)
    {
        for (const int event : events)
            form.QueueEventSound(event);
    }

    CreatedForm created;
    TMainForm &form;
    TProgrammOptions &options;
    TEventSounds &sounds;
    QString soundDir;
    QStringList Played;
};

} // namespace

TEST_F(EventSounds, TheMostImportantPendingEventPlaysAlone)
{
    struct Case
    {
        const char *name;
        std::array<bool, 4> pending; // added, completed, all done, error
        std::array<bool, 4> switchedOn;
        // -1 is the value left behind once a sound has played. A completion is heard if this is 1
        // or if something is still downloading; with -1 and nothing downloading it stays silent.
        int completedSinceSound;
        bool downloading;
        QStringList played;
    };
    constexpr std::array<bool, 4> allOn{true, true, true, true};
    // The switches don't act alike. An error whose sound is off silences all four pending events,
    // while a completion whose sound is off lets the added sound through.
    const Case cases[] = {
        {"added and error", {true, false, false, true}, allOn, 0, false, {"error.wav"}},
        {"error sound off silences all", {true, true, true, true}, {true, true, true, false}, 1, true, {}},
        {"all done before added", {true, false, true, false}, allOn, 0, false, {"alldone.wav"}},
        {"completion with nothing downloading", {false, true, false, false}, allOn, -1, false, {}},
        {"completion while downloading", {false, true, false, false}, allOn, -1, true, {"done.wav"}},
        {"completion since the last sound", {true, true, false, false}, allOn, 1, false, {"done.wav"}},
        {"completion sound off gives added", {true, true, false, false}, {true, false, true, true}, 1, false,
         {"add.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Played.clear();
        // A case that played leaves a pause behind, which would make the next case wait instead of
        // choosing.
        sounds.SoundPause = 0;
        sounds.PendingSounds = c.pending;
        options.UsePartSounds = c.switchedOn;
        sounds.CompletedSinceSound = c.completedSinceSound;
        form.DownloadList->AnyDownloading = c.downloading;
        // Started only so that the handler can be seen to stop it; no event loop runs here, so it
        // doesn't fire by itself.
        sounds.SoundTimer->start();
        sounds.SoundTimerTimer();
        EXPECT_EQ(Played, c.played);
        EXPECT_EQ(sounds.PendingSounds, (std::array<bool, 4>{})) << "every mark is cleared";
        EXPECT_FALSE(sounds.SoundTimer->isActive());
        // Only a sound that played is required to reset the count; a silent case makes no promise
        // about it.
        if (!c.played.isEmpty()) {
            EXPECT_EQ(sounds.CompletedSinceSound, -1);
        }
    }
}

TEST_F(EventSounds, EventsDuringThePauseWaitForTwoTicksThenTheMostImportantPlays)
{
    queue({SoundDownloadAdded});
    EXPECT_TRUE(sounds.SoundTimer->isActive());
    sounds.SoundTimerTimer();
    EXPECT_EQ(Played, QStringList{"add.wav"});

    // Both arrive during the pause after the first sound. The handler keeps the timer running and
    // plays nothing while the pause goes 2, 1, 0 with the main ticks; its third call plays
    // "alldone.wav" and drops the added mark.
    queue({SoundDownloadAdded, SoundAllDone});
    for (int tick = 0; tick < 2; ++tick) {
        sounds.SoundTimerTimer();
        EXPECT_TRUE(sounds.SoundTimer->isActive()) << "waiting at tick " << tick;
        EXPECT_EQ(Played.size(), 1);
        form.TimerTimer();
    }
    sounds.SoundTimerTimer();
    EXPECT_EQ(Played, (QStringList{"add.wav", "alldone.wav"}));
}

TEST_F(EventSounds, SwitchedOffNothingIsQueuedAndAMissingFileCountsAsPlayed)
{
    options.UseSounds = false;
    // Refused on entry: neither a mark nor a running timer remains, so switching sounds on later
    // doesn't play an old event.
    queue({SoundError});
    EXPECT_FALSE(sounds.SoundTimer->isActive());
    EXPECT_EQ(sounds.PendingSounds, (std::array<bool, 4>{}));

    options.UseSounds = true;
    QFile::remove(options.SndAddDownload);
    queue({SoundDownloadAdded});
    sounds.SoundTimerTimer();
    // The recorder stands in for the player itself, so an empty list shows that the file is looked
    // for before PlayFile is called.
    EXPECT_TRUE(Played.isEmpty());
    EXPECT_EQ(sounds.SoundPause, 2) << "the pause follows all the same";
}

TEST_F(EventSounds, TheSoundsCommandSwitchesAndSavesTheOption)
{
    // The fixture set the option directly, behind the command's back. Opening the menu is what
    // brings the check mark in line with it.
    created.form().MainMenu->ViewMenu->aboutToShow();
    EXPECT_TRUE(sounds.UseSoundsAction->isChecked());
    sounds.UseSoundsAction->trigger();
    EXPECT_FALSE(options.UseSounds);
    EXPECT_FALSE(sounds.UseSoundsAction->isChecked());
    EXPECT_EQ(created.setting("UseSounds"), "0");
    sounds.UseSoundsAction->trigger();
    EXPECT_EQ(created.setting("UseSounds"), "1");
}

// Whatever audio the test machine has (often none), playing returns at once and asks nothing.
TEST(EventSoundPlayer, AShippedSoundPlaysWithoutWaitingOrAsking)
{
    CreatedForm created;
    created.form().PlaySound(QStringLiteral(TARVELO_SOURCE_DIR "/data/Sounds/done.wav"));
    created.form().PlaySound(QStringLiteral(TARVELO_SOURCE_DIR "/data/Sounds/error.wav"));
    // An error box could come from a later event, so events are handled for a while, at most about
    // 200 ms in all, before looking for a modal window.
    for (int round = 0; round < 20; ++round)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

namespace {

// Smart speed mode with a fake pointer and idle time; each tick runs the browsing decision once.
class BrowsingState : public ::testing::Test
{
protected:
    BrowsingState() : form(created.form()), activity(*form.UserActivity)
    {
        form.ProgrammOptions->SpeedMode = 3;
        form.ProgrammOptions->SmartType = 1;
        activity.Reset();
    }
    // The result is kept in the program-wide state, not in activity, where other code can read it.
    bool browsing() const { return CoreState().UserIsBrowsing; }
    void ticks(int count)
    {
        for (int tick = 0; tick < count; ++tick)
            activity.UpdateBrowsingState();
    }

    // Declared before created, so the fake is in place before the program's window exists and
    // stays until after it is gone.
    FakeInputIdleTime input;
    CreatedForm created;
    TMainForm &form;
    TUserActivity &activity;
};

} // namespace

TEST_F(BrowsingState, TypingWithAStillPointerKeepsTheUserBrowsingAndTheHoldOutlastsTheLastInput)
{
    // The first value says whether the idle time is known at all, the second is the time itself.
    input.Idle = {true, 500};
    ticks(1);
    EXPECT_TRUE(browsing());
    EXPECT_EQ(activity.BrowsingHoldTicks, 30);
    ticks(30);
    input.Idle = {true, 400};
    ticks(1);
    EXPECT_TRUE(browsing()) << "still typing";

    input.Idle = {true, 60000};
    // A hold of 30 lasts through exactly 30 ticks without input; the 31st finds it used up and
    // ends browsing.
    ticks(30);
    EXPECT_TRUE(browsing()) << "the hold after the last input";
    ticks(1);
    EXPECT_FALSE(browsing());
}

TEST_F(BrowsingState, WithoutTheIdleTimeThePointerAloneDecides)
{
    // A zero taken at face value would mean input at this very moment, so the flag has to be
    // checked before the time.
    input.Idle = {false, 0};
    ticks(1);
    EXPECT_FALSE(browsing()) << "an unknown idle time is no input";
    // One move and then stillness: this tick sets the hold to 30, and the 31 ticks below are the
    // first number that outlasts it.
    input.Cursor += QPoint(5, 0);
    ticks(1);
    EXPECT_TRUE(browsing());
    EXPECT_EQ(activity.BrowsingHoldTicks, 30);
    ticks(31);
    EXPECT_FALSE(browsing());
}

TEST_F(BrowsingState, ByProgramsTheNetworkWatcherDecidesOnlyInTheSmartMode)
{
    form.ProgrammOptions->SmartType = 0;
    form.ProgrammOptions->SmartPrograms = QStringLiteral("firefox:80 chromium");
    QStringList asked;
    // Stands in for the network watcher: it reports a program through its second argument and true
    // for found. The noted list shows how often it was asked and with what.
    activity.FindActiveProgram = [&asked](const QString &programs, QString &program) {
        asked.append(programs);
        program = QStringLiteral("chromium");
        return true;
    };
    ticks(1);
    EXPECT_TRUE(browsing());
    EXPECT_EQ(activity.NetworkUsingProgram, "chromium");
    // The setting is passed on whole, port included; splitting it is left to the watcher.
    EXPECT_EQ(asked, QStringList{"firefox:80 chromium"});

    form.ProgrammOptions->SpeedMode = 1;
    ticks(1);
    // Leaving the smart mode also clears the name found earlier, and the unchanged count shows
    // that the watcher wasn't asked again.
    EXPECT_EQ(activity.NetworkUsingProgram, "");
    EXPECT_EQ(asked.size(), 1);
}
