/*
 * Starts and stops downloads at the times set in the options and keeps the two scheduler commands
 * up to date. ScheduleStartCheck and ScheduleStopCheck have to be called again and again, more
 * often than their short windows last. Each has an armed flag that is cleared when it fires and
 * set again by rearm, so one window fires once. ScheduledStart and ScheduledStop do the work and
 * set the running flag in CoreState, which the command's icon and hint read. What should follow a
 * stop is left as pending flags on the form for its timer.
 */
#include "mainwindow/Scheduler.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QTimer>

#include "dialogs/OptionsPages.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/ShownDates.h"
#include "foundation/TypedTime.h"
#include "integration/PluginManager.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"

namespace {

// A tick may come late: a start goes through up to 20 seconds after its time, a stop up to 6.
constexpr int StartWindowMs = 20000;
constexpr int StopWindowMs = 6000;
// This must stay longer than both windows: a check armed again while its window was still open
// would fire twice.
constexpr int RearmDelayMs = 60000;

QDateTime now()
{
    return fromDateTimeValue(Clock().Now());
}

QTime schedulerTimeOfDay(TDateTime value)
{
    return fromDateTimeValue(value).time();
}

// How long after the time of day the moment is, on the moment's own day; negative before it.
int msPast(const QDateTime &moment, TDateTime time)
{
    return moment.time().msecsSinceStartOfDay() - schedulerTimeOfDay(time).msecsSinceStartOfDay();
}

// Both ends belong to the window: 0 and 20000 ms late still start, 20001 ms does not. A moment
// before the time gives a negative value and is refused.
bool withinWindow(const QDateTime &moment, TDateTime time, int windowMs)
{
    const int late = msPast(moment, time);
    return late >= 0 && late <= windowMs;
}

// Julian days run on without a break, so two days stay distinct across the end of a month or year.
int dayNumber(const QDateTime &moment)
{
    return int(moment.date().toJulianDay());
}

// The week days of the options count from 1 on Sunday to 7 on Saturday.
bool dayListed(const QString &days, const QDate &date)
{
    // Qt counts Monday as 1 and Sunday as 7. Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7,
    // so the text "246" lists Monday, Wednesday and Friday.
    return days.contains(QChar(u'0' + date.dayOfWeek() % 7 + 1));
}

// The user's time format, with the seconds.
QString timeText(TDateTime time)
{
    return LocalTimeText(time, QLocale());
}

QString dateText(const QDate &date)
{
    return ShownDateText(date, QLocale());
}

// The first day from today on whose start is still ahead; today when no day is listed.
QDate nextStartDay(const QString &days, const QDateTime &moment, TDateTime start)
{
    // The loop goes to 7 so that it comes back to today's own week day. With only Monday listed
    // and a start at 08:00, asking on a Monday at 09:00 gives the Monday a week later.
    const QDate today = moment.date();
    if (dayListed(days, today) && msPast(moment, start) < 0)
        return today;
    for (int ahead = 1; ahead <= 7; ++ahead)
        if (dayListed(days, today.addDays(ahead)))
            return today.addDays(ahead);
    return today;
}

// The schedule command's update and its execution share this test, so a download that does not
// count towards enabling the command is not toggled by it either.
bool canRun(const TDownloadFileData &download)
{
    return download.NodeID != TReservedNodeID::Trash && download.State != StateDownloaded;
}

} // namespace

TScheduler::TScheduler(TMainForm &form) : form(form)
{
    ShedulerAction = form.NewAction("ShedulerAction");
    ShedulerAction->setCheckable(true);
    connect(ShedulerAction, &QAction::triggered, this, &TScheduler::ShedulerActionExecute);
    SheduleFileAction = form.NewAction("SheduleFileAction");
    SheduleFileAction->setCheckable(true);
    connect(SheduleFileAction, &QAction::triggered, this, &TScheduler::SheduleFileActionExecute);

    // The main menu and the list commands must exist before this constructor runs; their menus are
    // used without a check.
    form.MainMenu->DownloadMenu->addAction(SheduleFileAction);
    form.MainMenu->ActionMenu->addAction(ShedulerAction);
    form.ListCommands->ListViewPopupMenu->addAction(SheduleFileAction);
}

void TScheduler::UpdateCommands()
{
    ShedulerActionUpdate();
    SheduleFileActionUpdate();
}

