/*
 * Keeps the program present in the desktop's tray: the icon with its menu, tip and moving arrow,
 * and the short messages shown beside it. ActivateTrayIcon makes the icon when it is first wanted
 * and afterwards only shows or hides it, so the code that touches the icon tests for it first.
 * Messages go to the icon if there is one and otherwise to the desktop's notification service. The
 * title and text of the last message are remembered, because a click on it and its withdrawal are
 * matched by them.
 */
#include "mainwindow/TrayArea.h"

#include <utility>

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/NumberTexts.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DropBasket.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/WindowCommands.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/TemporaryStop.h"
#include "widgets/WindowHelpers.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

// The moving frames are numbered 1 to 8; frame 0 is the icon at rest.
constexpr int AnimationFrames = 8;
constexpr qint32 TrayAreaNewsNodeID = 70006;

// A status-notifier tray (most Linux desktops, and the only kind on Wayland) turns every click into a
// plain activation; only the old embedded tray of X11 tells double clicks apart.
bool desktopTrayReportsDoubleClicks()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Without a session bus no status-notifier tray can be registered, so the embedded kind is
    // assumed.
    return !bus || !bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

} // namespace

QString TrayTipText(const TTrayTipFigures &figures, const TTrayTipTexts &texts)
{
    const qint64 speed = qMax<qint64>(figures.Speed, 0);
    QString speedText = texts.SpeedText(speed);
    if (figures.UploadSpeed > 0)
        speedText += QStringLiteral("  US: ") + texts.SpeedText(figures.UploadSpeed);
    const QString active = QString::number(figures.ActiveDownloads);
    // At zero speed there is no time left to work out, and the division further down must not be
    // reached.
    const qint64 remaining = speed > 0 ? figures.RemainingBytes : 0;
    if (remaining <= 0) {
        return AppContext().ApplicationTitle + QStringLiteral("  ") + texts.Active + u' ' + active + u'\n' +
               texts.SpeedText(speed);
    }
    // The whole seconds left are turned into days, the unit FormatDuration is given here: 7200000
    // bytes at 2000 a second are 3600 seconds, or about 0.0417 days.
    const QString rest = u'\n' + speedText + u'\n' +
                         texts.TimeLeft + QStringLiteral(": ") + FormatDuration(double(remaining / speed) / 86400.0) +
                         QStringLiteral(" (") + QString::number(figures.RemainingPercent) + QStringLiteral("%)");
    const QString tip = AppContext().ApplicationTitle + u' ' + texts.Active + u' ' + active + rest;
    // From 64 characters on, the word for active downloads is cut to five letters and a point, so
    // that "Downloading" would become "Downl.:", while the figures stay whole.
    if (tip.size() < 64)
        return tip;
    return AppContext().ApplicationTitle + u' ' + texts.Active.left(5) + QStringLiteral(".: ") + active + rest;
}

// A round badge with a downward arrow; the animation moves the arrow down through the badge.
QIcon TrayIconFrame(int frame)
{
    constexpr int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x6f, 0xc5));
    painter.drawEllipse(1, 1, size - 2, size - 2);
    // Frames 1 to 8 shift the arrow by -6, -4 and so on up to 8 pixels; frame 4 has shift 0 and
    // looks like the icon at rest. At frame 8 the tip would lie at 34 and is cut off by the
    // 32-pixel picture.
    const int shift = frame > 0 ? (frame - 1) * 2 - 6 : 0;
    painter.setBrush(Qt::white);
    // The shaft ends one pixel below the top of the head, so no gap shows between them.
    painter.drawRect(13, 6 + shift, 6, 11);
    QPainterPath arrow;
    arrow.moveTo(7, 16 + shift);
    arrow.lineTo(25, 16 + shift);
    arrow.lineTo(16, 26 + shift);
    arrow.closeSubpath();
    painter.drawPath(arrow);
    return QIcon(pixmap);
}

TTrayArea::TTrayArea(TMainForm &form, std::function<bool()> trayAvailable)
    : form(form), trayAvailable(std::move(trayAvailable))
{
    // The parameter has the member's name and has been moved from, so the member must be reached
    // through this. An empty function means asking Qt.
    if (!this->trayAvailable)
        this->trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // Found out once; a tray that starts or goes later does not change how clicks are read.
    TrayReportsDoubleClicks = desktopTrayReportsDoubleClicks();
    ShowMinimizeAction = form.NewAction("ShowMinimizeAction");
    connect(ShowMinimizeAction, &QAction::triggered, this,
            [this] { this->form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User); });
    // Only set up here; AnimateTrayIcon starts it when something is moving.
    AnimationTimer = new QTimer(this);
    AnimationTimer->setInterval(90);
    connect(AnimationTimer, &QTimer::timeout, this, &TTrayArea::nextAnimationFrame);
}

// A notice left on the desktop would outlive the program its click should reach.
TTrayArea::~TTrayArea()
{
    if (Notifications)
        Notifications->Close(LastNoticeId);
}

