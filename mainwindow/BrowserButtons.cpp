/*
 * Turns back and forward presses into paging of the web panel. An application-wide event filter
 * sees each event before its receiver, appCommandOf picks out the matching presses, and
 * WMAppCommand runs them if a web node is shown. Its result decides whether the event stops or
 * travels on.
 */
#include "mainwindow/BrowserButtons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <optional>

#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/WebPanel.h"

namespace {

std::optional<TBrowserButtons::TAppCommand> appCommandOf(const QEvent &event)
{
    using enum TBrowserButtons::TAppCommand;
    if (event.type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<const QMouseEvent &>(event).button();
        if (button == Qt::BackButton)
            return BrowserBack;
        if (button == Qt::ForwardButton)
            return BrowserForward;
    } else if (event.type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent &>(event).key();
        if (key == Qt::Key_Back)
            return BrowserBack;
        if (key == Qt::Key_Forward)
            return BrowserForward;
    }
    return std::nullopt;
}

} // namespace

TBrowserButtons::TBrowserButtons(TMainForm &form) : form(form)
{
    // The application object must exist by now. Qt drops the filter when this object is destroyed.
    qApp->installEventFilter(this);
}

bool TBrowserButtons::WMAppCommand(TAppCommand command)
{
    if (!form.CategoryView->IsWebView())
        return false;
    if (command == TAppCommand::BrowserBack)
        form.WebPanel->BackActionExecute();
    else
        form.WebPanel->ForwardActionExecute();
    return true;
}

// An event the form's widgets leave unused goes on to their parents: one that was used stops here.
bool TBrowserButtons::eventFilter(QObject *watched, QEvent *event)
{
    const std::optional<TAppCommand> command = appCommandOf(*event);
    // Other windows, such as dialogs, keep their own presses, and objects that are not widgets are
    // passed over before the cast.
    if (!command || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != &form)
        return false;
    return WMAppCommand(*command);
}
