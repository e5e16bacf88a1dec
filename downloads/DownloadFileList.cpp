/*
 * Owns the download records in one ordered vector and answers questions about them: counts,
 * totals, duplicates, taken names and lookups by ID. A new download is first searched for among
 * the existing records; only when none matches is a record filled, checked for a name conflict and
 * placed in the list. Positions, IDs and addresses are looked up through shared indexes, which
 * have to be told when records are inserted, moved or destroyed. Counts are cached until marked
 * stale, and the active count also rebuilds the list of running downloads that the speed total
 * reads. Queue passes are collected as requests and run one after another while the scheduler gate
 * is open.
 */
#include "downloads/DownloadFileList.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "downloads/DownloadFileData.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "downloads/QueuePass.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int ReDownloadQuestionID = 20114;
constexpr int ReDownloadPausedQuestionID = 20115;
constexpr int FolderFetchedQuestionID = 20135;
constexpr int FolderHoldsFilesQuestionID = 20136;
constexpr int DownloadAllCaptionID = 13056;
constexpr int ReplaceCaptionID = 13095;
constexpr int RenameCaptionID = 13096;
const QString ProductName = QStringLiteral("Tarvelo");
const QString YtdlFlag = QStringLiteral("get_url_by_ytdl");
// Compared with the whole flag text, while the ytdl flag is searched for inside it, so this one
// counts only when it stands alone.
const QString NoMessageFlag = QStringLiteral("nomessageifexists");

bool holdsNonAscii(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; });
}

// The comparison is exact, so "ftps" does not count, and neither does a record without a parsed
// address.
bool isFtp(const TDownloadFileData &record)
{
    return record.ParsedURL && record.ParsedURL->Protocol == u"ftp";
}

// A regular file at path, never following a symbolic link.
bool isPlainFile(const QFileInfo &info)
{
    return !info.isSymLink() && info.isFile();
}

// Whether what was downloaded before comes again: Rename, Yes (captioned yesCaptionID) or Cancel. Left to
// its countdown it keeps both, since only the user may choose to replace a file.
TMessageBox fetchAgainBox(IMainWindowServices &window, int textID, int yesCaptionID)
{
    TMessageBox box = DownloadQuestionBox(window, textID, 90, QStringLiteral("RENAME REPLACE CANCEL"),
                                          QStringLiteral("RENAME"));
    box.YesCaption = window.LanguageText(TLanguageSection::GeneralMessages, yesCaptionID);
    box.RenameCaption = window.LanguageText(TLanguageSection::GeneralMessages, RenameCaptionID);
    return box;
}

// Carries over only what may be applied to a record that already exists. PostData is left out
// because a duplicate is found by having the same one.
TDownloadProperties propertiesOf(const TNewDownload &args)
{
    TDownloadProperties values;
    values.URL = args.URL;
    values.SaveDir = args.SaveDir;
    values.Comment = args.Comment;
    values.SaveAs = args.SaveAs;
    values.UseLogin = args.UseLogin;
    values.User = args.User;
    values.Password = args.Password;
    values.MaxSections = args.MaxSections;
    values.NodeID = args.NodeID;
    values.Referer = args.Referer;
    values.Mirrors = args.Mirrors;
    values.Priority = args.Priority;
    values.ProxyID = args.ProxyID;
    values.FTPSSLType = args.FTPSSLType;
    values.stodt = args.stodt;
    values.videoq = args.videoq;
    values.aropt = args.aropt;
    values.TaskTag = args.TaskTag;
    values.videotids = args.videotids;
    values.UserAgent = args.UserAgent;
    return values;
}

// Yes stands for replace and No for rename. Cancel gives false, and so does 0, which means that no
// answer is remembered.
bool isReplaceOrRename(qint32 answer)
{
    return answer == MessageBoxYes || answer == MessageBoxNo;
}

} // namespace

TDownloadFileList::TDownloadFileList(TProgrammOptions *Options) : Options(Options) {}

TDownloadFileList::~TDownloadFileList()
{
    Modified = false;
    ReserveAllowed = false;
    if (opened) {
        EmptyTrash(true);
        SaveToFile();
    }
    // Both lists hold plain pointers to records that Items owns, so they are emptied before the
    // records go.
    Active.clear();
    External.clear();
    // Records tell the list when they go, so they must go while its indexes still exist.
    for (auto &record : Items)
        record.reset();
    Items.clear();
}

void TDownloadFileList::MarkModified()
{
    // The speed is summed over the running downloads found by the last GetActiveCount; nothing is
    // recounted here, so a record started since then is not yet in the sum.
    Modified = true;
    CoreState().TotalSpeed = GetTotalSpeed();
}

void TDownloadFileList::ResetCounters()
{
    CounterStale.fill(true);
}

