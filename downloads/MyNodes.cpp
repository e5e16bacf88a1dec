/*
 * Holds the download categories as one flat list whose nodes are tied by ParentID; the order of
 * the list is the order of siblings in the tree. Lookups by id walk that list, and deleting,
 * moving and naming build on them. A download finds its category and folder by extension or by
 * address mask, with the default category as fallback. Most edits change memory only and leave
 * saving to the caller, while RebaseSaveFolders and SetCloudsEnabled can save by themselves. The
 * list owns its nodes, so a pointer to one lasts through reordering but not past its deletion.
 */
#include "downloads/MyNodes.h"

#include <algorithm>
#include <map>
#include <set>

#include <QFile>
#include <QRegularExpression>

#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "services/MainWindowServices.h"

namespace {

// Caps on the masks taken out of one extension list.
constexpr int maxPlainScanMasks = 502;
// Masks beyond this number in one list are neither returned by GetURLMasks nor tried against an
// address.
constexpr int maxURLMasks = 202;
// Limits the depth of GetTreeText as well as its indent: at two blanks a level from 0, the deepest
// level listed has 88.
constexpr int maxTreeIndent = 89;

struct ExtListParts
{
    QString plain;     // the list with the masks cut out, blanks around it
    QStringList masks; // each with its quotes and the blank before it
};

// A mask is a "'" after a blank running to the next "'" before a blank; the list counts as having a
// blank at each end.
ExtListParts splitExtList(const QString &extList, int maxMasks)
{
    // For "AVI 'x y' MP3" the mask is cut out as " 'x y'" and " AVI MP3 " remains. The blank
    // behind a mask is left in place, so the next word or mask still has one before it.
    ExtListParts parts{u' ' + extList + u' ', {}};
    for (int k = 0; k < maxMasks; ++k) {
        const qsizetype open = parts.plain.indexOf(QStringLiteral(" '"));
        if (open < 0)
            break;
        // The search starts behind the opening quote, so a mask may contain blanks. A quote that
        // is never closed ends the loop and stays in the plain part.
        const qsizetype close = parts.plain.indexOf(QStringLiteral("' "), open + 2);
        if (close < 0)
            break;
        parts.masks.append(parts.plain.mid(open, close + 1 - open));
        parts.plain.remove(open, close + 1 - open);
    }
    return parts;
}

// The added blanks make this a whole-word test: "MP" is not found in "MP3 MP4". Case counts, so
// callers bring both sides to lower case first.
bool containsWord(const QString &words, const QString &word)
{
    return (u' ' + words + u' ').contains(u' ' + word + u' ');
}

} // namespace

QString TMyNode::GetPlainExtensions() const
{
    return splitExtList(ExtList, maxPlainScanMasks).plain.trimmed();
}

QString TMyNode::GetURLMasks() const
{
    // Each mask still carries its leading blank, which is why joining with an empty string keeps
    // them apart.
    return splitExtList(ExtList, maxURLMasks).masks.join(QString()).trimmed();
}

// Appends a node at the end of the list, which makes it the last of its siblings. The returned
// pointer stays owned by the list; null means the id was taken.
TMyNode *TMyNodeList::AddNode(qint32 ID, qint32 ParentID, quint8 NodeType, const QString &Name,
                              const QString &SaveTo, const QString &ExtList, qint32 ImageIndex,
                              qint32 Expanded, std::unique_ptr<TNodeSheduleData> Schedule)
{
    // An ID of -1 asks for a new one. Ids in use are stepped over, and NextID ends one past the id
    // given, so a later call does not hand it out again.
    if (ID == -1) {
        while (FindNode(NextID))
            ++NextID;
        ID = NextID++;
    } else if (FindNode(ID)) {
        // Two nodes with one id would share every operation, deleting among them.
        return nullptr;
    }
    auto node = std::make_unique<TMyNode>();
    node->ID = ID;
    node->ParentID = ParentID;
    node->NodeType = NodeType;
    node->Name = Name;
    node->SaveTo = SaveTo;
    node->ExtList = ExtList;
    node->ImageIndex = ImageIndex;
    node->Expanded = Expanded;
    // A schedule for any other parent is discarded. A kept one starts with no last update, so the
    // file reader has to restore its stored stamp after this call.
    if (Schedule && ParentID == TReservedNodeID::AutoUpdateRoot) {
        node->Schedule = std::move(Schedule);
        node->Schedule->SLastUpdateTime = 0;
    }
    Items.push_back(std::move(node));
    return Items.back().get();
}

