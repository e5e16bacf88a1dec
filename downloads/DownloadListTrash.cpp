/*
 * Moves download records to the trash category and later destroys them, together with the files
 * that belong to them. DeleteByIDs stops each record, has an external job released, deletes files
 * on request and only then changes the category; DropReplaced uses the same path and erases the
 * record soon afterwards from a timer. EmptyTrash splits the record list into kept and trashed
 * records before destroying the trashed ones. The record list owns the records, while Active and
 * External hold plain pointers that have to be taken out first.
 */
#include "downloads/DownloadFileList.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

// Deleting downloads into the trash and emptying it.

namespace {

// The two texts come from different language sections: this one from UserMessages, the caption
// below from GeneralMessages.
constexpr int NotDeletedTextID = 14350;
constexpr int DownloadListTrashWarningCaptionID = 13053;
constexpr int NotDeletedSeconds = 30;
constexpr unsigned long YtdlSettleMs = 500;
constexpr int DropRetryMs = 100;

// Reads the key at the moment of the call. Without a main window the answer is false, so deletion
// then goes to the desktop trash, the choice that can be undone.
bool shiftHeld()
{
    IMainWindowServices *window = AppMainWindow();
    return window && window->IsModifierKeyDown(TModifierKey::Shift);
}

bool isLocalTorrent(const TDownloadFileData &record)
{
    return record.ParsedURL && record.ParsedURL->IsTorrentFile;
}

bool isMagnet(const TDownloadFileData &record)
{
    return record.ParsedURL && record.ParsedURL->Protocol == u"magnet";
}

// Files the user did not name one by one go only when they are regular files; a link goes, never what it
// points at.
void removePlainFile(const QString &path)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && (info.isSymLink() || info.isFile()))
        QFile::remove(path);
}

// Deletes the file for good (Shift) or moves it to the desktop trash; true when it is gone.
bool discardFile(const QString &path, bool permanently)
{
    return permanently ? QFile::remove(path) : DeleteToRecycleBin(path);
}

// For companion files: the result is dropped, so a companion that cannot be deleted doesn't hold
// back its download.
void discardIfExists(const QString &path, bool permanently)
{
    if (!path.isEmpty() && QFileInfo(path).isFile())
        discardFile(path, permanently);
}

// The video tool's own partial files are named after the download's id.
void deleteYtdlLeftovers(const TDownloadFileData &record)
{
    // Blocks the calling thread for half a second, and only when the record still has a transfer.
    // The wait has to come before the search by prefix, which finds just the files present at that
    // moment.
    if (record.Transfer)
        QThread::msleep(YtdlSettleMs);
    DeleteFilesByPrefix(record.SaveDir, QString::number(record.ID) + PartialFileSuffix);
}

// Called when deleteDownloadFiles fails, which it does only for a record with a non-empty
// FileName, so the message has a name to show.
void reportNotDeleted(const TDownloadFileData &record)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = window->LanguageText(TLanguageSection::GeneralMessages, DownloadListTrashWarningCaptionID);
    box.Text = window->LanguageText(TLanguageSection::UserMessages, NotDeletedTextID)
                   .replace(QStringLiteral("%1"), record.FileName);
    box.CountdownSeconds = NotDeletedSeconds;
    window->ShowMessageBox(box);
}

} // namespace

// Returns true when at least one record reached the trash. A record that is skipped or whose files
// could not be deleted doesn't stop the others. An empty ID list returns before the list is marked
// as modified.
bool TDownloadFileList::DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return false;
    bool anyTrashed = false;
    bool hadRow = false;
    {
        // The stops below must not start other downloads before their records are in the trash.
        --SchedulerGate;
        const auto reopen = qScopeGuard([this] { ++SchedulerGate; });
        for (TDownloadFileData *record : recordsOf(ids)) {
            if (OnlyCompleted && record->State != StateDownloaded)
                continue;
            // Read before the move, because moveToTrash resets RowIndex to -1.
            const qint32 row = record->RowIndex;
            if (!moveToTrash(*record, DeleteFiles))
                continue;
            anyTrashed = true;
            hadRow = hadRow || row != -1;
        }
    }
    MarkModified();
    ResetCounters();
    IMainWindowServices *window = AppMainWindow();
    // One ID without a row leaves the view alone unless the trash is on screen. For example, a
    // single record with row -1 deleted while another category shows needs no refresh, but two
    // such records get one.
    if (window && (ids.size() > 1 || hadRow || window->ShowingCategoryID() == TReservedNodeID::Trash)) {
        window->SaveSelectedDownload();
        window->RefreshDownloadRows();
        window->RestoreSelectedDownload();
    }
    // Runs after the gate has reopened, so the slots freed by the stops are filled here in one
    // pass.
    Schedule(false, NoPreferredID);
    return anyTrashed;
}

