#include "mainwindow/MainF.h"

#include <exception>
#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/OpenCommands.h"
#include "platform/SystemFacilities.h"
#include "services/IntegrationServices.h"

namespace {

// The tick remainder at which "qk_timer_60" falls about two seconds after a full wall-clock minute.
int minuteEventPhase(qint64 tick)
{
    const int seconds = fromDateTimeValue(Clock().Now()).time().second();
    return int((tick + 62 - seconds) % 60);
}

void broadcast(const char *eventName)
{
    if (IIntegrationServices *plugins = AppContext().Integration)
        plugins->BroadcastEvent(QLatin1String(eventName), QString());
}

} // namespace

// Any other failure ends this tick; the next one starts afresh.
void TMainForm::TimerTimer()
{
    try {
        runTick();
    } catch (const std::exception &error) {
        qWarning("Main timer tick ended early: %s", error.what());
    } catch (...) {
        qWarning("Main timer tick ended early");
    }
}

void TMainForm::runTick()
{
    if (!tickBeforeCount())
        return;
    const qint64 tick = ++CoreState().TickCount;
    tickDisplays();
    UpdateListCommands();
    if (tick % 4 == 0 && tick != LastCountTick)
        countActiveDownloads(tick);
    // TODO: the dial-up action's back-off after a failed dial.
    tickSaves(tick);
    tickRequests(tick);
    tickPeriodic(tick);
    if (servePendingZip())
        return;
    tickLate(tick);
}

// Steps that still see the previous tick count; false ends the tick (the timer was stopped).
bool TMainForm::tickBeforeCount()
{
    MainStatusBar->StatusBarRefreshed = false;
    if (isVisible() && !isActiveWindow())
        MainStatusBar->UpdateStatusBarActionUpdate();
    if (AllDoneCount >= 1)
        CheckAllDone();
    if (!Timer->isActive())
        return false;
    if (ExitCommandPending)
        ExitActionExecute();
    ShowPendingCountdown();
    DownloadView->ServeListRefresh();
    if (CoreState().QueuePassRequested && DownloadList) {
        CoreState().QueuePassRequested = false;
        DownloadList->Schedule(false, NoPreferredID);
    }
    if (ToggleWindowPending) {
        ToggleWindowPending = false;
        ShowMinimizeActionExecute(nullptr);
    }
    if (DownloadList && DownloadList->BulkStop)
        ListCommands->StopAllActionUpdate();
    if (DownloadList) {
        DownloadList->PollYtdlProgress();
        const qsizetype external = DownloadList->External.size();
        DownloadList->ProcessExternalNotifications(CoreState().TickCount);
        if (DownloadList->External.size() != external)
            DownloadView->RequestListRefresh();
    }
    return true;
}

void TMainForm::tickDisplays()
{
    // TODO: feed the speed indicator with the total speed, pass it to the browser toolbars, update the
    // drop basket (its lines cut to ten active downloads) and write "indicator.bmp" when asked.
    ImportNextListFile();
    if (CoreState().SocketCleanupRequested && DownloadList) {
        CoreState().SocketCleanupRequested = false;
        DownloadList->FreeRetiredSockets();
    }
    // TODO: animate the tray icon by the total speed and the speed mode.
    UpdateTaskbarProgress();
}

void TMainForm::countActiveDownloads(qint64 tick)
{
    if (!DownloadList)
        return;
    LastCountTick = tick;
    const int active = DownloadList->GetActiveCount();
    const bool changed = active != ActiveDownloads;
    ActiveDownloads = active;
    if (changed)
        TemporaryStartStopActionUpdate();
    if (ActiveDownloads == 0)
        setIdleSleepInhibited(false);
    CheckDialUpConnection();
    // Answers that applied to all downloads are forgotten once nothing has run for a while.
    if (ActiveDownloads == 0 && !RememberedAnswers.isEmpty()) {
        if (AnswerExpiryChecks > 10) {
            RememberedAnswers.clear();
            DownloadList->AskedMemo.clear();
            // Answers given soon after get their twelve counts too.
            AnswerExpiryChecks = 0;
        } else {
            ++AnswerExpiryChecks;
        }
    } else {
        AnswerExpiryChecks = 0;
    }
}

// The wait for a runtime library to appear never starts here: there is no runtime to fetch.
void TMainForm::tickSaves(qint64 tick)
{
    if (tick % 2 == 0 && DownloadList) {
        DownloadList->SaveIfModified();
        DownloadList->CheckStalledDownloads();
        // TODO: allow the tray icon to be made again after the taskbar came back.
    }
    if (tick % 20 == 10)
        UpdateWindowCaption();
    if (tick % 10 == 0 && History)
        History->Flush(QByteArray(), true);
}

