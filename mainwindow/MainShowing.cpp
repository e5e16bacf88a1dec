#include "mainwindow/MainF.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShowEvent>
#include <QWindowStateChangeEvent>

#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/TrayArea.h"

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// A minimise is no hide: it has its own handling.
void TMainForm::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        mainWindowShown = false;
    QMainWindow::hideEvent(event);
}

void TMainForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const bool wasMinimized = static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized;
        const bool minimized = windowState() & Qt::WindowMinimized;
        // A minimise from the window system is the window's own Minimize command.
        LastSysCommandNotMinimize = !(minimized && event->spontaneous());
        if (minimized && !wasMinimized)
            ApplicationEventsMinimize();
        else if (!minimized && wasMinimized)
            ApplicationEventsRestore();
    }
    QMainWindow::changeEvent(event);
}

void TMainForm::FormShow()
{
    const QStringList &arguments = AppContext().CommandLine;
    if (arguments.isEmpty() || shownWithCommandLine != 0)
        return;
    const QString &first = arguments[0];
    const TURL url(FTPSFormAsFTP(first));
    // "ALL|<file>" would pass for an address of the host "ALL|".
    const bool urlList = IsUrlListFileArgument(first);
    // An address of a foreign scheme goes the hand-over's way too, which refuses it in words.
    if (first != QLatin1String("-autorun") && !urlList &&
        (url.Valid || url.IsTorrentFile || first == QLatin1String("-addurl") || NamesForeignScheme(first)))
        handOverOwnCommandLine();
    else if (first == QLatin1String("-addurls"))
        QMetaObject::invokeMethod(this, &TMainForm::AddingURLsActionExecute, Qt::QueuedConnection);
    else if (first != QLatin1String("-autorun"))
        QMetaObject::invokeMethod(this, &TMainForm::openOwnCommandLineFile, Qt::QueuedConnection);
    ++shownWithCommandLine;
}

// As a second start would, but served here; queued, so that a modal add window never runs its event
// loop inside the show event.
void TMainForm::handOverOwnCommandLine()
{
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.WParam = QCoreApplication::applicationPid();
    frame.Origin = CommandLineOrigin;
    frame.Values = UrlHandOverValues(AppContext().CommandLine);
    QMetaObject::invokeMethod(this, [this, frame] { DispatchHandOverFrame(frame); }, Qt::QueuedConnection);
}

void TMainForm::ShowMinimizeActionExecute(TShowMinimizeCaller caller)
{
    if (mainWindowShown) {
        // The hot key does the same; the user hears of it once, when the first seconds after the start
        // are over.
        if (caller == TShowMinimizeCaller::User && Settings && ProgrammOptions && Settings->ReadSetting(QStringLiteral("ShowMinimizeHotKeyInfo")).isEmpty() &&
            CoreState().TickCount > 15) {
            Settings->WriteSetting(QStringLiteral("ShowMinimizeHotKeyInfo"), QStringLiteral("1"));
            const QString hotKey = ProgrammOptions->HotKeyText(ProgrammOptions->OpenCloseHK, false);
            if (!hotKey.isEmpty())
                ShowMessageBox({.Icon = MessageBoxInformation,
                                .Caption = MainText(13051),
                                .Text = MainText(14274)
                                            .replace(QStringLiteral("%1"), AppContext().ApplicationTitle)
                                            .replace(QStringLiteral("%2"), hotKey),
                                .CountdownSeconds = 60});
        }
        minimizeApplication();
        return;
    }
    Tray->ShowMinimizeActionUpdate();
    if (!Tray->ShowMinimizeAction->isEnabled())
        return;
    if (DropBasket->DropBasketForm)
        DropBasket->DropBasketForm->Show();
    mainWindowShown = true;
    ForceForegroundWindow(this);
    DialUp->ReleaseDialWindowMark();
}

bool TMainForm::hidesIntoTray() const
{
    return Tray->TrayIconShown() && LastSysCommandNotMinimize && ProgrammOptions &&
           ProgrammOptions->UseMinimizeToTrayOnClose;
}

// A window that is to hide into the tray is hidden at once: minimising it first would show a window
// that was never shown (a start with "-autorun").
void TMainForm::minimizeApplication()
{
    if (!hidesIntoTray() && !(isVisible() && isMinimized()))
        showMinimized();
    else
        ApplicationEventsMinimize();
}

// Without a tray the window stays minimised with its taskbar entry: nothing is hidden that the user
// could not bring back.
void TMainForm::ApplicationEventsMinimize()
{
    mainWindowShown = false;
    FormHiddenAlone = !hidesIntoTray();
    if (!FormHiddenAlone)
        hide();
    DialUp->MarkDialWindowMinimised();
    LastSysCommandNotMinimize = true;
    TrimWorkingSet();
}

void TMainForm::ApplicationEventsRestore()
{
    mainWindowShown = true;
}
