#pragma once

#include <QByteArray>
#include <QtGlobal>

// Moves a plain connection's bytes from its socket into a file through a pipe of the kernel (splice), so
// that they are never copied into and out of the process. Take and Put come in pairs: what Take took
// from the socket waits in the pipe until Put writes it at a file offset.
class TSocketSplice
{
public:
    TSocketSplice() = default;
    ~TSocketSplice();
    TSocketSplice(const TSocketSplice &) = delete;
    TSocketSplice &operator=(const TSocketSplice &) = delete;

    // Takes at most maxBytes the socket holds now, without waiting: the count, 0 when it holds none, -1
    // when this socket or system cannot splice (nothing was taken).
    qint64 Take(int socket, qint64 maxBytes);
    // Writes all that Take took at offset of file. False when the file refused: offset then tells where
    // it stopped, and what it did not write is left for TakeUnwritten.
    bool Put(int file, qint64 &offset);
    // The bytes Put could not write, read back out of the pipe; empty when they could not all be read
    // (they are gone).
    QByteArray TakeUnwritten();

private:
    bool openPipe();
    void closePipe();

    int readEnd = -1;
    int writeEnd = -1;
    qint64 capacity = 0;
    qint64 pending = 0;
};
