#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>

class TMainForm;

// The main timer's tick: every periodic duty of the program, in its order, with the counters and marks
// the tick keeps itself. The frame's TimerTimer drives it; a duty that an area owns is handed to that
// area, and the duties below whose areas later issues build wait here until their areas take them.
class TMainTick final : public QObject
{
public:
    explicit TMainTick(TMainForm &form);

    // One tick; the tick count is CoreState().TickCount.
    void Run();

    // What the tick keeps.
    int ActiveDownloads = 0; // recounted every fourth tick
    qint64 LastCountTick = 0;
    int AnswerExpiryChecks = 0; // quiet counts in a row while answers are remembered
    int MinuteEventPhase = 0;   // the tick remainder of "qk_timer_60"
    int NewsCheckAttempts = 0;  // news checks without an answer
    bool DownloadsWereIdle = true;
    bool ExportIndicator = false; // the speed picture is written for other programs
    int DesktopWidth = 0;
    int DesktopHeight = 0;
    int UpdateCheckPeriod = 0; // seconds

    // Takes the list's count of running downloads at once, between the fourth ticks that take it.
    void RecountActiveDownloads();
    // Held from the first minute mark with a running download until a count finds none, and at shutdown.
    void SetIdleSleepInhibited(bool inhibited);

    // Duties of the tick that later Parts build.
    enum TCategoryUpdateReason
    {
        CategoryUpdateByTime = 0,
        CategoryUpdateAtStart = 1,
        CategoryUpdateDownloadsStarted = 2,
        CategoryUpdateConnectionBack = 3
    };
    void FirstTickDuties();
    void ImportNextListFile();
    void StartNewsCheck(bool silent);
    void CategoryAutoUpdate(int reason);

private:
    // The steps of the tick, in order.
    bool tickBeforeCount();
    void tickDisplays(qint64 tick);
    void countActiveDownloads(qint64 tick);
    void tickSaves(qint64 tick);
    void tickRequests(qint64 tick);
    void tickPeriodic(qint64 tick);
    bool servePendingZip();
    void tickLate(qint64 tick);
    void broadcastTimerEvents(qint64 tick);
    void checkNews(qint64 tick);
    void autoUpdateCategories(qint64 tick);

    void runHeld();

    TMainForm &form;
    bool idleSleepInhibited = false;
    bool firstTickDutiesDone = false;
    // Comes round while a tick is held: a box it opened waits in a loop of its own, in which the main timer, whose
    // handler has not returned, does not fire.
    QTimer heldTicks;
};
