#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "downloads/DownloadTypes.h"
#include "downloads/LogList.h"
#include "downloads/PluginUpdateCheck.h"
#include "downloads/ServerLogin.h"
#include "foundation/DateTimeValue.h"
#include "foundation/FileMoveJob.h"
#include "transfer/HTTPTransferOwner.h"

class IDownloadCompleteWindow;
class IFileFolder;
class IDownloadProgressWindow;
class ILoginWindow;
class IMainWindowServices;
class QProcess;
class QTimer;
class TDownloadFile;
class TDownloadFileList;
class TMirrors;
class TMyNode;
class TProgrammOptions;
class TRecordTransferOwner;
struct TMessageBox;
struct TProxySettings;
struct TSiteLogin;
class TZIP;
struct TZIPErrorEntry;
enum class TExternalHandOver;

// A pending size query: a start of the transfer whose only purpose is to learn the size.
struct TGetSize
{
    explicit TGetSize(quint8 active = 0) : Active(active) {}

    quint8 Active = 0;         // a query or start request is pending
    quint8 StateToRestore = 0; // the state before the query; the list file shows it meanwhile
    quint8 MayBypassLimit = 0; // may run although the limit of simultaneous downloads is reached
    quint8 Again = 0;          // a login was given while the refused query closed: it goes once more
};

// A completion that waits between attempts to move the finished data into place, or for the merge of a
// video with its audio part.
struct TCompletionRun
{
    TCompletionRun();
    ~TCompletionRun();

    bool Interactive = false;
    QString Target;
    QString PartialPath; // where the transfer wrote the data, taken before the first wait
    qint32 Attempts = 0;
    bool NoticeDialog = true; // the download-complete window may show
    bool NoticeBalloon = true;
    bool RenameFallback = true; // an unmovable download may keep its data under its own name
    bool MergeTried = false;
    std::unique_ptr<QProcess> Merge; // ffmpeg while it joins the parts
    std::unique_ptr<TFileMoveJob> Move; // the copy to another file system while it runs
};

// The values of the add and properties window applied to an existing download.
struct TDownloadProperties
{
    QString URL;
    QString SaveDir;
    QString Comment;
    QString SaveAs;
    bool UseLogin = false;
    QString User;
    QString Password;
    qint32 MaxSections = 0;
    qint32 NodeID = 1;
    QString Referer; // "cclleeaarr" clears it, empty keeps it
    QString Mirrors; // CR LF separated; empty frees the mirrors
    quint8 Priority = PriorityNormal;
    qint32 ProxyID = 0;
    quint8 FTPSSLType = 0;
    QString ExtraCookies; // empty keeps them
    qint32 stodt = 0;
    qint32 videoq = -1; // -2 keeps it
    QString aropt;      // NotChangeText keeps these four
    QString TaskTag;
    QString videotids;
    QString UserAgent;
};

// Keeps a text value in ApplyProperties.
inline const QString NotChangeText = QStringLiteral("NotChange");
// Clears the referer in ApplyProperties.
inline const QString ClearRefererText = QStringLiteral("cclleeaarr");
// The URL of the temporary record through which the properties window edits a group of downloads.
inline const QString GroupPropertiesURL = QStringLiteral("http://group.properties.invalid/");
// Text of the login field while the user gave a login for this download.
inline constexpr qint32 LoginGiven = 999999;

// One download: what to fetch and where to put it, its state in the queue, its live statistics and the
// objects that belong to it (transfer, log, mirrors, windows). Every state change goes through SetState;
// the transfer reports through UpdateProgress and Log.
class TDownloadFileData
{
public:
    using TLogHandler = TLogList::TLogCallback;

    // Without a log handler the log goes to the main window's log panel.
    TDownloadFileData(qint32 Index, TDownloadFileList *List, TProgrammOptions *Options, bool Hidden,
                      TLogHandler LogHandler = {});
    ~TDownloadFileData();
    TDownloadFileData(const TDownloadFileData &) = delete;
    TDownloadFileData &operator=(const TDownloadFileData &) = delete;

    // --- Names, paths and the URL ---

