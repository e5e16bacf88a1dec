#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "integration/NoticeWindow.h"

class QAction;
class QMenu;
class QTimer;
class TDesktopNotifications;
class TMainForm;

// What the tray tip tells.
struct TTrayTipFigures
{
    qint64 Speed = 0; // bytes per second; below 0 counts as 0
    qint64 UploadSpeed = 0;
    int ActiveDownloads = 0;
    qint64 RemainingBytes = 0;
    int RemainingPercent = 0;
};

struct TTrayTipTexts
{
    QString Active;      // 14071
    QString TimeLeft;    // 12015
    std::function<QString(qint64 bytesPerSecond)> SpeedText;
};

// The tip over the tray icon: the active downloads, the speed and, while something is left to fetch,
// the time left. Lines end with LF, the one line break trays on Linux show.
QString TrayTipText(const TTrayTipFigures &figures, const TTrayTipTexts &texts);

// One picture of the program's own icon; frames 1 to 8 are the animation's.
QIcon TrayIconFrame(int frame);

// The tray icon with its menu, tip, animation and balloon clicks. The icon exists only where the
// desktop has a tray; without one everything it offers is reachable from the window, which then
// minimises instead of hiding.
class TTrayArea final : public QObject
{
public:
    // trayAvailable answers whether the desktop has a tray; empty: the system's answer.
    TTrayArea(TMainForm &form, std::function<bool()> trayAvailable);
    ~TTrayArea() override;

    // Makes the icon where there is a tray and shows it while ShowTrayIcon is on; run at start-up and by
    // every tick, so that the icon follows the tray's coming and going.
    void ActivateTrayIcon();
    // Whether the window can hide into the tray now: the icon is shown on a tray.
    bool TrayIconShown() const;

    // The icon's activations, mapped in this one place.
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void TrayIconDblClick();
    void TrayIconClick();
    void TrayIconBaloonClick();
    void TrayIconPopupMenuPopup();
    // The tick's: the tip, since trays report no mouse movement, and the animation by the speed.
    void TrayIconMouseMove();
    void AnimateTrayIcon();

    void ShowMinimizeActionUpdate();

    // A balloon over the tray icon (iconKind as TBalloonIconKind); without a tray the desktop's
    // notification service shows it when one answers. None comes while the notice window shows a notice
    // that does not give way.
    void ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds);
    // Takes the balloon with text off the screen while it is the one shown last, wherever it shows: beside
    // the program's own notice, as the desktop's notification or as the embedded tray's balloon.
    void WithdrawBalloon(const QString &text);
    // The program's own notice window; null while there is none.
    INoticeWindow *BalloonHint = nullptr;
    // The client of the desktop's notification service; made on the session bus at first use.
    std::unique_ptr<TDesktopNotifications> Notifications;
    // The service's id of the notice shown last: the next replaces it, as a tray shows one balloon at a
    // time, and the program's end withdraws it. Zero while none shows.
    quint32 LastNoticeId = 0;

    QSystemTrayIcon *TrayIcon = nullptr; // null without a tray
    // The tray's menu, made on first use; the drop basket shows its items too, also without a tray.
    QMenu &TrayMenu();
    std::unique_ptr<QMenu> TrayIconPopupMenu;
    QAction *ShowMinimizeAction = nullptr;
    // A tray that never reports double clicks (a status-notifier tray) shows the window on a click;
    // decided once from the desktop.
    bool TrayReportsDoubleClicks = true;
    // The title of the last balloon and the download of the last completion balloon, for its click.
    QString LastBalloonTitle;
    QString LastNoticeText; // of the balloon shown last, and of the notice LastNoticeId
    qint32 LastBalloonDownloadID = 0;
    bool Animated = false;
    QTimer *AnimationTimer = nullptr;

private:
    void makeTrayIcon();
    void nextAnimationFrame();

    TMainForm &form;
    std::function<bool()> trayAvailable;
    int animationFrame = 0;
};
