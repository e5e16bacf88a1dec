#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// Snapshots of downloads for the drop basket and the plug-ins; the main window keeps one of each.

struct TDownloadingFileInfo
{
    QString FileName; // the display name
    qint64 Size = 0;
    qint64 Downloaded = 0;
    qint32 Speed = 0; // bytes per second
    qint32 ID = 0;
    quint8 Sheduled = 0;
};

// The running downloads. The caller sets Count to the number of entries it wants filled.
struct TDownloadingFileInfoArray
{
    std::array<TDownloadingFileInfo, 10> Items;
    qint32 Count = 0;
};

struct TPausedErrorQueueFileInfo
{
    QString FileName;
    qint64 Size = 0;
    qint64 Downloaded = 0;
    quint8 State = 0; // a TDownloadState
    qint32 ID = 0;
};

// The paused, failed, waiting and running downloads. Count is the capacity wanted on entry and the number
// filled on return.
struct TPausedErrorQueueFileInfoArray
{
    std::array<TPausedErrorQueueFileInfo, 20> Items;
    qint32 Count = 0;
};
