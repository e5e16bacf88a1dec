/*
 * Checks the tree of download categories: choosing a category for a new download, moving and
 * deleting nodes, and the lookups behind the category dialog. Nodes live in one list and refer to
 * their parent by ID, so the tests address them by number and read the order of siblings through
 * NextChild. All tests but the first build their own SmallTree. Several change it step by step,
 * and their later expectations rest on the earlier calls. Deleted cloud nodes are also noted in a
 * file beside the node list, which deletedNodes reads.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "downloads/MyNodes.h"
#include "support/TestFolders.h"

namespace {

// A small tree:  2 (1, 21 Programs (25 Tools), 23 Music, 24 Video, 5 (52 weekly, 53 daily), 6 (62)), 3, 4.
struct SmallTree
{
    // Must stay declared before list, whose initializer already asks it for the data folder;
    // members are initialized in the order of their declaration.
    TestFolders folders;
    TMyNodeList list{folders.dataDir() + QStringLiteral("nodelist.xml"), AppContext().ProgramDir,
                     QStringLiteral("/d/"), TNodeListEnvironment{{}, [] { return QStringList(); }}};

    SmallTree()
    {
        // Whatever the list starts with is dropped, so IDs and sibling order come from the calls
        // below alone.
        list.Items.clear();
        list.AddNode(2, 0, 1, QStringLiteral("All"), {}, {}, 0, 1);
        list.AddNode(1, 2, 0, QStringLiteral("Unsorted"), QStringLiteral("/d/u/"), {}, 34, 0);
        list.AddNode(21, 2, 2, QStringLiteral("Programs"), QStringLiteral("/d/p/"), QStringLiteral("EXE MSI"),
                     10, 0);
        list.AddNode(25, 21, 2, QStringLiteral("Tools"), QStringLiteral("/d/p/t/"), QStringLiteral("DEB"), 10,
                     0);
        list.AddNode(23, 2, 2, QStringLiteral("Music"), QStringLiteral("/d/m/"),
                     QStringLiteral("MP3 OGG 'music\\.example\\.' FLAC"), 12, 0);
        // The quoted words are regular expressions. '[a-z]{2,5}tube\.(com|ru)' finds youtube.com
        // with "you" as its first piece. '(' is not a valid expression, and the lookups must still
        // work with it in the list.
        list.AddNode(24, 2, 2, QStringLiteral("Video"), QStringLiteral("/d/v/"),
                     QStringLiteral("'[a-z]{2,5}tube\\.(com|ru)' AVI MP4 'a.b' '(' 'cl1p\\.'"), 13, 0);
        list.AddNode(5, 2, 1, QStringLiteral("Autoupdate"), QStringLiteral("/d/a/"), {}, 35, 0);
        // Weekly comes before daily on purpose of the order: a search that took the first child of
        // 5 would find 52 and not 53.
        list.AddNode(52, 5, 2, QStringLiteral("Weekly"), QStringLiteral("/d/a/"), {}, 36, 0, schedule(2));
        list.AddNode(53, 5, 2, QStringLiteral("Daily"), QStringLiteral("/d/a/"), {}, 36, 0, schedule(1));
        list.AddNode(6, 2, 2, QStringLiteral("Clouds"), QStringLiteral("/d/c/"), {}, 54, 0);
        list.AddNode(62, 6, 2, QStringLiteral("Drive"), QStringLiteral("/g/"), {}, 56, 0);
        list.AddNode(3, 0, 0, QStringLiteral("Status"), {}, {}, 1, 1);
        list.AddNode(4, 0, 0, QStringLiteral("Trash"), {}, {}, 9, 0);
    }
    // Makes schedule data that AddNode takes over. The update time is not zero, so a test can see
    // that AddNode clears it.
    static std::unique_ptr<TNodeSheduleData> schedule(quint8 type)
    {
        auto data = std::make_unique<TNodeSheduleData>();
        data->SType = type;
        data->SLastUpdateTime = 44000;
        return data;
    }
    QByteArray deletedNodes() const
    {
        QFile file(list.FileName + QStringLiteral(".delnodes"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Passing -1 asks for the first child, and passing the last ID found asks for the one after
    // it; null ends the loop.
    std::vector<qint32> childrenOf(qint32 parent) const
    {
        std::vector<qint32> ids;
        for (TMyNode *n = list.NextChild(parent, -1); n; n = list.NextChild(parent, n->ID))
            ids.push_back(n->ID);
        return ids;
    }
};

} // namespace

TEST(MyNodes, ExtensionWordsAndMasksAreSeparated)
{
    struct Case
    {
        const char *list, *plain, *masks;
    };
    // A mask keeps its quotes, and a space between them belongs to it. An apostrophe inside a word
    // opens no mask, and a quote that is never closed leaves the text as plain words.
    const Case cases[] = {
        {"MP4 AVI 'video\\.' FLV", "MP4 AVI FLV", "'video\\.'"},
        {"'start' MKV 'end'", "MKV", "'start' 'end'"},
        {"'a b' X", "X", "'a b'"},
        {"it's fine", "it's fine", ""},
        {"'open X", "'open X", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        TMyNode node;
        node.ExtList = QString::fromUtf8(c.list);
        EXPECT_EQ(node.GetPlainExtensions(), QString::fromUtf8(c.plain));
        EXPECT_EQ(node.GetURLMasks(), QString::fromUtf8(c.masks));
    }
}

TEST(MyNodes, NewDownloadsFindTheirCategory)
{
    SmallTree t;
    struct Case
    {
        const char *input;
        bool byURL;
        qint32 id;
        const char *saveTo;
    };
    // Extensions match whole words, without regard to case or a leading dot. When nothing matches,
    // both lookups fall back to node 1 and its folder.
    const Case cases[] = {
        {".Mp3", false, 23, "/d/m/"},
        {"flac", false, 23, "/d/m/"},
        {"deb", false, 25, "/d/p/t/"},
        {"music", false, 1, "/d/u/"}, // a word inside a mask is no extension
        {"", false, 1, "/d/u/"},      // no extension names no category
        {"http://www.youtube.com/watch?v=1", true, 24, "/d/v/"},
        {"http://x/a\nb", true, 24, "/d/v/"}, // "." also matches a line break
        {"http://music.example.org/1.mp3", true, 23, "/d/m/"},
        {"http://CL1P.net/", true, 1, "/d/u/"}, // masks are case-sensitive
        {"http://other.org/", true, 1, "/d/u/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // A value that is no folder shows that the lookup writes saveTo in the fallback case too.
        QString saveTo = QStringLiteral("unchanged");
        const QString input = QString::fromUtf8(c.input);
        const qint32 id =
            c.byURL ? t.list.FindNodeByURLMask(input, saveTo) : t.list.FindNodeByExtension(input, saveTo);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(saveTo, QString::fromUtf8(c.saveTo));
    }
}

TEST(MyNodes, CanMoveNodeGuardsTheTree)
{
    SmallTree t;
    // A second node named Tools, under Music, so that moving it to Programs meets the name of node
    // 25.
    t.list.AddNode(26, 23, 2, QStringLiteral("Tools"), QStringLiteral("/x/"), {}, 0, 0);
    struct Case
    {
        qint32 id, target;
        bool allowed;
    };
    // The second number is the node that would become the parent. 25 may go up to 2, but 21 may
    // not go under 25, because that would cut the two off from the rest of the tree. 999 is not in
    // the tree.
    const Case cases[] = {
        {23, 21, true},  {25, 2, true},    {25, 21, false}, // already its parent
        {21, 25, false},                                    // into its own subtree
        {26, 21, false},                                    // a sibling there has the same name
        {52, 21, false}, {21, 5, false},   {21, 52, false}, // nothing moves into or out of node 5
        {5, 23, false},  {1, 21, false},   {21, 3, false},  // built-in nodes stay
        {21, 21, false}, {21, 999, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " onto " << c.target);
        EXPECT_EQ(t.list.CanMoveNode(c.id, c.target), c.allowed);
    }
}

TEST(MyNodes, MovingChangesOnlyTheOrderAmongSiblings)
{
    SmallTree t;
    EXPECT_FALSE(t.list.MoveNodeUp(1, false)); // first child
    EXPECT_EQ(t.childrenOf(2), (std::vector<qint32>{1, 21, 23, 24, 5, 6}));
    // With true the call only tells whether the move is possible; the order is the same
    // afterwards.
    EXPECT_TRUE(t.list.MoveNodeUp(23, true));
    EXPECT_EQ(t.childrenOf(2), (std::vector<qint32>{1, 21, 23, 24, 5, 6}));
    EXPECT_TRUE(t.list.MoveNodeUp(23, false));
    EXPECT_EQ(t.childrenOf(2), (std::vector<qint32>{1, 23, 21, 24, 5, 6}));
    EXPECT_TRUE(t.list.MoveNodeDown(1, false));
    EXPECT_FALSE(t.list.MoveNodeDown(6, false));
    // Node 1 has just moved behind 23, and 6 is placed directly before it, which gives 23, 6, 1.
    EXPECT_TRUE(t.list.MoveNodeNextTo(6, 1, true));
    EXPECT_EQ(t.childrenOf(2), (std::vector<qint32>{23, 6, 1, 21, 24, 5}));
    EXPECT_EQ(t.childrenOf(21), (std::vector<qint32>{25}));
    EXPECT_TRUE(t.list.SetParentID(25, 2));
    EXPECT_EQ(t.childrenOf(21), std::vector<qint32>{});
    EXPECT_FALSE(t.list.SetParentID(999, 2));
    // The previous sibling is selected next; a first child such as 23 has none, so its parent is.
    EXPECT_EQ(t.list.NodeToSelectAfterDelete(6), 23);
    EXPECT_EQ(t.list.NodeToSelectAfterDelete(23), 2);
}

TEST(MyNodes, DeletingTakesTheSubtreeAndRemembersCloudNodes)
{
    SmallTree t;
    // Each ID has a space on both sides, hence the double spaces. A search for " 5 " therefore
    // cannot hit 52 or 53.
    EXPECT_EQ(t.list.GetSubtreeIDs(5), QStringLiteral(" 5  52  53 "));
    EXPECT_TRUE(t.list.DeleteNode(21));
    EXPECT_EQ(t.list.FindNode(25), nullptr);
    // Programs and Tools are no cloud nodes, so deleting them leaves no note.
    EXPECT_EQ(t.deletedNodes(), QByteArray("<none>"));

    // Starts as true so that the false expected next must come from the call. A reset is offered
    // only once a cloud node has been deleted.
    bool canReset = true;
    EXPECT_TRUE(t.list.GetCloudsEnabled(canReset));
    EXPECT_FALSE(canReset);
    EXPECT_TRUE(t.list.DeleteNode(62));
    // The node is already gone, so the call fails and adds no second line to the file.
    EXPECT_FALSE(t.list.DeleteNode(62));
    EXPECT_EQ(t.deletedNodes(), QByteArray("<ID>62</ID>\r\n"));
    EXPECT_TRUE(t.list.GetCloudsEnabled(canReset));
    EXPECT_TRUE(canReset);

    bool needsReload = false;
    // Switching clouds off deletes node 6, which adds its ID to the notes behind 62.
    EXPECT_TRUE(t.list.SetCloudsEnabled(false, needsReload));
    EXPECT_FALSE(needsReload);
    EXPECT_EQ(t.list.FindNode(6), nullptr);
    EXPECT_EQ(t.deletedNodes(), QByteArray("<ID>62</ID>\r\n<ID>6</ID>\r\n"));
    EXPECT_TRUE(QFile::exists(t.list.FileName)); // saved by itself
    EXPECT_FALSE(t.list.GetCloudsEnabled(canReset));
    EXPECT_TRUE(t.list.SetCloudsEnabled(false, needsReload));
    EXPECT_TRUE(needsReload); // nothing to delete any more

    EXPECT_TRUE(t.list.SetCloudsEnabled(true, needsReload));
    EXPECT_TRUE(needsReload);
    // Switching clouds on removes the notes of deleted nodes, and the caller is told to reload.
    EXPECT_EQ(t.deletedNodes(), QByteArray("<none>"));

    // The parent 100000 is not in this tree, and the month hangs below the year; both are added
    // only to be deleted.
    t.list.AddNode(100100, 100000, 0, QStringLiteral("2024"), {}, {}, 31, 0);
    t.list.AddNode(100101, 100100, 0, QStringLiteral("May"), {}, {}, 31, 0);
    EXPECT_TRUE(t.list.DeleteHistoryPeriodNodes());
    EXPECT_EQ(t.list.FindNode(100101), nullptr);
}

TEST(MyNodes, CategoryDialogHelpers)
{
    SmallTree t;
    QString owner, ext;
    // The order of the nodes decides, not that of the words: avi is named first, but Music stands
    // before Video in the list.
    EXPECT_EQ(t.list.FindExtensionOwner(QStringLiteral(" avi  mp3 "), 0, owner, ext), 23);
    EXPECT_EQ(owner, QStringLiteral("Music"));
    EXPECT_EQ(ext, QStringLiteral("mp3"));
    // The second argument is a node to leave out, so Music's own MP3 is passed over and AVI leads
    // to Video.
    EXPECT_EQ(t.list.FindExtensionOwner(QStringLiteral("MP3 AVI"), 23, owner, ext), 24);
    // Part of an extension is no match, and ext is emptied rather than left with the last hit.
    EXPECT_EQ(t.list.FindExtensionOwner(QStringLiteral("MP"), 0, owner, ext), -1);
    EXPECT_EQ(ext, QString());

    EXPECT_TRUE(t.list.RemoveExtension(23, QStringLiteral("OGG")));
    // The remaining words come back in lower case, and the mask keeps its place among them.
    EXPECT_EQ(t.list.FindNode(23)->ExtList, QStringLiteral("mp3 'music\\.example\\.' flac"));
    EXPECT_TRUE(t.list.RemoveExtension(23, QStringLiteral("flac")));
    EXPECT_EQ(t.list.FindNode(23)->ExtList, QStringLiteral("mp3 'music\\.example\\.'"));
    EXPECT_FALSE(t.list.RemoveExtension(999, QStringLiteral("x")));

    EXPECT_TRUE(t.list.SiblingNameExists(QStringLiteral("Music"), 0, 2));
    EXPECT_FALSE(t.list.SiblingNameExists(QStringLiteral("music"), 0, 2));
    // Node 23 is left out of the comparison, so a category does not clash with its own name.
    EXPECT_FALSE(t.list.SiblingNameExists(QStringLiteral("Music"), 23, 2));
    EXPECT_TRUE(t.list.IsAutoUpdateNode(52));
    EXPECT_FALSE(t.list.IsAutoUpdateNode(5));
    EXPECT_TRUE(t.list.IsDescendantOf(25, 2));
    EXPECT_FALSE(t.list.IsDescendantOf(2, 25));
}

TEST(MyNodes, TreeTextListsCategoriesByLevel)
{
    SmallTree t;
    // Each level adds two spaces before the name. Nodes 1 and 5 are not listed, and 52 and 53 are
    // missing along with their parent.
    EXPECT_EQ(t.list.GetTreeText(2, 0, true),
              QStringLiteral("21 Programs\r\n25   Tools\r\n23 Music\r\n24 Video\r\n"
                             "6 Clouds\r\n62   Drive\r\n"));
    EXPECT_EQ(t.list.GetTreeText(0, 1, false), QStringLiteral("2 0  All\r\n"));
}

TEST(MyNodes, DailyUpdateNodePrefersTheDailySchedule)
{
    SmallTree t;
    EXPECT_EQ(t.list.FindDailyUpdateNode(), 53);
    EXPECT_EQ(t.list.FindNode(53)->Schedule->SLastUpdateTime, 0); // a new node starts without one
    // Without the daily node the weekly one is taken, and 0 means that node 5 has no child left.
    // At the end a child without any schedule is accepted too.
    t.list.DeleteNode(53);
    EXPECT_EQ(t.list.FindDailyUpdateNode(), 52);
    t.list.DeleteNode(52);
    EXPECT_EQ(t.list.FindDailyUpdateNode(), 0);
    TMyNode *plain =
        t.list.AddNode(54, 5, 2, QStringLiteral("No schedule"), QStringLiteral("/d/a/"), {}, 36, 0);
    EXPECT_EQ(plain->Schedule, nullptr);
    EXPECT_EQ(t.list.FindDailyUpdateNode(), 54);
}

TEST(MyNodes, RebaseMovesFoldersAndSaves)
{
    SmallTree t;
    EXPECT_TRUE(t.list.RebaseSaveFolders(QStringLiteral("/d/"), QStringLiteral("/new/")));
    EXPECT_EQ(t.list.DefaultFolder, QStringLiteral("/new/"));
    EXPECT_EQ(t.list.FindNode(25)->SaveTo, QStringLiteral("/new/p/t/"));
    // Only folders below the old default are moved, so /g/ stays while /d/p/t/ becomes /new/p/t/.
    EXPECT_EQ(t.list.FindNode(62)->SaveTo, QStringLiteral("/g/"));
    EXPECT_TRUE(QFile::exists(t.list.FileName));
}
