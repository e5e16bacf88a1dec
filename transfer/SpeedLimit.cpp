#include "transfer/SpeedLimit.h"

#include <algorithm>
#include <utility>

#include <QAbstractSocket>
#include <QMutexLocker>

#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/Numbers.h"
#include "transfer/DownloadFilesLock.h"

namespace {

constexpr int WideReceiveBufferBytes = 4 * 1024 * 1024;
const char *const ReadsBoundedProperty = "tarveloReadsBounded";

} // namespace

TSpeedLimit::TSpeedLimit(TSpeedLimitProvider limitProvider) : LimitProvider(std::move(limitProvider))
{
    Timer.setInterval(TimerIntervalMs);
    // A tick later than the budget's cap minus its interval loses what accrued beyond the cap.
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, &Timer, [this] { OnTimer(); });
}

TSpeedLimit::~TSpeedLimit()
{
    Timer.stop();
}

bool TSpeedLimit::DeferRead(IDeferredReader *reader, const void *owner)
{
    refreshLimit();
    auto queued = std::find_if(Queue.begin(), Queue.end(),
                               [reader](const TSLElement &element) { return element.Reader == reader; });
    if (queued != Queue.end())
        return true;
    // No read overtakes one that waits.
    if (Queue.isEmpty() && !isHeld(owner) && mayRead())
        return false;
    Queue.append({reader, owner, TickCount});
    ++deferredReads;
    if (!Timer.isActive())
        Timer.start();
    return true;
}

void TSpeedLimit::CancelRead(const IDeferredReader *reader)
{
    Queue.removeIf([reader](const TSLElement &element) { return element.Reader == reader; });
    stopWhenEmpty();
}

void TSpeedLimit::CancelReadsOf(const void *owner)
{
    Queue.removeIf([owner](const TSLElement &element) { return element.Owner == owner; });
    HeldOwners.removeAll(owner);
    stopWhenEmpty();
}

void TSpeedLimit::HoldReadsOf(const void *owner, bool hold)
{
    if (!hold)
        HeldOwners.removeAll(owner);
    else if (!isHeld(owner))
        HeldOwners.append(owner);
}

void TSpeedLimit::NoteBytesRead(qint64 bytes)
{
    if (bytes <= 0)
        return;
    totalBytesRead += bytes;
    refreshLimit();
    if (CurrentLimit == NoLimit)
        return;
    accrueBudget();
    BudgetMilli -= bytes * 1000;
}

bool TSpeedLimit::IsLimiting()
{
    refreshLimit();
    return CurrentLimit != NoLimit;
}

void TSpeedLimit::OnTimer()
{
    QMutexLocker lock(&DownloadFilesLock());
    refreshLimit();
    ++TickCount;
    // Only reads queued before this tick: a resumed reader that asks again waits for the next one. Held
    // reads keep their place without stopping the others.
    for (qsizetype i = 0; i < Queue.size() && Queue[i].Tick < TickCount;) {
        const bool overdue = TickCount - Queue[i].Tick >= GiveUpAge;
        if (isHeld(Queue[i].Owner) && !overdue) {
            ++i;
            continue;
        }
        if (!overdue && !mayRead())
            break;
        resumeAt(i);
    }
    stopWhenEmpty();
}

void TSpeedLimit::refreshLimit()
{
    qint32 limit = LimitProvider ? LimitProvider() : NoLimit;
    if (limit <= 0)
        limit = NoLimit;
    // While the disk lags, reading slows to 70 % of the speed it lagged at. The speed is taken once: the
    // total speed follows the cap, and 70 % of it again would halve the rate every two seconds.
    const TCoreState &state = CoreState();
    if (!state.WriteBackLagging)
        LaggingSpeed = 0;
    else if (LaggingSpeed == 0 && state.TotalSpeed > LaggingMinimumSpeed)
        LaggingSpeed = state.TotalSpeed;
    if (LaggingSpeed > 0)
        limit = qint32(std::min<qint64>(limit, LaggingSpeed - roundHalfEven(LaggingSpeed * 0.3)));
    if (limit == CurrentLimit)
        return;
    if (CurrentLimit == NoLimit) {
        // A new limit starts with a full budget.
        BudgetMilli = qint64(limit) * BudgetCapMs;
        BudgetAtMs = Clock().MonotonicMs();
    } else {
        accrueBudget(); // the time so far accrued at the old limit
    }
    CurrentLimit = limit;
}

void TSpeedLimit::accrueBudget()
{
    const qint64 now = Clock().MonotonicMs();
    const qint64 cap = qint64(CurrentLimit) * BudgetCapMs;
    BudgetMilli = std::min(cap, BudgetMilli + (now - BudgetAtMs) * CurrentLimit);
    BudgetAtMs = now;
}

bool TSpeedLimit::mayRead()
{
    if (CurrentLimit == NoLimit)
        return true;
    accrueBudget();
    return BudgetMilli > 0;
}

qint64 TSpeedLimit::ReadBound() const
{
    if (CurrentLimit == NoLimit)
        return UnlimitedReadBound;
    return std::clamp<qint64>(qint64(CurrentLimit) * BudgetCapMs / 2000, MinReadBound, MaxReadBound);
}

qint64 TSpeedLimit::ReceiveBound() const
{
    if (CurrentLimit == NoLimit)
        return MinReceiveBound;
    return std::clamp<qint64>(qint64(CurrentLimit) * BudgetCapMs / 1000, MinReceiveBound, MaxReceiveBound);
}

void TSpeedLimit::resumeAt(qsizetype index)
{
    // Taken off first: the resumed read may cancel reads, its own included.
    IDeferredReader *reader = Queue.takeAt(index).Reader;
    try {
        reader->ResumeRead();
    } catch (...) {
        // A failing reader must not keep the others waiting.
    }
}

void TSpeedLimit::stopWhenEmpty()
{
    if (Queue.isEmpty())
        Timer.stop();
}

TSpeedLimit &SpeedLimiter()
{
    static TSpeedLimit limiter;
    return limiter;
}

void setSocketReadBounds(QAbstractSocket &socket, bool bounded, qint64 readBound, qint64 receiveBound)
{
    socket.setReadBufferSize(readBound);
    if (bounded) {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(receiveBound));
        socket.setProperty(ReadsBoundedProperty, true);
        return;
    }
    if (socket.property(ReadsBoundedProperty).toBool()) {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, WideReceiveBufferBytes);
        socket.setProperty(ReadsBoundedProperty, false);
    }
}

void boundSocketReads(QAbstractSocket &socket, TSpeedLimit &limiter, bool tls)
{
    const bool limiting = limiter.IsLimiting(); // takes the limit ReadBound depends on
    const qint64 bound = limiter.ReadBound();
    setSocketReadBounds(socket, limiting, tls ? qMin(bound, TSpeedLimit::UnlimitedTLSReadBound) : bound,
                        limiter.ReceiveBound());
}
