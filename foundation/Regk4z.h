#pragma once

#include <QString>
#include <QStringList>
#include <utility>

// The settings store: named string values, shared by every store object of one title and by other
// processes. Outside portable mode the values live in the per-user file "K4Z/<title>.ini" under the
// XDG config folder; in portable mode in the "[\<title>]" section of the INI file beside the program.
// Every read sees the file as it is now; every write is a locked read-modify-write ending in an
// atomic replace. Nothing here throws: failures come back as false or an empty value.
class TK4ZRegistry
{
public:
    TK4ZRegistry(const QString &title, bool portable, const QString &iniFileName);

    // Stores value under name (matched case-insensitively); false when the file cannot be written.
    bool WriteSetting(const QString &name, const QString &value, bool forceRegistry = false);
    // Stores several values at once, under one lock and one replace of the file.
    bool WriteSettings(const QList<std::pair<QString, QString>> &values);
    // The stored value; empty when there is none. Creates nothing.
    QString ReadSetting(const QString &name, bool forceRegistry = false);
    // Removes name. Portable mode always answers false; otherwise true only when a value was removed.
    bool DeleteSetting(const QString &name);
    // The names stored in this store's section, in file order.
    QStringList SettingNames(bool forceRegistry = false);

    QString Title() const { return title; }
    QString KeyPath() const { return QStringLiteral("\\Software\\K4Z") + title; }
    QString IniSection() const { return title; }
    bool Portable() const { return portable; }
    // The file that operations with forceRegistry use: the per-user file.
    QString UserFilePath() const;

private:
    QString filePathFor(bool forceRegistry) const;

    QString title; // always with one leading "\"
    bool portable;
    QString iniFileName;
};

// A store on the program's own settings, as the application context describes them.
TK4ZRegistry AppSettingsStore();
