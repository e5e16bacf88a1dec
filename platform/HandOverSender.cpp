/*
 * Delivers frames to the running instance over a local socket, blocking the calling thread until
 * they are answered. After connecting, each frame is written and its acknowledgement read before
 * the next one goes out; the reply form then reads one more answer with the result. A single
 * deadline covers the whole exchange, and connecting has a shorter bound within it.
 */
#include "platform/HandOverSender.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

namespace {

constexpr int retryIntervalMs = 100;
// The instance listens right after it takes the lock: a holder that has not answered by then never will
// (it is uninstalling, or its socket could not be listened on).
constexpr int connectBoundMs = 5000;

// At least 1 ms, since the socket's wait functions take -1 as no limit at all.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

// Loops because one wait may send only part of the bytes.
bool written(QLocalSocket &socket, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    }
    return true;
}

bool connectWithin(QLocalSocket &socket, const QString &socketPath, const QDeadlineTimer &bound,
                   const std::function<bool()> &instanceRuns)
{
    // The earlier bound wins: with 8000 ms for the whole call, connecting still gets at most 5000.
    const QDeadlineTimer deadline = qMin(bound, QDeadlineTimer(connectBoundMs));
    while (true) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(remainingMs(deadline)))
            return true;
        // Resets the socket so that the next round can connect anew.
        socket.abort();
        // Asked after each failed try, so the wait ends early once the instance is gone.
        if (deadline.hasExpired() || !instanceRuns())
            return false;
        QThread::msleep(quint64(qMin<qint64>(retryIntervalMs, deadline.remainingTime())));
    }
}

// Takes exactly count bytes and leaves later ones buffered, as the next answer may already have
// arrived.
bool readExactly(QLocalSocket &socket, qint64 count, QByteArray &bytes, const QDeadlineTimer &deadline)
{
    while (socket.bytesAvailable() < count) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    bytes = socket.read(count);
    return true;
}

// The instance's next answer; empty when it does not come in time or is no JSON object.
QJsonObject instanceAnswer(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    QByteArray prefix;
    QByteArray payload;
    if (!readExactly(socket, 4, prefix, deadline))
        return {};
    const quint32 length = qFromBigEndian<quint32>(prefix.constData());
    // Checked before the payload is awaited, so a wrong prefix cannot make the sender wait for
    // gigabytes.
    if (length == 0 || length > MaxHandOverFrameLength || !readExactly(socket, length, payload, deadline))
        return {};
    return QJsonDocument::fromJson(payload).object();
}

bool framesTaken(QLocalSocket &socket, const QString &socketPath, const QList<THandOverFrame> &frames,
                 const QDeadlineTimer &deadline, const std::function<bool()> &instanceRuns, QString &problem)
{
    if (!connectWithin(socket, socketPath, deadline, instanceRuns)) {
        problem = QStringLiteral("no running instance answered on %1").arg(socketPath);
        return false;
    }
    for (const THandOverFrame &frame : frames) {
        // A missing answer reads as an empty object, whose "taken" is false, so a time-out counts
        // as a refusal. Frames acknowledged earlier stay taken.
        if (!written(socket, PrefixWithLength(frame.Encode()), deadline) ||
            !instanceAnswer(socket, deadline).value(QStringLiteral("taken")).toBool()) {
            problem = QStringLiteral("the running instance did not take the message %1").arg(frame.Message);
            return false;
        }
    }
    return true;
}

} // namespace

bool SendHandOverFrames(const QString &socketPath, const QList<THandOverFrame> &frames, int boundMs,
                        const std::function<bool()> &instanceRuns, QString &problem)
{
    QLocalSocket socket;
    if (!framesTaken(socket, socketPath, frames, QDeadlineTimer(boundMs), instanceRuns, problem))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool SendHandOverFrameForReply(const QString &socketPath, const THandOverFrame &frame, int boundMs,
                               const std::function<bool()> &instanceRuns, std::optional<int> &reply,
                               QString &problem)
{
    // Shared by delivery and reply: time spent connecting is gone from the wait for the result.
    const QDeadlineTimer deadline(boundMs);
    QLocalSocket socket;
    if (!framesTaken(socket, socketPath, {frame}, deadline, instanceRuns, problem))
        return false;
    const QJsonValue result = instanceAnswer(socket, deadline).value(QStringLiteral("result"));
    // A late or non-numeric result leaves reply empty, yet the call returns true because the frame
    // was taken.
    reply = result.isDouble() ? std::optional<int>(result.toInt()) : std::nullopt;
    socket.disconnectFromServer();
    return true;
}
