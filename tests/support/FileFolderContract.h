#pragma once

#include <gtest/gtest.h>

#include "services/SiteExplorerServices.h"
#include "support/FakeClock.h"

// What every remote tree node must do, run over each implementation of IFileFolder. A tree type is
// made from (scheme, host name, port, user, password) and gives its host root with Root().
template <typename Tree> class FileFolderContract : public testing::Test
{
protected:
    static TFileFolderEntry entry(const QString &parentPath, const QString &name, int kind, qint64 size = 0,
                                  TDateTime date = 0)
    {
        QString path = parentPath;
        if (kind != fkParentLink)
            path += name + (kind == fkFile ? "" : "/");
        return TFileFolderEntry{name, path, date, size, kind};
    }
    // Merges one whole listing into folder.
    static void list(IFileFolder *folder, const QList<TFileFolderEntry> &entries)
    {
        folder->BeginMerge();
        for (const TFileFolderEntry &listed : entries)
            folder->MergeChild(listed);
        folder->EndMerge();
    }
    static QStringList childNames(const IFileFolder *folder)
    {
        QStringList names;
        for (int i = 0; i < folder->ChildCount(); ++i)
            names.append(folder->Child(i)->Name());
        return names;
    }
    static IFileFolder *childNamed(const IFileFolder *folder, const QString &name)
    {
        for (int i = 0; i < folder->ChildCount(); ++i) {
            if (folder->Child(i)->Name() == name)
                return folder->Child(i);
        }
        return nullptr;
    }

    FakeClock clock{46000.25};
    Tree tree{QStringLiteral("ftp"), QStringLiteral("127.0.0.1"), 21, QString(), QString()};
};

TYPED_TEST_SUITE_P(FileFolderContract);

TYPED_TEST_P(FileFolderContract, ReListingUpdatesInPlaceDropsVanishedAndKeepsListingOrder)
{
    using C = FileFolderContract<TypeParam>;
    IFileFolder *root = this->tree.Root();
    // ".." comes first even when the server lists it later.
    C::list(root, {C::entry("/", "sub", fkFolder), C::entry("/", "..", fkParentLink),
                   C::entry("/", "a.txt", fkFile, 10, 45000), C::entry("/", "b.txt", fkFile, 20, 45000)});
    EXPECT_EQ(C::childNames(root), QStringList({"..", "sub", "a.txt", "b.txt"}));
    IFileFolder *sub = C::childNamed(root, "sub");
    IFileFolder *kept = C::childNamed(root, "b.txt");
    ASSERT_TRUE(sub && kept);
    EXPECT_EQ(sub->Parent(), root);
    EXPECT_EQ(sub->Host(), root->Host());
    EXPECT_EQ(sub->ListState(), lsNotListed);
    EXPECT_EQ(kept->ListState(), lsListed);
    C::list(sub, {C::entry("/sub/", "inner.bin", fkFile, 5)});
    sub->SetListState(lsListed);

    this->clock.advanceMs(60000);
    C::list(root, {C::entry("/", "b.txt", fkFile, 25, 45001.5), C::entry("/", "c.txt", fkFile, 7),
                   C::entry("/", "sub", fkFolder), C::entry("/", "..", fkParentLink)});
    EXPECT_EQ(C::childNames(root), QStringList({"..", "b.txt", "c.txt", "sub"}));
    // Known nodes keep their identity and what hangs below them; the changed one takes size and date.
    EXPECT_EQ(C::childNamed(root, "b.txt"), kept);
    EXPECT_EQ(kept->Size(), 25);
    EXPECT_EQ(kept->Date(), 45001.5);
    EXPECT_EQ(C::childNamed(root, "sub"), sub);
    EXPECT_EQ(C::childNames(sub), QStringList({"inner.bin"}));
    EXPECT_EQ(sub->ListState(), lsListed);
    // A new file is listed and stamped now; a file seen before keeps its first stamp.
    IFileFolder *added = C::childNamed(root, "c.txt");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ListState(), lsListed);
    EXPECT_EQ(added->TimeListed(), this->clock.Now());
    EXPECT_LT(kept->TimeListed(), this->clock.Now());

    C::list(root, {});
    EXPECT_EQ(root->ChildCount(), 0);
}

TYPED_TEST_P(FileFolderContract, NamesMatchCaseSensitivelyAndAFileCanTurnOutAFolder)
{
    using C = FileFolderContract<TypeParam>;
    IFileFolder *root = this->tree.Root();
    IFileFolder *readme = root->MergeChild(C::entry("/", "Readme", fkFile));
    IFileFolder *guessed = root->MergeChild(C::entry("/", "v1.2", fkFile));
    IFileFolder *listing = root->MergeChild(C::entry("/", "v1.3", fkFile));
    listing->SetListState(lsListing);

    C::list(root, {C::entry("/", "README", fkFile), C::entry("/", "Readme", fkFile),
                   C::entry("/", "v1.2", fkFolder), C::entry("/", "v1.3", fkFolder)});
    EXPECT_EQ(C::childNames(root), QStringList({"README", "Readme", "v1.2", "v1.3"}));
    EXPECT_EQ(C::childNamed(root, "Readme"), readme);
    EXPECT_EQ(guessed->Kind(), fkFolder);
    EXPECT_EQ(guessed->ListState(), lsNotListed);
    EXPECT_EQ(listing->Kind(), fkFolder);
    EXPECT_EQ(listing->ListState(), lsFailed);
}

TYPED_TEST_P(FileFolderContract, GetURLCarriesTheLoginAndAPortOtherThan21)
{
    using C = FileFolderContract<TypeParam>;
    const struct
    {
        int port;
        QString user, password, expected;
    } cases[] = {
        {21, "", "", "ftp://example.org/pub/a.txt"},
        {2121, "anna", "s3cret", "ftp://anna:s3cret@example.org:2121/pub/a.txt"},
        {21, "anna", "", "ftp://anna:@example.org/pub/a.txt"},
    };
    for (const auto &c : cases) {
        TypeParam tree(QStringLiteral("ftp"), QStringLiteral("example.org"), c.port, c.user, c.password);
        IFileFolder *pub = tree.Root()->MergeChild(C::entry("/", "pub", fkFolder));
        IFileFolder *file = pub->MergeChild(C::entry("/pub/", "a.txt", fkFile));
        EXPECT_EQ(file->GetURL(), c.expected);
        EXPECT_EQ(tree.Root()->GetURL(), c.expected.chopped(QStringLiteral("pub/a.txt").size()));
    }
}

REGISTER_TYPED_TEST_SUITE_P(FileFolderContract, ReListingUpdatesInPlaceDropsVanishedAndKeepsListingOrder,
                            NamesMatchCaseSensitivelyAndAFileCanTurnOutAFolder,
                            GetURLCarriesTheLoginAndAPortOtherThan21);
