// The open-file and open-folder commands of the list: finished files, a playlist of several media files,
// a preview of an unfinished one, and the folder of a download wherever its data lie.
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"
#include "ProgramsOnPath.h"
#include "TestBytes.h"
#include "fakes/RecordingLauncher.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/OpenCommands.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

// Drives the open-file and open-folder commands of a real main window and checks what reached the
// launcher or was said in a message. A test creates downloads with finished or unfinished, or
// history records with showHistory, and then triggers the commands. Both select and showHistory
// refresh the commands after selecting, so their state and captions can be checked at once. The
// launcher's lists grow through a test unless it clears them, so later counts include earlier
// openings.
class OpenFiles : public ::testing::Test
{
protected:
    OpenFiles() : form(created.form())
    {
        form.show();
        // The open command acts only from the active main window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        form.ProgrammOptions->IAddItemToBegin = false;
        form.ProgrammOptions->ShowNeedMediaPlayerDialog = false;
    }

    // With onDisk false the download counts as finished but has no file, which is how the tests
    // get a missing file or write one with content of their own. Otherwise the file holds its own
    // name as text.
    TDownloadFileData &finished(const QString &name, bool onDisk = true)
    {
        TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
        download.SaveDir = root() + QStringLiteral("dl/");
        download.SetFileName(download.SaveDir + name);
        if (onDisk)
            created.folders.writeFile(QStringLiteral("dl/") + name, name.toUtf8());
        return download;
    }
    // An MP3 whose first 5000 of 20000 bytes arrived.
    TDownloadFileData &unfinished(const QString &name, const QString &folder = QStringLiteral("dl/"))
    {
        // SaveDir is dl/ whatever folder says; folder decides only where the partial file lies. A
        // test can so put the data outside the save folder.
        TDownloadFileData &download = addDownload(form);
        download.SaveDir = root() + QStringLiteral("dl/");
        download.SetFileName(root() + folder + name);
        download.SaveAs = name;
        download.Size = 20000;
        download.DownloadedSize = 5000;
        TPartArray parts{};
        // One part in use, its 5000 and 20000 matching DownloadedSize and Size above; the others
        // stay zero.
        parts[0] = {0, 5000, 20000, 0};
        // The file has its full 20000 bytes with the trailer after them, so its length does not
        // tell how much arrived.
        created.folders.writeFile(folder + name + PartialFileSuffix,
                                  randomBytes(20000, 1) + EncodeTrailer(parts, "http://127.0.0.1/a"));
        return download;
    }
    void select(const QList<const TDownloadFileData *> &downloads)
    {
        // The rows are refreshed first because the selection below goes by each download's
        // RowIndex.
        form.RefreshDownloadRows();
        form.DownloadView->ListView->clearSelection();
        // Select adds to the selection, which is why it is cleared once before the loop; clearing
        // at each step would leave only the last row.
        for (const TDownloadFileData *download : downloads)
            form.DownloadView->ListView->selectionModel()->select(form.DownloadView->DownloadRows->index(download->RowIndex, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.UpdateListCommands();
    }
    void showHistory(const QStringList &paths)
    {
        form.DownloadView->HistoryRows.clear();
        for (const QString &path : paths)
            form.DownloadView->HistoryRows.append(THistoryFileData(path, QStringLiteral("http://127.0.0.1/h"), "", 1, 0, 0));
        // The History node is added before the tree is rebuilt with it as the chosen node.
        form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
        form.DownloadView->RefreshHistoryRows();
        // Only the first record is selected, so paths must name at least one file.
        form.DownloadView->ListView->selectionModel()->select(form.DownloadView->ListView->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.UpdateListCommands();
    }
    QString root() const { return created.folders.root(); }
    QString missingText(const QString &path) const
    {
        // The expected message is built from the form's own language text, so the tests do not
        // depend on its wording.
        return form.LanguageText(TLanguageSection::UserMessages, 14211).replace(QStringLiteral("%1"), path);
    }

    // Declared before form, which is bound to it: members are initialised in the order of their
    // declaration.
    CreatedForm created;
    TMainForm &form;
    RecordingLauncher launcher;
};

} // namespace

TEST_F(OpenFiles, SeveralMediaFilesPlayAsOnePlaylist)
{
    TDownloadFileData &first = finished(QStringLiteral("one.mp3"));
    TDownloadFileData &archive = finished(QStringLiteral("pack.zip"));
    TDownloadFileData &second = finished(QStringLiteral("two.MP3"));
    select({&first, &archive, &second});
    EXPECT_TRUE(form.OpenCommands->OpenFileAction->isEnabled());
    EXPECT_EQ(form.OpenCommands->OpenFileAction->text(), form.MainText(11036));

    form.OpenCommands->OpenFileAction->trigger();
    const QString playlist = form.PreviewDir + QStringLiteral("playlist.m3u8");
    ASSERT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(playlist)});
    // One path to a line, each ended by CR LF, the last one too. The archive between the two songs
    // is left out, and two.MP3 counts as media in spite of its capitals.
    EXPECT_EQ(fileContent(playlist), (first.FileName + QStringLiteral("\r\n") + second.FileName + QStringLiteral("\r\n")).toUtf8());

