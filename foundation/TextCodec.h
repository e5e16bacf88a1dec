#pragma once

#include <QByteArray>
#include <QString>

// Strict UTF-8: overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences make the whole input malformed, and malformed input converts to "".
QString decodeUtf8Strict(const QByteArray &bytes);
bool isWellFormedUtf8(const QByteArray &bytes);
// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead.
int Utf8SequenceLength(unsigned char lead);

// Well-formed UTF-8 holding at least one byte of 0x80 or above.
bool IsUTF8Text(const QByteArray &bytes);
