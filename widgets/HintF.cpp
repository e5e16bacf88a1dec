/*
 * Shows notices one at a time in a single reused window, or through the desktop's notification
 * service on Wayland. Setup supplies the pictures, hints and options callback; Popup then stores
 * the notice's callbacks, offers it to the service and, if that does not take it, fills, lays out,
 * paints, places and shows the window and starts the timer. From then on TimerTimer decides when
 * the window closes, while clicks on the window and actions reported by the service run the stored
 * callbacks. Both ways share these callbacks and DisplayTime, which is why they are set before
 * either begins.
 */
#include "widgets/HintF.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <utility>
#include <QToolButton>
#include <QWindow>

#include "widgets/GuardedStep.h"
#include "widgets/ImageList.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

constexpr int StandardWidth = 212;
constexpr int ClientHeight = 136;
constexpr int StandardWidthLimit = 100;
constexpr int CaptionStripHeight = 22;
constexpr int MoreLinkTop = 89;
constexpr int ButtonTop = 106;
constexpr int FadeInMs = 800;
constexpr int HeaderKeptStart = 10;
constexpr int HeaderTailStart = 12;
constexpr int HeaderMaxCuts = 201;
// The room a notice leaves between itself and a window it keeps clear of.
constexpr int NoticeGap = 4;
const QString Ellipsis = QStringLiteral("...");
const QColor LinkColour(0, 0, 255);
const QColor ClickableTextColour(0, 0, 128);

const QString ButtonAction = QStringLiteral("button");
const QString MoreAction = QStringLiteral("more");
const QString DefaultAction = QStringLiteral("default");

QLabel *newLabel(QWidget *parent, const char *name, QPoint at)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    return label;
}

QToolButton *newSmallButton(QWidget *parent, const char *name, const QString &text, int left)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setAutoRaise(true);
    button->setGeometry(left, 2, 18, 18);
    return button;
}

void setTextColour(QLabel *label, const std::optional<QColor> &colour)
{
    // The labels are reused, so a call without a colour puts the tooltip text colour back;
    // otherwise a plain notice would keep the link colour of the one before.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     colour.value_or(QGuiApplication::palette().color(QPalette::ToolTipText)));
    label->setPalette(palette);
}

// The theme icon of a notice's icon index: error, warning, information, question.
QString iconName(int index)
{
    static const char *const names[] = {"dialog-error", "dialog-warning", "dialog-information", "dialog-question"};
    return index >= 0 && index < int(std::size(names)) ? QLatin1String(names[index]) : QString();
}

} // namespace

// Tries the preferred spot first, then walks upwards from it, then leftwards from it, and settles
// for the preferred spot although it is covered when both walks leave the area. With a height of
// 136 and a preferred top of 700, a window whose top is at 650 moves the notice to 650 - 4 - 136 =
// 510, where it just clears the gap.
QPoint NoticeSpotClearOf(const QRect &area, QSize size, QPoint preferred, const QList<QRect> &keepClear)
{
    const auto coveredAt = [&](QPoint at) -> std::optional<QRect> {
        const QRect spot(at, size);
        for (const QRect &window : keepClear)
            if (window.adjusted(-NoticeGap, -NoticeGap, NoticeGap, NoticeGap).intersects(spot))
                return window;
        return std::nullopt;
    };
    // Each step passes the window met, so neither walk meets a window twice.
    QPoint at = preferred;
    while (const std::optional<QRect> window = coveredAt(at)) {
        at.setY(window->top() - NoticeGap - size.height());
        if (at.y() < area.top())
            break;
    }
    // A walk that ran out at the top ends with y above the area, and that is what sends the search
    // on to the leftward walk.
    if (at.y() >= area.top())
        return at;
    at = preferred;
    while (const std::optional<QRect> window = coveredAt(at)) {
        at.setX(window->left() - NoticeGap - size.width());
        if (at.x() < area.left())
            return preferred;
    }
    return at;
}