    TDownloadFileData &clip = finished(QStringLiteral("clip.mp4"));
    select({&archive, &clip});
    EXPECT_EQ(form.OpenCommands->OpenFileAction->text(), form.MainText(11037)) << "the first media file is a video";

    QFile::remove(first.FileName);
    QFile::remove(second.FileName);
    QFile::remove(clip.FileName);
    // The archive is still on disk, but among several selected rows only media files that exist
    // make the command available.
    select({&first, &archive, &second});
    EXPECT_FALSE(form.OpenCommands->OpenFileAction->isEnabled());
    launcher.Opened.clear();
    // Called directly because a disabled action ignores trigger(), which would leave the method
    // itself untested.
    form.OpenCommands->OpenFileActionExecute();
    EXPECT_TRUE(launcher.Opened.isEmpty());
}

TEST_F(OpenFiles, OneDownloadOpensItsFileOrAPreviewOfWhatArrived)
{
    TDownloadFileData &done = finished(QStringLiteral("done.bin"));
    done.NotRead = true;
    select({&done});
    EXPECT_TRUE(form.OpenCommands->OpenFileAction->isEnabled());
    EXPECT_EQ(form.OpenCommands->OpenFileAction->text(), form.MainText(11026));
    form.OpenCommands->OpenFileAction->trigger();
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(done.FileName)});
    EXPECT_FALSE(done.NotRead);

    TDownloadFileData &song = unfinished(QStringLiteral("song.mp3"));
    select({&song});
    EXPECT_TRUE(form.OpenCommands->OpenFileAction->isEnabled());
    EXPECT_EQ(form.OpenCommands->OpenFileAction->text(), form.MainText(11036));
    form.OpenCommands->OpenFileAction->trigger();
    // The first entry is still done.bin from above; the preview is the second.
    ASSERT_EQ(launcher.Opened.size(), 2);
    // The preview is a file of its own in PreviewDir, under the download's name without the
    // partial suffix.
    EXPECT_EQ(launcher.Opened[1], QUrl::fromLocalFile(form.PreviewDir + QStringLiteral("song.mp3")));

    // Its content is of the same kind as that of song.mp3, so it is the name that rules out a
    // preview.
    TDownloadFileData &data = unfinished(QStringLiteral("data.bin"));
    select({&data});
    EXPECT_FALSE(form.OpenCommands->OpenFileAction->isEnabled());
    EXPECT_EQ(form.OpenCommands->OpenFileAction->text(), form.MainText(11026));
}

TEST_F(OpenFiles, AFinishedScriptIsShownInItsFolderAndNeverRun)
{
    // The helper writes no file here, as the next line puts a real script in its place.
    TDownloadFileData &script = finished(QStringLiteral("setup.sh"), false);
    created.folders.writeFile(QStringLiteral("dl/setup.sh"), "#!/bin/sh\ntouch ran\n");
    select({&script});
    form.OpenCommands->OpenFileAction->trigger();
    EXPECT_TRUE(launcher.Opened.isEmpty());
    EXPECT_EQ(launcher.Shown, QStringList{script.FileName});
}

