#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/DateTimeValue.h"

// Ids the program gives a meaning of their own.
namespace TReservedNodeID {
constexpr qint32 DefaultCategory = 1;
constexpr qint32 CategoriesRoot = 2;
constexpr qint32 StatusRoot = 3;
constexpr qint32 Trash = 4;
constexpr qint32 AutoUpdateRoot = 5;
constexpr qint32 CloudsRoot = 6;
constexpr qint32 Downloading = 31;
constexpr qint32 Paused = 32;
constexpr qint32 Scheduled = 33;
constexpr qint32 WaitingInQueue = 34;
constexpr qint32 Completed = 35;
constexpr qint32 WithErrors = 36;
constexpr qint32 Seeding = 37;
constexpr qint32 EverydayUpdate = 51;
constexpr qint32 FirstCloudFolder = 61;
constexpr qint32 LastCloudFolder = 69;
constexpr qint32 FirstUserCategory = 1000; // the user's own categories take ids from here up to PortalRoot
constexpr qint32 PortalRoot = 70000;
constexpr qint32 History = 100000;
constexpr qint32 FirstHistoryPeriod = 100100; // year and month nodes made at run time
} // namespace TReservedNodeID

enum class TNodeType : quint8
{
    BuiltIn = 0,
    BuiltInContainer = 1,
    UserCategory = 2,
};

// The schedule of an automatically updated category (a child of node 5).
struct TNodeSheduleData
{
    quint8 SActive = 1;
    quint8 SType = 1;       // 0 always (every SPeriod minutes), 1 daily at STime, 2 on SDaysOfWeek
    quint8 SActionType = 1; // 0 by time, 1 at program start, 2 when downloads start, 3 when online
    TDateTime STime = 0;    // time of day
    qint32 SPeriod = 0;     // minutes
    QString SDaysOfWeek = QStringLiteral("1234567"); // "1" Sunday to "7"
    TDateTime SLastUpdateTime = 0;
};

// One node of the category tree.
class TMyNode
{
public:
    // The extension words of ExtList, and its quoted URL masks (quotes kept), each blank-separated.
    QString GetPlainExtensions() const;
    QString GetURLMasks() const;

    qint32 ID = 0;
    qint32 ParentID = 0;
    quint8 NodeType = 2; // TNodeType; above 10 the file cannot be saved
    QString Name;
    QString SaveTo; // ends with "/"; empty for nodes that are no download categories
    QString ExtList;
    qint32 ImageIndex = 0;
    qint32 Expanded = 0;
    qint32 ItemCount = 0; // counted by the main window, not stored
    std::unique_ptr<TNodeSheduleData> Schedule;
    qint32 SelectedIndex = -1; // not stored
    qint32 TopIndex = -1;      // not stored
};

// Detected cloud-storage folders, one tag string (CLID, CLNAME, CLICONINDEX, CLFOLDER) each.
using TCloudFolderLister = std::function<QStringList()>;

// What loading the category file takes from the options and the system.
struct TNodeListEnvironment
{
    QString LanguageName;            // the option "Language": its file's CHARSET decides some names
    TCloudFolderLister CloudFolders; // empty = the system's detection
};

// The category tree as one flat list in display order, read from and written to the category file.
class TMyNodeList
{
public:
    // Loads fileName; repairs it from its backup or from templateFolder + "nodelist.xml" when built-in
    // nodes are missing. An empty defaultFolder stands for the user's download folder.
    TMyNodeList(const QString &fileName, const QString &templateFolder, const QString &defaultFolder,
                TNodeListEnvironment environment = {});