// Built at the first call and then reused. It takes actions and submenus from other parts of the
// main window, which must exist by then. The menu is owned here because QSystemTrayIcon does not
// take over its context menu.
QMenu &TTrayArea::TrayMenu()
{
    if (TrayIconPopupMenu)
        return *TrayIconPopupMenu;
    TrayIconPopupMenu = std::make_unique<QMenu>();
    TrayIconPopupMenu->setObjectName(QStringLiteral("TrayIconPopupMenu"));
    TrayIconPopupMenu->addAction(ShowMinimizeAction);
    TrayIconPopupMenu->addAction(form.ListCommands->AddDownloadAction);
    TrayIconPopupMenu->addAction(form.DropBasket->DropIndicatorAction);
    TrayIconPopupMenu->addSeparator();
    TrayIconPopupMenu->addMenu(form.TemporaryStop->TemporaryStartStopMenu);
    TrayIconPopupMenu->addMenu(form.SpeedModes->SpeedLimitMenuItem);
    TrayIconPopupMenu->addAction(form.AutoActions->AutoShutParentAction);
    TrayIconPopupMenu->addSeparator();
    TrayIconPopupMenu->addAction(form.MainMenu->ExitAction);
    connect(TrayIconPopupMenu.get(), &QMenu::aboutToShow, this, &TTrayArea::TrayIconPopupMenuPopup);
    return *TrayIconPopupMenu;
}

void TTrayArea::makeTrayIcon()
{
    TrayIcon = new QSystemTrayIcon(TrayIconFrame(0), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(AppContext().ApplicationTitle);
    TrayIcon->setContextMenu(&TrayMenu());
    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TTrayArea::TrayIconActivated);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &TTrayArea::TrayIconBaloonClick);
}

void TTrayArea::ActivateTrayIcon()
{
    // The icon needs loaded options, the user's setting and a tray on the desktop; losing one of
    // them hides it at the next call.
    const bool shown = form.ProgrammOptions && form.ProgrammOptions->ShowTrayIcon && trayAvailable();
    if (shown && !TrayIcon)
        makeTrayIcon();
    if (TrayIcon)
        TrayIcon->setVisible(shown);
    // A window that lives in the tray comes back to the taskbar when the icon goes.
    if (!shown && !form.isVisible() && !form.MainWindowShown() && !form.FormHiddenAlone) {
        // While this mark is set, further calls leave the window alone.
        form.FormHiddenAlone = true;
        form.showMinimized();
    }
}

bool TTrayArea::TrayIconShown() const
{
    // isVisible tells only that the icon was asked to show; the tray that would hold it may be
    // gone, so that is asked as well.
    return TrayIcon && TrayIcon->isVisible() && trayAvailable();
}

void TTrayArea::TrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick) {
        TrayIconDblClick();
    } else if (reason == QSystemTrayIcon::Trigger) {
        // Where double clicks are not reported, a single click has to bring a hidden window back.
        // If the window is already shown, or a double click can still follow, the click only
        // raises it. Other reasons, such as the middle button, do nothing.
        if (!TrayReportsDoubleClicks && !form.MainWindowShown())
            TrayIconDblClick();
        else
            TrayIconClick();
    }
}

void TTrayArea::TrayIconDblClick()
{
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
}

void TTrayArea::TrayIconClick()
{
    if (form.MainWindowShown())
        ForceForegroundWindow(&form);
}

void TTrayArea::TrayIconBaloonClick()
{
    // The click signal does not say which message was clicked, so the title of the last one
    // decides. The news title is put together again from the same text to compare it; a title that
    // matches neither case is ignored.
    const QString newsTitle =
        form.MainText(14320).replace(QStringLiteral("%1"), PortalSite().PortalTitle);
    if (LastBalloonTitle == newsTitle)
        form.CategoryView->SelectCategoryNode(TrayAreaNewsNodeID);
    else if (LastBalloonTitle == AppContext().ApplicationTitle)
        form.RevealDownload(LastBalloonDownloadID);
}

void TTrayArea::ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds)
{
    // A balloon gives way to a notice shown, except to a lower one: beside that the notices show it.
    if (BalloonHint && BalloonHint->IsVisible() &&
        (!BalloonHint->IsKind3Visible() || BalloonHint->ShowBesideNotice(title, text, iconKind, seconds)))
        return;
    // Noted for both ways of showing the message, but not for one that a visible notice has taken
    // over above.
    LastBalloonTitle = title;
    LastNoticeText = text;
    if (TrayIcon) {
        ShowTrayBalloonTip(TrayIcon, seconds, iconKind, title, text);
        return;
    }
    // The kind is used as the index, and the range test below keeps an unknown kind from reading
    // past the four names; it gets no icon.
    static const QString iconNames[] = {QString(), QStringLiteral("dialog-information"),
                                        QStringLiteral("dialog-warning"), QStringLiteral("dialog-error")};
    if (!Notifications)
        Notifications = std::make_unique<TDesktopNotifications>(QDBusConnection::sessionBus());
    // The returned id is kept because WithdrawBalloon and the destructor can close the message
    // only by it.
    LastNoticeId = Notifications->Notify(
        {.Summary = title,
         .Body = text,
         .IconName = iconKind >= BalloonIconNone && iconKind <= BalloonIconError ? iconNames[iconKind] : QString(),
         .Actions = {},
         .ExpireMs = seconds * 1000},
        LastNoticeId);
}

