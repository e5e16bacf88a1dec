/*
 * Turns a message name and two numbers into a D-Bus signal; a true result means it was queued for
 * sending, not that anyone received it.
 */
#include "platform/MessageBroadcast.h"

#include <QDBusMessage>

TMessageBroadcast::TMessageBroadcast(const QDBusConnection &bus) : bus(bus) {}

bool TMessageBroadcast::Broadcast(const QString &message, qint64 wParam, qint64 lParam)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, message);
    signal << wParam << lParam;
    return bus.send(signal);
}

bool PostToWindowHandle(qint64, const QString &, qint64, qint64)
{
    return false;
}
