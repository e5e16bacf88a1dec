/*
 * Checks how the list's columns are chosen, sized, ordered and drawn, both for downloads and for
 * the history. A window is built over stored settings, the test drives its header or the column
 * commands, and the result is read back from the model's column ids, the header's sections, the
 * options in memory and the settings store. Column ids name a column for good, while indexes count
 * only the shown ones, so the helpers translate between the two. Visibility stays in the options
 * until their next save, whereas the order and the grid line switch are expected in the store at
 * once. The last test types its way through the menus in each shipped language.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/MyNodes.h"
#include "foundation/ColumnLayouts.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/GridLineDelegate.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainMenu.h"
#include "widgets/ActionTexts.h"

namespace {

// The stored visibility flags of the download layout that show exactly ids.
QString shownFlags(std::initializer_list<int> ids)
{
    // Eleven flags, one for each download column id, all false to begin with. An id must lie in 0
    // to 10, because the index below is not checked.
    std::array<bool, 11> flags{};
    for (const int id : ids)
        flags[size_t(id)] = true;
    return FormatColumnFlags(flags);
}

// Stored options, which a store without the options' own values would replace by the defaults.
Settings storedOptions(Settings stored)
{
    stored.emplace("MaxNumberSections", "10");
    return stored;
}

// The program's window over stored settings, shown so that its header lays out.
class ListColumnsWindow
{
public:
    // The settings have to be in the store before the window is made, since the columns are built
    // from them then. Without an argument the window gets the defaults.
    explicit ListColumnsWindow(const Settings &stored = {}) : created(storedOptions(stored)), form(created.form())
    {
        form.show();
    }

    QTreeView &list() const { return *form.DownloadView->ListView; }
    QHeaderView &header() const { return *list().header(); }
    QList<int> columns() const { return form.DownloadView->DownloadRows->Columns(); }
    // The column index shown at each position, left to right.
    QList<int> displayOrder() const
    {
        // Goes by position and asks for the index there: after the last of four columns is dragged
        // to the front, this gives 3, 0, 1, 2.
        QList<int> order;
        for (int position = 0; position < header().count(); ++position)
            order.append(header().logicalIndex(position));
        return order;
    }
    // Takes a column id, not an index. With ids 0, 1, 8 and 10 shown, id 8 is section 2. A column
    // that is not shown has index -1 and no section, so ask for shown ones.
    int widthOf(int id) const { return header().sectionSize(int(columns().indexOf(id))); }
    void showHistory()
    {
        // Adds the history category and rebuilds the tree on it, which switches the list to the
        // history layout. A failed assertion leaves only this helper, and the calling test goes
        // on.
        form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        ASSERT_TRUE(form.IsHistoryView());
    }

    // Must stay declared before form: members are initialized in the order of declaration, and
    // form refers to the window that created owns.
    CreatedForm created;
    TMainForm &form;
};

} // namespace

// Works on the parser alone, without a window. Entries that are missing or are no number fall back
// to the column's own index, and only then is the whole order checked for repeats and unknown
// columns.
TEST(ColumnOrderText, EntriesStandForTheirColumnsAndAnOrderMustNameEachOnce)
{
    struct Case
    {
        QString stored;
        int count;
        std::optional<QList<int>> order;
    };
    // In the first row "1,0," fills two of four places and columns 2 and 3 take their own, giving
    // 1, 0, 2, 3. In the row " 1,1," the first entry falls back to 0 and the second is 1, which is
    // valid; had " 1" been read as 1, the order would name a column twice and be refused.
    const Case cases[] = {
        {"1,0,", 4, QList<int>{1, 0, 2, 3}},
        {"1,0,x,-1,", 4, QList<int>{1, 0, 2, 3}}, // no number or negative: the column's own index
        {"3,2,1,0,", 4, QList<int>{3, 2, 1, 0}},
        {"2,0,1,7,", 3, QList<int>{2, 0, 1}},     // entries beyond the columns are not read
        {" 1,1,", 2, QList<int>{0, 1}},           // " 1" is no number
        {"0,0,", 4, std::nullopt},                // a column twice
        {"5,", 4, std::nullopt},                  // no such column
        {"", 4, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(ParseColumnOrder(c.stored, c.count), c.order);
    }
}

// Damaged flags are dropped as a whole, not repaired one by one: the first text has three entries
// instead of eleven, the second has eleven with one that is no number, and both give the same
// default columns.
TEST(ListColumns, BrokenStoredFlagsShowTheDefaultColumnsAtTheirLeastWidths)
{
    // Five pixels for each of the eleven columns, which is below the minimums, so the widths found
    // must come from the table of least widths.
    const QString narrow = QString("5#").repeated(11);
    for (const char *flags : {"1#1#1#", "1#1#x#0#0#0#0#0#0#0#0#"}) {
        SCOPED_TRACE(flags);
        ListColumnsWindow window(Settings{{"ListViewCVisible", flags}, {"ListViewCWidth", narrow}});
        EXPECT_EQ(window.columns(), (QList<int>{0, 1, 2, 4, 5, 10}));
        // Column 10, the description, is left out because it stretches and its width depends on
        // the window.
        for (const int id : {0, 1, 2, 4, 5})
            EXPECT_EQ(window.widthOf(id), ListViewMinColumnWidths[size_t(id)]) << id;
        // The argument is a section index: in the column list 0, 1, 2, 4, 5, 10 the description is
        // the sixth, at index 5.
        EXPECT_EQ(window.header().sectionResizeMode(5), QHeaderView::Stretch) << "the description takes the rest";
        // The mask keeps the horizontal part of the alignment, so a vertical flag in the same
        // value does not matter.
        EXPECT_EQ(window.form.DownloadView->DownloadRows->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole)
                      .value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                  Qt::AlignRight);
    }
}

// The minimum belongs to the column, not to the header as a whole. 30 is too little for the state
// column and springs back to its least width, while 45 is accepted for the speed column.
TEST(ListColumns, AResizeBelowAColumnsOwnMinimumIsPutBack)
{
    ListColumnsWindow window;
    const int state = int(window.columns().indexOf(ColumnState));
    window.header().resizeSection(state, 30);
    EXPECT_EQ(window.header().sectionSize(state), ListViewMinColumnWidths[ColumnState]);
    const int speed = int(window.columns().indexOf(ColumnSpeed));
    window.header().resizeSection(speed, 45);
    EXPECT_EQ(window.header().sectionSize(speed), 45) << "the speed column may be narrower than the state column";
}

// Hiding a column stores its current width in the options, and showing it again takes the width
// from there. The description and an ordinary column are both tried, as the first is sized by
// stretching and the second by the user.
TEST(ListColumns, HidingAColumnAndShowingItAgainKeepsItsWidth)
{
    // Stored widths that leave the description more than its least width in the window.
    ListColumnsWindow window(Settings{{"ListViewCVisible", shownFlags({0, 1, 8, 10})},
                                      {"ListViewCWidth", "300#170#80#80#70#70#70#70#120#120#130#"}});
    TListColumns &columns = *window.form.ListColumns;
    // 222 appears nowhere in the stored widths, so finding it at the end shows that the dragged
    // width was kept and not the one first loaded.
    window.header().resizeSection(int(window.columns().indexOf(ColumnURL)), 222);
    // The width the stretching gave, not the stored 130, is the value that must survive.
    const int descriptionWidth = window.widthOf(ColumnDescription);

    columns.LVCDescriptionAction->trigger();
    EXPECT_EQ(window.columns(), (QList<int>{0, 1, 8}));
    EXPECT_FALSE(columns.LVCDescriptionAction->isChecked());
    EXPECT_EQ(window.created.setting("ListViewCVisible"), shownFlags({0, 1, 8, 10}))
        << "the options are written with their next save, not here";
    // The options in memory have the new width although the store still holds the old flags.
    EXPECT_EQ(window.form.ProgrammOptions->ListViewColumnWidth[ColumnDescription], descriptionWidth);
    columns.LVCDescriptionAction->trigger();
    EXPECT_EQ(window.columns(), (QList<int>{0, 1, 8, 10}));
    EXPECT_TRUE(columns.LVCDescriptionAction->isChecked());
    EXPECT_EQ(window.widthOf(ColumnDescription), descriptionWidth);

    // Twice in a row: the first trigger hides the column, the second shows it again.
    columns.LVCURLAction->trigger();
    columns.LVCURLAction->trigger();
    EXPECT_EQ(window.widthOf(ColumnURL), 222);
}

// Both layouts have their own set of commands, and the set of the other layout must be disabled as
// well as hidden. The check marks follow the visibility flags of the layout they belong to.
TEST(ListColumns, TheCommandsOfTheLayoutShownAreTheOnlyOnesOffered)
{
    // These flags show the history columns 0, 3 and 4, which are the file name, the completion
    // date and the size.
    ListColumnsWindow window(Settings{{"ListViewHCVisible", "1#0#0#1#1#0#0#"}});
    TListColumns &columns = *window.form.ListColumns;
    columns.UpdateCommands();
    EXPECT_TRUE(columns.LVCSizeAction->isVisible());
    EXPECT_EQ(columns.LVCSizeAction->text(), "Size");
    EXPECT_TRUE(columns.LVCSizeAction->isChecked());
    EXPECT_FALSE(columns.LVCDownloadedSizeAction->isChecked());
    EXPECT_FALSE(columns.LVHCURLAction->isVisible());
    EXPECT_FALSE(columns.LVHCURLAction->isEnabled());

    window.showHistory();
    // The commands are brought up to date again, because the layout changed after the first
    // update.
    columns.UpdateCommands();
    EXPECT_FALSE(columns.LVCSizeAction->isVisible());
    EXPECT_FALSE(columns.LVCSizeAction->isEnabled());
    EXPECT_TRUE(columns.LVHCDateDownloadedAction->isVisible());
    EXPECT_EQ(columns.LVHCDateDownloadedAction->text(), "Completed");
    EXPECT_TRUE(columns.LVHCDateDownloadedAction->isChecked());
    EXPECT_FALSE(columns.LVHCURLAction->isChecked());
    EXPECT_EQ(window.columns(), (QList<int>{HistoryColumnFileName, HistoryColumnDateDone, HistoryColumnSize}));

    // The newly shown column takes its place by id, between the file name and the completion date,
    // and is not appended at the end.
    columns.LVHCURLAction->trigger();
    EXPECT_EQ(window.columns(),
              (QList<int>{HistoryColumnFileName, HistoryColumnURL, HistoryColumnDateDone, HistoryColumnSize}));
    EXPECT_TRUE(window.form.ProgrammOptions->HistoryColumnVisible[HistoryColumnURL]);
}

// An index is turned into an id by the layout now built, and an index past the last column gives
// -1. With download columns 0, 1, 5 and 10 shown, index 2 is the speed column, id 5, and index 4
// is one too many.
TEST(ListColumns, ColumnIdOfIndexFollowsTheLayoutBuilt)
{
    ListColumnsWindow window(Settings{{"ListViewCVisible", shownFlags({0, 1, 5, 10})},
                                      {"ListViewHCVisible", "1#0#1#0#0#0#1#"}});
    TMainForm &form = window.form;
    form.ListColumns->BuildListColumns(true, false);
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(2), ColumnSpeed);
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(3), ColumnDescription);
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(4), -1);

    // The same indexes now mean other columns: the history shows 0, 2 and 6, so index 1 is the
    // date added and index 3 is already out of range.
    window.showHistory();
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(1), HistoryColumnDateAdded);
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(2), HistoryColumnDescription);
    EXPECT_EQ(form.CopyMoveSort->ColumnIdOfIndex(3), -1);
}

// The order is kept under a key of its own for each layout, ListView0.order for downloads and
// ListView1.order for the history, and is written with a comma after each entry.
TEST(ListColumns, TheStoredOrderIsShownAndADraggedColumnWritesIt)
{
    struct Case
    {
        QString stored;
        QList<int> shown;
    };
    const Case cases[] = {
        {"1,0,", {1, 0, 2, 3}},
        {"1,0,x,-1,", {1, 0, 2, 3}},
        {"0,0,", {0, 1, 2, 3}}, // names a column twice: not applied
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ListColumnsWindow window(
            Settings{{"ListViewCVisible", shownFlags({0, 1, 2, 3})}, {"ListView0.order", c.stored}});
        EXPECT_EQ(window.displayOrder(), c.shown);
        // The store ends up with the full order and not with the text it was given: "1,0," becomes
        // "1,0,2,3,", and the refused "0,0," is replaced by "0,1,2,3,".
        EXPECT_EQ(window.created.setting("ListView0.order"),
                  QString::number(c.shown[0]) + ',' + QString::number(c.shown[1]) + ",2,3,")
            << "the order shown is saved back";
    }

    ListColumnsWindow window(Settings{{"ListViewCVisible", shownFlags({0, 1, 2, 3})}});
    // Moves the last of four columns to the front, so the others shift right by one: 3, 0, 1, 2.
    window.header().moveSection(3, 0);
    EXPECT_EQ(window.created.setting("ListView0.order"), "3,0,1,2,");
    window.showHistory();
    EXPECT_EQ(window.displayOrder(), (QList<int>{0, 1, 2, 3, 4, 5, 6})) << "each layout has its own order";
    window.header().moveSection(0, 1);
    EXPECT_EQ(window.created.setting("ListView1.order"), "1,0,2,3,4,5,6,");
    // Dragging in the history must leave the order of the download list alone.
    EXPECT_EQ(window.created.setting("ListView0.order"), "3,0,1,2,");
}

// The header's menu depends on the layout, and the list's own menu must not open in its place.
TEST(ListColumns, ARightClickOnTheHeaderOpensTheColumnMenuOfTheLayoutShown)
{
    ListColumnsWindow window;
    TMainForm &form = window.form;
    addDownload(form);
    form.RefreshDownloadRows();
    // Sends the event straight to the target, with the point in the target's own coordinates. It
    // is handled before the call returns, so the menus can be checked right after.
    const auto rightClick = [&](QWidget *target, const QPoint &at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    };
    // Closes the menus after each step, since one left open would count in the next check.
    const auto closeMenus = [&] {
        for (QMenu *menu : {form.ListColumns->ColumnsListViewPopupMenu,
                            form.ListColumns->HistoryColumnsListViewPopupMenu, form.ListCommands->ListViewPopupMenu})
            menu->close();
    };

    rightClick(window.header().viewport(), QPoint(10, 5));
    EXPECT_TRUE(form.ListColumns->ColumnsListViewPopupMenu->isVisible());
    EXPECT_FALSE(form.ListCommands->ListViewPopupMenu->isVisible());
    closeMenus();

    // Without a header row, the list's top strip still opens no row menu.
    window.list().setHeaderHidden(true);
    rightClick(window.list().viewport(), QPoint(10, 5));
    EXPECT_FALSE(form.ListCommands->ListViewPopupMenu->isVisible());
    window.list().setHeaderHidden(false);
    // The rectangle is in the coordinates of the list's viewport, which is also the target of the
    // click.
    const QRect row = window.list().visualRect(form.DownloadView->DownloadRows->index(0, 0));
    rightClick(window.list().viewport(), row.center());
    EXPECT_TRUE(form.ListCommands->ListViewPopupMenu->isVisible()) << "a row's own menu below the header";
    closeMenus();

    window.showHistory();
    rightClick(window.header().viewport(), QPoint(10, 5));
    EXPECT_TRUE(form.ListColumns->HistoryColumnsListViewPopupMenu->isVisible());
    EXPECT_FALSE(form.ListColumns->ColumnsListViewPopupMenu->isVisible());
    closeMenus();
}

// Follows the switch from the stored setting to the painted pixel and back. Unlike the column
// flags, it reaches the store as soon as the command is triggered.
TEST(ListColumns, TheGridLineSwitchIsStoredAndDrawn)
{
    ListColumnsWindow window(Settings{{"UseListViewGridLines", "0"}});
    TMainForm &form = window.form;
    addDownload(form);
    form.RefreshDownloadRows();
    // A selected row is painted in other colours, which could hide the pixel that is looked at.
    form.DownloadView->ListView->clearSelection();
    const QRect cell = window.list().visualRect(form.DownloadView->DownloadRows->index(0, 1));
    // Paints the list anew on each call and reads the pixel in the middle of the cell's last row,
    // where a grid line would run.
    const auto bottomEdge = [&] {
        const QImage image = window.list().viewport()->grab().toImage();
        return image.pixel(cell.center().x(), cell.bottom());
    };
    const QRgb gridColor = window.list().palette().color(QPalette::Mid).rgb();
    EXPECT_FALSE(TGridLineDelegate::GridLinesShown(window.list()));
    EXPECT_NE(bottomEdge(), gridColor);

    form.UpdateListCommands();
    EXPECT_FALSE(form.ListColumns->UseLVGridLinesAction->isChecked());
    form.ListColumns->UseLVGridLinesAction->trigger();
    EXPECT_EQ(window.created.setting("UseListViewGridLines"), "1");
    EXPECT_TRUE(form.ProgrammOptions->UseListViewGridLines);
    EXPECT_TRUE(form.ListColumns->UseLVGridLinesAction->isChecked());
    EXPECT_EQ(bottomEdge(), gridColor);

    form.ListColumns->UseLVGridLinesAction->trigger();
    EXPECT_EQ(window.created.setting("UseListViewGridLines"), "0");
    EXPECT_FALSE(form.ListColumns->UseLVGridLinesAction->isChecked());
}

// The reset concerns the layout shown and asks first. No changes nothing, while Yes or a countdown
// that runs out brings back the default columns in their natural order.
TEST(ListColumns, ResettingAskedForPutsTheShownLayoutBackAndKeepsTheSelectedDownload)
{
    // This window exists only for this statement and is gone before the one under test is made.
    const QList<int> defaultColumns = ListColumnsWindow().columns();
    ListColumnsWindow window(Settings{{"ListViewCVisible", shownFlags({0, 1, 2, 3})}, {"ListView0.order", "3,0,1,2,"}});
    TMainForm &form = window.form;
    addDownload(form);
    const TDownloadFileData &second = addDownload(form);
    selectDownloads(form, {&second});
    // The test would prove nothing if the stored layout were the default one.
    ASSERT_NE(window.columns(), defaultColumns);

    {
        ModalScript script;
        script.Answers = {false};
        window.form.ListColumns->LVResetToDefAction->trigger();
        EXPECT_EQ(script.Boxes, QStringList{form.MainText(11219)});
    }
    EXPECT_EQ(window.columns(), (QList<int>{0, 1, 2, 3})) << "No keeps the layout";
    EXPECT_EQ(window.displayOrder(), (QList<int>{3, 0, 1, 2}));

    {
        ModalScript script;
        script.Replies = {ModalScript::CountdownRunsOut};
        window.form.ListColumns->LVResetToDefAction->trigger();
    }
    EXPECT_EQ(window.columns(), defaultColumns) << "the countdown answers Yes";
    // The default order is each column at its own index. The number of columns has changed with
    // the reset, so it is built from the default list.
    QList<int> inOrder;
    for (int column = 0; column < defaultColumns.size(); ++column)
        inOrder.append(column);
    EXPECT_EQ(window.displayOrder(), inOrder);
    // Eight characters hold the first four entries, and the stored text goes on with the remaining
    // columns.
    EXPECT_EQ(window.created.setting("ListView0.order").left(8), "0,1,2,3,");
    // The selection is compared by download ID, because the columns were rebuilt around it.
    EXPECT_EQ(form.DownloadView->SelectedDownloadID(), second.ID);

    window.showHistory();
    window.header().moveSection(0, 2);
    {
        // No answer is scripted here, and the reset goes ahead.
        ModalScript script;
        window.form.ListColumns->LVResetToDefAction->trigger();
    }
    EXPECT_EQ(window.displayOrder(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(window.created.setting("ListView1.order"), "0,1,2,3,4,5,6,");
}

namespace {

// A letter pressed on widget as the keyboard types it, Cyrillic ones included.
void pressLetter(QWidget *widget, QChar letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The key code is the code of the capital letter, as Qt has it for Latin letters: 'f' gives
    // 0x46, which is Key_F. The text carries the letter itself.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(letter.toUpper().unicode()), QString(letter), modifiers);
}

} // namespace

// Alt with the View menu's letter, then the letter of Columns and of the downloaded-size column, as a user
// types them while the clock ticks; the headers show the column names without a letter's mark.
TEST(ListColumns, TheColumnsMenuKeepsALetterForEachColumnWhileTheClockTicksInEachLanguage)
{
    for (const QString &language : ShippedLanguageNames) {
        SCOPED_TRACE(language.toStdString());
        // The languages are installed while the window is being created, so that the stored
        // language name can be found. The assertion below makes sure it was really taken.
        CreatedForm created(storedOptions({{"Language", language}, {"ConnectionType", "8"}}), {}, false, {},
                            [](TMainFormParts &) { installShippedLanguages(); });
        TMainForm &form = created.form();
        ASSERT_EQ(form.ProgrammOptions->Language, language);
        form.show();
        form.activateWindow();
        // Alt with a letter reaches the menu bar only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QMenu &view = *form.MainMenu->ViewMenu;
        QMenu &columns = *form.ListColumns->ColumnsMenuItem;
        pressLetter(&form, TActionTexts::AccessLetter(view.menuAction()->text()), Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isVisible(); }));
        pressLetter(&view, TActionTexts::AccessLetter(columns.menuAction()->text()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return columns.isVisible(); }));
        // Waits for a clock tick with the menu open. Had the tick refreshed the captions without
        // their key letters, the loop below would find them.
        const qint64 opened = CoreState().TickCount;
        ASSERT_TRUE(QTest::qWaitFor([&] { return CoreState().TickCount > opened; }));

        QStringList unlettered;
        for (const QAction *item : columns.actions())
            if (item->isVisible() && !item->isSeparator() && TActionTexts::AccessLetter(item->text()).isNull())
                unlettered.append(item->text());
        EXPECT_EQ(unlettered, QStringList());
        const QChar letter = TActionTexts::AccessLetter(form.ListColumns->LVCDownloadedSizeAction->text());
        ASSERT_FALSE(letter.isNull());
        pressLetter(&columns, letter);
        // Column 3 is not among the default columns, so it is visible only if the letter triggered
        // its command.
        EXPECT_TRUE(form.ProgrammOptions->ListViewColumnVisible[3]);
        const QAbstractItemModel &headers = *form.DownloadView->ListView->model();
        for (int column = 0; column < headers.columnCount(); ++column)
            EXPECT_FALSE(headers.headerData(column, Qt::Horizontal).toString().contains(u'&'));
    }
}
