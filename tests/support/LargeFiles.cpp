/*
 * Makes reproducible pseudo-random test data and hashes files block by block. Every generator
 * starts from the same seed, so a body made in memory and a file written in blocks hold the same
 * bytes for the same size, and the digest returned on writing can be compared with one read back
 * later.
 */
#include "LargeFiles.h"

#include <QFile>
#include <cstring>
#include <memory>
#include <openssl/evp.h>

namespace {

class RandomBytes
{
public:
    void fill(char *to, qint64 count)
    {
        // Each step yields 8 bytes, and a shorter tail drops the rest of its value. Successive
        // calls therefore continue the sequence seamlessly only when every count but the last is a
        // multiple of 8, as blockSize is.
        for (qint64 i = 0; i < count; i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const quint64 value = state * 0x2545F4914F6CDD1DULL;
            std::memcpy(to + i, &value, size_t(qMin<qint64>(8, count - i)));
        }
    }

private:
    // The seed must not be zero, since the shifts would then yield zeros for ever.
    quint64 state = 0x9E3779B97F4A7C15ULL;
};

// OpenSSL's SHA-256 runs on the processor's hashing instructions: on the 200 MB files of the big
// downloads it takes a tenth of the time of Qt's, which had a loaded machine hash for seconds.
class Sha256
{
public:
    Sha256() { EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr); }
    void add(const char *data, qint64 count) { EVP_DigestUpdate(context.get(), data, size_t(count)); }
    // Finishes the digest, so it is called once, after the last add.
    QByteArray result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length);
        digest.truncate(length);
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

constexpr qint64 blockSize = 8 * 1024 * 1024;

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
    Sha256 hash;
    RandomBytes bytes;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        const qint64 count = qMin<qint64>(block.size(), size - written);
        bytes.fill(block.data(), count);
        hash.add(block.constData(), count);
        if (file.write(block.constData(), count) != count)
            return {};
    }
    return hash.result();
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Sha256 hash;
    QByteArray block(blockSize, Qt::Uninitialized);
    qint64 count = 0;
    while ((count = file.read(block.data(), block.size())) > 0)
        hash.add(block.constData(), count);
    // A read error ends the loop with -1 and gives an empty result rather than the hash of a part;
    // an empty file still gets a digest.
    return count == 0 ? hash.result() : QByteArray();
}
