/*
 * Creates, opens and saves download list files at the user's command. New and open first ask for
 * consent and a file, then both hand the path to switchToList inside guardedStep, which replaces
 * the list object and stores the path as DefaultDownloadList. Saving under another name keeps the
 * current list object and writes it to the chosen path. A No or a cancelled dialog leaves the
 * current list as it was.
 */
#include "mainwindow/MainF.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeView>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Regk4z.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/GuardedStep.h"

namespace {

// The chosen file; empty when the user cancelled.
QString chooseListFile(QWidget *owner, const char *name, QFileDialog::AcceptMode mode, const QString &start)
{
    QFileDialog dialog(owner, QString(), start);
    dialog.setObjectName(QLatin1String(name));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("*.xml"), QStringLiteral("*")});
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

std::unique_ptr<TDownloadFileList> TMainForm::newDownloadList()
{
    return parts.NewDownloadList ? parts.NewDownloadList(ProgrammOptions.get())
                                 : std::make_unique<TDownloadFileList>(ProgrammOptions.get());
}

QString TMainForm::listFolder() const
{
    const QString folder = DownloadList ? QFileInfo(DownloadList->ListPath).path() : QString();
    // A ListPath that is a bare name such as "list.xml" has the path ".", so it falls back to
    // ProgramDir just as a missing list does.
    return folder.isEmpty() || folder == u"." ? AppContext().ProgramDir : folder;
}

bool TMainForm::askListSwitch(int questionId)
{
    const QString path = DownloadList ? DownloadList->ListPath : QString();
    return ShowMessageBox(MessageBoxQuestion, MainText(13054), MainText(questionId).replace(QLatin1String("%1"), path),
                          30, QStringLiteral("YES NO"), QStringLiteral("YES"), false, false,
                          nullptr) == MessageBoxYes;
}

void TMainForm::switchToList(const QString &path, bool saveNewFirst)
{
    DownloadView->ListView->clearSelection();
    // TODO: forget the log the log panel showed before once the log panel exists.
    ShownLog = nullptr;
    // The old list is destroyed before its successor is built. Assigning alone would build the new
    // one first, and two lists would exist for a moment.
    DownloadList.reset();
    DownloadList = newDownloadList();
    // A new list has no content yet, so it is written out first and Open then reads that path in
    // the same way for both commands.
    if (saveNewFirst)
        DownloadList->SaveToFile(path);
    DownloadList->Open(path);
    Settings->WriteSetting(QStringLiteral("DefaultDownloadList"), path);
}

void TMainForm::NewDListActionExecute()
{
    if (!askListSwitch(14054))
        return;
    const QString path = chooseListFile(this, "SaveAsSaveDialog", QFileDialog::AcceptSave, listFolder());
    if (!path.isEmpty())
        guardedStep("Command", "new list", [&] { switchToList(path, true); });
}

void TMainForm::SaveListAsActionExecute()
{
    if (!DownloadList)
        return;
    const QString path = chooseListFile(this, "SaveAsSaveDialog", QFileDialog::AcceptSave, DownloadList->ListPath);
    // A list that could not be written there is not made the list of the next start.
    if (!path.isEmpty() && DownloadList->SaveToFile(path))
        Settings->WriteSetting(QStringLiteral("DefaultDownloadList"), path);
}

void TMainForm::LoadListActionExecute()
{
    if (!askListSwitch(14055))
        return;
    const QString path = chooseListFile(this, "OpenDialog", QFileDialog::AcceptOpen, listFolder());
    if (path.isEmpty())
        return;
    QFile file(path);
    // The marker may stand anywhere in the file. The test comes before switchToList, so a wrong or
    // unreadable file costs an error box while the current list stays loaded.
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("<DownloadList")) {
        ShowMessageBox(MessageBoxError, MainText(13053), MainText(14056), 30, QStringLiteral("OK"),
                       QStringLiteral("OK"), false, false, nullptr);
        return;
    }
    // Released here because Open is given the path, not this handle.
    file.close();
    guardedStep("Command", "open list", [&] { switchToList(path, false); });
}
