/*
 * Runs python-dbusmock's network manager template as a process on a private bus that takes the
 * system bus's place for the whole test executable. A test environment sets that bus up before the
 * first test; each MockNetworkManager then starts its process, waits until the service name is
 * registered and steers it by blocking D-Bus calls. Some of the mock's methods are replaced by
 * short Python texts, which keep passwords apart, hold activations open or refuse them. Entries
 * and replaced methods live in the mock's process and end with it.
 */
#include "MockNetworkManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <gtest/gtest.h>
#include <memory>

#include "EndsWithTheTest.h"
#include "EventLoop.h"
#include "PrivateSessionBus.h"

namespace {

using TMockSettings = QMap<QString, QVariantMap>;

// Also the name of the manager's main interface, and used as such where ActivateConnection is
// replaced and ActiveConnections is read.
const QString mockService = QStringLiteral("org.freedesktop.NetworkManager");
const QString mockMainPath = QStringLiteral("/org/freedesktop");
const QString mockManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString mockConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString mockActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");

// A bus of the test's own, with permissive rules, stands in for the system bus of the whole executable.
// The D-Bus library reads the system bus's address once, at its first connection, so it is named before
// any test runs.
class PrivateSystemBus final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        bus = std::make_unique<PrivateSessionBus>();
        ASSERT_FALSE(bus->Address.isEmpty());
        // Set before the first use of systemBus(). The check after it opens that connection at
        // once, which binds this process to the private bus for the rest of its run.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address.toUtf8());
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
        // QtDBus has to know the nested map before entries can be sent or received as arguments.
        qDBusRegisterMetaType<TMockSettings>();
    }
    void TearDown() override { bus.reset(); }

private:
    std::unique_ptr<PrivateSessionBus> bus;
};

// Initialised before main(), which registers the environment in time for RUN_ALL_TESTS. GoogleTest
// owns the object and deletes it; the variable exists only to have the call made.
[[maybe_unused]] const auto *const privateSystemBus = ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);

// Secrets stay out of the settings and come only from GetSecrets, as the real manager keeps them.
const QString settingsWithoutSecrets = QStringLiteral(R"(ret = {}
for s in self.settings:
    ret[s] = {}
    for k in self.settings[s]:
        if k != 'password':
            ret[s][k] = self.settings[s][k]
)");
// args[0] is the name of the setting asked for. For "gsm" with a stored password "pin" the answer
// is {'gsm': {'password': 'pin'}}; a setting without a password, or one unknown, gives an empty
// map under its name.
const QString secretsOfSetting = QStringLiteral(R"(ret = {args[0]: {}}
for k in self.settings.get(args[0], {}):
    if k == 'password':
        ret[args[0]][k] = self.settings[args[0]][k]
)");
// Adds an active connection and returns its path but never moves it on, so the dial waits until
// MoveActive() is called. The counter gives each attempt an object of its own: dial1, dial2 and so
// on.
const QString waitingActivation = QStringLiteral(R"(self.dials = getattr(self, 'dials', 0) + 1
ret = dbus.ObjectPath(self.AddActiveConnection([], args[0], '/', 'dial%d' % self.dials, dbus.UInt32(1)))
)");

} // namespace

QDBusConnection TestSystemBus()
{
    return QDBusConnection::systemBus();
}

MockNetworkManager::MockNetworkManager()
{
    start();
}

MockNetworkManager::~MockNetworkManager()
{
    stop();
}

void MockNetworkManager::Restart()
{
    stop();
    start();
}

void MockNetworkManager::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mock must claim its name on the same private bus that the tests and the program are
    // connected to.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"));
    mock.setProcessEnvironment(environment);
    // The mock logs every call on its output.
    mock.setStandardOutputFile(QProcess::nullDevice());
    endWithTheTest(mock);
    // The system's own interpreter, which has the Debian package: a version manager's python3 may come first.
    mock.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                           QStringLiteral("networkmanager")});
    // A started process is not yet a service: calls can be answered only once the name is on the
    // bus. If that takes more than 30 seconds, Running() stays false, and tests check it before
    // they go on.
    running = waitUntil([] { return TestSystemBus().interface()->isServiceRegistered(mockService).value(); }, 30000);
    // Done at every start, because a new process knows nothing of the device added to the one
    // before it.
    if (running)
        call(mockMainPath, mockInterface, QStringLiteral("AddEthernetDevice"),
             {QStringLiteral("eth0"), QStringLiteral("eth0"), 30});
}

void MockNetworkManager::stop()
{
    mock.terminate();
    if (!mock.waitForFinished(30000))
        mock.kill();
    // Gone once the bus has let its name go: a start after this, or the next test, finds no manager.
    running = false;
    waitUntil([] { return !TestSystemBus().interface()->isServiceRegistered(mockService).value(); }, 30000);
}

void MockNetworkManager::call(const QString &path, const QString &interface, const QString &method,
                              const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(mockService, path, interface, method);
    message.setArguments(arguments);
    // Blocks until the mock has answered, so its state has changed when the next line of a test
    // runs. An error marks the test as failed but does not end it.
    const QDBusMessage reply = TestSystemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(method) << ": " << qPrintable(reply.errorMessage());
}

