#pragma once

#include <QString>
#include <QtGlobal>

#include "services/IntegrationServices.h"

class TDownloadFileData;
class TDownloadFileList;

// The bridge to the external (torrent) downloader, the plug-in "extdownloader.so": commands go out as tag
// strings through the plug-in manager and answer at once; the downloader's reports arrive later through
// the host commands, wait in the list's queue and are applied on the main timer. Every command operation
// returns false or does nothing while that plug-in is not enabled. GUI thread only.

// What a pause or unpause reply is applied for (ApplyExternalStatus).
enum class TExternalContext
{
    Pause = 0,
    Start = 1,
    StopSeeding = 2,
    StartSeeding = 3,
    PauseToRequeue = 5
};

// Whether the external downloader handles the download: it has an extdid, or its address is a local
// file, a magnet link or a ".torrent" address.
bool IsExternalDownload(const TDownloadFileData &download);

// Hands over the record's ".torrent" file (a local one, or the file just fetched) or its magnet address;
// once taken the downloader names the files itself. reportWhenAdded: a record handed over before is not
// handed over again, with a log line. A refusal is logged with the downloader's reason, which the record
// shows; its caller ends the download in error.
TExternalHandOver SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded);
TExternalHandOver SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded);
// Starts or resumes the record's job; true when it runs or waits in the downloader. A job the
// downloader no longer knows is handed over again and queued (false then), or fails when refused.
bool StartExternal(TDownloadFileData &record);
// Pauses the record's job (requeue: the download waits in the queue); true when paused or complete.
bool PauseExternal(TDownloadFileData &record, bool requeue);
// Seeding of a completed download's job; true when it seeds, or stopped seeding (its control file then
// parked).
bool StartSeeding(TDownloadFileData &record);
bool StopSeeding(TDownloadFileData &record);

// Applies a pause or unpause reply to the record's states; the reply's status.
QString ApplyExternalStatus(TDownloadFileData &record, const QString &statusText, TExternalContext context);
// One poll of the main timer: asks the downloader for a report unless one is awaited; ten polls without
// one show the download idle.
void RequestExternalInfo(TDownloadFileData &record);
// Applies one report of the downloader: names, sizes, speeds, completion, errors and seeding.
void ApplyExternalInfo(TDownloadFileData &record, const QString &statusText);

// The job's ".aria2" control file of a completed download moves into the list's service folder, and
// back beside the download. keep: the record is not marked as parked (and the move does not wait).
bool MoveServiceFilesToTemp(TDownloadFileData &record, bool keep);
bool RestoreServiceFiles(TDownloadFileData &record);

// The file commands on the record's external name plus suffix inside its save folder; false unless the
// downloader is active and the name is one of the folder.
bool ExternalFileExists(const TDownloadFileData &record, const QString &suffix);
bool MoveExternalFileTo(TDownloadFileData &record, const QString &target, const QString &suffix);
bool MoveExternalFileBack(TDownloadFileData &record, const QString &source, const QString &suffix);
// Has the downloader open the record's file or folder, or show the folder that holds it.
void ExecuteExternalFile(TDownloadFileData &record);
void OpenExternalFolder(TDownloadFileData &record);

// The main timer's work for list on every tick: the queued reports applied, the seeding count and upload
// speed recounted, the polls sent, and seeding stopped above the list's seeding limit.
void ProcessExternalNotifications(TDownloadFileList &list, qint64 tick);
// The download of list's external downloads with that id; null when none.
TDownloadFileData *FindExternalByID(TDownloadFileList &list, qint32 id);