// The first entry is the given id itself, even if no such node exists. With 11 and 12 under 10 and
// 13 under 11, the result is 10, 11, 12, 13.
std::vector<qint32> TMyNodeList::subtreeOf(qint32 ID) const
{
    // Breadth first over the ids collected so far; each node is taken once, so even a broken tree ends.
    std::vector<qint32> ids{ID};
    std::set<qint32> seen{ID};
    // Counts by index because the vector grows inside the loop, which may invalidate iterators.
    for (size_t k = 0; k < ids.size(); ++k) {
        for (const auto &node : Items) {
            if (node->ParentID == ids[k] && seen.insert(node->ID).second)
                ids.push_back(node->ID);
        }
    }
    return ids;
}

// Removes the node together with everything below it. For the cloud root and cloud folders the id
// is also written to the file of deleted nodes, or the next load would add them again.
bool TMyNodeList::DeleteNode(qint32 ID)
{
    using namespace TReservedNodeID;
    const bool found = FindNode(ID) != nullptr;
    // The cloud root is remembered even when it is not in the list, which SetCloudsEnabled uses to
    // turn clouds off before any such node exists.
    if (ID == CloudsRoot || (found && ID >= FirstCloudFolder && ID <= LastCloudFolder))
        rememberDeletedNode(ID);
    if (!found)
        return false;
    // The ids are collected before anything is erased, since the walk needs the parent links of
    // nodes about to go.
    const std::vector<qint32> ids = subtreeOf(ID);
    std::erase_if(Items, [&ids](const std::unique_ptr<TMyNode> &node) {
        return std::find(ids.begin(), ids.end(), node->ID) != ids.end();
    });
    return true;
}

bool TMyNodeList::DeleteHistoryPeriodNodes()
{
    std::erase_if(Items, [](const std::unique_ptr<TMyNode> &node) {
        return node->ID >= TReservedNodeID::FirstHistoryPeriod;
    });
    return true;
}

// Changes the link without any check; CanMoveNode is the test for loops, fixed nodes and equal
// names, and belongs before this call. The position in the list stays the same.
bool TMyNodeList::SetParentID(qint32 ID, qint32 ParentID)
{
    TMyNode *node = FindNode(ID);
    if (!node)
        return false;
    node->ParentID = ParentID;
    return true;
}

// Steps through the children of one parent: start with -1, then pass the id last returned, until
// null comes back. An unknown AfterID also gives null.
TMyNode *TMyNodeList::NextChild(qint32 ParentID, qint32 AfterID) const
{
    qsizetype from = 0;
    if (AfterID != -1) {
        from = IndexOfNode(AfterID);
        if (from < 0)
            return nullptr;
        ++from;
    }
    for (size_t k = size_t(from); k < Items.size(); ++k) {
        if (Items[k]->ParentID == ParentID)
            return Items[k].get();
    }
    return nullptr;
}

// Must be asked before the node is deleted, because the answer depends on its position. It is the
// nearest sibling above, else the parent; for an unknown id it is the default category.
qint32 TMyNodeList::NodeToSelectAfterDelete(qint32 ID) const
{
    const int index = IndexOfNode(ID);
    if (index < 0)
        return TReservedNodeID::DefaultCategory;
    const qint32 parentID = Items[index]->ParentID;
    for (int k = index - 1; k >= 0; --k) {
        if (Items[k]->ParentID == parentID)
            return Items[k]->ID != 0 ? Items[k]->ID : parentID;
    }
    return parentID;
}

TMyNode *TMyNodeList::FindNode(qint32 ID) const
{
    const int index = IndexOfNode(ID);
    return index < 0 ? nullptr : Items[index].get();
}

// The first match is the only one as long as nodes enter through AddNode, which refuses an id
// already in use.
int TMyNodeList::IndexOfNode(qint32 ID) const
{
    for (size_t k = 0; k < Items.size(); ++k) {
        if (Items[k]->ID == ID)
            return int(k);
    }
    return -1;
}

