#include "platform/NetworkManagerDialUp.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

using TNMSettings = QMap<QString, QVariantMap>;

const QString nmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString nmManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString nmSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString nmSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString nmConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString nmActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
// The calls run on the GUI thread; a manager that takes longer counts as not answering.
constexpr int nmCallTimeoutMs = 5000;

// The states of an active connection.
constexpr uint nmActivating = 1;
constexpr uint nmActivated = 2;
constexpr uint nmDeactivated = 4;

// The manager's reason for ending an activation is DialUpEndReasonBase + its number; a refused activation
// keeps the manager's words apart.
constexpr quint32 nmRefusedError = DialUpEndReasonLimit;

// The state a dial shows while the manager activates the connection.
constexpr quint32 nmConnectingState = 2;

// The kinds of connection that are dial-up entries, and the setting that holds their login. A
// Bluetooth dial-up connection keeps its login in the mobile setting beside it; a VPN's password
// belongs to its plug-in, so only its user name is read and written here.
struct TNMDialUpKind
{
    const char *Type;
    const char *Setting; // nullptr: "gsm" or "cdma", whichever the connection has
    const char *UserKey;
};

constexpr TNMDialUpKind nmDialUpKinds[] = {{"pppoe", "pppoe", "username"},
                                           {"gsm", "gsm", "username"},
                                           {"cdma", "cdma", "username"},
                                           {"bluetooth", nullptr, "username"},
                                           {"vpn", "vpn", "user-name"}};

const TNMDialUpKind *nmDialUpKind(const QString &type)
{
    for (const TNMDialUpKind &kind : nmDialUpKinds) {
        if (type == QLatin1String(kind.Type))
            return &kind;
    }
    return nullptr;
}

QString nmLoginSetting(const TNMDialUpKind &kind, const TNMSettings &settings)
{
    if (kind.Setting)
        return QString::fromLatin1(kind.Setting);
    return settings.contains(QStringLiteral("gsm")) ? QStringLiteral("gsm") : QStringLiteral("cdma");
}

QDBusMessage nmCall(const QDBusConnection &bus, const QString &path, const QString &interface, const QString &method,
                    const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(nmService, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, nmCallTimeoutMs);
}

bool nmAnswered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// A property of an object of the manager; invalid when it cannot be read (the object is gone).
QVariant nmProperty(const QDBusConnection &bus, const QString &path, const QString &interface, const QString &name)
{
    const QDBusMessage reply = nmCall(bus, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {interface, name});
    if (!nmAnswered(reply) || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> nmPaths(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value);
    return value.value<QList<QDBusObjectPath>>();
}

std::optional<TNMSettings> nmSettings(const QDBusConnection &bus, const QString &path, const QString &method,
                                      const QVariantList &arguments = {})
{
    const QDBusMessage reply = nmCall(bus, path, nmConnectionInterface, method, arguments);
    if (!nmAnswered(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<TNMSettings>(reply.arguments().constFirst());
}

// The state of an active connection as a dial reports it.
quint32 nmDialState(uint state)
{
    if (state == nmActivated)
        return DialUpStateConnected;
    return state == nmActivating ? nmConnectingState : DialUpStateDisconnected;
}

} // namespace

TNetworkManagerDialUp::TNetworkManagerDialUp(const QString &busName) : busName(busName)
{
    qDBusRegisterMetaType<TNMSettings>();
    bus().connect(nmService, QString(), nmActiveInterface, QStringLiteral("StateChanged"), this,
                  SLOT(activeStateChanged(uint, uint, QDBusMessage)));
    bus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), {nmService}, QString(),
                  this, SLOT(managerOwnerChanged(QString, QString, QString)));
}

QDBusConnection TNetworkManagerDialUp::bus() const
{
    return QDBusConnection(busName);
}

bool TNetworkManagerDialUp::Available()
{
    const QDBusConnection connection = bus();
    if (connection.isConnected() && connection.interface()->isServiceRegistered(nmService))
        return true;
    if (!absenceLogged)
        qWarning("No dial-up: the network manager does not run on the system bus");
    absenceLogged = true;
    return false;
}

