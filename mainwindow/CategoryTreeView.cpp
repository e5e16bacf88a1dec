/*
 * Runs the category tree: it fills the tree from the category list, follows the selection and
 * carries out the commands that add, edit, delete and move categories. The items hold ids, so
 * handlers look the category up again, and a command changes the list first and then rebuilds the
 * tree, selecting a node by id. A selection made by the user or by a rebuild ends in
 * TreeViewChange, which stores the list position of the category being left and shows the new
 * one's downloads, web page or history. What is shown is kept in showingCategoryID, from which the
 * view tests and the collapsed-tree handling take their answer.
 */
#include "mainwindow/CategoryTreeView.h"

#include <QAction>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>

#include "dialogs/EditNodeF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/CategoryTreeDelegate.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainF.h"
#include "mainwindow/Skin.h"
#include "mainwindow/WebPanel.h"

namespace {

// Download categories and filters, web pages and history periods each have a layout of their own.
int viewKind(qint32 id)
{
    // The id ranges follow one another, so the higher bound has to be tested first.
    return id >= TReservedNodeID::History ? 2 : id >= TReservedNodeID::PortalRoot ? 1 : 0;
}

// The tree's widget: a drag started on a node is made by the tree's owner, not by the item view, whose
// own move drag would remove the dragged items from the model afterwards.
class TCategoryTreeWidget final : public QTreeView
{
public:
    TCategoryTreeWidget(TCategoryTreeView &view, QWidget *parent) : QTreeView(parent), view(view) {}

protected:
    // The base class is not called, so nothing is dragged while StartNodeDrag is unset.
    void startDrag(Qt::DropActions) override
    {
        if (view.StartNodeDrag)
            view.StartNodeDrag();
    }

private:
    TCategoryTreeView &view;
};

} // namespace

// Without a node the commands stay visible but disabled; for the status root, the trash, ids 30 to
// 39 and everything from PortalRoot up they are hidden. EditEnabled also governs deleting.
TCategoryCommandState CategoryCommandState(const TMyNode *node)
{
    if (!node)
        return {true, false, false};
    const qint32 id = node->ID;
    if (id == TReservedNodeID::StatusRoot || id == TReservedNodeID::Trash || (id >= 30 && id <= 39) ||
        id >= TReservedNodeID::PortalRoot)
        return {false, false, false};
    const auto kind = TNodeType(node->NodeType);
    const bool user = kind == TNodeType::UserCategory;
    // A category lying directly under AutoUpdateRoot takes no children, so this command adds no
    // second level to that branch. Editing is for user categories.
    return {true,
            (kind == TNodeType::BuiltInContainer || user) && node->ParentID != TReservedNodeID::AutoUpdateRoot,
            user};
}

