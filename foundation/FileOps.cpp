/*
 * Moves, copies, finds and deletes files, with two rules shared by its parts: an existing target
 * is not replaced by a move, and a guarded folder is not swept. A move first tries a rename; only
 * EXDEV leads on to a copy, which goes through a temporary beside the target and removes the
 * source last. Failures travel as errno values, so errno has to be read before another call can
 * change it. MoveFaults is one shared object that the rename, the room check and the copy loop
 * consult each time they run.
 */
#include "foundation/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include "foundation/ExtFunc.h"
#include "platform/SystemFacilities.h"

namespace {

constexpr int copyMoveFailed = 1;
constexpr qint64 moveCopyBlock = 1 << 20;

// rename(2) that fails instead of replacing an existing target; errno tells why it failed.
bool renameWithoutReplacing(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL alone leads to the fallback; with another error, such as EEXIST or EXDEV, errno goes
    // to the caller as the kernel set it.
    if (errno != EINVAL)
        return false;
    // A file system without the no-replace flag: look first.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // Gives the fallback the same errno as renameat2, so callers need not know which way was
        // taken.
        errno = EEXIST;
        return false;
    }
    return std::rename(from.constData(), to.constData()) == 0;
}

// Copies source into an open temporary file and syncs it; 0, or the errno of the failure.
int copyAndSync(const QString &source, QTemporaryFile &copy, const TCopyProgress &progress)
{
    QFile input(source);
    // Qt can fail without a system call having set errno. Clearing it first keeps a stale value
    // from being reported; EIO stands in when it is still 0.
    errno = 0;
    if (!input.open(QIODevice::ReadOnly))
        return errno ? errno : EIO;
    qint64 written = 0;
    const qint64 failAfter = MoveFaults().FailCopyAfter;
    while (!input.atEnd()) {
        const QByteArray block = input.read(moveCopyBlock);
        if (block.isEmpty() && input.error() != QFileDevice::NoError)
            return EIO;
        // The test comes before the write: with a limit of 0 the first block that holds data
        // already fails, and a negative limit turns the fault off.
        if (failAfter >= 0 && written + block.size() > failAfter)
            return EIO;
        errno = 0;
        // The flush hands each block to the system at once, so a full disk shows here and not at a
        // later close. Qt's ResourceError becomes ENOSPC so that IsNoRoomError recognises it.
        if (copy.write(block) != block.size() || !copy.flush())
            return copy.error() == QFileDevice::ResourceError ? ENOSPC : errno ? errno : EIO;
        written += block.size();
        if (progress && !progress(written))
            return ECANCELED;
    }
    // The source is deleted after this copy is renamed, so its data must be on the disk first;
    // otherwise a power loss could cost both.
    return ::fsync(copy.handle()) == 0 ? 0 : errno;
}

// A negative result means that the space is unknown; the caller then skips the room check and lets
// the copy try.
qint64 freeSpaceOf(const QString &folder)
{
    const qint64 injected = MoveFaults().FreeSpace;
    return injected >= 0 ? injected : QStorageInfo(folder).bytesAvailable();
}

// The folder as the file system resolves it, links and ".." included, so that no spelling of a guarded
// folder slips past the guard.
QString resolvedFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder is compared
    // by its cleaned spelling.
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// dir in the form the sweep uses; nothing for the root, the home folder itself, an empty folder or a
// relative one, which a prefix never sweeps.
std::optional<QString> sweepableFolder(const QString &dir)
{
    const QString folder = NormalizeDir(dir);
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    const QString resolved = resolvedFolder(folder);
    const QString home = SystemFacilities().HomeFolder();
    if (resolved == u"/" || (!home.isEmpty() && resolved == resolvedFolder(home)))
        return std::nullopt;
    // The resolved form serves only the comparison. The normalized one goes back because it ends
    // with "/", which lets callers append a file name directly.
    return folder;
}

