/*
 * Checks that the download list, its category tree and its selection follow the data behind them.
 * The ListWindow fixture builds the real form; a test edits downloads or history entries in
 * memory, calls a refresh, and reads cells, captions and selected rows back. Downloads and history
 * share one row model, and the node selected in the tree decides which of them fills it. A change
 * log on that model shows which rows were signalled, so tests can tell a small update from a full
 * rebuild. The hint calculation is also tested by itself, on plain numbers without a window.
 */
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QToolTip>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/ShownReasons.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListColumns.h"
#include "ModelChangeLog.h"

namespace {

// The program's window over a list of downloads made in memory.
class ListWindow : public ::testing::Test
{
protected:
    // The C locale keeps number texts such as 1.5 KB the same on machines with other regional
    // settings.
    ListWindow() : form(created.form()) { QLocale::setDefault(QLocale::c()); }

    TDownloadFileData &add(qint32 nodeID = 1, quint8 state = StatePaused) { return addDownload(form, nodeID, state); }
    QString cell(int row, int column) const { return form.DownloadView->DownloadRows->index(row, column).data().toString(); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : form.DownloadView->ListView->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model returns rows in the order of its ranges, not from top to bottom, so
        // they are sorted before a comparison.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QString treeCaption(qint32 id) const { return form.CategoryView->CategoryTree->FindCategory(id).data().toString(); }
    // The hint the list shows for the first row's cell of the model's column; empty without one.
    QString hintAt(int column) const
    {
        QTreeView &view = *form.DownloadView->ListView;
        QToolTip::hideText();
        const QModelIndex index = view.model()->index(0, column);
        const QPoint pos = view.visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, pos, view.viewport()->mapToGlobal(pos));
        // The event goes to the viewport, whose coordinates visualRect uses. sendEvent returns
        // after the event is handled, so the hint can be read straight away.
        QApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(ListWindow, RebuildTouchesOnlyChangedRowsAndKeepsTheCountsUpToDate)
{
    for (int k = 0; k < 3; ++k)
        add().Size = 1000;
    form.RefreshDownloadRows();
    ASSERT_EQ(form.DownloadView->DownloadRows->rowCount(), 3);
    EXPECT_EQ(cell(1, 0), "file2.bin");
    // The rebuild also writes each record's row back into the record.
    EXPECT_EQ(form.DownloadList->Items[2]->RowIndex, 2);
    EXPECT_EQ(treeCaption(1), form.Categories()->FindNode(1)->Name + " (3)");

    ChangeLog changes(*form.DownloadView->DownloadRows);
    // 500 of 1000 bytes gives the 50% expected below. The other two downloads are untouched, so
    // the log must hold the single range from row 1 to row 1.
    form.DownloadList->Items[1]->DownloadedSize = 500;
    form.RefreshDownloadRows();
    EXPECT_EQ(changes.Rows, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(cell(1, 1), "50% " + DownloadStateNames[StatePaused]);

    form.DownloadList->Items.pop_back();
    // Items was edited directly, so the list is told of the change by hand before the rows are
    // rebuilt.
    form.DownloadList->ItemsChanged();
    form.RefreshDownloadRows();
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 2);
    EXPECT_EQ(treeCaption(1), form.Categories()->FindNode(1)->Name + " (2)");
}

TEST_F(ListWindow, RecordRefreshesItsOwnRowOnlyWhereOneShowsIt)
{
    TDownloadFileData &first = add();
    add();
    form.RefreshDownloadRows();
    // No refresh follows here: the record updates its own row through the window.
    first.ChangeSaveAs("renamed.bin");
    EXPECT_EQ(cell(0, 0), "renamed.bin");

    ChangeLog changes(*form.DownloadView->DownloadRows);
    // With two downloads the valid rows are 0 and 1, so -1, 2 and 99 must be ignored without a
    // signal.
    for (const int row : {-1, 2, 99})
        form.UpdateDownloadRow(row, true);
    EXPECT_TRUE(changes.Rows.isEmpty());
    // The new name makes a wrong update visible: if the record wrote to row 0 while history is
    // shown, the cell would read again.bin instead of old.bin.
    first.SetSaveAs("again.bin");
    form.DownloadView->HistoryRows.append(THistoryFileData("/d/old.bin", "http://127.0.0.1/old.bin", {}, 10, 0, 0));
    form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
    ASSERT_TRUE(form.IsHistoryView());
    const ChangeLog historyChanges(*form.DownloadView->DownloadRows);
    form.UpdateDownloadRow(0, true);
    EXPECT_TRUE(historyChanges.Rows.isEmpty());
    EXPECT_EQ(cell(0, 0), "old.bin");
}

TEST_F(ListWindow, HistoryRowsAreReusedAndOnlyChangedCellsSignalled)
{
    add();
    form.RefreshDownloadRows();
    form.DownloadView->HistoryRows.append(THistoryFileData("/d/one.bin", "http://127.0.0.1/one.bin", "first", 10, 0, 0));
    // No history node is selected yet, so the refresh must leave the download rows in the shared
    // model alone.
    form.DownloadView->RefreshHistoryRows();
    EXPECT_EQ(cell(0, 0), "file1.bin") << "the download view keeps its rows";

    form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
    ASSERT_TRUE(form.IsHistoryView());
    // Every optional column is switched off except the description. The file name still appears in
    // the expected columns, so its own flag does not hide it.
    form.ProgrammOptions->HistoryColumnVisible.fill(false);
    form.ProgrammOptions->HistoryColumnVisible[HistoryColumnDescription] = true;
    form.DownloadView->HistoryRows.append(THistoryFileData("/d/two.bin", "http://127.0.0.1/two.bin", "second", 20, 0, 0));
    form.DownloadView->HistoryRows.append(THistoryFileData("/d/three.bin", "http://127.0.0.1/three.bin", "third", 30, 0, 0));
    // New columns refill the rows they emptied.
    form.ApplyLanguage();
    ASSERT_EQ(form.DownloadView->DownloadRows->Columns(), (QList<int>{HistoryColumnFileName, HistoryColumnDescription}));
    ASSERT_EQ(form.DownloadView->DownloadRows->rowCount(), 3);
    EXPECT_EQ(cell(2, 0), "three.bin");
    EXPECT_EQ(cell(1, 1), "second");
    EXPECT_EQ(form.DownloadView->DownloadRows->index(0, 0).data(TDownloadListModel::RowImageRole), HistoryRowImage);
    // History rows belong to no download, which the model reports as id 0.
    EXPECT_EQ(form.DownloadView->DownloadRows->RowDownloadID(0), 0);

    ChangeLog changes(*form.DownloadView->DownloadRows);
    QList<std::pair<int, int>> inserted, removed;
    QObject::connect(form.DownloadView->DownloadRows, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.append({first, last}); });
    QObject::connect(form.DownloadView->DownloadRows, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int last) { removed.append({first, last}); });
    // Two entries change but one signal is expected: row 1 shows its description, while the size
    // of row 2 has no visible column.
    form.DownloadView->HistoryRows[1].Description = "changed";
    form.DownloadView->HistoryRows[2].Size = 99; // no visible column shows it
    form.DownloadView->RefreshHistoryRows();
    EXPECT_EQ(changes.Rows, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(cell(1, 1), "changed");
    EXPECT_TRUE(inserted.isEmpty());

    // Removing the first entry does not remove the first row. The texts of the remaining two move
    // up into rows 0 and 1, and the unused row 2 is dropped.
    form.DownloadView->HistoryRows.removeFirst();
    form.DownloadView->RefreshHistoryRows();
    EXPECT_EQ(removed, (QList<std::pair<int, int>>{{2, 2}})) << "the surplus row goes from the end";
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_EQ(cell(0, 0), "two.bin");
    EXPECT_EQ(cell(1, 1), "third");
}

TEST_F(ListWindow, SelectionHelpersFindTheirRows)
{
    form.ProgrammOptions->IReadType = 2;
    for (int k = 0; k < 300; ++k)
        add().NotRead = true;
    form.RefreshDownloadRows();

    // Row 1000 is past the end and is brought back to the last one, 299. Selecting it marks that
    // download as read and leaves its neighbour 298 unread.
    form.SelectDownloadRow(1000, true, true);
    EXPECT_EQ(selectedRows(), QList<int>{299});
    EXPECT_EQ(form.DownloadView->ListView->currentIndex().row(), 299);
    EXPECT_FALSE(form.DownloadList->Items[299]->NotRead);
    EXPECT_TRUE(form.DownloadList->Items[298]->NotRead);

    // Every third download, padded with ids no download has, well past 1000 characters.
    QString ids;
    QList<int> expected;
    for (int row = 0; row < 300; row += 3) {
        // Row 3, for example, adds the fourth download's id followed by 999993, which matches
        // nothing and must be skipped.
        ids += QString::number(form.DownloadList->Items[size_t(row)]->ID) + " 99999" + QString::number(row) + ' ';
        expected.append(row);
    }
    ASSERT_GT(ids.size(), 1000);
    form.DownloadView->ReselectIDs(ids);
    EXPECT_EQ(selectedRows(), expected);
}

TEST_F(ListWindow, RestoringADownloadTheRebuildHidLeavesTheSelectionAlone)
{
    for (int k = 0; k < 3; ++k)
        add();
    form.RefreshDownloadRows();
    form.SelectDownloadRow(1, true, true);
    // The selection is remembered by download id and not by row, so it can be found again after
    // rows have moved.
    form.SaveSelectedDownload();
    EXPECT_EQ(form.DownloadView->SavedSelectedID, form.DownloadList->Items[1]->ID);

    form.DownloadList->Items[1]->NodeID = TReservedNodeID::Trash;
    form.RefreshDownloadRows();
    form.SelectDownloadRow(0, true, true);
    // The remembered download has no row now. Row 0 must stay selected, and the saved id must
    // survive, because the second restore below uses it without saving again.
    form.RestoreSelectedDownload();
    EXPECT_EQ(selectedRows(), QList<int>{0});

    form.DownloadList->Items[1]->NodeID = 1;
    form.RefreshDownloadRows();
    form.RestoreSelectedDownload();
    EXPECT_EQ(selectedRows(), QList<int>{1});
}

TEST_F(ListWindow, SizeTextFollowsTheByteSizeOption)
{
    IMainWindowServices &window = *AppContext().MainWindow;
    // 1536 divided by 1024 is 1.5. With the byte option on, the full number is shown in groups of
    // three digits.
    EXPECT_EQ(window.SizeToText(2, 1, 1536), "1.5 KB");
    form.ProgrammOptions->IUseByteSizes = true;
    EXPECT_EQ(window.SizeToText(2, 1, 1048576), "1 048 576");
}

TEST_F(ListWindow, SwitchingNodesShowsTheirRowsAtTheNewestEnd)
{
    TMyNodeList &categories = *form.Categories();
    const qint32 programs = categories.AddNode(-1, TReservedNodeID::CategoriesRoot, 2, "Programs", "/d/p/", {}, 0, 0)->ID;
    for (int k = 0; k < 12; ++k)
        add(programs, StateDownloaded);
    // A download that is still pausing does not count as paused, so the caption of the Paused node
    // carries no number.
    add(1, StatePausing);
    // New downloads go to the end with this option off, so opening the node selects row 11, the
    // last of its 12 rows.
    form.ProgrammOptions->IAddItemToBegin = false;
    form.CategoryView->RebuildCategoryTree(1);
    form.RefreshDownloadRows();
    EXPECT_EQ(treeCaption(programs), "Programs (12)");
    EXPECT_EQ(treeCaption(TReservedNodeID::Paused), categories.FindNode(TReservedNodeID::Paused)->Name);

    form.CategoryView->SelectCategoryNode(programs);
    EXPECT_EQ(form.ShowingCategoryID(), programs);
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 12);
    EXPECT_EQ(selectedRows(), QList<int>{11});

