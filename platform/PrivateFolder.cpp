/*
 * Works out where a program's lock and socket files go, and makes a folder that its owner alone
 * can enter. Both file paths come from InstanceFolder, which prefers the runtime folder and falls
 * back to the temporary one. The path functions only return text and do not call
 * PreparePrivateFolder.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateMode = S_IRWXU;

QString withoutTrailingSlash(const QString &folder)
{
    QString trimmed = folder;
    // The size test keeps the root: "/run//" becomes "/run", but "/" stays "/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed;
}

} // namespace

TPrivateFolderState PreparePrivateFolder(const QString &folder, uid_t ownerId)
{
    // With a trailing slash, lstat would follow a symbolic link, and the parent of "/a/b/" would
    // come out as "/a/b" itself.
    const QString path = withoutTrailingSlash(folder);
    const QByteArray nativePath = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An existing name goes on to the checks below. A parent that mkpath could not create shows up
    // here as a failed mkdir.
    if (::mkdir(nativePath.constData(), privateMode) != 0 && errno != EEXIST)
        return TPrivateFolderState::Unavailable;

    struct stat status {};
    if (::lstat(nativePath.constData(), &status) != 0)
        return TPrivateFolderState::Unavailable;
    if (S_ISLNK(status.st_mode))
        return TPrivateFolderState::SymbolicLink;
    if (!S_ISDIR(status.st_mode))
        return TPrivateFolderState::NotAFolder;
    if (status.st_uid != ownerId)
        return TPrivateFolderState::ForeignOwner;
    // The mask includes the set-id and sticky bits, so 02700 is reset to 0700 just as 0755 is.
    if ((status.st_mode & 07777) != privateMode && ::chmod(nativePath.constData(), privateMode) != 0)
        return TPrivateFolderState::Unavailable;
    return TPrivateFolderState::Ready;
}

QString PrivateFolderProblem(TPrivateFolderState state, const QString &folder)
{
    switch (state) {
    case TPrivateFolderState::Ready:
        return QString();
    case TPrivateFolderState::SymbolicLink:
        return QStringLiteral("The folder %1 is a symbolic link; a private folder must be a real one.").arg(folder);
    case TPrivateFolderState::ForeignOwner:
        return QStringLiteral("The folder %1 belongs to another user.").arg(folder);
    case TPrivateFolderState::NotAFolder:
        return QStringLiteral("%1 exists but is not a folder.").arg(folder);
    case TPrivateFolderState::Unavailable:
        break;
    }
    return QStringLiteral("The folder %1 cannot be created or made private.").arg(folder);
}

QString RuntimeFolderFor(const QString &title)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    return withoutTrailingSlash(runtime) + u'/' + title + u'/';
}

QString InstanceFolder(const QString &title)
{
    const QString runtimeFolder = RuntimeFolderFor(title);
    if (!runtimeFolder.isEmpty())
        return runtimeFolder;
    // The user id keeps users apart in the shared temporary folder, as in "/tmp/Title-1000/".
    return QDir::tempPath() + u'/' + title + u'-' + QString::number(::getuid()) + u'/';
}

QString InstanceLockFile(const QString &title)
{
    return InstanceFolder(title) + title + QStringLiteral(".lock");
}

QString InstanceSocketFile(const QString &title)
{
    return InstanceFolder(title) + title + QStringLiteral(".sock");
}
