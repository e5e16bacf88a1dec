/*
 * Runs the settings window inside a created main form and checks what its pages and buttons do to
 * plug-ins, stored settings and lists. Plug-in files are put into the program's folder by the
 * setup function given to CreatedForm, so they are there when the form loads plug-ins. Afterwards
 * the timer is stopped and the journal emptied, which leaves just the calls the window causes.
 * Execute returns once the window is closed, so the steps are queued with a zero timer beforehand
 * and end with a click on Cancel.
 */
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "dialogs/OptionsF.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"

namespace {

// The program with the video-services plug-in beside it or without it.
struct ProgramWithVideoServices
{
    // The members are built in the order of their declaration: the journal has to be ready before
    // the form loads a plug-in that writes to it, and it outlives the form in turn.
    ProgramWithVideoServices(const Settings &stored, bool installed)
        : journal(journalDir.filePath(QStringLiteral("journal.txt"))),
          created(stored, QStringList{}, false, nullptr, [installed](TMainFormParts &) {
              const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
              // The folder is made even when nothing is installed, so the absent case differs by
              // the plug-in file alone.
              makePluginFolder(pluginDir);
              if (installed)
                  installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("videoserv.so"));
          })
    {
        // A first tick while the settings window runs would broadcast its start event to the plug-ins as well.
        created.form().Timer->stop();
        // Drops the entries from start-up, so the next take returns what came after.
        journal.take();
    }

    // Outside the program's folders, which go with the window.
    QTemporaryDir journalDir;
    PluginJournal journal;
    CreatedForm created;
};

// The plug-in's ID is its file name without ".so", which is how the disabled case names it. Page 7
// is shown in all three cases; the journal tells whether the plug-in was asked for its settings.
TEST(OptionsInProgram, ShowingTheVideoPageOpensThePluginsSettingsOnlyWhenItIsEnabled)
{
    struct Case
    {
        const char *what;
        bool installed;
        Settings stored;
        QStringList journaled;
    };
    const Case cases[] = {
        {"absent", false, {}, {}},
        {"disabled", true, {{"DisabledPluginIDs", "videoserv"}}, {}},
        {"enabled", true, {}, {"videoserv ShowOptions <language>english</language>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramWithVideoServices program(c.stored, c.installed);
        TMainForm &mainForm = program.created.form();
        TOptionsForm window(mainForm, mainForm, &mainForm);
        // Stays at -1 if the queued steps did not run, which the check below would show.
        int shownPage = -1;
        QTimer::singleShot(0, &window, [&] {
            // The window opens with 0, so it is this selection that brings up page 7.
            window.TreeView->setCurrentItem(window.Nodes[7]);
            shownPage = window.ActivePage();
            window.CancelSpeedButton->click();
        });
        window.Execute(*mainForm.ProgrammOptions, 0);
        EXPECT_EQ(shownPage, 7);
        EXPECT_EQ(program.journal.take(), c.journaled);
    }
}

TEST(OptionsInProgram, TheUpdateButtonCarriesTheMainWindowsUpdateCommand)
{
    ProgramWithVideoServices program({}, false);
    TMainForm &mainForm = program.created.form();
    // The window is built but not executed: the button must have its text from construction on.
    const TOptionsForm window(mainForm, mainForm, &mainForm);
    EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("CheckForUpdateBitBtn"))->text(),
              QStringLiteral("Check for Tarvelo updates"));
}

// The plug-ins list as the plug-ins page fills it: title, file, version and status, ticked when on.
void listPlugins(TOptionsForm &window, const TPluginManager &plugins)
{
    auto *rows = window.findChild<QTreeWidget *>(QStringLiteral("PluginsListView"));
    rows->clear();
    for (int index = 0; index < plugins.Count(); ++index) {
        const bool on = plugins.IsEnabled(index);
        // Giving the tree as parent appends the row and hands over its ownership. Rows thus follow
        // the plug-in index, and the test below relies on row 0 being plug-in 0.
        auto *row = new QTreeWidgetItem(rows, {plugins.FileName(index), plugins.FileName(index)});
        window.ShowPluginStatus(*row, on);
        row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
}

// Flips the tick of three plug-ins: a-on goes off, b-off comes on, and c-stuck is asked to stop
// but stays on. The window and the stored setting must show the state reached, not the one asked
// for.
TEST(OptionsInProgram, ApplyingSwitchesThePlugInsAndKeepsTheUsersIgnoreList)
{
    QTemporaryDir journalDir;
    PluginJournal journal(journalDir.filePath(QStringLiteral("journal.txt")));
    CreatedForm created(
        {{"DisabledPluginIDs", "b-off"}}, QStringList{}, false, nullptr, [](TMainFormParts &) {
            const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
            makePluginFolder(pluginDir);
            installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("a-on.so"));
            installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("b-off.so"));
            installTestPlugin(QStringLiteral("failswitch"), pluginDir + QStringLiteral("c-stuck.so"));
        });
    TMainForm &mainForm = created.form();
    TPluginManager &plugins = *mainForm.PluginManager;
    ASSERT_EQ(plugins.Count(), 3);
    // A first tick during the window would broadcast its start event to the plug-ins as well.
    mainForm.Timer->stop();
    journal.take();
    TOptionsForm window(mainForm, mainForm, &mainForm);
    QStringList states;
    QTimer::singleShot(0, &window, [&] {
        listPlugins(window, plugins);
        auto *rows = window.findChild<QTreeWidget *>(QStringLiteral("PluginsListView"));
        rows->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        rows->topLevelItem(1)->setCheckState(0, Qt::Checked);
        rows->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        window.findChild<QPlainTextEdit *>(QStringLiteral("IgnoreListQKTopMemo"))
            ->setPlainText(QStringLiteral("  a.example   b.example  "));
        window.ApplySpeedButton->click();
        // Read after Apply and before the window closes, to see the rows corrected: c-stuck was
        // cleared above and is ticked again, with status "Yes" in column 3.
        for (int row = 0; row < 3; ++row)
            states.append(rows->topLevelItem(row)->text(3) +
                          (rows->topLevelItem(row)->checkState(0) == Qt::Checked
                               ? QStringLiteral(" ticked")
                               : QStringLiteral(" cleared")));
        window.CancelSpeedButton->click();
    });
    window.Execute(*mainForm.ProgrammOptions, 21);

    EXPECT_EQ(states, QStringList({"No cleared", "Yes ticked", "Yes ticked"}));
    EXPECT_FALSE(plugins.IsEnabled(0));
    EXPECT_TRUE(plugins.IsEnabled(1));
    EXPECT_TRUE(plugins.IsEnabled(2));
    // b-off has left the stored list and c-stuck was not added, because it is still running.
    EXPECT_EQ(AppSettingsStore().ReadSetting(QStringLiteral("DisabledPluginIDs")), QStringLiteral("a-on"));
    // One call per changed row, in row order. c-stuck did get its stop call, so it was asked and
    // not skipped.
    EXPECT_EQ(journal.take(),
              QStringList({"a-on plugin_stop ", "b-off plugin_start ", "c-stuck plugin_stop "}));

    // The text is split at runs of blanks, with none left at the ends, and saved with one site per
    // line. Cancel came after Apply and does not undo it.
    EXPECT_EQ(mainForm.QKTopIgnoredSites, QStringList({"a.example", "b.example"}));
    QFile ignored(AppContext().DataDir + QStringLiteral("ignoreqktop.txt"));
    ASSERT_TRUE(ignored.open(QIODevice::ReadOnly));
    EXPECT_EQ(ignored.readAll(), QByteArray("a.example\nb.example\n"));
}

} // namespace
