#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "dialogs/OptionsF.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CreatedForm.h"

namespace {

// The program with the video-services plug-in beside it or without it.
struct ProgramWithVideoServices
{
    ProgramWithVideoServices(const Settings &stored, bool installed)
        : journal(journalDir.filePath(QStringLiteral("journal.txt"))),
          created(stored, QStringList{}, false, nullptr, [installed](TMainFormParts &) {
              const QString pluginDir = AppContext().ProgramDir + QStringLiteral("Plugins/");
              makePluginFolder(pluginDir);
              if (installed)
                  installTestPlugin(QStringLiteral("sound"), pluginDir + QStringLiteral("videoserv.so"));
          })
    {
        journal.take();
    }

    // Outside the program's folders, which go with the window.
    QTemporaryDir journalDir;
    PluginJournal journal;
    CreatedForm created;
};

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
        int shownPage = -1;
        QTimer::singleShot(0, &window, [&] {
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
    const TOptionsForm window(mainForm, mainForm, &mainForm);
    EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("CheckForUpdateBitBtn"))->text(),
              QStringLiteral("Check for Tarvelo updates"));
}

} // namespace
