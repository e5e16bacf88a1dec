#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

class TURL;

// A response header as received (status line and header lines), with the forms the decisions search.
class THTTPResponseHeader
{
public:
    // lineBreak is the transfer's remembered line break; it follows the header's own when it has one.
    THTTPResponseHeader(const QByteArray &raw, QString &lineBreak);

    // The value of the header line name (case ignored), trimmed; empty when there is none.
    QString Value(QLatin1StringView name) const;
    // The rest of the line after the first label (case ignored), trimmed; empty without the label.
    QString RestOfLineAfter(QLatin1StringView label) const;
    // Whether the lower-cased header holds text (blank runs counted as one blank).
    bool Has(QLatin1StringView text) const { return Lower.contains(text); }
    bool Has(const QString &text) const { return Lower.contains(text); }

    QByteArray Raw;
    QString Text;  // one character per byte
    QString Lower; // ASCII lower-cased, runs of blanks shortened to one blank
    QString LineBreak;
    qint32 Status = 0; // the status line's code; 0 when unreadable
};

// Header helpers.
// The body's length as the answer frames it; 0 when it frames none (chunks, the close, a broken header).
qint64 ParseContentLength(const THTTPResponseHeader &header);
// The total of the Content-Range span (0 when it is "*" or there is none); with fallBack a total of 0
// becomes the Content-Length.
qint64 ParseTotalSize(const THTTPResponseHeader &header, bool fallBack);
// Content-Type without parameters; empty without the header.
QString ParseContentType(const THTTPResponseHeader &header);
// The file name of Content-Disposition ("filename" or "filename*"), decoded and reduced to one name
// that can only name a file inside the folder it is joined to; empty when there is none.
QString ParseDispositionName(const THTTPResponseHeader &header);
// Lower-cased, the first "gmt" removed, trimmed.
QString NormalizeHTTPDate(const QString &text);
// The absolute address of a Location value, relative to current.
QString ResolveLocation(const TURL &current, const QString &location);
// A name from a header or a redirect reduced to one clean file name; empty when nothing usable is left.
QString SingleFileName(const QString &name);
