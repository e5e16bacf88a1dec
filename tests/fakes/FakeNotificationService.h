/*
 * Plays the desktop's notification service on a given bus. The constructor claims the service name
 * and path and moves the object to its own thread, where handleMessage answers calls while the
 * caller may be blocked waiting. Notices and closed ids are shared between that thread and the
 * test, so both sides take the mutex and the test receives copies.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

inline const QString NotificationServiceName = QStringLiteral("org.freedesktop.Notifications");
inline const QString NotificationServicePath = QStringLiteral("/org/freedesktop/Notifications");

// A desktop's notification service: it records each notice and answers from a thread of its own, as
// another process would while the program waits.
class FakeNotificationService final : public QDBusVirtualObject
{
public:
    FakeNotificationService(const QDBusConnection &bus, QStringList capabilities)
        : bus(bus), capabilities(std::move(capabilities))
    {
        this->bus.registerService(NotificationServiceName);
        this->bus.registerVirtualObject(NotificationServicePath, this);
        thread.start();
        // The thread gets its event loop first and the object follows, so calls queued for the
        // object are handled there and not on the test's thread.
        moveToThread(&thread);
    }
    ~FakeNotificationService() override
    {
        bus.unregisterObject(NotificationServicePath);
        bus.unregisterService(NotificationServiceName);
        // The thread must have ended before its member is destroyed, since destroying a running
        // QThread aborts the program.
        thread.quit();
        thread.wait();
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QMutexLocker lock(&mutex);
        if (message.member() == u"GetCapabilities") {
            bus.send(message.createReply(QVariant(capabilities)));
        } else if (message.member() == u"Notify") {
            notices.append(message.arguments());
            // The id is made after the append, so the first notice gets 41 and the second 42; it
            // is never 0.
            bus.send(message.createReply(QVariant::fromValue(uint(40 + notices.size()))));
        } else if (message.member() == u"CloseNotification") {
            // A call without arguments is kept as id 0 instead of reading past the list.
            closed.append(message.arguments().value(0).toUInt());
            bus.send(message.createReply());
        } else {
            // False tells Qt that the call was not handled, and Qt then answers the caller with an
            // error.
            return false;
        }
        return true;
    }
    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        // The interface has the same name as the service, so one constant serves for both.
        QDBusMessage signal = QDBusMessage::createSignal(NotificationServicePath, NotificationServiceName, name);
        signal.setArguments(arguments);
        bus.send(signal);
    }
    QList<QVariantList> Notices() const
    {
        const QMutexLocker lock(&mutex);
        return notices;
    }
    QList<uint> Closed() const
    {
        const QMutexLocker lock(&mutex);
        return closed;
    }

private:
    QDBusConnection bus;
    QStringList capabilities;
    QThread thread;
    mutable QMutex mutex;
    QList<QVariantList> notices;
    QList<uint> closed;
};
