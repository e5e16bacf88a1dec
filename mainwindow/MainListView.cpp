/*
 * Fills the main list with either downloads or history records and keeps selection, row updates
 * and delayed refreshes in step with it. showingCategoryID decides which kind is shown, and both
 * kinds share the DownloadRows model. A rebuild filters the downloads and links both ways: each
 * shown download gets its RowIndex, and its row stores the download's ID. Row positions change
 * with a rebuild, so the selection is saved and restored by ID. Refresh requests just set flags,
 * which serveListRefresh carries out later.
 */
#include "mainwindow/MainF.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMutexLocker>
#include <QSet>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/HistoryRows.h"
#include "transfer/DownloadFilesLock.h"

namespace {

// The hourglass for as long as it lives, also when an exception passes.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy would pop one more than was pushed.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Batches the model's changes for as long as it lives.
class RowUpdate
{
public:
    explicit RowUpdate(TDownloadListModel &rows) : rows(rows) { rows.BeginUpdate(); }
    ~RowUpdate() { rows.EndUpdate(); }
    // A copy would call EndUpdate a second time for a single BeginUpdate.
    RowUpdate(const RowUpdate &) = delete;
    RowUpdate &operator=(const RowUpdate &) = delete;

private:
    TDownloadListModel &rows;
};

} // namespace

void TMainForm::buildListView()
{
    // newListView returns a view that passes key presses and row drags to this form before its own
    // handling.
    ListView = newListView(Splitter);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setAllColumnsShowFocus(true);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view is the model's parent and so deletes it.
    DownloadRows = new TDownloadListModel(ListView);
    ListView->setModel(DownloadRows);
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would be lost.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                // Covers the newly selected rows, both range ends included. A pure deselection
                // brings no ranges and goes straight to UpdateListCommands.
                for (const QItemSelectionRange &range : selected)
                    for (int row = range.top(); row <= range.bottom(); ++row)
                        ListViewSelectItem(DownloadRows->index(row, 0));
                UpdateListCommands();
            });
    connect(ListView, &QAbstractItemView::doubleClicked, this, &TMainForm::ListViewDblClick);
}

// Gathers the options and texts that cell rendering needs, so a rebuild looks them up once and
// draws its rows from the same values. Missing options count as false.
TDownloadRowContext TMainForm::DownloadRowContext() const
{
    TDownloadRowContext context;
    context.UseByteSizes = ProgrammOptions && ProgrammOptions->IUseByteSizes;
    context.ExtDownloaderActive = ExtDownloaderActive;
    context.ExternalStatePrefix = ExternalStatePrefix;
    context.ExternalStateImage = ExternalStateImage;
    context.ExternalSeedingImage = ExternalSeedingImage;
    context.ReplacingText = MainText(13044);
    context.SizeQueryText = MainText(13028);
    context.MovingText = MainText(13045);
    return context;
}

// Rebuilds the download rows in two passes: the first picks the shown downloads, the second
// numbers and renders them once the row count is known. The inner block ends the batch, frees the
// lock and restores the cursor, in that order, before the categories are counted.
void TMainForm::RefreshDownloadRows()
{
    if (IsHistoryView())
        return;
    {
        const WaitCursor hourglass;
        const QMutexLocker lock(&DownloadFilesLock());
        const RowUpdate update(*DownloadRows);
        int shown = 0;
        if (DownloadList) {
            const bool fromSubNodes = ProgrammOptions && ProgrammOptions->ShowDownloadsFromSubNodes;
            const TDownloadRowContext context = DownloadRowContext();
            std::vector<TDownloadFileData *> rows;
            for (const auto &download : DownloadList->Items) {
                // Hidden downloads must not keep a row number from an earlier rebuild, since
                // RestoreSelectedDownload takes -1 as not shown. With the second of three
                // downloads hidden, the indexes become 0, -1 and 1.
                download->RowIndex = -1;
                if (DownloadShownByNode(*download, showingCategoryID, ShownCategoryIDs, fromSubNodes))
                    rows.push_back(download.get());
            }
            // One insertion or removal at the end, however many rows change.
            DownloadRows->ResizeRows(int(rows.size()));
            for (TDownloadFileData *download : rows) {
                download->RowIndex = shown;
                renderRow(shown++, *download, context);
            }
        }
        // Without a list this empties the view; otherwise the count is already right.
        DownloadRows->ResizeRows(shown);
    }
    CountCategoryItems();
    RefreshTreeCaptions();
    // TODO: mark the log panel for a refresh at the next tick once the log panel exists.
}

