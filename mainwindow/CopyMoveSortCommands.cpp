/*
 * Carries out the copy, move and sort commands for the selected rows, in the download list and,
 * for copying and header clicks, in the history view too. The Update methods enable the commands
 * from the current view and selection, and the Execute methods test the view and list again before
 * they act. Downloads are handed on as a string of ids, history files as lines of paths. Header
 * clicks and the sort by date added, when its column is visible, meet in ListViewColumnClick; the
 * other menu sorts go through menuSort. History order depends on the sign and size of
 * HistorySortKey, while the download list keeps a SortKey of its own.
 */
#include "mainwindow/CopyMoveSortCommands.h"

#include <QAction>
#include <QCollator>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "services/DialogServices.h"

namespace {

constexpr int AscendingImage = 7;
constexpr int DescendingImage = 8;

bool isCopyable(const TDownloadFileData &download)
{
    return download.State == StateDownloaded && download.NodeID != TReservedNodeID::Trash &&
           download.extdfilename.isEmpty();
}

bool isMovable(const TDownloadFileData &download)
{
    return download.State == StateDownloaded && download.NodeID != TReservedNodeID::Trash &&
           download.extdid.isEmpty();
}

// The filter used when a command runs; extdfilename and extdid are tested by the Update methods
// through isCopyable and isMovable.
bool isFinishedOutsideTrash(const TDownloadFileData &download)
{
    return download.State == StateDownloaded && download.NodeID != TReservedNodeID::Trash;
}

// "<id> " for each download that takes.
template <typename Take> QString idsOf(const QList<TDownloadFileData *> &downloads, Take &&take)
{
    // Finished downloads 4 and 9 give "4 9 ", with a blank after the last id as well; when none
    // passes, the string is empty.
    QString ids;
    for (const TDownloadFileData *download : downloads)
        if (take(*download))
            ids += QString::number(download->ID) + u' ';
    return ids;
}

// A toggle by the user alternates the direction; the program's own call keeps it.
void nextSortDirection(QAction *action, bool byUser)
{
    if (action->data().toInt() == 1)
        action->setData(0);
    else if (byUser)
        action->setData(1);
}

// Orders history records under one sort key; texts compare case-insensitively in the user's locale.
class THistoryOrder
{
public:
    // The key is a column id plus 1, so that even id 0 can carry a sign for the direction. Key 0
    // matches no column, and every pair then compares as equal.
    explicit THistoryOrder(qint32 signedKey) : key(std::abs(signedKey)), descending(signedKey < 0)
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    int compare(const THistoryFileData &a, const THistoryFileData &b) const
    {
        // Negating the result leaves 0 as it is, so equal records count as equal in both
        // directions.
        const int result = compareRecords(a, b);
        return descending ? -result : result;
    }

private:
    // Folded first: a collator for the C locale ignores the case setting.
    int compareTexts(const QString &a, const QString &b) const
    {
        return collator.compare(a.toCaseFolded(), b.toCaseFolded());
    }

    // Gives -1, 0 or 1 by comparing, not by subtracting, as a difference of large sizes or dates
    // might not fit into an int: 5 against 9 gives 0 - 1 = -1.
    template <typename T> static int threeWay(T a, T b) { return (a > b) - (a < b); }

    int compareRecords(const THistoryFileData &a, const THistoryFileData &b) const
    {
        switch (key) {
        case HistoryColumnFileName + 1:
            // Only the last part of the path counts here, while the path column below compares the
            // whole of the same field.
            return compareTexts(ExtractFileName(a.FileName), ExtractFileName(b.FileName));
        case HistoryColumnURL + 1:
            return compareTexts(a.URL, b.URL);
        case HistoryColumnDateAdded + 1:
            return threeWay(a.DateAdded, b.DateAdded);
        case HistoryColumnDateDone + 1:
            return threeWay(a.DateDone, b.DateDone);
        case HistoryColumnSize + 1:
            return threeWay(a.Size, b.Size);
        case HistoryColumnPath + 1:
            return compareTexts(a.FileName, b.FileName);
        case HistoryColumnDescription + 1:
            return compareTexts(a.Description, b.Description);
        default:
            return 0;
        }
    }