bool TMyNodeList::CanMoveNode(qint32 ID, qint32 TargetID) const
{
    using TReservedNodeID::AutoUpdateRoot;
    const TMyNode *node = FindNode(ID);
    const TMyNode *target = FindNode(TargetID);
    // Type 0 marks nodes such as the reader's built-in ones, which neither move nor take in
    // others.
    if (!node || !target || node == target || node->NodeType == 0 || target->NodeType == 0)
        return false;
    // A move to the present parent would change nothing, and the auto-update root and its children
    // are fixed in place, also as targets.
    if (node->ParentID == TargetID || ID == AutoUpdateRoot || node->ParentID == AutoUpdateRoot ||
        TargetID == AutoUpdateRoot || target->ParentID == AutoUpdateRoot)
        return false;
    // The walk is bounded by the node count so that a broken chain cannot hold it.
    qint32 ancestor = target->ParentID;
    // Climbs from the target to the top; meeting the moved node on the way means the target lies
    // below it, and the move would close a loop.
    for (size_t steps = 0; ancestor >= 0 && steps <= Items.size(); ++steps) {
        if (ancestor == ID)
            return false;
        const TMyNode *up = FindNode(ancestor);
        if (!up)
            break;
        ancestor = up->ParentID;
    }
    return !SiblingNameExists(node->Name, ID, TargetID);
}

// Changes only the place in the list, not the parent. Nodes below the moved one stay where they
// are, since they are tied by id.
bool TMyNodeList::MoveNodeNextTo(qint32 ID, qint32 TargetID, bool Before)
{
    const int from = IndexOfNode(ID);
    if (from < 0 || IndexOfNode(TargetID) < 0)
        return false;
    std::unique_ptr<TMyNode> node = std::move(Items[from]);
    Items.erase(Items.begin() + from);
    // Looked up again because the erase shifts everything behind the moved node. Moving A after C
    // in A, B, C: C is now at 1, A goes in at 2, giving B, C, A.
    const int target = IndexOfNode(TargetID);
    Items.insert(Items.begin() + (Before ? target : target + 1), std::move(node));
    return true;
}

// Swaps places with the nearest sibling above, passing over nodes of other parents in between.
// With TestOnly it just tells whether there is such a sibling.
bool TMyNodeList::MoveNodeUp(qint32 ID, bool TestOnly)
{
    const int index = IndexOfNode(ID);
    if (index < 0)
        return false;
    for (int k = index - 1; k >= 0; --k) {
        if (Items[k]->ParentID == Items[index]->ParentID)
            return TestOnly || MoveNodeNextTo(ID, Items[k]->ID, true);
    }
    return false;
}

bool TMyNodeList::MoveNodeDown(qint32 ID, bool TestOnly)
{
    const int index = IndexOfNode(ID);
    if (index < 0)
        return false;
    for (size_t k = size_t(index) + 1; k < Items.size(); ++k) {
        if (Items[k]->ParentID == Items[index]->ParentID)
            return TestOnly || MoveNodeNextTo(ID, Items[k]->ID, false);
    }
    return false;
}

// Each id gets a blank on both sides, so 5 with a child 6 gives " 5  6 ", and a search for " 5 "
// cannot hit 15 or 50.
QString TMyNodeList::GetSubtreeIDs(qint32 ID) const
{
    // Depth first in list order; a node met twice (a broken tree) is not followed again.
    QString text;
    std::set<qint32> seen;
    std::function<void(qint32)> visit = [&](qint32 id) {
        if (!seen.insert(id).second)
            return;
        text += u' ' + QString::number(id) + u' ';
        for (const auto &node : Items) {
            if (node->ParentID == id)
                visit(node->ID);
        }
    };
    visit(ID);
    return text;
}

// A node does not count as its own descendant. The ancestor is compared before the stop at 0, so
// asking for ancestor 0 is true for a node at the top level. The step limit ends the walk on a
// closed chain.
bool TMyNodeList::IsDescendantOf(qint32 ID, qint32 AncestorID) const
{
    for (size_t steps = 0; steps <= Items.size(); ++steps) {
        const TMyNode *node = FindNode(ID);
        if (!node)
            return false;
        ID = node->ParentID;
        if (ID == AncestorID)
            return true;
        if (ID == 0)
            return false;
    }
    return false;
}

bool TMyNodeList::IsAutoUpdateNode(qint32 ID) const
{
    const TMyNode *node = FindNode(ID);
    return node && node->ParentID == TReservedNodeID::AutoUpdateRoot;
}

void TMyNodeList::ClearCounts()
{
    for (const auto &node : Items)
        node->ItemCount = 0;
}

