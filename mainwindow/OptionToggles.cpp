/*
 * Ties three checkable menu commands to fields of the program options. A click runs a handler that
 * changes its option and saves the options, and UpdateCommands carries the stored values back to
 * the check marks. The handlers need ProgrammOptions to exist, while UpdateCommands does nothing
 * without it.
 */
#include "mainwindow/OptionToggles.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "foundation/ProgrammOptions.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/SkinsMenu.h"

TOptionToggles::TOptionToggles(TMainForm &form) : form(form)
{
    const auto command = [&](const char *name, void (TOptionToggles::*execute)()) {
        QAction *action = form.NewAction(name);
        action->setCheckable(true);
        // Qt emits triggered for a user's click but not for setChecked, so UpdateCommands can set
        // the marks without running a handler.
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    AutoStartAllAction = command("AutoStartAllAction", &TOptionToggles::AutoStartAllActionExecute);
    AutoReconnectAction = command("AutoReconnectAction", &TOptionToggles::AutoReconnectActionExecute);
    AvailabilityFileAction = command("AvailabilityFileAction", &TOptionToggles::AvailabilityFileActionExecute);
    form.MainMenu->ActionMenu->addActions({AutoStartAllAction, AutoReconnectAction});
    // The View menu ends with the language submenu.
    form.MainMenu->ViewMenu->insertAction(form.SkinsMenu->SkinsMenuItem->menuAction(), AvailabilityFileAction);
}

void TOptionToggles::UpdateCommands()
{
    if (!form.ProgrammOptions)
        return;
    const TProgrammOptions &options = *form.ProgrammOptions;
    AutoStartAllAction->setChecked(options.AutoStartAll);
    AutoStartAllAction->setText(form.KeptTexts[11065] +
                                (options.AutoStartAll && options.AutoStartAllOnce ? form.KeptTexts.OnceMark : QString()));
    AutoReconnectAction->setChecked(options.AutoReconnect);
    AvailabilityFileAction->setChecked(options.CheckAvailabilityFileOnDisk);
}

void TOptionToggles::AutoStartAllActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // Qt has already flipped the mark when this runs, so isChecked() is the state asked for. The
    // answer may differ from it, and UpdateCommands then corrects the mark.
    options.AutoStartAll = form.AutoActions->ConfirmAutoAction(form.KeptTexts[11065], AutoStartAllAction->isChecked(),
                                                               options.AutoStartAllOnce);
    options.Save();
    UpdateCommands();
}

void TOptionToggles::AutoReconnectActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // The flipped mark is itself the new value, so no UpdateCommands has to follow.
    options.AutoReconnect = AutoReconnectAction->isChecked();
    options.Save();
}

void TOptionToggles::AvailabilityFileActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // Inverts the stored option instead of reading the mark, which UpdateCommands then brings into
    // line.
    options.CheckAvailabilityFileOnDisk = !options.CheckAvailabilityFileOnDisk;
    options.Save();
    UpdateCommands();
    // The history view only needs a repaint; otherwise the download rows are refreshed.
    if (form.CategoryView->IsHistoryView())
        form.DownloadView->ListView->viewport()->update();
    else
        form.RefreshDownloadRows();
}
