/*
 * Encodes and parses the part table that sits behind the data of a partial file, and finds the
 * download URL kept after it. Parsing counts back from the end of the file: it looks for the URL
 * block first, then for the marker where the table of 64-bit records would need it, and otherwise
 * takes the older table of 32-bit records to be there. The encoders and parsers work on bytes
 * handed to them; ReadUrlFromPartialFile alone opens a file, holding the download files lock.
 */
#include "transfer/PartialFileTrailer.h"

#include <QFile>
#include <QMutexLocker>
#include <QtEndian>

#include "transfer/DownloadFilesLock.h"

namespace {

constexpr qint64 OldTableBytes = PartCount * 16;
// Eleven records of 16 bytes make 176, and one byte of data must come before them, so 177 is the
// shortest length accepted.
constexpr qint64 ShortestTrailerFile = OldTableBytes + 1;
const QByteArray UrlBlockTag = QByteArrayLiteral("UURRLL");
// Open ends of the older layout.
constexpr qint32 OldOpenEnd = 999999999;
constexpr qint32 OldOpenEndMax = 2147483647;

qint64 readInt64(const char *bytes)
{
    return qFromLittleEndian<qint64>(bytes);
}

TPartArray decodeOldPartTable(const char *bytes)
{
    TPartArray parts;
    for (qint32 i = 0; i < PartCount; ++i) {
        const char *record = bytes + i * 16;
        TPart &part = parts[i];
        part.Start = qFromLittleEndian<qint32>(record);
        part.Position = qFromLittleEndian<qint32>(record + 4);
        const qint32 end = qFromLittleEndian<qint32>(record + 8);
        // Both old open ends become OpenEnd, so callers meet one value whichever layout was read.
        part.End = (end == OldOpenEnd || end == OldOpenEndMax) ? OpenEnd : end;
        part.Rollback = qFromLittleEndian<qint32>(record + 12);
    }
    return parts;
}

bool hasUrlBlock(QByteArrayView tail, qint64 fileLength)
{
    // An old table with a URL block needs 256 + 177 = 433 bytes, so a shorter file counts as
    // having no block even if its end looks like one.
    return fileLength >= UrlBlockBytes + ShortestTrailerFile && !TrailerBlockURL(tail).isEmpty();
}

bool isBlankOrControl(char c)
{
    return quint8(c) <= quint8(' ');
}

} // namespace

QByteArray EncodePartTable(const TPartArray &parts)
{
    // The bytes may start uninitialized because the loops below write all of them: 11 parts of 4
    // values of 8 bytes, 352 in total.
    QByteArray bytes(PartTableBytes, Qt::Uninitialized);
    char *out = bytes.data();
    for (const TPart &part : parts) {
        for (const qint64 value : {part.Start, part.Position, part.End, part.Rollback}) {
            qToLittleEndian(value, out);
            out += 8;
        }
    }
    return bytes;
}

TPartArray DecodePartTable(QByteArrayView bytes)
{
    TPartArray parts;
    const char *in = bytes.data();
    for (TPart &part : parts) {
        part.Start = readInt64(in);
        part.Position = readInt64(in + 8);
        part.End = readInt64(in + 16);
        part.Rollback = readInt64(in + 24);
        in += 32;
    }
    return parts;
}

QByteArray EncodeTrailer(const TPartArray &parts, const QByteArray &url)
{
    QByteArray trailer;
    trailer.reserve(MaxTrailerBytes);
    char marker[4];
    qToLittleEndian(TrailerMarker, marker);
    trailer.append(marker, 4);
    trailer.append(EncodePartTable(parts));
    // An empty URL would leave a block the reader cannot tell from the table.
    if (!url.isEmpty() && url.size() < MaxTrailerUrlBytes) {
        const qsizetype blockStart = trailer.size();
        trailer.append(UrlBlockTag);
        trailer.append(url);
        // The reader finds the block by its distance from the end of the file, so it must be
        // exactly 256 bytes: a URL of 20 bytes is followed by 256 - 6 - 20 = 230 zeros.
        trailer.append(blockStart + UrlBlockBytes - trailer.size(), '\0');
    }
    return trailer;
}

QByteArray TrailerBlockURL(QByteArrayView tail)
{
    if (tail.size() < UrlBlockBytes)
        return {};
    QByteArrayView text = tail.last(UrlBlockBytes);
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
        text = text.first(zero);
    while (!text.isEmpty() && isBlankOrControl(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlankOrControl(text.back()))
        text.chop(1);
    if (!text.startsWith(UrlBlockTag))
        return {};
    return text.sliced(UrlBlockTag.size()).toByteArray();
}

QString ReadUrlFromPartialFile(const QString &FileName)
{
    QMutexLocker lock(&DownloadFilesLock());
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= UrlBlockBytes || !file.seek(file.size() - UrlBlockBytes))
        return QString();
    return QString::fromUtf8(TrailerBlockURL(file.read(UrlBlockBytes)));
}

std::optional<TTrailer> ParseTrailer(QByteArrayView tail, qint64 fileLength)
{
    // A tail shorter than this would let the offsets below point before its first byte.
    if (fileLength < ShortestTrailerFile || tail.size() < qMin(fileLength, MaxTrailerBytes))
        return std::nullopt;
    const qint64 blockLength = hasUrlBlock(tail, fileLength) ? UrlBlockBytes : 0;
    // Offsets below are counted back from the end of the file, which is the end of tail.
    const qint64 markerBack = blockLength + 4 + PartTableBytes;
    TTrailer trailer;
    // The length is tested first so that the marker is read inside tail. With a URL block
    // markerBack is 256 + 4 + 352 = 612, so a file of 1000 bytes has its data end at 388.
    if (fileLength >= markerBack &&
        qFromLittleEndian<qint32>(tail.data() + tail.size() - markerBack) == TrailerMarker) {
        trailer.DataEnd = fileLength - markerBack;
        trailer.Parts = DecodePartTable(tail.sliced(tail.size() - markerBack + 4, PartTableBytes));
    } else {
        const qint64 tableBack = blockLength + OldTableBytes;
        trailer.DataEnd = fileLength - tableBack;
        trailer.Parts = decodeOldPartTable(tail.data() + tail.size() - tableBack);
    }
    // A part that starts at 0 is kept even when it has received nothing.
    for (TPart &part : trailer.Parts)
        if (part.Start == part.Position && part.Start > 0)
            part.Clear();
    return trailer;
}
