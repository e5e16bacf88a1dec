#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QLockFile>
#include <cstdio>
#include <exception>

#include "foundation/AppContext.h"
#include "mainwindow/Globals.h"
#include "platform/PrivateFolder.h"

namespace {

void reportProblem(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(AppContext().ApplicationTitle), qPrintable(text));
}

// True when this process now holds the instance lock. A lock whose holder died is taken over; a live
// holder's lock never counts as stale however old it is.
bool takeInstanceLock()
{
    InstanceMutex = std::make_unique<QLockFile>(InstanceLockPath());
    InstanceMutex->setStaleLockTime(0);
    if (InstanceMutex->tryLock(0))
        return true;
    if (InstanceMutex->error() != QLockFile::LockFailedError)
        reportProblem(QStringLiteral("the instance lock %1 cannot be taken").arg(InstanceLockPath()));
    InstanceMutex.reset();
    return false;
}

} // namespace

QString InstanceLockPath()
{
    return InstanceFolder(AppContext().ApplicationTitle) + AppContext().ApplicationTitle +
           QStringLiteral(".lock");
}

bool CheckSingleInstance(const QStringList &, int &exitCode)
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
        if (takeInstanceLock())
            return false;
        // TODO: hand the command line over to the running instance before ending.
        ends = true;
    } catch (const std::exception &) {
    }
    return ends;
}
