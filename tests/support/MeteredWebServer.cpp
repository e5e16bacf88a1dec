#include "MeteredWebServer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The kernel doubles it: some 64 KiB per connection run ahead of what the client took.
constexpr int meteredSendBufferBytes = 32 * 1024;
constexpr qint64 meteredPieceBytes = 16 * 1024;

// Writes all of bytes, counting them as they go; false once the client is gone.
bool sendAllBytes(int socket, const char *bytes, qint64 size, std::atomic<qint64> *counter)
{
    while (size > 0) {
        const ssize_t written = ::send(socket, bytes, size_t(size), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
        if (counter)
            *counter += written;
    }
    return true;
}

} // namespace

MeteredWebServer::MeteredWebServer(QByteArray servedBody) : body(std::move(servedBody))
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);
    if (socket < 0 || ::bind(socket, generic, sizeof address) != 0 || ::listen(socket, 16) != 0 ||
        ::getsockname(socket, generic, &length) != 0) {
        if (socket >= 0)
            ::close(socket);
        return;
    }
    listener = socket;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

MeteredWebServer::~MeteredWebServer()
{
    stopping = true;
    // A shut-down socket wakes the threads that wait on it. Only the acceptor adds connections: once it
    // ended, the lists stay as they are.
    if (listener >= 0)
        ::shutdown(listener, SHUT_RDWR);
    if (acceptor.joinable())
        acceptor.join();
    for (const int socket : sockets)
        ::shutdown(socket, SHUT_RDWR);
    for (std::thread &connection : connections)
        connection.join();
    for (const int socket : sockets)
        ::close(socket);
    if (listener >= 0)
        ::close(listener);
}

QString MeteredWebServer::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name);
}

// On loopback the segment size is some 64 KiB, so a limited client's reads let the server send in lumps
// of that size: counted over a window that starts and ends anywhere, the rate is off by a lump. The window
// runs from the start of one lump to the start of the first one after ms (or ends at twice ms).
double MeteredWebServer::measureRate(int ms) const
{
    QElapsedTimer clock;
    clock.start();
    qint64 count = sent.load();
    qint64 firstCount = count;
    qint64 firstNs = -1;
    qint64 lastCount = count;
    qint64 lastNs = 0;
    while (clock.elapsed() < 2 * qint64(ms)) {
        QThread::usleep(500);
        const qint64 now = sent.load();
        if (now == count)
            continue;
        const qint64 at = clock.nsecsElapsed();
        if (firstNs < 0) {
            firstCount = count;
            firstNs = at;
        } else if (at - firstNs >= qint64(ms) * 1000000) {
            lastCount = count;
            lastNs = at;
            break;
        }
        count = now;
    }
    if (lastNs == 0) // no lump began in time: the plain count over the whole wait
        return double(sent.load() - firstCount) * 1e9 / double(clock.nsecsElapsed() - qMax<qint64>(firstNs, 0));
    return double(lastCount - firstCount) * 1e9 / double(lastNs - firstNs);
}

void MeteredWebServer::acceptLoop()
{
    while (!stopping) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0 && errno == EINTR)
            continue;
        if (socket < 0)
            return;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &meteredSendBufferBytes, sizeof meteredSendBufferBytes);
        sockets.push_back(socket);
        connections.emplace_back([this, socket] { serve(socket); });
    }
}

void MeteredWebServer::serve(int socket)
{
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = received.left(end);
            received.remove(0, end + 4);
            if (!answer(socket, head))
                return;
            continue;
        }
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        received.append(buffer, got);
    }
}

// As a web server answers: 206 with the asked range, else 200 with the whole body.
bool MeteredWebServer::answer(int socket, const QByteArray &head)
{
    const QRegularExpression rangeLine(QStringLiteral("\\r\\nRange: *bytes=(\\d+)-(\\d*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const qint64 size = body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    const QRegularExpressionMatch range = rangeLine.match(QString::fromLatin1(head));
    const bool partial = range.hasMatch() && range.captured(1).toLongLong() < size;
    if (partial) {
        first = range.captured(1).toLongLong();
        if (!range.captured(2).isEmpty())
            last = std::clamp(range.captured(2).toLongLong(), first, last);
    }
    QByteArray reply = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    if (partial)
        reply += "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                 QByteArray::number(size) + "\r\n";
    reply += "Content-Length: " + QByteArray::number(last - first + 1) +
             "\r\nAccept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n\r\n";
    if (!sendAllBytes(socket, reply.constData(), reply.size(), nullptr))
        return false;
    if (head.startsWith("HEAD "))
        return true;
    ++requests;
    for (qint64 at = first; at <= last; at += meteredPieceBytes) {
        if (!sendAllBytes(socket, body.constData() + at, std::min(meteredPieceBytes, last + 1 - at), &sent))
            return false;
    }
    return true;
}
