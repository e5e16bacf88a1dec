/*
 * Turns the raw bytes of a response header into searchable text and into the values drawn from it:
 * status, lengths, content type, file name and redirect address. The constructor prepares the text
 * forms once; line lookups then walk Text with the line break settled there, while lengths and
 * ranges are read from Raw. A file name passes through a fixed chain: header parameter,
 * percent-decoding to bytes, charset decoding, reduction to a single name.
 */
#include "transfer/HTTPResponseHeader.h"

#include <QStringDecoder>
#include <QUrl>

#include "foundation/ExtFunc.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "transfer/AnswerFraming.h"

using namespace Qt::StringLiterals;

namespace {

qint32 statusOf(const QString &statusLine)
{
    // "HTTP/1.1 206 Partial Content": the code follows the first blank.
    const qsizetype blank = statusLine.indexOf(u' ');
    if (!statusLine.startsWith("HTTP/"_L1, Qt::CaseInsensitive) || blank < 0)
        return 0;
    const QString code = statusLine.mid(blank + 1, 3);
    const qsizetype after = blank + 4;
    // In "HTTP/1.1 206 Partial Content" the blank is at 8, the code fills 9 to 11 and after is 12.
    // "HTTP/1.1 2060" gives 0 because a digit stands at 12; a line that ends right after the code
    // is accepted.
    if (code.size() != 3 || (after < statusLine.size() && !statusLine.at(after).isSpace()))
        return 0;
    return parseInt32Strict(code).value_or(0);
}

// The part of a name after its last "/" or "\".
QString lastSegment(const QString &name)
{
    // A separator that is missing counts as -1, so a name without either is returned whole;
    // "a/b\c" gives max(1, 3) + 1 = 4, which leaves "c".
    return name.mid(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
}

// The bytes of a name in charset; without one, UTF-8 when they are well-formed UTF-8, else the legacy page.
QString decodeNameBytes(const QByteArray &bytes, const QString &charset)
{
    if (charset.isEmpty() ? IsUTF8Text(bytes) : charset.contains("utf-8"_L1, Qt::CaseInsensitive)) {
        const QString decoded = decodeUtf8Strict(bytes);
        // An empty result for bytes that are not empty means the strict decoding failed, so the
        // next ways are tried.
        if (!decoded.isEmpty() || bytes.isEmpty())
            return decoded;
    }
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.toLatin1().constData());
        if (named.isValid()) {
            // The decoding runs when the result is converted to QString, so hasError tells nothing
            // before this line.
            const QString decoded = named.decode(bytes);
            if (!named.hasError())
                return decoded;
        }
    }
    return decodeLegacyAnsi(bytes);
}

// Percent-decodes to bytes, keeping a bad escape as written.
QByteArray percentDecodeBytes(const QString &text)
{
    // Header text holds one character per byte, so toLatin1 gives back the received bytes, and a
    // name may mix raw and escaped ones.
    return QByteArray::fromPercentEncoding(text.toLatin1());
}

} // namespace

QString SingleFileName(const QString &name)
{
    const QString segment = lastSegment(name).trimmed();
    // "dir/" leaves an empty segment and "dir/.." leaves "..": neither names a file. Trimming
    // comes first, so that " .. " is caught too.
    if (segment.isEmpty() || segment == "."_L1 || segment == ".."_L1)
        return QString();
    return CleanOutsideFileName(segment);
}

THTTPResponseHeader::THTTPResponseHeader(const QByteArray &raw, QString &lineBreak) : Raw(raw)
{
    Text = QString::fromLatin1(raw);
    // The pair is tested first because it contains both single breaks. A header without a break
    // keeps the value passed in, which must not be empty: Value moves on by its length.
    if (Text.contains("\r\n"_L1))
        lineBreak = u"\r\n"_s;
    else if (Text.contains(u'\n'))
        lineBreak = u"\n"_s;
    else if (Text.contains(u'\r'))
        lineBreak = u"\r"_s;
    LineBreak = lineBreak;
    // Shortened blank runs shift the positions, so an index found in Lower must not be used in
    // Text.
    Lower = ReplaceAllRepeated(QString::fromLatin1(raw.toLower()), u"  "_s, u" "_s);
    const qsizetype end = Text.indexOf(LineBreak);
    Status = statusOf(end < 0 ? Text : Text.left(end));
}

