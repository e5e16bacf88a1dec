/*
 * Tests what the category tree does with things dragged over it and dropped on it: rows of the
 * download list, nodes of the tree itself and links from a browser. The fixture shows a main
 * window and sends Qt drag events straight to the tree's viewport, aimed at the item of a
 * category, which therefore has to be visible. So a test sets up its categories and downloads
 * first, then rebuilds and expands the tree, and drags last. Results are read from the action the
 * tree accepts, the records, the duties noted by the list, the message boxes and the add windows
 * recorded in opened.
 */
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "fakes/CallbackAddWindow.h"
#include "mainwindow/CategoryTreeDrops.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"

namespace {

using namespace TReservedNodeID;

constexpr qint32 Programs = 21; // a user category of the installed category file

// How an add window was opened, with the option tags handed over with the address.
struct AddOpening
{
    QString URL, Options;
    bool Modeless;
};

// The program's window with every node of its tree open; drags reach the tree as the window system
// delivers them.
class TreeDrops : public ::testing::Test
{
protected:
    // The window gets a replacement for its add window that notes each opening in opened. That
    // list is declared before created, so it exists for the whole life of the window; form and
    // tree refer into created and have to follow it.
    TreeDrops()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &owner) {
                          return std::make_unique<CallbackAddWindow>(
                              [this, &owner](const TAddRequest &request) {
                                  // The options travel beside the request, in the owner's
                                  // hand-over values, so they are read here while the window is
                                  // being opened.
                                  opened.append({request.URL,
                                                 owner.HandOverValues().Value(QStringLiteral("AddingURLOptions")),
                                                 request.Modeless});
                                  return 0;
                              },
                              false);
                      };
                  }),
          form(created.form()), tree(*form.CategoryView)
    {
        form.ProgrammOptions->IAskWhenDelete = false;
        // The height is meant to fit the expanded tree with a blank area below it, since a
        // position outside the viewport cannot stand for an item.
        form.resize(900, 1400);
        form.show();
        // The data names no download: what a drop acts on comes from the rows selected in the
        // list, so tests select before they drag.
        rows.setData(TDownloadListModel::RowsMimeType, "rows");
    }

    qint32 addCategory(const QString &name, qint32 parent, const QString &folder)
    {
        return form.Categories()->AddNode(-1, parent, 2, name, folder, QString(), 0, 0)->ID;
    }
    // The folder is set on the record itself, so a test can tell whether a move took over the
    // folder of the category.
    TDownloadFileData &download(qint32 node, quint8 state, const QString &folder = "/tmp/a/")
    {
        TDownloadFileData &record = addDownload(form, node, state);
        record.SaveDir = folder;
        return record;
    }
    // Shows the category with all nodes open and selects all its rows.
    void showAndSelectAll(qint32 id)
    {
        tree.RebuildCategoryTree(id);
        tree.TreeView->expandAll();
        QList<int> all;
        for (int row = 0; row < form.DownloadView->DownloadRows->rowCount(); ++row)
            all.append(row);
        selectRows(form, all);
    }
    // Under a collapsed parent the rectangle would be empty and its centre meaningless, so the
    // tree has to be expanded first.
    QPoint centreOf(qint32 id) const
    {
        const QModelIndex index = tree.CategoryTree->FindCategory(id);
        EXPECT_TRUE(index.isValid()) << id;
        return tree.TreeView->visualRect(index).center();
    }
    Qt::DropAction dragOver(const QMimeData &data, qint32 id) const { return dragOverAt(data, centreOf(id)); }
    // Returns the action the tree chose, or IgnoreAction when it did not accept the move. Both
    // Move and Link are offered, so the choice between them is the tree's own.
    Qt::DropAction dragOverAt(const QMimeData &data, QPoint pos) const
    {
        QDragEnterEvent enter(pos, Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.TreeView->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.TreeView->viewport(), &move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    // Qt delivers a drop only to a widget that a drag entered.
    bool drop(const QMimeData &data, qint32 id) { return dropAt(data, centreOf(id)); }
    bool dropAt(const QMimeData &data, QPoint pos)
    {
        QDragEnterEvent enter(pos, Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.TreeView->viewport(), &enter);
        QDropEvent event(pos, Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.TreeView->viewport(), &event);
        return event.isAccepted();
    }
    // A duty is the text of a call with its arguments, so a prefix picks out one command whatever
    // it was given. The order of the calls is kept.
    QStringList duties(const QString &prefix) const
    {
        QStringList found;
        for (const QString &duty : created.list->Duties)
            if (duty.startsWith(prefix))
                found.append(duty);
        return found;
    }
    // A space follows each ID, the last one too, to match the text of the duties: IDs 4 and 5 give
    // four characters, ending in a space.
    static QString ids(std::initializer_list<const TDownloadFileData *> records)
    {
        QString text;
        for (const TDownloadFileData *record : records)
            text += QString::number(record->ID) + u' ';
        return text;
    }

    QList<AddOpening> opened;
    CreatedForm created;
    TMainForm &form;
    TCategoryTreeView &tree;
    QMimeData rows;
};

} // namespace

