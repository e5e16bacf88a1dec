/*
 * Shows the floating basket: a speed graph over a cart picture, a column of two buttons and a bar
 * for each running download, in a translucent window that changes opacity under the mouse.
 * PaintIndicator brings new data in, fits the window to the number of bars and requests a repaint.
 * TBasketPaintBox draws and forwards the mouse; painting and hit testing both work from Layout(),
 * so what is drawn and what is clicked agree. The place and size are read at creation and written
 * back at destruction.
 */
#include "integration/DragForm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>

#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "integration/LinkDropTarget.h"
#include "platform/gui/FloatingDesktop.h"
#include "platform/gui/InputIdleTime.h"
#include "services/MainWindowServices.h"
#include "widgets/IMainForm.h"
#include "widgets/ImageList.h"
#include "widgets/SkinImages.h"
#include "widgets/TimeSpeedInd.h"

namespace {

constexpr int Frame = TBasketLayout::FrameWidth;
constexpr int FadeSteps = 6;
constexpr int FadeStepMs = 40;
constexpr int DragFormManyStateImages = 25;
constexpr int SpeedModeImage = 24;
constexpr int StartButtonImage = 19;
constexpr int StopButtonImage = 18;

// The on/off values of the basket's settings: "No" is off, anything else (empty too) on.
bool switchedOn(TK4ZRegistry &settings, const char *name)
{
    return settings.ReadSetting(QLatin1String(name)) != QLatin1String("No");
}

// Empty when the setting is absent or no number, so that callers can put their default in its
// place.
std::optional<qint32> storedNumber(TK4ZRegistry &settings, const char *name)
{
    return parseInt32Strict(settings.ReadSetting(QLatin1String(name)).trimmed());
}

// "a;b;c;": the three numbers, each 0 where it does not parse; none without a ";".
std::optional<std::array<int, 3>> desktopValues(const QString &text)
{
    if (!text.contains(u';'))
        return std::nullopt;
    const QStringList parts = text.split(u';');
    std::array<int, 3> values{};
    // "1920;1280;900;" gives 1920, 1280 and 900. A part that is absent reads as an empty string
    // and becomes 0, so "1920;x" gives 1920, 0, 0.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parseInt32Strict(parts.value(qsizetype(i)).trimmed()).value_or(0);
    return values;
}

QString desktopText(int size, int previousSize, int previousPosition)
{
    return QStringLiteral("%1;%2;%3;").arg(size).arg(previousSize).arg(previousPosition);
}

Qt::CursorShape edgeCursor(Qt::Edges edges)
{
    // At least one edge is expected; with none the vertical cursor would be returned.
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // The top left and bottom right corners lie on the falling diagonal, the other two on the
        // rising one.
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

// The client area: it draws the basket and reports the mouse over it to the window.
class TBasketPaintBox final : public QWidget
{
public:
    explicit TBasketPaintBox(TLinkDragDropForm &basket) : QWidget(&basket), basket(basket)
    {
        setObjectName(QStringLiteral("PaintBox"));
        // Without tracking, moves arrive only while a button is held, and neither the highlight
        // nor the hints would follow the mouse.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override { basket.PaintBoxPaint(); }
    void mouseMoveEvent(QMouseEvent *event) override { basket.PaintBoxMouseMove(event->position().toPoint()); }
    // The graph moves the window, as a title bar would.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Off the graph a press acts only for the right button; the left one waits for its
        // release, where PaintBoxClick handles it.
        if (hitAt(*event).Zone != TBasketHit::Caption) {
            if (event->button() == Qt::RightButton)
                basket.PaintBoxContextPopup();
            return;
        }
        // True comes back only for a left press without Alt. The move itself is left to the window
        // system, which needs the native window, so a null handle starts none.
        if (basket.GraphMousePress(event->button(), event->modifiers()) && basket.windowHandle())
            basket.windowHandle()->startSystemMove();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (hitAt(*event).Zone != TBasketHit::Client)
            return;
        if (event->button() == Qt::LeftButton)
            basket.PaintBoxClick(event->position().toPoint());
        else
            basket.PaintBoxMouseUp(event->button(), event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && hitAt(*event).Zone == TBasketHit::Caption)
            basket.GraphDoubleClick();
    }

private:
    TBasketHit hitAt(const QMouseEvent &event) const
    {
        // The last argument tells whether a table of downloads has arrived yet.
        return BasketHitTest(basket.Layout(), event.position().toPoint(), basket.DownloadingInfo != nullptr);
    }

    TLinkDragDropForm &basket;
};

TLinkDragDropForm::TLinkDragDropForm(IDropBasketHost &host)
    : host(host), form(host.Form()), mainWindow(host.Window())
{
    setObjectName(QStringLiteral("LinkDragDropForm"));
    // The window system lists the basket by the program's name.
    setWindowTitle(AppContext().ApplicationTitle);
    MakeFloatingToolWindow(*this);
    setMouseTracking(true);
    setAutoFillBackground(true);
    // Made before FormCreate, whose resizing already lays out this child through afterResize.
    PaintBox = new TBasketPaintBox(*this);
    PaintBox->move(Frame, Frame);
    Fade = new QVariantAnimation(this);
    Fade->setStartValue(0);
    Fade->setEndValue(FadeSteps);
    Fade->setDuration(FadeSteps * FadeStepMs);
    connect(Fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int step = value.toInt();
        // The last step takes the target itself, because the rounded steps of a seventh do not add
        // up to it.
        shownAlpha = step >= FadeSteps ? AlphaBlendValue : fadeStart + step * fadeStep;
        SetWindowAlpha(*this, shownAlpha);
    });
    FormCreate();
}

TLinkDragDropForm::~TLinkDragDropForm()
{
    FormDestroy();
}

// The order counts: the menus exist before their texts are applied, the colours are known before
// the cart is filled with one of them, and the options give the default sizes readGeometry falls
// back on. Only a window that has its size can be placed on the desktop. Without a skin the
// colours keep their initial values.
void TLinkDragDropForm::FormCreate()
{
    makeMenus();
    ApplyLanguage();
    if (const TSkinImages *skin = form.SkinInUse()) {
        TransparentColor = skin->TransparentColor;
        IndicatorInfoColor = skin->IndicatorInfoColor;
        BasketBackgroundColor = skin->BasketBackgroundColor;
        BasketBackgroundButtonColor = skin->BasketBackgroundButtonColor;
        BasketNullSpeedColor = skin->BasketNullSpeedColor;
        BasketHighlitedColor = skin->BasketHighlitedColor;
        IndicatorTextColor = skin->IndicatorTextColor;
        IndicatorTextHighlightColor = skin->IndicatorTextHighlightColor;
    }
    readOptions();
    loadCart();
    readGeometry();
    placeOnDesktop();
    makeDropTargets();
    GraphBitmap = QImage();
}

void TLinkDragDropForm::readOptions()
{
    TK4ZRegistry &settings = form.SettingsStore();
    const QString opacity = settings.ReadSetting(QStringLiteral("BAlphaBlend"));
    // An absent setting means 60, one that is no number means 50.
    Opacity = opacity.isEmpty() ? 60 : parseInt32Strict(opacity.trimmed()).value_or(50);
    AlphaBlendValue = shownAlpha = BasketRestingAlpha(Opacity);
    SetWindowAlpha(*this, AlphaBlendValue);
    // The window starts without bars; UpdateLineCount adds them once downloads are reported.
    LineCount = 0;
    ButtonColumnWidth = switchedOn(settings, "USBButtons") ? ButtonColumnCreated : 0;
    HighlightOnHover = switchedOn(settings, "USBHighlight");
    const QSize indicator = host.IndicatorSize();
    DefaultClientWidth = indicator.width() + ButtonColumnWidth - 6;
    DefaultGraphHeight = indicator.height() - 4;
    Scale = host.IndicatorScaleUnit();
    ShowLines = switchedOn(settings, "USBLines");
}

void TLinkDragDropForm::loadCart()
{
    // A plain picture in the background colour stands in when the skin has no cart, so painting
    // always has one to draw.
    CartBitmap = QImage(CartSize, QImage::Format_RGB32);
    CartBitmap.fill(BasketBackgroundColor.ToQColor());
    const QString file = host.UnpackedSkinFolder() + QStringLiteral("cart_ind.bmp");
    if (QFile::exists(file) && !CartBitmap.load(file)) {
        // A failed load leaves the image null, so the plain picture has to be made again.
        CartBitmap = QImage(CartSize, QImage::Format_RGB32);
        CartBitmap.fill(BasketBackgroundColor.ToQColor());
    }
}

// Each stored value that does not parse leaves its default.
void TLinkDragDropForm::readGeometry()
{
    TK4ZRegistry &settings = form.SettingsStore();
    applySizeLimits();
    const int graph = storedNumber(settings, "LDDFormHeight").value_or(DefaultGraphHeight);
    const int width = storedNumber(settings, "LDDFormWidth").value_or(DefaultClientWidth);
    // The extra pixel is the one afterResize takes off again: a stored graph of 60 gives a client
    // height of 61, and 61 - 0 - 1 is 60.
    setClientSize(width, graph + 1);
    const QSize desktop = FloatingDesktop().WorkAreaSize(*this);
    // The defaults need the final window size, hence after the resize. A window of 200 by 70 on a
    // work area of 1920 by 1080 goes to left 1710 and top 970, the bottom right corner.
    const int top = storedNumber(settings, "LDDFormTop").value_or(desktop.height() - height() - 40);
    const int left = storedNumber(settings, "LDDFormLeft").value_or(desktop.width() - this->width() - 10);
    move(left, top);
}

void TLinkDragDropForm::placeOnDesktop()
{
    const QSize desktop = FloatingDesktop().WorkAreaSize(*this);
    // With today's size entered first, the first KeepPositionOnDesktop sees no change and only
    // pulls the window back inside the right and bottom edges.
    DesktopWidth = desktop.width();
    DesktopHeight = desktop.height();
    KeepPositionOnDesktop();
    readDesktopValues();
    // The stored values may name the desktop of the last run. If it differs from today's, the
    // second call handles that like a change while running and can restore the position that
    // belonged to today's size.
    if (desktop != QSize(DesktopWidth, DesktopHeight))
        KeepPositionOnDesktop();
}

void TLinkDragDropForm::readDesktopValues()
{
    TK4ZRegistry &settings = form.SettingsStore();
    // A setting without a ";" leaves the three members as they are.
    if (const auto x = desktopValues(settings.ReadSetting(QStringLiteral("DragFormDesktopXPar"))))
        std::tie(DesktopWidth, PrevDesktopWidth, LeftAtPrevWidth) = std::tie((*x)[0], (*x)[1], (*x)[2]);
    if (const auto y = desktopValues(settings.ReadSetting(QStringLiteral("DragFormDesktopYPar"))))
        std::tie(DesktopHeight, PrevDesktopHeight, TopAtPrevHeight) = std::tie((*y)[0], (*y)[1], (*y)[2]);
}

void TLinkDragDropForm::saveDesktopValues() const
{
    form.SettingsStore().WriteSettings(
        {{QStringLiteral("DragFormDesktopXPar"), desktopText(DesktopWidth, PrevDesktopWidth, LeftAtPrevWidth)},
         {QStringLiteral("DragFormDesktopYPar"), desktopText(DesktopHeight, PrevDesktopHeight, TopAtPrevHeight)}});
}

void TLinkDragDropForm::KeepPositionOnDesktop()
{
    // Where the window system places windows itself, a move would have no use.
    if (!FloatingDesktop().PlacesOwnWindows())
        return;
    const QSize desktop = FloatingDesktop().WorkAreaSize(*this);
    if (desktop != QSize(DesktopWidth, DesktopHeight)) {
        // One former size is remembered with its position. Moved at 1920 wide to left 1700, the
        // window is pulled in when the desktop shrinks to 1280; back at 1920 the width matches the
        // remembered one and 1700 returns. It is read before the next lines overwrite the memory,
        // and 0 stands for no remembered position.
        const int left = desktop.width() == PrevDesktopWidth ? LeftAtPrevWidth : 0;
        PrevDesktopWidth = std::exchange(DesktopWidth, desktop.width());
        LeftAtPrevWidth = x();
        if (left > 0)
            move(left, y());
        // The height goes through the same exchange even if only the width changed, as both pairs
        // are renewed together.
        const int top = desktop.height() == PrevDesktopHeight ? TopAtPrevHeight : 0;
        PrevDesktopHeight = std::exchange(DesktopHeight, desktop.height());
        TopAtPrevHeight = y();
        if (top > 0)
            move(x(), top);
        saveDesktopValues();
    }
    const QSize client = ClientSize();
    // Runs after the restore too, so a remembered place that no longer fits is corrected. On a
    // width of 1280 a client area 200 wide goes to 1070.
    if (desktop.width() < x() + client.width())
        move(desktop.width() - client.width() - 10, y());
    if (desktop.height() < y() + client.height())
        move(x(), desktop.height() - client.height() - 20);
}

void TLinkDragDropForm::FormDestroy()
{
    if (TK4ZRegistry *settings = host.LoadedSettings()) {
        // The graph's height is stored rather than the window's, so bars open at this moment do
        // not enlarge the basket at the next start. Nothing is stored if the host has no settings
        // loaded.
        settings->WriteSettings({{QStringLiteral("LDDFormTop"), QString::number(y())},
                                 {QStringLiteral("LDDFormLeft"), QString::number(x())},
                                 {QStringLiteral("LDDFormHeight"), QString::number(GraphHeight)},
                                 {QStringLiteral("LDDFormWidth"), QString::number(ClientSize().width())}});
    }
    if (DropTarget)
        std::exchange(DropTarget, nullptr)->RevokeAndFree();
}

void TLinkDragDropForm::ApplyLanguage()
{
    const auto other = [this](int id) { return form.LanguageText(TLanguageSection::OtherForms, id); };
    // Hints are put together from these texts on each mouse move, so one already showing keeps the
    // old language until the next move.
    HintPreface = other(31220) + QStringLiteral("\r\n");
    TopButtonHint = other(31214);
    BottomButtonHint = other(31215);
    StartMenuHeader = other(31216);
    OfText = form.LanguageText(TLanguageSection::GeneralMessages, 13074);
    applyMenuTexts();
}

TBasketLayout TLinkDragDropForm::Layout() const
{
    // Built afresh on each call from the current size, so no stored geometry can fall behind a
    // resize.
    return {.Width = ClientSize().width(),
            .ButtonColumnWidth = ButtonColumnWidth,
            .GraphHeight = GraphHeight,
            .LineCount = LineCount};
}

QSize TLinkDragDropForm::ClientSize() const
{
    return size() - QSize(2 * Frame, 2 * Frame);
}

void TLinkDragDropForm::applySizeLimits()
{
    const TBasketLayout layout = Layout();
    setMinimumSize(layout.MinimumWindowSize());
    setMaximumSize(layout.MaximumWindowSize());
}

void TLinkDragDropForm::setClientSize(int width, int height)
{
    resize(width + 2 * Frame, height + 2 * Frame);
    // Called directly as well, because resize() sends no event when the size stays the same, and a
    // hidden window gets its event only when shown.
    afterResize();
}

// The graph takes what the lines leave; the cart keeps its place from the right edge.
void TLinkDragDropForm::afterResize()
{
    const QSize client = ClientSize();
    PaintBox->setGeometry(Frame, Frame, client.width(), client.height());
    // The inverse of the sums in UpdateLineCount and readGeometry; the three must change together
    // or the graph would grow or shrink with each call.
    GraphHeight = client.height() - TBasketLayout::LineHeight * LineCount - 1;
    CartX = client.width() - CartRightOffset;
    CartY = CartTop;
}

void TLinkDragDropForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    afterResize();
}

