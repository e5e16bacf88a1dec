/*
 * Decides whether a partly received file can be played yet, and copies its received beginning into
 * a file of its own. GetMediaKind judges by content type first and by file extension second, and
 * holds the kind it finds against size thresholds that loosen as files grow. ExtractPreview does
 * not depend on that verdict: it hands the partial file to CopyPreview, which learns the parts and
 * their positions from the trailer at the file's end and tells audio from video by the target's
 * name.
 */
#include "downloads/MediaPreview.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <optional>

#include "downloads/DownloadFileData.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

constexpr qint64 GiB = 1073741824;
constexpr qint64 MiB = 1048576;
// A part that begins the chain must hold more than this to be worth playing.
constexpr qint64 ShortestPreviewPart = 1024;
constexpr qint64 CopyChunk = 1 << 20;

// A file larger than AboveSize bytes is playable once this share of it has arrived.
struct TPlayRow
{
    qint64 AboveSize;
    double MinRatio;
};

bool playable(qint64 size, qint64 downloaded, bool partCompleted, const TPlayRow (&rows)[3], qint64 untoldSize)
{
    // Size 0 means the total is not known, so no ratio can be formed and a fixed amount decides:
    // more than 5 MiB for video, more than 1 MiB for audio.
    if (size == 0)
        return downloaded > untoldSize;
    if (size < 0)
        return false;
    const double ratio = double(downloaded) / double(size);
    if (partCompleted || ratio >= 0.05)
        return true;
    // One matching row is enough, so the loosest row the size reaches decides. A 3 GiB video
    // passes the second row at 1%, about 31 MiB, though it misses the 2% of the first.
    for (const TPlayRow &row : rows) {
        if (size > row.AboveSize && ratio >= row.MinRatio)
            return true;
    }
    return false;
}

bool videoPlayable(qint64 size, qint64 downloaded, bool partCompleted, bool singleSection)
{
    static const TPlayRow rows[3] = {{GiB, 0.02}, {2 * GiB, 0.01}, {5 * GiB, 0.005}};
    if (playable(size, downloaded, partCompleted, rows, 5 * MiB))
        return true;
    // With a single section the share needed drops to just over 2% at every known size: 3 MiB of a
    // 100 MiB video will do, while several sections would need 5 MiB.
    return singleSection && size > 0 && double(downloaded) / double(size) > 0.02;
}

bool audioPlayable(qint64 size, qint64 downloaded, bool partCompleted)
{
    static const TPlayRow rows[3] = {{100 * MiB, 0.02}, {200 * MiB, 0.01}, {500 * MiB, 0.005}};
    return playable(size, downloaded, partCompleted, rows, MiB);
}

quint8 kindOfContentType(const QString &contentType, bool allowAvi)
{
    for (const char *audio : {"audio/mpeg", "audio/x-mpeg", "audio/mp3", "application/ogg"}) {
        if (contentType == QLatin1String(audio))
            return MediaAudio;
    }
    if (contentType.startsWith(u"video/") && (allowAvi || !contentType.contains(u"video/avi")))
        return MediaVideo;
    return MediaNone;
}

quint8 kindOfExtension(const QString &fileName, bool allowAvi)
{
    // The folders are cut off first, so that a dot in a folder name is not taken for the start of
    // an extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    for (const char *audio : {".mp3", ".wma", ".ogg"}) {
        if (extension == QLatin1String(audio))
            return MediaAudio;
    }
    for (const char *video : {".mpeg", ".mp4", ".mpg", ".qt", ".wmv", ".flv"}) {
        if (extension == QLatin1String(video))
            return MediaVideo;
    }
    return allowAvi && extension == u".avi" ? MediaVideo : MediaNone;
}

bool isAudioTarget(const QString &target)
{
    const QString name = QFileInfo(target).fileName().toLower();
    return name.endsWith(u".mp3") || name.endsWith(u".ogg");
}

