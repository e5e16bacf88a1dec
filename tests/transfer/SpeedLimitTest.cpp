#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <QMutex>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "EventLoop.h"
#include "FakeClock.h"
#include "TestCertificates.h"
#include "foundation/CoreState.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/SpeedLimit.h"

namespace {

struct FakeReader final : IDeferredReader
{
    void ResumeRead() override
    {
        ++resumed;
        if (onResume)
            onResume();
    }
    int resumed = 0;
    std::function<void()> onResume;
};

class SpeedLimitTest : public ::testing::Test
{
protected:
    void SetUp() override { CoreState() = TCoreState(); }
    void TearDown() override { CoreState() = TCoreState(); }

    // A section that tries to read chunk bytes every 50 ms for the given seconds while the limiter's timer
    // ticks; returns the bytes read in each second.
    QList<qint64> readSteadily(int seconds, qint64 chunk)
    {
        FakeReader reader;
        QList<qint64> perSecond(seconds, 0);
        int step = 0;
        auto take = [&] {
            limiter.NoteBytesRead(chunk);
            perSecond[step / 20] += chunk;
        };
        reader.onResume = take;
        for (; step < seconds * 20; ++step) {
            if (step * 50 % TSpeedLimit::TimerIntervalMs == 0)
                limiter.OnTimer();
            if (!limiter.DeferRead(&reader))
                take();
            clock.advanceMs(50);
        }
        limiter.CancelRead(&reader);
        return perSecond;
    }

