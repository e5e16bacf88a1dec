#pragma once

#include <QByteArray>
#include <QFile>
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
