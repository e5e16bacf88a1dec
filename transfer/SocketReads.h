#pragma once

#include <functional>

#include <QtGlobal>

class QObject;
class QSslSocket;
class TSpeedLimit;

// Calls read, in context, whenever socket has bytes to read. Once the socket is encrypted its decrypted
// bytes come in pieces of a few KiB, each with a readyRead of its own: the pieces that came in one socket
// event are read together, on the next turn of the event loop, when bytes are still there.
void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read);

// What a plain connection's socket holds in the kernel beyond what Qt has read: bytes a section may move
// straight into the file. 0 once encrypted, when not connected, and while a speed limit bounds the reads.
qint64 movableSocketBytes(QSslSocket &socket, TSpeedLimit *limiter);
// Whether bytes could be moved from the socket: while they can, Qt reads little at a time, so that most
// bytes stay in the kernel for the next move; once they cannot, Qt reads in large pieces again.
void boundReadsForMoves(QSslSocket &socket, bool moved);
