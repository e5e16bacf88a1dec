#include "transfer/ChunkedDecoder.h"

#include <cstring>

namespace {

// Longer size lines are not framing but garbage.
constexpr qsizetype MaxSizeLine = 4096;
// 15 hex digits keep a chunk size within a signed 64-bit value.
constexpr qsizetype MaxSizeDigits = 15;

// The hexadecimal chunk size of a line (extensions after ";" ignored), -1 when there is none.
qint64 parseChunkSize(QByteArray line)
{
    const qsizetype extension = line.indexOf(';');
    if (extension >= 0)
        line.truncate(extension);
    line = line.trimmed();
    if (line.isEmpty() || line.size() > MaxSizeDigits)
        return -1;
    qint64 size = 0;
    for (const char c : std::as_const(line)) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        if (digit < 0)
            return -1;
        size = size * 16 + digit;
    }
    return size;
}

} // namespace

void TChunkedDecoder::Reset()
{
    stage = Stage::SizeLine;
    ChunkRemaining = 0;
    ChunkCarry.clear();
    crSeen = false;
}

bool TChunkedDecoder::takeSizeLine()
{
    const qint64 size = parseChunkSize(ChunkCarry);
    ChunkCarry.resize(0);
    if (size < 0)
        stage = Stage::Invalid;
    else if (size == 0)
        stage = Stage::Done;
    else {
        ChunkRemaining = size;
        stage = Stage::Data;
    }
    return stage != Stage::Invalid;
}

TChunkResult TChunkedDecoder::DecodeChunked(QByteArray &data, qsizetype from)
{
    char *bytes = data.data();
    const qsizetype end = data.size();
    qsizetype in = from;
    qsizetype out = from;
    while (in < end && stage != Stage::Done && stage != Stage::Invalid) {
        switch (stage) {
        case Stage::SizeLine: {
            const char *lf = static_cast<const char *>(std::memchr(bytes + in, '\n', end - in));
            const qsizetype lineEnd = lf ? lf - bytes : end;
            ChunkCarry.append(bytes + in, lineEnd - in);
            in = lf ? lineEnd + 1 : end;
            if (ChunkCarry.size() > MaxSizeLine)
                stage = Stage::Invalid;
            else if (lf)
                takeSizeLine();
            break;
        }
        case Stage::Data: {
            const qsizetype count = qsizetype(qMin<qint64>(ChunkRemaining, end - in));
            if (out != in)
                std::memmove(bytes + out, bytes + in, count);
            in += count;
            out += count;
            ChunkRemaining -= count;
            if (ChunkRemaining == 0) {
                stage = Stage::DataEnd;
                crSeen = false;
            }
            break;
        }
        case Stage::DataEnd: {
            const char c = bytes[in++];
            if (c == '\r' && !crSeen)
                crSeen = true;
            else if (c == '\n')
                stage = Stage::SizeLine;
            else
                stage = Stage::Invalid;
            break;
        }
        case Stage::Done:
        case Stage::Invalid:
            break;
        }
    }
    data.truncate(out);
    if (stage == Stage::Invalid)
        return TChunkResult::Invalid;
    return stage == Stage::Done ? TChunkResult::Finished : TChunkResult::More;
}
