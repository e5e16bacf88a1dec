#pragma once

#include <QPoint>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class TDesktopNotifications;
class TImageList;

// What a click in a notice does; sender is the control clicked.
using THintCallback = std::function<void(QObject *sender)>;

// One notice, as its driver fills it.
struct THintNotice
{
    int IconIndex = -1; // of the images given to Setup; below 0: none
    QString WindowCaption{};
    QString Caption{}; // the caption line
    QString Header{};
    QString HeaderHint{};
    THintCallback HeaderClick{};
    QString Text{};
    THintCallback TextClick{};
    QString ButtonCaption{};
    THintCallback ButtonClick{};
    QString MoreCaption{};
    THintCallback MoreClick{};
    int Position = 1;      // 0 at the mouse, 1 bottom right, 2 centred, 3 right and raised
    int DisplayTimeMs = 0; // 0 or less: the hint pause
    int Width = 0;         // 100 or less: the standard width
    bool BoldCaption = false;
    bool CloseWhenTimeIsUp = false;
    bool ShowOptionsButton = false;
};

// Where a notice of size beside the tray goes: at preferred, or, where that would cover one of the windows
// to keep clear, above them while area has room, else left of them at the preferred height.
QPoint NoticeSpotClearOf(const QRect &area, QSize size, QPoint preferred, const QList<QRect> &keepClear);

// The notification window as the tray notices drive it.
class IHintWindow
{
public:
    virtual ~IHintWindow() = default;
    // Prepares the window once: its background picture, icon and icon images, and the options and
    // close buttons.
    virtual void Setup(const QString &backgroundFile, const QPixmap &icon, const TImageList *images,
                       const QString &optionsHint, THintCallback options, const QString &closeHint) = 0;
    // Shows notice in place of one still shown.
    virtual void Popup(const THintNotice &notice) = 0;
    // Whether the window shows a notice now.
    virtual bool IsShown() const = 0;
    // Takes the notice shown off the screen (or off the desktop's notification service), unclicked.
    virtual void Withdraw() {}
};

// The program's own pop-up notice beside the tray: it fades in without taking the focus, stays while the
// mouse rests on it and goes once its time is up and the user has moved the mouse. Where windows cannot
// place themselves (Wayland), the desktop's notification service shows the notice instead when it answers.
class THintForm final : public QWidget, public IHintWindow
{
public:
    static constexpr int TimerIntervalMs = 250;
    static constexpr int HintPauseMs = 2500;

    explicit THintForm(QWidget *parent = nullptr);

    void Setup(const QString &backgroundFile, const QPixmap &icon, const TImageList *images,
               const QString &optionsHint, THintCallback options, const QString &closeHint) override;
    void Popup(const THintNotice &notice) override;
    bool IsShown() const override { return isVisible(); }
    void Withdraw() override;
    // One tick of the display time.
    void TimerTimer();

    // Where the mouse is; none when it cannot be read.
    std::function<std::optional<QPoint>()> MousePosition;
    // The free area of the screen, and the whole desktop.
    std::function<QRect()> WorkArea;
    std::function<QRect()> Desktop;
    // The windows a notice beside the tray leaves uncovered (the drop basket, the other notices); unset:
    // none.
    std::function<QList<QRect>()> KeepClear;
    // The desktop's notification service, used in place of the window while set.
    TDesktopNotifications *DesktopService = nullptr;

    QLabel *BackGroundImage = nullptr;
    QLabel *CaptionLabel = nullptr;
    QLabel *InfoText = nullptr;
    QToolButton *CloseSpeedButton = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *TypeImage = nullptr;
    QLabel *InfoHeader = nullptr;
    QLabel *moreLabel = nullptr;
    QToolButton *OptionsSpeedButton = nullptr;
    QTimer *Timer = nullptr;

    // Milliseconds counted towards the display time.
    int Count = 0;
    int DisplayTime = HintPauseMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void paintBackground(bool stretched);
    void fitHeader();
    void placeWindow(int position, QPoint mouse);
    void layOutText();
    bool handToDesktopService(const THintNotice &notice);
    void serviceActionInvoked(const QString &actionKey);
    // Calls callback with sender, then closes.
    void clicked(const THintCallback &callback, QObject *sender);
    void underline(QLabel *label, bool on);

    QPixmap background;
    QPixmap icon;
    const TImageList *images = nullptr;
    THintCallback optionsClick;
    THintCallback headerClick;
    THintCallback textClick;
    THintCallback buttonClick;
    THintCallback moreClick;
    bool closeWhenTimeIsUp = false;
    int cursorSum = 0;
    quint32 serviceNotice = 0;
};