    // Takes a new non-empty URL, then gives ParsedURL its login (ApplyOwnLogin). False when the record
    // still has no URL (the list reader drops such records).
    bool SetURL(const QString &NewURL);
    // The download goes on for good with an address it found itself (the next document, a resolved
    // medium, back to its page): on another origin the record's login is dropped first.
    void MoveToURL(const QString &NewURL);
    // The record's own address: RestoreURL while a switch to a mirror runs, else URL.
    const QString &OwnURL() const { return RestoreURL.isEmpty() ? URL : RestoreURL; }
    // Whether Host is that of the record's own address, the host its extra cookies were given for.
    bool IsOwnHost(const QString &Host) const;
    // Whether url is on the origin (scheme, host and port) of the record's own address, the one its login
    // was given for.
    bool IsOwnOrigin(const TURL &url) const;
    // The login url takes from the record: User, Password and the login flag on the record's own origin,
    // the login window's answer for another origin on that origin; any other address keeps only the login
    // its own text names.
    void ApplyOwnLogin(TURL &url) const;
    void SetFileName(const QString &Path);
    void SetSaveAs(const QString &Name);
    void SetRemoteFileName(const QString &Name);
    // The display file name: SaveAs, else RemoteFileName, else the URL's file name; "" without a URL.
    QString GetFileName() const;
    QString GetFileNameLower() const;
    // The name the row and the progress window give the download: the display file name, or for an FTP
    // folder's address, which names no file, that address as shown.
    QString GetShownName() const;
    // The running transfer's URL (after redirects), else the record's.
    QString GetCurrentURL() const;
    // Folder + the display name (Name, when given, becomes RemoteFileName and, with UpdateSaveAs, SaveAs);
    // the name is cleaned and shortened in its middle to fit, and stored back shortened.
    QString GetTargetPath(const QString &Name = {}, bool UpdateSaveAs = false, const QString &Folder = {});
    void TakeFreeTargetName();
    // The file named while the download ran (PendingFileName) becomes its file; another completed download
    // that named it goes to the trash.
    void TakePendingFile();
    // Sets FileName while it is empty: from Name, else from the target path (then the name-conflict check
    // runs with automatic renaming).
    void InitFileName(const QString &Name = {});
    // The folder that the files of a remote folder download go into: the target path as a folder.
    void GetFolderTarget(QString &Folder);
    // Adds one download per URL of a listed remote folder into the folder target, with this download's
    // login, category, proxy and FTP mode. A folder some of whose files were downloaded before, or whose
    // own folder holds files already, is asked about first, once; cancelled, nothing of it is added.
    void AddFolderFiles(const QStringList &URLs, bool AllFromFolder);
    // Whether the folder's own folder holds files already or some of the URLs are other downloads of the
    // list: a folder of one entry then goes through AddFolderFiles too, so that its entry keeps one download.
    bool FolderEntriesKnown(const QStringList &URLs);

    // --- Properties ---

    void ApplyProperties(const TDownloadProperties &Values);
    // The lighter update of the plug-in command interface: empty values change nothing, except that an
    // empty NewSaveAs clears the save-as name ("_EMPTY_" keeps it).
    void ApplyPluginProperties(const QString &NewURL, const QString &NewSaveDir, const QString &NewComment,
                               const QString &NewSaveAs, qint32 NewMaxSections, qint32 NewNodeID,
                               const QString &NewReferer, const QString &NewMirrors,
                               const QString &NewExtraCookies);

    // Moves the download to another category; the caller refreshes its row and marks the list changed.
    void SetNodeID(qint32 ID) { NodeID = ID; }

    // --- Reports of the transfer ---

    // Section is the reporting section's index (shown plus one). Never throws.
    void SetState(quint8 NewState, quint8 NewSubState, qint32 Section);
    // Stores the figures; repaints the windows at most once per main-timer tick.
    void UpdateProgress(qint32 NewSpeed, qint32 NewUploadSpeed, qint64 NewSize, qint64 NewDownloadedSize,
                        double NewTimeLeft, qint64 NewUploadedSize);
    void Log(qint32 Owner, TLogKind Kind, const QString &Text);
    void SetSize(qint64 NewSize);
    // The row and the progress window say whether and when the run tries again after a failure.
    void ShowRetryWait(const std::optional<TRetryWait> &wait);
    // Why the download fails, as its row and progress window say it from now on.
    void ShowReason(const TShownReason &reason);
    // The status text of the progress window: the state caption, or the sub-state caption while
    // downloading, followed by " №" and the section number while connecting or sending. A failed
    // download gives its reason; one waiting to try again gives it with the retry and its time. All in
    // the language in use.
    QString StatusText(qint32 Section = -1) const;
    // The last failure's reason in the language in use, else its logged words; "" while there are none.
    QString LastReasonText() const;

    // --- Windows ---

