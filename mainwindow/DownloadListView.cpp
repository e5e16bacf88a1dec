/*
 * Shows downloads or history records as rows and turns keys, drags and selection changes in them
 * into commands. TRowsWidget receives the Qt events and asks TDownloadListView first, falling back
 * to the tree's own handling where that declines. Rebuilds write into TDownloadListModel under the
 * downloads lock and give each shown download its RowIndex. The way back from a row to its
 * download goes through the ID stored in the model, so a moved block can be selected again after
 * its rows have changed. In the history view rows carry ID 0 and are matched to HistoryRows by
 * position.
 */
#include "mainwindow/DownloadListView.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QMimeData>
#include <QMutexLocker>
#include <QSet>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/HotKeys.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DeleteWithFile.h"
#include "mainwindow/DownloadListModel.h"
#include "widgets/DownloadRows.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListChecksums.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "widgets/WindowHelpers.h"
#include "transfer/DownloadFilesLock.h"

namespace {

// Batches the model's changes for as long as it lives.
class RowUpdate
{
public:
    // Begin and end are tied to the scope, so an early return or an exception still ends the
    // batch; otherwise the model would hold back its signals from then on.
    explicit RowUpdate(TDownloadListModel &rows) : rows(rows) { rows.BeginUpdate(); }
    ~RowUpdate() { rows.EndUpdate(); }
    RowUpdate(const RowUpdate &) = delete;
    RowUpdate &operator=(const RowUpdate &) = delete;

private:
    TDownloadListModel &rows;
};

// The view itself: its keys and the drags of its rows go to the list view first.
class TRowsWidget final : public QTreeView
{
public:
    TRowsWidget(TDownloadListView &view, QWidget *parent) : QTreeView(parent), view(view)
    {
        setDragEnabled(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(true);
        setAutoScroll(true);
        setAutoScrollMargin(25);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // ListViewKeyDown is asked first and ListViewKeyPress only if it declines. The tree sees
        // the key when both return false, which keeps its arrow-key navigation working.
        if (!view.ListViewKeyDown(event->key(), event->modifiers()) &&
            !view.ListViewKeyPress(event->key(), event->modifiers()))
            QTreeView::keyPressEvent(event);
    }
    // A held key repeats its press and release; only the real release counts.
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->isAutoRepeat() || !view.ListViewKeyUp(event->key(), event->modifiers()))
            QTreeView::keyReleaseEvent(event);
    }
    // A drag pressed with Ctrl takes files out of the list instead of moving its rows.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Kept for startDrag, which runs later from a mouse move and is not told which keys were
        // held at the press.
        pressModifiers = event->modifiers();
        QTreeView::mousePressEvent(event);
    }
    // The rows' own drag shows the list's picture; the list view reorders on the drop, so nothing is
    // removed from the model afterwards.
    void startDrag(Qt::DropActions supportedActions) override
    {
        // True means that the press was made with Ctrl, even if there was no file to drag, so such
        // a press does not turn into a reordering drag.
        if (view.ListViewFileDrag(pressModifiers))
            return;
        const QModelIndexList rows = selectionModel()->selectedRows();
        QMimeData *data = rows.isEmpty() ? nullptr : model()->mimeData(rows);
        if (!data)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const QPixmap picture = view.ListViewStartDrag(int(rows.size()));
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
        drag->exec(supportedActions, defaultDropAction());
    }
    // The view scrolls near the edges and marks the drop place; the list view decides where a drop may go.
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // The base class runs first for its scrolling and drop marker. It also accepts or ignores
        // the event by its own rules, so the list view's verdict has to come after it.
        QTreeView::dragMoveEvent(event);
        if (view.ListViewDragOver(event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    bool viewportEvent(QEvent *event) override
    {
        // When the list view declines, the tree shows its usual tool tip from the model's
        // ToolTipRole.
        if (event->type() == QEvent::ToolTip && view.ShowListCellHint(static_cast<QHelpEvent *>(event)->pos()))
            return true;
        return QTreeView::viewportEvent(event);
    }
    // The list view reorders the list; the view's own drop would hand the rows to the model.
    void dropEvent(QDropEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        if (view.ListViewDragOver(event->mimeData(), pos)) {
            view.ListViewDragDrop(event->mimeData(), pos);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        // The base class's dropEvent is not called, so its closing steps are done here: scrolling
        // stops, the dragging state ends, and the repaint removes the drop marker.
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
    }

private:
    TDownloadListView &view;
    Qt::KeyboardModifiers pressModifiers;
};

void dragFilesOut(QWidget *source, const QList<QUrl> &files)
{
    auto *data = new QMimeData;
    data->setUrls(files);
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    // Copy and link are offered but not move, so the receiver is not invited to take the listed
    // files away.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace

// Finds the cell under the cursor by adding up widths from the left, and gives its text if the
// cell cuts it. With widths 100 and 50, RowLeft 0 and CursorX 120, the first column is passed and
// the second one hit; a text 80 wide does not fit its 50, so the hint stands at 0 + 100 - 4 = 96.
std::optional<TListCellHint> ListCellHint(const TListCellHintInput &input)
{
    constexpr int negativeWidthCounts = 600;
    constexpr int hintIndent = 4;
    const qsizetype columns = std::min(input.ColumnWidths.size(), input.Texts.size());
    int left = 0;
    for (qsizetype column = 0; column < columns; ++column) {
        const int width = input.ColumnWidths[column] < 0 ? negativeWidthCounts : input.ColumnWidths[column];
        // RowLeft is negative when the list is scrolled sideways: with -30, a cursor at 80 is 110
        // into the row.
        if (input.CursorX - input.RowLeft >= left + width) {
            left += width;
            continue;
        }
        // A text that fits needs no hint. A missing text width reads as 0 and so counts as
        // fitting.
        if (input.TextWidths.value(column) <= width)
            return std::nullopt;
        return TListCellHint{input.Texts[column], input.RowLeft + left - hintIndent};
    }
    return std::nullopt;
}

TDownloadListView::TDownloadListView(TMainForm &form, QWidget *parent) : form(form)
{
    ListView = new TRowsWidget(*this, parent);
    Checksums = std::make_unique<TListChecksums>(form);
    StartFileDrag = [this](const QList<QUrl> &files) { dragFilesOut(ListView, files); };
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setRootIsDecorated(false);
    // Lets the tree measure one row for the whole list instead of every row, which matters for
    // long lists; the rows must therefore be equally high.
    ListView->setUniformRowHeights(true);
    ListView->setAllColumnsShowFocus(true);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DownloadRows = new TDownloadListModel(ListView);
    DownloadRows->RowStyle = [this](int row) { return rowStyle(row); };
    ListView->setModel(DownloadRows);
    // The selection model is created by setModel, so this connection has to follow it, and another
    // setModel would leave it tied to the old selection model.
    connect(ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                // The signal brings only the newly selected rows. They are handled one by one, and
                // the commands are updated once at the end, also when rows were merely deselected.
                for (const QItemSelectionRange &range : selected)
                    for (int row = range.top(); row <= range.bottom(); ++row)
                        ListViewSelectItem(DownloadRows->index(row, 0));
                this->form.UpdateListCommands();
            });
}

TDownloadListView::~TDownloadListView() = default;

TListRowStyle TDownloadListView::rowStyle(int row) const
{
    if (!form.ProgrammOptions)
        return {};
    TListRow shown{.Index = row, .HistoryView = form.CategoryView->IsHistoryView()};
    // The model can have more rows than HistoryRows while the two are being brought in line, so
    // such a row is styled without a record.
    if (shown.HistoryView)
        shown.Record = row < HistoryRows.size() ? &HistoryRows[row] : nullptr;
    else if (form.DownloadList)
        shown.Download = form.DownloadList->FindByID(DownloadRows->RowDownloadID(row));
    return ListRowStyle(shown, *form.ProgrammOptions, form.ListColours);
}

TDownloadRowContext TDownloadListView::DownloadRowContext() const
{
    TDownloadRowContext context;
    context.UseByteSizes = form.ProgrammOptions && form.ProgrammOptions->IUseByteSizes;
    context.ExtDownloaderActive = form.ExtDownloaderActive;
    context.ExternalStatePrefix = form.ExternalStatePrefix;
    context.ExternalStateImage = form.ExternalStateImage;
    context.ExternalSeedingImage = form.ExternalSeedingImage;
    context.ReplacingText = form.KeptTexts[13044];
    context.SizeQueryText = form.KeptTexts[13028];
    context.MovingText = form.MainText(13045);
    return context;
}

// Rebuilds the rows in two passes: the first picks the downloads the current node shows, the
// second numbers and fills them. The inner block ends the batch, then the lock, then the
// hourglass, before the categories are counted.
void TDownloadListView::RefreshDownloadRows()
{
    if (form.CategoryView->IsHistoryView())
        return;
    {
        const WaitCursor hourglass;
        const QMutexLocker lock(&DownloadFilesLock());
        const RowUpdate update(*DownloadRows);
        int shown = 0;
        if (form.DownloadList) {
            const bool fromSubNodes = form.ProgrammOptions && form.ProgrammOptions->ShowDownloadsFromSubNodes;
            // Read once for the whole rebuild, as the options and texts are the same for each row.
            const TDownloadRowContext context = DownloadRowContext();
            std::vector<TDownloadFileData *> rows;
            for (const auto &download : form.DownloadList->Items) {
                // Downloads that stay hidden keep -1, and RestoreSelectedDownload relies on that
                // to tell that they have no row.
                download->RowIndex = -1;
                if (DownloadShownByNode(*download, form.CategoryView->ShowingCategoryID(), form.CategoryView->ShownCategoryIDs,
                                        fromSubNodes))
                    rows.push_back(download.get());
            }
            // One insertion or removal at the end, however many rows change.
            DownloadRows->ResizeRows(int(rows.size()));
            for (TDownloadFileData *download : rows) {
                download->RowIndex = shown;
                renderRow(shown++, *download, context);
            }
        }
        // Matters when there is no download list: shown is still 0 and the rows are removed.
        // Otherwise the count is right already.
        DownloadRows->ResizeRows(shown);
    }
    form.CategoryView->CountCategoryItems();
    form.CategoryView->RefreshTreeCaptions();
    if (form.LogPanel->IsLogTabControlEnabled())
        form.LogPanel->LogCheckPending = true;
}

void TDownloadListView::RenderDownloadRow(int row, const TDownloadFileData *download)
{
    if (form.CategoryView->IsHistoryView() || row < 0 || !download)
        return;
    // Taken here because renderRow does not lock by itself; RefreshDownloadRows calls renderRow
    // directly, with the lock already held.
    const QMutexLocker lock(&DownloadFilesLock());
    renderRow(row, *download, DownloadRowContext());
}

void TDownloadListView::renderRow(int row, const TDownloadFileData &download,
                                  const TDownloadRowContext &context)
{
    // The download and images come first, since this appends the row if it does not exist yet,
    // while SetRowCell ignores a missing row.
    DownloadRows->SetRowDownload(row, download.ID, DownloadRowImage(download),
                                 DownloadStateImage(download, context));
    const QList<int> &columns = DownloadRows->Columns();
    for (int cell = 0; cell < columns.size(); ++cell)
        DownloadRows->SetRowCell(row, cell, DownloadCellText(download, columns[cell], context));
}

void TDownloadListView::RefreshHistoryRows()
{
    if (!form.CategoryView->IsHistoryView())
        return;
    const WaitCursor hourglass;
    const QMutexLocker lock(&DownloadFilesLock());
    const RowUpdate update(*DownloadRows);
    const int count = int(HistoryRows.size());
    DownloadRows->ResizeRows(count);
    for (int row = 0; row < count; ++row)
        RenderHistoryRow(row, &HistoryRows[row]);
}

void TDownloadListView::RenderHistoryRow(int row, const THistoryFileData *record)
{
    if (!form.CategoryView->IsHistoryView() || row < 0 || !record)
        return;
    // RefreshHistoryRows holds this lock already when it calls here, so the lock has to be one
    // that the same thread may take again.
    const QMutexLocker lock(&DownloadFilesLock());
    const bool useByteSizes = form.ProgrammOptions && form.ProgrammOptions->IUseByteSizes;
    const QLocale locale;
    // ID 0 marks a row without a download, so lookups by ID do not mistake a history row for one;
    // -1 leaves the state image empty.
    DownloadRows->SetRowDownload(row, 0, HistoryRowImage, -1);
    const QList<int> &columns = DownloadRows->Columns();
    for (int cell = 0; cell < columns.size(); ++cell)
        DownloadRows->SetRowCell(row, cell, HistoryCellText(*record, columns[cell], useByteSizes, locale));
}

void TDownloadListView::UpdateDownloadRow(int row, bool repaint)
{
    if (form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView() || !form.DownloadList || row < 0 ||
        row >= DownloadRows->rowCount())
        return;
    // The download is found through the ID the row shows, not through RowIndex, so the row is
    // filled again with the download it already stands for.
    const qint32 id = DownloadRows->RowDownloadID(row);
    const TDownloadFileData *download = id ? form.DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    RenderDownloadRow(row, download);
    // Paints the row at once instead of at the next pass of the event loop. The two cell
    // rectangles are joined to span from the first column to the last.
    if (repaint)
        ListView->viewport()->repaint(
            ListView->visualRect(DownloadRows->index(row, 0))
                .united(ListView->visualRect(DownloadRows->index(row, DownloadRows->columnCount() - 1))));
}

void TDownloadListView::SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection)
{
    if ((skipInHistoryView && form.CategoryView->IsHistoryView()) || row < 0 || DownloadRows->rowCount() == 0)
        return;
    // A row past the end becomes the last one: row 12 in a list of 10 selects row 9. This suits a
    // caller whose row has just been removed.
    row = std::min(row, DownloadRows->rowCount() - 1);
    const QModelIndex index = DownloadRows->index(row, 0);
    // Without clearSelection the row is added to what is selected already.
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (clearSelection)
        flags |= QItemSelectionModel::Clear;
    ListView->selectionModel()->setCurrentIndex(index, flags);
    ListView->scrollTo(index);
}

int TDownloadListView::SelectedRow() const
{
    const QModelIndexList selected = ListView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return -1;
    // The focused row when it is selected, as the list view names its selected item.
    const QModelIndex current = ListView->currentIndex();
    // The focus can rest on an unselected row, for example after Ctrl+click has deselected it, and
    // then the first entry of the selection is used.
    const bool currentSelected =
        current.isValid() && ListView->selectionModel()->isRowSelected(current.row());
    return currentSelected ? current.row() : selected.first().row();
}

qint32 TDownloadListView::SelectedDownloadID() const
{
    const int row = SelectedRow();
    return row < 0 ? 0 : DownloadRows->RowDownloadID(row);
}

void TDownloadListView::SaveSelectedDownload()
{
    // Stays -1 in the history view, with nothing selected, or when the row has no download, and
    // RestoreSelectedDownload then has nothing to bring back.
    SavedSelectedID = -1;
    if (!form.CategoryView->IsHistoryView()) {
        if (const qint32 id = SelectedDownloadID())
            SavedSelectedID = id;
    }
}

void TDownloadListView::RestoreSelectedDownload()
{
    if (form.CategoryView->IsHistoryView())
        return;
    const qint32 selected = SelectedDownloadID();
    const TDownloadFileData *saved =
        SavedSelectedID > 0 && form.DownloadList ? form.DownloadList->FindByID(SavedSelectedID) : nullptr;
    // With 42 saved, a selection of 57 or none leads back to 42. If 42 is still selected, the code
    // below just makes sure that the focused row is selected, without clearing the others.
    if (saved && (selected ? selected != SavedSelectedID : true)) {
        // A download the rebuild hid has no row, and the selection stays as it is.
        if (saved->RowIndex >= 0)
            SelectDownloadRow(saved->RowIndex, true, true);
        return;
    }
    if (const QModelIndex current = ListView->currentIndex(); current.isValid())
        SelectDownloadRow(current.row(), true, false);
}

void TDownloadListView::ReselectIDs(const QString &ids)
{
    // Takes the form CollectSelectedIDs builds, such as "15 13 12 ", whose trailing blank is
    // skipped as an empty part.
    const QStringList words = ids.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    // One set lookup per row, however long the list.
    QSet<qint32> wanted;
    for (const QString &word : words)
        wanted.insert(word.toInt());
    // The rows are gathered first and selected in one call, so the old selection is replaced in
    // one step and not row by row. The focus is left where it is.
    QItemSelection selection;
    for (int row = DownloadRows->rowCount() - 1; row >= 0; --row)
        if (wanted.contains(DownloadRows->RowDownloadID(row)))
            selection.select(DownloadRows->index(row, 0), DownloadRows->index(row, 0));
    ListView->selectionModel()->select(selection,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDownloadListView::ListViewSelectItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (!form.CategoryView->IsHistoryView() && form.DownloadList) {
        if (TDownloadFileData *download =
                form.DownloadList->FindByID(DownloadRows->RowDownloadID(index.row())))
            download->MarkAsRead(2);
    }
    // Of many rows selected together just the focused one fills the log, so selecting a long range
    // does not fill it again for each row.
    if (ListView->currentIndex().row() == index.row())
        form.LogPanel->FillLogView(-1);
}

// Only sets a flag for ServeListRefresh, so many requests in between cost one refresh. Categories
// 3 and 31 to 39 have their rows rebuilt; elsewhere new counts and captions are enough.
void TDownloadListView::RequestListRefresh()
{
    if (form.CategoryView->ShowingCategoryID() == 3 || (form.CategoryView->ShowingCategoryID() >= 31 && form.CategoryView->ShowingCategoryID() <= 39))
        FilterViewRefreshPending = true;
    else
        CountsRefreshPending = true;
}

void TDownloadListView::ServeListRefresh()
{
    if (FilterViewRefreshPending) {
        // Cleared before the work, so a request made during the refresh stays pending for the next
        // call. A pending count also waits for that call, although the rebuild counts as well.
        FilterViewRefreshPending = false;
        RefreshDownloadRows();
    } else if (CountsRefreshPending) {
        CountsRefreshPending = false;
        form.CategoryView->CountCategoryItems();
        form.CategoryView->RefreshTreeCaptions();
    }
}

QList<int> TDownloadListView::DownloadColumnWidths() const
{
    QList<int> widths(DownloadColumnCount, 0);
    const QList<int> &columns = DownloadRows->Columns();
    // The result is indexed by column id, not by position. If Columns() is {4, 0}, the width of
    // the view's column 0 goes to widths[4] and that of column 1 to widths[0]; ids that are not
    // shown stay 0.
    for (int column = 0; column < columns.size(); ++column)
        if (columns[column] < widths.size())
            widths[columns[column]] = ListView->columnWidth(column);
    return widths;
}

// Unlike SelectDownloadRow this neither clamps the row nor looks at the view, so the caller has to
// pass an existing row.
void TDownloadListView::FocusRow(int row)
{
    const QModelIndex index = DownloadRows->index(row, 0);
    ListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    ListView->scrollTo(index);
}

// --- Selection ---

QList<TDownloadFileData *> TDownloadListView::SelectedDownloads(bool withTrash) const
{
    QList<TDownloadFileData *> downloads;
    if (!form.DownloadList || form.CategoryView->IsHistoryView())
        return downloads;
    QModelIndexList rows = ListView->selectionModel()->selectedRows();
    // The selection model promises no order for its rows, so they are sorted and the callers get
    // the downloads from top to bottom.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : rows) {
        TDownloadFileData *download = form.DownloadList->FindByID(DownloadRows->RowDownloadID(row.row()));
        if (download && (withTrash || download->NodeID != TReservedNodeID::Trash))
            downloads.append(download);
    }
    return downloads;
}

int TDownloadListView::SelectedRowCount() const
{
    return int(ListView->selectionModel()->selectedRows().size());
}

bool TDownloadListView::RefuseWhileMerging()
{
    const QList<TDownloadFileData *> selected = SelectedDownloads();
    // Both counts are needed: the rows may include ones that give no download, and with several
    // rows selected the refusal does not apply. True tells the caller to stop, as the message has
    // been shown.
    if (SelectedRowCount() != 1 || selected.size() != 1 || !selected.first()->MergeRunning)
        return false;
    form.ShowMessageBox(
        {.Caption = form.MainText(13052), .Text = form.MainText(14212), .CountdownSeconds = 10});
    return true;
}

// --- Keys and dragging ---

TDownloadListView::TSelectedBlock TDownloadListView::CollectSelectedIDs() const
{
    TSelectedBlock block;
    const QItemSelectionModel *selection = ListView->selectionModel();
    const int rows = DownloadRows->rowCount();
    // Walks from the bottom up, so the first hit is the last row and the final one the first row.
    // With rows 2, 3 and 5 of 8 selected, showing IDs 12, 13 and 15, IDs becomes "15 13 12 ",
    // FirstRow 2, LastRow 5, RowAbove 1 and RowBelow 6.
    for (int row = rows - 1; row >= 0; --row) {
        if (!selection->isRowSelected(row))
            continue;
        block.IDs += QString::number(DownloadRows->RowDownloadID(row)) + u' ';
        if (block.LastRow < 0)
            block.LastRow = row;
        block.FirstRow = row;
    }
    if (block.FirstRow > 0)
        block.RowAbove = block.FirstRow - 1;
    if (block.LastRow >= 0 && block.LastRow < rows - 1)
        block.RowBelow = block.LastRow + 1;
    return block;
}

// The order of the tests matters, because most of them accept further modifiers. Ctrl+Shift pairs
// come before the plain Ctrl keys: if the force-start letter is D, Ctrl+Shift+D starts the
// downloads and does not reach CopyMD5. True means that the key is used up.
bool TDownloadListView::ListViewKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (ctrl && shift && key == Qt::Key_C) {
        if (SelectedRowCount() > 0)
            form.ListCommands->CopyURLActionExecute(true);
        return true;
    }
    if (ctrl && shift && key == forceStartKey()) {
        for (TDownloadFileData *download : SelectedDownloads())
            download->StartNow();
        return true;
    }
    if (ctrl && key == Qt::Key_V) {
        if (TURL(form.ClipboardText()).Valid)
            form.ListCommands->AddDownloadActionExecute();
        // The key is used up even when the clipboard holds no valid address, so the tree does not
        // get it.
        return true;
    }
    if (ctrl) {
        static constexpr std::pair<int, TListChecksums::TCommand> checksumKeys[] = {
            {Qt::Key_M, TListChecksums::CompareMD5},
            {Qt::Key_D, TListChecksums::CopyMD5},
            {Qt::Key_1, TListChecksums::ShowSHA1},
            {Qt::Key_2, TListChecksums::ShowSHA256}};
        for (const auto &[checksumKey, command] : checksumKeys) {
            if (key == checksumKey) {
                Checksums->Run(command);
                return true;
            }
        }
    }
    if (ctrl && alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (key == Qt::Key_Up)
            form.ListCommands->MoveToTopActionExecute();
        else
            form.ListCommands->MoveToBottomActionExecute();
        return true;
    }
    // Reduced to the three keys that count, as Qt may add others such as the keypad flag, which
    // would make the exact comparisons below fail.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        guardedStep("List keys", "move the selected block", [&] { moveSelectedBlock(key == Qt::Key_Down); });
        return true;
    }
    if (held == Qt::ControlModifier && (key == Qt::Key_R || key == Qt::Key_U)) {
        (key == Qt::Key_R ? form.ListCommands->MarkAsReadAction : form.ListCommands->MarkAsUnreadAction)->trigger();
        return true;
    }
    return false;
}

