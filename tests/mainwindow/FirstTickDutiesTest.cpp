/*
 * Checks the work the main window does once, at its first timer tick: starting or stopping
 * downloads, first-run setup, browser offers, command-line requests, path changes of a portable
 * copy and the lock that marks a running program. A FirstTick builds the window from stored
 * settings and arguments, silences its timer and puts recording fakes around it. A test prepares
 * the state, calls tick() to run the timer handler by hand, and then reads settings, downloads and
 * recorded calls. Tests that change the command line or the context do so before that call.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <stdexcept>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "ProgramsOnPath.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeIntegration.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/NetDeclarations.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "platform/PrivateFolder.h"

namespace {

constexpr qint32 FirstTickDutiesPrograms = 21; // a user category of the installed category file

// Stored options, which are read only once the store holds any.
Settings withOptions(Settings more)
{
    more.emplace("MaxNumberSections", "5");
    return more;
}

// Settings of a program whose first run of this version is done, so that only the duty under test acts.
Settings afterFirstRun(Settings more = {})
{
    more = withOptions(more);
    // Both marks are needed: with "ai" set but another Version stored, the duties of a new version
    // still run, as the last block of the first-run test shows.
    more.emplace("ai", "1");
    more.emplace("Version", ProductVersion);
    return more;
}

// A list whose queue passes fail once Fails is set.
class FirstTickDutiesFailingQueueList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // While Fails is off this does nothing at all, so a window with this list makes no queue
    // passes.
    void Schedule(bool, qint32) override
    {
        if (Fails)
            throw std::runtime_error("queue pass failed");
    }
    // Static because the window creates the list through a factory and the test gets no object of
    // this type to set it on. It outlives the test, so whoever sets it has to clear it again.
    static inline bool Fails = false;
};

// The program's window at its first ticks, with the command line and the stored settings given; calls
// into commands of other areas are noted by name.
class FirstTick
{
public:
    explicit FirstTick(const Settings &stored, const QStringList &arguments = {}, bool portable = false,
                       bool failingQueue = false)
        : created(stored, arguments, portable, {}, [this, failingQueue](TMainFormParts &parts) {
              parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
              if (failingQueue)
                  parts.NewDownloadList = [](TProgrammOptions *options) {
                      return std::make_unique<FirstTickDutiesFailingQueueList>(options);
                  };
          })
    {
        // The count lives outside the window, so it is set back for the next tick to count as the
        // first.
        CoreState().TickCount = 0;
        // Keeps the window's own timer from running the handler, so that ticks happen only through
        // tick().
        form().Timer->blockSignals(true);
        savedIntegration = AppContext().Integration;
        AppContext().Integration = &plugins;
    }
    // Runs before the members are destroyed, so the context no longer points at plugins when that
    // object goes.
    ~FirstTick() { AppContext().Integration = savedIntegration; }

    TMainForm &form() const { return created.form(); }
    QString setting(const QString &name) const { return created.setting(name); }
    void tick()
    {
        // The clock moves by the second that a tick stands for before the handler is called
        // directly, without waiting for real time.
        clock.advanceMs(1000);
        form().TimerTimer();
    }
    QStringList pendingStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &command : Pending)
            if (command.startsWith(prefix))
                found.append(command);
        return found;
    }

    // The clock, the launcher and the plugins come before created, so they are in place when the
    // window is built and remain until it is gone.
    FakeClock clock{toDateTimeValue(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0)))};
    RecordingLauncher launcher;
    FakeIntegration plugins;
    CreatedForm created;
    QStringList Pending;
    IIntegrationServices *savedIntegration = nullptr;
};

// A PATH holding only a stand-in of each browser offered at the first run; each records that it started.
class StandInBrowsers
{
public:
    StandInBrowsers()
    {
        for (const QString &program : programs)
            writeRecordingProgram(dir.path() + u'/' + program, recordOf(program));
    }
    // The programs that started, once those expected have recorded it.
    QStringList started(const QStringList &expected) const
    {
        // The browsers run as separate processes and may write their record after the tick has
        // returned, hence the wait. With nothing expected the condition holds at once.
        waitUntil([&] {
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString &program) { return QFileInfo::exists(recordOf(program)); });
        });
        QStringList found;
        // Goes through all programs rather than the expected ones, so a browser that should not
        // have started appears in the result too. The order is that of programs, not of starting.
        for (const QString &program : programs)
            if (QFileInfo::exists(recordOf(program)))
                found.append(program);
        return found;
    }

    // In the order the offers go.
    const QStringList programs = {"google-chrome",  "microsoft-edge", "firefox",      "opera",
                                  "yandex-browser", "vivaldi",        "brave-browser"};

private:
    QString recordOf(const QString &program) const { return dir.path() + u'/' + program + QStringLiteral(".args"); }

    // Must stay above path, which is built from this folder's name and is destroyed first, while
    // the folder still exists.
    QTemporaryDir dir;
    OnlyPath path{dir.path()};
};

TEST(FirstTickDuties, StartAllAndStopAllFollowTheOptionAndTheCommandLine)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool autoStartAll;
        bool once;
        quint8 pausedAfter; // a paused download after the first tick
        quint8 queuedAfter; // a waiting download after the first tick
        bool autoStartAllAfter;
    };
    // With -stopall even the waiting download ends up paused, and the option stays on for later
    // starts. With -startall both are queued although the option is off. The option set to once
    // queues both and then switches itself off. With nothing asked, each download keeps its state.
    const Case cases[] = {
        {"-stopall beats the option", {"-stopall"}, true, false, StatePaused, StatePaused, true},
        {"-startall without the option", {"-startall"}, false, false, StateQueued, StateQueued, false},
        {"the option, once", {}, true, true, StateQueued, StateQueued, false},
        {"nothing asked", {}, false, false, StatePaused, StateQueued, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        FirstTick first(afterFirstRun({{"AutoStartAll", test.autoStartAll ? "1" : "0"},
                                       {"AutoStartAllOnce", test.once ? "1" : "0"}}),
                        test.arguments);
        TDownloadFileData &paused = addDownload(first.form(), 1, StatePaused);
        TDownloadFileData &queued = addDownload(first.form(), 1, StateQueued);
        first.tick();
        EXPECT_EQ(paused.State, test.pausedAfter);
        EXPECT_EQ(queued.State, test.queuedAfter);
        EXPECT_EQ(first.form().ProgrammOptions->AutoStartAll, test.autoStartAllAfter);
        EXPECT_FALSE(first.form().ProgrammOptions->AutoStartAllOnce);
        // For the one-time case the store is read as well, since an option cleared only in memory
        // would start everything again next time.
        if (test.once) {
            EXPECT_EQ(first.setting("AutoStartAll"), "0"); // saved at once
            EXPECT_EQ(first.setting("AutoStartAllOnce"), "0");
        }
    }
}

TEST(FirstTickDuties, TheFirstRunOfAVersionSetsUpOnceAndOffersOnlyBrowsersNotOfferedYet)
{
    // In the same order as StandInBrowsers::programs, so an index there names the matching mark
    // here.
    const QStringList shownValues = {"chromepluginshowed", "edgepluginshowed",    "firefoxpluginshowed",
                                     "operapluginshowed",  "yandexpluginshowed",  "vivaldipluginshowed",
                                     "bravepluginshowed"};
    {
        SCOPED_TRACE("a fresh settings store");
        StandInBrowsers browsers;
        // Neither "ai" nor Version is stored, which makes this a first run. The reserve option and
        // the error mark are given values so that their resetting can be seen.
        FirstTick first(withOptions({{"UseReserveDiskSpace", "1"}, {"HadError", "yes"}}));
        first.tick();
        EXPECT_EQ(first.setting("ai"), "1");
        EXPECT_EQ(first.setting("Version"), ProductVersion);
        EXPECT_EQ(first.setting("ExeFile"), QCoreApplication::applicationFilePath());
        EXPECT_EQ(first.setting("InstallPath"), QCoreApplication::applicationDirPath() + u'/');
        EXPECT_EQ(first.setting("HadError"), "");
        EXPECT_EQ(first.setting("ff_deleted_old_exts"), "yes");
        EXPECT_FALSE(first.form().ProgrammOptions->UseReserveDiskSpace);
        EXPECT_EQ(first.setting("UseReserveDiskSpaceReset"), "1");
        EXPECT_TRUE(first.form().OptionsSavePending);
        EXPECT_EQ(browsers.started(browsers.programs), browsers.programs);
        for (const QString &shown : shownValues)
            EXPECT_EQ(first.setting(shown), "1") << shown.toStdString();
        EXPECT_EQ(first.setting("otherBrwInt"), "1");
        EXPECT_EQ(first.setting("AlreadyCheckedBTrayDComplete"), "1");
        EXPECT_TRUE(first.form().ProgrammOptions->BaloonTrayDownloadComplete);
        // The maker's pages are empty: nothing is opened.
        EXPECT_TRUE(first.launcher.Opened.isEmpty());
    }
    {
        SCOPED_TRACE("the same version again");
        StandInBrowsers browsers;
        // The stored Version equals the running one, so the setup is skipped: ExeFile stays
        // unwritten, the reserve option stays on and no browser is offered.
        FirstTick again(afterFirstRun({{"UseReserveDiskSpace", "1"}}));
        again.tick();
        EXPECT_EQ(again.setting("ExeFile"), "");
        EXPECT_TRUE(again.form().ProgrammOptions->UseReserveDiskSpace);
        EXPECT_TRUE(browsers.started({}).isEmpty());
        EXPECT_EQ(again.setting("chromepluginshowed"), "");
        EXPECT_EQ(again.setting("AlreadyCheckedBTrayDComplete"), "");
    }
    {
        SCOPED_TRACE("a new version after the reserve was reset once");
        StandInBrowsers browsers;
        // An older Version brings the setup back, but what is already marked is left alone. The
        // reserve option survives because its reset mark is set, and the stored InstallPath is
        // kept.
        FirstTick updated(withOptions({{"ai", "1"},
                           {"Version", "7.0.0.1"},
                           {"InstallPath", "/opt/elsewhere/"},
                           {"UseReserveDiskSpace", "1"},
                           {"UseReserveDiskSpaceReset", "1"},
                           {"chromepluginshowed", "1"},
                           {"operapluginshowed", "1"}}));
        updated.tick();
        EXPECT_EQ(updated.setting("Version"), ProductVersion);
        EXPECT_EQ(updated.setting("InstallPath"), "/opt/elsewhere/");
        EXPECT_TRUE(updated.form().ProgrammOptions->UseReserveDiskSpace);
        // Chrome and Opera, indexes 0 and 3, are marked as shown already, which leaves 1, 2, 4, 5
        // and 6 to be offered.
        const QStringList offered = {browsers.programs[1], browsers.programs[2], browsers.programs[4],
                                     browsers.programs[5], browsers.programs[6]};
        EXPECT_EQ(browsers.started(offered), offered);
        for (const QString &shown : shownValues)
            EXPECT_EQ(updated.setting(shown), "1") << shown.toStdString();
    }
}

TEST(FirstTickDuties, ShowCategoryRebuildsTheTreeOnlyForAnotherNodeAndShowsAHiddenWindow)
{
    for (const qint32 shownBefore : {FirstTickDutiesPrograms, qint32(TReservedNodeID::DefaultCategory)}) {
        SCOPED_TRACE(shownBefore);
        FirstTick first(afterFirstRun(), {"-showcat", QString::number(FirstTickDutiesPrograms)});
        first.form().CategoryView->RebuildCategoryTree(shownBefore);
        // Hides the window first, so that its being shown after the tick can only come from
        // -showcat.
        first.form().ApplicationEventsMinimize();
        ASSERT_FALSE(first.form().MainWindowShown());
        // Created after the test's own rebuild above, so it records only resets made by the tick.
        QSignalSpy rebuilds(first.form().CategoryView->TreeView->model(), &QAbstractItemModel::modelReset);
        first.tick();
        // No reset is expected when the requested node is already shown, and at least one when the
        // default category was.
        EXPECT_EQ(rebuilds.isEmpty(), shownBefore == FirstTickDutiesPrograms);
        EXPECT_EQ(first.form().CategoryView->ShowingCategoryID(), FirstTickDutiesPrograms);
        EXPECT_TRUE(first.form().MainWindowShown());
    }
}

// The launcher's speed action starts the program when none runs: the first tick steps the mode.
TEST(FirstTickDuties, TheLaunchersNextSpeedModeStepsTheModeAtTheFirstTick)
{
    // From mode 4 the next one is 0, so the step goes round instead of on to 5. The new mode is
    // also in the store right after the tick.
    FirstTick first(afterFirstRun({{"SpeedMode", "4"}}), {"-nextspeedmode"});
    ASSERT_EQ(first.form().ProgrammOptions->SpeedMode, 4);
    first.tick();
    EXPECT_EQ(first.form().ProgrammOptions->SpeedMode, 0);
    EXPECT_EQ(first.setting("SpeedMode"), "0");
}

TEST(FirstTickDuties, ConversionCompleteReachesTheDispatcherAfterTheDuties)
{
    // Only the first form contains %1 and gets the ID of a real download; 0 and x name none and
    // must leave the mark untouched.
    for (const QString &argument : {QStringLiteral("-convcomplete=%1"), QStringLiteral("-convcomplete=0"),
                                    QStringLiteral("-convcomplete=x")}) {
        SCOPED_TRACE(qPrintable(argument));
        FirstTick first(afterFirstRun());
        const TDownloadFileData &converted = addDownload(first.form());
        const QString mark = QStringLiteral("conv_for_%1").arg(converted.ID);
        // Set here rather than in the constructor because the ID is known only after the download
        // has been added.
        AppContext().CommandLine = {argument.contains(u'%') ? argument.arg(converted.ID) : argument};
        first.form().Settings->WriteSetting(mark, QStringLiteral("/no/such/converted.mp3"));
        first.tick();
        EXPECT_EQ(first.setting(mark), "/no/such/converted.mp3"); // not handled inside the tick
        // The request is posted during the tick and handled only when events are delivered. An
        // emptied mark shows that it was handled.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(first.setting(mark).isEmpty(), argument.contains(u'%'));
    }
}

TEST(FirstTickDuties, PlayFlvOpensOnlySoundOrVideo)
{
    for (const bool isVideo : {true, false}) {
        FirstTick first(afterFirstRun());
        // The length 12 is given because the data begins with zero bytes, which would end an
        // ordinary C string. The literal is split because the f of ftyp is a hex digit and would
        // otherwise be read as part of the \x18 escape.
        const QString file =
            isVideo ? first.created.folders.writeFile("clip.mp4", QByteArray("\0\0\0\x18" "ftypmp42", 12))
                    : first.created.folders.writeFile("run.sh", "#!/bin/sh\necho hi\n");
        // Both files are made executable, so the script is one the system could run, and still it
        // must not be opened.
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
        AppContext().CommandLine = {"-playflv", file};
        first.tick();
        EXPECT_EQ(first.launcher.Opened, isVideo ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>{});
    }
}

TEST(FirstTickDuties, APortableCopyRewritesItsPathsOnlyAfterAMove)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "same folder");
        FirstTick first(afterFirstRun(), {}, true);
        const QString here = AppContext().PortableExeDir;
        first.form().Settings->WriteSetting("QKDLast", moved ? QStringLiteral("/media/stick") : here);
        AppContext().PreviousExeDir = moved ? QStringLiteral("/media/stick") : here;
        // The files are removed and the flags below cleared, so whatever exists or is set
        // afterwards was written by the tick.
        QFile::remove(first.form().Categories()->FileName);
        QFile::remove(first.form().SitePasswords()->FileName);
        first.created.list->Modified = false;
        first.form().OptionsSavePending = false;
        first.tick();
        EXPECT_EQ(first.created.list->Modified, moved);
        EXPECT_EQ(QFile::exists(first.form().Categories()->FileName), moved);
        EXPECT_EQ(QFile::exists(first.form().SitePasswords()->FileName), moved);
        EXPECT_EQ(first.form().OptionsSavePending, moved);
        // The stored folder is the present one in both cases: unchanged without a move, replaced
        // after one.
        EXPECT_EQ(first.setting("QKDLast"), here);
    }
}

TEST(FirstTickDuties, ThePresenceMarkIsHeldWhileTheWindowLives)
{
    FirstTick first(afterFirstRun());
    first.tick();
    ASSERT_TRUE(first.form().AddNewUrlMutex);
    // The fixture's folders choose the runtime folder and go with it, so the path is taken while they exist.
    const QString markPath = InstanceFolder(AppContext().ApplicationTitle) + "TarveloAddNewUrl";
    // tryLock(0) gives up at once instead of waiting, so it fails as long as the window holds the
    // lock on the same path.
    QLockFile other(markPath);
    EXPECT_FALSE(other.tryLock(0));
    // Destroying the window releases the lock, and a new lock object can then take it.
    first.created.windows.reset();
    QLockFile afterwards(markPath);
    EXPECT_TRUE(afterwards.tryLock(0));
}

// The queue pass asked for by AutoStartAll throws in the middle of the first tick. Duties before
// it have left their results, while -showcat and the start broadcast after it never happen, not
// even at later ticks.
TEST(FirstTickDuties, AFailingDutyEndsTheFirstTickAndTheLaterDutiesNeverRun)
{
    FirstTick first(afterFirstRun({{"AutoStartAll", "1"}, {"HadError", "yes"}}),
                    {"-showcat", QString::number(FirstTickDutiesPrograms)}, false, true);
    addDownload(first.form(), 1, StatePaused);
    first.form().ApplicationEventsMinimize();
    // Switched on only after the window and its download exist, so that no pass made while setting
    // up throws.
    FirstTickDutiesFailingQueueList::Fails = true;
    // Three ticks show that the exception does not leave the handler and that counting goes on,
    // yet the skipped duties are not made up for.
    for (int tick = 1; tick <= 3; ++tick)
        first.tick();
    FirstTickDutiesFailingQueueList::Fails = false;
    EXPECT_EQ(CoreState().TickCount, 3);
    EXPECT_FALSE(first.form().MainWindowShown());
    EXPECT_TRUE(first.plugins.callsStartingWith("BroadcastEvent(qk_start").isEmpty());
    // The duties before the failing one did their work.
    EXPECT_EQ(first.setting("HadError"), "");
    EXPECT_TRUE(first.form().AddNewUrlMutex);
}

} // namespace