// N is the last index, not the number of records. Only a change of length is noticed here: a
// record that merely changes its state needs ResetCounters for the counts to follow.
void TDownloadFileList::CheckCountChanged(qint32 N)
{
    if (N == LastCount)
        return;
    LastCount = N;
    ResetCounters();
}

bool TDownloadFileList::isInTrash(const TDownloadFileData &record) const
{
    return record.NodeID == TReservedNodeID::Trash;
}

bool TDownloadFileList::newestFirst() const
{
    return Options && Options->IAddItemToBegin;
}

// The value is cached per counter and not per test, so a counter must always be used with the same
// test. The plain function pointer also means that the test cannot capture anything.
qint32 TDownloadFileList::cachedCount(TCounter counter, bool (*counts)(const TDownloadFileData &))
{
    CheckCountChanged(qint32(Items.size()) - 1);
    if (!CounterStale[counter])
        return CounterValue[counter];
    qint32 count = 0;
    for (const auto &record : Items) {
        if (record && !isInTrash(*record) && counts(*record))
            ++count;
    }
    CounterValue[counter] = count;
    CounterStale[counter] = false;
    return count;
}

// Besides counting, this refills Active and External, which other methods read as they stand.
// While the counter is not stale, neither list is touched.
qint32 TDownloadFileList::GetActiveCount()
{
    CheckCountChanged(qint32(Items.size()) - 1);
    if (!CounterStale[ActiveCounter])
        return CounterValue[ActiveCounter];
    Active.clear();
    External.clear();
    for (const auto &record : Items) {
        if (!record || isInTrash(*record))
            continue;
        // An external downloader's job has no Transfer of its own, so its extdstate decides
        // instead whether it runs.
        const bool externalRunning =
            !record->extdid.isEmpty() && (record->extdstate == 1 || record->extdstate == 4);
        // A download whose finished file waits for the user's answer has no connection to count or check.
        if (record->State == StateDownloading && (record->Transfer || externalRunning) &&
            !record->PlacementAsked())
            Active.append(record.get());
        // Taken whatever its state, so a running external job is in both lists.
        if (!record->extdid.isEmpty())
            External.append(record.get());
    }
    CounterValue[ActiveCounter] = qint32(Active.size());
    CounterStale[ActiveCounter] = false;
    return CounterValue[ActiveCounter];
}

qint32 TDownloadFileList::GetTotalSpeed() const
{
    qint32 total = 0;
    for (const TDownloadFileData *record : Active) {
        // Active may be older than the records' states, so a download that has stopped since the
        // last count is left out here.
        if (record->State == StateDownloading)
            total += record->Speed;
    }
    return total;
}

qint32 TDownloadFileList::GetBusyCount(bool QueuedOnly)
{
    // The two tests give different numbers and so need a counter each. The wider one also takes
    // records that are still on their way to a pause or an error.
    if (QueuedOnly) {
        return cachedCount(BusyQueuedCounter, [](const TDownloadFileData &record) {
            return record.State == StateDownloading || record.State == StateQueued;
        });
    }
    return cachedCount(BusyCounter, [](const TDownloadFileData &record) {
        return record.State == StateDownloading || record.State == StateQueued ||
               record.State == StatePausing || record.State == StateErroring;
    });
}

qint32 TDownloadFileList::GetCompletedCount()
{
    return cachedCount(CompletedCounter,
                       [](const TDownloadFileData &record) { return record.State == StateDownloaded; });
}

qint32 TDownloadFileList::GetPausedCount()
{
    return cachedCount(PausedCounter,
                       [](const TDownloadFileData &record) { return record.State == StatePaused; });
}

qint32 TDownloadFileList::GetQueuedCount()
{
    return cachedCount(QueuedCounter,
                       [](const TDownloadFileData &record) { return record.State == StateQueued; });
}

qint32 TDownloadFileList::GetScheduledCount() const
{
    return qint32(std::count_if(Items.begin(), Items.end(), [this](const auto &record) {
        return record && !isInTrash(*record) && record->Sheduled != 0;
    }));
}

qint64 TDownloadFileList::GetRemainingBytes() const
{
    qint64 remaining = 0;
    for (const auto &record : Items) {
        // A record whose size is not yet known adds nothing, so the sum can be lower than what is
        // really left: 100 bytes with 40 done beside a download of unknown size gives 60.
        if (record && (record->State == StateDownloading || record->State == StateQueued) && record->Size > 0)
            remaining += record->Size - record->DownloadedSize;
    }
    return remaining;
}

bool TDownloadFileList::IsTimeLeftKnown() const
{
    return std::any_of(Items.begin(), Items.end(), [](const auto &record) {
        return record && record->State == StateDownloading && record->TimeLeft > 0;
    });
}

