/*
 * Rows of the download list are moved with Alt and the arrow keys or by dragging, and the new
 * order is checked in the list itself and in the rows on the screen. The fixture keeps one window
 * with five downloads for a whole test, so the cases in a loop first sort by file name to get back
 * to the order 1 to 5. A drag is played by calling the window's drag-over and drop handlers with
 * hand-made data. After a move the same downloads must still be selected, and the focus must be on
 * the expected row.
 */
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"

namespace {

// The program's window over five downloads, ids 1 to 5 in rows 0 to 4.
class ListReorder : public ::testing::Test
{
protected:
    ListReorder() : form(created.form())
    {
        form.show();
        for (int k = 0; k < 5; ++k)
            addDownload(form);
        form.RefreshDownloadRows();
    }

    // The order of the stored list, while rowIDs gives the order of the rows shown. A move has to
    // change both alike.
    QList<qint32> listIDs() const
    {
        QList<qint32> ids;
        for (const auto &download : form.DownloadList->Items)
            ids.append(download->ID);
        return ids;
    }
    QPoint rowCentre(int row) const
    {
        return form.DownloadView->ListView->visualRect(form.DownloadView->DownloadRows->index(row, 0)).center();
    }
    // A drag of the list's own rows, or of plain text, over row and then dropped there. Drag events reach a
    // widget only during a platform drag, so the window's handlers get the view's row position directly.
    std::pair<bool, bool> dragOnto(int row, bool ownRows = true)
    {
        QMimeData data;
        if (ownRows)
            data.setData(TDownloadListModel::RowsMimeType, {});
        else
            data.setText("http://127.0.0.1/x");
        // The drop is made even when the drag-over refused it, so the drop handler has to refuse
        // by itself. The pair tells whether the drag was accepted and whether the rows changed.
        const bool accepted = form.DownloadView->ListViewDragOver(&data, rowCentre(row));
        const QList<qint32> before = rowIDs(form);
        form.DownloadView->ListViewDragDrop(&data, rowCentre(row));
        return {accepted, rowIDs(form) != before};
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(ListReorder, AltArrowsMoveTheSelectedBlockOneRowAndKeepItSelected)
{
    // A focused value of -1 stands for a focus that stays where it was, as when the block is
    // already at the edge.
    struct Case
    {
        const char *name;
        QList<int> selected;
        Qt::Key key;
        QList<qint32> order;
        QList<int> selectedAfter;
        int focused;
    };
    // In the scattered case ids 1 and 3 are selected. The row below the last of them, id 4, goes
    // before the block, and the two close up behind it: 2, 4, 1, 3, 5.
    const Case cases[] = {
        {"two rows up", {1, 2}, Qt::Key_Up, {2, 3, 1, 4, 5}, {0, 1}, 0},
        {"up from the first row", {0, 1}, Qt::Key_Up, {1, 2, 3, 4, 5}, {0, 1}, -1},
        {"three rows down", {1, 2, 3}, Qt::Key_Down, {1, 5, 2, 3, 4}, {2, 3, 4}, 4},
        {"down to the end", {2, 3}, Qt::Key_Down, {1, 2, 5, 3, 4}, {3, 4}, 4},
        {"down from the last row", {4}, Qt::Key_Down, {1, 2, 3, 4, 5}, {4}, -1},
        {"a scattered selection comes together", {0, 2}, Qt::Key_Down, {2, 4, 1, 3, 5}, {2, 3}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form.DownloadList->SortKey = 0;
        form.DownloadList->SortByColumn(ColumnFileName);
        selectRows(form, c.selected);
        // NoUpdate moves the focus without touching the selection made just before.
        form.DownloadView->ListView->selectionModel()->setCurrentIndex(form.DownloadView->DownloadRows->index(c.selected.first(), 0),
                                                         QItemSelectionModel::NoUpdate);
        const int focusBefore = form.DownloadView->ListView->currentIndex().row();
        QTest::keyClick(form.DownloadView->ListView, c.key, Qt::AltModifier);
        EXPECT_EQ(listIDs(), c.order);
        EXPECT_EQ(rowIDs(form), c.order);
        EXPECT_EQ(selectedRows(form), c.selectedAfter);
        EXPECT_EQ(form.DownloadView->ListView->currentIndex().row(), c.focused < 0 ? focusBefore : c.focused);
        // The index stored in a download has to match its new place, or a later look-up by that
        // index would find another download.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(form.DownloadList->Items[size_t(k)]->ListIndex, k);
    }
}

TEST_F(ListReorder, DraggedRowsGoBeforeTheDropRowOrAfterTheLastInTheirOrder)
{
    struct Case
    {
        const char *name;
        QList<int> selected;
        int dropRow;
        QList<qint32> order;
        int focused;
    };
    // Ids 1 and 2 dropped on row 3, which holds id 4, land before it: 3, 1, 2, 4, 5. On the last
    // row they go after id 5, since otherwise no drop could reach the end. A block moved down has
    // the focus on its last row, one moved up on its first.
    const Case cases[] = {
        {"onto the last row", {0, 1}, 4, {3, 4, 5, 1, 2}, 4},
        {"down onto a middle row", {0, 1}, 3, {3, 1, 2, 4, 5}, 2},
        {"up onto the first row", {3, 4}, 0, {4, 5, 1, 2, 3}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form.DownloadList->SortKey = 0;
        form.DownloadList->SortByColumn(ColumnFileName);
        selectRows(form, c.selected);
        EXPECT_EQ(dragOnto(c.dropRow), std::pair(true, true));
        EXPECT_EQ(rowIDs(form), c.order);
        QList<qint32> selectedIDs;
        for (const int row : selectedRows(form))
            selectedIDs.append(form.DownloadView->DownloadRows->RowDownloadID(row));
        // Before the drop row r holds id r + 1, so the dragged ids follow from the selected rows.
        QList<qint32> draggedIDs;
        for (const int row : c.selected)
            draggedIDs.append(row + 1);
        EXPECT_EQ(selectedIDs, draggedIDs);
        EXPECT_EQ(form.DownloadView->ListView->currentIndex().row(), c.focused);
    }
}

TEST_F(ListReorder, DropsOntoTheSelectionOrOfForeignDataAreRefused)
{
    selectRows(form, {1, 2});
    // Row 2 is itself part of the dragged block. Row 4 would be a valid target, so there the plain
    // text alone is the reason for the refusal.
    EXPECT_EQ(dragOnto(2), std::pair(false, false));
    EXPECT_EQ(dragOnto(4, false), std::pair(false, false));
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 2, 3, 4, 5}));
}

TEST_F(ListReorder, ADragOfOneRowShowsOnePageAndOfSeveralAStack)
{
    const QPixmap one = form.DownloadView->ListViewStartDrag(1);
    const QPixmap several = form.DownloadView->ListViewStartDrag(3);
    ASSERT_FALSE(one.isNull());
    EXPECT_GT(several.width(), one.width());
    EXPECT_GT(several.height(), one.height());
}
