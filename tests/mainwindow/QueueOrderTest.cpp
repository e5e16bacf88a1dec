/*
 * Drives a main window with five downloads through its own list actions and checks the row order,
 * selection, focus and enabled states that result. The tests share one fixture whose selection
 * helper also refreshes the commands, so an action can be read or triggered right after it.
 * Further tests cover the forced start, the settings page of the site manager and how the number
 * of images in a skin decides which picture an action gets. Rows count from 0 and ids from 1, so
 * in the starting order row 2 holds id 3.
 */
#include <QAction>
#include <QMenu>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/MyNodes.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"

namespace {

// The program's window over five downloads, ids 1 to 5 in rows 0 to 4.
class QueueOrder : public ::testing::Test
{
protected:
    QueueOrder() : form(created.form()), commands(*form.ListCommands)
    {
        form.show();
        for (int k = 0; k < 5; ++k)
            addDownload(form);
        form.RefreshDownloadRows();
    }
    void select(const QList<int> &rows)
    {
        // The selection comes first because the enabled states are worked out from it; without the
        // update the tests would read the states of the previous selection.
        selectRows(form, rows);
        form.UpdateListCommands();
    }
    QList<bool> moves() const
    {
        // The comparison is by position, so this order has to match the enabled lists in the
        // cases.
        return {commands.MoveUPAction->isEnabled(), commands.MoveToTopAction->isEnabled(),
                commands.MoveDownAction->isEnabled(), commands.MoveToBottomAction->isEnabled()};
    }
    // Tells whether the action is in the menu at all; a hidden action still counts as listed.
    static bool lists(QMenu *menu, QAction *action) { return menu->actions().contains(action); }