    qint32 key;
    bool descending;
    QCollator collator;
};

// Every selected row, trash included, must hold a download that passes the test.
bool everySelectedDownload(const TMainForm &form, bool (*test)(const TDownloadFileData &))
{
    // A selected row without a download makes the two counts differ and so fails the test. With
    // nothing selected both are 0 and the result is true, which is why the callers check for a
    // selected row first.
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads(true);
    return selected.size() == form.DownloadView->SelectedRowCount() &&
           std::all_of(selected.cbegin(), selected.cend(),
                       [test](const TDownloadFileData *download) { return test(*download); });
}

} // namespace

TCopyMoveSortCommands::TCopyMoveSortCommands(TMainForm &form) : form(form)
{
    CopyFileAction = form.NewAction("CopyFileAction");
    CopyFileActionTB = form.NewAction("CopyFileActionTB");
    MoveFileAction = form.NewAction("MoveFileAction");
    MoveFileActionTB = form.NewAction("MoveFileActionTB");
    for (QAction *copy : {CopyFileAction, CopyFileActionTB})
        connect(copy, &QAction::triggered, this, &TCopyMoveSortCommands::CopyFileActionExecute);
    for (QAction *move : {MoveFileAction, MoveFileActionTB})
        connect(move, &QAction::triggered, this, &TCopyMoveSortCommands::MoveFileActionExecute);
    SortByDateAddedAction = form.NewAction("SortByDateAddedAction");
    SortByDateAddedAction->setData(0);
    // The lambda drops the checked flag that triggered carries. Connected directly, that flag
    // would arrive as byUser, and it is false for an action that is not checkable.
    connect(SortByDateAddedAction, &QAction::triggered, this, [this] { SortByDateAddedActionExecute(true); });
    SortByExtensionsAction = form.NewAction("SortByExtensionsAction");
    SortByExtensionsAction->setData(0);
    connect(SortByExtensionsAction, &QAction::triggered, this,
            &TCopyMoveSortCommands::SortByExtensionsActionExecute);
    SortByPriorityAction = form.NewAction("SortByPriorityAction");
    SortByPriorityAction->setData(0);
    connect(SortByPriorityAction, &QAction::triggered, this, [this] { SortByPriorityActionExecute(true); });
    NeedQueryOnSortAction = form.NewAction("NeedQueryOnSortAction");
    NeedQueryOnSortAction->setCheckable(true);
    connect(NeedQueryOnSortAction, &QAction::triggered, this,
            &TCopyMoveSortCommands::NeedQueryOnSortActionExecute);

    form.MainMenu->DownloadMenu->addSeparator();
    form.MainMenu->DownloadMenu->addActions({CopyFileAction, MoveFileAction});
    SortMenu = form.MainMenu->ActionMenu->addMenu(QString());
    SortMenu->setObjectName(QStringLiteral("SortMenuItem"));
    SortMenu->addActions({SortByDateAddedAction, SortByExtensionsAction, SortByPriorityAction});
    SortMenu->addSeparator();
    SortMenu->addAction(NeedQueryOnSortAction);
    // Refreshes the commands just before the menu opens, so their state fits the selection and
    // view of that moment.
    connect(SortMenu, &QMenu::aboutToShow, &form, &TMainForm::UpdateListCommands);

    QHeaderView *header = form.DownloadView->ListView->header();
    // sectionClicked is emitted only for clickable sections. It passes the logical index, which
    // stays the same when the user drags a column elsewhere, so it can serve as an index into the
    // model's columns.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int index) { ListViewColumnClick(index, false); });
    // New columns start without a sort mark.
    connect(form.DownloadView->DownloadRows, &QAbstractItemModel::modelReset, this,
            [this] { this->form.DownloadView->ListView->header()->setSortIndicatorShown(false); });
}

void TCopyMoveSortCommands::UpdateCommands()
{
    CopyFileActionUpdate();
    MoveFileActionUpdate();
    SortByDateAddedActionUpdate();
    SortByExtensionsActionUpdate();
    SortByPriorityActionUpdate();
    NeedQueryOnSortActionUpdate();
}

// --- Copying and moving files ---

