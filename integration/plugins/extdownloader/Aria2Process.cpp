#include "Aria2Process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include "OwnerOnlyFile.h"

namespace {

constexpr int PortAttempts = 3;
constexpr int StartupMs = 10000;
constexpr int ProbeMs = 1000;
constexpr int ShutdownMs = 5000;
constexpr int TerminateMs = 3000;
constexpr int SecretBytes = 32;

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QHostAddress::LocalHost), 0) ? probe.serverPort() : 0;
}

QString newSecret()
{
    QByteArray bytes(SecretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), SecretBytes / 4);
    return QString::fromLatin1(bytes.toHex());
}

QByteArray readUserConfig(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList arguments(const TAria2Setup &setup, quint16 port, const QString &configPath)
{
    const QString session = setup.DataDir + QStringLiteral("aria2cSession");
    QStringList list{QStringLiteral("--enable-rpc=true"),
                     QStringLiteral("--rpc-listen-all=false"),
                     QStringLiteral("--rpc-listen-port=%1").arg(port),
                     // A torrent travels base64-encoded in one call; aria2c drops calls over 2 MiB by default.
                     QStringLiteral("--rpc-max-request-size=64M"),
                     QStringLiteral("--conf-path=") + configPath,
                     QStringLiteral("--save-session=") + session,
                     // Saved now and then too, so that a killed aria2c loses little.
                     QStringLiteral("--save-session-interval=60"),
                     // Completed jobs too, so that a seeding job can seed again after a restart.
                     QStringLiteral("--force-save=true"),
                     // Else each torrent handed over lands as a copy named by its hash in the user's download
                     // folder; the plug-in keeps its own copies and adds those jobs again itself.
                     QStringLiteral("--rpc-save-upload-metadata=false"),
                     // The program's seeding limits decide when seeding ends.
                     QStringLiteral("--seed-ratio=0.0"),
                     QStringLiteral("--stop-with-process=%1").arg(QCoreApplication::applicationPid()),
                     QStringLiteral("--daemon=false"),
                     QStringLiteral("--console-log-level=warn"),
                     QStringLiteral("--summary-interval=0")};
    if (QFileInfo(session).isFile())
        list << QStringLiteral("--input-file=") + session;
    return list;
}

} // namespace

QByteArray UserOptionsWithoutRpc(const QByteArray &userConfig, QStringList &dropped)
{
    QByteArray kept;
    for (const QByteArray &line : userConfig.split('\n')) {
        const QByteArray option = line.trimmed();
        if (option.startsWith("rpc-")) {
            dropped << QString::fromUtf8(option.left(option.indexOf('=')).trimmed());
            continue;
        }
        kept += line + '\n';
    }
    return kept;
}

TAria2Process::TAria2Process(std::function<void(const QString &)> log) : log(std::move(log)) {}

TAria2Process::~TAria2Process()
{
    Stop();
}

bool TAria2Process::IsRunning()
{
    return process && process->state() != QProcess::NotRunning && !process->waitForFinished(0);
}

bool TAria2Process::EnsureRunning(const TAria2Setup &setup)
{
    if (IsRunning())
        return true;
    forget();
    if (setup.Program.isEmpty()) {
        log(QStringLiteral("aria2c was not found"));
        return false;
    }
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        // Another program may take the port between the probe and aria2c's start: then another is tried.
        if (startOnce(setup, freeLoopbackPort()))
            return true;
        forget();
    }
    log(QStringLiteral("aria2c could not be started: ") + setup.Program);
    return false;
}

bool TAria2Process::startOnce(const TAria2Setup &setup, quint16 port)
{
    endpoint = {port, newSecret()};
    if (port == 0 || !writeConfig(setup))
        return false;
    process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(setup.Program, arguments(setup, port, configPath), QIODevice::NotOpen);
    return process->waitForStarted(StartupMs) && waitUntilServing();
}

bool TAria2Process::writeConfig(const TAria2Setup &setup)
{
    QStringList dropped;
    const QByteArray user = UserOptionsWithoutRpc(readUserConfig(setup.DataDir + QStringLiteral("aria2c.conf")), dropped);
    for (const QString &name : std::as_const(dropped))
        log(QStringLiteral("The option \"%1\" of aria2c.conf is left out: the plug-in sets up the RPC interface itself")
                .arg(name));
    configPath = setup.PrivateDir + QStringLiteral("aria2c-%1.conf").arg(QCoreApplication::applicationPid());
    if (WriteOwnerOnlyFile(configPath, user + "\nrpc-secret=" + endpoint.Secret.toLatin1() + '\n'))
        return true;
    log(QStringLiteral("The configuration file of aria2c could not be written: ") + configPath);
    return false;
}

bool TAria2Process::waitUntilServing()
{
    const QDeadlineTimer deadline(StartupMs);
    while (!deadline.hasExpired()) {
        if (CallAria2(endpoint, QStringLiteral("aria2.getVersion"), {}, ProbeMs).Succeeded())
            return true;
        // Doubles as the pause between probes; an aria2c that could not bind its port ends here.
        if (process->waitForFinished(50) || process->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// aria2c takes a termination signal as it takes its shutdown call, saving its session and the jobs'
// control files, but without the three seconds that the call waits first. It sees the signal when its loop
// next wakes, within a second, or at once on the call that follows.
bool TAria2Process::Stop()
{
    if (IsRunning()) {
        process->terminate();
        CallAria2(endpoint, QStringLiteral("aria2.getVersion"), {}, ProbeMs);
        if (!process->waitForFinished(ShutdownMs)) {
            // A second signal makes it give up what it still waits for (trackers, peers).
            process->terminate();
            if (!process->waitForFinished(TerminateMs)) {
                process->kill();
                process->waitForFinished(TerminateMs);
            }
        }
    }
    const bool ended = !process || process->state() == QProcess::NotRunning;
    if (ended)
        forget();
    return ended;
}

void TAria2Process::forget()
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(TerminateMs);
    }
    process.reset();
    endpoint = {};
    if (!configPath.isEmpty())
        QFile::remove(configPath);
    configPath.clear();
}
