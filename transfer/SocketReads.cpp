#include "transfer/SocketReads.h"

#include <memory>
#include <utility>

#include <sys/ioctl.h>

#include <QPointer>
#include <QSslSocket>

#include "transfer/DownloadSection.h"
#include "transfer/SpeedLimit.h"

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

namespace {

// One page: what Qt reads itself once a socket's bytes are moved.
constexpr qint64 MovedReadBound = 4096;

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

// Once bytes cannot be moved, Qt reads in large pieces again.
void boundReadsForMoves(QSslSocket &socket, bool moved)
{
    if (moved && socket.readBufferSize() != MovedReadBound)
        socket.setReadBufferSize(MovedReadBound);
    else if (!moved && socket.readBufferSize() == MovedReadBound)
        socket.setReadBufferSize(TSpeedLimit::UnlimitedReadBound);
}

} // namespace

qint64 moveSocketBytes(QSslSocket &socket, ISectionHost &owner, qint32 part, bool rollback, bool force,
                       bool &complete)
{
    complete = false;
    const qint64 pending = movableSocketBytes(socket, owner.SpeedLimiter());
    if (pending <= 0)
        return 0;
    const qint64 moved =
        owner.MoveFromSocket(part, int(socket.socketDescriptor()), pending, rollback, force, complete);
    boundReadsForMoves(socket, moved >= 0);
    return qMax<qint64>(moved, 0);
}
