/*
 * Measures the time since the user's last input by trying sources in turn: the X11 screen saver
 * extension first, then two D-Bus services. A failed attempt yields an empty optional, which sends
 * control on to the next source, and the result is unknown only after the last has failed. The bus
 * calls block the calling thread. The accessor hands out an installed provider if there is one,
 * otherwise a built-in object.
 */
#include "platform/gui/InputIdleTime.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <cstdlib>
#include <optional>
#include <xcb/screensaver.h>

namespace {

// An idle monitor that does not answer at once is taken as absent: the check runs on the GUI thread.
constexpr int BusTimeoutMs = 300;

std::optional<qint64> x11IdleTime()
{
    // The native interface is null when Qt does not run on X11, which leads the caller on to
    // D-Bus.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    xcb_screensaver_query_info_reply_t *reply = xcb_screensaver_query_info_reply(
        connection, xcb_screensaver_query_info(connection, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    const qint64 idle = reply->ms_since_user_input;
    // The reply was allocated for the caller, so the count is copied out before it is freed.
    std::free(reply);
    return idle;
}

std::optional<qint64> busIdleTime(const QDBusConnection &bus, const QString &service, const QString &path,
                                  const QString &interface, const QString &method)
{
    const QDBusMessage answer = bus.call(
        QDBusMessage::createMethodCall(service, path, interface, method), QDBus::Block, BusTimeoutMs);
    // A timeout also arrives as an error message and so counts as no answer.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 idle = answer.arguments().constFirst().toLongLong(&ok);
    return ok ? std::optional<qint64>(idle) : std::nullopt;
}

class DesktopInputIdleTime final : public IInputIdleTime
{
public:
    QPoint CursorPosition() const override { return QCursor::pos(); }

    TInputIdle IdleTime() const override
    {
        if (const std::optional<qint64> idle = x11IdleTime())
            return {true, *idle};
        return BusIdleTime(QDBusConnection::sessionBus());
    }
};

IInputIdleTime *inputIdleTimeInstalled = nullptr;

} // namespace

TInputIdle BusIdleTime(const QDBusConnection &bus)
{
    std::optional<qint64> idle =
        busIdleTime(bus, QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                    QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    // When both services let the call time out, the waits add up to 2 x 300 = 600 ms.
    if (!idle)
        idle = busIdleTime(bus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"));
    return idle ? TInputIdle{true, *idle} : TInputIdle{};
}

IInputIdleTime &InputIdleTime()
{
    static DesktopInputIdleTime desktop;
    return inputIdleTimeInstalled ? *inputIdleTimeInstalled : desktop;
}

void SetInputIdleTime(IInputIdleTime *provider)
{
    inputIdleTimeInstalled = provider;
}
