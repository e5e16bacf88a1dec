// The list's commands on the selected downloads' files on disk: the menu of the files and deleting with
// them.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DeleteWithFile.h"
#include "mainwindow/FileShellMenu.h"
#include "mainwindow/ListCommands.h"
#include "transfer/PartialFileNames.h"

namespace {

class FilesOnDisk : public ::testing::Test
{
protected:
    FilesOnDisk() : form(created.form()) { form.Timer->blockSignals(true); }
    ~FilesOnDisk() override { menu.ShellMenu->hide(); }

    // A download in state whose file, when finished, or else whose partial file is on disk when onDisk.
    TDownloadFileData &download(const QString &name, quint8 state, bool onDisk = true, qint32 nodeID = 1)
    {
        TDownloadFileData &added = addDownload(form, nodeID, state);
        added.SaveDir = created.folders.root() + QStringLiteral("dl/");
        added.SetFileName(added.SaveDir + name);
        if (onDisk)
            created.folders.writeFile(
                QStringLiteral("dl/") + name + (state == StateDownloaded ? "" : PartialFileSuffix), "data");
        return added;
    }
    // Selects the downloads, the first one the list's selected row, and runs the updates.
    void select(const QList<const TDownloadFileData *> &downloads)
    {
        selectDownloads(form, downloads);
        form.UpdateListCommands();
    }
    // The history view with the records of these files, all selected, the first the list's selected row.
    void showHistory(const QStringList &paths)
    {
        form.DownloadView->HistoryRows.clear();
        for (const QString &path : paths)
            form.DownloadView->HistoryRows.append(
                THistoryFileData(path, QStringLiteral("http://127.0.0.1/h"), "", 1, 0, 0));
        form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        form.DownloadView->RefreshHistoryRows();
        form.DownloadView->ListView->selectAll();
        form.DownloadView->ListView->selectionModel()->setCurrentIndex(
            form.DownloadView->ListView->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        form.UpdateListCommands();
    }
    QString file(const QString &name) const { return created.folders.root() + QStringLiteral("dl/") + name; }

    CreatedForm created;
    TMainForm &form;
    TFileShellMenu &menu = *form.FileShellMenu;
    QAction *deleteWithFile = form.DeleteWithFile->DeleteWithFileAction;
    RecordingLauncher launcher;
};

} // namespace

TEST_F(FilesOnDisk, TheFileMenuCommandFollowsTheListsSelectedRow)
{
    TDownloadFileData &running = download(QStringLiteral("running.bin"), StateDownloading);
    TDownloadFileData &finished = download(QStringLiteral("done.bin"), StateDownloaded);
    TDownloadFileData &gone = download(QStringLiteral("gone.bin"), StateDownloaded, false);
    TDownloadFileData &paused = download(QStringLiteral("paused.bin"), StatePaused);
    TDownloadFileData &fresh = download(QStringLiteral("fresh.bin"), StatePaused, false);
    const struct
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        bool enabled;
    } cases[] = {
        {"nothing selected", {}, false},
        {"a running download, whatever follows", {&running, &finished}, false},
        {"a finished file on disk", {&finished, &running}, true},
        {"a finished file no longer on disk", {&gone, &finished}, false},
        {"a partial file on disk", {&paused}, true},
        {"no partial file yet", {&fresh, &paused}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        EXPECT_EQ(menu.WinMenuAction->isEnabled(), c.enabled);
    }

    showHistory({file(QStringLiteral("done.bin")), file(QStringLiteral("gone.bin"))});
    EXPECT_TRUE(menu.WinMenuAction->isEnabled()) << "a history record counts by its file";
    form.DownloadView->ListView->selectionModel()->setCurrentIndex(
        form.DownloadView->ListView->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    form.UpdateListCommands();
    EXPECT_FALSE(menu.WinMenuAction->isEnabled());
}

TEST_F(FilesOnDisk, TheFileMenuActsOnEverySelectedRowsFile)
{
    TDownloadFileData &running = download(QStringLiteral("running.bin"), StateDownloading);
    TDownloadFileData &finished = download(QStringLiteral("done.bin"), StateDownloaded);
    TDownloadFileData &fresh = download(QStringLiteral("fresh.bin"), StatePaused, false);
    select({&finished, &running, &fresh});
    ASSERT_TRUE(menu.WinMenuAction->isEnabled());
    form.ListCommands->ListViewContextPopup(QPoint(20, 40));
    const QPoint listMenuAt = form.ListCommands->ListViewPopupMenu->pos();
    form.ListCommands->ListViewPopupMenu->hide();

    menu.WinMenuAction->trigger();
    const QStringList files{file(QStringLiteral("running.bin")) + PartialFileSuffix,
                            file(QStringLiteral("done.bin"))};
    EXPECT_EQ(menu.Files, files) << "the running download's partial file too, in row order";
    ASSERT_TRUE(menu.ShellMenu->isVisible());
    EXPECT_EQ(menu.ShellMenu->pos(), listMenuAt) << "where the list's menu opened";
    EXPECT_EQ(menu.ShowFilesItem->text(), form.MainText(11027));
    EXPECT_EQ(menu.CopyFilesItem->text(), form.MainText(12140));

    menu.OpenFileItem->trigger();
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(files.first())});
    menu.ShowFilesItem->trigger();
    EXPECT_EQ(launcher.Shown, files);
    menu.CopyFilesItem->trigger();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->urls(), (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
    EXPECT_EQ(copied->text(), files.join(u'\n'));
}

TEST_F(FilesOnDisk, WithNothingCollectedNoMenuOpens)
{
    TDownloadFileData &fresh = download(QStringLiteral("fresh.bin"), StatePaused, false);
    select({&fresh});
    menu.WinMenuActionExecute();
    EXPECT_FALSE(menu.ShellMenu->isVisible());

    showHistory({file(QStringLiteral("gone.bin")), file(QStringLiteral("also-gone.bin"))});
    menu.WinMenuActionExecute();
    EXPECT_FALSE(menu.ShellMenu->isVisible());

    created.folders.writeFile(QStringLiteral("dl/also-gone.bin"), "back");
    menu.WinMenuActionExecute();
    EXPECT_EQ(menu.Files, QStringList{file(QStringLiteral("also-gone.bin"))})
        << "history rows count by their file";
    EXPECT_TRUE(menu.ShellMenu->isVisible());
}

TEST_F(FilesOnDisk, DeleteWithFilesNeedsASelectedDownloadWithSomethingOnDisk)
{
    TDownloadFileData &trashed =
        download(QStringLiteral("trashed.bin"), StateDownloaded, true, TReservedNodeID::Trash);
    TDownloadFileData &partial = download(QStringLiteral("partial.bin"), StatePaused);
    TDownloadFileData &fresh = download(QStringLiteral("fresh.bin"), StatePaused, false);
    TDownloadFileData &gone = download(QStringLiteral("gone.bin"), StateDownloaded, false);
    TDownloadFileData &external = download(QStringLiteral("external.bin"), StateDownloaded, false);
    external.extdid = "job";
    external.extdfilename = "external.bin";
    const struct
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        bool enabled;
    } cases[] = {
        {"a finished download in the trash", {&trashed}, false},
        {"an unfinished one with its partial file", {&partial}, true},
        {"an unfinished one without", {&fresh}, false},
        {"a finished one whose file is gone", {&gone}, false},
        {"one of several qualifies", {&gone, &fresh, &partial}, true},
        {"the external downloader's file name", {&external}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        EXPECT_EQ(deleteWithFile->isEnabled(), c.enabled);
    }
    showHistory({file(QStringLiteral("gone.bin")), file(QStringLiteral("partial.bin") + PartialFileSuffix)});
    EXPECT_TRUE(deleteWithFile->isEnabled()) << "a history record whose file exists";
}

TEST_F(FilesOnDisk, ShiftDeleteInTheListDeletesWithFilesOnlyFromTheActiveWindow)
{
    FakeClock clock;
    form.ProgrammOptions->IAskWhenDelete = false;
    AppSettingsStore().WriteSetting("DeleteShiftInfo", "1");
    TDownloadFileData &partial = download(QStringLiteral("partial.bin"), StatePaused);
    TDownloadFileData &fresh = download(QStringLiteral("fresh.bin"), StatePaused, false);
    select({&partial});
    deleteWithFile->trigger();
    EXPECT_TRUE(created.list->Duties.filter("DeleteByIDs").isEmpty()) << "the window is not active";

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.DownloadView->ListView->setFocus();
    // The key events reach the window as the user's would, so that the held Shift shows.
    const auto shiftDelete = [this] {
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyRelease(form.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    };
    select({&partial});
    shiftDelete();
    EXPECT_EQ(created.list->Duties.filter("DeleteByIDs"),
              QStringList{QStringLiteral("DeleteByIDs(%1 , false, true)").arg(partial.ID)});

    // Where the command is disabled the released key runs the plain delete, which Shift makes one with
    // files all the same.
    created.list->Duties.clear();
    clock.advanceMs(1000);
    select({&fresh});
    ASSERT_FALSE(deleteWithFile->isEnabled());
    shiftDelete();
    EXPECT_EQ(created.list->Duties.filter("DeleteByIDs"),
              QStringList{QStringLiteral("DeleteByIDs(%1 , false, true)").arg(fresh.ID)});
}
