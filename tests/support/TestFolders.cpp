#include "TestFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <sys/stat.h>

#include "ProcessTemporaries.h"

TestFolders::TestFolders() : savedContext(AppContext())
{
    setEnv("HOME", homeDir());
    setEnv("XDG_CONFIG_HOME", configDir());
    setEnv("XDG_DATA_HOME", root() + QStringLiteral("share"));
    // Some libraries (Mesa's shader cache) take the account's home, not HOME, unless this is set.
    setEnv("XDG_CACHE_HOME", root() + QStringLiteral("cache"));
    setEnv("XDG_RUNTIME_DIR", root() + QStringLiteral("runtime"));
    QDir().mkpath(homeDir() + QStringLiteral("Downloads"));
    QDir().mkpath(configDir());
    QDir().mkpath(root() + QStringLiteral("runtime"));
    QFile::setPermissions(root() + QStringLiteral("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Qt reads the settings folder once a process, so its own settings (a file dialog's) would follow the
    // first test's folder, after that test removed it.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, configDir());
    InitAppContext(QCoreApplication::applicationFilePath());
}

TestFolders::~TestFolders()
{
    // The web engine and Qt's settings may still write here after the test.
    ProcessTemporaries::RemoveAtTheEnd(root());
    AppContext() = savedContext;
    for (const auto &[name, value] : savedEnv) {
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

void TestFolders::setEnv(const char *name, const QString &value)
{
    savedEnv.emplace(name, qgetenv(name));
    qputenv(name, value.toUtf8());
}

QString TestFolders::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString path = root() + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

unsigned fileModeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QDateTime fileSystemNow(const QString &folder)
{
    QTemporaryFile marker(folder + QStringLiteral("/now-XXXXXX"));
    if (!marker.open() || marker.write("x") != 1 || !marker.flush())
        return {};
    return QFileInfo(marker.fileName()).lastModified();
}
