#include "PeerServer.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "TestCertificates.h"

namespace {

const int startBoundMs = 10000;
const int startAttempts = 3; // a free port can be taken by someone else before the server binds it

struct KindTraits
{
    const char *program;
    const char *configName; // template in tests/peers/, empty for none
};

const KindTraits kindTraits[] = {
    {"nginx", "nginx.conf"},         {"apache2", "apache2.conf"}, {"squid", "squid.conf"},
    {"tinyproxy", "tinyproxy.conf"}, {"danted", "danted.conf"},   {"microsocks", ""},
};

const QFileDevice::Permissions openToAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Distinct ports that were free a moment ago: all are held open together while they are chosen.
std::map<PeerServer::PortRole, quint16> pickFreePorts(const QList<PeerServer::PortRole> &roles)
{
    std::map<PeerServer::PortRole, quint16> ports;
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (PeerServer::PortRole role : roles) {
        auto holder = std::make_unique<QTcpServer>();
        if (holder->listen(QHostAddress::LocalHost, 0))
            ports[role] = holder->serverPort();
        holders.push_back(std::move(holder));
    }
    return ports;
}

} // namespace

PeerServer::PeerServer(Kind kind, const PeerOptions &options) : kind(kind), options(options)
{
    if (!folder.isValid() || !prepareFiles()) {
        failureText =
            QStringLiteral("cannot prepare the server's folder ") + folder.path() + u'\n' + failureText;
        return;
    }
    for (int attempt = 0; attempt < startAttempts && !answering; ++attempt)
        answering = startOnce();
}

PeerServer::~PeerServer()
{
    stop();
}

::testing::AssertionResult PeerServer::started() const
{
    if (answering)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << kindTraits[kind].program << " did not start: " << failureText.toStdString();
}

quint16 PeerServer::port(PortRole role) const
{
    const auto found = ports.find(role);
    return found == ports.end() ? 0 : found->second;
}

void PeerServer::writeDocument(const QString &relativePath, const QByteArray &content) const
{
    const QString path = documentRoot() + relativePath;
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    writeFile(path, content);
}

QByteArray PeerServer::sampleBody()
{
    static const QByteArray body = [] {
        QByteArray bytes(100000, Qt::Uninitialized);
        quint32 state = 12345;
        for (char &byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 16);
        }
        return bytes;
    }();
    return body;
}

QByteArray PeerServer::accessLog() const
{
    return readFile(folder.path() + QStringLiteral("/access.log"));
}

bool PeerServer::prepareFiles()
{
    // Servers started as root run their workers as "nobody", which must read and write here.
    QFile::setPermissions(folder.path(), openToAll);
    QDir root(folder.path());
    if (!root.mkpath(QStringLiteral("www")) || !root.mkpath(QStringLiteral("temp")) ||
        !root.mkpath(QStringLiteral("cgi-bin")))
        return false;
    writeDocument(QStringLiteral("sample.bin"), sampleBody());
    writeDocument(QStringLiteral("hello.txt"), "Hello\n");
    if (kind == Apache) {
        const QString script = folder.path() + QStringLiteral("/cgi-bin/chunked.cgi");
        if (!QFile::copy(QStringLiteral(TARVELO_PEERS_DIR "/chunked.cgi"), script) ||
            !QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup))
            return false;
    }
    if (kind == Nginx && TestCertificates::instance().folder().isEmpty()) {
        failureText = TestCertificates::instance().failure();
        return false;
    }
    return true;
}

