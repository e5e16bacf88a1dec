#include "downloads/QueuePass.h"

#include <QScopeGuard>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int ResumeQuestionID = 20113;
constexpr int ResumeQuestionSeconds = 50;
// Ticks of the main timer during which automatic resuming still counts as the program's start.
constexpr qint64 AutoStartTicks = 5;
// Size queries never push the number of running downloads beyond this, whatever the options say.
constexpr qint32 SizeQueryActiveCap = 10;
const QString StopAllParameter = QStringLiteral("-stopall");

void refreshRows()
{
    if (IMainWindowServices *window = AppMainWindow())
        window->RefreshDownloadRows();
}

bool waitingOrRunning(const TDownloadFileData &record)
{
    return record.State == StateDownloading || record.State == StateQueued;
}

} // namespace

TQueuePass::TQueuePass(TDownloadFileList &List, bool Startup, qint32 PreferredID)
    : list(List), startup(Startup), preferredID(PreferredID), unansweredLogins(List.UnansweredLogins())
{
}

void TQueuePass::Run()
{
    if (!list.BulkStop) {
        if (startup && !resumeAtStartup())
            return;
        if (!startup && preferredID > 0)
            startPreferred();
        // The gate stays shut while the queues are served: passes asked for meanwhile wait for this one.
        --list.SchedulerGate;
        {
            const auto reopen = qScopeGuard([this] { ++list.SchedulerGate; });
            classify();
            serveQueue(highQueue, {&yieldingLow, &yieldingNormal});
            // Normal downloads never displace normal downloads.
            if (highQueue.isEmpty())
                serveQueue(normalQueue, {&yieldingLow});
            serveLowOrStopYielding();
            if (highQueue.isEmpty() && normalQueue.isEmpty() && lowQueue.isEmpty())
                resumePausedForOthers();
        }
        if (!runSizeQueries() || limitReached)
            return;
        requeueRetryableErrors();
    }
    checkAllDone();
}

// --- Start-up ---

// False when the user chose not to resume: the pass ends there.
bool TQueuePass::resumeAtStartup()
{
    const bool anyWaiting = std::any_of(list.Items.begin(), list.Items.end(), [](const auto &record) {
        return record && waitingOrRunning(*record);
    });
    if (anyWaiting) {
        const QList<qint32> running = queueRunningDirectly();
        if (!askResume()) {
            pauseWaitingDirectly();
            return false;
        }
        restartRunning(running);
    }
    restartSeeding();
    return true;
}

bool TQueuePass::askResume() const
{
    const QStringList &commandLine = AppContext().CommandLine;
    if (!commandLine.isEmpty() && commandLine.first().compare(StopAllParameter, Qt::CaseInsensitive) == 0)
        return false;
    if (list.Options && list.Options->AutoStartAll && CoreState().TickCount < AutoStartTicks)
        return true;
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return true; // nobody to ask: the question's default
    const TMessageBox box = DownloadQuestionBox(*window, ResumeQuestionID, ResumeQuestionSeconds,
                                                QStringLiteral("YES NO"), QStringLiteral("YES"));
    return window->ShowMessageBox(box) == MessageBoxYes;
}

// Directly, without state events: nothing ran yet in this session that would have to hear of it.
void TQueuePass::pauseWaitingDirectly()
{
    for (const auto &record : list.Items) {
        if (record && waitingOrRunning(*record))
            record->State = StatePaused;
    }
    list.ResetCounters();
    list.Modified = true;
    refreshRows();
}

// The downloads that ran when the program ended wait, as their rows say, until the user decides; their
// ids, and the preferred one's, in list order.
QList<qint32> TQueuePass::queueRunningDirectly()
{
    QList<qint32> ids;
    bool anyQueued = false;
    for (const auto &record : list.Items) {
        if (!record || (record->State != StateDownloading && record->ID != preferredID))
            continue;
        ids.append(record->ID);
        if (record->State == StateDownloading) {
            record->State = StateQueued;
            anyQueued = true;
        }
    }
    if (anyQueued) {
        list.ResetCounters();
        refreshRows();
    }
    return ids;
}

