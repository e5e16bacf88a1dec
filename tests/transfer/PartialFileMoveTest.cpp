#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EventLoop.h"
#include "FakeClock.h"
#include "FakePartialFileHost.h"
#include "PartialFileTestAccess.h"
#include "TestBytes.h"
#include "TestFolders.h"

namespace {

// Both ends of a TCP connection on 127.0.0.1 as plain descriptors, which no event loop reads from.
class RawLoopbackPair
{
public:
    RawLoopbackPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr *>(&address), length);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(sender, reinterpret_cast<sockaddr *>(&address), length);
        receiver = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        ::close(listener);
    }
    ~RawLoopbackPair()
    {
        ::close(sender);
        ::close(receiver);
    }

    // Sends bytes and waits until the receiving end holds them all.
    void send(const QByteArray &bytes)
    {
        const qint64 wanted = pending() + bytes.size();
        ASSERT_EQ(::send(sender, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
        ASSERT_TRUE(waitUntil([&] { return pending() >= wanted; }));
    }
    qint64 pending() const
    {
        int count = 0;
        ioctl(receiver, FIONREAD, &count);
        return count;
    }

    int sender = -1;
    int receiver = -1;
};

class PartialFileMoveTest : public ::testing::Test
{
protected:
    PartialFileMoveTest() : partial(host)
    {
        partial.SetPartialPath(path);
        partial.CreateOnFirstData();
    }

    // The table a second transfer reads back from the file.
    TPartArray readBack()
    {
        bool found = false;
        const TPartArray table = readBackTable(path, 0, &found);
        EXPECT_TRUE(found);
        return table;
    }

    TestFolders folders;
    FakeClock clock;
    const QString path = folders.root() + QStringLiteral("downloads/file.bin.QKF");
    FakePartialFileHost host;
    TPartialFile partial;
    RawLoopbackPair connection;
};

TEST_F(PartialFileMoveTest, SocketBytesLandBetweenThePartsBufferedBytesAndNeverPastThePartsEnd)
{
    host.parts[0] = {0, 0, 100, 0};
    host.parts[1] = {100, 100, 300, 0};
    const QByteArray first = randomBytes(100, 1);
    const QByteArray second = randomBytes(150, 2);
    partial.WriteData(1, "0123456789", 0, false); // buffered, below the flush threshold
    connection.send(first);
    bool complete = true;
    EXPECT_EQ(partial.MoveFromSocket(1, connection.receiver, 100, false, complete), 100);
    EXPECT_FALSE(complete);
    partial.WriteData(1, "abcdefghij", 0, false);
    connection.send(second);
    EXPECT_EQ(partial.MoveFromSocket(1, connection.receiver, 150, false, complete), 80);
    EXPECT_TRUE(complete);

    EXPECT_EQ(host.parts[1].Position, 300);
    EXPECT_EQ(fileContent(path).mid(100, 200), "0123456789" + first + "abcdefghij" + second.left(80));
    // What belongs to no part stays in the socket; the finished part's table is on disk at once.
    EXPECT_EQ(connection.pending(), 70);
    EXPECT_EQ(readBack()[1].Position, 300);
}

TEST_F(PartialFileMoveTest, TheTrailerOnDiskClaimsOnlyWhatTheFileHoldsWhileBytesAreMoved)
{
    host.parts[0] = {0, 0, 10000, 0};
    TPartialFileTestAccess::SetFlushThreshold(partial, 1000);
    const QByteArray sent = randomBytes(3000, 3);
    qint64 moved = 0;
    for (qsizetype from = 0; from < sent.size(); from += 600) {
        connection.send(sent.mid(from, 600));
        bool complete = true;
        EXPECT_EQ(partial.MoveFromSocket(0, connection.receiver, 600, false, complete), 600);
        EXPECT_FALSE(complete);
        moved += 600;
        // Every move leaves a trailer at the end of the file; its table never runs ahead of the data.
        const TPart onDisk = readBack()[0];
        EXPECT_LE(onDisk.Position, moved);
        EXPECT_GE(onDisk.Position, moved - 1200); // the table follows a flush threshold behind at most
    }
    EXPECT_EQ(partial.DataEnd(), 3000);
    partial.FlushAll();
    EXPECT_EQ(readBack()[0].Position, 3000);
    EXPECT_EQ(fileContent(path).left(3000), sent);
}

TEST_F(PartialFileMoveTest, BytesThatMustBeDecodedOrComeAfterTheEndStayInTheSocket)
{
    connection.send(randomBytes(100, 4));
    bool complete = false;
    partial.SetChunked(true);
    EXPECT_EQ(partial.MoveFromSocket(0, connection.receiver, 100, false, complete), -1);
    partial.SetChunked(false);
    host.downloading = false;
    EXPECT_EQ(partial.MoveFromSocket(0, connection.receiver, 100, false, complete), -1);
    EXPECT_EQ(connection.pending(), 100);
    // The last reads of a closing connection are still taken.
    EXPECT_EQ(partial.MoveFromSocket(0, connection.receiver, 100, true, complete), 100);
    EXPECT_EQ(connection.pending(), 0);
    // A socket with nothing to give is no failure.
    host.downloading = true;
    EXPECT_EQ(partial.MoveFromSocket(0, connection.receiver, 100, false, complete), 0);
}

} // namespace
