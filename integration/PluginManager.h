#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "integration/QKPluginIntf.h"

class TK4ZRegistry;

// The identifier of the advanced scheduler plug-in, which can take the program's scheduler over.
inline const QString SchedulerPluginID = QStringLiteral("{09A0D3A0-39CD-4AB8-9F47-A963474F9859}");

// The loaded plug-ins: four lists in load order (the same index is the same plug-in), the ids the user
// disabled, and the program's version that plug-ins require a minimum of. GUI thread only.
class TPluginManager
{
public:
    // settingsTitle names the settings store that keeps "DisabledPluginIDs".
    TPluginManager(const QString &settingsTitle, const QString &hostVersion);
    // Unloads every plug-in; "DisabledPluginIDs" is left as it is.
    ~TPluginManager();
    TPluginManager(const TPluginManager &) = delete;
    TPluginManager &operator=(const TPluginManager &) = delete;

    // Loads the "*.so" files of pluginDir in name order, each from updateDir when a copy (or a pending
    // "<name>_update.so") is there.
    void LoadPlugins(const QString &pluginDir, const QString &updateDir);
    // Loads one library; true when its plug-in was accepted.
    bool LoadPluginFile(const QString &path);
    // Accepts plugin (taking over the reference it brings) under the library name fileName; false, and
    // the reference left to the caller, for null or an id already loaded.
    bool AddPlugin(IQKPlugin *plugin, const QString &fileName);
    void UnloadAll();
    // Unloads the first plug-in named fileName; non-zero exactly when plug-ins remain loaded.
    int UnloadPlugin(const QString &fileName);

    bool IsHostVersionSufficient(int index);
    // Switch a plug-in on or off; false, with nothing changed, when the plug-in fails the switch.
    bool EnablePlugin(int index);
    bool DisablePlugin(int index);
    void SaveDisabledIDs();

    void BroadcastEvent(const QString &eventName, const QString &eventData);
    // The reply of the first enabled plug-in named fileName; empty when none or when it fails.
    QString SendEventTo(const QString &fileName, const QString &eventName, const QString &eventData);
    bool IsPluginEnabled(const QString &fileName) const;
    // The version text of the first plug-in named fileName, enabled or not.
    QString GetPluginVersion(const QString &fileName);
    void ShowPluginOptions(const QString &fileName, const QString &languageName);
    // Opens the settings window of the plug-in at index in languageName; false when it fails or has none.
    bool ShowOptions(int index, const QString &languageName);
    // Whether the plug-in at index has a settings window to open.
    bool HasOptions(int index) const;

    int Count() const { return Plugins.size(); }
    IQKPlugin *Plugin(int index) const { return Plugins.value(index); }
    QString FileName(int index) const { return FileNames.value(index); }
    bool IsEnabled(int index) const { return Flags.value(index) == QLatin1String("Yes"); }
    QString DisabledPluginIDs() const { return DisabledIDs; }
    // The plug-in's id; empty when the call fails.
    static QString Identifier(IQKPlugin *plugin);
    // The plug-in's display name; empty when the call fails.
    static QString Title(IQKPlugin *plugin);

private:
    int indexOf(const QString &fileName) const;
    bool isDisabledID(const QString &id) const;
    // The plug-in's reply; nullopt when it fails.
    std::optional<QString> handleEvent(int index, const QString &eventName, const QString &eventData);

    QList<void *> Handles;
    QList<IQKPlugin *> Plugins;
    QStringList FileNames;
    QStringList Flags;
    std::unique_ptr<TK4ZRegistry> Settings;
    QString DisabledIDs;
    QString HostVersion;
};

// An entry of a plug-in's table that answers a text.
using TPluginTextEntry = QKResult (*IQKPluginVtbl::*)(IQKPlugin *, char **);
// The text the entry answers; nullopt when the call fails.
std::optional<QString> PluginText(IQKPlugin *plugin, TPluginTextEntry entry);
// The plug-in's description in language (lower case); nullopt when the call fails.
std::optional<QString> PluginDescription(IQKPlugin *plugin, const QString &language);

// Whether a plug-in that requires minVersion ("major.minor.release") runs on hostVersion (four dotted
// numbers); false for an empty or unreadable version.
bool IsVersionSufficient(const QString &minVersion, const QString &hostVersion);
