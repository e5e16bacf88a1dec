/*
 * Computes where the basket's parts lie, how long its progress bars are, how opaque it is and what
 * a point hits. Rectangles and hit tests share client coordinates, with the graph at the top left,
 * two stacked buttons to its right and the download lines below. Nothing is stored here, so
 * results follow the layout values passed in, and a changed offset in a rectangle has to be
 * matched in BasketHitTest.
 */
#include "integration/DragFormLayout.h"

#include <QSize>
#include <algorithm>
#include <cmath>

#include "foundation/Numbers.h"

namespace {

// A rectangle from its left, top, right and bottom, the right and bottom edges left out.
QRect edges(int left, int top, int right, int bottom)
{
    // QRect's two-point constructor includes both corners, hence the minus one: edges(0, 0, 10, 5)
    // is 10 wide and 5 high.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Two edges can be set together, which marks a corner: a point at (-1, -1) gives left and top.
Qt::Edges frameEdges(const TBasketLayout &layout, QPoint point)
{
    Qt::Edges found;
    if (point.x() < 0)
        found |= Qt::LeftEdge;
    if (point.x() >= layout.Width)
        found |= Qt::RightEdge;
    if (point.y() < 0)
        found |= Qt::TopEdge;
    if (point.y() >= layout.ClientHeight())
        found |= Qt::BottomEdge;
    return found;
}

} // namespace

// An odd height has no even split: 35 gives 17.5, so the two rounded halves together differ from
// the graph by a pixel.
int TBasketLayout::ButtonHalf() const
{
    return int(roundHalfEven(GraphHeight / 2.0));
}

QRect TBasketLayout::GraphArea() const
{
    return edges(0, 0, Width - ButtonColumnWidth, GraphHeight);
}

// One column stays free beside the graph: with a width of 100 and a button column of 17, the graph
// covers x 0 to 82 and the buttons 84 to 99.
QRect TBasketLayout::ButtonRect(int button) const
{
    const int half = ButtonHalf();
    return edges(Width - ButtonColumnWidth + 1, half * button, Width, half * (button + 1));
}

QRect TBasketLayout::ButtonFace(int button) const
{
    const int half = ButtonHalf();
    return edges(Width - ButtonColumnWidth + 2, half * button + 1, Width - 1, half * (button + 1) - 1);
}

QPoint TBasketLayout::ButtonIcon(int button) const
{
    // Puts the icon's top 6 pixels above the button's middle: for halves of 18 the tops are 3 and
    // 21.
    return {Width - ButtonColumnWidth + 3, int(roundHalfEven(ButtonHalf() * (button == 0 ? 0.5 : 1.5))) - 6};
}

QRect TBasketLayout::LineRect(int line) const
{
    const int top = GraphHeight + LineHeight * line;
    return edges(0, top + 1, Width, top + 7);
}

// Lies one pixel inside LineRect on every side, which leaves room for the border.
QRect TBasketLayout::LineTrack(int line) const
{
    const int top = GraphHeight + LineHeight * line;
    return edges(1, top + 2, Width - 1, top + 6);
}

QRect TBasketLayout::LineBar(int line, int length) const
{
    const int top = GraphHeight + LineHeight * line;
    return edges(1, top + 2, length, top + 6);
}

int TBasketLayout::SpeedTextLeft(int textWidth) const
{
    return Width - textWidth - ButtonColumnWidth + 2;
}

// Both limits depend on the line count and the button column, so they must be applied again when
// either changes.
QSize TBasketLayout::MinimumWindowSize() const
{
    return {ButtonColumnWidth + 43, LineHeight * LineCount + 43};
}

QSize TBasketLayout::MaximumWindowSize() const
{
    return {ButtonColumnWidth + 236, LineHeight * LineCount + 78};
}

int BasketBarLength(qint64 size, qint64 downloaded, int width)
{
    // For 500 of 1000 bytes and a width of 102 this is 0.5 * 100 + 1 = 51, and LineBar then fills
    // x 1 to 50, half the track. An unknown size gives the minimum of 3.
    const int length = size > 0 ? int(double(downloaded) / double(size) * (width - 2)) + 1 : 3;
    // More received than the size says must not draw over the line's border.
    return std::max(std::min(length, width - 1), 3);
}

// Cut off, not rounded: 999 of 1000 gives 99. Unlike the bar it has no upper limit, so 1500 of
// 1000 gives 150.
qint64 BasketPercent(qint64 size, qint64 downloaded)
{
    return size > 0 ? qint64(double(downloaded) / double(size) * 100.0) : 0;
}

// In whole numbers: 60 percent of 255 is 153, where a binary fraction falls just short of it.
int BasketRestingAlpha(int opacity)
{
    return opacity * 255 / 100;
}

// An opacity of 40 becomes 90 percent, alpha 229, and so does 50; from 60 on the window is fully
// opaque.
int BasketHoverAlpha(int opacity)
{
    if (opacity <= 40)
        return (opacity + 50) * 255 / 100;
    if (opacity >= 60)
        return 255;
    return (opacity + 40) * 255 / 100;
}

TBasketHit BasketHitTest(const TBasketLayout &layout, QPoint point, bool linesKnown)
{
    const int frame = TBasketLayout::FrameWidth;
    const int width = layout.Width;
    const int height = layout.ClientHeight();
    const int graph = layout.GraphHeight;
    if (point.x() < -frame || point.y() < -frame || point.x() >= width + frame || point.y() >= height + frame)
        return {};
    // Tested before the other zones, so everything below can rely on the point being inside the
    // client area.
    if (const Qt::Edges found = frameEdges(layout, point))
        return {.Zone = TBasketHit::Frame, .Edges = found};
    if (point.x() > 1 && point.x() < width - layout.ButtonColumnWidth && point.y() > 1 && point.y() < graph)
        return {.Zone = TBasketHit::Caption};
    TBasketHit hit{.Zone = TBasketHit::Client};
    if (linesKnown && layout.LineCount > 0 && point.y() > graph)
        hit.Line = (point.y() - graph - 1) / TBasketLayout::LineHeight;
    // The conversion cuts toward zero, so y 0 gives button 0 despite the minus one. With a graph
    // height of 36, y 19 is the first row that gives button 1.
    if (point.x() > width - layout.ButtonColumnWidth && point.x() < width && point.y() < graph)
        hit.Button = int((point.y() - 1) / (graph / 2.0));
    return hit;
}
