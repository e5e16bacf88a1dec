#pragma once

#include <QList>
#include <QPixmap>
#include <QStandardItemModel>
#include <functional>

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
    // True for an item that is underlined in the hot-light colour while the mouse is over it.
    static constexpr int HotLightRole = Qt::UserRole + 2;

    using QStandardItemModel::QStandardItemModel;

    // The number of unread news; while above 0 the news node is bold and lights up under the mouse.
    std::function<int()> NewsCount;
    // The headers of the news, the news node's tooltip.
    std::function<QString()> NewsText;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Adds the children of parentID below parent, in list order, with their own children and their
    // pictures among images; the ids of the categories to show expanded are appended to expanded.
    void AddCategoryBranch(const TMyNodeList &categories, qint32 parentID, QStandardItem *parent,
                           QList<qint32> &expanded, const QList<QPixmap> &images);
    // The first item in tree order that holds the id; invalid when none does.
    QModelIndex FindCategory(qint32 id) const;
    // Rewrites every item's caption from its category.
    void RefreshCaptions(const TMyNodeList &categories);
    // All items at every depth.
    int NodeCount() const;

private:
    bool isLitNewsNode(const QModelIndex &index) const;
};

// The name, followed by " (" count ")" when the category counts any downloads.
QString CategoryCaption(const TMyNode &node);

// The image a node shows among imageCount images: its own while below the last, else 0; an automatically
// updated category whose schedule is off shows 37 while the last image comes after 37.
int CategoryNodeImage(const TMyNode &node, int imageCount);
// The image of the selected node: its image, or for image 0 the last (a folder shown open).
int CategorySelectedImage(int image, int imageCount);

// Recounts every category's ItemCount from the downloads; the news node counts newsCount. A download
// whose category no longer exists counts under category 1.
void CountCategoryItems(TMyNodeList &categories, const TDownloadFileList &downloads, int newsCount);
