#pragma once

#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

// Where the drop basket draws its parts and what lies under a point of it; client coordinates.
struct TBasketLayout
{
    int Width = 0;             // the client width
    int ButtonColumnWidth = 0; // 0 without buttons
    int GraphHeight = 0;
    int LineCount = 0;

    static constexpr int LineHeight = 6;
    // The sizing frame round the client area.
    static constexpr int FrameWidth = 3;

    int ClientHeight() const { return GraphHeight + LineHeight * LineCount + 1; }
    // The height of each of the two buttons.
    int ButtonHalf() const;
    QRect GraphArea() const;
    // The whole of button 0 (top) or 1 and the face inside its border.
    QRect ButtonRect(int button) const;
    QRect ButtonFace(int button) const;
    QPoint ButtonIcon(int button) const;
    // The whole of line i, its track and its bar of length (the bar's right edge).
    QRect LineRect(int line) const;
    QRect LineTrack(int line) const;
    QRect LineBar(int line, int length) const;
    // The left of the speed text, which is textWidth wide; its highlight lies one pixel right and down.
    int SpeedTextLeft(int textWidth) const;
    // The window's least and largest size, frame included.
    QSize MinimumWindowSize() const;
    QSize MaximumWindowSize() const;
};

// The length of a line's bar in a client width pixels wide: its right edge, at least 3 and at most the
// track's right edge.
int BasketBarLength(qint64 size, qint64 downloaded, int width);

// Whole percent of size received; 0 without a size.
qint64 BasketPercent(qint64 size, qint64 downloaded);

// The window's alpha (0..255) at rest for an opacity in percent, and while the mouse is over it.
int BasketRestingAlpha(int opacity);
int BasketHoverAlpha(int opacity);

// What a point of the window is: the frame (edges tell which), the graph band that moves the window, the
// rest of the client area with the line and the button under the point, or nothing of the window.
struct TBasketHit
{
    enum TZone
    {
        Outside,
        Frame,
        Caption,
        Client
    };
    TZone Zone = Outside;
    Qt::Edges Edges{};
    int Line = -1;
    int Button = -1;
    bool operator==(const TBasketHit &) const = default;
};

// point in client coordinates; lines are hit only while the download lines are known.
TBasketHit BasketHitTest(const TBasketLayout &layout, QPoint point, bool linesKnown);
