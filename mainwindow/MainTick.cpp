#include "mainwindow/MainTick.h"

#include <utility>

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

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
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryAutoUpdate.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/FirstTickDuties.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LauncherProgress.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/PortalNews.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/StatisticsReport.h"
#include "mainwindow/ToolPrograms.h"
#include "mainwindow/UserActivity.h"
#include "platform/SystemFacilities.h"
#include "services/IntegrationServices.h"
#include "transfer/ZIP.h"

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

// The download whose ZIP contents were offered, or one whose directory waits for its choice while another
// download's offer took its place; -1 when none.
int pendingZipDownload(const TDownloadFileList *list)
{
    const int id = std::exchange(CoreState().PendingZipContentsDownloadID, -1);
    if (id > 0 || !list)
        return id;
    for (const TDownloadFileData *record : list->Active) {
        if (record->ZIP && record->ZIP->AwaitingChoice)
            return record->ID;
    }
    return -1;
}

} // namespace

TMainTick::TMainTick(TMainForm &form) : form(form)
{
    heldTicks.setInterval(TMainForm::TickInterval);
    connect(&heldTicks, &QTimer::timeout, this, [this] { guardedStep("Main timer", "held tick", [this] { runHeld(); }); });
}

void TMainTick::Run()
{
    heldTicks.start();
    const auto released = qScopeGuard([this] { heldTicks.stop(); });
    if (!tickBeforeCount())
        return;
    const qint64 tick = ++CoreState().TickCount;
    tickDisplays(tick);
    form.UpdateListCommands();
    if (tick % 4 == 0 && tick != LastCountTick)
        countActiveDownloads(tick);
    form.DialUp->CountDialPause();
    tickSaves(tick);
    tickRequests(tick);
    tickPeriodic(tick);
    if (!servePendingZip())
        tickLate(tick);
    // Qt has no idle-time updates: the status bar catches up once the tick's work is done.
    form.MainStatusBar->TickRefresh();
}

// Steps that still see the previous tick count; false ends the tick (the timer was stopped).
bool TMainTick::tickBeforeCount()
{
    if (form.AutoActions->AllDoneCount >= 1)
        form.AutoActions->CheckAllDone();
    if (!form.Timer->isActive())
        return false;
    if (form.ExitCommandPending)
        form.ExitActionExecute();
    form.AutoActions->ShowPendingCountdown();
    form.DownloadView->ServeListRefresh();
    if (CoreState().QueuePassRequested && form.DownloadList) {
        CoreState().QueuePassRequested = false;
        form.DownloadList->Schedule(false, NoPreferredID);
    }
    if (form.ToggleWindowPending) {
        form.ToggleWindowPending = false;
        form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
    }
    if (form.DownloadList && form.DownloadList->BulkStop)
        form.ListCommands->StopAllActionUpdate();
    if (form.DownloadList) {
        form.DownloadList->PollYtdlProgress();
        const qsizetype external = form.DownloadList->External.size();
        const qint32 seeding = form.DownloadList->SeedingCount;
        form.DownloadList->ProcessExternalNotifications(CoreState().TickCount);
        if (form.DownloadList->External.size() != external || form.DownloadList->SeedingCount != seeding)
            form.DownloadView->RequestListRefresh();
    }
    return true;
}

// While a box waits on a held tick, the running downloads go on showing their progress: their rows and progress
// windows, which repaint once a tick, the status bar, the speed graph and the taskbar.
void TMainTick::runHeld()
{
    form.IndicatorPanel->AddTickSample(++CoreState().TickCount);
    form.LauncherProgress->UpdateTaskbarProgress();
    form.DownloadView->ServeListRefresh();
    form.MainStatusBar->TickRefresh();
}

void TMainTick::tickDisplays(qint64 tick)
{
    form.IndicatorPanel->AddTickSample(tick);
    form.DropBasket->TickDropBasket();
    if (ExportIndicator && tick % 5 == 1 && form.DownloadList)
        guardedStep("Main timer", "indicator picture", [this] { form.IndicatorPanel->ExportIndicatorPicture(); });
    ImportNextListFile();
    if (CoreState().SocketCleanupRequested && form.DownloadList) {
        CoreState().SocketCleanupRequested = false;
        form.DownloadList->FreeRetiredSockets();
    }
    // The desktop tells no one when its tray comes or goes.
    form.Tray->ActivateTrayIcon();
    form.Tray->AnimateTrayIcon();
    form.Tray->TrayIconMouseMove();
    form.LauncherProgress->UpdateTaskbarProgress();
}

