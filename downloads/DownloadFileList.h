#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "downloads/DownloadIndexes.h"
#include "downloads/PluginUpdateCheck.h"

class IMainWindowServices;
class QTimer;
class TDownloadFileData;
class TLogList;
class TMyNode;
class TProgrammOptions;
class TSitePasswordList;
struct TDownloadingFileInfoArray;
struct TPausedErrorQueueFileInfoArray;
struct TProxySettings;
struct TServerLogin;
struct TYtdlProgress;

// The values of a new download, as the add window, plug-ins and the program's own helpers give them.
struct TNewDownload
{
    QString URL;
    QString SaveDir;
    QString Comment;
    QString SaveAs;
    bool UseLogin = false;
    QString User;
    QString Password;
    qint32 MaxSections = 0;
    QString Referer;
    bool AddPaused = false;
    qint32 NodeID = 1;
    // False for all but the last of a batch of adds; the batch's caller refreshes the view at its end.
    bool FinishNow = true;
    bool ZIP = false;
    quint8 Sheduled = 0;
    QString Mirrors; // CR LF separated
    QString PostData;
    quint8 Priority = 0;
    qint32 ImgSrcForID = -1; // the id of the download this one serves, or a marker of a hidden download
    qint32 ProxyID = 0;
    quint8 FTPSSLType = 0;
    bool UpdateExisting = false;
    quint8 AllFromFolder = 0;
    QString ExtraCookies;
    qint32 stodt = 0;
    qint32 videoq = -1;
    QString aropt;
    bool DontReport = false;
    quint8 crmp3ad = 0;
    QString FileName;
    quint8 deliferr = 0;
    QString TaskTag;
    qint32 pdvvid = 0;
    QString videotids;
    QString UserAgent;
    QString Flags; // may hold "get_url_by_ytdl", or be exactly "nomessageifexists"
    // The answer already given for the folder download this one is part of: replace (6) or cancel (2)
    // for a file fetched before; 0 asks.
    qint32 FolderAnswer = 0;
    std::optional<TPluginUpdateCheck> PluginUpdate;
};

// The ids of a download id list ("<id> " each) in its order; nullopt when a token is not a number.
std::optional<QList<qint32>> ParseDownloadIDs(const QString &IDs);

// A download id list as the commands walk it: the ids up to its end, or up to a token that is not a
// number, which ends the walk there (Complete is then false).
struct TDownloadIDList
{
    QList<qint32> IDs;
    bool Complete = true;
};
TDownloadIDList ReadDownloadIDs(const QString &IDs);

// The queue pass's preferred id when no download is preferred.
inline constexpr qint32 NoPreferredID = -999;

// The one ordered list of downloads: it owns the records and keeps what they share (ids, cached
// counters, the flags that coordinate the queue pass with bulk commands).
class TDownloadFileList
{
public:
    explicit TDownloadFileList(TProgrammOptions *Options);
    virtual ~TDownloadFileList();
    TDownloadFileList(const TDownloadFileList &) = delete;
    TDownloadFileList &operator=(const TDownloadFileList &) = delete;

    // Sets the modified flag (the main timer saves) and publishes the total speed.
    void MarkModified();
    // Marks the cached counters stale; every state change does this.
    void ResetCounters();
    // When N differs from the last count, stores it and marks the counters stale.
    void CheckCountChanged(qint32 N);
    // Downloads that run now (a transfer, or an external download reported running); rebuilds Active
    // and External.
    qint32 GetActiveCount();
    // The sum of the speeds of the active downloads (as of the last GetActiveCount).
    qint32 GetTotalSpeed() const;
    // Running or waiting downloads; without QueuedOnly also those that are stopping.
    qint32 GetBusyCount(bool QueuedOnly);
    qint32 GetCompletedCount();
    qint32 GetPausedCount();
    qint32 GetQueuedCount();
    qint32 GetScheduledCount() const;
    // Bytes still to fetch of the running and waiting downloads of known size (the trash included).
    qint64 GetRemainingBytes() const;
    // Whether a running download measures its time left; while none does, no total can be told either.
    bool IsTimeLeftKnown() const;
    // Sums of Size and of the bytes left over a selection (1 running or waiting, 2 running, 3 running
    // with a visible progress window, all of known size); the remaining percentage, 0 without a size.
    qint32 GetTotals(qint64 &Total, qint64 &Remaining, qint32 Selection) const;

