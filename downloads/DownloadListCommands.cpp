/*
 * Carries out commands on one or many downloads: starting, stopping, restoring, fetching again,
 * changing flags and editing shared properties, and it fills snapshots for other parts of the
 * program. Commands that name downloads take a string of ids separated by blanks; ReadDownloadIDs
 * parses it, and FindByID or recordsOf turns the ids into records, dropping those that have none.
 * Several commands change all their records first and then call Schedule once. BulkStop,
 * SchedulerGate and QueuePassWanted are shared with the queue handling: they hold passes back
 * while a command is under way or ask for one afterwards.
 */
#include "downloads/DownloadFileList.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadInfoArrays.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"

// The commands the windows, the plug-ins and the dial-up handling give to the list for one or many
// downloads at once.

namespace {

// A download in StatePausing does not count, so the stop commands pass over one that is already on
// its way to a halt.
bool runningOrWaiting(const TDownloadFileData &record)
{
    return record.State == StateDownloading || record.State == StateQueued;
}

// Seeding is no state of its own: the record stays StateDownloaded, and extdstate tells whether it
// is being seeded. A record with an empty extdid never qualifies.
bool seedingExternal(const TDownloadFileData &record)
{
    return record.State == StateDownloaded && !record.extdid.isEmpty() &&
           record.extdstate == ExternalStateSeeding;
}

// Waiting again: through the transfer when there is one, so that it keeps its own state in step.
void requeue(TDownloadFileData &record)
{
    if (record.Transfer)
        record.Transfer->SetState(StateQueued);
    else
        record.SetState(StateQueued, SubStateConnecting, 0);
}

// The day number of today, as the records keep it.
qint32 todayNumber()
{
    // The whole part is the day and the fraction the time within it, so 45000.75 gives 45000 and
    // the number changes only with the day.
    return qint32(std::floor(Clock().Now()));
}

} // namespace

// Keeps the order and any repeated ids. Reading ends at the first token that is no number: "12 x
// 15" gives just 12, with Complete set to false. Empty parts are skipped, so the blank that
// StopAll writes after each id reads back without trouble.
TDownloadIDList ReadDownloadIDs(const QString &IDs)
{
    TDownloadIDList list;
    for (const QString &token : IDs.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        // A number too large for 32 bits fails here too and ends the reading like a word would.
        const qint32 id = token.trimmed().toInt(&ok);
        if (!ok) {
            list.Complete = false;
            break;
        }
        list.IDs << id;
    }
    return list;
}

// The result can be shorter than ids, but it keeps their order and repeats. The records still
// belong to Items, so the pointers must not be kept across anything that may remove downloads.
QList<TDownloadFileData *> TDownloadFileList::recordsOf(const QList<qint32> &ids)
{
    QList<TDownloadFileData *> records;
    for (const qint32 id : ids) {
        if (TDownloadFileData *record = FindByID(id))
            records << record;
    }
    return records;
}

// --- Starting and stopping ---

void TDownloadFileList::StartByIDs(const QString &IDs, bool StartNow, bool SizeOnly)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    bool pausingRequeued = false;
    for (TDownloadFileData *record : recordsOf(ids)) {
        const quint8 state = record->State;
        // A queued download is startable only for a size query. Without SizeOnly it goes on to the
        // StartNow branch at the end of the chain.
        const bool startable =
            !isInTrash(*record) && (state == StatePaused || state == StateError || state == StatePausing ||
                                    (state == StateQueued && SizeOnly));
        if (startable && SizeOnly) {
            // Only the query flags are set; the record's State stays as it was.
            record->SizeQuery.Active = 1;
            record->SizeQuery.MayBypassLimit = 1;
        } else if (startable) {
            pausingRequeued = pausingRequeued || (state == StatePausing && record->Transfer);
            requeue(*record);
        } else if (state == StateDownloaded && !record->extdid.isEmpty() &&
                   record->extdstate != ExternalStateSeeding) {
            // Without integration services the finished download is left as it is.
            if (IIntegrationServices *plugins = AppIntegration())
                plugins->StartSeeding(*record);
        } else if (StartNow && state == StateQueued && !record->CheckNameConflict(true, false)) {
            // Reached only when the name check reports no conflict; a queued download that has one
            // is not started here.
            record->StartNow();
        }
    }
    Schedule(false, NoPreferredID);
    // The pausing download enters the queue only once its sections have closed: a pass must follow then.
    if (pausingRequeued)
        QueuePassWanted = true;
}

