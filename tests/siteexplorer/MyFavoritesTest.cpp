// The site explorer's favourites: the tree's operations and the file "favorites.xml".
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include "TestFolders.h"
#include "foundation/LegacyCodePage.h"
#include "siteexplorer/MyFavorites.h"

namespace {

const QString fixtures = QStringLiteral(TARVELO_FIXTURES_DIR "/favorites/");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class Favorites : public ::testing::Test
{
protected:
    QString path(const char *name) const { return folders.root() + QLatin1String(name); }
    // An entry line of the file's body, as the program writes it.
    static QByteArray block(int id, int parentID, int type, const QByteArray &name)
    {
        return " <MyFavorite>\r\n         <ID>" + QByteArray::number(id) + "</ID>\r\n         <ParentID>" +
               QByteArray::number(parentID) + "</ParentID>\r\n         <FavoriteType>" + QByteArray::number(type) +
               "</FavoriteType>\r\n         <Name>" + name + "</Name>\r\n </MyFavorite>\r\n";
    }
    static QByteArray file(const QByteArray &declaration, const QByteArray &nextID, const QByteArray &blocks)
    {
        return declaration + "\r\n<FavoriteList\r\n   NextID=\"" + nextID + "\">\r\n" + blocks + "</FavoriteList>\r\n";
    }
    static QStringList names(const TMyFavoriteList &list)
    {
        QStringList texts;
        for (const auto &item : list.Items)
            texts.append(item->Name);
        return texts;
    }

    TestFolders folders;
};

TEST_F(Favorites, AFolderWithALoginFavouriteIsWrittenLineByLineAndReadBack)
{
    TMyFavoriteList list(path("favorites.xml"));
    list.Add(-1, 0, FavoriteFolder, QStringLiteral("Work"), {}, {}, {});
    list.Add(-1, 1, FavoritePlace, QStringLiteral("Mirror"), QStringLiteral("ftp://ftp.example.org/pub/"),
             QStringLiteral("ann"), QStringLiteral("s3cret"));
    ASSERT_EQ(list.NextID, 3);
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(contentOf(path("favorites.xml")), contentOf(fixtures + QStringLiteral("work.xml")));
    EXPECT_EQ(fileModeOf(path("favorites.xml")) & 0777, 0600u);

    const TMyFavoriteList read(fixtures + QStringLiteral("work.xml"));
    ASSERT_EQ(read.Items.size(), 2u);
    EXPECT_EQ(read.NextID, 3);
    const TMyFavorite &folder = *read.Items[0];
    const TMyFavorite &place = *read.Items[1];
    EXPECT_EQ(std::tuple(folder.ID, folder.ParentID, int(folder.FavoriteType), folder.Name, folder.URL),
              std::tuple(1, 0, 0, QString("Work"), QString()));
    EXPECT_EQ(std::tuple(place.ID, place.ParentID, int(place.FavoriteType), place.Name, place.URL, place.User,
                         place.Password),
              std::tuple(2, 1, 1, QString("Mirror"), QString("ftp://ftp.example.org/pub/"), QString("ann"),
                         QString("s3cret")));
}

TEST_F(Favorites, ARefusedSaveKeepsTheFileAsItWas)
{
    const QByteArray before = file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "2", block(1, 0, 0, "Old"));
    const QString target = folders.writeFile(QStringLiteral("favorites.xml"), before);
    TMyFavoriteList list(path("absent.xml"));
    EXPECT_FALSE(list.SaveToFile(target));
    for (const auto &[id, name, type] : {std::tuple(-2, "negative", 1), std::tuple(3, "", 1), std::tuple(4, "type", 6)}) {
        TMyFavoriteList bad(path("absent.xml"));
        bad.Add(-1, 0, FavoriteFolder, QStringLiteral("fine"), {}, {}, {});
        bad.Add(id, 0, quint8(type), QLatin1String(name), {}, {}, {});
        EXPECT_FALSE(bad.SaveToFile(target)) << name;
    }
    EXPECT_EQ(contentOf(target), before);
}

