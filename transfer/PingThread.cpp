/*
 * Sends one ICMP echo from a thread of its own and passes the outcome to a callback. Start
 * connects the signals before the thread begins; run then opens the socket, resolves the host,
 * sends the echo and emits a single signal, whichever step it ends at. As the signals are emitted
 * on the worker thread, Qt queues them to the thread of the owner, or of the application object
 * when there is no owner.
 */
#include "transfer/PingThread.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>

#include "foundation/AppContext.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int EchoTimeoutMs = 7000;

void reportNoICMPSocket()
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = AppContext().ApplicationTitle;
    box.Text = QStringLiteral("Error getting ICMP function address");
    window->ShowMessageBox(box);
}

// The host's IPv4 address, or the look-up's error code.
std::optional<quint32> resolveIPv4(const QString &host, int &errorCode)
{
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &found : info.addresses()) {
        if (found.protocol() == QAbstractSocket::IPv4Protocol)
            return found.toIPv4Address();
    }
    // A host with nothing but IPv6 addresses resolves without an error, so HostNotFound stands in
    // and the callback gets "DNS Error: 1".
    errorCode = info.error() == QHostInfo::NoError ? int(QHostInfo::HostNotFound) : int(info.error());
    return std::nullopt;
}

} // namespace

TThreadedPing::TThreadedPing(const QString &host, std::unique_ptr<IICMPSocket> socket)
    : host(host), socket(std::move(socket))
{
}

void TThreadedPing::Start(QObject *owner, TCallback callback, const QString &host,
                          std::unique_ptr<IICMPSocket> socket)
{
    auto *thread = new TThreadedPing(host, std::move(socket));
    QPointer<QObject> guard(owner);
    QObject *context = owner ? owner : QCoreApplication::instance();
    connect(thread, &TThreadedPing::answered, context,
            [guard, hasOwner = owner != nullptr, callback, host](const QString &error, qint32 roundTripMs) {
                // A null guard can mean that no owner was given, which still gets its callback, or
                // that the owner is gone, which does not; hasOwner tells the two apart.
                if (!callback || (hasOwner && !guard))
                    return;
                // Qt does not support exceptions passing through its event loop, so one thrown by
                // the callback ends here.
                try {
                    callback(guard.data(), host, error, roundTripMs);
                } catch (...) {
                }
            });
    connect(thread, &TThreadedPing::noICMPSocket, QCoreApplication::instance(), &reportNoICMPSocket);
    // The thread object belongs to the thread that called Start, so its deletion runs there, once
    // run has returned.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TThreadedPing::run()
{
    if (!socket->Open()) {
        emit noICMPSocket();
        return;
    }
    int lookupError = 0;
    const std::optional<quint32> address = resolveIPv4(host, lookupError);
    if (!address) {
        emit answered(QStringLiteral("DNS Error: ") + QString::number(lookupError), 0);
        return;
    }
    qint32 roundTripMs = 0;
    const qint32 code = SendICMPEcho(*socket, *address, EchoTimeoutMs, roundTripMs);
    emit answered(code == 0 ? QString() : QStringLiteral("ICMP Error: ") + QString::number(code),
                  roundTripMs);
}
