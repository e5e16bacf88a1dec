/*
 * Builds the colour-mode submenu and keeps its check marks in step with LVColorMode. A click
 * stores the number of its mode in the options, saves them and repaints both lists. The marks are
 * not touched by the click handlers but set anew each time the submenu opens.
 */
#include "mainwindow/ColourModeMenu.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"

TColourModeMenu::TColourModeMenu(TMainForm &form) : form(form)
{
    LVColorModeMenuItem = form.MainMenu->ViewMenu->addMenu(QString());
    LVColorModeMenuItem->setObjectName(QStringLiteral("LVColorModeMenuItem"));
    LVColorModeAction = LVColorModeMenuItem->menuAction();
    LVColorModeAction->setObjectName(QStringLiteral("LVColorModeAction"));
    DisabledLVColorModeMenuItem =
        modeItem("DisabledLVColorModeMenuItem", &TColourModeMenu::DisabledLVColorModeMenuItemClick);
    AlternateLVColorModeMenuItem =
        modeItem("AlternateLVColorModeMenuItem", &TColourModeMenu::AlternateLVColorModeMenuItemClick);
    ColorsLVColorModeMenuItem =
        modeItem("ColorsLVColorModeMenuItem", &TColourModeMenu::ColorsLVColorModeMenuItemClick);
    // A checkable item toggles itself when clicked, so choosing the current mode again would leave
    // it unchecked. Setting all three marks before the submenu shows corrects this, and also picks
    // up a mode changed elsewhere.
    connect(LVColorModeMenuItem, &QMenu::aboutToShow, this, &TColourModeMenu::LVColorModeActionExecute);
}

QAction *TColourModeMenu::modeItem(const char *name, void (TColourModeMenu::*click)())
{
    QAction *item = LVColorModeMenuItem->addAction(QString());
    item->setObjectName(QLatin1String(name));
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, click);
    return item;
}

void TColourModeMenu::LVColorModeActionExecute()
{
    // Without options the mode is -1, which matches no item, so none is checked.
    const int mode = form.ProgrammOptions ? form.ProgrammOptions->LVColorMode : -1;
    DisabledLVColorModeMenuItem->setChecked(mode == 0);
    AlternateLVColorModeMenuItem->setChecked(mode == 1);
    ColorsLVColorModeMenuItem->setChecked(mode == 2);
}

void TColourModeMenu::DisabledLVColorModeMenuItemClick()
{
    setColourMode(0);
}

void TColourModeMenu::AlternateLVColorModeMenuItemClick()
{
    setColourMode(1);
}

void TColourModeMenu::ColorsLVColorModeMenuItemClick()
{
    setColourMode(2);
}

void TColourModeMenu::setColourMode(int mode)
{
    form.ProgrammOptions->LVColorMode = mode;
    form.ProgrammOptions->Save(false);
    // The rows are drawn on the viewport, so the update goes there and not to the view around it.
    form.DownloadView->ListView->viewport()->update();
    form.LogPanel->LogListView->viewport()->update();
}
