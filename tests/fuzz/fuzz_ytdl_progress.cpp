/*
 * Hands arbitrary bytes, decoded as UTF-8, to the progress-line parser.
 */
#include <QString>

#include "downloads/VideoLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)ParseYtdlProgressLine(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