    void ChangeSaveAs(const QString &Name);
    void RefreshNameView();
    void RefreshURLView();
    void RefreshProgressWindow();
    // Makes and shows the progress window (only for a record in a list); Toggle closes a visible one.
    void ShowProgressWindow(bool Toggle);
    bool IsProgressWindowVisible() const;
    void CloseProgressWindow();
    // Frees a progress window that is hidden and idle.
    void FreeHiddenProgressWindow();
    void ShowCompleteDialog(const QString &ShownFileName, const QString &Path, const QString &ShownURL,
                            qint64 FileSize);
    // Asks for a login for the download's own address.
    void ShowLoginDialog(const QString &Message);
    // The server of Refused's address refused the login Refused carries: the download's window asks the
    // user, unless another download of the list asks about the same refusal already, whose answer then
    // serves this one too.
    void AskForRefusedLogin(const QString &Message, const TURL &Refused);
    // The login window closed without an answer: the downloads that waited for it end as refused.
    void DeclineLogin();
    // The address the login window asks about: the parsed URL, or for a refusal by another origin that
    // origin with only the login given for it.
    TURL LoginURL() const;
    // The login the download sends to url's origin: its own on its own origin, the login window's answer
    // on the origin that asked, else the one url's text names, else a site rule's for url.
    TServerLogin LoginSentTo(const TURL &url) const;
    // The login a start sends to the server of the download's own address.
    TServerLogin LoginToSend() const;
    // Whether url's login is one the user gave for url's origin: the download's own on its own address's
    // origin, or the login window's answer on the origin that asked.
    bool LoginGivenFor(const TURL &url) const;
    void ApplyLanguageToWindows();
    void ApplySkinToWindows();
    // Opens the finished file with its application (or has the external downloader open it); false, after
    // a message, when the file is missing.
    bool OpenFile();
    // Shows the file in the file manager (or has the external downloader open its folder); false when
    // neither can.
    bool OpenFolder();

    // --- Small state helpers ---

    void SetResumeMode(TResumeMode Mode);
    // Speeds, time left and the video tool's counters to 0, shown through UpdateProgress.
    void ResetSpeed();
    void AddDownloadTime(qint32 Seconds);
    void SetCommentIfEmpty(const QString &Text);
    // Action: 1 file or folder opened, copied or moved; 2 row selected; -1 the explicit command.
    void MarkAsRead(qint32 Action);
    void MarkAsUnread();
    // Date added := now, and the record moves to the newest end of the list.
    void TouchDateAdded();
    // The section limit: own, else the site rule's, else the options'; lowered in slow speed modes.
    qint32 GetMaxSections(bool Plain) const;
    // Sections added and removed by hand while downloading: at most 8 sections, added only with resume
    // support and while every allowed section runs and receives; never fewer than one.
    bool CanAddSection() const;
    void AddSection();
    bool CanRemoveSection() const;
    // SectionIndex closes first.
    void RemoveSection(qint32 SectionIndex);
    // The properties window for this download; its result (1 for OK), 0 without dialogs.
    qint32 ShowPropertiesDialog();
    // The FTPS mode: the options' for FTPSSLType 0 or 1, else FTPSSLType - 2.
    quint8 GetFTPSSLMode() const;
    bool IsMirrorSelected() const;
    // Release false lowers the list's scheduler gate, true raises it (at most to 1); an open gate then
    // runs a queue pass.
    void HoldScheduler(bool Release);
    // Clears an idle log to save memory (never the shown one); see the list's log trimming.
    void ReleaseIdleLog(const TLogList *ShownLog);
    // Tells the task plug-in that added the download about a state (a TDownloadState value).
    void NotifyTaskPlugin(quint8 Kind);
    // A tray notice about this download (kind 1: an error), unless it is hidden.
    void ShowBalloon(int Kind, const QString &Text, const QString &LinkCaption = {},
                     const QString &LinkURL = {});

    // --- The running transfer ---

    // What a transfer of this download reports to and asks of it.
    IHTTPTransferOwner &AsTransferOwner();
    // Frees the transfer when it is idle; true when the download has none afterwards.
    bool FreeTransferIfIdle();
    // Lets go of the transfer: freed at once when idle, else once none of its handlers runs.
    void ReleaseTransfer();
    // One of the record's transfers, its own or one it let go of, is running a handler: the record must
    // not go now.
    bool InsideTransferHandler() const;
    // --- Previews ---

    // Kind: what the content type or the name suggests (a TMediaKind); the result is that kind when
    // enough of the partial file is there to be played, else none. AllowAvi: AVI counts as video.
    quint8 GetMediaKind(bool AllowAvi, quint8 &Kind) const;
    // Copies the playable beginning of the partial file into Target; true when anything was copied.
    bool ExtractPreview(const QString &Target) const;

    // --- The remote ZIP's directory ---

    // Reads the fetched directory from the partial file; true when it parsed. With Offer, the first time,
    // when member choice is wanted, the main window is asked to offer the members, or to tell that an
    // archive of the 64-bit format cannot offer them; the transfer waits for that meanwhile.
    bool LoadZipDirectory(bool Offer = true);
    // The chosen members become the ranges to fetch; a running transfer restarts on them keeping its file.
    void ApplyZipSelection();
    // Member mode from now on: a running transfer restarts, else the download starts again from nothing.
    void RestartForZipContents();
    // After an archive test found damaged members (Ranges, in archive order): asks, then turns the finished
    // file back into a partial one whose parts lack only those stretches, or fetches it all again when
    // the server cannot resume.
    void RepairDamagedArchive(std::vector<TZIPErrorEntry> Ranges);

