/*
 * Forms the setting name from name and the ending Path, then leaves the choice to ChosenProgram.
 */
#include "foundation/ExternalPrograms.h"

#include "foundation/ProgramChoice.h"
#include "foundation/Regk4z.h"

QString FindExternalProgram(const QString &name)
{
    return ChosenProgram(AppSettingsStore().ReadSetting(name + QStringLiteral("Path")), name);
}
