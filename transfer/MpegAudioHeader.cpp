/*
 * Works out format, sample rate, bit rate and playing time of an MPEG audio file from its first
 * bytes alone. TagLib parses those bytes through a stream that reports the full file's length, and
 * the first frame found supplies the figures. The result stays invalid unless a usable frame and a
 * duration are found.
 */
#include "transfer/MpegAudioHeader.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/xingheader.h>

#include "foundation/Numbers.h"

namespace {

// The first bytes of a file that claims the file's full length, so that sizes and durations are
// those of the whole file.
class FileStartStream : public TagLib::ByteVectorStream
{
public:
    FileStartStream(const TagLib::ByteVector &data, long fileLength)
        : TagLib::ByteVectorStream(data), fileLength(fileLength)
    {
    }
    long length() override { return fileLength; }

private:
    long fileLength;
};

QString formatName(const TagLib::MPEG::Header &header)
{
    static const char *const versions[] = {"1", "2", "2.5"};
    static const char *const layers[] = {"I", "II", "III"};
    const int layer = qBound(1, header.layer(), 3);
    return QString::fromLatin1(versions[header.version()]) + QStringLiteral(" Layer ") +
           QString::fromLatin1(layers[layer - 1]);
}

} // namespace

TMpegAudioInfo ReadMpegAudioHeader(const QByteArray &start, qint64 fileSize)
{
    TMpegAudioInfo info;
    const TagLib::ByteVector bytes(start.constData(), static_cast<unsigned int>(start.size()));
    FileStartStream stream(bytes, long(qMax<qint64>(fileSize, start.size())));
    // The last argument keeps TagLib from reading the audio properties itself; they are worked out
    // below.
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    const long offset = file.firstFrameOffset();
    if (offset < 0)
        return info;
    // The length check also wants the next frame's header, so start must reach beyond the first
    // frame.
    const TagLib::MPEG::Header header(&file, offset, true);
    if (!header.isValid() || header.sampleRate() <= 0 || header.samplesPerFrame() <= 0)
        return info;
    file.seek(offset);
    const TagLib::ByteVector frame = file.readBlock(header.frameLength());
    const TagLib::MPEG::XingHeader vbr(frame);
    const bool framesKnown = vbr.isValid() && vbr.totalFrames() > 0;
    // A Xing header named "Info" marks a constant bit rate.
    const bool constantRate = !framesKnown || frame.find("Info") >= 0;
    // A frame count gives the exact time: 11484 frames of 1152 samples at 44100 Hz make 299.99, so
    // 300 seconds. Without one, the bytes from the first frame on are divided by the bit rate:
    // 4800000 bytes at 128 kbit/s also make 300.
    if (framesKnown)
        info.DurationSeconds =
            roundHalfEven(double(vbr.totalFrames()) * header.samplesPerFrame() / header.sampleRate());
    else if (header.bitrate() > 0)
        info.DurationSeconds = roundHalfEven(double(fileSize - offset) * 8 / (header.bitrate() * 1000.0));
    else
        return info;
    info.Valid = true;
    info.Format = formatName(header);
    info.SampleRate = header.sampleRate();
    info.BitRate = constantRate ? header.bitrate() : -1;
    return info;
}
