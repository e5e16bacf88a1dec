/*
 * Checks where BusIdleTime gets the time since the last input on a session bus. Fake monitors take
 * the service names, paths and methods of the GNOME shell's monitor and of the screen saver
 * service, and each answers with a different time, so the result tells which one was used. With
 * neither on the bus the time must come back as unknown.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <gtest/gtest.h>

#include "PrivateSessionBus.h"
#include "platform/gui/InputIdleTime.h"

namespace {

// A session's idle monitor: one service answering one method with the idle time. It answers from a thread
// of its own, as another process would while the program waits.
class FakeIdleMonitor final : public QDBusVirtualObject
{
public:
    FakeIdleMonitor(const QDBusConnection &bus, const QString &service, const QString &path, const QString &method,
                    const QVariant &idle)
        : bus(bus), path(path), method(method), idle(idle)
    {
        // The parameter hides the member of the same name and is const, while registering needs a
        // connection that can be changed; hence this->.
        this->bus.registerService(service);
        this->bus.registerVirtualObject(path, this);
        thread.start();
        // From here on calls are handled in the new thread. Without it BusIdleTime would block the
        // very thread that has to answer.
        moveToThread(&thread);
    }
    ~FakeIdleMonitor() override
    {
        // The object leaves the bus first, so no new call can reach it while it is torn down. The
        // thread must have ended before its QThread is destroyed, which Qt treats as a fatal error
        // otherwise.
        bus.unregisterObject(path);
        thread.quit();
        thread.wait();
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Returning false makes QtDBus answer the caller with an error, as for an unknown method.
        if (message.member() != method)
            return false;
        bus.send(message.createReply(idle));
        return true;
    }

private:
    QDBusConnection bus;
    QString path;
    QString method;
    QVariant idle;
    QThread thread;
};

std::unique_ptr<FakeIdleMonitor> shellMonitor(PrivateSessionBus &bus, qulonglong idle)
{
    return std::make_unique<FakeIdleMonitor>(bus.Connect(QStringLiteral("shell")), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                             QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                             QStringLiteral("GetIdletime"), QVariant::fromValue(idle));
}

std::unique_ptr<FakeIdleMonitor> screenSaver(PrivateSessionBus &bus, uint idle)
{
    // The type inside the variant decides the type on the bus: a 32-bit unsigned number here, a
    // 64-bit one from the shell's monitor.
    return std::make_unique<FakeIdleMonitor>(bus.Connect(QStringLiteral("saver")), QStringLiteral("org.freedesktop.ScreenSaver"),
                                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                                             QStringLiteral("GetSessionIdleTime"), QVariant::fromValue(idle));
}

} // namespace

TEST(InputIdleTime, TheSessionsIdleMonitorsAnswerInTurnAndWithoutOneTheTimeIsUnknown)
{
    struct Case
    {
        const char *name;
        bool shell;
        bool saver;
        TInputIdle expected;
    };
    const Case cases[] = {
        {"both monitors: the shell's first", true, true, {true, 125000}},
        {"the screen saver service alone", false, true, {true, 7000}},
        {"none", false, false, {false, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSessionBus bus;
        ASSERT_FALSE(bus.Address.isEmpty());
        // Both monitors are declared after the bus and so are destroyed before it.
        const auto shell = c.shell ? shellMonitor(bus, 125000) : nullptr;
        const auto saver = c.saver ? screenSaver(bus, 7000) : nullptr;
        const TInputIdle idle = BusIdleTime(bus.Connect(QStringLiteral("program")));
        EXPECT_EQ(idle.Known, c.expected.Known);
        EXPECT_EQ(idle.Milliseconds, c.expected.Milliseconds);
    }
}