void TCopyMoveSortCommands::CopyFileActionUpdate()
{
    // History rows need no test here; their files are checked when the copy runs.
    const bool enabled =
        form.DownloadView->SelectedRowCount() > 0 && (form.CategoryView->IsHistoryView() || everySelectedDownload(form, isCopyable));
    CopyFileAction->setEnabled(enabled);
    CopyFileAction->setVisible(enabled);
    CopyFileActionTB->setEnabled(enabled);
}

void TCopyMoveSortCommands::MoveFileActionUpdate()
{
    const bool enabled =
        !form.CategoryView->IsHistoryView() && form.DownloadView->SelectedRowCount() > 0 && everySelectedDownload(form, isMovable);
    MoveFileAction->setEnabled(enabled);
    MoveFileAction->setVisible(enabled);
    MoveFileActionTB->setEnabled(enabled);
}

void TCopyMoveSortCommands::CopyFileActionExecute()
{
    if (form.DownloadView->SelectedRowCount() == 0)
        return;
    if (form.CategoryView->IsHistoryView()) {
        QStringList paths;
        for (const QModelIndex &index : form.DownloadView->ListView->selectionModel()->selectedRows()) {
            const int row = index.row();
            // The bound is checked because the rows come from the view's selection while the
            // records lie in a separate list. Records without a file name are passed over.
            if (row < form.DownloadView->HistoryRows.size() && !form.DownloadView->HistoryRows[row].FileName.isEmpty())
                paths.append(form.DownloadView->HistoryRows[row].FileName);
        }
        const QString fileList = paths.join(QStringLiteral("\r\n")).trimmed();
        if (fileList.isEmpty())
            return;
        // With one row selected, fileList is a single path and can be tested as it stands, so a
        // missing file is reported before a folder is asked for. With several rows,
        // CopyFilesToFolder reports the missing ones after the choice.
        if (form.DownloadView->SelectedRowCount() == 1 && !QFileInfo::exists(fileList)) {
            form.ShowMissingFile(fileList);
            return;
        }
        IDialogServices *dialogs = AppContext().Dialogs;
        // The dialog gets the folder of the first path along with its title. Without dialog
        // services, or when no folder comes back, nothing is copied.
        const QString folder =
            dialogs ? dialogs->ChooseFolder(form.MainText(14140), ExtractFilePath(paths.first())) : QString();
        if (!folder.isEmpty())
            CopyFilesToFolder(fileList, folder);
        return;
    }
    if (!form.DownloadList || form.DownloadView->RefuseWhileMerging())
        return;
    // The ids are collected before the copy and used again after it, so the same downloads can be
    // selected even if their rows have changed. With 4 finished and 9 not, only "4 " is passed on.
    const QString ids = idsOf(form.DownloadView->SelectedDownloads(), isFinishedOutsideTrash);
    form.DownloadList->CopyFilesByIDs(ids);
    form.DownloadView->ReselectIDs(ids);
}

void TCopyMoveSortCommands::MoveFileActionExecute()
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList || form.DownloadView->SelectedRowCount() == 0 ||
        form.DownloadView->RefuseWhileMerging())
        return;
    // Taken before the move for the same reason as in CopyFileActionExecute: the selection is
    // restored by id, not by row.
    const QString ids = idsOf(form.DownloadView->SelectedDownloads(), isFinishedOutsideTrash);
    form.DownloadList->MoveFilesByIDs(ids);
    form.DownloadView->ReselectIDs(ids);
}