    // ID -1 takes the first free id from NextID on; any other id already in the list is refused (nullptr).
    // A schedule is kept only under node 5 (its last update time is not copied).
    TMyNode *AddNode(qint32 ID, qint32 ParentID, quint8 NodeType, const QString &Name, const QString &SaveTo,
                     const QString &ExtList, qint32 ImageIndex, qint32 Expanded,
                     std::unique_ptr<TNodeSheduleData> Schedule = {});
    // Removes the node with its descendants; deleted cloud nodes are remembered in the ".delnodes" file.
    bool DeleteNode(qint32 ID);
    bool DeleteHistoryPeriodNodes();
    bool SetParentID(qint32 ID, qint32 ParentID);
    // The first child (afterID -1) or the child after afterID, in list order; nullptr at the end.
    TMyNode *NextChild(qint32 ParentID, qint32 AfterID) const;
    qint32 NodeToSelectAfterDelete(qint32 ID) const;
    TMyNode *FindNode(qint32 ID) const;
    int IndexOfNode(qint32 ID) const;
    bool CanMoveNode(qint32 ID, qint32 TargetID) const;
    bool MoveNodeNextTo(qint32 ID, qint32 TargetID, bool Before);
    bool MoveNodeUp(qint32 ID, bool TestOnly);
    bool MoveNodeDown(qint32 ID, bool TestOnly);
    // " id " of the node and of every descendant, depth first in list order.
    QString GetSubtreeIDs(qint32 ID) const;
    bool IsDescendantOf(qint32 ID, qint32 AncestorID) const;
    bool IsAutoUpdateNode(qint32 ID) const;
    void ClearCounts();
    // The category a new download falls into, node 1 when none matches; saveTo gets its folder.
    qint32 FindNodeByExtension(const QString &Ext, QString &SaveTo) const;
    qint32 FindNodeByURLMask(const QString &URL, QString &SaveTo) const;
    bool SiblingNameExists(const QString &Name, qint32 ExceptID, qint32 ParentID) const;
    // The node (other than exceptID) that already lists a word of extList; the last such word counts.
    qint32 FindExtensionOwner(const QString &ExtList, qint32 ExceptID, QString &OwnerName,
                              QString &Ext) const;
    bool RemoveExtension(qint32 ID, const QString &Ext);
    // Moves the save folders below oldFolder to newFolder and saves the list.
    bool RebaseSaveFolders(const QString &OldFolder, const QString &NewFolder);
    QString GetTreeText(qint32 ParentID, int Indent, bool Recursive) const;
    bool GetCloudsEnabled(bool &CanReset) const;
    // Returns false when a file could not be written.
    bool SetCloudsEnabled(bool Enable, bool &NeedsReload);
    qint32 FindDailyUpdateNode() const;
    // Names the reserved nodes in the current language (text gives a text by its id, stateNames the
    // names of the download states) and gives the web-page nodes their addresses on portalSite. Node 51
    // keeps a name its user gave it.
    void NameReservedNodes(const std::function<QString(int id)> &text,
                           const std::array<QString, 8> &stateNames, const QString &portalSite);
    // The default categories' names by node id, as text names them (text gives a text of the other forms
    // by its id).
    static QHash<qint32, QString> DefaultCategoryNames(const std::function<QString(int id)> &text);
    // The default categories' names now, by node id.
    QHash<qint32, QString> DefaultCategoryNamesNow() const;
    // Gives each default category its name in names where it still has its name in formerNames: a name the
    // user chose stays. One whose new name a sibling holds keeps its name, in names too, so that a later switch
    // still renames it. With foldersFollow a folder still named after the former name takes the new one.
    // True when a name changed.
    bool RenameDefaultCategories(const QHash<qint32, QString> &formerNames, QHash<qint32, QString> &names,
                                 bool foldersFollow);
    // The automatically updated categories still in the folder the category file gave them take the folder
    // named after their root's name, as a first start's default categories do. True when one moved.
    bool NameAutoUpdateFolder();
    // A category folder named after name in the default folder.
    QString FolderNamedAfter(const QString &name) const;

    // Replaces the nodes by those of fileName, bringing older files up to date; a missing file changes
    // nothing.
    void LoadFromFile(const QString &fileName);
    // fileName empty = the own file, "reserve" = its backup. Writes nothing while a node is invalid;
    // false with the reason when nothing was written.
    bool SaveToFile(const QString &fileName = QString(), QString *reason = nullptr) const;

    QString DefaultFolder;
    std::vector<std::unique_ptr<TMyNode>> Items;
    qint32 NextID = 1;
    QString FileName;

private:
    class FileReader;

    QString deletedNodesFile() const { return FileName + QStringLiteral(".delnodes"); }
    bool rememberDeletedNode(qint32 ID) const;
    std::vector<qint32> subtreeOf(qint32 ID) const;
    bool hasNodes(std::initializer_list<qint32> ids) const;
    qint32 repairedNextID(std::optional<qint32> stored) const;
    void repairParentLoops();

    TNodeListEnvironment environment;
};

// The category with that id in the main window's tree; nullptr without a main window or such a node.
TMyNode *FindCategoryNode(qint32 nodeID);
