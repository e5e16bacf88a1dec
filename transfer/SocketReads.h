#pragma once

#include <functional>

#include <QtGlobal>

class ISectionHost;
class QObject;
class QSslSocket;

// Calls read, in context, whenever socket has bytes to read. Once the socket is encrypted its decrypted
// bytes come in pieces of a few KiB, each with a readyRead of its own: the pieces that came in one socket
// event are read together, on the next turn of the event loop, when bytes are still there.
void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read);

// Moves what a plain connection's socket holds in the kernel beyond what Qt has read straight into the
// part's place in the file (ISectionHost::MoveFromSocket): the count moved, 0 when there was nothing to
// move or it must be read the usual way. Nothing moves once the socket is encrypted, while it is not
// connected, or while a speed limit bounds the reads. While bytes move, Qt reads little at a time, so that
// most of them stay in the kernel for the next move.
qint64 moveSocketBytes(QSslSocket &socket, ISectionHost &owner, qint32 part, bool rollback, bool force,
                       bool &complete);
