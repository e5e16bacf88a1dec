// The order of the list (sorting, moving downloads) and the snapshots and names it hands out.
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ObservedList.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadInfoArrays.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"

namespace {

// Each test gets a fresh fixture. The list is declared last, so it is destroyed first, while the
// options it points to and the fake services still exist.
class DownloadListOrder : public ::testing::Test
{
protected:
    // A download appended to the list; its address names it name.
    TDownloadFileData &add(qint32 id, const QString &name = QStringLiteral("f.bin"), quint8 state = StatePaused)
    {
        // The record goes straight into Items, so ItemsChanged has to be called by hand
        // afterwards. The list owns the record through a pointer: the returned reference survives
        // growth and sorting of Items, but not Items.clear().
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        owned->ID = id;
        owned->SetURL(QStringLiteral("http://host.example/") + name);
        owned->State = state;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return *list.Items.back();
    }
    QList<qint32> order() const
    {
        QList<qint32> ids;
        for (const auto &record : list.Items)
            ids << record->ID;
        return ids;
    }
    void expectNumbered() const
    {
        // ListIndex is each record's own copy of its position and must be renewed whenever the
        // order changes.
        for (size_t i = 0; i < list.Items.size(); ++i)
            EXPECT_EQ(list.Items[i]->ListIndex, qint32(i));
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    ObservedList list{&options};
};

} // namespace

TEST_F(DownloadListOrder, TheSameColumnAgainReversesTheTieBreakToo)
{
    // Ids 1 and 3 share the size 30, so only the tie-break can order them.
    const qint64 sizes[] = {30, 10, 30, 20};
    for (qint32 id = 1; id <= 4; ++id)
        add(id).Size = sizes[id - 1];
    // Column 2 becomes key 3, one more than the column. Ascending sizes are 10, 20, 30, 30, giving
    // ids 2, 4, 1, 3 with the lower id first in the tie.
    list.SortByColumn(2);
    EXPECT_EQ(list.SortKey, 3);
    EXPECT_EQ(order(), QList<qint32>({2, 4, 1, 3}));
    expectNumbered();
    // Lookup by id must follow the sort: id 1 was at index 0 and is now at index 2.
    EXPECT_EQ(list.FindByID(1), list.Items[2].get());
    EXPECT_TRUE(list.Modified);
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("RefreshDownloadRows")));

    // The second call only flips the sign of the key. The result is the exact mirror, with 3 now
    // before 1; a stable sort on size alone would have kept 1 before 3.
    list.SortByColumn(2);
    EXPECT_EQ(list.SortKey, -3);
    EXPECT_EQ(order(), QList<qint32>({3, 1, 4, 2}));
    expectNumbered();
    EXPECT_EQ(list.IndexOfID(2), 3);
}

TEST_F(DownloadListOrder, StatesSortByRankAndRunningOnesByWholePercent)
{
    // Apart from 7 and 8, the ids run against the expected order, so it can't come from comparing
    // ids: downloaded comes first and downloading last.
    const struct
    {
        qint32 id;
        quint8 state;
    } records[] = {{1, StateDownloading}, {2, StateQueued},   {3, StatePausing},    {4, StatePaused},
                   {5, StateErroring},    {6, StateError},    {7, StateDownloaded}, {8, StateSeeding}};
    for (const auto &r : records)
        add(r.id, QStringLiteral("f.bin"), r.state);
    list.SortByColumn(1);
    EXPECT_EQ(order(), QList<qint32>({7, 8, 6, 5, 4, 3, 2, 1}));

    // Two running downloads with sizes compare by the rounded difference of their percentages.
    TDownloadFileData &a = *list.FindByID(1);
    TDownloadFileData &b = add(9, QStringLiteral("g.bin"), StateDownloading);
    // With a size of 1000, ten bytes are one percent: 625 against 600 is 62.5 against 60, a
    // difference of 2.5. The result is the rounded difference itself, not just its sign. The pair
    // 2.5 and 3.5 tells rounding to even (2 and 4) from rounding half up (3 and 4).
    a.Size = b.Size = 1000;
    const struct
    {
        qint64 aDone, bDone;
        qint32 expected;
    } cases[] = {
        {625, 600, 2},  // 2.5 goes to the even 2
        {635, 600, 4},  // 3.5 goes to the even 4
        {604, 600, 0},  // equal in whole percent: no id tie-break
        {600, 635, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.aDone);
        a.DownloadedSize = c.aDone;
        b.DownloadedSize = c.bDone;
        EXPECT_EQ(list.CompareDownloads(a, b), c.expected);
    }
    // The byte counts are still 600 and 635, which by percentage gave -4. One missing size is
    // enough to drop the percentages, and id 1 then comes before id 9.
    b.Size = 0;
    EXPECT_EQ(list.CompareDownloads(a, b), -1) << "without a size the id decides";
}

