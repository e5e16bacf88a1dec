// The remote tree's nodes: merging listings, the URLs they give, their order and the open-all command.
#include <gtest/gtest.h>

#include "ExplorerFakes.h"
#include "foundation/URL.h"
#include "support/FakeClock.h"
#include "support/FileFolderContract.h"
#include "transfer/FTPListing.h"

INSTANTIATE_TYPED_TEST_SUITE_P(TFileFolder, FileFolderContract, ExplorerTree);

namespace {

TFileFolderEntry entryIn(const QString &folderPath, const QString &name, int kind, qint64 size = 0,
                         TDateTime date = 0)
{
    return {name, folderPath + name + (kind == fkFile ? "" : "/"), date, size, kind};
}

QStringList childNames(const TFileFolder *folder)
{
    QStringList names;
    for (int i = 0; i < folder->ChildCount(); ++i)
        names.append(folder->Child(i)->Name());
    return names;
}

void list(TFileFolder *folder, const QList<TFileFolderEntry> &entries)
{
    folder->BeginMerge();
    for (const TFileFolderEntry &entry : entries)
        folder->MergeChild(entry);
    folder->EndMerge();
}

class FileFolderNodes : public ::testing::Test
{
protected:
    FakeClock clock{46000.25};
    ExplorerTree tree{QStringLiteral("ftp"), QStringLiteral("files.test"), 21, QString(), QString()};
    TFileFolder *root = tree.Root();
};

TEST_F(FileFolderNodes, AReListingKeepsAnExpandedListedSubtreeAndMarksTheChildrenUnsorted)
{
    list(root, {entryIn("/", "sub", fkFolder), entryIn("/", "gone", fkFolder), entryIn("/", "a.txt", fkFile, 1)});
    TFileFolder *sub = root->FindChild("sub");
    TFileFolder *gone = root->FindChild("gone");
    list(sub, {entryIn("/sub/", "inner", fkFolder)});
    sub->SetListState(lsListed);
    sub->Expanded = true;
    sub->IconIndex = 4;
    list(gone, {entryIn("/gone/", "deep", fkFolder)});
    // A swept folder that waits in the host's queue leaves it.
    tree.host.Queue.append(gone->FindChild("deep"));
    root->Sort(1);
    ASSERT_EQ(root->AppliedSort, 1);

    list(root, {entryIn("/", "a.txt", fkFile, 2), entryIn("/", "sub", fkFolder)});
    EXPECT_EQ(childNames(root), QStringList({"a.txt", "sub"}));
    EXPECT_EQ(root->FindChild("sub"), sub);
    EXPECT_TRUE(sub->Expanded);
    EXPECT_EQ(sub->IconIndex, 4);
    EXPECT_EQ(sub->ListState(), lsListed);
    EXPECT_EQ(childNames(sub), QStringList({"inner"}));
    EXPECT_EQ(root->AppliedSort, 999);
    EXPECT_TRUE(tree.host.Queue.isEmpty());
}

TEST_F(FileFolderNodes, AReListingOfManyEntriesInAnotherOrderKeepsEachNodeAndTakesTheNewOrder)
{
    QList<TFileFolderEntry> entries;
    for (int k = 0; k < 2000; ++k)
        entries.append(entryIn("/", QStringLiteral("f%1.bin").arg(k), fkFile, k));
    list(root, entries);
    QList<TFileFolder *> nodes;
    for (int i = 0; i < root->ChildCount(); ++i)
        nodes.append(root->Child(i));

    QList<TFileFolderEntry> reversed(entries.rbegin(), entries.rend());
    reversed.removeAt(500); // f1499.bin vanished
    reversed.append(entryIn("/", "..", fkParentLink));
    list(root, reversed);
    ASSERT_EQ(root->ChildCount(), 2000);
    EXPECT_EQ(root->Child(0)->Kind(), fkParentLink);
    EXPECT_EQ(root->Child(1), nodes[1999]);
    EXPECT_EQ(root->Child(1999), nodes[0]);
    EXPECT_EQ(root->FindChild("f1499.bin"), nullptr);
}

TEST_F(FileFolderNodes, NamesThatWouldNameAnotherFolderAreDroppedFromAListing)
{
    const QString listing = QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Jan 15 10:30 .\r\n"
                                           "drwxr-xr-x 2 ftp ftp 4096 Jan 15 10:30 ..\r\n"
                                           "-rw-r--r-- 1 ftp ftp   10 Jan 15 10:30 ..\r\n"
                                           "-rw-r--r-- 1 ftp ftp   10 Jan 15 10:30 a/b\r\n"
                                           "-rw-r--r-- 1 ftp ftp   10 Jan 15 10:30 ok.txt\r\n");
    TFileFolder *pub = tree.host.FindOrAddPath("/pub/");
    int nameColumn = 0;
    TFTPListing::MergeInto(pub, listing, clock.Now(), nameColumn);
    EXPECT_EQ(childNames(pub), QStringList({"..", "ok.txt"}));
    EXPECT_EQ(pub->Child(0)->Kind(), fkParentLink);

    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("x/y"),
                                QStringLiteral("nul") + QChar(0)})
        EXPECT_EQ(pub->MergeChild(TFileFolderEntry{name, "/pub/" + name, 0, 0, fkFolder}), nullptr) << name.toStdString();
    EXPECT_EQ(pub->ChildCount(), 2);
}

