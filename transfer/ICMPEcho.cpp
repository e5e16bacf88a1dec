/*
 * Sends one IPv4 echo request and times the wait for its reply. SendICMPEcho builds the packet,
 * hands it to an IICMPSocket and reads whatever arrives until isOurReply accepts a packet or the
 * deadline passes. The socket must have been opened before, which also settles whether received
 * packets still carry their IP header. Addresses cross the socket interface in host byte order and
 * are swapped only inside the system socket.
 */
#include "transfer/ICMPEcho.h"

#include <cerrno>

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

constexpr int EchoDataBytes = 32;
constexpr int HeaderBytes = 8; // type, code, checksum, identifier, sequence

class TSystemICMPSocket final : public IICMPSocket
{
public:
    ~TSystemICMPSocket() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Open() override
    {
        // Datagram sockets need the process's group within net.ipv4.ping_group_range; raw ones need the
        // capability to open them.
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            // Remembers which of the two kinds was opened, since only raw packets need their IP
            // header stripped later.
            raw = fd >= 0;
        }
        return fd >= 0;
    }
    bool Raw() const override { return raw; }
    int Send(quint32 ipv4, const QByteArray &packet) override
    {
        const sockaddr_in to = address(ipv4);
        const ssize_t sent = ::sendto(fd, packet.constData(), size_t(packet.size()), 0,
                                      reinterpret_cast<const sockaddr *>(&to), sizeof to);
        return sent < 0 ? errno : 0;
    }
    bool Receive(int waitMs, QByteArray &packet, quint32 &fromIPv4) override
    {
        pollfd readable{fd, POLLIN, 0};
        // poll takes a negative wait as "no limit", so it is raised to 0, which only looks at what
        // is already queued. A time-out and a failed poll both give false.
        if (::poll(&readable, 1, qMax(waitMs, 0)) <= 0)
            return false;
        packet.resize(1500);
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(fd, packet.data(), size_t(packet.size()), 0,
                                        reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (size < 0)
            return false;
        packet.resize(size);
        fromIPv4 = qFromBigEndian(from.sin_addr.s_addr);
        return true;
    }

private:
    static sockaddr_in address(quint32 ipv4)
    {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_addr.s_addr = qToBigEndian(ipv4);
        return result;
    }

    int fd = -1;
    bool raw = false;
};

// One's complement sum of the big-endian 16-bit words, an odd last byte counting as a high byte.
// Carries are folded back in until none is left: FFFF + 0002 = 10001 becomes 0002, and the result
// is its complement, FFFD.
quint16 internetChecksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        sum += quint32(quint8(bytes[i])) << 8 | quint8(bytes[i + 1]);
    if (bytes.size() % 2)
        sum += quint32(quint8(bytes.back())) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

QByteArray echoRequest(quint16 identifier, quint16 sequence)
{
    QByteArray packet(HeaderBytes + EchoDataBytes, '\0');
    packet[0] = char(ICMP_ECHO);
    qToBigEndian(identifier, packet.data() + 4);
    qToBigEndian(sequence, packet.data() + 6);
    // The data runs from "a" to "w" and starts over: byte 22 is "w", byte 23 "a" again and the
    // last, byte 31, "i".
    for (int i = 0; i < EchoDataBytes; ++i)
        packet[HeaderBytes + i] = char('a' + i % 23);
    // This has to come last: the sum covers the whole packet while its own field is still zero.
    qToBigEndian(internetChecksum(packet), packet.data() + 2);
    return packet;
}

// Whether packet is the reply to our request. A datagram socket's kernel picks the identifier itself and
// hands over only its own replies; a raw socket sees every ICMP packet, our request on loopback included.
bool isOurReply(QByteArray packet, bool raw, const QByteArray &request)
{
    if (raw) {
        if (packet.isEmpty())
            return false;
        // The low four bits of the first byte give the IP header's length in 32-bit words: 0x45
        // means 5 * 4 = 20 bytes to drop.
        packet.remove(0, (quint8(packet[0]) & 0x0F) * 4);
    }
    if (packet.size() < HeaderBytes || quint8(packet[0]) != ICMP_ECHOREPLY)
        return false;
    const qsizetype identity = raw ? 4 : 6; // identifier and sequence, or the sequence alone
    return packet.mid(identity, 8 - identity) == request.mid(identity, 8 - identity);
}

} // namespace

std::unique_ptr<IICMPSocket> MakeSystemICMPSocket()
{
    return std::make_unique<TSystemICMPSocket>();
}

qint32 SendICMPEcho(IICMPSocket &socket, quint32 ipv4, int timeoutMs, qint32 &roundTripMs)
{
    const QByteArray request =
        echoRequest(quint16(::getpid()), quint16(QRandomGenerator::global()->bounded(1 << 16)));
    QElapsedTimer clock;
    clock.start();
    if (const int error = socket.Send(ipv4, request))
        return error;
    // The deadline starts after the send, while the clock started before it, so the round trip
    // includes the time spent sending.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray packet;
    quint32 from = 0;
    // Packets that are not ours don't restart the wait, as each turn gets only the time that
    // remains.
    while (socket.Receive(int(deadline.remainingTime()), packet, from)) {
        if (from == ipv4 && isOurReply(packet, socket.Raw(), request)) {
            roundTripMs = qint32(clock.elapsed());
            return 0;
        }
        // With no time left Receive can still return queued packets, so a steady stream of foreign
        // ones would otherwise keep the loop going.
        if (deadline.hasExpired())
            break;
    }
    return ICMPTimedOut;
}
