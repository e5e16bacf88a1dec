// One ICMP echo on a worker thread: the answer, the failure texts and the machine without ICMP sockets.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "support/EventLoop.h"
#include "transfer/PingThread.h"

namespace {

// Milliseconds a wait may last before its assertion fails. It lies well above the 7000 ms that the
// last test accepts for a round trip, so a slow ping fails on its own check and not on the wait.
constexpr int pingThreadBoundMs = 30000;
// In host byte order, as toIPv4Address returns it, so adding 1 gives the next address, 127.0.0.2.
const quint32 Loopback = QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address();

enum class Reply
{
    Answer,        // the echo reply
    OwnRequest,    // the request itself, as a raw socket sees it on loopback
    OtherSequence, // the reply to another request
    OtherSender    // a reply from another address
};

// Plays replies built from the request it was sent, then stays silent.
class FakeICMPSocket final : public IICMPSocket
{
public:
    FakeICMPSocket(bool opens, bool raw, QList<Reply> replies, int sendError = 0)
        : opens(opens), raw(raw), replies(std::move(replies)), sendError(sendError)
    {
    }
    bool Open() override { return opens; }
    bool Raw() const override { return raw; }
    int Send(quint32, const QByteArray &packet) override
    {
        // Kept so that Receive can answer with the identifier, sequence number and payload that
        // the code under test chose itself.
        request = packet;
        return sendError;
    }
    bool Receive(int, QByteArray &packet, quint32 &fromIPv4) override
    {
        // Once the script is used up, each call returns false at once, so the fake adds no delay
        // to the cases without an answer.
        if (replies.isEmpty())
            return false;
        const Reply reply = replies.takeFirst();
        packet = request;
        fromIPv4 = reply == Reply::OtherSender ? Loopback + 1 : Loopback;
        // Byte 0 is the ICMP type. A request has type 8 and an echo reply type 0, so OwnRequest
        // must keep the byte as sent.
        if (reply != Reply::OwnRequest)
            packet[0] = 0; // an echo reply
        // Byte 7 is the low byte of the sequence number. Adding 1 makes it differ even when 0xFF
        // wraps to 0.
        if (reply == Reply::OtherSequence)
            packet[7] = char(packet[7] + 1);
        if (!raw)
            packet[4] = char(packet[4] + 1); // the kernel chose its own identifier
        // 0x45 means IPv4 with a header of 5 words, so 1 + 19 bytes make the 20-byte header that a
        // raw socket delivers. It must go in last, because the indexes above count from the start
        // of the ICMP packet.
        if (raw)
            packet.prepend(QByteArray(1, char(0x45)) + QByteArray(19, '\0'));
        return true;
    }

private:
    bool opens;
    bool raw;
    QList<Reply> replies;
    int sendError;
    QByteArray request;
};

// Collects what the callback delivers. The starting values cannot pass for a successful answer:
// error is not empty and the time is negative.
struct PingAnswer
{
    bool called = false;
    QObject *owner = nullptr;
    QString host;
    QString error = QStringLiteral("none yet");
    qint32 roundTripMs = -1;

    TThreadedPing::TCallback callback()
    {
        // The lambda writes through this, so the object must stay where it is and outlive the
        // ping.
        return [this](QObject *o, const QString &h, const QString &e, qint32 r) {
            called = true;
            owner = o;
            host = h;
            error = e;
            roundTripMs = r;
        };
    }
};

bool canOpen(int type)
{
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TEST(ThreadedPing, ReportsTheAnswerOrWhyThereIsNone)
{
    struct Case
    {
        const char *name;
        const char *host;
        bool raw;
        QList<Reply> replies;
        int sendError;
        const char *error;
    } cases[] = {
        {"raw answer after own request", "127.0.0.1", true, {Reply::OwnRequest, Reply::Answer}, 0, ""},
        {"datagram answer", "127.0.0.1", false, {Reply::Answer}, 0, ""},
        {"no answer", "127.0.0.1", true, {}, 0, "ICMP Error: 11010"},
        {"only others' packets",
         "127.0.0.1",
         true,
         {Reply::OwnRequest, Reply::OtherSequence, Reply::OtherSender},
         0,
         "ICMP Error: 11010"},
        {"send refused", "127.0.0.1", false, {}, ENETUNREACH, "ICMP Error: 101"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        PingAnswer answer;
        TThreadedPing::Start(&owner, answer.callback(), QString::fromUtf8(c.host),
                             std::make_unique<FakeICMPSocket>(true, c.raw, c.replies, c.sendError));
        ASSERT_TRUE(waitUntil([&] { return answer.called; }, pingThreadBoundMs));
        EXPECT_EQ(answer.owner, &owner);
        EXPECT_EQ(answer.host, c.host);
        EXPECT_EQ(answer.error, c.error);
    }

    QObject owner;
    PingAnswer answer;
    // Names under .invalid are reserved and do not resolve. The fake has an answer ready, so the
    // DNS text shows that the failed lookup is what gets reported.
    TThreadedPing::Start(&owner, answer.callback(), QStringLiteral("no-such-host.invalid"),
                         std::make_unique<FakeICMPSocket>(true, true, QList<Reply>{Reply::Answer}));
    ASSERT_TRUE(waitUntil([&] { return answer.called; }, pingThreadBoundMs));
    EXPECT_TRUE(answer.error.startsWith(QStringLiteral("DNS Error: "))) << answer.error.toStdString();
    // The prefix "DNS Error: " has 11 characters, so something must follow it.
    EXPECT_GT(answer.error.size(), 11);
}

// Without an ICMP socket the user is told, and the owner hears nothing.
void expectNoICMPPath(std::unique_ptr<IICMPSocket> socket)
{
    FakeServices services;
    QObject owner;
    PingAnswer answer;
    TThreadedPing::Start(&owner, answer.callback(), QStringLiteral("127.0.0.1"), std::move(socket));
    ASSERT_TRUE(waitUntil([&] { return services.MainWindow.wasCalled(QStringLiteral("ShowMessageBox")); },
                          pingThreadBoundMs));
    EXPECT_TRUE(
        services.MainWindow.Calls.last().contains(QStringLiteral("Error getting ICMP function address")));
    // The condition never holds, so the full 200 ms pass and a late callback would still be
    // noticed.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(answer.called);
}

TEST(ThreadedPing, WithoutAnICMPSocketTellsTheUserAndDoesNotCallBack)
{
    expectNoICMPPath(std::make_unique<FakeICMPSocket>(false, false, QList<Reply>{}));
}

TEST(ThreadedPing, PingsLoopbackWhereTheSystemLetsTheProcess)
{
    // Datagram sockets depend on net.ipv4.ping_group_range, raw ones on the capability to open them.
    const bool permitted = canOpen(SOCK_DGRAM) || canOpen(SOCK_RAW);
    if (!permitted) {
        expectNoICMPPath(MakeSystemICMPSocket());
        return;
    }
    QObject owner;
    PingAnswer answer;
    TThreadedPing::Start(&owner, answer.callback(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return answer.called; }, pingThreadBoundMs));
    EXPECT_EQ(answer.error, "");
    // 0 is valid because loopback can answer within a millisecond, while -1 would be the untouched
    // starting value.
    EXPECT_GE(answer.roundTripMs, 0);
    EXPECT_LT(answer.roundTripMs, 7000);
}

} // namespace
