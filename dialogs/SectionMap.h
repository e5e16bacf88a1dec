#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <array>
#include <optional>

#include "transfer/PartTable.h"

class QPainter;
class TZIP;

// One byte range of a remote ZIP fetched in part: PreviousEnd..Start is a gap that is not fetched, and
// Start..End is a range that is (Done once it arrived). Offsets are those of the archive.
struct TZipMapRange
{
    qint64 PreviousEnd = 0;
    qint64 Start = 0;
    qint64 End = 0;
    bool Done = false;
};

// The images the map is drawn with.
enum class TSectionMapImage
{
    Background,
    Done,
    Skipped
};

// One drawing step: the image stretched over Target, or, when Unscaled, the background as the whole map
// shows it, copied into Target only.
struct TSectionMapDraw
{
    TSectionMapImage Image = TSectionMapImage::Background;
    QRect Target;
    bool Unscaled = false;
    bool operator==(const TSectionMapDraw &) const = default;
};

// What a section map shows: the parts of the transfer, the sizes and, for a partial ZIP whose ranges are
// ready, its ranges.
struct TSectionMapState
{
    std::array<TPart, PartCount> Sections{};
    qint64 TotalSize = 0;
    qint64 DownloadedSize = 0;
    QSize MapSize;
    int DoneHeight = 0;
    int SkippedHeight = 0;
    std::optional<QList<TZipMapRange>> ZipRanges;
};

// The ranges of a partial ZIP download once they are ready; none otherwise.
std::optional<QList<TZipMapRange>> ZipMapRanges(const TZIP *zip);

// A position on the map between its one-pixel borders.
int SectionMapX(qint64 position, const TSectionMapState &state);
// The done spans of the first ten parts whose end is known; false when no part has one.
bool AppendPartDraws(const TSectionMapState &state, QList<TSectionMapDraw> &draws);

// The steps of one paint of the section map, in order. plainBarDrawn tells whether the map shows the
// one-bar progress now; it comes back as the paint leaves it.
QList<TSectionMapDraw> SectionMapDraws(const TSectionMapState &state, bool force, bool &plainBarDrawn);
// The steps of the one-bar progress; totalChanged redraws the background first.
QList<TSectionMapDraw> PlainProgressDraws(const TSectionMapState &state, bool totalChanged, bool &plainBarDrawn);

// The map's three images; Done and Skipped follow the colour scheme the user picked.
struct TSectionMapImages
{
    QImage Background;
    QImage Done;
    QImage Skipped;
    int Scheme = 0;
};

constexpr int SectionMapSchemeCount = 18;
// The schemes' names by number, as the menu lists them.
const std::array<const char *, SectionMapSchemeCount> &SectionMapSchemeNames();

// The images the maps are drawn with now.
const TSectionMapImages &SectionMapImages();
// Makes the scheme's images current; a scheme that does not exist leaves the images as they are.
bool LoadSectionMapScheme(int scheme);

// Carries out the steps on a canvas of the map's size.
void PaintSectionMap(QPainter &painter, const QList<TSectionMapDraw> &draws, const TSectionMapImages &images);
