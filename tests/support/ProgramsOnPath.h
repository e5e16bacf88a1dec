#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

// Points PATH at one folder while it lives, so that only the programs put there are found.
class OnlyPath
{
public:
    explicit OnlyPath(const QString &folder) : saved(qgetenv("PATH")) { qputenv("PATH", folder.toLocal8Bit()); }
    ~OnlyPath() { qputenv("PATH", saved); }
    OnlyPath(const OnlyPath &) = delete;
    OnlyPath &operator=(const OnlyPath &) = delete;

private:
    QByteArray saved;
};

// A desktop without programs that open files, folders, pages or mail while it lives: an empty PATH, no
// desktop environment or session bus named.
class NoDesktopPrograms
{
public:
    explicit NoDesktopPrograms(const QString &emptyFolder) : path(emptyFolder)
    {
        for (const char *name : variables) {
            saved.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    ~NoDesktopPrograms()
    {
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (!saved[i].isEmpty())
                qputenv(variables[i], saved[i]);
        }
    }
    NoDesktopPrograms(const NoDesktopPrograms &) = delete;
    NoDesktopPrograms &operator=(const NoDesktopPrograms &) = delete;

private:
    static constexpr const char *variables[] = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",       "KDE_FULL_SESSION",
                                                "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS", "BROWSER"};
    OnlyPath path;
    QList<QByteArray> saved;
};

// An executable shell script at path; true when written.
inline bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A stand-in program at path that writes its arguments, one a line, into recordPath once it has them all.
inline bool writeRecordingProgram(const QString &path, const QString &recordPath)
{
    const QByteArray record = recordPath.toUtf8();
    return writeScript(path, "printf '%s\\n' \"$@\" > '" + record + ".part'\n/bin/mv '" + record + ".part' '" +
                                 record + "'\n");
}
