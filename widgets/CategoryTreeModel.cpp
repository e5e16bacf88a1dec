/*
 * Fills the category tree from the category list and keeps its captions, pictures and counts in
 * step with it. Items are tied to categories by id alone, and captions take their number from
 * ItemCount, so CountCategoryItems has to run before RefreshCaptions for new numbers to show. The
 * look of the news node is not stored in its item but worked out in data() from the two callbacks.
 */
#include "widgets/CategoryTreeModel.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QTextDocument>
#include <array>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "widgets/DownloadRows.h"

namespace {

constexpr qint32 NewsNode = 70006;
constexpr int InactiveScheduleImage = 37;

// With no images, an ImageIndex of 0 gives image 0 and selected image -1; both range checks then
// fail and the icon stays empty.
QIcon nodeIcon(const TMyNode &node, const QList<QPixmap> &images)
{
    const int count = int(images.size());
    const int image = CategoryNodeImage(node, count);
    const int selected = CategorySelectedImage(image, count);
    QIcon icon;
    if (image < count)
        icon.addPixmap(images[image], QIcon::Normal);
    if (selected >= 0 && selected < count)
        icon.addPixmap(images[selected], QIcon::Selected);
    return icon;
}

int countBelow(const QStandardItem *parent)
{
    int count = parent->rowCount();
    for (int row = 0; row < parent->rowCount(); ++row)
        count += countBelow(parent->child(row));
    return count;
}

void refreshBelow(QStandardItem *parent, const TMyNodeList &categories)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row);
        // An item whose category is gone keeps its old caption, and its children are still
        // visited.
        if (const TMyNode *node =
                categories.FindNode(item->data(TCategoryTreeModel::CategoryIDRole).toInt())) {
            const QString caption = CategoryCaption(*node);
            if (item->text() != caption)
                item->setText(caption);
        }
        refreshBelow(item, categories);
    }
}

// Per-state tallies of the downloads outside the trash, for the status filters.
struct TStatusCounts
{
    std::array<int, 8> ByState{};
    int Scheduled = 0;
    int NotCompleted = 0;
    int Seeding = 0;

    // The tallies overlap: a seeding download also counts as downloaded, and a scheduled one
    // counts under its state too. A state of 8 or more has no tally of its own but still counts as
    // not completed.
    void add(const TDownloadFileData &download)
    {
        if (download.State < ByState.size())
            ++ByState[download.State];
        Scheduled += download.Sheduled ? 1 : 0;
        NotCompleted += download.State != StateDownloaded ? 1 : 0;
        Seeding += download.State == StateDownloaded && download.extdstate == ExternalSeeding ? 1 : 0;
    }
};

} // namespace

int CategoryNodeImage(const TMyNode &node, int imageCount)
{
    const int last = imageCount - 1;
    // Image 37 has to lie below the last one, so this takes at least 39 images.
    if (node.ParentID == TReservedNodeID::AutoUpdateRoot && node.Schedule && node.Schedule->SActive == 0 &&
        last > InactiveScheduleImage)
        return InactiveScheduleImage;
    // The last image is kept for the selected form of image 0. Of 40 images, index 38 is used as
    // it is, while 39 falls back to 0.
    return node.ImageIndex < last ? node.ImageIndex : 0;
}

int CategorySelectedImage(int image, int imageCount)
{
    return image != 0 ? image : imageCount - 1;
}

void TCategoryTreeModel::AddCategoryBranch(const TMyNodeList &categories, qint32 parentID,
                                           QStandardItem *parent, QList<qint32> &expanded,
                                           const QList<QPixmap> &images)
{
    // NextChild takes the id of the sibling before, and -1 starts the walk.
    for (const TMyNode *node = categories.NextChild(parentID, -1); node;
         node = categories.NextChild(parentID, node->ID)) {
        auto *item = new QStandardItem(nodeIcon(*node, images), CategoryCaption(*node));
        item->setData(node->ID, CategoryIDRole);
        item->setEditable(false);
        parent->appendRow(item);
        AddCategoryBranch(categories, node->ID, item, expanded, images);
        // Added after the recursion, so the ids of expanded descendants come before that of their
        // parent.
        if (node->Expanded)
            expanded.append(node->ID);
    }
}