// Accepts the extension with or without its dot and in any case. The first node in list order that
// holds it wins, so reordering categories can change the result.
qint32 TMyNodeList::FindNodeByExtension(const QString &Ext, QString &SaveTo) const
{
    const QString ext = (Ext.startsWith(u'.') ? Ext.mid(1) : Ext).toLower();
    // A name that ends in its dot has no extension: no category's list holds it, an empty list neither.
    for (const auto &node : Items) {
        if (!ext.isEmpty() && containsWord(node->GetPlainExtensions().toLower(), ext)) {
            SaveTo = node->SaveTo;
            return node->ID;
        }
    }
    const TMyNode *fallback = FindNode(TReservedNodeID::DefaultCategory);
    // If even the default category is missing, its id is still returned, with an empty folder.
    SaveTo = fallback ? fallback->SaveTo : QString();
    return TReservedNodeID::DefaultCategory;
}

qint32 TMyNodeList::FindNodeByURLMask(const QString &URL, QString &SaveTo) const
{
    for (const auto &node : Items) {
        // Each entry looks like " 'abc'", six characters; dropping two in front and one at the end
        // leaves abc. A pattern that does not compile is skipped and the search goes on.
        for (const QString &quoted : splitExtList(node->ExtList, maxURLMasks).masks) {
            // The masks were written for an engine whose "." also matches line breaks.
            const QRegularExpression mask(quoted.mid(2, quoted.size() - 3),
                                          QRegularExpression::DotMatchesEverythingOption);
            if (mask.isValid() && mask.match(URL).hasMatch()) {
                SaveTo = node->SaveTo;
                return node->ID;
            }
        }
    }
    const TMyNode *fallback = FindNode(TReservedNodeID::DefaultCategory);
    SaveTo = fallback ? fallback->SaveTo : QString();
    return TReservedNodeID::DefaultCategory;
}

// ExceptID leaves out the node being renamed or moved, which would otherwise clash with itself.
// Names are compared exactly, case included.
bool TMyNodeList::SiblingNameExists(const QString &Name, qint32 ExceptID, qint32 ParentID) const
{
    return std::any_of(Items.begin(), Items.end(), [&](const std::unique_ptr<TMyNode> &node) {
        return node->ID != ExceptID && node->ParentID == ParentID && node->Name == Name;
    });
}

// Returns -1 with both texts empty if no other category has any of the words.
qint32 TMyNodeList::FindExtensionOwner(const QString &ExtList, qint32 ExceptID, QString &OwnerName,
                                       QString &Ext) const
{
    OwnerName.clear();
    Ext.clear();
    qint32 owner = -1;
    const QStringList words = ExtList.trimmed().split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        for (const auto &node : Items) {
            if (node->ID != ExceptID && containsWord(node->GetPlainExtensions().toLower(), word.toLower())) {
                owner = node->ID;
                OwnerName = node->Name;
                Ext = word;
                // Leaves only the inner loop, so a later word that is also taken replaces the
                // result: with AVI and MP3 both owned elsewhere, "AVI MP3" reports MP3.
                break;
            }
        }
    }
    return owner;
}

// True means the node exists, not that the extension was in its list.
bool TMyNodeList::RemoveExtension(qint32 ID, const QString &Ext)
{
    TMyNode *node = FindNode(ID);
    if (!node)
        return false;
    QString list = u' ' + node->ExtList.toLower().trimmed() + u' ';
    const QString word = u' ' + Ext.toLower() + u' ';
    const qsizetype at = list.indexOf(word);
    // One blank stays in place of the word, so its neighbours do not run together: " avi mp3 flv "
    // without mp3 becomes " avi flv ".
    if (at >= 0)
        list.replace(at, word.size(), QStringLiteral(" "));
    node->ExtList = list.trimmed();
    return true;
}

bool TMyNodeList::RebaseSaveFolders(const QString &OldFolder, const QString &NewFolder)
{
    DefaultFolder = NewFolder;
    for (const auto &node : Items) {
        // The test for an empty old folder is needed because every string starts with an empty
        // one, and each path would get the new folder put in front. Otherwise only the prefix
        // changes: "/old/Video/" becomes "/new/Video/". Folders elsewhere stay.
        if (!OldFolder.isEmpty() && node->SaveTo.startsWith(OldFolder))
            node->SaveTo = NewFolder + node->SaveTo.mid(OldFolder.size());
    }
    return SaveToFile();
}