void TDownloadFileList::StopByIDs(const QString &IDs)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    // Only the last stop's state change may run the queue pass; the earlier ones would start downloads
    // that the next stops must stop again.
    BulkStop = true;
    // Goes by index because the last id needs different treatment, and looks each record up only
    // when its turn comes, so one that went away during an earlier stop is skipped.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        TDownloadFileData *record = FindByID(ids[i]);
        if (!record)
            continue;
        if (runningOrWaiting(*record)) {
            // With "3 7 9" the flag is up while 3 and 7 stop and down for 9, whose state change
            // may then run the pass.
            if (i == ids.size() - 1)
                BulkStop = false;
            record->Stop(false);
        } else if (seedingExternal(*record)) {
            if (IIntegrationServices *plugins = AppIntegration())
                plugins->StopSeeding(*record);
        }
    }
    // Needed when the last id has no record or is neither running nor waiting: the loop has not
    // lowered the flag then.
    BulkStop = false;
}

// Appends the id of each stopped download to IDs, followed by a blank. The first round stops what
// it may and collects running downloads that cannot resume; if the question about those is
// answered with yes, a second round with Force stops them. Seeding is stopped only if IDs is still
// empty at the end, so text already in it on entry prevents that step.
void TDownloadFileList::StopAll(bool MarkForResume, bool ScheduledOnly, bool Force, QString &IDs)
{
    const auto passesFilter = [&](const TDownloadFileData &record) {
        return !ScheduledOnly || record.Sheduled;
    };
    // Ends the size queries of paused and failed records as well, which the loop below passes
    // over.
    for (const auto &record : Items) {
        if (record->SizeQuery.Active != 0 && passesFilter(*record))
            record->SizeQuery.Active = 0;
    }
    QList<qint32> unresumable;
    // Walks a copy of the ids and looks each one up again, so that a change to Items during Stop
    // cannot upset the loop.
    for (const qint32 id : idsInListOrder()) {
        TDownloadFileData *record = FindByID(id);
        if (!record || !runningOrWaiting(*record) || !passesFilter(*record))
            continue;
        // Only a running download is held back for the question; a queued one that cannot resume
        // is stopped right away.
        if (!Force && record->State == StateDownloading && record->ResumeMode == ResumeNotSupported) {
            unresumable.append(id);
            continue;
        }
        BulkStop = true;
        if (isInTrash(*record))
            continue;
        // The mark is kept by the transfer, so a queued download without one goes unmarked.
        // ResumeMarked later reaches the marked ones through the same pointer.
        if (MarkForResume && record->Transfer)
            record->Transfer->AwaitDialUp();
        record->SizeQuery.Active = 0;
        record->Stop(false);
        IDs += QString::number(record->ID) + u' ';
    }
    if (!unresumable.isEmpty() && askStopNonResumable(unresumable)) {
        QString more;
        // Force skips the collecting step, so this call finds nothing to ask about and goes no
        // deeper. It scans the list afresh, and a download that finished while the question was
        // open is no longer stopped.
        StopAll(MarkForResume, ScheduledOnly, true, more);
        IDs += more;
    }
    if (IDs.isEmpty())
        stopAllSeeding(IDs);
    // The bulk-stop flag stays set: the main window clears it once nothing downloads any more.
}

void TDownloadFileList::stopAllSeeding(QString &IDs)
{
    IIntegrationServices *plugins = AppIntegration();
    if (!plugins)
        return;
    GetActiveCount(); // brings External up to date
    // Loops over a copy, because External may change while StopSeeding runs.
    for (TDownloadFileData *record : QList<TDownloadFileData *>(External)) {
        if (record->extdstate != ExternalStateSeeding)
            continue;
        plugins->StopSeeding(*record);
        IDs += QString::number(record->ID) + u' ';
    }
}

// Cancels the dial-up waits before stopping and sets no new marks. Force is off, so downloads that
// cannot resume are still asked about; the collected ids are dropped.
void TDownloadFileList::StopAllUnmarked()
{
    for (const auto &record : Items) {
        if (record->Transfer)
            record->Transfer->CancelDialUpWait();
    }
    QString ids;
    StopAll(false, false, false, ids);
}

