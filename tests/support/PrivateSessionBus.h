#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own with a session bus's rules, so that no test reaches the user's
// session or its services.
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
    QProcess daemon;
    QStringList connectionNames;
};
