/*
 * Checks the search through the list at two levels. The first test calls FindMatchingRows with
 * plain rows, without a window. The others press F3 or Ctrl+F in a shown main window, where the
 * FindWindow fixture replaces the find window with a callback that supplies typedText, and
 * ModalScript answers the question asked when nothing is found. They then compare the selected
 * rows, the current row and the boxes shown.
 */
#include <QAction>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "ModalScript.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/DateTimeValue.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/FindInList.h"
#include "widgets/FindStruct.h"
#include "mainwindow/HistoryView.h"

namespace {

using Row = std::optional<QStringList>;

TEST(FindInList, RowsAreFoundFromTheStartRowOnOrAllAtOnce)
{
    // A row is the list of its texts to be searched, and an empty optional is a row without a
    // record. In hit the match sits in the second text, so looking at the first alone would not
    // do.
    const Row hit = QStringList{QStringLiteral("x"), QStringLiteral("Setup-ABC.exe")};
    const Row miss = QStringList{QStringLiteral("other"), QStringLiteral("file.bin")};
    struct Case
    {
        const char *name;
        QList<Row> rows;
        QString text;
        // The search begins below this row; -1 means that it begins at row 0.
        int startRow;
        bool selectAll;
        // The row to go to, or -1 when no match lies below startRow. With selectAll it can be -1
        // although matches is filled.
        int found;
        QList<int> matches;
    };
    // In the long select-all case the hits are rows 0, 2, 4, 5 and 7 and the start row is 2. All
    // five are listed, but the row to go to is 4, the first hit below 2. With start row 3 and hits
    // 1 and 3, both are listed and nothing is left to go to.
    const Case cases[] = {
        {"a single matching row", {hit}, "abc", -1, false, 0, {}},
        {"the first match after the start row", {hit, miss, hit, hit}, "ABC", 0, false, 2, {}},
        {"nothing after the last match", {hit, miss, hit, miss}, "abc", 2, false, -1, {}},
        {"a row without a record is passed over", {std::nullopt, hit}, "abc", -1, false, 1, {}},
        {"a start row without a record still counts as passed",
         {hit, std::nullopt, hit},
         "abc",
         1,
         false,
         2,
         {}},
        {"every field switched off", {QStringList{}, QStringList{}}, "abc", -1, false, -1, {}},
        {"case is ignored beyond ASCII",
         {QStringList{QStringLiteral("ÄRGER.txt")}},
         "ärger",
         -1,
         false,
         0,
         {}},
        {"no text finds nothing", {hit}, "", -1, false, -1, {}},
        {"select-all lists every match and goes to the first after the start",
         {hit, miss, hit, miss, hit, hit, miss, hit},
         "abc",
         2,
         true,
         4,
         {0, 2, 4, 5, 7}},
        {"select-all never goes to the start row itself", {miss, hit, miss, hit}, "abc", 3, true, -1, {1, 3}},
        {"select-all from the start goes to the first match", {miss, hit, hit}, "abc", -1, true, 1, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TFindResult result = FindMatchingRows(
            int(c.rows.size()), [&c](int row) { return c.rows[row]; }, c.text, c.startRow, c.selectAll);
        EXPECT_EQ(result.Row, c.found);
        EXPECT_EQ(result.Matches, c.matches);
    }
}

// The shown window with downloads whose descriptions hold the searched word or not.
class FindWindow : public ::testing::Test
{
protected:
    FindWindow()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      // Stands in for the find window: it notes the node name, writes typedText
                      // into the options and returns 2 as for Cancel when the text is empty,
                      // otherwise 1. It reads typedText at the time of the call, so a test can
                      // change the answer between two openings.
                      parts.RunFindWindow = [this](TFindStruct &options, const QString &nodeName) {
                          findWindowCalls.append(nodeName);
                          options.SearchText = typedText;
                          return typedText.isEmpty() ? 2 : 1;
                      };
                  }),
          form(created.form())
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Rows whose descriptions say "needle" where matching is true.
    void addRows(const QList<bool> &matching)
    {
        // The capital N differs from both "needle" and "NEEDLE" as searched below, so each search
        // also depends on case being ignored.
        for (const bool match : matching)
            addDownload(form).Comment = match ? QStringLiteral("a Needle here") : QStringLiteral("hay");
        form.DownloadView->RefreshDownloadRows();
    }
    void focusRow(int row)
    {
        selectRows(form, {row});
        // NoUpdate moves only the current index and keeps the selection just made. The search
        // takes its start from the focused row.
        form.DownloadView->ListView->selectionModel()->setCurrentIndex(
            form.DownloadView->DownloadRows->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    void pressF3()
    {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.DownloadView->ListView, Qt::Key_F3);
    }
    int currentRow() const { return form.DownloadView->ListView->currentIndex().row(); }
    QString notFound(const QString &text) const { return FormatTemplate(form.MainText(14215), text); }

    // These two are declared before created because the callback handed to it uses them; they
    // exist before the window and are destroyed after it.
    QStringList findWindowCalls;
    QString typedText;
    CreatedForm created;
    TMainForm &form;
};

// Matches are rows 1 and 3 and the focus is on 3, so nothing is left below. No keeps row 3, Yes
// starts over and reaches row 1, and one more F3 goes from 1 to 3.
TEST_F(FindWindow, F3OnTheLastMatchAsksAndYesGoesToTheFirstMatchFromTheTop)
{
    addRows({false, true, false, true, false});
    form.FindOptions->SearchText = QStringLiteral("NEEDLE");
    focusRow(3);
    {
        // The inner block ends this script before the next is made, so each script counts only its
        // own boxes.
        ModalScript script;
        script.Replies = {MessageBoxNo};
        pressF3();
        EXPECT_EQ(script.Boxes, QStringList{notFound("NEEDLE")});
        EXPECT_EQ(currentRow(), 3) << "No leaves the list as it was";
    }
    ModalScript script;
    script.Replies = {MessageBoxYes};
    pressF3();
    EXPECT_EQ(script.Boxes, QStringList{notFound("NEEDLE")});
    EXPECT_EQ(selectedRows(form), QList<int>{1});
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(form.focusWidget(), form.DownloadView->ListView);
    EXPECT_FALSE(form.ListFind->FindFromStart) << "only the one search started from the top";
    pressF3();
    EXPECT_EQ(currentRow(), 3) << "the next F3 goes on from there without asking";
    EXPECT_EQ(script.Boxes.size(), 1);
}

TEST_F(FindWindow, SelectAllSelectsEveryMatchAndFocusesTheFirstAfterTheFocusedRow)
{
    // Matches are rows 0, 2, 3, 5 and 6. The focused row 2 is selected with the others, but the
    // focus moves on to 3, the first match below it.
    addRows({true, false, true, true, false, true, true});
    form.FindOptions->SearchText = QStringLiteral("needle");
    form.FindOptions->SelectSearchResult = true;
    focusRow(2);
    ModalScript script;
    pressF3();
    EXPECT_TRUE(script.Boxes.isEmpty());
    EXPECT_EQ(selectedRows(form), (QList<int>{0, 2, 3, 5, 6}));
    EXPECT_EQ(currentRow(), 3);
}

TEST_F(FindWindow, WithEveryFieldSwitchedOffNothingIsFoundAndTheQuestionFollows)
{
    addRows({true, true});
    TFindStruct &options = *form.FindOptions;
    options.SearchText = QStringLiteral("needle");
    options.UseFileNameForFind = options.UseURLForFind = options.UseFolderForFind =
        options.UseDescriptionForFind = false;
    form.UpdateListCommands();
    ModalScript script;
    // Yes repeats the search from the top, which fails as well and asks again; No then ends it.
    // Without the second reply the repeated question would have no answer.
    script.Replies = {MessageBoxYes, MessageBoxNo};
    pressF3();
    EXPECT_EQ(script.Boxes, (QStringList{notFound("needle"), notFound("needle")}))
        << "asked again from the top";
    EXPECT_TRUE(selectedRows(form).isEmpty());
}

TEST_F(FindWindow, WithoutASearchTextTheFindWindowAsksWithTheShownNodeAndItsTextIsSearched)
{
    addRows({false, true});
    form.CategoryView->SelectCategoryNode(1);
    const TMyNode *shown = form.CategoryView->SelectedNode();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(form.ListFind->FindNextAction->isEnabled())
        << "F3 reaches the command only through the window";
    form.ListFind->FindNextActionExecute();
    EXPECT_EQ(findWindowCalls, QStringList{shown->Name}) << "cancelled: nothing else happens";
    EXPECT_TRUE(selectedRows(form).isEmpty());

    typedText = QStringLiteral("needle");
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.DownloadView->ListView, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(findWindowCalls.size(), 2);
    EXPECT_EQ(selectedRows(form), QList<int>{1});
    // The enabled state is worked out again in this call; with a search text stored, the action
    // becomes available.
    form.ListFind->FindNextActionUpdate();
    EXPECT_TRUE(form.ListFind->FindNextAction->isEnabled());
}

TEST_F(FindWindow, TheHistoryViewIsSearchedByTheFileNameItShows)
{
    // Noon keeps the finishing time on the same day: 0.1 of a day is 2 hours 24 minutes, which
    // gives 09:36, so both entries belong under Today.
    FakeClock clock(toDateTimeValue(QDateTime(QDate(2026, 5, 15), QTime(12, 0))));
    const TDateTime done = clock.Now() - 0.1;
    // Both entries contain "abc", the first only in its folder and address, the second in its file
    // name. With the other fields switched off below, only the second can match.
    for (const auto &[file, url] : {std::pair{"/d/abc/other.bin", "http://127.0.0.1/abc.bin"},
                                    std::pair{"/d/ABC.zip", "http://127.0.0.1/x.zip"}})
        form.History->Flush(THistoryFileData(file, url, QString(), 10, done - 1, done).GetXML(), true);
    form.CategoryView->SelectCategoryNode(THistoryNodeID::Today);
    ASSERT_TRUE(form.CategoryView->IsHistoryView());
    ASSERT_EQ(form.DownloadView->HistoryRows.size(), 2);
    TFindStruct &options = *form.FindOptions;
    options.SearchText = QStringLiteral("abc");
    options.UseURLForFind = options.UseFolderForFind = options.UseDescriptionForFind = false;
    // The search starts below the focused row.
    focusRow(0);
    ModalScript script;
    pressF3();
    ASSERT_EQ(selectedRows(form).size(), 1);
    EXPECT_EQ(form.DownloadView->HistoryRows[selectedRows(form).first()].FileName, "/d/ABC.zip");
    EXPECT_TRUE(script.Boxes.isEmpty());
}

} // namespace