void TLinkDragDropForm::UpdateLineCount(bool force)
{
    const int active = host.ActiveDownloads();
    // The table of running downloads holds ten.
    const int lines = ShowLines ? std::clamp(active, 0, 10) : 0;
    if (!force && lines == LineCount)
        return;
    // Kept aside, since setting the limits can resize the window at once, and afterResize would
    // then work out GraphHeight with the new LineCount.
    const int graph = GraphHeight;
    LineCount = lines;
    // The limits come from a layout that carries LineCount, so they follow its change and precede
    // the resize, which old limits could cut short.
    applySizeLimits();
    setClientSize(ClientSize().width(), graph + TBasketLayout::LineHeight * lines + 1);
}

void TLinkDragDropForm::PaintIndicator(const QImage &graph, int scale, const TDownloadingFileInfoArray *lines)
{
    // leaveEvent starts no fade back, so each update checks here whether the mouse has gone.
    FadeOutIfLeft();
    // A null graph, null lines or a scale of 0 or less mean no news: the former value stays in
    // use.
    if (!graph.isNull())
        GraphBitmap = graph;
    if (lines)
        DownloadingInfo = lines;
    if (scale > 0)
        Scale = scale;
    UpdateLineCount(false);
    PaintBox->update();
}

void TLinkDragDropForm::PaintBoxPaint()
{
    QPainter painter(PaintBox);
    const TBasketLayout layout = Layout();
    // Until a first graph has arrived the area is left unpainted.
    if (!GraphBitmap.isNull())
        paintGraph(painter, layout);
    if (layout.ButtonColumnWidth > 0)
        paintButtons(painter, layout);
    if (ShowLines && DownloadingInfo && LineCount > 0)
        paintLines(painter, layout);
}

