/*
 * Builds the plug-ins popup menu and opens settings from it. Each item carries a "Tag" property: a
 * plug-in's index in the plug-in manager, or -1 for the plug-ins page of the settings window.
 * PluginMenuClick reads the tag back, so the menu has to be rebuilt when the manager's list
 * changes. A rebuild also refreshes the flags that tell other code about the external downloader.
 */
#include "mainwindow/PluginsMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "integration/PluginManager.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "services/IntegrationServices.h"

TPluginsMenu::TPluginsMenu(TMainForm &form) : form(form)
{
    PluginsAction = form.NewAction("PluginsAction");
    connect(PluginsAction, &QAction::triggered, this, [this] { PluginsActionExecute(); });
    PluginsMainMenuAction = form.NewAction("PluginsMainMenuAction");
    connect(PluginsMainMenuAction, &QAction::triggered, this, &TPluginsMenu::PluginsMainMenuActionExecute);
    form.MainMenu->ActionMenu->addAction(PluginsMainMenuAction);
    PluginsPopupMenu = new QMenu(&form);
    PluginsPopupMenu->setObjectName(QStringLiteral("PluginsPopupMenu"));
}

void TPluginsMenu::BuildPluginsMenu()
{
    // QMenu deletes the actions it owns here, and their click connections go with them, so
    // rebuilding does not pile up items.
    PluginsPopupMenu->clear();
    addItem(TMainForm::ActionCaption(PluginsAction) + QStringLiteral("..."), -1);
    PluginsPopupMenu->addSeparator()->setProperty("Tag", -1);
    if (TPluginManager *plugins = form.PluginManager.get()) {
        // The tag is the position in the manager, not the row in the menu: with plug-ins 0, 1 and
        // 2 and the second disabled, the items carry 0 and 2.
        guardedStep("Plug-ins menu", "items", [&] {
            // A plug-in without settings is listed as loaded, with nothing to open.
            for (int index = 0; index < plugins->Count(); ++index)
                if (plugins->IsEnabled(index))
                    addItem(TPluginManager::Title(plugins->Plugin(index)), index)
                        ->setEnabled(plugins->HasOptions(index));
        });
    }
    // Stands outside the manager test, so the downloader flags are also reset when there is no
    // manager.
    updateExternalDownloader();
}

QAction *TPluginsMenu::addItem(const QString &caption, int tag)
{
    QAction *item = PluginsPopupMenu->addAction(caption);
    item->setProperty("Tag", tag);
    connect(item, &QAction::triggered, this, [this, item] { PluginMenuClick(item); });
    return item;
}

// The torrent plug-in keeps its session in the data folder; without the program it drives, the queue
// fetches that program before the session's downloads go on.
void TPluginsMenu::updateExternalDownloader()
{
    const TPluginManager *plugins = form.PluginManager.get();
    // Without a manager this is false, which makes both CoreState flags below false as well.
    form.ExtDownloaderActive = plugins && plugins->IsPluginEnabled(ExternalDownloaderPlugin);
    // Seeding rows of a list take up seeding again as it opens only while the plug-in is there.
    CoreState().ExternalDownloaderAvailable = form.ExtDownloaderActive;
    // True only when the plug-in is enabled, a saved session exists and the program's path is
    // empty or leads to no file. With no session file the flag stays false, whatever the path.
    CoreState().ExternalDownloaderProgramMissing =
        form.ExtDownloaderActive && QFileInfo::exists(AppContext().DataDir + QStringLiteral("aria2cSession")) &&
        (form.Aria2cPath.isEmpty() || !QFileInfo::exists(form.Aria2cPath));
}

void TPluginsMenu::PluginsActionExecute()
{
    // The menu is empty until its first build; from then on it holds at least the settings item.
    if (!PluginsPopupMenu->isEmpty())
        form.MainToolBar->PopupUnderButton(PluginsAction, PluginsPopupMenu);
}

void TPluginsMenu::PluginsMainMenuActionExecute()
{
    form.ShowOptionsDialog(PluginsOptionsPage);
}

void TPluginsMenu::PluginMenuClick(const QAction *item)
{
    TPluginManager *plugins = form.PluginManager.get();
    // A null item counts as -1 and so leads to the plug-ins page.
    const int tag = item ? item->property("Tag").toInt() : -1;
    // The list may have become shorter since the menu was built: with two plug-ins left, tag 2 is
    // out of range and ends here, while -1 passes.
    if (!plugins || tag >= plugins->Count())
        return;
    guardedStep("Plug-ins menu", "click", [&] {
        if (tag == -1)
            form.ShowOptionsDialog(PluginsOptionsPage);
        else
            plugins->ShowPluginOptions(plugins->FileName(tag), form.ProgrammOptions->Language);
    });
}

void TPluginsMenu::PluginsToolButtonMouseUp(Qt::MouseButton button)
{
    // Only the right button is handled here; other buttons change nothing.
    if (button == Qt::RightButton)
        form.ShowOptionsDialog(PluginsOptionsPage);
}

// Lets code that holds the form rebuild the menu; the form's PluginsMenu object must exist by
// then.
void TMainForm::BuildPluginsMenu()
{
    PluginsMenu->BuildPluginsMenu();
}
