#include "app/Uninstall.h"

#include "foundation/Regk4z.h"

void RunUninstall()
{
    static const QStringList clearedValues = {
        "Opera_dllPath",  "Opera_dllPathI", "oppluginsize", "Chrome_dllPath", "Chrome_dllPath_ProgFiles",
        "chpluginsize",   "Safari_dllPath", "Yandex_dllPath", "NM_dllsPath",  "FFInt",
        "npdll0",         "npdll1",         "npdll2",       "npdll3",         "npdll4",
        "ffpluginsize",   "Version"};
    TK4ZRegistry settings = AppSettingsStore();
    QList<std::pair<QString, QString>> cleared;
    for (const QString &name : clearedValues) {
        if (!settings.ReadSetting(name).isEmpty())
            cleared.append({name, QString()});
    }
    if (!cleared.isEmpty())
        settings.WriteSettings(cleared);
    // TODO: remove the program's own artefacts at fixed paths (the autostart entry, the browser-host
    // manifests).
}
