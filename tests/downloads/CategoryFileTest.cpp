/*
 * Checks how a TMyNodeList reads, completes, repairs and writes the category file nodelist.xml.
 * The tests open a list through CategoryFolders, which gives it a file in the test's data folder
 * and the installed template, then load a fixture or edit the saved bytes, and compare nodes or
 * the file's content. Opening a second list on the same file is how they see what was really
 * stored. Program folder, language and portable mode come from the shared AppContext, so a test
 * must set them before it opens the list.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "downloads/MyNodes.h"
#include "support/TestFolders.h"

namespace {

// Ends with a slash because the folder of a category is made by appending its name, as in
// /home/user/Downloads/Programs/.
const QString defaultFolder = QStringLiteral("/home/user/Downloads/");

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is flushed and closed when the local QFile goes out of scope, so a list opened after
// the call reads all the bytes.
void categoryFileWriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString fixture(const QString &name)
{
    return QStringLiteral(TARVELO_FIXTURES_DIR "/categories/") + name;
}

// Stands in for a search of the computer's own cloud folders, so the tree has the same node 61
// wherever the tests run. The record uses CL tags, and its icon index 1 is seen as ImageIndex 55
// in the loaded node.
QStringList dropboxOnly()
{
    return {QStringLiteral("<CLID>61</CLID><CLNAME>Dropbox</CLNAME><CLICONINDEX>1</CLICONINDEX>"
                           "<CLFOLDER>/home/user/Dropbox/Downloads/</CLFOLDER>")};
}

std::vector<qint32> idsOf(const TMyNodeList &list)
{
    std::vector<qint32> ids;
    for (const auto &node : list.Items)
        ids.push_back(node->ID);
    return ids;
}

// A list on a file in the test's data folder, built from the installed template.
struct CategoryFolders
{
    TestFolders folders;
    QString file = folders.dataDir() + QStringLiteral("nodelist.xml");
    QString templateFolder = AppContext().ProgramDir;

    // Each call builds a new list from what is on disk at that moment. Only a missing CloudFolders
    // function is filled in; a language set by the caller is kept.
    std::unique_ptr<TMyNodeList> open(TNodeListEnvironment environment = {})
    {
        if (!environment.CloudFolders)
            environment.CloudFolders = dropboxOnly;
        return std::make_unique<TMyNodeList>(file, templateFolder, defaultFolder, environment);
    }
    // Call it before open with the same language name. It writes a language file that holds
    // nothing but the charset number and makes the test's program folder the current one.
    void installLanguage(const QString &name, int charset)
    {
        AppContext().ProgramDir = folders.root() + QStringLiteral("program/");
        folders.writeFile(QStringLiteral("program/Languages/") + name + QStringLiteral(".lng"),
                          "<General>\r\nCHARSET=" + QByteArray::number(charset) + "\r\n</General>\r\n");
    }
};

// Every node that a full tree holds, in display order, as the reader completes an old file.
const std::vector<qint32> completedTree = {
    2,     1, 21, 22, 23, 24, 5,  51, 6,  61,     70000,  70001,  70002,  70003,  70004, 70005,
    70006, 3, 31, 32, 33, 34, 35, 37, 36, 100000, 100001, 100002, 100003, 100004, 4};

} // namespace

TEST(CategoryFile, TemplateLoadsAndIsInstalled)
{
    CategoryFolders f;
    // The data folder has no nodelist.xml yet, so the list comes from the template. The file must
    // exist straight afterwards, before any call of SaveToFile.
    auto list = f.open();
    EXPECT_EQ(idsOf(*list), completedTree);
    EXPECT_TRUE(QFile::exists(f.file));
    EXPECT_EQ(list->NextID, 1000);

    EXPECT_EQ(list->FindNode(21)->SaveTo, defaultFolder + QStringLiteral("Programs/"));
    EXPECT_EQ(list->FindNode(1)->SaveTo, QString());
    EXPECT_EQ(list->FindNode(37)->SaveTo, QString());
    // Node 61 is not filled from the default folder: its path is the one that dropboxOnly
    // supplied.
    EXPECT_EQ(list->FindNode(61)->SaveTo, QStringLiteral("/home/user/Dropbox/Downloads/"));
    EXPECT_EQ(list->FindNode(61)->ImageIndex, 55);
    EXPECT_EQ(list->FindNode(5)->SaveTo, defaultFolder + QStringLiteral("Autoupdate/"));
    const TNodeSheduleData *daily = list->FindNode(51)->Schedule.get();
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->SType, 1);
    EXPECT_EQ(daily->SActionType, 1);
    EXPECT_EQ(daily->SDaysOfWeek, QStringLiteral("1234567"));
    EXPECT_EQ(list->FindNode(70000)->Expanded, 1);

    // What the first load made is in the file from the first save on: load and save change nothing more.
    ASSERT_TRUE(list->SaveToFile());
    const QByteArray saved = readBytes(f.file);
    auto again = f.open();
    ASSERT_TRUE(again->SaveToFile());
    EXPECT_EQ(readBytes(f.file), saved);
}

TEST(CategoryFile, LegacyFileGetsEveryMigrationInPlace)
{
    CategoryFolders f;
    auto list = f.open();
    // Loading replaces the nodes that open took from the template, so what follows is checked on
    // the old file's content alone.
    list->LoadFromFile(fixture(QStringLiteral("legacy.xml")));

    std::vector<qint32> expected = completedTree;
    // Index 5 of the full tree is 24, so the user's category 25 is expected between 23 and 24.
    expected.insert(expected.begin() + 5, 25); // the user's own category stays where it was
    EXPECT_EQ(idsOf(*list), expected);         // the malformed record 26 is dropped
    EXPECT_EQ(list->NextID, TReservedNodeID::FirstUserCategory);

    EXPECT_EQ(list->FindNode(1)->ImageIndex, 34);
    EXPECT_EQ(list->FindNode(23)->ExtList, QStringLiteral("MP3 WMA OGG FLAC AAC ALAC M4A"));
    EXPECT_TRUE(list->FindNode(24)->ExtList.startsWith(
        QStringLiteral("AVI MPG MPEG QT WMV MOV FLV MKV TS M2TS MP4 '")));
    // Masks are written between apostrophes, so eight of them make four masks.
    EXPECT_EQ(list->FindNode(24)->GetURLMasks().count(u'\''), 8);
    // Names of the first categories follow the user's language, others are the user's own.
    EXPECT_EQ(list->FindNode(21)->Name, QStringLiteral("Programs"));
    EXPECT_EQ(list->FindNode(24)->Name, QStringLiteral("Video"));
    EXPECT_EQ(list->FindNode(4)->Name, QString::fromUtf8("Корзина"));
    // Older files wrote "&" and "@" as other entities.
    EXPECT_EQ(list->FindNode(25)->Name, QStringLiteral("Rock & Roll @ more"));
    EXPECT_EQ(list->FindNode(25)->SaveTo, QStringLiteral("/music/rock/"));
}

TEST(CategoryFile, CyrillicLanguageKeepsCategoryNames)
{
    CategoryFolders f;
    f.installLanguage(QStringLiteral("Russian"), 204);
    auto list = f.open({QStringLiteral("Russian"), {}});
    list->LoadFromFile(fixture(QStringLiteral("legacy.xml")));
    // The same legacy.xml gives Programs in the test above. With this language the stored name is
    // kept, and the save folder is formed from that name.
    EXPECT_EQ(list->FindNode(21)->Name, QString::fromUtf8("Программы"));
    EXPECT_EQ(list->FindNode(21)->SaveTo, defaultFolder + QString::fromUtf8("Программы/"));

    // Without the UTF-8 prolog the bytes are the language's code page and nothing is unescaped.
    list->LoadFromFile(fixture(QStringLiteral("ansi.xml")));
    // The second load leaves a single node: nothing remains of the first file, and this one is not
    // completed with the built-in nodes.
    ASSERT_EQ(list->Items.size(), 1u);
    EXPECT_EQ(list->Items[0]->Name, QString::fromUtf8("Рок &amp; ролл"));
}

// A file of this program's keeps the names of its first categories under any language: they are the
// user's, or those the language gave them.
TEST(CategoryFile, AFileOfThisVersionKeepsTheFirstCategoriesNames)
{
    CategoryFolders f;
    f.installLanguage(QStringLiteral("German"), 0);
    QByteArray current = readBytes(fixture(QStringLiteral("current.xml")));
    // Makes sure the fixture still has the name that the next line replaces; otherwise the file
    // would be loaded unchanged.
    ASSERT_TRUE(current.contains("<Name>Programs</Name>"));
    current.replace("<Name>Programs</Name>", "<Name>Meine Programme</Name>");
    const QString renamed = f.folders.root() + QStringLiteral("renamed.xml");
    categoryFileWriteBytes(renamed, current);
    auto list = f.open({QStringLiteral("German"), {}});
    list->LoadFromFile(renamed);
    EXPECT_EQ(list->FindNode(21)->Name, QStringLiteral("Meine Programme"));
}

TEST(CategoryFile, LoadThenSaveIsByteIdentical)
{
    // The fixture holds schedules of every kind, escaped names, masks and cloud folders.
    CategoryFolders f;
    QFile::copy(fixture(QStringLiteral("current.xml")), f.file);
    auto list = f.open();
    // The argument reserve sends the output to the backup, whose name is the list's file name with
    // a c added. nodelist.xml itself is not the file compared here.
    ASSERT_TRUE(list->SaveToFile(QStringLiteral("reserve")));
    EXPECT_EQ(readBytes(f.file + u'c'), readBytes(fixture(QStringLiteral("current.xml"))));
}

TEST(CategoryFile, NextIDNeverHandsOutALoadedId)
{
    struct Case
    {
        const char *stored;
        qint32 next;
    };
    // current.xml holds the user's categories 1000 to 1002 beside the built-in and history nodes.
    for (const Case &c :
         {Case{"1003x", 1003}, Case{"", 1003}, Case{"2", 1003}, Case{"100050", 1003}, Case{"2000", 2000}}) {
        SCOPED_TRACE(c.stored);
        CategoryFolders f;
        QByteArray text = readBytes(fixture(QStringLiteral("current.xml")));
        text.replace("NextID=\"1003\"", QByteArray("NextID=\"") + c.stored + '"');
        categoryFileWriteBytes(f.file, text);
        auto list = f.open();
        EXPECT_EQ(list->NextID, c.next);

        const TMyNode *added =
            list->AddNode(-1, 2, 2, QStringLiteral("New"), QStringLiteral("/n/"), {}, 13, 0);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->ID, c.next);
        // Had the new node shared its number with a loaded one, deleting it could take that one
        // away too. After saving and reopening, the loaded nodes must all still be there.
        ASSERT_TRUE(list->DeleteNode(c.next));
        ASSERT_TRUE(list->SaveToFile());
        auto reopened = f.open();
        for (const qint32 id : {1, 2, 1000, 1001, 1002})
            EXPECT_NE(reopened->FindNode(id), nullptr) << id;
    }
}

TEST(CategoryFile, AnIdAlreadyInTheListIsRefused)
{
    CategoryFolders f;
    QByteArray text = readBytes(fixture(QStringLiteral("current.xml")));
    const QByteArray copyOfOne = " <MyNode>\r\n         <ID>1</ID>\r\n         <ParentID>2</ParentID>\r\n"
                                 "         <NodeType>2</NodeType>\r\n         <Name>Impostor</Name>\r\n"
                                 "         <ImageIndex>0</ImageIndex>\r\n         <Expanded>0</Expanded>\r\n"
                                 " </MyNode>\r\n";
    // The copy goes to the end of the file, after the real node 1. The node read first keeps the
    // number, and the later record is dropped.
    text.replace("</NodeList>", copyOfOne + "</NodeList>");
    categoryFileWriteBytes(f.file, text);
    auto list = f.open();
    const size_t count = list->Items.size();
    EXPECT_EQ(list->FindNode(1)->Name, QStringLiteral("Unsorted"));
    EXPECT_EQ(
        std::count_if(list->Items.begin(), list->Items.end(), [](const auto &node) { return node->ID == 1; }),
        1);
    // An explicit ID that is already in use, here 1000, gives a null pointer and leaves the list
    // as it was.
    EXPECT_EQ(list->AddNode(1000, 2, 2, QStringLiteral("Again"), {}, {}, 0, 0), nullptr);
    EXPECT_EQ(list->Items.size(), count);
}

TEST(CategoryFile, PortableInstallationMovesSaveFolders)
{
    CategoryFolders f;
    // The portable settings must be in place before open, because the folders are moved during
    // loading. The old base at the start of a path is exchanged for the new one:
    // /home/user/Downloads/Programs/ becomes /media/stick/Downloads/Programs/.
    AppContext().PortableMode = true;
    AppContext().PreviousExeDir = QStringLiteral("/home/user");
    AppContext().PortableExeDir = QStringLiteral("/media/stick");
    QFile::copy(fixture(QStringLiteral("current.xml")), f.file);
    auto list = f.open();
    EXPECT_EQ(list->FindNode(21)->SaveTo, QStringLiteral("/media/stick/Downloads/Programs/"));
    EXPECT_EQ(list->FindNode(61)->SaveTo, QStringLiteral("/media/stick/Dropbox/Downloads/"));
    EXPECT_EQ(list->FindNode(1002)->SaveTo, QStringLiteral("/media/stick/Drivers/"));
}

TEST(CategoryFile, AmpersandAndNonAsciiNamesRoundTrip)
{
    CategoryFolders f;
    auto list = f.open();
    const QString name = QString::fromUtf8("Фильмы & <сериалы> \"2\" 'x'");
    // The extension list holds a mask with backslashes, which must come back unchanged, while the
    // name has all five characters that XML writes as entities.
    list->AddNode(-1, 2, 2, name, QStringLiteral("/v/&/"), QStringLiteral("MKV '\\/tv\\/'"), 13, 0);
    ASSERT_TRUE(list->SaveToFile());
    const QByteArray bytes = readBytes(f.file);
    EXPECT_TRUE(bytes.contains(
        QString::fromUtf8("<Name>Фильмы &amp; &lt;сериалы&gt; &quot;2&quot; &apos;x&apos;</Name>").toUtf8()));

    auto again = f.open();
    // A list fresh from the template has NextID 1000, so that is the number the added node
    // received.
    const TMyNode *node = again->FindNode(1000);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name, name);
    EXPECT_EQ(node->SaveTo, QStringLiteral("/v/&/"));
    EXPECT_EQ(node->ExtList, QStringLiteral("MKV '\\/tv\\/'"));
}

TEST(CategoryFile, ScheduleTimesIgnoreTheLocale)
{
    CategoryFolders f;
    const QLocale saved;
    // German writes a decimal comma. The default is changed before the list is opened, so loading
    // and saving both run under it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto list = f.open();
    auto schedule = std::make_unique<TNodeSheduleData>();
    schedule->SType = 0;
    // Times are fractions of a day: 0.75 is 18 hours and must be written as 18:00:00.
    schedule->STime = 0.75;
    schedule->SPeriod = 15;
    // The schedule passes into the node, which the list owns. The returned pointer serves to set a
    // field after the node has been added.
    TMyNode *node = list->AddNode(-1, 5, 2, QStringLiteral("Hourly"), QStringLiteral("/h/"), QString(), 36, 0,
                                  std::move(schedule));
    node->Schedule->SLastUpdateTime = 45000.25;
    ASSERT_TRUE(list->SaveToFile());
    const QByteArray bytes = readBytes(f.file);
    EXPECT_TRUE(bytes.contains("<STime>18:00:00</STime>"));
    EXPECT_TRUE(bytes.contains("<SLastUpdateTime>45000.25</SLastUpdateTime>"));

    // A file written where "," is the decimal point and "." the time separator reads the same.
    QByteArray foreign = bytes;
    foreign.replace("18:00:00", "18.00.00").replace("45000.25", "45000,25");
    f.folders.writeFile(QStringLiteral("foreign.xml"), foreign);
    list->LoadFromFile(f.folders.root() + QStringLiteral("foreign.xml"));
    QLocale::setDefault(saved);
    const TNodeSheduleData *read = list->FindNode(1000)->Schedule.get();
    ASSERT_NE(read, nullptr);
    EXPECT_DOUBLE_EQ(read->STime, 0.75);
    EXPECT_DOUBLE_EQ(read->SLastUpdateTime, 45000.25);
    EXPECT_EQ(read->SPeriod, 15);
}

TEST(CategoryFile, MalformedScheduleLeavesTheNodeWithoutOne)
{
    CategoryFolders f;
    auto list = f.open();
    list->AddNode(-1, 5, 2, QStringLiteral("Nightly"), QStringLiteral("/n/"), QString(), 36, 0,
                  std::make_unique<TNodeSheduleData>());
    ASSERT_TRUE(list->SaveToFile());
    QByteArray bytes = readBytes(f.file);
    // The bad value is put directly after the ID, ahead of the schedule fields that the save wrote
    // for this node.
    bytes.replace("<ID>1000</ID>", "<ID>1000</ID>\r\n         <SType>x</SType>");
    f.folders.writeFile(QStringLiteral("share/Tarvelo/nodelist.xml"), bytes);
    // Confirms that the path given to writeFile is the very file the list opens; otherwise the
    // damaged bytes would never be read.
    ASSERT_EQ(f.folders.dataDir() + QStringLiteral("nodelist.xml"), f.file);

    auto again = f.open();
    ASSERT_NE(again->FindNode(1000), nullptr);
    EXPECT_EQ(again->FindNode(1000)->Schedule, nullptr);
    ASSERT_TRUE(again->SaveToFile());
    const QByteArray resaved = readBytes(f.file);
    // Cuts out this node's record alone, since other nodes, such as the daily 51, have schedules
    // with the same tags.
    const QByteArray record = resaved.mid(resaved.indexOf("<ID>1000</ID>"));
    EXPECT_FALSE(record.left(record.indexOf("</MyNode>")).contains("<SActive>"));
}

// A byte field keeps its largest value; a number it cannot hold is as malformed as no number, never wrapped
// into a small one (a node type of 258 is no user category).
TEST(CategoryFile, AByteFieldKeepsItsLargestValueAndOneItCannotHoldIsMalformed)
{
    // Pairs each tag with a pointer to its member, so one loop can check that the tag fills the
    // right field.
    const struct
    {
        const char *tag;
        quint8 TNodeSheduleData::*field;
    } scheduleFields[] = {{"SActive", &TNodeSheduleData::SActive},
                          {"SType", &TNodeSheduleData::SType},
                          {"SActionType", &TNodeSheduleData::SActionType}};
    // Saves a list with one scheduled node, puts the element in front of the node's own fields and
    // returns a new list read from the result. As the first test value comes back as 255, it is
    // the earlier of two equal tags that counts.
    const auto reopenedWith = [](CategoryFolders &f, const QByteArray &tag, const QByteArray &value) {
        auto list = f.open();
        list->AddNode(-1, 5, 2, QStringLiteral("Nightly"), QStringLiteral("/n/"), QString(), 36, 0,
                      std::make_unique<TNodeSheduleData>());
        EXPECT_TRUE(list->SaveToFile());
        QByteArray bytes = readBytes(f.file);
        bytes.replace("<ID>1000</ID>", "<ID>1000</ID>\r\n         <" + tag + ">" + value + "</" + tag + ">");
        categoryFileWriteBytes(f.file, bytes);
        return f.open();
    };
    for (const auto &c : scheduleFields) {
        SCOPED_TRACE(c.tag);
        CategoryFolders largest;
        auto kept = reopenedWith(largest, c.tag, "255");
        ASSERT_NE(kept->FindNode(1000), nullptr);
        ASSERT_NE(kept->FindNode(1000)->Schedule, nullptr);
        EXPECT_EQ((*kept->FindNode(1000)->Schedule).*c.field, 255);
        CategoryFolders outside;
        // Cut down to eight bits, 257 would be 1 and look like a valid setting. The schedule is
        // dropped instead, while the node stays.
        auto refused = reopenedWith(outside, c.tag, "257");
        ASSERT_NE(refused->FindNode(1000), nullptr);
        EXPECT_EQ(refused->FindNode(1000)->Schedule, nullptr);
    }
    CategoryFolders outside;
    // A bad node type costs the whole node, not just a schedule. Cut down to eight bits, 258 would
    // be 2, the type given to the nodes added in these tests.
    EXPECT_EQ(reopenedWith(outside, "NodeType", "258")->FindNode(1000), nullptr);
}

TEST(CategoryFile, InvalidNodeOrFailedWriteSavesNothing)
{
    CategoryFolders f;
    auto list = f.open();
    ASSERT_TRUE(list->SaveToFile());
    const QByteArray before = readBytes(f.file);

    struct Case
    {
        const char *what;
        std::function<void(TMyNode &)> spoil;
    };
    const Case cases[] = {
        {"type above 10", [](TMyNode &n) { n.NodeType = 11; }},
        {"empty name", [](TMyNode &n) { n.Name.clear(); }},
        {"negative id", [](TMyNode &n) { n.ID = -5; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMyNode *node =
            list->AddNode(-1, 2, 2, QStringLiteral("Spoilt"), QStringLiteral("/s/"), QString(), 0, 0);
        // The node is spoilt after AddNode has accepted it, so it is the check in SaveToFile that
        // has to refuse it.
        c.spoil(*node);
        QString reason;
        EXPECT_FALSE(list->SaveToFile(QString(), &reason));
        EXPECT_FALSE(reason.isEmpty());
        // A refused save must leave the earlier file byte for byte as it was, so the list has to
        // be checked before the file is replaced.
        EXPECT_EQ(readBytes(f.file), before);
        // Relies on AddNode having put the node at the end. Without this removal, the next case
        // would fail because of the earlier node.
        list->Items.pop_back();
    }

    QString reason;
    EXPECT_FALSE(list->SaveToFile(f.folders.root() + QStringLiteral("missing/folder/nodelist.xml"), &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("missing/folder")));
    // An empty list is refused as well, so it cannot wipe out the stored categories.
    list->Items.clear();
    EXPECT_FALSE(list->SaveToFile());
    EXPECT_EQ(readBytes(f.file), before);
}

TEST(CategoryFile, DamagedFileIsRepairedFromBackupOrTemplate)
{
    CategoryFolders f;
    auto list = f.open();
    list->AddNode(-1, 2, 2, QStringLiteral("Mine"), QStringLiteral("/m/"), QString(), 0, 0);
    ASSERT_TRUE(list->SaveToFile(QStringLiteral("reserve")));
    // The XML is cut off after its opening tag. The backup written just before still has the node
    // Mine, so finding 1000 proves that the backup was used.
    f.folders.writeFile(QStringLiteral("share/Tarvelo/nodelist.xml"), "<?xml version=\"1.0\"?><NodeList>");

    auto fromBackup = f.open();
    EXPECT_NE(fromBackup->FindNode(1000), nullptr);

    // With the backup gone, the template is the remaining source, and the user's node 1000 is
    // lost.
    QFile::remove(f.file + u'c');
    f.folders.writeFile(QStringLiteral("share/Tarvelo/nodelist.xml"), "garbage");
    auto fromTemplate = f.open();
    EXPECT_EQ(fromTemplate->FindNode(1000), nullptr);
    EXPECT_EQ(idsOf(*fromTemplate), completedTree);
}

TEST(CategoryFile, LoopingParentsAreRepaired)
{
    CategoryFolders f;
    auto list = f.open();
    list->LoadFromFile(fixture(QStringLiteral("loop.xml")));
    ASSERT_EQ(list->Items.size(), 5u);
    // The loop is broken at one node only: 22 moves to the top with parent 0, and 21 stays below
    // it.
    EXPECT_EQ(list->FindNode(21)->ParentID, 22);
    EXPECT_EQ(list->FindNode(22)->ParentID, 0);
    EXPECT_EQ(list->FindNode(25)->ParentID, 0);
    EXPECT_TRUE(list->IsDescendantOf(21, 22));
    EXPECT_TRUE(list->IsDescendantOf(23, 22));
    EXPECT_FALSE(list->IsDescendantOf(22, 21));
    // The parent comes first, and each number has a space on both sides, so a search for 21 with
    // its spaces cannot match part of a longer number.
    EXPECT_EQ(list->GetSubtreeIDs(22), QStringLiteral(" 22  21  23 "));
    // Deleting takes the whole subtree: 22, 21 and 23 go, and of the five nodes 2 and 25 remain.
    EXPECT_TRUE(list->DeleteNode(22));
    EXPECT_EQ(idsOf(*list), (std::vector<qint32>{2, 25}));
}
