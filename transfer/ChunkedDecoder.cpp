/*
 * Strips chunked framing with a state machine whose position survives between calls, so a body can
 * be fed block by block. One loop serves both public entry points: decoding compacts chunk data
 * towards the front of the caller's own buffer, while skipping passes a null output and only
 * counts what was read. Once the trailer has ended or the framing broke, no further byte is
 * consumed until Reset.
 */
#include "transfer/ChunkedDecoder.h"

#include <cstring>
#include <limits>

namespace {

// Longer size lines are not framing but garbage.
constexpr qsizetype MaxSizeLine = 4096;
constexpr qint64 largestChunk = std::numeric_limits<qint64>::max();

// The hexadecimal chunk size of a line (extensions after ";" ignored), -1 when there is none or it
// does not fit 63 bits.
qint64 parseChunkSize(QByteArray line)
{
    const qsizetype extension = line.indexOf(';');
    if (extension >= 0)
        line.truncate(extension);
    // Trimming also removes the CR that stays on the line after the split at LF.
    line = line.trimmed();
    if (line.isEmpty())
        return -1;
    qint64 size = 0;
    for (const char c : std::as_const(line)) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            digit = (c | 0x20) - 'a' + 10;
        // Tested before multiplying, so size * 16 + digit cannot overflow: 7FFFFFFFFFFFFFFF is
        // accepted, 8000000000000000 gives -1 at its last digit. A sign or an inner space is no
        // digit and fails too.
        if (digit < 0 || size > (largestChunk - digit) / 16)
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
    trailerLineEmpty = true;
}

void TChunkedDecoder::takeSizeLine()
{
    const qint64 size = parseChunkSize(ChunkCarry);
    ChunkCarry.resize(0);
    if (size < 0)
        stage = Stage::Invalid;
    else if (size == 0) {
        stage = Stage::Trailer;
        trailerLineEmpty = true;
    } else {
        ChunkRemaining = size;
        stage = Stage::Data;
    }
}

// Trailer fields carry nothing the transfer uses: only the empty line that ends them matters.
void TChunkedDecoder::takeTrailerBytes(const char *bytes, qsizetype count, bool lineEnds)
{
    // The flag outlives the call, so a line split between blocks is still judged as a whole: once
    // a byte other than CR is seen, it stays false until the LF.
    for (qsizetype i = 0; i < count && trailerLineEmpty; ++i)
        trailerLineEmpty = bytes[i] == '\r';
    if (!lineEnds)
        return;
    if (trailerLineEmpty)
        stage = Stage::Done;
    trailerLineEmpty = true;
}

qsizetype TChunkedDecoder::run(const char *in, qsizetype size, char *out, qsizetype &written)
{
    qsizetype at = 0;
    while (at < size && stage != Stage::Done && stage != Stage::Invalid) {
        switch (stage) {
        case Stage::SizeLine:
        case Stage::Trailer: {
            const char *lf = static_cast<const char *>(std::memchr(in + at, '\n', size - at));
            const qsizetype lineEnd = lf ? lf - in : size;
            if (stage == Stage::Trailer) {
                takeTrailerBytes(in + at, lineEnd - at, lf != nullptr);
            } else {
                ChunkCarry.append(in + at, lineEnd - at);
                // Checked even without an LF, so a line that never ends cannot grow the carry
                // without bound.
                if (ChunkCarry.size() > MaxSizeLine)
                    stage = Stage::Invalid;
                else if (lf)
                    takeSizeLine();
            }
            at = lf ? lineEnd + 1 : size;
            break;
        }
        case Stage::Data: {
            const qsizetype count = qsizetype(qMin<qint64>(ChunkRemaining, size - at));
            if (out) {
                // Output never runs ahead of input, since framing is dropped, but the two spans
                // may overlap, hence memmove. In "5\r\nhello\r\n0\r\n\r\n" the data moves from
                // offset 3 to 0.
                if (out + written != in + at)
                    std::memmove(out + written, in + at, count);
                written += count;
            }
            at += count;
            ChunkRemaining -= count;
            if (ChunkRemaining == 0) {
                stage = Stage::DataEnd;
                crSeen = false;
            }
            break;
        }
        case Stage::DataEnd: {
            // Takes CR LF or a bare LF; a second CR or any other byte breaks the framing.
            const char c = in[at++];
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
    return at;
}

TChunkResult TChunkedDecoder::DecodeChunked(QByteArray &data, qsizetype from)
{
    char *bytes = data.data() + from;
    qsizetype written = 0;
    run(bytes, data.size() - from, bytes, written);
    // Cuts off leftover framing and whatever followed the body; data decoded before a break stays.
    data.truncate(from + written);
    if (stage == Stage::Invalid)
        return TChunkResult::Invalid;
    return IsFinished() ? TChunkResult::Finished : TChunkResult::More;
}

TChunkResult TChunkedDecoder::SkipChunked(QByteArrayView data, qsizetype &taken)
{
    qsizetype written = 0;
    taken = run(data.data(), data.size(), nullptr, written);
    if (stage == Stage::Invalid)
        return TChunkResult::Invalid;
    return stage == Stage::Done ? TChunkResult::Finished : TChunkResult::More;
}
