/*
 * Parses arbitrary bytes as a partial file's tail.
 */
#include <QByteArrayView>

#include "transfer/PartialFileTrailer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Ten bytes are parsed with a size of 10, then 30.
    const QByteArrayView tail(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ParseTrailer(tail, qint64(size));
    (void)ParseTrailer(tail, qint64(size) * 3);
    (void)TrailerBlockURL(tail);
    return 0;
}
