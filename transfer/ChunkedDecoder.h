#pragma once

#include <QByteArray>
#include <QtGlobal>

enum class TChunkResult
{
    More,     // the body goes on
    Finished, // the last (zero-size) chunk arrived
    Invalid   // the framing is broken; the body cannot be trusted
};

// Removes chunked transfer coding from a body that arrives in blocks of any size: a size line, the
// chunk's data and its CR LF may each be split anywhere between two blocks.
class TChunkedDecoder
{
public:
    // Decodes data[from..] in place, leaving only chunk data there (data is shortened).
    TChunkResult DecodeChunked(QByteArray &data, qsizetype from = 0);
    // True once the last chunk arrived; a body that ends before that is cut short.
    bool IsFinished() const { return stage == Stage::Done; }
    void Reset();

private:
    enum class Stage
    {
        SizeLine,
        Data,
        DataEnd,
        Done,
        Invalid
    };
    bool takeSizeLine();

    Stage stage = Stage::SizeLine;
    qint64 ChunkRemaining = 0; // data bytes of the current chunk still to come
    QByteArray ChunkCarry;     // the size line read so far
    bool crSeen = false;       // the CR after a chunk's data was seen
};