    // --- Adding, finding and placing downloads ---

    // Adds a download, or deals with the download that already has this URL and POST body: updates,
    // queues, stops or re-downloads it (asking once per batch whether to replace or rename a completed
    // file).
    void AddDownload(const TNewDownload &Args);
    // Whether the folder download of Address goes on into Folder: replace (6), rename (7: the whole folder
    // under a free name) or cancel (2), asked once for the whole folder. The question names the address
    // and says that files of it were downloaded before (FetchedBefore), or else that Folder holds files.
    qint32 AskFolderReDownload(const QString &Address, const QString &Folder, bool FetchedBefore);
    // The newest record outside the trash with exactly this URL (or, for a video download, this page) and
    // POST body, or nullptr.
    TDownloadFileData *FindDuplicate(const QString &URL, const QString &PostData);
    // Index of a record other than Exclude that would write to the target Path or has the display name
    // Name (both compared in lower case); -1 when none. Without AnyMatch only a record that has written
    // data counts, and a trash record's stale partial file is deleted instead of counting; a trash record
    // counts only for its own path, and only while a partial file of it stays there.
    qint32 FindTargetConflict(const QString &Name, const TDownloadFileData *Exclude, const QString &Path,
                              bool AnyMatch);
    // The ID of the newest record whose partial file is PartPath (ignoring case); -1 when none.
    qint32 FindByPartFile(const QString &PartPath, bool IncludeTrash) const;
    // Whether a download outside the trash may still write the partial files of FileName: one that is
    // not complete, whatever its counters say, or one whose transfer is live.
    bool PartialFileInUse(const QString &FileName) const;
    // Whether a download outside the trash other than Exclude names Path as its file, or a file inside the
    // folder Path (compared as they are: names that differ in case only are different files).
    bool PathNamedByOther(const QString &Path, const TDownloadFileData *Exclude) const;
    // Path, or the first numbered name beside it that neither a file on disk nor another download holds.
    QString FreePath(const QString &Path, const TDownloadFileData *Exclude) const;
    // Owner's finished data took the place of its file: the other completed downloads outside the trash
    // that named that file go to the trash and name it no longer.
    void TakeFileFromOthers(const TDownloadFileData &Owner);
    // Inserts Record before or after the item at Index and takes it (Record is then empty); false, with
    // Record left as it was, when Index is not an item's.
    bool InsertAt(std::unique_ptr<TDownloadFileData> &Record, qint32 Index, bool Before, bool Refresh);
    // The record with id, or nullptr.
    TDownloadFileData *FindByID(qint32 ID);
    // The position of the record with id, or -1.
    qint32 IndexOfID(qint32 ID);
    // The parent of the download's category (5 for the automatically updated ones); 0 when the download
    // or the category tree is missing.
    qint32 GetCategoryParentID(qint32 ID);
    // Moves a download to the newest end of the list (the front when new items go first).
    void MoveToNewest(qint32 ID);
    // Whether the site rule of Record's URL allows no further running download.
    bool SiteLimitReached(const TDownloadFileData &Record) const;
    // The refused logins that a login window asks the user about.
    QList<TServerLogin> UnansweredLogins() const;
    // The address that a request for URL alone (the add window's size request) goes to, with the login a
    // download of URL would send its server first: URL's own, else a site rule's. None while a login
    // window asks about that login's refusal there: the user answers first.
    std::optional<QString> AddressToAsk(const QString &URL) const;
    // The downloads besides Asker that wait for the answer about Login: refused with it while Asker's
    // window was up, or queued to send it.
    QList<qint32> WaitingForLoginAnswer(const TServerLogin &Login, const TDownloadFileData &Asker) const;
    // Queues the paused downloads (ScheduledOnly: the scheduled ones that are paused or failed; MarkedOnly:
    // only those without a transfer or marked for resuming by a stop-all), then runs one queue pass.
    // Virtual so that the scheduler's handling of a failing start can be shown.
    virtual void QueueAll(bool ScheduledOnly, bool MarkedOnly);

