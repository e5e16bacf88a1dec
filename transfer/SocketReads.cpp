#include "transfer/SocketReads.h"

#include <memory>
#include <utility>

#include <sys/ioctl.h>

#include <QPointer>
#include <QSslSocket>

#include "transfer/SpeedLimit.h"

namespace {

// One page: what Qt reads itself once a socket's bytes are moved.
constexpr qint64 MovedReadBound = 4096;

} // namespace

void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read)
{
    auto pending = std::make_shared<bool>(false);
    QObject::connect(&socket, &QIODevice::readyRead, &context,
                     [socket = QPointer<QSslSocket>(&socket), &context, pending, read = std::move(read)] {
                         if (!socket->isEncrypted()) {
                             read();
                             return;
                         }
                         if (std::exchange(*pending, true))
                             return;
                         QMetaObject::invokeMethod(&context, [socket, pending, read] {
                             *pending = false;
                             if (socket && socket->bytesAvailable() > 0)
                                 read();
                         }, Qt::QueuedConnection);
                     });
}

qint64 movableSocketBytes(QSslSocket &socket, TSpeedLimit *limiter)
{
    if (socket.mode() != QSslSocket::UnencryptedMode || socket.state() != QAbstractSocket::ConnectedState ||
        (limiter && limiter->IsLimiting()))
        return 0;
    int pending = 0;
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0 || ioctl(int(descriptor), FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

void boundReadsForMoves(QSslSocket &socket, bool moved)
{
    if (moved && socket.readBufferSize() != MovedReadBound)
        socket.setReadBufferSize(MovedReadBound);
    else if (!moved && socket.readBufferSize() == MovedReadBound)
        socket.setReadBufferSize(TSpeedLimit::UnlimitedReadBound);
}
