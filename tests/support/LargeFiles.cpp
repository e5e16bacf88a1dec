#include "LargeFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstring>

namespace {

class RandomBytes
{
public:
    void fill(char *to, qint64 count)
    {
        for (qint64 i = 0; i < count; i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const quint64 value = state * 0x2545F4914F6CDD1DULL;
            std::memcpy(to + i, &value, size_t(qMin<qint64>(8, count - i)));
        }
    }

private:
    quint64 state = 0x9E3779B97F4A7C15ULL;
};

} // namespace

QByteArray randomBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    RandomBytes().fill(body.data(), size);
    return body;
}

QByteArray writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    RandomBytes bytes;
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        const qint64 count = qMin<qint64>(block.size(), size - written);
        bytes.fill(block.data(), count);
        hash.addData(QByteArrayView(block.constData(), count));
        if (file.write(block.constData(), count) != count)
            return {};
    }
    return hash.result();
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}
