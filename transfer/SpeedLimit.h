#pragma once

#include <functional>
#include <utility>

#include <QList>
#include <QTimer>
#include <QtGlobal>

class QAbstractSocket;

// A section whose socket read the speed limiter may hold back. While held back the section reads nothing:
// the bytes stay in the socket (its buffers bounded by setSocketReadBounds), so TCP slows the sender down.
class IDeferredReader
{
public:
    virtual ~IDeferredReader() = default;
    // Runs the held-back read now, without asking the limiter again.
    virtual void ResumeRead() = 0;
};

// The limit of the current speed mode in bytes per second; 0, a negative value or MaxInt mean none.
using TSpeedLimitProvider = std::function<qint32()>;

// The process-wide gate that keeps the total download speed under the current limit by deferring
// section reads. Reads draw on a budget that accrues at the limit and holds at most BudgetCapMs' worth, so
// the bytes come in small, even portions and an idle moment allows no burst; the last read may overdraw
// the budget, and reads wait until later accrual has paid that back. Queued reads go on, oldest first, on
// a tick that is short beside the cap: a tick that comes late (the process did not get the processor)
// finds the budget still growing, so the limit holds on a busy machine too. Sections bound their socket
// reads by ReadBound, so one read stays small beside the limit.
class TSpeedLimit
{
public:
    static constexpr qint32 NoLimit = 2147483647;
    static constexpr int TimerIntervalMs = 10;
    static constexpr int BudgetCapMs = 50;
    static constexpr qint32 GiveUpAge = 200000 / TimerIntervalMs; // ticks: a read waits 200 s at most
    static constexpr qint32 LaggingMinimumSpeed = 10000;
    // A section's socket reads at most this much at once while a limit applies...
    static constexpr qint64 MaxReadBound = 64 * 1024;
    static constexpr qint64 MinReadBound = 1024;
    // ...and this much without one: large enough for few reads, small enough that the socket's buffer is
    // not allocated afresh in large pieces (which costs page faults on every read at full speed).
    static constexpr qint64 UnlimitedReadBound = 256 * 1024;
    // Over TLS the socket's bytes are copied into a new buffer before each decryption: kept under the
    // allocator's mapping threshold (128 KiB), that buffer is reused instead of faulting in fresh pages.
    static constexpr qint64 UnlimitedTLSReadBound = 64 * 1024;
    // Under a limit the kernel keeps this much per socket: the budget's worth of the limit, within these
    // bounds. Less starves fast limits: the sockets could not hand over a full budget once reads resume.
    static constexpr qint64 MinReceiveBound = 64 * 1024;
    static constexpr qint64 MaxReceiveBound = 1024 * 1024;

    // Without a provider there is no limit.
    explicit TSpeedLimit(TSpeedLimitProvider limitProvider = {});
    ~TSpeedLimit();
    TSpeedLimit(const TSpeedLimit &) = delete;
    TSpeedLimit &operator=(const TSpeedLimit &) = delete;

    // Whoever owns the options sets where the limit comes from; an empty provider lifts the limit.
    void SetLimitProvider(TSpeedLimitProvider limitProvider) { LimitProvider = std::move(limitProvider); }

    // True when reader must not read now; its read is then queued (once, however often it asks) until
    // the limiter calls ResumeRead. owner groups the reads of one transfer for CancelReadsOf.
    bool DeferRead(IDeferredReader *reader, const void *owner = nullptr);
    // Withdraws reader's queued read: before the reader goes away or reads on its own.
    void CancelRead(const IDeferredReader *reader);
    // Withdraws every queued read of owner, and its hold: before a transfer is destroyed.
    void CancelReadsOf(const void *owner);
    // While held, every read of owner waits whatever the limit (its data cannot be written yet).
    void HoldReadsOf(const void *owner, bool hold);
    // Draws bytes a section has just taken from its socket from the budget, whether or not its read was
    // deferred.
    void NoteBytesRead(qint64 bytes);
    // Every byte sections took from their sockets since the process started.
    qint64 TotalBytesRead() const { return totalBytesRead; }
    // How many reads were queued since the process started.
    qint64 DeferredReads() const { return deferredReads; }
    // At least one read waits (the timer runs).
    bool IsHoldingReads() const { return Timer.isActive(); }
    // Whether a limit applies now; sections bound their sockets' reads while it does.
    bool IsLimiting();
    // The timer's body: resumes queued reads while the speed is below the limit, and those that waited
    // GiveUpAge ticks whatever the speed.
    void OnTimer();

    // The limit in bytes per second used by the last decision.
    qint32 Limit() const { return CurrentLimit; }
    // The most a section should read at once: under a limit half the budget's worth of it, within
    // MinReadBound and MaxReadBound; UnlimitedReadBound without one.
    qint64 ReadBound() const;
    // The kernel's receive buffer for a bounded socket (see MinReceiveBound).
    qint64 ReceiveBound() const;

private:
    struct TSLElement
    {
        IDeferredReader *Reader;
        const void *Owner;
        qint32 Tick;
    };
    void refreshLimit();
    void accrueBudget();
    bool isHeld(const void *owner) const { return HeldOwners.contains(owner); }
    bool mayRead();
    void resumeAt(qsizetype index);
    void stopWhenEmpty();

    TSpeedLimitProvider LimitProvider;
    QList<TSLElement> Queue;
    QList<const void *> HeldOwners;
    QTimer Timer;
    qint32 TickCount = 0;
    qint32 CurrentLimit = NoLimit;
    qint32 LaggingSpeed = 0; // the total speed when the disk began to lag; 0 while it keeps up
    // The budget in thousandths of a byte, so that accrual over single milliseconds loses nothing.
    qint64 BudgetMilli = 0;
    qint64 BudgetAtMs = 0;
    qint64 totalBytesRead = 0;
    qint64 deferredReads = 0;
};

// The one limiter of the process, shared by the sections of every transfer.
TSpeedLimit &SpeedLimiter();

// Bounds socket's own read buffer to readBound bytes and, when bounded, the kernel's receive buffer to
// receiveBound, so that a read left waiting stops the peer instead of filling memory; unbounded, a receive
// buffer that was bounded is widened again (the kernel does not tune it again once it was set).
void setSocketReadBounds(QAbstractSocket &socket, bool bounded, qint64 readBound,
                         qint64 receiveBound = TSpeedLimit::MinReceiveBound);
// The bounds for the limiter's current limit; tls: the socket carries TLS.
void boundSocketReads(QAbstractSocket &socket, TSpeedLimit &limiter, bool tls);