// Selection 1 takes running and queued downloads, 2 the running ones and 3 the running ones whose
// progress window is visible; another value selects nothing and gives 0. The result is the
// percentage still to fetch, not the part done: 200 bytes with 150 downloaded leaves 50 and
// returns 25.
qint32 TDownloadFileList::GetTotals(qint64 &Total, qint64 &Remaining, qint32 Selection) const
{
    Total = 0;
    Remaining = 0;
    for (const auto &record : Items) {
        if (!record || isInTrash(*record) || record->Size <= 0)
            continue;
        const bool running = record->State == StateDownloading;
        const bool selected = (Selection == 1 && (running || record->State == StateQueued)) ||
                              (Selection == 2 && running) ||
                              (Selection == 3 && running && record->IsProgressWindowVisible());
        if (!selected)
            continue;
        Total += record->Size;
        Remaining += record->Size - record->DownloadedSize;
    }
    // Without a selected record of known size there is nothing to divide by. Halves go to the even
    // number, so 12.5 becomes 12.
    return Total == 0 ? 0 : qint32(roundHalfEven(double(Remaining) / double(Total) * 100.0));
}

// --- Adding, finding and placing downloads ---

void TDownloadFileList::AddDownload(const TNewDownload &Args)
{
    const size_t countBefore = Items.size();
    if (TDownloadFileData *existing = FindDuplicate(Args.URL, Args.PostData)) {
        handleDuplicate(*existing, Args);
        return;
    }

    // The last add of a batch forgets the remembered answer, so the next batch asks again.
    if (Args.FinishNow)
        RememberedAnswer = 0;
    auto created = std::make_unique<TDownloadFileData>(qint32(Items.size()), this, Options, false);
    if (!fillNewRecord(*created, Args)) {
        // fillNewRecord takes an ID before the address is checked, so a refused address gives it
        // back: NextID goes from 42 to 43 and returns to 42.
        --NextID;
        return;
    }
    TDownloadFileData &record = *created;

    // A full path given by the caller goes before the one built from the folder and name.
    const QString target = record.FileName.isEmpty() ? record.GetTargetPath() : record.FileName;
    // The new record is not in the list yet, so there is none to exclude. The result is an index
    // into Items, or -1 when the name is free.
    qint32 conflict = FindTargetConflict(record.GetFileName(), nullptr, target, false);
    // The name "watch" is numbered without a question even when the option is off.
    const bool autoRename = (Options && Options->UseAutoRenameFile) || record.GetFileName() == u"watch";
    if (conflict >= 0 && autoRename) {
        record.SetSaveAs(record.MakeNumberedName());
        conflict = -1;
    }

    // With an unsettled name conflict the record starts out paused, so that a queue pass does not
    // start it before the question is answered. After an automatic rename the conflict is -1 and
    // the record is queued.
    record.State = conflict < 0 && !Args.AddPaused ? StateQueued : StatePaused;
    if (newestFirst()) {
        placeItem(std::move(created), 0);
        // Inserting at the front moves the conflicting record one place down: index 3 becomes 4.
        if (conflict >= 0)
            ++conflict;
    } else {
        placeItem(std::move(created), qint32(Items.size()));
    }
    // The adds before the last of a batch ask for no pass here; their records wait in the queue
    // until the last one does.
    if (conflict < 0 && Args.FinishNow)
        Schedule(false, NoPreferredID);

    IMainWindowServices *window = AppMainWindow();
    // A record with ImgSrcForID or pdvvid set is added quietly: its row is not selected and no
    // sound is played.
    const bool shown = record.ImgSrcForID <= 0 && record.pdvvid == 0;
    if (Args.FinishNow && window) {
        window->RefreshDownloadRows();
        if (shown)
            window->SelectDownloadRow(record.RowIndex, true, true);
    }
    // Every add marks the list, so that a batch whose last add met a duplicate is still saved.
    MarkModified();
    // The record is paused in either case by now, so the argument tells whether the caller wanted
    // it to run.
    if (conflict >= 0)
        record.AskNameConflict(!Args.AddPaused);
    if (IIntegrationServices *plugins = AppContext().Integration)
        plugins->BroadcastEvent(QStringLiteral("qk_download_added"), QString::number(record.ID));
    if (Args.AddPaused && record.State == StatePaused)
        record.NotifyTaskPlugin(StatePaused);
    if (Items.size() > countBefore && shown && window)
        window->QueueEventSound(SoundDownloadAdded);
}

