/*
 * Adds a delete command to the download list that takes files along, reached by a shortcut and two
 * menus. The update step enables it through selectionHasFile, which looks at history records or
 * downloads depending on what the list shows. The execute step hands over to the list's own delete
 * command with its flag set to true.
 */
#include "mainwindow/DeleteWithFile.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTreeView>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "transfer/PartialFileNames.h"

namespace {

// A finished download counts when it has a local path or an extdfilename. One in another state
// counts when FileName with PartialFileSuffix appended exists on disk.
bool hasFileOnDisk(const TDownloadFileData &download)
{
    if (download.State == StateDownloaded)
        return !download.GetLocalPath(true).isEmpty() || !download.extdfilename.isEmpty();
    return QFileInfo::exists(download.FileName + PartialFileSuffix);
}

} // namespace

TDeleteWithFile::TDeleteWithFile(TMainForm &form) : form(form)
{
    DeleteWithFileAction = form.NewAction("DeleteWithFileAction");
    connect(DeleteWithFileAction, &QAction::triggered, this, &TDeleteWithFile::DeleteWithFileActionExecute);
    // Only in the list: the tree's Delete key deletes categories.
    DeleteWithFileAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    DeleteWithFileAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    form.DownloadView->ListView->addAction(DeleteWithFileAction);
    const TListCommands &list = *form.ListCommands;
    // Both menus share the one action, placed directly before RestoreDeletedAction.
    for (QMenu *menu : {list.ListViewPopupMenu, form.MainMenu->DownloadMenu})
        menu->insertAction(list.RestoreDeletedAction, DeleteWithFileAction);
}

void TDeleteWithFile::DeleteWithFileActionUpdate()
{
    DeleteWithFileAction->setEnabled(selectionHasFile());
}

bool TDeleteWithFile::selectionHasFile() const
{
    // History rows stand for records, not downloads, so their own file names are checked. An empty
    // selection gives false in both branches, which disables the command.
    if (form.CategoryView->IsHistoryView()) {
        const QList<THistoryFileData> records = form.HistoryView->SelectedRecords();
        return std::any_of(records.cbegin(), records.cend(),
                           [](const THistoryFileData &record) { return QFileInfo::exists(record.FileName); });
    }
    const QList<TDownloadFileData *> downloads = form.DownloadView->SelectedDownloads();
    return std::any_of(downloads.cbegin(), downloads.cend(),
                       [](const TDownloadFileData *download) { return hasFileOnDisk(*download); });
}

void TDeleteWithFile::DeleteWithFileActionExecute()
{
    if (form.isActiveWindow())
        form.ListCommands->DeleteActionExecute(true);
}
