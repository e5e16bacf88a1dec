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
    client.write("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.received() == "GET / HTTP/1.1\r\n"; }));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(answer.isEmpty()) << "answered before the request was complete";

    client.write("Host: a\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(answer, header + "body");
    EXPECT_GE(reads, int(header.size()));
    EXPECT_EQ(server.received(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(server.scriptDone());
}

TEST(ScriptedServer, EachConnectionTakesTheNextScriptAndTheLastOneRepeats)
{
    ScriptedServer server({ServerScript().write("first").close(), ServerScript().write("again").close()});
    for (const char *expected : {"first", "again", "again"}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }));
        EXPECT_EQ(answer + client.readAll(), expected);
    }
    EXPECT_EQ(server.connectionCount(), 3);
}