    // Members are initialised in the order of declaration, so the window must stay declared before
    // the two references taken from it.
    CreatedForm created;
    TMainForm &form;
    TListCommands &commands;
};

TEST_F(QueueOrder, TheMovesNeedRoomAboveOrBelowTheFirstSelectedRowAndNoHistoryView)
{
    struct Case
    {
        const char *name;
        QList<int> selected;
        QList<bool> enabled; // up, to top, down, to bottom
    };
    const Case cases[] = {
        {"the first row", {0}, {false, false, true, true}},
        {"the last row", {4}, {true, true, false, false}},
        {"a middle row", {2}, {true, true, true, true}},
        {"nothing", {}, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        EXPECT_EQ(moves(), c.enabled);
    }
    // The same row allowed all four moves in the loop above, so here only the switched view can be
    // what disables them.
    select({2});
    form.CategoryView->SetShowingCategoryID(100001);
    form.UpdateListCommands();
    EXPECT_EQ(moves(), QList<bool>({false, false, false, false}));
}

TEST_F(QueueOrder, ToTopAndToBottomMoveTheBlockKeepItSelectedAndFocusTheFirstSelectedDownload)
{
    struct Case
    {
        const char *name;
        QList<int> selected;
        bool toTop;
        QList<qint32> order;
        QList<int> selectedAfter;
        int focused;
    };
    // The moved rows keep their order among themselves. Rows 2 and 4 hold ids 3 and 5, which go in
    // front of 1, 2 and 4; rows 0 and 1 hold ids 1 and 2, which go behind 3, 4 and 5 and end up in
    // rows 3 and 4.
    const Case cases[] = {
        {"a scattered block to the top", {2, 4}, true, {3, 5, 1, 2, 4}, {0, 1}, 0},
        {"a block to the bottom", {0, 1}, false, {3, 4, 5, 1, 2}, {3, 4}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both expected orders start from 1 2 3 4 5, but the first case leaves 3 5 1 2 4 behind,
        // so each case sorts the list by file name again.
        form.DownloadList->SortKey = 0;
        form.DownloadList->SortByColumn(ColumnFileName);
        select(c.selected);
        (c.toTop ? commands.MoveToTopAction : commands.MoveToBottomAction)->trigger();
        EXPECT_EQ(rowIDs(form), c.order);
        EXPECT_EQ(selectedRows(form), c.selectedAfter);
        EXPECT_EQ(form.DownloadView->ListView->currentIndex().row(), c.focused);
    }
}

TEST_F(QueueOrder, UpAndDownMoveOneRowThroughTheListKeys)
{
    select({2});
    commands.MoveUPAction->trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{1, 3, 2, 4, 5}));
    // Builds on the order left by the move up, 1 3 2 4 5: row 0 is id 1, which changes places with
    // id 3.
    select({0});
    commands.MoveDownAction->trigger();
    EXPECT_EQ(rowIDs(form), (QList<qint32>{3, 1, 2, 4, 5}));
}

TEST_F(QueueOrder, TheForcedStartTakesTheStartItemsPlaceForWaitingDownloadsOnly)
{
    auto &items = form.DownloadList->Items;
    items[0]->State = StateQueued;
    items[1]->State = StatePaused;
    items[2]->State = StateQueued;
    items[3]->State = StatePaused;
    // Row 3 is paused like row 1 but lies in the trash. Selected together with the waiting row 0,
    // row 1 rules out the forced start while row 3 does not.
    items[3]->NodeID = TReservedNodeID::Trash;
    QMenu *menus[] = {form.MainMenu->DownloadMenu, commands.ListViewPopupMenu};
    struct Case
    {
        const char *name;
        QList<int> selected;
        bool force;
    };
    const Case cases[] = {
        {"one waiting and one paused", {0, 1}, false},
        {"waiting only", {0, 2}, true},
        {"waiting with a paused one in the trash", {0, 3}, true},
        {"paused only", {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        EXPECT_EQ(commands.ForceStartAction->isVisible(), c.force);
        EXPECT_EQ(commands.ForceStartAction->isEnabled(), c.force);
        // Start is taken out of both menus while the forced start is offered, so its presence is
        // the opposite of the expected force.
        for (QMenu *menu : menus) {
            EXPECT_EQ(lists(menu, commands.StartAction), !c.force);
            // Start comes back in its place, right after the forced start.
            if (!c.force) {
                EXPECT_EQ(menu->actions().indexOf(commands.StartAction),
                          menu->actions().indexOf(commands.ForceStartAction) + 1);
            }
        }
    }
}

TEST_F(QueueOrder, TheForcedStartStartsTheSelectedWaitingDownloadsNow)
{
    form.DownloadList->Items[0]->State = StateQueued;
    form.DownloadList->Items[2]->State = StateQueued;
    select({0, 1, 2});
    // Drops the calls recorded during the setup, leaving those that the trigger causes.
    created.list->Duties.clear();
    // Qt ignores a trigger on a disabled action. Enabling it by hand lets the test check that the
    // command itself picks the waiting rows: of rows 0, 1 and 2 only ids 1 and 3 are started, and
    // row 1 also leaves the selection.
    commands.ForceStartAction->setEnabled(true);
    commands.ForceStartAction->trigger();
    EXPECT_EQ(created.list->Duties.filter(QStringLiteral("StartByIDs")),
              QStringList{QStringLiteral("StartByIDs(1 3 , true, false)")});
    EXPECT_EQ(selectedRows(form), (QList<int>{0, 2}));
}

TEST_F(QueueOrder, TheSiteManagerOpensTheSettingsOnItsPage)
{
    // Declared before the window because the callback keeps a reference to it, so it has to
    // outlive the window. The fixture's window cannot serve here, as the callback is handed over
    // while a window is being created.
    QStringList pending;
    CreatedForm recorded({}, {}, false, nullptr, [&pending](TMainFormParts &parts) {
        parts.PendingCommandCalled = [&pending](const QString &command) { pending.append(command); };
    });
    recorded.form().MainMenu->SiteManagerAction->trigger();
    EXPECT_TRUE(pending.contains(QStringLiteral("ShowOptionsDialog(12)")));
}

TEST(ActionImages, TheNumbersFollowTheSkinsImageCount)
{
    // An action without an entry reads as -1, which is what the table below expects where an image
    // count offers no picture for it.
    const auto image = [](int count, const char *action) {
        for (const TActionImage &entry : ActionImageNumbers(count))
            if (qstrcmp(entry.Action, action) == 0)
                return entry.Image;
        return -1;
    };
    struct Case
    {
        const char *action;
        int with42;
        int with41;
        int with39;
    };
    // With fewer images, actions share pictures: move to top has its own number 44 at a count of
    // 42, but takes 42, the number of move up, at 41, and 14, again that of move up, at 39.
    const Case cases[] = {
        {"MaxNumberSimultaneouslyDownloadsAction", 37, 37, 22},
        {"SiteManagerAction", 38, 38, 19},
        {"CopyFileActionTB", 39, 39, 20},
        {"MoveFileActionTB", 40, 40, 21},
        {"ZIPPreviewActionTB", 41, 41, 23},
        {"MoveUPAction", 42, 42, 14},
        {"MoveDownAction", 43, 43, 15},
        {"MoveToTopAction", 44, 42, 14},
        {"MoveToBottomAction", 45, 43, 15},
        {"AutoHangUpAction", 46, -1, -1},
        {"AutoShutDownAction", 47, -1, -1},
        {"TemporaryStartStopAction", 48, 43, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(image(42, c.action), c.with42);
        EXPECT_EQ(image(41, c.action), c.with41);
        // A count of 40 is expected to give the same numbers as 41, so both use one column.
        EXPECT_EQ(image(40, c.action), c.with41);
        EXPECT_EQ(image(39, c.action), c.with39);
    }
}

TEST_F(QueueOrder, ASkinsImagesSetTheCommandsAndTheExternalStatesPictures)
{
    struct Case
    {
        int actionImages;
        int stateImages;
        int moveToTop;
        int stateImage;
        int seedingImage;
        QString prefix;
    };
    // With 31 state images the external states get the last two, 29 and 30, and no prefix. With 30
    // or none, both get 16 and the prefix is set.
    const Case cases[] = {
        {42, 31, 44, 29, 30, QString()},
        {41, 30, 42, 16, 16, QStringLiteral("[t] ")},
        {39, 0, 14, 16, 16, QStringLiteral("[t] ")},
    };
    TMainToolBar &toolBar = *form.MainToolBar;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actionImages);
        QList<QPixmap> enabled;
        QList<QPixmap> disabled;
        for (int k = 0; k < c.actionImages; ++k) {
            QPixmap picture(16, 16);
            // Each enabled picture gets its own shade of red and the disabled ones are grey, so
            // two equal pictures further down can only mean that the enabled one was copied over
            // the disabled one.
            picture.fill(QColor(k, 0, 0));
            enabled.append(picture);
            picture.fill(Qt::gray);
            disabled.append(picture);
        }
        toolBar.Images.ActionsImageList = enabled;
        toolBar.Images.DisabledActionsImageList = disabled;
        // These are null pixmaps; the test needs only their number.
        toolBar.Images.StatesImageList = QList<QPixmap>(c.stateImages);
        // A value other than 0, so that the check at the end of the loop proves the reset by
        // ApplyActionImages.
        toolBar.MaxNumberSimultaneouslyDownloadsAction->setProperty("Tag", 3);
        toolBar.ApplyActionImages();
        EXPECT_EQ(commands.MoveToTopAction->property("ImageIndex").toInt(), c.moveToTop);
        EXPECT_EQ(form.ExternalStateImage, c.stateImage);
        EXPECT_EQ(form.ExternalSeedingImage, c.seedingImage);
        EXPECT_EQ(form.ExternalStatePrefix, c.prefix);
        // Read back from the action because the number depends on the count: 37 for 42 and 41
        // images, 22 for 39.
        const int maxImage = toolBar.MaxNumberSimultaneouslyDownloadsAction->property("ImageIndex").toInt();
        EXPECT_EQ(toolBar.Images.DisabledActionsImageList[maxImage].toImage(),
                  toolBar.Images.ActionsImageList[maxImage].toImage());
        EXPECT_EQ(toolBar.MaxNumberSimultaneouslyDownloadsAction->property("Tag").toInt(), 0);
    }
}

} // namespace
