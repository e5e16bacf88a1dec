/*
 * Prepares a folder for a real server program, writes its configuration, starts it and waits until
 * it listens. The constructor runs prepareFiles() once and then startOnce() up to three times,
 * each time with newly picked ports. The configuration, the command line and squid's service name
 * are built from the ports map, so the ports must be chosen before them. Launched processes are
 * kept with their process groups, by which waitUntilAnswering() recognizes the server's sockets
 * and stop() ends its children. Steps that fail leave their reason in failureText, which started()
 * hands to the test.
 */
#include "PeerServer.h"

#include <csignal>
#include <optional>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include "ListeningSockets.h"
#include "TestCertificates.h"

namespace {

// Bounds two waits separately: for a program to be executed, and for all ports of one attempt to
// listen.
const int startBoundMs = 10000;
const int startAttempts = 3; // a free port can be taken by someone else before the server binds it

struct KindTraits
{
    const char *program;
    const char *configName; // template in tests/peers/, empty for none
};

// Indexed by PeerServer::Kind, so the rows must keep the enum's order: Proftpd is 8 and takes the
// ninth row. FtpProxy, the tenth, runs the same program with another configuration.
const KindTraits kindTraits[] = {
    {"nginx", "nginx.conf"},          {"apache2", "apache2.conf"},
    {"squid", "squid.conf"},          {"tinyproxy", "tinyproxy.conf"},
    {"danted", "danted.conf"},        {"microsocks", ""},
    {"vsftpd", "vsftpd.conf"},        {"pure-ftpd", ""},
    {"proftpd", "proftpd.conf"},      {"proftpd", "proftpd-proxy.conf"},
    {"python3", "scriptedftpd.json"},
};

// Where tools/packages.sh unpacks the FTP servers that apt cannot install beside proftpd.
const char unpackedPeers[] = "/opt/tarvelo-peers";

const QFileDevice::Permissions openToAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
    QFileDevice::ExeOther;

// A file that cannot be opened gives the same empty result as an empty one, so callers cannot tell
// a missing log from one without entries.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A write that takes fewer bytes than given counts as a failure. Missing parent folders are not
// created here; the caller has to make them first.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs a helper tool to its end; its output, or nothing and why in failure.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments, QString &failure)
{
    QProcess tool;
    // Error messages land in the same text as normal output, so failure can carry them.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // waitForFinished() also returns false when the program never started, so a missing tool takes
    // the failure path below, like one that runs for more than 30 seconds.
    if (tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return tool.readAll();
    failure = program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ") + tool.errorString() +
              u'\n' + QString::fromLocal8Bit(tool.readAll());
    return std::nullopt;
}

// Searches these folders instead of PATH, which often lacks the sbin folders for ordinary users.
// The system's folders come first, so an installed server wins over an unpacked one. The result is
// empty when none of them has the program.
QString findProgram(const QString &name)
{
    const QString unpacked = QString::fromLatin1(unpackedPeers);
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", unpacked + "/vsftpd/usr/sbin",
               unpacked + "/pure-ftpd/usr/sbin", unpacked + "/pure-ftpd/usr/bin"});
}

// Gives the value of the "@CERT@" field in configuration(). Roles without a faulty certificate of
// their own, the plain port included, fall through to the one for localhost.
const char *certificateOf(PeerServer::PortRole role)
{
    switch (role) {
    case PeerServer::TlsExpired:
        return "expired.crt";
    case PeerServer::TlsWrongHost:
        return "wronghost.crt";
    case PeerServer::TlsSelfSigned:
        return "selfsigned.crt";
    default:
        return "localhost.crt";
    }
}

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Mode 0755: others may read, enter folders and run files, but not write.
const QFileDevice::Permissions othersRead = ownerOnly | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;

// Distinct ports that were free a moment ago: all are held open together while they are chosen.
std::map<PeerServer::PortRole, quint16> pickFreePorts(const QList<PeerServer::PortRole> &roles)
{
    std::map<PeerServer::PortRole, quint16> ports;
    // Keeps every socket bound until the function returns. Closing one earlier would let the
    // system give the same number to a later role.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (PeerServer::PortRole role : roles) {
        auto holder = std::make_unique<QTcpServer>();
        // A role whose bind failed gets no entry; startOnce() notices it by the smaller count.
        if (holder->listen(QHostAddress::LocalHost, 0))
            ports[role] = holder->serverPort();
        holders.push_back(std::move(holder));
    }
    return ports;
}

