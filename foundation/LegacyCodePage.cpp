/*
 * Chooses legacy code pages from one process-wide character set and converts bytes with them. The
 * charset is set once a language is known and is looked up at each conversion, so a change affects
 * later calls only. Text that may be UTF-8 is tested for that first, and the legacy page is the
 * second choice.
 */
#include "foundation/LegacyCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "foundation/TextCodec.h"

namespace {

constexpr int westernCharset = 0;
constexpr int cyrillicCharset = 204;

// A local static is initialised on first use, so the charset can be read even during static
// initialisation.
int &currentCharset()
{
    static int charset = westernCharset;
    return charset;
}

} // namespace

void SetLegacyCharset(int charset)
{
    currentCharset() = charset;
}

// Charset 1, the value of a language file without CHARSET, lands in the default like 0.
QByteArray legacyAnsiCodecNameFor(int charset)
{
    switch (charset) {
    case cyrillicCharset:
        return "windows-1251";
    case 238:
        return "windows-1250";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    default:
        return "windows-1252";
    }
}

QByteArray legacyAnsiCodecName()
{
    return legacyAnsiCodecNameFor(currentCharset());
}

QByteArray legacyOemCodecName()
{
    return currentCharset() == cyrillicCharset ? "cp866" : "cp437";
}

QString decodeLegacyAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(legacyAnsiCodecName().constData());
    return decoder.decode(bytes);
}

QString decodeUtf8OrLegacyAnsi(const QByteArray &bytes)
{
    return isWellFormedUtf8(bytes) ? QString::fromUtf8(bytes) : decodeLegacyAnsi(bytes);
}

QString decodeUtf8OrLegacyAnsiByLine(const QByteArray &bytes)
{
    if (isWellFormedUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = from;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        // The whole run of line breaks stays with its line, so "a\r\n\r\nb" gives two pieces. Each
        // round takes at least one byte, and cutting at ASCII breaks never splits a UTF-8
        // character.
        while (end < bytes.size() && (bytes[end] == '\n' || bytes[end] == '\r'))
            ++end;
        text += decodeUtf8OrLegacyAnsi(bytes.sliced(from, end - from));
        from = end;
    }
    return text;
}

QString decodeLegacyOem(const QByteArray &bytes)
{
    QStringDecoder decoder(legacyOemCodecName().constData());
    return decoder.decode(bytes);
}

QByteArray encodeLegacyOem(const QString &text)
{
    QStringEncoder encoder(legacyOemCodecName().constData());
    return encoder.encode(text);
}
