/*
 * Finds the port a process listens on by matching socket inodes: the kernel's TCP tables give the
 * inode of each listening socket, and the links in the process's descriptor folder show which
 * inodes it holds.
 */
#include "ListeningSockets.h"

#include <QDir>
#include <QFile>

QList<ListeningSocket> ListeningSockets()
{
    QList<ListeningSocket> sockets;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // State 0A is LISTEN; the local address is "address:port".
            if (fields.size() <= 9 || fields[3] != "0A")
                continue;
            const qsizetype colon = fields[1].indexOf(':');
            // The port is in hex: "0100007F:1F90" gives port 8080.
            sockets.append({fields[1].left(colon), quint16(fields[1].mid(colon + 1).toUInt(nullptr, 16)), fields[9]});
        }
    }
    return sockets;
}

QSet<QByteArray> SocketInodesOf(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        // Qt may return the link's target as an absolute path, so only the last part is kept:
        // "socket:[12345]" gives 12345.
        const QString target = fd.symLinkTarget().section(u'/', -1);
        if (target.startsWith(u"socket:["))
            inodes.insert(target.mid(8).chopped(1).toLatin1());
    }
    return inodes;
}

quint16 ListenedPortOf(qint64 pid)
{
    const QSet<QByteArray> held = SocketInodesOf(pid);
    for (const ListeningSocket &socket : ListeningSockets())
        if (held.contains(socket.inode))
            return socket.port;
    return 0;
}