    // Records call these so that the indexes follow them.
    void UrlChanged(TDownloadFileData *Record, const QString &OldURL);
    void ItemDestroyed(TDownloadFileData *Record);
    // Code that adds, removes or reorders Items itself, or sets ids of records already in Items, calls
    // this afterwards.
    void ItemsChanged();

    // The two commands that records request from inside their state changes are virtual so that a
    // record's requests can be observed on their own.
    // The queue pass: decides which waiting downloads start and which running ones give way.
    // PreferredID of 0 or less means none. A request made while a pass runs or while the gate is shut
    // is kept and runs after that pass, or when the gate opens again; passes never nest.
    virtual void Schedule(bool Startup, qint32 PreferredID);
    // The delete command for a download id list ("<id> " each); true when one went to the trash.
    virtual bool DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles);
    // The start command for a download id list: queue, start at once, or ask for the size only.
    virtual void StartByIDs(const QString &IDs, bool StartNow, bool SizeOnly);

    // --- Commands on downloads by id list; an empty list does nothing ---

    // Stops the listed downloads (one queue pass, for the last) and the seeding of listed external ones.
    void StopByIDs(const QString &IDs);
    // Stops the waiting and running downloads (ScheduledOnly: the scheduled ones); one that cannot resume
    // only with Force or when the user agrees. Appends the stopped ids to IDs; when none stopped, stops
    // the seeding of external downloads instead. Leaves BulkStop set for the main window to clear.
    void StopAll(bool MarkForResume, bool ScheduledOnly, bool Force, QString &IDs);
    // Dial-up given up: no transfer waits for it any more, and everything stops.
    void StopAllUnmarked();
    // Dial-up connected: the transfers that waited for it go on.
    void ResumeMarked();
    // A download that others took the place of (a folder download replaced by its files): out of the list
    // at once as DeleteByIDs takes it, its files kept, and then gone for good, leaving no row in the trash,
    // once none of its transfer's handlers runs.
    void DropReplaced(TDownloadFileData &Record);
    // Frees the trash's records and their leftover files (ExitMode: at the program's end, no save).
    void EmptyTrash(bool ExitMode);
    // Every completed download outside the automatic-update categories goes to the trash; no file is
    // touched.
    void TrashAllCompleted(bool NoSave);
    // The listed trash records go back to the default category.
    void RestoreFromTrash(const QString &IDs);
    // Fetches the listed completed downloads again; UpdateMode keeps the old file listed as complete until
    // the new copy is.
    void RedownloadByIDs(const QString &IDs, bool UpdateMode);
    // Queues the idle or completed downloads of a category (OnlyWhenDue: those not checked today).
    void QueueCategoryUpdate(qint32 CategoryID, bool IncludeIdle, bool IncludeCompleted, bool OnlyWhenDue);
    // One properties window for the listed downloads; what the user changed there goes to each.
    void EditGroupProperties(const QString &IDs);
    // Flips the scheduler mark of one download; a completed download or an unknown id stays as it is.
    void ToggleScheduled(qint32 ID);
    void ToggleScheduleByIDs(const QString &IDs);
    // Clears every scheduler mark (no save, no refresh).
    void UnscheduleAll();
    // Sets the queue priority; the list is not marked modified.
    void SetPriorityByIDs(const QString &IDs, quint8 Priority);
    // The files of the listed completed downloads go into a folder the user picks; a name already taken
    // there is never overwritten. A move points each record whose file arrived at its new place.
    void CopyFilesByIDs(const QString &IDs);
    void MoveFilesByIDs(const QString &IDs);

    // --- Order ---

    // Sorts by a list-view column (0..10); the same column again reverses the order.
    void SortByColumn(qint32 Column);
    void SortByDateAdded(bool Descending);
    void SortByExtension(bool Descending);
    void SortByPriority(bool Descending);
    // The comparison under SortKey: positive when A sorts after B; 0 when either is outside a list.
    qint32 CompareDownloads(const TDownloadFileData &A, const TDownloadFileData &B) const;
    // Moves a download before or after Target (the list's start when Target is not listed); false when
    // the id is not listed or is Target itself.
    bool MoveID(qint32 ID, qint32 Target, bool Before, bool Refresh);
    // Moves the listed downloads next to Target, each next to the one moved before it (SwitchToBefore:
    // in front of it from the second on); true when one moved.
    bool MoveByIDs(const QString &IDs, qint32 Target, bool Before, bool SwitchToBefore);
    // The column key of the last sort plus one (8 date added, 12 extension, 13 priority); negative when
    // descending, 0 before any sort.
    qint32 SortKey = 0;

    // --- For the drop basket, the plug-ins and the windows ---

    // The distinct host names of all downloads, sorted.
    void GetHostNames(QStringList &Strings) const;
    // Fills up to Info.Count entries from the running downloads; true when one was filled.
    bool FillDownloadingInfo(TDownloadingFileInfoArray &Info);
    // Fills up to Info.Count entries from the paused, failed, waiting and running downloads outside the
    // trash, newest first; stores the number filled and returns whether there was one.
    bool FillPausedErrorQueueInfo(TPausedErrorQueueFileInfoArray &Info);
    // Each download re-applies the language, or the skin, to its open windows.
    void RetranslateWindows();
    void ReskinWindows();

    // The main timer's duties; only its tick decides when each runs. Virtual so that a test can follow
    // that schedule.
    // Saves the list when it is marked modified; false when that save failed (the mark stays).
    virtual bool SaveIfModified();
    virtual void PollYtdlProgress();
    virtual void ProcessExternalNotifications(qint64 Tick);
    virtual void FreeRetiredSockets();
    // The stall watchdog of the downloads the transfer engine does not watch (the video tool's and the
    // external downloader's): a countdown of AntiFreezeTimerInterval calls runs while nothing arrives.
    virtual void CheckStalledDownloads();
    // Clears the retry marks of downloads that waited for a module; with Requeue they go back into the
    // queue.
    virtual void RequeueAfterModules(bool Requeue);
    // Frees the memory of old logs, keeping ShownLog: logs idle for over 12 hours, then the earliest ones
    // in list order beyond 50 (5 while the log tab is off).
    virtual void TrimLogs(const TLogList *ShownLog);
    virtual void TickProgressWindows();
    // Writes the section-table backups of the running downloads.
    virtual void BackupSectionTables();
    // Frees the transfers that have come to rest, and the hidden progress windows of downloads without one.
    virtual void FreeIdleTransfers();

    // The video tool's result for a download (also the watchdog's "timeout_by_qk"). Virtual so that the
    // call can be observed on its own.
    virtual void HandleYtdlResult(qint32 ID, const QString &Result);
    // The results of the video tool's workers, by download id; a download gone meanwhile is ignored.
    // A refresh's result: a file the tool fetched itself, a pause, or new addresses.
    void HandleYtdlRefreshDone(qint32 ID, const QString &Result);
    // A link request's result: the page resolution goes on with it, then the completion runs.
    void HandleYtdlThreadDone(qint32 ID, const QString &Result);
    void HandleYtdlPaused(qint32 ID);
    // The subtitles the tool exported: the first usable one becomes the download's SRT file.
    void HandleSubtitlesDone(qint32 ID, const QString &Result);
    // Gives the names of a video and of its second part copy numbers until no listed download uses
    // them; true when one changed.
    bool MakeUniquePairNames(QString &Name, QString &NextName);
    // The formats a video page offers, its DASH manifest's included; empty when the page gave none.
    // Blocks while the page, the manifest and the probes are fetched.
    QString FetchVideoFormats(const QString &PageURL);
    // Adds the 1080p and audio streams that only the page's DASH manifest names to Text, as a format
    // list of the page's own form.
    void AddDashManifestFormats(QString &Text, const TProxySettings *Proxy);
    // Follows the progress file of the video tool's run for a download (Count: polls so far).
    void AddYtdlWatch(qint32 ID, qint32 Count);
    void RemoveYtdlWatch(qint32 ID);
    // The followed runs, "<id> <n>" each: n counts the polls, up for each that found the progress file,
    // down for each that did not.
    QStringList YtdlWatch;

    // --- After a setting changed ---

    // Mode 0 repaints the section maps of the visible progress windows, 1 copies the taskbar progress.
    void SetProgressWindowsState(qint32 Mode);
    // Gives the unfinished downloads of a category the category's folder; true when one was changed (with
    // CheckOnly: when one exists, changing nothing).
    bool ApplyCategoryFolder(qint32 CategoryID, bool CheckOnly);
    // Stops running downloads (low priority first, the newest first) until the limit of simultaneous
    // downloads holds; stopping a non-resumable one may need the user's yes.
    virtual void EnforceMaxDownloads();
    // The running downloads take the section limit of the site rule that now matches them.
    void ApplySiteRules(const TSitePasswordList &Rules);

    // The read marks of the listed completed downloads, whatever the options say about reading.
    void MarkAsReadByIDs(const QString &IDs);
    void MarkAsUnreadByIDs(const QString &IDs);

    TProgrammOptions *Options = nullptr;
    qint32 NextID = 1;
    bool Modified = false;
    qint32 LastCount = -1;
    qint32 SchedulerGate = 1; // the queue pass runs only while it is 1; a holder lowers it and raises it

    // Cached counters.
    enum TCounter
    {
        ActiveCounter,
        BusyCounter,
        BusyQueuedCounter,
        CompletedCounter,
        PausedCounter,
        QueuedCounter,
        CounterCount
    };
    std::array<bool, CounterCount> CounterStale{true, true, true, true, true, true};
    std::array<qint32, CounterCount> CounterValue{};

    QString NumberingBase; // the numbering memo of automatically numbered names
    qint32 NumberingLast = 0;
    std::vector<std::unique_ptr<TDownloadFileData>> Items;
    QList<TDownloadFileData *> Active;
    QList<TDownloadFileData *> External;
    bool BulkStop = false;
    // The external downloader's state reports, oldest first; touched under DownloadFilesLock only.
    QStringList ExternalNotifications;
    // Appends a report; the only operation of the list that may run off the GUI thread.
    void QueueExternalNotification(const QString &Text);
    qint32 ExternalMax = 3;         // downloads allowed to seed at once
    qint32 ExternalRatioLimit = 10; // seeding stops at this share ratio, in tenths
    qint32 TotalUploadSpeed = 0;    // bytes per second that the external downloads upload
    qint32 SeedingCount = 0;        // downloads seeding now, recounted each main-timer tick
    bool AnyDownloading = false;
    bool QueuePassWanted = false;
    qint32 IdleLogCounter = 0;
    qint32 IdleLogBudget = 0;
    QString AskedMemo;        // markers of questions not to ask again, such as "14210,"
    QStringList TrustedHosts; // hosts whose server certificates the user accepted
    // The answer to the re-download question kept for the rest of a batch of adds: 0 none, 2 cancel,
    // 6 replace, 7 rename.
    qint32 RememberedAnswer = 0;

    // --- Queries ---

    // Download id lists ("<id> " each) in list order: the running downloads, the waiting ones, and those
    // outside the trash in the state State names (every one when it is not a non-negative number).
    void GetDownloadingIDs(QString &IDs) const;
    void GetQueuedIDs(QString &IDs) const;
    void GetIDsByState(const QString &State, QString &IDs) const;
    // Whether a download's parts are being joined now; the program must not close then.
    bool IsMergeRunning() const;
    // A download has its data but its completion (the move into place, its notices) has not run through.
    bool AnyCompletionUnfinished() const;

    // --- Export ---

    // Write the listed downloads (IDs empty: all but the trash and those without an address) as lines of
    // text or through the "html.htm" template; the number written, 0 when nothing could be saved (with the
    // system's error text in WriteError when the file could not be written).
    qint32 ExportText(const QString &FileName, const QString &IDs, QString *WriteError = nullptr);
    qint32 ExportHtml(const QString &FileName, const QString &IDs, QString *WriteError = nullptr);

    // --- The list file ---

    // Points the list at the file Path, its reserve copy and its service folder, then loads it.
    void Open(const QString &Path);
    void LoadFromFile(const QString &Path);
    // Path empty (or another spelling of the list's own file): the list path; "reserve": the reserve copy;
    // any other path becomes the list path. False when a reserve copy was not due or the write failed;
    // Reason then receives why a write failed (the system's words), when a notice has not told it already.
    bool SaveToFile(const QString &Path = {}, QString *Reason = nullptr);
    // Gives each video download the id of its audio download (PairID 0: every pair).
    void LinkPairedDownloads(qint32 PairID);

    QString ListPath = QStringLiteral("default.xml");
    QString ServiceFolder; // the external downloader's files of this list; follows the list file
    QString ReservePath;
    bool ReserveAllowed = false; // one reserve copy may be written
    bool SaveNoticeOpen = false; // the free-space notice of a save is open
    bool HasScheduled = false;
    // Free bytes for the user on the drive that holds folder; nullopt when unknown. Tests replace it.
    std::function<std::optional<qint64>(const QString &folder)> FreeSpaceReader;
    // Free bytes for the user on the drive that holds folder, through FreeSpaceReader when set.
    std::optional<qint64> FreeSpaceFor(const QString &folder) const;

