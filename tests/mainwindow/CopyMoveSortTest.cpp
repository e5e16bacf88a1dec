/*
 * Drives the main window's sort, copy and move commands through header clicks and action triggers,
 * then reads back row order, header marks, selection, stored settings and files on disk. The
 * fixture builds a whole window over temporary folders and puts a fake folder chooser into the
 * application context for the length of a test. Tests fill the list or the history rows first,
 * refresh the view so that row indexes hold, and then act. Message boxes are answered by a
 * ModalScript, whose Boxes list shows what was asked while it lived.
 */
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeDialogs.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/HistoryRows.h"

namespace {

// The program's window over a list made in memory, with the folder chooser faked.
class CopyMoveSort : public ::testing::Test
{
protected:
    // The window is built before the exchange, so the fake chooser serves what the test triggers
    // and not the construction. The sort question is off here, and tests that want it turn it on
    // themselves.
    CopyMoveSort() : form(created.form())
    {
        savedDialogs = std::exchange(AppContext().Dialogs, &dialogs);
        form.show();
        form.ProgrammOptions->NeedQueryOnSort = false;
        form.ProgrammOptions->IAddItemToBegin = false;
    }
    // The destructor body runs before the members go, so the context stops pointing at dialogs
    // while dialogs still exists.
    ~CopyMoveSort() override { AppContext().Dialogs = savedDialogs; }

    // The state comes first here, the reverse of addDownload. The reference stays good as more
    // downloads are added, because the list holds its records through pointers.
    TDownloadFileData &add(quint8 state = StatePaused, qint32 nodeID = 1)
    {
        return addDownload(form, nodeID, state);
    }
    // A finished download whose file lies in the folder "src/".
    TDownloadFileData &finished(const QString &name)
    {
        TDownloadFileData &download = add(StateDownloaded);
        download.SaveDir = created.folders.root() + "src/";
        download.SetFileName(created.folders.writeFile("src/" + name, name.toUtf8()));
        return download;
    }
    // Two columns show besides those asked for, so a single id passed here lands at index 2, as
    // {-1, -1, 7} in the size test shows. The view takes the new flags up with ApplyLanguage.
    void showColumns(std::initializer_list<int> ids)
    {
        form.ProgrammOptions->ListViewColumnVisible.fill(false);
        for (const int id : ids)
            form.ProgrammOptions->ListViewColumnVisible[size_t(id)] = true;
        form.ApplyLanguage();
    }
    // Tests that need rows assign HistoryRows before this call. The node is added first so that
    // the rebuilt tree has it to select, and the rows are refreshed last, once the view has
    // changed over to history.
    void showHistory()
    {
        form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        form.ApplyLanguage();
        form.DownloadView->RefreshHistoryRows();
    }
    // Inside the fixture this hides the free selectDownloads of the same name, which also sets the
    // current row. RowIndex is read after the refresh, since it is the refresh that places newly
    // added downloads in rows.
    void selectDownloads(const QList<const TDownloadFileData *> &downloads)
    {
        form.RefreshDownloadRows();
        QList<int> rows;
        for (const TDownloadFileData *download : downloads)
            rows.append(download->RowIndex);
        selectRows(form, rows);
    }
    // Clicks the header of the column that shows column id, as the user does.
    void clickHeader(int id)
    {
        QHeaderView *header = form.DownloadView->ListView->header();
        // indexOf gives -1 for a hidden column. The assertion then leaves this helper without a
        // click, but the test itself runs on.
        const int index = int(form.DownloadView->DownloadRows->Columns().indexOf(id));
        ASSERT_GE(index, 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(index) + header->sectionSize(index) / 2,
                                 header->height() / 2));
    }
    // One entry per shown column, left to right: 7 marks an ascending sort, 8 a descending one and
    // -1 no mark.
    QList<int> headerImages() const
    {
        QList<int> images;
        for (int column = 0; column < form.DownloadView->DownloadRows->columnCount(); ++column)
            images.append(
                form.DownloadView->DownloadRows->headerData(column, Qt::Horizontal, TDownloadListModel::HeaderImageRole)
                    .toInt());
        return images;
    }
    QString cell(int row, int column) const
    {
        return form.DownloadView->DownloadRows->index(row, column).data().toString();
    }
    QString text(int id) const { return form.MainText(id); }

