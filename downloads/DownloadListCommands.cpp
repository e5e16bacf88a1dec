#include "downloads/DownloadFileList.h"

#include "downloads/DownloadFileData.h"

// The commands the windows, the plug-ins and the dial-up handling give to the list for one or many
// downloads at once.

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

// TODO: free the sockets that the running transfers have retired.
void TDownloadFileList::FreeRetiredSockets() {}

// TODO: flip the download's scheduler mark (a completed one stays), mark the list modified and re-render
// its row.
void TDownloadFileList::ToggleScheduled(qint32)
{
}

// TODO: move the listed downloads to the trash (stopping them first) and delete their files when asked.
bool TDownloadFileList::DeleteByIDs(const QString &, bool, bool)
{
    return false;
}
