#include "mainwindow/MainF.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShowEvent>
#include <QWindowStateChangeEvent>

#include "foundation/AppContext.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "mainwindow/CommandLineOptions.h"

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
    // An address of a foreign scheme goes the hand-over's way too, which refuses it in words.
    if (first != QLatin1String("-autorun") &&
        (url.Valid || url.IsTorrentFile || first == QLatin1String("-addurl") || NamesForeignScheme(first)))
        handOverOwnCommandLine();
    else if (first == QLatin1String("-addurls"))
        QMetaObject::invokeMethod(this, &TMainForm::AddingURLsActionExecute, Qt::QueuedConnection);
    // TODO: partial-download files, list files and "ALL" lists on the own command line.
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

void TMainForm::ShowMinimizeActionExecute(QObject *)
{
    if (mainWindowShown) {
        // TODO: the one-time notice about the show/minimise hot key, once the hot keys exist.
        showMinimized();
        return;
    }
    // TODO: only while ShowMinimizeAction is enabled (not while the about window is shown); show the
    // drop basket too once it exists.
    mainWindowShown = true;
    ForceForegroundWindow(this);
}

// Without a tray icon the window stays minimised with its taskbar entry: nothing is hidden that the
// user could not bring back.
void TMainForm::ApplicationEventsMinimize()
{
    mainWindowShown = false;
    // TODO: with a tray icon, hide the window (or, after a close command with UseMinimizeToTrayOnClose,
    // the whole application) and mark the dial-up window.
    LastSysCommandNotMinimize = true;
    TrimWorkingSet();
}

void TMainForm::ApplicationEventsRestore()
{
    mainWindowShown = true;
}