THintForm::THintForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The notice must not take the keyboard focus from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("HintForm"));
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    setPalette(palette);
    resize(StandardWidth, ClientHeight);
    buildControls();

    // These three are kept as functions and asked anew at each use, so that a moved pointer or a
    // changed screen layout counts for the next notice.
    MousePosition = [] { return std::optional<QPoint>(QCursor::pos()); };
    WorkArea = [this] {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    };
    Desktop = [this] {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->virtualGeometry() : QRect();
    };
    // A Wayland client can neither place its own top-level windows nor keep them above others, so
    // there the notices are offered to the desktop's service first.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        DesktopService = new TDesktopNotifications(QDBusConnection::sessionBus(), this);
}

void THintForm::buildControls()
{
    // The background is made first because later siblings are stacked above earlier ones; made
    // later, it would cover the other controls.
    BackGroundImage = newLabel(this, "BackGroundImage", {0, 0});
    BackGroundImage->resize(size());
    CaptionLabel = newLabel(this, "CaptionLabel", {24, 5});
    InfoText = newLabel(this, "InfoText", {8, 57});
    InfoText->resize(199, 45);
    InfoText->setWordWrap(true);
    InfoText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CloseSpeedButton = newSmallButton(this, "CloseSpeedButton", QStringLiteral("x"), 192);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(48, ButtonTop, Button1->width(), 22);
    Button1->setCursor(Qt::PointingHandCursor);
    TypeImage = newLabel(this, "TypeImage", {3, 24});
    TypeImage->resize(32, 32);
    InfoHeader = newLabel(this, "InfoHeader", {40, 32});
    QFont bold = InfoHeader->font();
    bold.setBold(true);
    InfoHeader->setFont(bold);
    moreLabel = newLabel(this, "moreLabel", {155, MoreLinkTop});
    moreLabel->setAlignment(Qt::AlignRight);
    moreLabel->setCursor(Qt::PointingHandCursor);
    OptionsSpeedButton = newSmallButton(this, "OptionsSpeedButton", QStringLiteral("..."), 173);
    Timer = new QTimer(this);
    Timer->setInterval(TimerIntervalMs);

    // A QLabel has no clicked signal, so eventFilter turns the mouse events of these three into
    // clicks.
    for (QLabel *label : {InfoHeader, InfoText, moreLabel})
        label->installEventFilter(this);
    connect(CloseSpeedButton, &QToolButton::clicked, this, &QWidget::close);
    // The options button leaves the notice open, unlike Button1, whose click goes through
    // clicked() and closes it.
    connect(OptionsSpeedButton, &QToolButton::clicked, this, [this] {
        if (optionsClick)
            optionsClick(OptionsSpeedButton);
    });
    connect(Button1, &QPushButton::clicked, this, [this] { clicked(buttonClick, Button1); });
    connect(Timer, &QTimer::timeout, this, &THintForm::TimerTimer);
}

void THintForm::Setup(const QString &backgroundFile, const QPixmap &icon, const TImageList *images,
                      const QString &optionsHint, THintCallback options, const QString &closeHint)
{
    // A file that can't be loaded leaves a null pixmap, and the notice then shows the plain
    // tooltip colour.
    background.load(backgroundFile);
    this->icon = icon;
    // Just the pointer is kept, so the list must live as long as notices are shown.
    this->images = images;
    optionsClick = std::move(options);
    OptionsSpeedButton->setToolTip(optionsHint);
    CloseSpeedButton->setToolTip(closeHint);
}