TCategoryTreeView::TCategoryTreeView(TMainForm &form, QWidget *parent) : form(form)
{
    TreeView = new TCategoryTreeWidget(*this, parent);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(TMainForm::SplitterMinSize);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Neither setModel nor setItemDelegate takes ownership, so the model and the delegate get the
    // tree as their parent.
    CategoryTree = new TCategoryTreeModel(TreeView);
    CategoryTree->NewsCount = [&form] { return form.NewsCount; };
    CategoryTree->NewsText = [&form] { return form.NewsText; };
    TreeView->setModel(CategoryTree);
    TreeView->setItemDelegate(new TCategoryTreeDelegate(TreeView));
    // Without hover events the delegate would not learn which item the mouse is over, and its
    // underline depends on that.
    TreeView->viewport()->setAttribute(Qt::WA_Hover);
    // setModel gives the tree a new selection model, so this connection has to be made after it.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                TreeViewChange(current);
                UpdateCommands();
            });
    connect(TreeView, &QTreeView::expanded, this, &TCategoryTreeView::TreeViewExpanded);
    connect(TreeView, &QTreeView::collapsed, this, &TCategoryTreeView::TreeViewCollapsed);
    // Keys arrive at the tree and mouse presses at its viewport, so eventFilter is needed on both.
    TreeView->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);

    const auto command = [&](const char *name, void (TCategoryTreeView::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    AddNodeAction = command("AddNodeAction", &TCategoryTreeView::AddNodeActionExecute);
    EditNodeAction = command("EditNodeAction", &TCategoryTreeView::EditNodeActionExecute);
    DeleteNodeAction = command("DeleteNodeAction", &TCategoryTreeView::DeleteNodeActionExecute);
    MoveNodeUpAction = command("MoveNodeUpAction", &TCategoryTreeView::MoveNodeUpActionExecute);
    MoveNodeDownAction = command("MoveNodeDownAction", &TCategoryTreeView::MoveNodeDownActionExecute);
    ClearDeletedAction = command("ClearDeletedAction", &TCategoryTreeView::ClearDeletedActionExecute);
    TreeViewPopupMenu = new QMenu(TreeView);
    TreeViewPopupMenu->setObjectName(QStringLiteral("TreeViewPopupMenu"));
    TreeViewPopupMenu->addActions({AddNodeAction, EditNodeAction, DeleteNodeAction, ClearDeletedAction});
    DelimiterAction = TreeViewPopupMenu->addSeparator();
    DelimiterAction->setObjectName(QStringLiteral("DelimiterAction"));
    TreeViewPopupMenu->addActions({MoveNodeUpAction, MoveNodeDownAction});
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this, &form](const QPoint &pos) {
        UpdateCommands();
        form.HistoryView->UpdateCommands();
        DelimiterActionUpdate();
        // The history's commands join the menu and the languages leave most captions without a letter.
        TMainForm::GiveAccessLetters(*TreeViewPopupMenu);
        TreeViewPopupMenu->popup(TreeView->viewport()->mapToGlobal(pos));
    });

    UseCategoryAction = command("UseCategoryAction", &TCategoryTreeView::UseCategoryActionExecute);
    UseCategoryAction->setCheckable(true);
    UseCategoryAction->setShortcut(QKeySequence(Qt::Key_F4));
    // A shortcut works only once its action belongs to a widget; added to the form, F4 does not
    // depend on any menu holding the action.
    form.addAction(UseCategoryAction);

    // The edit window sits behind a callback, so the commands just compare its result with
    // MessageBoxOK.
    EditNodeWindow = [&form](TMyNode &node, int fromAddWindow) {
        TEditNodeForm window(form, {}, &form);
        return window.Execute(node, fromAddWindow != 0);
    };
}

// Throws the items away and builds them again from the category list, so indexes taken before the
// call are stale. Callers pass the id to select afterwards, or 0 for none.
void TCategoryTreeView::RebuildCategoryTree(qint32 selectID)
{
    CategoryTree->clear();
    if (!form.Categories())
        return;
    // Ids are collected during the build and expanded afterwards, when the items can be found in
    // the finished model.
    QList<qint32> expanded;
    CategoryTree->AddCategoryBranch(*form.Categories(), 0, CategoryTree->invisibleRootItem(), expanded,
                                    form.Skin->TreeViewImageList);
    // Expanding writes the category's flag back, which holds the same value here.
    for (const qint32 id : expanded)
        TreeView->expand(CategoryTree->FindCategory(id));
    // Has to come last: TreeViewChange ignores a selection while the tree's item count differs
    // from the number of categories.
    SelectCategoryNode(selectID);
}

void TCategoryTreeView::SelectCategoryNode(qint32 id)
{
    if (id == 0 || !form.Categories())
        return;
    // A change of the current index runs TreeViewChange, so this also switches what the window
    // shows. An id without an item leaves the selection alone.
    if (const QModelIndex index = CategoryTree->FindCategory(id); index.isValid())
        TreeView->setCurrentIndex(index);
}

void TCategoryTreeView::ShowLastListCategory()
{
    // A collapsed tree shows all downloads rather than one category.
    if (form.treeWidth() <= TMainForm::SplitterMinSize && LastListCategoryID < TReservedNodeID::PortalRoot)
        LastListCategoryID = TReservedNodeID::DefaultCategory;
    // TreeViewChange stores this id when a download category is left for a web page or the
    // history, so this leads back to where the user was.
    SelectCategoryNode(LastListCategoryID);
}

void TCategoryTreeView::RefreshTreeCaptions()
{
    if (form.Categories())
        CategoryTree->RefreshCaptions(*form.Categories());
}

void TCategoryTreeView::CountCategoryItems()
{
    // The leading :: picks the free function; without it the name would find this method.
    if (form.Categories() && form.DownloadList)
        ::CountCategoryItems(*form.Categories(), *form.DownloadList, form.NewsCount);
}

