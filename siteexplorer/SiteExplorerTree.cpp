/*
 * Keeps the folder tree in step with the hosts' folders and reacts to the node the user selects.
 * Nodes hold plain pointers to folders they do not own, and ShowHost makes a host's nodes anew
 * from its folders, carrying over selection and expansion. While it does so, rebuildingTree mutes
 * TreeViewChange, which ShowHost then calls itself if the selection really moved. From there
 * SelectFolder shows the folder in the file list, queues its listing, switches the log and
 * repaints the icons.
 */
#include <QComboBox>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSet>
#include <QTreeWidget>

#include "foundation/URL.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/ExplorerRoles.h"
#include "siteexplorer/SiteExplorerF.h"
#include "transfer/ShownReasons.h"

namespace {

constexpr int ListingFailedTemplateID = 32660; // "%1 could not be listed: %2"

// Gathers node's own folder and those of all nodes below it. It reads only the stored pointers and
// never the folders, so it also works on nodes whose folders are gone.
void collectFolders(const QTreeWidgetItem *node, QSet<const TFileFolder *> &folders)
{
    folders.insert(TSiteExplorerForm::NodeFolder(node));
    for (int i = 0; i < node->childCount(); ++i)
        collectFolders(node->child(i), folders);
}

// A node counts as inside itself.
bool isInside(const QTreeWidgetItem *node, const QTreeWidgetItem *branch)
{
    for (; node; node = node->parent()) {
        if (node == branch)
            return true;
    }
    return false;
}

// The server as the user reaches it, with the user its folders are listed as.
QString hostCaption(const TMainHost &host)
{
    QString caption = host.Address();
    if (const QString user = TSiteExplorerForm::ListingLogin(host).first; !user.isEmpty())
        caption.insert(host.Scheme.size() + 3, user + u'@');
    return caption;
}

} // namespace

TFileFolder *TSiteExplorerForm::NodeFolder(const QTreeWidgetItem *node)
{
    // The pointer has to be stored as void * made from a TFileFolder *, as ShowHost and
    // addFolderNodes do, or this cast back would not be valid.
    return node ? static_cast<TFileFolder *>(node->data(0, NodeRole).value<void *>()) : nullptr;
}

QTreeWidgetItem *TSiteExplorerForm::FindNode(const TFileFolder *folder) const
{
    // Without this a null folder would match a node that has no folder stored.
    if (!folder)
        return nullptr;
    for (QTreeWidgetItemIterator each(TreeView); *each; ++each) {
        if (NodeFolder(*each) == folder)
            return *each;
    }
    return nullptr;
}

void TSiteExplorerForm::RebuildTree()
{
    {
        // Clearing changes the current item, which must not count as a choice of the user. The
        // guard ends before ShowHost runs, as TreeViewChange would otherwise return at once there.
        const QScopedValueRollback guard(rebuildingTree, true);
        TreeView->clear();
    }
    for (const auto &host : Hosts)
        ShowHost(host.get(), nullptr);
}

// Rebuilds one host's branch. A given folder gets selected; with null the selection stays on the
// folder it was on, if that still has a node.
void TSiteExplorerForm::ShowHost(TMainHost *host, TFileFolder *folder)
{
    if (!host)
        return;
    TFileFolder *root = host->FindOrAddPath(QString());
    QTreeWidgetItem *previous = TreeView->currentItem();
    const TFileFolder *previousFolder = NodeFolder(previous);
    QTreeWidgetItem *hostNode = nullptr;
    for (int i = 0; i < TreeView->topLevelItemCount() && !hostNode; ++i) {
        if (NodeFolder(TreeView->topLevelItem(i)) == root)
            hostNode = TreeView->topLevelItem(i);
    }
    // The nodes below the host node are made anew: a previous selection there goes with them.
    const bool selectionRebuilt = previous && hostNode && previous != hostNode && isInside(previous, hostNode);
    QSet<const TFileFolder *> before;
    {
        const QScopedValueRollback guard(rebuildingTree, true);
        if (hostNode) {
            collectFolders(hostNode, before);
            // The host node itself stays, so its place among the hosts and a selection on it
            // survive. From here on previous may point to a deleted node and is only compared.
            qDeleteAll(hostNode->takeChildren());
        } else {
            hostNode = new QTreeWidgetItem(TreeView);
            hostNode->setData(0, NodeRole, QVariant::fromValue<void *>(root));
        }
        hostNode->setText(0, hostCaption(*host));
        addFolderNodes(hostNode, root, folder);
        hostNode->setExpanded(root->Expanded);
        setNodeImages(hostNode);
        if (folder == root)
            TreeView->setCurrentItem(hostNode);
        else if (selectionRebuilt && !folder)
            TreeView->setCurrentItem(FindNode(previousFolder));
    }
    // Runs once the selection is settled, since the icons differ for the selected node.
    RepaintTree();
    QSet<const TFileFolder *> after;
    collectFolders(hostNode, after);
    // The check against before limits this to the host being rebuilt: a shown folder of another
    // host is in neither set.
    if (ShownFolder && before.contains(ShownFolder) && !after.contains(ShownFolder)) {
        // A listing swept the shown folder away.
        ShownFolder = nullptr;
        ShowFolderInList(nullptr, false);
    }
    QTreeWidgetItem *selected = TreeView->currentItem();
    if (selected && NodeFolder(selected) == folder)
        TreeView->scrollToItem(selected);
    // A new node can get the address of the deleted one, so differing pointers alone do not tell;
    // selectionRebuilt covers that case. If the same folder was merely selected again after a
    // rebuild with null, nothing is done, which spares another SelectFolder on each refresh.
    if (selected && (selected != previous || selectionRebuilt) &&
        !(selectionRebuilt && !folder && NodeFolder(selected) == previousFolder))
        TreeViewChange();
}