TEST_F(OpenFiles, AHistoryRecordOpensItsFileOrSaysItIsGone)
{
    const QString present = created.folders.writeFile(QStringLiteral("old/present.bin"), "data");
    const QString missing = root() + QStringLiteral("old/missing.bin");
    showHistory({present});
    EXPECT_TRUE(form.OpenCommands->OpenFileAction->isEnabled());
    form.OpenCommands->OpenFileAction->trigger();
    form.OpenCommands->OpenFolderAction->trigger();
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(present)});
    // For a file that exists, the folder command passes the file itself to be shown, not its
    // folder to be opened.
    EXPECT_EQ(launcher.Shown, QStringList{present});

    showHistory({missing});
    // In place before the commands run, as each of them brings up a message box for a missing
    // file.
    ModalScript user;
    form.OpenCommands->OpenFileAction->trigger();
    form.OpenCommands->OpenFolderAction->trigger();
    // The same text twice, once from each command.
    EXPECT_EQ(user.Boxes, QStringList(2, missingText(missing)));
    EXPECT_EQ(launcher.Opened.size(), 2) << "only the folder of the missing file";
    EXPECT_EQ(launcher.Opened.last(), QUrl::fromLocalFile(root() + QStringLiteral("old")));
}

TEST_F(OpenFiles, TheFolderCommandShowsWhereTheDataLie)
{
    TDownloadFileData &done = finished(QStringLiteral("done.bin"));
    TDownloadFileData &gone = finished(QStringLiteral("gone.bin"), false);
    TDownloadFileData &here = unfinished(QStringLiteral("here.mp3"));
    TDownloadFileData &elsewhere = unfinished(QStringLiteral("elsewhere.mp3"), QStringLiteral("other/"));

    select({&done});
    form.OpenCommands->OpenFolderAction->trigger();
    select({&here});
    form.OpenCommands->OpenFolderAction->trigger();
    // An unfinished download is shown by its partial file, since no file with the final name
    // exists yet.
    EXPECT_EQ(launcher.Shown, (QStringList{done.FileName, here.FileName + PartialFileSuffix}));

    select({&elsewhere});
    form.OpenCommands->OpenFolderAction->trigger();
    ASSERT_EQ(launcher.Opened.size(), 1);
    // The data lie in other/, but the folder that opens is the download's SaveDir. Both paths are
    // cleaned because SaveDir ends in a slash.
    EXPECT_EQ(QDir::cleanPath(launcher.Opened.first().toLocalFile()), QDir::cleanPath(elsewhere.SaveDir));

    ModalScript user;
    select({&gone});
    form.OpenCommands->OpenFolderAction->trigger();
    EXPECT_EQ(user.Boxes, QStringList{missingText(gone.FileName)});
    // The message about the missing file does not stop the command: its save folder opens as well,
    // after the one above.
    ASSERT_EQ(launcher.Opened.size(), 2);
    EXPECT_EQ(QDir::cleanPath(launcher.Opened.last().toLocalFile()), QDir::cleanPath(gone.SaveDir));

    select({&done, &here});
    EXPECT_FALSE(form.OpenCommands->OpenFolderAction->isEnabled()) << "only for one row";
}

TEST_F(OpenFiles, ASavedPlaylistPageGoesToTheCaughtLinksWindowAsAnImportedList)
{
    // A hand-over file with another link is there beforehand, so the check below can tell a
    // replaced file from one left alone.
    ASSERT_TRUE(writeHandOffFile({.Links = {{.URL = QStringLiteral("http://127.0.0.1/stale.bin")}}}));
    TDownloadFileData &page = finished(QStringLiteral("x - YouTube Playlist.html"));
    const QStringList videos{QStringLiteral("http://127.0.0.1/watch/1"), QStringLiteral("http://127.0.0.1/watch/2")};
    ASSERT_TRUE(writeHandOffFile({.Links = {{.URL = videos[0]}, {.URL = videos[1]}}}, page.FileName));
    const QByteArray saved = fileContent(page.FileName);
    page.NotRead = true;
    select({&page});

    // -1 stands for a window not seen yet; the wait below ends when the timer has stored a real
    // context.
    int shownContext = -1;
    QStringList shownLinks;
    QTimer catchWindow;
    // The window is modal, so it has to be read and closed from within its own event loop. The
    // timer keeps looking for it and does nothing on ticks where another window, or none, is
    // modal.
    QObject::connect(&catchWindow, &QTimer::timeout, [&] {
        auto *catchForm = dynamic_cast<TCatchURLsForm *>(QApplication::activeModalWidget());
        if (!catchForm)
            return;
        shownContext = catchForm->Context;
        for (int row = 0; row < catchForm->ListView->topLevelItemCount(); ++row)
            shownLinks << catchForm->ListView->topLevelItem(row)->text(TCatchURLsForm::URLColumn);
        // Clicked last, after the context and the links have been read from the window.
        catchForm->CancelSpeedButton->click();
    });
    catchWindow.start(5);
    form.OpenCommands->OpenFileAction->trigger();
    EXPECT_EQ(fileContent(HandOffFilePath()), saved) << "the stale hand-over file is replaced";
    // The context is still set when the trigger returns, and is back at 0 once the window has come
    // and gone.
    EXPECT_EQ(form.CatchListContext, FilterContextImported);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownContext >= 0; }, 30000));
    EXPECT_EQ(shownContext, FilterContextImported);
    EXPECT_EQ(shownLinks, videos);
    EXPECT_EQ(form.CatchListContext, 0);
    EXPECT_TRUE(launcher.Opened.isEmpty()) << "the page itself is not opened";
    EXPECT_FALSE(page.NotRead);
    EXPECT_EQ(fileContent(page.FileName), saved);
}