TEST_F(DownloadListOrder, EachKeyComparesItsValue)
{
    // The first record has the lower id, so a tie would give -1. Each expected 1 under a positive
    // key must therefore come from the compared value.
    TDownloadFileData &a = add(1, QStringLiteral("b.ZIP"));
    TDownloadFileData &b = add(2, QStringLiteral("a.rar"));
    a.Priority = PriorityLow;
    b.Priority = PriorityHigh;
    a.Comment = QStringLiteral("note");
    b.Comment = QStringLiteral("NOTE");
    a.Speed = 5;
    b.Speed = 9;
    a.Date = 2;
    b.Date = 1;
    const struct
    {
        qint32 key;
        qint32 expected;
    } cases[] = {
        {1, 1},   // "b.ZIP" after "a.rar"
        {9, 1},   // by URL
        {11, -1}, // comments equal but for case: the id decides
        {12, 1},  // ".ZIP" after ".rar", case ignored
        {13, -1}, // low before high
        {6, -1},  // speed
        {8, 1},   // date added
        {-8, -1}, // descending
        {0, 0},   // no key
        {14, 0},  // beyond the table
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        list.SortKey = c.key;
        EXPECT_EQ(list.CompareDownloads(a, b), c.expected);
    }
    TDownloadFileData loose(0, nullptr, &options, false);
    list.SortKey = 3;
    EXPECT_EQ(list.CompareDownloads(a, loose), 0) << "a record outside a list compares equal";

    // The argument asks for descending order, stored as a negative key: true turns priority key 13
    // into -13. All three sorts put 2 first: ".rar" before ".ZIP", high priority before low when
    // descending, and date 1 before date 2.
    list.SortByExtension(false);
    EXPECT_EQ(order(), QList<qint32>({2, 1}));
    list.SortByPriority(true);
    EXPECT_EQ(list.SortKey, -13);
    EXPECT_EQ(order(), QList<qint32>({2, 1}));
    list.SortByDateAdded(false);
    EXPECT_EQ(list.SortKey, 8);
    EXPECT_EQ(order(), QList<qint32>({2, 1}));
}