// Returns false only when SetURL refuses the address. The record is then half filled and has to be
// dropped, with its ID already taken from NextID.
bool TDownloadFileList::fillNewRecord(TDownloadFileData &record, const TNewDownload &args)
{
    record.ID = NextID++;
    record.Comment = args.Comment;
    record.SaveDir = NormalizeDir(args.SaveDir);
    record.SetSaveAs(args.SaveAs);
    if (!args.FileName.isEmpty())
        record.SetFileName(args.FileName);
    record.Referer = args.Referer;
    record.UseLogin = args.UseLogin ? LoginGiven : 0;
    record.User = args.User;
    record.Password = args.Password;
    record.MaxSections = args.MaxSections;
    if (!record.SetURL(args.URL))
        return false;
    // Gives a name to an address that has none. ParsedURL is used without a check here and below,
    // so this must stay after SetURL has succeeded.
    if (record.GetFileName().isEmpty())
        record.ParsedURL->SetFileName(QStringLiteral("noname.htm"));
    record.Date = Clock().Now();
    record.DownloadTime = 0;
    record.NodeID = args.NodeID;
    record.Sheduled = args.Sheduled;
    record.Priority = args.Priority;
    record.PostData = args.PostData;
    record.ExtraCookies = args.ExtraCookies;
    record.ZIPMode = args.ZIP ? 2 : 1;
    if (Options && Options->UseAutoGetSize && !args.AllFromFolder) {
        record.SizeQuery.Active = 1;
        if (args.AddPaused)
            record.SizeQuery.MayBypassLimit = 1;
    }
    record.ImgSrcForID = args.ImgSrcForID;
    record.ProxyID = args.ProxyID;
    record.FTPSSLType = args.FTPSSLType;
    record.stodt = args.stodt;
    record.videoq = args.videoq;
    record.videotids = args.videotids;
    record.aropt = args.aropt;
    record.DontReport = args.DontReport;
    record.crmp3ad = args.crmp3ad;
    record.deliferr = args.deliferr;
    record.TaskTag = args.TaskTag;
    record.pdvvid = args.pdvvid;
    record.UserAgent = args.UserAgent;
    // Recognised by the comment's opening words alone, with case respected; if the wording changes
    // where such comments are made, it must change here too.
    record.IsSubtitle = args.Comment.startsWith(QStringLiteral("Subtitles for "));
    if (args.Flags.contains(YtdlFlag))
        record.uytdl = 1;
    // Servers that refuse the address as typed often take its percent-encoded form.
    QString mirrors = args.Mirrors;
    // Without given mirrors the joined text begins with a line break, which trimmed() takes away,
    // leaving just the encoded address.
    if (holdsNonAscii(record.ParsedURL->URL))
        mirrors = (mirrors + QStringLiteral("\r\n") + record.ParsedURL->GetEncodedURL()).trimmed();
    if (!mirrors.isEmpty()) {
        record.Mirrors = std::make_unique<TMirrors>();
        record.Mirrors->SetFromText(mirrors, false);
    }
    record.AllFromFolder = args.AllFromFolder;
    record.FolderAnswer = args.FolderAnswer;
    record.PluginUpdate = args.PluginUpdate;
    // A file of a folder the user agreed to fetch is fetched whatever lies at its target. A new download
    // wrote nothing there: a file it meets is renamed or asked about when it completes, never replaced for
    // the folder's answer.
    if (args.FolderAnswer == MessageBoxYes)
        record.CheckExistingFile = false;
    return true;
}

// The order of the branches decides: a stopped download, or a finished one whose file is gone, is
// queued again without a question; a running one is stopped when the add is a paused one; a
// finished one is fetched again if that is agreed. What remains is left as it is.
void TDownloadFileList::handleDuplicate(TDownloadFileData &existing, const TNewDownload &args)
{
    // Yes is the default because askReDownload can agree without writing an answer, which then
    // means replace. Cancel is seen further down only if it was really given.
    qint32 answer = MessageBoxYes;
    bool started = false;
    const bool completed = existing.State == StateDownloaded;
    // A finished record usually keeps its properties until a new download is agreed, when
    // reDownload applies them. A comment holding the product name applies them at once in any
    // state.
    if ((!completed && args.UpdateExisting) || args.Comment.contains(ProductName))
        existing.ApplyProperties(propertiesOf(args));
    // The latest check of an update fetched again is the one its file must pass.
    if (args.PluginUpdate)
        existing.PluginUpdate = args.PluginUpdate;

    const bool fileGone = completed && !QFileInfo::exists(existing.FileName);
    const bool stopped = existing.State == StatePaused || existing.State == StateError;
    if (!args.AddPaused && (stopped || fileGone)) {
        existing.ImgSrcForID = args.ImgSrcForID;
        existing.Queue(false);
        // Read back because Queue may start the download at once or leave it waiting.
        started = existing.State == StateDownloading;
    } else if (existing.State == StateDownloading && args.AddPaused) {
        started = true;
        existing.Stop(false);
    } else if (completed && askReDownload(args, answer)) {
        reDownload(existing, args, answer);
        started = existing.State == StateDownloading;
    } else {
        // In the middle of a batch a Cancel also answers for the duplicates that follow, so the
        // user is not asked about each one.
        if (!args.FinishNow && RememberedAnswer == 0 && answer == MessageBoxCancel)
            RememberedAnswer = MessageBoxCancel;
        started = existing.State == StateDownloading;
    }

    if (!args.AddPaused && started && Options && Options->IShowProgressWindowOnBegin)
        existing.ShowProgressWindow(false);
    // AddDownload returns right after a duplicate and does not reach its own reset, so a batch
    // that ends on a duplicate is closed here.
    if (args.FinishNow)
        RememberedAnswer = 0;
    if (args.AddPaused && existing.State == StatePaused)
        existing.NotifyTaskPlugin(StatePaused);
}

