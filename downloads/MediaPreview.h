#pragma once

#include <QString>
#include <QtGlobal>

enum TMediaKind : quint8
{
    MediaNone = 0,
    MediaAudio = 1,
    MediaVideo = 2
};

// The most of a video's beginning that a preview holds.
inline constexpr qint64 VideoPreviewCap = 100000000;

// Copies the received beginning of a partial file into Target, as its trailer tells: for audio
// (".mp3" and ".ogg" targets) the received start of every part in the chain from offset 0, for video
// only the part at offset 0, at most VideoCap bytes. True when anything was copied.
bool CopyPreview(const QString &PartialPath, const QString &Target, qint64 Size, qint64 VideoCap = VideoPreviewCap);
