/*
 * Builds desktop entry texts and keeps the user's autostart and launcher entries on disk. A
 * TDesktopEntry goes through DesktopEntryText, where commands are quoted and then escaped like
 * other values, to WriteDesktopEntry, which compares bytes before it replaces a file.
 * SetAutostartEntry and WriteLauncherEntry both go through writeEntryInFolder, which makes the
 * folder and logs a failure.
 */
#include "platform/gui/DesktopEntry.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "foundation/AppContext.h"

namespace {

// The escapes of a string value; a leading blank would be lost to the reader without its own.
QString escapeValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            escaped += c;
        }
    }
    // Only the first blank needs this: once it is written as an escape, those after it no longer
    // lead the value.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

// One argument of Exec: quoted when it holds a reserved character, with "%" doubled since a single
// one starts a field code.
QString quoteArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    // A percent sign alone does not call for quotes: "50%" becomes 50%% and stays bare.
    text.replace(u'%', QStringLiteral("%%"));
    // An empty argument must be quoted too, or it would vanish between the joining blanks.
    const bool quoted = text.isEmpty() || std::any_of(text.cbegin(), text.cend(), [](QChar c) {
                            return reserved.contains(c);
                        });
    if (!quoted)
        return text;
    QString inner;
    for (const QChar c : text) {
        // These four keep a meaning inside double quotes and need a backslash; the other reserved
        // characters are covered by the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        inner += c;
    }
    return u'"' + inner + u'"';
}

QString execValue(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(quoteArgument(argument));
    return quoted.join(u' ');
}

void appendKey(QString &text, const QString &key, const QString &value)
{
    text += key + u'=' + escapeValue(value) + u'\n';
}

} // namespace

QString DesktopEntryText(const TDesktopEntry &entry)
{
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto &[key, value] : entry.Keys)
        appendKey(text, key, value);
    // The command is quoted first and escaped second, as a reader undoes the two in reverse. One
    // backslash in an argument becomes two in quoteArgument and four in the file.
    if (!entry.Exec.isEmpty())
        appendKey(text, QStringLiteral("Exec"), execValue(entry.Exec));
    if (!entry.Actions.isEmpty()) {
        QString ids;
        // Each id is closed by a semicolon, the last one too: "a" and "b" give "a;b;". The same
        // ids name the groups below, which is how a reader finds them.
        for (const TDesktopAction &action : entry.Actions)
            ids += action.Id + u';';
        appendKey(text, QStringLiteral("Actions"), ids);
    }
    for (const TDesktopAction &action : entry.Actions) {
        text += QStringLiteral("\n[Desktop Action ") + action.Id + QStringLiteral("]\n");
        appendKey(text, QStringLiteral("Name"), action.Name);
        appendKey(text, QStringLiteral("Exec"), execValue(action.Exec));
    }
    return text;
}

bool WriteDesktopEntry(const QString &path, const TDesktopEntry &entry)
{
    const QByteArray content = DesktopEntryText(entry).toUtf8();
    QFile existing(path);
    // An unchanged file is left untouched; one that is missing or unreadable falls through to the
    // writing.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure at any
    // step leaves the former entry whole.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

namespace {

bool writeEntryInFolder(const QString &path, const TDesktopEntry &entry, const char *kind)
{
    // mkpath also succeeds when the folder is there already.
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && WriteDesktopEntry(path, entry))
        return true;
    qWarning("The %s entry %s could not be written", kind, qPrintable(path));
    return false;
}

} // namespace

TDesktopEntry ProgramDesktopEntry(const QStringList &exec)
{
    // The keys are written in this order; with no actions, the Actions key is left out.
    return {{{QStringLiteral("Type"), QStringLiteral("Application")},
             {QStringLiteral("Name"), AppContext().ApplicationTitle}},
            exec,
            {}};
}

QString AutostartEntryPath()
{
    // The title is part of the file name, so an entry is found again only under the title it was
    // written with.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart/") + AppContext().ApplicationTitle + QStringLiteral(".desktop"));
}

bool SetAutostartEntry(bool enable, const QString &program)
{
    const QString path = AutostartEntryPath();
    if (!enable) {
        // Having no entry to remove counts as success.
        if (QFile::exists(path) && !QFile::remove(path)) {
            qWarning("The autostart entry %s could not be removed", qPrintable(path));
            return false;
        }
        return true;
    }
    return writeEntryInFolder(path, ProgramDesktopEntry({program, QStringLiteral("-autorun")}), "autostart");
}

QString LauncherEntryPath()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + u'/' +
                           LauncherEntryFileName);
}

bool WriteLauncherEntry(const TDesktopEntry &entry)
{
    return writeEntryInFolder(LauncherEntryPath(), entry, "launcher");
}
