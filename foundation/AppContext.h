#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class IDialogServices;
class IIntegrationServices;
class IMainWindowServices;
class ISiteExplorerServices;
class QLockFile;
class THandOverServer;
class TRefererList;

// Process-wide values that start-up fixes before any window exists. Folders end with "/".
struct TAppContext
{
    bool PortableMode = false;
    QString PortableIniPath; // the program file's path with ".ini", in portable mode only
    QString PortableExeDir;  // the folder holding the program's folder, without a trailing "/"
    QString PreviousExeDir;  // "QKDLast" as read at start-up
    QString ProgramFile; // the program's own executable
    QString ProgramDir;
    QString DataDir;
    QString TempDir;
    QString ProtectedTempDir;
    QString VideoToolTempDir; // the video tool's files; made by PrepareVideoToolTempDir on first use
    QString SkinDir;          // the skin in use, unpacked
    QString ApplicationTitle = QStringLiteral("Tarvelo");
    // The program's own command-line arguments, without the program's path (the first is "-stopall",
    // a URL, ...).
    QStringList CommandLine;

    // The neighbours the core calls; each is absent (null) while its window or host does not exist.
    IMainWindowServices *MainWindow = nullptr;
    IDialogServices *Dialogs = nullptr;
    ISiteExplorerServices *SiteExplorer = nullptr;
    IIntegrationServices *Integration = nullptr;

    // The referer rules, loaded once by start-up; none until then.
    std::shared_ptr<const TRefererList> Referers;

    // Held by the running instance until its end: its lock file marks that an instance runs, and its end
    // of the hand-over channel takes later starts' command lines. Both null in any other process.
    std::shared_ptr<QLockFile> InstanceMutex;
    std::shared_ptr<THandOverServer> HandOverServer;
    // Whether hand-over values are read and written in the user's settings file even in portable mode.
    bool HandOverInRegistry = true;
};

TAppContext &AppContext();

// The main window's and the integration's services; null while they do not exist.
inline IMainWindowServices *AppMainWindow()
{
    return AppContext().MainWindow;
}
inline IIntegrationServices *AppIntegration()
{
    return AppContext().Integration;
}

// Fills the context for a program file at programFilePath; creates the data and temporary folders.
void InitAppContext(const QString &programFilePath);

// Makes the video tool's temporary folder when it is missing (readable by the user only); the folder.
QString PrepareVideoToolTempDir();

// The folder with a "/" at its end.
QString withTrailingSlash(const QString &folder);

// The folder that holds folder (given with or without a trailing "/"), without a trailing "/"; a root
// folder is its own parent.
QString parentFolderOf(const QString &folder);
