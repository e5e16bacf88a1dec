#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include "TestFolders.h"

// Writable by the owner only, as the loader wants plug-ins and their folders.
constexpr QFile::Permissions ownerWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther;

inline void makePluginFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, ownerWritable);
}

// Copies the test plug-in variant ("sound", "sameid", ...) to path.
inline void installTestPlugin(const QString &variant, const QString &path,
                              QFile::Permissions permissions = ownerWritable)
{
    QFile::copy(QStringLiteral(TARVELO_TEST_PLUGINS_DIR) + variant + QStringLiteral(".so"), path);
    QFile::setPermissions(path, permissions);
}

// The journal the test plug-ins append their calls to while it exists, "<id> <call> <arguments>" a line.
class PluginJournal
{
public:
    explicit PluginJournal(const QString &path) : path(path)
    {
        qputenv("TARVELO_PLUGIN_JOURNAL", QFile::encodeName(path));
    }
    ~PluginJournal() { qunsetenv("TARVELO_PLUGIN_JOURNAL"); }

    // The calls journaled since the last take. The file is read on from where the last take ended, never
    // removed: a plug-in thread appending between a read and a removal would lose its line.
    QStringList take() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(consumed))
            return {};
        const QByteArray text = file.readAll();
        // A line still being written waits for the next take.
        const qsizetype complete = text.lastIndexOf('\n') + 1;
        consumed += complete;
        return QString::fromUtf8(text.left(complete)).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString path;
    mutable qint64 consumed = 0;
};

// A plug-in folder and an update folder of their own, and a journal.
class PluginFolders
{
public:
    PluginFolders()
    {
        makePluginFolder(pluginDir());
        makePluginFolder(updateDir());
    }

    QString pluginDir() const { return folders.root() + QStringLiteral("program/Plugins/"); }
    QString updateDir() const { return folders.dataDir() + QStringLiteral("Plugins/"); }

    // Copies the test plug-in variant to folder (the plug-in folder when empty) + name.
    void install(const QString &variant, const QString &name, const QString &folder = {},
                 QFile::Permissions permissions = ownerWritable) const
    {
        installTestPlugin(variant, (folder.isEmpty() ? pluginDir() : folder) + name, permissions);
    }
    QStringList takeJournal() const { return journal.take(); }

    TestFolders folders;
    PluginJournal journal{folders.root() + QStringLiteral("journal.txt")};
};
