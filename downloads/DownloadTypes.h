#pragma once

#include <QtGlobal>

#include "transfer/TransferTypes.h"

// Where a download stands in the queue; kept as one byte in the list file.
enum TDownloadState : quint8
{
    StatePaused = 0,
    StatePausing = 1, // stop requested, sections closing
    StateDownloaded = 2,
    StateDownloading = 3,
    StateError = 4,
    StateErroring = 5, // stopping after an error
    StateQueued = 6,
    StateSeeding = 7 // external downloads only
};

// The phase of a download while it is in StateDownloading.
enum TDownloadSubState : quint8
{
    SubStateConnecting = 0,
    SubStateSendingRequest = 1,
    SubStateReceiving = 2
};

// Queue priority.
enum TDownloadPriority : quint8
{
    PriorityNormal = 0,
    PriorityHigh = 1,
    PriorityMixed = 2, // no download's: the group properties' mark of differing priorities
    PriorityLow = 3
};

// The external downloader's state of a job (the record's extdstate), apart from the download state: a
// completed torrent that seeds has download state 2 and external state 3.
enum TExternalDownloadState : quint8
{
    ExternalPaused = 0,
    ExternalDownloading = 1,
    ExternalComplete = 2, // not seeding
    ExternalStateSeeding = 3,
    ExternalError = 4,
    ExternalWaiting = 5
};

// Log owner id of the download itself; sections take ids from 1.
inline constexpr qint32 DownloadLogOwner = 0;

// ImgSrcForID values of the program's own module downloads; other positive values are the id of the
// download an auxiliary download serves.
namespace ModuleMarks {
inline constexpr qint32 VideoServices = 2000000;
inline constexpr qint32 PluginUpdate = 2000001;
inline constexpr qint32 Converter = 3000000;
inline constexpr qint32 VideoTool = 4000000;
inline constexpr qint32 ExternalDownloaderTool = 5000000;
} // namespace ModuleMarks