// The list does not note which downloads were marked: the call goes to every transfer, and each
// decides for itself.
void TDownloadFileList::ResumeMarked()
{
    for (const auto &record : Items) {
        if (record->Transfer)
            record->Transfer->ResumeAfterDialUp();
    }
}

// --- The trash and downloading again ---

void TDownloadFileList::RestoreFromTrash(const QString &IDs)
{
    for (TDownloadFileData *record : recordsOf(ReadDownloadIDs(IDs).IDs)) {
        if (!isInTrash(*record))
            continue;
        // The category the download had before the trash is not brought back.
        record->NodeID = TReservedNodeID::DefaultCategory;
        // Another download fetched that file since: the file is that download's, and this one comes back
        // to be fetched again beside it, never as done without a file.
        if (!record->FileName.isEmpty() && PathNamedByOther(record->FileName, record))
            record->SetFileName(QString());
        // Covers a name cleared just above and one that was empty before. An unfinished download
        // keeps its state and gets no reset.
        if (record->State == StateDownloaded && record->FileName.isEmpty())
            readyToFetchAgain(*record);
    }
    MarkModified();
    if (IMainWindowServices *window = AppMainWindow())
        window->RefreshDownloadRows();
}

// Takes finished downloads only. A plain redownload forgets the old result, while UpdateMode keeps
// the size and the old name and passes over external downloads.
void TDownloadFileList::RedownloadByIDs(const QString &IDs, bool UpdateMode)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    // One pass for the whole command: each queued record would ask for its own.
    --SchedulerGate;
    for (TDownloadFileData *record : recordsOf(ids)) {
        // A completion that still waits to move the finished file would take the new run's data.
        if (record->State != StateDownloaded || record->CompletionRunning() ||
            (UpdateMode && !record->extdid.isEmpty()))
            continue;
        // The finished run's transfer must go before the fields are changed and the record is
        // queued again.
        record->ReleaseTransfer();
        // Nobody was asked about this file this time: its completion asks if it is still there.
        record->AgreedReplacement.clear();
        if (UpdateMode) {
            // The old name moves to PendingFileName, so it is still known while FileName is empty
            // for the new run.
            record->PendingFileName = record->FileName;
            record->SetFileName(QString());
        } else {
            resetForFreshDownload(*record);
        }
        record->Queue(false);
    }
    // Raised before Schedule, so that this one pass is not held back like the others. The gate is
    // a counter: each lowering needs its raising, so the loop must not return early.
    ++SchedulerGate;
    Schedule(false, NoPreferredID);
}

// The reset comes first because it clears the old name and, for an external download, the save
// name, before a free target name is taken. It leaves DownloadedSize alone, hence the extra line.
// The record ends up paused and waits for a start command.
void TDownloadFileList::readyToFetchAgain(TDownloadFileData &record)
{
    resetForFreshDownload(record);
    record.DownloadedSize = 0;
    record.TakeFreeTargetName();
    record.SetState(StatePaused, SubStateReceiving, 0);
}

void TDownloadFileList::resetForFreshDownload(TDownloadFileData &record)
{
    const bool external = !record.extdid.isEmpty();
    record.Size = 0;
    record.DownloadTime = 0;
    // Only an external download with a "file" address keeps its name. A missing ParsedURL counts
    // as any other address, so the name is cleared.
    if (!(external && record.ParsedURL && record.ParsedURL->Protocol == u"file"))
        record.SetFileName(QString());
    record.vturl.clear();
    record.vtinfo.clear();
    if (external) {
        // Must run while the record still has its extdid. Once that is cleared, the record counts
        // as an ordinary download, also for the tests in this file.
        if (IIntegrationServices *plugins = AppIntegration())
            plugins->RestoreServiceFiles(record);
        record.extdid.clear();
        record.SetSaveAs(QString());
    }
    record.CheckExistingFile = false;
}