qint32 TDownloadFileList::askReDownloadQuestion(IMainWindowServices &window)
{
    return window.ShowMessageBoxOnce(ReDownloadQuestionID,
                                     fetchAgainBox(window, ReDownloadQuestionID, ReplaceCaptionID));
}

qint32 TDownloadFileList::AskFolderReDownload(const QString &Address, const QString &Folder, bool FetchedBefore)
{
    IMainWindowServices *window = AppMainWindow();
    // With nobody to ask, the folder is not fetched.
    if (!window)
        return MessageBoxCancel;
    // A folder that merely holds files has nothing of this address to replace: its files go in beside them,
    // or the whole folder under a free name.
    const int id = FetchedBefore ? FolderFetchedQuestionID : FolderHoldsFilesQuestionID;
    TMessageBox box = fetchAgainBox(*window, id, FetchedBefore ? ReplaceCaptionID : DownloadAllCaptionID);
    box.Text = FormatTemplate(box.Text, URLAsShown(Address), Folder);
    return window->ShowMessageBoxOnce(id, box);
}

// Whether a completed duplicate is fetched again; answer receives replace (6), rename (7) or cancel (2).
bool TDownloadFileList::askReDownload(const TNewDownload &args, qint32 &answer)
{
    // The folder's answer goes before a remembered one and before the exceptions below; anything
    // but replace or rename refuses.
    if (args.FolderAnswer != 0) {
        answer = args.FolderAnswer;
        return isReplaceOrRename(answer);
    }
    const QString &installerURL = CoreState().UpdateInstallerURL;
    // These are fetched again without a question. The answer keeps the caller's Yes, so the old
    // file is replaced.
    if (!args.AddPaused &&
        ((!installerURL.isEmpty() && args.URL == installerURL) || args.Flags == NoMessageFlag))
        return true;
    IMainWindowServices *window = AppMainWindow();
    if (!args.AddPaused) {
        // The answer given earlier in the batch is used again; 0 matches neither test and leads to
        // the question.
        if (RememberedAnswer == MessageBoxCancel)
            return false;
        if (isReplaceOrRename(RememberedAnswer)) {
            answer = RememberedAnswer;
            return true;
        }
        // The answer is left at Yes, so handleDuplicate does not take a missing window for a
        // Cancel and remember it.
        if (!window)
            return false;
        answer = askReDownloadQuestion(*window);
        return isReplaceOrRename(answer);
    }
    // For a paused add only a remembered Cancel spares the question; a remembered replace or
    // rename still asks.
    if (RememberedAnswer == MessageBoxCancel || !window)
        return false;
    // Yes replaces the finished file: never the countdown's answer.
    const TMessageBox box =
        DownloadQuestionBox(*window, ReDownloadPausedQuestionID, 30, QStringLiteral("YES NO"), QStringLiteral("NO"));
    // A No here is not written to the answer, so it refuses this one download and is not
    // remembered for the rest of the batch.
    return window->ShowMessageBoxOnce(ReDownloadPausedQuestionID, box) == MessageBoxYes;
}

void TDownloadFileList::reDownload(TDownloadFileData &existing, const TNewDownload &args, qint32 answer)
{
    // A file of a folder follows the folder's answer, whatever an earlier batch remembered.
    if (args.FolderAnswer != 0)
        answer = args.FolderAnswer;
    else if (isReplaceOrRename(RememberedAnswer))
        answer = RememberedAnswer;
    else if (!args.FinishNow)
        RememberedAnswer = answer;
    // A record tied to an external downloader keeps the properties it has.
    if (existing.extdid.isEmpty())
        existing.ApplyProperties(propertiesOf(args));
    if (args.Flags.contains(YtdlFlag))
        existing.uytdl = 1;
    existing.YtdlCountdown = 0;
    existing.FreeTransferIfIdle();
    // FileName still holds the old path here and in the next statement. Both must run before it is
    // cleared below, or the old partial files would stay and the agreed file would be lost.
    DeletePartialFilesOf(existing.FileName);
    // The user was asked about this file once; its completion does not ask again.
    existing.AgreedReplacement = answer == MessageBoxYes ? existing.FileName : QString();
    // An external downloader's job fetches its file again itself.
    if (answer != MessageBoxYes || existing.extdid.isEmpty()) {
        // Fetched whole again when it runs, even when the server's file did not change: replaced at its end
        // under the same name, or saved beside it, and nothing asks about the file on disk again.
        existing.TouchDateAdded();
        // With Size at 0 the totals and the remaining bytes leave this record out until a size is
        // known again.
        existing.Size = 0;
        existing.DownloadedSize = 0;
        existing.DownloadTime = 0;
        existing.SetFileName(QString());
        existing.vturl.clear();
        existing.vtinfo.clear();
        existing.CheckExistingFile = false;
        // Only after the old path is cleared is a new name looked for; a replacement goes on under
        // its own name.
        if (answer != MessageBoxYes)
            existing.TakeFreeTargetName();
    }
    if (args.AddPaused) {
        existing.SetState(StatePaused, SubStateReceiving, 0);
        return;
    }
    // Set before Queue, which can start the download at once.
    existing.ReplaceOnRestart = answer == MessageBoxYes;
    existing.Queue(false);
}