// Returns false when the record stays where it is: its completion is running or its file could not
// be deleted. The category changes only after the files are dealt with, so a failed deletion
// leaves the download visible in its own category.
bool TDownloadFileList::moveToTrash(TDownloadFileData &record, bool deleteFiles)
{
    // Busy while its completion moves the finished file: the files it moves are not to be deleted under it.
    if (record.CompletionRunning())
        return false;
    if (record.State == StateDownloading || record.State == StateQueued)
        record.Stop(false);
    const bool released = !record.extdid.isEmpty() && releaseExternal(record, deleteFiles);
    if (deleteFiles && !deleteDownloadFiles(record)) {
        reportNotDeleted(record);
        return false;
    }
    record.RowIndex = -1;
    record.NodeID = TReservedNodeID::Trash;
    // The job is gone from the external downloader, so the record becomes an ordinary one. If the
    // files were kept, both sizes are taken from the file on disk: a file of 700 bytes gives Size
    // and DownloadedSize 700.
    if (released) {
        const QString path = record.FileName.isEmpty() ? record.GetLocalPath(true) : record.FileName;
        if (!deleteFiles && !path.isEmpty() && QFileInfo::exists(path)) {
            record.Size = QFileInfo(path).size();
            record.DownloadedSize = record.Size;
        }
        record.extdid.clear();
        record.ExternalFollowID.clear();
    }
    // Sent once the record is already in the trash, so a listener that looks it up sees the new
    // category.
    if (IIntegrationServices *plugins = AppIntegration())
        plugins->BroadcastEvent(QStringLiteral("qk_download_deleted"), QString::number(record.ID));
    if (record.IsProgressWindowVisible())
        record.CloseProgressWindow();
    return true;
}

// Asks the external downloader to forget the job and tells it what to do with the files. True only
// when the reply confirms the removal; otherwise moveToTrash keeps the record's external ids.
bool TDownloadFileList::releaseExternal(TDownloadFileData &record, bool deleteFiles)
{
    IIntegrationServices *plugins = AppIntegration();
    if (!plugins)
        return false;
    const bool shift = shiftHeld();
    // The external name comes from torrent metadata: one that leaves the save folder gets no file deleted.
    const bool foreignName = !record.extdfilename.isEmpty() && record.CheckedExternalPath(QString()).isEmpty();
    // An unfinished job's files are of no use to anyone: they always go.
    const QString mode = foreignName                                                  ? QStringLiteral("no")
                         : (deleteFiles && shift) || record.State != StateDownloaded ? QStringLiteral("full")
                         : deleteFiles                                               ? QStringLiteral("bin")
                                                                                     : QStringLiteral("no");
    const QString extra =
        record.extdfilename.isEmpty() ? QString() : QStringLiteral("<needutf8decode>1</needutf8decode>");
    const QString name = record.extdfilename.isEmpty() ? record.SaveAs : record.extdfilename;
    // Names, folders and external ids are escaped because a character such as & or < in them would
    // break the tags. The record id is digits and the mode one of three fixed words, so they go in
    // as they are.
    const QString text =
        QStringLiteral("<id>") + QString::number(record.ID) + QStringLiteral("</id><extdid>") +
        XMLEscape(record.extdid) + QStringLiteral("</extdid><extfdid>") + XMLEscape(record.ExternalFollowID) +
        QStringLiteral("</extfdid><withfile>") + mode + QStringLiteral("</withfile><filedir>") +
        XMLEscape(record.SaveDir) + QStringLiteral("</filedir><filename>") + XMLEscape(name) +
        QStringLiteral("</filename>") + extra;
    const QString reply =
        plugins->SendEventTo(ExternalDownloaderPlugin, QStringLiteral("ext_download_delete"), text);
    if (GetTagValue(reply, QStringLiteral("status")) != u"removed")
        return false;
    // For local torrents and magnets the service file stays for now; discardTrashed removes it
    // when the trash is emptied.
    if (!isLocalTorrent(record) && !isMagnet(record))
        removePlainFile(serviceFileOf(record));
    QString local = record.GetLocalPath(true);
    if (local.isEmpty())
        local = record.ExternalPath(QString());
    if (!local.isEmpty())
        discardIfExists(local + QStringLiteral(".txt"), shift);
    return true;
}

