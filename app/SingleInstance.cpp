/*
 * Lets a lock file decide which process is the running instance and uses a socket to pass later
 * command lines to it. The application context must be filled first, since both paths derive from
 * its ApplicationTitle, and the private folder must be ready before the lock is tried. The process
 * that gets the lock listens; one that does not sends its frames and ends with the outcome as its
 * exit code.
 */
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <cstdio>
#include <exception>

#include "app/SecondStart.h"
#include "app/Uninstall.h"
#include "foundation/AppContext.h"
#include "platform/HandOverSender.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"

namespace {

constexpr int handOverBoundMs = 30000;

void reportProblem(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(AppContext().ApplicationTitle), qPrintable(text));
}

// True when this process now holds the instance lock. A lock whose holder died is taken over; a live
// holder's lock never counts as stale however old it is.
bool takeInstanceLock()
{
    auto lock = std::make_shared<QLockFile>(InstanceLockPath());
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        // A QLockFile unlocks when destroyed, so the context's shared pointer keeps the lock held
        // after this function returns.
        AppContext().InstanceMutex = lock;
        return true;
    }
    // LockFailedError is the ordinary case of another holder and stays silent. Other errors are
    // reported, but also return false and so lead to the hand-over.
    if (lock->error() != QLockFile::LockFailedError)
        reportProblem(QStringLiteral("the instance lock %1 cannot be taken").arg(InstanceLockPath()));
    return false;
}

void listenForHandOvers()
{
    auto server = std::make_shared<THandOverServer>();
    // Stored before Listen is tried: if listening fails, the process still carries on as the
    // instance, with only the message on standard error.
    AppContext().HandOverServer = server;
    if (!server->Listen(InstanceSocketPath()))
        reportProblem(QStringLiteral("no second start can reach this instance: %1 cannot be listened on")
                          .arg(InstanceSocketPath()));
}

// 0 when the running instance took every frame, else 1 with a line on standard error.
int handOver(const QStringList &arguments)
{
    const QList<THandOverFrame> frames = HandOverFramesFor(arguments, QCoreApplication::applicationPid());
    // A callable rather than a fixed answer, so each call looks for the lock file afresh.
    const auto instanceRuns = [] { return QFile::exists(InstanceLockPath()); };
    QString problem;
    if (SendHandOverFrames(InstanceSocketPath(), frames, handOverBoundMs, instanceRuns, problem))
        return 0;
    reportProblem(QStringLiteral("the command line was not handed over: ") + problem);
    return 1;
}

} // namespace

QString InstanceLockPath()
{
    return InstanceLockFile(AppContext().ApplicationTitle);
}

QString InstanceSocketPath()
{
    return InstanceSocketFile(AppContext().ApplicationTitle);
}

// Needs an existing QCoreApplication, which applicationFilePath relies on.
bool CheckSingleInstance(const QStringList &arguments, int &exitCode)
{
    bool ends = false;
    exitCode = 0;
    try {
        InitAppContext(QCoreApplication::applicationFilePath());

        const QString folder = InstanceFolder(AppContext().ApplicationTitle);
        const TPrivateFolderState state = PreparePrivateFolder(folder);
        if (state != TPrivateFolderState::Ready) {
            reportProblem(PrivateFolderProblem(state, folder) + QStringLiteral(" The program stops."));
            exitCode = 1;
            return true;
        }
        if (takeInstanceLock()) {
            // An uninstall run ends right after its clean-up, so it opens no socket for others.
            if (!IsUninstallRequest(arguments))
                listenForHandOvers();
        } else {
            ends = true;
            exitCode = handOver(arguments);
        }
        if (IsUninstallRequest(arguments)) {
            ends = true;
            RunUninstall();
            exitCode = 0;
        }
    } catch (const std::exception &) {
    }
    return ends;
}
