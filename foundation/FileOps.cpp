#include "foundation/FileOps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "foundation/ExtFunc.h"

namespace {

constexpr int copyMoveFailed = 1;

// The root, an empty folder and relative folders are never swept by a prefix.
bool isSweepableFolder(const QString &dir)
{
    return QDir::isAbsolutePath(dir) && QDir::cleanPath(dir) != u"/";
}

// Names of plain files (links to files included) in dir, in name order.
QStringList fileNamesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString uniqueTargetFor(const QString &dest, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString base = name.left(name.size() - ext.size());
    QString candidate = dest + name;
    for (int copy = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++copy)
        candidate = dest + base + QStringLiteral(" (%1)").arg(copy) + ext;
    return candidate;
}

bool copyRecursively(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink())
        return QFile::copy(source, target);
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

bool IsPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString GetFileVersionText(const QString &)
{
    return QStringLiteral("65535.65535");
}

void SetFileDateTime(const QString &fileName, TDateTime dateTime)
{
    QFile file(fileName);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(fromDateTimeValue(dateTime), QFileDevice::FileModificationTime);
}

bool DeleteToRecycleBin(const QString &fileName)
{
    return QFile::moveToTrash(fileName);
}

void DeleteFilesByPrefix(const QString &dir, const QString &prefix)
{
    if (!isSweepableFolder(dir))
        return;
    const QString folder = NormalizeDir(dir);
    for (const QString &name : fileNamesIn(folder))
        if (name.startsWith(prefix))
            QFile::remove(folder + name);
}

std::optional<QString> FindFileByPrefix(const QString &dir, const QString &prefix)
{
    if (!isSweepableFolder(dir))
        return std::nullopt;
    const QString folder = NormalizeDir(dir);
    for (const QString &name : fileNamesIn(folder))
        if (name.startsWith(prefix))
            return folder + name;
    return std::nullopt;
}

bool ListFilesWithSuffix(QStringList &list, const QString &dir, const QString &suffix)
{
    list.clear();
    if (dir.isEmpty())
        return false;
    const QString folder = NormalizeDir(dir);
    for (const QString &name : fileNamesIn(folder))
        if (name.endsWith(suffix))
            list += folder + name;
    list.sort();
    return !list.isEmpty();
}

qint64 GetFolderSize(const QString &dir)
{
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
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
            !(move ? QFile::rename(source, target) : copyRecursively(source, target))) {
            result.Result = copyMoveFailed;
            continue;
        }
        if (collided)
            renamed += target;
    }
    result.NewNames = renamed.join(QStringLiteral("\r\n"));
    return result;
}
