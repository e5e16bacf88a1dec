#pragma once

#include <QString>
#include <QtGlobal>

// Flags and counters that downloads and transfers share with the main window's timer. The core owns
// them; the main window reads and sets them.
struct TCoreState
{
    qint32 TotalSpeed = 0;           // bytes per second over all downloads
    qint64 TickCount = 0;            // the main timer's ticks, one per second
    bool WriteBackLagging = false;   // more than 100 flush thresholds of data wait to be written
    bool ScheduledRunActive = false; // the scheduler's downloads run: no complete windows
    bool UserIsBrowsing = false;     // the smart speed mode then uses its slow values
    QString CountryCode;             // three letters worked out at start-up, "ENG" when unknown

    bool QueuePassRequested = false; // the next tick runs a queue pass
    // A started download opens no progress window while any of the mass starts runs.
    bool SchedulerStartRunning = false;
    bool StartAllRunning = false;
    bool HotKeyStartStopRunning = false;
    // The scheduler runs between its start and its stop; its two flags, SchedulerStartRunning and
    // ScheduledRunActive, change only together here.
    void SetSchedulerRunning(bool running)
    {
        SchedulerStartRunning = running;
        ScheduledRunActive = running;
    }
    bool SchedulerRunning() const { return ScheduledRunActive; }
    bool CreatingMainWindow = false;    // the list reader then runs no queue pass
    int HiddenDownloadErrorCounter = 0; // advanced modulo 5
    bool UpdateCheckPending = false;
    bool SocketCleanupRequested = false; // the next tick frees retired sockets
    int PendingZipContentsDownloadID = -1;
    int VideoPageResolutions = 0;
    int VideoToolLinkRequests = 0;
    int LastCompletedDownloadID = -1;
    int CompletedDownloadsCount = 0; // kept in the setting "DwnCnt"
    int PendingModuleDownloads = 0;
    bool ExternalDownloaderAvailable = false;
    bool ExternalDownloaderProgramMissing = false;
    QString UpdateInstallerURL; // its completed download is fetched again without a question
};

TCoreState &CoreState();
