#pragma once

#include <QString>
#include <QtGlobal>

#include "transfer/TransferHost.h"

// What section planning needs of its transfer beyond the shared host: the transfer's facts, its
// sections and its reports. The transfer implements it; planning never owns or frees anything through it.
class TPlanningContext : public virtual ITransferHost
{
public:
    // Facts of the running transfer.
    virtual bool GetRangesSupported() const = 0;
    virtual qint64 GetMinSectionSize() const = 0; // option: smallest range worth a section of its own
    virtual qint32 GetReRequestPart() const = 0;  // part whose next data asks for one more section, -1 none
    virtual void SetReRequestPart(qint32 part) = 0;

    // Sections.
    virtual bool AnySectionReceiving() const = 0;
    virtual void RequestSection() = 0;
    virtual void DeleteSection(qint32 part) = 0;
    // Allowed section count: the record's answer, with Plain without regard to the speed mode.
    virtual qint32 GetMaxSections(bool plain) const = 0;
    virtual qint32 GetResumeMode() const = 0; // the record's: 0 unknown, 1 not supported, 2 supported
    virtual qint32 GetSubState() const = 0;   // phase of the last reporting section
    virtual bool IsSmartSpeedMode() const = 0;

    // Called after every accounted block; runs the media-header check while one is pending.
    virtual void ScheduleMediaCheck() = 0;

    // Media preview: the content is playable while it downloads and a preview is wanted (the main window
    // exists, old-style segmentation is off, a recent preview or a video page of the video site).
    virtual bool PreviewPlanningWanted() const = 0;
    virtual bool IsAudioOfVideo() const = 0; // the record is the audio stream of a video download

    // Remote ZIP member mode.
    virtual bool GetZipMemberMode() const = 0;
    virtual qint32
    GetZipState() const = 0; // 0 try, 1 tail honoured, 2 directory, 3 ranges ready, 4 impossible
    virtual bool GetZipSelectionApplied() const = 0;
    // The members are about to be chosen: no part is fetched until they are.
    virtual bool ZipAwaitsChoice() const = 0;
    virtual qint64 GetZipDirectoryOffset() const = 0;
    virtual qint32 ZipNextPendingRange() const = 0; // negative when none is pending
    virtual qint32 TakeZipRange(qint32 range) = 0;  // the part now fetching the range, or -1
    // An active size query that may bypass the download limit fetches the file as it is.
    virtual bool SizeQueryBypassesLimit() const = 0;
};