// Names of plain files (links to files included) in dir, in name order.
QStringList fileNamesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Numbers start at 2 and go before the last extension: a taken "a.tar.gz" becomes "a.tar (2).gz".
// A dot in first place starts no extension, so ".profile" becomes ".profile (2)".
QString uniqueTargetFor(const QString &dest, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString base = name.left(name.size() - ext.size());
    QString candidate = dest + name;
    // exists follows links and is false for one whose target is gone, so the link test is needed
    // to treat that name as taken.
    for (int copy = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++copy)
        candidate = dest + base + QStringLiteral(" (%1)").arg(copy) + ext;
    return candidate;
}

// The link itself, pointing where it pointed: reading through it could copy a file from outside the
// folder, or one the user may not hand on.
bool copyLink(const QString &source, const QString &target)
{
    std::error_code error;
    const std::filesystem::path pointsTo =
        std::filesystem::read_symlink(QFile::encodeName(source).constData(), error);
    if (!error)
        std::filesystem::create_symlink(pointsTo, QFile::encodeName(target).constData(), error);
    if (error)
        qWarning("Link %s not copied: %s", qPrintable(source), error.message().c_str());
    return !error;
}

bool copyRecursively(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    // Links are tested first because isDir follows them: a link to a folder would be copied as a
    // whole tree, and one to a parent folder could recurse without end.
    if (info.isSymLink())
        return copyLink(source, target);
    if (!info.isDir())
        return QFile::copy(source, target);
    // mkdir fails on an existing folder, so a tree is never merged into one already there.
    if (!QDir().mkdir(target))
        return false;
    const QStringList entries =
        QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        if (!copyRecursively(source + u'/' + entry, target + u'/' + entry))
            return false;
    return true;
}

} // namespace

