#pragma once

#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Where the body of an HTTP answer ends, as HTTP/1.1 frames a message: by chunks when the last transfer
// coding is chunked (a Content-Length beside it is void), by its Content-Length, or by the close of the
// connection. An answer whose header names lengths that differ or cannot be read is framed by nothing:
// no byte of it can be trusted. Every reader of answers takes its framing from here.
struct TAnswerFraming
{
    enum class TKind
    {
        Length,
        Chunked,
        UntilClose,
        Broken
    };
    TKind Kind = TKind::UntilClose;
    qint64 Length = -1; // with Length: the body's bytes, also the size a HEAD answer tells
    QString Fault;      // with Broken: why, for the log
};

// header: the status line (when there is one) and the header lines, each ended by LF or CR LF.
TAnswerFraming ReadAnswerFraming(QByteArrayView header);

// The span "bytes first-last/total" of a Content-Range; Total -1 for "*".
struct TContentRange
{
    qint64 First = 0;
    qint64 Last = 0;
    qint64 Total = -1;
    bool IsWholeFile() const { return First == 0 && Last + 1 == Total; }
};

// The answer's Content-Range; none without one, or with one that names no span of a file.
std::optional<TContentRange> ReadContentRange(QByteArrayView header);

// Why an answer with status cannot be read: its framing is broken, or it is a 206 whose Content-Range
// names neither the range asked from askedStart to the end of the file (a negative start asks for the
// last -askedStart bytes; wholeWanted: no range was asked) nor the whole file, or disagrees with its
// Content-Length. Empty when it can be read, and for the statuses that never carry a body.
QString AnswerFramingFault(QByteArrayView header, qint32 status, qint64 askedStart, bool wholeWanted = false);