void TMainForm::RenderDownloadRow(int row, const TDownloadFileData *download)
{
    // A hidden download's RowIndex of -1 can be passed in and is ignored.
    if (IsHistoryView() || row < 0 || !download)
        return;
    const QMutexLocker lock(&DownloadFilesLock());
    renderRow(row, *download, DownloadRowContext());
}

// Takes no lock itself; both callers hold DownloadFilesLock() while the download is read.
void TMainForm::renderRow(int row, const TDownloadFileData &download, const TDownloadRowContext &context)
{
    DownloadRows->SetRowDownload(row, download.ID, DownloadRowImage(download), DownloadStateImage(download, context));
    const QList<int> &columns = DownloadRows->Columns();
    // cell is the position in the model, columns[cell] the id of the column shown there.
    for (int cell = 0; cell < columns.size(); ++cell)
        DownloadRows->SetRowCell(row, cell, DownloadCellText(download, columns[cell], context));
}

void TMainForm::RefreshHistoryRows()
{
    if (!IsHistoryView())
        return;
    const WaitCursor hourglass;
    // RenderHistoryRow takes this lock again on the same thread, so it has to be a recursive one.
    const QMutexLocker lock(&DownloadFilesLock());
    const RowUpdate update(*DownloadRows);
    const int count = int(HistoryRows.size());
    DownloadRows->ResizeRows(count);
    for (int row = 0; row < count; ++row)
        RenderHistoryRow(row, &HistoryRows[row]);
}

void TMainForm::RenderHistoryRow(int row, const THistoryFileData *record)
{
    if (!IsHistoryView() || row < 0 || !record)
        return;
    const QMutexLocker lock(&DownloadFilesLock());
    const bool useByteSizes = ProgrammOptions && ProgrammOptions->IUseByteSizes;
    const QLocale locale;
    // History rows store ID 0, which UpdateDownloadRow and SelectedDownloadID treat as no
    // download.
    DownloadRows->SetRowDownload(row, 0, HistoryRowImage, -1);
    const QList<int> &columns = DownloadRows->Columns();
    for (int cell = 0; cell < columns.size(); ++cell)
        DownloadRows->SetRowCell(row, cell, HistoryCellText(*record, columns[cell], useByteSizes, locale));
}

void TMainForm::UpdateDownloadRow(int row, bool repaint)
{
    if (IsHistoryView() || IsWebView() || !DownloadList || row < 0 || row >= DownloadRows->rowCount())
        return;
    const qint32 id = DownloadRows->RowDownloadID(row);
    // The row may outlive its download in the list; then the lookup finds nothing and the row
    // stays as drawn.
    const TDownloadFileData *download = id ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    RenderDownloadRow(row, download);
    // repaint draws at once instead of waiting for the event loop. The area runs from the first
    // cell of the row to the last.
    if (repaint)
        ListView->viewport()->repaint(ListView->visualRect(DownloadRows->index(row, 0))
                                          .united(ListView->visualRect(
                                              DownloadRows->index(row, DownloadRows->columnCount() - 1))));
}

void TMainForm::SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection)
{
    if ((skipInHistoryView && IsHistoryView()) || row < 0 || DownloadRows->rowCount() == 0)
        return;
    // A row past the end becomes the last one: row 9 in a list of 5 selects row 4.
    row = std::min(row, DownloadRows->rowCount() - 1);
    const QModelIndex index = DownloadRows->index(row, 0);
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Without this flag the row is added to what is already selected.
    if (clearSelection)
        flags |= QItemSelectionModel::Clear;
    ListView->selectionModel()->setCurrentIndex(index, flags);
    ListView->scrollTo(index);
}

qint32 TMainForm::SelectedDownloadID() const
{
    const QModelIndexList selected = ListView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return 0;
    // The focused row when it is selected, as the list view names its selected item.
    const QModelIndex current = ListView->currentIndex();
    // The focused row need not be selected, as a Ctrl click can deselect it. Then the first of the
    // selected rows is used.
    const bool currentSelected = current.isValid() && ListView->selectionModel()->isRowSelected(current.row());
    return DownloadRows->RowDownloadID(currentSelected ? current.row() : selected.first().row());
}

void TMainForm::SaveSelectedDownload()
{
    // -1 stands for nothing saved, which is also the result in the history view.
    SavedSelectedID = -1;
    if (!IsHistoryView()) {
        if (const qint32 id = SelectedDownloadID())
            SavedSelectedID = id;
    }
}