private:
    friend class TQueuePass;

    struct TPassRequest
    {
        bool Startup = false;
        qint32 PreferredID = NoPreferredID;
        bool operator==(const TPassRequest &) const = default;
    };
    std::vector<TPassRequest> pendingPasses;
    bool passRunning = false;

    bool isInTrash(const TDownloadFileData &record) const;
    void takeYtdlProgress(qint32 id, const TYtdlProgress &progress, qint32 polls);
    void applyYtdlLinks(TDownloadFileData &record, const QString &result);
    void waitBeforeYtdlRetry(TDownloadFileData &record, bool timeout, const QString &suffix);
    void checkStall(TDownloadFileData &record);
    qint32 stopOverLimit(bool allowNonResumable);
    // The question whether non-resumable downloads may be stopped; true for yes.
    bool askStopNonResumable(const QList<qint32> &asked);
    void holdRequests(const QList<qint32> &ids, bool hold);
    // The records of the ids that are in the list, in the ids' order.
    QList<TDownloadFileData *> recordsOf(const QList<qint32> &ids);
    QList<qint32> idsInListOrder() const;
    void stopAllSeeding(QString &IDs);
    void resetForFreshDownload(TDownloadFileData &record);
    // A completed record without a file of its own waits to be fetched again under a free name.
    void readyToFetchAgain(TDownloadFileData &record);
    // The delete command for one record; false when its files could not be deleted.
    bool moveToTrash(TDownloadFileData &record, bool deleteFiles);
    // Asks the external downloader to drop the record's job; true when it did.
    bool releaseExternal(TDownloadFileData &record, bool deleteFiles);
    bool deleteDownloadFiles(TDownloadFileData &record);
    // The external downloader's control file of the record, kept in the service folder.
    QString serviceFileOf(const TDownloadFileData &record) const;
    void discardTrashed(std::unique_ptr<TDownloadFileData> record, const QSet<QString> &keptFiles);
    void eraseDropped();
    bool newestFirst() const;
    qint32 cachedCount(TCounter counter, bool (*counts)(const TDownloadFileData &));
    void placeItem(std::unique_ptr<TDownloadFileData> record, qint32 index);
    void handleDuplicate(TDownloadFileData &existing, const TNewDownload &args);
    bool askReDownload(const TNewDownload &args, qint32 &answer);
    qint32 askReDownloadQuestion(IMainWindowServices &window);
    void reDownload(TDownloadFileData &existing, const TNewDownload &args, qint32 answer);
    bool fillNewRecord(TDownloadFileData &record, const TNewDownload &args);
    bool clearStaleTrashPartFile(TDownloadFileData &record);
    std::optional<QList<TDownloadFileData *>> exportedRecords(const QString &IDs);

    // The list file's own bookkeeping.
    enum class TListSave
    {
        Written,
        Failed,
        NoRoom, // too little free space: nothing written, the notice shown
    };
    void numberItems();
    // Sorts the items under SortKey, then marks the list modified and rebuilds the rows.
    void sortItems();
    void copyOrMoveFiles(const QString &IDs, bool move);
    // The moved records whose file left its old place and is in destination now point at it.
    void followMovedFiles(const QList<qint32> &ids, const QString &destination, const QString &newNames);
    // The file a save goes to; nullopt when a reserve copy is not due.
    std::optional<QString> saveTarget(const QString &Path, bool reserve);
    // The list is now the file at path; its reserve copy and a service folder it has follow it there.
    void moveToListFile(const QString &path);
    void followWithReserveCopy(const QString &reservePath);
    // The whole file's text; what cannot be written is left out and its reason added to skipped.
    QByteArray listText(QStringList &skipped);
    TListSave storeListText(const QString &target, const QByteArray &text, bool reserve, bool recordsSkipped,
                            QString &reason);
    void showFreeSpaceNotice(const QString &target);
    // What one list file gave, before it becomes the list.
    struct TReadList
    {
        std::vector<std::unique_ptr<TDownloadFileData>> Items;
        QStringList TrashFiles; // files of trashed records, deleted once the list is taken
        qint32 NextID = 1;
        qint64 LargestID = 0; // of every record read, trashed ones too
        bool HasScheduled = false;
        bool PasswordInAddress = false; // a row of a list written before kept one
        bool Whole = true;       // every record read and the file complete
        bool Undecoded = false;  // not a list file, though it holds something
        bool Empty = false;      // a file without a byte of text
    };
    // The list file, or its reserve copy when the user takes it in its place.
    QString chosenListSource(const QString &Path);
    TReadList readListFile(const QString &source, bool abnormalEnd);
    void readRecords(QByteArrayView body, int version, bool listClosed, bool abnormalEnd, TReadList &read);
    // A list file not read whole gives way to its reserve copy when the user takes the copy that holds more.
    TReadList weighedAgainstReserve(TReadList read, const QString &source, bool abnormalEnd);
    void reportUnreadList(const TReadList &read, const QString &source);
    void takeReadList(TReadList read);
    void deleteTrashedPartialFiles(const QStringList &fileNames);
    // A video saved as mp3 whose converter's report a former run awaited: it is awaited again.
    void awaitConverterReports();
    void showLoadedList();
    bool keepBackupCopy(const QString &target);
    void reportListFileProblem(const QString &text);
    QString UndecodedListPath;     // a list file that could not be read is kept before it is replaced
    QStringList BackedUpListFiles; // files already kept as a backup copy in this run
    QString LastListFileProblem;   // not shown again while it stays the same
    bool opened = false;           // a list that was never opened has no file to save at the end
    bool loadedWithError = false;  // its reserve copy may hold what the list lacks: it is never replaced

    TDownloadIndexes indexes{Items};
    QList<qint32> droppedIDs; // dropped records still in Items, their transfer busy
    std::unique_ptr<QTimer> dropTimer;
};
