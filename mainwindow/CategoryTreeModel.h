#pragma once

#include <QList>
#include <QStandardItemModel>

class QStandardItem;
class TDownloadFileList;
class TMyNode;
class TMyNodeList;

// The items of the category tree: one per category, each holding its category's id (never a pointer to
// the category, which a rebuild or a deletion may free).
class TCategoryTreeModel final : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int CategoryIDRole = Qt::UserRole + 1;

    using QStandardItemModel::QStandardItemModel;

    // Adds the children of parentID below parent, in list order, with their own children; the ids of
    // the categories to show expanded are appended to expanded.
    void AddCategoryBranch(const TMyNodeList &categories, qint32 parentID, QStandardItem *parent,
                           QList<qint32> &expanded);
    // The first item in tree order that holds the id; invalid when none does.
    QModelIndex FindCategory(qint32 id) const;
    // Rewrites every item's caption from its category.
    void RefreshCaptions(const TMyNodeList &categories);
    // All items at every depth.
    int NodeCount() const;
};

// The name, followed by " (" count ")" when the category counts any downloads.
QString CategoryCaption(const TMyNode &node);

// Recounts every category's ItemCount from the downloads; the news node counts newsCount. A download
// whose category no longer exists counts under category 1.
void CountCategoryItems(TMyNodeList &categories, const TDownloadFileList &downloads, int newsCount);
