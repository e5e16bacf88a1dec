#include "transfer/ArchiveDisk.h"

#include <cerrno>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include "foundation/AppContext.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"

namespace {

constexpr size_t ReadChunk = 65536;
// Room the extraction leaves for the rest of the system, and how often a growing file looks again.
constexpr qint64 FreeSpaceMargin = 64LL * 1024 * 1024;
constexpr qint64 FreeSpaceCheckBytes = 4LL * 1024 * 1024;
// Members left behind that a report names; the rest are counted.
constexpr qsizetype LeftOutNamedLines = 20;

qint64 fileSystemFreeSpace(const QString &folder)
{
    const QStorageInfo info(folder);
    const qint64 free = info.isValid() ? info.bytesAvailable() : -1;
    return free >= 0 ? free : std::numeric_limits<qint64>::max();
}

TFreeSpaceProvider &freeSpaceProvider()
{
    static TFreeSpaceProvider provider = fileSystemFreeSpace;
    return provider;
}

// Links (symbolic or hard), devices, FIFOs and sockets could reach, or stand for, what lies outside the
// folder; nothing but plain data and folders comes out of an archive.
bool isFileOrFolder(archive_entry *entry)
{
    const auto type = archive_entry_filetype(entry);
    return (type == AE_IFREG || type == AE_IFDIR) && !archive_entry_symlink(entry) && !archive_entry_hardlink(entry);
}

// The folder's canonical path, made first when missing; empty when it cannot be made.
QString madeArchiveFolder(const QString &folder)
{
    return QDir().mkpath(folder) ? QFileInfo(folder).canonicalFilePath() : QString();
}

} // namespace

TFreeSpaceProvider SetArchiveFreeSpaceProvider(TFreeSpaceProvider provider)
{
    TFreeSpaceProvider previous = freeSpaceProvider();
    freeSpaceProvider() = provider ? std::move(provider) : fileSystemFreeSpace;
    return previous;
}

bool IsMemberNameInside(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'/') && !name.split(u'/').contains(QStringLiteral(".."));
}

TArchiveDiskWriter::TArchiveDiskWriter(const QString &into, const TExtractOptions &options)
    : writer(archive_write_disk_new()), folder(madeArchiveFolder(into)), limits(options.Limits),
      yesToAll(options.Replacing == TReplacing::Always)
{
    // Members go to absolute paths, so the name check in Write stands in for libarchive's refusal of
    // absolute ones. The canonical folder has no link in it: every link the symlink check meets lies below.
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                               ARCHIVE_EXTRACT_SECURE_SYMLINKS);
}

TArchiveDiskWriter::~TArchiveDiskWriter()
{
    archive_write_free(writer);
}

TMemberOutcome TArchiveDiskWriter::Write(archive *reader, archive_entry *entry, const QString &memberName,
                                         bool isFolder)
{
    // A member's name comes from outside: it never lands as a name that reads as another.
    const QString name = EscapeHiddenChars(memberName);
    if (!HasFolder() || !isFileOrFolder(entry) || !IsMemberNameInside(name))
        return TMemberOutcome::Refused;
    const QString path = folder + u'/' + name;
    switch (decide(name, path, isFolder)) {
    case TDecision::Keep:
        return TMemberOutcome::Kept;
    case TDecision::Cancel:
        return TMemberOutcome::Cancelled;
    case TDecision::Write:
        break;
    }
    const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    const qint64 known = qMax<qint64>(declared, 0);
    // Checked before the header: writing it would already replace a file there.
    if (limits && (++members > limits->Members || !withinLimits(known, known)))
        return TMemberOutcome::OverLimit;
    if (!isFolder && !roomFor(known))
        return TMemberOutcome::DiskFull;
    archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
    archive_entry_set_filetype(entry, isFolder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, isFolder ? 0755 : 0644);
    if (archive_write_header(writer, entry) < ARCHIVE_WARN)
        return TMemberOutcome::Refused;
    // Some readers refuse to read a folder's data, and it has none.
    if (isFolder)
        return archive_write_finish_entry(writer) >= ARCHIVE_WARN ? TMemberOutcome::Good : TMemberOutcome::Refused;
    TMemberOutcome outcome = writeData(reader, declared);
    if (archive_write_finish_entry(writer) < ARCHIVE_WARN && outcome == TMemberOutcome::Good)
        outcome = archive_errno(writer) == ENOSPC ? TMemberOutcome::DiskFull : TMemberOutcome::Damaged;
    // What did not fit leaves no part behind to fill the disk.
    if (outcome == TMemberOutcome::DiskFull || outcome == TMemberOutcome::OverLimit)
        QFile::remove(path);
    return outcome;
}