TEST_F(OpenFiles, TheOpenCommandActsOnlyFromTheActiveMainWindow)
{
    TDownloadFileData &done = finished(QStringLiteral("done.bin"));
    select({&done});
    // A second window of the same program takes the activation, so the main window is still open
    // and its row still selected when the command is triggered.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.OpenCommands->OpenFileAction->trigger();
    EXPECT_TRUE(launcher.Opened.isEmpty());
    EXPECT_FALSE(form.OpenCommands->OpenFileAction->isEnabled()) << "until the next update";

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Becoming active again is not enough: the action was left disabled, and a disabled action
    // ignores trigger().
    form.UpdateListCommands();
    form.OpenCommands->OpenFileAction->trigger();
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(done.FileName)});
}

TEST_F(OpenFiles, ADoubleClickOnAHistoryRowOpensItsFileAndWithShiftItsFolder)
{
    const QString present = created.folders.writeFile(QStringLiteral("old/present.bin"), "data");
    showHistory({present});
    const auto doubleClick = [&](Qt::KeyboardModifiers modifiers) {
        QWindow *window = form.windowHandle();
        // Shift is also sent as a key press of its own, for code that asks the application for the
        // keyboard state and not the mouse event.
        if (modifiers)
            QTest::keyPress(window, Qt::Key_Shift, modifiers);
        const QRect cell = form.DownloadView->ListView->visualRect(form.DownloadView->ListView->model()->index(0, 0));
        // A real double click starts with a single one, so that is sent first.
        QTest::mouseClick(form.DownloadView->ListView->viewport(), Qt::LeftButton, modifiers, cell.center());
        QTest::mouseDClick(form.DownloadView->ListView->viewport(), Qt::LeftButton, modifiers, cell.center());
        // Released without modifiers, so that Shift does not stay down after the click.
        if (modifiers)
            QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    };
    doubleClick(Qt::NoModifier);
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl::fromLocalFile(present)});
    EXPECT_TRUE(launcher.Shown.isEmpty());
    doubleClick(Qt::ShiftModifier);
    EXPECT_EQ(launcher.Shown, QStringList{present});
    // Still the one opening from the plain double click: with Shift the file is shown and not
    // opened too.
    EXPECT_EQ(launcher.Opened.size(), 1);
}

// A desktop without any program that opens files or folders: Open and Open folder say so, naming what they
// could not open, rather than doing nothing.
TEST_F(OpenFiles, WithoutADesktopProgramOpenAndOpenFolderSaySo)
{
    TDownloadFileData &done = finished(QStringLiteral("report.pdf"));
    select({&done});
    {
        const NoDesktopPrograms desktop(root() + QStringLiteral("no programs"));
        // The recorder is taken out so that the commands go to the desktop itself, which has no
        // programs while the object above lives.
        SetDesktopLauncher(nullptr);
        form.OpenCommands->OpenFileAction->trigger();
        form.OpenCommands->OpenFolderAction->trigger();
        // Put back before the block ends, so nothing later in the test reaches the real desktop.
        SetDesktopLauncher(&launcher);
    }
    QStringList notices;
    // The notices do not block the commands and are still open here, so they are read from the
    // program's visible windows.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<TMessageForm *>(window); box && box->isVisible())
            notices.append(box->InfoLabel->text());
    }
    // topLevelWidgets promises no order, so the texts are sorted before they are compared.
    notices.sort();
    const QString text = form.LanguageText(TLanguageSection::UserMessages, 14680);
    // The folder is named without its closing slash, the file by its full path.
    EXPECT_EQ(notices, (QStringList{FormatTemplate(text, root() + QStringLiteral("dl")),
                                    FormatTemplate(text, done.FileName)}));
}