// The inodes of the sockets that listen on port.
QSet<QByteArray> listeningSockets(quint16 port)
{
    // A set, because several sockets can listen on one port number, for example on different
    // addresses.
    QSet<QByteArray> inodes;
    for (const ListeningSocket &socket : ListeningSockets())
        if (socket.port == port)
            inodes.insert(socket.inode);
    return inodes;
}

// The process group of a process, from its stat line: the fifth field, counted after the name's ")".
qint64 processGroupOf(const QString &pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    // The name may itself hold spaces and brackets, so the split starts two characters after the
    // last ")". From "12 (a b) S 1 12 0" the list is S, 1, 12, 0, and index 2 is the group.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // A process that ended meanwhile leaves empty text, which splits into a single field and so
    // gives 0.
    return fields.size() > 2 ? fields[2].toLongLong() : 0;
}

// Whether a process of one of the groups holds one of the sockets.
bool heldByGroups(const QSet<QByteArray> &inodes, const QSet<qint64> &groups)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Names such as "self" convert to 0 and are skipped. The group is tested before the
        // sockets, so open files are looked up only for processes of these groups.
        if (pid.toLongLong() > 0 && groups.contains(processGroupOf(pid)) &&
            SocketInodesOf(pid.toLongLong()).intersects(inodes))
            return true;
    }
    return false;
}

} // namespace

