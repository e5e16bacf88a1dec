/*
 * Decides whether a connection can go on after an answer nobody keeps, and counts that answer's
 * body off the incoming bytes. ForAnswer settles once, from the header, whether length or chunks
 * mark the end; Take then consumes each arriving piece.
 */
#include "transfer/AnswerBodySkip.h"

#include "transfer/AnswerFraming.h"
#include "transfer/HTTPResponseHeader.h"

using namespace Qt::StringLiterals;

std::optional<TAnswerBodySkip> TAnswerBodySkip::ForAnswer(const QByteArray &raw, bool headRequest)
{
    QString lineBreak;
    const THTTPResponseHeader header(raw, lineBreak);
    const bool persistent = header.Raw.startsWith("HTTP/1.1") || header.Has("connection: keep-alive"_L1);
    if (!persistent || header.Has("connection: close"_L1))
        return std::nullopt;
    TAnswerBodySkip skip;
    if (headRequest)
        return skip;
    const TAnswerFraming framing = ReadAnswerFraming(raw);
    if (framing.Kind == TAnswerFraming::TKind::Chunked) {
        skip.chunked = true;
        return skip;
    }
    if (framing.Kind != TAnswerFraming::TKind::Length)
        return std::nullopt;
    skip.left = framing.Length;
    return skip;
}

qsizetype TAnswerBodySkip::Take(QByteArrayView data)
{
    if (!chunked) {
        // Bytes past the body stay untaken: with left at 30 and 50 bytes of data it returns 30,
        // and 20 remain for the caller.
        const qsizetype taken = qsizetype(qMin<qint64>(left, data.size()));
        left -= taken;
        return taken;
    }
    qsizetype taken = 0;
    const TChunkResult result = decoder.SkipChunked(data, taken);
    chunksEnded = result == TChunkResult::Finished;
    broken = result == TChunkResult::Invalid;
    return taken;
}
