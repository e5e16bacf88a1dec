#include "transfer/GzipCompletion.h"

#include <zlib.h>

#include <QFile>

namespace {

constexpr int UnpackBlock = 256 * 1024;

// Unpacks source into target; an empty error when the whole stream unpacked. damaged tells a fault of the
// compressed data from one of the disk.
QString unpackFile(const QString &source, const QString &target, bool &damaged)
{
    damaged = false;
    gzFile in = gzopen(QFile::encodeName(source).constData(), "rb");
    if (!in)
        return QStringLiteral("cannot open ") + source;
    gzbuffer(in, UnpackBlock);
    QFile out(target);
    QString error;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        error = out.errorString();
    QByteArray block(UnpackBlock, Qt::Uninitialized);
    while (error.isEmpty()) {
        const int count = gzread(in, block.data(), UnpackBlock);
        if (count < 0) {
            int code = Z_OK;
            error = QString::fromUtf8(gzerror(in, &code));
            damaged = code != Z_ERRNO;
        } else if (count == 0) {
            break;
        } else if (out.write(block.constData(), count) != count) {
            error = out.errorString();
        }
    }
    // A stream cut short reads as a clean end; only the reader's error state tells.
    int code = Z_OK;
    const char *message = gzerror(in, &code);
    if (error.isEmpty() && code != Z_OK && code != Z_STREAM_END) {
        error = QString::fromUtf8(message);
        damaged = code != Z_ERRNO;
    }
    if (gzclose_r(in) != Z_OK && error.isEmpty()) {
        error = QStringLiteral("the compressed data are damaged");
        damaged = true;
    }
    if (error.isEmpty() && !out.flush())
        error = out.errorString();
    return error;
}

} // namespace

TGzipUnpackResult UnpackGzipInPlace(const QString &path)
{
    TGzipUnpackResult result;
    const QString packed = path + QStringLiteral(".gz");
    QFile::remove(packed);
    if (!QFile::rename(path, packed)) {
        result.Error = QStringLiteral("cannot rename ") + path;
        return result;
    }
    result.Error = unpackFile(packed, path, result.DataDamaged);
    if (!result.Error.isEmpty()) {
        QFile::remove(path);
        QFile::rename(packed, path);
        return result;
    }
    QFile::remove(packed);
    result.Unpacked = true;
    result.Size = QFile(path).size();
    return result;
}