    // --- Operations of the start, stop and completion code ---

    // Puts the download into the queue and asks for a queue pass (StartNow: that prefers this download).
    void Queue(bool StartNow);
    // Starts at once when no name conflict holds it, it is stopped, failed or waiting, and fewer than ten
    // downloads of its list run (whatever the options allow).
    void StartNow();
    // Chooses the proxy for ForURL (null: the download's own address; a given one, a redirect target or a
    // mirror, is logged first) and, with CreateTransfer, makes the transfer of the class that the scheme
    // and the proxy need, freeing one of the wrong class. The chosen proxy; null for a direct connection.
    TProxySettings *PrepareTransfer(bool CreateTransfer, const TURL *ForURL = nullptr);
    // The start of the queue pass and of StartNow: completes a download whose data are all there, or
    // hands it to its transfer or to the external downloader.
    void DoStart();
    // Finishes a download whose data are all there: the partial file becomes the target file. Interactive:
    // one attempt to move it, and a message when that fails; otherwise up to 20 attempts 250 ms apart.
    void ProcessCompleted(bool Interactive);
    // The retry timer's next move attempt of a waiting completion.
    void OnMoveRetryTimer();
    // A completion is under way (it may wait between attempts); no second one starts meanwhile.
    bool CompletionRunning() const { return Completion != nullptr; }
    // A question about its finished file waits: the download reads as downloading until the file is placed.
    bool PlacementAsked() const { return placementAsked; }
    // The converter works on this download's video to make it an mp3: the download is not done until it ends.
    bool ConversionAwaited() const { return completionTold == TCompletionTold::AfterConversion; }
    // A completed download the list file holds as awaiting the converter: its report still tells the user.
    void AwaitConversion() { completionTold = TCompletionTold::AfterConversion; }
    // The video page the download came from (empty when none); "&noredirect=1" is dropped unless kept.
    QString GetVideoPageURL(bool KeepNoRedirect) const;
    // The address the copy commands give: the video page (without "&noredirect=1") when UsePage and one
    // is known, else the URL.
    QString GetCopyURL(bool UsePage) const;
    // Whether the download comes from the video site: its own address or the page it was found on.
    bool IsVideoSiteDownload() const;
    // The address names a file of its own that could be looked for elsewhere; a video page names none.
    bool AddressNamesFile() const;
    // Whether the download is a page of the video site that lists videos (feed, playlist, channel).
    bool IsVideoListPage() const;
    // Adds the download of a video's subtitles as an auxiliary download of this one.
    void AddSubtitleDownload(const QString &SubtitleURL, const QString &Name);
    // Takes the finished other part of a video (Name); a stopped download goes back into the queue so its
    // completion joins the parts.
    void TakePairedPart(const QString &Name);
    // Takes a finished subtitle file of this download.
    void AttachSubtitle(const QString &Path);
    // Whether the download may be reported to the download-statistics service (IgnoreSettings: also
    // when it was reported already).
    bool CanReportToTop(bool IgnoreSettings) const;
    // The address the statistics report names: a video page or game-portal page the download came
    // from (a game portal's file name without its last "_" part), else URL.
    QString TopReportAddress() const;
    // Fetches the external downloader's program; true when that fetch started.
    bool FetchAdditionalModules();

    // --- The video tool and the video site ---