void THintForm::Popup(const THintNotice &notice)
{
    // An exception in here is logged and goes no further, so a failed notice never interrupts the
    // caller.
    guardedStep("Notice", "popup", [&] {
        const QPoint mouse = MousePosition().value_or(QPoint());
        headerClick = notice.HeaderClick;
        textClick = notice.TextClick;
        // Without a caption there is nothing to click, so the callback is dropped as well; later
        // code can then test the callback alone.
        buttonClick = notice.ButtonCaption.isEmpty() ? THintCallback() : notice.ButtonClick;
        moreClick = notice.MoreCaption.isEmpty() ? THintCallback() : notice.MoreClick;
        DisplayTime = notice.DisplayTimeMs > 0 ? notice.DisplayTimeMs : HintPauseMs;
        // This needs the callbacks and DisplayTime from above. When the service takes the notice,
        // the window is left as it was.
        if (handToDesktopService(notice))
            return;

        // Widths up to 100 mean the standard width: 100 gives 212 pixels, while 101 gives 101.
        const bool wide = notice.Width > StandardWidthLimit;
        resize(wide ? notice.Width : StandardWidth, ClientHeight);
        setWindowTitle(notice.WindowCaption);
        closeWhenTimeIsUp = notice.CloseWhenTimeIsUp;
        // A notice shown anew stays shown: one withdrawn and shown again at once would lose its place above the
        // other windows to a window manager that handles the withdrawal late.
        Timer->stop();

        QFont captionFont = CaptionLabel->font();
        captionFont.setBold(notice.BoldCaption);
        CaptionLabel->setFont(captionFont);
        CaptionLabel->setText(notice.Caption);
        CaptionLabel->adjustSize();
        const bool hasIcon = notice.IconIndex >= 0 && images && notice.IconIndex < images->size();
        TypeImage->setVisible(hasIcon);
        if (hasIcon)
            TypeImage->setPixmap((*images)[notice.IconIndex]);
        OptionsSpeedButton->setVisible(optionsClick && notice.ShowOptionsButton);
        // isVisible() would be false for as long as the window itself is hidden; isVisibleTo(this)
        // tells whether the button will show along with it.
        OptionsSpeedButton->setEnabled(OptionsSpeedButton->isVisibleTo(this));

        InfoHeader->setVisible(!notice.Header.isEmpty());
        InfoHeader->setText(notice.Header);
        // The width set above decides how much of the header fits, so the resize has to come
        // first.
        fitHeader();
        InfoHeader->setToolTip(notice.HeaderHint);
        InfoHeader->setCursor(headerClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setTextColour(InfoHeader, headerClick ? std::optional(LinkColour) : std::nullopt);
        InfoText->setText(notice.Text);
        InfoText->setCursor(textClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setTextColour(InfoText, textClick ? std::optional(ClickableTextColour) : std::nullopt);

        // A caption alone is enough to show the button, which then merely closes the notice; the
        // link below needs both a caption and a callback.
        Button1->setVisible(!notice.ButtonCaption.isEmpty());
        if (!notice.ButtonCaption.isEmpty()) {
            Button1->setText(notice.ButtonCaption);
            const int buttonWidth = Button1->fontMetrics().horizontalAdvance(notice.ButtonCaption) + 20;
            // Centred in the window: a button 80 wide in a window of 212 starts at 66.
            Button1->setGeometry(qRound((width() - buttonWidth) / 2.0), ButtonTop, buttonWidth, Button1->height());
        }
        moreLabel->setVisible(bool(moreClick));
        moreLabel->setText(notice.MoreCaption);
        setTextColour(moreLabel, LinkColour);
        moreLabel->adjustSize();
        // The link stands at the right edge and grows to the left, so that the window's edge never cuts it.
        moreLabel->move(width() - 5 - moreLabel->width(), MoreLinkTop);
        // The order matters: the layout depends on which controls are visible and sets the final
        // height, which the background and the placement then use.
        layOutText();
        paintBackground(wide || height() > ClientHeight);
        placeWindow(notice.Position, mouse);

        show();
        raise();
        // A count of 0 makes the first tick record where the pointer is.
        Count = 0;
        Timer->start();
    });
}

// The background over the whole client area, stretched for a wide notice; the icon in its corner.
void THintForm::paintBackground(bool stretched)
{
    QPixmap picture(size());
    // The fill shows wherever an unstretched or missing background doesn't reach.
    picture.fill(palette().color(QPalette::Window));
    QPainter painter(&picture);
    if (stretched)
        painter.drawPixmap(picture.rect(), background);
    else
        painter.drawPixmap(0, 0, background);
    painter.drawPixmap(3, 3, icon);
    painter.end();
    BackGroundImage->resize(size());
    BackGroundImage->setPixmap(picture);
}

// The header keeps its start and as much of its end as fits beside the icon.
void THintForm::fitHeader()
{
    const QFontMetrics metrics(InfoHeader->font());
    const int room = width() - InfoHeader->x() - 5;
    QString text = InfoHeader->text();
    if (metrics.horizontalAdvance(text) > room) {
        // The first cut swaps two characters for the ellipsis, and each further one drops the
        // character right after it: "abcdefghijklmnop" becomes "abcdefghij...mnop", then
        // "abcdefghij...nop". It ends when the text fits, the tail is used up or 201 characters
        // are gone.
        text = text.left(HeaderKeptStart) + Ellipsis + text.mid(HeaderTailStart);
        const int cut = HeaderKeptStart + int(Ellipsis.size());
        for (int step = 0; step < HeaderMaxCuts && metrics.horizontalAdvance(text) > room && text.size() > cut; ++step)
            text.remove(cut, 1);
    }
    InfoHeader->setText(text);
    InfoHeader->adjustSize();
}

void THintForm::placeWindow(int position, QPoint mouse)
{
    const QRect area = WorkArea();
    const QRect desktop = Desktop();
    const int w = width();
    const int h = height();
    QPoint at = mouse;
    // Position 1 is the bottom right corner, 2 the centre, 3 the corner again but 51 pixels
    // higher, and any other value the pointer. For a notice of 212 by 136 in a work area of 1920
    // by 1040, position 1 gives (1693, 901) and position 3 gives (1693, 850).
    switch (position) {
    case 1:
        at = {area.width() - w - 15, area.height() - h - 3};
        break;
    case 2:
        at = {qRound((area.width() - w) / 2.0), qRound((area.height() - h) / 2.0)};
        break;
    case 3:
        at = {area.width() - w - 15, area.height() - h - 54};
        break;
    default:
        break;
    }
    // Just the two corner positions give way to other windows; a centred notice or one at the
    // pointer stays put.
    if ((position == 1 || position == 3) && KeepClear)
        at = NoticeSpotClearOf(area, size(), at, KeepClear());
    // A notice at the pointer that would pass the right or bottom edge opens on the pointer's
    // other side: at x 1800 on a desktop 1920 wide, 1800 + 212 is too far, so it starts at 1588.
    if (at.x() + w > desktop.width())
        at.setX(mouse.x() - w);
    if (at.y() + h > desktop.height())
        at.setY(mouse.y() - h);
    move(at);
}

// The text fills what the icon, header, link and button leave; a text longer than that makes the window taller,
// and the link and the button move down with its bottom.
void THintForm::layOutText()
{
    // With an icon or a header the text starts below the icon's row, at 24 + 32 + 1 = 57,
    // otherwise at 24 in their place.
    const int top = TypeImage->isVisibleTo(this) || InfoHeader->isVisibleTo(this)
                        ? TypeImage->y() + TypeImage->height() + 1
                        : TypeImage->y();
    int bottom = ClientHeight;
    if (moreLabel->isVisibleTo(this))
        bottom = MoreLinkTop - 2;
    else if (Button1->isVisibleTo(this))
        bottom = ButtonTop - 2;
    const int textWidth = width() - InfoText->x() - 5;
    // With a header and a button in the standard width, the text has 199 by 104 - 57 = 47 pixels.
    // Text that needs a height of 60 overflows by 13, so the window becomes 149 high and the
    // button moves down to 119. Short text gives 0, never a window below the standard height.
    const int overflow = std::max(0, InfoText->heightForWidth(textWidth) - (bottom - top));
    resize(width(), ClientHeight + overflow);
    moreLabel->move(moreLabel->x(), MoreLinkTop + overflow);
    Button1->move(Button1->x(), ButtonTop + overflow);
    InfoText->setGeometry(InfoText->x(), top, textWidth, std::max(0, bottom + overflow - top));
}

// Count is the time in milliseconds that the pointer has been outside the window. Once it reaches
// DisplayTime, the notice closes if it is set to do so or if the pointer has moved since the count
// began; otherwise the count starts over, so that the notice waits for a user who is away.
void THintForm::TimerTimer()
{
    const std::optional<QPoint> mouse = MousePosition();
    // While the pointer's position is unknown, the count stands still.
    if (!mouse)
        return;
    if (Count == 0)
        cursorSum = mouse->x() + mouse->y();
    if (Count >= DisplayTime) {
        if (closeWhenTimeIsUp || mouse->x() + mouse->y() != cursorSum) {
            Timer->stop();
            close();
        } else {
            Count = 0;
        }
        return;
    }
    const QRect window = frameGeometry();
    const bool inside = mouse->x() > window.left() && mouse->x() < window.right() && mouse->y() > window.top() &&
                        mouse->y() < window.bottom();
    // A pointer over the window restarts the whole display time, so a notice being read stays
    // open.
    Count = inside ? 0 : Count + TimerIntervalMs;
}

void THintForm::Withdraw()
{
    // The id is reset before the call, so later actions of this notice no longer match and the
    // next notice starts without a predecessor.
    if (DesktopService && serviceNotice != 0)
        DesktopService->Close(std::exchange(serviceNotice, 0));
    close();
}

// Returns true once the service has given the notice an id; false makes Popup show the window
// instead.
bool THintForm::handToDesktopService(const THintNotice &notice)
{
    if (!DesktopService)
        return false;
    QStringList body;
    for (const QString &part : {notice.Header, notice.Text})
        if (!part.isEmpty())
            body.append(part);
    TDesktopNotice desktopNotice{.Summary = notice.Caption,
                                 .Body = body.join(u'\n'),
                                 .IconName = iconName(notice.IconIndex),
                                 .Actions = {},
                                 .ExpireMs = DisplayTime};
    if (buttonClick)
        desktopNotice.Actions << ButtonAction << notice.ButtonCaption;
    if (moreClick)
        desktopNotice.Actions << MoreAction << notice.MoreCaption;
    // The service has one default action for the notice as a whole, so text and header share it,
    // and serviceActionInvoked lets the text's callback go first.
    if (textClick || headerClick)
        desktopNotice.Actions << DefaultAction << QString();
    DesktopService->OnActionInvoked = [this](quint32 id, const QString &key) {
        // An action that arrives late for another notice must not run the callbacks of the current
        // one.
        if (id == serviceNotice)
            serviceActionInvoked(key);
    };
    // The previous id goes along and the new one takes its place; 0 means that the service did not
    // take the notice.
    serviceNotice = DesktopService->Notify(desktopNotice, serviceNotice);
    return serviceNotice != 0;
}

void THintForm::serviceActionInvoked(const QString &actionKey)
{
    // The callbacks get the same sender as for a click in the window, though the window may never
    // have been shown.
    if (actionKey == ButtonAction && buttonClick)
        buttonClick(Button1);
    else if (actionKey == MoreAction && moreClick)
        moreClick(moreLabel);
    else if (actionKey == DefaultAction && textClick)
        textClick(InfoText);
    else if (actionKey == DefaultAction && headerClick)
        headerClick(InfoHeader);
}

void THintForm::clicked(const THintCallback &callback, QObject *sender)
{
    // The callback may show the next notice in this window.
    const THintCallback call = callback;
    // Closing has to come before the call: afterwards it would hide a notice the callback had just
    // shown and stop its timer.
    close();
    if (call)
        call(sender);
}

void THintForm::underline(QLabel *label, bool on)
{
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
}

bool THintForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool header = watched == InfoHeader && headerClick;
    const bool more = watched == moreLabel && moreClick;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (header)
            clicked(headerClick, InfoHeader);
        else if (more)
            clicked(moreClick, moreLabel);
        else if (watched == InfoText && textClick)
            clicked(textClick, InfoText);
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        // Just the header and the link are underlined under the pointer; clickable text shows by
        // its colour and cursor.
        if (header || more)
            underline(static_cast<QLabel *>(watched), event->type() == QEvent::Enter);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The strip along the top, left of the options button, moves the window.
void THintForm::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The window has no frame to drag, so presses in rows 1 to 21 do that job. windowHandle() is
    // null until the native window exists.
    if (event->button() == Qt::LeftButton && at.y() > 0 && at.y() < CaptionStripHeight && at.x() > 0 &&
        at.x() < OptionsSpeedButton->x() && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A notice put into a window that is already visible gets no show event, so it appears without the
// fade.
void THintForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void THintForm::closeEvent(QCloseEvent *event)
{
    // The close button, a click, Withdraw and the timer all end up here, so no tick goes on
    // counting for a closed notice.
    Timer->stop();
    QWidget::closeEvent(event);
}