    FakeClock clock;
    qint32 limit = 0;
    TSpeedLimit limiter{[this] { return limit; }};
};

TEST_F(SpeedLimitTest, WithoutALimitNothingIsDeferred)
{
    for (const std::optional<qint32> value :
         {std::optional<qint32>(), std::optional<qint32>(0), std::optional<qint32>(-5),
          std::optional(TSpeedLimit::NoLimit)}) {
        TSpeedLimit unlimited = value ? TSpeedLimit([value] { return *value; }) : TSpeedLimit();
        FakeReader reader;
        unlimited.NoteBytesRead(1'000'000'000);
        EXPECT_FALSE(unlimited.DeferRead(&reader));
        EXPECT_FALSE(unlimited.IsHoldingReads());
        EXPECT_FALSE(unlimited.IsLimiting());
    }
}

TEST_F(SpeedLimitTest, ALimitDefersReadsAndResumesThemOldestFirstAsTheBudgetAllows)
{
    limit = 10000; // 5000 bytes per window
    FakeReader first, second, third;
    QList<FakeReader *> order;
    first.onResume = [&] {
        order << &first;
        limiter.NoteBytesRead(5000);
    };
    second.onResume = [&] { order << &second; };

    limiter.NoteBytesRead(5000);
    EXPECT_FALSE(limiter.DeferRead(&first)) << "exactly at the limit still reads";
    limiter.NoteBytesRead(1);
    EXPECT_TRUE(limiter.DeferRead(&first));
    EXPECT_TRUE(limiter.DeferRead(&first)) << "asking again keeps its place";
    EXPECT_TRUE(limiter.DeferRead(&second));
    EXPECT_TRUE(limiter.IsHoldingReads());

    limiter.OnTimer();
    EXPECT_TRUE(order.isEmpty()) << "the bytes are still inside the window";

    clock.advanceMs(TSpeedLimit::WindowMs);
    EXPECT_TRUE(limiter.DeferRead(&third)) << "no read overtakes a waiting one, even below the limit";
    limiter.CancelRead(&third);
    limiter.OnTimer();
    EXPECT_EQ(order, (QList<FakeReader *>{&first})) << "the first resumed read used up the budget";
    EXPECT_TRUE(limiter.IsHoldingReads());

    clock.advanceMs(TSpeedLimit::WindowMs);
    limiter.OnTimer();
    EXPECT_EQ(order, (QList<FakeReader *>{&first, &second}));
    EXPECT_EQ(first.resumed, 1);
    EXPECT_FALSE(limiter.IsHoldingReads());
}

TEST_F(SpeedLimitTest, TheLimitHoldsSecondBySecond)
{
    limit = 20000;
    const qint64 chunk = 2000;
    const QList<qint64> perSecond = readSteadily(10, chunk);
    for (qint64 bytes : perSecond) {
        EXPECT_LE(bytes, limit + 2 * chunk);
        EXPECT_GE(bytes, limit * 8 / 10);
    }
}

TEST_F(SpeedLimitTest, ALaggingDiskCapsTheSpeedAtSeventyPercentOfWhatItLaggedAt)
{
    struct Case
    {
        qint32 optionLimit;
        qint32 totalSpeed;
        qint32 expected;
    };
    for (const Case &c : {Case{0, 20000, 14000}, Case{0, 10000, TSpeedLimit::NoLimit},
                          Case{5000, 20000, 5000}, Case{0, 10001, 7001}}) {
        TSpeedLimit lagging([&c] { return c.optionLimit; });
        CoreState().TotalSpeed = c.totalSpeed;
        CoreState().WriteBackLagging = true;
        FakeReader reader;
        lagging.DeferRead(&reader);
        EXPECT_EQ(lagging.Limit(), c.expected) << c.optionLimit << " " << c.totalSpeed;
        lagging.CancelRead(&reader);
    }

    // The cap stays while the disk lags, though the total speed follows it down, and goes when it catches up.
    CoreState().TotalSpeed = 40000;
    CoreState().WriteBackLagging = true;
    EXPECT_TRUE(limiter.IsLimiting());
    CoreState().TotalSpeed = 28000;
    EXPECT_TRUE(limiter.IsLimiting());
    EXPECT_EQ(limiter.Limit(), 28000);
    const QList<qint64> perSecond = readSteadily(6, 2000); // up to 40000 bytes per second
    for (qint64 bytes : perSecond)
        EXPECT_LE(bytes, 28000 + 2 * 2000);
    EXPECT_GE(perSecond.last(), 28000 * 8 / 10);

    CoreState().WriteBackLagging = false;
    EXPECT_FALSE(limiter.IsLimiting());
}

TEST_F(SpeedLimitTest, AReadThatWaitedTwoHundredSecondsGoesOnWhateverTheSpeed)
{
    limit = 1000;
    limiter.NoteBytesRead(1'000'000); // the clock stands still: the window stays full
    FakeReader early, late;
    ASSERT_TRUE(limiter.DeferRead(&early));
    for (int tick = 0; tick < 10; ++tick)
        limiter.OnTimer();
    ASSERT_TRUE(limiter.DeferRead(&late));

    for (int tick = 10; tick < TSpeedLimit::GiveUpAge - 1; ++tick)
        limiter.OnTimer();
    EXPECT_EQ(early.resumed, 0);
    limiter.OnTimer();
    EXPECT_EQ(early.resumed, 1);
    EXPECT_EQ(late.resumed, 0);
    for (int tick = 0; tick < 10; ++tick)
        limiter.OnTimer();
    EXPECT_EQ(late.resumed, 1);
    EXPECT_FALSE(limiter.IsHoldingReads());
}

TEST_F(SpeedLimitTest, CancelledReadsAreNeverResumed)
{
    limit = 1000;
    limiter.NoteBytesRead(1'000'000);
    int transferA = 0, transferB = 0;
    FakeReader a1, a2, b1, b2;
    for (FakeReader *reader : {&a1, &b1, &a2})
        limiter.DeferRead(reader, reader == &b1 ? &transferB : &transferA);
    limiter.DeferRead(&b2, &transferB);

    limiter.CancelReadsOf(&transferA); // the transfer is being destroyed
    // A resumed read may end another section, and ask again for itself.
    b1.onResume = [&] {
        limiter.DeferRead(&b1, &transferB);
        limiter.CancelRead(&b2);
    };
    clock.advanceMs(TSpeedLimit::WindowMs);
    limiter.OnTimer();
    EXPECT_EQ(a1.resumed + a2.resumed + b2.resumed, 0);
    EXPECT_EQ(b1.resumed, 1) << "asking again waits for the next tick";
    EXPECT_TRUE(limiter.IsHoldingReads());

    limiter.CancelRead(&b1);
    EXPECT_FALSE(limiter.IsHoldingReads()) << "the last cancelled read stops the timer";
}

TEST_F(SpeedLimitTest, ResumedReadsRunUnderTheDownloadFilesLock)
{
    limit = 1000;
    limiter.NoteBytesRead(1'000'000);
    FakeReader reader;
    bool lockedElsewhere = true;
    reader.onResume = [&] {
        QMutexLocker again(&DownloadFilesLock()); // a write of the resumed read takes it once more
        QThread *other = QThread::create([&] { lockedElsewhere = !DownloadFilesLock().tryLock(); });
        other->start();
        other->wait();
        delete other;
    };
    limiter.DeferRead(&reader);
    clock.advanceMs(TSpeedLimit::WindowMs);
    limiter.OnTimer();
    EXPECT_EQ(reader.resumed, 1);
    EXPECT_TRUE(lockedElsewhere);
}

// A section on a real socket: it reads everything the gate lets through and nothing else.
struct SocketReader final : IDeferredReader
{
    SocketReader(QTcpSocket &socket, TSpeedLimit &limiter) : socket(socket), limiter(limiter)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            if (!this->limiter.DeferRead(this))
                readPending();
        });
    }
    void ResumeRead() override { readPending(); }
    void readPending()
    {
        const qint64 bytes = socket.readAll().size();
        received += bytes;
        limiter.NoteBytesRead(bytes);
    }
    QTcpSocket &socket;
    TSpeedLimit &limiter;
    qint64 received = 0;
};

