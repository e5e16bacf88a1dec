/*
 * Keeps a ring of speed samples and draws it as a bar graph in layers. Each sample is stored, may
 * change the scale, and then either scrolls the graph by a column or has it drawn anew; after that
 * background, bars and scale text are composed into one finished image, which painting merely
 * copies. The graph marks its empty pixels with the look's transparent colour, so all steps that
 * clear, draw or compose it must agree on that colour.
 */
#include "widgets/TimeSpeedInd.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "widgets/GuardedStep.h"

namespace {

// A picture file drawn over image's fill; a missing or unreadable file leaves the fill.
void loadOver(QImage &image, const QString &fileName)
{
    QImage picture;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !picture.load(fileName, "BMP"))
        return;
    QPainter painter(&image);
    painter.drawImage(0, 0, picture);
}

QImage filledImage(int width, int height, QRgb fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

} // namespace

int IndicatorBarHeight(int sample, int scale, int innerHeight)
{
    if (scale <= 0 || sample <= 0)
        return 0;
    // Multiplied first, so that an exact half stays exact and goes to the even neighbour.
    const double exact = double(sample) * innerHeight / scale;
    // With sample 50, scale 105 and 21 pixels the bar is 50 * 21 / 105 = 10 high; a sample above
    // the scale is held at the full height.
    return std::clamp(int(std::nearbyint(exact)), 0, innerHeight);
}

int IndicatorScale(int largest, int unit)
{
    const qint64 step = std::max(unit, 1);
    // For largest 250 and unit 100 this is (2 + 1) * 100 = 300, and the scale becomes 315. A
    // largest of exactly 200 gives 315 too, so the highest bar stays below the top. The 64-bit
    // step keeps the product from overflowing.
    const qint64 top = (std::max(largest, 0) / step + 1) * step;
    return int(std::min<qint64>(top * 105 / 100, INT_MAX));
}

QString IndicatorScaleText(int scale, const QString &speedFormat)
{
    return u' ' + FormatTemplate(speedFormat, FormatSizeText(2, 0, scale)) + u' ';
}

TTimeSpeedIndicator::TTimeSpeedIndicator(QWidget *canvas, int width, int height, int scaleUnit,
                                         const TIndicatorLook &look)
    : canvas(canvas)
{
    makePictures(width, height, scaleUnit, look);
    // Before the first sample the scale is the bare unit, without the 5 percent; composing at once
    // gives Paint a complete image.
    scale = unit;
    compose();
}

