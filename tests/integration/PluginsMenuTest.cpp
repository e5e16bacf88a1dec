/*
 * Checks the plug-ins menu, its toolbar button and its entry in the action menu in a complete
 * program window. Commands that would open the options window are caught as text in Pending, and
 * calls into a plug-in are read from its journal, so a test can tell which of the two a click led
 * to. The last test rebuilds the menu to see when the external downloader's program is reported
 * missing.
 */
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "foundation/CoreState.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PluginsMenu.h"

namespace {

// The program with plug-ins installed beside it (name to variant); the options window is recorded.
struct ProgramWithPlugins
{
    // The callback runs while created is still being constructed and uses journal and Pending
    // through this. Both are declared before created and so already exist. The journal's
    // environment variable is also set by then, before the plug-ins are loaded.
    ProgramWithPlugins(const Settings &stored, const std::map<QString, QString> &installed)
        : journal(journalDir.filePath(QStringLiteral("journal.txt"))),
          created(stored, QStringList{}, false, nullptr,
                  [this, installed](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                      const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
                      makePluginFolder(pluginDir);
                      for (const auto &[name, variant] : installed)
                          installTestPlugin(variant, pluginDir + name);
                  }),
          menu(*created.form().PluginsMenu)
    {
        // Drops the calls of the start, so that the tests see only what their own clicks cause.
        journal.take();
    }
    // Each item as "caption/tag", a separator as "-/tag".
    QStringList items() const
    {
        QStringList shown;
        for (const QAction *item : menu.PluginsPopupMenu->actions())
            shown.append((item->isSeparator() ? QStringLiteral("-") : item->text()) + u'/' +
                         item->property("Tag").toString());
        return shown;
    }

    QTemporaryDir journalDir;
    PluginJournal journal;
    QStringList Pending;
    // Must stay below journalDir, journal and Pending: it uses them while being built, and it is
    // destroyed before them, so calls made during the exit still find the journal. The reference
    // menu points into it and comes after it.
    CreatedForm created;
    TPluginsMenu &menu;
};

} // namespace

TEST(PluginsMenu, OffersThePlugInsPageAndEachEnabledPlugInsOwnOptions)
{
    ProgramWithPlugins program(Settings{{"DisabledPluginIDs", "second"}},
                               {{"first.so", "sound"}, {"second.so", "sound"}});
    const TPluginManager &plugins = *program.created.form().PluginManager;
    ASSERT_EQ(plugins.Count(), 2);
    // The tag of a plug-in's item is its index in the manager, so the expected text is built from
    // the index found here. The disabled second.so takes up an index but gets no item.
    const int first = plugins.FileName(0).endsWith(QLatin1String("first.so")) ? 0 : 1;
    EXPECT_EQ(program.items(), (QStringList{"Plug-ins.../-1", "-/-1", QStringLiteral("Test plug-in/%1").arg(first)}));

    // The last item is the plug-in's own and leads to a call into the library. The first one,
    // tagged -1, belongs to no plug-in and asks for page 21 of the options window.
    program.menu.PluginsPopupMenu->actions().last()->trigger();
    EXPECT_EQ(program.journal.take(), QStringList{"first ShowOptions <language>english</language>"});
    program.menu.PluginsPopupMenu->actions().first()->trigger();
    EXPECT_EQ(program.Pending, QStringList{"ShowOptionsDialog(21)"});
}

TEST(PluginsMenu, WithoutPlugInsOnlyThePlugInsPageIsOffered)
{
    ProgramWithPlugins program({}, {});
    EXPECT_EQ(program.items(), (QStringList{"Plug-ins.../-1", "-/-1"}));
}

TEST(PluginsMenu, TheButtonsRightClickOpensThePlugInsPageAndItsLeftClickTheMenu)
{
    ProgramWithPlugins program(Settings{{"ToolButtons", "152 100 "}, {"ToolButtonsVersion", "7"}},
                               {{"first.so", "sound"}});
    TMainForm &form = program.created.form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget *button = form.MainToolBar->ToolBar->widgetForAction(program.menu.PluginsAction);
    // widgetForAction returns null for an action that is not on the toolbar, so this stops the
    // test before the clicks if the stored button layout did not bring the button up.
    ASSERT_NE(button, nullptr);

    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(program.Pending, QStringList{"ShowOptionsDialog(21)"});
    EXPECT_FALSE(program.menu.PluginsPopupMenu->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(program.menu.PluginsPopupMenu->isVisible());
    // Still the one command from the right click: the left click opened the menu and asked for
    // nothing more.
    EXPECT_EQ(program.Pending.size(), 1);
    program.menu.PluginsPopupMenu->hide();
}

TEST(PluginsMenu, TheActionMenusCommandOpensThePlugInsPageUnderItsCaption)
{
    ProgramWithPlugins program(Settings{}, {});
    TMainForm &form = program.created.form();
    QAction *command = program.menu.PluginsMainMenuAction;
    EXPECT_TRUE(form.MainMenu->ActionMenu->actions().contains(command));
    EXPECT_EQ(command->text(), form.MainText(11282));
    command->trigger();
    EXPECT_EQ(program.Pending, QStringList{"ShowOptionsDialog(21)"});
}

TEST(PluginsMenu, TheExternalDownloadersProgramIsMissingOnlyWhenItsSessionWaitsForIt)
{
    ProgramWithPlugins program({}, {{"extdownloader.so", "sound"}});
    TMainForm &form = program.created.form();
    TPluginManager &plugins = *form.PluginManager;
    QTemporaryDir programDir;
    const QString aria2c = programDir.filePath(QStringLiteral("aria2c"));
    // An empty file is enough, as only its presence is varied. The temporary QFile closes it at
    // the end of the statement.
    QFile(aria2c).open(QIODevice::WriteOnly);
    const QString session = AppContext().DataDir + QStringLiteral("aria2cSession");
    // The program is missing only if the plug-in is enabled, a session file exists and the program
    // does not. The first row meets all three; the others each break at least one, such as the
    // third, where nothing waits because there is no session.
    const struct
    {
        bool enabled, session, program, missing;
    } cases[] = {
        {true, true, false, true},   {true, true, true, false},   {true, false, false, false},
        {false, true, false, false}, {false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.session << c.program);
        c.enabled ? plugins.EnablePlugin(0) : plugins.DisablePlugin(0);
        c.session ? (void)QFile(session).open(QIODevice::WriteOnly) : (void)QFile::remove(session);
        form.Aria2cPath = c.program ? aria2c : programDir.filePath(QStringLiteral("gone"));
        // Rebuilding the menu is what works out both flags again, so it has to follow the changes
        // to the plug-in, the session file and the path.
        form.BuildPluginsMenu();
        EXPECT_EQ(form.ExtDownloaderActive, c.enabled);
        EXPECT_EQ(CoreState().ExternalDownloaderProgramMissing, c.missing);
    }
    // The core state outlives this window, so the flag is put back for the tests that run after it
    // in the same process.
    CoreState().ExternalDownloaderProgramMissing = false;
}
