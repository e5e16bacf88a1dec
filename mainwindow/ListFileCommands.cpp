/*
 * Moves the program from one download list file to another and saves the current list under a new
 * name. The new and open commands ask first, let the user choose a path and end in switchToList,
 * which gives up the current list object and opens the path in a fresh one. Saving under a new
 * name replaces no object; it writes the file and makes it the default list. A failed save is
 * reported with its reason in both cases.
 */
#include "mainwindow/ListFileCommands.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>

#include "downloads/DownloadFileList.h"
#include "downloads/ListClosing.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/Regk4z.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"

namespace {

// The chosen file; empty when the user cancelled.
QString chooseListFile(QWidget *owner, const char *name, QFileDialog::AcceptMode mode, const QString &start)
{
    QFileDialog dialog(owner, QString(), start);
    dialog.setObjectName(QLatin1String(name));
    dialog.setAcceptMode(mode);
    // AnyFile lets a save name a file that does not exist yet; opening requires an existing one.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("*.xml"), QStringLiteral("*")});
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

TListFileCommands::TListFileCommands(TMainForm &form) : form(form)
{
    const auto command = [this, &form](const char *name, void (TListFileCommands::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    NewDListAction = command("NewDListAction", &TListFileCommands::NewDListActionExecute);
    SaveListAsAction = command("SaveListAsAction", &TListFileCommands::SaveListAsActionExecute);
    LoadListAction = command("LoadListAction", &TListFileCommands::LoadListActionExecute);
}

QString TListFileCommands::listFolder() const
{
    const QString folder = form.DownloadList ? QFileInfo(form.DownloadList->ListPath).path() : QString();
    // A bare name such as "list.xml" has the path ".", which would mean the process's current
    // folder; the program folder is used instead, as it is without a list.
    return folder.isEmpty() || folder == u"." ? AppContext().ProgramDir : folder;
}

bool TListFileCommands::askListSwitch(int questionId)
{
    const QString path = form.DownloadList ? form.DownloadList->ListPath : QString();
    // Any answer other than yes counts as a refusal, and the callers then leave the list alone.
    return form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                .Caption = form.MainText(13054),
                                .Text = form.MainText(questionId).replace(QLatin1String("%1"), path),
                                .CountdownSeconds = 30,
                                .Buttons = QStringLiteral("YES NO"),
                                .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes;
}

void TListFileCommands::switchToList(const QString &path, bool saveNewFirst)
{
    // Copied before the reset below, since a failed save needs it to reopen the old list.
    const QString previous = form.DownloadList ? form.DownloadList->ListPath : QString();
    // The selection, the logs and the external jobs are dealt with while the old list still
    // exists, because they refer to its downloads.
    form.DownloadView->ListView->clearSelection();
    form.LogPanel->ForgetLogs();
    if (form.DownloadList)
        PauseExternalJobsForClose(*form.DownloadList);
    // The old list is let go before the new one is built; a plain assignment would build the new
    // one first and have both alive at once.
    form.DownloadList.reset();
    form.DownloadList = form.NewDownloadList();
    QString reason;
    // A new list is written to its path before it is opened. If that fails, the previous list is
    // reopened and the default setting stays unchanged; without a previous path there is nothing
    // to go back to, and the switch goes on.
    if (saveNewFirst && !form.DownloadList->SaveToFile(path, &reason) && !previous.isEmpty()) {
        form.DownloadList->Open(previous);
        if (!reason.isEmpty())
            tellListNotSaved(path, reason);
        return;
    }
    form.DownloadList->Open(path);
    // Written last, so an exception from Open leaves the old default in place.
    form.Settings->WriteSetting(QStringLiteral("DefaultDownloadList"), path);
}

void TListFileCommands::tellListNotSaved(const QString &path, const QString &reason)
{
    form.ShowMessageBox({.Icon = MessageBoxWarning,
                         .Caption = form.MainText(13052),
                         .Text = FormatTemplate(form.MainText(34200), path, reason),
                         .CountdownSeconds = 60});
}

void TListFileCommands::NewDListActionExecute()
{
    if (!askListSwitch(14054))
        return;
    const QString path = chooseListFile(&form, "SaveAsSaveDialog", QFileDialog::AcceptSave, listFolder());
    if (!path.isEmpty())
        guardedStep("Command", "new list", [&] { switchToList(path, true); });
}

void TListFileCommands::SaveListAsActionExecute()
{
    if (!form.DownloadList)
        return;
    const QString path =
        chooseListFile(&form, "SaveAsSaveDialog", QFileDialog::AcceptSave, form.DownloadList->ListPath);
    if (path.isEmpty())
        return;
    // A list that could not be written there is not made the list of the next start.
    QString reason;
    if (form.DownloadList->SaveToFile(path, &reason))
        form.Settings->WriteSetting(QStringLiteral("DefaultDownloadList"), path);
    else if (!reason.isEmpty())
        tellListNotSaved(path, reason);
}

void TListFileCommands::LoadListActionExecute()
{
    if (!askListSwitch(14055))
        return;
    const QString path = chooseListFile(&form, "OpenDialog", QFileDialog::AcceptOpen, listFolder());
    if (path.isEmpty())
        return;
    // The warning covers only a file refused by the check, not trouble during the switch itself.
    if (!SwitchToListFile(path))
        form.ShowMessageBox({.Icon = MessageBoxWarning,
                             .Caption = form.MainText(13053),
                             .Text = form.MainText(14056),
                             .CountdownSeconds = 30});
}

bool TListFileCommands::SwitchToListFile(const QString &path)
{
    QFile file(path);
    // The check runs before the current list is given up, so a wrong file costs the user nothing.
    // The marker may stand anywhere in the content.
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("<DownloadList"))
        return false;
    // Closed first, so that this handle does not hold the file while the list opens it.
    file.close();
    guardedStep("Command", "open list", [&] { switchToList(path, false); });
    // True means the file passed the check and the switch was attempted, not that the list loaded.
    return true;
}