void TLinkDragDropForm::paintGraph(QPainter &painter, const TBasketLayout &layout)
{
    painter.fillRect(layout.GraphArea(), BasketBackgroundColor.ToQColor());
    // Drawn after the background and before the graph, so the cart shows through wherever the
    // graph has the transparent colour. Drawn last, it would cover the curve.
    painter.drawImage(CartX - layout.ButtonColumnWidth, CartY, CartBitmap);
    painter.drawImage(layout.GraphArea(), shownGraph(layout));
    const QString text = IndicatorScaleText(Scale, host.SpeedTemplate());
    const QFont font = TTimeSpeedIndicator::ScaleFont();
    const QFontMetrics metrics(font);
    const int left = layout.SpeedTextLeft(metrics.horizontalAdvance(text));
    painter.setFont(font);
    // The text is drawn twice: first one pixel right and down in the highlight colour, then over
    // it in the text colour, which keeps it readable on the graph.
    painter.setPen(IndicatorTextHighlightColor.ToQColor());
    painter.drawText(left + 1, 1 + metrics.ascent(), text);
    painter.setPen(IndicatorTextColor.ToQColor());
    painter.drawText(left, metrics.ascent(), text);
}

// The newest samples are at the graph's left edge: a narrowed window shows that part unscaled.
QImage TLinkDragDropForm::shownGraph(const TBasketLayout &layout)
{
    const QColor mask = TransparentColor.ToQColor();
    if (layout.Width >= DefaultClientWidth)
        return MaskedImage(GraphBitmap, mask);
    // Cut to the width beside the button column; handed over whole, the graph would be squeezed
    // into the narrower area by drawImage.
    CropBitmap = GraphBitmap.copy(0, 0, layout.Width - layout.ButtonColumnWidth, DefaultGraphHeight);
    return MaskedImage(CropBitmap, mask);
}

