#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "dialogs/BannerK4Z.h"
#include "downloads/HistoryFileList.h"
#include "foundation/DateTimeValue.h"
#include "dialogs/AddWindows.h"
#include "widgets/HandOverValues.h"
#include "widgets/ActionTexts.h"
#include "widgets/IMainForm.h"
#include "mainwindow/KeptTexts.h"
#include "mainwindow/ListColours.h"
#include "dialogs/OptionsWindow.h"
#include "platform/HandOverFrame.h"
#include "services/MainWindowServices.h"

class QAction;
class QDialog;
class ISiteExplorerForm;
class QLockFile;
class QMenu;
class QSplitter;
class QTimer;
class ISpeedSamples;
class TArchiveCommands;
class TAutoActions;
class TBrowserButtons;
class TCategoryTreeView;
class TColourModeMenu;
class TCatchURLsForm;
class TClipboardIntake;
class TCopyMoveSortCommands;
class TDialUp;
class TDeleteWithFile;
class TDesktopActions;
class TFileShellMenu;
class TLauncherProgress;
class TAntivirusCommands;
class TEventSounds;
class TUserActivity;
class TCategoryAutoUpdate;
class THelpCommands;
class TCategoryTreeDrops;
class TDropBasket;
class IDropBasketWindow;
class IHintWindow;
class ISiteRuleWindow;
class TSiteRuleCommands;
class IDialUpWindow;
class IRemoteAccess;
class TExplorerCommands;
class TGlobalHotKeys;
struct TCaughtLink;
class TProgressForm;
class TDownloadListView;
class TDownloadFileList;
class TFindInList;
class TFormShortcuts;
class TMenuStyle;
class TOptionToggles;
class TFindStruct;
class THistoryInterface;
class TK4ZRegistry;
class TLanguage;
class THistoryView;
class TListColumns;
class TListCommands;
class TListExport;
class TSettingsBackup;
class TListFileCommands;
class TLogList;
class TLogPanel;
class TMainForm;
class TMainFont;
class TMainMenu;
class TMainStatusBar;
class TMainTick;
class TMainToolBar;
class TPluginsMenu;
class TMessageForm;
class TOpenCommands;
class TProgrammOptions;
class TPluginManager;
class TVideoServices;
class TProxyList;
class TQuickSearch;
class TQKInterface;
class TSectionCommands;
class TScheduler;
class TSectionMapMenu;
class TMySkin;
class TMalwareScan;
class TStatisticsReport;
class TUpdateCheck;
class TToolPrograms;
class TConverterHandOff;
class TNetworkActivity;
class TMyBaloonHint;
class TSkinsMenu;
class TLanguageMenu;
class TSkinPictures;
class TSpeedModes;
class TIndicatorPanel;
class TProgramNotices;
class TPortalNews;
class TTemporaryStop;
class TTrayArea;
class TWindowCommands;
class TWebPanel;
class IWebBrowserControl;

// What the construction builds that a test may replace; an empty entry takes the program's own.
struct TMainFormParts
{
    std::function<std::unique_ptr<TDownloadFileList>(TProgrammOptions *options)> NewDownloadList;
    // Loads the plug-ins; one may give the exit command (ExitCommandPending) while it loads.
    std::function<void(TMainForm &form)> LoadPlugins;
    // Makes a window for an add-window slot.
    std::function<std::unique_ptr<IAddDownloadWindow>(TMainForm &form)> NewAddWindow;
    // Where stand-ins given in these parts report, by name, the calls they took; the program itself sets none.
    std::function<void(const QString &command)> PendingCommandCalled;
    // Whether the desktop has a tray.
    std::function<bool()> SystemTrayAvailable;
    // The file-open dialog and the input box the dialogs ask through.
    std::shared_ptr<IDialogPickers> Pickers;
    // Makes the about window.
    std::function<std::unique_ptr<QDialog>(TMainForm &form)> NewAboutForm;
    // Makes the site explorer's window.
    std::function<std::unique_ptr<ISiteExplorerForm>(TMainForm &form)> NewSiteExplorer;
    // Make the remote-access object where the system has one, and the dial window.
    std::function<std::unique_ptr<IRemoteAccess>()> NewRemoteAccess;
    std::function<std::unique_ptr<IDialUpWindow>(TMainForm &form)> NewDialUpWindow;
    // Makes the site-rule window.
    std::function<std::unique_ptr<ISiteRuleWindow>(TMainForm &form)> NewSiteRuleWindow;
    // Makes the drop basket window.
    std::function<std::unique_ptr<IDropBasketWindow>(TMainForm &form)> NewDropBasketWindow;
    // Shows the group-download window modally; 1 when it handed a list of links on.
    std::function<int(TMainForm &form)> RunAddGroupWindow;
    // Makes the settings window over owner.
    std::function<std::unique_ptr<IOptionsWindow>(TMainForm &form, QWidget *owner)> NewOptionsWindow;
    // Runs the find window on the search settings with the shown node's name; 1 when it asks to search.
    std::function<int(TFindStruct &options, const QString &nodeName)> RunFindWindow;
    // Makes the notification window of the tray notices.
    std::function<std::unique_ptr<IHintWindow>()> NewHintWindow;
    // Makes the web panel's browser in parent; where it makes none, the program chooses.
    std::function<std::unique_ptr<IWebBrowserControl>(QWidget *parent)> NewWebBrowser;
};

