#include <QString>

#include "foundation/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TURL url(text);
    (void)URLDecode(text);
    (void)URLToSubfolderPath(text, true);
    return 0;
}