    // The quality index the video services get: the download's own, else the options'.
    qint32 GetVideoQuality() const;
    // The format ids that videotids keeps ("<video>,<audio>,"); 0 where one is missing or no number.
    void ParseVideoTids(qint32 &VideoTid, qint32 &AudioTid) const;
    // The parameter tag string of a request to the video services; WithTool adds what the tool needs to
    // fetch the file itself (its path, folder, proxy and target).
    QString BuildVideoServiceParams(qint32 VideoTid, qint32 AudioTid, bool Subtitles, bool WithTool);
    // Lets the video tool find a fresh media address before the transfer runs; true when it started.
    // NeedsModules: the tool is missing and its fetch was asked for; the download does not run now.
    bool StartYtdlLinkRefresh(bool &NeedsModules);
    // Asks the video tool for the media addresses of PageURL; InThread: on a worker whose result
    // comes back later ("inthread"). Empty when nothing came back.
    QString GetNewLinksWithYtdl(const QString &PageURL, qint32 VideoTid, qint32 AudioTid, bool InThread);
    // Page as the video tool is handed it: with the login the download's own requests would send there
    // (its own login for its own origin, else the page's, else a site rule's), escaped within the address.
    QString VideoToolPageURL(const QString &Page) const;
    // The page the video tool reads for this download: its address, or the page its media came from.
    QString VideoToolPage() const;
    // The media address expired: the video tool gets new ones, each applied to the download of its
    // role; true when they were applied or the tool's own file was taken over.
    bool RestoreLinkWithYtdl();
    // The video tool is missing: asks for it; true when its fetch started (the download then stops,
    // otherwise it goes back into the queue without the tool).
    bool FetchVideoToolThenRetry();
    // Has the video tool fetch the subtitles of the video page.
    void StartSubtitles();
    // The addresses a video page resolved to: the media (or "RestartOnly": the download only queues
    // again), its name, a second part and the subtitles. With a paired audio download the first pair
    // goes to that download and this one takes the second.
    void ApplyNewVideoLinks(const QString &MediaURL, const QString &Name, const QString &NextURL,
                            const QString &NextName, const QString &SubtitleURL);
    // Adds the separately fetched audio stream of this video as a download of its own, paired with it.
    void AddPairedAudio(const QString &AudioURL, const QString &Name);
    // The video of this audio download is being fetched now.
    bool IsPairedPartDownloading() const;
    // The paired audio download stalled at speed 0: it stops with an error to be retried; true then.
    bool RestartStalledPairedPart();
    // A finished video page, or the video tool's Reply about it, goes on with the media address it
    // names; false when the download is complete as it is.
    bool ResolveVideoPage(const QString &Reply);
    // Takes over a partial file that the video tool wrote itself, when it lies in the tool's temporary
    // folder or in the save folder; true when it did.
    bool AdoptToolDownload(const QString &Path);
    // Whether a finished page of the video site's data service names a next page; decided once.
    bool HasNextPlaylistPage();
    // Stops the download (Requeue: back into the queue once stopped), and the other half of a
    // video/audio pair with it.
    void Stop(bool Requeue);
    // A free numbered variant of the display name ("name[2].ext"), continuing the list's numbering of
    // the same name.
    QString MakeNumberedName();
    // Asks about a name conflict; on yes the download takes a numbered name (or the properties window
    // lets the user choose one) and, with RequeueAfterAsk, goes back into the queue.
    void AskNameConflict(bool RequeueAfterAsk);
    // Pauses the download in the external downloader, which sets its state (Requeue: waiting).
    void PauseExternal(bool Requeue);
    // The login window's OK: the login becomes a site rule for the origin that asked (SaveAsSiteRule, when
    // that rule could be added), and the download's own, or, when another origin asked (a redirect
    // target), the login for that origin alone; the downloads that waited for this answer take it too;
    // then the download starts again.
    void ApplyLogin(const QString &NewUser, const QString &NewPassword, bool SaveAsSiteRule);
    // The public start (the update window, a main-window command).
    void Start();
    // The site explorer's listing job lists Entry: over the running connection when the transfer can
    // reuse it, else with a new start. The transfer reports to Entry's host.
    void StartFromSiteExplorer(IFileFolder *Entry);
    // The pause and resume button: a running or waiting download stops, a stopped or failed one queues.
    void TogglePause();
    // An external download gave no data for the time-out: it makes way when others wait, else it is
    // given the time-out again.
    void YieldExternalSlot();