// Gives one line for each child: id, indent and name, with the image number after the id when not
// recursive. The reserved nodes left out take their subtrees with them, since only listed nodes
// are descended into.
QString TMyNodeList::GetTreeText(qint32 ParentID, int Indent, bool Recursive) const
{
    using namespace TReservedNodeID;
    Indent = std::min(Indent, maxTreeIndent);
    QString text;
    for (const auto &node : Items) {
        if (node->ParentID != ParentID || node->ID == DefaultCategory || node->ID == StatusRoot ||
            node->ID == Trash || node->ID == AutoUpdateRoot)
            continue;
        const QString indent(Indent, u' ');
        if (Recursive) {
            text += QString::number(node->ID) + u' ' + indent + node->Name + QStringLiteral("\r\n");
            // This limit also ends the recursion if the parent links form a loop.
            if (Indent + 2 <= maxTreeIndent)
                text += GetTreeText(node->ID, Indent + 2, true);
        } else {
            text += QString::number(node->ID) + u' ' + QString::number(node->ImageIndex) + u' ' + indent +
                    node->Name + QStringLiteral("\r\n");
        }
    }
    return text;
}

// Without a readable file nothing was deleted: clouds are on and there is nothing to reset.
// CanReset is true when the file exists but does not hold this id.
bool TMyNodeList::GetCloudsEnabled(bool &CanReset) const
{
    QFile file(deletedNodesFile());
    if (!file.open(QIODevice::ReadOnly)) {
        CanReset = false;
        return true;
    }
    const bool cloudsDeleted = file.readAll().contains("<ID>6</ID>");
    CanReset = !cloudsDeleted;
    return !cloudsDeleted;
}

// Turning clouds on removes the whole file of deleted nodes, so single cloud folders deleted
// earlier can return too, but only with the next load; NeedsReload says so.
bool TMyNodeList::SetCloudsEnabled(bool Enable, bool &NeedsReload)
{
    if (Enable) {
        NeedsReload = QFile::exists(deletedNodesFile());
        return !NeedsReload || QFile::remove(deletedNodesFile());
    }
    // If the root was in the list it is now gone with its folders, and the list is saved at once.
    // If it was not, only the deletion was recorded, and nothing is saved here.
    NeedsReload = !DeleteNode(TReservedNodeID::CloudsRoot);
    return NeedsReload || SaveToFile();
}

// Prefers the built-in everyday node or one with a daily schedule, whichever comes first. Failing
// both, it returns the last child of the auto-update root, or 0 if there is none.
qint32 TMyNodeList::FindDailyUpdateNode() const
{
    qint32 last = 0;
    for (const auto &node : Items) {
        if (node->ParentID != TReservedNodeID::AutoUpdateRoot)
            continue;
        if (node->ID == TReservedNodeID::EverydayUpdate || (node->Schedule && node->Schedule->SType == 1))
            return node->ID;
        last = node->ID;
    }
    return last;
}

void TMyNodeList::NameReservedNodes(const std::function<QString(int id)> &text,
                                    const std::array<QString, 8> &stateNames, const QString &portalSite)
{
    // A node named by a text id, or (text id 0) by the name of a download state.
    struct TReservedName
    {
        qint32 NodeID;
        int TextID;
        // An index into stateNames, used only with text id 0; it must stay below 8, the size of
        // that array.
        int State = 0;
    };
    static constexpr TReservedName names[] = {
        {1, 12090},      {2, 12091},      {3, 12092},      {4, 12100},      {5, 12101},
        {6, 12093},      {31, 0, 3},      {32, 0, 0},      {33, 12095},     {34, 0, 6},
        {35, 0, 2},      {36, 0, 4},      {37, 0, 7},      {70000, 12160},  {70001, 11072},
        {70002, 11074},  {70003, 11075},  {70004, 11215},  {70005, 11077},  {70006, 11290},
        {100000, 12110}, {100001, 12111}, {100002, 12112}, {100003, 12113}, {100004, 12114}};
    // The web-page nodes' addresses on the portal site.
    static const std::map<qint32, QString> pages = {{70000, QString()},
                                                    {70001, QStringLiteral("/programs/")},
                                                    {70002, QStringLiteral("/music/")},
                                                    {70003, QStringLiteral("/games/")},
                                                    {70004, QStringLiteral("/video/")},
                                                    {70005, QStringLiteral("/qksearch/")},
                                                    {70006, QStringLiteral("/news/")}};
    for (const std::unique_ptr<TMyNode> &node : Items) {
        const auto *name = std::ranges::find(names, node->ID, &TReservedName::NodeID);
        if (name != std::end(names))
            // Some names are menu captions as well; the tree shows them without the access letter.
            node->Name = name->TextID ? WithoutMnemonic(text(name->TextID)) : stateNames[size_t(name->State)];
        else if (node->ID == TReservedNodeID::EverydayUpdate &&
                 node->Name == QLatin1String("EverydayUpdateCategory"))
            node->Name = text(12102);
        // For web-page nodes SaveTo holds an address instead of a folder, and whatever was loaded
        // is overwritten: 70002 gets the portal site followed by "/music/".
        if (const auto page = pages.find(node->ID); page != pages.end())
            node->SaveTo = portalSite + page->second;
    }
}

