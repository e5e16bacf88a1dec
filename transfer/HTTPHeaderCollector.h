#pragma once

#include <utility>

#include <QByteArray>
#include <QByteArrayView>

// Collects a response header that may come in any number of reads, with CR LF or LF-only line ends. A
// multipart range answer counts as complete only once the first part's own header is there too; its
// lines then replace the multipart Content-Type and Content-Length lines.
class THTTPHeaderCollector
{
public:
    enum class Result
    {
        NeedMore,
        Complete,
        TooLong // no end within MaxHeaderBytes: the peer does not speak HTTP
    };
    static constexpr qsizetype MaxHeaderBytes = 256 * 1024;

    Result Add(QByteArrayView bytes);
    // The complete header, each line with its line end, without the blank line.
    const QByteArray &Header() const { return header; }
    // The bytes after the header (the first body bytes); empty once taken.
    QByteArray TakeBody() { return std::exchange(body, {}); }
    // What arrived so far of an incomplete header.
    const QByteArray &Pending() const { return pending; }
    void Clear();

private:
    bool splitHeader();
    bool mergeFirstPart();

    QByteArray pending;
    qsizetype scanFrom = 0;
    QByteArray header;
    QByteArray body;
};

// Where the blank line that ends a header begins in text, searching from `from`, and its length
// (CR LF CR LF, LF LF or LF CR LF); -1 when there is none.
qsizetype FindHeaderEnd(const QByteArray &text, qsizetype from, qsizetype &blankLength);