void TMainForm::tickRequests(qint64 tick)
{
    ScheduleStartCheck();
    ScheduleStopCheck();
    UpdateBrowsingState();
    if (tick % 60 == 0)
        CheckUserIdle();
    if (OptionsSavePending) {
        OptionsSavePending = false;
        if (ProgrammOptions)
            ProgrammOptions->Save();
    }
    // TODO: free the drop basket window when it asked for it.
    if (!PendingDroppedText.isEmpty())
        ImportUrls(QString(), std::exchange(PendingDroppedText, QString()), nullptr, QString(), 0, QString());
    if (!PendingDeleteIDs.isEmpty() && DownloadList) {
        DownloadList->DeleteByIDs(PendingDeleteIDs, false, PendingDeleteWithFiles);
        PendingDeleteIDs.clear();
        PendingDeleteWithFiles = false;
    }
    Timer->setInterval(TickInterval);
}

void TMainForm::tickPeriodic(qint64 tick)
{
    if (tick % 60 == 58 && ActiveDownloads >= 1 && DownloadList) {
        setIdleSleepInhibited(true);
        // Saved at least once a minute while downloading, on the next even tick.
        DownloadList->MarkModified();
    }
    if (tick % 600 == 599 && DownloadList) {
        // TODO: put a lost tray icon back.
        DownloadList->SaveToFile(QStringLiteral("reserve"));
        if (categories)
            categories->SaveToFile(QStringLiteral("reserve"));
    }
    if (tick % 120 == 60 && DownloadList) {
        DownloadList->TrimLogs(LogPanel->ShownLog);
        DownloadList->TickProgressWindows();
    }
    if (!OpenCommands->VlcFound && tick % 60 == 57)
        OpenCommands->VlcFound = OpenCommands->FindVlcPlayer();
    if (tick % 43200 == 43199)
        CoreState().UpdateCheckPending = IsUpdateCheckDue();
    if (UpdateCheckPeriod > 0 && tick % UpdateCheckPeriod == UpdateCheckPeriod - 1 && AppContext().Integration)
        AppContext().Integration->RunPendingUpdateCheck();
    if (tick % 30 == 1)
        ExportIndicator = Settings && Settings->ReadSetting(QStringLiteral("needExpIndicator")) == u"1";
}

// A download whose ZIP directory became readable stops while its members are chosen; the rest of
// such a tick waits for the next one. True when the tick ends here.
bool TMainForm::servePendingZip()
{
    const int id = std::exchange(CoreState().PendingZipContentsDownloadID, -1);
    if (id <= 0)
        return false;
    bool served = false;
    guardedStep("Main timer", "ZIP contents", [&] {
        TDownloadFileData *record = DownloadList ? DownloadList->FindByID(id) : nullptr;
        // TODO: go on with the tick when the download's ZIP member list is known already.
        if (!record)
            return;
        served = true;
        record->Stop(false);
        const int answer = ShowZipContents(record);
        // The chooser runs a loop of its own, in which the download may have gone.
        record = DownloadList->FindByID(id);
        if (!record || (answer != 1 && answer != 10))
            return;
        DownloadList->StartByIDs(QString::number(id) + u' ', false, false);
        if (answer == 10)
            record->ZIPMode = 1;
    });
    return served;
}

void TMainForm::tickLate(qint64 tick)
{
    if (QuietStartTicks > 0)
        --QuietStartTicks;
    // TODO: rebind the log panel to the focused download when it asked for it.
    if (tick % 5 == 4) {
        const QSize desktop = QGuiApplication::primaryScreen()->size();
        DesktopWidth = desktop.width();
        DesktopHeight = desktop.height();
        // TODO: keep a visible drop basket on the desktop.
    }
    broadcastTimerEvents(tick);
    SendNextQKTopReport();
    checkNews(tick);
    if (tick % 1800 == 900)
        TrimWorkingSet();
    if (tick % 600 == 300 && DownloadList)
        DownloadList->RequeueAfterModules(false);
    if (tick == 1)
        FirstTickDuties();
    // TODO: count down the pause between event sounds.
    autoUpdateCategories(tick);
    if (tick % 30 == 10)
        CheckStartAllOnConnection();
    if (tick % 10 == 1) {
        CheckStartAllAtTime();
        CheckTemporaryRestartTime();
    }
    if (tick % 200 == 199 && DownloadList)
        DownloadList->BackupSectionTables();
    // A transfer may still be asked about in an open box.
    if (OpenMessageBoxes == 0 && tick % 5 == 4 && DownloadList)
        DownloadList->FreeIdleTransfers();
    LogPanel->FillOlderLogRows(70);
}

