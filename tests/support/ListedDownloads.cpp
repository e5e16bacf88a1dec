/*
 * Helpers for tests that add downloads to a list, wait for them to settle and print their logs.
 */
#include "ListedDownloads.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "transfer/DownloadFile.h"

TDownloadFileData &addListedDownload(TDownloadFileList &list, const TNewDownload &args)
{
    list.AddDownload(args);
    TDownloadFileData *record = list.FindDuplicate(args.URL, QString());
    EXPECT_TRUE(record) << args.URL.toStdString();
    return *record;
}

bool downloadSettled(const TDownloadFileData &record)
{
    // A downloaded record with a transfer still attached counts only once that transfer has no
    // completion pending.
    return record.State == StateError ||
           (record.State == StateDownloaded && (!record.Transfer || !record.Transfer->IsCompletionPending()));
}

std::string recentLog(const TDownloadFileData &record)
{
    QStringList lines;
    for (const TLogItem &item : record.LogList.Items)
        lines << item.Text;
    // Of 75 lines the first 15 are skipped; with 60 or fewer, all are kept.
    return lines.mid(qMax(0, int(lines.size()) - 60)).join(u'\n').toStdString();
}
