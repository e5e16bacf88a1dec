#include "XvfbProgram.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

constexpr int serverStartBoundMs = 30000;
constexpr int pollIntervalMs = 100;

} // namespace

QString programPath()
{
    return QStringLiteral(TARVELO_TEST_TOOLS_DIR "/tarvelo");
}

XvfbProgram::XvfbProgram(const QStringList &arguments)
{
    if (!startServer())
        return;
    programProcess.setProcessEnvironment(environment());
    programProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    programProcess.start(programPath(), arguments);
    if (!programProcess.waitForStarted())
        displayName.clear();
}

XvfbProgram::~XvfbProgram()
{
    if (programProcess.state() != QProcess::NotRunning) {
        programProcess.kill();
        programProcess.waitForFinished();
    }
    // The command under xvfb-run waits for its input to end; xvfb-run then stops the server itself.
    server.closeWriteChannel();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished();
    }
}

bool XvfbProgram::startServer()
{
    server.start(QStringLiteral("xvfb-run"),
                 {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                  QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\"; exec cat >/dev/null")});
    if (!server.waitForStarted())
        return false;
    QDeadlineTimer deadline(serverStartBoundMs);
    while (server.peek(4096).count('\n') < 2) {
        if (deadline.hasExpired() || server.state() == QProcess::NotRunning)
            return false;
        server.waitForReadyRead(pollIntervalMs);
    }
    displayName = QString::fromUtf8(server.readLine()).trimmed();
    authorityFile = QString::fromUtf8(server.readLine()).trimmed();
    return !displayName.isEmpty();
}

QProcessEnvironment XvfbProgram::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("XAUTHORITY"), authorityFile);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QStringList XvfbProgram::waitForWindows(const QString &titlePattern, int boundMs) const
{
    QDeadlineTimer deadline(boundMs);
    do {
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      titlePattern});
        if (search.waitForFinished(10000) && search.exitCode() == 0) {
            const QString ids = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
            if (!ids.isEmpty())
                return ids.split(u'\n');
        }
        QThread::msleep(pollIntervalMs);
    } while (!deadline.hasExpired());
    return {};
}
