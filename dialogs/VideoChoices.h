#pragma once

#include <QString>
#include <QStringList>

// The add window's quality entries in list order (the playlist entry follows at position 9 when wanted).
QStringList VideoQualityCaptions();

// Position of the playlist entry in the quality list and its stored code.
constexpr int PlaylistQualityIndex = 9;
constexpr int PlaylistQualityCode = 100;

// The quality code a format hint of an added link asks for ("mp3", "720", ...), or -1 for a hint not known.
int FormatHintQuality(const QString &hint);

// Whether a lower-cased URL names a playlist; the watch-later list ("list=wl") counts as a single video.
bool IsPlaylistURL(const QString &lowerURL);
