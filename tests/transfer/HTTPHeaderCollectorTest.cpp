#include <gtest/gtest.h>

#include "transfer/HTTPHeaderCollector.h"

namespace {

struct Collected
{
    QByteArray header, body;
    bool complete = false;
};

// Feeds the answer in pieces of pieceSize and keeps what the completing read gave, plus later bytes.
Collected collect(const QByteArray &answer, int pieceSize)
{
    THTTPHeaderCollector collector;
    Collected result;
    for (qsizetype at = 0; at < answer.size(); at += pieceSize) {
        const QByteArray piece = answer.mid(at, pieceSize);
        if (result.complete) {
            result.body += piece;
        } else if (collector.Add(piece) == THTTPHeaderCollector::Result::Complete) {
            result.complete = true;
            result.header = collector.Header();
            result.body = collector.TakeBody();
        }
    }
    return result;
}

} // namespace

TEST(HTTPHeaderCollector, SplitAnywhereGivesTheSameHeaderAndBody)
{
    const struct
    {
        const char *name;
        QByteArray answer, header;
    } cases[] = {
        {"CR LF", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\n\r\nabcde",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/10\r\n"},
        {"LF only", "HTTP/1.1 200 OK\nContent-Length: 5\n\nab\n\ne", "HTTP/1.1 200 OK\nContent-Length: 5\n"},
        {"LF then CR LF", "HTTP/1.0 200 OK\nServer: x\n\r\nabcde", "HTTP/1.0 200 OK\nServer: x\n"},
    };
    for (const auto &testCase : cases)
        for (int pieceSize : {1, 2, 3, 7, 1000}) {
            SCOPED_TRACE(std::string(testCase.name) + " in pieces of " + std::to_string(pieceSize));
            const Collected collected = collect(testCase.answer, pieceSize);
            ASSERT_TRUE(collected.complete);
            EXPECT_EQ(collected.header, testCase.header);
            EXPECT_EQ(collected.body.size(), 5);
        }
}

TEST(HTTPHeaderCollector, MultipartAnswersTakeTheFirstPartsHeader)
{
    for (const char *type : {"multipart/byteranges", "multipart/x-byteranges"}) {
        SCOPED_TRACE(type);
        const QByteArray answer = QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Type: ") + type +
                                  "; boundary=\"XYZ\"\r\nContent-Length: 300\r\nServer: s\r\n\r\n"
                                  "\r\n--XYZ\r\nContent-Type: application/zip\r\n"
                                  "Content-Range: bytes 10-14/100\r\n\r\nDATA!\r\n--XYZ--\r\n";
        for (int pieceSize : {1, 5, 1000}) {
            const Collected collected = collect(answer, pieceSize);
            ASSERT_TRUE(collected.complete);
            EXPECT_EQ(collected.header, QByteArray("HTTP/1.1 206 Partial Content\r\nServer: s\r\n"
                                                   "Content-Type: application/zip\r\n"
                                                   "Content-Range: bytes 10-14/100\r\n"));
            EXPECT_TRUE(collected.body.startsWith("DATA!"));
        }
    }
}

TEST(HTTPHeaderCollector, EndlessHeaderIsRefused)
{
    THTTPHeaderCollector collector;
    const QByteArray line(1000, 'x');
    THTTPHeaderCollector::Result result = THTTPHeaderCollector::Result::NeedMore;
    for (int i = 0; i < 300 && result == THTTPHeaderCollector::Result::NeedMore; ++i)
        result = collector.Add(line + "\r\n");
    EXPECT_EQ(result, THTTPHeaderCollector::Result::TooLong);
}