void TTrayArea::WithdrawBalloon(const QString &text)
{
    // Comes before the comparison, since a text handed to the notice was never noted as the last
    // one.
    if (BalloonHint)
        BalloonHint->WithdrawBesideNotice(text);
    // A newer message with another text has taken the place of this one and must stay.
    if (text != LastNoticeText)
        return;
    LastNoticeText.clear();
    // The id is set to 0 in the same step, so a closed message is not closed a second time.
    if (Notifications && LastNoticeId != 0)
        Notifications->Close(std::exchange(LastNoticeId, 0));
    // The embedded tray's balloon is the toolkit's own window, which an empty message takes away; a
    // status-notifier tray's balloon is the desktop's and goes by its time.
    if (TrayIcon && TrayReportsDoubleClicks)
        TrayIcon->showMessage(QString(), QString());
}

void TTrayArea::TrayIconPopupMenuPopup()
{
    TTemporaryStop &stop = *form.TemporaryStop;
    // Has to run first: the submenu's entry below copies the caption and the enabled state that
    // this call works out.
    stop.TemporaryStartStopActionUpdate();
    // The submenu's entry has no action of its own.
    QAction *entry = stop.TemporaryStartStopMenu->menuAction();
    entry->setText(TMainForm::ActionCaption(stop.TemporaryStartStopAction));
    entry->setEnabled(stop.TemporaryStartStopAction->isEnabled());
    form.UpdateListCommands();
}

void TTrayArea::TrayIconMouseMove()
{
    if (!TrayIcon || !form.DownloadList)
        return;
    guardedStep("Tray", "tip", [this] {
        TDownloadFileList &list = *form.DownloadList;
        TTrayTipFigures figures;
        // The tick's own count stays as it is: its change detection rests on it.
        figures.ActiveDownloads = list.GetActiveCount();
        figures.Speed = list.GetTotalSpeed();
        figures.UploadSpeed = list.TotalUploadSpeed;
        // The time left is filled in only while bytes flow and the list knows the sizes;
        // TrayTipText gives the short tip when nothing remains.
        if (figures.Speed > 0 && list.IsTimeLeftKnown()) {
            figures.RemainingBytes = list.GetRemainingBytes();
            qint64 total = 0;
            qint64 remaining = 0;
            // total and remaining are there just because the call wants them; only the percentage
            // it returns is used.
            figures.RemainingPercent = list.GetTotals(total, remaining, 1);
        }
        const TTrayTipTexts texts{form.KeptTexts[14071], form.ColumnCaptions[4], [this](qint64 bytes) {
                                      return form.SpeedToText(bytes);
                                  }};
        TrayIcon->setToolTip(TrayTipText(figures, texts));
    });
}

void TTrayArea::AnimateTrayIcon()
{
    if (!TrayIcon || !form.ProgrammOptions)
        return;
    const TProgrammOptions &options = *form.ProgrammOptions;
    const bool moving = options.ShowTrayIconAnimation && CoreState().TotalSpeed > 0;
    // Acts only when the state flips, so the timer is not started anew and the resting picture not
    // set again at each call.
    if (moving != Animated) {
        Animated = moving;
        if (Animated) {
            AnimationTimer->start();
        } else {
            AnimationTimer->stop();
            TrayIcon->setIcon(TrayIconFrame(0));
        }
    }
    // Stands after the block above so that switching the option off still stops a running
    // animation.
    if (!options.ShowTrayIconAnimation)
        return;
    // The mode sets the pace: eight frames take 720 ms at 90, 1360 ms at 170 and 2640 ms at 330.
    // An unlisted mode keeps the last pace.
    switch (options.SpeedMode) {
    case 0:
        AnimationTimer->setInterval(90);
        break;
    case 1:
        AnimationTimer->setInterval(170);
        break;
    case 2:
        AnimationTimer->setInterval(330);
        break;
    case 3:
        // In this mode the arrow slows down while the user is browsing and speeds up again
        // afterwards.
        AnimationTimer->setInterval(CoreState().UserIsBrowsing ? 330 : 90);
        break;
    default:
        break;
    }
}

void TTrayArea::nextAnimationFrame()
{
    // Counts 1 to 8 and back to 1, as 8 % 8 + 1 is 1, so the resting frame 0 is not part of the
    // movement.
    animationFrame = animationFrame % AnimationFrames + 1;
    if (TrayIcon)
        TrayIcon->setIcon(TrayIconFrame(animationFrame));
}

void TTrayArea::ShowMinimizeActionUpdate()
{
    // Neither the window commands nor the about window need exist; the command is off only while
    // that window is visible.
    const QWidget *about = form.WindowCommands ? form.WindowCommands->AboutForm : nullptr;
    ShowMinimizeAction->setEnabled(!(about && about->isVisible()));
}
