#include "transfer/HTTPHeaderCollector.h"

#include <algorithm>

#include <QList>

namespace {

const QByteArray contentTypeName = QByteArrayLiteral("content-type:");

QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, end - start);
        start = end;
    }
    return lines;
}

bool isMultipartType(const QByteArray &line)
{
    const QByteArray lower = line.toLower();
    if (!lower.startsWith(contentTypeName))
        return false;
    const QByteArray type = lower.mid(contentTypeName.size()).trimmed();
    return type.startsWith("multipart/x-byteranges") || type.startsWith("multipart/byteranges");
}

QByteArray boundaryOf(const QByteArray &line)
{
    const qsizetype at = line.toLower().indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray boundary = line.mid(at + 9).trimmed();
    if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    return boundary;
}

// After the boundary comes the rest of its line.
qsizetype endOfLine(const QByteArray &text, qsizetype from)
{
    const qsizetype lineFeed = text.indexOf('\n', from);
    return lineFeed < 0 ? -1 : lineFeed + 1;
}

} // namespace

qsizetype FindHeaderEnd(const QByteArray &text, qsizetype from, qsizetype &blankLength)
{
    for (qsizetype lineFeed = text.indexOf('\n', from); lineFeed >= 0;
         lineFeed = text.indexOf('\n', lineFeed + 1)) {
        qsizetype next = lineFeed + 1;
        if (next < text.size() && text[next] == '\r')
            ++next;
        if (next < text.size() && text[next] == '\n') {
            blankLength = next - lineFeed;
            return lineFeed + 1;
        }
    }
    return -1;
}

THTTPHeaderCollector::Result THTTPHeaderCollector::Add(QByteArrayView bytes)
{
    pending.append(bytes);
    if (splitHeader()) {
        pending.clear();
        scanFrom = 0;
        return Result::Complete;
    }
    return pending.size() > MaxHeaderBytes ? Result::TooLong : Result::NeedMore;
}

void THTTPHeaderCollector::Clear()
{
    pending.clear();
    scanFrom = 0;
    header.clear();
    body.clear();
}

bool THTTPHeaderCollector::splitHeader()
{
    qsizetype blankLength = 0;
    const qsizetype end = FindHeaderEnd(pending, scanFrom, blankLength);
    if (end < 0) {
        scanFrom = qMax<qsizetype>(0, pending.size() - 2); // a line feed there may start the blank line
        return false;
    }
    scanFrom = end - 1;
    header = pending.left(end);
    body = pending.mid(end + blankLength);
    if (mergeFirstPart())
        return true;
    header.clear();
    body.clear();
    return false;
}

bool THTTPHeaderCollector::mergeFirstPart()
{
    QList<QByteArray> lines = splitLines(header);
    const auto typeLine = std::find_if(lines.begin(), lines.end(), isMultipartType);
    if (typeLine == lines.end())
        return true;
    const QByteArray boundary = boundaryOf(*typeLine);
    if (boundary.isEmpty())
        return true;
    const qsizetype boundaryAt = body.indexOf(boundary);
    const qsizetype partStart = boundaryAt < 0 ? -1 : endOfLine(body, boundaryAt + boundary.size());
    qsizetype blankLength = 0;
    const qsizetype partEnd =
        partStart < 0 ? -1 : FindHeaderEnd(body, qMax<qsizetype>(0, partStart - 1), blankLength);
    if (partEnd < 0)
        return false;

    // The part's own lines say what the data are; the multipart type and length describe the whole body.
    lines.removeIf([](const QByteArray &line) {
        return isMultipartType(line) || line.toLower().startsWith("content-length:");
    });
    header = lines.join() + body.mid(partStart, partEnd - partStart);
    body = body.mid(partEnd + blankLength);
    return true;
}
