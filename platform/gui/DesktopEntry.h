#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// An action group of a desktop entry ("[Desktop Action <Id>]"), listed in the entry's Actions key.
struct TDesktopAction
{
    QString Id;
    QString Name;
    QStringList Exec; // the program and its arguments
};

// A desktop entry file: the keys of its "[Desktop Entry]" group in order, its command and its actions.
struct TDesktopEntry
{
    QList<std::pair<QString, QString>> Keys;
    QStringList Exec; // the program and its arguments; empty: no Exec key
    QList<TDesktopAction> Actions;
};

// The file's text: every value escaped, so that none can start a line, a key or a group, and the
// command's arguments quoted by the desktop entry rules.
QString DesktopEntryText(const TDesktopEntry &entry);

// Writes the entry to path unless the file holds that text already; false when writing failed.
bool WriteDesktopEntry(const QString &path, const TDesktopEntry &entry);

// An application entry named by the application title that runs exec.
TDesktopEntry ProgramDesktopEntry(const QStringList &exec);

// The autostart entry of the program: the user's autostart folder, named by the application title.
QString AutostartEntryPath();
// Writes the entry that starts program with "-autorun" at log-in, or removes it; a failure is logged
// and false.
bool SetAutostartEntry(bool enable, const QString &program);

// The program's own entry in the user's applications folder, by the name its launcher is known by.
inline const QString LauncherEntryFileName = QStringLiteral("tarvelo.desktop");
QString LauncherEntryPath();
// Writes the program's entry, making its folder first; a failure is logged and false.
bool WriteLauncherEntry(const TDesktopEntry &entry);
