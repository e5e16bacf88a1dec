#include "PrivateSessionBus.h"

#include <QDir>

PrivateSessionBus::PrivateSessionBus()
{
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath(), QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(30000)) {
    }
    Address = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : connectionNames)
        QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    if (!daemon.waitForFinished(30000))
        daemon.kill();
}

QDBusConnection PrivateSessionBus::Connect(const QString &name)
{
    connectionNames.append(name);
    return QDBusConnection::connectToBus(Address, name);
}
