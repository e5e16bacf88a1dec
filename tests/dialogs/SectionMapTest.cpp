/*
 * Checks how the state of a download becomes an ordered list of drawing steps, so the geometry of
 * the map is tested without painting. A small builder makes the state for a fixed map size, and
 * another writes the expected steps from their edges. The plainBar flag passes from one paint to
 * the next: a paint that drew the single bar leaves it true, and the next paint of parts then
 * begins with the background. The last test loads the real images of the schemes, which are shared
 * state, and returns to scheme 0 at the end.
 */
#include <gtest/gtest.h>

#include "dialogs/SectionMap.h"

namespace {

using Image = TSectionMapImage;

// A map of 102 pixels: the 100 between the borders make one pixel of every 10,000 bytes of a million.
constexpr qint64 million = 1000000;

// The number in front of each part is its index in the map, not its place in the list, so a test
// can set part 10 alone. The height of 18 leaves one pixel above and below the 16 of the bars.
TSectionMapState mapOf(qint64 total, qint64 downloaded, std::initializer_list<std::pair<int, TPart>> parts)
{
    TSectionMapState state;
    state.TotalSize = total;
    state.DownloadedSize = downloaded;
    state.MapSize = QSize(102, 18);
    state.DoneHeight = 16;
    state.SkippedHeight = 16;
    for (const auto &[index, part] : parts)
        state.Sections[index] = part;
    return state;
}

TSectionMapDraw draw(Image image, int left, int top, int right, int bottom, bool unscaled = false)
{
    // Right and bottom lie just outside the rectangle. Edges 51 and 71 give a width of 20, while
    // QRect::right() would answer 70.
    return {image, QRect(left, top, right - left, bottom - top), unscaled};
}

const TSectionMapDraw wholeBackground = draw(Image::Background, 0, 0, 102, 18);

} // namespace

