#include "mainwindow/MainF.h"

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>

#include "downloads/DownloadFileList.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/GuardedStep.h"

namespace {

// The list view of the main window: its keys and the drags of its rows go to the window first.
class TDownloadListView final : public QTreeView
{
public:
    TDownloadListView(TMainForm &form, QWidget *parent) : QTreeView(parent), form(form)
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
        if (!form.ListViewKeyDown(event->key(), event->modifiers()))
            QTreeView::keyPressEvent(event);
    }
    // The view scrolls near the edges and marks the drop place; the window decides where a drop may go.
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        QTreeView::dragMoveEvent(event);
        if (form.ListViewDragOver(event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // The window reorders the list; the view's own drop would hand the rows to the model.
    void dropEvent(QDropEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        if (form.ListViewDragOver(event->mimeData(), pos)) {
            form.ListViewDragDrop(event->mimeData(), pos);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
    }

private:
    TMainForm &form;
};

} // namespace

QTreeView *TMainForm::newListView(QWidget *parent)
{
    return new TDownloadListView(*this, parent);
}

TMainForm::TSelectedBlock TMainForm::CollectSelectedIDs() const
{
    TSelectedBlock block;
    const QItemSelectionModel *selection = ListView->selectionModel();
    const int rows = DownloadRows->rowCount();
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

// TODO: the list's other keys (copying URLs, forced start, pasting a URL, checksums, moving to the top or
// bottom, read marks, delete on key release, Enter and Escape).
bool TMainForm::ListViewKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        guardedStep("List keys", "move the selected block", [&] { moveSelectedBlock(key == Qt::Key_Down); });
        return true;
    }
    return false;
}

void TMainForm::moveSelectedBlock(bool down)
{
    if (!DownloadList || IsHistoryView() || IsWebView())
        return;
    const TSelectedBlock block = CollectSelectedIDs();
    const int neighbour = down ? block.RowBelow : block.RowAbove;
    if (block.IDs.isEmpty() || neighbour < 0)
        return;
    bool moved = false;
    if (!down) {
        moved = DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(neighbour), true, false);
    } else {
        // Before the row after the neighbour, or after the neighbour when it is the last row.
        const bool last = neighbour == DownloadRows->rowCount() - 1;
        const int target = last ? neighbour : neighbour + 1;
        moved = DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(target), !last, true);
    }
    // The block's end nearest its old place keeps the focus.
    if (moved)
        reselectMovedBlock(block.IDs, neighbour);
}

void TMainForm::reselectMovedBlock(const QString &ids, int focusRow)
{
    ListView->clearSelection();
    ListView->selectionModel()->setCurrentIndex(DownloadRows->index(focusRow, 0),
                                                QItemSelectionModel::NoUpdate);
    ReselectIDs(ids);
    const QModelIndexList selected = ListView->selectionModel()->selectedRows();
    const auto first =
        std::min_element(selected.cbegin(), selected.cend(),
                         [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    if (first != selected.cend())
        ListView->scrollTo(*first);
}

bool TMainForm::ListViewDragOver(const QMimeData *data, const QPoint &pos) const
{
    if (!data || !data->hasFormat(QString::fromLatin1(TDownloadListModel::RowsMimeType)) || IsHistoryView() ||
        IsWebView())
        return false;
    const QModelIndex under = ListView->indexAt(pos);
    return under.isValid() && !ListView->selectionModel()->isRowSelected(under.row());
}

void TMainForm::ListViewDragDrop(const QMimeData *data, const QPoint &pos)
{
    guardedStep("List drag", "drop", [&] {
        if (!DownloadList || !ListViewDragOver(data, pos))
            return;
        const TSelectedBlock block = CollectSelectedIDs();
        if (block.IDs.isEmpty())
            return;
        const int dropRow = ListView->indexAt(pos).row();
        // Put after the last row, the block keeps its order through the chain.
        const bool before = dropRow != DownloadRows->rowCount() - 1;
        if (!DownloadList->MoveByIDs(block.IDs, DownloadRows->RowDownloadID(dropRow), before, !before))
            return;
        reselectMovedBlock(block.IDs, before && dropRow > block.RowAbove ? dropRow - 1 : dropRow);
    });
}
