#include "transfer/ArchiveDisk.h"

#include <cerrno>

#include <QDir>

#include <archive.h>
#include <archive_entry.h>

#include "foundation/AppContext.h"
#include "services/MainWindowServices.h"

namespace {

constexpr size_t ReadChunk = 65536;

} // namespace

archive *NewSecureDiskWriter()
{
    archive *writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                               ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    return writer;
}

TMemberOutcome WriteEntryToDisk(archive *reader, archive *writer, archive_entry *entry, const QByteArray &name,
                                bool isFolder)
{
    archive_entry_copy_pathname(entry, name.constData());
    archive_entry_set_perm(entry, isFolder ? 0755 : 0644);
    if (archive_write_header(writer, entry) < ARCHIVE_WARN)
        return TMemberOutcome::Refused;
    // Some readers refuse to read a folder's data, and it has none.
    if (isFolder)
        return archive_write_finish_entry(writer) >= ARCHIVE_WARN ? TMemberOutcome::Good : TMemberOutcome::Refused;
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    bool writeFailed = false;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            writeFailed = true;
            break;
        }
    }
    const bool finished = archive_write_finish_entry(writer) >= ARCHIVE_WARN;
    if (writeFailed || !finished)
        return archive_errno(writer) == ENOSPC ? TMemberOutcome::DiskFull : TMemberOutcome::Damaged;
    return status == ARCHIVE_EOF ? TMemberOutcome::Good : TMemberOutcome::Damaged;
}

TMemberOutcome ReadEntryToEnd(archive *reader, archive_entry *entry)
{
    if (archive_entry_filetype(entry) == AE_IFDIR)
        return TMemberOutcome::Good;
    char buffer[ReadChunk];
    la_ssize_t got = 0;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) {
    }
    return got == 0 ? TMemberOutcome::Good : TMemberOutcome::Damaged;
}

TCurrentFolder::TCurrentFolder(const QString &folder)
    : previous(QDir::currentPath()), entered(QDir().mkpath(folder) && QDir::setCurrent(folder))
{
}

TCurrentFolder::~TCurrentFolder()
{
    QDir::setCurrent(previous);
}

QString ArchiveText(TLanguageSection section, int id)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->LanguageText(section, id) : QString();
}