TEST_F(FileFolderNodes, URLsCarryAnEscapedLoginAndParseBackToTheNodesPath)
{
    EXPECT_EQ(root->GetURL(), "ftp://files.test/");

    ExplorerTree login(QStringLiteral("ftp"), QStringLiteral("127.0.0.1"), 2121, QStringLiteral("a@b"),
                       QStringLiteral("p:w/x"));
    TFileFolder *folder = login.host.FindOrAddPath("/pub/");
    const TURL parsed(folder->GetURL());
    ASSERT_TRUE(parsed.Valid) << folder->GetURL().toStdString();
    EXPECT_EQ(parsed.Host, "127.0.0.1");
    EXPECT_EQ(parsed.Port, 2121);
    EXPECT_EQ(parsed.User, "a@b");
    EXPECT_EQ(parsed.Password, "p:w/x");
    EXPECT_EQ(parsed.Document, "/pub");
    EXPECT_EQ(folder->GetShownURL(), "ftp://a%40b@127.0.0.1:2121/pub");

    for (const QString &name : QStringList{"a#b.txt", "50%.txt", "what?.txt", "a b.txt", "tab\there.txt"}) {
        login.host.FindOrAddPath("/pub/" + name);
        TFileFolder *file = folder->FindChild(name);
        ASSERT_TRUE(file) << name.toStdString();
        EXPECT_EQ(TURL(file->GetURL()).Document, "/pub/" + name) << file->GetURL().toStdString();
        EXPECT_FALSE(file->GetShownURL().contains("p%3Aw")) << file->GetShownURL().toStdString();
    }
}

TEST_F(FileFolderNodes, SortKeysOrderTheChildrenWithTheParentLinkFirstInBothDirections)
{
    const TDateTime day = 45000;
    list(root, {entryIn("/", "b.zip", fkFile, 300, day + 2), entryIn("/", "A.txt", fkFile, 100, day + 1),
                entryIn("/", "c.txt", fkFile, 300, day + 3), entryIn("/", "..", fkParentLink),
                entryIn("/", "d", fkFile, 50, day)});
    const struct
    {
        int key;
        QStringList order;
    } cases[] = {
        {1, {"..", "A.txt", "b.zip", "c.txt", "d"}},
        {-1, {"..", "d", "c.txt", "b.zip", "A.txt"}},
        {2, {"..", "d", "A.txt", "c.txt", "b.zip"}},
        {3, {"..", "d", "A.txt", "b.zip", "c.txt"}},
        {-3, {"..", "c.txt", "b.zip", "A.txt", "d"}},
        {4, {"..", "d", "A.txt", "b.zip", "c.txt"}},
        {-4, {"..", "c.txt", "b.zip", "A.txt", "d"}},
        {5, {"..", "A.txt", "b.zip", "c.txt", "d"}},
    };
    for (const auto &c : cases) {
        root->Sort(c.key);
        EXPECT_EQ(childNames(root), c.order) << c.key;
        EXPECT_EQ(root->AppliedSort, c.key);
    }
}

TEST_F(FileFolderNodes, DatesWithinTheToleranceCompareEqual)
{
    list(root, {entryIn("/", "a", fkFile, 0, 45000.0), entryIn("/", "b", fkFile, 0, 45000.0 + 0.4 / 86400),
                entryIn("/", "c", fkFile, 0, 45000.0 + 0.5 / 86400)});
    root->Sort(4);
    TFileFolder *a = root->FindChild("a");
    EXPECT_EQ(root->CompareChildren(a, root->FindChild("b")), 0);
    EXPECT_EQ(root->CompareChildren(a, root->FindChild("c")), -1);
    root->Sort(-4);
    EXPECT_EQ(root->CompareChildren(a, root->FindChild("c")), 1);
}

TEST_F(FileFolderNodes, NeedsListingFollowsTheStateAndTheChildFolders)
{
    TFileFolder *pub = tree.host.FindOrAddPath("/pub/");
    EXPECT_TRUE(pub->NeedsListing());
    list(pub, {entryIn("/pub/", "x", fkFolder), entryIn("/pub/", "y", fkFolder), entryIn("/pub/", "f.txt", fkFile)});
    pub->SetListState(lsListed);
    pub->FindChild("x")->SetListState(lsListed);
    pub->FindChild("y")->SetListState(lsFailed);
    EXPECT_FALSE(pub->NeedsListing());
    pub->FindChild("y")->SetListState(lsNotListed);
    EXPECT_TRUE(pub->NeedsListing());
    pub->OpenAllRequested = true;
    EXPECT_FALSE(pub->NeedsListing());
    EXPECT_FALSE(pub->FindChild("f.txt")->NeedsListing());
    pub->SetListState(lsFailed);
    pub->OpenAllRequested = false;
    EXPECT_FALSE(pub->NeedsListing());
}

} // namespace