bool TDownloadListView::ListViewKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    // Deletion waits for the key's release, so holding Delete does not delete again and again.
    // Shift+Delete is left to the other command's shortcut while that is enabled; otherwise it
    // acts like plain Delete.
    if (key != Qt::Key_Delete || (modifiers.testFlag(Qt::ShiftModifier) && deleteWithFileEnabled()))
        return false;
    form.ListCommands->DeleteActionExecute(false);
    return true;
}

bool TDownloadListView::ListViewKeyPress(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    // Qt reports the main key as Return and the keypad's as Enter, so both are tested.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl) {
        form.ListCommands->ListViewDblClick();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        ListView->selectAll();
        return true;
    }
    if (key == Qt::Key_Escape) {
        form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
        return true;
    }
    return false;
}

int TDownloadListView::forceStartKey() const
{
    constexpr int defaultLetter = 'S';
    const int letter = form.ProgrammOptions ? form.ProgrammOptions->ForceStartDownloadLetter : defaultLetter;
    // The option holds a virtual key code, which is turned into Qt's key code to be compared with
    // a key event.
    return QtKeyFromVirtualKey(letter);
}

// Shift+Delete goes to the delete-with-files command while that command is enabled.
bool TDownloadListView::deleteWithFileEnabled() const
{
    return form.DeleteWithFile->DeleteWithFileAction->isEnabled();
}