// Handles a finished file, then a partial one, then the video tool's leftovers. Having nothing to
// delete counts as success, so a record whose file is already missing, or belongs to another
// download, can still go to the trash.
bool TDownloadFileList::deleteDownloadFiles(TDownloadFileData &record)
{
    const QString &file = record.FileName;
    // A file that another download names is that download's: it stays.
    if (record.State == StateDownloaded && !file.isEmpty() && QFileInfo::exists(file) &&
        !isLocalTorrent(record) && !PathNamedByOther(file, &record)) {
        const bool shift = shiftHeld();
        const bool deleted = discardFile(file, shift);
        // Companions go only after the main file has gone, so a failed deletion leaves the text
        // and subtitle files beside it.
        if (deleted) {
            discardIfExists(file + QStringLiteral(".txt"), shift);
            discardIfExists(record.srtfile, shift);
        }
        if (!record.aftvfile.isEmpty())
            record.DeleteMergeLeftover();
        return deleted;
    }
    if (record.State != StateDownloaded && !file.isEmpty() && QFileInfo::exists(file + PartialFileSuffix)) {
        DeleteOwnPartialFile(file + ZipRangeSuffix);
        removePlainFile(record.srtfile);
        // The transfer may still hold the partial file open, and Windows refuses to delete an open
        // file.
        if (record.Transfer)
            record.Transfer->ClosePartialFile();
        // This result alone decides success; the other leftovers are removed without a check.
        const bool deleted = DeleteOwnPartialFile(file + PartialFileSuffix);
        DeleteOwnPartialFile(file + SectionBackupSuffix);
        removePlainFile(record.aftvfile);
        return deleted;
    }
    if (record.dbyytdl)
        deleteYtdlLeftovers(record);
    return true;
}

// ServiceFolder must end with a separator, since none is added: id 42 gives the folder followed by
// 42.aria2. An empty folder gives an empty path, which removePlainFile ignores.
QString TDownloadFileList::serviceFileOf(const TDownloadFileData &record) const
{
    return ServiceFolder.isEmpty() ? QString()
                                   : ServiceFolder + QString::number(record.ID) + QStringLiteral(".aria2");
}

// Trashes the record without asking for its files to be deleted, then leaves the erasing to the
// timer. If the record could not be trashed, nothing is scheduled and it stays in the list.
void TDownloadFileList::DropReplaced(TDownloadFileData &Record)
{
    if (!DeleteByIDs(QString::number(Record.ID) + u' ', false, false))
        return;
    droppedIDs.append(Record.ID);
    if (!dropTimer) {
        dropTimer = std::make_unique<QTimer>();
        dropTimer->setSingleShot(true);
        dropTimer->callOnTimeout([this] { eraseDropped(); });
    }
    // A zero delay still waits for the event loop, so the record is not destroyed during this
    // call. Starting the timer again before it fires merges several drops into one pass.
    dropTimer->start(0);
}

// The drop comes from inside the record's transfer: the record goes once the transfer has left it.
void TDownloadFileList::eraseDropped()
{
    QList<qint32> busy;
    std::vector<std::unique_ptr<TDownloadFileData>> gone;
    for (auto &record : Items) {
        // A record restored from the trash meanwhile stays.
        if (!droppedIDs.contains(record->ID) || !isInTrash(*record))
            continue;
        // The timer can fire in an event loop nested inside the transfer's handler, so the record
        // is checked again and retried after 100 ms. With 7 and 9 dropped and 9 still busy, 7 goes
        // now and droppedIDs becomes just 9.
        if (record->InsideTransferHandler())
            busy.append(record->ID);
        else
            gone.push_back(std::move(record));
    }
    // Ids that were restored or no longer found are forgotten here.
    droppedIDs = busy;
    if (!busy.isEmpty())
        dropTimer->start(DropRetryMs);
    if (gone.empty())
        return;
    // The list is whole again before any record goes: a record's end may reach back into it.
    std::erase(Items, nullptr);
    ItemsChanged();
    gone.clear();
    MarkModified();
    IMainWindowServices *window = AppMainWindow();
    if (window && window->ShowingCategoryID() == TReservedNodeID::Trash)
        window->RefreshDownloadRows();
}