TMemberOutcome TArchiveDiskWriter::writeData(archive *reader, qint64 declared)
{
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    qint64 sinceCheck = 0;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        const qint64 end = offset + qint64(size);
        if (declared >= 0 && end > declared)
            return TMemberOutcome::Damaged;
        if (!withinLimits(end, qint64(size)))
            return TMemberOutcome::OverLimit;
        totalBytes += qint64(size);
        sinceCheck += qint64(size);
        if (sinceCheck >= FreeSpaceCheckBytes) {
            sinceCheck = 0;
            if (!roomFor(declared >= 0 ? declared - end : 0))
                return TMemberOutcome::DiskFull;
        }
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
            return archive_errno(writer) == ENOSPC ? TMemberOutcome::DiskFull : TMemberOutcome::Damaged;
    }
    return status == ARCHIVE_EOF ? TMemberOutcome::Good : TMemberOutcome::Damaged;
}

bool TArchiveDiskWriter::roomFor(qint64 bytes) const
{
    return freeSpaceProvider()(folder) - FreeSpaceMargin >= bytes;
}

// Whether a member of memberBytes fits, and moreBytes more of all members together.
bool TArchiveDiskWriter::withinLimits(qint64 memberBytes, qint64 moreBytes) const
{
    return !limits || (memberBytes <= limits->MemberBytes && totalBytes + moreBytes <= limits->TotalBytes);
}

TArchiveDiskWriter::TDecision TArchiveDiskWriter::decide(const QString &name, const QString &path,
                                                         bool isFolder)
{
    const QFileInfo target(path);
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    // A target whose folder lies outside is refused by the writer; it is not worth a question.
    const bool inside = parent == folder || parent.startsWith(folder + u'/');
    if (isFolder || !(target.exists() || target.isSymLink()) || !inside || yesToAll)
        return TDecision::Write;
    if (noToAll)
        return TDecision::Keep;
    IMainWindowServices *window = AppContext().MainWindow;
    const TOverwriteAnswer answer =
        window ? window->AskOverwrite(FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14258), name,
                                                     target.fileName()))
               : TOverwriteAnswer::Cancel;
    switch (answer) {
    case TOverwriteAnswer::Yes:
        return TDecision::Write;
    case TOverwriteAnswer::No:
        return TDecision::Keep;
    case TOverwriteAnswer::YesToAll:
        yesToAll = true;
        return TDecision::Write;
    case TOverwriteAnswer::NoToAll:
        noToAll = true;
        return TDecision::Keep;
    case TOverwriteAnswer::Cancel:
        break;
    }
    return TDecision::Cancel;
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

QString ArchiveText(TLanguageSection section, int id)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->LanguageText(section, id) : QString();
}

std::optional<TLeftOutReason> LeftOutReason(const QString &name, TMemberOutcome outcome)
{
    if (outcome != TMemberOutcome::Refused)
        return std::nullopt;
    return IsMemberNameInside(name) ? TLeftOutReason::NotWritten : TLeftOutReason::OutsideFolder;
}

void TLeftOutMembers::Add(const QString &name, TLeftOutReason reason)
{
    if (named.size() >= LeftOutNamedLines) {
        ++unnamed;
        return;
    }
    const int text = reason == TLeftOutReason::OutsideFolder ? 14266
                     : reason == TLeftOutReason::NotWritten  ? 14267
                                                             : 14280;
    named << FormatTemplate(ArchiveText(TLanguageSection::UserMessages, text), name);
}

QString UnreadMembersText(qint64 unread, const QString &lastRead)
{
    if (lastRead.isEmpty())
        return FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14268), QString::number(unread));
    return FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14269), QString::number(unread), lastRead);
}

void TLeftOutMembers::AddUnread(qint64 unread, const QString &lastRead)
{
    named << UnreadMembersText(unread, lastRead);
}

QString TLeftOutMembers::Text() const
{
    if (named.isEmpty())
        return {};
    QString text = ArchiveText(TLanguageSection::UserMessages, 14265) + QStringLiteral("\r\n") +
                   named.join(QStringLiteral("\r\n"));
    if (unnamed > 0)
        text += QStringLiteral("\r\n") +
                FormatTemplate(ArchiveText(TLanguageSection::UserMessages, 14279), QString::number(unnamed));
    return text;
}
