#include "mainwindow/CategoryTreeView.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeModel.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainF.h"

TCategoryTreeView::TCategoryTreeView(TMainForm &form, QWidget *parent) : form(form)
{
    TreeView = new QTreeView(parent);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(TMainForm::SplitterMinSize);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CategoryTree = new TCategoryTreeModel(TreeView);
    TreeView->setModel(CategoryTree);
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { TreeViewChange(current); });
    connect(TreeView, &QTreeView::expanded, this, &TCategoryTreeView::TreeViewExpanded);
    connect(TreeView, &QTreeView::collapsed, this, &TCategoryTreeView::TreeViewCollapsed);
}

void TCategoryTreeView::RebuildCategoryTree(qint32 selectID)
{
    CategoryTree->clear();
    if (!form.Categories())
        return;
    QList<qint32> expanded;
    CategoryTree->AddCategoryBranch(*form.Categories(), 0, CategoryTree->invisibleRootItem(), expanded);
    // Expanding writes the category's flag back, which holds the same value here.
    for (const qint32 id : expanded)
        TreeView->expand(CategoryTree->FindCategory(id));
    SelectCategoryNode(selectID);
}

void TCategoryTreeView::SelectCategoryNode(qint32 id)
{
    if (id == 0 || !form.Categories())
        return;
    if (const QModelIndex index = CategoryTree->FindCategory(id); index.isValid())
        TreeView->setCurrentIndex(index);
}

void TCategoryTreeView::RefreshTreeCaptions()
{
    if (form.Categories())
        CategoryTree->RefreshCaptions(*form.Categories());
}

void TCategoryTreeView::CountCategoryItems()
{
    if (form.Categories() && form.DownloadList)
        ::CountCategoryItems(*form.Categories(), *form.DownloadList, form.NewsCount);
}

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
    showingCategoryID = node->ID;
    const bool webOrHistory = node->ID >= 70000;
    if (webOrHistory && old < 70000)
        LastListCategoryID = old;
    if (webOrHistory) {
        // TODO: switch the view layout and show the web page or the history of the node.
        return;
    }
    if (old >= 70000)
        form.DownloadView->ApplyListViewHeaders();
    ShownCategoryIDs = form.Categories()->GetSubtreeIDs(node->ID);
    form.DownloadView->RefreshDownloadRows();
    form.DownloadView->FillLogView(-2);
    showNodeRows(node);
}

void TCategoryTreeView::showNodeRows(TMyNode *node)
{
    const int rows = form.DownloadView->DownloadRows->rowCount();
    if (rows == 0)
        return;
    form.DownloadView->ListView->scrollToTop();
    const bool newestLast = !(form.ProgrammOptions && form.ProgrammOptions->IAddItemToBegin);
    if (newestLast && node->SelectedIndex < 0 && node->TopIndex < 0)
        form.DownloadView->FocusRow(rows - 1);
    if (node->SelectedIndex >= 0 && node->SelectedIndex < rows)
        form.DownloadView->FocusRow(node->SelectedIndex);
    if (node->TopIndex >= 0 && node->TopIndex < rows)
        form.DownloadView->ListView->scrollTo(form.DownloadView->DownloadRows->index(node->TopIndex, 0));
}

TMyNode *TCategoryTreeView::nodeAt(const QModelIndex &index) const
{
    TMyNodeList *categories = form.Categories();
    return categories ? categories->FindNode(index.data(TCategoryTreeModel::CategoryIDRole).toInt())
                      : nullptr;
}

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
    return showingCategoryID > 99999;
}

bool TCategoryTreeView::IsWebView() const
{
    return showingCategoryID >= 70000 && showingCategoryID <= 99999;
}
