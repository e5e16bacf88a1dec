#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A browser's native messages: a 32-bit length in the machine's byte order, then that many bytes of UTF-8
// JSON.
constexpr qint64 MaxNativeMessageLength = 1024 * 1024;

enum class TNativeRead
{
    Message, // a whole message was read
    End,     // the input closed before a new message began
    Broken   // a length over the limit, or the input closed inside a message
};

// Reads the next message from the file descriptor fd, waiting for its bytes.
TNativeRead ReadNativeMessage(int fd, QByteArray &payload, QString &problem);

// The bytes of a message carrying json.
QByteArray NativeMessageBytes(const QByteArray &json);

// Writes a message carrying json to the file descriptor fd; false when the reader went away.
bool WriteNativeMessage(int fd, const QByteArray &json);