// Trash does not count, and the same address with different PostData is another download. Of
// several matches the one with the highest position in the list wins: 5 before 2.
TDownloadFileData *TDownloadFileList::FindDuplicate(const QString &URL, const QString &PostData)
{
    TDownloadFileData *newest = nullptr;
    const auto take = [&](TDownloadFileData *record) {
        if (isInTrash(*record) || record->PostData != PostData)
            return;
        if (!newest || indexes.positionOf(record) > indexes.positionOf(newest))
            newest = record;
    };
    for (TDownloadFileData *record : indexes.withURL(URL))
        take(record);
    // A video download goes on at its media's address: the page it was taken from is its address too.
    for (const auto &record : Items) {
        // The two plain comparisons come first, so the page address is worked out only for likely
        // records. Those whose URL equals the one sought were already found through the index.
        if (record->rurlfdt == URL && record->URL != URL && record->GetVideoPageURL(false) == URL)
            take(record.get());
    }
    return newest;
}

// Walks from the end and returns the index of a record that holds the target, or -1. A live record
// wins at once; one in the trash is reported only if no live one is found. With AnyMatch the same
// name in another folder is enough. The search is not free of effects: it may delete partial files
// left by trash records.
qint32 TDownloadFileList::FindTargetConflict(const QString &Name, const TDownloadFileData *Exclude,
                                             const QString &Path, bool AnyMatch)
{
    const QString name = Name.toLower();
    const QString path = Path.toLower();
    qint32 trashAnswer = -1;
    for (qint32 i = qint32(Items.size()) - 1; i >= 0; --i) {
        TDownloadFileData *record = Items[i].get();
        if (!record || record == Exclude)
            continue;
        // The same name in another folder passes here and is dropped by the path comparison below,
        // unless AnyMatch is set.
        if (record->GetFileNameLower() != name && (path.isEmpty() || record->FileNameLower != path))
            continue;
        if (isInTrash(*record)) {
            // The cleanup runs before the paths are compared, so it also reaches a trash record of
            // the same name in another folder. Several that keep the target leave the lowest index
            // as the answer.
            if (!record->FileName.isEmpty() && !clearStaleTrashPartFile(*record) &&
                record->FileNameLower == path)
                trashAnswer = i;
            continue;
        }
        if (AnyMatch)
            return i;
        QString recordPath = record->FileName;
        // A running FTP download may not have its path set yet, so it is judged by the path it is
        // going to use.
        if (recordPath.isEmpty() && isFtp(*record) && record->State == StateDownloading)
            recordPath = record->GetTargetPath();
        if (recordPath.toLower() != path)
            continue;
        const bool completed = record->State == StateDownloaded;
        const bool hasData = record->DownloadedSize > 0;
        // An FTP download holds its target from the moment it runs, before the first byte. Others
        // need data: 0 bytes is no conflict, 1 byte is. A finished record holds nothing, except a
        // non-FTP one with data whose transfer is still completing.
        const bool writing =
            isFtp(*record)
                ? record->State == StateDownloading || (!completed && hasData)
                : hasData && (!completed || (record->Transfer && record->Transfer->IsCompletionPending()));
        if (writing)
            return i;
    }
    return trashAnswer;
}

// A trash record's partial file that no live download shares is deleted; true when the record no longer
// claims its name (false: it keeps the name, since its file could not be cleaned up). Without a partial
// file it writes nothing and claims nothing: the file it keeps is no name taken.
bool TDownloadFileList::clearStaleTrashPartFile(TDownloadFileData &record)
{
    // A live download works with this partial file, so it stays; the trash record gives up its
    // claim all the same.
    if (PartialFileInUse(record.FileName))
        return true;
    DeleteOwnPartialFile(record.FileName + ZipRangeSuffix);
    const QFileInfo partFile(record.FileName + PartialFileSuffix);
    // exists() follows links and is false for one that leads nowhere, so the second test is needed
    // to notice a broken link.
    if (!partFile.exists() && !partFile.isSymLink())
        return true;
    // A link, a folder or an empty file is not deleted, and the record goes on holding its name.
    if (!isPlainFile(partFile) || partFile.size() == 0 || !DeleteOwnPartialFile(partFile.filePath()))
        return false;
    DeleteOwnPartialFile(record.FileName + SectionBackupSuffix);
    // Without a path the record can no longer be matched by it in later searches.
    record.SetFileName(QString());
    return true;
}

