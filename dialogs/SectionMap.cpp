/*
 * Turns the byte positions of a transfer into a list of drawing steps, and carries such a list out
 * on a painter. SectionMapDraws decides the steps: background if needed, then the spans of the
 * parts or else a single bar, then the ranges of a partial ZIP on top, so their order matters. The
 * caller keeps plainBarDrawn between paints, because spans are normally painted over what is
 * already there. The images come from one shared set, which LoadSectionMapScheme changes and
 * SectionMapImages hands out.
 */
#include "dialogs/SectionMap.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "transfer/ZIP.h"

namespace {

// Below this many downloaded bytes the map is cleared on every paint: the first spans are still moving.
constexpr qint64 smallDownload = 50000;
// The map shows the first ten parts.
constexpr int drawnParts = 10;

// A total of zero or less, or the OpenEnd marker, can't serve as a scale.
bool isKnownTotal(qint64 total)
{
    return total > 0 && total != OpenEnd;
}

// Fraction of the total times span, its fraction dropped.
int scaleTo(qint64 position, qint64 total, int span)
{
    // Dividing first, in double, avoids the overflow that position * span could cause in integers.
    // The total must not be zero; 1 of 3 over a span of 98 gives 32.
    return int(std::trunc(double(position) / double(total) * span));
}

// The right and bottom edges are exclusive: edges 21 and 51 give a width of 30. Equal or reversed
// edges give a rectangle that PaintSectionMap skips.
QRect sectionMapFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

TSectionMapDraw stretched(TSectionMapImage image, const QRect &target)
{
    return {image, target, false};
}

// Needs ZipRanges set and a known total. A range not yet done gets the background back over
// whatever the part spans painted there, then the gap before it is marked as skipped. With a total
// of 1000, a map 102 wide and a pending range 500 to 750 after a previous end of 200, the
// background covers 51 to 76 and the gap 21 to 51.
void appendZipRanges(const TSectionMapState &state, QList<TSectionMapDraw> &draws)
{
    const int width = state.MapSize.width();
    for (const TZipMapRange &range : *state.ZipRanges) {
        if (!range.Done) {
            draws.append(
                {TSectionMapImage::Background,
                 sectionMapFromEdges(scaleTo(range.Start, state.TotalSize, width), 0,
                                     scaleTo(range.End, state.TotalSize, width), state.MapSize.height()),
                 true});
        }
        draws.append(
            stretched(TSectionMapImage::Skipped,
                      sectionMapFromEdges(SectionMapX(range.PreviousEnd, state), 1,
                                          SectionMapX(range.Start, state), state.SkippedHeight + 1)));
    }
}

QImage filledImage(const QSize &size, const QColor &fill, const QColor &border)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    if (border.isValid()) {
        QPainter painter(&image);
        painter.setPen(border);
        // drawRect's outline reaches one pixel beyond the rectangle's size, so it is shrunk to
        // keep the right and bottom lines inside the image.
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

// How a scheme paints a span: a vertical blend from Top to Bottom, every other row darker with Lines,
// or the colours of the rainbow from left to right with Spectrum.
struct TMapScheme
{
    QRgb Top;
    QRgb Bottom;
    bool Lines = false;
    bool Spectrum = false;
};

// The index is the scheme's number, so the order must match SectionMapSchemeNames. The last
// entry's colours are unused, as Spectrum computes its own.
constexpr TMapScheme schemes[SectionMapSchemeCount] = {
    {0x7ee07e, 0x1f9a1f},       {0x8ab8f0, 0x2a64c8},       {0x9ac8ff, 0x0a3a8a},
    {0x6a9be5, 0x2a5bb5, true}, {0x4f8cff, 0x3a70e0},       {0xf4f4f4, 0x7c848c},
    {0xe8a070, 0x8a4a20},       {0x4a64a8, 0x101c50},       {0xffe680, 0xc09000},
    {0xa8ffa8, 0x40c040},       {0x70d870, 0x207020},       {0x38b838, 0x289828},
    {0xb8e078, 0x508020},       {0xffff60, 0xff2000},       {0xffc070, 0xe07000},
    {0xf06060, 0xb02020, true}, {0xff7878, 0xc00000},       {0, 0, false, true},
};

constexpr QSize schemeImageSize(64, 16);

// A skipped range shows the scheme's colours paled, so it reads as part of the same map.
QColor schemeColour(const TMapScheme &scheme, int x, int y, bool skipped)
{
    QColor colour;
    if (scheme.Spectrum) {
        // The hue runs from 0 at the left to 63 * 300 / 63 = 300 at the right, stopping before it
        // comes round to red again; the brightness falls from 235 to 175.
        colour = QColor::fromHsv(x * 300 / (schemeImageSize.width() - 1), 200, 235 - y * 4);
    } else {
        const double t = double(y) / (schemeImageSize.height() - 1);
        const QColor top(scheme.Top);
        const QColor bottom(scheme.Bottom);
        colour = QColor::fromRgbF(float(top.redF() + (bottom.redF() - top.redF()) * t),
                                  float(top.greenF() + (bottom.greenF() - top.greenF()) * t),
                                  float(top.blueF() + (bottom.blueF() - top.blueF()) * t));
        if (scheme.Lines && y % 2 == 1)
            colour = colour.darker(125);
    }
    // A quarter of the saturation and a brightness of at least 200: Spectrum's bottom row goes
    // from 200 and 175 to 50 and 200.
    return skipped ? QColor::fromHsv(colour.hsvHue(), colour.hsvSaturation() / 4, std::max(colour.value(), 200))
                   : colour;
}

QImage schemeImage(const TMapScheme &scheme, bool skipped)
{
    QImage image(schemeImageSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, schemeColour(scheme, x, y, skipped).rgb());
    return image;
}

TSectionMapImages &currentImages()
{
    // Built on first use, with scheme 0 current until another is loaded.
    static TSectionMapImages images{
        filledImage(QSize(64, 18), QColor(0xf4, 0xf4, 0xf4), QColor(0xa0, 0xa0, 0xa0)),
        schemeImage(schemes[0], false),
        schemeImage(schemes[0], true),
        0,
    };
    return images;
}

} // namespace

std::optional<QList<TZipMapRange>> ZipMapRanges(const TZIP *zip)
{
    // An empty optional, not an empty list, tells the caller to leave out the ZIP layer.
    if (!zip || !zip->MemberMode || zip->Ranges.empty() || zip->State != ZipStates::RangesReady)
        return std::nullopt;
    QList<TZipMapRange> ranges;
    for (const TZIPFTAEntry &range : zip->Ranges)
        ranges.append({range.PrevEnd, range.Start, range.End, range.Done != 0});
    return ranges;
}

int SectionMapX(qint64 position, const TSectionMapState &state)
{
    // On a map 102 wide, position 0 gives 1 and the total gives 101. As a right edge 101 is
    // exclusive, so the border column stays visible.
    return scaleTo(position, state.TotalSize, state.MapSize.width() - 2) + 1;
}

bool AppendPartDraws(const TSectionMapState &state, QList<TSectionMapDraw> &draws)
{
    bool anyDrawn = false;
    for (int i = 0; i < drawnParts; ++i) {
        const TPart &part = state.Sections[i];
        if (part.End <= 0 || part.End == OpenEnd)
            continue;
        // Set even when the part has no bytes yet and its span is empty, so the single bar doesn't
        // stand in for parts with known ends.
        anyDrawn = true;
        draws.append(stretched(TSectionMapImage::Done,
                               sectionMapFromEdges(SectionMapX(part.Start, state), 1,
                                                   SectionMapX(part.Position, state), state.DoneHeight + 1)));
    }
    return anyDrawn;
}

QList<TSectionMapDraw> PlainProgressDraws(const TSectionMapState &state, bool totalChanged, bool &plainBarDrawn)
{
    QList<TSectionMapDraw> draws;
    // A bar drawn before may be longer than this one (a download that failed or starts over).
    if (totalChanged || plainBarDrawn) {
        draws.append(stretched(TSectionMapImage::Background,
                               sectionMapFromEdges(0, 0, state.MapSize.width() - 1, state.MapSize.height())));
        plainBarDrawn = false;
    }
    if (state.TotalSize > 0 && state.DownloadedSize > 0) {
        plainBarDrawn = true;
        // The bar starts at 1, hence the x + 1 below: 250 of 1000 on a map 102 wide gives x = 25
        // and a bar from 1 to 26.
        const int x = scaleTo(state.DownloadedSize, state.TotalSize, state.MapSize.width() - 2);
        draws.append(
            stretched(TSectionMapImage::Done, sectionMapFromEdges(1, 1, x + 1, state.DoneHeight + 1)));
    }
    return draws;
}

QList<TSectionMapDraw> SectionMapDraws(const TSectionMapState &state, bool force, bool &plainBarDrawn)
{
    QList<TSectionMapDraw> draws;
    // Otherwise nothing is cleared and the growing spans cover the older ones. A single bar must
    // go first, as it could show through between the parts.
    if (force || state.DownloadedSize < smallDownload || plainBarDrawn)
        draws.append(stretched(TSectionMapImage::Background, QRect(QPoint(0, 0), state.MapSize)));
    if (!isKnownTotal(state.TotalSize))
        return draws;

    // Part spans replace the single bar, so the flag is dropped; the other branch lets
    // PlainProgressDraws set it.
    if (AppendPartDraws(state, draws))
        plainBarDrawn = false;
    else
        draws.append(PlainProgressDraws(state, false, plainBarDrawn));

    if (state.ZipRanges)
        appendZipRanges(state, draws);
    return draws;
}

const std::array<const char *, SectionMapSchemeCount> &SectionMapSchemeNames()
{
    static constexpr std::array<const char *, SectionMapSchemeCount> names = {
        "Standard Green", "Standard Blue", "Blue Duet", "Blue Lines", "Blue",   "Chrome",
        "Cooper",         "Dark Blue",     "Gold",      "Green1",     "Green2", "Green3",
        "Green4",         "Hot",           "Orange",    "Red Lines",  "Red",    "Spectrum"};
    return names;
}

const TSectionMapImages &SectionMapImages()
{
    return currentImages();
}

bool LoadSectionMapScheme(int scheme)
{
    if (scheme < 0 || scheme >= SectionMapSchemeCount)
        return false;
    // The background is the same for all schemes. Nothing is repainted here, so a map shows the
    // new colours only once it is painted again.
    TSectionMapImages &images = currentImages();
    images.Done = schemeImage(schemes[scheme], false);
    images.Skipped = schemeImage(schemes[scheme], true);
    images.Scheme = scheme;
    return true;
}

void PaintSectionMap(QPainter &painter, const QList<TSectionMapDraw> &draws, const TSectionMapImages &images)
{
    const QRect whole = painter.device() ? QRect(0, 0, painter.device()->width(), painter.device()->height())
                                         : QRect();
    for (const TSectionMapDraw &draw : draws) {
        if (draw.Target.width() <= 0 || draw.Target.height() <= 0)
            continue;
        const QImage &image = draw.Image == TSectionMapImage::Background ? images.Background
                              : draw.Image == TSectionMapImage::Done     ? images.Done
                                                                         : images.Skipped;
        if (draw.Unscaled) {
            // The background is laid out over the whole canvas and clipped to the target, so its
            // border stays at the map's edge instead of being squeezed into the range. Restoring
            // the painter keeps the clip from affecting later steps.
            painter.save();
            painter.setClipRect(draw.Target);
            painter.drawImage(whole, image);
            painter.restore();
        } else {
            // The whole image is fitted to each target, so with Spectrum a span holds the full
            // rainbow rather than a slice of it.
            painter.drawImage(draw.Target, image);
        }
    }
}
