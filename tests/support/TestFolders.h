#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <map>

#include "foundation/AppContext.h"

// A private temporary home for one test: HOME (with its "Downloads" folder), the XDG config, data, cache
// and runtime folders point into it and the application context's folders are set up there; everything is
// restored when it goes. Programs the test starts inherit them. The root stays short, since a local
// socket's path in the runtime folder is limited to 108 bytes.
class TestFolders
{
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders &) = delete;
    TestFolders &operator=(const TestFolders &) = delete;

    QString root() const { return dir.path() + u'/'; }
    QString homeDir() const { return root() + QStringLiteral("home/"); }
    QString configDir() const { return root() + QStringLiteral("config/"); }
    QString runtimeDir() const { return root() + QStringLiteral("runtime/"); }
    QString dataDir() const { return AppContext().DataDir; }
    // A file under root() with the given content; returns its path.
    QString writeFile(const QString &relativePath, const QByteArray &content) const;

private:
    void setEnv(const char *name, const QString &value);

    QTemporaryDir dir;
    TAppContext savedContext;
    std::map<QByteArray, QByteArray> savedEnv; // empty value: was unset
};

// The permission bits of path itself (a link is not followed); 0 when it does not exist.
unsigned fileModeOf(const QString &path);

// The time a file written in folder now is given. File times come from the kernel's coarse clock, which may
// lag the clock QDateTime reads by some milliseconds: a file written after that clock was read can carry an
// earlier time, but never one earlier than this.
QDateTime fileSystemNow(const QString &folder);
