#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include <QList>

// One INI-like settings file as the settings store keeps it: "[section]" headers and "Name=Value"
// lines, UTF-8, with "\", CR and LF escaped in values. Other sections and unknown lines are kept as
// they stand. Reads are cached while the file is unchanged; writes lock the file, re-read it and
// replace it atomically.
namespace SettingsFile {

std::optional<QString> read(const QString &path, const QString &section, const QString &name);
QStringList names(const QString &path, const QString &section);

enum class FileMode
{
    Private,
    Existing
}; // Private: 0600 file in a 0700 folder

// value == nullopt deletes. Returns false when the file cannot be written; *changed tells whether
// anything was there to change (for deletes).
bool update(const QString &path, const QString &section, const QString &name,
            const std::optional<QString> &value, FileMode mode, bool *changed = nullptr);

// Several changes under one lock and one replace of the file.
using Change = std::pair<QString, std::optional<QString>>;
bool updateMany(const QString &path, const QString &section, const QList<Change> &changes, FileMode mode);

// A file that holds section alone, with values in the given order, replacing path whole.
using Values = QList<std::pair<QString, QString>>;
bool writeSection(const QString &path, const QString &section, const Values &values, FileMode mode);
// The values of section in file order; nullopt when the file is missing or cannot be read.
std::optional<Values> readSection(const QString &path, const QString &section);

QString escapeValue(const QString &value);
QString unescapeValue(const QString &stored);

} // namespace SettingsFile