void TMainTick::RecountActiveDownloads()
{
    if (!form.DownloadList)
        return;
    const int active = form.DownloadList->GetActiveCount();
    const bool changed = active != ActiveDownloads;
    ActiveDownloads = active;
    if (changed)
        form.TemporaryStop->TemporaryStartStopActionUpdate();
}

void TMainTick::countActiveDownloads(qint64 tick)
{
    if (!form.DownloadList)
        return;
    LastCountTick = tick;
    RecountActiveDownloads();
    if (ActiveDownloads == 0)
        SetIdleSleepInhibited(false);
    else
        form.AutoActions->WithdrawAllDoneNotice();
    form.DialUp->CheckDialUpConnection();
    // Answers that applied to all downloads are forgotten once nothing has run for a while.
    if (ActiveDownloads == 0 && !form.RememberedAnswers.isEmpty()) {
        if (AnswerExpiryChecks > 10) {
            form.RememberedAnswers.clear();
            form.DownloadList->AskedMemo.clear();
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
void TMainTick::tickSaves(qint64 tick)
{
    if (tick % 2 == 0 && form.DownloadList) {
        form.DownloadList->SaveIfModified();
        form.DownloadList->CheckStalledDownloads();
    }
    if (tick % 20 == 10)
        form.UpdateWindowCaption();
    if (tick % 10 == 0 && form.History)
        form.History->Flush(QByteArray(), true);
}

void TMainTick::tickRequests(qint64 tick)
{
    form.Scheduler->ScheduleStartCheck();
    form.Scheduler->ScheduleStopCheck();
    form.UserActivity->UpdateBrowsingState();
    if (tick % 60 == 0)
        form.TemporaryStop->CheckUserIdle();
    if (form.OptionsSavePending) {
        form.OptionsSavePending = false;
        if (form.ProgrammOptions)
            form.ProgrammOptions->Save();
    }
    form.DropBasket->FreePendingBasket();
    if (!form.PendingDroppedText.isEmpty()) {
        form.PendingPlainText.clear();
        form.ImportUrls(TImportUrlsArguments{.Text = std::exchange(form.PendingDroppedText, QString())});
    }
    if (!form.PendingDeleteIDs.isEmpty() && form.DownloadList) {
        form.DownloadList->DeleteByIDs(form.PendingDeleteIDs, false, form.PendingDeleteWithFiles);
        form.PendingDeleteIDs.clear();
        form.PendingDeleteWithFiles = false;
    }
    form.Timer->setInterval(TMainForm::TickInterval);
}

void TMainTick::tickPeriodic(qint64 tick)
{
    if (tick % 60 == 58 && ActiveDownloads >= 1 && form.DownloadList) {
        SetIdleSleepInhibited(true);
        // Saved at least once a minute while downloading, on the next even tick.
        form.DownloadList->MarkModified();
    }
    if (tick % 600 == 599 && form.DownloadList) {
        form.DownloadList->SaveToFile(QStringLiteral("reserve"));
        if (form.Categories())
            form.Categories()->SaveToFile(QStringLiteral("reserve"));
    }
    if (tick % 120 == 60 && form.DownloadList) {
        form.DownloadList->TrimLogs(form.LogPanel->ShownLog);
        form.DownloadList->TickProgressWindows();
    }
    if (tick % 60 == 30)
        form.Tools->CheckAwaitedTools();
    if (!form.OpenCommands->VlcFound && tick % 60 == 57)
        form.OpenCommands->VlcFound = form.OpenCommands->FindVlcPlayer();
    if (tick % 43200 == 43199)
        CoreState().UpdateCheckPending = form.IsUpdateCheckDue();
    if (UpdateCheckPeriod > 0 && tick % UpdateCheckPeriod == UpdateCheckPeriod - 1 &&
        AppContext().Integration)
        AppContext().Integration->RunPendingUpdateCheck();
    if (tick % 30 == 1)
        ExportIndicator =
            form.Settings && form.Settings->ReadSetting(QStringLiteral("needExpIndicator")) == u"1";
}

// A download whose ZIP directory became readable stops while its members are chosen; the rest of
// such a tick waits for the next one. True when the tick ends here.
bool TMainTick::servePendingZip()
{
    const int id = pendingZipDownload(form.DownloadList.get());
    if (id <= 0)
        return false;
    bool served = false;
    guardedStep("Main timer", "ZIP contents", [&] {
        TDownloadFileData *record = form.DownloadList ? form.DownloadList->FindByID(id) : nullptr;
        if (!record)
            return;
        served = true;
        record->Stop(false);
        const int answer = form.ShowZipContents(record);
        // The chooser runs a loop of its own, in which the download may have gone.
        record = form.DownloadList->FindByID(id);
        if (!record || (answer != 1 && answer != 10))
            return;
        form.DownloadList->StartByIDs(QString::number(id) + u' ', false, false);
        if (answer == 10)
            record->ZIPMode = 1;
    });
    return served;
}

void TMainTick::tickLate(qint64 tick)
{
    if (form.QuietStartTicks() > 0)
        form.SetQuietStartTicks(form.QuietStartTicks() - 1);
    form.LogPanel->CheckPendingLog();
    if (tick % 5 == 4) {
        const QSize desktop = QGuiApplication::primaryScreen()->size();
        if (desktop != QSize(DesktopWidth, DesktopHeight)) {
            DesktopWidth = desktop.width();
            DesktopHeight = desktop.height();
            form.DropBasket->DesktopSizeChanged();
        }
    }
    broadcastTimerEvents(tick);
    form.StatisticsReport->SendNext();
    checkNews(tick);
    if (tick % 1800 == 900)
        TrimWorkingSet();
    if (tick % 600 == 300 && form.DownloadList)
        form.DownloadList->RequeueAfterModules(false);
    // Held ticks count too, so the first tick's number may have gone by while its box waited.
    if (!firstTickDutiesDone) {
        firstTickDutiesDone = true;
        FirstTickDuties();
    }
    form.EventSounds->CountDownPause();
    autoUpdateCategories(tick);
    if (tick % 30 == 10)
        form.AutoActions->CheckStartAllOnConnection();
    if (tick % 10 == 1) {
        form.AutoActions->CheckStartAllAtTime();
        form.TemporaryStop->CheckTemporaryRestartTime();
    }
    if (tick % 200 == 199 && form.DownloadList)
        form.DownloadList->BackupSectionTables();
    // A transfer may still be asked about in an open box.
    if (form.OpenMessageBoxes == 0 && tick % 5 == 4 && form.DownloadList)
        form.DownloadList->FreeIdleTransfers();
    form.LogPanel->FillOlderLogRows(70);
}

void TMainTick::broadcastTimerEvents(qint64 tick)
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
void TMainTick::checkNews(qint64 tick)
{
    if (!form.ProgrammOptions || !form.ProgrammOptions->UseLastNews)
        return;
    if (tick % 1800 != 1799 && !(tick % 60 == 31 && CoreState().TotalSpeed > 0))
        return;
    TProgrammOptions &options = *form.ProgrammOptions;
    const TDateTime now = Clock().Now();
    if (NewsCheckAttempts < 5 && now > options.LastNewsDateTime + options.LastNewsPeriod / 24.0 &&
        form.IsConnectionUp() && form.Settings->ReadSetting(QStringLiteral("atinmb")) == u"1") {
        ++NewsCheckAttempts;
        StartNewsCheck(true);
    } else if (NewsCheckAttempts == 5) {
        options.LastNewsDateTime = now;
        form.OptionsSavePending = true;
        NewsCheckAttempts = 0;
    }
}

void TMainTick::autoUpdateCategories(qint64 tick)
{
    if (tick % 20 == 10) {
        CategoryAutoUpdate(CategoryUpdateByTime);
        if (tick % 60 == 10) {
            if (!form.IsConnectionUp()) {
                form.ConnectionWasDown = true;
            } else if (form.ConnectionWasDown) {
                form.ConnectionWasDown = false;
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

void TMainTick::SetIdleSleepInhibited(bool inhibited)
{
    if (inhibited == idleSleepInhibited)
        return;
    idleSleepInhibited = inhibited;
    SystemFacilities().SetIdleSleepInhibited(inhibited);
}

void TMainTick::FirstTickDuties()
{
    TFirstTickDuties duties(form);
    duties.BeforeMinutePhase();
    MinuteEventPhase = minuteEventPhase(1);
    duties.AfterMinutePhase();
    broadcast("qk_start");
}

// Duties of the tick that later Parts build.

void TMainTick::ImportNextListFile()
{
    form.ImportNextListFile();
}

void TMainTick::StartNewsCheck(bool silent)
{
    form.News->StartNewsCheck(silent);
}

void TMainTick::CategoryAutoUpdate(int reason)
{
    if (form.Categories() && form.DownloadList)
        RunCategoryAutoUpdate(*form.Categories(), *form.DownloadList, reason, Clock().Now());
}