    // The shown node again changes nothing.
    form.SelectDownloadRow(0, true, true);
    // Handling the node again as if it were new would move the selection back to row 11.
    form.CategoryView->TreeViewChange(form.CategoryView->CategoryTree->FindCategory(programs));
    EXPECT_EQ(selectedRows(), QList<int>{0});

    // A tree that lacks a category of the list is still being built.
    categories.AddNode(-1, TReservedNodeID::CategoriesRoot, 2, "Music", "/d/m/", {}, 0, 0);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Completed);
    EXPECT_EQ(form.ShowingCategoryID(), programs);
}

TEST(ListCellHint, TheCutTextOfTheCellUnderTheCursorShowsWhateverItsColumn)
{
    // Three columns of 100, 50 and 80 pixels from a row that starts 10 pixels left of the view.
    struct Case
    {
        const char *what;
        int cursorX;
        int lastTextWidth;
        std::optional<QString> hintText;
        int hintLeft;
    };
    // The columns span -10 to 90, 90 to 140 and 140 to 220. A cursor at 150 is in the third, where
    // a text of 200 exceeds 80, and the hint starts 4 pixels left of the cell, at 136. A cursor at
    // 50 gives -10 minus 4, which is -14. A text of exactly 80 still fits, and 230 lies past the
    // last edge.
    const Case cases[] = {
        {"a cut last cell", 150, 200, "a long description", 136},
        {"a cut cell that is not the last", 50, 200, "file.bin", -14},
        {"a text that fits", 150, 80, std::nullopt, 0},
        {"right of every column", 230, 200, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TListCellHintInput input;
        input.ColumnWidths = {100, 50, 80};
        input.Texts = {"file.bin", "Paused", "a long description"};
        input.TextWidths = {300, 30, c.lastTextWidth};
        input.CursorX = c.cursorX;
        input.RowLeft = -10;
        const std::optional<TListCellHint> hint = ListCellHint(input);
        // This must be an ASSERT: the expected text is dereferenced below, which is valid only if
        // both sides hold a value.
        ASSERT_EQ(hint.has_value(), c.hintText.has_value());
        if (hint) {
            EXPECT_EQ(hint->Text, *c.hintText);
            EXPECT_EQ(hint->Left, c.hintLeft);
        }
    }

    // A negative width counts 600.
    TListCellHintInput wide;
    // The first column then spans 0 to 600 and the second 600 to 650. The cursor at 620 is in the
    // second, its text of 60 exceeds 50, and 600 minus 4 gives 596.
    wide.ColumnWidths = {-1, 50};
    wide.Texts = {"a", "b"};
    wide.TextWidths = {1, 60};
    wide.CursorX = 620;
    ASSERT_TRUE(ListCellHint(wide));
    EXPECT_EQ(ListCellHint(wide)->Left, 596);
}

TEST_F(ListWindow, TheListShowsTheCutDescriptionAsItsHintAndOtherwiseItsOrdinaryOne)
{
    form.resize(700, 400);
    form.show();
    TDownloadFileData &download = add();
    download.Comment = QString(400, u'd');
    form.ProgrammOptions->ListViewColumnVisible[ColumnDescription] = true;
    // The option alone changes nothing on screen: the columns are rebuilt from it first, then the
    // rows are refilled for the new columns.
    form.ListColumns->BuildListColumns(true, false);
    form.RefreshDownloadRows();
    QApplication::processEvents();
    // The description is the last column here, and its 400 characters cannot fit in a window 700
    // pixels wide.
    const int last = form.DownloadView->ListView->model()->columnCount() - 1;
    EXPECT_EQ(hintAt(0), ""); // no ordinary hint while the description shows
    EXPECT_EQ(hintAt(last), download.Comment);

    form.ProgrammOptions->ListViewColumnVisible[ColumnDescription] = false;
    form.ListColumns->BuildListColumns(true, false);
    form.RefreshDownloadRows();
    EXPECT_EQ(hintAt(0), "file1.bin");
}

// With the columns a first start shows, the description among them, a failed download's state cell cut
// by its column shows the whole reason as its hint.
TEST_F(ListWindow, ACutStateCellShowsTheWholeReasonWithTheDefaultColumns)
{
    form.resize(700, 400);
    form.show();
    ASSERT_TRUE(form.ProgrammOptions->ListViewColumnVisible[ColumnDescription]);
    TDownloadFileData &download = add(1, StateError);
    download.LastReason = {ShownReasonText::RequestNotSent, {}};
    const QString reasonText =
        form.LanguageText(TLanguageSection::DownloadMessages, ShownReasonText::RequestNotSent);
    // Every text ends with an empty one, so without this check the endsWith below would pass even
    // if the message were missing.
    ASSERT_FALSE(reasonText.isEmpty());
    form.RefreshDownloadRows();
    QApplication::processEvents();
    // The position is looked up because a column's place in the model depends on which columns are
    // visible.
    const int state = form.DownloadView->DownloadRows->Columns().indexOf(ColumnState);
    const QString reason = cell(0, state);
    ASSERT_TRUE(reason.endsWith(reasonText)) << reason.toStdString();
    const QTreeView &view = *form.DownloadView->ListView;
    // The hint under test appears for a cut text, so the cell must really be too narrow for the
    // reason.
    ASSERT_GT(view.fontMetrics().horizontalAdvance(reason), view.header()->sectionSize(state))
        << "a cut cell";
    EXPECT_EQ(hintAt(state), reason);
}
