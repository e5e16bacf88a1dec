/*
 * Turns the environment's locale variables into a QLocale: the first one that is not blank
 * decides, even if Qt does not know its name, and later ones are not consulted.
 */
#include "platform/UserLocale.h"

#include "platform/SystemFacilities.h"

QLocale CategoryLocale(const QString &categoryVariable)
{
    const ISystemFacilities &system = SystemFacilities();
    for (const QString &variable : {QStringLiteral("LC_ALL"), categoryVariable, QStringLiteral("LANG")}) {
        const QString name = system.EnvironmentValue(variable).trimmed();
        if (!name.isEmpty())
            return QLocale(name);
    }
    return QLocale::c();
}

QLocale UserLocale()
{
    return CategoryLocale(QStringLiteral("LC_MESSAGES"));
}
