/*
 * Loads plug-ins from shared libraries, keeps them in a table and passes events to the enabled
 * ones. LoadPlugins hands each file to LoadPluginFile, which gets the plug-in object from the
 * library and lets AddPlugin check and record it. Plugins, FileNames, Flags and Handles are
 * parallel lists with one index, so an addition or removal must touch all four. DisabledIDs holds
 * the switched-off identifiers separated by blanks; it is read at construction, and EnablePlugin
 * and DisablePlugin change it in memory only, until SaveDisabledIDs writes it.
 */
#include "integration/PluginManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "downloads/PluginUpdateCheck.h"
#include "foundation/AppContext.h"
#include "foundation/Regk4z.h"
#include "integration/QKText.h"
#include "platform/SharedLibrary.h"

namespace {

const QString DisabledIDsName = QStringLiteral("DisabledPluginIDs");
const QString Enabled = QStringLiteral("Yes");
const QString Disabled = QStringLiteral("No");

// The text a call left in slot, which is freed; nullopt when the call failed.
std::optional<QString> answered(QKResult result, char *&slot)
{
    // Taken before the result is looked at, so that a text left by a failed call is freed too.
    const QString text = QKTakeText(slot);
    return result == QK_OK ? std::optional<QString>(text) : std::nullopt;
}

QString beforeDot(const QString &text)
{
    // "7.2.1" gives "7". Without a dot the result is empty, which readOrOne turns into 1 and
    // readStrictly into no value.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : text.left(dot);
}

// Everything after the first dot; the whole text when it has none.
QString afterDot(const QString &text)
{
    return text.mid(text.indexOf(QLatin1Char('.')) + 1);
}

int readOrOne(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 1;
}

std::optional<int> readStrictly(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QStringList idWords(const QString &ids)
{
    return ids.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> PluginText(IQKPlugin *plugin, TPluginTextEntry entry)
{
    char *slot = nullptr;
    // entry is a pointer to a member of the function table, so this one call serves the
    // identifier, title, minimum version and version text alike.
    const QKResult result = (plugin->lpVtbl->*entry)(plugin, &slot);
    return answered(result, slot);
}

std::optional<QString> PluginDescription(IQKPlugin *plugin, const QString &language)
{
    char *slot = nullptr;
    // A named variable, so that the bytes stay alive during the call.
    const QByteArray name = language.toUtf8();
    const QKResult result = plugin->lpVtbl->GetDescriptionText(plugin, &slot, name.constData());
    return answered(result, slot);
}

bool IsVersionSufficient(const QString &minVersion, const QString &hostVersion)
{
    if (minVersion.isEmpty() || hostVersion.isEmpty())
        return false;
    // Plug-ins have always stated their minimum this way: a part without a dot after it reads as 1, and
    // the third part is the whole rest, so that "7.2" and "8" pass.
    QString plugin = minVersion;
    QString host = hostVersion;
    for (int part = 0; part < 2; ++part) {
        const int required = readOrOne(beforeDot(plugin));
        const std::optional<int> own = readStrictly(beforeDot(host));
        // The host's parts must be numbers, unlike the plug-in's: an unreadable one fails the
        // check instead of reading as 1.
        if (!own)
            return false;
        if (required != *own)
            return required < *own;
        plugin = afterDot(plugin);
        host = afterDot(host);
    }
    // The third part too is read up to a dot, so a host version that gets this far needs a fourth
    // part.
    const std::optional<int> own = readStrictly(beforeDot(host));
    return own && readOrOne(plugin.trimmed()) <= *own;
}

TPluginManager::TPluginManager(const QString &settingsTitle, const QString &hostVersion)
    : Settings(std::make_unique<TK4ZRegistry>(settingsTitle, AppContext().PortableMode,
                                              AppContext().PortableIniPath)),
      HostVersion(hostVersion)
{
    DisabledIDs = Settings->ReadSetting(DisabledIDsName);
}

TPluginManager::~TPluginManager()
{
    UnloadAll();
}

QString TPluginManager::Identifier(IQKPlugin *plugin)
{
    return PluginText(plugin, &IQKPluginVtbl::GetIdentifier).value_or(QString());
}

QString TPluginManager::Title(IQKPlugin *plugin)
{
    return PluginText(plugin, &IQKPluginVtbl::GetTitle).value_or(QString());
}

void TPluginManager::LoadPlugins(const QString &pluginDir, const QString &updateDir)
{
    // Plug-ins still loaded would make the same ones fail the duplicate check in AddPlugin.
    UnloadAll();
    // Sorted by name, so of two files with the same identifier the first by name is the one kept.
    const QStringList names =
        QDir(pluginDir).entryList({QStringLiteral("*.so")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QString &name : names) {
        const QString installed = updateDir + name;
        // An update whose download did not finish in the last run was never checked.
        QFile::remove(updateDir + PluginUpdatePartName(name));
        InstallPluginUpdate(updateDir, name);
        // A copy in updateDir wins over the one in pluginDir. This test must come after
        // InstallPluginUpdate, which may change what is there. Both directories are joined to the
        // name as they stand, so they must end with a separator.
        LoadPluginFile(QFileInfo::exists(installed) ? installed : pluginDir + name);
    }
}

bool TPluginManager::LoadPluginFile(const QString &path)
{
    void *handle = TSharedLibrary::Open(path);
    if (!handle)
        return false;
    const auto registerPlugIn =
        reinterpret_cast<QKRegisterPlugInFunc>(TSharedLibrary::Symbol(handle, QK_REGISTER_PLUGIN_SYMBOL));
    IQKPlugin *plugin = nullptr;
    // A library without the register function takes the same way out as one whose registration
    // fails.
    const QKResult result = registerPlugIn ? registerPlugIn(&plugin) : QK_E_FAIL;
    if (result == QK_OK && AddPlugin(plugin, QFileInfo(path).fileName())) {
        // Replaces the null that AddPlugin appended, so that unloading closes this library.
        Handles.last() = handle;
        return true;
    }
    // The code of Release lies in the library, so it must run before Close.
    if (plugin)
        plugin->lpVtbl->Release(plugin);
    TSharedLibrary::Close(handle);
    return false;
}

bool TPluginManager::AddPlugin(IQKPlugin *plugin, const QString &fileName)
{
    if (!plugin)
        return false;
    // The interface id is the layout's version: a plug-in built for another one is not called further.
    void *queried = nullptr;
    if (plugin->lpVtbl->QueryInterface(plugin, &IID_IQKPlugin, &queried) != QK_OK || queried != plugin)
        return false;
    // Gives back the reference that QueryInterface added. The reference the caller came with
    // passes to the list on success; on failure it stays with the caller.
    plugin->lpVtbl->Release(plugin);
    const std::optional<QString> id = PluginText(plugin, &IQKPluginVtbl::GetIdentifier);
    if (!id)
        return false;
    for (IQKPlugin *loaded : std::as_const(Plugins)) {
        if (Identifier(loaded) == *id)
            return false;
    }
    // The plug-in must be in the list before IsHostVersionSufficient is asked below, because that
    // looks it up by index.
    Handles.append(nullptr);
    Plugins.append(plugin);
    FileNames.append(fileName);
    // Tested first, so a plug-in already listed is not added to DisabledIDs a second time.
    if (isDisabledID(*id)) {
        Flags.append(Disabled);
    } else if (IsHostVersionSufficient(Plugins.size() - 1)) {
        Flags.append(Enabled);
    } else {
        // Disabled for its version, it stays so after a program update until the user enables it.
        Flags.append(Disabled);
        DisabledIDs = (DisabledIDs.trimmed() + QLatin1Char(' ') + *id).trimmed();
        SaveDisabledIDs();
    }
    return true;
}

void TPluginManager::UnloadAll()
{
    // All plug-ins are released before any library is closed, since their code must still be
    // mapped.
    for (IQKPlugin *plugin : std::as_const(Plugins))
        plugin->lpVtbl->Release(plugin);
    Plugins.clear();
    FileNames.clear();
    Flags.clear();
    for (void *handle : std::as_const(Handles))
        TSharedLibrary::Close(handle);
    Handles.clear();
}

int TPluginManager::UnloadPlugin(const QString &fileName)
{
    const int index = indexOf(fileName);
    if (index < 0)
        return 0;
    IQKPlugin *plugin = Plugins.takeAt(index);
    FileNames.removeAt(index);
    Flags.removeAt(index);
    plugin->lpVtbl->Release(plugin);
    TSharedLibrary::Close(Handles.takeAt(index));
    // What is left, capped at 255. A result of 0 means either that the file was not loaded or that
    // it was the last one.
    return qMin(int(Plugins.size()), 255);
}

bool TPluginManager::IsHostVersionSufficient(int index)
{
    if (index < 0 || index >= Plugins.size())
        return false;
    const std::optional<QString> minVersion = PluginText(Plugins[index], &IQKPluginVtbl::GetMinHostVersion);
    // A plug-in that gives no minimum version counts as not fitting.
    return minVersion && IsVersionSufficient(*minVersion, HostVersion);
}

bool TPluginManager::EnablePlugin(int index)
{
    // The plug-in is told first, and when its call fails, flag and list stay unchanged. The host
    // version is not checked here, so the user can enable a plug-in that AddPlugin disabled for
    // it.
    if (index < 0 || index >= Plugins.size() ||
        !handleEvent(index, QStringLiteral("plugin_start"), QString()))
        return false;
    QStringList words = idWords(DisabledIDs);
    if (words.removeOne(Identifier(Plugins[index])))
        DisabledIDs = words.join(QLatin1Char(' '));
    Flags[index] = Enabled;
    return true;
}

bool TPluginManager::DisablePlugin(int index)
{
    // A plug-in whose plugin_stop call fails stays enabled.
    if (index < 0 || index >= Plugins.size() || !handleEvent(index, QStringLiteral("plugin_stop"), QString()))
        return false;
    const QString id = Identifier(Plugins[index]);
    // Keeps each identifier in the list once, as EnablePlugin removes a single occurrence.
    if (!isDisabledID(id))
        DisabledIDs = (DisabledIDs.trimmed() + QLatin1Char(' ') + id).trimmed();
    Flags[index] = Disabled;
    return true;
}

void TPluginManager::SaveDisabledIDs()
{
    Settings->WriteSetting(DisabledIDsName, DisabledIDs.trimmed());
}

void TPluginManager::BroadcastEvent(const QString &eventName, const QString &eventData)
{
    // A plug-in that fails is passed over; the others still get the event.
    for (int index = 0; index < Plugins.size(); ++index) {
        if (Flags[index] == Enabled)
            handleEvent(index, eventName, eventData);
    }
}

QString TPluginManager::SendEventTo(const QString &fileName, const QString &eventName, const QString &eventData)
{
    for (int index = 0; index < Plugins.size(); ++index) {
        // The first enabled match answers; an empty result can also mean that the call failed or
        // that no such plug-in is enabled.
        if (Flags[index] == Enabled && FileNames[index] == fileName)
            return handleEvent(index, eventName, eventData).value_or(QString());
    }
    return QString();
}

bool TPluginManager::IsPluginEnabled(const QString &fileName) const
{
    const int index = indexOf(fileName);
    return index >= 0 && Flags[index] == Enabled;
}

QString TPluginManager::GetPluginVersion(const QString &fileName)
{
    const int index = indexOf(fileName);
    if (index < 0)
        return QString();
    return PluginText(Plugins[index], &IQKPluginVtbl::GetVersionText).value_or(QString());
}

void TPluginManager::ShowPluginOptions(const QString &fileName, const QString &languageName)
{
    // An unknown file gives index -1, which HasOptions rejects, so nothing happens.
    ShowOptions(indexOf(fileName), languageName);
}

bool TPluginManager::ShowOptions(int index, const QString &languageName)
{
    if (!HasOptions(index))
        return false;
    // The language name goes in lower case between language tags, so "German" is passed as
    // "german".
    const QByteArray parameters =
        (QStringLiteral("<language>") + languageName.toLower() + QStringLiteral("</language>")).toUtf8();
    return Plugins[index]->lpVtbl->ShowOptions(Plugins[index], parameters.constData()) == QK_OK;
}

bool TPluginManager::HasOptions(int index) const
{
    // The table entry itself may be null, which marks a plug-in without options; ShowOptions
    // relies on this test before calling it.
    return index >= 0 && index < Plugins.size() && Plugins[index]->lpVtbl->ShowOptions;
}

int TPluginManager::indexOf(const QString &fileName) const
{
    return FileNames.indexOf(fileName);
}

bool TPluginManager::isDisabledID(const QString &id) const
{
    // Compares whole words, so the identifier "ab" is not found in "abc".
    return idWords(DisabledIDs).contains(id);
}

std::optional<QString> TPluginManager::handleEvent(int index, const QString &eventName,
                                                   const QString &eventData)
{
    // The index is not checked here; callers must pass one that is in range.
    IQKPlugin *plugin = Plugins[index];
    const QByteArray name = eventName.toUtf8();
    const QByteArray data = eventData.toUtf8();
    char *slot = nullptr;
    const QKResult result = plugin->lpVtbl->HandleEvent(plugin, &slot, name.constData(), data.constData());
    return answered(result, slot);
}