// A connected pair on the loopback, plain or with TLS.
struct LoopbackPair
{
    explicit LoopbackPair(bool tls)
    {
        if (tls) {
            const QString certificates = TestCertificates::instance().folder();
            QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
            serverConfiguration.setLocalCertificate(
                QSslCertificate::fromPath(certificates + "/localhost.crt").value(0));
            QFile keyFile(certificates + "/leaf.key");
            keyFile.open(QIODevice::ReadOnly);
            serverConfiguration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
            auto sslServer = std::make_unique<QSslServer>();
            sslServer->setSslConfiguration(serverConfiguration);
            server = std::move(sslServer);
            auto sslClient = std::make_unique<QSslSocket>();
            QSslConfiguration clientConfiguration = QSslConfiguration::defaultConfiguration();
            clientConfiguration.setCaCertificates(TestCertificates::instance().authority());
            sslClient->setSslConfiguration(clientConfiguration);
            client = std::move(sslClient);
        } else {
            server = std::make_unique<QTcpServer>();
            client = std::make_unique<QTcpSocket>();
        }
        server->listen(QHostAddress::LocalHost);
        if (auto *sslClient = qobject_cast<QSslSocket *>(client.get()))
            sslClient->connectToHostEncrypted("127.0.0.1", server->serverPort(), "localhost");
        else
            client->connectToHost(QHostAddress::LocalHost, server->serverPort());
        waitUntil([&] { return server->hasPendingConnections(); });
        sender = server->nextPendingConnection();
        auto *sslClient = qobject_cast<QSslSocket *>(client.get());
        waitUntil([&] {
            return sslClient ? sslClient->isEncrypted() : client->state() == QAbstractSocket::ConnectedState;
        });
    }
    // What the sender could not hand to the kernel yet (before or after encryption).
    qint64 senderBacklog() const
    {
        const auto *ssl = qobject_cast<const QSslSocket *>(sender);
        return sender->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    }

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket *sender = nullptr;
};

TEST_F(SpeedLimitTest, ADeferredReadBacksTheSenderUpInsteadOfFillingMemory)
{
    const qint64 total = 16 * 1024 * 1024;
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        LoopbackPair pair(tls);
        ASSERT_NE(pair.sender, nullptr);
        ASSERT_EQ(pair.client->state(), QAbstractSocket::ConnectedState);

        limit = 1000;
        setSocketReadBounds(*pair.client, true);
        SocketReader reader(*pair.client, limiter);
        pair.sender->write(QByteArray(total, 'x'));

        ASSERT_TRUE(waitUntil([&] { return limiter.IsHoldingReads() && pair.client->bytesAvailable() > 0; }));
        waitUntil([] { return false; }, 300); // room for a missing bound to pull everything in
        // The socket's own buffer plus, with TLS, what was decrypted from it.
        EXPECT_LE(pair.client->bytesAvailable(), 2 * 64 * 1024);
        EXPECT_LE(reader.received, 2 * 64 * 1024);
        EXPECT_GT(pair.senderBacklog(), total / 2);

        limit = 0;
        setSocketReadBounds(*pair.client, false);
        limiter.OnTimer();
        EXPECT_TRUE(waitUntil([&] { return reader.received == total; }, 20000));
        EXPECT_FALSE(limiter.IsHoldingReads());
    }
}

} // namespace