// Does nothing when the node is already the one shown, so a rebuild that selects the same id again
// does not reload the list.
void TCategoryTreeView::TreeViewChange(const QModelIndex &current)
{
    if (!form.Categories() || !current.isValid())
        return;
    TMyNode *node = form.Categories()->FindNode(current.data(TCategoryTreeModel::CategoryIDRole).toInt());
    // While a rebuild is still adding items, the tree holds fewer items than the list has categories.
    if (!node || node->ID == showingCategoryID ||
        CategoryTree->NodeCount() != int(form.Categories()->Items.size()))
        return;
    const qint32 old = showingCategoryID;
    // The list still holds the old category's rows here. Once they are refilled, their selection
    // and scroll position are gone.
    rememberListPosition(old);
    showingCategoryID = node->ID;
    form.HistoryView->SFilesSpeedButton->setProperty("Tag", 0);
    // Going from one download category to another stays within kind 0 and keeps the layout; going
    // from a category to a history period changes 0 to 2 and switches it.
    if (viewKind(old) != viewKind(node->ID))
        form.HistoryView->SwitchViewLayout();
    // Moving between web pages and history periods leaves the stored id alone, so it keeps naming
    // a node below PortalRoot.
    if (node->ID >= TReservedNodeID::PortalRoot && old < TReservedNodeID::PortalRoot)
        LastListCategoryID = old;
    if (IsWebView()) {
        // The start page stays where the user went from it.
        TWebPanel &web = *form.WebPanel;
        if (web.BrowserExists() && (node->ID != TReservedNodeID::PortalRoot || web.LocationURL().isEmpty()))
            guardedStep("Category tree", "web page", [&] { web.NavigateWebPanel(node->SaveTo, QString()); });
        return;
    }
    if (IsHistoryView()) {
        form.HistoryView->FillHistoryView(QString(), false);
        form.DownloadView->RefreshHistoryRows();
    } else {
        // Takes in the categories below the node as well, and is set before the rows are
        // refreshed.
        ShownCategoryIDs = form.Categories()->GetSubtreeIDs(node->ID);
        form.DownloadView->RefreshDownloadRows();
        form.LogPanel->FillLogView(-2);
    }
    showNodeRows(node);
}

void TCategoryTreeView::rememberListPosition(qint32 leftID)
{
    TMyNode *node = form.Categories()->FindNode(leftID);
    if (!node)
        return;
    const QTreeView *list = form.DownloadView->ListView;
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    // Holds the topmost selected row, or -1 without a selection: with rows 7, 3 and 5 selected, 3
    // is stored.
    node->SelectedIndex = -1;
    for (const QModelIndex &row : selected)
        if (node->SelectedIndex < 0 || row.row() < node->SelectedIndex)
            node->SelectedIndex = row.row();
    const int height = list->viewport()->height();
    // TopIndex gets the row near the lower edge of the viewport: 20 pixels above the bottom, or 40
    // if no row lies there. If both miss, as in a list that does not fill the view, -1 is stored.
    QModelIndex near = list->indexAt(QPoint(50, height - 20));
    if (!near.isValid())
        near = list->indexAt(QPoint(50, height - 40));
    node->TopIndex = near.isValid() ? near.row() : -1;
}

void TCategoryTreeView::showNodeRows(TMyNode *node)
{
    const int rows = form.DownloadView->DownloadRows->rowCount();
    if (rows == 0)
        return;
    // The starting point matters: scrollTo moves no further than it must to show a row, so coming
    // from the top, the remembered row ends at the lower edge, where rememberListPosition found
    // it.
    form.DownloadView->ListView->scrollToTop();
    // Unless the option puts new downloads at the beginning, the newest are at the end, so a
    // category without a remembered position opens at its last row.
    const bool newestLast = !(form.ProgrammOptions && form.ProgrammOptions->IAddItemToBegin);
    if (newestLast && node->SelectedIndex < 0 && node->TopIndex < 0)
        form.DownloadView->FocusRow(rows - 1);
    // The category may have fewer rows than when it was left; a remembered row 12 is ignored when
    // just 10 remain.
    if (node->SelectedIndex >= 0 && node->SelectedIndex < rows)
        form.DownloadView->FocusRow(node->SelectedIndex);
    // Comes after the focus, so that the remembered scroll position has the last word.
    if (node->TopIndex >= 0 && node->TopIndex < rows)
        form.DownloadView->ListView->scrollTo(form.DownloadView->DownloadRows->index(node->TopIndex, 0));
}

