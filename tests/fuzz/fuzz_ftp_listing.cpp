#include <QString>

#include "transfer/FTPListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // A fixed "now" keeps every run reproducible; the last name column covers the fallback path.
    TFTPListing listing(46000.5, 7);
    (void)listing.ListLines(text);
    return 0;
}
