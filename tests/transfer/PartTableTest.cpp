/*
 * Fixes the planning rules of the part table with exact numbers, mostly one rule to a test. A test
 * fills FakePlanningContext with parts, written {Start, Position, End, Rollback}, and with the
 * indexes of the parts whose sections are running. It then plans, advances, resets or checks
 * completion, and compares the table and what the fake recorded. AllocatePart() answers with a
 * part index or -1; a part it splits keeps its old end until AdvancePart() brings the new part's
 * first data.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "FakePlanningContext.h"

// GoogleTest finds this by argument-dependent lookup on TPart, which would miss it inside the
// anonymous namespace below. Failures then show the four numbers.
void PrintTo(const TPart &part, std::ostream *out)
{
    *out << "{" << part.Start << ", " << part.Position << ", "
         << (part.End == OpenEnd ? std::string("open") : std::to_string(part.End)) << ", " << part.Rollback
         << "}";
}

namespace {

constexpr qint64 Size = 100000;

TEST(PartTable, UnknownSizeGetsItsSecondSectionTenMinimalSectionsAhead)
{
    FakePlanningContext transfer;
    transfer.table.ResetParts();
    transfer.sections = {0};
    transfer.table.AdvancePart(0, 5000);

    ASSERT_EQ(transfer.table.AllocatePart(), 1);
    // 5000 received plus 10 x 1000 gives 15000.
    EXPECT_EQ(transfer.table[1], (TPart{15000, 15000, OpenEnd, 0}));

    // The split takes effect with the new section's first data; the next one splits the open part again.
    transfer.sections.push_back(1);
    transfer.table.AdvancePart(1, 500);
    EXPECT_EQ(transfer.table[0], (TPart{0, 5000, 15000, 0}));
    ASSERT_EQ(transfer.table.AllocatePart(), 2);
    // Counted from the furthest part, which now stands at 15500, not from part 0.
    EXPECT_EQ(transfer.table[2], (TPart{25500, 25500, OpenEnd, 0}));
}

// A new section starts at the position plus half the remaining gap, and only if that half is above
// the minimal section of 1000.
TEST(PartTable, OrdinaryModeSplitsTheLargestGapInHalf)
{
    struct Case
    {
        qint64 position;
        qint64 expectedStart; // -1: no section
    };
    // 10000 leaves 90000, and half of that on top gives 55000. 97997 leaves 2003, whose half,
    // 1001.5, rounds to 1002 and gives 98999.
    const Case cases[] = {
        {10000, 55000}, {1, 50001}, // 99999 / 2 rounds half to even
        {97997, 98999},             // a gap of 2003 still holds two minimal sections
        {97999, -1},                // 2001 / 2 rounds to 1000: not above the minimal section
        {98000, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.setParts({{0, c.position, Size, 0}});
        transfer.sections = {0};
        const qint32 part = transfer.table.AllocatePart();
        if (c.expectedStart < 0) {
            EXPECT_EQ(part, -1);
            // A gap too small to split is not the end: part 0 is still being fetched, so
            // completion is not asked for.
            EXPECT_EQ(transfer.completionChecks, 0);
        } else {
            ASSERT_EQ(part, 1);
            EXPECT_EQ(transfer.table[1], (TPart{c.expectedStart, c.expectedStart, Size, 0}));
        }
    }
}

TEST(PartTable, LargestGapWinsOverAnEarlierOne)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    // The gaps are 30000 and 55000, and 45000 + 27500 gives 72500.
    transfer.setParts({{0, 10000, 40000, 0}, {40000, 45000, Size, 0}});
    transfer.sections = {0, 1};
    ASSERT_EQ(transfer.table.AllocatePart(), 2);
    EXPECT_EQ(transfer.table[2], (TPart{72500, 72500, Size, 0}));
}

TEST(PartTable, NothingLeftToPlanAsksForCompletion)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, Size, Size, 0}});
    // Returns -1 just as for a gap too small to split; the completion check is what tells the two
    // apart.
    EXPECT_EQ(transfer.table.AllocatePart(), -1);
    EXPECT_EQ(transfer.completionChecks, 1);
    EXPECT_TRUE(transfer.completed);
}

TEST(PartTable, WaitsWhileASplitOffSectionHasReceivedNothing)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, 10000, Size, 0}, {55000, 55000, Size, 0}});
    transfer.sections = {0, 1};
    // Part 0 still lacks 90000 bytes, but while part 1 has a section without data no further split
    // is planned on top of that one.
    EXPECT_EQ(transfer.table.AllocatePart(), -1);
    EXPECT_EQ(transfer.logs, QStringList{"Can't start new section."});

    // Its section gone, the part is handed out again first.
    transfer.sections = {0};
    EXPECT_EQ(transfer.table.AllocatePart(), 1);
}

// An orphan is an unfinished part with no running section. With Rollback 1 its position goes back
// 2048 bytes: 53000 becomes 50952, while 51000 would fall to 48952 and is held at 50000. Rollback
// is then cleared, so the tail is not cut twice.
TEST(PartTable, OrphanedPartComesFirstAndLosesItsDamagedTail)
{
    struct Case
    {
        TPart orphan;
        qint64 expectedPosition;
    };
    const Case cases[] = {
        {{50000, 53000, Size, 1}, 50952},
        {{50000, 51000, Size, 1}, 50000}, // never behind its start
        {{50000, 53000, Size, 0}, 53000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orphan.Position);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.setParts({{0, 20000, 50000, 0}, c.orphan});
        transfer.sections = {0};
        transfer.table.Buffer(1) = {50000, QByteArray(c.orphan.Position - c.orphan.Start, 'x')};
        ASSERT_EQ(transfer.table.AllocatePart(), 1);
        EXPECT_EQ(transfer.table[1], (TPart{50000, c.expectedPosition, Size, 0}));
        // The buffer keeps only what the part still claims.
        EXPECT_EQ(transfer.table.Buffer(1).Data.size(), c.expectedPosition - 50000);
    }
}

// The split becomes final only when the new section delivers: then the older part ends at 50000.
// Until that data comes, part 0 still owns the whole range and can fetch it alone.
TEST(PartTable, FirstDataCutsThePartItWasSplitFrom)
{
    struct Case
    {
        const char *name;
        TPart parent;
        qint32 receiver;
        bool rangesSupported;
        qint64 expectedParentEnd;
    };
    // In the last case part 0 gets its own first data; it shares its end with part 1, which lies
    // ahead and must not be cut.
    const Case cases[] = {
        {"split takes effect", {0, 20000, Size, 0}, 1, true, 50000},
        {"no ranges, no split", {0, 20000, Size, 0}, 1, false, Size},
        {"the part behind keeps the one ahead whole", {0, 0, Size, 0}, 0, true, Size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.rangesSupported = c.rangesSupported;
        transfer.setParts({c.parent, {50000, 50000, Size, 0}});
        transfer.sections = {0, 1};
        EXPECT_FALSE(transfer.table.AdvancePart(c.receiver, 1000));
        EXPECT_EQ(transfer.table[0].End, c.expectedParentEnd);
        EXPECT_EQ(transfer.table[1].End, Size);
    }
}

// An idle part holds no data worth keeping, so the part behind it runs on through its range. 40000
// + 15000 passes the idle start at 50000, and 40000 + 60000 reaches Size, so AdvancePart() also
// reports the end.
TEST(PartTable, IdlePartOvertakenByAnotherSectionIsDropped)
{
    struct Case
    {
        const char *name;
        std::vector<qint32> sections;
        qint32 received;
        bool finishes;
        std::vector<qint32> expectedDeleted;
    };
    const Case cases[] = {
        {"its section is deleted", {0, 1}, 15000, false, {1}},
        {"a part without section just goes", {0}, 15000, false, {}},
        {"also when the overtaking part finishes", {0, 1}, 60000, true, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.setParts({{0, 40000, Size, 0}, {50000, 50000, Size, 0}});
        transfer.sections = c.sections;
        EXPECT_EQ(transfer.table.AdvancePart(0, c.received), c.finishes);
        EXPECT_TRUE(transfer.table[1].IsFree());
        EXPECT_EQ(transfer.deletedSections, c.expectedDeleted);
        // A replacement section is asked for at once.
        EXPECT_EQ(transfer.sectionRequests, 1);
        EXPECT_EQ(transfer.reRequestPart, -1);
    }
}

TEST(PartTable, ReceivedPartAheadIsNotOvertaken)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, 40000, 50000, 0}, {50000, 50100, Size, 0}});
    transfer.sections = {0, 1};
    // Part 1 holds 100 bytes, so it stays. Part 0 takes just the 10000 bytes it lacks, ends at
    // 50000 and merges into part 1, which goes on from 50100.
    EXPECT_TRUE(transfer.table.AdvancePart(0, 20000));
    EXPECT_EQ(transfer.table[1], (TPart{0, 50100, Size, 0}));
    EXPECT_TRUE(transfer.deletedSections.empty());
}

TEST(PartTable, FinishedPartsMergeIntoOneFromZero)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, 49000, 50000, 0}, {50000, 99000, Size, 0}});
    transfer.sections = {0, 1};

    // Part 1 is full, but part 0 before it still lacks 1000 bytes, so nothing merges yet.
    EXPECT_TRUE(transfer.table.AdvancePart(1, 1000));
    EXPECT_EQ(transfer.table[1], (TPart{50000, Size, Size, 0}));
    EXPECT_TRUE(transfer.table.AdvancePart(0, 5000)); // more than the part asked for
    // The joined range lives on in index 1, so a caller must take the index from CheckCompletion()
    // and not assume 0.
    EXPECT_TRUE(transfer.table[0].IsFree());
    EXPECT_EQ(transfer.table[1], (TPart{0, Size, Size, 0}));
    const TCompletion completion = transfer.table.CheckCompletion(Size, false);
    EXPECT_TRUE(completion.Complete);
    EXPECT_EQ(completion.FinishedPart, 1);
}

TEST(PartTable, FinishedPartsWithHolesBetweenThemAreReopened)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    // Table order is not file order: index 2 lies between 0 and 1. The part that ends at Size has
    // nothing after it to reach out to.
    transfer.setParts({{0, 10000, 10000, 0}, {40000, Size, Size, 0}, {20000, 30000, 30000, 0}});

    // Each finished part reaches out to the nearest part after it; the last one reopened is fetched first.
    EXPECT_EQ(transfer.table.AllocatePart(), 2);
    EXPECT_EQ(transfer.table[0], (TPart{0, 10000, 20000, 0}));
    EXPECT_EQ(transfer.table[2], (TPart{20000, 30000, 40000, 0}));
    transfer.sections = {2};
    EXPECT_EQ(transfer.table.AllocatePart(), 0);
}

TEST(PartTable, AdjoiningFinishedPartsAreJoinedNotLost)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, 30000, 30000, 0}, {30000, Size, Size, 0}});
    // The parts meet at 30000, so there is no hole to reopen and this call joins them. Completion
    // is expected after one more call, so this -1 does not mean that planning is over.
    EXPECT_EQ(transfer.table.AllocatePart(), -1);
    EXPECT_EQ(transfer.table[1], (TPart{0, Size, Size, 0}));
    EXPECT_EQ(transfer.table.AllocatePart(), -1);
    EXPECT_TRUE(transfer.completed);
}

TEST(PartTable, PreviewModePlacesSectionsAheadOfTheFurthestPosition)
{
    constexpr qint64 Large = 1000000;
    struct Case
    {
        qint64 size;
        TPart furthest;
        bool audioOfVideo;
        qint64 expectedStart; // -1: no section
    };
    // In the first two rows the gap divided by the percentage left, 900000 / 90 and 100000 / 10,
    // gives 10000. At 970000 the gap is 30000 and a step 1500: the start lies six steps on, or one
    // for the audio of a video. At 999000 a step would be just 50 bytes. The 20000-byte file gives
    // 2000 + 18000 / 2 = 11000.
    const Case cases[] = {
        {Large, {0, 100000, Large, 0}, false, 110000}, // 90% left: a ninetieth of the gap
        {Large, {0, 900000, Large, 0}, false, 910000},
        {Large, {0, 970000, Large, 0}, false, 979000}, // 3% left: steps of a twentieth of the gap
        {Large, {0, 970000, Large, 0}, true, 971500},  // the audio of a video goes one step ahead
        {Large, {0, 5000, OpenEnd, 0}, false, 15000},
        {Large, {0, 999000, Large, 0}, false, -1},  // steps too short to be worth a section
        {20000, {0, 2000, 20000, 0}, false, 11000}, // too small for preview: split in half
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.furthest.Position);
        FakePlanningContext transfer;
        transfer.preview = true;
        transfer.size = c.size;
        transfer.downloaded = c.furthest.Position;
        transfer.audioOfVideo = c.audioOfVideo;
        transfer.setParts({c.furthest});
        transfer.sections = {0};
        const qint32 part = transfer.table.AllocatePart();
        if (c.expectedStart < 0) {
            EXPECT_EQ(part, -1);
        } else {
            ASSERT_EQ(part, 1);
            EXPECT_EQ(transfer.table[1], (TPart{c.expectedStart, c.expectedStart, c.furthest.End, 0}));
        }
    }
}

// An empty table is first asked for the range from ZipTailStart, or from 0 if a size query
// bypasses this. Later a pending range goes ahead of an orphan, unless the query bypasses that
// too.
TEST(PartTable, ZipMemberModeAsksForTheTailThenTakesRanges)
{
    {
        SCOPED_TRACE("tail");
        FakePlanningContext transfer;
        transfer.zipMemberMode = true;
        transfer.table.ResetParts();
        EXPECT_EQ(transfer.table.AllocatePart(), 0);
        EXPECT_EQ(transfer.table[0], (TPart{ZipTailStart, ZipTailStart, OpenEnd, 0}));

        transfer.table.ResetParts();
        transfer.sizeQueryBypass = true;
        EXPECT_EQ(transfer.table.AllocatePart(), 0);
        EXPECT_EQ(transfer.table[0], (TPart{0, 0, OpenEnd, 0}));
    }
    struct Case
    {
        const char *name;
        bool orphan;
        bool sizeQueryBypass;
        qint32 expected;
    };
    const Case cases[] = {
        {"instead of an orphan", true, false, 4},
        {"a bypassing size query fetches the orphan", true, true, 0},
        {"with every part running", false, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.zipMemberMode = true;
        transfer.zipState = 3;
        transfer.zipPendingRange = 2;
        // 4 is neither the orphan, 0, nor the first unused index, 2, so the result shows that the
        // range was chosen.
        transfer.zipRangePart = 4;
        transfer.sizeQueryBypass = c.sizeQueryBypass;
        transfer.setParts({{0, 0, 90000, 0}, {90000, Size, Size, 0}});
        if (!c.orphan)
            transfer.sections = {0};
        EXPECT_EQ(transfer.table.AllocatePart(), c.expected);
    }
}

TEST(PartTable, ResetLaysOutTheArchiveWithItsDirectoryFetched)
{
    FakePlanningContext transfer;
    transfer.size = Size;
    transfer.setParts({{0, 500, 600, 1}, {600, 700, 800, 0}, {800, 800, 900, 0}});
    transfer.table.ResetParts();
    EXPECT_EQ(transfer.table[0], (TPart{0, 0, OpenEnd, 0}));
    EXPECT_EQ(transfer.table.FreePart(), 1);

    transfer.zipMemberMode = true;
    transfer.zipSelectionApplied = true;
    // The directory from 90000 to the end counts as fetched: part 1 starts out full, and part 0
    // stops before it so that those bytes are not fetched again.
    transfer.zipDirectoryOffset = 90000;
    transfer.table.ResetParts();
    EXPECT_EQ(transfer.table[0], (TPart{0, 0, 90000, 0}));
    EXPECT_EQ(transfer.table[1], (TPart{90000, Size, Size, 0}));
    EXPECT_EQ(transfer.table.FreePart(), 2);
}

TEST(PartTable, FirstDataOfTheWatchedPartAsksForAnotherSection)
{
    struct Case
    {
        qint32 zipState;
        bool rangesSupported;
        qint32 expectedRequests;
    };
    // States 1 and 2 hold the request back, as does a server without ranges, and the watch then
    // stays on part 0. A request made clears it to -1, so later data does not ask again.
    const Case cases[] = {{0, true, 1}, {3, true, 1}, {1, true, 0}, {2, true, 0}, {0, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zipState);
        FakePlanningContext transfer;
        transfer.size = Size;
        transfer.zipState = c.zipState;
        transfer.rangesSupported = c.rangesSupported;
        transfer.reRequestPart = 0;
        transfer.setParts({{0, 0, Size, 0}});
        transfer.sections = {0};
        transfer.table.AdvancePart(0, 100);
        EXPECT_EQ(transfer.sectionRequests, c.expectedRequests);
        EXPECT_EQ(transfer.reRequestPart, c.expectedRequests ? -1 : 0);
    }
}

TEST(PartTable, CompletionNeedsOneFinishedPartFromZeroToTheSize)
{
    struct Case
    {
        const char *name;
        std::vector<TPart> parts;
        qint64 size;
        bool zipRangePending;
        bool complete;
        qint32 finishedPart;
        qint64 partZeroEndAfter;
    };
    // 50000 of 50000 looks finished, but with a size of 100000 the part's end moves out and
    // fetching goes on. With size 0, an open part with 700 bytes is complete and one with none is
    // not, while no parts at all mean an empty file, complete without a part to name.
    const Case cases[] = {
        {"whole file", {{0, Size, Size, 0}}, Size, false, true, 0, Size},
        {"size learnt later: goes on", {{0, 50000, 50000, 0}}, Size, false, false, -1, Size},
        {"unknown size, data to the end", {{0, 700, OpenEnd, 0}}, 0, false, true, 0, OpenEnd},
        {"a stray part beside a whole file",
         {{0, Size, Size, 0}, {60000, 60000, Size, 0}},
         Size,
         false,
         true,
         0,
         Size},
        {"a ZIP range still to fetch", {{0, Size, Size, 0}}, Size, true, false, -1, Size},
        {"nothing received", {{0, 0, OpenEnd, 0}}, 0, false, false, -1, OpenEnd},
        {"empty file", {}, 0, false, true, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.setParts({});
        for (size_t i = 0; i < c.parts.size(); ++i)
            transfer.table[static_cast<qint32>(i)] = c.parts[i];
        const TCompletion completion = transfer.table.CheckCompletion(c.size, c.zipRangePending);
        EXPECT_EQ(completion.Complete, c.complete);
        if (c.complete) {
            EXPECT_EQ(completion.FinishedPart, c.finishedPart);
        }
        EXPECT_EQ(transfer.table[0].End, c.partZeroEndAfter);
    }
}

TEST(PartTable, PreviewableContent)
{
    struct Case
    {
        const char *contentType;
        const char *fileName;
        const char *nextUrl;
        bool previewable;
    };
    // An MP4 type for video or audio is enough whatever the name, and .mp4 in the name does not
    // help audio/mpeg or text/html. For application/octet-stream the ending of the last path
    // component counts, in either letter case, so a folder named clip.mp4 does not.
    const Case cases[] = {
        {"video/mp4", "clip.bin", "", true},
        {"audio/mp4", "track", "", true},
        {"audio/mpeg", "track.mp4", "", false},
        {"application/octet-stream", "/downloads/Clip.WEBM", "", true},
        {"application/octet-stream", "clip.flv", "https://example.com/next", false},
        {"application/octet-stream", "/downloads/clip.mp4/notes", "", false},
        {"text/html", "page.mp4", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(IsPreviewableContent(c.contentType, c.fileName, c.nextUrl), c.previewable);
    }
}

} // namespace
