#pragma once

#include <QString>

// The file of the list of downloads. The reader and writer are members of TDownloadFileList
// (Open, LoadFromFile, SaveToFile) and live in DownloadListFile.cpp.

// The only version written; versions 2 to 5 are still read.
inline constexpr int DownloadListVersion = 6;

// The reserve copy beside a list file: the list path with its extension replaced by ".~ml".
QString reserveCopyPath(const QString &listPath);
// Where a list file is kept before a save that would lose something of it (a record left out, or a
// file that could not be read): "<list path>.bak", numbered when that name is taken.
QString backupCopyPath(const QString &listPath);
// The folder of the external downloader's files of a list file: "a2/<its name without extension>/" beside it.
QString serviceFolderPath(const QString &listPath);