void TQueuePass::restartRunning(const QList<qint32> &ids)
{
    bool anyPaused = false;
    for (const qint32 id : ids) {
        TDownloadFileData *record = list.FindByID(id);
        if (!record)
            continue;
        if (active() < limitOf(*record)) {
            start(*record);
        } else {
            record->State = StatePaused;
            list.ResetCounters();
            anyPaused = true;
        }
    }
    if (anyPaused) {
        list.Modified = true;
        refreshRows();
    }
}

void TQueuePass::restartSeeding()
{
    const TCoreState &core = CoreState();
    if (!core.ExternalDownloaderAvailable)
        return;
    QList<qint32> ids;
    for (const auto &record : list.Items) {
        if (record && record->State == StateDownloaded && !record->extdid.isEmpty() && record->extdstate == 3)
            ids.append(record->ID);
    }
    for (const qint32 id : ids) {
        TDownloadFileData *record = list.FindByID(id);
        if (!record)
            continue;
        if (core.ExternalDownloaderProgramMissing)
            record->extdstate = 2;
        else if (IIntegrationServices *plugins = AppContext().Integration)
            plugins->StartSeeding(*record);
    }
    if (!ids.isEmpty())
        refreshRows();
}

// --- Serving the queues ---

void TQueuePass::startPreferred()
{
    TDownloadFileData *record = list.FindByID(preferredID);
    if (record && record->State == StateQueued && !awaitsLoginAnswer(*record))
        start(*record);
}

void TQueuePass::classify()
{
    for (const auto &item : list.Items) {
        if (!item)
            continue;
        TDownloadFileData &record = *item;
        const bool inTrash = list.isInTrash(record);
        if (record.State == StateQueued && record.PausedForOthers) {
            pausedForOthers.append(record.ID);
        } else if (record.State == StateQueued && !inTrash) {
            if (record.Priority == PriorityHigh)
                highQueue.append(record.ID);
            else if (record.Priority == PriorityLow)
                lowQueue.append(record.ID);
            else
                normalQueue.append(record.ID);
        } else if (record.State == StateDownloading && !inTrash && record.SizeQuery.Active == 0) {
            if (record.Priority == PriorityHigh)
                highRunning = true;
            else if (record.ResumeMode == ResumeSupported && record.Priority == PriorityLow)
                yieldingLow.prepend(record.ID);
            else if (record.ResumeMode == ResumeSupported && record.Priority == PriorityNormal)
                yieldingNormal.prepend(record.ID);
        }
    }
}

// Starts the queue's downloads in order while the limit allows; at the limit its head takes the place of a
// running download from the first of yieldingLists that has one, and without one the queue waits.
void TQueuePass::serveQueue(QList<qint32> &queue, std::initializer_list<QList<qint32> *> yieldingLists)
{
    while (!queue.isEmpty()) {
        TDownloadFileData *head = waiting(queue.first());
        if (head && active() >= limitOf(*head)) {
            const bool displaced =
                std::any_of(yieldingLists.begin(), yieldingLists.end(),
                            [&](QList<qint32> *yielding) { return displaceFor(queue, *yielding); });
            if (!displaced) {
                limitReached = true;
                return;
            }
            continue;
        }
        queue.removeFirst();
        if (head && !blocked(*head))
            start(*head);
    }
}

// A running high-priority download sends every resumable low one back to the queue, below the limit too;
// low downloads start only when nothing of higher priority runs or waits.
void TQueuePass::serveLowOrStopYielding()
{
    if (highRunning) {
        while (TDownloadFileData *record = takeYielding(yieldingLow))
            record->Stop(true);
    } else if (highQueue.isEmpty() && normalQueue.isEmpty()) {
        serveQueue(lowQueue, {});
    }
}

void TQueuePass::resumePausedForOthers()
{
    for (const qint32 id : std::as_const(pausedForOthers)) {
        TDownloadFileData *record = list.FindByID(id);
        if (!record || record->State != StateQueued)
            continue;
        record->PausedForOthers = false;
        if (active() < limitOf(*record) && !blocked(*record))
            start(*record);
    }
}

// The queue's head takes the place of the first running download of yielding; false when none runs.
// A head that cannot start after all leaves the queue, so that no second download stops for it.
bool TQueuePass::displaceFor(QList<qint32> &queue, QList<qint32> &yielding)
{
    TDownloadFileData *yielder = takeYielding(yielding);
    if (!yielder)
        return false;
    yielder->Stop(true);
    TDownloadFileData *head = waiting(queue.takeFirst());
    if (head && !blocked(*head))
        start(*head);
    return true;
}

