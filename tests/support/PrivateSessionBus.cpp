/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it as a child process
 * and takes the address from the first line it prints. Connect opens named connections to that
 * address, and the destructor closes them before it stops the daemon.
 */
#include "PrivateSessionBus.h"

#include <QFile>

#include "EndsWithTheTest.h"

PrivateSessionBus::PrivateSessionBus()
{
    // The session bus's policy without its service folders.
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    // Returning here leaves Address empty and the daemon unstarted.
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                     .arg(folder.path())
                     .toUtf8());
    config.close();
    daemon.setStandardErrorFile(QProcess::nullDevice());
    endWithTheTest(daemon);
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                 QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                 QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(30000)) {
    }
    Address = QString::fromUtf8(daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Qt keeps named connections for the whole process, so they stay open until they are
    // disconnected by name.
    for (const QString &name : connectionNames)
        QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    // terminate only asks; a daemon still running after 30 seconds is killed.
    if (!daemon.waitForFinished(30000))
        daemon.kill();
}

QDBusConnection PrivateSessionBus::Connect(const QString &name)
{
    connectionNames.append(name);
    return QDBusConnection::connectToBus(Address, name);
}