// What one link import is given: a file or a text, and what goes with its links.
struct TImportUrlsArguments
{
    QString FileName{};
    QString Text{}; // its first character may be the mode digit: 2 a page, 3 a strict list of URLs
    bool FromFtpListing = false;
    QString SaveToFolder{};
    int Countdown = 0; // seconds before the caught-links window confirms itself; 0 keeps the current one
    QString Mode{};    // "", "youtube_playlist" or "youtube_playlist_auto"
    TDownloadFileData *Download = nullptr;
    QString Referer{};
    QString Cookies{};
};

// The main window. It is AppContext().MainWindow from the start of its construction to
// the end of its destruction. Its methods live in one source file per role (MainMessageBoxes.cpp,
// MainListView.cpp, MainDesktop.cpp, ...).
class TMainForm final : public QMainWindow,
                        public IMainWindowServices,
                        public IMainForm,
                        public IOptionsHost,
                        public TActionTexts
{
    Q_OBJECT

public:
    explicit TMainForm(TMainFormParts parts = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Takes a frame from the hand-over channel: its values replace those of the previous frame, then
    // DefaultHandler serves it.
    int DispatchHandOverFrame(const THandOverFrame &frame) override;
    // Serves a registered message, from another process or from the program itself (which fills
    // HandOverValues first); the result goes back to a sender that asked for one.
    int DefaultHandler(const THandOverFrame &frame);
    // Serves the hand-over values of a URL hand-over; false only when the user cancelled a modal add
    // window. Files and lists are served only for origin "cli" and the program itself.
    bool HandleHandOver(int optionsSlot, const QString &origin);
    // The program's own hand-over of an address and its option tags (none when empty): the add window
    // opens modeless before this returns.
    void HandOverOwnURL(const QString &url, const QString &options);
    void BrwIntActionUpdate();
    void BrwIntActionExecute();
    // Who asked to show or minimise the window: only the user hears of the hot key that does the same.
    enum class TShowMinimizeCaller
    {
        Program,
        User
    };
    // Minimises a shown window (into the tray where there is one), else shows, restores and activates it.
    void ShowMinimizeActionExecute(TShowMinimizeCaller caller);
    // The window is minimised, or hidden into the tray after a Close with UseMinimizeToTrayOnClose.
    void ApplicationEventsMinimize();
    void ApplicationEventsRestore();
    // The first show hands the program's own command line over as a second start would.
    void FormShow();

    // Construction: turns the freshly built window into the running program.
    void FormCreate();
    // The close query: a Close command of the window minimises it while UseMinimizeToTrayOnClose is on;
    // a running video and audio merge refuses any close.
    void FormCloseQuery(bool &canClose);
    // Destruction: saves the list, the window's state and the categories, and frees what the
    // construction made, in order.
    void FormDestroy();
    // The end of the desktop session (or a termination signal): saves what FormDestroy would.
    void WMEndSession();
    bool IsUpdateCheckDue();
    // The main timer's handler: runs the tick, whose failure ends only that tick.
    void TimerTimer();
    void UpdateWindowCaption();
    // The download list file that the program's own command line names; empty when none.
    QString ListFileFromCommandLine() const;
    // The text of id from the section its thousands name.
    QString MainText(int id) const override;

    // Whether the start routine shows the window (false for a hidden start).
    bool ShowMainForm = true;
    // Set by the embedded browser for a URL that carried the ".download" marker; the add window takes it.
    bool DownloadSuffixPending = false;

    // Folders beyond those of the application context; each ends with "/".
    QString AppDataDir;
    QString SkinDir;
    QString PreviewDir;
    QString PluginDataDir;
    QString YtDlpPath;
    QString Aria2cPath;

    // Long-lived objects, in the order the construction makes them.
    std::unique_ptr<TK4ZRegistry> Settings;
    std::unique_ptr<TFindStruct> FindOptions;
    std::unique_ptr<TProgrammOptions> ProgrammOptions;
    std::unique_ptr<THistoryInterface> History;
    std::unique_ptr<TDownloadFileList> DownloadList;
    std::unique_ptr<TLanguage> Language;
    std::unique_ptr<TProxyList> ProxyList;
    std::unique_ptr<TQKInterface> QKInterface;
    // The plug-ins; null before the construction loads them and after the shutdown frees them.
    std::unique_ptr<TPluginManager> PluginManager;
    // The video-services library loaded for its exports; null before LoadVideoServices and after the shutdown.
    std::unique_ptr<TVideoServices> VideoServices;
    QStringList SameFileAnswers;
    QStringList QKTopExcludedHosts;
    QStringList QKTopIgnoredSites;
    QStringList SearchHistory;
    QString NewsText;
    int NewsCount = 0;
    // The rows' colours of the download list and the log, from "lvcolors.cfg" at start-up.
    TListColourTable ListColours = BuiltInListColours();

    // Headers of the download list's columns 0-10, then of the history list's columns 0-6.
    std::array<QString, 18> ColumnCaptions;
    // The texts the areas switch between at run time, refilled by ApplyLanguage.
    TKeptTexts KeptTexts;

    // Start values and flags of the running window.
    bool AcceptHandOver = true;
    bool StartOnConnectionArmed = true;
    bool ConnectionWasDown = true;
    // The presence mark other programs test; held from the first tick on.
    std::unique_ptr<QLockFile> AddNewUrlMutex;
    bool ExitCommandPending = false;
    bool OptionsSavePending = false;
    // The action waiting for its countdown box (a shut-down mode as AutoShutDown, hanging up, quitting),
    // and whether the scheduler's stop rather than the end of all downloads asked for it.
    int PendingShutdownMode = 0;
    bool PendingHangUp = false;
    bool PendingQuit = false;
    bool PendingFromScheduler = false;
    // Requests that the next tick serves (those the core sets live in CoreState()).
    QString PendingDroppedText;    // links to import
    QString PendingPlainText;      // the plain text of a dropped HTML fragment in PendingDroppedText
    QString PendingDeleteIDs;      // "<id> " each, deleted with their files when PendingDeleteWithFiles
    bool PendingDeleteWithFiles = false;
    int OpenMessageBoxes = 0; // boxes of ShowMessageBox now open
    // "<id>=<answer>&" for each question whose answer applies to all downloads.
    QString RememberedAnswers;
    int AnswerReuseCount = 0;
    // The end-of-downloads countdown box: made by UseCountdownBox on first use, then kept.
    TMessageForm *CountdownBox = nullptr;
    // The ignored-link questions now open, so that a later link for the same file can answer one.
    std::array<TMessageForm *, 10> MessageWindows{};
    bool CategoriesRestored = false;
    bool InternalAddPending = false;
    bool ToggleWindowPending = false;
    bool LastSysCommandNotMinimize = false;
    // The last minimise left the window on the taskbar (false: it lives in the tray).
    bool FormHiddenAlone = true;
    bool ExitRequested = false;
    // The external downloader's marks, which the skin changes when it brings images of its own.
    bool ExtDownloaderActive = false;
    QString ExternalStatePrefix = QStringLiteral("[t] ");
    int ExternalStateImage = 16;
    int ExternalSeedingImage = 16;
    // Pending automatic start of all downloads; 0: none.
    TDateTime StartAllTime = 0;
    // The update check's request to check the modules too.
    bool ModuleCheckRequested = false;
    // The running update or news check was started by the schedule, not by the user.
    bool AutoUpdateCheck = false;
    // The last text the program itself put on the clipboard.
    QString OwnClipboardText;
    // The filter context and the self-confirming countdown (seconds) for the next caught-links window.
    int CatchListContext = 0;
    int CatchAutoAcceptSeconds = 0;
    TCatchURLsForm *CatchURLsWindow = nullptr;
    // The logged-on user's account name and domain, looked up once.
    QString LogonUser;
    QString LogonDomain;
    // The toolbar's speed indicator (the indicator panel's own); null while there is none.
    ISpeedSamples *SpeedIndicator = nullptr;
    // The tree's width to restore when a collapsed tree opens again.
    int TreeViewTag = 0;
    int TreeViewWidth = 0;
    int treeWidth() const;
    void setTreeWidth(int width);
    // An open tree narrower than its labels in the language in use grows to show them whole.
    void FitTreeToLabels();

    // The designed layout, which the stored geometry replaces.
    static constexpr int DesignedLeft = 100;
    static constexpr int DesignedTop = 80;
    static constexpr int DesignedWidth = 800;
    static constexpr int DesignedHeight = 500;
    static constexpr int DesignedTreeWidth = 135;
    static constexpr int SplitterMinSize = 4;
    static constexpr int DesignedTimerInterval = 500;
    static constexpr int TickInterval = 1000;
    static constexpr int MinimumWidth = 470;
    static constexpr int MinimumHeight = 200;

    // Controls.
    QSplitter *Splitter = nullptr;
    // The history panel above the list view; hidden while a web page is shown.
    QWidget *ListViewPanel = nullptr;
    QAction *BrwIntAction = nullptr;
    QTimer *Timer = nullptr;

    // The commands of MainActionList.
    QList<QAction *> MainActionList;

    // IMainForm
    bool CanCloseNow() const override;
    void ExitActionExecute() override;
    // Whether the main window is shown (not minimised or in the tray).
    bool MainWindowShown() const;
    TProgrammOptions &Options() override { return *ProgrammOptions; }
    void ContentsActionExecute() override;
    // The settings window over the active window (the main window when none is), opened on page (-1: the
    // page shown last); a window still held is freed first.
    void ShowOptionsDialog(int page) override;
    // IOptionsHost
    int ShownLastOptionsPage() const override { return LastOptionsPage; }
    void SetShownLastOptionsPage(int page) override { LastOptionsPage = page; }
    TK4ZRegistry &SettingsStore() override { return *Settings; }
    const TLanguage *CurrentLanguage() const override { return Language.get(); }
    void ShowEnabledPluginOptions(const QString &fileName) override;
    QString UpdateCheckCaption() const override;
    bool NetworkActivityAvailable() const override;
    bool DropBasketShown() const override;
    QStringList QKTopFixedIgnoreList() const override { return QKTopExcludedHosts; }
    QStringList QKTopIgnoreList() const override { return QKTopIgnoredSites; }
    void DropIndicatorActionExecute() override;
    void ActivateTrayIcon() override;
    void ShowSpeedTrackBar(bool show) override;
    void RefreshHistoryTree() override;
    void SetHistoryLimit(qint32 records) override;
    void BuildPluginsMenu() override;
    void EnableMainTimer() override;
    // A failed write is logged; the list is kept all the same.
    void SetQKTopIgnoreList(const QStringList &hosts) override;
    TPluginManager *Plugins() override { return PluginManager.get(); }
    bool OpenBrowserExtensionPage(const QString &browser, bool onlyOnce) override;
    bool OfferOtherBrowserExtensions(QString &names) override;
    // Internet Explorer and its plug-in registrations do not exist here.
    void RemoveBrowserPluginKeys() override {}
    IRemoteAccess *Ras() override;
    void InitDialUp() override;
    void ResetScheduler() override;
    IDialogPickers &Pickers() override { return *parts.Pickers; }
    qint32 CategoryForNewDownload() const override;
    bool TakeDownloadSuffixPending() override { return std::exchange(DownloadSuffixPending, false); }
    bool TakeFirstFolderHistoryLoad() override { return std::exchange(firstFolderHistoryLoad, false); }
    // Set by the caught-links window when its countdown confirmed it; cleared once its batch is added.
    bool CatchUrlsOpen() const override { return catchUrlsOpen; }
    void SetCatchUrlsOpen(bool open) override { catchUrlsOpen = open; }
    QString SkinsFolder() const override;
    const TSkinImages *SkinInUse() const override;
    qint32 AddCategory(qint32 parentID) override;
    int EditCategory(qint32 id, bool fromAddWindow) override;
    void RebuildCategoryTree(qint32 selectID) override;
    void SelectCategoryNode(qint32 id) override;
    TDownloadFileList *DownloadFileList() override { return DownloadList.get(); }
    THandOverValues &HandOverValues() override { return handOverValues; }
    void ParseUrlOptions(const QString &tags, TUrlOptions &options) override;
    // Opens an add-download window in a free slot and returns its modal result; 0 when none opened (the
    // address is being added already, or all slots are taken). Without url the window takes its address
    // and options from the hand-over value of optionsSlot.
    int OpenAddDownloadWindow(TDownloadFileData *download, const QString &url, const QString &referer,
                              const QString &fileName, bool modeless, int reserved, const QString &comment,
                              const QString &saveFolder, const QString &partialFile, const QString &user,
                              const QString &password, const QString &runParams, int optionsSlot);
    TAddWindows &AddWindows() override { return addWindows; }
    bool ShowPluginProperties(TDownloadFileData *download) override
    {
        return addWindows.ShowPluginProperties(download);
    }
    // The program's own senders set it before a hand-over, which then opens a modeless window.
    void SetInternalAddPending(bool pending) { InternalAddPending = pending; }
    void SetOwnClipboardText(const QString &text) override { OwnClipboardText = text; }
    void UpdateClipboardMonitor(bool enable) override;
    void ClearInputHistories(const QString &names) override;
    bool DeleteHistoryRange(bool all) override;
    bool ExportSettings(const QString &flags, const QString &folder) override;
    bool ImportSettings(const QString &flags, const QString &folder) override;
    void SetPendingDeleteWithFiles(bool withFiles) override { PendingDeleteWithFiles = withFiles; }
    void AddPendingDeleteID(qint32 id) override { PendingDeleteIDs += QString::number(id) + u' '; }
    bool PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly) override;

    // The areas' command updates. Qt has no idle-time updates: UpdateListCommands runs them when the
    // selection changes, before a menu opens and on every tick.
    void UpdateListCommands();
    // Tells the user that the file at path is missing.
    void ShowMissingFile(const QString &path);
    // A named command, listed in MainActionList; its owner connects what it does.
    QAction *NewAction(const char *name);
    // An empty download list, of the kind the construction's parts make.
    std::unique_ptr<TDownloadFileList> NewDownloadList();

    // Switches the download to fetching its ZIP contents first (the archive commands serve it).
    void ConfirmDownloadWholeFile(TDownloadFileData *download) override;
    TDownloadFileData *FastUpdateDownload() const override;
    std::optional<QFont> MainWindowFont() const override { return font(); }
    QAction *HelpContentsCommand() override;
    QAction *HomePageCommand() override;
    QAction *AboutCommand() override;
    QAction *OptionsCommand() override;
    QAction *SiteManagerCommand() override;
    QToolBar *NewSkinnedToolBar(QWidget *parent) override;
    int SkinnedButtonSide() const override;
    bool ExplorerToolButtonCaptions() const override;
    QIcon SkinnedToolButtonIcon(int image) const override;
    int AdjustToolBar(QWidget *owner) override;
    bool LanguageLoaded() const override { return Language != nullptr; }
    bool AutoUpdateCheckRunning() const override { return AutoUpdateCheck; }
    bool ModuleCheckAsked() const override { return ModuleCheckRequested; }
    QString YtDlpProgram() const override { return YtDlpPath; }
    QString Aria2cProgram() const override { return Aria2cPath; }
    const TProgrammOptions *LoadedOptions() const override { return ProgrammOptions.get(); }
    QAction *OpenFolderCommand() override;

    // What the plug-ins' host commands ask of the window.
    void StartCategoryDownloads(qint32 categoryID, bool withSubcategories) override;
    void StopCategoryDownloads(qint32 categoryID, bool withSubcategories) override;
    QString ReadSetting(const QString &name) override;
    void StartAllDownloads() override;
    void StopAllDownloads() override;
    void ChooseSpeedMode(int mode) override;
    void ChangeMaxDownloads(qint32 limit) override;
    int ActiveDownloads() const override;
    int SeedingDownloads() const override;
    void DialEntry(const QString &entry, int attempts, int pauseSeconds) override;
    void ExitAtNextTick() override { ExitCommandPending = true; }
    // What the integration services ask of the window.
    TVideoServices *VideoServicesLibrary() override { return VideoServices.get(); }
    TMyBaloonHint *TrayNotices() override { return BalloonHint.get(); }
    bool VideoPreviewRecent() const override;
    void QueueStatisticsReport(qint32 downloadID) override;
    void RunPendingUpdateCheck() override;
    void ProcessUpdateReply(bool showNotices) override;
    void ProcessNewsFile() override;
    void HideUpdateCheckWindow() override;

    void AddingURLsActionExecute();
    // Sends the speed indicator's samples, oldest first, on the connection that asked for them.
    void SendSpeedHistory(quint64 connection);
    void FastUpdateActionExecute() override;
    // The group-download window; a series it hands on is in the caught-links window before this returns.
    void AddGroupActionExecute();
    // The program's own "QKAddUrlsMessage": the hand-off file holds links for the caught-links window.
    static THandOverFrame CatchListFrame();
    void EnableCompleteBalloonOnce() override;
    void GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const override;
    // Starts the download that owns a partial-download file (out of the trash first), else opens a modeless
    // add window that continues the file from the address its trailer keeps; true when a window opened.
    bool ResumeOrAddPartialFile(const QString &fileName);
    // A download list file becomes the running list (only for a hand-over: the own command line chose the
    // list at start-up); any other existing file is imported as a file of URLs. A numeric param is the
    // next caught-links window's countdown; otherwise param may be option tags with a referer and cookies.
    void OpenListOrUrlFile(const QString &fileName, const QString &param, bool fromOwnCommandLine);
    // Collects the links of a list file, a text, a page, an FTP listing or a playlist feed into the hand-off
    // file and opens the caught-links window for them; tells the user when there are none.
    void ImportUrls(const TImportUrlsArguments &arguments);
    void RevealDownload(qint32 id) override;
    // Shows category id in the tree (rebuilt only when another is shown) and the window when it is hidden.
    void ShowCategoryInWindow(qint32 id);
    // A flag switched on for one time only goes off, with its once mark, and the options are saved.
    void ConsumeOnceFlag(bool &once, bool &flag);
    // The same for a mode, which goes to 0.
    void ConsumeOnceMode(bool &once, int &mode);

    // Hot keys, escaped exceptions and network failures.
    // Runs the command of a global hot key's id (1 to 7); any other id does nothing.
    void WMHotKey(int id);
    // Labels the menu items of the commands that the global hot keys run with their keys.
    void ApplyHotKeyShortcuts() override;
    // Renames the Close item of the window's system menu; the desktop's window menu is not the program's.
    void UpdateSystemMenuClose() override;
    // While above 0, starting downloads open no progress windows; the main timer counts it down.
    int QuietStartTicks() const { return quietStartTicks; }
    void SetQuietStartTicks(int ticks);
    // An exception that escaped an event handler: the run is marked as failed and the text shown. No socket
    // failure arrives here, as every connection's owner handles its own errors.
    void AppException(const std::exception &error);
    // Stops the downloads and tells the user, offering to restart them where that can help; a report
    // arriving while one is open is dropped.
    void ReportNetworkError(const QString &message);

    // The areas of the window, each with its own commands and state.
    std::unique_ptr<TCategoryTreeView> CategoryView;
    std::unique_ptr<TDownloadListView> DownloadView;
    std::unique_ptr<TListColumns> ListColumns;
    std::unique_ptr<TColourModeMenu> ColourModeMenu;
    std::unique_ptr<THistoryView> HistoryView;
    std::unique_ptr<TListCommands> ListCommands;
    std::unique_ptr<TListFileCommands> ListFiles;
    std::unique_ptr<TListExport> ListExport;
    std::unique_ptr<TSettingsBackup> Backup;
    std::unique_ptr<TMainMenu> MainMenu;
    std::unique_ptr<TMainFont> MainFont;
    std::unique_ptr<TMainToolBar> MainToolBar;
    std::unique_ptr<TPluginsMenu> PluginsMenu;
    std::unique_ptr<TQuickSearch> QuickSearch;
    std::unique_ptr<TSpeedModes> SpeedModes;
    std::unique_ptr<TIndicatorPanel> IndicatorPanel;
    // What other programs are told of changed options and of the speed.
    std::unique_ptr<TProgramNotices> Notices;
    std::unique_ptr<TFindInList> ListFind;
    std::unique_ptr<TLogPanel> LogPanel;
    std::unique_ptr<TSectionMapMenu> SectionMaps;
    std::unique_ptr<TMainStatusBar> MainStatusBar;
    std::unique_ptr<TMainTick> Tick;
    std::unique_ptr<TArchiveCommands> Archives;
    std::unique_ptr<TCopyMoveSortCommands> CopyMoveSort;
    std::unique_ptr<TOpenCommands> OpenCommands;
    std::unique_ptr<TSectionCommands> SectionCommands;
    std::unique_ptr<TTrayArea> Tray;
    std::unique_ptr<TWindowCommands> WindowCommands;
    std::unique_ptr<TScheduler> Scheduler;
    std::unique_ptr<TAutoActions> AutoActions;
    std::unique_ptr<TTemporaryStop> TemporaryStop;
    std::unique_ptr<TExplorerCommands> Explorer;
    std::unique_ptr<TBrowserButtons> BrowserButtons;
    std::unique_ptr<TDialUp> DialUp;
    std::unique_ptr<TSiteRuleCommands> SiteRules;
    std::unique_ptr<TDropBasket> DropBasket;
    std::unique_ptr<TCategoryAutoUpdate> AutoUpdate;
    std::unique_ptr<TCategoryTreeDrops> TreeDrops;
    std::unique_ptr<TMySkin> Skin;
    std::unique_ptr<TSkinsMenu> SkinsMenu;
    std::unique_ptr<TLanguageMenu> LanguageMenu;
    std::unique_ptr<TSkinPictures> SkinPictures;
    std::unique_ptr<TAntivirusCommands> Antivirus;
    std::unique_ptr<THelpCommands> HelpCommands;
    std::unique_ptr<TEventSounds> EventSounds;
    std::unique_ptr<TUserActivity> UserActivity;
    // The connections of other programs, which the smart speed mode watches.
    std::unique_ptr<TNetworkActivity> NetworkActivity;
    // The launcher's progress and actions, and the commands on the selected downloads' files on disk.
    std::unique_ptr<TLauncherProgress> LauncherProgress;
    std::unique_ptr<TDesktopActions> DesktopActions;
    std::unique_ptr<TFileShellMenu> FileShellMenu;
    std::unique_ptr<TDeleteWithFile> DeleteWithFile;
    // The tray notices; made late in the construction, null before that and after the shutdown.
    std::unique_ptr<TMyBaloonHint> BalloonHint;
    std::unique_ptr<TPortalNews> News;
    std::unique_ptr<TMalwareScan> MalwareScan;
    std::unique_ptr<TStatisticsReport> StatisticsReport;
    std::unique_ptr<TWebPanel> WebPanel;
    // Whether the web panel's browser is the web engine: built in, and not refused by its sandbox, which
    // will not run for root. Elsewhere the panel offers each page to the user's browser.
    bool WebEngineAvailable() const;
    std::unique_ptr<TUpdateCheck> UpdateCheck;
    std::unique_ptr<TOptionToggles> OptionToggles;
    // The window's own keys, seen before the commands' shortcuts.
    std::unique_ptr<TFormShortcuts> FormShortcuts;
    std::unique_ptr<TToolPrograms> Tools;
    std::unique_ptr<TConverterHandOff> Converter;
    // A background request (a form POST when postData is set) with the options' user agent, HTTP version
    // and proxy; the callback, when given, gets the result.
    void StartWebRequest(const QString &url, const QString &postData,
                         std::function<void(const QString &url, const QString &result)> callback);
    // Finished link lists waiting for the caught-links window, oldest first.
    QStringList ListImportQueue;
    // Imports the oldest queued link list unless the caught-links window is open.
    void ImportNextListFile();
    // Made late in the construction, with its watch on or off; null before that and after the shutdown.
    std::unique_ptr<TClipboardIntake> ClipboardIntake;
    // The settings window while it is shown.
    std::unique_ptr<IOptionsWindow> OptionsWindow;
    // The page the settings window was last closed on.
    int LastOptionsPage = 0;

    // Message boxes: every question and notice of the program. Answers as TMessageBoxAnswer.
    int ShowMessageBox(const TMessageBox &box) override;
    // Shows the box without waiting for an answer; its caller may close it while it is open. The box
    // deletes itself once closed.
    QPointer<QDialog> ShowModelessMessageBox(const TMessageBox &box);
    // Reuses the answer remembered for messageId; with several busy downloads (or for the apply-to-all
    // question) the box offers to remember the answer.
    int ShowMessageBoxOnce(int messageId, const TMessageBox &box) override;
    int ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption, bool &askAgain,
                              bool askAgainIsOption) override;
    // The check box shows ticked while ticked is on, and ticked takes its state back.
    int ShowMessageBoxWithCheckBox(const TMessageBox &box, const QString &checkBoxCaption, bool &ticked);
    // Asks what to do with a link the program does not take; on 1 link holds the replaced link.
    int AskAboutIgnoredURL(const TMessageBox &box, QString &link) override;
    // The open ignored-link question whose link names fileName (exactly); null when none does.
    TMessageForm *FindQuestionForFileName(const QString &fileName) const;
    bool PassLinkToOpenQuestion(const QString &url) override;
    // The countdown box, made on its first use.
    TMessageForm &UseCountdownBox();

    // List view and history view (the list view serves the entries)
    void RefreshDownloadRows() override;
    void UpdateDownloadRow(int row, bool repaint) override;
    void SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection) override;
    void SaveSelectedDownload() override;
    void RestoreSelectedDownload() override;
    void RequestListRefresh() override;
    void RepaintSectionsIfSelected(const TDownloadFileData *record) override;
    void SortByDateAddedActionExecute() override;
    int ShowingCategoryID() const override;
    bool IsHistoryView() const override;
    QList<int> DownloadColumnWidths() const override;
    THistoryInterface *HistoryFile() override { return History.get(); }
    void AddHistoryRow(const QString &fileName, const QString &url, const QString &description, qint64 size,
                       TDateTime dateAdded, TDateTime dateDone) override;
    void ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                           qint64 size) override;

    // Portal pages
    void OpenReadCommentsPage(qint32 id) override;
    void OpenFindMirrorsPage(qint32 id) override;
    void OpenFindMirrorsPageForUrl(const QString &url) override;
    void OpenAddCommentPage(qint32 id) override;
    void SearchSameFile(qint32 id) override;
    void SearchOnSite(const QString &query, int category) override;
    bool AddMirrorsFromOptions(const QString &url, const QString &tags) override;
    // Opens a page of the portal; a non-empty postData is the page's form.
    void NavigateWebPanel(const QString &url, const QString &postData);

    // Section maps of the progress windows (the section-map menu area serves it)
    QMenu *SectionMapMenu() override;
    // Only a list that holds banners gives the progress windows a banner strip.
    bool ShowBanners() const override;
    TBannerList *Banners() override { return banners.get(); }

    // Log panel (the log panel area serves them)
    void AppendLogItem(const TDownloadFileData *record, const TLogItem &item) override;
    void RefreshLogTabs(const TDownloadFileData *record) override;
    QList<int> LogColumnWidths() const override;
    void ShowDownloadLog(qint32 id) override;
    void SaveLogToFile(const TLogList &log, const QString &defaultName) override;
    void SaveLinesToLogFile(const QStringList &lines, const QString &defaultName) override;
    void ShowHelpTopic(const QString &topic) override;
    void AddUrlFromSiteExplorer(const QString &url, const QString &user, const QString &password) override;
    void PostCatchList(int context) override;
    bool IsLogTabControlEnabled() const override;

    // Notices, sounds and the all-done detector
    void ShowTrayBalloon(const QString &title, const QString &text, int iconKind, int seconds) override;
    void QueueEventSound(int event) override;
    void CheckAllDone() override;

    // Files, folders, archives and programs
    QString SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const override;
    // A speed in the language's words, in sizes or in bytes as the options say.
    QString SpeedToText(qint64 bytesPerSecond) const;
    void ShowInExplorer(const QString &path) override;
    void RunFile(const QString &file, const QString &parameters) override;
    // Whether links to videos put on the clipboard are caught: the video services are on and so is the switch.
    bool IsCatchClipboardVideoOn() const;
    void RunAntivirus(const QString &fileName) override;
    int ShowZipContents(TDownloadFileData *record) override;
    void TestZIPAction() override;
    TOverwriteAnswer AskOverwrite(const QString &text) override;
    QString AskPassword(const QString &caption, const QString &text) override;
    QString ImportUrls(const QString &file, const QString &text, TDownloadFileData *record,
                       const QString &keyword, int value, const QString &parameters) override;
    void QueueListImport(const QString &fileName) override;

    // Tool programs, converter and modules
    bool FindConverter(QString &path, int mode) override;
    void ReportMissingProgram(const QString &name) override;
    bool RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                      int downloadId) override;
    void AwaitConverterReport(qint32 downloadId) override;
    QString Mp3NameFromTags(const QString &fileName) override;
    void WriteMp3TagsFromName(const QString &fileName) override;
    bool FetchVideoTool(bool ask, const QString &url) override;
    bool FetchExternalDownloaderTool(bool ask, const QString &url) override;
    void FetchVCRuntime(const QString &url) override;
    void RequestModuleCheck() override;
    void ApplyPluginUpdate(const QString &name) override;
    void LoadVideoServices(bool updatePresent) override;
    bool IsExcludedFromQKTop(const QString &host) const override;

    // Network and identity
    bool IsConnectionUp() override;
    void StartDialUp() override;
    void GetLogonUser(QString &user) override;
    void GetLogonDomain(QString &domain) override;
    QString AddLanguageParam(const QString &url) const override;
    void RememberSameFileAnswer(const QString &host, int answer) override;
    int RecalledSameFileAnswer(const QString &host) const override;

    // Options, language and hot keys
    void SetAutorun(bool enable) override;
    void NotifyOptionsChanged() override;
    QString GuessLanguage() const override;
    QStringList ListLanguages() const override;
    std::unique_ptr<TLanguage> InstalledLanguage(const QString &name) const override;
    // Puts the current language's texts in place all over the window; nothing without a language.
    void ApplyLanguage() override;
    // Every command still without a hint takes its caption as hint.
    void HintsFromCaptions();
    // The Action menu opens: its temporary-stop items are brought up to date.
    void ActionMenuItemClick();
    bool RegisterGlobalHotKey(int id, int modifiers, int key) override;
    void UnregisterGlobalHotKey(int id) override;
    QString LanguageText(TLanguageSection section, int id) const override;
    TMyNodeList *Categories() const override;
    TSitePasswordList *SitePasswords() const override;
    TProxyList *ProxyServers() const override;

    // Small progress window
    void SetupProgressWindow(const QString &caption, const QString &label, bool countDown,
                             int maximum) override;
    void SetProgressWindowPosition(int position) override;
    void CloseProgressWindow() override;

    // Desktop
    bool IsModifierKeyDown(TModifierKey key) const override;
    bool OpenWithApplication(const QString &fileOrUrl, const QString &parameters) override;
    void PlaySound(const QString &fileName) override;
    QString ClipboardText() const override;
    void SetClipboardText(const QString &text) override;
    bool BringToFront(QObject *window) override;
    void NudgeMousePointer() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void serveNotify(const THandOverFrame &frame);
    void showOnTop(const QString &origin);
    void playHandedOverFile();
    void handOverFileOrList(const QString &name, QString referer);
    void importUrlListFile(const QString &fileName, const QString &referer);
    void handOverOwnCommandLine();
    // The own command line's partial file, list file or file of URLs.
    void openOwnCommandLineFile();
    // The application's minimise, which runs the window's minimise handling.
    void minimizeApplication();
    bool hidesIntoTray() const;
    void showCatchList(int context);
    void addCaughtLinks(const TCatchURLsForm &form);
    void movePlaylistDownload(const TCatchURLsForm &form);
    void addEachCaughtLink(const QList<TCaughtLink> &links, const TCatchURLsForm &form,
                           IAddDownloadWindow &window);
    void buildControls();
    void buildMenus();
    QAction *newAction(const char *name, void (TMainForm::*execute)());
    void forgetAnswer(int messageId);
    // The box's own owner; none: the main window, shown first when a box comes during the start.
    QWidget *messageBoxOwner(const TMessageBox &box);
    void createCoreObjects();
    void createBalloonHint();
    void loadSitePasswords();
    void loadLanguage();
    void readStringLists();
    void loadPlugins();
    // Hands a newly loaded plug-in the host and starts it unless the user disabled it.
    void attachPlugin(int index);
    void restoreGeometry();
    void applyShowing();
    void readPendingTimes();
    void publish();
    void saveColumnLayouts();
    void saveWindowLayout();
    void saveCategories();

    TMainFormParts parts;
    std::unique_ptr<TMyNodeList> categories;
    std::unique_ptr<TBannerList> banners;
    std::unique_ptr<TSitePasswordList> sitePasswords;
    bool firstFolderHistoryLoad = true;
    bool mainWindowShown = false;
    THandOverValues handOverValues;
    TAddWindows addWindows;
    // Counts the shows that handled the command line; it is handled only while 0.
    int shownWithCommandLine = 0;
    bool catchUrlsOpen = false;
    // Lists handed over while a caught-links window is open, each with the context it was sent with.
    QList<int> pendingCatchLists;
    std::unique_ptr<TProgressForm> progressWindow;
    std::unique_ptr<TGlobalHotKeys> globalHotKeys;
    int quietStartTicks = 0;
    bool reportingNetworkError = false;
};
