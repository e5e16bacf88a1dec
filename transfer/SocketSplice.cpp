/*
 * Moves bytes from a socket to a file through a pipe, without copying them into the program, since
 * splice needs a pipe at one end. Take fills the pipe, Put empties it into the file, and
 * TakeUnwritten recovers what Put could not write. The count in pending ties them together: Take
 * refuses until it is back to zero.
 */
#include "transfer/SocketSplice.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// As much as one flush of a large download; the system may grant less.
constexpr int WantedPipeBytes = 1024 * 1024;

} // namespace

TSocketSplice::~TSocketSplice()
{
    closePipe();
}

bool TSocketSplice::openPipe()
{
    if (readEnd >= 0)
        return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd = ends[0];
    writeEnd = ends[1];
    fcntl(writeEnd, F_SETPIPE_SZ, WantedPipeBytes);
    // The system may refuse the wanted size, so the real one is asked for; 4096 stands in if even
    // that fails.
    capacity = qMax(fcntl(writeEnd, F_GETPIPE_SZ), 4096);
    return true;
}

void TSocketSplice::closePipe()
{
    if (readEnd >= 0) {
        ::close(readEnd);
        ::close(writeEnd);
    }
    readEnd = writeEnd = -1;
    pending = 0;
}

// Returns -1 when the caller must read the usual way, and 0 when nothing was taken this time.
qint64 TSocketSplice::Take(int socket, qint64 maxBytes)
{
    if (pending > 0 || !openPipe())
        return -1;
    const qint64 wanted = qMin(maxBytes, capacity);
    if (wanted <= 0)
        return 0;
    ssize_t taken;
    do
        taken = splice(socket, nullptr, writeEnd, nullptr, size_t(wanted), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    while (taken < 0 && errno == EINTR);
    if (taken > 0) {
        pending = taken;
        return taken;
    }
    // A closed or failed connection is left for the socket's own reader to find.
    return taken < 0 && (errno == EINVAL || errno == ENOSYS || errno == EBADF) ? -1 : 0;
}

bool TSocketSplice::Put(int file, qint64 &offset)
{
    while (pending > 0) {
        // splice advances this copy and leaves the file's own position alone.
        loff_t at = offset;
        const ssize_t written = splice(readEnd, nullptr, file, &at, size_t(pending), SPLICE_F_MOVE);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // Updated after each piece, so a failure leaves exact values: 100 bytes for offset 1000
        // that stop after 60 leave offset 1060 and 40 pending.
        pending -= written;
        offset += written;
    }
    return true;
}

QByteArray TSocketSplice::TakeUnwritten()
{
    QByteArray bytes(pending, Qt::Uninitialized);
    qint64 got = 0;
    while (got < pending) {
        const ssize_t count = ::read(readEnd, bytes.data() + got, size_t(pending - got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += count;
    }
    const bool whole = got == pending;
    pending = 0;
    if (!whole) {
        closePipe(); // what could not be read back is gone with it
        return QByteArray();
    }
    return bytes;
}
