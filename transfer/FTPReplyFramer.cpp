/*
 * Cuts the bytes of a control connection into lines and joins these into replies for the deliver
 * callback. Feed passes each complete line to takeTunnelLine while a tunnel answer is awaited,
 * otherwise to takeLine; both return false only when deliver does. Unfinished lines and replies
 * are kept between calls.
 */
#include "transfer/FTPReplyFramer.h"

#include <cctype>
#include <utility>

namespace {

bool startsWithCode(const QByteArray &line, char separator)
{
    return line.size() >= 4 && std::isdigit(quint8(line[0])) && std::isdigit(quint8(line[1])) &&
           std::isdigit(quint8(line[2])) && line[3] == separator;
}

} // namespace

bool TFTPReplyFramer::Feed(QByteArrayView bytes)
{
    pending += bytes;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!(tunnelAnswer ? takeTunnelLine(line) : takeLine(line))) {
            Clear(); // the connection went: the rest of this read belongs to nobody
            return true;
        }
        if (gathered.size() > MaxReplyBytes)
            break;
    }
    // Counting pending as well catches a line that grows without ever ending.
    if (gathered.size() + pending.size() <= MaxReplyBytes)
        return true;
    Clear();
    return false;
}

void TFTPReplyFramer::Clear()
{
    pending.clear();
    gathered.clear();
    openCode.clear();
    tunnelAnswer = false;
}

bool TFTPReplyFramer::takeLine(const QByteArray &line)
{
    if (!openCode.isEmpty()) {
        gathered += line;
        if (!(line.startsWith(openCode) && startsWithCode(line, ' '))) {
            gathered += "\r\n";
            return true;
        }
        openCode.clear();
        // gathered and openCode are empty before deliver runs, so the callback finds the framer
        // ready for the next reply.
        return deliver(std::exchange(gathered, {}));
    }
    if (startsWithCode(line, '-')) {
        openCode = line.left(3);
        gathered = line + "\r\n";
        return true;
    }
    return line.isEmpty() || deliver(line); // an empty reply would mean something else to the section
}

bool TFTPReplyFramer::takeTunnelLine(const QByteArray &line)
{
    if (!line.isEmpty()) {
        gathered += line + "\r\n";
        return true;
    }
    // Empty lines ahead of the answer are skipped.
    if (gathered.isEmpty())
        return true;
    tunnelAnswer = false;
    // Drops the CR LF after the last line.
    gathered.chop(2);
    return deliver(std::exchange(gathered, {}));
}