// An invalid index reads as id 0. The result points into the category list and must not be kept
// across a step that may change that list, such as a message box.
TMyNode *TCategoryTreeView::nodeAt(const QModelIndex &index) const
{
    TMyNodeList *categories = form.Categories();
    return categories ? categories->FindNode(index.data(TCategoryTreeModel::CategoryIDRole).toInt())
                      : nullptr;
}

// The state is kept on the category because a rebuild throws the items away; the rebuild opens the
// nodes again from it.
void TCategoryTreeView::TreeViewExpanded(const QModelIndex &index)
{
    if (TMyNode *node = nodeAt(index))
        node->Expanded = 1;
}

void TCategoryTreeView::TreeViewCollapsed(const QModelIndex &index)
{
    if (TMyNode *node = nodeAt(index))
        node->Expanded = 0;
}

qint32 TCategoryTreeView::CategoryForNewDownload() const
{
    return IsHistoryView() ? 1 : showingCategoryID;
}

bool TCategoryTreeView::IsHistoryView() const
{
    // Ids from 70000 to 99999 are web pages and those above are history, so this and IsWebView are
    // never both true. The bounds have to agree with the reserved ids that viewKind uses.
    return showingCategoryID > 99999;
}

bool TCategoryTreeView::IsWebView() const
{
    return showingCategoryID >= 70000 && showingCategoryID <= 99999;
}

TMyNode *TCategoryTreeView::SelectedNode() const
{
    return nodeAt(TreeView->currentIndex());
}

void TCategoryTreeView::ApplyLanguage()
{
    if (!form.Categories())
        return;
    TMyNodeList &categories = *form.Categories();
    categories.NameReservedNodes([this](int id) { return form.MainText(id); }, DownloadStateNames,
                                 PortalSite().PortalSiteURL);
    QHash<qint32, QString> names = TMyNodeList::DefaultCategoryNames(
        [this](int id) { return form.LanguageText(TLanguageSection::OtherForms, id); });
    // The names given last time go along with the new ones, so that a default category can be
    // recognised by the name it had been given.
    const bool renamed =
        categories.RenameDefaultCategories(DefaultCategoryNamesGiven, names, DefaultCategoryFoldersFollow);
    // A statement of its own, not part of an || with the renaming, so that a successful rename
    // does not skip the folder step.
    const bool moved = DefaultCategoryFoldersFollow && categories.NameAutoUpdateFolder();
    if (renamed || moved)
        categories.SaveToFile();
    // These become the old names at the next language change.
    DefaultCategoryNamesGiven = names;
    // Folders follow for one call only, the first after TakeTemplateCategoryNames.
    DefaultCategoryFoldersFollow = false;
    RefreshTreeCaptions();
}

// Belongs before ApplyLanguage: the names the categories bear now count as given, so the next call
// can replace them and let the folders follow.
void TCategoryTreeView::TakeTemplateCategoryNames()
{
    if (form.Categories()) {
        DefaultCategoryNamesGiven = form.Categories()->DefaultCategoryNamesNow();
        DefaultCategoryFoldersFollow = true;
    }
}

void TCategoryTreeView::UpdateCommands()
{
    const TMyNode *node = SelectedNode();
    const TCategoryCommandState state = CategoryCommandState(node);
    for (QAction *action : {AddNodeAction, EditNodeAction, DeleteNodeAction})
        action->setVisible(state.Visible);
    AddNodeAction->setEnabled(state.AddEnabled);
    EditNodeAction->setEnabled(state.EditEnabled);
    DeleteNodeAction->setEnabled(state.EditEnabled);
    TMyNodeList *categories = form.Categories();
    // The true argument only asks whether the move is possible; moveSelectedNode passes false to
    // carry it out.
    MoveNodeUpAction->setEnabled(node && categories && categories->MoveNodeUp(node->ID, true));
    MoveNodeDownAction->setEnabled(node && categories && categories->MoveNodeDown(node->ID, true));
    UseCategoryAction->setChecked(form.treeWidth() > TMainForm::SplitterMinSize);
    ClearDeletedActionUpdate();
}

