#pragma once

#include <QString>

// What the transfer asks of the history of finished downloads. The history file list implements it.
class IDownloadHistory
{
public:
    virtual ~IDownloadHistory() = default;

    // The path of a finished download of url with this size that is still on disk; empty when none is.
    virtual QString FindDownloadedFile(const QString &URL, qint64 Size) = 0;
};
