#include "downloads/DownloadFileList.h"

#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"

// The list's duties on the main timer, which decides when each runs.

// TODO: hand the video tool's progress reports to the downloads it runs for.
void TDownloadFileList::PollYtdlProgress() {}

// TODO: take the external downloader's state reports into the downloads it runs.
void TDownloadFileList::ProcessExternalNotifications(qint64) {}

// TODO: stop and requeue the external and video-tool downloads that have stalled.
void TDownloadFileList::CheckStalledDownloads() {}

void TDownloadFileList::RequeueAfterModules(bool Requeue)
{
    // By id: a queue pass that a requeue starts may change the list.
    QList<qint32> waiting;
    for (const auto &record : Items)
        if (record->RetryPending > 0)
            waiting << record->ID;
    for (const qint32 id : waiting) {
        TDownloadFileData *record = FindByID(id);
        if (!record)
            continue;
        record->RetryPending = 0;
        if (Requeue)
            record->Queue(false);
    }
}

// TODO: clear the old logs of downloads beyond the kept number, never ShownLog.
void TDownloadFileList::TrimLogs(const TLogList *) {}

// TODO: let the visible progress windows rotate their banners.
void TDownloadFileList::TickProgressWindows() {}

// TODO: write the section-table backups of the running downloads.
void TDownloadFileList::BackupSectionTables() {}

// TODO: free the transfer objects of downloads that have come to rest.
void TDownloadFileList::FreeIdleTransfers() {}

namespace {

template <typename Predicate>
QString idListOf(const std::vector<std::unique_ptr<TDownloadFileData>> &items, Predicate matches)
{
    QString ids;
    for (const auto &record : items) {
        if (matches(*record))
            ids += QString::number(record->ID) + u' ';
    }
    return ids;
}

} // namespace

void TDownloadFileList::GetDownloadingIDs(QString &IDs) const
{
    IDs = idListOf(Items, [](const TDownloadFileData &record) { return record.State == StateDownloading; });
}

void TDownloadFileList::GetQueuedIDs(QString &IDs) const
{
    IDs = idListOf(Items, [](const TDownloadFileData &record) { return record.State == StateQueued; });
}

void TDownloadFileList::GetIDsByState(const QString &State, QString &IDs) const
{
    bool ok = false;
    const qint32 state = State.toInt(&ok);
    const bool anyState = !ok || state < 0;
    IDs = idListOf(Items, [&](const TDownloadFileData &record) {
        return !isInTrash(record) && (anyState || record.State == state);
    });
}

bool TDownloadFileList::IsMergeRunning() const
{
    return std::any_of(Items.begin(), Items.end(), [](const auto &record) { return record->MergeRunning; });
}
