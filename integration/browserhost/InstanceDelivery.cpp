#include "integration/browserhost/InstanceDelivery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>

#include "foundation/AppContext.h"
#include "platform/HandOverSender.h"
#include "platform/PrivateFolder.h"

namespace {

constexpr int startBoundMs = 10000;
constexpr int deliveryRetryIntervalMs = 100;
constexpr int sendBoundMs = 5000;

QString title()
{
    return TAppContext().ApplicationTitle;
}

bool sent(const THandOverFrame &frame, int boundMs, std::optional<int> &reply, QString &problem)
{
    const auto noLockHolderToWaitFor = [] { return false; };
    if (frame.ReplyWanted)
        return SendHandOverFrameForReply(InstanceSocketFile(title()), frame, boundMs, noLockHolderToWaitFor,
                                         reply, problem);
    return SendHandOverFrames(InstanceSocketFile(title()), {frame}, boundMs, noLockHolderToWaitFor, problem);
}

// An instance that holds the lock is starting and will listen soon; a second program would only hand
// its own empty command line to it.
bool instanceHoldsLock()
{
    QLockFile lock(InstanceLockFile(title()));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool programStarted(QString &problem)
{
    // The browser reads this host's output until every holder of the pipe closes it: the program,
    // which outlives the host, takes none of the host's standard channels.
    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tarvelo"));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    problem = QStringLiteral("the program could not be started");
    return false;
}

} // namespace

bool DeliverToInstance(const THandOverFrame &frame, std::optional<int> &reply, QString &problem)
{
    // The instance closes the connection on a frame over the bound, which would read as no instance.
    if (frame.Encode().size() > MaxHandOverFrameLength) {
        problem = QStringLiteral("the message is too large to hand over");
        return false;
    }
    if (sent(frame, sendBoundMs, reply, problem))
        return true;
    if (!instanceHoldsLock() && !programStarted(problem))
        return false;
    const QDeadlineTimer deadline(startBoundMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(deliveryRetryIntervalMs);
        if (sent(frame, int(qMax<qint64>(1, deadline.remainingTime())), reply, problem))
            return true;
    }
    problem = QStringLiteral("the program did not take the link in time");
    return false;
}
