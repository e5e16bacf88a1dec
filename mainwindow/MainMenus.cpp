#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

#include "dialogs/FormParts.h"
#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/SectionCommands.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListFileCommands.h"

void TMainForm::SetActionHint(QAction *action, const QString &hint)
{
    action->setToolTip(hint);
    action->setStatusTip(hint);
}

QAction *TMainForm::NewAction(const char *name)
{
    return newAction(name, nullptr);
}

QAction *TMainForm::newAction(const char *name, void (TMainForm::*execute)())
{
    QAction *action = NewNamedAction(this, name, execute);
    MainActionList.append(action);
    return action;
}

void TMainForm::buildMenus()
{
    ListCommands = std::make_unique<TListCommands>(*this);
    const TListCommands &list = *ListCommands;
    ListFiles = std::make_unique<TListFileCommands>(*this);
    const TListFileCommands &files = *ListFiles;
    // TODO: open the settings window once it exists; until then the command stays disabled.
    OptionsAction = newAction("OptionsAction", nullptr);
    OptionsAction->setEnabled(false);
    ExitAction = newAction("ExitAction", &TMainForm::ExitActionExecute);

    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenuItem"));
    FileMenu->addAction(list.AddDownloadAction);
    DListMenu = FileMenu->addMenu(QString());
    DListMenu->setObjectName(QStringLiteral("DListMenuItem"));
    DListMenu->addActions({files.NewDListAction, files.LoadListAction, files.SaveListAsAction});
    FileMenu->addSeparator();
    FileMenu->addAction(ExitAction);

    DownloadMenu = menuBar()->addMenu(QString());
    DownloadMenu->setObjectName(QStringLiteral("DownloadMenuItem"));
    DownloadMenu->addActions({list.StartAction, list.PauseAction, list.DeleteAction});
    DownloadMenu->addSeparator();
    DownloadMenu->addActions({list.CopyURLAction, list.RedownloadAction});
    DownloadMenu->addSeparator();
    DownloadMenu->addAction(list.PropertiesAction);

    ActionMenu = menuBar()->addMenu(QString());
    ActionMenu->setObjectName(QStringLiteral("ActionMenuItem"));
    ActionMenu->addActions({list.StartAllAction, list.StopAllAction, list.DeleteAllDownloadedAction});
    ActionMenu->addSeparator();
    ActionMenu->addAction(OptionsAction);
    for (QMenu *menu : {FileMenu, DownloadMenu, ActionMenu})
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateListCommands);

    // TODO: the configurable toolbar with its button captions and skin images.
    ToolBar = addToolBar(QString());
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->addAction(list.AddDownloadAction);
    ToolBar->addSeparator();
    ToolBar->addActions({list.StartAction, list.PauseAction, list.DeleteAction});
    ToolBar->addSeparator();
    ToolBar->addActions({list.StartAllAction, list.StopAllAction});

    CopyMoveSort = std::make_unique<TCopyMoveSortCommands>(*this);
    SectionCommands = std::make_unique<TSectionCommands>(*this);
    OpenCommands = std::make_unique<TOpenCommands>(*this);

    Archives = std::make_unique<TArchiveCommands>(*this);
    buildMaxDownloadsButton();
}

void TMainForm::applyCommandLanguage()
{
    ListCommands->ApplyLanguage();
    const auto caption = [this](QAction *action, int id) { action->setText(MainText(id)); };

    FileMenu->setTitle(MainText(11020));
    DListMenu->setTitle(MainText(11012));
    ListFiles->ApplyLanguage();
    caption(ExitAction, 11016);

    DownloadMenu->setTitle(MainText(11270));

    ActionMenu->setTitle(MainText(11040));
    caption(OptionsAction, 11046);

    Archives->ApplyLanguage();
    MaxNumberSimultaneouslyDownloadsAction->setText(MainText(15103));

    // A hint taken from a caption stays in the language it was taken in.
    for (QAction *action : MainActionList)
        if (action->statusTip().isEmpty())
            SetActionHint(action, action->text());
    CopyMoveSort->ApplyLanguage();
    SectionCommands->ApplyLanguage();
    OpenCommands->ApplyLanguage();
    // The captions that depend on the selection and the counts.
    UpdateListCommands();
}
