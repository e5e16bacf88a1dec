/*
 * Runs the download list's periodic upkeep and its bulk requests: stall checks, requeues, log
 * trimming, progress windows, the limit on running downloads, and lists of ids by state. Code that
 * reads Active calls GetActiveCount first. Where a step may change the list, ids are collected
 * beforehand and looked up again with FindByID or recordsOf, so a record that has gone is skipped.
 * The limit is enforced in two rounds: EnforceMaxDownloads stops what it may without asking, and
 * puts a question to the user only if that was not enough.
 */
#include "downloads/DownloadFileList.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "services/DialogServices.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadFilesLock.h"

// The list's duties on the main timer, which decides when each runs.

void TDownloadFileList::ProcessExternalNotifications(qint64 Tick)
{
    if (IIntegrationServices *plugins = AppContext().Integration)
        plugins->ProcessExternalNotifications(*this, Tick);
}

void TDownloadFileList::QueueExternalNotification(const QString &Text)
{
    // Held until return, so the append cannot interleave with other code that takes the same lock.
    QMutexLocker lock(&DownloadFilesLock());
    ExternalNotifications.append(Text);
}

void TDownloadFileList::CheckStalledDownloads()
{
    if (!Options)
        return;
    GetActiveCount();
    // By id: a timeout handled on the way may change states and rebuild the active list.
    QList<qint32> ids;
    for (const TDownloadFileData *record : std::as_const(Active))
        ids << record->ID;
    // Both tests are repeated for each id because handling an earlier one may have removed this
    // record or ended its download.
    for (const qint32 id : std::as_const(ids)) {
        TDownloadFileData *record = FindByID(id);
        if (record && record->State == StateDownloading)
            checkStall(*record);
    }
}

// StallCheckCount counts the checks since the size last changed, and YtdlCountdown starts to fall
// at the sixth. With AntiFreezeTimerInterval at 10, checks 1 to 5 pass, check 6 lowers the
// countdown to 9, and check 15 brings it to 0 and acts. After that the countdown stays at 0, so
// the timeout is not repeated until the size changes and rearms it.
void TDownloadFileList::checkStall(TDownloadFileData &record)
{
    ++record.StallCheckCount;
    if (record.YtdlCountdown > 0 && record.DownloadedSize == record.StallCheckSize && record.StallCheckCount > 5) {
        if (--record.YtdlCountdown > 0)
            return;
        // One of the four marks is enough to treat the stall as the video tool's. The external
        // slot is yielded only when none is set and extdid is filled.
        const bool byVideoTool =
            record.dbyytdl != 0 || record.YtdlPending || record.uytdl != 0 || record.YtdlThread != 0;
        if (byVideoTool)
            HandleYtdlResult(record.ID, QStringLiteral("timeout_by_qk"));
        else if (!record.extdid.isEmpty())
            record.YieldExternalSlot();
    } else if (record.DownloadedSize != record.StallCheckSize) {
        // A change in either direction counts as progress, since the sizes are compared for
        // inequality. All three fields are reset together, or the next check would measure against
        // an old size.
        record.StallCheckCount = 0;
        record.StallCheckSize = record.DownloadedSize;
        record.YtdlCountdown = Options->AntiFreezeTimerInterval;
    }
}

void TDownloadFileList::RequeueAfterModules(bool Requeue)
{
    // By id: a queue pass that a requeue starts may change the list.
    QList<qint32> waiting;
    for (const auto &record : Items)
        if (record->RetryPending > 0)
            waiting << record->ID;
    for (const qint32 id : waiting) {
        TDownloadFileData *record = FindByID(id);
        if (!record)
            continue;
        // Cleared before Queue, so a pass started from there no longer finds this record waiting.
        // With Requeue false, clearing the mark is all that happens.
        record->RetryPending = 0;
        if (Requeue)
            record->Queue(false);
    }
}

// Works in two passes that share IdleLogCounter and IdleLogBudget with ReleaseIdleLog. The first
// runs with a budget of 0 to obtain the count, and the second runs only when that count exceeds
// the number to keep.
void TDownloadFileList::TrimLogs(const TLogList *ShownLog)
{
    IdleLogCounter = 0;
    IdleLogBudget = 0;
    for (const auto &record : Items)
        record->ReleaseIdleLog(ShownLog);
    const IMainWindowServices *window = AppContext().MainWindow;
    const qint32 kept = window && window->IsLogTabControlEnabled() ? 50 : 5;
    if (IdleLogCounter <= kept)
        return;
    // With 62 counted and 50 kept the budget is 12; with 5 kept it would be 57. The second pass
    // goes from the front of Items and ends once the budget is used up.
    IdleLogBudget = IdleLogCounter - kept;
    IdleLogCounter = 0;
    for (const auto &record : Items) {
        if (IdleLogBudget <= 0)
            break;
        record->ReleaseIdleLog(ShownLog);
    }
}

