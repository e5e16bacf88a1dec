#include "transfer/FileThread.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>

#include "transfer/PartialFileTrailer.h"

namespace {

QString systemMessage(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Reserves the file's blocks where the file system can; elsewhere the file is only extended.
QString AllocateFileSpace(int fd, qint64 size)
{
    if (size <= 0)
        return QString();
    int code = posix_fallocate(fd, 0, size);
    if (code == EOPNOTSUPP || code == ENOSYS || code == EINVAL)
        code = ftruncate(fd, size) == 0 ? 0 : errno;
    return code == 0 ? QString() : systemMessage(code);
}

} // namespace

TFileThread::TFileThread(const QString &path, qint64 size) : path(path), size(size) {}

void TFileThread::Start(QObject *owner, const QString &path, qint64 size, TCallback callback)
{
    auto *thread = new TFileThread(path, size);
    QPointer<QObject> guard(owner);
    // Queued onto the owner's thread and dropped with the owner.
    connect(thread, &TFileThread::allocated, owner,
            [guard, callback](const QString &result, const QString &error) {
                if (!guard)
                    return;
                try {
                    callback(guard.data(), result, error);
                } catch (...) {
                }
            });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TFileThread::run()
{
    const QString error = allocateFile();
    emit allocated(error.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"), error);
}

QString TFileThread::allocateFile() const
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemMessage(errno);
    QString error = AllocateFileSpace(fd, size);
    if (error.isEmpty()) {
        const qint32 marker = qToLittleEndian(TrailerMarker);
        if (pwrite(fd, &marker, sizeof marker, size) != qint64(sizeof marker))
            error = systemMessage(errno);
    }
    ::close(fd);
    return error;
}
