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

constexpr qint64 BoundedReadBufferBytes = 64 * 1024;
constexpr int BoundedReceiveBufferBytes = 64 * 1024;
constexpr int WideReceiveBufferBytes = 4 * 1024 * 1024;
const char *const ReadsBoundedProperty = "tarveloReadsBounded";

} // namespace

TSpeedLimit::TSpeedLimit(TSpeedLimitProvider limitProvider) : LimitProvider(std::move(limitProvider))
{
    Timer.setInterval(TimerIntervalMs);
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
    if (Queue.isEmpty() && !isAboveLimit())
        return false;
    Queue.append({reader, owner, TickCount});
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
    stopWhenEmpty();
}

void TSpeedLimit::NoteBytesRead(qint64 bytes)
{
    if (bytes <= 0)
        return;
    windowBytes(); // drops what left the window, so the record stays short without a limit too
    Window.append({Clock().MonotonicMs(), bytes});
    WindowTotal += bytes;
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
    // Only reads queued before this tick: a resumed reader that asks again waits for the next one.
    while (!Queue.isEmpty() && Queue.first().Tick < TickCount && isBelowLimit())
        resumeFirst();
    while (!Queue.isEmpty() && TickCount - Queue.first().Tick >= GiveUpAge)
        resumeFirst();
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
    CurrentLimit = limit;
}

qint64 TSpeedLimit::windowBytes()
{
    const qint64 windowStart = Clock().MonotonicMs() - WindowMs;
    while (!Window.isEmpty() && Window.first().AtMs <= windowStart)
        WindowTotal -= Window.takeFirst().Bytes;
    return WindowTotal;
}

bool TSpeedLimit::isAboveLimit()
{
    return CurrentLimit != NoLimit && windowBytes() * 1000 > qint64(CurrentLimit) * WindowMs;
}

bool TSpeedLimit::isBelowLimit()
{
    return CurrentLimit == NoLimit || windowBytes() * 1000 < qint64(CurrentLimit) * WindowMs;
}

void TSpeedLimit::resumeFirst()
{
    // Taken off first: the resumed read may cancel reads, its own included.
    IDeferredReader *reader = Queue.takeFirst().Reader;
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

void setSocketReadBounds(QAbstractSocket &socket, bool bounded)
{
    if (bounded) {
        socket.setReadBufferSize(BoundedReadBufferBytes);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, BoundedReceiveBufferBytes);
        socket.setProperty(ReadsBoundedProperty, true);
        return;
    }
    socket.setReadBufferSize(0);
    if (socket.property(ReadsBoundedProperty).toBool()) {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, WideReceiveBufferBytes);
        socket.setProperty(ReadsBoundedProperty, false);
    }
}
