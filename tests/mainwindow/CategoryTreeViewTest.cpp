/*
 * Drives the category tree of a shown main window through its actions, keys and direct calls, then
 * compares the selection, the category list in memory and the saved category file. The fixture
 * builds the form and replaces the category window with a callback that names the node and returns
 * a preset answer. Tests look nodes up by ID, and check saving either by loading a second list
 * from the same file or by comparing its bytes. The table test of the command states needs no
 * form.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "ModalScript.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/HistoryView.h"

namespace {

constexpr qint32 CategoryTreeViewPrograms = 21; // a user category of the installed category file

// The program's window, shown, over the installed categories; the category window is scripted.
class CategoryTree : public ::testing::Test
{
protected:
    CategoryTree()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                  }),
          form(created.form()), tree(*form.CategoryView), categories(*form.Categories())
    {
        form.show();
        // Widget focus and window shortcuts need an active window, and some tests send keys to the
        // tree.
        form.activateWindow();
        // Stands in for the category window: it writes the name as typing would, and copies the
        // image and schedule as they are when the window opens. The returned number is the user's
        // answer; the tests use 1 to keep the category and 2 to cancel.
        tree.EditNodeWindow = [this](TMyNode &node, int flag) {
            Edited.append(&node);
            EXPECT_EQ(flag, 0);
            node.Name = EditedName;
            EditedImage = node.ImageIndex;
            EditedHasSchedule = node.Schedule != nullptr;
            return Answer;
        };
    }

    // Rebuilds the tree on the given category as a starting point. A failed ASSERT returns from
    // this helper only, so the calling test still runs on with the failure recorded.
    void show(qint32 id)
    {
        tree.RebuildCategoryTree(id);
        ASSERT_EQ(tree.ShowingCategoryID(), id);
    }
    // A file that cannot be opened reads as empty bytes, so comparing two snapshots detects a
    // change but does not prove that the file exists.
    QByteArray categoryFile() const
    {
        QFile file(categories.FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads the ID from the view's current row rather than from the tree's own record, so tests
    // can check that both agree. Without a current row the result is 0.
    qint32 selectedID() const
    {
        return tree.TreeView->currentIndex().data(TCategoryTreeModel::CategoryIDRole).toInt();
    }
    // Holds the modifier keys down as the user would, for as long as the returned guard lives.
    auto hold(Qt::KeyboardModifiers modifiers)
    {
        QWindow *window = form.windowHandle();
        // The key goes to the QWindow, not to a widget, so that it passes through Qt's window
        // system input, where the application-wide modifier state is updated.
        QTest::keyPress(window, Qt::Key_Control, modifiers);
        // A shared_ptr made with a deleter runs it even for a null pointer, so the release happens
        // when the last copy goes. The caller must keep the result in a named variable; a
        // discarded one would release the keys at once.
        return std::shared_ptr<void>(nullptr, [window, modifiers](void *) {
            QTest::keyRelease(window, Qt::Key_Control, modifiers);
            // A key event without modifiers leaves none held.
            QTest::keyRelease(window, Qt::Key_A, Qt::NoModifier);
        });
    }

    // Declared before the form because the callback installed while the form is built appends
    // here; members are built in declaration order and destroyed in reverse.
    QStringList Pending;
    CreatedForm created;
    // These three references point into what the form holder provides, so they must stay declared
    // after it.
    TMainForm &form;
    TCategoryTreeView &tree;
    TMyNodeList &categories;
    QList<TMyNode *> Edited;
    QString EditedName = "Video";
    int Answer = 1;
    int EditedImage = -1;
    bool EditedHasSchedule = false;
};

TMyNode node(qint32 id, quint8 kind, qint32 parent)
{
    TMyNode made;
    made.ID = id;
    made.NodeType = kind;
    made.ParentID = parent;
    return made;
}

} // namespace

TEST(CategoryCommands, FollowTheSelectedCategory)
{
    // Only an exact match of all three flags passes. Nodes 1000 and 1001 have the same kind but
    // different parents, 2 and 5, and differ in the second flag alone.
    const TCategoryCommandState hidden{false, false, false};
    const struct
    {
        TMyNode node;
        TCategoryCommandState state;
    } cases[] = {
        {node(3, 1, 0), hidden},
        {node(4, 0, 0), hidden},
        {node(31, 0, 3), hidden},
        {node(70001, 0, 70000), hidden},
        {node(2, 1, 0), {true, true, false}},
        {node(1, 0, 2), {true, false, false}},
        {node(1000, 2, 2), {true, true, true}},
        {node(1001, 2, 5), {true, false, true}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(CategoryCommandState(&test.node), test.state) << test.node.ID;
    // A null node is accepted and gives the same state as node 1 in the table: the first flag
    // only.
    EXPECT_EQ(CategoryCommandState(nullptr), (TCategoryCommandState{true, false, false}));
}

TEST_F(CategoryTree, AddingACategorySavesItAndShowsIt)
{
    show(TReservedNodeID::CategoriesRoot);
    ASSERT_TRUE(tree.AddNodeAction->isEnabled());
    tree.AddNodeAction->trigger();

    ASSERT_EQ(Edited.size(), 1);
    // An accepted add moves the tree to the new category, so its ID can be read from there.
    const qint32 added = tree.ShowingCategoryID();
    EXPECT_GE(added, TReservedNodeID::FirstUserCategory);
    EXPECT_EQ(selectedID(), added);
    EXPECT_EQ(categories.FindNode(added)->Name, "Video");
    EXPECT_EQ(categories.FindNode(TReservedNodeID::CategoriesRoot)->Expanded, 1);
    // A second list read from the same file shows that the add reached the disk and not just the
    // list in memory.
    TMyNodeList reloaded(categories.FileName, created.programDir, QString());
    ASSERT_NE(reloaded.FindNode(added), nullptr);
    EXPECT_EQ(reloaded.FindNode(added)->Name, "Video");
    EXPECT_EQ(reloaded.FindNode(added)->ParentID, TReservedNodeID::CategoriesRoot);

    // Cancelled: nothing written, the parent shown.
    const QByteArray saved = categoryFile();
    // Starts from a category other than the one just added, so that staying on the parent can be
    // told from staying on the last addition.
    show(CategoryTreeViewPrograms);
    Answer = 2;
    tree.AddNodeAction->trigger();
    EXPECT_EQ(tree.ShowingCategoryID(), CategoryTreeViewPrograms);
    EXPECT_EQ(categoryFile(), saved);

    // A category that updates itself gets the scheduled image and a schedule.
    Answer = 1;
    TMyNode &autoRoot = *categories.FindNode(TReservedNodeID::AutoUpdateRoot);
    const qint32 scheduled = tree.AddCategory(autoRoot);
    // Both values were copied while the window callback ran, so they show that the image and
    // schedule are set before the window opens. The checks further down show that the stored node
    // keeps them.
    EXPECT_EQ(EditedImage, 36);
    EXPECT_TRUE(EditedHasSchedule);
    ASSERT_NE(categories.FindNode(scheduled), nullptr);
    EXPECT_NE(categories.FindNode(scheduled)->Schedule, nullptr);
    EXPECT_EQ(categories.FindNode(scheduled)->ImageIndex, 36);
}

TEST_F(CategoryTree, DeletingACategoryAsksFirst)
{
    const TMyNode *child =
        categories.AddNode(-1, CategoryTreeViewPrograms, 2, "Installers", "/tmp/", {}, 0, 0);
    // The ID is copied now because the child is looked up again after the delete has removed it
    // along with its parent.
    const qint32 childID = child->ID;
    // Asked before the delete, while the category still has its place among its siblings;
    // afterwards the tree must show this one.
    const qint32 proposed = categories.NodeToSelectAfterDelete(CategoryTreeViewPrograms);
    show(CategoryTreeViewPrograms);

    {
        ModalScript script;
        // With Ctrl and Alt held the command shows no box and deletes nothing: the next block
        // still finds the category.
        const auto held = hold(Qt::ControlModifier | Qt::AltModifier);
        tree.DeleteNodeAction->trigger();
        EXPECT_TRUE(script.Boxes.isEmpty());
    }
    {
        ModalScript script;
        // The scripted answer refuses the question, so the box appears once and the category
        // stays.
        script.Answers = {false};
        tree.DeleteNodeAction->trigger();
        EXPECT_EQ(script.Boxes, QStringList{form.MainText(14089)});
        EXPECT_NE(categories.FindNode(CategoryTreeViewPrograms), nullptr);
    }
    // No answer is scripted here, and the delete goes through after its one box. This pass uses
    // the Delete key instead of the action.
    ModalScript script;
    tree.TreeView->setFocus();
    QTest::keyClick(tree.TreeView, Qt::Key_Delete);
    EXPECT_EQ(script.Boxes.size(), 1);
    EXPECT_EQ(categories.FindNode(CategoryTreeViewPrograms), nullptr);
    EXPECT_EQ(categories.FindNode(childID), nullptr);
    EXPECT_EQ(tree.ShowingCategoryID(), proposed);
    TMyNodeList reloaded(categories.FileName, created.programDir, QString());
    EXPECT_EQ(reloaded.FindNode(CategoryTreeViewPrograms), nullptr);
    EXPECT_EQ(reloaded.FindNode(childID), nullptr);
}

TEST_F(CategoryTree, CategoriesMoveAmongTheirSiblingsWithoutASave)
{
    // Passing -1 asks for the first child, and passing a child's ID asks for the one after it.
    const qint32 first = categories.NextChild(TReservedNodeID::CategoriesRoot, -1)->ID;
    const qint32 second = categories.NextChild(TReservedNodeID::CategoriesRoot, first)->ID;
    show(first);
    EXPECT_FALSE(tree.MoveNodeUpAction->isEnabled());
    EXPECT_TRUE(tree.MoveNodeDownAction->isEnabled());

    const QByteArray saved = categoryFile();
    tree.TreeView->setFocus();
    QTest::keyClick(tree.TreeView, Qt::Key_Down, Qt::AltModifier);
    // The order was first, second and is now second, first; the selection follows the moved
    // category.
    EXPECT_EQ(categories.NextChild(TReservedNodeID::CategoriesRoot, -1)->ID, second);
    EXPECT_EQ(categories.NextChild(TReservedNodeID::CategoriesRoot, second)->ID, first);
    EXPECT_EQ(selectedID(), first);
    EXPECT_EQ(tree.ShowingCategoryID(), first);
    // Moving changes the order in memory only, so the file must match the snapshot taken before
    // the key.
    EXPECT_EQ(categoryFile(), saved);
}

TEST_F(CategoryTree, WebAndHistoryNodesRememberTheCategoryTheyCameFrom)
{
    // The installed category file brings the web and history nodes; the language gives the pages.
    categories.FindNode(TReservedNodeID::PortalRoot)->SaveTo = "http://127.0.0.1/portal/";
    categories.FindNode(70001)->SaveTo = "http://127.0.0.1/news/";
    show(CategoryTreeViewPrograms);

    tree.SelectCategoryNode(70001);
    // The web node is now selected, yet the remembered category is still the last one that showed
    // a download list.
    EXPECT_EQ(tree.LastListCategoryID, CategoryTreeViewPrograms);
    ASSERT_EQ(webPages(form).size(), 1);
    EXPECT_TRUE(webPages(form)[0].startsWith("http://127.0.0.1/news/"));
    EXPECT_TRUE(form.ListViewPanel->isHidden());

    // The start page keeps the page the browser shows.
    tree.SelectCategoryNode(TReservedNodeID::PortalRoot);
    // The count stays at one because selecting the portal root requests no further page, even
    // though it has an address of its own.
    EXPECT_EQ(webPages(form).size(), 1);
    EXPECT_EQ(tree.LastListCategoryID, CategoryTreeViewPrograms);

    show(CategoryTreeViewPrograms);
    Pending.clear();
    tree.SelectCategoryNode(TReservedNodeID::History);
    EXPECT_TRUE(tree.IsHistoryView());
    EXPECT_EQ(tree.LastListCategoryID, CategoryTreeViewPrograms);
    // The history uses the list panel that the web page had hidden.
    EXPECT_FALSE(form.ListViewPanel->isHidden());
    EXPECT_FALSE(form.HistoryView->HistoryPanel->isHidden());
}

TEST_F(CategoryTree, AnUnwritableCategoryFileIsLoggedAndTheTreeGoesOn)
{
    // A file where the category file's folder would be.
    categories.FileName = created.folders.writeFile("blocked", "") + "/nodelist.xml";
    show(TReservedNodeID::CategoriesRoot);
    LogCapture log;
    tree.AddNodeAction->trigger();
    const qint32 added = tree.ShowingCategoryID();
    EXPECT_NE(categories.FindNode(added), nullptr);
    EXPECT_TRUE(log.contains("category file was not saved")) << log.Messages.join('\n').toStdString();

    // Cleared so that the next match can come only from the save after the delete, not from the
    // one after the add.
    log.Messages.clear();
    ModalScript script;
    tree.DeleteNodeAction->trigger();
    EXPECT_EQ(categories.FindNode(added), nullptr);
    EXPECT_TRUE(log.contains("category file was not saved"));
    EXPECT_FALSE(tree.CategoryTree->FindCategory(added).isValid());
}

TEST_F(CategoryTree, HidingTheTreeShowsAllDownloadsUnlessAHistoryIsShown)
{
    show(CategoryTreeViewPrograms);
    const int width = form.treeWidth();
    // If the tree were already at its smallest width, hiding it could not be told from showing it.
    ASSERT_GT(width, TMainForm::SplitterMinSize);

    tree.UseCategoryAction->trigger();
    EXPECT_EQ(form.treeWidth(), TMainForm::SplitterMinSize);
    // The old width is kept here while the tree is hidden, and the second trigger restores it.
    EXPECT_EQ(form.TreeViewTag, width);
    EXPECT_EQ(tree.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
    EXPECT_FALSE(tree.UseCategoryAction->isChecked());
    EXPECT_EQ(tree.TreeView->focusPolicy(), Qt::NoFocus);

    tree.UseCategoryAction->trigger();
    EXPECT_EQ(form.treeWidth(), width);
    EXPECT_TRUE(tree.UseCategoryAction->isChecked());
    EXPECT_NE(tree.TreeView->focusPolicy(), Qt::NoFocus);

    show(TReservedNodeID::History);
    tree.UseCategoryAction->trigger();
    EXPECT_EQ(form.treeWidth(), TMainForm::SplitterMinSize);
    EXPECT_EQ(tree.ShowingCategoryID(), TReservedNodeID::History);
}

TEST_F(CategoryTree, TheCategoryCommandsCarryTheirCaptionsAndTheTreeSwitchStandsInTheViewMenu)
{
    const std::pair<QAction *, int> captions[] = {{tree.AddNodeAction, 12070},    {tree.EditNodeAction, 12071},
                                                  {tree.DeleteNodeAction, 12072}, {tree.MoveNodeUpAction, 12073},
                                                  {tree.MoveNodeDownAction, 12074}, {tree.UseCategoryAction, 11055}};
    for (const auto &[action, id] : captions) {
        // Checked first because two missing texts would be equal and would pass the comparison
        // below.
        EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
        EXPECT_EQ(action->text(), form.MainText(id));
    }
    EXPECT_TRUE(form.MainMenu->ViewMenu->actions().contains(tree.UseCategoryAction));

    // Goes through the form's interface, to show that a call made there reaches the tree's
    // selection.
    static_cast<IMainForm &>(form).SelectCategoryNode(CategoryTreeViewPrograms);
    EXPECT_EQ(selectedID(), CategoryTreeViewPrograms);
}
