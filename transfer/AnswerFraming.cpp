/*
 * Works out from an answer's raw header how its body is delimited, and whether a range answer
 * holds the span that was asked for. The public functions share one field reader, which hands out
 * views into the caller's header, so nothing is copied until a number or a fault text is made.
 * AnswerFramingFault builds on the other two and gives an empty string when it finds nothing to
 * object to.
 */
#include "transfer/AnswerFraming.h"

#include <algorithm>
#include <limits>

#include <QByteArray>
#include <QList>

namespace {

constexpr qint64 largestFramedLength = std::numeric_limits<qint64>::max();

// The values of the header's fields named name (case ignored), each trimmed of its blanks.
QList<QByteArrayView> headerFieldValues(QByteArrayView header, QByteArrayView name)
{
    QList<QByteArrayView> values;
    // The carriage return before a line feed goes with the trimming of the value, and a last line
    // without a line feed still counts.
    while (!header.isEmpty()) {
        const qsizetype lineFeed = header.indexOf('\n');
        QByteArrayView line = lineFeed < 0 ? header : header.first(lineFeed);
        header = lineFeed < 0 ? QByteArrayView() : header.sliced(lineFeed + 1);
        // No blank may stand between a field's name and its colon.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            values << line.sliced(name.size() + 1).trimmed();
    }
    return values;
}

// The elements of comma-separated lists, trimmed, empty ones left out.
QList<QByteArrayView> listElementsOf(const QList<QByteArrayView> &values)
{
    QList<QByteArrayView> elements;
    for (QByteArrayView value : values) {
        qsizetype from = 0;
        // After a trailing comma from equals the size, which gives one more empty element that is
        // dropped: "5,,7," yields 5 and 7.
        while (from <= value.size()) {
            qsizetype comma = value.indexOf(',', from);
            if (comma < 0)
                comma = value.size();
            if (const QByteArrayView element = value.sliced(from, comma - from).trimmed(); !element.isEmpty())
                elements << element;
            from = comma + 1;
        }
    }
    return elements;
}

// Decimal digits only, within 63 bits.
std::optional<qint64> plainDecimal(QByteArrayView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        // The limit is tested before multiplying, as signed overflow would be undefined. With
        // value 922337203685477580 the digit 7 still fits, since (limit - 7) / 10 is that same
        // value, while 8 is refused.
        if (c < '0' || c > '9' || value > (largestFramedLength - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isHTTP10Answer(QByteArrayView header)
{
    return header.startsWith("HTTP/1.0") || header.startsWith("HTTP/0.");
}

TAnswerFraming brokenFraming(const QString &fault)
{
    return {TAnswerFraming::TKind::Broken, -1, fault};
}

// The Content-Length values as one length: equal values count as one.
TAnswerFraming framingByLength(const QList<QByteArrayView> &values)
{
    std::optional<qint64> length;
    for (QByteArrayView element : listElementsOf(values)) {
        const std::optional<qint64> value = plainDecimal(element);
        if (!value)
            return brokenFraming(QStringLiteral("Content-Length is not a number of bytes: ") +
                                 QString::fromLatin1(element));
        // A repeated length is accepted when it agrees: "5, 5" or two fields with 5 give 5, but
        // "5, 6" leaves the end of the body in doubt.
        if (length && *length != *value)
            return brokenFraming(
                QStringLiteral("Content-Length values differ: %1, %2").arg(*length).arg(*value));
        length = value;
    }
    // Reached when the fields hold only blanks or commas; a header without the field never comes
    // here.
    if (!length)
        return brokenFraming(QStringLiteral("Content-Length is empty"));
    return {TAnswerFraming::TKind::Length, *length, {}};
}

QString rangeAnswerFault(QByteArrayView header, const TAnswerFraming &framing, qint64 askedStart,
                         bool wholeWanted)
{
    const std::optional<TContentRange> range = ReadContentRange(header);
    if (!range)
        return QStringLiteral("a range answer without a span of the file in its Content-Range");
    const QString span = QStringLiteral("Content-Range %1-%2").arg(range->First).arg(range->Last);
    // Both ends of the span are included, so 100-199 must come with a length of 100. Other kinds
    // of framing state no length to compare.
    if (framing.Kind == TAnswerFraming::TKind::Length && framing.Length != range->Last - range->First + 1)
        return QStringLiteral("Content-Length %1 differs from ").arg(framing.Length) + span;
    // This stands before the checks on the request, so a span covering the whole file passes
    // whatever start was asked for.
    if (range->IsWholeFile())
        return {};
    if (wholeWanted)
        return span + QStringLiteral(" is a part of the file where the whole was asked for");
    if (askedStart < 0 && (range->Total < 0 || range->Last + 1 != range->Total))
        return span + QStringLiteral(" is not the end of the file asked for");
    if (askedStart >= 0 && range->First != askedStart)
        return span + QStringLiteral(" does not start at %1 as asked").arg(askedStart);
    return {};
}

} // namespace

TAnswerFraming ReadAnswerFraming(QByteArrayView header)
{
    QList<QByteArrayView> codings = listElementsOf(headerFieldValues(header, "transfer-encoding"));
    // "identity" changes nothing in the body, so once it is removed a Content-Length may still
    // decide.
    codings.removeIf(
        [](QByteArrayView coding) { return coding.compare("identity", Qt::CaseInsensitive) == 0; });
    if (!codings.isEmpty()) {
        // No HTTP/1.0 server codes its bodies: there the coding cannot say where the body ends.
        if (isHTTP10Answer(header))
            return brokenFraming(QStringLiteral("Transfer-Encoding in an HTTP/1.0 answer"));
        // Only the outermost coding, named last, delimits the body: "gzip, chunked" ends with its
        // chunks, while "chunked, gzip" gets the default framing, without a look at
        // Content-Length.
        if (codings.last().compare("chunked", Qt::CaseInsensitive) == 0)
            return {TAnswerFraming::TKind::Chunked, -1, {}};
        return {};
    }
    const QList<QByteArrayView> lengths = headerFieldValues(header, "content-length");
    return lengths.isEmpty() ? TAnswerFraming() : framingByLength(lengths);
}

std::optional<TContentRange> ReadContentRange(QByteArrayView header)
{
    const QList<QByteArrayView> values = headerFieldValues(header, "content-range");
    // Repeated fields count as one only when their values are the same byte for byte.
    if (values.isEmpty() || std::any_of(values.begin(), values.end(),
                                        [&](QByteArrayView value) { return value != values.first(); }))
        return std::nullopt;
    QByteArrayView value = values.first();
    // Some servers write "bytes=" as in the request.
    if (value.size() >= 5 && value.first(5).compare("bytes", Qt::CaseInsensitive) == 0)
        value = value.sliced(5);
    // "bytes 0-99/100", "bytes=0-99/100" and "0-99/100" all come down to "0-99/100".
    while (value.startsWith(' ') || value.startsWith('\t') || value.startsWith('='))
        value = value.sliced(1);
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const std::optional<qint64> first = plainDecimal(value.first(dash));
    const std::optional<qint64> last = plainDecimal(value.sliced(dash + 1, slash - dash - 1));
    const QByteArrayView totalText = value.sliced(slash + 1);
    // A total of -1 means that the server left the file's size open.
    const std::optional<qint64> total =
        totalText == "*" ? std::optional<qint64>(-1) : plainDecimal(totalText);
    // Positions count from 0, so last must stay below a known total: 0-99/100 is valid, 0-100/100
    // is not.
    if (!first || !last || !total || *first > *last || (*total >= 0 && *last >= *total))
        return std::nullopt;
    return TContentRange{*first, *last, *total};
}

QString AnswerFramingFault(QByteArrayView header, qint32 status, qint64 askedStart, bool wholeWanted)
{
    // Answers with these statuses have no body; a 304 may still state the length of the file it
    // stands for, so its fields must not be judged.
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return {};
    const TAnswerFraming framing = ReadAnswerFraming(header);
    if (framing.Kind == TAnswerFraming::TKind::Broken)
        return framing.Fault;
    return status == 206 ? rangeAnswerFault(header, framing, askedStart, wholeWanted) : QString();
}
