/*
 * Builds the main window, runs its periodic tick and gives the rest of the program one object
 * through which to reach the window's areas. The constructor publishes the form in AppContext,
 * buildControls then makes the panes, views, status bar and timer, and FormCreate runs after that.
 * Many of the later methods just forward to the object that owns the tree, list, log or command
 * concerned, so a change in behaviour usually belongs there. Some of them test the pointer first
 * and give a neutral result without it, while others need the area to exist already. The search
 * for help pages and the posting of the catch list are worked out here.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/FormShortcuts.h"
#include "mainwindow/OptionToggles.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/MalwareScan.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/BrowserButtons.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ClipboardIntake.h"
#include "mainwindow/DeleteWithFile.h"
#include "mainwindow/DesktopActions.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/FileShellMenu.h"
#include "mainwindow/LauncherProgress.h"
#include "mainwindow/ListExport.h"
#include "mainwindow/SettingsBackup.h"
#include "mainwindow/AntivirusCommands.h"
#include "mainwindow/CategoryAutoUpdate.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/CategoryTreeDrops.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/EventSounds.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/SiteRuleCommands.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "widgets/ProgressF.h"
#include "widgets/QuestionsInSight.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/WebPanel.h"
#include "dialogs/MessageF.h"
#include <QVBoxLayout>
#include <exception>

#include "widgets/DialogPickers.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "platform/HandOverFrame.h"
#include "platform/gui/DesktopLauncher.h"
#include "platform/gui/GlobalHotKeys.h"
#include "integration/MyBaloonHint.h"
#include "integration/PluginManager.h"
#include "integration/TubeFunctions.h"
#include "integration/QKInterface.h"
#include "widgets/FindStruct.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ColourModeMenu.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListFileCommands.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainFont.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/HintRules.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/FindInList.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PluginsMenu.h"
#include "mainwindow/PortalNews.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/SectionCommands.h"
#include "mainwindow/SectionMapMenu.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"
#include "mainwindow/SkinsMenu.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/UserActivity.h"
#include "integration/NetActivity.h"
#include "mainwindow/StatisticsReport.h"
#include "mainwindow/ToolPrograms.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/UpdateReply.h"
#include "integration/FastUpdateF.h"
#include "mainwindow/WindowCommands.h"

TMainForm::TMainForm(TMainFormParts parts, QWidget *parent) : QMainWindow(parent), parts(std::move(parts))
{
    // The parameter hides the member of the same name and has already been moved from, so the
    // stored parts can be reached only through this. A caller that supplies no Pickers gets a
    // TDialogPickers, which leaves the pointer set from here on.
    if (!this->parts.Pickers)
        this->parts.Pickers = std::make_shared<TDialogPickers>();
    // Published first, so that what the construction loads already reaches the window.
    AppContext().MainWindow = this;
    setObjectName(QStringLiteral("MainForm"));
    // FormCreate comes after buildControls, so the views, the tick and the timer exist by the time
    // it runs.
    buildControls();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Runs while the window is still published and its member objects are still alive, since C++
    // destroys members only after this body ends. MainWindow is cleared last, so the two steps
    // before it can still find the form through AppContext; the destructors of the members cannot.
    FormDestroy();
    delete CountdownBox;
    AppContext().MainWindow = nullptr;
}

// Nests the widgets as central widget, Splitter, then the tree beside listSide, with the log
// splitter inside listSide. The order of creation matters, because several objects take widgets
// made before them and the splitter numbers its panes in the order they arrive.
void TMainForm::buildControls()
{
    setWindowTitle(AppContext().ApplicationTitle);
    setGeometry(DesignedLeft, DesignedTop, DesignedWidth, DesignedHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, central);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Keeps the user from dragging either pane down to nothing.
    Splitter->setChildrenCollapsible(false);
    // The tree has to enter the splitter before listSide: pane 0 is read as the tree width and
    // pane 1 is given the stretch further down.
    CategoryView = std::make_unique<TCategoryTreeView>(*this, Splitter);
    // The list side keeps its place in the splitter while a web page hides the list.
    auto *listSide = new QWidget(Splitter);
    auto *sideLayout = new QVBoxLayout(listSide);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    ListViewPanel = new QWidget(listSide);
    ListViewPanel->setObjectName(QStringLiteral("ListViewPanel"));
    auto *panelLayout = new QVBoxLayout(ListViewPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    // Made before the layout call below, which needs its ListView.
    DownloadView = std::make_unique<TDownloadListView>(*this, ListViewPanel);
    panelLayout->addWidget(DownloadView->ListView);
    buildMenus();
    HistoryView = std::make_unique<THistoryView>(*this, ListViewPanel);
    SectionMaps = std::make_unique<TSectionMapMenu>(*this);
    // Gives the list side, pane 1, the extra room when the window grows, so the tree tends to keep
    // its width.
    Splitter->setStretchFactor(1, 1);
    // Qt sends this signal when the handle is moved, not when setSizes is called, which is why
    // setTreeWidth stores the width itself. TreeViewWidth is updated first, so that CategoryView
    // already sees the new value.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        TreeViewWidth = Splitter->sizes().value(0);
        CategoryView->SplitterMoved();
    });
    // Both panes are in the splitter by now, so the two sizes that setTreeWidth passes each find
    // their pane.
    setTreeWidth(DesignedTreeWidth);
    // The layout of listSide takes LogSplitter and not ListViewPanel, which is handed to the log
    // panel here.
    LogPanel = std::make_unique<TLogPanel>(*this, listSide, ListViewPanel);
    sideLayout->addWidget(LogPanel->LogSplitter);
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);

    MainStatusBar = std::make_unique<TMainStatusBar>(*this);
    new THintRules(this);
    KeepQuestionsInSight(*this);
    BrwIntAction = new QAction(this);
    BrwIntAction->setObjectName(QStringLiteral("BrwIntAction"));
    BrwIntAction->setCheckable(true);
    // A QAction sends triggered when it is activated, not on setChecked, so code can change the
    // tick mark without running the command.
    connect(BrwIntAction, &QAction::triggered, this, &TMainForm::BrwIntActionExecute);

    // Made before the timer, because TimerTimer uses it without a test.
    Tick = std::make_unique<TMainTick>(*this);
    BrowserButtons = std::make_unique<TBrowserButtons>(*this);
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // Only the interval is set here; no tick arrives until the timer is started.
    Timer->setInterval(DesignedTimerInterval);
    connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
}

// Any other failure ends this tick; the next one starts afresh.
void TMainForm::TimerTimer()
{
    // An exception must not leave a slot, since Qt does not support throwing through its event
    // loop. The second handler catches thrown values that do not derive from std::exception, which
    // carry no text to log.
    try {
        Tick->Run();
    } catch (const std::exception &error) {
        qWarning("Main timer tick ended early: %s", error.what());
    } catch (...) {
        qWarning("Main timer tick ended early");
    }
}

int TMainForm::treeWidth() const
{
    return TreeViewWidth;
}

// Kept beside the splitter, which spreads its sizes only once it is laid out.
void TMainForm::setTreeWidth(int width)
{
    TreeViewWidth = width;
    // The list side gets what the tree leaves over. With a splitter 1200 wide, a DesignedWidth no
    // larger than that and a width of 200, the sizes are 200 and 1000. Before the first layout the
    // splitter may still be narrow, and DesignedWidth then keeps the list's share from shrinking
    // to nothing or below.
    Splitter->setSizes({width, qMax(DesignedWidth, Splitter->width()) - width});
}

bool TMainForm::MainWindowShown() const
{
    return mainWindowShown;
}

void TMainForm::ContentsActionExecute()
{
    ShowHelpTopic(QStringLiteral("index.htm"));
}

// Without a category list, or with a parent that is not in it, nothing is added and the caller
// gets parentID back.
qint32 TMainForm::AddCategory(qint32 parentID)
{
    TMyNode *parent = Categories() ? Categories()->FindNode(parentID) : nullptr;
    return parent ? CategoryView->AddCategory(*parent) : parentID;
}

int TMainForm::EditCategory(qint32 id, bool fromAddWindow)
{
    TMyNode *node = Categories() ? Categories()->FindNode(id) : nullptr;
    // An unknown category gives the same answer as a cancelled window, so callers need no separate
    // case for it.
    return node ? CategoryView->EditNodeWindow(*node, fromAddWindow ? 1 : 0) : int(MessageBoxCancel);
}

void TMainForm::RebuildCategoryTree(qint32 selectID)
{
    CategoryView->RebuildCategoryTree(selectID);
}

void TMainForm::SelectCategoryNode(qint32 id)
{
    CategoryView->SelectCategoryNode(id);
}

const TSkinImages *TMainForm::SkinInUse() const
{
    // The form keeps ownership: the caller must not delete the pointer or hold it beyond the life
    // of this skin. It is null when no skin is held.
    return Skin.get();
}

QString TMainForm::SkinsFolder() const
{
    // ProgramDir is joined without a separator, here and for the help pages, so it has to end in a
    // slash.
    return AppContext().ProgramDir + QStringLiteral("Skins/");
}

// Lets each area bring its own commands up to date. The pointers are used without a test, so this
// may be called only once all these areas have been made. An area that gains commands depending on
// the window's state needs its own call here, or they go stale.
void TMainForm::UpdateListCommands()
{
    ListCommands->UpdateCommands();
    ListExport->UpdateCommands();
    Backup->UpdateCommands();
    CopyMoveSort->UpdateCommands();
    OpenCommands->UpdateCommands();
    Archives->UpdateArchiveCommands();
    Converter->MorvexaActionUpdate();
    MalwareScan->VirusTotalActionUpdate();
    MainToolBar->MaxNumberSimultaneouslyDownloadsActionUpdate();
    ListColumns->UpdateCommands();
    Tray->ShowMinimizeActionUpdate();
    CategoryView->UpdateCommands();
    HistoryView->UpdateCommands();
    CategoryView->DelimiterActionUpdate();
    LogPanel->UseLogActionUpdate();
    WindowCommands->UpdateCommands();
    Scheduler->UpdateCommands();
    AutoActions->UpdateCommands();
    TemporaryStop->TemporaryStartStopActionUpdate();
    Explorer->UpdateCommands();
    DialUp->DialActionUpdate();
    SiteRules->SitePropertiesActionUpdate();
    DropBasket->DropIndicatorActionUpdate();
    ListFind->FindActionUpdate();
    ListFind->FindNextActionUpdate();
    SpeedModes->UpdateCommands();
    FileShellMenu->WinMenuActionUpdate();
    DeleteWithFile->DeleteWithFileActionUpdate();
    OptionToggles->UpdateCommands();
}

// The service entries that an area of the window serves.

void TMainForm::SortByDateAddedActionExecute()
{
    CopyMoveSort->SortByDateAddedActionExecute();
}

void TMainForm::ResetScheduler()
{
    Scheduler->ResetScheduler();
}

void TMainForm::RefreshDownloadRows()
{
    DownloadView->RefreshDownloadRows();
}

void TMainForm::UpdateDownloadRow(int row, bool repaint)
{
    DownloadView->UpdateDownloadRow(row, repaint);
}

void TMainForm::SelectDownloadRow(int row, bool skipInHistoryView, bool clearSelection)
{
    DownloadView->SelectDownloadRow(row, skipInHistoryView, clearSelection);
}

void TMainForm::SaveSelectedDownload()
{
    DownloadView->SaveSelectedDownload();
}

void TMainForm::RestoreSelectedDownload()
{
    DownloadView->RestoreSelectedDownload();
}

void TMainForm::RequestListRefresh()
{
    DownloadView->RequestListRefresh();
}

void TMainForm::RepaintSectionsIfSelected(const TDownloadFileData *record)
{
    MainStatusBar->RepaintSectionsIfSelected(record);
}

QList<int> TMainForm::DownloadColumnWidths() const
{
    return DownloadView->DownloadColumnWidths();
}

void TMainForm::AddHistoryRow(const QString &fileName, const QString &url, const QString &description, qint64 size,
                              TDateTime dateAdded, TDateTime dateDone)
{
    HistoryView->AddHistoryRow(fileName, url, description, size, dateAdded, dateDone);
}

void TMainForm::ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                                  qint64 size)
{
    HistoryView->ReplaceHistoryRow(url, oldFileName, newFileName, size);
}

bool TMainForm::PreviewDownload(qint32 id, QString &playerCaption, bool queryOnly)
{
    return OpenCommands->PreviewDownload(id, playerCaption, queryOnly);
}

void TMainForm::TestZIPAction()
{
    Archives->TestZIPActionExecute();
}

void TMainForm::ConfirmDownloadWholeFile(TDownloadFileData *download)
{
    Archives->ConfirmDownloadWholeFile(download);
}

TDownloadFileData *TMainForm::FastUpdateDownload() const
{
    // Null when there is no update check, as well as when the check itself has no download to
    // give.
    return UpdateCheck ? UpdateCheck->ReplyDownload() : nullptr;
}

// This and the similar accessors hand out the action itself, not a copy. A menu elsewhere that
// adds it shares its text, its enabled state and its handler, and a change made there shows in the
// main window too.
QAction *TMainForm::HelpContentsCommand()
{
    return HelpCommands->ContentsAction;
}

QAction *TMainForm::HomePageCommand()
{
    return WindowCommands->HomePageAction;
}

QAction *TMainForm::AboutCommand()
{
    return WindowCommands->AboutAction;
}

QAction *TMainForm::OptionsCommand()
{
    return MainMenu->OptionsAction;
}

QAction *TMainForm::SiteManagerCommand()
{
    return MainMenu->SiteManagerAction;
}

QToolBar *TMainForm::NewSkinnedToolBar(QWidget *parent)
{
    // The callback looks up MainToolBar when it is called and not now, so it draws with the tool
    // bar object of that moment. It captures the form, which therefore has to outlive the new tool
    // bar.
    return MainToolBar->NewSkinnedToolBar(
        parent, [this](QPainter &painter, int width) { MainToolBar->ToolBarCustomDraw(painter, width); });
}

int TMainForm::SkinnedButtonSide() const
{
    // The side follows the height of the background picture, so it changes with the pictures in
    // use.
    return MainToolBar->Images.ToolbarBackground.height();
}

bool TMainForm::ExplorerToolButtonCaptions() const
{
    // False as long as no options are loaded.
    return ProgrammOptions && ProgrammOptions->UseFTPExplorerToolButtonCaption;
}

QIcon TMainForm::SkinnedToolButtonIcon(int image) const
{
    return ToolButtonIcon(MainToolBar->Images, image);
}

QAction *TMainForm::OpenFolderCommand()
{
    return OpenCommands->OpenFolderAction;
}

int TMainForm::AdjustToolBar(QWidget *owner)
{
    return TToolBarAdjustForm::Execute(owner);
}

int TMainForm::ShowingCategoryID() const
{
    return CategoryView->ShowingCategoryID();
}

void TMainForm::AppendLogItem(const TDownloadFileData *record, const TLogItem &item)
{
    LogPanel->AppendLogItem(record, item);
}

void TMainForm::RefreshLogTabs(const TDownloadFileData *record)
{
    LogPanel->RefreshLogTabs(record);
}

QList<int> TMainForm::LogColumnWidths() const
{
    return LogPanel->LogColumnWidths();
}

void TMainForm::GetOpenCaptions(const QString &fileName, QString &caption, QString &hint) const
{
    OpenCommands->GetOpenCaptions(fileName, caption, hint);
}

void TMainForm::ShowDownloadLog(qint32 id)
{
    LogPanel->ShowDownloadLog(id);
}

void TMainForm::SaveLogToFile(const TLogList &log, const QString &defaultName)
{
    LogPanel->SaveLogToFile(log, defaultName);
}

void TMainForm::SaveLinesToLogFile(const QStringList &lines, const QString &defaultName)
{
    LogPanel->SaveLinesToLogFile(lines, defaultName);
}

// The page in the interface language's help folder, else in the English one; empty when neither has it.
static QString shownHelpPage(const QString &page)
{
    // The language's own folder comes first, so a translated page wins over the English one. For
    // options.htm, HelpFolder plus that name is tried, then help/options.htm. The test for a file
    // keeps a folder of the same name from being taken for a page.
    const QString program = AppContext().ProgramDir;
    for (const QString &folder : {program + PortalSite().HelpFolder, program + QStringLiteral("help/")})
        if (QFileInfo(folder + page).isFile())
            return folder + page;
    // ShowHelpTopic reads the empty result as a sign to try its next choice.
    return {};
}

// The help is a folder of pages beside the program; a topic names its page after "::/", if at all.
void TMainForm::ShowHelpTopic(const QString &topic)
{
    // For guide.chm::/options.htm the mark is found at 9 and the page is the text from 12 on,
    // options.htm. A plain index.htm has no mark, gives -1 and is used whole.
    const qsizetype start = topic.indexOf(QStringLiteral("::/"));
    const QString page = start < 0 ? topic : topic.mid(start + 3);
    // Stays empty when the topic names no page, as in guide.chm::/, or when the page contains two
    // dots in a row, which could lead out of the help folders. Both cases go on to the index page.
    QString shown;
    if (!page.isEmpty() && !page.contains(QStringLiteral("..")))
        shown = shownHelpPage(page);
    // A page found in neither folder leads to the index page, so an outdated topic still opens
    // some help.
    if (shown.isEmpty())
        shown = shownHelpPage(QStringLiteral("index.htm"));
    // With no index page either, the English path is used although no file was found there, so
    // that the message below has a path to name.
    if (shown.isEmpty())
        shown = AppContext().ProgramDir + QStringLiteral("help/index.htm");
    // The page's own message, not the general one of OpenWithApplication.
    if (OpenOnDesktop(shown))
        return;
    // Over the window whose help was asked for, a settings window among them.
    ShowMessageBox({.Caption = MainText(13052),
                    .Text = FormatTemplate(MainText(14520), shown),
                    .CountdownSeconds = 30,
                    .Owner = QApplication::activeWindow()});
}

void TMainForm::AddUrlFromSiteExplorer(const QString &url, const QString &user, const QString &password)
{
    // The explorer supplies just the address, the user and the password; everything else is passed
    // as null, empty, false or zero.
    OpenAddDownloadWindow(nullptr, url, {}, {}, false, 0, {}, {}, {}, user, password, {}, 0);
}

void TMainForm::PostCatchList(int context)
{
    // The frame has the same contents on each call and carries no context, so the context travels
    // in this field and has to be set before the frame is served. The form is the timer's context
    // object, so Qt drops the call if the form is destroyed first.
    CatchListContext = context;
    // Served from the event loop, as a message from another window would be.
    QTimer::singleShot(0, this, [this] { DispatchHandOverFrame(CatchListFrame()); });
}

THandOverFrame TMainForm::CatchListFrame()
{
    THandOverFrame frame;
    frame.Message = AddUrlsMessageName;
    frame.WParam = 1;
    frame.LParam = 0;
    frame.Origin = ProgramOrigin;
    return frame;
}

bool TMainForm::IsLogTabControlEnabled() const
{
    return LogPanel->IsLogTabControlEnabled();
}

QMenu *TMainForm::SectionMapMenu()
{
    return SectionMaps->ProgressFormIndicatorPopupMenu;
}

bool TMainForm::IsHistoryView() const
{
    return CategoryView->IsHistoryView();
}

qint32 TMainForm::CategoryForNewDownload() const
{
    return CategoryView->CategoryForNewDownload();
}

QString TMainForm::ReadSetting(const QString &name)
{
    // Without a settings store each name reads as an empty string, so the caller cannot tell that
    // case from an empty setting.
    return Settings ? Settings->ReadSetting(name) : QString();
}

void TMainForm::StartAllDownloads()
{
    // Goes through the handler of the command, as StopAllDownloads does, so a call from elsewhere
    // in the program acts as the command would.
    ListCommands->StartAllActionExecute();
}

void TMainForm::StopAllDownloads()
{
    ListCommands->StopAllActionExecute();
}

void TMainForm::ChooseSpeedMode(int mode)
{
    SpeedModes->ExecuteModeAction(mode);
}

void TMainForm::ChangeMaxDownloads(qint32 limit)
{
    MainToolBar->ChangeMaxDownloads(limit);
}

int TMainForm::ActiveDownloads() const
{
    // Hands out the number that Tick holds; nothing is counted here.
    return Tick->ActiveDownloads;
}

int TMainForm::SeedingDownloads() const
{
    // The count is asked for only while ExtDownloaderActive is set; otherwise the answer is 0 and
    // ListCommands is not touched.
    return ExtDownloaderActive ? ListCommands->seedingCount() : 0;
}

void TMainForm::DialEntry(const QString &entry, int attempts, int pauseSeconds)
{
    // Without the dial-up object the request is dropped, and the caller is not told.
    if (DialUp)
        DialUp->DialEntry(entry, attempts, pauseSeconds);
}

bool TMainForm::VideoPreviewRecent() const
{
    // False also stands for the time before the open commands exist, so this can be asked early.
    return OpenCommands && OpenCommands->IsVideoPreviewRecent();
}

void TMainForm::QueueStatisticsReport(qint32 downloadID)
{
    // Without the report object nothing is kept for later; the download's report is simply not
    // queued.
    if (StatisticsReport)
        StatisticsReport->QueueReport(downloadID);
}

void TMainForm::RunPendingUpdateCheck()
{
    if (UpdateCheck)
        UpdateCheck->RunPendingUpdateCheck();
}

void TMainForm::ProcessUpdateReply(bool showNotices)
{
    // The reply object lives for this one statement, so nothing may hold on to it once
    // ProcessUpdateReply returns.
    TUpdateReply(*this, showNotices).ProcessUpdateReply();
}

void TMainForm::ProcessNewsFile()
{
    News->ProcessNewsFile();
}

void TMainForm::HideUpdateCheckWindow()
{
    // The update check can exist without a window, hence the two tests. Hiding keeps the window
    // object, which can be shown again.
    if (UpdateCheck && UpdateCheck->Window)
        UpdateCheck->Window->hide();
}