bool PeerServer::startOnce()
{
    const QList<PortRole> roles =
        kind == Nginx ? QList<PortRole>{Main, Tls, TlsExpired, TlsWrongHost, TlsSelfSigned, TlsHttp2}
                      : QList<PortRole>{Main};
    ports = pickFreePorts(roles);
    if (ports.size() != size_t(roles.size())) {
        failureText = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    const QString configName = QString::fromLatin1(kindTraits[kind].configName);
    if (!configName.isEmpty() && !writeFile(folder.path() + u'/' + configName, configuration())) {
        failureText = QStringLiteral("cannot write ") + configName;
        return false;
    }
    if (launch() && waitUntilAnswering())
        return true;
    failureText += u'\n' + logs();
    stop();
    return false;
}

QByteArray PeerServer::configuration() const
{
    QByteArray text =
        readFile(QStringLiteral(TARVELO_PEERS_DIR "/") + QLatin1String(kindTraits[kind].configName));
    const std::pair<const char *, QByteArray> fields[] = {
        {"@EXTRA@", options.extraConfig},
        {"@DIR@", folder.path().toUtf8()},
        {"@CERTS@", TestCertificates::instance().folder().toUtf8()},
        {"@MODULES@", "/usr/lib/apache2/modules"},
        {"@SOCKS_METHOD@", options.requireLogin ? "username" : "none"},
        {"@TLS_PORT@", QByteArray::number(port(Tls))},
        {"@TLS_EXPIRED_PORT@", QByteArray::number(port(TlsExpired))},
        {"@TLS_WRONG_HOST_PORT@", QByteArray::number(port(TlsWrongHost))},
        {"@TLS_SELF_SIGNED_PORT@", QByteArray::number(port(TlsSelfSigned))},
        {"@TLS_HTTP2_PORT@", QByteArray::number(port(TlsHttp2))},
        {"@PORT@", QByteArray::number(port(Main))},
    };
    for (const auto &[field, value] : fields)
        text.replace(field, value);
    return text;
}

bool PeerServer::launch()
{
    const QString dir = folder.path();
    const QString name = QString::fromLatin1(kindTraits[kind].program);
    const QString program = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    if (program.isEmpty()) {
        failureText = name + QStringLiteral(" is not installed (tools/test installs the test peers)");
        return false;
    }
    QStringList arguments;
    switch (kind) {
    case Nginx:
        arguments = {"-c", dir + "/nginx.conf", "-p", dir + "/", "-e", dir + "/nginx-error.log"};
        break;
    case Apache:
        arguments = {"-f", dir + "/apache2.conf", "-DFOREGROUND"};
        break;
    case Squid:
        arguments = {"-N", "-f", dir + "/squid.conf"};
        break;
    case Tinyproxy:
        arguments = {"-d", "-c", dir + "/tinyproxy.conf"};
        break;
    case Dante:
        arguments = {"-f", dir + "/danted.conf", "-p", dir + "/danted.pid", "-N", "1"};
        break;
    case Microsocks:
        arguments = {"-i", "127.0.0.1", "-p", QString::number(port())};
        if (options.requireLogin)
            arguments += {"-u", options.user, "-P", options.password};
        break;
    }
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir + "/output.log", QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    // A group of its own lets stop() reach the server's children too; the server dies with the tests.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.start(program, arguments);
    if (process.waitForStarted(startBoundMs)) {
        processGroup = process.processId();
        return true;
    }
    failureText = program + QStringLiteral(" could not be run: ") + process.errorString();
    return false;
}

bool PeerServer::waitUntilAnswering()
{
    QDeadlineTimer deadline(startBoundMs);
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning) {
            failureText =
                QStringLiteral("the server ended with exit code ") + QString::number(process.exitCode());
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port());
        if (probe.waitForConnected(250))
            return true;
        QThread::msleep(20);
    }
    failureText = QStringLiteral("the server did not answer on port ") + QString::number(port());
    return false;
}

void PeerServer::stop()
{
    if (processGroup <= 0)
        return;
    ::kill(pid_t(-processGroup), SIGTERM);
    process.waitForFinished(1500);
    ::kill(pid_t(-processGroup), SIGKILL); // children that outlive their parent
    process.waitForFinished(1500);
    processGroup = 0;
}

QString PeerServer::logs() const
{
    QString text;
    const QDir dir(folder.path());
    for (const QString &name : dir.entryList({"*.log"}, QDir::Files)) {
        const QByteArray content = readFile(dir.filePath(name));
        text += QStringLiteral("--- ") + name + u'\n' + QString::fromLocal8Bit(content.right(3000)) + u'\n';
    }
    return text;
}