void TDownloadFileList::TickProgressWindows()
{
    for (const auto &record : Items) {
        if (record->IsProgressWindowVisible())
            record->ProgressForm->RotateBanner();
    }
}

void TDownloadFileList::SetProgressWindowsState(qint32 Mode)
{
    for (const auto &record : Items) {
        if (!record->IsProgressWindowVisible())
            continue;
        // Modes other than 0 and 1 change nothing.
        if (Mode == 0)
            record->ProgressForm->PaintSections(true);
        else if (Mode == 1)
            record->ProgressForm->SyncTaskbarProgress();
    }
}

void TDownloadFileList::BackupSectionTables()
{
    GetActiveCount();
    // Walks Active itself and not a copy of ids, so nothing called in this loop may rebuild that
    // list.
    for (TDownloadFileData *record : std::as_const(Active)) {
        if (record->State == StateDownloading && record->Transfer)
            record->Transfer->SaveSectionTableBackup();
    }
}

void TDownloadFileList::FreeIdleTransfers()
{
    // The index and the size are read afresh on each turn, so the loop holds no iterator that a
    // change to Items could invalidate. The hidden window is freed only after FreeTransferIfIdle
    // returned true.
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->FreeTransferIfIdle())
            Items[i]->FreeHiddenProgressWindow();
    }
    IDialogServices *dialogs = AppContext().Dialogs;
    if (TDownloadFileData *updateCheck = dialogs ? dialogs->FastUpdateDownload() : nullptr)
        updateCheck->FreeTransferIfIdle();
}

bool TDownloadFileList::ApplyCategoryFolder(qint32 CategoryID, bool CheckOnly)
{
    bool applied = false;
    for (const auto &record : Items) {
        if (record->NodeID != CategoryID || record->State == StateDownloaded)
            continue;
        // Answers at the first unfinished download of the category, before the node is looked up
        // and without changing a record.
        if (CheckOnly)
            return true;
        if (const TMyNode *node = FindCategoryNode(CategoryID)) {
            // Only the stored folder changes here; no file is moved.
            record->SaveDir = NormalizeDir(node->SaveTo);
            applied = true;
        }
    }
    // The new folders must survive a restart even when nothing else changes the list.
    if (applied)
        MarkModified();
    return applied;
}

void TDownloadFileList::EnforceMaxDownloads()
{
    if (!Options)
        return;
    // With the option off, non-resumable downloads are stopped like the others and no question
    // follows. With it on, the first round spares them, and the question comes only if the limit
    // is still exceeded.
    const bool allowNonResumable = !Options->IAskWhenStopUnsupportedResumeFiles;
    if (stopOverLimit(allowNonResumable) >= 0 || allowNonResumable)
        return;
    QList<qint32> asked;
    for (const auto &record : Items)
        if (record->State == StateDownloading && record->ResumeMode == ResumeNotSupported)
            asked.append(record->ID);
    if (askStopNonResumable(asked))
        stopOverLimit(true);
}

// Stops from the newest end: the low-priority downloads, then all but the high ones, then the high ones.
// The limit minus the downloads still running: below 0 while the limit is exceeded.
qint32 TDownloadFileList::stopOverLimit(bool allowNonResumable)
{
    // With a limit of 3 and 5 running this is -2, so two stops bring it to 0 and end the passes.
    // It is counted up by hand after each stop, without asking GetActiveCount again.
    qint32 excess = Options->MaxNumberSimultaneouslyDownloads - GetActiveCount();
    using TPriorityTest = bool (*)(quint8);
    const TPriorityTest passes[] = {
        [](quint8 priority) { return priority == PriorityLow; },
        [](quint8 priority) { return priority != PriorityHigh; },
        [](quint8 priority) { return priority == PriorityHigh; },
    };
    for (const TPriorityTest inPass : passes) {
        // Going down from the last index stops the later entries of Items first. A record stopped
        // in an earlier pass fails the state test in the next one, so overlapping priority tests
        // do not count it twice.
        for (qsizetype i = qsizetype(Items.size()) - 1; i >= 0 && excess < 0; --i) {
            TDownloadFileData &record = *Items[size_t(i)];
            if (record.State != StateDownloading || record.PlacementAsked() || !inPass(record.Priority) ||
                (record.ResumeMode == ResumeNotSupported && !allowNonResumable))
                continue;
            record.Stop(true);
            ++excess;
        }
    }
    return excess;
}