    CreatedForm created;
    TMainForm &form;
    FakeDialogs dialogs;
    IDialogServices *savedDialogs = nullptr;
};

} // namespace

TEST_F(CopyMoveSort, HeaderClicksSortAColumnUpThenDownAndKeepTheSelectedDownload)
{
    showColumns({ColumnSize});
    // Ids 1 to 4 get the sizes 30, 10, 20 and 10. Ascending that is 2, 4, 3, 1, with the equal
    // pair 2 and 4 ordered by id.
    for (const qint64 size : {30, 10, 20, 10})
        add().Size = size;
    selectDownloads({form.DownloadList->Items[2].get()});
    const QHeaderView *header = form.DownloadView->ListView->header();

    clickHeader(ColumnSize);
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 4, 3, 1}));
    EXPECT_EQ(headerImages(), (QList<int>{-1, -1, 7}));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    // The selection belongs to the download and not to the row: id 3 sits in row 2 of 2, 4, 3, 1
    // and moves to row 1 once the order is 1, 3, 4, 2.
    EXPECT_EQ(form.DownloadView->SelectedDownloadID(), 3);
    EXPECT_EQ(selectedRows(form), QList<int>{2});

    clickHeader(ColumnSize);
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 3, 4, 2})) << "the ids of equal sizes reverse too";
    EXPECT_EQ(headerImages(), (QList<int>{-1, -1, 8}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(selectedRows(form), QList<int>{1});

    clickHeader(ColumnFileName);
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(headerImages(), (QList<int>{7, -1, -1}));
    EXPECT_EQ(cell(0, 0), "file1.bin");
}

TEST_F(CopyMoveSort, SortQuestionCancelsOrStopsAskingWhenTicked)
{
    form.ProgrammOptions->NeedQueryOnSort = true;
    // Download 1 gets size and date 2 and download 2 gets 1, so a sort that runs turns 1, 2 into
    // 2, 1 and a refused one is seen at once.
    for (const int k : {2, 1}) {
        TDownloadFileData &download = add();
        download.Size = k;
        download.Date = k;
    }
    form.RefreshDownloadRows();
    form.UpdateListCommands();
    {
        ModalScript script;
        script.Answers = {false};
        clickHeader(ColumnSize);
        EXPECT_EQ(script.Boxes, QStringList{text(11088)});
    }
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 2})) << "a no leaves the order";
    {
        ModalScript script;
        form.SortByDateAddedActionExecute();
        EXPECT_TRUE(script.Boxes.isEmpty()) << "the start-up sort asks nothing";
    }
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1}));
    EXPECT_EQ(headerImages(), (QList<int>(form.DownloadView->DownloadRows->columnCount(), -1)));
    {
        ModalScript script;
        script.TickDontAsk = true;
        // Two different sorts run under one script: the tick given at the first question switches
        // the option off, so the header click goes through unasked.
        form.CopyMoveSort->SortByExtensionsAction->trigger();
        clickHeader(ColumnSize);
        EXPECT_EQ(script.Boxes, QStringList{text(11088)}) << "asked once, then never again";
    }
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1}));
    EXPECT_FALSE(form.ProgrammOptions->NeedQueryOnSort);
    EXPECT_EQ(created.setting("NeedQueryOnSort"), "0");

    form.UpdateListCommands();
    EXPECT_FALSE(form.CopyMoveSort->NeedQueryOnSortAction->isChecked());
    form.CopyMoveSort->NeedQueryOnSortAction->trigger();
    EXPECT_TRUE(form.ProgrammOptions->NeedQueryOnSort);
    EXPECT_TRUE(form.CopyMoveSort->NeedQueryOnSortAction->isChecked());
    EXPECT_EQ(created.setting("NeedQueryOnSort"), "1");
}

