/*
 * Matches rows of the kernel's tcp tables to the processes that hold their sockets. Read fills two
 * parallel lists, the connections and their socket inodes, and nameOwners then walks the process
 * folders, resolves their fd links and writes a program name into the connection with the same
 * inode. The inode is the only link between the two sides. Nothing is kept between calls but Root,
 * which ends with a slash once constructed.
 */
#include "platform/TcpConnections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <unistd.h>

namespace {

// The kernel's states SYN_SENT, SYN_RECV and ESTABLISHED.
bool isActiveState(int state)
{
    return state == 0x01 || state == 0x02 || state == 0x03;
}

QString readLink(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    char target[4096];
    // readlink adds no terminating zero, so the text is cut by the returned length; a failure
    // gives -1 and ends as an empty string.
    const ssize_t length = readlink(encoded.constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

// "socket:[12345]" has 14 characters and a prefix of 8, so the 5 in between are read as 12345. Any
// other target gives 0, which stands for no socket.
quint64 socketInode(const QString &linkTarget)
{
    static const QString prefix = QStringLiteral("socket:[");
    if (!linkTarget.startsWith(prefix) || !linkTarget.endsWith(u']'))
        return 0;
    return linkTarget.mid(prefix.size(), linkTarget.size() - prefix.size() - 1).toULongLong();
}

// One row of a tcp table: "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...".
bool parseRow(const QByteArray &line, TTcpConnection &connection, quint64 &inode)
{
    // The columns are padded with blanks; folding them keeps the field indexes fixed.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 10)
        return false;
    const QList<QByteArray> remote = fields[2].split(':');
    bool ok = false;
    const int state = fields[3].toInt(&ok, 16);
    if (remote.size() != 2 || !ok)
        return false;
    const bool remoteIsZero = remote[0].count('0') == remote[0].size();
    connection.Active = isActiveState(state);
    // The port is in hexadecimal: "01BB" gives 443.
    connection.RemotePort = remoteIsZero ? 0 : quint16(remote[1].toUInt(nullptr, 16));
    inode = fields[9].toULongLong();
    return true;
}

} // namespace

TTcpConnections::TTcpConnections(QString root) : Root(std::move(root))
{
    if (!Root.endsWith(u'/'))
        Root += u'/';
}

QString TTcpConnections::procPath(const QString &path) const
{
    return Root + QStringLiteral("proc/") + path;
}

bool TTcpConnections::Available() const
{
    // Only the IPv4 table is probed, by opening it; Read itself passes over a table that cannot be
    // opened.
    QFile table(procPath(QStringLiteral("net/tcp")));
    return table.open(QIODevice::ReadOnly);
}

QList<TTcpConnection> TTcpConnections::Read() const
{
    QList<TTcpConnection> connections;
    QList<quint64> inodes;
    for (const QString &name : {QStringLiteral("net/tcp"), QStringLiteral("net/tcp6")}) {
        QFile table(procPath(name));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        table.readLine(); // the header
        while (!table.atEnd()) {
            TTcpConnection connection;
            quint64 inode = 0;
            if (!parseRow(table.readLine(), connection, inode))
                continue;
            connections.append(connection);
            // An inactive row gets 0 rather than no entry, so that both lists keep the same
            // indexes.
            inodes.append(connection.Active ? inode : 0);
        }
    }
    nameOwners(connections, inodes);
    return connections;
}

// The executable's base name; a program replaced since it started still goes by its name.
QString TTcpConnections::programOfPid(const QString &pid) const
{
    QString executable = readLink(procPath(pid + QStringLiteral("/exe")));
    executable.remove(QStringLiteral(" (deleted)"));
    if (!executable.isEmpty())
        return QFileInfo(executable).fileName();
    // Reached when the exe link cannot be read; comm ends with a line break, hence the trimming.
    QFile comm(procPath(pid + QStringLiteral("/comm")));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

void TTcpConnections::nameOwners(QList<TTcpConnection> &connections, const QList<quint64> &inodes) const
{
    // Maps an inode still without an owner to its index in connections.
    QHash<quint64, qsizetype> unnamed;
    for (qsizetype i = 0; i < inodes.size(); ++i) {
        if (inodes[i] != 0)
            unnamed.insert(inodes[i], i);
    }
    const QStringList pids = QDir(procPath({})).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // Stops as soon as nothing is left to name, so without active connections no process is
        // looked into.
        if (unnamed.isEmpty())
            return;
        bool isPid = false;
        pid.toUInt(&isPid);
        if (!isPid)
            continue;
        const QString fdFolder = procPath(pid + QStringLiteral("/fd/"));
        QString program;
        // Sockets are no regular files: without System their links would not be listed.
        for (const QString &fd : QDir(fdFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            // Links to anything but a socket give 0, which is never a key here.
            const auto found = unnamed.constFind(socketInode(readLink(fdFolder + fd)));
            if (found == unnamed.cend())
                continue;
            // Looked up at the first match, so processes without a wanted socket cost no further
            // reads.
            if (program.isEmpty())
                program = programOfPid(pid);
            connections[found.value()].Program = program;
            // When several processes share a socket, the first one listed gives the name.
            unnamed.erase(found);
        }
    }
}