    // True when a name conflict keeps this download from starting now.
    bool CheckNameConflict(bool RequeueAfterAsk, bool AutoRename);
    // Whether another listed download owns this one's target or partial file.
    bool HasListedTargetConflict();
    // Moves this download to the next free numbered name in its folder.
    void TakeNumberedName();
    // The URL changed while downloading: the running transfer continues on it in the same partial file;
    // without a transfer or for another protocol the download restarts on it (SwitchURL). Either way the
    // new URL stays when the run ends.
    void ChangeURL(const QString &NewURL);
    // Restarts the download on another URL (a mirror, a redirect): the first URL of the run comes back when
    // the run ends. The transfer is replaced 500 ms later, so that the caller, often the running transfer
    // itself, can return first.
    void SwitchURL(const QString &NewURL);
    void OnUrlSwitchTimer();
    // Writes the download's line into the folder's "descript.ion" (moving it from OldName).
    void UpdateDescriptIon(const QString &OldName);
    // The tray notice and the download-complete window of a finished download, as the options allow.
    void CompletionNotice(bool ShowDialog, bool ShowBalloon);
    // The external downloader finished this download: history, descriptions, notices.
    void CompleteExternalDownload();
    // Opens the finished file with the download's run arguments (aropt) once the user agrees; aropt is
    // used up either way.
    void RunAfterDownload();
    // Queues the download for the download-statistics report when that is allowed.
    void ReportToTop();
    // Writes or updates the description file beside the download.
    void WriteTxtDescription(bool UpdateOnly);
    // A finished web page: its images become downloads into the site's folder, and the page, saved there,
    // points at their local copies. False when it has no images or the user declined.
    bool ExtractPageImages();
    // A finished M3U playlist that lists further playlists goes to the list import; false for a playlist
    // of media entries (a stream) or none.
    bool ImportPlaylistFile();
    // The server's date of the file from LastModified, in local time; 0 when none can be read.
    TDateTime ServerFileDate() const;
    // The finished file on disk: an external download's SaveDir + SaveAs (or, AllowFolder, that folder),
    // else an existing FileName of an own download; empty when neither exists.
    QString GetLocalPath(bool AllowFolder) const;
    // Whether the external downloader reports this download's file; false for an own download.
    bool ExternalFileExists() const;
    // SaveDir + the external name + Suffix; empty when there is no such name or it would leave the save
    // folder (absolute, or holding ".."): the name comes from torrent metadata, which anyone can write.
    QString ExternalPath(const QString &Suffix) const;
    // ExternalPath, with an error line when the name is refused.
    QString CheckedExternalPath(const QString &Suffix);
    // The external downloader's job that runs now: the followed-by id when set, else the external id.
    QString GetActiveExternalID() const;
    // Deletes what a finished video and audio merge left behind ("nd|" in aftvfile) and then clears
    // aftvfile; true when aftvfile is empty afterwards.
    bool DeleteMergeLeftover();
    // The download's state as the plug-ins ask for it: elements without blanks, values unescaped.
    void GetStatusXml(QString &Xml);
    // Puts the file the converter made (its note in converterNote) in place of the download's file;
    // true when the record changed. The end of an awaited conversion: without a converted file the video
    // stays the download, completed all the same. A download already heard of is not told again.
    bool ReplaceWithConvertedFile(const QString &converterNote);
    // Adds the mirror addresses of Text (CR LF lines); the number added.
    int ImportMirrors(const QString &Text);
    // The display name is an ".mp3".
    bool IsMp3() const;
    // The share-ratio suffix of a completed external download that no longer seeds.
    void UpdateRatioText();

    // --- Fields ---

