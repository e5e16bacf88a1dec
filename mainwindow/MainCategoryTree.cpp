/*
 * Keeps the category tree and the download list in step. A new current item in the tree leads to
 * TreeViewChange, which records the category in showingCategoryID, reloads the list for its
 * subtree and restores the position through showNodeRows. The ID ranges of showingCategoryID also
 * tell ordinary categories from web and history nodes.
 */
#include "mainwindow/MainF.h"

#include <QItemSelectionModel>
#include <QSplitter>
#include <QTreeView>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeModel.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"

void TMainForm::buildTreeView()
{
    TreeView = new QTreeView(Splitter);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(SplitterMinSize);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CategoryTree = new TCategoryTreeModel(TreeView);
    TreeView->setModel(CategoryTree);
    // setModel gives the view a new selection model, so this connection can only be made after it.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { TreeViewChange(current); });
    connect(TreeView, &QTreeView::expanded, this, &TMainForm::TreeViewExpanded);
    connect(TreeView, &QTreeView::collapsed, this, &TMainForm::TreeViewCollapsed);
}

void TMainForm::RebuildCategoryTree(qint32 selectID)
{
    CategoryTree->clear();
    if (!categories)
        return;
    QList<qint32> expanded;
    // The branch only collects the IDs to expand; the expanding waits until all items are in the
    // tree.
    CategoryTree->AddCategoryBranch(*categories, 0, CategoryTree->invisibleRootItem(), expanded);
    // Expanding writes the category's flag back, which holds the same value here.
    for (const qint32 id : expanded)
        TreeView->expand(CategoryTree->FindCategory(id));
    SelectCategoryNode(selectID);
}

void TMainForm::SelectCategoryNode(qint32 id)
{
    if (id == 0 || !categories)
        return;
    // An ID that isn't in the tree leaves the current item as it was.
    if (const QModelIndex index = CategoryTree->FindCategory(id); index.isValid())
        TreeView->setCurrentIndex(index);
}

void TMainForm::RefreshTreeCaptions()
{
    if (categories)
        CategoryTree->RefreshCaptions(*categories);
}

void TMainForm::CountCategoryItems()
{
    // Without the leading colons the name would mean this method itself, not the free function.
    if (categories && DownloadList)
        ::CountCategoryItems(*categories, *DownloadList, NewsCount);
}

void TMainForm::TreeViewChange(const QModelIndex &current)
{
    if (!categories || !current.isValid())
        return;
    TMyNode *node = categories->FindNode(current.data(TCategoryTreeModel::CategoryIDRole).toInt());
    // While a rebuild is still adding items, the tree holds fewer items than the list has categories.
    if (!node || node->ID == showingCategoryID || CategoryTree->NodeCount() != int(categories->Items.size()))
        return;
    const qint32 old = showingCategoryID;
    showingCategoryID = node->ID;
    const bool webOrHistory = node->ID >= 70000;
    // Remembers the last ordinary category only on leaving it. Moving from a web node to a history
    // node doesn't overwrite it.
    if (webOrHistory && old < 70000)
        LastListCategoryID = old;
    if (webOrHistory) {
        // TODO: switch the view layout and show the web page or the history of the node.
        return;
    }
    if (old >= 70000)
        DownloadView->ApplyListViewHeaders();
    ShownCategoryIDs = categories->GetSubtreeIDs(node->ID);
    DownloadView->RefreshDownloadRows();
    DownloadView->FillLogView(-2);
    showNodeRows(node);
}

// Where the list stood when the node was last left, else its newest end.
void TMainForm::showNodeRows(TMyNode *node)
{
    const int rows = DownloadView->DownloadRows->rowCount();
    if (rows == 0)
        return;
    DownloadView->ListView->scrollToTop();
    // With new downloads added at the end, the newest is the last row. Otherwise it is the first,
    // where the scroll to the top has already put the list.
    const bool newestLast = !(ProgrammOptions && ProgrammOptions->IAddItemToBegin);
    // Two negative indexes mean that no position is recorded for the node.
    if (newestLast && node->SelectedIndex < 0 && node->TopIndex < 0)
        DownloadView->FocusRow(rows - 1);
    // The list may have shrunk since the position was recorded: with 50 rows, an index of 60 is
    // ignored.
    if (node->SelectedIndex >= 0 && node->SelectedIndex < rows)
        DownloadView->FocusRow(node->SelectedIndex);
    // This comes after the focusing, so the recorded top row has the last word on the scroll
    // position.
    if (node->TopIndex >= 0 && node->TopIndex < rows)
        DownloadView->ListView->scrollTo(DownloadView->DownloadRows->index(node->TopIndex, 0));
}

void TMainForm::TreeViewExpanded(const QModelIndex &index)
{
    // The flag lives on the category, not on the tree item, so it outlasts the clearing of the
    // tree in a rebuild.
    if (TMyNode *node = categories ? categories->FindNode(index.data(TCategoryTreeModel::CategoryIDRole).toInt())
                                   : nullptr)
        node->Expanded = 1;
}

void TMainForm::TreeViewCollapsed(const QModelIndex &index)
{
    if (TMyNode *node = categories ? categories->FindNode(index.data(TCategoryTreeModel::CategoryIDRole).toInt())
                                   : nullptr)
        node->Expanded = 0;
}

qint32 TMainForm::CategoryForNewDownload() const
{
    // A history node can't take a new download, so category 1 does.
    return IsHistoryView() ? 1 : showingCategoryID;
}

int TMainForm::ShowingCategoryID() const
{
    return showingCategoryID;
}

bool TMainForm::IsHistoryView() const
{
    // History begins at 100000, directly above the web range: 99999 is still a web node.
    return showingCategoryID > 99999;
}

bool TMainForm::IsWebView() const
{
    return showingCategoryID >= 70000 && showingCategoryID <= 99999;
}
