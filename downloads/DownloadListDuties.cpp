#include "downloads/DownloadFileList.h"

// The list's duties on the main timer, which decides when each runs.

bool TDownloadFileList::SaveIfModified()
{
    if (!Modified)
        return true;
    if (!SaveToFile())
        return false;
    Modified = false;
    ReserveAllowed = true;
    return true;
}

// TODO: queue the listed downloads, start them at once with StartNow, or only ask their sizes.
void TDownloadFileList::StartByIDs(const QString &, bool, bool) {}

// TODO: hand the video tool's progress reports to the downloads it runs for.
void TDownloadFileList::PollYtdlProgress() {}

// TODO: take the external downloader's state reports into the downloads it runs.
void TDownloadFileList::ProcessExternalNotifications(qint64) {}

// TODO: free the sockets that the running transfers have retired.
void TDownloadFileList::FreeRetiredSockets() {}

// TODO: stop and requeue the external and video-tool downloads that have stalled.
void TDownloadFileList::CheckStalledDownloads() {}

// TODO: clear the retry marks of downloads waiting for a module, and requeue them with Requeue.
void TDownloadFileList::RequeueAfterModules(bool) {}

// TODO: clear the old logs of downloads beyond the kept number, never ShownLog.
void TDownloadFileList::TrimLogs(const TLogList *) {}

// TODO: let the visible progress windows rotate their banners.
void TDownloadFileList::TickProgressWindows() {}

// TODO: write the section-table backups of the running downloads.
void TDownloadFileList::BackupSectionTables() {}

// TODO: free the transfer objects of downloads that have come to rest.
void TDownloadFileList::FreeIdleTransfers() {}
