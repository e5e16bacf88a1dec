/*
 * Drives the main window's history view through its tree nodes, search box, actions and keys, and
 * compares the list on screen with the stored history. The fixture sets a fake clock, creates the
 * window and writes six records. A test then shows a node, which loads the records of that node's
 * period into the list, and acts on them. Command states are refreshed explicitly before they are
 * read, and message boxes are answered by a ModalScript that lives as long as its scope.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "ModalScript.h"
#include "dialogs/FileInfoF.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainMenu.h"

namespace {

// Without an hour this is midnight, the form in which both ends of a period are compared.
TDateTime at(int year, int month, int day, int hour = 0)
{
    return toDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, 0)));
}

// The program's window on 15 May 2026 at noon, over a history file of records on several days.
class HistoryWindow : public ::testing::Test
{
protected:
    // UseLog starts as "1" so that the log panel is there for the test that watches the history
    // hide it.
    HistoryWindow()
        : clock(at(2026, 5, 15, 12)), created(Settings{{"UseLog", "1"}}), form(created.form()),
          view(*form.HistoryView)
    {
        form.show();
        form.activateWindow();
        form.ProgrammOptions->IAskWhenDelete = true;
        // The first four records are done today and add up to 10000 bytes; the last two add 5 and
        // 6 bytes on earlier days. For a search of "abc" today's records match by URL, by file
        // name and by description in turn, and z.bin does not match at all.
        record("/d/one.zip", "http://127.0.0.1/abc.zip", "", 1000, at(2026, 5, 15, 9));
        record("/d/ABCfile.bin", "http://127.0.0.1/x.bin", "", 2000, at(2026, 5, 15, 10));
        record("/d/y.bin", "http://127.0.0.1/y.bin", "the AbC notes", 3000, at(2026, 5, 15, 11));
        record("/d/z.bin", "http://127.0.0.1/z.bin", "", 4000, at(2026, 5, 15, 11));
        record("/d/abc-old.bin", "http://127.0.0.1/abc-old.bin", "", 5, at(2026, 5, 14, 8));
        record("/d/last-year.bin", "http://127.0.0.1/last-year.bin", "", 6, at(2025, 6, 3, 8));
    }

    // The added date is one day before the done date, since a TDateTime counts in days. The record
    // goes to the stored history, so tests write their records first and then show a node to see
    // them in the list.
    void record(const QString &file, const QString &url, const QString &description, qint64 size,
                TDateTime done)
    {
        form.History->Flush(THistoryFileData(file, url, description, size, done - 1, done).GetXML(), true);
    }
    // A failed assertion in here leaves this helper but not the test that called it, so the test
    // would run on with the wrong node showing.
    void show(qint32 id)
    {
        form.CategoryView->SelectCategoryNode(id);
        ASSERT_EQ(form.CategoryView->ShowingCategoryID(), id);
    }
    // Reads the rows behind the list on screen. Compare with storedURLs, which asks the history
    // itself: a deletion has to reach both.
    QStringList shownURLs() const
    {
        QStringList urls;
        for (const THistoryFileData &row : form.DownloadView->HistoryRows)
            urls.append(row.URL);
        return urls;
    }
    QStringList storedURLs() const
    {
        QList<THistoryFileData> all;
        // Zero for both dates sets no limits, so the records of all days come back.
        form.History->GetItemsByDate(all, true, 0, 0);
        QStringList urls;
        for (const THistoryFileData &row : all)
            urls.append(row.URL);
        return urls;
    }
    void selectRows(const QList<int> &rows)
    {
        ::selectRows(form, rows);
        // The enabled state of the list commands depends on the selection, so it is brought up to
        // date before a test reads or triggers them.
        form.UpdateListCommands();
    }
    QString text(int id) const { return form.MainText(id); }
    QString day(int year, int month, int dayOfMonth) const
    {
        return QLocale().toString(QDate(year, month, dayOfMonth), QLocale::ShortFormat);
    }
    // The events go to the viewport because visualRect gives viewport coordinates. A menu opened
    // by the click is closed again, or it would stay as the active popup and take the input that
    // follows.
    void rightClick(qint32 id)
    {
        QTreeView &tree = *form.CategoryView->TreeView;
        const QRect item = tree.visualRect(form.CategoryView->CategoryTree->FindCategory(id));
        QTest::mousePress(tree.viewport(), Qt::RightButton, {}, item.center());
        QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, item.center());
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    }
    // Sends the key to the window rather than to a widget, so that Qt's application-wide modifier
    // state changes too and code asking for the held modifiers sees it. The shared_ptr holds no
    // object: its deleter runs even for a null pointer and releases the key. The caller must keep
    // the result in a variable, as a discarded one would release the key at once.
    auto hold(Qt::KeyboardModifiers modifiers)
    {
        QWindow *window = form.windowHandle();
        QTest::keyPress(window, Qt::Key_Shift, modifiers);
        return std::shared_ptr<void>(
            nullptr, [window](void *) { QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier); });
    }
    // The Delete key in the focused list, with the modifiers held.
    void pressDelete(Qt::KeyboardModifiers modifiers)
    {
        // The question before may have taken the activation.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.DownloadView->ListView->setFocus();
        clock.advanceMs(1000);
        // Lives to the end of the function, so the modifiers are still held while the deletion and
        // its question run.
        const auto held = hold(modifiers);
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete, modifiers);
    }

    // Members are built in this order and destroyed in reverse: the fake clock is in place before
    // the window is created and outlasts it, and the two references are bound after the window
    // exists.
    FakeClock clock;
    CreatedForm created;
    TMainForm &form;
    THistoryView &view;
};

} // namespace

TEST_F(HistoryWindow, EachNodeShowsItsPeriod)
{
    TMyNodeList &nodes = *form.Categories();
    // A year node hangs under the history root and carries the year as its name; a month node
    // carries the month number and takes its year from its parent. So 110000 named "02" under
    // "2024" means February 2024.
    nodes.AddNode(102024, TReservedNodeID::History, 0, "2024", {}, {}, 31, 0);
    nodes.AddNode(110000, 102024, 0, "02", {}, {}, 31, 0);
    // Both ends of a period are whole days and belong to it. Month reaches back to the same day of
    // the month before, or to that month's last day when it is shorter: 31 May gives 30 April and
    // 30 March gives 28 February. February 2024 ends on the 29th, being in a leap year. The root,
    // a download category and the unknown node 110001 give an empty period.
    const struct
    {
        TDateTime now;
        qint32 node;
        THistoryPeriod period;
    } cases[] = {
        {at(2026, 5, 15, 12), THistoryNodeID::Today, {at(2026, 5, 15), at(2026, 5, 15)}},
        {at(2026, 5, 15, 12), THistoryNodeID::Yesterday, {at(2026, 5, 14), at(2026, 5, 14)}},
        {at(2026, 5, 15, 12), THistoryNodeID::Week, {at(2026, 5, 8), at(2026, 5, 15)}},
        {at(2026, 5, 15, 12), THistoryNodeID::Month, {at(2026, 4, 15), at(2026, 5, 15)}},
        {at(2026, 5, 31, 12), THistoryNodeID::Month, {at(2026, 4, 30), at(2026, 5, 31)}},
        {at(2026, 3, 30, 12), THistoryNodeID::Month, {at(2026, 2, 28), at(2026, 3, 30)}},
        {at(2026, 1, 1, 0), THistoryNodeID::Yesterday, {at(2025, 12, 31), at(2025, 12, 31)}},
        {at(2026, 5, 15, 12), 102024, {at(2024, 1, 1), at(2024, 12, 31)}},
        {at(2026, 5, 15, 12), 110000, {at(2024, 2, 1), at(2024, 2, 29)}},
        {at(2026, 5, 15, 12), TReservedNodeID::History, {}},
        {at(2026, 5, 15, 12), TReservedNodeID::DefaultCategory, {}},
        {at(2026, 5, 15, 12), 110001, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HistoryPeriodOfNode(&nodes, c.node, c.now), c.period) << c.node << " on " << c.now;

    EXPECT_EQ(THistoryView::PeriodText({at(2026, 5, 8), at(2026, 5, 15)}),
              day(2026, 5, 8) + " - " + day(2026, 5, 15));
    // A period of one day is written as a single date, not as a range with equal ends.
    EXPECT_EQ(THistoryView::PeriodText({at(2026, 5, 15), at(2026, 5, 15)}), day(2026, 5, 15));
    EXPECT_EQ(THistoryView::PeriodText({}), "");
}

TEST_F(HistoryWindow, ANodeShowsItsPeriodsRecordsUnderACaptionWithTheirCountAndSize)
{
    show(THistoryNodeID::Today);
    EXPECT_EQ(shownURLs(), QStringList({"http://127.0.0.1/abc.zip", "http://127.0.0.1/x.bin",
                                        "http://127.0.0.1/y.bin", "http://127.0.0.1/z.bin"}));
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 4);
    // The size is the sum of today's four records: 1000 + 2000 + 3000 + 4000.
    EXPECT_EQ(view.HistoryCaption->text(), " " + WithoutMnemonic(text(12110)) + " " + day(2026, 5, 15) +
                                               "  (4; " + form.SizeToText(2, 1, 10000) + ")");

    show(TReservedNodeID::History);
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 6);
    // With no period the date text is empty, which leaves the spaces on both sides of it standing
    // together: three before the bracket. The total is now 10000 + 5 + 6.
    EXPECT_EQ(view.HistoryCaption->text(),
              " " + WithoutMnemonic(text(12110)) + "   (6; " + form.SizeToText(2, 1, 10011) + ")");
}

TEST_F(HistoryWindow, SearchingShowsTheMatchingRecordsOfThePeriodUntilARightClickOnTheNode)
{
    show(THistoryNodeID::Today);
    view.SearchComboBox->setEditText("abc");
    QTest::keyClick(view.SearchComboBox->lineEdit(), Qt::Key_Return);

    // Case does not matter, and a match in any one of URL, file name or description is enough. The
    // record abc-old.bin matches as well but was done yesterday, outside the period.
    EXPECT_EQ(shownURLs(),
              QStringList({"http://127.0.0.1/abc.zip", "http://127.0.0.1/x.bin", "http://127.0.0.1/y.bin"}));
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 3);
    EXPECT_TRUE(view.SearchShown());
    EXPECT_EQ(view.HistoryCaption->text(), " " + WithoutMnemonic(text(12110)) + ".  " +
                                               FormatTemplate(text(12121), "abc") + " (" + day(2026, 5, 15) +
                                               ")  (3; " + form.SizeToText(2, 1, 6000) + ")");
    // A text that was searched for is kept as the first entry of the box's list.
    EXPECT_EQ(view.SearchComboBox->itemText(0), "abc");

    // A right click selects the node under it; on the node shown it drops the search.
    rightClick(TReservedNodeID::CategoriesRoot);
    EXPECT_EQ(form.CategoryView->ShowingCategoryID(), TReservedNodeID::CategoriesRoot);
    show(THistoryNodeID::Today);
    view.SearchComboBox->setEditText("ABC");
    // The button starts the same search as Return does, and capitals find the same three records.
    view.SFilesSpeedButton->click();
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 3);
    rightClick(THistoryNodeID::Today);
    EXPECT_FALSE(view.SearchShown());
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 4);

    // The whole history with a search has no period in brackets.
    show(TReservedNodeID::History);
    view.SearchComboBox->setEditText("abc");
    view.SFilesSpeedButton->click();
    // Without the limit of a day abc-old.bin joins the three matches of today.
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 4);
    EXPECT_TRUE(view.HistoryCaption->text().startsWith(" " + WithoutMnemonic(text(12110)) + ".  " +
                                                       FormatTemplate(text(12121), "abc") + "  (4; "));
}

TEST_F(HistoryWindow, DeletingAPeriodAsksWithItsDatesAndRemovesOnlyItsRecords)
{
    show(THistoryNodeID::Today);
    {
        // The script answers the boxes opened while it exists; false refuses. With no answers
        // given, as further down, the question is accepted.
        ModalScript script;
        script.Answers = {false};
        view.DeleteFromHistoryAction->trigger();
        EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(text(14093), day(2026, 5, 15))});
    }
    // Refusing must leave the stored history whole.
    EXPECT_EQ(storedURLs().size(), 6);
    {
        ModalScript script;
        EXPECT_TRUE(view.DeleteHistoryRange(false));
    }
    EXPECT_EQ(storedURLs(), QStringList({"http://127.0.0.1/abc-old.bin", "http://127.0.0.1/last-year.bin"}));
    EXPECT_TRUE(form.DownloadView->HistoryRows.isEmpty());
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 0);

    show(TReservedNodeID::History);
    ModalScript script;
    view.UpdateCommands();
    ASSERT_TRUE(view.DeleteFromHistoryAction->isEnabled());
    view.DeleteFromHistoryAction->trigger();
    // The whole history has no dates to name, so its question is a different text without a
    // placeholder for them.
    EXPECT_EQ(script.Boxes, QStringList{text(14094)});
    EXPECT_TRUE(storedURLs().isEmpty());
    EXPECT_TRUE(form.DownloadView->HistoryRows.isEmpty());
    // The command's state is worked out in UpdateCommands, so it has to be called again before the
    // empty history shows as a disabled command.
    view.UpdateCommands();
    EXPECT_FALSE(view.DeleteFromHistoryAction->isEnabled());
}

TEST_F(HistoryWindow, YearAndMonthNodesAreRebuiltOnlyWhenTheHistoryAsksForIt)
{
    TMyNodeList &nodes = *form.Categories();
    // Lists the year and month nodes as "ID parent name". The fixed history nodes have lower IDs
    // and are left out.
    const auto periodNodes = [&] {
        QStringList made;
        for (const auto &node : nodes.Items)
            if (node->ID >= TReservedNodeID::FirstHistoryPeriod)
                made.append(QStringLiteral("%1 %2 %3").arg(node->ID).arg(node->ParentID).arg(node->Name));
        return made;
    };
    TK4ZRegistry settings = AppSettingsStore();
    // An empty setting asks for a rebuild; once the nodes are made, it holds a month number.
    settings.WriteSetting("NotNeedRecreateHistory", "");
    view.RebuildHistoryNodes();
    // A year's ID is 100000 plus the year, while months are numbered from 110000 in the order they
    // are made. The records lie in June 2025 and May 2026, which gives two years with one month
    // each.
    const QStringList built{"102025 100000 2025", "110000 102025 06", "102026 100000 2026",
                            "110001 102026 05"};
    EXPECT_EQ(periodNodes(), built);
    EXPECT_EQ(nodes.FindNode(110001)->ImageIndex, 31);
    EXPECT_EQ(settings.ReadSetting("NotNeedRecreateHistory"), "5");

    // While the setting holds a month the nodes stay, even for a history that has changed.
    record("/d/june.bin", "http://127.0.0.1/june.bin", "", 1, at(2026, 6, 2, 8));
    view.RebuildHistoryNodes();
    EXPECT_EQ(periodNodes(), built);

    // A record of a new month empties the setting; showing a month node survives the refresh of the tree.
    clock.setNow(at(2026, 6, 2, 9));
    // AddItem is what empties the setting. The helper record() writes ready-made XML through Flush
    // instead, and so left the nodes as they were above.
    form.History->AddItem("/d/later.bin", "http://127.0.0.1/later.bin", "", 1, at(2026, 6, 2, 9));
    form.History->Flush(QByteArray(), true);
    EXPECT_EQ(settings.ReadSetting("NotNeedRecreateHistory"), "");
    // June 2026 comes after the existing months and gets the next number, 110002, so 110001 still
    // means May and can stay selected.
    form.CategoryView->RebuildCategoryTree(110001);
    view.RefreshHistoryTree();
    EXPECT_EQ(periodNodes(), built + QStringList{"110002 102026 06"});
    EXPECT_EQ(settings.ReadSetting("NotNeedRecreateHistory"), "6");
    EXPECT_EQ(form.CategoryView->ShowingCategoryID(), 110001);
    EXPECT_TRUE(form.CategoryView->CategoryTree->FindCategory(110002).isValid());
    // Today's four and abc-old.bin make five; the two June records do not belong here.
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 5) << "the records of May 2026";
}

TEST_F(HistoryWindow, TheHistoryHidesTheLogPanelForItsTimeWithoutStoringThat)
{
    TDownloadFileData &download = addDownload(form);
    show(TReservedNodeID::DefaultCategory);
    // A download has a row index of 0 or more while the list shows it. Once the history takes over
    // the same list, the index becomes -1.
    ASSERT_GE(download.RowIndex, 0);
    QAction &useLog = *form.LogPanel->UseLogAction;
    ASSERT_TRUE(useLog.isChecked());
    ASSERT_FALSE(form.LogPanel->Panel->isHidden());

    // Emptied first, so that any value found after the switch must have been written by the switch
    // itself.
    AppSettingsStore().WriteSetting("ListViewCWidth", "");
    show(THistoryNodeID::Today);
    EXPECT_NE(created.setting("ListViewCWidth"), "") << "the download layout is kept for the way back";
    EXPECT_TRUE(form.LogPanel->Panel->isHidden());
    // The panel is hidden but the action stays checked: that is how the user's choice survives the
    // visit to the history.
    EXPECT_TRUE(useLog.isChecked());
    EXPECT_EQ(download.RowIndex, -1);
    EXPECT_FALSE(view.HistoryPanel->isHidden());
    EXPECT_TRUE(form.ListColumns->HistoryLayout());

    // The history layout has its own setting, tested the same way on leaving the history.
    AppSettingsStore().WriteSetting("ListViewHCWidth", "");
    show(TReservedNodeID::DefaultCategory);
    EXPECT_NE(created.setting("ListViewHCWidth"), "");
    EXPECT_FALSE(form.LogPanel->Panel->isHidden());
    EXPECT_TRUE(view.HistoryPanel->isHidden());
    EXPECT_FALSE(form.ListColumns->HistoryLayout());
    EXPECT_EQ(created.setting("UseLog"), "1");

    // The user's own command is stored.
    useLog.trigger();
    EXPECT_TRUE(form.LogPanel->Panel->isHidden());
    EXPECT_EQ(created.setting("UseLog"), "");
    show(THistoryNodeID::Today);
    show(TReservedNodeID::DefaultCategory);
    // Coming back restores the user's choice, not simply a visible panel: the log was switched off
    // by hand and stays off.
    EXPECT_TRUE(form.LogPanel->Panel->isHidden());
}

TEST_F(HistoryWindow, ACompletedDownloadJoinsOnlyAShownPeriodThatHoldsToday)
{
    TMyNodeList &nodes = *form.Categories();
    nodes.AddNode(102025, TReservedNodeID::History, 0, "2025", {}, {}, 31, 0);
    // A node added to the list by hand is not in the tree until the tree is rebuilt, and show()
    // could not select it.
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::DefaultCategory);
    // Adds a row as done at the clock's present time, 15 May 2026, which decides whether the shown
    // period takes it.
    const auto complete = [&] {
        form.AddHistoryRow("/d/new.bin", "http://127.0.0.1/new.bin", "fresh", 7, at(2026, 5, 15, 11),
                           clock.Now());
    };
    for (const qint32 id : {qint32(THistoryNodeID::Today), qint32(TReservedNodeID::History)}) {
        show(id);
        const int before = form.DownloadView->DownloadRows->rowCount();
        complete();
        EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), before + 1) << id;
        EXPECT_EQ(form.DownloadView->HistoryRows.last().URL, "http://127.0.0.1/new.bin");
        // Row numbers start at 0, so the old row count is the index of the row just appended.
        EXPECT_EQ(form.DownloadView->DownloadRows->index(before, 0).data().toString(), "new.bin");
    }
    // Neither the year 2025 nor 14 May 2026 contains today, so the row count must not move.
    for (const qint32 id : {qint32(102025), qint32(THistoryNodeID::Yesterday)}) {
        show(id);
        const int before = form.DownloadView->DownloadRows->rowCount();
        complete();
        EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), before) << id;
    }
}

TEST_F(HistoryWindow, DeletingSelectedRecordsAsksAboutTheirFilesAndDeletesThemWithShift)
{
    const QString kept = created.folders.writeFile("d/kept.bin", "k");
    const QString gone = created.folders.writeFile("d/gone.bin", "g");
    // Both files really exist, unlike those of the fixture's records. Their records follow the
    // four of today, so kept.bin is row 4 and gone.bin row 5.
    record(kept, "http://127.0.0.1/kept.bin", "", 1, at(2026, 5, 15, 11));
    record(gone, "http://127.0.0.1/gone.bin", "", 1, at(2026, 5, 15, 11));
    show(THistoryNodeID::Today);
    ASSERT_EQ(form.DownloadView->HistoryRows.size(), 6);

    // Without Shift the file stays even where it exists.
    selectRows({4});
    EXPECT_TRUE(form.ListCommands->DeleteAction->isEnabled());
    {
        ModalScript script;
        pressDelete(Qt::NoModifier);
        EXPECT_EQ(script.Boxes, QStringList{text(14097)});
    }
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(storedURLs().contains("http://127.0.0.1/kept.bin"));
    EXPECT_FALSE(shownURLs().contains("http://127.0.0.1/kept.bin"));
    // The row after the deleted one must not inherit the selection, or a second Delete would
    // remove it too.
    EXPECT_TRUE(form.DownloadView->ListView->selectionModel()->selectedRows().isEmpty());

    selectRows({4});
    // Deleting row 4 moved gone.bin up into its place.
    ASSERT_EQ(form.DownloadView->HistoryRows[4].FileName, gone);
    {
        ModalScript script;
        pressDelete(Qt::ShiftModifier);
        EXPECT_EQ(script.Boxes, QStringList{text(14100)});
    }
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(form.DownloadView->HistoryRows.size(), 4);

    // The records come back in the order the user sorted them by.
    form.CopyMoveSort->HistorySortKey = -(HistoryColumnSize + 1);
    // The key is the column number plus one, negative for descending order, which leaves 0 free to
    // mean unsorted. Here the largest size comes first, so row 0 is z.bin with 4000 bytes. Sorting
    // changes the rows, and the refresh after it brings the list in line.
    form.CopyMoveSort->SortHistoryRows();
    form.DownloadView->RefreshHistoryRows();
    selectRows({0});
    {
        ModalScript script;
        pressDelete(Qt::NoModifier);
    }
    EXPECT_EQ(shownURLs(),
              QStringList({"http://127.0.0.1/y.bin", "http://127.0.0.1/x.bin", "http://127.0.0.1/abc.zip"}));
    EXPECT_EQ(form.DownloadView->DownloadRows->index(0, 0).data().toString(), "y.bin");

    // A record whose file is missing asks the plain question even with Shift, and No keeps it.
    selectRows({2});
    {
        ModalScript script;
        script.Answers = {false};
        pressDelete(Qt::ShiftModifier);
        EXPECT_EQ(script.Boxes, QStringList{text(14097)});
    }
    // Eight records were stored, three were deleted and the last question was refused.
    EXPECT_EQ(storedURLs().size(), 5);
}

TEST_F(HistoryWindow, PropertiesDownloadAgainAndCopyWorkOnTheSelectedRecord)
{
    const QString file = created.folders.writeFile("d/props.bin", "p");
    record(file, "http://127.0.0.1/props.bin", "kept notes", 1, at(2026, 5, 15, 11));
    show(THistoryNodeID::Today);
    TListCommands &commands = *form.ListCommands;

    // Properties and downloading again need exactly one record; copying takes several.
    selectRows({3, 4});
    EXPECT_FALSE(commands.PropertiesAction->isEnabled());
    EXPECT_FALSE(commands.RedownloadAction->isEnabled());
    EXPECT_TRUE(commands.CopyURLAction->isEnabled());
    {
        // With Shift held the copied line also carries the description. z.bin has none, so its
        // line ends after the URL.
        const auto held = hold(Qt::ShiftModifier);
        commands.CopyURLAction->trigger();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "http://127.0.0.1/z.bin\r\nhttp://127.0.0.1/props.bin kept notes");

    selectRows({4});
    ASSERT_TRUE(commands.PropertiesAction->isEnabled());
    ASSERT_TRUE(commands.RedownloadAction->isEnabled());
    commands.PropertiesAction->trigger();
    // One window serves both commands: it is hidden after the first, and the same pointer is
    // checked again after the second.
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_FALSE(window->PropertiesMode());
    EXPECT_EQ(window->URLComboBox->currentText(), "http://127.0.0.1/props.bin");
    EXPECT_EQ(window->SaveToComboBox->currentText(), NormalizeDir(QFileInfo(file).path()));
    EXPECT_EQ(window->CommentEdit->toPlainText(), "kept notes");
    window->hide();

    selectRows({1});
    commands.RedownloadAction->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->PropertiesMode());
    EXPECT_EQ(window->URLComboBox->currentText(), "http://127.0.0.1/x.bin");
    window->hide();
}

TEST_F(HistoryWindow, FilingByDateAddedShowsTheRecordsAddedInThePeriodInTheirOrder)
{
    record("/d/early.bin", "http://127.0.0.1/early.bin", "", 1, at(2026, 5, 15, 12));
    // Added at 1:00, before all the others of that day, yet recorded last: its first place in the
    // list can come only from sorting by the date added.
    form.History->Flush(THistoryFileData("/d/first.bin", "http://127.0.0.1/first.bin", "", 1,
                                         at(2026, 5, 14, 1), at(2026, 5, 15, 12))
                            .GetXML(),
                        true);
    form.ProgrammOptions->ShowHistoryByDateAdded = true;
    show(THistoryNodeID::Yesterday);
    // The helper sets the added date to the day before, so today's records now fall under
    // Yesterday. The record abc-old.bin was added on 13 May and drops out.
    EXPECT_EQ(shownURLs(), QStringList({"http://127.0.0.1/first.bin", "http://127.0.0.1/abc.zip",
                                        "http://127.0.0.1/x.bin", "http://127.0.0.1/y.bin",
                                        "http://127.0.0.1/z.bin", "http://127.0.0.1/early.bin"}));
    // This order belongs to the view and is not a sort chosen by the user, so the header shows no
    // arrow.
    EXPECT_EQ(form.CopyMoveSort->HistorySortKey, 0);
    EXPECT_FALSE(form.DownloadView->ListView->header()->isSortIndicatorShown());
}

TEST_F(HistoryWindow, TheTreeMenuOffersTheHistoryCommandsWhereTheyApply)
{
    show(THistoryNodeID::Today);
    view.UpdateCommands();
    EXPECT_TRUE(view.HistorySummaryAction->isVisible());
    EXPECT_TRUE(view.HistorySummaryAction->isEnabled());
    EXPECT_FALSE(view.UseHistoryAction->isVisible());
    EXPECT_FALSE(view.HistoryOptionsAction->isVisible());
    {
        ModalScript script;
        view.HistorySummaryAction->trigger();
        // The count is passed together with its line break as one template argument.
        EXPECT_EQ(script.Boxes,
                  QStringList{FormatTemplate(text(14096), "4\r\n", form.SizeToText(2, 1, 10000))});
    }

    show(TReservedNodeID::History);
    // Set to a known value first, so that the trigger below must switch it off.
    form.ProgrammOptions->UseHistory = true;
    view.UpdateCommands();
    EXPECT_TRUE(view.UseHistoryAction->isVisible());
    EXPECT_TRUE(view.UseHistoryAction->isChecked());
    EXPECT_TRUE(view.HistoryOptionsAction->isVisible());
    view.UseHistoryAction->trigger();
    EXPECT_FALSE(form.ProgrammOptions->UseHistory);
    EXPECT_FALSE(view.UseHistoryAction->isChecked());

    show(TReservedNodeID::DefaultCategory);
    view.UpdateCommands();
    for (QAction *action : {view.DeleteFromHistoryAction, view.HistorySummaryAction, view.UseHistoryAction})
        EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
}

TEST_F(HistoryWindow, TheHistoryCommandsAndButtonsCarryTheirTexts)
{
    const std::pair<QAction *, int> captions[] = {{view.DeleteFromHistoryAction, 12080},
                                                  {view.UseHistoryAction, 12081},
                                                  {view.HistoryOptionsAction, 12082},
                                                  {view.HistorySummaryAction, 12083}};
    for (const auto &[action, id] : captions) {
        // Two empty texts would compare as equal, so a missing caption is caught here first.
        EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
        EXPECT_EQ(action->text(), form.MainText(id));
    }
    EXPECT_EQ(view.SFilesSpeedButton->text(), form.MainText(12120));
    EXPECT_EQ(view.CloseHistoryBitBtn->toolTip(), form.MainText(12182));
}

TEST_F(HistoryWindow, TheViewMenusCommandOpensTheHistoryAndTheCloseButtonGoesBack)
{
    constexpr qint32 Programs = 21; // a user category of the installed category file
    EXPECT_TRUE(form.MainMenu->ViewMenu->actions().contains(view.HistoryAction));
    EXPECT_EQ(view.HistoryAction->text(), form.MainText(12110));
    show(Programs);
    view.HistoryAction->trigger();
    EXPECT_EQ(form.ShowingCategoryID(), TReservedNodeID::History);
    show(THistoryNodeID::Today);
    view.HistoryAction->trigger();
    EXPECT_EQ(form.ShowingCategoryID(), THistoryNodeID::Today) << "a history node is shown already";

    // The way back leads to the last category that listed downloads, not to the history node shown
    // just before.
    view.CloseHistoryBitBtn->click();
    EXPECT_EQ(form.ShowingCategoryID(), Programs);

    // A collapsed tree shows all downloads instead.
    view.HistoryAction->trigger();
    form.CategoryView->UseCategoryAction->trigger();
    ASSERT_LE(form.treeWidth(), TMainForm::SplitterMinSize);
    // The remembered category is still Programs, so the result below comes from the collapsed tree
    // and not from a lost memory.
    ASSERT_EQ(form.CategoryView->LastListCategoryID, Programs);
    view.CloseHistoryBitBtn->click();
    EXPECT_EQ(form.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
}

TEST_F(HistoryWindow, TheSearchButtonIsBoldWhileTheSearchBoxOrTheButtonHasTheFocus)
{
    show(TReservedNodeID::History);
    // A widget gets the keyboard focus only in an active window, so setFocus would have no effect
    // on the font before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    view.SearchComboBox->setFocus();
    EXPECT_TRUE(view.SFilesSpeedButton->font().bold());
    // The focus passes from the box to the button, and the bold font must outlast the box losing
    // it.
    view.SFilesSpeedButton->setFocus();
    EXPECT_TRUE(view.SFilesSpeedButton->font().bold());
    form.DownloadView->ListView->setFocus();
    EXPECT_FALSE(view.SFilesSpeedButton->font().bold());
}
