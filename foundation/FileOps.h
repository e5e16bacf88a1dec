#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "foundation/DateTimeValue.h"

class QSaveFile;

// Shared file and folder operations. Prefixes and suffixes match names literally: "*", "?" and "[" are
// ordinary characters. The prefix helpers refuse "/", the home folder itself, "" and relative folders.

// True when the path exists and is not a folder.
bool IsPlainFile(const QString &path);
// Whether two paths name one file: a relative and a whole spelling, "..", a doubled "/", a link. Paths
// of files not there yet are compared as whole, cleaned paths; an empty path names no file.
bool IsSameFilePath(const QString &one, const QString &other);
// True for an existing regular file whose content type is sound or video: what may go to a player.
bool IsAudioOrVideoFile(const QString &fileName);
// Sets an existing file's last-write time to a local date-time value; errors are ignored.
void SetFileDateTime(const QString &fileName, TDateTime dateTime);
// Moves the file to the desktop trash; false when it cannot (no trash on that file system, for one).
bool DeleteToRecycleBin(const QString &fileName);

// Deletes the files in dir (ending with "/") whose names begin with prefix.
void DeleteFilesByPrefix(const QString &dir, const QString &prefix);
// The full path of the first file, in name order, whose name begins with prefix.
std::optional<QString> FindFileByPrefix(const QString &dir, const QString &prefix);
// The names of folder's entries of the given kinds (QDir::Files, Dirs, Hidden, System), "." and ".."
// left out, sorted without regard to case; empty for an empty or missing folder.
QStringList ListFolderNames(const QString &folder, QDir::Filters kinds);

// Writes data through file, which the caller opened, and commits it; false, with the old file kept, unless
// every byte reached the file.
bool CommitWhole(QSaveFile &file, const QByteArray &data);

// Replaces target whole with data through a temporary beside it and a rename; the file gets mode 0600.
// False, with the old target kept, when it could not be written.
bool WritePrivateFile(const QString &target, const QByteArray &data);

// Moves the file source to target, never replacing an existing target: a rename, or across file systems a
// copy to a temporary name beside target that is synced and renamed into place before source is removed.
// False when the file could not be moved; source is then kept and no temporary is left. The copy blocks the
// caller: a window moves through TFileMoveJob.
bool MoveFileSafely(const QString &source, const QString &target);
// The first step of a move: a rename that never replaces target. False with errno set when it failed; EXDEV
// means that only a copy can move the file.
bool RenameFileSafely(const QString &source, const QString &target);
// Called after each copied block with the bytes copied so far; false stops the copy.
using TCopyProgress = std::function<bool(qint64 copied)>;
// The copy step of a move across file systems. It starts only when the target's file system has room for the
// whole file. 0 when the file moved; otherwise the errno of the failure (IsNoRoomError tells a lack of
// room), with source kept and no temporary left.
int MoveFileByCopy(const QString &source, const QString &target, const TCopyProgress &progress = {});
// ENOSPC, EDQUOT and EFBIG: the file does not fit where it was to go, and trying again will not change that.
bool IsNoRoomError(int error);

// Faults that tests inject into the moves: a rename that meets another file system, a copy that fails once
// this many bytes are written (-1: never), the free space the room check sees (-1: the file system's).
struct TMoveFaults
{
    bool RenameCrossesDevices = false;
    qint64 FailCopyAfter = -1;
    qint64 FreeSpace = -1;
};
TMoveFaults &MoveFaults();

struct TCopyMoveResult
{
    int Result = 0;   // 0 when every file arrived
    QString NewNames; // the targets that got a new name, CR LF separated
};
// Copies (files or folders) or moves files into dest; symbolic links are copied as links. A name taken
// in dest is never overwritten: with renameOnCollision the item arrives as "name (2).ext" and the like,
// else it is left out and the result is not 0.
TCopyMoveResult ShellCopyMoveFiles(const QStringList &files, const QString &dest, bool move,
                                   bool renameOnCollision);
// The name under which the file oldName arrived, given the new names of its copy or move: oldName when
// none changed, the only new name after a single file, else the new name that reads oldName once its
// " (N)" part is taken out (ignoring case; that name leaves the list, so that each is matched once).
QString MatchRenamedTarget(QStringList &newNames, const QString &oldName, bool singleSource);
