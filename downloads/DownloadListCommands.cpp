#include "downloads/DownloadFileList.h"

#include "downloads/DownloadFileData.h"
#include "transfer/DownloadFile.h"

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

void TDownloadFileList::FreeRetiredSockets()
{
    for (const auto &record : Items) {
        if (record->Transfer)
            record->Transfer->FreeClosedSockets(false);
    }
}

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

// TODO: stop the listed running and waiting downloads (one queue pass, for the last) and stop seeding.
void TDownloadFileList::StopByIDs(const QString &)
{
}

// TODO: stop every running and waiting download, asking about those that cannot resume, and leave the
// stop-all flag set when something stopped.
void TDownloadFileList::StopAll(bool, bool, bool, QString &)
{
}

// TODO: queue the listed completed downloads again, keeping the old file in update mode.
void TDownloadFileList::RedownloadByIDs(const QString &, bool)
{
}

// TODO: move the completed downloads to the trash, save the list and rebuild the rows.
void TDownloadFileList::TrashAllCompleted(bool)
{
}

// TODO: show one properties window for the listed downloads and apply the changed values to each.
void TDownloadFileList::EditGroupProperties(const QString &)
{
}
