/*
 * Checks the gate that keeps download reads under a byte rate, mostly on a fake clock and at the
 * end on real sockets. A reader asks DeferRead before reading: false means read now and report the
 * size with NoteBytesRead, true means it is queued until OnTimer calls its ResumeRead. The budget
 * grows with time, may be overdrawn by one read, and has to be positive again before the next one.
 * The limiter keeps plain pointers to queued readers, so a reader that goes away while waiting
 * must be cancelled first. The speed limit comes from a callback, the disk's state from the global
 * CoreState().
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <memory>
#include <optional>

#include <QMutex>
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
#include "transfer/SocketReads.h"
#include "transfer/SpeedLimit.h"

namespace {

struct FakeReader final : IDeferredReader
{
    void ResumeRead() override
    {
        // Counted before the callback runs, so the callback already sees the new number.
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
    // CoreState() is global and the tests write to it, so it is reset on both sides: no test
    // inherits a lagging disk or passes one on.
    void SetUp() override { CoreState() = TCoreState(); }
    void TearDown() override { CoreState() = TCoreState(); }

    // Sections that try to read chunk bytes up to readsPerStep times every 10 ms for the given seconds,
    // each read asking the gate, while the limiter's timer ticks; the bytes read in each 10 ms step.
    QList<qint64> readSteadily(int seconds, qint64 chunk, int readsPerStep = 1,
                               const std::function<void(int ms)> &atStep = {})
    {
        FakeReader reader;
        QList<qint64> perStep(seconds * 100, 0);
        int step = 0;
        auto take = [&] {
            limiter.NoteBytesRead(chunk);
            perStep[step] += chunk;
        };
        // A read resumed inside OnTimer() books its bytes in the step that is current then, just
        // like a direct read.
        reader.onResume = take;
        for (; step < perStep.size(); ++step) {
            if (atStep)
                atStep(step * 10);
            // The tick comes before the step's own reads, so a read left waiting earlier goes
            // first.
            if (step * 10 % TSpeedLimit::TimerIntervalMs == 0)
                limiter.OnTimer();
            // Stops at the first refusal: the reader is then queued, and asking again in this step
            // would only find it there.
            for (int read = 0; read < readsPerStep && !limiter.DeferRead(&reader); ++read)
                take();
            clock.advanceMs(10);
        }
        // reader is local while the limiter lives on in the fixture; left in the queue, it would
        // be resumed after its end.
        limiter.CancelRead(&reader);
        return perStep;
    }
    // The bytes of every one-second window of perStep that starts at fromMs or later.
    static QList<qint64> secondWindows(const QList<qint64> &perStep, int fromMs = 0)
    {
        QList<qint64> windows;
        // Windows overlap, moving by one 10 ms step: six seconds give 600 steps and therefore 501
        // windows, starting at 0 to 500.
        for (qsizetype start = fromMs / 10; start + 100 <= perStep.size(); ++start)
            windows << std::accumulate(perStep.begin() + start, perStep.begin() + start + 100, qint64(0));
        return windows;
    }

    FakeClock clock;
    qint32 limit = 0;
    // The callback reads limit anew at each call, so a test changes the speed by assigning the
    // field. It has to be declared after limit and clock, since members are built in that order.
    TSpeedLimit limiter{[this] { return limit; }};
};

TEST_F(SpeedLimitTest, WithoutALimitNothingIsDeferred)
{
    // The empty optional stands for a limiter built without a callback; zero, a negative value and
    // NoLimit must behave just like it.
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
    limit = 20000; // 20 bytes a millisecond, a budget of 1000 bytes at most
    FakeReader first, second, third;
    QList<FakeReader *> order;
    // Trace: the budget falls from 1000 to 1 and then to 0, where reads start to wait. One
    // millisecond adds 20, which is enough to resume first; its 1500 bytes leave -1480. After 74
    // ms the budget is exactly 0 and still refuses, and one more millisecond lets second through.
    first.onResume = [&] {
        order << &first;
        limiter.NoteBytesRead(1500);
    };
    second.onResume = [&] { order << &second; };

    EXPECT_FALSE(limiter.DeferRead(&first)) << "a new limit starts with a full budget";
    limiter.NoteBytesRead(999);
    EXPECT_FALSE(limiter.DeferRead(&first)) << "a byte of budget left still reads";
    limiter.NoteBytesRead(1);
    EXPECT_TRUE(limiter.DeferRead(&first));
    EXPECT_TRUE(limiter.DeferRead(&first)) << "asking again keeps its place";
    EXPECT_TRUE(limiter.DeferRead(&second));
    EXPECT_TRUE(limiter.IsHoldingReads());

    limiter.OnTimer();
    EXPECT_TRUE(order.isEmpty()) << "no time passed, so nothing accrued";

    clock.advanceMs(1);
    EXPECT_TRUE(limiter.DeferRead(&third)) << "no read overtakes a waiting one, even with budget";
    // Taken out again, or third would be resumed later and upset nothing but the final check that
    // no read is held.
    limiter.CancelRead(&third);
    limiter.OnTimer();
    EXPECT_EQ(order, (QList<FakeReader *>{&first})) << "the first resumed read overdrew the budget";
    EXPECT_TRUE(limiter.IsHoldingReads());

    clock.advanceMs(74); // 20 - 1500 + 74 * 20 = 0
    limiter.OnTimer();
    EXPECT_EQ(order, (QList<FakeReader *>{&first})) << "the overdraft is paid back first";
    clock.advanceMs(1);
    limiter.OnTimer();
    EXPECT_EQ(order, (QList<FakeReader *>{&first, &second}));
    // first asked twice while waiting, yet is resumed once: the second request added no second
    // entry.
    EXPECT_EQ(first.resumed, 1);
    EXPECT_FALSE(limiter.IsHoldingReads());
}

TEST_F(SpeedLimitTest, TheLimitHoldsInEveryOneSecondWindowAndOnAverage)
{
    struct Case
    {
        qint32 limit;
        int readsPerStep; // sections with data waiting
    };
    for (const Case &c : {Case{100000, 1}, Case{512000, 4}, Case{10 * 1024 * 1024, 10}}) {
        SCOPED_TRACE(c.limit);
        limit = c.limit;
        // Called for its effect, with the result dropped: the limiter looks at the new limit
        // before ReadBound() is asked for a matching size.
        limiter.IsLimiting();
        const qint64 chunk = limiter.ReadBound();
        // The demand has to exceed the limit for the limiter to set the pace. At 512000 the chunk
        // is 12800 bytes, so four reads in each 10 ms step ask for 5,120,000 bytes a second, ten
        // times the limit.
        const QList<qint64> perStep = readSteadily(6, chunk, c.readsPerStep);
        for (qint64 bytes : secondWindows(perStep))
            EXPECT_LE(bytes, c.limit * 11 / 10);
        const qint64 total = std::accumulate(perStep.begin(), perStep.end(), qint64(0));
        EXPECT_NEAR(double(total) / 6, c.limit, c.limit * 0.03);
        // Even portions: no tick's worth comes in one burst after a pause.
        for (qint64 windowBytes : secondWindows(perStep, 1000))
            EXPECT_GE(windowBytes, c.limit * 9 / 10);
    }
}

TEST_F(SpeedLimitTest, TicksThatComeLateOnABusyMachineStillReadAtTheLimit)
{
    // Ten sections always have data. Every 70 ms the process gets no processor for 25 ms: nothing is read
    // and its timer, which runs while reads wait and starts with the first of them, ticks late.
    limit = 10 * 1024 * 1024;
    limiter.IsLimiting();
    const qint64 chunk = limiter.ReadBound();
    QList<qint64> perStep(6000, 0); // 1 ms steps
    qint32 step = 0;
    // Created at its final size and never grown, because the limiter holds the addresses of the
    // elements.
    std::vector<FakeReader> readers(10);
    for (FakeReader &reader : readers)
        reader.onResume = [&] {
            limiter.NoteBytesRead(chunk);
            perStep[step] += chunk;
        };
    std::optional<qint32> timerStartedAt;
    for (; step < perStep.size(); ++step, clock.advanceMs(1)) {
        // Steps 45 to 69 of each 70 are the stall of 25 ms. continue still runs the loop's
        // increment, so the clock moves on and budget accrues while nobody reads.
        if (step % 70 >= 45)
            continue;
        // Stands in for the real timer: it starts with the first waiting read and fires once the
        // interval has passed. If that moment falls into a stall, the tick comes at the first step
        // after it.
        if (timerStartedAt && (step - *timerStartedAt) >= TSpeedLimit::TimerIntervalMs) {
            limiter.OnTimer();
            // Counting starts again from the late tick, not from when it was due, so the delays
            // add up instead of being caught up.
            timerStartedAt = limiter.IsHoldingReads() ? std::optional(step) : std::nullopt;
        }
        for (FakeReader &reader : readers) {
            if (!limiter.DeferRead(&reader)) {
                reader.onResume();
            } else if (!timerStartedAt) {
                timerStartedAt = step;
            }
        }
    }
    for (FakeReader &reader : readers)
        limiter.CancelRead(&reader);
    // From the second second on: the first holds the full budget a new limit starts with.
    const qint64 total = std::accumulate(perStep.begin() + 1000, perStep.end(), qint64(0));
    EXPECT_NEAR(double(total) / 5, limit, limit * 0.03);
    // What a late tick finds in the budget comes in one go, never more than a tenth of a second's worth.
    for (qint32 start = 1000; start + 1000 <= perStep.size(); start += 10)
        EXPECT_LE(std::accumulate(perStep.begin() + start, perStep.begin() + start + 1000, qint64(0)),
                  limit * 11 / 10);
}

TEST_F(SpeedLimitTest, AChangedLimitHoldsFromTheNextSecond)
{
    for (const auto &[before, after] : {std::pair{1000000, 200000}, std::pair{200000, 1000000}}) {
        SCOPED_TRACE(before);
        limit = before;
        // Ten reads of 4096 bytes per step ask for 4,096,000 bytes a second, above both limits.
        // The change at 3000 ms is made before that step's tick and reads, so the windows checked
        // below contain no read made under the old limit.
        const QList<qint64> perStep = readSteadily(6, 4096, 10, [&](int ms) {
            if (ms == 3000)
                limit = after;
        });
        for (qint64 bytes : secondWindows(perStep, 3000)) {
            EXPECT_LE(bytes, after * 11 / 10);
            EXPECT_GE(bytes, after * 8 / 10);
        }
        // Lets the limiter see a time without a limit, so that the next pair starts as a new limit
        // with a full budget instead of what this one left behind.
        limit = 0;
        limiter.IsLimiting();
    }
}

TEST_F(SpeedLimitTest, ReadsStaySmallBesideALowLimit)
{
    // 12800 is a fortieth of 512000, or 25 ms worth of data. The limits of 1000 and 10 MiB end at
    // the lower and the upper bound instead.
    for (const auto &[value, bound] :
         {std::pair{0, TSpeedLimit::UnlimitedReadBound}, std::pair{1000, TSpeedLimit::MinReadBound},
          std::pair{512000, qint64(12800)}, std::pair{10 * 1024 * 1024, TSpeedLimit::MaxReadBound}}) {
        limit = value;
        limiter.IsLimiting();
        EXPECT_EQ(limiter.ReadBound(), bound) << value;
    }
}

TEST_F(SpeedLimitTest, ATLSSocketReadsInPiecesBelowTheAllocatorsMappingThreshold)
{
    const struct
    {
        qint32 limit;
        bool tls;
        qint64 bound;
    } cases[] = {
        {0, false, TSpeedLimit::UnlimitedReadBound},
        {0, true, TSpeedLimit::UnlimitedTLSReadBound},
        {512000, true, 12800},
        {512000, false, 12800},
    };
    for (const auto &c : cases) {
        limit = c.limit;
        // Need not be connected, as only its buffer size is looked at. TLS is told by the flag,
        // not by the socket's type, so one class serves both kinds.
        QSslSocket socket;
        boundSocketReads(socket, limiter, c.tls);
        EXPECT_EQ(socket.readBufferSize(), c.bound) << c.limit << (c.tls ? " TLS" : " plain");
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
    // The cap is 70 percent of the total speed: 20000 gives 14000, and 10001 gives 7000.7,
    // expected as 7001. At exactly 10000 there is no cap yet, and a lower limit from the options,
    // here 5000, wins over it.
    for (const Case &c : {Case{0, 20000, 14000}, Case{0, 10000, TSpeedLimit::NoLimit},
                          Case{5000, 20000, 5000}, Case{0, 10001, 7001}}) {
        TSpeedLimit lagging([&c] { return c.optionLimit; });
        CoreState().TotalSpeed = c.totalSpeed;
        CoreState().WriteBackLagging = true;
        FakeReader reader;
        // The answer does not matter: asking makes the limiter look at the disk's state before
        // Limit() is compared.
        lagging.DeferRead(&reader);
        EXPECT_EQ(lagging.Limit(), c.expected) << c.optionLimit << " " << c.totalSpeed;
        lagging.CancelRead(&reader);
    }

    // The cap stays while the disk lags, though the total speed follows it down, and goes when it catches up.
    CoreState().TotalSpeed = 40000;
    CoreState().WriteBackLagging = true;
    // This call fixes the cap at 70 percent of 40000, which is 28000. Were it worked out again
    // from the lower speed set next, it would shrink to 19600 and go on shrinking.
    EXPECT_TRUE(limiter.IsLimiting());
    CoreState().TotalSpeed = 28000;
    EXPECT_TRUE(limiter.IsLimiting());
    EXPECT_EQ(limiter.Limit(), 28000);
    const QList<qint64> windows = secondWindows(readSteadily(6, 400)); // up to 40000 bytes per second
    for (qint64 bytes : windows)
        EXPECT_LE(bytes, 28000 * 11 / 10);
    EXPECT_GE(windows.last(), 28000 * 9 / 10);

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

    // Age is counted in ticks, not clock time. With the ten ticks above, early has now waited
    // GiveUpAge - 1 of them, so the next one releases it; late asked ten ticks after it and
    // follows ten ticks later.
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
    limiter.NoteBytesRead(1000); // paid back in a second
    // Only the addresses of these two matter: they tell the limiter which transfer a waiting read
    // belongs to.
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
    clock.advanceMs(1000);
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
    limiter.NoteBytesRead(1000); // paid back in a second
    FakeReader reader;
    bool lockedElsewhere = true;
    reader.onResume = [&] {
        // The resuming thread holds the lock already, so this line would hang forever if the lock
        // were not recursive.
        QMutexLocker again(&DownloadFilesLock()); // a write of the resumed read takes it once more
        // Tried from another thread, because the recursive lock would let its own thread in and
        // prove nothing.
        QThread *other = QThread::create([&] { lockedElsewhere = !DownloadFilesLock().tryLock(); });
        other->start();
        other->wait();
        delete other;
    };
    limiter.DeferRead(&reader);
    clock.advanceMs(1000);
    limiter.OnTimer();
    // lockedElsewhere starts as true, so the next check says something only if the callback really
    // ran.
    EXPECT_EQ(reader.resumed, 1);
    EXPECT_TRUE(lockedElsewhere);
}

// A section on a real socket: it reads everything the gate lets through and nothing else.
struct SocketReader final : IDeferredReader
{
    SocketReader(QTcpSocket &socket, TSpeedLimit &limiter) : socket(socket), limiter(limiter)
    {
        // The connection ends with the socket, not with this reader, which is no QObject. The
        // socket must therefore not signal new data after the reader is gone.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            if (!this->limiter.DeferRead(this))
                readPending();
        });
    }
    void ResumeRead() override { readPending(); }
    void readPending()
    {
        // Takes all that is buffered without asking for a size, so a single read is bounded only
        // by the socket's read buffer.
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
    static constexpr int setUpBoundMs = 30000;

    explicit LoopbackPair(bool tls)
    {
        if (tls) {
            auto sslServer = std::make_unique<QSslServer>();
            sslServer->setSslConfiguration(TestCertificates::instance().serverConfiguration());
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
        // Connects to the address but checks the server's certificate against the name
        // "localhost", which is passed separately.
        if (auto *sslClient = qobject_cast<QSslSocket *>(client.get()))
            sslClient->connectToHostEncrypted("127.0.0.1", server->serverPort(), "localhost");
        else
            client->connectToHost(QHostAddress::LocalHost, server->serverPort());
        // A TLS server offers the connection only after its handshake, which a loaded machine slows.
        waitUntil([&] { return server->hasPendingConnections(); }, setUpBoundMs);
        // Belongs to the server, so it must not be deleted here and ends with it. It is null if no
        // connection came in time, which the tests check because the constructor reports nothing.
        sender = server->nextPendingConnection();
        auto *sslClient = qobject_cast<QSslSocket *>(client.get());
        // An encrypted client reaches ConnectedState before its handshake is done, so with TLS the
        // wait is for isEncrypted().
        waitUntil([&] {
            return sslClient ? sslClient->isEncrypted() : client->state() == QAbstractSocket::ConnectedState;
        }, setUpBoundMs);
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
        // Set before the sender writes, so that the socket never reads ahead without a bound.
        setSocketReadBounds(*pair.client, true, TSpeedLimit::MaxReadBound);
        SocketReader reader(*pair.client, limiter);
        pair.sender->write(QByteArray(total, 'x'));

        ASSERT_TRUE(waitUntil([&] { return limiter.IsHoldingReads() && pair.client->bytesAvailable() > 0; },
                              LoopbackPair::setUpBoundMs));
        waitUntil([] { return false; }, 300); // room for a missing bound to pull everything in
        // The socket's own buffer plus, with TLS, what was decrypted from it.
        EXPECT_LE(pair.client->bytesAvailable(), 2 * 64 * 1024);
        EXPECT_LE(reader.received, 2 * 64 * 1024);
        // Over 8 of the 16 MiB must still be with the sender, which shows that the unread data
        // holds it back.
        EXPECT_GT(pair.senderBacklog(), total / 2);

        limit = 0;
        setSocketReadBounds(*pair.client, false, TSpeedLimit::UnlimitedReadBound);
        EXPECT_EQ(pair.client->readBufferSize(), TSpeedLimit::UnlimitedReadBound)
            << "an unbounded read buffer would be allocated afresh, in pieces as large as the data";
        // Without a limit this tick resumes the waiting read. That read empties the socket's
        // buffer, and the remaining data then comes through readyRead.
        limiter.OnTimer();
        EXPECT_TRUE(waitUntil([&] { return reader.received == total; }, 20000));
        EXPECT_FALSE(limiter.IsHoldingReads());
    }
}

TEST(SocketReads, DecryptedPiecesOfOneSocketEventAreReadTogether)
{
    const qint64 total = 1024 * 1024;
    LoopbackPair pair(true);
    ASSERT_NE(pair.sender, nullptr);
    auto &client = static_cast<QSslSocket &>(*pair.client);
    client.setReadBufferSize(TSpeedLimit::UnlimitedTLSReadBound);
    QObject context;
    QByteArray received;
    // May reach 1048576 / 8192 = 128 at most, half the number that reading each decrypted piece
    // separately would take.
    qint64 reads = 0;
    connectSocketReads(client, context, [&] {
        ++reads;
        received += client.readAll();
    });
    QByteArray sent(total, Qt::Uninitialized);
    // The values wrap around every 256 bytes, so swapped or shifted bytes can show in the
    // comparison, which a constant fill would hide.
    std::iota(sent.begin(), sent.end(), char(0));
    pair.sender->write(sent);

    ASSERT_TRUE(waitUntil([&] { return received.size() == total; }, LoopbackPair::setUpBoundMs));
    EXPECT_EQ(received, sent);
    // Read piece by piece, the 1 MiB would take 256 reads of the 4 KiB that each decryption step hands on.
    EXPECT_LE(reads, total / (8 * 1024));
}

} // namespace