std::optional<TTrailer> readTrailer(QFile &file)
{
    // The trailer ends the file, so reading at most MaxTrailerBytes from the end is enough; a
    // shorter file is read whole.
    const qint64 length = file.size();
    const qint64 tailLength = qMin(length, MaxTrailerBytes);
    if (!file.seek(length - tailLength))
        return std::nullopt;
    const QByteArray tail = file.read(tailLength);
    return ParseTrailer(tail, length);
}

bool copyRange(QFile &from, QFile &to, qint64 offset, qint64 length)
{
    if (!from.seek(offset))
        return false;
    // An early end of the source or a short write gives false, and what was already written stays
    // in the target.
    while (length > 0) {
        const QByteArray chunk = from.read(qMin(length, CopyChunk));
        if (chunk.isEmpty() || to.write(chunk) != chunk.size())
            return false;
        length -= chunk.size();
    }
    return true;
}

} // namespace

bool CopyPreview(const QString &PartialPath, const QString &Target, qint64 Size, qint64 VideoCap)
{
    // The transfer's flushes write the file and its trailer under the same lock.
    QMutexLocker lock(&DownloadFilesLock());
    QFile partial(PartialPath);
    if (!partial.open(QIODevice::ReadOnly))
        return false;
    const std::optional<TTrailer> trailer = readTrailer(partial);
    if (!trailer)
        return false;
    const bool audio = isAudioTarget(Target);
    QFile output(Target);
    bool copied = false;
    qint64 offset = 0;
    // Each pass looks for the part that starts where the previous one ended. With parts 0 to
    // 5000000 received up to 2000000, and 5000000 onwards received up to 6000000, audio gets
    // 2000000 bytes followed directly by 1000000, the gap left out. The pass count bounds the walk
    // whatever the trailer says.
    for (qint32 pass = 0; pass < PartCount; ++pass) {
        bool found = false;
        for (const TPart &part : trailer->Parts) {
            if (part.Start != offset || part.Start + ShortestPreviewPart >= part.Position)
                continue;
            // Opened only once a part qualifies, so an existing target is not emptied when there
            // is nothing to copy.
            if (!output.isOpen() && !output.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            // Only what arrived: the part's trailer position, never past the data.
            qint64 length = qMin(part.Position, trailer->DataEnd) - offset;
            if (!audio)
                length = qMin(length, VideoCap);
            if (!copyRange(partial, output, offset, length))
                continue;
            offset = part.End;
            copied = found = true;
            break;
        }
        if (!audio || !found || offset == OpenEnd || offset == Size)
            break;
    }
    return copied;
}

quint8 TDownloadFileData::GetMediaKind(bool AllowAvi, quint8 &Kind) const
{
    // Kind is set even when the result is MediaNone, so the caller can tell media that is not
    // playable yet from a file of no known kind.
    Kind = kindOfContentType(ContentType, AllowAvi);
    const auto playableNow = [&](quint8 kind) {
        if (FileName.isEmpty() || !QFile::exists(FileName + PartialFileSuffix))
            return false;
        return kind == MediaAudio ? audioPlayable(Size, DownloadedSize, PartCompleted)
                                  : videoPlayable(Size, DownloadedSize, PartCompleted, GetMaxSections(false) == 1);
    };
    if (Kind != MediaNone && playableNow(Kind))
        return Kind;
    // The extension is also tried when the content type named a kind that is not playable yet,
    // since the other kind has other thresholds.
    const quint8 byName = kindOfExtension(FileName, AllowAvi);
    if (byName == MediaNone)
        return MediaNone;
    Kind = byName;
    return playableNow(byName) ? byName : quint8(MediaNone);
}

bool TDownloadFileData::ExtractPreview(const QString &Target) const
{
    const QString partial = FileName + PartialFileSuffix;
    if (FileName.isEmpty() || !QFile::exists(partial))
        return false;
    return CopyPreview(partial, Target, Size);
}