TEST_F(Favorites, ReadingSkipsDamagedBlocksAndKeepsNewIDsAboveTheStoredOnes)
{
    const QByteArray damaged = block(1, 0, 1, "one").replace("<ID>1</ID>", "<ID>x</ID>");
    const QByteArray noType = block(2, 0, 1, "two").replace("<FavoriteType>1</FavoriteType>", "");
    folders.writeFile(QStringLiteral("favorites.xml"),
                      file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "2",
                           damaged + noType + block(5, 0, 1, "five") + block(3, 0, 0, "three")));
    TMyFavoriteList list(path("favorites.xml"));
    EXPECT_EQ(names(list), (QStringList{"five", "three"}));
    EXPECT_EQ(list.Add(-1, 0, FavoritePlace, QStringLiteral("new"), {}, {}, {})->ID, 6);

    // A missing file leaves the list alone; an unreadable NextID counts as none.
    list.LoadFromFile(path("absent.xml"));
    EXPECT_EQ(list.Items.size(), 3u);
    folders.writeFile(QStringLiteral("odd.xml"),
                      file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "many", block(1, 0, 1, "one")));
    list.LoadFromFile(path("odd.xml"));
    EXPECT_EQ(names(list), QStringList{"one"});
    EXPECT_EQ(list.NextID, 2);
}

TEST_F(Favorites, NamesKeepTheirMarkupCharactersAndOldFilesReadAsBefore)
{
    TMyFavoriteList list(path("favorites.xml"));
    list.Add(-1, 0, FavoritePlace, QStringLiteral("A & <B> \"C\""), QStringLiteral("ftp://h/a&b/</Name>"), {}, {});
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_TRUE(contentOf(path("favorites.xml")).contains("<Name>A &amp; &lt;B&gt; \"C\"</Name>"));
    const TMyFavoriteList read(path("favorites.xml"));
    EXPECT_EQ(names(read), QStringList{"A & <B> \"C\""});
    EXPECT_EQ(read.Items[0]->URL, "ftp://h/a&b/</Name>");

    folders.writeFile(QStringLiteral("old.xml"),
                      file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "2", block(1, 0, 1, "Tom & Jerry")));
    EXPECT_EQ(names(TMyFavoriteList(path("old.xml"))), QStringList{"Tom & Jerry"});

    // Without the UTF-8 declaration the names are in the legacy code page.
    folders.writeFile(QStringLiteral("legacy.xml"), file("<?xml version=\"1.0\"?>", "2", block(1, 0, 1, "Caf\xe9")));
    EXPECT_EQ(names(TMyFavoriteList(path("legacy.xml"))), QStringList{decodeLegacyAnsi("Caf\xe9")});
    EXPECT_EQ(names(TMyFavoriteList(path("legacy.xml"))), QStringList{QString::fromUtf8("Caf\xc3\xa9")});
}

TEST_F(Favorites, ARepeatedIDGetsAFreshOneAndDeletingItsFolderTakesTheWholeSubtree)
{
    // Mirror repeats its folder's ID: a delete that walks the folder's children would free Second and read
    // it.
    folders.writeFile(QStringLiteral("favorites.xml"),
                      file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "2",
                           block(1, 0, 0, "Work") + block(1, 1, 1, "Mirror") + block(3, 1, 1, "Second") +
                               block(0, 0, 1, "Zero") + block(4, 0, 1, "Loose")));
    TMyFavoriteList list(path("favorites.xml"));
    QList<qint32> ids;
    for (const auto &item : list.Items)
        ids.append(item->ID);
    EXPECT_EQ(ids, (QList<qint32>{1, 5, 3, 6, 4}));
    EXPECT_EQ(list.NextID, 7);

    ASSERT_TRUE(list.Delete(1));
    EXPECT_EQ(names(list), (QStringList{"Zero", "Loose"}));
    ASSERT_TRUE(list.SaveToFile());
    EXPECT_EQ(names(TMyFavoriteList(path("favorites.xml"))), (QStringList{"Zero", "Loose"}));
}

TEST_F(Favorites, AFileNestedTensOfThousandsDeepKeepsEveryEntryWithinTheWindowsDepth)
{
    constexpr int entries = 30000;
    QByteArray blocks;
    for (int id = 1; id <= entries; ++id)
        blocks += block(id, id - 1, 0, "f" + QByteArray::number(id));
    folders.writeFile(QStringLiteral("deep.xml"),
                      file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "1", blocks));
    TMyFavoriteList list(path("deep.xml"));
    ASSERT_EQ(list.Items.size(), size_t(entries));
    QHash<qint32, int> depthOf; // the file lists every parent before its children
    int deepest = 0;
    for (const auto &item : list.Items) {
        ASSERT_TRUE(item->ParentID == 0 || depthOf.contains(item->ParentID)) << item->ID;
        const int depth = item->ParentID == 0 ? 1 : depthOf.value(item->ParentID) + 1;
        depthOf.insert(item->ID, depth);
        deepest = std::max(deepest, depth);
    }
    EXPECT_LE(deepest, 64);
    EXPECT_GE(deepest, 32);

    ASSERT_TRUE(list.Delete(1));
    EXPECT_EQ(list.Items.size(), size_t(entries - deepest));
    EXPECT_EQ(list.Items.front()->ParentID, 0);
}

