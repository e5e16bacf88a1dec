/*
 * Blanks the browser integration's settings in one batch and then removes the desktop entries and
 * manifests.
 */
#include "app/Uninstall.h"

#include <QFile>

#include "foundation/Regk4z.h"
#include "integration/BrowserHostManifests.h"
#include "platform/gui/DesktopEntry.h"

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
        // Values already empty are left out; if none remains, the settings are not written at all.
        if (!settings.ReadSetting(name).isEmpty())
            cleared.append({name, QString()});
    }
    if (!cleared.isEmpty())
        settings.WriteSettings(cleared);
    // The results are ignored, so a missing entry does not keep the later removals from running.
    QFile::remove(AutostartEntryPath());
    QFile::remove(LauncherEntryPath());
    RemoveBrowserHostManifests();
}
