/*
 * Offers a small menu for the files that the selected list rows have on disk. WinMenuActionExecute
 * collects the paths into Files, sets the captions and pops the menu up; the three item handlers
 * later work on that stored list. Rows come either from the history or from the downloads, and the
 * two are looked up in different ways. The command's enabled state comes from a cheaper check of a
 * single row.
 */
#include "mainwindow/FileShellMenu.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/OpenCommands.h"
#include "platform/gui/DesktopLauncher.h"
#include "transfer/PartialFileNames.h"

namespace {

QString existingPartialFile(const TDownloadFileData &download)
{
    // An unfinished download lies on disk under its file name plus this suffix.
    const QString partial = download.FileName + PartialFileSuffix;
    return QFileInfo::exists(partial) ? partial : QString();
}

// The finished file or folder, else the partial file; empty when neither is on disk.
QString downloadFile(const TDownloadFileData &download)
{
    // Only a finished download is asked for its local path. If that is empty, the partial file is
    // tried next.
    const QString local = download.State == StateDownloaded ? download.GetLocalPath(true) : QString();
    return local.isEmpty() ? existingPartialFile(download) : local;
}

} // namespace

TFileShellMenu::TFileShellMenu(TMainForm &form) : form(form)
{
    WinMenuAction = form.NewAction("WinMenuAction");
    connect(WinMenuAction, &QAction::triggered, this, &TFileShellMenu::WinMenuActionExecute);
    ShellMenu = new QMenu(&form);
    ShellMenu->setObjectName(QStringLiteral("ShellMenu"));
    // The captions stay empty here because they depend on the files and are set each time before
    // the menu is shown.
    OpenFileItem = ShellMenu->addAction(QString(), this, &TFileShellMenu::openFirstFile);
    ShowFilesItem = ShellMenu->addAction(QString(), this, &TFileShellMenu::showFiles);
    CopyFilesItem = ShellMenu->addAction(QString(), this, &TFileShellMenu::copyFiles);
    const TListCommands &list = *form.ListCommands;
    // RestoreDeletedAction must already be in both menus, as the command is inserted right before
    // it.
    for (QMenu *menu : {list.ListViewPopupMenu, form.MainMenu->DownloadMenu})
        menu->insertAction(list.RestoreDeletedAction, WinMenuAction);
}

void TFileShellMenu::WinMenuActionUpdate()
{
    WinMenuAction->setEnabled(selectedRowHasFile());
}

bool TFileShellMenu::selectedRowHasFile() const
{
    const TDownloadListView &view = *form.DownloadView;
    const int row = view.SelectedRow();
    // A negative row means that no row is selected.
    if (row < 0)
        return false;
    // The row may lie beyond the history records, so the range is checked before the record is
    // read.
    if (form.CategoryView->IsHistoryView())
        return row < view.HistoryRows.size() && QFileInfo::exists(view.HistoryRows[row].FileName);
    const TDownloadFileData *download =
        form.DownloadList ? form.DownloadList->FindByID(view.DownloadRows->RowDownloadID(row)) : nullptr;
    // A running download counts as having no file, even with its partial file on disk.
    if (!download || download->State == StateDownloading)
        return false;
    return download->State == StateDownloaded ? !download->GetLocalPath(true).isEmpty()
                                              : !existingPartialFile(*download).isEmpty();
}

void TFileShellMenu::WinMenuActionExecute()
{
    // Kept in a member because popup() returns at once and the chosen item's handler runs only
    // afterwards.
    Files = collectFiles();
    if (Files.isEmpty())
        return;
    QString openCaption;
    QString openHint;
    // With several files the caption for opening is taken from the first, which is also the one
    // openFirstFile opens.
    form.GetOpenCaptions(Files.first(), openCaption, openHint);
    OpenFileItem->setText(openCaption);
    ShowFilesItem->setText(TMainForm::ActionCaption(form.OpenCommands->OpenFolderAction));
    CopyFilesItem->setText(form.MainText(12140));
    const TListCommands &list = *form.ListCommands;
    // The history rows have no menu of their own to stand beside.
    const bool fromListMenu = list.ShellMenuFromListPopup && !form.CategoryView->IsHistoryView();
    ShellMenu->popup(fromListMenu ? list.ListViewPopupMenu->pos() : QCursor::pos());
}

// Rows without a file on disk are left out, so the result can be shorter than the selection, or
// empty.
QStringList TFileShellMenu::collectFiles() const
{
    QStringList files;
    const auto add = [&files](const QString &path) {
        if (!path.isEmpty())
            files.append(path);
    };
    if (form.CategoryView->IsHistoryView()) {
        // A history record counts only while its file exists; there is no fallback to a partial
        // file.
        for (const THistoryFileData &record : form.HistoryView->SelectedRecords())
            add(QFileInfo::exists(record.FileName) ? record.FileName : QString());
        return files;
    }
    for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads(true))
        guardedStep("File menu", "download file", [&] { add(downloadFile(*download)); });
    return files;
}

void TFileShellMenu::openFirstFile()
{
    if (!Files.isEmpty())
        form.OpenWithApplication(Files.first(), QString());
}

void TFileShellMenu::showFiles()
{
    DesktopLauncher().ShowItems(Files);
}

// Other programs take the files as a list of addresses; text fields take their paths.
void TFileShellMenu::copyFiles()
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // Made absolute first, because a relative path would give an address other programs cannot
    // resolve.
    for (const QString &file : std::as_const(Files))
        urls.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    data->setUrls(urls);
    // One path per line: two files give "a", a line break and "b".
    data->setText(Files.join(u'\n'));
    // The clipboard takes ownership of data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}