void TSiteExplorerForm::addFolderNodes(QTreeWidgetItem *parent, TFileFolder *folder, TFileFolder *select)
{
    // The list sorts the children it shows: the tree takes the same order, or a folder would move once listed.
    folder->Sort(SortBy);
    for (int i = 0; i < folder->ChildCount(); ++i) {
        TFileFolder *child = folder->Child(i);
        // Files appear only in the list, not in the tree.
        if (child->Kind() != fkFolder)
            continue;
        auto *node = new QTreeWidgetItem(parent);
        node->setText(0, EscapeHiddenChars(child->Name()));
        node->setData(0, NodeRole, QVariant::fromValue<void *>(child));
        if (child == select) {
            TreeView->setCurrentItem(node);
            TreeView->scrollToItem(node);
        }
        addFolderNodes(node, child, select);
        // Expansion is kept in the folder, which outlives the node.
        node->setExpanded(child->Expanded);
        setNodeImages(node);
    }
}

// Returns current where the folder gives no reason to change, which setNodeImages takes as nothing
// to do.
int TSiteExplorerForm::NodeImageIndex(const TFileFolder *folder, bool selected, int current)
{
    if (!folder)
        return current;
    if (folder->Kind() == fkHostRoot)
        return folder->ListState() == lsFailed ? ImageHostFailed : ImageHost;
    switch (folder->ListState()) {
    case lsNotListed:
        return selected ? ImageFolderNotListedSelected : ImageFolderNotListed;
    case lsListed:
        return selected ? ImageFolderListedSelected : ImageFolderListed;
    case lsListing:
        // A folder being listed with ListedNow set keeps the look of a listed one.
        if (!folder->ListedNow)
            return ImageFolderListing;
        return selected ? ImageFolderListedSelected : ImageFolderListed;
    case lsFailed:
        return ImageFolderFailed;
    default:
        return current;
    }
}

void TSiteExplorerForm::setNodeImages(QTreeWidgetItem *node)
{
    const TFileFolder *folder = NodeFolder(node);
    // Set before the early return below, because the failure text can change while the image stays
    // the same.
    node->setToolTip(0, folder && folder->ListState() == lsFailed ? ListingFailedText(folder) : QString());
    // -1 stands for a node that has no image yet.
    const int current = node->data(0, ImageRole).isValid() ? node->data(0, ImageRole).toInt() : -1;
    const int image = NodeImageIndex(NodeFolder(node), node == TreeView->currentItem(), current);
    if (image == current || image < 0 || image >= FTPExpTreeViewImageList.size())
        return;
    node->setData(0, ImageRole, image);
    node->setIcon(0, FTPExpTreeViewImageList[image]);
}

void TSiteExplorerForm::RepaintTree()
{
    for (QTreeWidgetItemIterator each(TreeView); *each; ++each)
        setNodeImages(*each);
    ShowListNote();
}

// Ignores the reason passed in: the text comes from folder's FailureReason, which must be set
// before this call.
void TSiteExplorerForm::ShowListingFailed(TFileFolder *folder, const QString &)
{
    StatusPanels[0]->setText(ListingFailedText(folder));
    ShowListNote();
}

QString TSiteExplorerForm::ListingFailedText(const TFileFolder *folder) const
{
    const QString cutShort = LanguageText(TLanguageSection::DownloadMessages, ShownReasonText::ListingCutShort);
    const QString why = folder->FailureReason.isEmpty() ? cutShort : folder->FailureReason;
    return FormatTemplate(other(ListingFailedTemplateID), folder->GetShownURL(), why);
}

void TSiteExplorerForm::TreeViewChange()
{
    if (rebuildingTree)
        return;
    TFileFolder *folder = NodeFolder(TreeView->currentItem());
    // With no node current, the list, address and title stay as they are.
    if (!folder)
        return;
    SelectFolder(folder, false);
    URLComboBox->setCurrentText(folder->GetShownURL());
    setWindowTitle(BaseCaption + QStringLiteral(" - [") + folder->MainHost()->ServerName() + u']');
}

// folder must not be null. force reaches only the queueing of the listing.
void TSiteExplorerForm::SelectFolder(TFileFolder *folder, bool force)
{
    ShowFolderInList(folder, false);
    TMainHost *host = folder->MainHost();
    host->EnqueueFolder(folder, force);
    // Read after EnqueueFolder, so that a job set by that call has its log shown at once; without
    // a job the log list is emptied.
    ShowLog(host->ListingJob ? host->ListingJob->Log() : nullptr, false);
    RepaintTree();
}
