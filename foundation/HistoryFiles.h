#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Small most-recently-used input lists, one entry per line, newest first, in "<dir>/<name>.hnt" (UTF-8).

// Puts item on top (an entry equal to it in any case goes; a folder keeps its stored trailing "/" form)
// and keeps at most maxCount entries. A blank item is ignored; a failed save is ignored.
void AddToHistoryFile(const QString &dir, const QString &name, const QString &item, int maxCount);
// Loads the entries into lines when the file exists (lines cleared when it cannot be read); with
// onlyExistingFolders, entries that are not existing folders are dropped.
void LoadHistoryFile(const QString &dir, const QString &name, QStringList &lines, bool onlyExistingFolders);
// Writes lines as the whole history; a failed save is ignored.
void SaveHistoryFile(const QString &dir, const QString &name, const QStringList &lines);
// Empties an existing history file.
void ClearHistoryFile(const QString &dir, const QString &name);
// Whether the history has anything to clear: its file exists and is not empty.
bool HistoryFilePresent(const QString &dir, const QString &name);

// The box of a window whose list an input history fills.
enum class TInputHistoryBox
{
    None, // a box of a window that keeps no list while closed
    QuickSearch,
    HistorySearch,
    AddWindowAddress,
    AddWindowFolder,
    ExplorerAddress
};

struct TInputHistory
{
    QString Name;
    TInputHistoryBox Box;
};

// The program's input histories, in the order the options window lists them, each with the box that
// clearing it empties as well.
const QList<TInputHistory> &InputHistoryNames();
