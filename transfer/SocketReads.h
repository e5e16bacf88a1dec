#pragma once

#include <functional>

class QObject;
class QSslSocket;

// Calls read, in context, whenever socket has bytes to read. Once the socket is encrypted its decrypted
// bytes come in pieces of a few KiB, each with a readyRead of its own: the pieces that came in one socket
// event are read together, on the next turn of the event loop, when bytes are still there.
void connectSocketReads(QSslSocket &socket, QObject &context, std::function<void()> read);
