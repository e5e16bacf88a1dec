#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

// A socket that listens for TCP connections, as the kernel's tables write it.
struct ListeningSocket
{
    QByteArray address; // in hex, as /proc/net/tcp and tcp6 write it
    quint16 port = 0;
    QByteArray inode;
};

QList<ListeningSocket> ListeningSockets();
// The inodes of the sockets that the process holds open.
QSet<QByteArray> SocketInodesOf(qint64 pid);
// The first TCP port the process listens on, or 0: how a server told to take any free port is found.
quint16 ListenedPortOf(qint64 pid);