void TCategoryTreeView::ClearDeletedActionUpdate()
{
    const TMyNode *node = SelectedNode();
    const bool trash = node && node->ID == TReservedNodeID::Trash;
    ClearDeletedAction->setVisible(trash);
    ClearDeletedAction->setEnabled(trash && node->ItemCount > 0);
}

void TCategoryTreeView::ClearDeletedActionExecute()
{
    const TMyNode *node = SelectedNode();
    if (!node || node->ID != TReservedNodeID::Trash || !form.DownloadList)
        return;
    // The panel must not keep showing a log that goes with its download.
    form.LogPanel->ShownLog = nullptr;
    form.DownloadList->EmptyTrash(false);
    form.LogPanel->FillLogView(-2);
}

// Reads the visibility that the other update methods set, so it has to run after UpdateCommands
// and the history view's update.
void TCategoryTreeView::DelimiterActionUpdate()
{
    DelimiterAction->setVisible(AddNodeAction->isVisible() || ClearDeletedAction->isVisible() ||
                                form.HistoryView->DeleteFromHistoryAction->isVisible());
}

// A failed save is just logged, and the change stays in memory. Categories() is not tested here;
// the callers do that.
void TCategoryTreeView::SaveCategories()
{
    QString reason;
    if (!form.Categories()->SaveToFile(QString(), &reason))
        qWarning("The category file was not saved: %s", qUtf8Printable(reason));
}

// Returns the id to select next: the new category's, or the parent's when the parent takes no
// children, the window is cancelled or the list refuses the node.
qint32 TCategoryTreeView::AddCategory(TMyNode &parent)
{
    TMyNodeList *categories = form.Categories();
    if (!categories || TNodeType(parent.NodeType) == TNodeType::BuiltIn)
        return parent.ID;
    const bool scheduled = parent.ID == TReservedNodeID::AutoUpdateRoot;
    TMyNode node;
    node.ParentID = parent.ID;
    node.NodeType = quint8(TNodeType::UserCategory);
    // The folder starts out as the parent's, or as the default save folder when the parent has
    // none.
    node.SaveTo = NormalizeDir(parent.SaveTo.isEmpty() && form.ProgrammOptions ? form.ProgrammOptions->DefaultSaveFolder
                                                                                : parent.SaveTo);
    node.ImageIndex = scheduled ? 36 : 0;
    if (scheduled)
        node.Schedule = std::make_unique<TNodeSheduleData>();
    // The node is still a local value at this point, so cancelling leaves the category list
    // untouched.
    if (EditNodeWindow(node, 0) != MessageBoxOK)
        return parent.ID;
    // The schedule is moved into the list, so node.Schedule is empty after this call.
    const TMyNode *added = categories->AddNode(-1, node.ParentID, node.NodeType, node.Name, node.SaveTo, node.ExtList,
                                               node.ImageIndex, 0, std::move(node.Schedule));
    if (!added)
        return parent.ID;
    SaveCategories();
    // Makes the following rebuild open the parent, so that the new category can be seen.
    parent.Expanded = 1;
    return added->ID;
}

void TCategoryTreeView::AddNodeActionExecute()
{
    TMyNode *node = SelectedNode();
    if (node && CategoryCommandState(node).AddEnabled)
        RebuildCategoryTree(AddCategory(*node));
}

void TCategoryTreeView::EditNodeActionExecute()
{
    TMyNode *node = SelectedNode();
    // Unlike in AddCategory, the window gets the listed category itself, so nothing has to be
    // copied back after OK.
    if (!node || !CategoryCommandState(node).EditEnabled || EditNodeWindow(*node, 0) != MessageBoxOK)
        return;
    SaveCategories();
    RebuildCategoryTree(node->ID);
}

void TCategoryTreeView::DeleteNodeActionExecute()
{
    // The release of Delete in Ctrl+Alt+Del can arrive here through TreeViewKeyUp and must not
    // count as a wish to delete the category.
    if (CtrlDown() && AltDown())
        return;
    const TMyNode *node = SelectedNode();
    if (!node || !CategoryCommandState(node).EditEnabled)
        return;
    const qint32 id = node->ID;
    const int answer = form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                            .Caption = form.MainText(13054),
                                            .Text = form.MainText(14089),
                                            .CountdownSeconds = 30,
                                            .Buttons = QStringLiteral("YES NO"),
                                            .DefaultButton = QStringLiteral("YES")});
    // The box's loop may have rebuilt the tree or removed the category.
    TMyNodeList *categories = form.Categories();
    if (answer != MessageBoxYes || !categories || !categories->FindNode(id))
        return;
    // Asked while the category still exists, since its place in the tree cannot be found once it
    // is deleted.
    const qint32 next = categories->NodeToSelectAfterDelete(id);
    categories->DeleteNode(id);
    SaveCategories();
    RebuildCategoryTree(next);
}

