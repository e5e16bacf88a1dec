#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <map>

// Desktop entries read back as a desktop reads them.

using DesktopEntryGroups = std::map<QString, std::map<QString, QString>>;

// The string escapes of a value, undone.
inline QString unescapeDesktopValue(const QString &value)
{
    QString text;
    for (qsizetype k = 0; k < value.size(); ++k) {
        if (value[k] != u'\\' || k + 1 == value.size()) {
            text += value[k];
            continue;
        }
        const QChar next = value[++k];
        text += next == u's'   ? u' '
                : next == u'n' ? u'\n'
                : next == u't' ? u'\t'
                : next == u'r' ? u'\r'
                               : next;
    }
    return text;
}

// A desktop entry read back as a desktop reads it: a line is a group header, a comment or one key.
inline DesktopEntryGroups readDesktopEntry(const QString &text)
{
    DesktopEntryGroups groups;
    QString group;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            groups[group][line.left(equals)] = unescapeDesktopValue(line.mid(equals + 1));
    }
    return groups;
}

// The arguments of an unescaped Exec value by its quoting rules, "%%" standing for "%".
inline QStringList desktopExecArguments(const QString &exec)
{
    QStringList arguments;
    QString argument;
    bool quoted = false;
    bool started = false;
    for (qsizetype k = 0; k < exec.size(); ++k) {
        const QChar c = exec[k];
        if (quoted && c == u'\\' && k + 1 < exec.size()) {
            argument += exec[++k];
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c == u' ' && !quoted) {
            if (started)
                arguments.append(argument);
            argument.clear();
            started = false;
        } else {
            argument += c;
            started = true;
        }
    }
    if (started)
        arguments.append(argument);
    for (QString &each : arguments)
        each.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// The desktop entry at path; empty when it cannot be read.
inline DesktopEntryGroups readDesktopEntryFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? readDesktopEntry(QString::fromUtf8(file.readAll()))
                                          : DesktopEntryGroups();
}