TEST_F(TreeDrops, RowsAreTakenByTheNodesWhoseCommandActsOnThem)
{
    download(Programs, StatePaused);
    download(Programs, StateDownloaded);
    showAndSelectAll(Programs);
    // The selection holds a paused and a finished download of Programs, and a node takes the rows
    // if its command suits at least one of them. Downloading can start the paused one; Paused
    // refuses because neither is running, and Programs because both are already in it.
    const struct
    {
        qint32 node;
        bool taken;
    } cases[] = {{Trash, true},         {Downloading, true}, {WaitingInQueue, true}, {Paused, false},
                 {Scheduled, true},     {StatusRoot, false}, {Completed, false},     {WithErrors, false},
                 {Seeding, false},      {CategoriesRoot, false}, {AutoUpdateRoot, false}, {Programs, false},
                 {DefaultCategory, true}, {PortalRoot, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(dragOver(rows, c.node) != Qt::IgnoreAction, c.taken);
    }
    EXPECT_FALSE(drop(rows, Completed));
    ModalScript script; // answers the delete command's one-time tip
    EXPECT_TRUE(drop(rows, Trash));
    // Both selected downloads go into a single delete call.
    EXPECT_EQ(duties("DeleteByIDs").size(), 1);
}

TEST_F(TreeDrops, MovingUnfinishedDownloadsAsksOnceWhetherTheyFollowTheFolder)
{
    const qint32 other = addCategory("Other", CategoriesRoot, "/tmp/b/");
    TDownloadFileData &first = download(Programs, StatePaused);
    TDownloadFileData &second = download(Programs, StateError);
    TDownloadFileData &done = download(Programs, StateDownloaded);
    showAndSelectAll(Programs);
    {
        // Each drop gets its own script, so Boxes counts the boxes of that drop alone. The single
        // answer is a no for both unfinished downloads: the category changes and the folder stays.
        ModalScript script;
        script.Answers = {false};
        EXPECT_TRUE(drop(rows, other));
        ASSERT_EQ(script.Boxes.size(), 1);
        EXPECT_EQ(script.Boxes[0], form.MainText(14133));
    }
    for (const TDownloadFileData *record : {&first, &second, &done}) {
        EXPECT_EQ(record->NodeID, other);
        EXPECT_EQ(record->SaveDir, "/tmp/a/");
    }

    // The downloads now belong to the other category, so it has to be shown and its rows selected
    // before the next drag.
    showAndSelectAll(other);
    {
        ModalScript script;
        EXPECT_TRUE(drop(rows, DefaultCategory));
        EXPECT_TRUE(script.Boxes.isEmpty()) << "the default category never moves a folder";
    }
    EXPECT_EQ(first.NodeID, DefaultCategory);
    EXPECT_EQ(first.SaveDir, "/tmp/a/");

    showAndSelectAll(DefaultCategory);
    {
        ModalScript script;
        // The same move with a yes: the paused and the failed download go from /tmp/a/ to /tmp/b/,
        // while the finished one changes just its category.
        script.Answers = {true};
        EXPECT_TRUE(drop(rows, other));
        EXPECT_EQ(script.Boxes.size(), 1);
    }
    EXPECT_EQ(first.SaveDir, "/tmp/b/");
    EXPECT_EQ(second.SaveDir, "/tmp/b/");
    EXPECT_EQ(done.SaveDir, "/tmp/a/") << "a finished file stays where it is";
}

TEST_F(TreeDrops, CompletedDownloadsMoveWithoutAQuestion)
{
    const qint32 other = addCategory("Other", CategoriesRoot, "/tmp/b/");
    download(Programs, StateDownloaded);
    showAndSelectAll(Programs);
    // No answer is prepared, as nothing selected is unfinished and so there is no folder to ask
    // about.
    ModalScript script;
    EXPECT_TRUE(drop(rows, other));
    EXPECT_TRUE(script.Boxes.isEmpty());
}

TEST_F(TreeDrops, ACategoryOnAStatusFilterActsOnItsWholeSubtree)
{
    const qint32 parent = addCategory("Parent", CategoriesRoot, "/tmp/p/");
    const qint32 child = addCategory("Child", parent, "/tmp/p/c/");
    const TDownloadFileData &paused = download(parent, StatePaused);
    const TDownloadFileData &failed = download(child, StateError);
    TDownloadFileData &done = download(child, StateDownloaded);
    done.FileName = "done.bin";
    // This download lies outside the dragged subtree and must not appear in the start call, even
    // though its category is the one on view.
    download(Programs, StatePaused);
    tree.RebuildCategoryTree(Programs);
    tree.TreeView->expandAll();
    const std::unique_ptr<QMimeData> parentDrag(NodeDragData(parent));
    EXPECT_EQ(dragOver(*parentDrag, Downloading), Qt::LinkAction);
    EXPECT_EQ(dragOver(*parentDrag, Paused), Qt::IgnoreAction) << "nothing of it runs";
    ASSERT_TRUE(drop(*parentDrag, Downloading));
    // The paused, failed and finished downloads of parent and child go into one call, the parent's
    // first.
    EXPECT_EQ(duties("StartByIDs"), QStringList{QStringLiteral("StartByIDs(%1, false, false)")
                                                   .arg(ids({&paused, &failed, &done}))});
    EXPECT_EQ(done.State, StateQueued) << "restarted in update mode";
    EXPECT_EQ(done.PendingFileName, "done.bin");
}

TEST_F(TreeDrops, AStatusFilterOnAnotherActsByTheirTables)
{
    TDownloadFileData &done = download(Programs, StateDownloaded);
    done.FileName = "done.bin";
    TDownloadFileData &scheduledDone = download(Programs, StateDownloaded);
    scheduledDone.Sheduled = 1;
    tree.RebuildCategoryTree(Programs);
    tree.TreeView->expandAll();
    const std::unique_ptr<QMimeData> completed(NodeDragData(Completed));
    const std::unique_ptr<QMimeData> scheduled(NodeDragData(Scheduled));
    EXPECT_EQ(dragOver(*completed, Paused), Qt::IgnoreAction) << "a finished download cannot be stopped";
    // A category dropped on Downloading restarts its finished downloads too, but for a dragged
    // status filter a finished download is no reason to accept.
    EXPECT_EQ(dragOver(*scheduled, Downloading), Qt::IgnoreAction) << "its only scheduled download is done";
    ASSERT_TRUE(drop(*completed, WaitingInQueue));
    EXPECT_EQ(done.State, StateQueued);
    EXPECT_EQ(done.PendingFileName, "done.bin");
    // Putting a download in the queue must not start it directly.
    EXPECT_TRUE(duties("StartByIDs").isEmpty());
}

TEST_F(TreeDrops, ACategoryOverOneThatMayHoldItMovesThere)
{
    const qint32 parent = addCategory("Parent", CategoriesRoot, "/tmp/p/");
    const qint32 child = addCategory("Child", parent, "/tmp/p/c/");
    const qint32 target = addCategory("Target", CategoriesRoot, "/tmp/t/");
    tree.RebuildCategoryTree(Programs);
    tree.TreeView->expandAll();
    const std::unique_ptr<QMimeData> parentDrag(NodeDragData(parent));
    // Moving a node below its own child would make a loop of parents, cut off from the root.
    EXPECT_EQ(dragOver(*parentDrag, child), Qt::IgnoreAction) << "never under its own child";
    EXPECT_EQ(dragOver(*parentDrag, target), Qt::MoveAction);
    ASSERT_TRUE(drop(*parentDrag, target));
    EXPECT_EQ(form.Categories()->FindNode(parent)->ParentID, target);
    EXPECT_EQ(tree.ShowingCategoryID(), parent);

    QMimeData foreign;
    // The payload is two parts joined by a colon, the second being the node's ID. The first tells
    // processes apart, so an ID that exists here is still refused when that part does not match.
    foreign.setData(TCategoryTreeDrops::NodeMimeType, "1:" + QByteArray::number(child));
    EXPECT_EQ(dragOver(foreign, target), Qt::IgnoreAction) << "a node of another process";
}

TEST_F(TreeDrops, HoldingOverAnExpandSignOpensTheNodeAndTheEdgesScroll)
{
    tree.RebuildCategoryTree(Programs);
    const QModelIndex status = tree.CategoryTree->FindCategory(StatusRoot);
    tree.TreeView->collapse(status);
    const QRect item = tree.TreeView->visualRect(status);
    // Half an indentation to the left of the item lies in the branch area, where the expand sign
    // is drawn; with an indentation of 20 that is 10 pixels left of the item. A single hover is
    // enough to open the node and to note the open state in its category.
    dragOverAt(rows, QPoint(item.left() - tree.TreeView->indentation() / 2, item.center().y()));
    EXPECT_EQ(form.Categories()->FindNode(StatusRoot)->Expanded, 1);
    EXPECT_TRUE(tree.TreeView->isExpanded(tree.CategoryTree->FindCategory(StatusRoot)));

    // The low window makes the expanded tree taller than its viewport, without which the bar would
    // have no range to scroll.
    form.resize(900, 300);
    tree.TreeView->expandAll();
    QScrollBar *bar = tree.TreeView->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // Five pixels from an edge is close enough to scroll: down at the bottom edge, and up again at
    // the top.
    dragOverAt(rows, QPoint(30, tree.TreeView->viewport()->height() - 5));
    EXPECT_GT(bar->value(), 0);
    const int down = bar->value();
    dragOverAt(rows, QPoint(30, 5));
    EXPECT_LT(bar->value(), down);
}

namespace {

// A link as browsers drag it.
std::unique_ptr<QMimeData> draggedLink(const QString &url)
{
    auto data = std::make_unique<QMimeData>();
    // This format puts the address on the first line and the title on the second, so the tree has
    // to part them.
    data->setData(QStringLiteral("text/x-moz-url"), (url + QStringLiteral("\nA title")).toUtf8());
    return data;
}

} // namespace

TEST_F(TreeDrops, ALinkIsTakenOnlyOnCategoriesThemselves)
{
    const qint32 own = addCategory("Own", CategoriesRoot, "/tmp/b/");
    tree.RebuildCategoryTree(DefaultCategory);
    tree.TreeView->expandAll();
    const auto link = draggedLink(QStringLiteral("http://127.0.0.1/f.zip"));
    // Links go to the default category, even while it is on view, and to user categories; filters,
    // Trash, History and the categories root refuse them.
    const struct
    {
        qint32 node;
        bool taken;
    } cases[] = {{DefaultCategory, true}, {Programs, true}, {own, true},         {Trash, false},
                 {Scheduled, false},      {Completed, false}, {CategoriesRoot, false}, {History, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(dragOver(*link, c.node), c.taken ? Qt::LinkAction : Qt::IgnoreAction);
    }
    const QRect item = tree.TreeView->visualRect(tree.CategoryTree->FindCategory(Programs));
    EXPECT_EQ(dragOverAt(*link, QPoint(item.left() - 3, item.center().y())), Qt::IgnoreAction)
        << "beside the item, on its indentation";

    QMimeData text;
    text.setText(QStringLiteral("http://127.0.0.1/f.zip"));
    // Plain text is not taken for a link, even when it reads like an address.
    EXPECT_EQ(dragOver(text, Programs), Qt::IgnoreAction);
    EXPECT_FALSE(drop(text, Programs));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TreeDrops, ADroppedLinkOpensTheAddWindowModelessWithTheCategoryDroppedOn)
{
    const qint32 own = addCategory("Own", CategoriesRoot, "/tmp/b/");
    tree.RebuildCategoryTree(DefaultCategory);
    tree.TreeView->expandAll();
    // In the expected options %1 becomes the ID of the category dropped on. A final .download is a
    // marker and is cut off, together with the question mark and the tags before it. If the new
    // category has ID 40, the third row loses its savepath, hidden and did tags and has category 3
    // replaced by 40, while the last row keeps its referer and gains category 40.
    const struct
    {
        QString dragged, url, options;
    } cases[] = {
        {"http://127.0.0.1/f.zip", "http://127.0.0.1/f.zip", "<category>%1</category>"},
        {"http://127.0.0.1/f.zip.download", "http://127.0.0.1/f.zip", "<category>%1</category>"},
        // The page's tags stand between the address and the marker.
        {"http://127.0.0.1/f?<savepath>/srv</savepath><category>3</category><hidden>1</hidden><did>7</did>.download",
         "http://127.0.0.1/f", "<category>%1</category>"},
        {"http://127.0.0.1/f?<referer>http://127.0.0.1/</referer>.download", "http://127.0.0.1/f",
         "<referer>http://127.0.0.1/</referer><category>%1</category>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dragged.toStdString());
        opened.clear();
        EXPECT_TRUE(drop(*draggedLink(c.dragged), own));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].URL, c.url);
        EXPECT_EQ(opened[0].Options, c.options.arg(own));
        EXPECT_TRUE(opened[0].Modeless);
    }

    opened.clear();
    drop(*draggedLink(QStringLiteral("no address")), own);
    EXPECT_TRUE(opened.isEmpty()) << "not a URL";

    // Below the last item: the link comes without a category.
    dropAt(*draggedLink(QStringLiteral("http://127.0.0.1/g.zip")), QPoint(5, tree.TreeView->viewport()->height() - 5));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].Options, QString());
}

// Of the addresses a drag lists, the tree takes the first and names the others it did not take.
TEST_F(TreeDrops, TheAddressesALinkDropLeavesAreNamed)
{
    tree.RebuildCategoryTree(DefaultCategory);
    tree.TreeView->expandAll();
    // The script has to exist before the drop, because the message box is modal and would
    // otherwise wait for an answer.
    ModalScript script;
    QMimeData links;
    links.setUrls({QUrl("http://127.0.0.1/a.zip"), QUrl("http://127.0.0.1/b.zip"), QUrl("ftp://127.0.0.1/c.zip")});
    EXPECT_TRUE(drop(links, DefaultCategory));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].URL, "http://127.0.0.1/a.zip");
    // The template gets the number of addresses left over, 2 of the 3, and then the addresses
    // themselves, one to a line.
    EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form.MainText(14572), "2",
                                                       "http://127.0.0.1/b.zip\r\nftp://127.0.0.1/c.zip")});
}
