// M3U playlists: their entries become download addresses with their titles.
#include "downloads/M3UEngine.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "downloads/ImgLinksEngine.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/URL.h"

namespace {

// An extended playlist declares UTF-8 by its extension or its own tag; others are UTF-8 when well formed.
QString playlistText(const QString &path, const QByteArray &bytes)
{
    const QByteArray upper = bytes.toUpper();
    const bool utf8 = (upper.contains("#EXTENC:") && upper.contains("UTF-8")) ||
                      path.toLower().endsWith(QStringLiteral(".m3u8"));
    return utf8 ? QString::fromUtf8(bytes) : decodeUtf8OrLegacyAnsiByLine(bytes);
}

// The address of an entry: absolute as written, below the site for a rooted path, else beside the list.
QString entryURL(const QString &entry, const TURL &playlist)
{
    const QString lower = entry.toLower();
    if (lower.startsWith(QStringLiteral("https://")) || lower.startsWith(QStringLiteral("http://")))
        return entry;
    if (entry.startsWith(u'/') || entry.startsWith(u'\\'))
        return SiteAddress(playlist) + entry;
    const qsizetype folderEnd = std::max(playlist.URL.lastIndexOf(u'/'), playlist.URL.lastIndexOf(u'\\'));
    return (folderEnd < 0 ? playlist.URL : playlist.URL.left(folderEnd + 1)) + entry;
}

bool isPlaylistName(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QStringLiteral(".m3u")) || lower.endsWith(QStringLiteral(".m3u8"));
}

} // namespace

int ParseM3UPlaylist(const QString &PlaylistFile, const QString &PlaylistURL, QString &Lines, bool &HasMedia)
{
    Lines.clear();
    HasMedia = false;
    const TURL playlist(PlaylistURL);
    if (!QFileInfo(PlaylistFile).isFile() || !playlist.Valid)
        return -1;
    QFile file(PlaylistFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = playlistText(PlaylistFile, file.readAll()).trimmed().split(u'\n');
    if (!lines.first().startsWith(QStringLiteral("#EXTM3U")) && !lines.first().startsWith(QStringLiteral("#extm3u")))
        return 0;

    int count = 0;
    QString title;
    const QString infoTag = QStringLiteral("#extinf:");
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            title.clear();
            if (line.toLower().startsWith(infoTag)) {
                const qsizetype comma = line.indexOf(u',', infoTag.size());
                if (comma >= 0)
                    title = line.mid(comma + 1).trimmed();
            }
            continue;
        }
        Lines += entryURL(line, playlist) + u';' + title + QStringLiteral("\r\n");
        if (!isPlaylistName(line))
            HasMedia = true;
        ++count;
        title.clear();
    }
    // A list of further playlists is a choice of streams, not the media itself.
    if (Lines.contains(QStringLiteral(".m3u8;")) || Lines.contains(QStringLiteral(".m3u;")))
        HasMedia = false;
    return count;
}