// --- After the queues ---

// False when the pass ends here: enough downloads run for a size query to wait.
bool TQueuePass::runSizeQueries()
{
    list.QueuePassWanted = false;
    QList<qint32> ids;
    for (const auto &record : list.Items) {
        if (record && !list.isInTrash(*record) && record->SizeQuery.Active != 0 &&
            (record->State == StatePaused || record->State == StateQueued))
            ids.append(record->ID);
    }
    for (const qint32 id : std::as_const(ids)) {
        TDownloadFileData *record = list.FindByID(id);
        if (!record || record->SizeQuery.Active == 0 ||
            (record->State != StatePaused && record->State != StateQueued))
            continue;
        // Without leave to bypass the limit, a waiting download below it is started by the queue instead.
        if (record->SizeQuery.MayBypassLimit == 0 && active() < limitOf(*record))
            continue;
        if (active() >= SizeQueryActiveCap) {
            list.QueuePassWanted = true;
            return false;
        }
        if (list.SiteLimitReached(*record) || awaitsLoginAnswer(*record) ||
            record->CheckNameConflict(true, false))
            continue;
        record->SizeQuery.StateToRestore = record->State;
        record->DoStart();
        started = true;
        holdIfAsked(*record);
    }
    return true;
}

void TQueuePass::requeueRetryableErrors()
{
    if (startup || started || !list.Options || !list.Options->UseErrorIgnoring)
        return;
    QList<qint32> ids;
    for (const auto &record : list.Items) {
        if (record && !list.isInTrash(*record) && record->State == StateError && record->ErrorRetryable)
            ids.append(record->ID);
    }
    for (const qint32 id : std::as_const(ids)) {
        TDownloadFileData *record = list.FindByID(id);
        if (!record || record->State != StateError)
            continue;
        if (record->Transfer)
            record->Transfer->SetState(StateQueued);
        else
            record->SetState(StateQueued, SubStateConnecting, 0);
    }
    if (!ids.isEmpty())
        list.Schedule(false, NoPreferredID);
}

void TQueuePass::checkAllDone()
{
    if (!list.AnyDownloading || list.GetBusyCount(false) != 0)
        return;
    list.AnyDownloading = false;
    if (IMainWindowServices *window = AppMainWindow())
        window->CheckAllDone();
}

// --- Helpers ---

qint32 TQueuePass::active() const
{
    return list.GetActiveCount();
}

qint32 TQueuePass::limitOf(const TDownloadFileData &record)
{
    return record.Options ? record.Options->MaxNumberSimultaneouslyDownloads : 0;
}

// Whether a download that the limit would let start must still wait: its site's rule allows no further
// download, its server refused the login it would send and the user has not answered yet, or its name
// conflicts with another's (the check asks the user about that).
bool TQueuePass::blocked(TDownloadFileData &record) const
{
    return list.SiteLimitReached(record) || awaitsLoginAnswer(record) ||
           record.CheckNameConflict(true, false);
}

bool TQueuePass::awaitsLoginAnswer(const TDownloadFileData &record) const
{
    return !unansweredLogins.isEmpty() && unansweredLogins.contains(record.LoginToSend());
}

void TQueuePass::start(TDownloadFileData &record)
{
    record.SizeQuery.Active = 0;
    if (record.Priority == PriorityHigh)
        highRunning = true;
    record.DoStart();
    started = true;
    holdIfAsked(record);
}

// The download asked about its login instead of sending it: those after it that would send it wait too.
void TQueuePass::holdIfAsked(const TDownloadFileData &record)
{
    if (record.LoginAwaited && record.RefusedLogin)
        unansweredLogins.append(*record.RefusedLogin);
}

// The waiting download with id, or nullptr when it went or no longer waits.
TDownloadFileData *TQueuePass::waiting(qint32 id) const
{
    TDownloadFileData *record = list.FindByID(id);
    return record && record->State == StateQueued && !list.isInTrash(*record) ? record : nullptr;
}

TDownloadFileData *TQueuePass::takeYielding(QList<qint32> &yielding) const
{
    while (!yielding.isEmpty()) {
        TDownloadFileData *record = list.FindByID(yielding.takeFirst());
        if (record && record->State == StateDownloading)
            return record;
    }
    return nullptr;
}
