#pragma once

#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "transfer/DownloadFile.h"

// Every download of the list with its state, address, file and log, for a failure message.
inline QString describe(const TDownloadFileList &list)
{
    QStringList lines;
    for (const auto &record : list.Items) {
        lines << QStringLiteral("%1 state %2 %3 -> %4").arg(record->ID).arg(record->State).arg(record->URL, record->FileName);
        for (const TLogItem &item : record->LogList.Items)
            lines << QStringLiteral("    ") + item.Text;
    }
    return lines.join(u'\n');
}

// Downloaded, with no completion running or still to come.
inline bool completed(const TDownloadFileData &record)
{
    return record.State == StateDownloaded && !record.CompletionRunning() &&
           (!record.Transfer || !record.Transfer->IsCompletionPending());
}
