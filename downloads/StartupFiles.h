#pragma once

#include <QString>

class TDownloadFileList;
class TK4ZRegistry;

// The work on the user's files that start-up does before the main window shows anything.

// The program's working folders (each ending with "/") and helper programs ("" when not installed).
struct TStartupFolders
{
    // The user's shared data folder, else the program's data folder.
    QString AppDataDir;
    QString SkinDir;
    QString PreviewDir;
    QString PluginDataDir;
    QString YtDlpPath;
    QString Aria2cPath;
};

// Makes the data, temporary and preview folders, empties the preview folder and writes the folders into
// Settings.
TStartupFolders MakeStartupFolders(TK4ZRegistry &Settings);
// Deletes the files of the preview folder; a folder not named for previews is left alone.
void EmptyPreviewFolder(const QString &PreviewDir);
// Deletes the files of folder, and its links as entries of their own; nothing is followed out of it and
// its subfolders stay.
void EmptyFolder(const QString &folder);
// Moves an older layout's history and favourites from the program's folder into the data folder.
void MoveOldFiles();
// On the first run (no category file in the data folder) copies the program's category file there; moves
// an older layout's proxy lists and input histories into the data and temporary folders. True when the
// category file was copied.
bool CopyFirstRunFiles();
// Opens the list file named on the command line (then remembered as the default), else the default list
// of Settings, else "lists/default.xml" of the data folder, moving an older layout's list there first.
void OpenDownloadList(TDownloadFileList &List, TK4ZRegistry &Settings, const QString &NamedList);