void TLinkDragDropForm::paintButtons(QPainter &painter, const TBasketLayout &layout)
{
    for (int button = 0; button < 2; ++button) {
        // A button is two rectangles, the smaller face over the larger one, so the highlight
        // colour remains visible as a border.
        const TColor fill = button == HighlightedButton ? BasketHighlitedColor : clBtnFace;
        painter.fillRect(layout.ButtonRect(button), fill.ToQColor());
        painter.fillRect(layout.ButtonFace(button), BasketBackgroundButtonColor.ToQColor());
    }
    const TImageList &states = host.StateImages();
    const TProgrammOptions *options = form.LoadedOptions();
    const int speedMode = options ? options->SpeedMode : 0;
    // With 25 images or more the top button shows the speed mode: mode 0 takes image 24, mode 2
    // image 26. A shorter list has no such images and gives the start image, 19.
    const int top = states.size() >= DragFormManyStateImages ? SpeedModeImage + speedMode : StartButtonImage;
    for (const auto &[button, image] : {std::pair{0, top}, std::pair{1, StopButtonImage}}) {
        // A mode beyond the end of the list draws no icon, only the button's face: with 25 images,
        // mode 2 asks for 26.
        if (image >= 0 && image < states.size())
            painter.drawPixmap(layout.ButtonIcon(button), states[image]);
    }
}