// Arms both checks even if they have fired today. Without this, a time moved to later on the same
// day would find its check still disarmed, because rearm waits until a minute after the new time
// or for the next day.
void TScheduler::ResetScheduler()
{
    SchedulerStartArmed = true;
    SchedulerStopArmed = true;
    CoreState().SetSchedulerRunning(false);
}

// Arms a check again once its window is surely over. After a start at 08:00:03 for 08:00 it stays
// disarmed until more than 60 seconds past 08:00. For a time such as 23:59:30 that moment does not
// come on the same day, so there the change of day arms it.
void TScheduler::rearm(bool &armed, TDateTime time, int firedDay)
{
    const QDateTime moment = now();
    if (msPast(moment, time) > RearmDelayMs || dayNumber(moment) != firedDay)
        armed = true;
}

void TScheduler::ScheduleStartCheck()
{
    TProgrammOptions *options = form.ProgrammOptions.get();
    if (!options)
        return;
    // A disarmed check does nothing but try to rearm, and a real check waits for the next call.
    // This stands before the test of UseStartShedule, so the flag recovers even while the start is
    // switched off.
    if (!SchedulerStartArmed) {
        rearm(SchedulerStartArmed, options->SheduleStartTime, startFiredDay);
        return;
    }
    if (!options->UseStartShedule)
        return;
    // Stays true when the step breaks off before its last line. ScheduledStart disarms the check
    // first, so without this flag a failed start would not be repeated.
    bool failed = true;
    guardedStep("Scheduler", "start", [&] {
        const QDateTime moment = now();
        switch (options->SheduleMode) {
        case 0: {
            // A single start compares the full date and time, so the right time on another day is
            // far outside the window. The other modes compare the time of day.
            const QDateTime start(fromDateTimeValue(options->SheduleDate).date(),
                                  schedulerTimeOfDay(options->SheduleStartTime));
            const qint64 late = start.msecsTo(moment);
            if (late >= 0 && late <= StartWindowMs) {
                ScheduledStart();
                // The single start is switched off after it has gone through; if ScheduledStart
                // breaks off, it stays on for another try.
                options->UseStartShedule = false;
                options->Save(false);
            }
            break;
        }
        case 1:
            // A start on listed days needs both the open window and today's digit among the days;
            // the next mode needs the window alone.
            if (withinWindow(moment, options->SheduleStartTime, StartWindowMs) &&
                dayListed(options->SheduleDays, moment.date()))
                ScheduledStart();
            break;
        case 2:
            if (withinWindow(moment, options->SheduleStartTime, StartWindowMs))
                ScheduledStart();
            break;
        default:
            break;
        }
        failed = false;
    });
    // A failed start is tried again on the next tick of its window.
    if (failed)
        SchedulerStartArmed = true;
}

void TScheduler::ScheduleStopCheck()
{
    TProgrammOptions *options = form.ProgrammOptions.get();
    if (!options)
        return;
    if (!SchedulerStopArmed) {
        rearm(SchedulerStopArmed, options->SheduleStopTime, stopFiredDay);
        return;
    }
    if (!options->UseStopShedule)
        return;
    // Works as in the start check: a stop that breaks off arms the check again, and the next call
    // within the six seconds repeats it.
    bool failed = true;
    guardedStep("Scheduler", "stop", [&] {
        if (withinWindow(now(), options->SheduleStopTime, StopWindowMs))
            ScheduledStop();
        failed = false;
    });
    if (failed)
        SchedulerStopArmed = true;
}

void TScheduler::ScheduledStart()
{
    // Disarming comes first, so later ticks in the same window do not queue the downloads again.
    // The day is kept for rearm.
    SchedulerStartArmed = false;
    startFiredDay = dayNumber(now());
    CoreState().SetSchedulerRunning(true);
    // The first argument limits the start to the scheduled downloads; with
    // UseSheduleForAllDownloads it is false and every paused download is queued.
    if (form.DownloadList)
        form.DownloadList->QueueAll(!form.ProgrammOptions->UseSheduleForAllDownloads, false);
}

