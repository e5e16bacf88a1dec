/*
 * Builds the menu bar from actions that other areas made, adding the options, site manager, group
 * and exit commands itself. The constructor also reads the form's Backup, Tray and CategoryView,
 * so these must be set before it runs. Menus start with an empty title and carry an object name.
 * Their aboutToShow signals are tied to the form and the list commands, so the commands are
 * brought up to date just before a menu appears.
 */
#include "mainwindow/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListExport.h"
#include "mainwindow/ListFileCommands.h"
#include "mainwindow/SettingsBackup.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PortalCommands.h"
#include "mainwindow/TrayArea.h"

TMainMenu::TMainMenu(TMainForm &form) : form(form)
{
    OptionsAction = form.NewAction("OptionsAction");
    connect(OptionsAction, &QAction::triggered, this, &TMainMenu::OptionsActionExecute);
    SiteManagerAction = form.NewAction("SiteManagerAction");
    // The form holds this object, so the captured reference outlasts the connection, which ends
    // with its context object.
    connect(SiteManagerAction, &QAction::triggered, this, [&form] { form.ShowOptionsDialog(SiteManagerPage); });
    AddGroupAction = form.NewAction("AddGroupAction");
    connect(AddGroupAction, &QAction::triggered, &form, &TMainForm::AddGroupActionExecute);
    ExitAction = form.NewAction("ExitAction");
    connect(ExitAction, &QAction::triggered, &form, &TMainForm::ExitActionExecute);

    const TListCommands &list = *form.ListCommands;
    const TListFileCommands &files = *form.ListFiles;
    QMenuBar *bar = form.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    FileMenu = bar->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenuItem"));
    // Adding an action to a menu does not take ownership. The same action can stand in several
    // menus and toolbars, and its text, tick and enabled state agree in all of them.
    FileMenu->addActions({list.AddDownloadAction, AddGroupAction});
    DListMenu = FileMenu->addMenu(QString());
    DListMenu->setObjectName(QStringLiteral("DListMenuItem"));
    DListMenu->addActions({files.NewDListAction, files.LoadListAction, files.SaveListAsAction});
    const TListExport &exports = *form.ListExport;
    ExportMenu = FileMenu->addMenu(QString());
    ExportMenu->setObjectName(QStringLiteral("ExportMenuItem"));
    ExportMenu->addActions({exports.ExportSelectedAction, exports.ExportAllAction});
    ExportMenu->addSeparator();
    ExportMenu->addAction(form.Backup->ExportDataAction);
    ImportMenu = FileMenu->addMenu(QString());
    ImportMenu->setObjectName(QStringLiteral("ImportMenuItem"));
    ImportMenu->addActions({exports.ImportAction, exports.ImportQKFFilesAction});
    ImportMenu->addSeparator();
    ImportMenu->addAction(form.Backup->ImportDataAction);
    FileMenu->addSeparator();
    FileMenu->addAction(form.Tray->ShowMinimizeAction);
    FileMenu->addAction(ExitAction);

    DownloadMenu = bar->addMenu(QString());
    DownloadMenu->setObjectName(QStringLiteral("DownloadMenuItem"));
    DownloadMenu->addActions(
        {list.ForceStartAction, list.StartAction, list.PauseAction, list.DeleteAction, list.RestoreDeletedAction});
    // This submenu was made by the list commands; addMenu only hangs it in and leaves its
    // ownership as it was.
    DownloadMenu->addMenu(list.PriorityMainMenuItem);
    DownloadMenu->addSeparator();
    DownloadMenu->addActions({list.CopyURLAction, list.RedownloadAction});
    DownloadMenu->addMenu(list.Portal->QKTopCommentsMenuItem);
    DownloadMenu->addSeparator();
    DownloadMenu->addActions(
        {list.MoveUPAction, list.MoveDownAction, list.MoveToTopAction, list.MoveToBottomAction});
    DownloadMenu->addSeparator();
    DownloadMenu->addAction(list.PropertiesAction);

    ActionMenu = bar->addMenu(QString());
    ActionMenu->setObjectName(QStringLiteral("ActionMenuItem"));
    ActionMenu->addActions({list.StartAllAction, list.StopAllAction, list.DeleteAllDownloadedAction});
    ActionMenu->addSeparator();
    ActionMenu->addActions({OptionsAction, SiteManagerAction});
    ViewMenu = bar->addMenu(QString());
    ViewMenu->setObjectName(QStringLiteral("ViewMenuItem"));
    ViewMenu->addAction(form.CategoryView->UseCategoryAction);
    // Qt calls slots in the order they were connected, so on the Download menu
    // DownloadMenuItemClick runs before UpdateListCommands, which the loop below connects.
    connect(DownloadMenu, &QMenu::aboutToShow, form.ListCommands.get(), &TListCommands::DownloadMenuItemClick);
    // The Action menu's opening (TMainForm::ActionMenuItemClick) updates the commands itself.
    for (QMenu *menu : {FileMenu, DownloadMenu, ViewMenu})
        connect(menu, &QMenu::aboutToShow, &form, &TMainForm::UpdateListCommands);
}

void TMainMenu::OptionsActionExecute()
{
    // Kept from before the dialog, which has closed by the time ShowOptionsDialog returns, so the
    // comparison sees a change made in it. The rows are built anew only for such a change, while
    // the toolbar is repainted either way.
    const bool fromSubNodes = form.ProgrammOptions->ShowDownloadsFromSubNodes;
    form.ShowOptionsDialog(-1);
    if (form.ProgrammOptions->ShowDownloadsFromSubNodes != fromSubNodes)
        form.RefreshDownloadRows();
    form.MainToolBar->ToolBar->update();
}