TEST_F(CopyMoveSort, DateAddedSortFollowsTheColumnTheActionsDirectionAndNewestOnTop)
{
    struct Case
    {
        const char *name;
        bool columnShown;
        bool addToBegin;
        bool bySender;
        QList<bool> newestFirst; // after each of three sorts
    };
    // With the column shown and new downloads on top, repeated sorts stay newest first. The other
    // cases that go through the action alternate, starting newest first if new downloads go on top
    // and oldest first otherwise. The direct call stays oldest first.
    const Case cases[] = {
        {"column shown, new on top", true, true, true, {true, true, true}},
        {"column shown, new at the end", true, false, true, {false, true, false}},
        {"column hidden, new on top", false, true, true, {true, false, true}},
        {"column hidden, new at the end", false, false, true, {false, true, false}},
        {"column hidden, the program's own call", false, false, false, {false, false, false}},
    };
    for (const double date : {3.0, 1.0, 2.0})
        add().Date = date;
    const QList<qint32> oldestFirst{2, 3, 1};
    const QList<qint32> newestFirst{1, 3, 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        showColumns(c.columnShown ? std::initializer_list<int>{ColumnDateAdded}
                                  : std::initializer_list<int>{});
        form.ProgrammOptions->IAddItemToBegin = c.addToBegin;
        // The list's key and the action's data outlive a case, so both are cleared; otherwise a
        // case could start from the direction the one before it ended with.
        form.DownloadList->SortKey = 0;
        form.CopyMoveSort->SortByDateAddedAction->setData(0);
        for (const bool newest : c.newestFirst) {
            if (c.bySender)
                form.CopyMoveSort->SortByDateAddedAction->trigger();
            else
                form.SortByDateAddedActionExecute();
            EXPECT_EQ(rowIDs(form), newest ? newestFirst : oldestFirst);
            const int shownImage = c.columnShown ? (newest ? 8 : 7) : -1;
            EXPECT_EQ(headerImages(),
                      (QList<int>{-1, -1, shownImage}).mid(0, form.DownloadView->DownloadRows->columnCount()));
        }
    }
}

TEST_F(CopyMoveSort, ExtensionSortAlternatesAndClearsTheHeaderMark)
{
    // By extension the order is exe, rar, zip, which is 3, 2, 1. By whole name it would be 2, 1,
    // 3, so the two sorts can't be mistaken for each other.
    for (const char *name : {"b.zip", "a.rar", "c.exe"})
        add().SetSaveAs(name);
    form.RefreshDownloadRows();
    form.UpdateListCommands();
    clickHeader(ColumnFileName);
    ASSERT_EQ(headerImages().first(), 7);

    form.CopyMoveSort->SortByExtensionsAction->trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{3, 2, 1}));
    EXPECT_EQ(headerImages(), (QList<int>(form.DownloadView->DownloadRows->columnCount(), -1)));
    EXPECT_FALSE(form.DownloadView->ListView->header()->isSortIndicatorShown());
    form.CopyMoveSort->SortByExtensionsAction->trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 2, 3}));
}

