/*
 * Runs the notification client against a fake service on a private session bus, so the desktop's
 * own notification service takes no part. One connection plays the service and another the
 * program. The client's calls are read back from the fake's record, and signals sent by the fake
 * come back through the client's callbacks. The last test has no service at all and expects the id
 * 0.
 */
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PrivateSessionBus.h"
#include "fakes/FakeNotificationService.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

// The body contains "<", ">" and "&", the characters that tell escaped text from plain text.
const TDesktopNotice notice{.Summary = QStringLiteral("Tarvelo"),
                            .Body = QStringLiteral("a<b> & c.zip"),
                            .IconName = QStringLiteral("dialog-information"),
                            .Actions = {QStringLiteral("default"), QStringLiteral("Open")},
                            .ExpireMs = 5000};

} // namespace

TEST(DesktopNotifications, ANoticeReachesTheServiceWithItsBodyAsPlainText)
{
    struct Case
    {
        const char *name;
        QStringList capabilities;
        QString body;
    };
    const Case cases[] = {
        {"a service that reads markup gets the text escaped", {QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("a&lt;b&gt; &amp; c.zip")},
        {"a service of plain bodies gets it as it is", {QStringLiteral("body")}, QStringLiteral("a<b> & c.zip")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A bus for each case, so that a client meets one service with one set of capabilities.
        PrivateSessionBus bus;
        ASSERT_FALSE(bus.Address.isEmpty());
        FakeNotificationService service(bus.Connect(QStringLiteral("service")), c.capabilities);
        TDesktopNotifications client(bus.Connect(QStringLiteral("program")));

        // The 7 is the id of an earlier notice to replace and travels as the second argument; 41
        // is the id the fake answers with.
        EXPECT_EQ(client.Notify(notice, 7), 41u);
        ASSERT_EQ(service.Notices().size(), 1);
        const QVariantList arguments = service.Notices().first();
        // Checked before the indexing below, which needs all eight arguments up to the expiry time
        // at index 7.
        ASSERT_EQ(arguments.size(), 8);
        EXPECT_EQ(arguments[1].toUInt(), 7u);
        EXPECT_EQ(arguments[2].toString(), notice.IconName);
        EXPECT_EQ(arguments[3].toString(), notice.Summary);
        EXPECT_EQ(arguments[4].toString(), c.body);
        EXPECT_EQ(arguments[5].toStringList(), notice.Actions);
        EXPECT_EQ(arguments[7].toInt(), 5000);
    }
}

TEST(DesktopNotifications, TheServicesSignalsBecomeCallbacksAndCloseReachesIt)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("actions")});
    TDesktopNotifications client(bus.Connect(QStringLiteral("program")));
    QStringList heard;
    client.OnActionInvoked = [&](quint32 id, const QString &key) { heard << QStringLiteral("action %1 %2").arg(id).arg(key); };
    client.OnClosed = [&](quint32 id, quint32 reason) { heard << QStringLiteral("closed %1 %2").arg(id).arg(reason); };
    const quint32 id = client.Notify(notice);

    service.emitSignal(QStringLiteral("ActionInvoked"), {uint(id), QStringLiteral("default")});
    service.emitSignal(QStringLiteral("NotificationClosed"), {uint(id), uint(2)});
    // The signals arrive through the event loop. Waiting for both lets the comparison check their
    // order too.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("action 41 default"), QStringLiteral("closed 41 2")}));

    client.Close(id);
    // There is no wait here: the call must have reached the service by the time Close returns.
    EXPECT_EQ(service.Closed(), QList<uint>{41});
}

TEST(DesktopNotifications, WithoutAServiceNothingHappens)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    TDesktopNotifications client(bus.Connect(QStringLiteral("program")));
    EXPECT_EQ(client.Notify(notice), 0u);
    client.Close(3);

    // A QDBusConnection built from a name that was never connected is a valid object without a bus
    // behind it; Notify must give 0 for it as well.
    TDesktopNotifications unconnected(QDBusConnection(QStringLiteral("never connected")));
    EXPECT_EQ(unconnected.Notify(notice), 0u);
}
