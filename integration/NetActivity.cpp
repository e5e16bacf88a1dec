#include "integration/NetActivity.h"

namespace {

// The entry of list that name and port match: name itself for an occurrence without a port, else
// name:port when the list holds it; empty when none does.
QString matchingEntry(const QString &list, const QString &name, quint16 port)
{
    const QString withPort = name + u':' + QString::number(port);
    for (qsizetype at = list.indexOf(name); at >= 0; at = list.indexOf(name, at + 1)) {
        if (list.at(at + name.size()) != u':')
            return name;
        if (list.contains(withPort))
            return withPort;
    }
    return {};
}

} // namespace

TNetworkActivity::TNetworkActivity(TTcpConnections connections)
    : Available(connections.Available()), Connections(std::move(connections))
{
}

bool TNetworkActivity::FindActiveProgram(const QString &programs, QString &match) const
{
    match.clear();
    if (!Available || programs.isEmpty())
        return false;
    const QString list = programs.trimmed().toLower() + u' ';
    bool found = false;
    for (const TTcpConnection &connection : Connections.Read()) {
        const QString name = connection.Program.trimmed().toLower();
        if (!connection.Active || name.isEmpty())
            continue;
        const QString entry = matchingEntry(list, name, connection.RemotePort);
        if (!entry.isEmpty()) {
            found = true;
            match = entry;
        }
    }
    return found;
}