void TDownloadListView::moveSelectedBlock(bool down)
{
    if (!form.DownloadList || form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView())
        return;
    const TSelectedBlock block = CollectSelectedIDs();
    const int neighbour = down ? block.RowBelow : block.RowAbove;
    // A negative neighbour means that the block already touches the end it should move towards.
    if (block.IDs.isEmpty() || neighbour < 0)
        return;
    bool moved = false;
    if (!down) {
        moved = form.DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(neighbour), true, false);
    } else {
        // Before the row after the neighbour, or after the neighbour when it is the last row.
        const bool last = neighbour == DownloadRows->rowCount() - 1;
        // With rows 3 and 4 of ten selected, the neighbour is row 5 and the block goes before row
        // 6, ending up in rows 4 and 5. If the neighbour is row 9 there is no row after it, so the
        // block is put behind it.
        const int target = last ? neighbour : neighbour + 1;
        moved = form.DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(target), !last, true);
    }
    // The block's end nearest its old place keeps the focus.
    if (moved)
        reselectMovedBlock(block.IDs, neighbour);
}

// Expects the rows to show the new order already. The block is found again by its IDs, as its row
// numbers have changed.
void TDownloadListView::reselectMovedBlock(const QString &ids, int focusRow)
{
    ListView->clearSelection();
    // NoUpdate moves the focus without selecting the row. It comes before ReselectIDs because
    // ListViewSelectItem, run by the new selection, fills the log only for the focused row.
    ListView->selectionModel()->setCurrentIndex(DownloadRows->index(focusRow, 0),
                                                QItemSelectionModel::NoUpdate);
    ReselectIDs(ids);
    const QModelIndexList selected = ListView->selectionModel()->selectedRows();
    // The selected rows come in no fixed order, so the topmost is searched for; with nothing
    // selected the search gives the end, and no scrolling follows.
    const auto first =
        std::min_element(selected.cbegin(), selected.cend(),
                         [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    if (first != selected.cend())
        ListView->scrollTo(*first);
}

QPixmap TDownloadListView::ListViewStartDrag(int rows) const
{
    constexpr int side = 32;
    constexpr int step = 6; // the offset of each page of the stack
    const QPixmap page = ListView->style()->standardIcon(QStyle::SP_FileIcon).pixmap(side, side);
    if (rows <= 1)
        return page;
    constexpr int pages = 3;
    // Room for three pages: 32 + 2 * 6 gives a square of 44.
    QPixmap stack(side + (pages - 1) * step, side + (pages - 1) * step);
    stack.fill(Qt::transparent);
    QPainter painter(&stack);
    // Painted from the back: the page at offset 12 first, then the one at 6, then the one at 0,
    // which lies on top.
    for (int k = pages - 1; k >= 0; --k)
        painter.drawPixmap(k * step, k * step, page);
    return stack;
}

bool TDownloadListView::ListViewDragOver(const QMimeData *data, const QPoint &pos) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(TDownloadListModel::RowsMimeType)) ||
        form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView())
        return false;
    const QModelIndex under = ListView->indexAt(pos);
    // Empty space below the rows is no target, and neither is a selected row, since the block
    // cannot be placed relative to itself.
    return under.isValid() && !ListView->selectionModel()->isRowSelected(under.row());
}

