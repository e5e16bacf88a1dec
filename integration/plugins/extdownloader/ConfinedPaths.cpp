/*
 * Decides whether a path lies inside one of the given folders by comparing canonical forms, so
 * links are resolved before the prefix test.
 */
#include "ConfinedPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString canonicalOf(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() || info.fileName().isEmpty() ? QString() : folder + u'/' + info.fileName();
}

} // namespace

QString ConfinedPath(const QString &path, const QStringList &folders)
{
    if (!QDir::isAbsolutePath(path) || path.split(u'/').contains(QStringLiteral("..")))
        return {};
    const QString canonical = canonicalOf(path);
    if (canonical.isEmpty())
        return {};
    for (const QString &folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps "/data/jobs2" from passing as inside "/data/jobs"; the root "/"
        // already ends in one. A folder does not count as inside itself.
        if (!root.isEmpty() && canonical.startsWith(root == u"/" ? root : root + u'/') && canonical != root)
            return canonical;
    }
    return {};
}
