#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

// A network manager of the test's own on the private system bus (python3-dbusmock's template) with one
// wired device, so that deactivations take effect. It keeps secrets as the real one does: out of the
// settings, handed out only when asked for. Out of the box an activation succeeds at once.
class MockNetworkManager
{
public:
    MockNetworkManager();
    ~MockNetworkManager();
    MockNetworkManager(const MockNetworkManager &) = delete;
    MockNetworkManager &operator=(const MockNetworkManager &) = delete;

    bool Running() const { return running; }
    // The manager stops, leaving the bus, and starts again without connections.
    void Restart();
    // The manager stops, leaving the bus.
    void Stop() { stop(); }
    // Adds a connection with settings (beside its id and type); returns its path.
    QString AddConnection(const QString &id, const QString &type, const QMap<QString, QVariantMap> &settings = {});
    // The stored settings of a connection, secrets included.
    QMap<QString, QVariantMap> StoredSettings(const QString &path) const;
    // From now on an activation stays activating until the test moves it on.
    void ActivationsWait();
    // From now on an activation is refused with the error.
    void ActivationsRefused(const QString &errorName, const QString &message);
    // An active connection reaches state, with the reason, as the manager tells it.
    void MoveActive(const QString &activePath, uint state, uint reason);
    QStringList ActiveConnections() const;

    static constexpr uint Activated = 2;
    static constexpr uint Deactivated = 4;

private:
    void start();
    void stop();
    void call(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments) const;
    void replaceMethod(const QString &path, const QString &interface, const QString &method, const QString &inSignature,
                       const QString &outSignature, const QString &code) const;

    QProcess mock;
    bool running = false;
};

// The system bus of the test executable, a private one: the global environment starts it before any test
// and names it the system bus.
QDBusConnection TestSystemBus();