void TDownloadListView::ListViewDragDrop(const QMimeData *data, const QPoint &pos)
{
    guardedStep("List drag", "drop", [&] {
        // Asked again, although the widget has already done so, because the drop row below is used
        // without a further check.
        if (!form.DownloadList || !ListViewDragOver(data, pos))
            return;
        const TSelectedBlock block = CollectSelectedIDs();
        if (block.IDs.isEmpty())
            return;
        const int dropRow = ListView->indexAt(pos).row();
        // Put after the last row, the block keeps its order through the chain.
        const bool before = dropRow != DownloadRows->rowCount() - 1;
        if (!form.DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(dropRow), before, !before))
            return;
        // Removing a block from above the drop row shifts that row up. With rows 2 and 3 dropped
        // before row 6, the block ends up in rows 4 and 5 and the focus goes to 5. Rows 5 and 6
        // dropped on row 2 land in rows 2 and 3, with the focus on 2.
        reselectMovedBlock(block.IDs, before && dropRow > block.RowAbove ? dropRow - 1 : dropRow);
    });
}

// The row's shown columns in display order, with their texts as the list's font draws them.
TListCellHintInput TDownloadListView::cellHintInput(const QModelIndex &row, int cursorX) const
{
    const QHeaderView &header = *ListView->header();
    const QFontMetrics metrics(ListView->font());
    TListCellHintInput input;
    input.CursorX = cursorX;
    // The header's offset is how far the list is scrolled: at 30 the row begins at -30 in the
    // viewport.
    input.RowLeft = -header.offset();
    for (int visual = 0; visual < header.count(); ++visual) {
        // The user may have moved columns, and ListCellHint adds the widths from left to right, so
        // the columns are taken as they stand on screen.
        const int column = header.logicalIndex(visual);
        if (header.isSectionHidden(column))
            continue;
        const QString text = row.siblingAtColumn(column).data().toString();
        input.ColumnWidths.append(header.sectionSize(column));
        input.Texts.append(text);
        input.TextWidths.append(metrics.horizontalAdvance(text));
    }
    return input;
}

