/*
 * Drives the commands of the download list through menus, toolbar, keys and mouse, and checks
 * captions, enabled states and what happens to the downloads. The fixture shows the program's
 * window over a list in memory that records start and delete requests as text, while pausing,
 * priorities and read marks are read from the downloads themselves. Tests usually add downloads,
 * select them, which runs the update handlers, and then trigger a command with a script answering
 * the dialogs. State changed after the selection needs another update or the opening of a menu
 * before the commands show it. Several handlers are also called directly, to see that they check
 * their targets even when their action is disabled.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainMenu.h"
#include "ModalScript.h"
#include "FakeClock.h"
#include "ModalScript.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListFileCommands.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/WindowCommands.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/DownloadListModel.h"

namespace {

// The program's window over a list made in memory; the list records the start and delete commands.
class ListCommands : public ::testing::Test
{
protected:
    // The window is made active and the list gets the focus, as the tests send real key presses.
    // Questions before deleting are switched on here, and tests about other things switch them
    // off.
    ListCommands() : form(created.form())
    {
        form.show();
        form.activateWindow();
        form.DownloadView->ListView->setFocus();
        form.ProgrammOptions->IAskWhenDelete = true;
        // Marks the one-time delete notice as already shown. Without it the first deletion of a
        // test would open one more box.
        AppSettingsStore().WriteSetting("DeleteShiftInfo", "1");
    }

    TDownloadFileData &add(quint8 state = StatePaused, qint32 nodeID = 1) { return addDownload(form, nodeID, state); }
    // Shows the downloads and selects them; the update handlers run as the selection changes.
    void select(const QList<const TDownloadFileData *> &downloads) { selectDownloads(form, downloads); }
    // Holds the modifier keys down as the user would, for as long as the returned guard lives.
    auto hold(Qt::KeyboardModifiers modifiers)
    {
        // The key that goes down is Shift whatever the modifiers are; the state the program sees
        // comes from the modifiers passed along. So hold(Qt::NoModifier) means that nothing is
        // held.
        QWindow *window = form.windowHandle();
        QTest::keyPress(window, Qt::Key_Shift, modifiers);
        // A shared pointer runs its deleter even for a null pointer, so the key is released when
        // the last copy goes. The result must be kept in a variable, or the release follows at
        // once.
        return std::shared_ptr<void>(nullptr,
                                     [window](void *) { QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier); });
    }
    void pressDelete(Qt::KeyboardModifiers modifiers)
    {
        // The modifiers are held around the key press and also passed with it, so a handler sees
        // them whether it reads the event or the keyboard.
        const auto held = hold(modifiers);
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete, modifiers);
    }
    // The requests recorded so far, one text for each call, such as "DeleteByIDs(1 , false,
    // false)". Tests may clear it between cases.
    QStringList &duties() { return created.list->Duties; }
    QString text(int id) const { return form.MainText(id); }

    // Must stay declared before form, which refers to the window owned by it.
    CreatedForm created;
    TMainForm &form;
};

} // namespace

// Compares a few captions with the language texts and then walks through the menus and the
// toolbar, requiring that nothing is left without a caption.
TEST_F(ListCommands, MenusAndToolbarShowEveryCommandWithItsLanguageCaption)
{
    const QList<QAction *> menus = form.menuBar()->actions();
    // The next lines read the first three menus by index, so the test has to stop if there are
    // fewer.
    ASSERT_GE(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), text(11020));
    EXPECT_EQ(menus[1]->text(), text(11270));
    EXPECT_EQ(menus[2]->text(), text(11040));
    EXPECT_EQ(form.MainMenu->DListMenu->title(), text(11012));

    // A std::function because the lambda calls itself for submenus. The traces pile up with each
    // level, so a failure names the whole path to the action.
    std::function<void(const QList<QAction *> &)> checkCaptions = [&](const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            if (action->isSeparator())
                continue;
            SCOPED_TRACE(action->objectName().toStdString());
            EXPECT_FALSE(action->text().isEmpty());
            if (action->menu())
                checkCaptions(action->menu()->actions());
        }
    };
    for (QAction *menu : menus)
        checkCaptions(menu->menu()->actions());
    checkCaptions(form.MainToolBar->ToolBar->actions());
    EXPECT_EQ(form.ListCommands->AddDownloadAction->text(), text(11011));
    EXPECT_EQ(form.ListCommands->StopAllAction->text(), text(11042));
    EXPECT_EQ(form.ListCommands->DeleteAction->toolTip(), text(11123) + " (Del)\n" + text(11264));
    EXPECT_EQ(form.MainMenu->OptionsAction->text(), text(11046));
}

// Each title in the menu bar must have a key letter. Inside a menu a command may go without one,
// but no two visible commands may share one.
TEST_F(ListCommands, EveryTopMenuHasAKeyLetterAndNoMenuGivesOneLetterTwice)
{
    // Collects the key letters of the visible entries as shortcuts, so "&File" gives Alt+F. With
    // everyOne set, an entry without a letter is a failure.
    const auto keyLetters = [](const QList<QAction *> &actions, bool everyOne) {
        QStringList letters;
        for (QAction *action : actions) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString letter = QKeySequence::mnemonic(action->text()).toString();
            EXPECT_TRUE(!everyOne || !letter.isEmpty()) << action->text().toStdString();
            if (!letter.isEmpty())
                letters.append(letter);
        }
        return letters;
    };
    const QStringList titles = keyLetters(form.menuBar()->actions(), true);
    // A set drops repeats, so it is smaller than the list as soon as one letter occurs twice.
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), titles.size()) << titles.join(u' ').toStdString();
    for (QAction *title : form.menuBar()->actions()) {
        QMenu *menu = title->menu();
        SCOPED_TRACE(menu->objectName().toStdString());
        // Captions and visibility are brought up to date when a menu is about to open, so the
        // signal is sent without showing the menu.
        emit menu->aboutToShow();
        const QStringList letters = keyLetters(menu->actions(), false);
        EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size())
            << letters.join(u' ').toStdString();
    }
    // Hints read the captions without their key marks.
    EXPECT_EQ(form.ListFiles->LoadListAction->toolTip(), text(11014).remove(u'&'));
}

// A button needs either an icon or a text with at least one letter; digits or signs alone do not
// tell what it does.
TEST_F(ListCommands, EveryToolbarButtonSaysWhatItIs)
{
    for (QAction *action : form.MainToolBar->ToolBar->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        SCOPED_TRACE(action->objectName().toStdString());
        auto *button = qobject_cast<QToolButton *>(form.MainToolBar->ToolBar->widgetForAction(action));
        // Stops at an action that has no tool button, since the checks below use the pointer.
        ASSERT_NE(button, nullptr);
        const bool words = button->text().contains(QRegularExpression("\\p{L}"));
        EXPECT_TRUE(words || !button->icon().isNull()) << button->text().toStdString();
    }
    // The button for the limit shows its name and the current value, as in "name: 3".
    const QString limit = QString::number(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    EXPECT_EQ(form.MainToolBar->ToolBar->widgetForAction(form.MainToolBar->MaxNumberSimultaneouslyDownloadsAction)
                  ->property("text")
                  .toString(),
              text(12323) + ": " + limit);
}

// The question depends on which files exist, and the last part of the request on the keys held.
// Each case is answered with No first, which must delete nothing, and then runs again to the end.
TEST_F(ListCommands, DeleteAsksByTheFilesThatWouldGoAndSkipsTheTrash)
{
    const QString file = created.folders.writeFile("done.bin", "data");
    const QString partial = created.folders.writeFile("part.bin.QKF", "data");
    TDownloadFileData &finished = add(StateDownloaded);
    finished.FileName = file;
    TDownloadFileData &unfinished = add(StatePaused);
    // The download's name is the one without the four characters of ".QKF", so "part.bin" has only
    // its partial file on the disk.
    unfinished.FileName = partial.chopped(4);
    TDownloadFileData &plain = add(StatePaused);
    TDownloadFileData &trashed = add(StateDownloaded, TReservedNodeID::Trash);
    trashed.FileName = file;
    struct Case
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        Qt::KeyboardModifiers modifiers;
        int question;
        QString deleted;
    };
    // The two results are independent: with no file on the disk, Shift still asks the plain
    // question 14080 but passes "true", while a finished file without a key asks the same question
    // and passes "false".
    const Case cases[] = {
        {"a file that exists, Shift", {&finished}, Qt::ShiftModifier, 14091, "true"},
        {"a file that exists, no key", {&finished}, Qt::NoModifier, 14080, "false"},
        {"partial files, Ctrl", {&finished, &unfinished}, Qt::ControlModifier, 14092, "true"},
        {"no file, Shift", {&plain}, Qt::ShiftModifier, 14080, "true"},
    };
    FakeClock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A deletion with a modifier is ignored when it comes too soon after the last one, so a
        // second passes before each attempt.
        clock.advanceMs(1000);
        select(c.selected);
        {
            // Its own block, so that the script and the held key are gone before the second
            // attempt sets up new ones.
            ModalScript boxes;
            boxes.Answers = {false};
            const auto held = hold(c.modifiers);
            form.ListCommands->DeleteAction->trigger();
            EXPECT_EQ(boxes.Boxes, QStringList{text(c.question)});
        }
        EXPECT_TRUE(duties().filter("DeleteByIDs").isEmpty()) << "a no keeps the downloads";

        // The second attempt has no scripted answer and the deletion goes ahead.
        clock.advanceMs(1000);
        select(c.selected);
        ModalScript boxes;
        const auto held = hold(c.modifiers);
        form.ListCommands->DeleteAction->trigger();
        // Builds the ids as the recording list writes them, a space after each one: ids 1 and 2
        // give "1 2 , false, true" in the request.
        QString ids;
        for (const TDownloadFileData *download : c.selected)
            ids += QString::number(download->ID) + u' ';
        EXPECT_EQ(duties().filter("DeleteByIDs"), QStringList{"DeleteByIDs(" + ids + ", false, " + c.deleted + ")"});
        EXPECT_TRUE(form.DownloadView->ListView->selectionModel()->selectedRows().isEmpty());
        duties().clear();
    }

    // The trash's own downloads are not deleted again.
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    select({&trashed});
    EXPECT_FALSE(form.ListCommands->DeleteAction->isEnabled());
    ModalScript boxes;
    // Called directly, past the disabled action, to show that the handler itself leaves the trash
    // alone and asks nothing.
    form.ListCommands->DeleteActionExecute(false);
    EXPECT_TRUE(boxes.Boxes.isEmpty());
    EXPECT_TRUE(duties().filter("DeleteByIDs").isEmpty());
}

// Whether a download is in the trash is decided by its category at the time of the command and not
// by the category on show.
TEST_F(ListCommands, DeleteLeavesTheSelectedTrashRowsOut)
{
    TDownloadFileData &kept = add();
    TDownloadFileData &leaving = add();
    TDownloadFileData &trashed = add(StatePaused, TReservedNodeID::Trash);
    const auto deletes = [&] { return duties().filter("DeleteByIDs"); };

    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    ASSERT_EQ(form.ShowingCategoryID(), TReservedNodeID::Trash);
    select({&trashed});
    ASSERT_EQ(form.DownloadView->SelectedRowCount(), 1);
    EXPECT_FALSE(form.ListCommands->DeleteAction->isEnabled());
    {
        // Tries the key and the handler, so neither way round the disabled action opens a box or
        // sends a request.
        ModalScript boxes;
        pressDelete(Qt::NoModifier);
        form.ListCommands->DeleteActionExecute(false);
        EXPECT_TRUE(boxes.Boxes.isEmpty());
    }
    EXPECT_TRUE(deletes().isEmpty());

    // A row moved to the trash while its category is still shown stays selected but is not deleted again.
    form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    ASSERT_EQ(form.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
    select({&kept, &leaving});
    // Changes the category behind the view's back: the row stays where it was, and the commands
    // learn of it with the update that follows.
    leaving.NodeID = TReservedNodeID::Trash;
    form.UpdateListCommands();
    ASSERT_EQ(form.DownloadView->SelectedRowCount(), 2);
    ModalScript boxes;
    pressDelete(Qt::NoModifier);
    EXPECT_EQ(boxes.Boxes, QStringList{text(14080)}) << "asked about one download";
    // Two rows are selected, but the request names just the one that is still outside the trash.
    EXPECT_EQ(deletes(), QStringList{"DeleteByIDs(" + QString::number(kept.ID) + " , false, false)"});
}

// With a modifier, a second delete within a third of a second is dropped, so that holding the keys
// does not eat through the list. Plain Delete may repeat freely.
TEST_F(ListCommands, DeleteKeysRepeatOnlyWithoutModifiersAndCtrlAltDoesNothing)
{
    form.ProgrammOptions->IAskWhenDelete = false;
    TDownloadFileData &download = add();
    FakeClock clock;
    const auto deletes = [&] { return duties().filter("DeleteByIDs").size(); };

    select({&download});
    pressDelete(Qt::ShiftModifier);
    // 200 ms after the first deletion is too soon and the count stays at 1. Another 400 ms later
    // it is accepted, being more than a third of a second after either attempt.
    clock.advanceMs(200);
    select({&download});
    pressDelete(Qt::ShiftModifier);
    EXPECT_EQ(deletes(), 1) << "a second Shift+Delete within a third of a second";
    clock.advanceMs(400);
    select({&download});
    pressDelete(Qt::ShiftModifier);
    EXPECT_EQ(deletes(), 2);

    // The clock stands still between these two, and both count, taking the total from 2 to 4.
    select({&download});
    pressDelete(Qt::NoModifier);
    select({&download});
    pressDelete(Qt::NoModifier);
    EXPECT_EQ(deletes(), 4);
    EXPECT_EQ(duties().filter("DeleteByIDs").last(), QStringLiteral("DeleteByIDs(%1 , false, false)").arg(download.ID));

    // Lets a full second pass, so the time limit cannot be the reason that Ctrl+Alt does nothing.
    clock.advanceMs(1000);
    select({&download});
    {
        const auto held = hold(Qt::ControlModifier | Qt::AltModifier);
        form.ListCommands->DeleteAction->trigger();
    }
    EXPECT_EQ(deletes(), 4);
}

// The notice does not depend on the setting for questions and does not stop the deletion: two
// deletions give one box and two requests.
TEST_F(ListCommands, TheFirstDeleteEverShowsTheNoticeOnceEvenWithoutQuestions)
{
    form.ProgrammOptions->IAskWhenDelete = false;
    // Takes back the mark set by the fixture, which makes the notice due again.
    AppSettingsStore().WriteSetting("DeleteShiftInfo", "");
    TDownloadFileData &download = add();
    ModalScript boxes;
    for (int k = 0; k < 2; ++k) {
        select({&download});
        form.ListCommands->DeleteAction->trigger();
    }
    EXPECT_EQ(boxes.Boxes, QStringList{text(14272)});
    EXPECT_EQ(duties().filter("DeleteByIDs").size(), 2);
    EXPECT_EQ(created.setting("DeleteShiftInfo"), "1");
}

// One command changes its meaning with the selection: it resumes, starts, or downloads finished
// files again. The ids in the request show which of the selected downloads it took.
TEST_F(ListCommands, StartCaptionAndTargetsFollowTheSelectionAndTheKeys)
{
    // Both paused downloads already have 100 bytes and differ only in whether they can resume,
    // which decides between the captions for resuming and starting.
    TDownloadFileData &resumable = add(StatePaused);
    resumable.DownloadedSize = 100;
    resumable.ResumeMode = ResumeSupported;
    TDownloadFileData &notResumable = add(StatePaused);
    notResumable.DownloadedSize = 100;
    notResumable.ResumeMode = ResumeNotSupported;
    TDownloadFileData &waiting = add(StateQueued);
    TDownloadFileData &finished = add(StateDownloaded);
    TDownloadFileData &alsoFinished = add(StateDownloaded);
    const auto id = [](const TDownloadFileData &download) { return QString::number(download.ID) + u' '; };
    struct Case
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        Qt::KeyboardModifiers modifiers;
        int caption;
        int hint;
        bool enabled;
        QString started; // the start request; empty: none
    };
    // A waiting download is skipped unless Ctrl+Shift is held, which adds it and turns the first
    // flag to true. In that case the ids come in the order the downloads were added, although the
    // waiting one was selected first.
    const Case cases[] = {
        {"resumes one started download", {&resumable}, {}, 11099, 11199, true,
         "StartByIDs(" + id(resumable) + ", false, false)"},
        {"one that cannot resume starts", {&notResumable}, {}, 11021, 11121, true,
         "StartByIDs(" + id(notResumable) + ", false, false)"},
        {"a waiting download alone", {&waiting}, {}, 11021, 11121, false, ""},
        {"a waiting one with a paused one", {&waiting, &resumable}, {}, 11021, 11121, true,
         "StartByIDs(" + id(resumable) + ", false, false)"},
        {"a waiting one under Ctrl+Shift starts at once", {&waiting, &resumable},
         Qt::ControlModifier | Qt::ShiftModifier, 11021, 11121, true,
         "StartByIDs(" + id(resumable) + id(waiting) + ", true, false)"},
        {"only finished ones download again", {&finished, &alsoFinished}, {}, 11038, 11038, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        duties().clear();
        // The keys go down before the selection is made, because the handlers that run with the
        // selection set the caption and the enabled state.
        const auto held = hold(c.modifiers);
        select(c.selected);
        EXPECT_EQ(form.ListCommands->StartAction->text(), form.KeptTexts[c.caption]);
        EXPECT_EQ(form.ListCommands->StartAction->toolTip(), WithoutMnemonic(form.KeptTexts[c.hint]));
        EXPECT_EQ(form.ListCommands->StartAction->isEnabled(), c.enabled);
        // Also called for the disabled case, where a lone waiting download must not lead to a
        // request.
        form.ListCommands->StartActionExecute();
        EXPECT_EQ(duties().filter("StartByIDs"), c.started.isEmpty() ? QStringList() : QStringList{c.started});
    }
    // The finished ones went to the download-again command in update mode.
    EXPECT_EQ(form.ListCommands->RedownloadAction->data().toInt(), 1);
    // The mark for update mode lasts only until the Download menu opens; after that the command
    // downloads again in the ordinary way.
    emit form.MainMenu->DownloadMenu->aboutToShow();
    EXPECT_EQ(form.ListCommands->RedownloadAction->data().toInt(), 0);
}

// The start command turns into "Download again" when only finished downloads are selected. The
// command of that name must then give way, and come back when a paused download joins the
// selection.
TEST_F(ListCommands, EachMenuOffersDownloadingAgainOnce)
{
    TDownloadFileData &finished = add(StateDownloaded);
    TDownloadFileData &paused = add(StatePaused);
    // Separators and hidden actions do not count, as the user does not see them.
    const auto entries = [&](QMenu *menu) {
        QStringList shown;
        for (QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                shown.append(action->text());
        return shown;
    };
    struct Case
    {
        const char *name;
        QList<const TDownloadFileData *> selected;
        QAction *offering; // the command behind the one entry
    };
    const Case cases[] = {
        {"a finished download", {&finished}, form.ListCommands->StartAction},
        {"with a paused one the start command starts", {&finished, &paused}, form.ListCommands->RedownloadAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        for (QMenu *menu : {form.MainMenu->DownloadMenu, form.ListCommands->ListViewPopupMenu}) {
            // Opening the menu and updating the commands both change what is shown, so the entries
            // are read after the two of them.
            emit menu->aboutToShow();
            form.UpdateListCommands();
            const QStringList shown = entries(menu);
            const auto downloadsAgain = [](const QString &entry) {
                // Compared without the key mark, since the two commands may carry it at different
                // letters or not at all.
                return WithoutMnemonic(entry) == "Download again";
            };
            EXPECT_EQ(std::ranges::count_if(shown, downloadsAgain), 1) << shown.join(u", ").toStdString();
            EXPECT_TRUE(menu->actions().contains(c.offering));
            EXPECT_TRUE(c.offering->isEnabled());
        }
    }
    // Back in its place: right after Copy URL.
    const QList<QAction *> actions = form.MainMenu->DownloadMenu->actions();
    EXPECT_EQ(actions.indexOf(form.ListCommands->RedownloadAction), actions.indexOf(form.ListCommands->CopyURLAction) + 1);
}

// The menus are filled for one finished download, and a caption may occur once in each of them.
TEST_F(ListCommands, NoMenuShowsOneCaptionTwiceAndAFinishedRowsMenuOpensItAndItsFolder)
{
    TDownloadFileData &finished = add(StateDownloaded);
    select({&finished});
    const auto shownCaptions = [](QMenu *menu) {
        QStringList shown;
        for (QAction *action : menu->actions()) {
            // The key mark is removed first, so captions that differ only by their letter count as
            // the same.
            if (action->isVisible() && !action->isSeparator())
                shown.append(TMainForm::ActionCaption(action).remove(u'&'));
        }
        return shown;
    };
    for (QMenu *menu : {form.MainMenu->FileMenu, form.MainMenu->DownloadMenu, form.MainMenu->ActionMenu,
                        form.MainMenu->ViewMenu, form.ListCommands->ListViewPopupMenu}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        emit menu->aboutToShow();
        form.UpdateListCommands();
        const QStringList shown = shownCaptions(menu);
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size()) << shown.join(u", ").toStdString();
    }
    for (QAction *command : {form.OpenCommands->OpenFileAction, form.OpenCommands->OpenFolderAction}) {
        EXPECT_TRUE(form.ListCommands->ListViewPopupMenu->actions().contains(command)) << command->objectName().toStdString();
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    }
    // The category's folder stays at hand in the categories' own menu.
    EXPECT_TRUE(form.CategoryView->TreeViewPopupMenu->actions().contains(form.WindowCommands->OpenNodeFolderAction));
}

// A finished download of the external downloader can be seeded as long as fewer are seeding than
// allowed.
TEST_F(ListCommands, StartOffersSeedingUntilTheLimit)
{
    form.ExtDownloaderActive = true;
    TDownloadFileData &torrent = add(StateDownloaded);
    torrent.extdid = "a1";
    TDownloadFileData &seeding = add(StateDownloaded);
    seeding.extdid = "a2";
    seeding.extdstate = ExternalSeeding;
    // The list's external downloads are set by hand here; the count of seeding ones is taken from
    // them.
    form.DownloadList->External = {&torrent, &seeding};

    // One of two places is taken, so seeding is offered.
    form.DownloadList->ExternalMax = 2;
    select({&torrent});
    EXPECT_EQ(form.ListCommands->StartAction->text(), form.KeptTexts[11298]);
    EXPECT_TRUE(form.ListCommands->StartAction->isEnabled());

    // The limit is now 1 and used up: the caption shows "(1/1)" and the command is disabled.
    // Selecting again runs the update that reads the new limit.
    form.DownloadList->ExternalMax = 1;
    select({&torrent});
    EXPECT_EQ(form.ListCommands->StartAction->text(), form.KeptTexts[11297] + " (1/1)");
    EXPECT_FALSE(form.ListCommands->StartAction->isEnabled());
}

// The counts are added to the hints when the Action menu opens, and a count of zero is left out.
TEST_F(ListCommands, TheStartAllAndStopAllHintsCarryTheirCounts)
{
    const auto hints = [this] {
        emit form.MainMenu->ActionMenu->aboutToShow();
        return QStringList{form.ListCommands->StartAllAction->toolTip(), form.ListCommands->StopAllAction->toolTip()};
    };
    EXPECT_EQ(hints(), (QStringList{text(11141), text(11142)}));

    form.ExtDownloaderActive = true;
    TDownloadFileData &seeding = add(StateDownloaded);
    seeding.extdid = "a1";
    seeding.extdstate = ExternalSeeding;
    form.DownloadList->External = {&seeding};
    for (int i = 0; i < 3; ++i)
        add(StatePaused);
    // The finished seeding download is not one to start, so three paused ones give 3. With nothing
    // else active, the stop command offers to end the seeding.
    EXPECT_EQ(hints(), (QStringList{text(11141) + " (3)", WithoutMnemonic(text(11296)) + " (1)"}))
        << "only seeding is left to stop";

    add(StateQueued);
    // A waiting download switches the hint back to stopping downloads, and the seeding one is no
    // longer counted: still 1, but of another kind. The number to start stays 3.
    EXPECT_EQ(hints(), (QStringList{text(11141) + " (3)", text(11142) + " (1)"})) << "a waiting download goes first";
}

// After a stop the command is disabled for one opening of the menu even though a download is still
// running, and the next opening shows the true state again.
TEST_F(ListCommands, StopAllShowsDisabledOnceAfterItStoppedSomethingAndClearsTheConnectionMarks)
{
    TDownloadFileData &resumable = add(StateDownloading);
    TDownloadFileData &unresumable = add(StateDownloading);
    unresumable.ResumeMode = ResumeNotSupported;
    form.ProgrammOptions->IAskWhenStopUnsupportedResumeFiles = true;
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_TRUE(form.ListCommands->StopAllAction->isEnabled());
    EXPECT_EQ(form.ListCommands->StopAllAction->text(), form.KeptTexts[11042] + " (2)");

    // Both marks could start downloads again later, so stopping everything has to clear them.
    form.ConnectionWasDown = true;
    form.StartOnConnectionArmed = true;
    {
        ModalScript boxes;
        boxes.Answers = {false}; // the download that cannot resume keeps running
        form.ListCommands->StopAllAction->trigger();
        // The question comes up for the one download that cannot resume; the other is paused
        // without asking.
        EXPECT_EQ(boxes.Boxes, QStringList{text(14170)});
    }
    EXPECT_EQ(resumable.State, StatePaused);
    EXPECT_EQ(unresumable.State, StateDownloading);
    EXPECT_FALSE(form.ConnectionWasDown);
    EXPECT_FALSE(form.StartOnConnectionArmed);

    // This opening still finds the mark of the stop just done, shows the command disabled without
    // a count, and clears the mark. That is why the next opening offers to stop the one still
    // running.
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_FALSE(form.ListCommands->StopAllAction->isEnabled());
    EXPECT_EQ(form.ListCommands->StopAllAction->text(), form.KeptTexts[11042]);
    EXPECT_FALSE(form.DownloadList->BulkStop);
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_TRUE(form.ListCommands->StopAllAction->isEnabled());
    EXPECT_EQ(form.ListCommands->StopAllAction->text(), form.KeptTexts[11042] + " (1)");
}

// The action is disabled for several external downloads, but the handler, when called, opens a
// modeless window for the first of them.
TEST_F(ListCommands, PropertiesOfSeveralExternalDownloadsOpenTheFirstOnly)
{
    TDownloadFileData &first = add(StateDownloaded);
    first.extdid = "a1";
    TDownloadFileData &second = add(StateDownloaded);
    second.extdid = "a2";
    select({&first, &second});
    EXPECT_FALSE(form.ListCommands->PropertiesAction->isEnabled());
    form.ListCommands->PropertiesActionExecute();
    TFileInfoForm *startUp = form.AddWindows().StartUpWindow;
    ASSERT_NE(startUp, nullptr);
    EXPECT_TRUE(startUp->isVisible());
    EXPECT_FALSE(startUp->isModal());
    EXPECT_EQ(startUp->DownloadData, &first);
    startUp->hide();
}

// Three downloads with different values are edited together. A field the user left alone must keep
// each download's own value and not be overwritten by what the window showed.
TEST_F(ListCommands, GroupPropertiesChangeOnlyWhatTheModalWindowChanged)
{
    TDownloadFileData &a = add(StatePaused, 21);
    TDownloadFileData &b = add(StatePaused, 22);
    TDownloadFileData &c = add(StateDownloaded, 21);
    // The values differ between a and b wherever possible, so copying a field from one to the
    // others would be noticed. The comment is the same for all three and must survive too.
    a.SaveDir = created.folders.root() + "a/";
    b.SaveDir = c.SaveDir = created.folders.root() + "b/";
    for (TDownloadFileData *download : {&a, &b, &c})
        download->Comment = "shared";
    a.Priority = PriorityHigh;
    b.Priority = PriorityLow;
    a.ProxyID = 7;
    b.ProxyID = 8;
    a.FTPSSLType = 2;
    b.FTPSSLType = 3;
    b.stodt = 2;
    a.UseLogin = LoginGiven;
    a.User = "u";
    struct Case
    {
        const char *name;
        std::function<void(TFileInfoForm &)> edit;
        QList<qint32> categories;
        QList<int> priorities;
    };
    // The cases build on one another: the second moves all three to category 23 and leaves the
    // priorities, the third moves them on to 24 and sets the low priority, which here reaches the
    // finished download as well.
    const Case cases[] = {
        {"cancelled", {}, {21, 22, 21}, {PriorityHigh, PriorityLow, PriorityNormal}},
        {"category only", [](TFileInfoForm &window) { window.SelectCategory(23); }, {23, 23, 23},
         {PriorityHigh, PriorityLow, PriorityNormal}},
        {"category and priority",
         [](TFileInfoForm &window) {
             window.SelectCategory(24);
             window.PriorityComboBox->setCurrentIndex(2);
         },
         {24, 24, 24}, {PriorityLow, PriorityLow, PriorityLow}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        select({&a, &b, &c});
        ModalScript script;
        script.Properties = k.edit;
        form.ListCommands->PropertiesAction->trigger();
        // Without an edit the script just notes the window among the others, and this stands for
        // cancelling it.
        EXPECT_EQ(script.Others.size(), k.edit ? 0 : 1);
        EXPECT_EQ(QList<qint32>({a.NodeID, b.NodeID, c.NodeID}), k.categories);
        EXPECT_EQ(QList<int>({a.Priority, b.Priority, c.Priority}), k.priorities);
        EXPECT_EQ(QList<qint32>({a.ProxyID, b.ProxyID, c.ProxyID}), QList<qint32>({7, 8, 0}));
        EXPECT_EQ(QList<int>({a.FTPSSLType, b.FTPSSLType, c.FTPSSLType}), QList<int>({2, 3, 0}));
        EXPECT_EQ(QList<qint32>({a.stodt, b.stodt, c.stodt}), QList<qint32>({0, 2, 0}));
        EXPECT_EQ(QList<qint32>({a.UseLogin, b.UseLogin, c.UseLogin}), QList<qint32>({LoginGiven, 0, 0}));
        EXPECT_EQ(a.User, "u");
        EXPECT_EQ(b.User, "");
        // The category has changed, but the folders stay as they were set for each download.
        EXPECT_EQ(QStringList({a.SaveDir, c.SaveDir}),
                  QStringList({created.folders.root() + "a/", created.folders.root() + "b/"}));
        EXPECT_EQ(c.Comment, "shared");
    }
}

// Unlike the properties of a selection, the window for a new download does not block the main
// window and starts without an address.
TEST_F(ListCommands, AddUrlOpensTheEmptyAddWindowModeless)
{
    // The address box is expected to be empty, so nothing copied by an earlier test may be left
    // over.
    QGuiApplication::clipboard()->clear();
    form.ListCommands->AddDownloadAction->trigger();
    TFileInfoForm *startUp = form.AddWindows().StartUpWindow;
    ASSERT_NE(startUp, nullptr);
    EXPECT_TRUE(startUp->isVisible());
    EXPECT_FALSE(startUp->isModal());
    EXPECT_FALSE(startUp->PropertiesMode());
    EXPECT_TRUE(startUp->URLComboBox->currentText().isEmpty());
    startUp->hide();
}

// Lines are parted by a carriage return and a line feed, with none after the last. Under Shift the
// description follows its address after a space, and a download without one gets the address
// alone.
TEST_F(ListCommands, CopyUrlGivesOneLinePerRowAndTheDescriptionsUnderShift)
{
    TDownloadFileData &described = add();
    described.Comment = "the first";
    const TDownloadFileData &plain = add();
    select({&described, &plain});
    {
        const auto held = hold(Qt::ShiftModifier);
        form.ListCommands->CopyURLAction->trigger();
    }
    const QString expected = described.URL + " the first\r\n" + plain.URL;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // The window remembers the text it put on the clipboard itself.
    EXPECT_EQ(form.OwnClipboardText, expected);
}

// Uses real mouse events on the list, so the path from the click to the download's window is
// covered as well.
TEST_F(ListCommands, DoubleClickOpensTheProgressWindowOfAnUnfinishedDownloadOutsideTheTrash)
{
    TDownloadFileData &running = add(StateDownloading);
    TDownloadFileData &trashed = add(StatePaused, TReservedNodeID::Trash);
    const auto doubleClick = [&](const TDownloadFileData &download) {
        select({&download});
        // The row is looked up after the selection is made, in the first column of the download's
        // current row.
        const QRect cell = form.DownloadView->ListView->visualRect(form.DownloadView->DownloadRows->index(download.RowIndex, 0));
        // A double click starts with a plain click.
        QTest::mouseClick(form.DownloadView->ListView->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(form.DownloadView->ListView->viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(running);
    // The trash has to be on show before a row of it can be clicked.
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    doubleClick(trashed);
    EXPECT_TRUE(running.IsProgressWindowVisible());
    EXPECT_FALSE(trashed.IsProgressWindowVisible());
}

// The question comes first and names the list now in use; only then is the chosen file read and
// refused with a second message. The list object and the stored path must both be the same as
// before.
TEST_F(ListCommands, OpeningAFileThatIsNoListKeepsTheRunningList)
{
    add();
    const TDownloadFileList *running = form.DownloadList.get();
    const QString listSetting = created.setting("DefaultDownloadList");
    const QString notAList = created.folders.writeFile("notes.xml", "<html>no list</html>");
    ModalScript script;
    script.Files = {notAList};
    form.ListFiles->LoadListAction->trigger();
    EXPECT_EQ(script.Boxes, (QStringList{text(14055).replace("%1", running->ListPath), text(14056)}));
    EXPECT_EQ(form.DownloadList.get(), running);
    EXPECT_EQ(created.setting("DefaultDownloadList"), listSetting);
}

// Runs through opening a list, creating one and declining the question. Each switch saves the list
// that is left, replaces the one in memory and stores the new path.
TEST_F(ListCommands, ListFilesSwitchTheRunningListAndTheStoredChoice)
{
    // Copies of the address and the path, because the list and its downloads are replaced further
    // down and references into them would dangle.
    const QString keptURL = add().URL;
    const QString firstList = form.DownloadList->ListPath;
    const QString listFolder = QFileInfo(firstList).absolutePath();
    // A list of another file with one download of its own.
    const QString otherList = created.folders.root() + "other.xml";
    {
        TDownloadFileList other(form.ProgrammOptions.get());
        auto record = std::make_unique<TDownloadFileData>(0, &other, form.ProgrammOptions.get(), false);
        // The record is put into the list by hand, so it must take its ID from the list's own
        // counter, and the list must be told of the change before it is saved.
        record->ID = other.NextID++;
        record->SetURL("http://127.0.0.1/other.bin");
        other.Items.push_back(std::move(record));
        other.ItemsChanged();
        ASSERT_TRUE(other.SaveToFile(otherList));
    }

    ModalScript script;
    script.Files = {otherList};
    form.ListFiles->LoadListAction->trigger();
    // The dialog opens in the folder of the list in use, and the assertion below guards the access
    // to the first item.
    ASSERT_EQ(script.FileDialogs, QStringList{"OpenDialog " + listFolder});
    ASSERT_EQ(form.DownloadList->Items.size(), 1u);
    EXPECT_EQ(form.DownloadList->Items[0]->URL, "http://127.0.0.1/other.bin");
    EXPECT_EQ(form.DownloadView->DownloadRows->rowCount(), 1);
    EXPECT_EQ(created.setting("DefaultDownloadList"), otherList);
    QFile saved(firstList);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(keptURL.toUtf8())) << "the previous list was saved as it went";

    const QString newList = created.folders.root() + "lists2/new.xml";
    // The folder has to exist before a list can be saved into it.
    QDir().mkpath(QFileInfo(newList).path());
    script.Files = {newList};
    form.ListFiles->NewDListAction->trigger();
    EXPECT_EQ(script.FileDialogs.last(), "SaveAsSaveDialog " + QFileInfo(otherList).absolutePath());
    EXPECT_TRUE(form.DownloadList->Items.empty());
    EXPECT_EQ(form.DownloadList->ListPath, newList);
    EXPECT_TRUE(QFileInfo(newList).isFile());
    EXPECT_EQ(created.setting("DefaultDownloadList"), newList);

    // Cancelling the question leaves everything as it is.
    script.Answers = {false};
    const TDownloadFileList *running = form.DownloadList.get();
    form.ListFiles->LoadListAction->trigger();
    EXPECT_EQ(form.DownloadList.get(), running);
}

// A seeding download can be paused only while the external downloader is active; a paused one
// never offers it.
TEST_F(ListCommands, PauseTakesRunningWaitingAndSeedingDownloadsOnly)
{
    TDownloadFileData &running = add(StateDownloading);
    TDownloadFileData &waiting = add(StateQueued);
    TDownloadFileData &paused = add(StatePaused);
    TDownloadFileData &seeding = add(StateDownloaded);
    seeding.extdid = "a1";
    seeding.extdstate = ExternalSeeding;
    struct Case
    {
        const TDownloadFileData *selected;
        bool externalDownloader;
        bool enabled;
    };
    const Case cases[] = {
        {&running, false, true}, {&waiting, false, true}, {&paused, false, false},
        {&seeding, false, false}, {&seeding, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected->ID);
        // Set before selecting, as the update that runs with the selection reads it.
        form.ExtDownloaderActive = c.externalDownloader;
        select({c.selected});
        EXPECT_EQ(form.ListCommands->PauseAction->isEnabled(), c.enabled);
    }

    select({&running, &waiting, &paused});
    form.ListCommands->PauseAction->trigger();
    EXPECT_EQ(running.State, StatePaused);
    EXPECT_EQ(waiting.State, StatePaused);
    // Three rows were selected, and two remain so after the command.
    EXPECT_EQ(form.DownloadView->ListView->selectionModel()->selectedRows().size(), 2) << "the paused downloads stay selected";
}

// The start command downloads a finished file again in update mode and notes the old file's name
// as pending. The separate command does not: it leaves that name empty and sets the size back to
// 0.
TEST_F(ListCommands, DownloadAgainFromTheStartCommandKeepsTheOldFileUntilTheNewOneIsComplete)
{
    const QString file = created.folders.writeFile("done.bin", "data");
    TDownloadFileData &update = add(StateDownloaded);
    update.SetFileName(file);
    TDownloadFileData &fresh = add(StateDownloaded);
    fresh.SetFileName(file + "2");
    fresh.Size = 4;

    select({&update});
    form.ListCommands->StartAction->trigger();
    EXPECT_EQ(update.State, StateQueued);
    EXPECT_EQ(update.PendingFileName, file);

    select({&fresh});
    form.ListCommands->RedownloadAction->trigger();
    EXPECT_EQ(fresh.State, StateQueued);
    EXPECT_TRUE(fresh.PendingFileName.isEmpty());
    EXPECT_EQ(fresh.Size, 0);

    TDownloadFileData &merging = add(StateDownloaded);
    // While its parts are being merged a download cannot be started again: a message appears and
    // the state stays as it is.
    merging.MergeRunning = true;
    select({&merging});
    ModalScript boxes;
    form.ListCommands->RedownloadAction->trigger();
    EXPECT_EQ(boxes.Boxes, QStringList{text(14212)});
    EXPECT_EQ(merging.State, StateDownloaded);
}

// Both triggers ask the same question. The first answer is No and the download stays in its
// category, the second is Yes and it goes to the trash.
TEST_F(ListCommands, DeleteAllDownloadedAsksFirstAndCountsInItsCaption)
{
    TDownloadFileData &finished = add(StateDownloaded);
    add(StatePaused);
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_EQ(form.ListCommands->DeleteAllDownloadedAction->text(), form.KeptTexts[11043] + " (1)");

    ModalScript boxes;
    boxes.Answers = {false, true};
    form.ListCommands->DeleteAllDownloadedAction->trigger();
    EXPECT_EQ(finished.NodeID, TReservedNodeID::DefaultCategory);
    form.ListCommands->DeleteAllDownloadedAction->trigger();
    EXPECT_EQ(boxes.Boxes, QStringList(2, text(14057)));
    EXPECT_EQ(finished.NodeID, TReservedNodeID::Trash);
    // With nothing finished outside the trash, the command is disabled and its caption loses the
    // count.
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_FALSE(form.ListCommands->DeleteAllDownloadedAction->isEnabled());
    EXPECT_EQ(form.ListCommands->DeleteAllDownloadedAction->text(), form.KeptTexts[11043]);
}

// These calls take the download's ID and do not look at the selection, which stays empty here.
TEST_F(ListCommands, ServicesForOtherWindowsActOnTheDownloadTheyName)
{
    TDownloadFileData &download = add(StateDownloading);
    form.ListCommands->CopyUrlById(download.ID);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), download.URL);
    EXPECT_EQ(form.OwnClipboardText, download.URL);

    // The second argument says whether to hide the window: false shows it, true takes it away.
    form.ListCommands->ShowProgressWindowById(download.ID, false);
    EXPECT_TRUE(download.IsProgressWindowVisible());
    form.ListCommands->ShowProgressWindowById(download.ID, true);
    EXPECT_FALSE(download.IsProgressWindowVisible());

    ModalScript script;
    form.ListCommands->ShowPropertiesById(download.ID);
    // No download has this ID, so no second window may appear in the script's list.
    form.ListCommands->ShowPropertiesById(download.ID + 100);
    EXPECT_EQ(script.Others, QList<const QDialog *>{form.AddWindows().StartUpWindow})
        << "modal, and only for a known download";
}

// Marking touches finished downloads outside the trash, and those are the rows that stay selected
// afterwards.
TEST_F(ListCommands, ReadMarksChangeOnlyFinishedDownloadsOutsideTheTrashAndKeepTheSelection)
{
    form.ProgrammOptions->IReadType = 1; // selecting a row marks nothing read
    TDownloadFileData &finished = add(StateDownloaded);
    TDownloadFileData &running = add(StateDownloading);
    TDownloadFileData &trashed = add(StateDownloaded);
    for (TDownloadFileData *download : {&finished, &running, &trashed})
        download->NotRead = true;
    select({&finished, &running, &trashed});
    // Moved to the trash while its row is still shown.
    trashed.NodeID = TReservedNodeID::Trash;

    QTest::keyClick(form.DownloadView->ListView, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(finished.NotRead);
    EXPECT_TRUE(running.NotRead);
    EXPECT_TRUE(trashed.NotRead);
    // Three rows were selected before the key press; the running and the trashed one have dropped
    // out.
    EXPECT_EQ(selectedRows(form), QList<int>{finished.RowIndex});

    // Starts again from the opposite state, so that the unread command has something to change.
    finished.NotRead = false;
    running.NotRead = false;
    trashed.NotRead = false;
    select({&finished, &running, &trashed});
    form.ListCommands->MarkAsUnreadAction->trigger();
    EXPECT_TRUE(finished.NotRead);
    EXPECT_FALSE(running.NotRead);

    // Without a finished download nothing changes, the selection included.
    select({&running});
    form.ListCommands->MarkAsReadAction->trigger();
    EXPECT_FALSE(running.NotRead);
    EXPECT_EQ(selectedRows(form), QList<int>{running.RowIndex});
}

// In the trash the command is visible even without a selection, but then disabled. Elsewhere it
// shows up only when a selected download is in the trash.
TEST_F(ListCommands, RestoreShowsInTheTrashAndForTrashedSelectionsAndTakesTheDownloadsBack)
{
    QAction &restore = *form.ListCommands->RestoreDeletedAction;
    TDownloadFileData &kept = add(StatePaused);
    TDownloadFileData &trashed = add(StatePaused, TReservedNodeID::Trash);

    form.CategoryView->SelectCategoryNode(TReservedNodeID::Trash);
    select({});
    EXPECT_TRUE(restore.isVisible());
    EXPECT_FALSE(restore.isEnabled());
    select({&trashed});
    EXPECT_TRUE(restore.isVisible());
    EXPECT_TRUE(restore.isEnabled());

    form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    select({&kept});
    EXPECT_FALSE(restore.isVisible());
    EXPECT_FALSE(restore.isEnabled());
    // Moved to the trash while its row is still shown.
    kept.NodeID = TReservedNodeID::Trash;
    // The category changed without a new selection, so the commands have to be updated by hand.
    form.UpdateListCommands();
    EXPECT_TRUE(restore.isVisible());
    EXPECT_TRUE(restore.isEnabled());
    restore.trigger();
    EXPECT_EQ(kept.NodeID, TReservedNodeID::DefaultCategory);
    // The other download in the trash was not selected and stays there.
    EXPECT_EQ(trashed.NodeID, TReservedNodeID::Trash);
}

// Unfinished downloads can take a priority, and so can finished ones in a feed category. The
// others in the selection are passed over, both when the priority is set and when the check marks
// are worked out.
TEST_F(ListCommands, PrioritiesGoToTheSelectedDownloadsThatCanTakeOne)
{
    // A category below the root for automatic updates, which makes finished downloads in it count.
    const qint32 feeds =
        form.Categories()->AddNode(-1, TReservedNodeID::AutoUpdateRoot, 2, "Feeds", "/tmp/", {}, 0, 0)->ID;
    TDownloadFileData &normal = add();
    TDownloadFileData &high = add();
    high.Priority = 1;
    TDownloadFileData &low = add();
    low.Priority = 3;
    TDownloadFileData &done = add(StateDownloaded);
    done.Priority = 1;
    TDownloadFileData &doneFeed = add(StateDownloaded, feeds);
    TListCommands &commands = *form.ListCommands;
    const auto checks = [&commands] {
        return QList<bool>{commands.HighPriorityAction->isChecked(), commands.NormalPriorityAction->isChecked(),
                           commands.LowPriorityAction->isChecked()};
    };
    struct Case
    {
        QList<const TDownloadFileData *> selection;
        bool enabled;
        QList<bool> checked; // high, normal, low
    };
    // A mark appears only if the downloads that count agree: high with normal gives none, while
    // high with an ordinary finished one still gives high. A selection with no download that
    // counts disables the menus.
    const Case cases[] = {
        {{&normal, &high}, true, {false, false, false}},
        {{&high}, true, {true, false, false}},
        {{&high, &done}, true, {true, false, false}}, // a finished download has no say
        {{&low, &normal, &high}, true, {false, false, false}},
        {{&done}, false, {false, false, false}},
        {{&doneFeed}, true, {false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection.size());
        select(c.selection);
        form.UpdateListCommands();
        EXPECT_EQ(commands.PriorityMainMenuItem->isEnabled(), c.enabled);
        EXPECT_EQ(commands.PriorityMenuItem->isEnabled(), c.enabled);
        EXPECT_EQ(checks(), c.checked);
    }

    // The ordinary finished download keeps its 1, the other two become 3, and so the low priority
    // is checked afterwards.
    select({&normal, &done, &doneFeed});
    commands.LowPriorityAction->trigger();
    EXPECT_EQ(normal.Priority, 3);
    EXPECT_EQ(done.Priority, 1);
    EXPECT_EQ(doneFeed.Priority, 3);
    form.UpdateListCommands();
    EXPECT_EQ(checks(), QList<bool>({false, false, true}));

    // A download in the trash is never sent.
    TDownloadFileData &trashed = add(StatePaused, TReservedNodeID::Trash);
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::Trash);
    select({&trashed});
    ASSERT_EQ(form.DownloadView->SelectedRowCount(), 1) << form.ShowingCategoryID();
    // Triggered although the download is in the trash; its priority must not change.
    commands.HighPriorityAction->trigger();
    EXPECT_EQ(trashed.Priority, PriorityNormal);
    form.UpdateListCommands();
    EXPECT_FALSE(commands.PriorityMenuItem->isEnabled());
}

// The mark tells that the shell menu was asked for from the row's menu. It is set as that menu
// opens and cleared when the Download menu in the menu bar opens.
TEST_F(ListCommands, TheRowsMenuMarksItselfForTheShellMenuUntilTheDownloadMenuOpens)
{
    TListCommands &commands = *form.ListCommands;
    select({&add()});
    const QTreeView &view = *form.DownloadView->ListView;
    // Called directly with the middle of the first row, as a right click there would do.
    commands.ListViewContextPopup(view.visualRect(form.DownloadView->DownloadRows->index(0, 0)).center());
    EXPECT_TRUE(commands.ShellMenuFromListPopup);
    commands.ListViewPopupMenu->hide();
    emit form.MainMenu->DownloadMenu->aboutToShow();
    EXPECT_FALSE(commands.ShellMenuFromListPopup);
}
