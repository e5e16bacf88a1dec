/*
 * Compares device numbers from stat() to find a candidate folder on another file system than
 * reference, and keeps a temporary folder there for the object's life.
 */
#include "OtherFileSystem.h"

#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace {

dev_t deviceOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
}

} // namespace

OtherFileSystem::OtherFileSystem(const QString &reference)
{
    const dev_t referenceDevice = deviceOf(reference);
    const QStringList candidates{QStringLiteral("/dev/shm"), QStringLiteral("/run/shm"),
                                 QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
                                 qEnvironmentVariable("TMPDIR")};
    for (const QString &candidate : candidates) {
        const dev_t device = candidate.isEmpty() ? dev_t(0) : deviceOf(candidate);
        // Device 0 marks an unset TMPDIR or a folder that stat() cannot find.
        if (device == 0 || device == referenceDevice)
            continue;
        auto made = std::make_unique<QTemporaryDir>(candidate + QStringLiteral("/tarvelo-fs-XXXXXX"));
        // A candidate that takes no new folder is passed over, and the search goes on.
        if (made->isValid()) {
            dir = std::move(made);
            return;
        }
    }
    why = QStringLiteral("no second file system: %1 shares its file system with %2")
              .arg(candidates.join(QStringLiteral(", ")), reference);
}
