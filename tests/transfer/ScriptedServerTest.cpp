/*
 * Checks the scripted TCP server that other tests use as a peer: its pacing, its choice of script
 * for each connection and its answers to byte ranges. A script is a chain of steps handed to
 * ScriptedServer; a plain QTcpSocket then connects to the server's port, and waitUntil polls until
 * the server has closed the connection. The collected bytes are compared with the script as a
 * whole. Scripts therefore end in close(), which is the client's sign that the answer is complete.
 */
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/ScriptedServer.h"

// Byte-level tests rely on the scripted server really cutting its answer where the script says.
TEST(ScriptedServer, PlaysItsScriptPieceByPieceAndRecordsTheRequest)
{
    const QByteArray header = "HTTP/1.1 200 OK\nContent-Length: 4\n\n";
    ScriptedServer server(ServerScript().expectRequest().writeInPieces(header, 1).write("body").close());
    QTcpSocket client;
    QByteArray answer;
    int reads = 0;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        answer += client.readAll();
        ++reads;
    });
    client.connectToHost(QHostAddress::LocalHost, server.port());
    // Half a request: without the blank line expectRequest has to go on waiting.
    client.write("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.received() == "GET / HTTP/1.1\r\n"; }));
    // The condition is never true, so this simply lets 50 ms pass in which a premature answer
    // could arrive.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(answer.isEmpty()) << "answered before the request was complete";

    client.write("Host: a\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(answer, header + "body");
    // The header is 35 bytes long and goes out one byte at a time, so at least 35 reads are due.
    // Fewer would mean that pieces were merged on the way. The body may add another read.
    EXPECT_GE(reads, int(header.size()));
    EXPECT_EQ(server.received(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(server.scriptDone());
}

TEST(ScriptedServer, EachConnectionTakesTheNextScriptAndTheLastOneRepeats)
{
    // Two scripts for three connections: the third gets "again" a second time.
    ScriptedServer server({ServerScript().write("first").close(), ServerScript().write("again").close()});
    for (const char *expected : {"first", "again", "again"}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }));
        // The extra readAll takes whatever is still buffered after the close was noticed.
        EXPECT_EQ(answer + client.readAll(), expected);
    }
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST(ScriptedServer, ServesTheAskedRangeOrTheWholeBodyAndCanStopShort)
{
    const QByteArray body = "0123456789";
    // A stopAfter of -1 sends the whole range. In the last case bytes 2-5 are announced with
    // Content-Length 4, but the body stops after the 2 bytes "23". The suffix range -2 of 10 bytes
    // means bytes 8-9.
    const struct
    {
        const char *what;
        QByteArray rangeLine;
        bool honourRange;
        qint64 stopAfter;
        QByteArray answer;
    } cases[] = {
        {"no range", "", true, -1,
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 10\r\n\r\n0123456789"},
        {"open range", "Range: bytes=7-\r\n", true, -1,
         "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes 7-9/10\r\n"
         "Content-Length: 3\r\n\r\n789"},
        {"suffix range", "Range: bytes=-2\r\n", true, -1,
         "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes 8-9/10\r\n"
         "Content-Length: 2\r\n\r\n89"},
        {"range ignored", "Range: bytes=7-\r\n", false, -1,
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 10\r\n\r\n0123456789"},
        {"stops short", "Range: bytes=2-5\r\n", true, 2,
         "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes 2-5/10\r\n"
         "Content-Length: 4\r\n\r\n23"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server(ServerScript().expectRequest().serve(body, c.honourRange, c.stopAfter).close());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        // rangeLine brings its own line end, so an empty one leaves just the blank line that ends
        // the request.
        client.write("GET /f HTTP/1.1\r\n" + c.rangeLine + "\r\n");
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_EQ(answer + client.readAll(), c.answer);
    }
}