void TCopyMoveSortCommands::CopyFilesToFolder(const QString &fileList, const QString &folder)
{
    // A folder that does not exist ends the call without a message and is not created.
    if (fileList.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QStringList files;
    for (const QString &line : fileList.split(u'\n')) {
        // Trimming removes the "\r" that is left when lines joined with "\r\n" are split at "\n",
        // and makes blank lines empty so that they are skipped.
        const QString path = line.trimmed();
        if (path.isEmpty())
            continue;
        if (IsPlainFile(path))
            files.append(path);
        else
            form.ShowMissingFile(path);
    }
    // The files that were found go into one call together, so a missing file among them does not
    // stop the others.
    if (!files.isEmpty())
        ShellCopyMoveFiles(files, NormalizeDir(folder), false, false);
}

// --- Sorting ---

bool TCopyMoveSortCommands::askSortQuestion()
{
    // Both ways past the question are tested first: the option is off, or the start-up sort is
    // running. Otherwise any answer but yes stops the sort.
    if (!form.ProgrammOptions->NeedQueryOnSort || sortingAtStart)
        return true;
    const TMessageBox question{.Icon = MessageBoxQuestion,
                               .Caption = form.MainText(13054),
                               .Text = form.MainText(11088),
                               .CountdownSeconds = 30,
                               .Buttons = QStringLiteral("YES NO"),
                               .DefaultButton = QStringLiteral("YES")};
    return form.ShowMessageBoxDontAsk(question, form.MainText(14082), form.ProgrammOptions->NeedQueryOnSort,
                                      true) == MessageBoxYes;
}

int TCopyMoveSortCommands::ColumnIdOfIndex(int index) const
{
    // An index below 0 or past the last column gives the default -1, which ListViewColumnClick
    // takes as nothing to sort.
    return form.DownloadView->DownloadRows->Columns().value(index, -1);
}

void TCopyMoveSortCommands::showSortMark(int column, bool descending)
{
    // The mark is kept in two places, the model's header images and the header's own indicator,
    // and both must change together. Column -1 equals no k, so every image is cleared and the
    // indicator hidden.
    for (int k = 0; k < form.DownloadView->DownloadRows->columnCount(); ++k)
        form.DownloadView->DownloadRows->SetHeaderImage(k, k != column  ? -1
                                             : descending ? DescendingImage
                                                          : AscendingImage);
    QHeaderView *header = form.DownloadView->ListView->header();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int TCopyMoveSortCommands::CompareHistoryRows(const THistoryFileData &a, const THistoryFileData &b) const
{
    // Sets up a new order, collator included, for this one comparison; SortHistoryRows builds one
    // and uses it for the whole sort.
    return THistoryOrder(HistorySortKey).compare(a, b);
}

void TCopyMoveSortCommands::SortHistoryRows()
{
    const THistoryOrder order(HistorySortKey);
    // The stable sort keeps records that compare equal in their earlier order, so sorting by one
    // column and then another leaves ties as the first sort put them. With HistorySortKey 0
    // nothing moves.
    std::stable_sort(form.DownloadView->HistoryRows.begin(), form.DownloadView->HistoryRows.end(),
                     [&](const THistoryFileData &a, const THistoryFileData &b) { return order.compare(a, b) < 0; });
}

void TCopyMoveSortCommands::ClearSortMarks()
{
    showSortMark(-1, false);
}

void TCopyMoveSortCommands::ListViewColumnClick(int index, bool byDateAddedCommand)
{
    const int id = ColumnIdOfIndex(index);
    if (id < 0 || form.CategoryView->IsWebView())
        return;
    if (form.CategoryView->IsHistoryView()) {
        // Clicks on the column with id 2 give 3, then -3, then 3 again; a click on id 4 after that
        // gives 5, so a new column starts ascending. The key must be set before the sort, which
        // reads it, and before the mark, which takes its direction from the sign.
        HistorySortKey = std::abs(HistorySortKey) == id + 1 ? -HistorySortKey : id + 1;
        SortHistoryRows();
        form.DownloadView->RefreshHistoryRows();
        showSortMark(index, HistorySortKey < 0);
        return;
    }
    if (!form.DownloadList || !askSortQuestion())
        return;
    // Remembered by id because the sort changes the rows; the selected download is found again
    // below and its new RowIndex selected. An id of 0 means there is nothing to restore.
    const qint32 selectedID = form.DownloadView->SelectedDownloadID();
    // Set before SortByColumn so that the sort starts from the same key at each call. This keeps
    // the command on newest first instead of letting it alternate like a click on the header.
    if (byDateAddedCommand && form.ProgrammOptions->IAddItemToBegin)
        form.DownloadList->SortKey = id + 1;
    form.DownloadList->SortByColumn(id);
    // Read after the sort, so the mark shows the direction the list has now.
    showSortMark(index, form.DownloadList->SortKey < 0);
    if (const TDownloadFileData *selected = selectedID ? form.DownloadList->FindByID(selectedID) : nullptr)
        form.DownloadView->SelectDownloadRow(selected->RowIndex, true, true);
}

void TCopyMoveSortCommands::SortByDateAddedActionUpdate()
{
    SortByDateAddedAction->setEnabled(form.DownloadView->DownloadRows->rowCount() > 0 && !form.CategoryView->IsHistoryView());
}

// The sort the user chose for every start: asking then would hold up the start with a box.
void TCopyMoveSortCommands::SortByDateAddedActionExecute()
{
    // askSortQuestion reads this flag, which also covers the way through ListViewColumnClick,
    // where nothing else tells a start-up sort from a click.
    sortingAtStart = true;
    guardedStep("Start", "sort by date added", [this] { SortByDateAddedActionExecute(false); });
    sortingAtStart = false;
}

void TCopyMoveSortCommands::SortByDateAddedActionExecute(bool byUser)
{
    if (!form.DownloadList || form.CategoryView->IsHistoryView())
        return;
    // With the column visible, the header click does the whole job, its question and mark
    // included, so this path returns before asking a second time. The action's own direction is
    // then neither used nor changed.
    if (const qsizetype column = form.DownloadView->DownloadRows->Columns().indexOf(ColumnDateAdded); column >= 0) {
        ListViewColumnClick(int(column), true);
        return;
    }
    if (!askSortQuestion())
        return;
    // The two flags are combined as an exclusive or: with data 0 the sort gets false, or true
    // while new downloads go to the top; with data 1 it is the other way round.
    form.DownloadList->SortByDateAdded((SortByDateAddedAction->data().toInt() != 0) !=
                                       form.ProgrammOptions->IAddItemToBegin);
    nextSortDirection(SortByDateAddedAction, byUser);
    // Date added has no visible column here, so no header may keep the mark of an earlier sort.
    showSortMark(-1, false);
}

void TCopyMoveSortCommands::SortByExtensionsActionUpdate()
{
    SortByExtensionsAction->setEnabled(form.DownloadView->DownloadRows->rowCount() > 0 && !form.CategoryView->IsHistoryView());
}

void TCopyMoveSortCommands::SortByExtensionsActionExecute()
{
    menuSort(SortByExtensionsAction, &TDownloadFileList::SortByExtension, true);
}

void TCopyMoveSortCommands::SortByPriorityActionUpdate()
{
    SortByPriorityAction->setEnabled(form.DownloadView->DownloadRows->rowCount() > 0 &&
                                     !form.CategoryView->IsHistoryView());
}

void TCopyMoveSortCommands::SortByPriorityActionExecute(bool byUser)
{
    menuSort(SortByPriorityAction, &TDownloadFileList::SortByPriority, byUser);
}

void TCopyMoveSortCommands::menuSort(QAction *action, void (TDownloadFileList::*sort)(bool), bool byUser)
{
    // The question comes last, so no box appears when there is nothing to sort. A refusal returns
    // before the direction changes, and the next attempt sorts the same way.
    if (!form.DownloadList || form.CategoryView->IsHistoryView() || !askSortQuestion())
        return;
    (form.DownloadList.get()->*sort)(action->data().toInt() != 0);
    nextSortDirection(action, byUser);
    showSortMark(-1, false);
}

void TCopyMoveSortCommands::NeedQueryOnSortActionUpdate()
{
    // setChecked does not emit triggered, so bringing the check mark in line with the option
    // cannot start NeedQueryOnSortActionExecute again.
    NeedQueryOnSortAction->setChecked(form.ProgrammOptions && form.ProgrammOptions->NeedQueryOnSort);
}

void TCopyMoveSortCommands::NeedQueryOnSortActionExecute()
{
    // The option decides, not the check mark that Qt has already toggled on the click; the update
    // below sets the mark from the option once it is saved.
    form.ProgrammOptions->NeedQueryOnSort = !form.ProgrammOptions->NeedQueryOnSort;
    form.ProgrammOptions->Save();
    NeedQueryOnSortActionUpdate();
}
