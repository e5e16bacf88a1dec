/*
 * Reads and writes messages made of a 32-bit length and that many bytes of JSON. Both directions
 * loop over the system call, because a pipe may move fewer bytes than asked. The JSON itself is
 * not examined here.
 */
#include "integration/browserhost/NativeMessaging.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// How many of count bytes arrived before the input closed.
qint64 readFully(int fd, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, data + done, size_t(count - done));
        // A signal interrupted the call before any byte arrived, so it is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the input and a read error both stop the loop; the caller sees a short count.
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

TNativeRead ReadNativeMessage(int fd, QByteArray &payload, QString &problem)
{
    quint32 length = 0;
    const qint64 prefixRead = readFully(fd, reinterpret_cast<char *>(&length), sizeof(length));
    if (prefixRead == 0)
        return TNativeRead::End;
    if (prefixRead < qint64(sizeof(length))) {
        problem = QStringLiteral("the input ended inside a length prefix");
        return TNativeRead::Broken;
    }
    // Checked before the buffer is sized, so the prefix cannot demand more than the limit.
    if (length > MaxNativeMessageLength) {
        problem = QStringLiteral("a message of %1 bytes is longer than the limit").arg(length);
        return TNativeRead::Broken;
    }
    // A length of zero is valid and gives a message with an empty payload.
    payload.resize(qsizetype(length));
    if (readFully(fd, payload.data(), length) < qint64(length)) {
        problem = QStringLiteral("the input ended inside a message");
        return TNativeRead::Broken;
    }
    return TNativeRead::Message;
}

QByteArray NativeMessageBytes(const QByteArray &json)
{
    const quint32 length = quint32(json.size());
    QByteArray bytes(sizeof(length), '\0');
    std::memcpy(bytes.data(), &length, sizeof(length));
    return bytes + json;
}

bool WriteNativeMessage(int fd, const QByteArray &json)
{
    const QByteArray bytes = NativeMessageBytes(json);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // After a partial write the next round continues at the first unsent byte.
        done += written;
    }
    return true;
}
