#include "MeteredWebServer.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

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

// The slope of the line that fits points best, in the squares of their vertical distances.
double leastSquaresSlope(const std::vector<std::pair<double, double>> &points)
{
    double meanX = 0;
    double meanY = 0;
    for (const auto &[x, y] : points) {
        meanX += x;
        meanY += y;
    }
    meanX /= double(points.size());
    meanY /= double(points.size());
    double covariance = 0;
    double variance = 0;
    for (const auto &[x, y] : points) {
        covariance += (x - meanX) * (y - meanY);
        variance += (x - meanX) * (x - meanX);
    }
    return variance > 0 ? covariance / variance : 0;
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

// On loopback a segment holds some 64 KiB, and the client's kernel opens its receive window again only once
// a segment's worth is free: a limited client's reads let the server send in lumps of that size, a few
// a second. A count between two moments is off by up to a lump (8 % of five seconds at 150 KB/s),
// however the moments are chosen; the slope of the least-squares line through the count, sampled every
// millisecond, follows the lumps' steady pace instead.
double MeteredWebServer::measureRate(int ms) const
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, double>> samples; // seconds since the start, bytes sent since the start
    samples.reserve(size_t(ms) + 1);
    const qint64 startCount = sent.load();
    for (qint64 at = 0; at < qint64(ms) * 1000000; at = clock.nsecsElapsed()) {
        samples.emplace_back(double(at) * 1e-9, double(sent.load() - startCount));
        QThread::usleep(1000);
    }
    return leastSquaresSlope(samples);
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