// Paused and failed records count as well, since they may go on from their partial file. A
// finished one counts only while it still has a Transfer.
bool TDownloadFileList::PartialFileInUse(const QString &FileName) const
{
    const QString lower = FileName.toLower();
    return std::any_of(Items.begin(), Items.end(), [&](const auto &other) {
        return other && !isInTrash(*other) && other->FileNameLower == lower &&
               (other->Transfer || other->State != StateDownloaded);
    });
}

// Paths are compared as they are: names that differ in case only are different files here.
bool TDownloadFileList::PathNamedByOther(const QString &Path, const TDownloadFileData *Exclude) const
{
    // An empty path would match the records that have no file name yet.
    if (Path.isEmpty())
        return false;
    // The slash keeps the match to whole folder names: "/a/b" covers "/a/b/c.zip" but not
    // "/a/bc.zip".
    const QString inside = Path + u'/';
    return std::any_of(Items.begin(), Items.end(), [&](const auto &other) {
        return other && other.get() != Exclude && !isInTrash(*other) &&
               (other->FileName == Path || other->FileName.startsWith(inside));
    });
}

// A path that another record names is taken even if nothing lies there on disk yet.
QString TDownloadFileList::FreePath(const QString &Path, const TDownloadFileData *Exclude) const
{
    return MakeUniqueFileName(Path,
                              [&](const QString &candidate) { return PathNamedByOther(candidate, Exclude); });
}

// Other finished records that name Owner's file are deleted from the list, and those then found in
// the trash lose their path, so that they no longer point at a file that now belongs to Owner.
void TDownloadFileList::TakeFileFromOthers(const TDownloadFileData &Owner)
{
    QString ids;
    for (const auto &other : Items) {
        if (other && other.get() != &Owner && !isInTrash(*other) && other->State == StateDownloaded &&
            other->FileName == Owner.FileName)
            ids += QString::number(other->ID) + u' ';
    }
    if (ids.isEmpty() || !DeleteByIDs(ids, false, false))
        return;
    // The records are looked up again by ID because the deletion may have destroyed some, and
    // pointers kept from before could dangle.
    for (TDownloadFileData *other : recordsOf(ReadDownloadIDs(ids).IDs)) {
        if (isInTrash(*other))
            other->SetFileName(QString());
    }
}

// Returns the record's ID, not its index, or -1. The search runs from the end of the list and
// ignores case.
qint32 TDownloadFileList::FindByPartFile(const QString &PartPath, bool IncludeTrash) const
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        const TDownloadFileData *record = it->get();
        if (!record || (!IncludeTrash && isInTrash(*record)))
            continue;
        if (QString::compare(record->FileName + PartialFileSuffix, PartPath, Qt::CaseInsensitive) == 0)
            return record->ID;
    }
    return -1;
}

// Ownership passes only on success; after false the caller still holds Record. Index must name an
// existing record, so nothing can be inserted into an empty list this way. Without Refresh the
// list is neither marked as modified nor redrawn, which is then up to the caller.
bool TDownloadFileList::InsertAt(std::unique_ptr<TDownloadFileData> &Record, qint32 Index, bool Before,
                                 bool Refresh)
{
    if (!Record || Index < 0 || Index >= qint32(Items.size()))
        return false;
    placeItem(std::move(Record), Before ? Index : Index + 1);
    if (Refresh) {
        MarkModified();
        if (IMainWindowServices *window = AppMainWindow())
            window->RefreshDownloadRows();
    }
    return true;
}

void TDownloadFileList::placeItem(std::unique_ptr<TDownloadFileData> record, qint32 index)
{
    TDownloadFileData *placed = record.get();
    // Worked out before the insertion, which changes the size. Anywhere but at the end, the
    // records behind the new one move by one place, so their old positions no longer hold.
    const bool atEnd = size_t(index) == Items.size();
    Items.insert(Items.begin() + index, std::move(record));
    placed->ListIndex = index;
    indexes.added(placed, atEnd, newestFirst());
}

TDownloadFileData *TDownloadFileList::FindByID(qint32 ID)
{
    return indexes.byID(ID, newestFirst());
}

// Gives 0 when a link in the chain is missing: no window, no categories, an unknown ID or a
// category that is not found.
qint32 TDownloadFileList::GetCategoryParentID(qint32 ID)
{
    const IMainWindowServices *window = AppContext().MainWindow;
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    const TDownloadFileData *record = categories ? FindByID(ID) : nullptr;
    const TMyNode *node = record ? categories->FindNode(record->NodeID) : nullptr;
    return node ? node->ParentID : 0;
}

