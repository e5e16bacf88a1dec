#pragma once

#include <QString>

// The entries of an M3U playlist as absolute addresses: Lines holds "URL;title" and CR LF per entry.
// HasMedia: the entries are media files rather than further playlists. The number of entries; 0 when the
// file is no M3U playlist, -1 when it is missing or PlaylistURL is invalid.
int ParseM3UPlaylist(const QString &PlaylistFile, const QString &PlaylistURL, QString &Lines, bool &HasMedia);