bool TDownloadListView::ShowListCellHint(const QPoint &pos)
{
    constexpr int shownMs = 2500;
    constexpr int reshowMs = 800;
    // While the description shows, a cut cell's whole text is the list's only hint.
    const bool onlyCutCells =
        form.ProgrammOptions && form.ProgrammOptions->ListViewColumnVisible[ColumnDescription];
    // Probed near the left edge, so the row is found by height alone, even if the cursor is to the
    // right of the last column.
    const QModelIndex row = ListView->indexAt(QPoint(2, pos.y()));
    const std::optional<TListCellHint> hint =
        row.isValid() ? ListCellHint(cellHintInput(row, pos.x())) : std::nullopt;
    // False hands the event back to the tree, which then shows its own tool tip.
    if (!hint && !onlyCutCells)
        return false;
    QToolTip::hideText();
    // Within 800 ms of the last hint no new one is shown, yet the event counts as handled, so the
    // tree's tool tip does not step in.
    if (!hint || (lastCellHint.isValid() && lastCellHint.elapsed() < reshowMs))
        return true;
    // Left is a viewport position, so the hint lies over the cut cell, two pixels above the row,
    // and is mapped to the screen below.
    const QPoint at(hint->Left, ListView->visualRect(row).top() - 2);
    QToolTip::showText(ListView->viewport()->mapToGlobal(at), hint->Text, ListView->viewport(), QRect(), shownMs);
    lastCellHint.start();
    return true;
}