qint32 TDownloadFileList::IndexOfID(qint32 ID)
{
    TDownloadFileData *record = FindByID(ID);
    return record ? indexes.positionOf(record) : -1;
}

// Rotation keeps the order of the other records. With A B C D and index 2 the result is C A B D
// when new downloads go to the front, and A B D C otherwise.
void TDownloadFileList::MoveToNewest(qint32 ID)
{
    const qint32 index = IndexOfID(ID);
    if (index < 0)
        return;
    const auto from = Items.begin() + index;
    if (newestFirst())
        std::rotate(Items.begin(), from, from + 1);
    else
        std::rotate(from, from + 1, Items.end());
    // Nothing was added or removed, so the indexes cannot know by themselves that positions have
    // changed.
    indexes.reordered();
}

// Record itself is not counted, so the answer tells whether it may run beside the others: with a
// limit of 2 and two others running it is true. A rule with a limit of 0 or less sets none.
bool TDownloadFileList::SiteLimitReached(const TDownloadFileData &Record) const
{
    IMainWindowServices *window = AppMainWindow();
    const TSitePasswordList *rules = window ? window->SitePasswords() : nullptr;
    const TSitePassword *rule = rules ? rules->FindForURL(Record.URL) : nullptr;
    if (!rule || rule->MaxDownloads <= 0)
        return false;
    QString site = rule->Site.toLower();
    if (site.startsWith(QStringLiteral("www.")))
        site.remove(0, 4);
    if (site.startsWith(u'*'))
        site.remove(0, 1);
    qint32 running = 0;
    for (const auto &record : Items) {
        if (record && record.get() != &Record && record->State == StateDownloading &&
            record->URL.toLower().contains(site))
            ++running;
    }
    return running >= rule->MaxDownloads;
}

void TDownloadFileList::QueueAll(bool ScheduledOnly, bool MarkedOnly)
{
    // Held shut, so that the state changes below start no queue pass of their own.
    --SchedulerGate;
    for (const auto &record : Items) {
        if (!record || isInTrash(*record))
            continue;
        // Scheduled downloads are also taken up again after an error; otherwise only paused ones
        // are.
        const bool wanted = ScheduledOnly ? record->Sheduled != 0 &&
                                                (record->State == StatePaused || record->State == StateError)
                                          : record->State == StatePaused;
        // MarkedOnly passes over a record that has a Transfer, unless that transfer is waiting for
        // dial-up; records without one are queued.
        if (!wanted || (MarkedOnly && record->Transfer && !record->Transfer->AwaitingDialUp()))
            continue;
        // Where a transfer exists the change goes through it, so that its state and the record's
        // do not part.
        if (record->Transfer)
            record->Transfer->SetState(StateQueued);
        else
            record->SetState(StateQueued, SubStateConnecting, 0);
    }
    // The gate is a counter, so holds can be nested. It must be raised before the call below, or
    // that request would only be stored.
    ++SchedulerGate;
    Schedule(false, NoPreferredID);
}

void TDownloadFileList::UrlChanged(TDownloadFileData *Record, const QString &OldURL)
{
    indexes.urlChanged(Record, OldURL);
}

// Only the pointer's value is used to drop the record from the lists, as the record itself is
// already going.
void TDownloadFileList::ItemDestroyed(TDownloadFileData *Record)
{
    indexes.invalidate();
    // The running downloads of the last count are read until the next count: a record that goes leaves them.
    Active.removeAll(Record);
    External.removeAll(Record);
    ResetCounters();
}

void TDownloadFileList::ItemsChanged()
{
    indexes.invalidate();
}

// Stores the request and runs what is pending, unless a pass is already running or the gate is
// shut. Requests held back by the gate stay stored until a later call finds it open.
void TDownloadFileList::Schedule(bool Startup, qint32 PreferredID)
{
    // IDs of 0 or less all become NoPreferredID, so that equal requests compare equal and are
    // stored once.
    const TPassRequest request{Startup, PreferredID > 0 ? PreferredID : NoPreferredID};
    if (std::find(pendingPasses.begin(), pendingPasses.end(), request) == pendingPasses.end())
        pendingPasses.push_back(request);
    // Records ask for passes from inside a pass (a start that completes at once): they run after it.
    if (passRunning)
        return;
    passRunning = true;
    // Cleared on every way out, an exception included; left set, it would keep later calls from
    // running a pass.
    const auto done = qScopeGuard([this] { passRunning = false; });
    // The gate is read again before each pass, because the one before may have shut it.
    while (SchedulerGate >= 1 && !pendingPasses.empty()) {
        const TPassRequest next = pendingPasses.front();
        // Taken out before it runs, so that the same request made during the pass is stored again
        // and not dropped as a duplicate.
        pendingPasses.erase(pendingPasses.begin());
        TQueuePass(*this, next.Startup, next.PreferredID).Run();
    }
}