void TLinkDragDropForm::paintLines(QPainter &painter, const TBasketLayout &layout)
{
    // UpdateLineCount limits LineCount to ten, the size of the table, which keeps the index inside
    // it.
    for (int line = 0; line < LineCount; ++line) {
        const TDownloadingFileInfo &entry = DownloadingInfo->Items[size_t(line)];
        const TColor frame = line == HighlightedLine ? BasketHighlitedColor : clBtnFace;
        painter.fillRect(layout.LineRect(line), frame.ToQColor());
        painter.fillRect(layout.LineTrack(line), BasketBackgroundColor.ToQColor());
        const int length = BasketBarLength(entry.Size, entry.Downloaded, layout.Width);
        // A download that is standing still gets its own colour, whatever its progress.
        const TColor bar = entry.Speed > 0 ? IndicatorInfoColor : BasketNullSpeedColor;
        painter.fillRect(layout.LineBar(line, length), bar.ToQColor());
    }
}

QPoint TLinkDragDropForm::clientPoint(QPoint windowPoint) const
{
    // The window's own mouse events count from its outer corner, the hit test from the client area
    // inside the frame. Points from PaintBox are already client points and must not be converted.
    return windowPoint - QPoint(Frame, Frame);
}

void TLinkDragDropForm::hover(const TBasketHit &hit)
{
    // Asked on each move, even if the highlight stays the same; FadeIn itself ignores repeated
    // calls.
    if (hit.Zone == TBasketHit::Caption || hit.Zone == TBasketHit::Client)
        FadeIn();
    // -1 means none, so moving from a bar or button to the frame clears the highlight.
    const int line = hit.Zone == TBasketHit::Client ? hit.Line : -1;
    const int button = hit.Zone == TBasketHit::Client ? hit.Button : -1;
    // Mouse moves come in great numbers; a repaint is requested only when the highlight changes.
    if (line == HighlightedLine && button == HighlightedButton)
        return;
    HighlightedLine = line;
    HighlightedButton = button;
    PaintBox->update();
}

