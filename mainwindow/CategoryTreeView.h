#pragma once

#include <QObject>
#include <QString>

class QModelIndex;
class QTreeView;
class QWidget;
class TCategoryTreeModel;
class TMainForm;
class TMyNode;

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
    void RefreshTreeCaptions();
    void CountCategoryItems();
    void TreeViewChange(const QModelIndex &current);
    void TreeViewExpanded(const QModelIndex &index);
    void TreeViewCollapsed(const QModelIndex &index);

    // The category the list view shows (4 the trash, 70000 to 99999 a web page, above 99999 a history
    // node); it changes with the tree's current item.
    int ShowingCategoryID() const { return showingCategoryID; }
    void SetShowingCategoryID(int id) { showingCategoryID = id; }
    bool IsHistoryView() const;
    bool IsWebView() const;
    // The category a new download falls into when nothing else chose one: the shown category, 1 while a
    // history view is shown.
    qint32 CategoryForNewDownload() const;

private:
    // The category of the tree's item at index; null for none.
    TMyNode *nodeAt(const QModelIndex &index) const;
    // Where the list stood when the node was last left, else its newest end.
    void showNodeRows(TMyNode *node);

    TMainForm &form;
    int showingCategoryID = 1;
};
