#include <QByteArray>

#include "transfer/AnswerBodySkip.h"
#include "transfer/AnswerFraming.h"
#include "transfer/ChunkedDecoder.h"
#include "transfer/HTTPHeaderCollector.h"

namespace {

// The body after a complete header, read past by the header's own framing in pieces as it came. A skip
// that leaves bytes of a piece unread while its body goes on, or takes more than the length it was
// framed by, stops the run.
void skipBody(const QByteArray &header, const QByteArray &body, qsizetype piece)
{
    std::optional<TAnswerBodySkip> skip = TAnswerBodySkip::ForAnswer(header, false);
    if (!skip)
        return;
    const TAnswerFraming framing = ReadAnswerFraming(header);
    qint64 taken = 0;
    for (qsizetype at = 0; at < body.size() && !skip->Ended() && !skip->Broken(); at += piece) {
        const QByteArrayView block = QByteArrayView(body).sliced(at, qMin<qsizetype>(piece, body.size() - at));
        const qsizetype took = skip->Take(block);
        if (took < 0 || took > block.size() || (took < block.size() && !skip->Ended() && !skip->Broken()))
            __builtin_trap();
        taken += took;
    }
    if (framing.Kind == TAnswerFraming::TKind::Length && taken > framing.Length)
        __builtin_trap();
}

} // namespace

// The first byte splits the input into a header stream read in pieces, whose body is then read past by
// its framing, and the whole input decoded as a chunked body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    THTTPHeaderCollector collector;
    THTTPHeaderCollector::Result result = THTTPHeaderCollector::Result::NeedMore;
    qsizetype at = 0;
    for (; at < input.size() && result == THTTPHeaderCollector::Result::NeedMore; at += piece)
        result = collector.Add(QByteArrayView(input).sliced(at, qMin<qsizetype>(piece, input.size() - at)));
    if (result == THTTPHeaderCollector::Result::Complete)
        skipBody(collector.Header(), collector.TakeBody() + input.sliced(qMin(at, input.size())), piece);
    QByteArray body = input;
    TChunkedDecoder decoder;
    (void)decoder.DecodeChunked(body);
    return 0;
}
