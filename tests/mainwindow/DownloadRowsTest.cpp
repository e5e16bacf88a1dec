/*
 * Checks the functions that turn a download record into cell texts and images, the rule for which
 * records a category tree node shows, the counts beside the nodes, and the change signals of the
 * list model. The row tests build records in memory, set their fields directly and pass them with
 * a display context to the function under test. Tables of cases keep the inputs next to the
 * expected text, image or count. The tests that compare numbers in cell texts first make the C
 * locale the default, because their decimal point and digit grouping depend on it.
 */
#include <gtest/gtest.h>
#include <limits>

#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/DownloadListModel.h"
#include "widgets/DownloadRows.h"
#include "ModelChangeLog.h"

namespace {

// Downloads built in memory, as the list file would give them.
struct Downloads
{
    // Declared before the list, which keeps its address: members are built in this order and
    // destroyed in reverse, so the options outlive the list that points to them.
    TProgrammOptions options;
    TDownloadFileList list{&options};

    // Appends one record and returns a reference to it. The record is held through a pointer, so
    // the reference stays good when a later call makes Items grow.
    TDownloadFileData &add(qint32 nodeID, quint8 state)
    {
        auto record = std::make_unique<TDownloadFileData>(int(list.Items.size()), &list, &options, false);
        // IDs run one ahead of the index: the first record has index 0, ID 1 and an address ending
        // in file1.bin.
        record->ID = int(list.Items.size()) + 1;
        record->SetURL(QStringLiteral("http://127.0.0.1/file%1.bin").arg(record->ID));
        record->NodeID = nodeID;
        record->State = state;
        list.Items.push_back(std::move(record));
        // Items was filled directly, so the list has to be told about the new record.
        list.ItemsChanged();
        return *list.Items.back();
    }
};

// Gives the display context fixed English texts and the C locale, so the expected strings do not
// depend on the language or region of the machine.
TDownloadRowContext cContext()
{
    TDownloadRowContext context;
    context.ReplacingText = QStringLiteral("Replacing");
    context.SizeQueryText = QStringLiteral("Asking size");
    context.Locale = QLocale::c();
    return context;
}

} // namespace

