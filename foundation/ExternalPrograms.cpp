#include "foundation/ExternalPrograms.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/Regk4z.h"

QString FindExternalProgram(const QString &name)
{
    const QString userPath = AppSettingsStore().ReadSetting(name + QStringLiteral("Path"));
    if (!userPath.isEmpty()) {
        const QFileInfo info(userPath);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}