void MockNetworkManager::replaceMethod(const QString &path, const QString &interface, const QString &method,
                                       const QString &inSignature, const QString &outSignature,
                                       const QString &code) const
{
    // The code is the body of the new method: it finds its arguments in args and the mocked object
    // in self, and gives its result by setting ret. The signatures are D-Bus type strings.
    call(path, mockInterface, QStringLiteral("AddMethod"), {interface, method, inSignature, outSignature, code});
}

QString MockNetworkManager::AddConnection(const QString &id, const QString &type, const TMockSettings &settings)
{
    TMockSettings all = settings;
    // Put in last, so id and type win over values of the same name in the given settings.
    all[QStringLiteral("connection")].insert({{QStringLiteral("id"), id}, {QStringLiteral("type"), type}});
    QDBusMessage message =
        QDBusMessage::createMethodCall(mockService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                       QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                       QStringLiteral("AddConnection"));
    message.setArguments({QVariant::fromValue(all)});
    const QDBusMessage reply = TestSystemBus().call(message, QDBus::Block, 30000);
    // Without a path there is no object whose methods could be replaced. The test is marked as
    // failed and the caller gets an empty path.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ADD_FAILURE() << "AddConnection: " << qPrintable(reply.errorMessage());
        return QString();
    }
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    // Replaced for each entry, as each is an object of its own. Together the two methods split
    // what the entry holds: GetSettings leaves the password out, GetSecrets gives nothing else.
    replaceMethod(path, mockConnectionInterface, QStringLiteral("GetSettings"), QString(), QStringLiteral("a{sa{sv}}"),
                  settingsWithoutSecrets);
    replaceMethod(path, mockConnectionInterface, QStringLiteral("GetSecrets"), QStringLiteral("s"),
                  QStringLiteral("a{sa{sv}}"), secretsOfSetting);
    return path;
}

TMockSettings MockNetworkManager::StoredSettings(const QString &path) const
{
    TMockSettings stored;
    QDBusMessage message =
        QDBusMessage::createMethodCall(mockService, path, mockConnectionInterface, QStringLiteral("GetSettings"));
    const QDBusMessage reply = TestSystemBus().call(message, QDBus::Block, 30000);
    if (!reply.arguments().isEmpty())
        stored = qdbus_cast<TMockSettings>(reply.arguments().constFirst());
    // GetSettings holds no secrets, so they are asked for setting by setting and merged in:
    // {username: bob} becomes {username: bob, password: pin}. Only the inner maps change, so the
    // iterator over the outer one stays valid.
    for (auto setting = stored.begin(); setting != stored.end(); ++setting) {
        message = QDBusMessage::createMethodCall(mockService, path, mockConnectionInterface, QStringLiteral("GetSecrets"));
        message.setArguments({setting.key()});
        const QDBusMessage secrets = TestSystemBus().call(message, QDBus::Block, 30000);
        if (!secrets.arguments().isEmpty())
            setting->insert(qdbus_cast<TMockSettings>(secrets.arguments().constFirst()).value(setting.key()));
    }
    return stored;
}

void MockNetworkManager::ActivationsWait()
{
    // Takes three object paths, of which the first is the entry, and returns the path of the
    // active connection. The replacement lasts until the mock is restarted.
    replaceMethod(mockManagerPath, mockService, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                  QStringLiteral("o"), waitingActivation);
}

void MockNetworkManager::ActivationsRefused(const QString &errorName, const QString &message)
{
    // Both texts land between single quotes in Python code, so neither may contain a single quote
    // or a backslash meant literally.
    replaceMethod(mockManagerPath, mockService, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                  QStringLiteral("o"),
                  QStringLiteral("raise dbus.exceptions.DBusException('%1', name='%2')").arg(message, errorName));
}

void MockNetworkManager::MoveActive(const QString &activePath, uint state, uint reason)
{
    // The property changes before the signal goes out, so a listener that reads the state on the
    // signal finds the new one. The reason travels only in the signal.
    call(activePath, mockInterface, QStringLiteral("UpdateProperties"),
         {mockActiveInterface, QVariantMap{{QStringLiteral("State"), state}}});
    // EmitSignal takes its arguments as an array of variants, hence the QDBusVariant around each
    // number; "uu" tells the mock to send them as two unsigned integers.
    call(activePath, mockInterface, QStringLiteral("EmitSignal"),
         {mockActiveInterface, QStringLiteral("StateChanged"), QStringLiteral("uu"),
          QVariantList{QVariant::fromValue(QDBusVariant(state)), QVariant::fromValue(QDBusVariant(reason))}});
}

QStringList MockNetworkManager::ActiveConnections() const
{
    QDBusMessage message = QDBusMessage::createMethodCall(mockService, mockManagerPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({mockService, QStringLiteral("ActiveConnections")});
    const QDBusMessage reply = TestSystemBus().call(message, QDBus::Block, 30000);
    QStringList paths;
    // An answer without arguments gives the same empty list as a manager with no active
    // connection.
    if (reply.arguments().isEmpty())
        return paths;
    // Properties.Get wraps its value in a variant, which has to be taken off before the list of
    // object paths can be read.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}
