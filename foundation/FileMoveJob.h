#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

// Moves one file without holding up the thread that asks, never replacing an existing target: a rename at
// once, or across file systems a copy on a worker thread (see MoveFileByCopy) that reports its progress. The
// source stays until the copy is complete and synced.
//     move.Start(partial, target, onProgress, onDone)
class TFileMoveJob : public QObject
{
public:
    enum TOutcome
    {
        Moved,
        Failed, // the move may work another time (the target's folder missing, say)
        NoRoom, // the target's file system has no room for the file
        Copying // the copy runs: the done handler tells how it ended
    };
    // Both run on the thread that started the move, from its event loop; neither runs once the move is
    // cancelled or freed. The move must not be freed inside them: deleteLater() it.
    using TProgress = std::function<void(qint64 copied, qint64 total)>;
    using TDone = std::function<void(TOutcome outcome)>;

    TFileMoveJob() = default;
    // Stops a running copy and waits for its worker, which leaves no temporary and keeps the source.
    ~TFileMoveJob() override;

    // Moves source to target; the outcome when it is decided at once, else Copying. One move per object.
    TOutcome Start(const QString &source, const QString &target, TProgress progress, TDone done);
    // No handler runs any more; a running copy stops.
    void Cancel();

private:
    void copy(const QString &source, const QString &target, qint64 total);

    TProgress onProgress;
    TDone onDone;
    std::atomic<bool> cancelled{false};
    std::thread worker;
};