TEST_F(CopyMoveSort, HistoryViewSortsByItsOwnKeyWithoutAsking)
{
    // The question is switched on to show that history sorts skip it: script.Boxes is still empty
    // after three header clicks.
    form.ProgrammOptions->NeedQueryOnSort = true;
    form.ProgrammOptions->HistoryColumnVisible.fill(false);
    form.ProgrammOptions->HistoryColumnVisible[HistoryColumnSize] = true;
    // Name, path and size each give a different order: by name a, b, C, by path a, C, b, and by
    // ascending size C, b, a.
    form.DownloadView->HistoryRows = {THistoryFileData("/z/b.bin", "http://127.0.0.1/b", "", 20, 0, 0),
                        THistoryFileData("/y/C.bin", "http://127.0.0.1/c", "", 10, 0, 0),
                        THistoryFileData("/x/a.bin", "http://127.0.0.1/a", "", 30, 0, 0)};
    showHistory();
    ASSERT_EQ(form.DownloadView->DownloadRows->Columns(), (QList<int>{HistoryColumnFileName, HistoryColumnSize}));
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < form.DownloadView->DownloadRows->rowCount(); ++row)
            shown.append(cell(row, 0));
        return shown;
    };
    form.CopyMoveSort->SortByDateAddedAction->trigger();
    EXPECT_EQ(names(), (QStringList{"b.bin", "C.bin", "a.bin"})) << "no date sort in the history view";

    ModalScript script;
    clickHeader(HistoryColumnSize);
    EXPECT_EQ(names(), (QStringList{"C.bin", "b.bin", "a.bin"}));
    EXPECT_EQ(headerImages(), (QList<int>{-1, 7}));
    clickHeader(HistoryColumnSize);
    EXPECT_EQ(names(), (QStringList{"a.bin", "b.bin", "C.bin"}));
    EXPECT_EQ(headerImages(), (QList<int>{-1, 8}));
    // The key is the column id plus one, negative for descending; the added one lets a column with
    // id 0 carry a sign as well.
    EXPECT_EQ(form.CopyMoveSort->HistorySortKey, -(HistoryColumnSize + 1));
    clickHeader(HistoryColumnFileName);
    EXPECT_EQ(names(), (QStringList{"a.bin", "b.bin", "C.bin"}))
        << "names compare without case, not by folder";
    EXPECT_EQ(headerImages(), (QList<int>{7, -1}));
    EXPECT_TRUE(script.Boxes.isEmpty());

    form.CopyMoveSort->HistorySortKey = HistoryColumnPath + 1;
    EXPECT_GT(form.CopyMoveSort->CompareHistoryRows(form.DownloadView->HistoryRows[1], form.DownloadView->HistoryRows[2]), 0)
        << "full paths: the folder first";
}

TEST_F(CopyMoveSort, CopyAndMoveShowOnlyForFinishedDownloadsTheyCanTake)
{
    TDownloadFileData &plain = finished("plain.bin");
    TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &external = finished("external.bin");
    // The two external marks work in opposite ways: extdid leaves copy and takes move away,
    // extdfilename leaves move and takes copy away.
    external.extdid = "7";
    TDownloadFileData &externalFile = finished("external-file.bin");
    externalFile.extdfilename = "external-file.bin";
    TDownloadFileData &trashed = finished("trashed.bin");
    trashed.NodeID = TReservedNodeID::Trash;
    struct Case
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        bool copy;
        bool move;
    };
    const Case cases[] = {
        {"finished", {&plain}, true, true},
        {"one of them unfinished", {&plain, &paused}, false, false},
        {"run by the external downloader", {&external}, true, false},
        {"with the external downloader's file name", {&externalFile}, false, true},
        {"nothing selected", {}, false, false},
        {"in the trash", {&trashed}, false, false},
    };
    for (const Case &c : cases) {
        // The trashed download is listed under the trash category, so the view switches there for
        // the last case. That case is found by its address, which means that new cases belong
        // before it.
        if (&c == &cases[std::size(cases) - 1])
            form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
        SCOPED_TRACE(c.name);
        selectDownloads(c.selected);
        // Without this check a download missing from the rows would give an empty selection, and
        // the cases that expect false would pass for the wrong reason.
        ASSERT_EQ(selectedRows(form).size(), c.selected.size());
        form.UpdateListCommands();
        // The menu action disappears when it can't be used, while its toolbar twin stays visible
        // and is merely disabled.
        EXPECT_EQ(form.CopyMoveSort->CopyFileAction->isVisible(), c.copy);
        EXPECT_EQ(form.CopyMoveSort->CopyFileAction->isEnabled(), c.copy);
        EXPECT_EQ(form.CopyMoveSort->CopyFileActionTB->isEnabled(), c.copy);
        EXPECT_TRUE(form.CopyMoveSort->CopyFileActionTB->isVisible());
        EXPECT_EQ(form.CopyMoveSort->MoveFileAction->isVisible(), c.move);
        EXPECT_EQ(form.CopyMoveSort->MoveFileActionTB->isEnabled(), c.move);
    }

    form.DownloadView->HistoryRows = {THistoryFileData("/x/a.bin", "http://127.0.0.1/a", "", 1, 0, 0)};
    showHistory();
    selectRows(form, {0});
    form.UpdateListCommands();
    EXPECT_TRUE(form.CopyMoveSort->CopyFileAction->isVisible());
    EXPECT_FALSE(form.CopyMoveSort->MoveFileAction->isVisible());
    EXPECT_FALSE(form.CopyMoveSort->MoveFileAction->isEnabled());
}

