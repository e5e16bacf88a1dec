#pragma once

#include <QObject>
#include <QString>

#include "foundation/DateTimeValue.h"

class QAction;
class TMainForm;

// The scheduler: it queues downloads at the start time and stops them at the stop time, then leaves the
// chosen after-stop action to the countdown. Its settings are options; a scheduler plug-in may take its
// command over. Whether it runs is CoreState().SchedulerRunning(), which the core reads too.
class TScheduler final : public QObject
{
public:
    explicit TScheduler(TMainForm &form);

    void UpdateCommands();

    // Its toolbar image: 11 while running, else 10 with a trigger on, else 9.
    QAction *ShedulerAction = nullptr;
    QAction *SheduleFileAction = nullptr;

    // The triggers may fire.
    bool SchedulerStartArmed = true;
    bool SchedulerStopArmed = true;
    // The scheduler plug-in's name and version; empty when none takes the scheduler's place.
    QString SchedulerPluginName;

    // Arms both triggers; the scheduler is not running afterwards.
    void ResetScheduler();
    // The main timer's checks, once a tick each, the start first.
    void ScheduleStartCheck();
    void ScheduleStopCheck();
    void ScheduledStart();
    // Stops the scheduler's downloads and sets the after-stop action; also the end of all downloads while
    // the scheduler runs.
    void ScheduledStop();
    // Whether an enabled scheduler plug-in takes the scheduler's place; fills SchedulerPluginName and, with
    // showOptions, opens the plug-in's own options.
    bool FindSchedulerPlugin(bool showOptions);

    void ShedulerActionExecute();
    void ShedulerActionUpdate();
    // The next start, the stop and the after-stop action, a line each.
    QString ShedulerActionHint();
    // Toggles the scheduler mark of the selected downloads that can still run.
    void SheduleFileActionExecute();
    void SheduleFileActionUpdate();

private:
    // A fired trigger comes back a minute past its time of day, or on the next day for one that fired in
    // the last minute of a day.
    static void rearm(bool &armed, TDateTime timeOfDay, int firedDay);
    QString startLine();

    TMainForm &form;
    int startFiredDay = 0;
    int stopFiredDay = 0;
};