void TCategoryTreeView::moveSelectedNode(bool down)
{
    const TMyNode *node = SelectedNode();
    TMyNodeList *categories = form.Categories();
    if (!node || !categories)
        return;
    const qint32 id = node->ID;
    // When the list refuses the move, the tree is left as it is; otherwise the rebuild selects the
    // moved node again.
    if (down ? categories->MoveNodeDown(id, false) : categories->MoveNodeUp(id, false))
        RebuildCategoryTree(id);
}

void TCategoryTreeView::MoveNodeUpActionExecute()
{
    moveSelectedNode(false);
}

void TCategoryTreeView::MoveNodeDownActionExecute()
{
    moveSelectedNode(true);
}

void TCategoryTreeView::TreeViewKeyUp(int key)
{
    if (key == Qt::Key_Delete)
        DeleteNodeActionExecute();
}

bool TCategoryTreeView::TreeViewKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Other flags are masked out, because Qt may add the keypad modifier to arrow keys, which
    // would spoil the exact comparison with Alt. Ctrl+Alt+Up is still not taken.
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held != Qt::AltModifier || (key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    moveSelectedNode(key == Qt::Key_Down);
    // Reported as handled even if the node could not move, so that the tree does not move the
    // selection instead.
    return true;
}

bool TCategoryTreeView::TreeViewKeyPress(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
    return true;
}

// A right press selects the node under the pointer first, so that the context menu's commands,
// which work on the current node, act on that one. A press on empty space changes nothing.
void TCategoryTreeView::TreeViewMouseDown(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::RightButton)
        return;
    const QModelIndex index = TreeView->indexAt(pos);
    const TMyNode *node = nodeAt(index);
    if (!node)
        return;
    // Selecting the shown node again would have no effect, so its search is dropped instead.
    if (node->ID == showingCategoryID)
        form.HistoryView->DropSearch();
    else
        TreeView->setCurrentIndex(index);
}

bool TCategoryTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            TreeViewMouseDown(mouse->button(), mouse->position().toPoint());
        }
        // The press is only watched: the tree still handles it.
        return false;
    }
    if (watched != TreeView)
        return false;
    // The cast is made before the event's type is known, so key may be read only behind the type
    // tests below.
    const auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyPress)
        return TreeViewKeyDown(key->key(), key->modifiers()) || TreeViewKeyPress(key->key());
    // Auto-repeat is left out, so holding Delete down does not ask again and again.
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat())
        TreeViewKeyUp(key->key());
    return false;
}

void TCategoryTreeView::UseCategoryActionExecute()
{
    if (form.treeWidth() > TMainForm::SplitterMinSize) {
        // Stored before the tree is collapsed; the other branch restores the width from it.
        form.TreeViewTag = form.treeWidth();
        form.setTreeWidth(TMainForm::SplitterMinSize);
        // A collapsed tree must not hold the keyboard focus, or Delete and Alt with an arrow key
        // would act on a node the user cannot see.
        TreeView->setFocusPolicy(Qt::NoFocus);
        form.DownloadView->ListView->setFocus();
    } else {
        form.setTreeWidth(form.TreeViewTag);
        TreeView->setFocusPolicy(Qt::StrongFocus);
    }
    // Called directly, so that the command has the same effect on the shown category as moving the
    // splitter.
    SplitterMoved();
    // Triggering a checkable action has already flipped its mark, so the mark is set again from
    // the actual width.
    UseCategoryAction->setChecked(form.treeWidth() > TMainForm::SplitterMinSize);
}

// A collapsed tree offers no way to see or choose a category, so the default one is selected. A
// web page or the history stays as it is, and an empty tree is not rebuilt.
void TCategoryTreeView::SplitterMoved()
{
    if (form.treeWidth() <= TMainForm::SplitterMinSize && CategoryTree->NodeCount() > 0 && !IsHistoryView() &&
        !IsWebView())
        RebuildCategoryTree(TReservedNodeID::DefaultCategory);
}
