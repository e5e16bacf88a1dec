#pragma once

#include <QString>

// The tag fields of the download-statistics report for an MP3 file: "&st=" title and "&sa=" artist, then
// "&sal=" album, "&sy=" year and "&sg=" genre where present, each URL-encoded, from the ID3v2 tag, else
// from the ID3v1 tag (without genre). Empty without a title and an artist, or when one looks like a web
// address: such tags are advertising, not the song's.
QString ReadMp3ReportTags(const QString &path);
// "&sl=" the playing time in seconds and "&sb=" the bit rate (above 0 only), from the first MPEG frame of
// the file's first 10000 bytes; empty when none is found.
QString ReadMp3ReportLength(const QString &path, qint64 size);
// The tags that name a downloaded MP3 file, trimmed: title, artist and album from the ID3v2 tag, then each
// field the ID3v1 tag fills while the title is still empty. A text whose characters are the bytes of UTF-8 (an
// old tag writer's UTF-8 read as Latin-1) comes back decoded.
struct TMp3NameTags
{
    QString Title, Artist, Album;
};
TMp3NameTags ReadMp3NameTags(const QString &path);
// Whether text, lower-cased, holds "http://" or "www.".
bool LooksLikeWebAddress(const QString &text);
// Tags a converted MP3 file named "artist - title.mp3" (a trailing "[n]" or "[nn]" left out) with both;
// any other MP3 gets a tag holding only the comment, and other files nothing.
void WriteMp3TagsFromName(const QString &path);
// Writes the ID3v1 tag of title, artist and the converter's comment; true when it was written.
bool WriteId3v1Tags(const QString &path, const QString &artist, const QString &title);
