#pragma once

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

// In place of a registered window message sent to every top-level window of the desktop: a signal of the
// program's own object on a session bus, with the message's name as its member and its two numbers as
// arguments, which any program may listen to.
class TMessageBroadcast
{
public:
    static inline const QString ObjectPath = QStringLiteral("/net/tarvelo/Tarvelo");
    static inline const QString Interface = QStringLiteral("net.tarvelo.Tarvelo");

    explicit TMessageBroadcast(const QDBusConnection &bus);
    // Sends the signal without waiting for any listener; false when the bus is not connected.
    bool Broadcast(const QString &message, qint64 wParam, qint64 lParam);

private:
    QDBusConnection bus;
};

// Posting a message to another program's window by its handle. No program on Linux listens on a window
// handle, so nothing is sent and the answer is false.
bool PostToWindowHandle(qint64 handle, const QString &message, qint64 wParam, qint64 lParam);