QString THTTPResponseHeader::RestOfLineAfter(QLatin1StringView label) const
{
    // Unlike in Value, the label may stand anywhere in a line, and it has to bring its own colon
    // if one is wanted.
    const qsizetype at = Text.indexOf(label, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + label.size();
    const qsizetype end = Text.indexOf(LineBreak, from);
    return Text.mid(from, end < 0 ? -1 : end - from).trimmed();
}

QString THTTPResponseHeader::Value(QLatin1StringView name) const
{
    // Only at the start of a line: "Location" must not find "Content-Location".
    qsizetype from = 0;
    while (from < Text.size()) {
        qsizetype end = Text.indexOf(LineBreak, from);
        if (end < 0)
            end = Text.size();
        const QStringView line = QStringView(Text).mid(from, end - from);
        // The colon must follow the name directly, so a longer name with the same start does not
        // match. Of repeated lines the first one wins.
        if (line.startsWith(name, Qt::CaseInsensitive) && line.mid(name.size()).startsWith(u':'))
            return line.mid(name.size() + 1).trimmed().toString();
        from = end + LineBreak.size();
    }
    return QString();
}

// --- Helpers ---

qint64 ParseContentLength(const THTTPResponseHeader &header)
{
    const TAnswerFraming framing = ReadAnswerFraming(header.Raw);
    return framing.Kind == TAnswerFraming::TKind::Length ? framing.Length : 0;
}

qint64 ParseTotalSize(const THTTPResponseHeader &header, bool fallBack)
{
    const std::optional<TContentRange> range = ReadContentRange(header.Raw);
    // With "bytes 0-999/5000" the total is 5000 even if the Content-Length is 1000; a negative
    // total counts as unknown.
    const qint64 total = range ? qMax<qint64>(range->Total, 0) : 0;
    if (fallBack && total == 0)
        return ParseContentLength(header);
    return total;
}

QString ParseContentType(const THTTPResponseHeader &header)
{
    return header.Value("content-type"_L1).section(u';', 0, 0).trimmed();
}

QString ParseDispositionName(const THTTPResponseHeader &header)
{
    QString D = header.Value("content-disposition"_L1);
    if (D.isEmpty())
        return QString();
    for (QLatin1StringView spaced : {"filename = "_L1, "filename ="_L1, "filename= "_L1})
        D = D.replace(spaced, "filename="_L1, Qt::CaseInsensitive);
    // The charset of the name: that of "filename*", else that of Content-Type, else found from the bytes.
    QString charset;
    const qsizetype extended = D.indexOf("filename*="_L1, 0, Qt::CaseInsensitive);
    if (extended >= 0) {
        D = D.mid(extended + 10).section(u';', 0, 0).trimmed();
        // For "UTF-8''a%20b.txt" the apostrophes are at 5 and 6: the charset is "UTF-8" and the
        // name "a%20b.txt". With fewer than two apostrophes the whole value is the name.
        const qsizetype charsetEnd = D.indexOf(u'\'');
        const qsizetype languageEnd = charsetEnd < 0 ? -1 : D.indexOf(u'\'', charsetEnd + 1);
        if (languageEnd >= 0) {
            charset = D.left(charsetEnd).trimmed();
            D = D.mid(languageEnd + 1);
        }
    } else {
        const qsizetype at = D.indexOf("filename="_L1, 0, Qt::CaseInsensitive);
        if (at < 0)
            return QString();
        D = D.mid(at + 9);
    }
    // Inside quotes a ";" belongs to the name; without them it ends the name. If the closing quote
    // is missing, the rest of the value is taken.
    if (D.startsWith(u'"')) {
        const qsizetype close = D.indexOf(u'"', 1);
        D = close < 0 ? D.mid(1) : D.mid(1, close - 1);
    } else {
        D = D.section(u';', 0, 0);
    }
    D = UnquoteText(D);
    if (charset.isEmpty()) {
        const QString type = header.Value("content-type"_L1).toLower();
        const qsizetype at = type.indexOf("charset="_L1);
        if (at >= 0)
            charset = UnquoteText(type.mid(at + 8).section(u';', 0, 0));
    }
    // Decoded first, so that an encoded "/" or "\" cannot smuggle a path in.
    return SingleFileName(decodeNameBytes(percentDecodeBytes(D), charset));
}

QString NormalizeHTTPDate(const QString &text)
{
    return ReplaceFirst(text.toLower(), u"gmt"_s, QString()).trimmed();
}

QString ResolveLocation(const TURL &current, const QString &location)
{
    const bool relative =
        location.startsWith(u'.') || location.startsWith(u'/') ||
        !(location.contains("tp:"_L1) || location.contains("https:"_L1) || location.contains("www."_L1));
    if (!relative)
        return location;
    // Resolved as a reference relative to the current address, keeping its port but never its login.
    return QUrl(URLWithoutUserInfo(current.URL)).resolved(QUrl(location)).toString(QUrl::FullyEncoded);
}