    std::unique_ptr<TProxySettings> ProxySettings; // null for a direct connection
    std::unique_ptr<IDownloadProgressWindow> ProgressForm;
    std::unique_ptr<IDownloadCompleteWindow> CompleteDialog;
    std::unique_ptr<ILoginWindow> LoginDialog;
    std::unique_ptr<QTimer> UrlSwitchTimer;
    qint32 ListIndex = 0;
    bool FromSiteExplorer = false;
    // A login given while the refused listing was still closing: the listing starts again once closed.
    bool ListAgainWhenStopped = false;
    // The login window waits for the user's answer; the user closed it without one, until that is told.
    bool LoginAwaited = false;
    bool LoginDeclined = false;
    // The refused login that the login window asks about, or whose answer in another download's window
    // this download waits for; none once a run starts.
    std::optional<TServerLogin> RefusedLogin;
    // The refused request was a paused download's size request: the answer sends only that again.
    bool RefusedSizeQuery = false;
    qint32 LastRepaintTick = 0;
    QString ResolvedMediaURL;
    QString ResolvedSaveAs;
    bool CookiesFromPage = false;
    QString nexttsaveas;
    QString ResolvedSubtitleURL;
    bool IsSubtitle = false;
    qint32 PageRetryCount = 0;
    qint32 NextPageState = -1; // -1 not yet looked at, 0 none, 1 a next page exists
    QString FileName;
    QString FileNameLower;
    QString SaveAs;
    QString SaveAsLower;
    QString RemoteFileName;
    QString RemoteFileNameLower;
    QString LastError;
    TShownReason LastReason;                // of the last failure; TextID 0 when it gave none
    std::optional<TRetryWait> RetryWaiting; // the running transfer's, as it last said
    bool YtdlRefreshStarted = false;
    qint32 ExternalErrorCount = 0;
    bool PausedForOthers = false;
    TDownloadFileList *List = nullptr;
    TProgrammOptions *Options = nullptr;
    qint32 NodeID = 1;
    qint32 RowIndex = 0;
    qint32 ID = 0;
    QString extdid;
    QString ExternalFollowID;
    QString ExternalStatusText;
    quint8 extdstate = 0;
    qint32 ExternalInfoRequests = 0;
    QString extdfilename;
    bool RestartSeeding = false;
    double ShareRatio = 0;
    QString URL;
    std::unique_ptr<TURL> ParsedURL;
    // The first link of the playlist page at the previous check; later imports mark only newer links.
    QString LastPlaylistFirstLink;
    QString rurlfdt;
    QString SaveDir; // ends with "/" when set
    qint64 Size = 0;
    qint64 DownloadedSize = 0;
    qint64 UploadedSize = 0;
    quint8 State = StatePaused;
    QString Comment;
    QString LastModified;
    qint32 UseLogin = 0; // LoginGiven or 0
    QString User;
    QString Password;
    qint32 MaxSections = 0;
    qint32 SiteMaxSections = 0;
    qint32 UseProxy = 0;
    quint8 ResumeMode = ResumeUndetermined;
    QString Referer;
    quint8 Sheduled = 0;
    TDateTime Date = 0;
    qint32 DownloadTime = 0;
    QString ContentType;
    QString ExtraCookies;
    qint32 LastCheckOnUpdateDate = 0;
    quint8 Priority = PriorityNormal;
    qint32 ImgSrcForID = 0;
    // Set for a plug-in update the program fetches; the list file never keeps it.
    std::optional<TPluginUpdateCheck> PluginUpdate;
    qint32 ProxyID = 0;
    quint8 FTPSSLType = 0;
    QString UserAgent; // "user-agent" in the list file
    qint32 videoq = -1;
    QString videotids;
    bool Hidden = false;
    QString aropt;
    quint8 SubState = SubStateConnecting;
    qint32 Speed = 0;
    qint32 UploadSpeed = 0;
    qint32 MovePercent = -1; // how far the completion's copy to another file system is; -1 when none runs
    qint32 YtdlProgressStep = 0;
    qint64 StallCheckSize = 0;
    qint32 StallCheckCount = 0;
    double TimeLeft = 0; // a date-time span (days)
    bool NotRead = false;
    TDownloadFile *Transfer = nullptr; // owned; null while idle
    QString CertificatFileName;
    QString PrivateKeyFileName;
    QString lpurlfr;
    QString parforaddrss;
    qint32 NextSectionLogID = 0;
    QString PendingFileName;
    TLogList LogList; // the download's log
    bool CheckExistingFile = true;
    bool ErrorRetryable = false;
    TGetSize SizeQuery;
    std::shared_ptr<TZIP> ZIP; // the remote ZIP state, shared with the transfer
    qint32 ZIPMode = 0;  // 0 not decided, 1 off, 2 on
    std::unique_ptr<TMirrors> Mirrors;
    QString RestoreURL;
    bool MirrorRotationStarted = false;
    bool OriginRetried = false; // the mirror rotation of this run tried the download's own address
    QString PostData;
    bool HasOwnLogHandler = false;
    quint8 AllFromFolder = 0;
    // The answer about this folder download fetched again, which its files and subfolders follow; 0 until
    // asked. Not kept in the list file.
    qint32 FolderAnswer = 0;
    bool ReplaceOnRestart = false;
    // The file the user already agreed to have replaced when asked whether to download again: the
    // completion replaces it without asking a second time.
    QString AgreedReplacement;
    qint32 stodt = 0;
    bool DontReport = false;
    bool CategoryUpdateStart = false;
    qint32 RetryPending = 0;
    bool PartCompleted = false;
    quint8 crmp3ad = 0;
    QString nextturl;
    QString aftvfile;
    QString srtfile;
    QString vturl;
    QString vtinfo;
    quint8 isgzip = 0;
    quint8 deliferr = 0;
    bool MergeRunning = false;
    QString TaskTag;
    qint32 pdvvid = 0;
    qint32 PairedAudioID = 0;
    QString VideoPageError;
    bool YtdlPending = false;
    quint8 dbyytdl = 0;
    quint8 uytdl = 0;
    qint32 YtdlCountdown = 0;
    qint32 YtdlThread = 0; // the video tool's running job, 0 when none
    qint32 YtdlRetryPause = 0;

private:
    void showReasonChange();

    std::unique_ptr<TRecordTransferOwner> transferOwner;
    // The login window's answer for an origin other than the record's own; kept for this session only.
    std::optional<TServerLogin> OtherOriginLogin;
    std::unique_ptr<TCompletionRun> Completion;
    bool placementAsked = false;
    // Whether the user heard of the last completion (its sound and notices), or will once the converter
    // reports: a late report must not tell it again, and one after a restart of the program still does.
    enum class TCompletionTold : quint8
    {
        No,
        AfterConversion,
        Yes
    } completionTold = TCompletionTold::No;
    std::unique_ptr<QTimer> MoveRetryTimer;
    // Transfers let go while one of their own handlers ran: freed once it has returned.
    std::vector<std::unique_ptr<TDownloadFile>> RetiredTransfers;
    std::unique_ptr<QTimer> RetireTimer;

