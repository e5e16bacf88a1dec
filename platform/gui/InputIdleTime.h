#pragma once

#include <QPoint>
#include <QtGlobal>

class QDBusConnection;

// How long the user has not touched the keyboard or the pointer.
struct TInputIdle
{
    bool Known = false;
    qint64 Milliseconds = 0;
};

// The desktop's answers about the user's presence: the pointer's place and the time since the last input.
class IInputIdleTime
{
public:
    virtual ~IInputIdleTime() = default;
    // On Wayland only known while the pointer is over the program's own windows.
    virtual QPoint CursorPosition() const = 0;
    // On X11 the screen saver extension's count; elsewhere the session's idle monitor over D-Bus, when
    // one answers; otherwise unknown.
    virtual TInputIdle IdleTime() const = 0;
};

// The session's idle monitor on bus: the desktop shell's, else the screen saver service's, whichever
// answers; unknown when neither does.
TInputIdle BusIdleTime(const QDBusConnection &bus);

// The running desktop's provider unless a test installed another.
IInputIdleTime &InputIdleTime();
// Installs a provider (not owned) in place of the desktop's; nullptr restores it.
void SetInputIdleTime(IInputIdleTime *provider);
