#pragma once

#include <QString>

#include "platform/TcpConnections.h"

// Tells whether one of the listed programs opens or holds a TCP connection now: the smart speed mode
// slows the downloads while it does.
class TNetworkActivity
{
public:
    explicit TNetworkActivity(TTcpConnections connections = TTcpConnections());

    // Whether the machine's connections can be read at all.
    const bool Available;

    // programs: names separated by blanks, each optionally followed by ":" and a remote port. An entry is
    // found anywhere in the list text, so "ie" matches inside "myie". match names the last matching
    // connection: the program's name, or name:port when the entry found carries a port.
    bool FindActiveProgram(const QString &programs, QString &match) const;

private:
    TTcpConnections Connections;
};
