#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

// Watches the system clipboard (not the selection). X11 reports every change; Wayland reports a change
// only while one of the program's windows has the focus, so a text copied elsewhere is seen when the
// program is focused next, if at all.
class TClipboardMonitor final : public QObject
{
public:
    explicit TClipboardMonitor(QObject *owner);

    bool Enabled() const { return bool(watch); }
    void SetEnabled(bool enabled);

    // Runs on every change while enabled, on the GUI thread.
    std::function<void()> OnChange;

private:
    QMetaObject::Connection watch;
};