TEST(SectionMap, DrawsTheKnownPartsOverTheBackgroundItMustRedraw)
{
    // The first three numbers are where a part begins, how far it has come and where it ends. For
    // second, 500,000 and 700,000 give the pixels 1 + 50 = 51 and 1 + 70 = 71.
    const TPart open{0, 300000, OpenEnd, 0};
    const TPart second{500000, 700000, million, 0};
    const TPart early{0, 40000, million, 0};
    struct Case
    {
        const char *name;
        TSectionMapState state;
        bool force;
        bool plainBarBefore;
        QList<TSectionMapDraw> draws;
        bool plainBarAfter;
    };
    // The single bar shows the downloaded total from the left: 500,000 bytes reach 1 + 50 = 51,
    // wherever the parts lie. It appears when no part can be drawn, and that sets plainBar. With
    // an open total neither parts nor bar are drawn, and the flag keeps the value it had.
    const Case cases[] = {
        {"an open-ended part is not drawn", mapOf(million, 500000, {{0, open}, {1, second}}), false, false,
         {draw(Image::Done, 51, 1, 71, 17)}, false},
        {"no drawable part gives the one bar", mapOf(million, 500000, {{0, open}}), false, false,
         {draw(Image::Done, 1, 1, 51, 17)}, true},
        {"the paint after the one bar redraws the background first", mapOf(million, 500000, {{1, second}}),
         false, true, {wholeBackground, draw(Image::Done, 51, 1, 71, 17)}, false},
        {"below 50,000 bytes every paint redraws the background", mapOf(million, 40000, {{0, early}}), false,
         false, {wholeBackground, draw(Image::Done, 1, 1, 5, 17)}, false},
        {"a forced paint redraws the background", mapOf(million, 500000, {{1, second}}), true, false,
         {wholeBackground, draw(Image::Done, 51, 1, 71, 17)}, false},
        {"the eleventh part is not shown", mapOf(million, 500000, {{10, second}}), false, false,
         {draw(Image::Done, 1, 1, 51, 17)}, true},
        {"without a total only the background", mapOf(0, 10000, {{0, early}}), false, false, {wholeBackground},
         false},
        {"an open total draws nothing more", mapOf(OpenEnd, 500000, {{1, second}}), false, true,
         {wholeBackground}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SectionMapDraws reads and changes the flag through this variable, so each case starts
        // from its own value.
        bool plainBar = c.plainBarBefore;
        EXPECT_EQ(SectionMapDraws(c.state, c.force, plainBar), c.draws);
        EXPECT_EQ(plainBar, c.plainBarAfter);
    }
}

TEST(SectionMap, ZipRangesClearWhatIsStillToComeAndMarkTheGapsThatAreNotFetched)
{
    TSectionMapState state = mapOf(million, 500000, {{0, TPart{200000, 300000, 400000, 0}}});
    // The gap of a range runs from its first number to its second, and its data from there to its
    // third. The first range gives a skipped bar from 1 to 21 and clears from 20 to 40; the second
    // is marked true, so only its gap from 41 to 61 is drawn.
    state.ZipRanges = QList<TZipMapRange>{{0, 200000, 400000, false}, {400000, 600000, 800000, true}};
    bool plainBar = false;
    const QList<TSectionMapDraw> expected = {
        draw(Image::Done, 21, 1, 31, 17),
        // Unscaled over the whole width: 200,000 of a million of 102 pixels is 20.4.
        draw(Image::Background, 20, 0, 40, 18, true),
        draw(Image::Skipped, 1, 1, 21, 17),
        draw(Image::Skipped, 41, 1, 61, 17),
    };
    EXPECT_EQ(SectionMapDraws(state, false, plainBar), expected);
}

TEST(SectionMap, OneBarRedrawsTheBackgroundOnlyWhenTheTotalChanged)
{
    const TSectionMapState state = mapOf(million, 250000, {});
    bool plainBar = false;
    // The background here is 101 pixels wide, not the 102 of the map of parts. The bar ends at 1 +
    // 25 = 26.
    EXPECT_EQ(PlainProgressDraws(state, true, plainBar),
              (QList<TSectionMapDraw>{draw(Image::Background, 0, 0, 101, 18), draw(Image::Done, 1, 1, 26, 17)}));
    EXPECT_TRUE(plainBar);
    plainBar = false;
    // With nothing downloaded and no redraw asked for, there is nothing to draw and plainBar stays
    // false.
    EXPECT_EQ(PlainProgressDraws(mapOf(million, 0, {}), false, plainBar), QList<TSectionMapDraw>{});
    EXPECT_FALSE(plainBar);
}

TEST(SectionMap, EverySchemeKeepsTheMapsGeometryAndAnUnknownOneChangesNothing)
{
    QList<QImage> doneImages;
    for (int scheme = 0; scheme < SectionMapSchemeCount; ++scheme) {
        SCOPED_TRACE(scheme);
        ASSERT_TRUE(LoadSectionMapScheme(scheme));
        const TSectionMapImages &images = SectionMapImages();
        EXPECT_EQ(images.Scheme, scheme);
        EXPECT_EQ(images.Done.height(), 16);
        EXPECT_EQ(images.Skipped.height(), 16);
        EXPECT_NE(images.Done, images.Skipped) << "a skipped range must not look fetched";
        EXPECT_FALSE(doneImages.contains(images.Done)) << "each scheme looks different";
        doneImages.append(images.Done);
    }
    // The two values lie just outside the valid range on either side. The loop above ended on the
    // last scheme, so that one has to remain loaded after a refusal.
    for (int unknown : {-1, SectionMapSchemeCount}) {
        EXPECT_FALSE(LoadSectionMapScheme(unknown));
        EXPECT_EQ(SectionMapImages().Scheme, SectionMapSchemeCount - 1);
        EXPECT_EQ(SectionMapImages().Done, doneImages.last());
    }
    // The loaded scheme outlives this test, so the first one is put back for the tests that
    // follow.
    LoadSectionMapScheme(0);
}