QModelIndex TCategoryTreeModel::FindCategory(qint32 id) const
{
    // The recursive flag reaches nested items, and the limit of 1 ends the search at the first
    // hit.
    const QModelIndexList found =
        match(index(0, 0), CategoryIDRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void TCategoryTreeModel::RefreshCaptions(const TMyNodeList &categories)
{
    refreshBelow(invisibleRootItem(), categories);
}

// The roles worked out here hide what the items store: a tooltip set on an item never shows,
// because nodes other than the news node answer that role with an empty value.
QVariant TCategoryTreeModel::data(const QModelIndex &index, int role) const
{
    if (role == HotLightRole)
        return isLitNewsNode(index);
    if (role == Qt::FontRole && isLitNewsNode(index)) {
        QFont font;
        font.setBold(true);
        return font;
    }
    // The headers come from the portal: they are shown as they are, never read as markup.
    if (role == Qt::ToolTipRole)
        return NewsText && QStandardItemModel::data(index, CategoryIDRole).toInt() == NewsNode
                   ? QVariant(Qt::convertFromPlainText(NewsText()))
                   : QVariant();
    return QStandardItemModel::data(index, role);
}

bool TCategoryTreeModel::isLitNewsNode(const QModelIndex &index) const
{
    // The callback is tested before the call because calling an empty std::function throws. The
    // count is asked for on each query and nothing here announces a change, so a new count shows
    // when the view next reads the item.
    return NewsCount && NewsCount() > 0 && QStandardItemModel::data(index, CategoryIDRole).toInt() == NewsNode;
}

int TCategoryTreeModel::NodeCount() const
{
    return countBelow(invisibleRootItem());
}

QString CategoryCaption(const TMyNode &node)
{
    return node.ItemCount > 0 ? node.Name + QStringLiteral(" (") + QString::number(node.ItemCount) + u')'
                              : node.Name;
}

void CountCategoryItems(TMyNodeList &categories, const TDownloadFileList &downloads, int newsCount)
{
    // The loop below only adds to the counts, so they have to start from zero.
    categories.ClearCounts();
    // Saves a search of the list for each download. The pointers are borrowed from
    // categories.Items, which must not change while they are in use.
    QHash<qint32, TMyNode *> byID;
    byID.reserve(qsizetype(categories.Items.size()));
    for (const auto &node : categories.Items)
        byID.insert(node->ID, node.get());
    using namespace TReservedNodeID;
    TMyNode *const defaultCategory = byID.value(DefaultCategory);
    TStatusCounts status;
    for (const auto &download : downloads.Items) {
        TMyNode *category = byID.value(download->NodeID, defaultCategory);
        if (category) {
            ++category->ItemCount;
            // The default category also counts what lies in the others, except the trash. With 2
            // downloads of its own, 3 in another category and 1 in the trash it shows 5.
            if (defaultCategory && category != defaultCategory && category->ID != Trash)
                ++defaultCategory->ItemCount;
        }
        if (download->NodeID != Trash)
            status.add(*download);
    }
    // These counts come from the tallies and replace whatever the nodes held. StatusRoot gets the
    // number of downloads not completed, not the sum of the filters, which overlap. Ids without a
    // node in the list are passed over.
    const std::pair<qint32, int> filters[] = {{Downloading, status.ByState[StateDownloading]},
                                              {Paused, status.ByState[StatePaused]},
                                              {Scheduled, status.Scheduled},
                                              {WaitingInQueue, status.ByState[StateQueued]},
                                              {Completed, status.ByState[StateDownloaded]},
                                              {WithErrors, status.ByState[StateError]},
                                              {Seeding, status.Seeding},
                                              {StatusRoot, status.NotCompleted},
                                              {NewsNode, newsCount}};
    for (const auto &[id, count] : filters)
        if (TMyNode *node = byID.value(id))
            node->ItemCount = count;
}
