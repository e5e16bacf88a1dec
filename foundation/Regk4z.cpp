/*
 * Maps named settings to one section of an INI file and hands the reading and writing to
 * SettingsFile. filePathFor picks the file for each call; the writers compare its answer with the
 * per-user path to choose between the Existing and Private file modes. The object holds no values
 * itself, so copies of it can be used side by side.
 */
#include "foundation/Regk4z.h"

#include <QStandardPaths>

#include "foundation/AppContext.h"
#include "foundation/SettingsFile.h"

// A leading backslash is added only when missing, so "App" and "\App" both give the title "\App".
TK4ZRegistry::TK4ZRegistry(const QString &title, bool portable, const QString &iniFileName)
    : title(title.startsWith(u'\\') ? title : u'\\' + title), portable(portable), iniFileName(iniFileName)
{
}

QString TK4ZRegistry::UserFilePath() const
{
    // mid(1) drops the leading backslash, which would otherwise end up in the file name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/K4Z/") +
           title.mid(1) + QStringLiteral(".ini");
}

QString TK4ZRegistry::filePathFor(bool forceRegistry) const
{
    // An empty iniFileName falls back to the per-user file even in portable mode.
    return portable && !forceRegistry && !iniFileName.isEmpty() ? iniFileName : UserFilePath();
}

bool TK4ZRegistry::WriteSetting(const QString &name, const QString &value, bool forceRegistry)
{
    const bool toIni = filePathFor(forceRegistry) != UserFilePath();
    return SettingsFile::update(filePathFor(forceRegistry), title, name, value,
                                toIni ? SettingsFile::FileMode::Existing : SettingsFile::FileMode::Private);
}

bool TK4ZRegistry::WriteSettings(const QList<std::pair<QString, QString>> &values)
{
    const bool toIni = filePathFor(false) != UserFilePath();
    QList<SettingsFile::Change> changes;
    for (const auto &[name, value] : values)
        changes.append({name, value});
    return SettingsFile::updateMany(filePathFor(false), title, changes,
                                    toIni ? SettingsFile::FileMode::Existing
                                          : SettingsFile::FileMode::Private);
}

QString TK4ZRegistry::ReadSetting(const QString &name, bool forceRegistry)
{
    // A missing name and a stored empty value look the same to the caller.
    return SettingsFile::read(filePathFor(forceRegistry), title, name).value_or(QString());
}

bool TK4ZRegistry::DeleteSetting(const QString &name)
{
    const bool toIni = filePathFor(false) != UserFilePath();
    bool removed = false;
    const bool written = SettingsFile::update(
        filePathFor(false), title, name, std::nullopt,
        toIni ? SettingsFile::FileMode::Existing : SettingsFile::FileMode::Private, &removed);
    // In portable mode the line is still removed from the INI file; only the answer stays false.
    return !toIni && written && removed;
}

QStringList TK4ZRegistry::SettingNames(bool forceRegistry)
{
    return SettingsFile::names(filePathFor(forceRegistry), title);
}

TK4ZRegistry AppSettingsStore()
{
    const TAppContext &context = AppContext();
    return TK4ZRegistry(context.ApplicationTitle, context.PortableMode, context.PortableIniPath);
}