QFont TTimeSpeedIndicator::ScaleFont()
{
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font = QFontDatabase::hasFamily(tahoma) ? QFont(tahoma)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

void TTimeSpeedIndicator::makePictures(int newWidth, int newHeight, int scaleUnit,
                                       const TIndicatorLook &newLook)
{
    // The rescan reads positions up to the width, so no indicator is wider than its history.
    width = std::clamp(newWidth, 2 * MarginX + 1, HistorySize);
    // At least one row is left between the margins, as the width above leaves at least one column.
    height = std::max(newHeight, 2 * MarginY + 1);
    unit = std::max(scaleUnit, 1);
    look = newLook;
    background = filledImage(width, height, BackgroundFill);
    loadOver(background, look.BackgroundFile);
    column = filledImage(1, height, look.ColumnColor.ToQColor().rgb());
    loadOver(column, look.ColumnFile);
    graph = filledImage(InnerWidth(), InnerHeight(), look.TransparentColor.ToQColor().rgb());
    image = filledImage(width, height, BackgroundFill);
    barHeights = QList<int>(InnerWidth(), 0);
}

void TTimeSpeedIndicator::Reconfigure(int width, int height, int scaleUnit, const TIndicatorLook &look)
{
    makePictures(width, height, scaleUnit, look);
    // Storing the current sample again changes no data, but the forced redraw finds the scale for
    // the new unit and fills the graph, which makePictures has just emptied.
    AddSample(samples[size_t(currentPosition)], currentPosition, true);
}

void TTimeSpeedIndicator::AddSample(int value, int position, bool force)
{
    if (position < 0 || position >= HistorySize)
        return;
    // Stored before drawing, because the rescan and the redraw read the ring and must find the new
    // value there.
    samples[size_t(position)] = value;
    currentPosition = position;
    guardedStep("Speed indicator", "sample", [&] { drawSample(value, position, force); });
}

void TTimeSpeedIndicator::drawSample(int value, int position, bool force)
{
    bool redraw = force;
    // Writing over the position of the maximum may have lowered it, so the largest must be
    // searched again; a value above the maximum simply takes its place. Otherwise the scale cannot
    // change and the search is saved.
    if (position == maximumPosition || value > samples[size_t(maximumPosition)] || force) {
        // A forced redraw rescans too: the current sample alone may be below the graph's largest.
        maximumPosition = position == maximumPosition || force ? rescan() : position;
        const int newScale = IndicatorScale(samples[size_t(maximumPosition)], unit);
        redraw = redraw || newScale != scale;
        scale = newScale;
    }
    // Bars already drawn are right only for the scale they were drawn with, so scrolling is enough
    // just while it stays the same.
    if (redraw)
        redrawGraph();
    else
        scrollGraph();
    compose();
    if (canvas)
        canvas->update();
}

int TTimeSpeedIndicator::rescan() const
{
    const auto end = samples.begin() + width;
    // Among equal samples the first position is taken.
    return int(std::max_element(samples.begin(), end) - samples.begin());
}

void TTimeSpeedIndicator::redrawGraph()
{
    graph.fill(look.TransparentColor.ToQColor().rgb());
    const int columns = InnerWidth();
    // Column x shows the sample x steps back. The remainder of a negative number is negative in
    // C++, hence the added columns: with 94 columns, position 1 and x = 3, -2 becomes 92.
    for (int x = 0; x < columns; ++x)
        drawBar(x, samples[size_t(((currentPosition - x) % columns + columns) % columns)]);
}

void TTimeSpeedIndicator::scrollGraph()
{
    const QRgb transparent = look.TransparentColor.ToQColor().rgb();
    const int columns = InnerWidth();
    for (int y = 0; y < graph.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(graph.scanLine(y));
        // Moves each row one pixel to the right, dropping the oldest column. The ranges overlap,
        // which memmove allows and memcpy does not; the cast to QRgb relies on the image's 32-bit
        // format.
        std::memmove(line + 1, line, sizeof(QRgb) * size_t(columns - 1));
        // The move leaves the former newest pixel in place, and a shorter new bar would not cover
        // it.
        line[0] = transparent;
    }
    // The list shifts together with the pixels and keeps one height per column.
    barHeights.removeLast();
    barHeights.prepend(0);
    drawBar(0, samples[size_t(currentPosition)]);
}

void TTimeSpeedIndicator::drawBar(int x, int sample)
{
    const int bottom = InnerHeight();
    const int barHeight = IndicatorBarHeight(sample, scale, bottom);
    // A bar of 10 in 21 rows fills rows 11 to 20, each with the column picture's pixel of the same
    // row, so bars of different heights match in colour row by row.
    for (int y = bottom - barHeight; y < bottom; ++y)
        graph.setPixel(x, y, column.pixel(0, y));
    barHeights[x] = barHeight;
}

void TTimeSpeedIndicator::compose()
{
    // Starting from a fresh copy of the background removes the bars and the text of the last
    // composition.
    image = background.copy();
    const QRgb transparent = look.TransparentColor.ToQColor().rgb();
    for (int y = 0; y < graph.height(); ++y)
        for (int x = 0; x < graph.width(); ++x)
            if (const QRgb pixel = graph.pixel(x, y); pixel != transparent)
                image.setPixel(MarginX + x, MarginY + y, pixel);
    const QString text = ScaleText();
    QPainter painter(&image);
    const QFont font = ScaleFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int left = width - metrics.horizontalAdvance(text);
    const int baseline = MarginY + metrics.ascent();
    // The highlight goes first, and the text over it one pixel up and to the left, so that the
    // highlight shows as an edge at the lower right.
    painter.setPen(look.TextHighlightColor.ToQColor());
    painter.drawText(left, baseline, text);
    painter.setPen(look.TextColor.ToQColor());
    painter.drawText(left - 1, baseline - 1, text);
}

void TTimeSpeedIndicator::Paint(QPainter &painter) const
{
    painter.drawImage(0, 0, image);
}

const QImage &TTimeSpeedIndicator::GetGraph(int &scaleOut) const
{
    scaleOut = scale;
    return graph;
}

int TTimeSpeedIndicator::GetSample(int position) const
{
    // A position outside the ring reads as 0.
    return position >= 0 && position < HistorySize ? samples[size_t(position)] : 0;
}
