#include <QString>

#include "foundation/UrlFinder.h"

// A pasted or imported text scanned for its URLs: every find must consume text, or the import's scan
// would never end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (;;) {
        const qsizetype before = text.size();
        if (FindNextUrlInText(text).isEmpty())
            break;
        if (text.size() >= before)
            __builtin_trap();
    }
    return 0;
}
