#pragma once

#include <QString>
#include <QStringList>

// The canonical form (links resolved) of path when it lies inside one of folders; empty otherwise, and
// for a relative path or one with a ".." component. A path that does not exist yet is judged by its
// existing folder.
QString ConfinedPath(const QString &path, const QStringList &folders);