// Top level: Work (1) { Sub (2) { Deep (3) { f (4) } }, work2 (5) }, Other (6), other folder (7) { sub (8) }.
class FavoriteTree : public Favorites
{
protected:
    FavoriteTree()
    {
        list.Add(-1, 0, FavoriteFolder, QStringLiteral("Work"), {}, {}, {});
        list.Add(-1, 1, FavoriteFolder, QStringLiteral("Sub"), {}, {}, {});
        list.Add(-1, 2, FavoriteFolder, QStringLiteral("Deep"), {}, {}, {});
        list.Add(-1, 3, FavoritePlace, QStringLiteral("f"), QStringLiteral("ftp://h/"), {}, {});
        list.Add(-1, 1, FavoritePlace, QStringLiteral("work2"), QStringLiteral("ftp://h/2/"), {}, {});
        list.Add(-1, 0, FavoritePlace, QStringLiteral("Other"), QStringLiteral("ftp://o/"), {}, {});
        list.Add(-1, 0, FavoriteFolder, QStringLiteral("other folder"), {}, {}, {});
        list.Add(-1, 7, FavoriteFolder, QStringLiteral("SUB"), {}, {}, {});
    }

    // The IDs of a folder's entries in the order the tree shows them.
    QList<qint32> childrenOf(qint32 parentID) const
    {
        QList<qint32> ids;
        for (const auto &item : list.Items)
            if (item->ParentID == parentID)
                ids.append(item->ID);
        return ids;
    }

    TMyFavoriteList list{QString()};
};

TEST_F(FavoriteTree, DeletingAFolderTakesItsWholeSubtree)
{
    EXPECT_TRUE(list.Delete(1));
    EXPECT_EQ(names(list), (QStringList{"Other", "other folder", "SUB"}));
    EXPECT_FALSE(list.Delete(1));
}

TEST_F(FavoriteTree, MovesAreRefusedIntoTheOwnSubtreeOntoANameClashOrWhereTheEntryIs)
{
    const struct
    {
        qint32 id;
        qint32 target;
        bool allowed;
    } cases[] = {
        {1, 3, false}, // into its own subfolder
        {2, 7, false}, // "SUB" is there in other letters
        {1, 0, false}, // already at the top level
        {2, 1, false}, // already there
        {2, 6, false}, // onto a favourite
        {3, 0, true},
        {3, 7, true},
        {5, 7, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.CanMove(c.id, c.target), c.allowed) << c.id << " into " << c.target;
    list.Add(-1, 0, FavoritePlace, QStringLiteral("deep"), {}, {}, {});
    EXPECT_FALSE(list.CanMove(3, 0)); // a top-level entry has its name

    EXPECT_TRUE(list.MoveTo(3, 7));
    EXPECT_EQ(list.FindByID(3)->ParentID, 7);
    EXPECT_EQ(list.IndexOfID(3), 2); // the entry keeps its place in the list
    EXPECT_FALSE(list.MoveTo(3, 6));
    EXPECT_EQ(list.FindSibling(QStringLiteral("sub"), 7, nullptr)->ID, 8);
    EXPECT_EQ(list.FindSibling(QStringLiteral("sub"), 7, list.FindByID(8)), nullptr);
}

TEST_F(FavoriteTree, UpAndDownMoveAmongSiblingsOnly)
{
    EXPECT_FALSE(list.MoveUp(2, true)); // first of its folder, other entries before it
    EXPECT_TRUE(list.MoveDown(2, true));
    EXPECT_EQ(list.IndexOfID(2), 1);
    EXPECT_TRUE(list.MoveDown(2, false));
    EXPECT_EQ(childrenOf(1), (QList<qint32>{5, 2}));
    EXPECT_TRUE(list.MoveUp(2, false));
    EXPECT_EQ(childrenOf(1), (QList<qint32>{2, 5}));
    EXPECT_FALSE(list.MoveDown(7, true));
    EXPECT_TRUE(list.Reorder(6, 1, true));
    EXPECT_EQ(list.IndexOfID(6), 0);
    EXPECT_FALSE(list.Reorder(6, 99, true));
}

} // namespace
