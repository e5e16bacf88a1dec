// The settings window's plug-ins and dial-up pages over the program's own main window.
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"
#include "foundation/ProgrammOptions.h"
#include "integration/PluginManager.h"
#include "mainwindow/CreatedForm.h"

using namespace Qt::StringLiterals;

namespace {

// The page numbers are those Execute takes to choose the page to open first. DialUpPage is also
// compared with TOptionControl::Page to pick out that page's controls, so the two numberings have
// to agree.
constexpr int DialUpPage = 3;
constexpr int PluginsPage = 21;

// Each row as file, status and tick.
QStringList pluginRows(const TOptionsForm &window)
{
    // The list is found by its object name, so renaming the widget gives a null pointer here
    // instead of a failed expectation. Column 0 carries the tick, column 1 the file name and
    // column 3 whether the plug-in is on, which makes a row read like "a-on.so Yes ticked".
    const auto *view = window.findChild<QTreeWidget *>(u"PluginsListView"_s);
    QStringList rows;
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = view->topLevelItem(row);
        rows.append(item->text(1) + u' ' + item->text(3) +
                    (item->checkState(0) == Qt::Checked ? u" ticked"_s : u" cleared"_s));
    }
    return rows;
}

TEST(OptionsPagesInProgram, ThePluginsPageListsTheLoadedPluginsAndTheApplySwitchesTheTickedOnes)
{
    QTemporaryDir journalDir;
    PluginJournal journal(journalDir.filePath(u"journal.txt"_s));
    // The plug-ins have to be on disk before the form loads them, so they are copied in the setup
    // callback. The stored setting names c-off by its identifier, without ".so", while b-newer
    // starts switched off because of the variant it is copied from.
    CreatedForm created({{u"DisabledPluginIDs"_s, u"c-off"_s}}, QStringList{}, false, nullptr, [](TMainFormParts &) {
        const QString pluginDir = AppContext().ProgramDir + u"Plugins/"_s;
        makePluginFolder(pluginDir);
        installTestPlugin(u"sound"_s, pluginDir + u"a-on.so"_s);
        installTestPlugin(u"newer"_s, pluginDir + u"b-newer.so"_s);
        installTestPlugin(u"sound"_s, pluginDir + u"c-off.so"_s);
    });
    TMainForm &mainForm = created.form();
    // A first tick during the window would broadcast its start event to the plug-in the apply switched on.
    mainForm.Timer->stop();
    // Drops the calls journaled during the start, so that the take after the window closes holds
    // only what the apply caused.
    journal.take();
    TOptionsForm window(mainForm, mainForm, &mainForm);
    QStringList loaded;
    QStringList applied;
    // Queued before Execute because Execute returns only once the window is closed: the zero timer
    // fires inside the window's event loop. The last step must close the window, or the test would
    // hang.
    QTimer::singleShot(0, &window, [&] {
        loaded = pluginRows(window);
        auto *view = window.findChild<QTreeWidget *>(u"PluginsListView"_s);
        view->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        view->topLevelItem(2)->setCheckState(0, Qt::Checked);
        window.ApplySpeedButton->click();
        applied = pluginRows(window);
        window.CancelSpeedButton->click();
    });
    window.Execute(*mainForm.ProgrammOptions, PluginsPage);

    EXPECT_EQ(loaded, QStringList({u"a-on.so Yes ticked"_s, u"b-newer.so No cleared"_s, u"c-off.so No cleared"_s}));
    EXPECT_EQ(applied, QStringList({u"a-on.so No cleared"_s, u"b-newer.so No cleared"_s, u"c-off.so Yes ticked"_s}));
    // The switched-off plug-in is stopped before the switched-on one is started. The lines end in
    // a space because the calls carry no arguments. Cancel comes after the apply and takes nothing
    // back, as the two checks below confirm.
    EXPECT_EQ(journal.take(), QStringList({u"a-on plugin_stop "_s, u"c-off plugin_start "_s}));
    EXPECT_FALSE(mainForm.PluginManager->IsEnabled(0));
    EXPECT_TRUE(mainForm.PluginManager->IsEnabled(2));
}

TEST(OptionsPagesInProgram, TheDialUpPageIsDisabledWithoutRemoteAccess)
{
    CreatedForm created(Settings{{u"UseDialUp"_s, u"1"_s}, {u"UseCallBack"_s, u"1"_s}});
    TMainForm &mainForm = created.form();
    // With the option on, a cleared box must come from the page itself and not from an option that
    // was off anyway.
    mainForm.ProgrammOptions->UseDialUp = true;
    TOptionsForm window(mainForm, mainForm, &mainForm);
    QString useBox;
    QStringList enabledControls;
    QTimer::singleShot(0, &window, [&] {
        useBox = window.findChild<QWidget *>(u"UseDialUPCheckBox"_s)->property("checked").toBool() ? u"ticked"_s
                                                                                                  : u"cleared"_s;
        // Collects names instead of counting, so a failure says which controls stayed enabled. A
        // listed control that the window lacks would be a null pointer here.
        for (const TOptionControl &control : OptionControls()) {
            if (control.Page == DialUpPage && window.findChild<QWidget *>(QLatin1String(control.Name))->isEnabled())
                enabledControls.append(QLatin1String(control.Name));
        }
        window.CancelSpeedButton->click();
    });
    window.Execute(*mainForm.ProgrammOptions, DialUpPage);

    EXPECT_EQ(useBox, u"cleared"_s);
    EXPECT_EQ(enabledControls, QStringList());
    EXPECT_EQ(mainForm.Ras(), nullptr);
}

} // namespace