QList<QUrl> TDownloadListView::DraggedFileURLs() const
{
    QList<QUrl> files;
    const auto add = [&files](const QString &path) {
        if (!path.isEmpty())
            files.append(QUrl::fromLocalFile(path));
    };
    if (form.CategoryView->IsHistoryView()) {
        // A row without a record gives a default one through value(), whose empty path the helper
        // above leaves out.
        for (const QModelIndex &row : ListView->selectionModel()->selectedRows())
            guardedStep("List drag", "history file", [&] { add(HistoryRows.value(row.row()).FileName); });
        return files;
    }
    // Trash is included here, since dragging a file out does not change the download. Unfinished
    // downloads are left out by the state test.
    for (TDownloadFileData *download : SelectedDownloads(true)) {
        guardedStep("List drag", "download file", [&] {
            if (download->State == StateDownloaded)
                add(download->GetTargetPath());
        });
    }
    return files;
}

bool TDownloadListView::ListViewFileDrag(Qt::KeyboardModifiers pressModifiers)
{
    // False lets startDrag go on with moving the rows. With Ctrl the answer is true even if no
    // file is found or the window is not active, so nothing is dragged then.
    if (!pressModifiers.testFlag(Qt::ControlModifier))
        return false;
    if (form.DownloadList && form.isActiveWindow() && SelectedRowCount() > 0) {
        const QList<QUrl> files = DraggedFileURLs();
        if (!files.isEmpty())
            StartFileDrag(files);
    }
    return true;
}