// Failure does not throw: answering stays false and started() tells the test why. A failed
// preparation is final, while a failed start is tried again with other ports.
PeerServer::PeerServer(Kind kind, const PeerOptions &options) : kind(kind), options(options)
{
    if (!folder.isValid() || !prepareFiles()) {
        // The step that failed may have set failureText already, so its text is kept behind the
        // folder's path.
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

// Gives 0 for a role this kind does not open. configuration() relies on that: it asks for the port
// of every TLS field, whichever kind it writes for.
quint16 PeerServer::port(PortRole role) const
{
    const auto found = ports.find(role);
    return found == ports.end() ? 0 : found->second;
}

void PeerServer::writeDocument(const QString &relativePath, const QByteArray &content) const
{
    const QString path = documentRoot() + relativePath;
    // relativePath may name folders: "a/b.txt" creates www/a first. documentRoot() ends in "/", so
    // there is a slash to cut at even for a bare file name.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    writeFile(path, content);
}

QByteArray PeerServer::sampleBody()
{
    // Built once, on the first call, from a fixed seed, so the served file and the bytes a test
    // compares with are the same in every run.
    static const QByteArray body = [] {
        QByteArray bytes(100000, Qt::Uninitialized);
        quint32 state = 12345;
        for (char &byte : bytes) {
            state = state * 1103515245u + 12345u;
            // The low bits of such a generator repeat quickly, the lowest eight after 256 steps at
            // the latest, so the byte is taken from bits 16 to 23. The first state is 3554416254,
            // which is 54236 after the shift, and gives the byte 0xDC.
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

QByteArray PeerServer::logFile(const QString &name) const
{
    return readFile(folder.path() + u'/' + name);
}

// Lays out what does not depend on ports. It runs once, and all attempts of startOnce() share
// these files; what contains a port number is written there instead.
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
        // The script needs execute permission for the account the server's workers run under, or
        // it could not be run as a program.
        if (!QFile::copy(QStringLiteral(TARVELO_PEERS_DIR "/chunked.cgi"), script) ||
            !QFile::setPermissions(script, othersRead))
            return false;
    }
    // vsftpd's empty folder and proftpd's own files must be out of others' reach.
    if (kind == Vsftpd &&
        (!root.mkpath(QStringLiteral("empty")) || !QFile::setPermissions(root.filePath("empty"), othersRead)))
        return false;
    // mkpath() creates every level of "etc/proxy", so etc exists for setPermissions() in either
    // case.
    if ((kind == Proftpd || kind == FtpProxy || kind == PureFtpd) &&
        (!root.mkpath(kind == FtpProxy ? QStringLiteral("etc/proxy") : QStringLiteral("etc")) ||
         !QFile::setPermissions(root.filePath("etc"), othersRead)))
        return false;
    const bool usesCertificates =
        kind == Nginx || kind == Vsftpd || kind == PureFtpd || kind == Proftpd || kind == ScriptedFtp;
    // An empty folder means that there are no certificates. Stopping here reports that reason
    // instead of a server's complaint about a missing file.
    if (usesCertificates && TestCertificates::instance().folder().isEmpty()) {
        failureText = TestCertificates::instance().failure();
        return false;
    }
    return (kind != PureFtpd && kind != Proftpd) || writeFtpLogins();
}

// The named login in the forms pure-ftpd's and proftpd's user files take, run as "nobody".
bool PeerServer::writeFtpLogins()
{
    // The hash is in the SHA-512 crypt form. trimmed() removes the line end openssl prints, which
    // would otherwise break the one-line record below in two. The value is empty when the tool
    // failed, and failureText then already says why.
    const QByteArray hash =
        runTool(QStringLiteral("openssl"),
                {"passwd", "-6", "-salt", "tarvelo", QString::fromLatin1(ftpPassword)}, failureText)
            .value_or(QByteArray())
            .trimmed();
    // The pointer leads to storage of the C library that a later lookup may overwrite, so it is
    // used within this method only and not freed.
    const passwd *nobody = ::getpwnam("nobody");
    if (hash.isEmpty() || !nobody) {
        failureText += QStringLiteral("\nno password hash or no account \"nobody\"");
        return false;
    }
    const QByteArray ids = QByteArray::number(nobody->pw_uid) + ':' + QByteArray::number(nobody->pw_gid);
    // Ends in "/", which the pure-ftpd record below builds on: adding "./" to ".../www/" gives
    // ".../www/./".
    const QByteArray home = documentRoot().toUtf8();
    const QString etc = folder.path() + QStringLiteral("/etc/");
    // proftpd reads the text record itself: name, hash, user id, group id, an empty comment, home
    // and shell. pure-ftpd reads a database instead, which pure-pw builds from the text file, so
    // that file must be written first.
    if (kind == Proftpd)
        return writeFile(etc + "proftpd.passwd",
                         ftpUser + (':' + hash + ':' + ids + "::" + home + ":/usr/sbin/nologin\n")) &&
               QFile::setPermissions(etc + "proftpd.passwd", ownerOnly) &&
               writeFile(etc + "proftpd.group", "nogroup:x:" + QByteArray::number(nobody->pw_gid) + ":\n");
    // "/./" roots the virtual user's session in its home.
    return writeFile(etc + "pureftpd.passwd",
                     ftpUser + (':' + hash + ':' + ids + "::" + home + "./::::::::::::\n")) &&
           runTool(findProgram("pure-pw"), {"mkdb", etc + "pureftpd.pdb", "-f", etc + "pureftpd.passwd"},
                   failureText)
               .has_value();
}

// The ports to pick and to wait for. For nginx the list is longer than processRoles(), because a
// single process opens all of them.
QList<PeerServer::PortRole> PeerServer::portRoles() const
{
    if (kind == Nginx)
        return {Main, Tls, TlsExpired, TlsWrongHost, TlsSelfSigned, TlsHttp2};
    if (kind == Vsftpd)
        return {Main, TlsImplicit, TlsExpired, TlsWrongHost, TlsSelfSigned};
    return {Main};
}

// vsftpd serves one configuration per process, so each of its ports has a process of its own.
QList<PeerServer::PortRole> PeerServer::processRoles() const
{
    return kind == Vsftpd ? portRoles() : QList<PortRole>{Main};
}

// Makes one attempt from new ports to a listening server. A failed launch or wait ends in stop(),
// so the next attempt begins with an empty process list.
bool PeerServer::startOnce()
{
    const QList<PortRole> roles = portRoles();
    // Must come before everything below: configuration(), arguments() and squidServiceName() read
    // these numbers.
    ports = pickFreePorts(roles);
    if (ports.size() != size_t(roles.size())) {
        failureText = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    bool launched = true;
    for (PortRole role : processRoles()) {
        const QString config = configPath(role);
        if (!config.isEmpty() && !writeFile(config, configuration(role))) {
            failureText = QStringLiteral("cannot write ") + config;
            launched = false;
        }
        // After the first failure no further process is started, though the loop still writes the
        // remaining configurations.
        launched = launched && launch(role);
    }
    if (launched && waitUntilAnswering())
        return true;
    // Adds the logs to the reason set by the step that failed, so the test's message shows the
    // server's own words too.
    failureText += u'\n' + logs();
    // Has to run before other ports are picked, because squid's shared memory is found by the port
    // of this attempt.
    stop();
    return false;
}

// Main keeps the plain name, which arguments() spells out for several servers. Other roles put
// their number in front, so that vsftpd's processes do not overwrite each other's file:
// TlsImplicit is 6 and gets "6-vsftpd.conf". Empty for a kind that takes no file.
QString PeerServer::configPath(PortRole role) const
{
    const QString name = QString::fromLatin1(kindTraits[kind].configName);
    if (name.isEmpty())
        return {};
    return folder.path() + u'/' + (role == Main ? name : QString::number(role) + u'-' + name);
}

QByteArray PeerServer::configuration(PortRole role) const
{
    // This kind has no template to fill: configName only names the JSON file that is written.
    if (kind == ScriptedFtp)
        return scriptedFtpConfiguration();
    QByteArray text =
        readFile(QStringLiteral(TARVELO_PEERS_DIR "/") + QLatin1String(kindTraits[kind].configName));
    const QByteArray basicAuth = "BasicAuth " + options.user.toUtf8() + ' ' + options.password.toUtf8();
    // The order counts: "@EXTRA@" is replaced first, so that fields within the extra lines, such
    // as "@DIR@", are filled in by the rows after it.
    const std::pair<const char *, QByteArray> fields[] = {
        {"@EXTRA@", options.extraConfig},
        {"@DIR@", folder.path().toUtf8()},
        {"@CERTS@", TestCertificates::instance().folder().toUtf8()},
        {"@CERT@", certificateOf(role)},
        {"@IMPLICIT@", role == TlsImplicit ? "YES" : "NO"},
        {"@MODULES@", "/usr/lib/apache2/modules"},
        {"@SOCKS_METHOD@", options.requireLogin ? "username" : "none"},
        {"@BASIC_AUTH@", options.requireLogin ? basicAuth : QByteArray()},
        {"@TLS_PORT@", QByteArray::number(port(Tls))},
        {"@TLS_EXPIRED_PORT@", QByteArray::number(port(TlsExpired))},
        {"@TLS_WRONG_HOST_PORT@", QByteArray::number(port(TlsWrongHost))},
        {"@TLS_SELF_SIGNED_PORT@", QByteArray::number(port(TlsSelfSigned))},
        {"@TLS_HTTP2_PORT@", QByteArray::number(port(TlsHttp2))},
        {"@PORT@", QByteArray::number(port(role))},
    };
    // A field that the template lacks changes nothing, so one table serves all the templates.
    for (const auto &[field, value] : fields)
        text.replace(field, value);
    return text;
}

// Turns the options into the JSON that the Python server is started with. Keys for faults and
// special listings are left out when their option is unset.
QByteArray PeerServer::scriptedFtpConfiguration() const
{
    const QString certificates = TestCertificates::instance().folder();
    QJsonArray greeting;
    for (const QByteArray &piece : options.ftpGreeting)
        greeting.append(QString::fromUtf8(piece));
    QJsonArray replies;
    for (const auto &[command, reply] : options.ftpReplies)
        replies.append(QJsonArray{QString::fromUtf8(command), QString::fromUtf8(reply)});
    QJsonObject script{
        {"port", port()},
        {"root", documentRoot()},
        {"user", ftpUser},
        {"password", ftpPassword},
        {"certfile", certificates + "/localhost.crt"},
        {"keyfile", certificates + "/leaf.key"},
        {"log", folder.path() + "/scriptedftpd.log"},
        {"greeting", greeting},
        {"replies", replies},
        {"pause_ms", 50},
    };
    const PeerOptions::DataFault &fault = options.ftpDataFault;
    // The kind alone switches the fault on; without it faultAfter and faultTimes are not passed
    // on, whatever they hold.
    if (!fault.kind.isEmpty())
        script["data_fault"] = QJsonObject{{"kind", QString::fromLatin1(fault.kind)},
                                           {"after", fault.faultAfter},
                                           {"times", fault.faultTimes}};
    // Listing bytes travel as hex, because a JSON string holds Unicode text and cannot carry
    // arbitrary bytes: 0xE9 0x0A becomes "e90a". When both kinds of listing are set, the endless
    // one wins.
    if (!options.ftpEndlessListing.isEmpty()) {
        script["listing"] = QJsonObject{{"endless", QString::fromLatin1(options.ftpEndlessListing.toHex())}};
    } else if (!options.ftpListing.isEmpty()) {
        QJsonArray pieces;
        for (const QByteArray &piece : options.ftpListing)
            pieces.append(QString::fromLatin1(piece.toHex()));
        script["listing"] = QJsonObject{{"pieces", pieces}, {"pause_ms", options.ftpListingPauseMs}};
    }
    if (!options.ftpDropListIn.isEmpty())
        script["drop_list_in"] = QString::fromUtf8(options.ftpDropListIn);
    // The folder decides, so an empty ftpCutListing is passed on as a listing cut before its first
    // byte.
    if (!options.ftpCutListIn.isEmpty())
        script["cut_list_in"] = QJsonObject{{"folder", QString::fromUtf8(options.ftpCutListIn)},
                                            {"bytes", QString::fromLatin1(options.ftpCutListing.toHex())}};
    // Only the folder is tested, because an empty reply has a meaning of its own and must reach
    // the script.
    if (!options.ftpListReplyIn.first.isEmpty())
        script["list_reply_in"] = QJsonObject{{"folder", QString::fromUtf8(options.ftpListReplyIn.first)},
                                              {"reply", QString::fromUtf8(options.ftpListReplyIn.second)}};
    if (options.ftpListEndAfterMs > 0)
        script["list_end_after_ms"] = options.ftpListEndAfterMs;
    return QJsonDocument(script).toJson();
}

// Options such as squid's -N, tinyproxy's -d and proftpd's -n keep the server in the foreground.
// One that turned into a daemon would usually leave its process group, and by that group
// heldByOurProcesses() and stop() find it.
QStringList PeerServer::arguments(PortRole role) const
{
    const QString dir = folder.path();
    const QString certificates = TestCertificates::instance().folder();
    switch (kind) {
    case Nginx:
        // With -e, errors from before the configuration is read go to this folder as well, rather
        // than to nginx's built-in path. The name ends in ".log", so logs() picks it up.
        return {"-c", dir + "/nginx.conf", "-p", dir + "/", "-e", dir + "/nginx-error.log"};
    case Apache:
        return {"-f", dir + "/apache2.conf", "-DFOREGROUND"};
    case Squid:
        // The service name names squid's shared memory: with the default one, every squid of the machine
        // would take over the others' segments.
        return {"-N", "-n", squidServiceName(), "-f", dir + "/squid.conf"};
    case Tinyproxy:
        return {"-d", "-c", dir + "/tinyproxy.conf"};
    case Dante:
        return {"-f", dir + "/danted.conf", "-p", dir + "/danted.pid", "-N", "1"};
    case Microsocks:
        // microsocks reads no configuration file, so the login has to go on the command line.
        if (options.requireLogin)
            return {"-i", "127.0.0.1",  "-p", QString::number(port()),
                    "-u", options.user, "-P", options.password};
        return {"-i", "127.0.0.1", "-p", QString::number(port())};
    case Vsftpd:
        // Each vsftpd process gets the file of its own role, which is where its port and
        // certificate differ.
        return {configPath(role)};
    case PureFtpd:
        // In the foreground, no anonymous logins, every session rooted in its home, TLS optional, the
        // process id in its own folder rather than the machine's one file.
        return QStringList{"-S",
                           "127.0.0.1," + QString::number(port()),
                           "-l",
                           "puredb:" + dir + "/etc/pureftpd.pdb",
                           "-E",
                           "-A",
                           "-H",
                           "-Y",
                           "1",
                           "-g",
                           dir + "/pure-ftpd.pid",
                           "-2",
                           certificates + "/localhost.crt," + certificates + "/leaf.key"} +
               QString::fromUtf8(options.extraConfig).split(u' ', Qt::SkipEmptyParts);
    case Proftpd:
    case FtpProxy:
        return {"-n", "-c", configPath(role)};
    case ScriptedFtp:
        return {TARVELO_PEERS_DIR "/scriptedftpd.py", configPath(role)};
    }
    return {};
}

// Starts the process of one role. It joins processes only once it runs; before that a failure
// destroys it here, and stop() has nothing to do for it.
bool PeerServer::launch(PortRole role)
{
    const QString name = QString::fromLatin1(kindTraits[kind].program);
    const QString program = findProgram(name);
    if (program.isEmpty()) {
        failureText = name + QStringLiteral(" is not installed (tools/test installs the test peers)");
        return false;
    }
    const QString dir = folder.path();
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(dir);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Appends, because vsftpd's processes and repeated attempts share this file, and truncating it
    // would lose what the earlier ones wrote.
    process->setStandardOutputFile(dir + "/output.log", QIODevice::Append);
    process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own lets stop() reach the server's children too; the server dies with the tests.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process->start(program, arguments(role));
    // Returns when the program has been executed, which says nothing yet about its port;
    // waitUntilAnswering() covers that part.
    if (!process->waitForStarted(startBoundMs)) {
        failureText = program + QStringLiteral(" could not be run: ") + process->errorString();
        return false;
    }
    // After setpgid(0, 0) the child's process id is its group's id too. It is read now because the
    // next line moves process away, and because QProcess gives 0 once the process has ended.
    const qint64 group = process->processId();
    processes.push_back({std::move(process), group});
    return true;
}

// A port that listens takes connections, so a listening socket answers as a probe's connection would,
// without handing one to another test's server that took the port before ours bound it.
bool PeerServer::waitUntilAnswering()
{
    // One deadline covers all ports together, not each port anew.
    QDeadlineTimer deadline(startBoundMs);
    QList<PortRole> waiting = portRoles();
    while (!deadline.hasExpired() && !waiting.isEmpty()) {
        if (anyProcessEnded())
            return false;
        const QSet<QByteArray> listening = listeningSockets(port(waiting.first()));
        if (listening.isEmpty()) {
            QThread::msleep(20);
            continue;
        }
        // A listener outside our groups means that the port was taken between pickFreePorts() and
        // the server's bind. Waiting longer would not help, so the attempt ends and startOnce() is
        // called again if attempts are left.
        if (!heldByOurProcesses(listening, port(waiting.first())))
            return false;
        waiting.removeFirst();
    }
    // Tested apart from the deadline, since the last port may be confirmed just as the time runs
    // out, and that is still a success.
    if (waiting.isEmpty())
        return true;
    failureText =
        QStringLiteral("the server did not listen on port ") + QString::number(port(waiting.first()));
    return false;
}

bool PeerServer::heldByOurProcesses(const QSet<QByteArray> &listening, quint16 listened)
{
    QSet<qint64> groups;
    // Groups are compared rather than process ids, because the listening socket may be held by a
    // child that the launched process forked.
    for (const Running &running : processes)
        groups.insert(running.group);
    if (heldByGroups(listening, groups))
        return true;
    failureText =
        QStringLiteral("port ") + QString::number(listened) + QStringLiteral(" is held by another process");
    return false;
}

bool PeerServer::anyProcessEnded()
{
    for (const Running &running : processes) {
        if (running.process->state() == QProcess::NotRunning) {
            failureText = QStringLiteral("the server ended with exit code ") +
                          QString::number(running.process->exitCode());
            return true;
        }
    }
    return false;
}

// Ends every server in two rounds: SIGTERM with up to 1.5 seconds to finish, then SIGKILL for what
// is left. With no processes it does nothing, so the destructor may call it again after a failed
// attempt.
void PeerServer::stop()
{
    // A negative id makes kill() address the whole group. The number remains valid for children
    // still in the group after its leader has ended.
    for (const Running &running : processes) {
        ::kill(pid_t(-running.group), SIGTERM);
        running.process->waitForFinished(1500);
        ::kill(pid_t(-running.group), SIGKILL); // children that outlive their parent
        running.process->waitForFinished(1500);
    }
    // Comes after the kills, since a running squid would still use its segments, and before the
    // list is cleared, since an empty list means that no squid was started.
    if (kind == Squid && !processes.empty())
        removeSquidSharedMemory();
    processes.clear();
}

// Used both for starting squid and for finding its segments, so it must give the same name each
// time; that holds as long as ports is unchanged. With Main on 40123 the name ends in 40123.
QString PeerServer::squidServiceName() const
{
    return QStringLiteral("tarvelo") + QString::number(port());
}

// Squid leaves its shared memory segments behind when it ends, however it ends.
void PeerServer::removeSquidSharedMemory() const
{
    const QDir shm(QStringLiteral("/dev/shm"));
    // The "-" closes the port number in the pattern: without it, port 4012 would also match the
    // segments of a squid on port 40123, which may belong to a test still running.
    for (const QString &name : shm.entryList({squidServiceName() + QStringLiteral("-*")}, QDir::Files))
        QFile::remove(shm.filePath(name));
}

// Collects the logs for failureText, among them output.log with what the processes printed. For a
// kind without an etc folder entryList() is empty, so that round adds nothing.
QString PeerServer::logs() const
{
    QString text;
    for (const QString &path : {folder.path(), folder.path() + QStringLiteral("/etc")}) {
        const QDir dir(path);
        for (const QString &name : dir.entryList({"*.log"}, QDir::Files)) {
            // Only the last 3000 bytes of each log are shown, where the reason for a failed start
            // usually stands.
            const QByteArray content = readFile(dir.filePath(name));
            text +=
                QStringLiteral("--- ") + name + u'\n' + QString::fromLocal8Bit(content.right(3000)) + u'\n';
        }
    }
    return text;
}
