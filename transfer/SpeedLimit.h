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
// section reads. It counts the bytes that sections read (NoteBytesRead) over a short sliding window, so
// the limit holds from one second to the next. Queued reads go on, oldest first, on a tick that is short
// beside the window, so that a read waits little longer than the window needs to make room for it.
class TSpeedLimit
{
public:
    static constexpr qint32 NoLimit = 2147483647;
    static constexpr int TimerIntervalMs = 100;
    static constexpr int WindowMs = 500;
    static constexpr qint32 GiveUpAge = 200000 / TimerIntervalMs; // ticks: a read waits 200 s at most
    static constexpr qint32 LaggingMinimumSpeed = 10000;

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
    // Withdraws every queued read of owner: before a transfer is destroyed.
    void CancelReadsOf(const void *owner);
    // Counts bytes a section has just taken from its socket, whether or not its read was deferred.
    void NoteBytesRead(qint64 bytes);
    // At least one read waits (the timer runs).
    bool IsHoldingReads() const { return Timer.isActive(); }
    // Whether a limit applies now; sections bound their sockets' reads while it does.
    bool IsLimiting();
    // The timer's body: resumes queued reads while the speed is below the limit, and those that waited
    // GiveUpAge ticks whatever the speed.
    void OnTimer();

    // The limit in bytes per second used by the last decision.
    qint32 Limit() const { return CurrentLimit; }

private:
    struct TSLElement
    {
        IDeferredReader *Reader;
        const void *Owner;
        qint32 Tick;
    };
    struct TReadRecord
    {
        qint64 AtMs;
        qint64 Bytes;
    };

    void refreshLimit();
    qint64 windowBytes();
    bool isAboveLimit();
    bool isBelowLimit();
    void resumeFirst();
    void stopWhenEmpty();

    TSpeedLimitProvider LimitProvider;
    QList<TSLElement> Queue;
    QTimer Timer;
    qint32 TickCount = 0;
    qint32 CurrentLimit = NoLimit;
    qint32 LaggingSpeed = 0; // the total speed when the disk began to lag; 0 while it keeps up
    QList<TReadRecord> Window;
    qint64 WindowTotal = 0;
};

// The one limiter of the process, shared by the sections of every transfer.
TSpeedLimit &SpeedLimiter();

// Bounds socket's own read buffer and the kernel's receive buffer, so that a read left waiting stops
// the peer instead of filling memory; unbounding lifts the read-buffer bound and widens a receive buffer
// that was bounded (the kernel does not tune it again once it was set).
void setSocketReadBounds(QAbstractSocket &socket, bool bounded);