TEST(DownloadRowTexts, StateCellShowsPercentSizeOrStateAsTheFiguresAllow)
{
    QLocale::setDefault(QLocale::c());
    const QString &paused = DownloadStateNames[StatePaused];
    const QString &running = DownloadStateNames[StateDownloading];
    struct Case
    {
        const char *name;
        quint8 state;
        qint64 size;
        qint64 downloaded;
        // Runs after the state and both sizes are set, and may change the record as well as the
        // context.
        std::function<void(TDownloadFileData &, TDownloadRowContext &)> setUp;
        QString expected;
    };
    const auto none = [](TDownloadFileData &, TDownloadRowContext &) {};
    // 999 of 1000 is 99.9 percent and must show as 99, since a rounded 100 would look finished. In
    // the huge case, multiplying by 100 would overflow qint64, and a double would round the
    // fetched size up to the total and give 100. A total of 0 and the largest qint64 both count as
    // unknown, so no percent is shown.
    const Case cases[] = {
        {"percent truncated", StateDownloading, 1000, 999, none, "99% " + running},
        {"downloaded file has no percent", StateDownloaded, 1000, 999, none, DownloadStateNames[StateDownloaded]},
        {"unknown total shows the fetched size", StatePaused, 0, 2 * 1024 * 1024, none, "2.00 MB " + paused},
        {"largest total is an unknown size", StateDownloading, std::numeric_limits<qint64>::max(), 5, none,
         running},
        {"huge download keeps its percent exact", StatePaused, 9'000'000'000'000'000'000,
         8'999'999'999'999'999'999, none, "99% " + paused},
        {"pending final name", StateDownloading, 1000, 500,
         [](TDownloadFileData &d, TDownloadRowContext &) {
             // A size query is active at the same time, so the case also fixes the precedence: the
             // text for the pending name wins over the one for the query.
             d.PendingFileName = "/tmp/old.bin";
             d.SizeQuery.Active = 1;
         },
         "50% Replacing"},
        {"size query", StateDownloading, 0, 0,
         [](TDownloadFileData &d, TDownloadRowContext &) { d.SizeQuery.Active = 1; }, "Asking size"},
        {"size query only while downloading", StatePaused, 0, 0,
         [](TDownloadFileData &d, TDownloadRowContext &) { d.SizeQuery.Active = 1; }, paused},
        {"external with ratio", StateDownloaded, 100, 100,
         [](TDownloadFileData &d, TDownloadRowContext &) {
             // A filled extdid brings the "[t] " prefix, and the status text follows the state
             // name as it is, with its own leading space.
             d.extdid = "a1";
             d.ExternalStatusText = " [R:1.50]";
         },
         "[t] " + DownloadStateNames[StateDownloaded] + " [R:1.50]"},
        {"external seeding", StateDownloaded, 100, 100,
         [](TDownloadFileData &d, TDownloadRowContext &c) {
             // The seeding name needs the active downloader as well as state 3. The next case
             // leaves that flag at its default and falls back to the downloaded name.
             d.extdid = "a1";
             d.extdstate = 3;
             c.ExtDownloaderActive = true;
         },
         "[t] " + DownloadStateNames[StateSeeding]},
        {"external seeding while the downloader is gone", StateDownloaded, 100, 100,
         [](TDownloadFileData &d, TDownloadRowContext &) {
             d.extdid = "a1";
             d.extdstate = 3;
         },
         "[t] " + DownloadStateNames[StateDownloaded]},
        {"completion copying to another file system", StateDownloaded, 1000, 1000,
         [](TDownloadFileData &d, TDownloadRowContext &c) {
             // A finished download shows no percent of its own, so the 42 can come only from
             // MovePercent, and MovingText takes the place of the state name.
             d.MovePercent = 42;
             c.MovingText = "Moving the file";
         },
         "42% Moving the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case keeps fields set by one setUp out of the next.
        Downloads downloads;
        TDownloadFileData &d = downloads.add(1, c.state);
        d.Size = c.size;
        d.DownloadedSize = c.downloaded;
        TDownloadRowContext context = cContext();
        c.setUp(d, context);
        EXPECT_EQ(DownloadCellText(d, ColumnState, context), c.expected);
    }
}

TEST(DownloadRowTexts, SpeedAndSizeCellsFollowTheByteSizeOption)
{
    QLocale::setDefault(QLocale::c());
    struct Case
    {
        bool byteSizes;
        qint32 speed;
        qint32 upload;
        qint64 size;
        QString speedCell;
        QString sizeCell;
    };
    // 1536 is 1.5 times 1024, shown with one decimal as a speed, while 1572864 bytes become 1.50
    // MB with two decimals as a size. With byte sizes on, the same figures are written out with a
    // space between groups of three digits. The upload speed appears where the download speed is
    // 0, and an unknown size, 0 or the largest qint64, leaves its cell empty.
    const Case cases[] = {
        {false, 1536, 0, 1048576 * 3 / 2, "1.5 KB/s", "1.50 MB"},
        {true, 1536, 0, 1048576, "1 536 bytes/s", "1 048 576"},
        {false, 0, 2048, 0, "UP: 2.0 KB/s", ""},
        {true, 0, 2048, std::numeric_limits<qint64>::max(), "UP: 2 048 bytes/s", ""},
        {false, 0, 0, 10, "", "10 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speedCell.toStdString());
        Downloads downloads;
        TDownloadFileData &d = downloads.add(1, StateDownloading);
        d.Speed = c.speed;
        d.UploadSpeed = c.upload;
        d.Size = c.size;
        TDownloadRowContext context = cContext();
        context.UseByteSizes = c.byteSizes;
        EXPECT_EQ(DownloadCellText(d, ColumnSpeed, context), c.speedCell);
        EXPECT_EQ(DownloadCellText(d, ColumnSize, context), c.sizeCell);
    }
}

TEST(DownloadRowTexts, ImagesFollowStateScheduleAndResumeMode)
{
    Downloads downloads;
    TDownloadFileData &d = downloads.add(1, StateError);
    const TDownloadRowContext context = cContext();
    EXPECT_EQ(DownloadRowImage(d), 4);
    // -1 means that no image is drawn.
    EXPECT_EQ(DownloadStateImage(d, context), -1);
    // The state stays StateError, yet the row image moves from 4 to 13 and the state image from
    // none to 17.
    d.Sheduled = 1;
    d.ResumeMode = ResumeNotSupported;
    EXPECT_EQ(DownloadRowImage(d), 13);
    EXPECT_EQ(DownloadStateImage(d, context), 17);
    d.extdid = "x";
    d.extdstate = 3;
    // The shared context is const, so a copy takes the seeding image. It wins over the mark 17,
    // although the resume mode is still set.
    TDownloadRowContext skinned = context;
    skinned.ExternalSeedingImage = 30;
    EXPECT_EQ(DownloadStateImage(d, skinned), 30);
}

TEST(DownloadRowTexts, AFinishedDownloadShowsNoResumeMark)
{
    Downloads downloads;
    const TDownloadRowContext context = cContext();
    struct Case
    {
        quint8 state;
        quint8 resumeMode;
        int image;
    };
    // The same resume mode gives a mark or none depending on the state: ResumeNotSupported draws
    // 17 on a failed download and nothing on a finished one.
    const Case cases[] = {
        {StateDownloaded, ResumeSupported, -1},
        {StateDownloaded, ResumeNotSupported, -1},
        {StatePaused, ResumeSupported, 16},
        {StateError, ResumeNotSupported, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " " << int(c.resumeMode));
        TDownloadFileData &d = downloads.add(1, c.state);
        d.ResumeMode = c.resumeMode;
        EXPECT_EQ(DownloadStateImage(d, context), c.image);
    }
}

TEST(DownloadRowTexts, NodesShowTheirDownloads)
{
    // Category 1001 lies below 1000.
    TestFolders folders;
    TMyNodeList categories{folders.dataDir() + "nodelist.xml", AppContext().ProgramDir, "/d/",
                           TNodeListEnvironment{{}, [] { return QStringList(); }}};
    // Drops whatever nodes the constructor made, so the tree holds just the two added below. The
    // filter nodes in the cases, such as 3 or 31, are therefore judged by their number alone.
    categories.Items.clear();
    categories.AddNode(1000, 2, 2, "Programs", "/d/p/", {}, 0, 0);
    categories.AddNode(1001, 1000, 2, "Tools", "/d/t/", {}, 0, 0);

    Downloads downloads;
    // One letter stands for each download, so the set a node shows can be written as a short
    // string.
    const struct
    {
        char name;
        qint32 node;
        quint8 state;
        bool scheduled;
        quint8 extdstate;
    } made[] = {{'A', 1, StatePaused, false, 0},       {'B', 4, StateDownloaded, true, 3},
                {'C', 1000, StateDownloaded, false, 0}, {'D', 1001, StateDownloading, false, 0},
                {'E', 1, StateQueued, true, 0},         {'F', 1, StateDownloaded, false, 3},
                {'G', 1, StateError, false, 0},         {'H', 1, StateErroring, false, 0},
                {'I', 1, StatePausing, false, 0},       {'J', 1, StateSeeding, false, 0}};
    for (const auto &m : made) {
        TDownloadFileData &d = downloads.add(m.node, m.state);
        d.Sheduled = m.scheduled;
        d.extdstate = m.extdstate;
    }
    struct Case
    {
        qint32 node;
        bool fromSubNodes;
        QString shown;
    };
    // B lies in node 4 and stays out of node 1 and its filters, although it is finished, scheduled
    // and has extdstate 3. D lies in 1001, so node 1000 shows it only when sub-nodes are included.
    // Transitional states go with their final ones: I, which is pausing, appears under 32 beside
    // A, and H, which is erroring, under 36 beside G.
    const Case cases[] = {
        {1, false, "ACDEFGHIJ"}, {4, false, "B"},    {4, true, "B"},     {3, false, "ADEGHIJ"},
        {31, false, "D"},        {32, false, "AI"},  {33, false, "E"},   {34, false, "E"},
        {35, false, "CF"},       {36, false, "GH"},  {37, false, "F"},   {38, false, ""},
        {39, false, ""},         {1000, false, "C"}, {1000, true, "CD"}, {1001, true, "D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("node %1, sub-nodes %2").arg(c.node).arg(c.fromSubNodes).toStdString());
        const QString subtree = categories.GetSubtreeIDs(c.node);
        QString shown;
        // The table and Items share the same order because add appends, so index k names the same
        // download in both.
        for (size_t k = 0; k < downloads.list.Items.size(); ++k)
            if (DownloadShownByNode(*downloads.list.Items[k], c.node, subtree, c.fromSubNodes))
                shown += made[k].name;
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(DownloadListModel, SignalsOnlyCellsWhoseTextChangedAndBatchesThemUntilTheEnd)
{
    TDownloadListModel model;
    model.SetColumns({0, 1}, {"Name", "State"});
    // Setting row 2 of an empty model creates the rows before it too, hence the count of 3.
    model.SetRowDownload(2, 7, 0, -1);
    ASSERT_EQ(model.rowCount(), 3);
    // Attached after the rows exist, so the log begins with the cell changes.
    ChangeLog changes(model);

    model.SetRowCell(2, 0, "a.bin");
    // The same text again must send no signal; the log keeps the single entry from the first
    // write.
    model.SetRowCell(2, 0, "a.bin");
    EXPECT_EQ(changes.Rows, (QList<std::pair<int, int>>{{2, 2}}));

    changes.Rows.clear();
    // Until EndUpdate the model gathers the touched rows, then reports them as one span: rows 0, 1
    // and 2 become the pair 0 to 2.
    model.BeginUpdate();
    model.SetRowCell(0, 0, "x");
    model.SetRowCell(1, 0, "y");
    model.SetRowCell(2, 1, "Paused");
    EXPECT_TRUE(changes.Rows.isEmpty());
    model.EndUpdate();
    EXPECT_EQ(changes.Rows, (QList<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(model.index(2, 1).data().toString(), "Paused");
    EXPECT_EQ(model.RowDownloadID(2), 7);
    // Row 3 is one past the end, and a row without a download answers with ID 0.
    EXPECT_EQ(model.RowDownloadID(3), 0);
}

TEST(CategoryCounts, CountCategoriesFiltersAndDeletedCategories)
{
    TestFolders folders;
    TMyNodeList categories{folders.dataDir() + "nodelist.xml", AppContext().ProgramDir, "/d/",
                           TNodeListEnvironment{{}, [] { return QStringList(); }}};
    Downloads downloads;
    for (const qint32 id : {1, 3, 4, 31, 32, 33, 35, 36})
        ASSERT_NE(categories.FindNode(id), nullptr) << id;
    categories.AddNode(37, 3, 0, "Seeding", {}, {}, 0, 0);
    categories.AddNode(70006, 0, 0, "News", {}, {}, 0, 0);
    // The node is added with -1, so its real ID is read from the result and used from here on.
    const qint32 programs = categories.AddNode(-1, 2, 2, "Programs", "/d/p/", {}, 0, 0)->ID;
    for (int k = 0; k < 12; ++k)
        downloads.add(programs, StateDownloaded);
    downloads.add(1, StatePausing);
    downloads.add(1, StateErroring);
    downloads.add(1, StateDownloading).Sheduled = 1;
    downloads.add(4, StateDownloading);
    downloads.add(1, StateDownloaded).extdstate = 3;

    // The last argument comes back as the count of node 70006.
    CountCategoryItems(categories, downloads.list, 2);
    // Seventeen downloads exist. Node 1 counts 16, leaving out the one in node 4; node 3 counts
    // the three unfinished ones outside node 4; node 35 counts the 12 programs and the seeding
    // one. Nodes 32 and 36 stay at 0, because here the pausing and erroring downloads are not
    // counted as paused or failed.
    const std::pair<qint32, int> expected[] = {{programs, 12}, {1, 16}, {4, 1},  {3, 3},  {31, 1},
                                               {32, 0},        {33, 1}, {35, 13}, {36, 0}, {37, 1},
                                               {70006, 2}};
    for (const auto &[id, count] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(categories.FindNode(id)->ItemCount, count);
    }
    // The count is appended in brackets when there is one; a node with 0 shows its bare name.
    EXPECT_EQ(CategoryCaption(*categories.FindNode(programs)), "Programs (12)");
    EXPECT_EQ(CategoryCaption(*categories.FindNode(32)), categories.FindNode(32)->Name);

    // The 12 downloads keep the ID of the deleted category and must still count in node 1.
    categories.DeleteNode(programs);
    CountCategoryItems(categories, downloads.list, 0);
    EXPECT_EQ(categories.FindNode(1)->ItemCount, 16);
}
