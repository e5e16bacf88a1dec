#pragma once

#include <string>

#include <QStringList>

#include "downloads/DownloadFileData.h"
#include "transfer/DownloadFile.h"

// Whether a download has ended: in error, or complete with its file handed over.
inline bool DownloadEnded(const TDownloadFileData &download)
{
    return download.State == StateError || (download.State == StateDownloaded && download.Transfer &&
                                            !download.Transfer->IsCompletionPending());
}

// The last lines of a download's log, for the message of a failed expectation.
inline std::string DownloadLogTail(const TDownloadFileData &download, int lines = 300)
{
    QStringList texts;
    for (const TLogItem &item : download.LogList.Items)
        texts << item.Text;
    return texts.mid(qMax(0, int(texts.size()) - lines)).join(u'\n').toStdString();
}
