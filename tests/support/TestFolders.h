#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

#include "foundation/AppContext.h"

// A private temporary home for one test: XDG config, data and runtime folders point into it and the
// application context's folders are set up there; everything is restored when it goes.
class TestFolders
{
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders &) = delete;
    TestFolders &operator=(const TestFolders &) = delete;

    QString root() const { return dir.path() + u'/'; }
    QString configDir() const { return root() + QStringLiteral("config/"); }
    QString dataDir() const { return AppContext().DataDir; }
    // A file under root() with the given content; returns its path.
    QString writeFile(const QString &relativePath, const QByteArray &content) const;

private:
    void setEnv(const char *name, const QString &value);

    QTemporaryDir dir;
    TAppContext savedContext;
    std::map<QByteArray, QByteArray> savedEnv; // empty value: was unset
};
