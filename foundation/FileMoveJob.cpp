/*
 * Tries a rename on the calling thread and starts one worker for the copy only when the two paths
 * lie on different file systems. The worker reads the atomic cancelled flag but leaves both
 * handlers to the object's own thread, so they need no lock.
 */
#include "foundation/FileMoveJob.h"

#include <cerrno>

#include <QFileInfo>

#include "foundation/FileOps.h"

TFileMoveJob::~TFileMoveJob()
{
    Cancel();
    if (worker.joinable())
        worker.join();
}

TFileMoveJob::TOutcome TFileMoveJob::Start(const QString &source, const QString &target, TProgress progress,
                                     TDone done)
{
    if (RenameFileSafely(source, target))
        return Moved;
    // Test errno straight after the rename, before another call can change it.
    if (errno != EXDEV || !IsPlainFile(source))
        return Failed;
    onProgress = std::move(progress);
    onDone = std::move(done);
    worker = std::thread(&TFileMoveJob::copy, this, source, target, QFileInfo(source).size());
    return Copying;
}

void TFileMoveJob::Cancel()
{
    cancelled = true;
    // Calls already queued by the worker find these empty and do nothing.
    onProgress = nullptr;
    onDone = nullptr;
}

// On the worker: the handlers are reached through queued calls, which Qt drops once this object is gone.
void TFileMoveJob::copy(const QString &source, const QString &target, qint64 total)
{
    int shownPercent = -1;
    const int error = MoveFileByCopy(source, target, [&](qint64 copied) {
        const int percent = total > 0 ? int(copied * 100 / total) : 100;
        // Queues a call only when the whole percentage changes, so small steps do not flood the
        // event loop.
        if (percent != std::exchange(shownPercent, percent)) {
            QMetaObject::invokeMethod(
                this,
                [this, copied, total] {
                    if (onProgress)
                        onProgress(copied, total);
                },
                Qt::QueuedConnection);
        }
        return !cancelled;
    });
    const TOutcome outcome = error == 0 ? Moved : IsNoRoomError(error) ? NoRoom : Failed;
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            // The worker queued this as its last act, so the join is short.
            if (worker.joinable())
                worker.join();
            if (const TDone done = std::exchange(onDone, nullptr))
                done(outcome);
        },
        Qt::QueuedConnection);
}
