#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "transfer/PartTable.h"

// The part table as the partial file keeps it: behind the data, at DataEnd, the int32 marker, the
// eleven 32-byte part records (all fields little-endian int64) and, when the download's URL is short
// enough, a 256-byte URL block. The section-table backup holds the 352 bytes of the records alone.

using TPartArray = std::array<TPart, PartCount>;

inline constexpr qint32 TrailerMarker = 1978;
inline constexpr qint64 PartTableBytes = PartCount * 32;
inline constexpr qint64 UrlBlockBytes = 256;
inline constexpr qint64 MaxTrailerBytes = 4 + PartTableBytes + UrlBlockBytes;
// The URL block is written for URLs of fewer bytes than this.
inline constexpr qsizetype MaxTrailerUrlBytes = 250;

QByteArray EncodePartTable(const TPartArray &parts);
// Reads PartTableBytes bytes of records.
TPartArray DecodePartTable(QByteArrayView bytes);

// Marker, records and the URL block for a URL (UTF-8, no login) of 1 to 249 bytes.
QByteArray EncodeTrailer(const TPartArray &parts, const QByteArray &url);

struct TTrailer
{
    TPartArray Parts;
    qint64 DataEnd = 0; // where the trailer starts: the end of the data
};
// Reads the trailer from the last min(MaxTrailerBytes, fileLength) bytes of a file; files written before
// the marker existed hold eleven records of four int32 values. Parts that received nothing past their
// start are cleared. None for a file too short to hold any trailer.
std::optional<TTrailer> ParseTrailer(QByteArrayView tail, qint64 fileLength);

// The URL of the URL block that ends tail: its last UrlBlockBytes taken as text up to the first NUL and
// trimmed of blanks and control characters, then the text after "UURRLL". Empty without such a block.
QByteArray TrailerBlockURL(QByteArrayView tail);
// The URL that the trailer of a partial file keeps, read under DownloadFilesLock so that a running
// transfer's half-written trailer is never seen; empty for a file of UrlBlockBytes or less, a file
// without a URL block, and any error.
QString ReadUrlFromPartialFile(const QString &FileName);