TEST_F(CopyMoveSort, CopyAndMoveTakeTheFilesToTheChosenFolderAndKeepTheSelection)
{
    TDownloadFileData &a = finished("a.bin");
    TDownloadFileData &b = finished("b.bin");
    TDownloadFileData &other = finished("other.bin");
    const QString source = created.folders.root() + "src/";
    const QString target = created.folders.root() + "target/";
    QDir().mkpath(target);
    selectDownloads({&a, &b});

    // An empty ChosenFolder stands for a cancelled chooser. Calls still notes its title and the
    // folder it opened at, here the one the selected files lie in.
    dialogs.ChosenFolder.clear();
    form.CopyMoveSort->MoveFileAction->trigger();
    EXPECT_TRUE(QFileInfo::exists(source + "a.bin")) << "a cancelled chooser moves nothing";
    EXPECT_EQ(dialogs.Calls,
              QStringList{"ChooseFolder(" + form.LanguageText(TLanguageSection::UserMessages, 14141) + ", " +
                          source + ")"});

    dialogs.ChosenFolder = target;
    form.CopyMoveSort->CopyFileAction->trigger();
    for (const char *name : {"a.bin", "b.bin"}) {
        EXPECT_TRUE(QFileInfo::exists(source + name));
        EXPECT_TRUE(QFileInfo::exists(target + name));
    }
    EXPECT_EQ(selectedRows(form), (QList<int>{a.RowIndex, b.RowIndex}));
    // The copies are taken away again so that the move finds both names free in the target folder.
    QFile::remove(target + "a.bin");
    QFile::remove(target + "b.bin");

    form.CopyMoveSort->MoveFileAction->trigger();
    // A move also updates the record: FileName and SaveDir must point to the new place, while the
    // unselected other.bin keeps its path.
    for (const auto &[moved, name] : {std::pair{&a, "a.bin"}, std::pair{&b, "b.bin"}}) {
        EXPECT_EQ(moved->FileName, target + name);
        EXPECT_TRUE(QFileInfo::exists(moved->FileName));
        EXPECT_EQ(moved->SaveDir, target);
    }
    EXPECT_FALSE(QFileInfo::exists(source + "a.bin"));
    EXPECT_EQ(other.FileName, source + "other.bin");
    EXPECT_EQ(selectedRows(form), (QList<int>{a.RowIndex, b.RowIndex}));
}

TEST_F(CopyMoveSort, JoiningDownloadRefusesCopyAndMove)
{
    TDownloadFileData &joining = finished("joining.mp4");
    joining.MergeRunning = true;
    selectDownloads({&joining});
    // A usable folder is ready, so the refusal comes from the running merge, and it comes before
    // the chooser is opened.
    dialogs.ChosenFolder = created.folders.root();
    for (QAction *action : {form.CopyMoveSort->CopyFileAction, form.CopyMoveSort->MoveFileAction}) {
        ModalScript script;
        action->trigger();
        EXPECT_EQ(script.Boxes, QStringList{text(14212)});
    }
    EXPECT_TRUE(dialogs.Calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(joining.FileName));
}

