/*
 * Feeds a file block by block into a hash that is turned into hexadecimal text only at the end.
 */
#include "foundation/FileDigest.h"

#include <QFile>

QString FileDigest(const QString &path, QCryptographicHash::Algorithm algorithm, const std::atomic_bool *stop)
{
    constexpr qint64 chunkSize = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(algorithm);
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        // Tested before each read, so a set stop takes effect after one block at most.
        if (stop && stop->load())
            return {};
        const qint64 read = file.read(chunk.data(), chunkSize);
        // A read error must not pass for the end of the file, or a partial digest would come back.
        if (read < 0)
            return {};
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString MD5OfFile(const QString &path, const std::atomic_bool *stop)
{
    return FileDigest(path, QCryptographicHash::Md5, stop).toUpper();
}
