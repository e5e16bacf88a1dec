#include "downloads/DownloadFileList.h"

#include <QFileInfo>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

// Copying and moving the files of completed downloads into a folder the user picks.

namespace {

constexpr int MissingFileTextID = 14211;
constexpr int MissingFileCaptionID = 13052;
constexpr int MissingFileSeconds = 30;
constexpr int CopyPromptID = 14140;
constexpr int MovePromptID = 14141;
constexpr qint32 FileHandledAction = 1; // the read mark's "opened, copied or moved"

void showMissingFile(const QString &path)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.Caption = window->LanguageText(TLanguageSection::GeneralMessages, MissingFileCaptionID);
    box.Text = FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, MissingFileTextID), path);
    box.CountdownSeconds = MissingFileSeconds;
    window->ShowMessageBox(box);
}

// The folder the user picks, starting at the first file's folder; empty when cancelled.
QString chooseDestination(bool move, const QString &firstSource)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    IMainWindowServices *window = AppContext().MainWindow;
    if (!dialogs || !window)
        return {};
    const QString prompt =
        window->LanguageText(TLanguageSection::UserMessages, move ? MovePromptID : CopyPromptID);
    return dialogs->ChooseFolder(prompt, ExtractFilePath(firstSource));
}

// A copy takes the finished file or folder as the downloader left it; a move only the download's own file.
QString sourceOf(const TDownloadFileData &record, bool move)
{
    if (move)
        return record.FileName;
    const QString local = record.GetLocalPath(true);
    return local.isEmpty() ? record.FileName : local;
}

bool sourceExists(const QString &source, bool move)
{
    return move ? IsPlainFile(source) : QFileInfo::exists(source);
}

// Never over a file that is already there.
bool moveAlong(const QString &from, const QString &to)
{
    return QFileInfo::exists(from) && !QFileInfo::exists(to) && MoveFileSafely(from, to);
}

// The record follows its file to newPath, and the description and subtitle files follow too.
void followMovedFile(TDownloadFileData &record, const QString &newPath)
{
    const QString oldPath = record.FileName;
    record.SetFileName(newPath);
    record.SaveDir = NormalizeDir(ExtractFilePath(newPath));
    moveAlong(oldPath + QStringLiteral(".txt"), newPath + QStringLiteral(".txt"));
    if (!record.srtfile.isEmpty()) {
        const QString subtitle = record.SaveDir + ExtractFileName(record.srtfile);
        if (moveAlong(record.srtfile, subtitle))
            record.srtfile = subtitle;
    }
    record.MarkAsRead(FileHandledAction);
}

} // namespace

void TDownloadFileList::CopyFilesByIDs(const QString &IDs)
{
    copyOrMoveFiles(IDs, false);
}

void TDownloadFileList::MoveFilesByIDs(const QString &IDs)
{
    copyOrMoveFiles(IDs, true);
}

void TDownloadFileList::copyOrMoveFiles(const QString &IDs, bool move)
{
    QString destination;
    QStringList sources;
    QList<qint32> taken;
    // Looked up one by one: the folder chooser runs an event loop in which the list may change.
    for (const qint32 id : ReadDownloadIDs(IDs).IDs) {
        TDownloadFileData *record = FindByID(id);
        if (!record || record->State != StateDownloaded)
            continue;
        const QString source = sourceOf(*record, move);
        if (!sourceExists(source, move)) {
            showMissingFile(source);
            continue;
        }
        if (destination.isEmpty()) {
            destination = chooseDestination(move, source);
            if (destination.isEmpty())
                return;
        }
        if (!move)
            record->MarkAsRead(FileHandledAction);
        sources << source;
        taken << id;
    }
    if (!sources.isEmpty()) {
        const TCopyMoveResult result = ShellCopyMoveFiles(sources, destination, move, false);
        // Each record whose file arrived follows it, even when another file was left out.
        if (move)
            followMovedFiles(taken, NormalizeDir(destination), result.NewNames);
    }
    if (move) {
        if (IMainWindowServices *window = AppContext().MainWindow)
            window->RefreshDownloadRows();
    }
}

void TDownloadFileList::followMovedFiles(const QList<qint32> &ids, const QString &destination,
                                         const QString &newNames)
{
    QStringList renamed = newNames.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    bool changed = false;
    for (const qint32 id : ids) {
        TDownloadFileData *record = FindByID(id);
        if (!record)
            continue;
        const QString oldPath = record->FileName;
        const QString newPath =
            destination + MatchRenamedTarget(renamed, ExtractFileName(oldPath), ids.size() == 1);
        if (QFileInfo::exists(oldPath) || !QFileInfo::exists(newPath))
            continue;
        followMovedFile(*record, newPath);
        TakeFileFromOthers(*record);
        changed = true;
    }
    if (changed)
        MarkModified();
}
