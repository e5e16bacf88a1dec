/*
 * Replaces a file by unlinking it and creating a new one, so that the mode comes from the creation
 * and not from the old file.
 */
#include "OwnerOnlyFile.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

bool WriteOwnerOnlyFile(const QString &path, const QByteArray &text)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // O_EXCL makes the open fail if anything is at the path again after the unlink, a symbolic
    // link included.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QFile file;
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                         file.write(text) == text.size() && file.flush();
    if (!written)
        ::unlink(native.constData());
    return written;
}
