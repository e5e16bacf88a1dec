/*
 * Keeps a map of wanted triggers and mirrors it into a session of the desktop portal's global
 * shortcuts. Registering and unregistering only edit the map and schedule a rebind. Once control
 * is back in the event loop, the old session is closed and a new one requested; when its answer
 * arrives as a signal, the whole map is bound to it. Activation signals are checked against the
 * current session and turned back into ids. The awaited request path and the session handle mark
 * the stage reached, and at most one of them is set.
 */
#include "platform/gui/PortalHotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <map>

#include "platform/gui/GlobalHotKeys.h"
#include "platform/gui/KeySymbols.h"

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int PortalCallTimeoutMs = 5000;

// One element of the list that BindShortcuts takes, marshalled as the D-Bus structure (sa{sv}).
struct TPortalShortcut
{
    QString Id;
    QVariantMap Options;
};
using TPortalShortcuts = QList<TPortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Options;
    argument.endStructure();
    return argument;
}

// Registering the type with QtDBus needs this reader as well as the writer, and both must keep the
// same field order.
const QDBusArgument &operator>>(const QDBusArgument &argument, TPortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Options;
    argument.endStructure();
    return argument;
}

// The trigger in the portal's notation: "CTRL+SHIFT+o"; empty for a key without a name.
QString triggerText(QKeyCombination key)
{
    const std::optional<TKeySymbol> symbol = KeySymbolOf(key.key());
    if (!symbol)
        return {};
    QString text;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("CTRL+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("ALT+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("SHIFT+");
    if (modifiers & Qt::MetaModifier)
        text += QStringLiteral("LOGO+");
    // Ctrl+Alt+F5 gives "CTRL+ALT+F5"; a key without modifiers is just its name.
    return text + QString::fromLatin1(symbol->Name);
}

// The id as the portal sees it, such as "hotkey7" for 7. Binding and activation both build it
// here, so the two texts match.
QString shortcutId(int id)
{
    return QStringLiteral("hotkey%1").arg(id);
}

// The portal binds the whole set of shortcuts of a session at once, so every change binds the set anew
// in a new session.
class TPortalHotKeys final : public TGlobalHotKeys
{
    Q_OBJECT

public:
    explicit TPortalHotKeys(const QDBusConnection &bus) : bus(bus)
    {
        // Both types have to be registered before bindShortcuts puts a list of shortcuts into a
        // message.
        qDBusRegisterMetaType<TPortalShortcut>();
        qDBusRegisterMetaType<TPortalShortcuts>();
        // One subscription serves all sessions, since the signal comes from the portal's fixed
        // path. The parameter hides the member and is const, which connect does not accept, hence
        // this->.
        this->bus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                          SLOT(shortcutActivated(QDBusMessage)));
    }
    ~TPortalHotKeys() override { closeSession(); }

    // True means that the key has a name and is queued for binding; the portal has not been asked
    // yet. A known id gets the new trigger in place of its old one, while a key without a name
    // leaves the old one untouched.
    bool Register(int id, QKeyCombination key) override
    {
        const QString trigger = triggerText(key);
        if (trigger.isEmpty())
            return false;
        triggers[id] = trigger;
        rebindSoon();
        return true;
    }

    void Unregister(int id) override
    {
        // An unknown id erases nothing and so leaves the bound session undisturbed.
        if (triggers.erase(id) > 0)
            rebindSoon();
    }

private slots:
    // Activated(session, shortcut id, time stamp, options)
    void shortcutActivated(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // The size is tested first because both arguments are read by index. A signal from a
        // session already replaced carries another handle and is dropped.
        if (arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != sessionHandle)
            return;
        const QString shortcut = arguments.at(1).toString();
        for (const auto &[id, trigger] : triggers)
            if (shortcutId(id) == shortcut)
                emit Activated(id);
    }

    // Continues what createSession began. The answer holds a response code, 0 for success, and a
    // map of results.
    void requestAnswered(const QDBusMessage &message)
    {
        // A late answer to an abandoned request comes on another path and is ignored.
        if (message.path() != sessionRequest || message.arguments().size() < 2)
            return;
        stopAwaitingSession();
        // The nested map arrives still marshalled, and qdbus_cast unpacks it.
        const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // A string as the portal documents it; some portals send an object path.
        sessionHandle = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                            ? handle.value<QDBusObjectPath>().path()
                            : handle.toString();
        if (message.arguments().at(0).toUInt() != 0 || sessionHandle.isEmpty()) {
            qWarning("The desktop portal made no session for the global hot keys");
            // Cleared so that closeSession does not later try to close a session that was refused.
            sessionHandle.clear();
            return;
        }
        bindShortcuts();
    }

private:
    void rebindSoon()
    {
        // The hot keys are registered one after another: they are bound together once all are in.
        if (!rebindPending)
            QTimer::singleShot(0, this, [this] {
                // Cleared first, so that a change made after this point schedules a rebind of its
                // own. Until then further changes share this one: three Register calls in a row
                // lead to a single new session.
                rebindPending = false;
                closeSession();
                // When the last trigger is gone, the old session is closed and none takes its
                // place.
                if (!triggers.empty())
                    createSession();
            });
        rebindPending = true;
    }

    // A request's answer comes as a signal on a path that follows from the sender and the token;
    // listening before the call misses no answer.
    QString requestPath(const QString &token) const
    {
        // The unique name loses its colon and its dots become underscores: sender ":1.42" and
        // token "tarvelo1" give a path ending in "/request/1_42/tarvelo1".
        QString sender = bus.baseService().mid(1);
        sender.replace(u'.', u'_');
        return PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
    }

    // Counting up gives each request a path of its own, which is how requestAnswered tells a
    // current answer from a stale one.
    QString nextToken() { return QStringLiteral("tarvelo%1").arg(++tokens); }

    void createSession()
    {
        const QString token = nextToken();
        sessionRequest = requestPath(token);
        bus.connect(PortalService, sessionRequest, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(requestAnswered(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                           QStringLiteral("CreateSession"));
        call << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("session_handle_token"), token}};
        // Sent without waiting; the sequence goes on in requestAnswered.
        bus.send(call);
    }

    // Needs a session handle, so it is called once requestAnswered has stored one. It reads the
    // map as it is then, including changes made since the session was requested.
    void bindShortcuts()
    {
        TPortalShortcuts shortcuts;
        for (const auto &[id, trigger] : triggers)
            shortcuts.append({shortcutId(id),
                              {{QStringLiteral("description"), QStringLiteral("Hot key %1").arg(id)},
                               {QStringLiteral("preferred_trigger"), trigger}}});
        QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                           QStringLiteral("BindShortcuts"));
        // The handle is wrapped as an object path because a plain string would be marshalled as
        // another D-Bus type.
        call << QVariant::fromValue(QDBusObjectPath(sessionHandle)) << QVariant::fromValue(shortcuts) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), nextToken()}};
        bus.send(call);
    }

    void stopAwaitingSession()
    {
        // Disconnecting takes the same path as connecting did, so the path is cleared only
        // afterwards.
        if (!sessionRequest.isEmpty())
            bus.disconnect(PortalService, sessionRequest, QStringLiteral("org.freedesktop.portal.Request"),
                           QStringLiteral("Response"), this, SLOT(requestAnswered(QDBusMessage)));
        sessionRequest.clear();
    }

    // Covers both stages: an awaited answer is given up, and an existing session is closed. Does
    // nothing when there is neither.
    void closeSession()
    {
        stopAwaitingSession();
        if (sessionHandle.isEmpty())
            return;
        bus.send(QDBusMessage::createMethodCall(PortalService, sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")));
        sessionHandle.clear();
    }

    QDBusConnection bus;
    // The wanted set by id; the portal's bindings catch up with it at the next rebind.
    std::map<int, QString> triggers;
    QString sessionRequest; // the answer awaited for the session being made
    QString sessionHandle;
    bool rebindPending = false;
    int tokens = 0;
};

} // namespace

// Probes for the interface by reading its version; anything but a proper reply counts as its
// absence. The call can block the calling thread for up to 5 seconds.
std::unique_ptr<TGlobalHotKeys> NewPortalHotKeys(const QDBusConnection &bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << ShortcutsInterface << QStringLiteral("version");
    const QDBusMessage answer = bus.call(get, QDBus::Block, PortalCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    return std::make_unique<TPortalHotKeys>(bus);
}

#include "PortalHotKeys.moc"
