#include <QByteArray>

#include "transfer/ChunkedDecoder.h"
#include "transfer/HTTPHeaderCollector.h"

// The first byte splits the input into a header stream read in pieces and a chunked body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    THTTPHeaderCollector collector;
    for (qsizetype at = 0; at < input.size(); at += piece)
        if (collector.Add(QByteArrayView(input).sliced(at, qMin<qsizetype>(piece, input.size() - at))) !=
            THTTPHeaderCollector::Result::NeedMore)
            break;
    QByteArray body = input;
    TChunkedDecoder decoder;
    (void)decoder.DecodeChunked(body);
    return 0;
}
