#pragma once

#include <QImage>
#include <QWidget>

#include "integration/DragFormLayout.h"
#include "mainwindow/Colors.h"
#include "mainwindow/DropBasket.h"

class QVariantAnimation;
class TLinkDropTarget;
class TMainForm;
struct TDragDropInfo;

// The drop basket: a small floating window without a title bar that takes dropped links and repeats the
// speed graph with a line per running download. Dragging the graph moves it, its frame resizes it, and
// it turns more opaque while the mouse is over it.
class TLinkDragDropForm final : public QWidget, public IDropBasketWindow
{
public:
    explicit TLinkDragDropForm(TMainForm &form);
    ~TLinkDragDropForm() override;

    // IDropBasketWindow
    void PaintIndicator(const QImage &graph, int scale, const TDownloadingFileInfoArray *lines) override;
    void Show() override { show(); }
    void Hide() override { hide(); }
    bool IsShown() const override { return isVisible(); }
    bool ShowsLines() const override { return ShowLines; }
    int ShownLineCount() const override { return LineCount; }
    // The desktop the position belongs to is kept; going back to an earlier desktop size restores the
    // position the basket had there, and the basket never reaches past the right or bottom edge.
    void KeepPositionOnDesktop() override;
    void ApplyLanguage() override;

    // The line count follows the main window's active count while lines are shown; force sets the
    // height even when the count stays.
    void UpdateLineCount(bool force);
    // The drop target's callback.
    void LinkDropped(const TDragDropInfo &info);
    // Hover transparency: fully or more opaque while the mouse is over the window, back to the resting
    // alpha on a paint two ticks later once the mouse has left.
    void FadeIn();
    void FadeOutIfLeft();
    // What the window's parts and points are, for its present size.
    TBasketLayout Layout() const;
    // The client area's size.
    QSize ClientSize() const;

    QWidget *PaintBox = nullptr;

    QImage GraphBitmap; // the last graph handed in
    QImage CartBitmap;
    QImage CropBitmap;
    TLinkDropTarget *DropTarget = nullptr;
    const TDownloadingFileInfoArray *DownloadingInfo = nullptr;
    int DefaultClientWidth = 0;
    int DefaultGraphHeight = 0;
    TColor TransparentColor;
    TColor IndicatorInfoColor;
    TColor BasketBackgroundColor;
    TColor BasketBackgroundButtonColor;
    TColor BasketNullSpeedColor;
    TColor BasketHighlitedColor;
    TColor IndicatorTextColor;
    TColor IndicatorTextHighlightColor;
    int Scale = 5120; // the last positive scale shown, bytes a second
    int CartX = 0;
    int CartY = 0;
    int Opacity = 60; // percent
    int HighlightedLine = -1;
    int HighlightedButton = -1;
    QString HintPreface;
    QString TopButtonHint;
    QString BottomButtonHint;
    QString StartMenuHeader;
    QString OfText;
    int ButtonColumnWidth = 0;
    qint64 HoverTick = 0; // the tick the fade-in began; 0 while not faded in
    int LastAlpha = 0;    // the alpha the last fade-in aimed at
    bool HighlightOnHover = true;
    int DesktopWidth = 0;
    int DesktopHeight = 0;
    int PrevDesktopWidth = 0;
    int LeftAtPrevWidth = 0;
    int PrevDesktopHeight = 0;
    int TopAtPrevHeight = 0;
    int LineCount = 0;
    bool ShowLines = true;
    int GraphHeight = 0;
    // The alpha the window has, or is fading to.
    int AlphaBlendValue = 255;
    QVariantAnimation *Fade = nullptr;

    // The width of the button column when the window is made with its buttons.
    static constexpr int ButtonColumnCreated = 17;
    // The cart picture's size and its place from the client's right edge.
    static constexpr QSize CartSize{21, 18};
    static constexpr int CartRightOffset = 24;
    static constexpr int CartTop = 11;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TBasketPaintBox;

    void FormCreate();
    void readOptions();
    void loadCart();
    void readGeometry();
    void placeOnDesktop();
    void readDesktopValues();
    void saveDesktopValues() const;
    void FormDestroy();
    void applySizeLimits();
    void setClientSize(int width, int height);
    void afterResize();
    void fadeTo(int target);
    bool mouseOverWindow() const;
    QPoint clientPoint(QPoint windowPoint) const;
    void hover(const TBasketHit &hit);
    void PaintBoxPaint();
    void paintGraph(QPainter &painter, const TBasketLayout &layout);
    void paintButtons(QPainter &painter, const TBasketLayout &layout);
    void paintLines(QPainter &painter, const TBasketLayout &layout);
    QImage shownGraph(const TBasketLayout &layout);

    TMainForm &form;
    // The alpha the window shows now, and the fade's start and step.
    int shownAlpha = 255;
    int fadeStart = 255;
    int fadeStep = 0;
};