TEST_F(CopyMoveSort, HistoryCopyReportsMissingFilesAndCopiesTheRest)
{
    const QString present = created.folders.writeFile("old/present.bin", "data");
    const QString missing = created.folders.root() + "old/missing.bin";
    const QString target = created.folders.root() + "target/";
    QDir().mkpath(target);
    dialogs.ChosenFolder = target;
    form.DownloadView->HistoryRows = {THistoryFileData(missing, "http://127.0.0.1/m", "", 1, 0, 0),
                        THistoryFileData(present, "http://127.0.0.1/p", "", 1, 0, 0)};
    showHistory();
    const QString missingText =
        form.LanguageText(TLanguageSection::UserMessages, 14211).replace("%1", missing);
    {
        ModalScript script;
        selectRows(form, {0});
        form.CopyMoveSort->CopyFileAction->trigger();
        EXPECT_EQ(script.Boxes, QStringList{missingText});
        EXPECT_TRUE(dialogs.Calls.isEmpty()) << "one missing file asks for no folder";
    }
    ModalScript script;
    selectRows(form, {0, 1});
    form.CopyMoveSort->CopyFileAction->trigger();
    // The chooser opens in the folder of the history files. The missing file costs one message and
    // doesn't hold back present.bin, whose original stays in place.
    EXPECT_EQ(dialogs.Calls,
              QStringList{"ChooseFolder(" + form.LanguageText(TLanguageSection::UserMessages, 14140) + ", " +
                          created.folders.root() + "old/)"});
    EXPECT_EQ(script.Boxes, QStringList{missingText});
    EXPECT_TRUE(QFileInfo::exists(target + "present.bin"));
    EXPECT_TRUE(QFileInfo::exists(present));

    script.Boxes.clear();
    // The paths go in as one text with line breaks between them. An absent target ends the copy
    // before the missing file could be reported.
    form.CopyMoveSort->CopyFilesToFolder(missing + "\r\n" + present, target + "absent/");
    EXPECT_TRUE(script.Boxes.isEmpty()) << "a folder that is not there copies nothing and says nothing";
}

TEST_F(CopyMoveSort, PrioritySortAlternatesFromTheMenuAndAsksWithTheSortQuestion)
{
    // Ids 1, 2 and 3 are normal, low and high, so low to high reads 2, 1, 3 and high to low 3, 1,
    // 2.
    for (const quint8 priority : {PriorityNormal, PriorityLow, PriorityHigh})
        add().Priority = priority;
    form.RefreshDownloadRows();
    form.UpdateListCommands();
    QAction &sort = *form.CopyMoveSort->SortByPriorityAction;
    EXPECT_TRUE(sort.isEnabled());
    clickHeader(ColumnFileName);
    ASSERT_EQ(headerImages().first(), 7);

    sort.trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1, 3}));
    EXPECT_EQ(headerImages(), (QList<int>(form.DownloadView->DownloadRows->columnCount(), -1)));
    sort.trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{3, 1, 2}));
    // The program's own sort keeps the direction the user left.
    form.CopyMoveSort->SortByPriorityActionExecute(false);
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1, 3}));
    // A second call gives the same order, because false leaves the stored direction alone where a
    // click would turn it round.
    form.CopyMoveSort->SortByPriorityActionExecute(false);
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1, 3}));

    form.ProgrammOptions->NeedQueryOnSort = true;
    {
        ModalScript script;
        script.Replies = {ModalScript::CountdownRunsOut};
        sort.trigger();
        EXPECT_EQ(script.Boxes, QStringList{text(11088)});
    }
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1, 3})) << "the countdown answers yes";
    {
        ModalScript script;
        script.TickDontAsk = true;
        sort.trigger();
        sort.trigger();
        EXPECT_EQ(script.Boxes, QStringList{text(11088)}) << "asked once, then never again";
    }
    EXPECT_FALSE(form.ProgrammOptions->NeedQueryOnSort);
    // The five clicks alternate: low first, high first, low first, high first and low first again.
    // The two calls with false in between change nothing in that sequence.
    EXPECT_EQ(rowIDs(form), (QList<qint32>{2, 1, 3}));

    showHistory();
    form.UpdateListCommands();
    EXPECT_FALSE(sort.isEnabled());
}