void TScheduler::ScheduledStop()
{
    SchedulerStopArmed = false;
    stopFiredDay = dayNumber(now());
    CoreState().SetSchedulerRunning(false);
    form.DialUp->CloseDialWindow();
    TProgrammOptions &options = *form.ProgrammOptions;
    // Without ShedulerAlwaysStop a stop is used up by firing: it is switched off and the options
    // are saved.
    if (!options.ShedulerAlwaysStop) {
        options.UseStopShedule = false;
        options.Save(false);
    }
    if (TDownloadFileList *list = form.DownloadList.get()) {
        if (list->GetBusyCount(true) > 0) {
            // Hanging up would cut every transfer, so then every download stops first; a start that
            // queued every paused download marked none of them, so its stop takes them all too.
            const bool scheduledOnly = !options.SheduledHangUp && !options.UseSheduleForAllDownloads;
            QString stoppedIDs;
            list->StopAll(false, scheduledOnly, false, stoppedIDs);
        }
        // The marks are cleared after StopAll, which may have to pick the downloads by them.
        if (options.SheduledUncheckFiles) {
            list->UnscheduleAll();
            form.RefreshDownloadRows();
        }
    }
    // The first option that applies wins: shutting down, then hanging up, then quitting. With none
    // of them the method ends here, and neither PendingFromScheduler nor the timer is touched.
    if (options.SheduledShutDown)
        form.PendingShutdownMode = 1;
    else if (options.SheduledHangUp)
        form.PendingHangUp = true;
    else if (options.SheduledQuit)
        form.PendingQuit = true;
    else
        return;
    form.PendingFromScheduler = true;
    // Calling start() on a running QTimer would begin its interval anew, so an active one is left
    // alone.
    if (!form.Timer->isActive())
        form.Timer->start();
}

bool TScheduler::FindSchedulerPlugin(bool showOptions)
{
    // The name is cleared before any return, so the hint does not go on showing a plug-in that has
    // been disabled or removed.
    SchedulerPluginName.clear();
    TPluginManager *plugins = form.PluginManager.get();
    if (!plugins || !form.Settings ||
        form.Settings->ReadSetting(QStringLiteral("ShedulerReplacedByPlugin")) != u"Yes")
        return false;
    bool found = false;
    guardedStep("Scheduler", "plug-in", [&] {
        for (int index = 0; index < plugins->Count(); ++index) {
            IQKPlugin *plugin = plugins->Plugin(index);
            if (TPluginManager::Identifier(plugin) != SchedulerPluginID)
                continue;
            // This leaves the step, not the method: a matching plug-in that is disabled ends the
            // search, with found still false.
            if (!plugins->IsEnabled(index))
                return;
            // Set before the name is read and the options are shown, so a failure in either still
            // counts as found and the program's own options page is not opened instead.
            found = true;
            const QString fileName = plugins->FileName(index);
            SchedulerPluginName =
                TPluginManager::Title(plugin) + QStringLiteral(" v.") + plugins->GetPluginVersion(fileName);
            if (showOptions)
                plugins->ShowPluginOptions(fileName, form.ProgrammOptions->Language);
            return;
        }
    });
    return found;
}

void TScheduler::ShedulerActionExecute()
{
    // The plug-in's name may have changed in its own options.
    if (FindSchedulerPlugin(true))
        FindSchedulerPlugin(false);
    else
        form.ShowOptionsDialog(SchedulerOptionsPage);
    // Triggering a checkable action has already flipped its check mark. It is cleared here, and
    // the next ShedulerActionUpdate sets it from the options.
    ShedulerAction->setChecked(false);
}

void TScheduler::ShedulerActionUpdate()
{
    const TProgrammOptions *options = form.ProgrammOptions.get();
    const bool on = options && (options->UseStartShedule || options->UseStopShedule);
    ShedulerAction->setChecked(on);
    // The running state goes before the settings: 11 while the scheduler runs, 10 when a start or
    // stop is switched on, 9 otherwise.
    ShedulerAction->setProperty("ImageIndex", CoreState().SchedulerRunning() ? 11 : on ? 10 : 9);
    TMainForm::SetActionHint(ShedulerAction, ShedulerActionHint());
}

