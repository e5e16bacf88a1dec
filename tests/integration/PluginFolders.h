#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include "TestFolders.h"

// A plug-in folder and an update folder of their own, private as the loader wants them, and the
// journal the test plug-ins append their calls to.
class PluginFolders
{
public:
    PluginFolders()
    {
        qputenv("TARVELO_PLUGIN_JOURNAL", QFile::encodeName(journalPath()));
        makePrivateFolder(pluginDir());
        makePrivateFolder(updateDir());
    }
    ~PluginFolders() { qunsetenv("TARVELO_PLUGIN_JOURNAL"); }

    QString pluginDir() const { return folders.root() + QStringLiteral("program/Plugins/"); }
    QString updateDir() const { return folders.dataDir() + QStringLiteral("Plugins/"); }
    QString journalPath() const { return folders.root() + QStringLiteral("journal.txt"); }

    // Copies the test plug-in variant ("sound", "sameid", ...) to folder + name; returns its path.
    QString install(const QString &variant, const QString &name, const QString &folder = {},
                    QFile::Permissions permissions = ownerWritable) const
    {
        const QString path = (folder.isEmpty() ? pluginDir() : folder) + name;
        QFile::copy(QStringLiteral(TARVELO_TEST_PLUGINS_DIR) + variant + QStringLiteral(".so"), path);
        QFile::setPermissions(path, permissions);
        return path;
    }

    // The calls the plug-ins journaled, "<id> <call> <arguments>" each; emptied by the call.
    QStringList takeJournal() const
    {
        QFile file(journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        file.remove();
        return lines;
    }

    static void makePrivateFolder(const QString &path)
    {
        QDir().mkpath(path);
        QFile::setPermissions(path, ownerWritable);
    }

    static constexpr QFile::Permissions ownerWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther;

    TestFolders folders;
};
