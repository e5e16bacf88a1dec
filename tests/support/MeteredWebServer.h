#pragma once

#include <atomic>
#include <list>
#include <thread>

#include <QByteArray>
#include <QString>

// A web server on a free port of 127.0.0.1 that serves one body at every path (ranges too, for the
// sections) and counts the bytes it hands to the kernel: the speed a client takes, measured at the
// server. It runs in threads of its own, so the counting goes on while the test waits, and its sockets
// keep small send buffers, so that what the count runs ahead of the client stays small.
class MeteredWebServer
{
public:
    explicit MeteredWebServer(QByteArray body);
    ~MeteredWebServer();
    MeteredWebServer(const MeteredWebServer &) = delete;
    MeteredWebServer &operator=(const MeteredWebServer &) = delete;

    bool listening() const { return listener >= 0; }
    QString url(const QString &name) const;
    // Body bytes sent since the server started, over every connection.
    qint64 sentBytes() const { return sent.load(); }
    // Requests for body bytes received so far.
    int requestCount() const { return requests.load(); }
    // The bytes per second sent over the next ms milliseconds, which the call waits.
    double measureRate(int ms) const;

private:
    void acceptLoop();
    void serve(int socket);
    bool answer(int socket, const QByteArray &head);

    const QByteArray body;
    int listener = -1;
    quint16 port = 0;
    std::atomic<qint64> sent{0};
    std::atomic<int> requests{0};
    std::atomic<bool> stopping{false};
    std::list<int> sockets;
    std::list<std::thread> connections;
    std::thread acceptor;
};