bool IsSameFilePath(const QString &one, const QString &other)
{
    if (one.isEmpty() || other.isEmpty())
        return false;
    const QFileInfo first(one);
    const QFileInfo second(other);
    // Canonical paths are compared only when both exist. For missing files they are empty, and two
    // different missing files would count as the same.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

bool IsPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool IsAudioOrVideoFile(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (!file.isFile())
        return false;
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    return type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/"));
}

void SetFileDateTime(const QString &fileName, TDateTime dateTime)
{
    QFile file(fileName);
    // ExistingOnly keeps the open from creating an empty file when the name is missing.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(fromDateTimeValue(dateTime), QFileDevice::FileModificationTime);
}

bool DeleteToRecycleBin(const QString &fileName)
{
    return QFile::moveToTrash(fileName);
}

void DeleteFilesByPrefix(const QString &dir, const QString &prefix)
{
    const std::optional<QString> folder = sweepableFolder(dir);
    if (!folder)
        return;
    // The names are listed before the first removal, so deleting does not disturb the walk. An
    // empty prefix begins every name and so selects all files of the folder.
    for (const QString &name : fileNamesIn(*folder))
        if (name.startsWith(prefix))
            QFile::remove(*folder + name);
}

std::optional<QString> FindFileByPrefix(const QString &dir, const QString &prefix)
{
    const std::optional<QString> folder = sweepableFolder(dir);
    if (!folder)
        return std::nullopt;
    for (const QString &name : fileNamesIn(*folder))
        if (name.startsWith(prefix))
            return *folder + name;
    return std::nullopt;
}

QStringList ListFolderNames(const QString &folder, QDir::Filters kinds)
{
    const QString normalized = NormalizeDir(folder);
    if (normalized.isEmpty())
        return {};
    QStringList names = QDir(normalized).entryList(kinds | QDir::NoDotAndDotDot);
    names.sort(Qt::CaseInsensitive);
    return names;
}

TMoveFaults &MoveFaults()
{
    static TMoveFaults faults;
    return faults;
}

// The steps stop at the first failure. Without a commit, QSaveFile discards its temporary when it
// is destroyed and the old file stays.
bool CommitWhole(QSaveFile &file, const QByteArray &data)
{
    // A short write stays in the buffer; without the explicit flush, commit keeps a file cut short.
    return file.write(data) == data.size() && file.flush() && file.commit();
}

bool WritePrivateFile(const QString &target, const QByteArray &data)
{
    QSaveFile file(target);
    // The mode is set on the open temporary before any data is written, so the contents are never
    // on disk under wider permissions.
    return file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0 &&
           CommitWhole(file, data);
}

bool MoveFileSafely(const QString &source, const QString &target)
{
    if (RenameFileSafely(source, target))
        return true;
    // errno is still that of the rename here, so it has to be tested first. The plain file test
    // keeps folders out of the copy, which handles a single file.
    return errno == EXDEV && IsPlainFile(source) && MoveFileByCopy(source, target) == 0;
}

bool RenameFileSafely(const QString &source, const QString &target)
{
    if (!MoveFaults().RenameCrossesDevices)
        return renameWithoutReplacing(source, target);
    errno = EXDEV;
    return false;
}

// The target appears complete or not at all. The temporary name does not grow with the target's, which may
// already be as long as a name can be.
int MoveFileByCopy(const QString &source, const QString &target, const TCopyProgress &progress)
{
    const QString folder = QFileInfo(target).absolutePath();
    const qint64 free = freeSpaceOf(folder);
    if (free >= 0 && QFileInfo(source).size() > free)
        return ENOSPC;
    // The temporary sits in the target's folder so that the last rename stays within one file
    // system and needs no second copy.
    QTemporaryFile copy(folder + QStringLiteral("/.tarvelo-move-XXXXXX"));
    errno = 0;
    if (!copy.open())
        return errno ? errno : EIO;
    // From here to the rename, a return lets the QTemporaryFile destructor delete the unfinished
    // copy.
    if (const int error = copyAndSync(source, copy, progress))
        return error;
    copy.close();
    if (!renameWithoutReplacing(copy.fileName(), target))
        return errno;
    // The file now bears the target's name, so the destructor has nothing left to clean up.
    copy.setAutoRemove(false);
    // QTemporaryFile creates its file for the owner alone, so the source's permissions are carried
    // over. They must be read before the source is removed.
    QFile(target).setPermissions(QFile(source).permissions());
    QFile::remove(source);
    return 0;
}

bool IsNoRoomError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

TCopyMoveResult ShellCopyMoveFiles(const QStringList &files, const QString &dest, bool move,
                                   bool renameOnCollision)
{
    TCopyMoveResult result;
    const QString folder = NormalizeDir(dest);
    QStringList renamed;
    for (const QString &source : files) {
        const QString name = QFileInfo(source).fileName();
        const QString target = uniqueTargetFor(folder, name);
        const bool collided = target != folder + name;
        if ((collided && !renameOnCollision) ||
            !(move ? MoveFileSafely(source, target) : copyRecursively(source, target))) {
            result.Result = copyMoveFailed;
            // One failed item does not stop the others; the result stays at 1 even when later ones
            // arrive.
            continue;
        }
        if (collided)
            renamed += target;
    }
    result.NewNames = renamed.join(QStringLiteral("\r\n"));
    return result;
}

QString MatchRenamedTarget(QStringList &newNames, const QString &oldName, bool singleSource)
{
    if (newNames.isEmpty())
        return oldName;
    if (singleSource)
        return ExtractFileName(newNames.first());
    for (qsizetype i = 0; i < newNames.size(); ++i) {
        const QString name = ExtractFileName(newNames[i]);
        QString unnumbered = name;
        // Takes the last " (" so that only the added number goes: "b (1) (2).txt" becomes "b
        // (1).txt". For "a (2).txt" open is 1 and close is 4, four characters are removed and
        // "a.txt" is left to compare.
        const qsizetype open = unnumbered.lastIndexOf(QStringLiteral(" ("));
        const qsizetype close = unnumbered.indexOf(u')', open);
        if (open >= 0 && close > open)
            unnumbered.remove(open, close - open + 1);
        if (unnumbered.compare(oldName, Qt::CaseInsensitive) == 0) {
            newNames.removeAt(i);
            return name;
        }
    }
    return oldName;
}