// The downloads asked about wait for the answer without asking their servers anything new: stopped now they
// would lose what No keeps, and left to run they would go on fetching what Yes drops.
bool TDownloadFileList::askStopNonResumable(const QList<qint32> &asked)
{
    IMainWindowServices *window = AppContext().MainWindow;
    // Without a window nobody can be asked, which counts as No: the downloads keep running.
    if (!window)
        return false;
    TMessageBox box;
    box.Icon = MessageBoxQuestion;
    box.Caption = window->LanguageText(TLanguageSection::GeneralMessages, 13054);
    box.Text = window->LanguageText(TLanguageSection::UserMessages, 14170);
    box.CountdownSeconds = 30;
    box.Buttons = QStringLiteral("YES NO");
    box.DefaultButton = QStringLiteral("YES");
    const QString dontAsk = window->LanguageText(TLanguageSection::UserMessages, 14082);
    holdRequests(asked, true);
    const int answer = window->ShowMessageBoxDontAsk(box, dontAsk, Options->IAskWhenStopUnsupportedResumeFiles, true);
    // Released whatever the answer, and before EnforceMaxDownloads stops anything. The records are
    // looked up again by id, as some may have gone while the box was open.
    holdRequests(asked, false);
    return answer == MessageBoxYes;
}

void TDownloadFileList::holdRequests(const QList<qint32> &ids, bool hold)
{
    for (TDownloadFileData *record : recordsOf(ids))
        if (record->Transfer)
            record->Transfer->HoldRequests(hold);
}

void TDownloadFileList::ApplySiteRules(const TSitePasswordList &Rules)
{
    GetActiveCount();
    for (TDownloadFileData *record : std::as_const(Active)) {
        if (record->State != StateDownloading || !record->Transfer)
            continue;
        // A download whose address matches no rule keeps its current SiteMaxSections.
        if (const TSitePassword *rule = Rules.FindForURL(record->URL)) {
            record->Transfer->SettingsChanged();
            record->SiteMaxSections = rule->MaxSections;
        }
    }
}

namespace {

// Ids follow the order of Items, each with a space after it: 12 and 15 give "12 15 ", and no match
// gives an empty string.
template <typename Predicate>
QString idListOf(const std::vector<std::unique_ptr<TDownloadFileData>> &items, Predicate matches)
{
    QString ids;
    for (const auto &record : items) {
        if (matches(*record))
            ids += QString::number(record->ID) + u' ';
    }
    return ids;
}

} // namespace

void TDownloadFileList::GetDownloadingIDs(QString &IDs) const
{
    IDs = idListOf(Items, [](const TDownloadFileData &record) { return record.State == StateDownloading; });
}

void TDownloadFileList::GetQueuedIDs(QString &IDs) const
{
    IDs = idListOf(Items, [](const TDownloadFileData &record) { return record.State == StateQueued; });
}

void TDownloadFileList::GetIDsByState(const QString &State, QString &IDs) const
{
    bool ok = false;
    const qint32 state = State.toInt(&ok);
    // Text that is not a number, or a negative one, selects every state, so "-1" and "all" act
    // alike, while "0" selects state 0 alone. Downloads in the trash are left out either way,
    // unlike in the two lists above.
    const bool anyState = !ok || state < 0;
    IDs = idListOf(Items, [&](const TDownloadFileData &record) {
        return !isInTrash(record) && (anyState || record.State == state);
    });
}

bool TDownloadFileList::IsMergeRunning() const
{
    return std::any_of(Items.begin(), Items.end(), [](const auto &record) { return record->MergeRunning; });
}

bool TDownloadFileList::AnyCompletionUnfinished() const
{
    // Completion can be pending in the record or in its transfer, so both are asked; a record
    // without a transfer is judged by its own two tests.
    return std::any_of(Items.begin(), Items.end(), [](const auto &record) {
        return record->CompletionRunning() || record->ConversionAwaited() ||
               (record->Transfer && record->Transfer->IsCompletionPending());
    });
}

void TDownloadFileList::MarkAsReadByIDs(const QString &IDs)
{
    for (TDownloadFileData *record : recordsOf(ReadDownloadIDs(IDs).IDs)) {
        // Ids of downloads in another state are passed over without an error.
        if (record->State == StateDownloaded)
            record->MarkAsRead(-1);
    }
}

void TDownloadFileList::MarkAsUnreadByIDs(const QString &IDs)
{
    for (TDownloadFileData *record : recordsOf(ReadDownloadIDs(IDs).IDs)) {
        if (record->State == StateDownloaded)
            record->MarkAsUnread();
    }
}
