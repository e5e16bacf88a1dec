#include <QString>

#include "foundation/UrlFinder.h"

// A handed-over page scanned for its links: every find must consume text, or the import's scan would
// never end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (;;) {
        const qsizetype before = html.size();
        if (FindNextLinkInHtml(html).isEmpty())
            break;
        if (html.size() >= before)
            __builtin_trap();
    }
    return 0;
}