void TLinkDragDropForm::mouseMoveEvent(QMouseEvent *event)
{
    const TBasketHit hit =
        BasketHitTest(Layout(), clientPoint(event->position().toPoint()), DownloadingInfo != nullptr);
    if (hit.Zone == TBasketHit::Frame)
        setCursor(edgeCursor(hit.Edges));
    hover(hit);
}

void TLinkDragDropForm::mousePressEvent(QMouseEvent *event)
{
    const TBasketHit hit =
        BasketHitTest(Layout(), clientPoint(event->position().toPoint()), DownloadingInfo != nullptr);
    if (event->button() == Qt::RightButton)
        BasketPopupMenu->popup(QCursor::pos());
    else if (event->button() == Qt::LeftButton && hit.Zone == TBasketHit::Frame && windowHandle())
        windowHandle()->startSystemResize(hit.Edges);
}

void TLinkDragDropForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        GraphDoubleClick();
}

void TLinkDragDropForm::PaintBoxMouseMove(QPoint point)
{
    const TBasketLayout layout = Layout();
    const TBasketHit hit = BasketHitTest(layout, point, DownloadingInfo != nullptr);
    hover(hit);
    // Wayland may refuse a window that takes the focus on its own.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive && isVisible())
        activateWindow();
    // The hint and the menu are chosen during the move and kept in members; a later right press
    // opens that menu through PaintBoxContextPopup. A point below the graph that is on no bar
    // leaves both as they were.
    if (point.y() < layout.GraphHeight) {
        if (hit.Button >= 0) {
            PaintBoxHint = hit.Button == 0 ? TopButtonHint : BottomButtonHint;
            PaintBoxPopupMenu = nullptr;
        } else {
            PaintBoxHint.clear();
        }
    } else if (DownloadingInfo && hit.Line >= 0 && hit.Line < LineCount) {
        // Remembers the bar the mouse was last on, counted from 0.
        MenuLine = hit.Line;
        PaintBoxPopupMenu = DownloadPopupMenu;
        PaintBoxHint = lineHint(MenuLine);
    }
    showHint(PaintBoxHint);
}

