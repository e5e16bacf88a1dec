/*
 * Prepares the user's folders and files at start-up: makes the working folders and records them in
 * the settings, clears old previews, brings files of an older layout over from the program's
 * folder and opens a download list. The moves share one helper that leaves an existing target
 * alone. The paths come from the application context, and the data and temporary folders must
 * exist before files are moved into them, since a rename makes no folders.
 */
#include "downloads/StartupFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/Regk4z.h"

namespace {

// A one-time move of an older layout's file: never over an existing file, never through a link.
void moveIfMissing(const QString &from, const QString &to)
{
    const QFileInfo source(from);
    // exists() follows links, so a dangling link at the target looks missing to it; the last test
    // catches that case.
    if (source.isSymLink() || !source.isFile() || QFileInfo(to).exists() || QFileInfo(to).isSymLink())
        return;
    QFile::rename(from, to);
}

} // namespace

TStartupFolders MakeStartupFolders(TK4ZRegistry &Settings)
{
    const TAppContext &context = AppContext();
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    TStartupFolders folders;
    folders.AppDataDir = generic.isEmpty() ? context.DataDir : withTrailingSlash(generic);
    folders.SkinDir = context.SkinDir;
    folders.PreviewDir = context.TempDir + QStringLiteral("Preview/");
    folders.PluginDataDir = context.DataDir + QStringLiteral("Plugins/");
    folders.YtDlpPath = FindExternalProgram(QStringLiteral("yt-dlp"));
    folders.Aria2cPath = FindExternalProgram(QStringLiteral("aria2c"));

    QDir().mkpath(context.DataDir);
    QDir().mkpath(context.TempDir);
    Settings.WriteSetting(QStringLiteral("TempDir"), context.TempDir);
    QDir().mkpath(folders.PreviewDir);
    EmptyPreviewFolder(folders.PreviewDir);
    // This setting gets the program's data folder, not the shared folder that folders.AppDataDir
    // usually holds.
    Settings.WriteSetting(QStringLiteral("AppDataDir"), context.DataDir);
    Settings.WriteSetting(QStringLiteral("AppDataPluginsDir"), folders.PluginDataDir);
    return folders;
}

void EmptyPreviewFolder(const QString &PreviewDir)
{
    // The test is case-sensitive and covers the whole path: "/tmp/Preview/" passes,
    // "/tmp/preview/" does not.
    if (PreviewDir.contains(QStringLiteral("Preview")))
        EmptyFolder(PreviewDir);
}

void EmptyFolder(const QString &folder)
{
    // QDir takes an empty path as the current directory, whose files would then be deleted.
    if (folder.isEmpty())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // The System filter brings in broken links, which are removed here, but also sockets and
        // pipes, which stay.
        if (entry.isSymLink() || entry.isFile())
            QFile::remove(entry.absoluteFilePath());
    }
}

void MoveOldFiles()
{
    for (const QString &name : {QStringLiteral("history.xml"), QStringLiteral("favorites.xml")})
        moveIfMissing(AppContext().ProgramDir + name, AppContext().DataDir + name);
}

bool CopyFirstRunFiles()
{
    const TAppContext &context = AppContext();
    // An existing category file also skips the moves further down, so they are tried only while it
    // is missing.
    if (QFileInfo::exists(context.DataDir + QStringLiteral("nodelist.xml")))
        return false;
    bool copied = false;
    for (const QString &name : {QStringLiteral("nodelist_ua.xml"), QStringLiteral("nodelist_ru.xml"),
                                QStringLiteral("nodelist.xml")}) {
        const QFileInfo source(context.ProgramDir + name);
        // The first regular file in this order wins. The loop ends even when its copy fails, so no
        // other candidate is tried and the result is false.
        if (source.isFile() && !source.isSymLink()) {
            copied = QFile::copy(source.filePath(), context.DataDir + QStringLiteral("nodelist.xml"));
            break;
        }
    }
    for (const QString &name : {QStringLiteral("plsf.dat"), QStringLiteral("plsh.dat")})
        moveIfMissing(context.ProgramDir + name, context.DataDir + name);
    const QStringList hintFiles = {
        QStringLiteral("FTPExpURLComboBox.hnt"),    QStringLiteral("FTPProxyServerComboBox.hnt"),
        QStringLiteral("GroupURLComboBox.hnt"),     QStringLiteral("HTTPProxyServerComboBox.hnt"),
        QStringLiteral("SaveToComboBox.hnt"),       QStringLiteral("SearchComboBox.hnt"),
        QStringLiteral("SearchStringComboBox.hnt"), QStringLiteral("SFFilesComboBox.hnt"),
        QStringLiteral("URLComboBox.hnt")};
    for (const QString &name : hintFiles)
        moveIfMissing(context.ProgramDir + QStringLiteral("temp/") + name, context.TempDir + name);
    return copied;
}

void OpenDownloadList(TDownloadFileList &List, TK4ZRegistry &Settings, const QString &NamedList)
{
    const QString fallback = AppContext().DataDir + QStringLiteral("lists/default.xml");
    try {
        if (!NamedList.isEmpty())
            Settings.WriteSetting(QStringLiteral("DefaultDownloadList"), NamedList);
        const QString stored =
            NamedList.isEmpty() ? Settings.ReadSetting(QStringLiteral("DefaultDownloadList")) : NamedList;
        const QString programList = AppContext().ProgramDir + QStringLiteral("lists/default.xml");
        if (!stored.isEmpty() && QFileInfo(stored).isFile()) {
            List.Open(stored);
            return;
        }
        // The older list is taken over only when no list is stored. A stored path whose file is
        // gone leads straight to the fallback.
        if (stored.isEmpty() && QFileInfo(programList).isFile()) {
            Settings.WriteSetting(QStringLiteral("DefaultDownloadList"), fallback);
            moveIfMissing(programList, fallback);
        }
        List.Open(fallback);
    } catch (...) {
        // An exception from the settings or from opening a list ends up here; one thrown by this
        // second attempt goes on to the caller.
        List.Open(fallback);
    }
}
