/*
 * Checks how a speed graph turns its ring of samples into a scale, bar heights and pixels. The
 * scale and height functions are first tried alone with fixed numbers. The later tests feed an
 * indicator through AddSample, and some compare its columns with heights worked out afresh by
 * expectedHeights. Both sides then use the same height function, so those comparisons check which
 * sample stands in which column, while the fixed tables check the arithmetic. The caller chooses
 * each sample's position, and writing position 0 makes the indicator rescan the ring.
 */
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "widgets/TimeSpeedInd.h"

namespace {

constexpr int Width = 120;
constexpr int Height = 40;
constexpr int Unit = 5120;
// Expected where no background picture loads. The alpha byte is full because pixel() returns it
// too.
constexpr QRgb Fill = 0xFFC5DD94;
const TColor Transparent(0xFF00FF);
const TColor Column(0x316E5A);

TIndicatorLook plainLook(const QString &background = {}, const QString &column = {})
{
    return {.BackgroundFile = background,
            .ColumnFile = column,
            .TransparentColor = Transparent,
            .ColumnColor = Column,
            .TextColor = TColor(0),
            .TextHighlightColor = TColor(0xFFFFFF)};
}

// The bar heights that columns holding the ring's samples newest first show at the indicator's scale.
QList<int> expectedHeights(const TTimeSpeedIndicator &indicator)
{
    const int columns = indicator.InnerWidth();
    QList<int> heights;
    for (int x = 0; x < columns; ++x) {
        // Column 0 is the newest sample and each step right is one older, wrapping at the ring's
        // start. A negative number has a negative remainder in C++, hence the added columns: with
        // 114 columns, current position 2 and x = 5, -3 becomes 111.
        const int position = ((indicator.CurrentPosition() - x) % columns + columns) % columns;
        heights.append(
            IndicatorBarHeight(indicator.GetSample(position), indicator.GetScale(), indicator.InnerHeight()));
    }
    return heights;
}

QString writeBitmap(const TestFolders &folders, const QString &name, const QImage &image)
{
    const QString path = folders.root() + name;
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

} // namespace

TEST(SpeedIndicatorScale, IsTheNextWholeUnitAboveTheLargestSamplePlusFivePercent)
{
    // 12000 fills two units of 5120, so the next whole one is 3 * 5120 = 15360, and five percent
    // on top gives 16128. A sample exactly on a unit goes to the next: 5120 gives 10240 * 1.05 =
    // 10752. INT_MAX has to come back as it is, as the larger result would not fit an int.
    const struct
    {
        int largest;
        int scale;
    } cases[] = {{0, 5376}, {5119, 5376}, {5120, 10752}, {12000, 16128}, {INT_MAX, INT_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.largest);
        EXPECT_EQ(IndicatorScale(c.largest, Unit), c.scale);
    }
    EXPECT_EQ(IndicatorScaleText(5376, QStringLiteral("%1/s")), " 5 KB/s ");
    EXPECT_EQ(IndicatorScaleText(1572864 + 1024, QStringLiteral("%1/s")), " 1" + QLocale().decimalPoint() + "50 MB/s ");
}

TEST(SpeedIndicatorScale, BarsRoundHalvesToEvenAndStayInsideTheGraph)
{
    // At scale 16128 over 36 rows, one row stands for 448. 5600 gives 12.5 and 6048 gives 13.5,
    // which go to the even neighbours 12 and 14; rounding halves up would make the first 13.
    const struct
    {
        int sample;
        int height;
    } cases[] = {{8064, 18}, {5600, 12}, {6048, 14}, {0, 0}, {-5, 0}, {16128, 36}, {40000, 36}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(IndicatorBarHeight(c.sample, 16128, 36), c.height);
    }
}

TEST(TimeSpeedIndicator, TheScaleFollowsTheLargestSampleOfTheRing)
{
    TTimeSpeedIndicator indicator(nullptr, Width, Height, Unit, plainLook());
    ASSERT_EQ(indicator.InnerWidth(), 114);
    ASSERT_EQ(indicator.InnerHeight(), 36);
    // Position 0 is left for last because writing it starts the rescan. Until then the scale is
    // the bare unit, without the five percent.
    for (int tick = 1; tick < 114; ++tick)
        indicator.AddSample(0, tick % 114, false);
    EXPECT_EQ(indicator.GetScale(), Unit) << "no rescan yet";
    indicator.AddSample(0, 0, false);
    EXPECT_EQ(indicator.GetScale(), 5376);

    indicator.AddSample(20000, 2, false);
    EXPECT_EQ(indicator.GetScale(), 21504) << "a new largest sample rescales at once";
    // The higher position is written first, so the later check on equal samples can tell the
    // lowest position from the first one written.
    indicator.AddSample(12000, 9, false);
    indicator.AddSample(12000, 5, false);
    EXPECT_EQ(indicator.MaximumPosition(), 2);
    indicator.AddSample(0, 2, false);
    EXPECT_EQ(indicator.GetScale(), 16128) << "the old largest was written over";
    EXPECT_EQ(indicator.MaximumPosition(), 5) << "of two equal samples the lower position";

    // Position 7 is now the newest, so its 5600 comes first with 12 rows, and 8064 follows with
    // 18.
    indicator.AddSample(8064, 6, false);
    indicator.AddSample(5600, 7, false);
    EXPECT_EQ(indicator.ColumnBarHeights().mid(0, 2), QList<int>({12, 18}));
}

// Scrolling by one column per sample must leave the picture that a whole redraw gives, and the scale must
// always stand for the largest sample of the ring.
TEST(TimeSpeedIndicator, EveryColumnShowsItsSampleWhetherScrolledOrRedrawn)
{
    TTimeSpeedIndicator indicator(nullptr, Width, Height, Unit, plainLook());
    int speed = 3000;
    // The first rescan leaves the unit's own scale behind.
    indicator.AddSample(speed, 0, false);
    // The fixed seed repeats the same run, so a failing tick can be reproduced.
    QRandomGenerator random(20260302);
    int scaleChanges = 0;
    for (int tick = 1; tick <= 3000; ++tick) {
        // Quiet stretches, steady downloads and short bursts.
        const int kind = random.bounded(100);
        if (kind < 3)
            speed = random.bounded(200000);
        else if (kind < 6)
            speed = 0;
        else
            speed = std::max(0, speed + random.bounded(-800, 800));
        const int before = indicator.GetScale();
        indicator.AddSample(speed, tick % indicator.InnerWidth(), false);
        scaleChanges += indicator.GetScale() != before;

        // Compared after each tick, since a later full redraw could hide a column that was wrong
        // for a while.
        ASSERT_EQ(indicator.ColumnBarHeights(), expectedHeights(indicator)) << "tick " << tick;
        int largest = 0;
        for (int position = 0; position < Width; ++position)
            largest = std::max(largest, indicator.GetSample(position));
        ASSERT_EQ(indicator.GetSample(indicator.MaximumPosition()), largest) << "tick " << tick;
        ASSERT_EQ(indicator.GetScale(), IndicatorScale(largest, Unit)) << "tick " << tick;
    }
    // Without both limits the run could drift into rescaling hardly ever or nearly always, and one
    // of the two ways of drawing would go almost untried.
    EXPECT_GT(scaleChanges, 20) << "the run must redraw often";
    EXPECT_LT(scaleChanges, 1500) << "and scroll more often";
}

TEST(TimeSpeedIndicator, ReconfiguringWithAnotherSkinKeepsTheSamplesAndRedrawsAtOnce)
{
    TestFolders folders;
    TTimeSpeedIndicator indicator(nullptr, Width, Height, Unit, plainLook());
    // The largest sample, 20000, sits at position 3 while the newest is 10000 at position 10. A
    // scale taken from the newest alone would be 2 * 5120 * 1.05 = 10752, so the checks after
    // Reconfigure can tell the two apart.
    indicator.AddSample(20000, 3, false);
    for (int position = 4; position <= 10; ++position)
        indicator.AddSample(1000 * position, position, false);
    const QList<int> heights = indicator.ColumnBarHeights();
    ASSERT_EQ(indicator.GetScale(), 21504);

    QImage background(Width, Height, QImage::Format_RGB32);
    background.fill(qRgb(10, 20, 30));
    TIndicatorLook other = plainLook(writeBitmap(folders, "spd_ind.bmp", background));
    other.ColumnColor = TColor(0x00FF00);
    indicator.Reconfigure(Width, Height, Unit, other);
    EXPECT_EQ(indicator.CurrentPosition(), 10);
    EXPECT_EQ(indicator.GetSample(3), 20000);
    EXPECT_EQ(indicator.GetScale(), 21504) << "the largest sample is not the current one";
    EXPECT_EQ(indicator.ColumnBarHeights(), heights);
    const QImage &image = indicator.GetImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    // Row 35 is the lowest of the graph's 36, so a bar of at least one row covers it.
    EXPECT_EQ(image.pixel(TTimeSpeedIndicator::MarginX, TTimeSpeedIndicator::MarginY + 35), qRgb(0, 255, 0))
        << "the newest bar in the new column colour";

    indicator.Reconfigure(Width, 30, Unit, other);
    EXPECT_EQ(indicator.InnerHeight(), 26);
    EXPECT_EQ(indicator.ColumnBarHeights(), expectedHeights(indicator));
}

TEST(TimeSpeedIndicator, PicturesThatDoNotLoadLeaveTheirFills)
{
    TestFolders folders;
    QImage background(Width, Height, QImage::Format_RGB32);
    background.fill(qRgb(200, 100, 50));
    // Each row has its own colour, so a pixel tells which row of the picture it came from: row 35
    // is (35, 0, 220).
    QImage gradient(1, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        gradient.setPixel(0, y, qRgb(y, 0, 255 - y));
    QByteArray noise(512, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    // Kept in a folder of its own, because the table below writes another spd_ind.bmp to the root
    // before the loop starts.
    const QString noisy = folders.writeFile("noise/spd_ind.bmp", noise);

    const struct
    {
        const char *name;
        QString background;
        QString column;
        QRgb corner;
        QRgb barBottom;
    } cases[] = {
        {"both missing", folders.root() + "none/spd_ind.bmp", folders.root() + "none/spd_indl.bmp", Fill,
         Column.ToQColor().rgb()},
        {"random bytes", noisy, QString(), Fill, Column.ToQColor().rgb()},
        {"both load", writeBitmap(folders, "spd_ind.bmp", background),
         writeBitmap(folders, "spd_indl.bmp", gradient), qRgb(200, 100, 50), qRgb(35, 0, 220)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTimeSpeedIndicator indicator(nullptr, Width, Height, Unit, plainLook(c.background, c.column));
        // 5000 gives a bar over 30 rows high, which covers the bottom row. Position 0 is not
        // written and provides the empty column beside it.
        indicator.AddSample(5000, 1, false);
        const QImage &image = indicator.GetImage();
        EXPECT_EQ(image.pixel(0, 0), c.corner);
        EXPECT_EQ(image.pixel(TTimeSpeedIndicator::MarginX, TTimeSpeedIndicator::MarginY + 35), c.barBottom);
        EXPECT_EQ(image.pixel(TTimeSpeedIndicator::MarginX + 1, TTimeSpeedIndicator::MarginY + 35), c.corner)
            << "an empty column shows the background";
    }
}
