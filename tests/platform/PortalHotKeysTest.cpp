/*
 * Plays the desktop portal on a private session bus and checks the hot keys from NewPortalHotKeys
 * against it. Registered keys reach the fake as a session and one binding; presses go back as bus
 * signals and are read as ids from the Activated signal of TGlobalHotKeys. The fake fills its
 * record of calls in its own thread while the test reads it from another, so a mutex guards it.
 * The tests wait until the record has the expected size before comparing it, and take the session
 * paths from it, since part of each path is chosen by the client.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "PrivateSessionBus.h"
#include "platform/gui/GlobalHotKeys.h"
#include "platform/gui/PortalHotKeys.h"

namespace {

constexpr int boundMs = 10000;
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The desktop's portal as far as global shortcuts go: it makes sessions, binds the shortcuts it is given
// as they are and notes every call. It answers from a thread of its own, as another process would while
// the program waits for an answer.
class FakeShortcutsPortal final : public QDBusVirtualObject
{
public:
    explicit FakeShortcutsPortal(const QDBusConnection &bus) : bus(bus)
    {
        this->bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        // SubPath brings in calls to the paths below as well; Close is sent to a session's own
        // path, which lies under PortalPath.
        this->bus.registerVirtualObject(PortalPath, this, QDBusConnection::SubPath);
        thread.start();
        moveToThread(&thread);
    }
    ~FakeShortcutsPortal() override
    {
        bus.unregisterObject(PortalPath, QDBusConnection::UnregisterTree);
        // The whole tree goes, matching the registration with SubPath, before the thread that
        // serves it is stopped.
        thread.quit();
        thread.wait();
    }
    QStringList calls() const
    {
        const QMutexLocker lock(&mutex);
        return Calls;
    }
    void clearCalls()
    {
        const QMutexLocker lock(&mutex);
        Calls.clear();
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Held for the whole call. The mutex is not recursive, so nothing called from here may use
        // calls(), clearCalls() or lastSession().
        const QMutexLocker lock(&mutex);
        const QString member = message.member();
        // Property reads are answered but not noted, so the counts the tests wait for cover
        // sessions, bindings and closings only.
        if (member == u"Get") {
            bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        } else if (member == u"CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
            // The caller's unique bus name becomes a path element: ":1.42" loses its colon and
            // turns into "1_42".
            const QString sender = message.service().mid(1).replace(u'.', u'_');
            const QString session = PortalPath + QStringLiteral("/session/") + sender + u'/' +
                                    options.value(QStringLiteral("session_handle_token")).toString();
            answer(message, sender, options, {{QStringLiteral("session_handle"), session}});
            Calls.append(QStringLiteral("CreateSession ") + session);
        } else if (member == u"BindShortcuts") {
            QString call = QStringLiteral("BindShortcuts ") + message.arguments().at(0).value<QDBusObjectPath>().path();
            const QDBusArgument shortcuts = message.arguments().at(1).value<QDBusArgument>();
            // The argument is an array of structures, each an id with a map of options. The begin
            // and end calls must nest exactly as the data does, or the reading goes astray.
            shortcuts.beginArray();
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap options;
                shortcuts.beginStructure();
                shortcuts >> id >> options;
                shortcuts.endStructure();
                // Each shortcut adds one word to the noted call, for example
                // "hotkey1=CTRL+SHIFT+o".
                call += u' ' + id + u'=' + options.value(QStringLiteral("preferred_trigger")).toString();
            }
            shortcuts.endArray();
            const QString sender = message.service().mid(1).replace(u'.', u'_');
            // The options with the request's token come fourth in BindShortcuts, but first in
            // CreateSession.
            answer(message, sender, qdbus_cast<QVariantMap>(message.arguments().at(3)), {});
            Calls.append(call);
        } else if (member == u"Close") {
            bus.send(message.createReply());
            Calls.append(QStringLiteral("Close ") + message.path());
        } else {
            return false;
        }
        return true;
    }

    // The user pressed the shortcut id of session.
    void activate(const QString &session, const QString &id)
    {
        // This signal goes to everyone on the bus from the portal's common path. Only the session
        // in its first argument tells a client whether the press is its own.
        QDBusMessage signal = QDBusMessage::createSignal(PortalPath, ShortcutsInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        bus.send(signal);
    }
    // The session of the last CreateSession.
    QString lastSession() const
    {
        const QStringList made = calls().filter(QStringLiteral("CreateSession"));
        // Cuts off the word before the first space and leaves the session's path; before any
        // session was made the result is empty.
        return made.isEmpty() ? QString() : made.last().section(u' ', 1);
    }

private:
    // The request's object path, then its Response, as the portal answers every request.
    void answer(const QDBusMessage &message, const QString &sender, const QVariantMap &options, const QVariantMap &results)
    {
        // The path follows from the caller's name and its handle_token, so a client can work it
        // out and listen there before the reply comes. That matters because the Response is sent
        // right behind the reply.
        const QString request =
            PortalPath + QStringLiteral("/request/") + sender + u'/' + options.value(QStringLiteral("handle_token")).toString();
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createTargetedSignal(message.service(), request,
                                                                   QStringLiteral("org.freedesktop.portal.Request"),
                                                                   QStringLiteral("Response"));
        // In the portal's protocol a response code of 0 means success.
        response << uint(0) << results;
        bus.send(response);
    }

    QDBusConnection bus;
    QThread thread;
    // Mutable because calls() is const and still has to lock.
    mutable QMutex mutex;
    QStringList Calls;
};

QKeyCombination ctrlShift(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key);
}

} // namespace

TEST(PortalHotKeys, KeysAreBoundTogetherAsPreferredTriggersAndTheirActivationsReportTheirIds)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeShortcutsPortal portal(bus.Connect(QStringLiteral("desktop")));
    const std::unique_ptr<TGlobalHotKeys> hotKeys = NewPortalHotKeys(bus.Connect(QStringLiteral("program")));
    ASSERT_TRUE(hotKeys);
    QList<int> activated;
    QObject::connect(hotKeys.get(), &TGlobalHotKeys::Activated, [&activated](int id) { activated.append(id); });

    EXPECT_TRUE(hotKeys->Register(1, ctrlShift(Qt::Key_O)));
    EXPECT_TRUE(hotKeys->Register(3, QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_F5)));
    EXPECT_FALSE(hotKeys->Register(4, ctrlShift(Qt::Key_VolumeUp))); // no key name to offer
    // Two registrations lead to two calls in all, one session and one binding that carries both
    // keys. The refused key 4 must not appear in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls().size() == 2; }, boundMs)) << portal.calls().join(u'\n').toStdString();
    const QString first = portal.lastSession();
    EXPECT_EQ(portal.calls(), QStringList({QStringLiteral("CreateSession ") + first,
                                         QStringLiteral("BindShortcuts %1 hotkey1=CTRL+SHIFT+o hotkey3=ALT+LOGO+F5").arg(first)}));

    // Only the program's own session counts; the presses arrive in order.
    portal.activate(QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), QStringLiteral("hotkey1"));
    // The presses come in the reverse order of registration. Had the foreign session's press been
    // counted, the list would begin with 1 and never equal {3, 1}.
    portal.activate(first, QStringLiteral("hotkey3"));
    portal.activate(first, QStringLiteral("hotkey1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == QList<int>({3, 1}); }, boundMs));

    // Unregistering binds the rest in a new session; the old one is closed.
    portal.clearCalls();
    hotKeys->Unregister(1);
    // The three calls are the closing of the old session, the new session and its binding with the
    // one key left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls().size() == 3; }, boundMs)) << portal.calls().join(u'\n').toStdString();
    const QString second = portal.lastSession();
    EXPECT_EQ(portal.calls(), QStringList({QStringLiteral("Close ") + first, QStringLiteral("CreateSession ") + second,
                                         QStringLiteral("BindShortcuts %1 hotkey3=ALT+LOGO+F5").arg(second)}));
    // Of these three presses only the last counts: the first names the closed session, the second
    // an id that is no longer bound. The list {3, 1} therefore gains a single 3.
    portal.activate(first, QStringLiteral("hotkey3"));
    portal.activate(second, QStringLiteral("hotkey1"));
    portal.activate(second, QStringLiteral("hotkey3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == QList<int>({3, 1, 3}); }, boundMs));
}

TEST(PortalHotKeys, WithoutTheShortcutsPortalThereAreNone)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    // With nobody offering the portal on the bus, NewPortalHotKeys returns null, so callers must
    // check its result before they register keys.
    EXPECT_FALSE(NewPortalHotKeys(bus.Connect(QStringLiteral("lonely"))));
}
