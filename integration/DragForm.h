#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <optional>

#include "integration/DragFormLayout.h"
#include "integration/DropBasketHost.h"
#include "widgets/Colors.h"

class IMainForm;
class IMainWindowServices;
class QAction;
class QMenu;
class QVariantAnimation;
class TLinkDropTarget;
struct TDragDropInfo;

// A start-menu item: the name, the percentage and, with a known size, the size in KB up to 1 MiB, else in MB.
QString StartMenuItemCaption(const TPausedErrorQueueFileInfo &entry, const QString &ofText);

// The drop basket: a small floating window without a title bar that takes dropped links and repeats the
// speed graph with a line per running download. Dragging the graph moves it, its frame resizes it, and
// it turns more opaque while the mouse is over it.
class TLinkDragDropForm final : public QWidget, public IDropBasketWindow
{
public:
    explicit TLinkDragDropForm(IDropBasketHost &host);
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
    // Files dropped from a file manager: several are imported as a list, one is added.
    void FilesDropped(const QStringList &paths);
    // Rows dragged from the site explorer's file list (source: the list the rows name) are taken, and added.
    bool PaintBoxDragOver(const QObject *source) const;
    void PaintBoxDragDrop();

    // The mouse over the client area (point in client coordinates): the fade-in, the hints, the menu a
    // right click opens; a click; a released button.
    void PaintBoxMouseMove(QPoint point);
    void PaintBoxClick(QPoint point);
    void PaintBoxMouseUp(Qt::MouseButton button, QPoint point);
    // A press on the graph, which moves the window; true when it is to move.
    bool GraphMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void GraphDoubleClick();
    // The right button pressed over the client area: the menu the pointer's place chose.
    void PaintBoxContextPopup();

    // The basket's menu opens: its options' marks, the tray menu's items brought up to date.
    void BasketPopupMenuPopup();
    void HideLinesMenuItemClick();
    void ShowBMenuItemClick();
    void HighLightMenuItemClick();
    void NormalizeSizeMenuItemClick();
    // Any of the transparency items: its tag is the opacity in percent.
    void N101Click(const QAction *item);
    void AutoSHMenuItemClick();
    // The download menu opens over MenuLine; elsewhere the basket's menu is the one to open. Returns the
    // menu to show.
    QMenu *DownloadPopupMenuPopup();
    void PauseMenuItemClick();
    void SheduleMenuItemClick();
    void PropertiesMenuItemClick();
    void DownloadNameMenuItemClick();
    void CopyURLMenuItemClick();
    void PreviewMenuItemClick();
    // Ctrl with Alt does nothing; Ctrl or Shift deletes the file too.
    void DeleteMenuItemClick(Qt::KeyboardModifiers modifiers);
    // The start menu lists the paused, failed and waiting downloads; an item stops a running or waiting
    // one and starts any other.
    void StartDownloadsPopupMenuPopup();
    void StartDownloadsItemClick(const QAction *item);

    // What the window's parts and points are, for its present size.
    TBasketLayout Layout() const;
    // The client area's size.
    QSize ClientSize() const;

    QWidget *PaintBox = nullptr;
    QMenu *BasketPopupMenu = nullptr;
    QMenu *BasketOptionsMenuItem = nullptr;
    QAction *AutoSHMenuItem = nullptr;
    QAction *HighLightMenuItem = nullptr;
    QAction *HideLinesMenuItem = nullptr;
    QAction *ShowBMenuItem = nullptr;
    QAction *NormalizeSizeMenuItem = nullptr;
    QMenu *TranslucentMenuItem = nullptr;
    // N101 to N901: 10% to 90%, tags 90 down to 10.
    std::array<QAction *, 9> TranslucentItems{};
    QMenu *DownloadPopupMenu = nullptr;
    QAction *DownloadNameMenuItem = nullptr;
    QAction *PauseMenuItem = nullptr;
    QAction *DeleteMenuItem = nullptr;
    QAction *SheduleMenuItem = nullptr;
    QAction *PreviewMenuItem = nullptr;
    QAction *CopyURLMenuItem = nullptr;
    QAction *PropertiesMenuItem = nullptr;
    QMenu *StartDownloadsPopupMenu = nullptr;
    qint32 DownloadPopupMenuTag = 0; // the download of the line the menu opened for
    // The downloads the start menu last listed.
    std::optional<TPausedErrorQueueFileInfoArray> StartMenuInfo;
    // The menu a right click on the client area opens: the download menu over a line, none over the buttons.
    QMenu *PaintBoxPopupMenu = nullptr;
    // The hint the pointer's place shows.
    QString PaintBoxHint;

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
    int MenuLine = -1; // the line under the pointer, for the download menu
    int HighlightedLine = -1;
    int HighlightedButton = -1;
    QString HintPreface;
    QString TopButtonHint;
    QString BottomButtonHint;
    QString StartMenuHeader;
    QString OfText;
    bool ShowUsageHint = true; // until the download menu first opened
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
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TBasketPaintBox;

    void FormCreate();
    void makeMenus();
    void makeBasketMenu();
    void makeOptionsMenu();
    void makeDownloadMenu();
    void makeStartMenu();
    QAction *newItem(QMenu *menu, const char *name, void (TLinkDragDropForm::*click)());
    void styleMenus();
    void applyMenuTexts();
    // "<id> " of the download menu's line; empty while the main window has no list.
    QString menuDownloadIDs() const;
    QString lineHint(int line) const;
    void showHint(const QString &hint);
    void makeDropTargets();
    void linkDropped(const TDragDropInfo &info);
    void openAddWindow(const QString &url, const QString &tags, const QString &comment);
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

    IDropBasketHost &host;
    IMainForm &form;
    IMainWindowServices &mainWindow;
    // The alpha the window shows now, and the fade's start and step.
    int shownAlpha = 255;
    int fadeStart = 255;
    int fadeStep = 0;
};
