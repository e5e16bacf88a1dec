#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include "transfer/ChunkedDecoder.h"

// The body of an answer that nobody keeps, on a connection that carries a further request after it: it
// is read past by its own framing, so that the next answer is never looked for inside it.
class TAnswerBodySkip
{
public:
    // The body of the answer with header raw when the connection can carry another request after it;
    // none when it cannot: the peer closes it, or only the close would end the body. The answer to HEAD
    // has no body.
    static std::optional<TAnswerBodySkip> ForAnswer(const QByteArray &raw, bool headRequest);

    // Reads past what of data belongs to the body; how many bytes that was.
    qsizetype Take(QByteArrayView data);
    bool Ended() const { return chunked ? chunksEnded : left == 0; }
    // The chunk framing broke: where the body ends, and so where the next answer starts, is unknown.
    bool Broken() const { return broken; }

private:
    qint64 left = 0; // of a body with a length
    bool chunked = false;
    bool chunksEnded = false;
    bool broken = false;
    TChunkedDecoder decoder;
};
