#pragma once

#include <QStringList>

#include "downloads/DownloadFileList.h"

// A list that runs no queue pass and notes the video tool's results ("<id> <result>") instead of
// handling them.
class ObservedList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override {}
    void HandleYtdlResult(qint32 ID, const QString &Result) override
    {
        ytdlResults << QString::number(ID) + u' ' + Result;
    }
    QStringList ytdlResults;
};
