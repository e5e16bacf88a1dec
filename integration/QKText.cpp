/*
 * Carries strings over the plug-in boundary as zero-terminated UTF-8 from malloc, with a null
 * pointer standing for the empty string in both directions.
 */
#include "integration/QKText.h"

#include <cstdlib>
#include <cstring>

char *QKNewText(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const QByteArray utf8 = text.toUtf8();
    // One byte more for the terminator: "abc" takes 4.
    auto *copy = static_cast<char *>(std::malloc(utf8.size() + 1));
    if (copy)
        std::memcpy(copy, utf8.constData(), utf8.size() + 1);
    return copy;
}

void QKReplaceText(char **slot, const QString &text)
{
    if (!slot)
        return;
    std::free(*slot);
    *slot = QKNewText(text);
}

QString QKTakeText(char *&slot)
{
    const QString text = slot ? QString::fromUtf8(slot) : QString();
    std::free(slot);
    slot = nullptr;
    return text;
}