// The dial-up entries in the manager's order: the connection's path and its id.
std::optional<QList<QPair<QString, QString>>> TNetworkManagerDialUp::entries() const
{
    const QDBusConnection connection = bus();
    const QDBusMessage reply = nmCall(connection, nmSettingsPath, nmSettingsInterface, QStringLiteral("ListConnections"));
    if (!nmAnswered(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    QList<QPair<QString, QString>> listed;
    for (const QDBusObjectPath &path : nmPaths(reply.arguments().constFirst())) {
        const std::optional<TNMSettings> settings = nmSettings(connection, path.path(), QStringLiteral("GetSettings"));
        const QVariantMap about = settings ? settings->value(QStringLiteral("connection")) : QVariantMap();
        if (nmDialUpKind(about.value(QStringLiteral("type")).toString()))
            listed.append({path.path(), about.value(QStringLiteral("id")).toString()});
    }
    return listed;
}

bool TNetworkManagerDialUp::ListEntries(int maxCount, QStringList &names) const
{
    const std::optional<QList<QPair<QString, QString>>> listed = entries();
    if (!listed || listed->size() > maxCount)
        return false;
    names.clear();
    for (const auto &[path, name] : *listed)
        names.append(name);
    return true;
}

QString TNetworkManagerDialUp::entryPath(const QString &entry) const
{
    for (const auto &[path, name] : entries().value_or(QList<QPair<QString, QString>>())) {
        if (name == entry)
            return path;
    }
    return QString();
}

bool TNetworkManagerDialUp::ReadParams(TDialUpParams &params) const
{
    const QString path = entryPath(params.EntryName);
    const std::optional<TNMSettings> settings =
        path.isEmpty() ? std::nullopt : nmSettings(bus(), path, QStringLiteral("GetSettings"));
    if (!settings)
        return false;
    const TNMDialUpKind &kind =
        *nmDialUpKind(settings->value(QStringLiteral("connection")).value(QStringLiteral("type")).toString());
    const QString setting = nmLoginSetting(kind, *settings);
    const QVariantMap login = settings->value(setting);
    params.UserName = login.value(QString::fromLatin1(kind.UserKey)).toString();
    params.PhoneNumber = login.value(QStringLiteral("number")).toString();
    // Secrets the manager will not hand out (kept by an agent, or no right to them) read as empty.
    const std::optional<TNMSettings> secrets = nmSettings(bus(), path, QStringLiteral("GetSecrets"), {setting});
    params.Password = secrets ? secrets->value(setting).value(QStringLiteral("password")).toString() : QString();
    return true;
}

// The manager replaces a connection's settings whole, so the update carries the stored secrets too.
bool TNetworkManagerDialUp::WriteParams(const TDialUpParams &params)
{
    const QString path = entryPath(params.EntryName);
    std::optional<TNMSettings> settings =
        path.isEmpty() ? std::nullopt : nmSettings(bus(), path, QStringLiteral("GetSettings"));
    if (!settings)
        return false;
    const TNMDialUpKind &kind =
        *nmDialUpKind(settings->value(QStringLiteral("connection")).value(QStringLiteral("type")).toString());
    const QString setting = nmLoginSetting(kind, *settings);
    QVariantMap &login = (*settings)[setting];
    if (const std::optional<TNMSettings> secrets = nmSettings(bus(), path, QStringLiteral("GetSecrets"), {setting}))
        login.insert(secrets->value(setting));
    login.insert(QString::fromLatin1(kind.UserKey), params.UserName);
    if (kind.Setting != QLatin1String("vpn"))
        login.insert(QStringLiteral("password"), params.Password);
    return nmAnswered(nmCall(bus(), path, nmConnectionInterface, QStringLiteral("Update"),
                             {QVariant::fromValue(*settings)}));
}

bool TNetworkManagerDialUp::Dial(const TDialUpParams &params, TDialUpProgress progress, quintptr &handle)
{
    const QString path = entryPath(params.EntryName);
    if (path.isEmpty())
        return false;
    handle = ++lastHandle;
    TDialled &dial = dialled[handle];
    dial.Progress = std::move(progress);
    QDBusMessage call = QDBusMessage::createMethodCall(nmService, nmManagerPath, nmService,
                                                       QStringLiteral("ActivateConnection"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                       QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    // The manager may ask the user for authorisation before it answers: the GUI thread does not wait.
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, nmCallTimeoutMs * 12), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handle](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        activationAnswered(handle, *answer);
    });
    report(dial, DialUpStateOpenPort, 0);
    return true;
}

void TNetworkManagerDialUp::activationAnswered(quintptr handle, QDBusPendingCallWatcher &call)
{
    auto found = dialled.find(handle);
    if (found == dialled.end())
        return;
    const QDBusPendingReply<QDBusObjectPath> reply = call;
    if (reply.isError()) {
        refusal = reply.error().message();
        found->Failed = true;
        report(*found, DialUpStateDisconnected, nmRefusedError);
        return;
    }
    const QString activePath = reply.value().path();
    // A manager started again may give the path of a connection that is gone to this one.
    dialled.removeIf([&](const auto &other) { return other.key() != handle && other->ActivePath == activePath; });
    found = dialled.find(handle);
    found->ActivePath = activePath;
    if (found->HungUp) {
        HangUp(handle);
        return;
    }
    // The connection may have come up, or failed, before this answer arrived.
    const QVariant state = nmProperty(bus(), found->ActivePath, nmActiveInterface, QStringLiteral("State"));
    stateReached(handle, state.isValid() ? state.toUInt() : nmDeactivated, DialUpEndReasonBase);
}

void TNetworkManagerDialUp::activeStateChanged(uint state, uint reason, const QDBusMessage &message)
{
    for (auto dial = dialled.begin(); dial != dialled.end(); ++dial) {
        if (dial->ActivePath == message.path())
            stateReached(dial.key(), state, DialUpEndReasonBase + reason);
    }
}

// A manager that leaves the bus takes its activations along, and tells nothing more of them: the dials
// still waiting have failed, and their paths may name other connections once it is back.
void TNetworkManagerDialUp::managerOwnerChanged(const QString &, const QString &oldOwner, const QString &)
{
    if (oldOwner.isEmpty())
        return;
    QList<quintptr> waiting;
    for (auto dial = dialled.cbegin(); dial != dialled.cend(); ++dial) {
        if (dial->Progress)
            waiting.append(dial.key());
    }
    // A report may hang a dial up, which changes the table.
    for (const quintptr handle : std::as_const(waiting)) {
        const auto found = dialled.find(handle);
        if (found == dialled.end())
            continue;
        found->ActivePath.clear();
        found->Failed = true;
        report(*found, DialUpStateDisconnected, DialUpServiceLeft);
    }
}

// error: the code a failure reports.
void TNetworkManagerDialUp::stateReached(quintptr handle, uint state, quint32 error)
{
    TDialled &dial = dialled[handle];
    const quint32 reached = nmDialState(state);
    if (reached == DialUpStateDisconnected)
        dial.Failed = true;
    report(dial, reached, reached == DialUpStateDisconnected ? error : 0);
}

// A dial's progress ends where it connects or fails; a line lost later is the watch's to notice.
void TNetworkManagerDialUp::report(TDialled &dial, quint32 state, quint32 error)
{
    if (!dial.Progress)
        return;
    const TDialUpProgress progress = dial.Progress;
    if (state == DialUpStateConnected || state == DialUpStateDisconnected)
        dial.Progress = {};
    progress(0, state, error);
}

bool TNetworkManagerDialUp::HangUp(quintptr handle)
{
    const auto found = dialled.find(handle);
    if (found == dialled.end())
        return false;
    if (found->ActivePath.isEmpty() && !found->Failed) {
        found->HungUp = true;
        found->Progress = {};
        return true;
    }
    const QString path = found->ActivePath;
    dialled.erase(found);
    return path.isEmpty() || nmAnswered(nmCall(bus(), nmManagerPath, nmService, QStringLiteral("DeactivateConnection"),
                                               {QVariant::fromValue(QDBusObjectPath(path))}));
}

bool TNetworkManagerDialUp::ListConnections(int maxCount, QList<TDialUpConnection> &connections)
{
    const QDBusConnection connection = bus();
    const QVariant active = nmProperty(connection, nmManagerPath, nmService, QStringLiteral("ActiveConnections"));
    if (!active.isValid())
        return false;
    connections.clear();
    for (const QDBusObjectPath &path : nmPaths(active)) {
        if (connections.size() >= maxCount)
            break;
        const QString type = nmProperty(connection, path.path(), nmActiveInterface, QStringLiteral("Type")).toString();
        if (nmDialUpKind(type))
            connections.append({.Handle = handleOf(path.path()),
                                .EntryName = nmProperty(connection, path.path(), nmActiveInterface, QStringLiteral("Id"))
                                                 .toString()});
    }
    return true;
}

quintptr TNetworkManagerDialUp::handleOf(const QString &activePath)
{
    for (auto dial = dialled.cbegin(); dial != dialled.cend(); ++dial) {
        if (dial->ActivePath == activePath)
            return dial.key();
    }
    dialled[++lastHandle].ActivePath = activePath;
    return lastHandle;
}

bool TNetworkManagerDialUp::ConnectionState(quintptr handle, quint32 &state) const
{
    const auto found = dialled.constFind(handle);
    if (found == dialled.cend())
        return false;
    if (found->Failed) {
        state = DialUpStateDisconnected;
    } else if (found->ActivePath.isEmpty()) {
        state = DialUpStateOpenPort;
    } else {
        // An active connection that is gone has ended.
        const QVariant active = nmProperty(bus(), found->ActivePath, nmActiveInterface, QStringLiteral("State"));
        state = nmDialState(active.isValid() ? active.toUInt() : nmDeactivated);
    }
    return true;
}

bool TNetworkManagerDialUp::ErrorText(quint32 error, QString &text) const
{
    if (error != nmRefusedError)
        return false;
    text = refusal;
    return true;
}