// Meant to follow a rebuild, with SaveSelectedDownload called before it. If 7 was saved and 3 or
// nothing is selected now, the row of 7 becomes the sole selection.
void TMainForm::RestoreSelectedDownload()
{
    if (IsHistoryView())
        return;
    const qint32 selected = SelectedDownloadID();
    const TDownloadFileData *saved =
        SavedSelectedID > 0 && DownloadList ? DownloadList->FindByID(SavedSelectedID) : nullptr;
    if (saved && (selected ? selected != SavedSelectedID : true)) {
        // A download the rebuild hid has no row, and the selection stays as it is.
        if (saved->RowIndex >= 0)
            SelectDownloadRow(saved->RowIndex, true, true);
        return;
    }
    // Reached when nothing was saved, the saved download is gone, or it is still selected. The
    // focused row is selected and scrolled into view, and other selected rows stay.
    if (const QModelIndex current = ListView->currentIndex(); current.isValid())
        SelectDownloadRow(current.row(), true, false);
}

// Takes IDs separated by spaces, as CollectSelectedIDs builds them, for example "12 7 ". IDs
// without a row are skipped, and an empty text leaves the selection alone.
void TMainForm::ReselectIDs(const QString &ids)
{
    const QStringList words = ids.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    // One set lookup per row, however long the list.
    QSet<qint32> wanted;
    for (const QString &word : words)
        wanted.insert(word.toInt());
    QItemSelection selection;
    for (int row = DownloadRows->rowCount() - 1; row >= 0; --row)
        if (wanted.contains(DownloadRows->RowDownloadID(row)))
            selection.select(DownloadRows->index(row, 0), DownloadRows->index(row, 0));
    // Clearing and selecting in one call spares the selection handler an empty state in between.
    ListView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
}

void TMainForm::ListViewSelectItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (!IsHistoryView() && DownloadList) {
        if (TDownloadFileData *download = DownloadList->FindByID(DownloadRows->RowDownloadID(index.row())))
            download->MarkAsRead(2);
    }
    // When many rows are selected together, the log is asked for just for the focused one.
    if (ListView->currentIndex().row() == index.row())
        FillLogView(-1);
}

void TMainForm::FillLogView(int)
{
}

void TMainForm::RequestListRefresh()
{
    // In these categories a change can alter which rows belong in the view, so the rows are
    // rebuilt; elsewhere new counts are enough. Repeated requests merge into one flag.
    if (showingCategoryID == 3 || (showingCategoryID >= 31 && showingCategoryID <= 39))
        FilterViewRefreshPending = true;
    else
        CountsRefreshPending = true;
}

void TMainForm::serveListRefresh()
{
    // The rebuild counts the categories as well, so it goes first. A counts request pending beside
    // it waits for the next call.
    if (FilterViewRefreshPending) {
        // Cleared before the work, so a request raised during the rebuild is kept for the next
        // call.
        FilterViewRefreshPending = false;
        RefreshDownloadRows();
    } else if (CountsRefreshPending) {
        CountsRefreshPending = false;
        CountCategoryItems();
        RefreshTreeCaptions();
    }
}

void TMainForm::RepaintSectionsIfSelected(const TDownloadFileData *)
{
}

int TMainForm::ShowingCategoryID() const
{
    return showingCategoryID;
}

bool TMainForm::IsHistoryView() const
{
    // Begins right above the web range, which ends at 99999, so a category is never both.
    return showingCategoryID > 99999;
}

qint32 TMainForm::CategoryForNewDownload() const
{
    // A history category cannot hold a download, so category 1 is used instead.
    return IsHistoryView() ? 1 : showingCategoryID;
}

bool TMainForm::IsWebView() const
{
    return showingCategoryID >= 70000 && showingCategoryID <= 99999;
}

// Indexed by column id; a hidden column answers 0.
QList<int> TMainForm::DownloadColumnWidths() const
{
    QList<int> widths(DownloadColumnCount, 0);
    const QList<int> &columns = DownloadRows->Columns();
    // With Columns() holding 4 and 0, widths[4] gets the width of view column 0 and widths[0] that
    // of view column 1. Ids beyond the array are skipped.
    for (int column = 0; column < columns.size(); ++column)
        if (columns[column] < widths.size())
            widths[columns[column]] = ListView->columnWidth(column);
    return widths;
}

void TMainForm::AddHistoryRow(const QString &, const QString &, const QString &, qint64, TDateTime, TDateTime)
{
}

void TMainForm::AddPendingDeleteID(qint32 id)
{
    // Each ID ends with a space, so adding 12 and then 7 gives "12 7 ", a form ReselectIDs can
    // split as well.
    PendingDeleteIDs += QString::number(id) + u' ';
}