// Destroys the trashed records and cleans up after them. In exit mode, service files of records
// marked RestartSeeding are first moved to temp, and the method ends without saving the list or
// refreshing the window.
void TDownloadFileList::EmptyTrash(bool ExitMode)
{
    // Names of the files that records outside the trash still own; those files stay.
    QSet<QString> keptFiles;
    std::vector<std::unique_ptr<TDownloadFileData>> kept;
    std::vector<std::unique_ptr<TDownloadFileData>> trashed;
    for (auto &record : Items) {
        if (ExitMode && record->RestartSeeding) {
            if (IIntegrationServices *plugins = AppIntegration())
                plugins->MoveServiceFilesToTemp(*record, true);
        }
        // Must come before the push below, which leaves record null. The names are gathered over
        // the whole list before any file is removed, because a kept record may come after a
        // trashed one that names the same file.
        if (!isInTrash(*record) && !record->FileName.isEmpty())
            keptFiles.insert(record->FileName);
        (isInTrash(*record) ? trashed : kept).push_back(std::move(record));
    }
    // The list is whole again before any record goes: a record's end may reach back into it.
    Items = std::move(kept);
    ItemsChanged();
    ResetCounters();
    // Both lists hold plain pointers, which would dangle once the records are destroyed.
    for (const auto &record : trashed) {
        Active.removeAll(record.get());
        External.removeAll(record.get());
    }
    for (auto &record : trashed)
        discardTrashed(std::move(record), keptFiles);
    if (ExitMode)
        return;
    SaveToFile();
    if (IMainWindowServices *window = AppMainWindow())
        window->RefreshDownloadRows();
}

// Takes ownership and destroys the record partway through. A finished ordinary file stays on disk:
// only partial files, service files, merge leftovers and fetched torrent files are removed here.
void TDownloadFileList::discardTrashed(std::unique_ptr<TDownloadFileData> record,
                                       const QSet<QString> &keptFiles)
{
    // Copied because it is needed after the record is gone; the two flags below are kept for the
    // same reason. SaveDir must end with a separator, as the name is appended directly.
    QString path = record->FileName;
    if (path.isEmpty() && !record->SaveAs.isEmpty())
        path = record->SaveDir + record->SaveAs;
    removePlainFile(record->aftvfile);
    if (record->dbyytdl)
        deleteYtdlLeftovers(*record);
    const bool localTorrent = isLocalTorrent(*record);
    const bool magnet = isMagnet(*record);
    if (localTorrent || magnet || !record->extdid.isEmpty())
        removePlainFile(serviceFileOf(*record));
    record.reset();
    // The check compares the exact path text. It guards only what follows: the files removed above
    // belong to this record, not to the shared path.
    if (path.isEmpty() || keptFiles.contains(path))
        return;
    if (QFileInfo::exists(path + PartialFileSuffix)) {
        DeletePartialFilesOf(path);
        return;
    }
    const bool torrentPath = path.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive);
    if (torrentPath || magnet) {
        // A .torrent that was downloaded goes; one the user opened from disk is their own file and
        // stays.
        if (torrentPath && !localTorrent)
            removePlainFile(path);
        removePlainFile(path + QStringLiteral(".aria2"));
    }
}

// Changes only the category: no files are deleted, nothing is stopped and no plugin event is sent,
// unlike moveToTrash. Downloads in auto-update categories stay, as do those whose completion is
// still running. Without a main window there are no categories to check, so the auto-update
// exception doesn't apply.
void TDownloadFileList::TrashAllCompleted(bool NoSave)
{
    IMainWindowServices *window = AppMainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    for (const auto &record : Items) {
        if (record->State == StateDownloaded && !record->CompletionRunning() && !isInTrash(*record) &&
            !(categories && categories->IsAutoUpdateNode(record->NodeID)))
            record->NodeID = TReservedNodeID::Trash;
    }
    if (NoSave)
        return;
    SaveToFile();
    ResetCounters();
    if (window)
        window->RefreshDownloadRows();
}
