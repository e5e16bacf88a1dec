#pragma once

#include <memory>

#include <QByteArray>
#include <QtGlobal>

// The answer code of an echo that got no answer in time.
inline constexpr qint32 ICMPTimedOut = 11010;

// The system calls one ICMP echo needs; tests stand in for them.
class IICMPSocket
{
public:
    virtual ~IICMPSocket() = default;
    // Opens a datagram ICMP socket where the system lets the process, else a raw one; false for neither.
    virtual bool Open() = 0;
    // Whether received packets start with their IP header (a raw socket).
    virtual bool Raw() const = 0;
    // Sends packet to the IPv4 address; 0, or the system's error code.
    virtual int Send(quint32 ipv4, const QByteArray &packet) = 0;
    // Waits up to waitMs for a packet; false when none came.
    virtual bool Receive(int waitMs, QByteArray &packet, quint32 &fromIPv4) = 0;
};

std::unique_ptr<IICMPSocket> MakeSystemICMPSocket();

// Sends one echo request with 32 data bytes and waits up to timeoutMs for its reply. 0 with the round
// trip in ms, or an error code: the system's for a failed send, ICMPTimedOut for no answer in time.
qint32 SendICMPEcho(IICMPSocket &socket, quint32 ipv4, int timeoutMs, qint32 &roundTripMs);
