#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QThread>

#include "transfer/ICMPEcho.h"

// Sends one ICMP echo to a host on a worker thread and reports the round trip to a callback on the
// owner's thread; the thread then frees itself. Where the system lets the process open no ICMP socket,
// the user is told so and no callback comes.
class TThreadedPing : public QThread
{
    Q_OBJECT
public:
    // error: empty on success, else "DNS Error: " or "ICMP Error: " and a code (11010: no answer in time).
    using TCallback =
        std::function<void(QObject *owner, const QString &host, const QString &error, qint32 roundTripMs)>;

    // host: a name or a dotted IPv4 address. A callback whose owner is gone is not made.
    static void Start(QObject *owner, TCallback callback, const QString &host,
                      std::unique_ptr<IICMPSocket> socket = MakeSystemICMPSocket());

signals:
    void answered(const QString &error, qint32 roundTripMs);
    void noICMPSocket();

protected:
    void run() override;

private:
    TThreadedPing(const QString &host, std::unique_ptr<IICMPSocket> socket);

    const QString host;
    const std::unique_ptr<IICMPSocket> socket;
};
