#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of the test's own with a session bus's rules, so that no test reaches the user's
// session or its services. It starts no services on demand either: a name is there only when a test
// owns it.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon did not start.
    QString Address;
    // A connection of its own to the bus, under name.
    QDBusConnection Connect(const QString &name);

private:
    QTemporaryDir folder;
    QProcess daemon;
    QStringList connectionNames;
};
