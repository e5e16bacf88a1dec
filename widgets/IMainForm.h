#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "foundation/Language.h"

class IDialogPickers;
class IRemoteAccess;
class QAction;
class QMenu;
class QToolBar;
class QWidget;
class TAddWindows;
class TBannerList;
class TDownloadFileData;
class TDownloadFileList;
class TLogList;
class TMyBaloonHint;
class TMyNodeList;
class TPluginManager;
class TSkinImages;
class THandOverValues;
class TK4ZRegistry;
class TProgrammOptions;
class TVideoServices;
struct THandOverFrame;
struct TUrlOptions;

// What the dialogs, the site explorer and the integration layer use of the main window beyond
// IMainWindowServices. Questions go through AppContext().MainWindow's message boxes.
class IMainForm
{
public:
    virtual ~IMainForm() = default;

    // False while a download merges its video and audio; closing waits for it then.
    virtual bool CanCloseNow() const = 0;
    // The Exit command: closes the main window through its normal close path.
    virtual void ExitActionExecute() = 0;
    // The program-wide options the windows read and change; saved with TProgrammOptions::Save.
    virtual TProgrammOptions &Options() = 0;
    // The text of id in section of the chosen language; "" when missing.
    virtual QString LanguageText(TLanguageSection section, int id) const = 0;
    // Opens the help contents.
    virtual void ContentsActionExecute() = 0;
    // Shows the options window on page, modally; the options and the proxy list may have changed after.
    virtual void ShowOptionsDialog(int page) = 0;
    // Arms the scheduler's triggers afresh, as the options window does after its changes are applied.
    virtual void ResetScheduler() = 0;
    // The file-open dialog and the input box every dialog asks through.
    virtual IDialogPickers &Pickers() = 0;
    // Empties the input histories that names lists ("all", or each name between blanks), with the lists of
    // their open boxes.
    virtual void ClearInputHistories(const QString &names) = 0;
    // Asks, then deletes the history records of the shown period (all: every record); true when records
    // remain.
    virtual bool DeleteHistoryRange(bool all) = 0;
    // Copies the settings and lists that flags selects (seven "0"/"1" positions: options, all options, site
    // rules, categories, history, download list, proxies) into folder, or restores them from it; false
    // when the copy failed.
    virtual bool ExportSettings(const QString &flags, const QString &folder) = 0;
    virtual bool ImportSettings(const QString &flags, const QString &folder) = 0;
    // Remembers text as the program's own clipboard text, which the clipboard watch then ignores.
    virtual void SetOwnClipboardText(const QString &text) = 0;
    // Switches the clipboard watch on for enable (the catching of copied links) or for copied video links.
    virtual void UpdateClipboardMonitor(bool enable) = 0;
    // The deletions a progress window asks for; the main timer serves them on its next tick. The flag
    // applies to every pending id.
    virtual void SetPendingDeleteWithFiles(bool withFiles) = 0;
    virtual void AddPendingDeleteID(qint32 id) = 0;
    // In query mode whether the download's complete or partial file can be played now, with the
    // caption of the player in playerCaption; otherwise plays it.
    virtual bool PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly) = 0;
    // Shows the main window with the download's log.
    virtual void ShowDownloadLog(qint32 id) = 0;
    // The caption and hint of the open command for the kind of fileName: programs, audio and video, other
    // files.
    virtual void GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const = 0;
    // Turns the completion balloon of the tray on the very first time only; saving is the caller's.
    virtual void EnableCompleteBalloonOnce() = 0;
    // Shows the main window with the download's row selected, switching to all downloads when the shown
    // category hides it; an unknown id only shows the window.
    virtual void RevealDownload(qint32 id) = 0;
    // Asks for a file, proposing defaultName, and saves the whole log there.
    virtual void SaveLogToFile(const TLogList &log, const QString &defaultName) = 0;
    // Asks for a file, proposing defaultName, and saves the lines there.
    virtual void SaveLinesToLogFile(const QStringList &lines, const QString &defaultName) = 0;
    // Opens a page of the program's help.
    virtual void ShowHelpTopic(const QString &topic) = 0;
    // The names of the interface language files, sorted, without extension.
    virtual QStringList ListLanguages() const = 0;
    // The texts of the installed language name, as far as its file holds them.
    virtual std::unique_ptr<TLanguage> InstalledLanguage(const QString &name) const = 0;

    // What the site explorer hands to the downloads.
    // Opens an add-download window for url with the login of its server.
    virtual void AddUrlFromSiteExplorer(const QString &url, const QString &user, const QString &password) = 0;
    // The hand-off file of caught links is ready for context: the caught-links window opens on it once the
    // caller has returned.
    virtual void PostCatchList(int context) = 0;
    // The portal's pages of opinions on a download's file and of mirrors for it. Unknown ids do nothing.
    virtual void OpenReadCommentsPage(qint32 id) = 0;
    virtual void OpenFindMirrorsPage(qint32 id) = 0;
    // The portal's page for an opinion on a download's file; nothing for a download the portal must not
    // hear of.
    virtual void OpenAddCommentPage(qint32 id) = 0;
    // The portal's search for the download's file name and size; nothing for an address without a file name.
    virtual void SearchSameFile(qint32 id) = 0;
    // The portal's mirror search for an address not added yet.
    virtual void OpenFindMirrorsPageForUrl(const QString &url) = 0;
    // Shows the portal's search for query in category (0 all to 6 documents) and remembers the query.
    virtual void SearchOnSite(const QString &query, int category) = 0;
    // Adds the mirrors an option tag string names to the open add-download window showing url, or to the
    // download of its "did"; true when one of them took them.
    virtual bool AddMirrorsFromOptions(const QString &url, const QString &tags) = 0;
    // Answers the open question about an ignored link for the same file with url instead; false when
    // no question is open for that file.
    virtual bool PassLinkToOpenQuestion(const QString &url) = 0;
    // The menu of the progress windows' section maps (their colour schemes); null when there is none.
    virtual QMenu *SectionMapMenu() = 0;
    // Whether progress windows have a banner strip, and the banners it shows.
    virtual bool ShowBanners() const = 0;
    virtual TBannerList *Banners() = 0;

    // The values of the hand-over being served; they never reach the settings file.
    virtual THandOverValues &HandOverValues() = 0;
    // Reads an add-URL option tag string into options, with the program's option for the video site's
    // cookies.
    virtual void ParseUrlOptions(const QString &tags, TUrlOptions &options) = 0;
    virtual TAddWindows &AddWindows() = 0;
    // Shows download's properties in the add-download window made at start-up, as a plug-in asks; false
    // without that window.
    virtual bool ShowPluginProperties(TDownloadFileData *download) = 0;

    // What the add-download window reads of the main window.
    // The category a new download falls into when nothing else chose one: the shown category, 1 while a
    // history view is shown.
    virtual qint32 CategoryForNewDownload() const = 0;
    // The embedded browser's mark that the next URL carried the ".download" marker; taking it clears it.
    virtual bool TakeDownloadSuffixPending() = 0;
    // True for the first filling of the folder history after start only.
    virtual bool TakeFirstFolderHistoryLoad() = 0;
    // While set, the caught-links batch adds its downloads without showing the add-download windows.
    virtual bool CatchUrlsOpen() const = 0;
    virtual void SetCatchUrlsOpen(bool open) = 0;
    // The folder of the program's skin files, with a trailing "/".
    virtual QString SkinsFolder() const = 0;
    // The skin in use, whose pictures the windows show; null when there is none.
    virtual const TSkinImages *SkinInUse() const = 0;
    // Makes a category under parentID in the category window; its id, or parentID when cancelled.
    virtual qint32 AddCategory(qint32 parentID) = 0;
    // Edits a category in the category window, asked by an add-download window or not; 1 on OK.
    virtual int EditCategory(qint32 id, bool fromAddWindow) = 0;
    // Refills the category tree and selects selectID.
    virtual void RebuildCategoryTree(qint32 selectID) = 0;
    // Selects the tree's node of that category; 0 or an unknown id does nothing.
    virtual void SelectCategoryNode(qint32 id) = 0;
    // The list of downloads; null before it is loaded.
    virtual TDownloadFileList *DownloadFileList() = 0;

    // Whether the converter (mode 1) or ffmpeg (mode 2) is present, offering to get it when missing; path
    // receives where it is.
    virtual bool FindConverter(QString &path, int mode) = 0;

    // Switches the download to fetching its ZIP contents first; asks before losing 10000 bytes or more.
    virtual void ConfirmDownloadWholeFile(TDownloadFileData *download) = 0;
    // The download the open update-check window fetches the service's answer with; null without one.
    virtual TDownloadFileData *FastUpdateDownload() const = 0;

    // What the site explorer takes over of the main window: its font, its commands in the explorer's
    // menus and toolbar, the skin's toolbar and the toolbar editor. None or null without the main window.
    virtual std::optional<QFont> MainWindowFont() const = 0;
    virtual QAction *HelpContentsCommand() = 0;
    virtual QAction *HomePageCommand() = 0;
    virtual QAction *AboutCommand() = 0;
    virtual QAction *OptionsCommand() = 0;
    virtual QAction *SiteManagerCommand() = 0;
    // A toolbar under parent with the main toolbar's skinned background.
    virtual QToolBar *NewSkinnedToolBar(QWidget *parent) = 0;
    // The height of the skin's toolbar background, which the buttons take as their side; 0 without it.
    virtual int SkinnedButtonSide() const = 0;
    // Whether the explorer's buttons show captions: its option.
    virtual bool ExplorerToolButtonCaptions() const = 0;
    // The skin toolbar's picture image as an icon, for buttons the style draws with their captions.
    virtual QIcon SkinnedToolButtonIcon(int image) const = 0;
    // Edits the toolbar of owner in the toolbar editor: 1 after OK, else 2.
    virtual int AdjustToolBar(QWidget *owner) = 0;

    // What the update check and the external downloads read of the main window.
    // Whether a language file is loaded; without one the windows keep their texts.
    virtual bool LanguageLoaded() const = 0;
    // Whether the running update check is the scheduled one, not the user's, and whether it carries the
    // module information.
    virtual bool AutoUpdateCheckRunning() const = 0;
    virtual bool ModuleCheckAsked() const = 0;
    // The main window's settings store, where the check counts what it reports.
    virtual TK4ZRegistry &SettingsStore() = 0;
    // The programs found at start-up; "" for none.
    virtual QString YtDlpProgram() const = 0;
    virtual QString Aria2cProgram() const = 0;

    // What the tray's notice window reads of the main window.
    // The text of id in the section its thousands name.
    virtual QString MainText(int id) const = 0;
    // The options while they exist: null before start-up loads them and after shutdown frees them.
    virtual const TProgrammOptions *LoadedOptions() const = 0;
    virtual QAction *OpenFolderCommand() = 0;

    // The plug-in host commands'.
    // The core's and the options window's entries of these names; the main window's one function serves both.
    virtual TMyNodeList *Categories() const = 0;
    virtual QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const = 0;
    virtual void NotifyOptionsChanged() = 0;
    virtual IRemoteAccess *Ras() = 0;
    virtual void InitDialUp() = 0;
    // A value of the settings store; "" once the store is gone.
    virtual QString ReadSetting(const QString &name) = 0;
    // The list's start-all and stop-all commands.
    virtual void StartAllDownloads() = 0;
    virtual void StopAllDownloads() = 0;
    // Queues the paused and failed downloads of a category (withSubcategories: of its descendants too);
    // StopCategoryDownloads stops the running and waiting ones.
    virtual void StartCategoryDownloads(qint32 categoryID, bool withSubcategories) = 0;
    virtual void StopCategoryDownloads(qint32 categoryID, bool withSubcategories) = 0;
    // Runs a speed mode's command: 0 unlimited, 1 to 4 the limited modes in the options' order.
    virtual void ChooseSpeedMode(int mode) = 0;
    // Sets how many downloads run at once, as the toolbar's control does.
    virtual void ChangeMaxDownloads(qint32 limit) = 0;
    // The running downloads, as the main timer counted them last.
    virtual int ActiveDownloads() const = 0;
    // The external downloader's seeding downloads; 0 while it does not run.
    virtual int SeedingDownloads() const = 0;
    // Serves a hand-over frame as one from another process.
    virtual int DispatchHandOverFrame(const THandOverFrame &frame) = 0;
    // Dials entry in the dial window; nothing without the dial-up area.
    virtual void DialEntry(const QString &entry, int attempts, int pauseSeconds) = 0;
    // The window exits at its next tick, after the caller has returned.
    virtual void ExitAtNextTick() = 0;

    // The integration services'.
    // The options window's entry of this name.
    virtual TPluginManager *Plugins() = 0;
    // The video-services library, the tray notices; null while there is none.
    virtual TVideoServices *VideoServicesLibrary() = 0;
    virtual TMyBaloonHint *TrayNotices() = 0;
    // What the core asks of the integration under these names and the main window's areas serve.
    virtual bool VideoPreviewRecent() const = 0;
    virtual void QueueStatisticsReport(qint32 downloadID) = 0;
    virtual void RunPendingUpdateCheck() = 0;
    virtual void ProcessUpdateReply(bool showNotices) = 0;
    virtual void ProcessNewsFile() = 0;
    virtual void HideUpdateCheckWindow() = 0;
};