    bool continueWithResolvedMedia();
    void listAgain();
    void takeLogin(const TURL &Server, const QString &NewUser, const QString &NewPassword);
    bool askAboutRefusalOutsideDownloads();
    // The record goes on for good with next, an address it found itself: on another origin it keeps no
    // login.
    void forgetLoginOffOrigin(const TURL &next);
    void answerWaitingDownloads(const TServerLogin &Asked, const QList<qint32> &IDs,
                                const TSiteLogin *Answer);
    void takeAnswerOfAnother(const TServerLogin &Asked, const TSiteLogin *Answer);
    void sendRefusedRequestAgain();
    void retireTransfer();
    void moveEnded(TFileMoveJob::TOutcome outcome, const QString &source);
    void showMoveProgress(qint64 copied, qint64 total);
    void reportNoRoom(const QString &source, const QString &target);
    void freeRetiredTransfers();
    // Some of the URLs are other downloads of the list (completed ones only, with completedOnly).
    bool listsEntry(const QStringList &URLs, bool completedOnly) const;
    // The folder target; own is false for a folder without a folder of its own (a server's root), whose
    // files go into the download's save folder.
    QString folderTarget(bool &own);
    // path, or the first numbered name beside it that neither a file nor another download holds.
    QString freePath(const QString &path) const;
    void aimAtNextDocument(const QString &address);
    void takeTagName();
    void takeURLExtension();
    void noteCompleted();
    bool convertsToMp3(const QString &file) const;
    void convertToMp3(bool noticeDialog, bool noticeBalloon);
    void tellConverted(bool noticeDialog, bool noticeBalloon);
    bool takeConvertedFile(const QString &converterNote);
    void keepWebPageAsPage(QString &target);
    bool settleExistingTarget(QString &target);
    bool askReplaceExisting(QString &target);
    int askAboutPlacement(IMainWindowServices &window, qint32 questionID, const TMessageBox &box);
    void showWhileAsked(quint8 state, bool asked);
    void keepUnplaced();
    enum class TMergeStart
    {
        NoMerge,
        Started,
        NoRoom
    };

    void attemptMove();
    void moveIntoPlace();
    bool leftTheList() const;
    TMergeStart startMerge();
    void onMergeFinished(bool exitedCleanly);
    void takeMergedFile();
    void reportNoRoomForMerge(qint64 needed, qint64 free);
    bool waitForOtherPart();
    bool isOwnPartFile(const QString &path) const;
    void finishMove(bool moved);
    bool renameInPlace(const QString &target);
    bool continueWithNextPart(const QString &target);
    bool continueWithNextListPage(const QString &target);
    void handOverCompleted(const QString &target);
    void finishOrdinary();
    void tellCompleted(bool noticeDialog, bool noticeBalloon);
    void leaveList(const QString &target);
    // The members were asked for: the option to choose them for every ZIP, or the download's own choice.
    bool zipContentsWanted() const;
    void offerZipContents();
    void reportNotMoved(const QString &target);
    void showNotMovedBox(IMainWindowServices &window, const QString &text);
    bool handFetchedTorrentAgain();
    TExternalHandOver handTorrentToExternal();
    bool recordCompletion(const QString &target);
    bool continueAsStream(const QString &target);
    bool askForPageImages(int count);
    void addPageImage(const QString &address, const QString &folder, bool last);
    void writeHistory(const QString &path, qint64 size);
    void renameHistory(const QString &oldPath);
    bool isAuxiliary() const;
    QString readFinishedPage();
    void dropPairedAudio();

    void applyStateEffects(quint8 oldState, quint8 NewState, quint8 NewSubState, qint32 Section);
    void noteStoppedState(quint8 NewState);
    void noteErroring();
    void showProgressSizes();
    void updateRow(bool repaint) const;
    void markListModified() const;
    void applySaveDir(const QString &NewSaveDir);
    void applyURLAndMirrors(const QString &NewURL, const QString &NewMirrors, bool keepMirrorsOnEmpty,
                            bool &urlChanged);
    void applyNodeID(qint32 NewNodeID);
    void finishPropertyChange(bool nameOrURLChanged);
    QString fileFolder() const;
    void dropVideoPagePlaceholderName();
    // Whether the running transfer is of the kind an address of scheme needs.
    bool fitsTransfer(const QString &scheme, bool ftpThroughHTTP) const;
    void createTransfer(const QString &scheme, bool ftpThroughHTTP);
    bool completeFromPartialFile();
    void startTransfer(bool nextPageWasKnown);
    QString runTarget();
    bool isSwitchingURL() const;
    void endSwitchedRun();
};

// Whether an MP3's tag name (at least 6 characters) has a word of 4 or more characters, none of which occurs
// in CurrentName.
bool NameDiffersFromTags(const QString &CurrentName, const QString &TagName);

// A finished module download (an ImgSrcForID mark) goes to what waits for it: the plug-in loader, the
// update of a plug-in named in FileName, or the downloads that waited for the module.
void HandOverModule(TDownloadFileList &List, qint32 Mark, const QString &FileName);

// Makes the transfer of an ftp download that goes through no HTTP proxy; null when there is none.
using TFTPTransferFactory = std::function<TDownloadFile *(TDownloadFileData &Record)>;
// The factory in use; tests replace it.
TFTPTransferFactory &FTPTransferFactory();
