#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <Qt>
#include <functional>

class QAction;
class QEvent;
class QMenu;
class QModelIndex;
class QPoint;
class QTreeView;
class QWidget;
class TCategoryTreeModel;
class TMainForm;
class TMyNode;

// What the category commands of the tree's menu allow for the selected category (none: null).
struct TCategoryCommandState
{
    bool Visible = true;
    bool AddEnabled = false;
    bool EditEnabled = false; // editing and deleting
    bool operator==(const TCategoryCommandState &) const = default;
};
TCategoryCommandState CategoryCommandState(const TMyNode *node);

// The category tree of the main window: its items, the category the download list shows and the
// switch between the download list, a web page and a history node.
class TCategoryTreeView final : public QObject
{
public:
    // Builds the tree into parent.
    TCategoryTreeView(TMainForm &form, QWidget *parent);

    QTreeView *TreeView = nullptr;
    TCategoryTreeModel *CategoryTree = nullptr; // TreeView's items
    // The ids of the shown category and its descendants, " <id> " each.
    QString ShownCategoryIDs;
    // The list category shown before a web or history node.
    qint32 LastListCategoryID = 1;

    void RebuildCategoryTree(qint32 selectID);
    void SelectCategoryNode(qint32 id);
    // Back to the list category shown before a web or history node, or to all downloads while the tree is
    // collapsed.
    void ShowLastListCategory();
    void RefreshTreeCaptions();
    void CountCategoryItems();
    void TreeViewChange(const QModelIndex &current);
    void TreeViewExpanded(const QModelIndex &index);
    void TreeViewCollapsed(const QModelIndex &index);
    // The Delete key released in the tree deletes the category.
    void TreeViewKeyUp(int key);
    // Esc hides the main window; true when the key was used.
    bool TreeViewKeyPress(int key);
    // A right click selects the node under it; on the node shown it drops a history search.
    void TreeViewMouseDown(Qt::MouseButton button, const QPoint &pos);
    // Alt+Up and Alt+Down move the category; true when the key was used.
    bool TreeViewKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A tree pushed to its minimum width shows all downloads rather than one category.
    void SplitterMoved();

    // The category commands of the tree's menu, and hiding the tree.
    QMenu *TreeViewPopupMenu = nullptr;
    QAction *AddNodeAction = nullptr;
    QAction *EditNodeAction = nullptr;
    QAction *DeleteNodeAction = nullptr;
    QAction *MoveNodeUpAction = nullptr;
    QAction *MoveNodeDownAction = nullptr;
    QAction *UseCategoryAction = nullptr;
    QAction *ClearDeletedAction = nullptr;
    // The separator below the category commands, shown while one of the commands above it shows.
    QAction *DelimiterAction = nullptr;
    // The reserved nodes take their names, and the web nodes their addresses, from the current language;
    // so do the default categories that still have the names the language before gave them.
    void ApplyLanguage();
    // The categories were just made from the program's template: the language applied next names the
    // default categories and their folders.
    void TakeTemplateCategoryNames();
    void UpdateCommands();
    void AddNodeActionExecute();
    void EditNodeActionExecute();
    void DeleteNodeActionExecute();
    void MoveNodeUpActionExecute();
    void MoveNodeDownActionExecute();
    void UseCategoryActionExecute();
    // Offered only on the trash, while it holds downloads.
    void ClearDeletedActionUpdate();
    void ClearDeletedActionExecute();
    void DelimiterActionUpdate();
    // Saves the category file; a failure is logged with its reason.
    void SaveCategories();
    // Makes a category under parent through the category window; the new id, or the parent's when
    // nothing was added.
    qint32 AddCategory(TMyNode &parent);
    // Makes the drag of the current node; a drag started in the tree does nothing without it.
    std::function<void()> StartNodeDrag;
    // The category window: edits the category and answers 1 for OK.
    std::function<int(TMyNode &node, int flag)> EditNodeWindow;

    // The category the list view shows (4 the trash, 70000 to 99999 a web page, above 99999 a history
    // node); it changes with the tree's current item.
    int ShowingCategoryID() const { return showingCategoryID; }
    void SetShowingCategoryID(int id) { showingCategoryID = id; }
    bool IsHistoryView() const;
    // The category of the tree's current item; null for none.
    TMyNode *SelectedNode() const;
    bool IsWebView() const;
    // The category a new download falls into when nothing else chose one: the shown category, 1 while a
    // history view is shown.
    qint32 CategoryForNewDownload() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The default categories' names as the language applied last gave them, by node id.
    QHash<qint32, QString> DefaultCategoryNamesGiven;
    bool DefaultCategoryFoldersFollow = false;
    // The category of the tree's item at index; null for none.
    TMyNode *nodeAt(const QModelIndex &index) const;
    // Notes where the list stands in the category being left, for showNodeRows.
    void rememberListPosition(qint32 leftID);
    // Where the list stood when the node was last left, else its newest end.
    void showNodeRows(TMyNode *node);
    void moveSelectedNode(bool down);

    TMainForm &form;
    int showingCategoryID = 1;
};