// The categories a first start makes, with the texts of the other forms that name them.
constexpr std::pair<qint32, int> DefaultCategoryTexts[] = {{21, 30511}, {22, 30512}, {23, 30513}, {24, 30514}};

QHash<qint32, QString> TMyNodeList::DefaultCategoryNames(const std::function<QString(int id)> &text)
{
    QHash<qint32, QString> names;
    for (const auto &[nodeID, textID] : DefaultCategoryTexts)
        names.insert(nodeID, text(textID));
    return names;
}

// Categories the user has deleted are left out of the result.
QHash<qint32, QString> TMyNodeList::DefaultCategoryNamesNow() const
{
    QHash<qint32, QString> names;
    for (const auto &category : DefaultCategoryTexts)
        if (const TMyNode *node = FindNode(category.first))
            names.insert(category.first, node->Name);
    return names;
}

// Renames only categories that still bear their former name, so a name chosen by the user survives
// a change of language. It changes the list in memory and returns whether anything was renamed.
bool TMyNodeList::RenameDefaultCategories(const QHash<qint32, QString> &formerNames,
                                          QHash<qint32, QString> &names, bool foldersFollow)
{
    bool renamed = false;
    for (const auto &category : DefaultCategoryTexts) {
        TMyNode *node = FindNode(category.first);
        const QString name = names.value(category.first);
        if (!node || name.isEmpty() || name == node->Name || node->Name != formerNames.value(category.first))
            continue;
        // Two siblings of one name could be told apart nowhere: the user's category keeps it.
        if (SiblingNameExists(name, node->ID, node->ParentID)) {
            // The caller's table is corrected to the name that stayed, so afterwards it tells what
            // the category is really called.
            names[category.first] = node->Name;
            continue;
        }
        // Compared before the name changes, because the test needs the folder made from the old
        // name. A folder the user picked differs from it and stays.
        if (foldersFollow && node->SaveTo == FolderNamedAfter(node->Name))
            node->SaveTo = FolderNamedAfter(name);
        node->Name = name;
        renamed = true;
    }
    return renamed;
}

// Takes the root's present name, so it has an effect only after the root was renamed. Only nodes
// still using the initial folder follow; paths are changed, nothing is moved on disk.
bool TMyNodeList::NameAutoUpdateFolder()
{
    const TMyNode *root = FindNode(TReservedNodeID::AutoUpdateRoot);
    if (!root)
        return false;
    const QString given = FolderNamedAfter(QStringLiteral("Autoupdate"));
    const QString named = FolderNamedAfter(root->Name);
    bool moved = false;
    for (const std::unique_ptr<TMyNode> &node : Items) {
        const bool autoUpdated =
            node->ID == TReservedNodeID::AutoUpdateRoot || node->ParentID == TReservedNodeID::AutoUpdateRoot;
        if (autoUpdated && node->SaveTo == given && named != given) {
            node->SaveTo = named;
            moved = true;
        }
    }
    return moved;
}

// Other methods compare a stored SaveTo with this result to see whether the folder is still the
// derived one. A change to how it is built would make existing folders look like the user's
// choice.
QString TMyNodeList::FolderNamedAfter(const QString &name) const
{
    return NormalizeDir(NormalizeDir(DefaultFolder) + CleanFileName(name, false));
}

bool TMyNodeList::hasNodes(std::initializer_list<qint32> ids) const
{
    return std::all_of(ids.begin(), ids.end(), [this](qint32 id) { return FindNode(id) != nullptr; });
}

// Null covers a missing main window and a missing category list as well as an unknown id, so
// callers need just one check.
TMyNode *FindCategoryNode(qint32 nodeID)
{
    IMainWindowServices *window = AppContext().MainWindow;
    TMyNodeList *categories = window ? window->Categories() : nullptr;
    return categories ? categories->FindNode(nodeID) : nullptr;
}
