#pragma once

#include <QList>
#include <QString>

// One TCP connection of the machine, as the kernel lists it.
struct TTcpConnection
{
    bool Active = false; // being opened or established
    quint16 RemotePort = 0;
    QString Program; // base name of the owning program; empty when it cannot be told
};

// The machine's TCP connections (IPv4 and IPv6) with the programs that own them, read from the proc file
// system under root ("/" on a real system; tests hand in a tree of their own).
class TTcpConnections
{
public:
    explicit TTcpConnections(QString root = QStringLiteral("/"));

    bool Available() const;
    // Owners are looked up for active connections only; only the user's own processes can be looked into.
    QList<TTcpConnection> Read() const;

private:
    QString Root;

    QString procPath(const QString &path) const;
    QString programOfPid(const QString &pid) const;
    void nameOwners(QList<TTcpConnection> &connections, const QList<quint64> &inodes) const;
};
