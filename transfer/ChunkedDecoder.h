#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
    // Reads past a body that nobody keeps, up to the end of its trailer; taken counts the bytes of data
    // that belong to the body, so that whatever follows it on the connection stays unread. Finished
    // here means the trailer ended too.
    TChunkResult SkipChunked(QByteArrayView data, qsizetype &taken);
    // True once the last chunk arrived; a body that ends before that is cut short.
    bool IsFinished() const { return stage == Stage::Trailer || stage == Stage::Done; }
    // The framing broke: where the body ends cannot be told.
    bool IsBroken() const { return stage == Stage::Invalid; }
    void Reset();

private:
    enum class Stage
    {
        SizeLine,
        Data,
        DataEnd,
        Trailer,
        Done,
        Invalid
    };
    // Runs the framing over size bytes of in, copying chunk data to out unless it is null; returns the
    // bytes of in that were read and adds the bytes written to written.
    qsizetype run(const char *in, qsizetype size, char *out, qsizetype &written);
    void takeSizeLine();
    void takeTrailerBytes(const char *bytes, qsizetype count, bool lineEnds);

    Stage stage = Stage::SizeLine;
    qint64 ChunkRemaining = 0;    // data bytes of the current chunk still to come
    QByteArray ChunkCarry;        // the size line read so far
    bool crSeen = false;          // the CR after a chunk's data was seen
    bool trailerLineEmpty = true; // the trailer line read so far holds nothing but CR
};
