/*
 * Settles which program to run: a usable chosen path wins, made absolute; otherwise the system
 * search decides.
 */
#include "foundation/ProgramChoice.h"

#include <QFileInfo>
#include <QStandardPaths>

QString ChosenProgram(const QString &path, const QString &name)
{
    const QFileInfo chosen(path);
    if (!path.isEmpty() && chosen.isFile() && chosen.isExecutable())
        return chosen.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}
