/*
 * Brings a socket's incoming bytes to their reader, or past it straight into the file. Plain
 * sockets are read at once on readyRead; encrypted ones queue a read in a per-thread batch that
 * runs on the next turn of the event loop. For plain sockets, moveSocketBytes asks the kernel how
 * much is waiting, lets the section's host move it, and adjusts Qt's read buffer to the result.
 */
#include "transfer/SocketReads.h"

#include <memory>
#include <utility>
#include <vector>

#include <sys/ioctl.h>

#include <QPointer>
#include <QSslSocket>

#include "transfer/DownloadSection.h"
#include "transfer/SpeedLimit.h"

namespace {

// The reads of encrypted sockets that wait for the next turn of the event loop, made by one posted call
// for all of them: every post wakes the event loop with a system call.
class TNextTurnReads
{
public:
    void Add(std::function<void()> read)
    {
        waiting.push_back(std::move(read));
        if (!std::exchange(posted, true))
            QMetaObject::invokeMethod(
                &context, [this] { readAll(); }, Qt::QueuedConnection);
    }

private:
    void readAll()
    {
        // The flag is cleared and the list swapped out before any read runs, so a read that adds
        // another starts a new batch instead of changing the list being walked.
        posted = false;
        for (const std::function<void()> &read : std::exchange(waiting, {}))
            read();
    }

    QObject context;
    std::vector<std::function<void()>> waiting;
    bool posted = false;
};

TNextTurnReads &nextTurnReads()
{
    // One batch per thread, since the queued call runs in the thread its context object belongs
    // to.
    thread_local TNextTurnReads reads;
    return reads;
}

} // namespace

void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read)
{
    // Shared by the connection and the queued read, because the connection may be gone before that
    // read runs.
    auto pending = std::make_shared<bool>(false);
    QObject::connect(&socket, &QIODevice::readyRead, &context,
                     [socket = QPointer<QSslSocket>(&socket), owner = QPointer<QObject>(&context), pending,
                      read = std::move(read)] {
                         if (!socket->isEncrypted()) {
                             read();
                             return;
                         }
                         // Four readyRead signals before the next turn thus lead to a single read.
                         if (std::exchange(*pending, true))
                             return;
                         nextTurnReads().Add([socket, owner, pending, read] {
                             *pending = false;
                             // Socket or owner may have been destroyed while the read was queued,
                             // or an earlier read may have emptied the socket.
                             if (owner && socket && socket->bytesAvailable() > 0)
                                 read();
                         });
                     });
}

namespace {

// One page: what Qt reads itself once a socket's bytes are moved.
constexpr qint64 MovedReadBound = 4096;

// FIONREAD counts only what the kernel holds. Bytes in Qt's own buffer come earlier in the stream,
// so the caller must take those first to keep the file in order.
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
    // A small buffer makes Qt leave the rest in the kernel. Only this bound is undone later, so a
    // size set by something else stays.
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
    // Zero still counts as movable; only a negative result returns the socket to large reads.
    boundReadsForMoves(socket, moved >= 0);
    return qMax<qint64>(moved, 0);
}