QString TLinkDragDropForm::lineHint(int line) const
{
    // Callers make sure that the table exists and that line lies below LineCount.
    const TDownloadingFileInfo &entry = DownloadingInfo->Items[size_t(line)];
    const auto sizeText = [this](qint64 bytes) { return mainWindow.SizeToText(2, 1, bytes); };
    // Without a known size there is no percentage once bytes have come in, so the amount takes its
    // place. The total after it appears only for a known size.
    const QString progress = entry.Size > 0 || entry.Downloaded == 0
                                 ? QString::number(BasketPercent(entry.Size, entry.Downloaded)) + QStringLiteral("% ")
                                 : sizeText(entry.Downloaded);
    const QString total = entry.Size > 0 ? u' ' + OfText + u' ' + sizeText(entry.Size) : QString();
    const QString speed = host.SpeedTemplate().replace(QStringLiteral("%1"), sizeText(entry.Speed));
    return (ShowUsageHint ? HintPreface : QString()) + QString::number(line + 1) + QStringLiteral(". ") +
           entry.FileName + QStringLiteral(" - ") + progress + total + QStringLiteral(". ") + speed;
}

void TLinkDragDropForm::showHint(const QString &hint)
{
    // Set on the widget too, so that Qt's own delayed tip has the same text as the one shown at
    // once below.
    PaintBox->setToolTip(hint);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), hint, PaintBox);
}

void TLinkDragDropForm::PaintBoxClick(QPoint point)
{
    const TBasketHit hit = BasketHitTest(Layout(), point, DownloadingInfo != nullptr);
    // The bar is checked against LineCount before it indexes the table. A click on one opens that
    // download's progress and never reaches the buttons.
    if (DownloadingInfo && hit.Line >= 0 && hit.Line < LineCount) {
        host.ShowProgressWindow(DownloadingInfo->Items[size_t(hit.Line)].ID, true);
        return;
    }
    if (hit.Button == 0)
        BasketPopupMenu->popup(QCursor::pos());
    else if (hit.Button == 1)
        StartDownloadsPopupMenu->popup(QCursor::pos());
}

