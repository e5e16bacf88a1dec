/*
 * Builds and runs the commands that copy, move and sort the rows of the main list, which shows
 * either downloads or history records. Update methods set the enabled states from selection and
 * view, and the copy, move and sort methods test their preconditions again when they run. Copy and
 * move turn the selection into id or path texts and pass them on. A click on a column orders
 * history records here and leaves downloads to DownloadList; the sign of a sort key holds the
 * direction. showSortMark then brings the header in line.
 */
#include "mainwindow/MainF.h"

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
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/HistoryRows.h"
#include "services/DialogServices.h"

namespace {

constexpr int AscendingImage = 7;
constexpr int DescendingImage = 8;

// Looks at extdfilename where isMovable looks at extdid; the other conditions are the same.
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

bool isFinishedOutsideTrash(const TDownloadFileData &download)
{
    return download.State == StateDownloaded && download.NodeID != TReservedNodeID::Trash;
}

// "<id> " for each download that takes.
template <typename Take> QString idsOf(const QList<TDownloadFileData *> &downloads, Take &&take)
{
    QString ids;
    for (const TDownloadFileData *download : downloads)
        if (take(*download))
            ids += QString::number(download->ID) + u' ';
    return ids;
}

// A toggle by the user alternates the direction; the program's own call keeps it.
void nextSortDirection(QAction *action, QObject *sender)
{
    // With a sender 0 and 1 alternate; the call at start has none and leaves the initial 0 as it
    // is.
    if (action->data().toInt() == 1)
        action->setData(0);
    else if (sender)
        action->setData(1);
}

// Orders history records under one sort key; texts compare case-insensitively in the user's locale.
class THistoryOrder
{
public:
    // A key is the column id plus 1, so that column 0 can carry a sign too: -3 means column 2,
    // descending.
    explicit THistoryOrder(qint32 signedKey) : key(std::abs(signedKey)), descending(signedKey < 0)
    {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // Equal records give 0 in either direction, so the stable sort keeps their present order.
    int compare(const THistoryFileData &a, const THistoryFileData &b) const
    {
        const int result = compareRecords(a, b);
        return descending ? -result : result;
    }

private:
    // Folded first: a collator for the C locale ignores the case setting.
    int compareTexts(const QString &a, const QString &b) const
    {
        return collator.compare(a.toCaseFolded(), b.toCaseFolded());
    }

    // Compares without subtracting, which could overflow for large sizes: 5 and 9 give 0 - 1 = -1.
    template <typename T> static int threeWay(T a, T b) { return (a > b) - (a < b); }

    int compareRecords(const THistoryFileData &a, const THistoryFileData &b) const
    {
        switch (key) {
        case HistoryColumnFileName + 1:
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

} // namespace

// The menus, ListView and DownloadRows must exist before this runs. The texts come later from
// applyCopyMoveSortLanguage.
void TMainForm::buildCopyMoveSortCommands()
{
    CopyFileAction = newAction("CopyFileAction", &TMainForm::CopyFileActionExecute);
    CopyFileActionTB = newAction("CopyFileActionTB", &TMainForm::CopyFileActionExecute);
    MoveFileAction = newAction("MoveFileAction", &TMainForm::MoveFileActionExecute);
    MoveFileActionTB = newAction("MoveFileActionTB", &TMainForm::MoveFileActionExecute);
    // No handler is given, because the execute method needs the action as its sender to tell a
    // user's click from a program's call; the lambda supplies it.
    SortByDateAddedAction = newAction("SortByDateAddedAction", nullptr);
    SortByDateAddedAction->setData(0);
    connect(SortByDateAddedAction, &QAction::triggered, this,
            [this] { SortByDateAddedActionExecute(SortByDateAddedAction); });
    SortByExtensionsAction = newAction("SortByExtensionsAction", nullptr);
    SortByExtensionsAction->setData(0);
    connect(SortByExtensionsAction, &QAction::triggered, this,
            [this] { SortByExtensionsActionExecute(SortByExtensionsAction); });
    NeedQueryOnSortAction = newAction("NeedQueryOnSortAction", &TMainForm::NeedQueryOnSortActionExecute);
    NeedQueryOnSortAction->setCheckable(true);

    DownloadMenu->addSeparator();
    DownloadMenu->addActions({CopyFileAction, MoveFileAction});
    SortMenu = ActionMenu->addMenu(QString());
    SortMenu->setObjectName(QStringLiteral("SortMenuItem"));
    SortMenu->addActions({SortByDateAddedAction, SortByExtensionsAction});
    SortMenu->addSeparator();
    SortMenu->addAction(NeedQueryOnSortAction);
    connect(SortMenu, &QMenu::aboutToShow, this, &TMainForm::UpdateListCommands);

    QHeaderView *header = ListView->header();
    // QHeaderView sends sectionClicked only for clickable sections, so without this a click on a
    // column would not sort.
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int index) { ListViewColumnClick(ListView->header(), index); });
    // New columns start without a sort mark.
    connect(DownloadRows, &QAbstractItemModel::modelReset, this,
            [this] { ListView->header()->setSortIndicatorShown(false); });
}

void TMainForm::applyCopyMoveSortLanguage()
{
    for (QAction *copy : {CopyFileAction, CopyFileActionTB})
        copy->setText(MainText(11220));
    for (QAction *move : {MoveFileAction, MoveFileActionTB})
        move->setText(MainText(11221));
    SortMenu->setTitle(MainText(11087));
    SortByDateAddedAction->setText(MainText(11044));
    SortByExtensionsAction->setText(MainText(11086));
    NeedQueryOnSortAction->setText(MainText(11089));
}

void TMainForm::updateCopyMoveSortCommands()
{
    CopyFileActionUpdate();
    MoveFileActionUpdate();
    SortByDateAddedActionUpdate();
    SortByExtensionsActionUpdate();
    NeedQueryOnSortActionUpdate();
}

// --- Copying and moving files ---

// Every selected row, trash included, must hold a download that passes the test.
bool TMainForm::everySelectedDownload(bool (*test)(const TDownloadFileData &)) const
{
    // The true asks for trash rows as well. If a selected row has no download, the two counts
    // differ and the answer is false.
    const QList<TDownloadFileData *> selected = selectedDownloads(true);
    return selected.size() == selectedRowCount() &&
           std::all_of(selected.cbegin(), selected.cend(), [test](const TDownloadFileData *download) { return test(*download); });
}

void TMainForm::CopyFileActionUpdate()
{
    // The row count is tested first because std::all_of is true for an empty selection.
    const bool enabled = selectedRowCount() > 0 && (IsHistoryView() || everySelectedDownload(isCopyable));
    CopyFileAction->setEnabled(enabled);
    CopyFileAction->setVisible(enabled);
    CopyFileActionTB->setEnabled(enabled);
}

void TMainForm::MoveFileActionUpdate()
{
    const bool enabled = !IsHistoryView() && selectedRowCount() > 0 && everySelectedDownload(isMovable);
    MoveFileAction->setEnabled(enabled);
    MoveFileAction->setVisible(enabled);
    MoveFileActionTB->setEnabled(enabled);
}

// Acts on a single selected row: with several rows it returns false without reading MergeRunning.
// True means the user was told and the caller must stop.
bool TMainForm::refuseWhileMerging()
{
    const QList<TDownloadFileData *> selected = selectedDownloads();
    if (selectedRowCount() != 1 || selected.size() != 1 || !selected.first()->MergeRunning)
        return false;
    ShowMessageBox(MessageBoxInformation, MainText(13052), MainText(14212), 10, QStringLiteral("OK"),
                   QStringLiteral("OK"), false, false, nullptr);
    return true;
}

void TMainForm::CopyFileActionExecute()
{
    if (selectedRowCount() == 0)
        return;
    if (IsHistoryView()) {
        QStringList paths;
        for (const QModelIndex &index : ListView->selectionModel()->selectedRows()) {
            const int row = index.row();
            if (row < HistoryRows.size() && !HistoryRows[row].FileName.isEmpty())
                paths.append(HistoryRows[row].FileName);
        }
        const QString fileList = paths.join(QStringLiteral("\r\n")).trimmed();
        if (fileList.isEmpty())
            return;
        // With one row selected, fileList is that single path and can be tested before a folder is
        // asked for; with several, CopyFilesToFolder reports the missing ones one by one.
        if (selectedRowCount() == 1 && !QFileInfo::exists(fileList)) {
            showMissingFile(fileList);
            return;
        }
        IDialogServices *dialogs = AppContext().Dialogs;
        const QString folder =
            dialogs ? dialogs->ChooseFolder(MainText(14140), ExtractFilePath(paths.first())) : QString();
        if (!folder.isEmpty())
            CopyFilesToFolder(fileList, folder);
        return;
    }
    if (!DownloadList || refuseWhileMerging())
        return;
    const QString ids = idsOf(selectedDownloads(), isFinishedOutsideTrash);
    DownloadList->CopyFilesByIDs(ids);
    ReselectIDs(ids);
}

void TMainForm::MoveFileActionExecute()
{
    if (IsHistoryView() || !DownloadList || selectedRowCount() == 0 || refuseWhileMerging())
        return;
    // The ids are kept as text before the move, so the same downloads can be selected again
    // afterwards, whatever rows they then have.
    const QString ids = idsOf(selectedDownloads(), isFinishedOutsideTrash);
    DownloadList->MoveFilesByIDs(ids);
    ReselectIDs(ids);
}

void TMainForm::showMissingFile(const QString &path)
{
    ShowMessageBox(MessageBoxInformation, MainText(13052), FormatTemplate(MainText(14211), path), 30,
                   QStringLiteral("OK"), QStringLiteral("OK"), false, false, nullptr);
}

// Accepts lines ended by \n or \r\n, since each line is trimmed. Paths that are no plain file are
// reported one at a time and skipped, and those left go to ShellCopyMoveFiles in one call.
void TMainForm::CopyFilesToFolder(const QString &fileList, const QString &folder)
{
    if (fileList.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QStringList files;
    for (const QString &line : fileList.split(u'\n')) {
        const QString path = line.trimmed();
        if (path.isEmpty())
            continue;
        if (IsPlainFile(path))
            files.append(path);
        else
            showMissingFile(path);
    }
    if (!files.isEmpty())
        ShellCopyMoveFiles(files, NormalizeDir(folder), false, false);
}

// --- Sorting ---

bool TMainForm::askSortQuestion()
{
    if (!ProgrammOptions->NeedQueryOnSort || sortingAtStart)
        return true;
    return ShowMessageBoxDontAsk(MessageBoxQuestion, MainText(13054), MainText(11088), 30,
                                 QStringLiteral("YES NO"), QStringLiteral("YES"), MainText(14082),
                                 ProgrammOptions->NeedQueryOnSort, false, false) == MessageBoxYes;
}

int TMainForm::ColumnIdOfIndex(int index) const
{
    return DownloadRows->Columns().value(index, -1);
}

// Column -1 clears the marks: no k equals it, so each header image becomes -1 and the indicator is
// hidden.
void TMainForm::showSortMark(int column, bool descending)
{
    for (int k = 0; k < DownloadRows->columnCount(); ++k)
        DownloadRows->SetHeaderImage(k, k != column ? -1 : descending ? DescendingImage : AscendingImage);
    QHeaderView *header = ListView->header();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int TMainForm::CompareHistoryRows(const THistoryFileData &a, const THistoryFileData &b) const
{
    return THistoryOrder(HistorySortKey).compare(a, b);
}

// A null sender marks a call by the program. In the history view the records are sorted here;
// otherwise DownloadList sorts and the selected download is looked up again.
void TMainForm::ListViewColumnClick(QObject *sender, int index)
{
    const int id = ColumnIdOfIndex(index);
    if (id < 0 || IsWebView())
        return;
    if (IsHistoryView()) {
        // For column id 2 the first click gives 3 and the second -3; a click on another column
        // starts ascending again.
        HistorySortKey = std::abs(HistorySortKey) == id + 1 ? -HistorySortKey : id + 1;
        const THistoryOrder order(HistorySortKey);
        std::stable_sort(
            HistoryRows.begin(), HistoryRows.end(),
            [&](const THistoryFileData &a, const THistoryFileData &b) { return order.compare(a, b) < 0; });
        RefreshHistoryRows();
        showSortMark(index, HistorySortKey < 0);
        return;
    }
    if (!DownloadList || !askSortQuestion())
        return;
    const qint32 selectedID = SelectedDownloadID();
    // SortKey is preset to this column ascending just for a program's call with IAddItemToBegin; a
    // click leaves the key as the last sort left it.
    if (!sender && ProgrammOptions->IAddItemToBegin)
        DownloadList->SortKey = id + 1;
    DownloadList->SortByColumn(id);
    // The sign is read after the sort, so that the mark shows the direction the list ended with.
    showSortMark(index, DownloadList->SortKey < 0);
    // A sort can change RowIndex, so the selected download is found again by its ID.
    if (const TDownloadFileData *selected = selectedID ? DownloadList->FindByID(selectedID) : nullptr)
        SelectDownloadRow(selected->RowIndex, true, true);
}

void TMainForm::SortByDateAddedActionUpdate()
{
    SortByDateAddedAction->setEnabled(DownloadRows->rowCount() > 0 && !IsHistoryView());
}

// The sort the user chose for every start: asking then would hold up the start with a box.
void TMainForm::SortByDateAddedActionExecute()
{
    // askSortQuestion reads this flag. It has to be cleared again, or later clicks would sort
    // without the question.
    sortingAtStart = true;
    guardedStep("Start", "sort by date added", [this] { SortByDateAddedActionExecute(nullptr); });
    sortingAtStart = false;
}

void TMainForm::SortByDateAddedActionExecute(QObject *sender)
{
    if (!DownloadList || IsHistoryView())
        return;
    // With the column shown, the sort runs as a click on it, which also asks the question; asking
    // here first would put it twice.
    if (const qsizetype column = DownloadRows->Columns().indexOf(ColumnDateAdded); column >= 0) {
        ListViewColumnClick(nullptr, int(column));
        return;
    }
    if (!askSortQuestion())
        return;
    // The two flags are combined as exclusive or: data 0 without IAddItemToBegin passes false,
    // data 0 with it passes true, and data 1 with it passes false again.
    DownloadList->SortByDateAdded((SortByDateAddedAction->data().toInt() != 0) !=
                                  ProgrammOptions->IAddItemToBegin);
    nextSortDirection(SortByDateAddedAction, sender);
    showSortMark(-1, false);
}

void TMainForm::SortByExtensionsActionUpdate()
{
    SortByExtensionsAction->setEnabled(DownloadRows->rowCount() > 0 && !IsHistoryView());
}

void TMainForm::SortByExtensionsActionExecute(QObject *sender)
{
    if (!DownloadList || IsHistoryView() || !askSortQuestion())
        return;
    // The direction is read before nextSortDirection changes it for the following call.
    DownloadList->SortByExtension(SortByExtensionsAction->data().toInt() != 0);
    nextSortDirection(SortByExtensionsAction, sender);
    showSortMark(-1, false);
}

void TMainForm::NeedQueryOnSortActionUpdate()
{
    // Tolerates options that are not loaded yet; the mark is then off.
    NeedQueryOnSortAction->setChecked(ProgrammOptions && ProgrammOptions->NeedQueryOnSort);
}

void TMainForm::NeedQueryOnSortActionExecute()
{
    ProgrammOptions->NeedQueryOnSort = !ProgrammOptions->NeedQueryOnSort;
    ProgrammOptions->Save();
    // Sets the mark from the option, since triggering a checkable action has already toggled it by
    // itself.
    NeedQueryOnSortActionUpdate();
}
