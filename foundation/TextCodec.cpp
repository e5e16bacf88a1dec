/*
 * Checks bytes against UTF-8 and converts them only if the whole input passes. isWellFormedUtf8
 * takes one sequence at a time: the lead byte sets its length and the range of the second byte,
 * and further bytes need only be continuations. Decoding and detection both rest on that walk.
 */
#include "foundation/TextCodec.h"

int Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
bool secondByteAllowed(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

} // namespace

bool isWellFormedUtf8(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8SequenceLength(data[i]);
        // Checked before any following byte is read, so a sequence cut off at the end fails here.
        if (length == 0 || i + length > size)
            return false;
        if (length > 1 && !secondByteAllowed(data[i], data[i + 1]))
            return false;
        for (int k = 2; k < length; ++k)
            if (!isContinuation(data[i + k]))
                return false;
        i += length;
    }
    return true;
}

QString decodeUtf8Strict(const QByteArray &bytes)
{
    // An empty result stands for malformed input and for empty input alike.
    return isWellFormedUtf8(bytes) ? QString::fromUtf8(bytes) : QString();
}

bool IsUTF8Text(const QByteArray &bytes)
{
    bool hasHighByte = false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            hasHighByte = true;
            break;
        }
    // Pure ASCII is well-formed too, but gives false.
    return hasHighByte && isWellFormedUtf8(bytes);
}
