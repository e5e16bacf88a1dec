/*
 * Renames a file to the first free name beside it: "a.ini" becomes "a.ini.unreadable", then
 * "a.ini.unreadable1", "a.ini.unreadable2" and so on.
 */
#include "foundation/StoredFiles.h"

#include <QFile>
#include <QFileInfo>

bool SetAsideUnrecognisedFile(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return true;
    QString target = fileName + QStringLiteral(".unreadable");
    for (int copy = 1; QFileInfo::exists(target); ++copy)
        target = fileName + QStringLiteral(".unreadable") + QString::number(copy);
    // QFile::rename does not overwrite, so a target that appears after the check gives false.
    return QFile::rename(fileName, target);
}