void TDownloadFileList::QueueCategoryUpdate(qint32 CategoryID, bool IncludeIdle, bool IncludeCompleted,
                                            bool OnlyWhenDue)
{
    const qint32 today = todayNumber();
    for (const qint32 id : idsInListOrder()) {
        TDownloadFileData *record = FindByID(id);
        if (!record || record->NodeID != CategoryID)
            continue;
        const bool idle = record->State == StatePaused || record->State == StateError;
        // With OnlyWhenDue, a record last checked on day 45000 is passed over for the rest of that
        // day and taken from 45001 on.
        const bool taken =
            ((IncludeIdle && idle) || (IncludeCompleted && record->State == StateDownloaded)) &&
            (!OnlyWhenDue || record->LastCheckOnUpdateDate < today);
        // With IncludeCompleted, external downloads are left out whatever their state, idle ones
        // too. The name check stands last, so it is asked only about records that passed all other
        // tests.
        if (!taken || record->CompletionRunning() || (IncludeCompleted && !record->extdid.isEmpty()) ||
            record->CheckNameConflict(true, false))
            continue;
        // A finished record hands its name to PendingFileName as in an update by RedownloadByIDs;
        // an idle one keeps its FileName.
        if (record->State == StateDownloaded) {
            record->PendingFileName = record->FileName;
            record->SetFileName(QString());
        }
        requeue(*record);
        record->CategoryUpdateStart = true;
    }
    Schedule(false, NoPreferredID);
}

// --- Flags ---

void TDownloadFileList::ToggleScheduled(qint32 ID)
{
    TDownloadFileData *record = FindByID(ID);
    // A finished download keeps its flag as it is. No queue pass is run here: ToggleScheduleByIDs
    // runs one after its last id.
    if (!record || record->State == StateDownloaded)
        return;
    record->Sheduled = record->Sheduled ? 0 : 1;
    MarkModified();
    if (IMainWindowServices *window = AppMainWindow())
        window->UpdateDownloadRow(record->RowIndex, false);
}

void TDownloadFileList::ToggleScheduleByIDs(const QString &IDs)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    // An id given twice is toggled twice and ends as it began.
    for (const qint32 id : ids)
        ToggleScheduled(id);
    Schedule(false, NoPreferredID);
}

// Also clears the flag of finished downloads, which ToggleScheduled leaves alone. No row update or
// queue pass follows, so a caller that needs them asks for them itself.
void TDownloadFileList::UnscheduleAll()
{
    for (const auto &record : Items)
        record->Sheduled = 0;
}

void TDownloadFileList::SetPriorityByIDs(const QString &IDs, quint8 Priority)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    for (TDownloadFileData *record : recordsOf(ids))
        record->Priority = Priority;
    // Runs after the last record has its new priority, so the pass sees the final values.
    Schedule(false, NoPreferredID);
}

// --- Saving and sockets ---

bool TDownloadFileList::SaveIfModified()
{
    if (!Modified)
        return true;
    // After a failed save Modified stays set, and the next call tries again.
    if (!SaveToFile())
        return false;
    Modified = false;
    // Set only after a real save; the early return for an unmodified list leaves it as it was.
    ReserveAllowed = true;
    return true;
}

void TDownloadFileList::FreeRetiredSockets()
{
    for (const auto &record : Items) {
        if (record->Transfer)
            record->Transfer->FreeClosedSockets(false);
    }
}

// A snapshot for loops whose body may change Items. The order is that of Items, whichever end is
// the newest.
QList<qint32> TDownloadFileList::idsInListOrder() const
{
    QList<qint32> ids;
    ids.reserve(qsizetype(Items.size()));
    for (const auto &record : Items)
        ids << record->ID;
    return ids;
}

// --- Group properties ---