void TLinkDragDropForm::PaintBoxMouseUp(Qt::MouseButton button, QPoint point)
{
    if (button != Qt::RightButton)
        return;
    const int pressed = BasketHitTest(Layout(), point, DownloadingInfo != nullptr).Button;
    // The right button acts directly where the left one opens a menu: on the top button it moves
    // to the next speed mode, on the bottom one it starts or stops temporarily.
    if (pressed == 0)
        host.NextSpeedMode();
    else if (pressed == 1)
        host.TemporaryStartStop();
    else
        return;
    // Reached only after one of the two actions, as the top button's icon may have changed with
    // the speed mode.
    PaintBox->update();
}

bool TLinkDragDropForm::GraphMousePress(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button == Qt::RightButton) {
        BasketPopupMenu->popup(QCursor::pos());
        return false;
    }
    if (button != Qt::LeftButton)
        return false;
    // Alt with the left button adds a download instead of moving the basket, so false keeps the
    // caller from starting a move.
    if (modifiers.testFlag(Qt::AltModifier)) {
        host.AddDownload();
        return false;
    }
    host.RaiseMainWindow();
    return true;
}

void TLinkDragDropForm::GraphDoubleClick()
{
    host.ShowOrMinimizeMainWindow();
}

void TLinkDragDropForm::PaintBoxContextPopup()
{
    // The menu of a download is obtained through its own method at the moment of opening, the
    // others are used as they are. A null menu opens nothing.
    QMenu *menu = PaintBoxPopupMenu == DownloadPopupMenu ? DownloadPopupMenuPopup() : PaintBoxPopupMenu;
    if (menu)
        menu->popup(QCursor::pos());
}

void TLinkDragDropForm::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // An empty hit clears the highlight at once; the opacity waits for FadeOutIfLeft.
    hover({});
}

// Closing hides the basket through the main window's command, which frees it on its next tick. At the
// program's end it just closes: the next start shows it again.
void TLinkDragDropForm::closeEvent(QCloseEvent *event)
{
    if (host.IsProgramEnding()) {
        event->accept();
        return;
    }
    event->ignore();
    host.DropIndicatorActionExecute();
}

void TLinkDragDropForm::FadeIn()
{
    // fadeTo sets AlphaBlendValue to its target at the start, so equality also covers a fade still
    // under way, which repeated moves must not restart.
    if (!HighlightOnHover || AlphaBlendValue == LastAlpha)
        return;
    // 0 means that no hover is pending, so a tick count of 0 is raised to 1.
    HoverTick = std::max<qint64>(CoreState().TickCount, 1);
    LastAlpha = BasketHoverAlpha(Opacity);
    fadeTo(LastAlpha);
}

void TLinkDragDropForm::FadeOutIfLeft()
{
    // More than one tick must pass: entered at tick 100, the basket stays as it is at 101 and can
    // fade from 102. The cursor is looked up last, only once the other tests have passed.
    if (HoverTick <= 0 || CoreState().TickCount <= HoverTick + 1 || mouseOverWindow())
        return;
    // Cleared so that later updates do not start the same fade again.
    HoverTick = 0;
    fadeTo(BasketRestingAlpha(Opacity));
}

bool TLinkDragDropForm::mouseOverWindow() const
{
    return frameGeometry().contains(InputIdleTime().CursorPosition());
}

// Six steps of a seventh of the way each, the last one landing on the target.
void TLinkDragDropForm::fadeTo(int target)
{
    Fade->stop();
    // Starting from the opacity now on display lets a fade that is turned round halfway continue
    // without a jump.
    fadeStart = shownAlpha;
    // From 100 to 170 a step is 10: the fade passes 110, 120, 130, 140 and 150, then takes 170 as
    // its sixth. A distance of 3 rounds to a step of 0 and changes only at the end.
    fadeStep = int(std::nearbyint((target - fadeStart) / 7.0));
    AlphaBlendValue = target;
    Fade->start();
}