QString TScheduler::ShedulerActionHint()
{
    if (!SchedulerPluginName.isEmpty())
        return SchedulerPluginName;
    const TProgrammOptions *options = form.ProgrammOptions.get();
    const bool running = CoreState().SchedulerRunning();
    // Null options return here even while the scheduler is running, so the lines below may use
    // them unchecked.
    if (!options || (!options->UseStartShedule && !options->UseStopShedule && !running))
        return ShedulerAction->text();
    QStringList lines{form.KeptTexts[12041]};
    // A running scheduler shows the time it started by. Otherwise the coming start is shown, and
    // startLine may leave the line out by returning an empty text.
    if (running)
        lines.append(QString(form.KeptTexts[12042])
                         .replace(QStringLiteral("%1"), timeText(options->SheduleStartTime)));
    else if (const QString start = options->UseStartShedule ? startLine() : QString(); !start.isEmpty())
        lines.append(start);
    if (options->UseStopShedule)
        lines.append(
            QString(form.KeptTexts[12044]).replace(QStringLiteral("%1"), timeText(options->SheduleStopTime)));
    // At most one closing line is added. Shutting down hides the other two, and hanging up
    // together with quitting has a text of its own.
    if (options->SheduledShutDown)
        lines.append(form.KeptTexts[12045]);
    else if (options->SheduledHangUp && options->SheduledQuit)
        lines.append(form.KeptTexts[12046]);
    else if (options->SheduledHangUp)
        lines.append(form.KeptTexts[12047]);
    else if (options->SheduledQuit)
        lines.append(form.KeptTexts[12048]);
    return lines.join(u'\n');
}

// Empty for a single start that has passed. One whose window has closed is over: it is switched off,
// until the options are read again. The hint runs on every tick, so a start inside its window is left
// to the start check.
QString TScheduler::startLine()
{
    // The options must not be null; ShedulerActionHint has checked them before it calls this.
    TProgrammOptions &options = *form.ProgrammOptions;
    const QDateTime moment = now();
    QString when = timeText(options.SheduleStartTime);
    switch (options.SheduleMode) {
    case 0: {
        const QDate day = fromDateTimeValue(options.SheduleDate).date();
        // For a start at 08:00:00, the hint at 07:59 shows the date and time. At 08:00:05 it is
        // empty with the start still on, and at 08:00:21, 21000 ms late, the start is switched off
        // as well.
        const qint64 late = QDateTime(day, schedulerTimeOfDay(options.SheduleStartTime)).msecsTo(moment);
        if (late > StartWindowMs)
            options.UseStartShedule = false;
        if (late >= 0)
            return QString();
        when += u' ' + dateText(day);
        break;
    }
    case 1:
        when += u' ' + dateText(nextStartDay(options.SheduleDays, moment, options.SheduleStartTime));
        break;
    // A daily start needs no date, so the time stands alone.
    default:
        break;
    }
    return QString(form.KeptTexts[12043]).replace(QStringLiteral("%1"), when);
}

void TScheduler::SheduleFileActionUpdate()
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList || form.DownloadView->SelectedRowCount() == 0) {
        SheduleFileAction->setEnabled(false);
        return;
    }
    guardedStep("Scheduler", "schedule command", [&] {
        // Downloads that can run must all agree with the first such one. The others are left out
        // of that comparison, though a schedule mark on them still checks the command: one
        // unscheduled download that can run plus a finished scheduled one shows it checked and
        // enabled. A selection of finished downloads alone leaves it disabled.
        bool haveReference = false;
        bool reference = false;
        bool anyScheduled = false;
        bool anyCanRun = false;
        for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads(true)) {
            const bool scheduled = download->Sheduled != 0;
            if (canRun(*download)) {
                // A mixed selection has no one state to show or toggle to.
                if (haveReference && scheduled != reference) {
                    SheduleFileAction->setChecked(false);
                    SheduleFileAction->setEnabled(false);
                    return;
                }
                haveReference = true;
                reference = scheduled;
                anyCanRun = true;
            }
            anyScheduled = anyScheduled || scheduled;
        }
        SheduleFileAction->setChecked(anyScheduled);
        SheduleFileAction->setEnabled(anyCanRun);
    });
}

void TScheduler::SheduleFileActionExecute()
{
    TDownloadFileList *list = form.DownloadList.get();
    if (form.CategoryView->IsHistoryView() || !list || form.DownloadView->SelectedRowCount() == 0)
        return;
    // Read before the toggle, which may itself create the first scheduled download; the question
    // at the end depends on the state before it.
    const bool anyScheduledBefore = list->HasScheduled;
    // The IDs are joined with a space after each, as in "12 15 ", leaving out downloads that
    // cannot run.
    QString ids;
    for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads())
        if (canRun(*download))
            ids += QString::number(download->ID) + u' ';
    list->ToggleScheduleByIDs(ids);
    form.RequestListRefresh();
    // The first scheduled download: the user sets the start time right away.
    if (!anyScheduledBefore && !form.ProgrammOptions->UseStartShedule)
        ShedulerActionExecute();
}