namespace {

// Mixed markers of the values no valid download holds.
constexpr qint32 MixedProxyID = -10;
constexpr quint8 MixedFTPSSLType = 0;
constexpr qint32 MixedStodt = -1;
constexpr qint32 ReportedStodt = 1; // already reported: no choice left to show

// What the downloads of a group share; a value they differ in holds its mixed marker.
struct TGroupValues
{
    qint32 NodeID = 0;
    qint32 UseLogin = 0;
    qint32 MaxSections = 0;
    QString SaveDir;
    QString Comment;
    QString User;
    QString Password;
    QString Referer;
    quint8 Priority = PriorityMixed;
    qint32 ProxyID = MixedProxyID;
    quint8 FTPSSLType = MixedFTPSSLType;
    qint32 stodt = 0;
};

// The values are matched to the fields of TGroupValues by position, so a field added or moved
// there needs the same change here. A stodt of ReportedStodt is taken as 0.
TGroupValues groupValuesOf(const TDownloadFileData &record)
{
    return {record.NodeID,   record.UseLogin, record.MaxSections, record.SaveDir,  record.Comment,
            record.User,     record.Password, record.Referer,     record.Priority, record.ProxyID,
            record.FTPSSLType, record.stodt != ReportedStodt ? record.stodt : 0};
}

// Once values differ, the marker stays: section counts 4, 8, 4 with marker 0 give 4, then 0, and
// the last 4 differs from 0 and sets 0 again.
template <typename T>
void mix(T &common, const T &value, const T &marker)
{
    if (common != value)
        common = marker;
}

void mixIn(TGroupValues &common, const TDownloadFileData &record)
{
    // The marker here is a real category, so a group spread over several categories shows the
    // default one.
    mix(common.NodeID, record.NodeID, qint32(TReservedNodeID::DefaultCategory));
    mix(common.UseLogin, record.UseLogin, 0);
    mix(common.MaxSections, record.MaxSections, 0);
    for (auto [text, value] : {std::pair{&common.SaveDir, &record.SaveDir}, {&common.Comment, &record.Comment},
                               {&common.User, &record.User}, {&common.Password, &record.Password},
                               {&common.Referer, &record.Referer}})
        mix(*text, *value, QString());
    mix(common.Priority, record.Priority, quint8(PriorityMixed));
    mix(common.ProxyID, record.ProxyID, MixedProxyID);
    mix(common.FTPSSLType, record.FTPSSLType, MixedFTPSSLType);
    // A reported record takes no part in the comparison: 0, 1, 0 stays 0 and does not turn into
    // the mixed marker.
    if (record.stodt != ReportedStodt)
        mix(common.stodt, record.stodt, MixedStodt);
}

TDownloadProperties propertiesOf(const TGroupValues &common)
{
    TDownloadProperties values;
    // The group has no address of its own, so this constant takes its place.
    values.URL = GroupPropertiesURL;
    values.SaveDir = common.SaveDir;
    values.Comment = common.Comment;
    values.UseLogin = common.UseLogin > 0;
    values.User = common.User;
    values.Password = common.Password;
    values.MaxSections = common.MaxSections;
    values.NodeID = common.NodeID;
    values.Referer = common.Referer;
    values.Priority = common.Priority;
    values.ProxyID = common.ProxyID;
    values.FTPSSLType = common.FTPSSLType;
    values.stodt = common.stodt;
    values.videoq = -1;
    return values;
}

// Copies into record each value that the group window changed from the common one.
void applyGroupChanges(TDownloadFileData &record, const TGroupValues &common, const TDownloadFileData &edited)
{
    if (edited.NodeID != common.NodeID)
        record.NodeID = edited.NodeID;
    // Switching the login on sets LoginGiven, but switching it off clears only LoginGiven: a
    // record with another non-zero mode keeps it.
    if (edited.UseLogin != common.UseLogin) {
        if (edited.UseLogin > 0)
            record.UseLogin = LoginGiven;
        else if (record.UseLogin == LoginGiven)
            record.UseLogin = 0;
    }
    if (edited.MaxSections != common.MaxSections)
        record.MaxSections = edited.MaxSections;
    for (auto [target, before, after] :
         {std::tuple{&record.SaveDir, &common.SaveDir, &edited.SaveDir},
          {&record.Comment, &common.Comment, &edited.Comment}, {&record.User, &common.User, &edited.User},
          {&record.Password, &common.Password, &edited.Password},
          {&record.Referer, &common.Referer, &edited.Referer}}) {
        // Where the texts differed, the common one is empty, so a field left blank keeps each
        // record's own text. A shared text that was emptied in the window is emptied in every
        // record.
        if (*after != *before)
            *target = *after;
    }
    if (edited.Priority != common.Priority)
        record.Priority = edited.Priority;
    // The second test keeps the marker out of the records, where it is no valid value. The FTP SSL
    // type and stodt below are guarded in the same way.
    if (edited.ProxyID != common.ProxyID && edited.ProxyID != MixedProxyID)
        record.ProxyID = edited.ProxyID;
    if (edited.FTPSSLType != common.FTPSSLType && edited.FTPSSLType != MixedFTPSSLType)
        record.FTPSSLType = edited.FTPSSLType;
    if (edited.stodt != common.stodt && edited.stodt != MixedStodt)
        record.stodt = edited.stodt;
    record.SetURL(QString()); // the login into the parsed URL
}

} // namespace

