// The moves of a download's files that the user asks for in the add-download and properties window.
#include "downloads/FileMoves.h"

#include <QFileInfo>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "transfer/PartialFileNames.h"

namespace {

// Paths are compared as they are: names that differ in case only are different files here.
TFileMove moveFile(const QString &source, const QString &target)
{
    return {source, target, target != source && !MoveFileSafely(source, target)};
}

} // namespace

TFileMove MoveFinishedFile(TDownloadFileData &Record, const QString &Folder, const QString &Name)
{
    const QString current = Record.FileName;
    if (Record.State != StateDownloaded || !QFileInfo::exists(current))
        return {current, current};
    const TFileMove move =
        moveFile(current, Folder + (Name.isEmpty() ? QFileInfo(current).fileName() : Name));
    if (move.Failed || move.Target == current)
        return move;
    const QString description = current + QStringLiteral(".txt");
    if (QFileInfo::exists(description))
        MoveFileSafely(description, move.Target + QStringLiteral(".txt"));
    Record.SetFileName(move.Target);
    if (Record.List)
        Record.List->TakeFileFromOthers(Record);
    return move;
}

TFileMove MovePartialFile(const QString &PartialFile, const QString &Folder, const QString &Name)
{
    const QFileInfo current(PartialFile);
    if (PartialFile.isEmpty() || !current.isFile() ||
        (Name.isEmpty() && NormalizeDir(current.path()) == Folder))
        return {PartialFile, PartialFile};
    return moveFile(PartialFile, Folder + (Name.isEmpty() ? current.fileName() : Name + PartialFileSuffix));
}