TEST_F(DownloadListOrder, MovingNextToAnotherDownload)
{
    add(1);
    // An unknown target is no failure here: the call returns true although nothing can move, and
    // the check further down finds Modified still unset.
    EXPECT_TRUE(list.MoveID(1, 77, true, false));
    EXPECT_EQ(order(), QList<qint32>({1})) << "the only download stays in the list";
    for (qint32 id = 2; id <= 5; ++id)
        add(id);
    // A download can't be placed next to itself. The call returns false and leaves the order and
    // Modified alone.
    EXPECT_FALSE(list.MoveID(3, 3, true, true));
    EXPECT_EQ(order(), QList<qint32>({1, 2, 3, 4, 5}));
    EXPECT_FALSE(list.Modified);

    // Moving down takes the download out ahead of its target, which shifts the target one place to
    // the front. For 1 before 4, removing 1 leaves 2, 3, 4, 5 and the insertion gives 2, 3, 1, 4,
    // 5. In the last case the target doesn't exist and the download goes to the front.
    const struct
    {
        const char *name;
        qint32 id, target;
        bool before;
        QList<qint32> expected;
    } cases[] = {
        {"down, before", 1, 4, true, {2, 3, 1, 4, 5}},    {"down, after", 1, 4, false, {2, 3, 4, 1, 5}},
        {"up, before", 5, 2, true, {1, 5, 2, 3, 4}},      {"up, after", 5, 2, false, {1, 2, 5, 3, 4}},
        {"after the last", 2, 5, false, {1, 3, 4, 5, 2}}, {"unknown target", 4, 99, true, {4, 1, 2, 3, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.Items.clear();
        for (qint32 id = 1; id <= 5; ++id)
            add(id);
        EXPECT_TRUE(list.MoveID(c.id, c.target, c.before, true));
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(list.IndexOfID(c.id), c.expected.indexOf(c.id));
        EXPECT_TRUE(list.Modified);
    }
}

TEST_F(DownloadListOrder, MovingSeveralKeepsEachNextToTheOneBefore)
{
    // Only the first id is placed against the target; each later one is placed against the id
    // moved just before it. For "after, then before", 5 goes after 2, then 3 before 5, then 4
    // before 3, which gives 1, 2, 4, 3, 5, 6.
    const struct
    {
        const char *name;
        bool before, switchToBefore;
        QList<qint32> expected;
    } cases[] = {
        {"after, in order", false, false, {1, 2, 5, 3, 4, 6}},
        {"after, then before", false, true, {1, 2, 4, 3, 5, 6}},
        {"before", true, false, {1, 4, 3, 5, 2, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        list.Items.clear();
        for (qint32 id = 1; id <= 6; ++id)
            add(id);
        list.Modified = false;
        EXPECT_TRUE(list.MoveByIDs(QStringLiteral("5 3 4 "), 2, c.before, c.switchToBefore));
        EXPECT_EQ(order(), c.expected);
        expectNumbered();
        EXPECT_TRUE(list.Modified);
    }
    list.Modified = false;
    // Nothing is left to move when the ids name only the target, or when there are none, so the
    // result is false.
    EXPECT_FALSE(list.MoveByIDs(QStringLiteral("2 "), 2, true, false));
    EXPECT_FALSE(list.MoveByIDs(QString(), 2, true, false));
}

TEST_F(DownloadListOrder, MoveToNewestFollowsWhereNewDownloadsGo)
{
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst);
        options.IAddItemToBegin = newestFirst;
        list.Items.clear();
        for (qint32 id = 1; id <= 3; ++id)
            add(id);
        list.MoveToNewest(2);
        EXPECT_EQ(order(), newestFirst ? QList<qint32>({2, 1, 3}) : QList<qint32>({1, 3, 2}));
        // Repeating the move must leave the download where it is, at the first or the last index.
        list.MoveToNewest(2);
        EXPECT_EQ(list.IndexOfID(2), newestFirst ? 0 : 2);
    }
}

TEST_F(DownloadListOrder, TheSnapshotsStopAtTheCountAsked)
{
    for (qint32 id = 1; id <= 27; ++id) {
        TDownloadFileData &record = add(id, QStringLiteral("f%1.bin").arg(id), id % 2 ? StatePaused : StateQueued);
        record.Size = id * 10;
    }
    add(28, QStringLiteral("trash.bin"), StatePaused).NodeID = TReservedNodeID::Trash;
    add(29, QStringLiteral("done.bin"), StateDownloaded);
    // Ids 1 and 2 lose their waiting states, and 28 (in the trash) and 29 (finished) don't qualify
    // either. That leaves 3 to 27, which is 25 candidates for 20 places.
    list.Items[0]->State = StateDownloaded;
    list.Items[1]->State = StatePausing;

    TPausedErrorQueueFileInfoArray waiting;
    EXPECT_EQ(waiting.Count, 0);
    // Count goes in as the number wanted and comes back as the number filled. Reading from the end
    // of the list, 20 entries run from id 27 down to id 8.
    waiting.Count = 20;
    EXPECT_TRUE(list.FillPausedErrorQueueInfo(waiting));
    EXPECT_EQ(waiting.Count, 20);
    EXPECT_EQ(waiting.Items[0].ID, 27) << "the newest first";
    EXPECT_EQ(waiting.Items[0].FileName, u"f27.bin");
    EXPECT_EQ(waiting.Items[0].Size, 270);
    EXPECT_EQ(waiting.Items[1].State, StateQueued);
    EXPECT_EQ(waiting.Items[19].ID, 8);

    // With new downloads going to the beginning, the newest are at the front, so the list is now
    // read forwards.
    options.IAddItemToBegin = true;
    waiting.Count = 99;
    list.FillPausedErrorQueueInfo(waiting);
    EXPECT_EQ(waiting.Count, 20) << "never past the entries there are";
    EXPECT_EQ(waiting.Items[0].ID, 3) << "the first two are neither paused nor waiting";

    // Running external downloads count as active without a transfer.
    for (qint32 id = 30; id <= 33; ++id) {
        TDownloadFileData &running = add(id, QStringLiteral("r%1.bin").arg(id), StateDownloading);
        running.extdid = QStringLiteral("gid");
        running.extdstate = 1;
        running.Speed = id;
    }
    TDownloadingFileInfoArray active;
    EXPECT_FALSE(list.FillDownloadingInfo(active)) << "nothing asked";
    active.Count = 3;
    EXPECT_TRUE(list.FillDownloadingInfo(active));
    EXPECT_EQ(active.Count, 3);
    EXPECT_EQ(active.Items[2].ID, 32);
    EXPECT_EQ(active.Items[2].Speed, 32);
    // Four downloads are running but three were asked for, so the fourth entry stays untouched.
    EXPECT_EQ(active.Items[3].ID, 0);
}

TEST_F(DownloadListOrder, HostNamesAreDistinctAndSorted)
{
    add(1).SetURL(QStringLiteral("http://zeta.example/a"));
    add(2).SetURL(QStringLiteral("ftp://alpha.example/b"));
    add(3).SetURL(QStringLiteral("http://zeta.example/c"));
    add(4).SetURL(QStringLiteral("https://Beta.example/d"));
    // The old content must be replaced, not added to. "Beta" between "alpha" and "zeta" shows that
    // sorting ignores case, while the host keeps its spelling.
    QStringList hosts{QStringLiteral("stale")};
    list.GetHostNames(hosts);
    EXPECT_EQ(hosts, QStringList({"alpha.example", "Beta.example", "zeta.example"}));
}

TEST_F(DownloadListOrder, LanguageAndSkinReachEveryOpenWindow)
{
    TDownloadFileData &a = add(1);
    // The second download has no window open, so both passes must also cope with a record that has
    // nothing to update.
    add(2);
    a.ShowLoginDialog(QStringLiteral("login"));
    list.RetranslateWindows();
    list.ReskinWindows();
    EXPECT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ApplyLanguage")));
    EXPECT_TRUE(services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ApplySkin")));
}
