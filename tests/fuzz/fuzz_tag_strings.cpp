/*
 * Runs arbitrary bytes, read as UTF-8, through the tag and entity helpers, discarding the results.
 */
#include <QString>

#include "foundation/TagStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)GetTagValue(text, QStringLiteral("a"));
    QString attr;
    // Four rounds at most, fewer once a value comes back empty.
    for (int round = 0; round < 4; ++round)
        if (ExtractXMLElement(text, QStringLiteral("a"), attr, true).Value.isEmpty())
            break;
    (void)XMLUnescape(XMLEscape(text));
    (void)ConvertLegacyEntities(text);
    return 0;
}