void TMainForm::broadcastTimerEvents(qint64 tick)
{
    if (!AppContext().Integration)
        return;
    if (tick % 5 == 3)
        broadcast("qk_timer_5");
    if (tick % 10 == 3)
        broadcast("qk_timer_10");
    if (tick % 60 == MinuteEventPhase) {
        broadcast("qk_timer_60");
        MinuteEventPhase = minuteEventPhase(tick);
    }
}

// After five checks in a row without an answer the next one waits a whole news period.
void TMainForm::checkNews(qint64 tick)
{
    if (!ProgrammOptions || !ProgrammOptions->UseLastNews)
        return;
    if (tick % 1800 != 1799 && !(tick % 60 == 31 && CoreState().TotalSpeed > 0))
        return;
    TProgrammOptions &options = *ProgrammOptions;
    const TDateTime now = Clock().Now();
    if (NewsCheckAttempts < 5 && now > options.LastNewsDateTime + options.LastNewsPeriod / 24.0 &&
        IsConnectionUp() && Settings->ReadSetting(QStringLiteral("atinmb")) == u"1") {
        ++NewsCheckAttempts;
        StartNewsCheck(true);
    } else if (NewsCheckAttempts == 5) {
        options.LastNewsDateTime = now;
        OptionsSavePending = true;
        NewsCheckAttempts = 0;
    }
}

void TMainForm::autoUpdateCategories(qint64 tick)
{
    if (tick % 20 == 10) {
        CategoryAutoUpdate(CategoryUpdateByTime);
        if (tick % 60 == 10) {
            if (!IsConnectionUp()) {
                ConnectionWasDown = true;
            } else if (ConnectionWasDown) {
                ConnectionWasDown = false;
                CategoryAutoUpdate(CategoryUpdateConnectionBack);
            }
        }
    }
    if (DownloadsWereIdle && ActiveDownloads >= 1) {
        DownloadsWereIdle = false;
        CategoryAutoUpdate(CategoryUpdateDownloadsStarted);
    } else if (ActiveDownloads == 0) {
        DownloadsWereIdle = true;
    }
}

// Held from the first minute mark with a running download until a count finds none, and at shutdown.
void TMainForm::setIdleSleepInhibited(bool inhibited)
{
    if (inhibited == idleSleepInhibited)
        return;
    idleSleepInhibited = inhibited;
    SystemFacilities().SetIdleSleepInhibited(inhibited);
}

// TODO: the other start-up duties that need the running message loop (portable folder moves, the
// add-URL mutex, the failure mark, the start-up windows, the first run of a version, start all, the
// command-line switches, the category auto-update at start).
void TMainForm::FirstTickDuties()
{
    MinuteEventPhase = minuteEventPhase(1);
    broadcast("qk_start");
}

// Duties of the tick that later Parts build.

// TODO: show the countdown box of a pending shut-down, hang-up or exit.
void TMainForm::ShowPendingCountdown() {}

// TODO: import the next list file that waits in the import queue.
void TMainForm::ImportNextListFile() {}

// TODO: show the downloads' progress on the taskbar entry.
void TMainForm::UpdateTaskbarProgress() {}

// TODO: enable the temporary start/stop command by the number of active downloads.
void TMainForm::TemporaryStartStopActionUpdate() {}

// TODO: watch the dial-up connection and redial when it dropped.
void TMainForm::CheckDialUpConnection() {}

// TODO: start and stop the scheduler's downloads at their times.
void TMainForm::ScheduleStartCheck() {}
void TMainForm::ScheduleStopCheck() {}

// TODO: follow whether the user is browsing, for the smart speed mode.
void TMainForm::UpdateBrowsingState() {}

// TODO: restart a temporary stop once the user has been idle long enough.
void TMainForm::CheckUserIdle() {}

// TODO: send the next queued download of the statistics report.
void TMainForm::SendNextQKTopReport() {}

// TODO: fetch the portal's news file, silently with silent.
void TMainForm::StartNewsCheck(bool) {}

// TODO: update the categories that update themselves for reason.
void TMainForm::CategoryAutoUpdate(int) {}

// TODO: start all downloads when the connection came back, or at the set time.
void TMainForm::CheckStartAllOnConnection() {}
void TMainForm::CheckStartAllAtTime() {}

// TODO: end a temporary stop at its restart time.
void TMainForm::CheckTemporaryRestartTime() {}