void TDownloadFileList::EditGroupProperties(const QString &IDs)
{
    const QList<qint32> ids = ReadDownloadIDs(IDs).IDs;
    if (ids.isEmpty())
        return;
    const QList<TDownloadFileData *> records = recordsOf(ids);
    TGroupValues common;
    qsizetype compared = 0;
    // The record of the first id gives the values to compare with. If that id has no record,
    // common keeps its defaults, in which priority, proxy and FTP SSL type are already mixed, and
    // every record found is compared with those.
    if (!records.isEmpty() && records.first()->ID == ids.first()) {
        common = groupValuesOf(*records.first());
        compared = 1;
    }
    for (const TDownloadFileData *record : records.mid(compared))
        mixIn(common, *record);

    // A temporary record that stands for the whole group and never enters Items. The window edits
    // it, and comparing it with common afterwards shows what was changed.
    TDownloadFileData group(0, nullptr, Options, true);
    // No row of the list belongs to it.
    group.RowIndex = -1;
    group.SetURL(GroupPropertiesURL);
    group.ApplyProperties(propertiesOf(common));
    // Any other result leaves all records untouched.
    if (group.ShowPropertiesDialog() != 1)
        return;
    // The window may have run a queue pass that changed the list: look the records up again.
    for (TDownloadFileData *record : recordsOf(ids))
        applyGroupChanges(*record, common, group);
    MarkModified();
    if (IMainWindowServices *window = AppMainWindow())
        window->RefreshDownloadRows();
}

// --- For the drop basket, the plug-ins and the windows ---

void TDownloadFileList::GetHostNames(QStringList &Strings) const
{
    Strings.clear();
    QSet<QString> seen;
    for (const auto &record : Items) {
        if (!record || !record->ParsedURL || record->ParsedURL->Host.isEmpty())
            continue;
        const QString &host = record->ParsedURL->Host;
        // Hosts that differ only in case count as one, and the spelling met first is the one
        // listed.
        if (!seen.contains(host.toLower())) {
            seen.insert(host.toLower());
            Strings << host;
        }
    }
    Strings.sort(Qt::CaseInsensitive);
}

bool TDownloadFileList::FillDownloadingInfo(TDownloadingFileInfoArray &Info)
{
    GetActiveCount(); // brings Active up to date
    // The array holds 10 entries, so a Count of 25 is cut to 10 and a negative one becomes 0.
    const qsizetype wanted = std::clamp<qsizetype>(Info.Count, 0, qsizetype(Info.Items.size()));
    qsizetype filled = 0;
    for (const TDownloadFileData *record : std::as_const(Active)) {
        if (filled >= wanted)
            break;
        if (record->State != StateDownloading)
            continue;
        // Filled by position, so the order must follow the fields of TDownloadingFileInfo.
        Info.Items[filled++] = {record->GetFileName(), record->Size,  record->DownloadedSize,
                                record->Speed,         record->ID,    record->Sheduled};
    }
    // Count stays as the caller set it; the result tells only whether at least one entry was
    // filled.
    return filled > 0;
}

bool TDownloadFileList::FillPausedErrorQueueInfo(TPausedErrorQueueFileInfoArray &Info)
{
    const qsizetype capacity = std::clamp<qsizetype>(Info.Count, 0, qsizetype(Info.Items.size()));
    qsizetype filled = 0;
    const qsizetype count = qsizetype(Items.size());
    for (qsizetype step = 0; step < count && filled < capacity; ++step) {
        // Reads from the newest end: of three items it takes 0, 1, 2 when newestFirst() is true
        // and 2, 1, 0 otherwise. If there is not enough room, the oldest are left out.
        const TDownloadFileData *record = Items[newestFirst() ? step : count - 1 - step].get();
        if (!record || isInTrash(*record))
            continue;
        const quint8 state = record->State;
        if (state != StatePaused && state != StateDownloading && state != StateError && state != StateQueued)
            continue;
        Info.Items[filled++] = {record->GetFileName(), record->Size, record->DownloadedSize, state, record->ID};
    }
    // Overwrites the wanted capacity, so a caller that reuses the array must set Count again
    // before the next call.
    Info.Count = qint32(filled);
    return filled > 0;
}

void TDownloadFileList::RetranslateWindows()
{
    for (const auto &record : Items) {
        if (record)
            record->ApplyLanguageToWindows();
    }
}

void TDownloadFileList::ReskinWindows()
{
    for (const auto &record : Items) {
        if (record)
            record->ApplySkinToWindows();
    }
}
