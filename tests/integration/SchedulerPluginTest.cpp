/*
 * Checks who answers the scheduler command: the scheduler plug-in, if the stored settings allow it
 * and it is enabled, or else the program's own options page. The settings are fixed when the
 * program is built, so each combination needs a new ProgramWithSchedulerPlugin. The outcome is
 * read from the plug-in's journal on one side and from Pending on the other, and exactly one of
 * them may hold an entry.
 */
#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "foundation/ProgrammOptions.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/Scheduler.h"

namespace {

// The program with the scheduler plug-in installed beside it; the commands not built yet are recorded.
struct ProgramWithSchedulerPlugin
{
    explicit ProgramWithSchedulerPlugin(const Settings &stored)
        : journal(journalDir.filePath(QStringLiteral("journal.txt"))),
          created(stored, QStringList{}, false, nullptr, [this](TMainFormParts &parts) {
              parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
              const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
              makePluginFolder(pluginDir);
              installTestPlugin(QStringLiteral("scheduler"), pluginDir + QStringLiteral("scheduler.so"));
          }),
          scheduler(*created.form().Scheduler)
    {
        journal.take();
    }
    QString hint()
    {
        // The hint is brought up to date by this call, so reading the status tip without it could
        // show an old text.
        created.form().UpdateListCommands();
        return scheduler.ShedulerAction->statusTip();
    }

    // Outside the program's folders, which go with the window.
    QTemporaryDir journalDir;
    PluginJournal journal;
    QStringList Pending;
    // Kept after the journal and Pending, which its setup callback uses during construction, and
    // before scheduler, which refers into it.
    CreatedForm created;
    TScheduler &scheduler;
};

TEST(SchedulerPlugin, TakesTheSchedulerCommandOverWhenAllowed)
{
    ProgramWithSchedulerPlugin program(Settings{{"ShedulerReplacedByPlugin", "Yes"}});
    // With the program's own schedule switched on, the hint must still name the plug-in and the
    // action must stay unchecked.
    program.created.form().ProgrammOptions->UseStopShedule = true;
    EXPECT_EQ(program.scheduler.SchedulerPluginName, "Test plug-in v.1.0");
    EXPECT_EQ(program.hint(), "Test plug-in v.1.0");

    program.scheduler.ShedulerAction->trigger();
    EXPECT_EQ(program.journal.take(), QStringList{SchedulerPluginID + " ShowOptions <language>english</language>"});
    EXPECT_TRUE(program.Pending.isEmpty());
    EXPECT_FALSE(program.scheduler.ShedulerAction->isChecked());
}

TEST(SchedulerPlugin, TheProgramsOwnSchedulerServesWhenThePlugInMayNotOrIsOff)
{
    // The first case lacks the permission although the plug-in is enabled; the second gives the
    // permission but disables the plug-in. Either is enough to bring back the program's own
    // scheduler.
    const Settings cases[] = {
        {},
        {{"ShedulerReplacedByPlugin", "Yes"}, {"DisabledPluginIDs", SchedulerPluginID}},
    };
    for (const Settings &stored : cases) {
        ProgramWithSchedulerPlugin program(stored);
        EXPECT_EQ(program.scheduler.SchedulerPluginName, "");
        EXPECT_EQ(program.hint(), "Scheduler");
        program.scheduler.ShedulerAction->trigger();
        // No ShowOptions line may appear: the click goes to page 13 of the options window instead.
        EXPECT_EQ(program.journal.take(), QStringList());
        EXPECT_EQ(program.Pending, QStringList{"ShowOptionsDialog(13)"});
    }
}

} // namespace
