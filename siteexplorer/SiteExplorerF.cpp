/*
 * Builds and runs the window for browsing FTP servers: an address bar above a folder tree, a file
 * list and a log, over one TMainHost for each server and user visited. An address, typed or passed
 * to OpenURL, is checked, matched to a host by scheme, name, port and user, resolved to a folder
 * and shown, while the host's listing job fetches contents. The views show folders and logs that
 * the hosts own, so their lifetime hangs on Hosts. Placement is read at construction and written
 * at destruction, but splitter sizes wait for the first show. Closing keeps the window object and,
 * depending on an option, either stops the listings or empties everything.
 */
#include "siteexplorer/SiteExplorerF.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/ChooserParts.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/ColumnLayouts.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/ExplorerMenus.h"
#include "widgets/ExplorerRows.h"
#include "siteexplorer/ExplorerToolBar.h"

namespace {

// Names the stored address history; loading and adding must use the same name, or new addresses
// would not come back at the next start.
const QString historyName = QStringLiteral("FTPExpURLComboBox");
// Limits both the stored history and the entries of the combo box, so the two stay the same
// length.
constexpr int historyCount = 40;
// These three numbers are written to the settings, so changing one would misread the placements
// already stored.
constexpr int stateNormal = 0;
constexpr int stateMinimized = 1;
constexpr int stateMaximized = 2;
// Room, at the usual desktop font, for a whole FTP host with its port in the tree and for the list's
// columns at their default widths.
constexpr int DefaultTreeWidth = 200;
constexpr int DefaultExplorerWidth = 900;
constexpr int proxyTypeHTTP = 0;
// The useLogin marker that goes with each login this window passes to a listing job through
// SetLogin.
constexpr int loginGiven = 999999;

// The FTP proxy chosen is one through which the program fetches FTP with its HTTP transfer, which lists
// no folders.
bool ftpGoesThroughHTTPProxy(const TProgrammOptions &options)
{
    // The program's own proxy choice counts only when it is switched on and the system's proxy
    // settings are not used in its place.
    if (!options.UseFTPProxy || options.UseIEProxySettings)
        return false;
    IMainWindowServices *main = AppContext().MainWindow;
    TProxyList *proxies = main ? main->ProxyServers() : nullptr;
    // Without a main window or a proxy list the type cannot be looked up, and the answer is then
    // true.
    return !proxies || proxies->GetProxyType(options.FTPProxyServerID) == proxyTypeHTTP;
}

} // namespace

QString TSiteExplorerForm::LanguageText(TLanguageSection section, int id) const
{
    return mainForm.LanguageText(section, id);
}

QString TSiteExplorerForm::other(int id) const
{
    return LanguageText(TLanguageSection::OtherForms, id);
}

QString TSiteExplorerForm::general(int id) const
{
    return LanguageText(TLanguageSection::GeneralMessages, id);
}

// The order matters: buildControls creates the toolbar object and the widgets that the later steps
// fill, and the window registers itself in AppContext only at the end.
TSiteExplorerForm::TSiteExplorerForm(IMainForm &mainForm, TMainHost::TJobMaker makeJob)
    : QMainWindow(nullptr), mainForm(mainForm), makeJob(std::move(makeJob))
{
    setObjectName(QStringLiteral("SiteExplorerForm"));
    // The object outlives closing, so OpenURL can show the same window again with its hosts still
    // there.
    setAttribute(Qt::WA_DeleteOnClose, false);
    LogKindImages = LogKindImageList(style());
    buildControls();
    ExplorerToolBar->BuildToolBar();
    ApplySkin(true);
    if (const std::optional<QFont> font = mainForm.MainWindowFont())
        ApplyMainWindowLook(*font);
    readPlacement();
    const std::optional<qint32> sortBy = settings() ? parseInt32Strict(
                                                          settings()->ReadSetting(QStringLiteral("FTPExpSortByIndex")))
                                                    : std::nullopt;
    // A missing setting, or one that is not a whole 32-bit number, gives 1.
    SortBy = sortBy.value_or(1);
    ApplyLanguage();
    BuildColumns(true);
    QStringList history;
    LoadHistoryFile(AppContext().TempDir, historyName, history, false);
    URLComboBox->addItems(history);
    // Filling an empty combo box selects its first entry; -1 leaves the address bar blank instead
    // of showing the latest history item.
    URLComboBox->setCurrentIndex(-1);
    Favorites = std::make_unique<TMyFavoriteList>(AppContext().DataDir + QStringLiteral("favorites.xml"));
    RebuildFavoritesMenu();
    InstallUrlWordBreak(this);
    KeepFormOnDesktopWhenActivated(this);
    Timer.setInterval(1000);
    Timer.start();
    // Done last, so whoever finds the window through AppContext gets one that is completely built.
    AppContext().SiteExplorer = this;
}

TSiteExplorerForm::~TSiteExplorerForm()
{
    // Clears the registration only if it is still this window's own; one made by another window
    // stays.
    if (AppContext().SiteExplorer == this)
        AppContext().SiteExplorer = nullptr;
    writePlacement();
    if (TProgrammOptions *options = Options()) {
        const QList<int> widths = columnWidths();
        options->SaveFTPExplorerColumns(&widths, false, false);
    }
    // The hosts' jobs may still call back: they go while the window is whole.
    ShownFolder = nullptr;
    // Clearing a list with selected rows emits itemSelectionChanged, which runs
    // UpdateSelectionPanel; ShownFolder is null by then and the hosts still exist.
    ListView->clear();
    Hosts.clear();
}

const std::vector<TTBButton> &TSiteExplorerForm::ToolButtons() const
{
    return ExplorerToolBar->ToolButtons;
}

TK4ZRegistry *TSiteExplorerForm::settings() const
{
    return &mainForm.Options().Settings();
}

TProgrammOptions *TSiteExplorerForm::Options()
{
    return &mainForm.Options();
}

// buildLists comes first because the layout below takes its Splitter, and buildCommands must run
// before buildURLPanel, which hands LoginAction to a button. Until buildURLPanel has run
// URLComboBox is null, which eventFilter uses as the sign that the window is unfinished.
void TSiteExplorerForm::buildControls()
{
    Panel1 = NewNamed<QWidget>(this, "Panel1");
    buildLists();
    buildCommands();
    buildLogMenu();
    buildFavoritesMenu();
    ExplorerToolBar = std::make_unique<TExplorerToolBar>(*this, mainForm);
    ExplorerMenus = std::make_unique<TExplorerMenus>(*this, mainForm);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(ExplorerToolBar->ToolBar);
    buildURLPanel();
    StatusBar = CreatePanelStatusBar(this, StatusPanels);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(URLPanel);
    layout->addWidget(Splitter, 1);
    setCentralWidget(central);
}

void TSiteExplorerForm::buildURLPanel()
{
    URLPanel = NewNamed<QWidget>(this, "URLPanel");
    URLLabel = NewNamed<QLabel>(URLPanel, "URLLabel");
    URLComboBox = NewNamed<QComboBox>(URLPanel, "URLComboBox");
    URLComboBox->setEditable(true);
    // URLSpeedButtonClick alone maintains the entries, because it adds the address as shown,
    // without a password; the box must not store the raw text.
    URLComboBox->setInsertPolicy(QComboBox::NoInsert);
    URLComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    URLLabel->setBuddy(URLComboBox);
    URLSpeedButton = NewDialogButton(URLPanel, "URLSpeedButton");
    connect(URLSpeedButton, &QPushButton::clicked, this, &TSiteExplorerForm::URLSpeedButtonClick);
    LoginSpeedButton = NewNamed<QToolButton>(URLPanel, "LoginSpeedButton");
    LoginSpeedButton->setDefaultAction(LoginAction);
    // Both the box and its edit are watched because keys and focus changes may arrive at either
    // one.
    URLComboBox->installEventFilter(this);
    URLComboBox->lineEdit()->installEventFilter(this);
    URLSpeedButton->installEventFilter(this);

    auto *layout = new QHBoxLayout(URLPanel);
    layout->setContentsMargins(ScaleByDPI(4), ScaleByDPI(2), ScaleByDPI(8), ScaleByDPI(2));
    layout->setSpacing(ScaleByDPI(8));
    layout->addWidget(URLLabel);
    layout->addWidget(URLComboBox, 1);
    layout->addWidget(URLSpeedButton);
    layout->addWidget(LoginSpeedButton);
}

void TSiteExplorerForm::buildLists()
{
    // The view type appears in no argument, so it cannot be deduced: a plain call gives a
    // QTreeWidget, and another type has to be named through operator(), as for TExplorerFileList
    // below.
    const auto newView = []<typename View = QTreeWidget>(QWidget *parent, const char *name) {
        auto *view = NewNamed<View>(parent, name);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setUniformRowHeights(true);
        return view;
    };
    Splitter = NewNamed<QSplitter>(this, "Splitter");
    Splitter->setChildrenCollapsible(false);
    TreeView = newView(Splitter, "TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(ScaleByDPI(4));
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rebuilding the tree moves the current item about; the flag keeps those moves from being
    // taken for the user choosing a folder.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] {
        if (rebuildingTree)
            return;
        RepaintTree();
        TreeViewChange();
    });
    // The open state is kept in the folder, not only in the tree item, so it outlasts the item
    // when the tree is cleared and filled again.
    connect(TreeView, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *node) {
        if (TFileFolder *folder = NodeFolder(node))
            folder->Expanded = true;
    });
    connect(TreeView, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) {
        if (TFileFolder *folder = NodeFolder(node))
            folder->Expanded = false;
    });

    LogSplitter = NewNamed<QSplitter>(Splitter, "LogSplitter");
    LogSplitter->setOrientation(Qt::Vertical);
    LogSplitter->setChildrenCollapsible(false);
    ListView = newView.operator()<TExplorerFileList>(LogSplitter, "ListView");
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setDragEnabled(true);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView->header()->setSectionsClickable(true);
    ListView->header()->setSectionsMovable(false);
    ListView->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView->installEventFilter(this);
    connect(ListView->header(), &QHeaderView::sectionClicked, this, &TSiteExplorerForm::ListViewColumnClick);
    connect(ListView->header(), &QHeaderView::sectionResized, this, &TSiteExplorerForm::keepMinimumWidth);
    connect(ListView, &QTreeWidget::itemActivated, this, &TSiteExplorerForm::ListViewActivate);
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TSiteExplorerForm::UpdateSelectionPanel);
    // A child of the viewport, so it lies over the empty list area; being disabled only gives its
    // text the grey look.
    ListNote = NewNamed<QLabel>(ListView->viewport(), "ListNote");
    ListNote->setWordWrap(true);
    ListNote->setAlignment(Qt::AlignCenter);
    ListNote->setEnabled(false);
    ListNote->hide();
    auto *noteLayout = new QVBoxLayout(ListView->viewport());
    noteLayout->addWidget(ListNote, 0, Qt::AlignTop);
    SelectAllAction = NewNamedAction(this, "SelectAllAction");
    SelectAllAction->setShortcut(QKeySequence::SelectAll);
    // Works only while the file list itself has the focus, so the same keys still select text in
    // the address bar.
    SelectAllAction->setShortcutContext(Qt::WidgetShortcut);
    ListView->addAction(SelectAllAction);
    connect(SelectAllAction, &QAction::triggered, ListView, &QTreeWidget::selectAll);

    LVCTypeAction = NewNamedAction(this, "LVCTypeAction");
    LVCSizeAction = NewNamedAction(this, "LVCSizeAction");
    LVCDateTimeAction = NewNamedAction(this, "LVCDateTimeAction");
    LVCURLAction = NewNamedAction(this, "LVCURLAction");
    ColumnsListViewPopupMenu = NewNamed<QMenu>(this, "ColumnsListViewPopupMenu");
    // The switches get the column numbers 1 to 4; column 0 has no switch and so cannot be hidden
    // from this menu.
    int number = 1;
    for (QAction *columnSwitch : {LVCTypeAction, LVCSizeAction, LVCDateTimeAction, LVCURLAction}) {
        columnSwitch->setCheckable(true);
        columnSwitch->setData(number);
        // number is captured by value, so each switch keeps its own column although the loop goes
        // on counting.
        connect(columnSwitch, &QAction::triggered, this, [this, number] { ToggleColumn(number); });
        ColumnsListViewPopupMenu->addAction(columnSwitch);
        ++number;
    }
    connect(ListView->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        ColumnsListViewPopupMenu->popup(ListView->header()->mapToGlobal(at));
    });

    LogListView = newView(LogSplitter, "LogListView");
    LogListView->setRootIsDecorated(false);
    LogListView->setColumnCount(3);
    // The number and time take the main window's log widths, where a time shows its date whole.
    for (const int column : {0, 1})
        LogListView->setColumnWidth(column, ScaleByDPI(LogDefaultColumnWidths[size_t(column)]));
    LogListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogListView->setMinimumHeight(ScaleByDPI(50));
    LogListView->installEventFilter(this);
    // When the window grows, the file list takes the extra height and the log keeps its own;
    // likewise the tree keeps its width on the next line.
    LogSplitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 1);
}

void TSiteExplorerForm::readPlacement()
{
    TK4ZRegistry *store = settings();
    // A missing or malformed setting gives the fallback. Fallbacks are scaled to the screen's DPI
    // here, while stored numbers are used as they are, in the pixels they were saved in.
    const auto number = [store](const char *name, int fallback) {
        return store ? parseInt32Strict(store->ReadSetting(QLatin1String(name))).value_or(fallback) : fallback;
    };
    const int top = number("FTPExpFormTop", ScaleByDPI(80));
    const int left = number("FTPExpFormLeft", ScaleByDPI(80));
    const int height = number("FTPExpFormHeight", ScaleByDPI(500));
    const int width = number("FTPExpFormWidth", ScaleByDPI(DefaultExplorerWidth));
    // Set before the window state, so that a maximized window has a normal size to return to.
    setGeometry(left, top, width, height);
    int readWindowState = number("FTPExpFormWindowState", stateNormal);
    // A window last seen minimized opens in its normal state, not hidden in the task bar.
    if (readWindowState == stateMinimized)
        readWindowState = stateNormal;
    setWindowState(readWindowState == stateMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    // The lower limits match the minimum sizes set in buildLists, so a stored 0 cannot make a pane
    // vanish. The values only wait here until showEvent applies them.
    treeViewWidth = std::max(number("FTPExpTreeViewWidth", ScaleByDPI(DefaultTreeWidth)), ScaleByDPI(4));
    logListViewHeight = std::max(number("FTPExpLogListViewHeight", ScaleByDPI(110)), ScaleByDPI(50));
}

void TSiteExplorerForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (everShown)
        return;
    // Splitters share out their room only once laid out: the stored sizes go in then.
    everShown = true;
    centralWidget()->layout()->activate();
    // The tree gets its stored width and the right side the rest: 900 wide with a tree of 200 and
    // a handle of 5 leaves 695. In a window only 150 wide the rest would be -55, so at least 1 is
    // passed.
    Splitter->setSizes({treeViewWidth, std::max(Splitter->width() - treeViewWidth - Splitter->handleWidth(), 1)});
    LogSplitter->setSizes({std::max(LogSplitter->height() - logListViewHeight - LogSplitter->handleWidth(), 1),
                           logListViewHeight});
}

void TSiteExplorerForm::writePlacement()
{
    TK4ZRegistry *store = settings();
    if (!store)
        return;
    // A splitter never shown has no sizes of its own yet: the values read stay.
    if (everShown) {
        treeViewWidth = Splitter->sizes().value(0);
        logListViewHeight = LogSplitter->sizes().value(1);
    }
    const Qt::WindowStates state = windowState();
    QList<std::pair<QString, QString>> values;
    // A maximized, minimized or full-screen window does not have its normal geometry, so the four
    // position keys are left out of this write.
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        const QRect frame = geometry();
        values += {QStringLiteral("FTPExpFormTop"), QString::number(frame.top())};
        values += {QStringLiteral("FTPExpFormLeft"), QString::number(frame.left())};
        values += {QStringLiteral("FTPExpFormHeight"), QString::number(frame.height())};
        values += {QStringLiteral("FTPExpFormWidth"), QString::number(frame.width())};
    }
    // Minimized is tested first: a window both maximized and minimized is stored as 1, which
    // readPlacement turns into normal.
    const int stateNumber = state & Qt::WindowMinimized   ? stateMinimized
                            : state & Qt::WindowMaximized ? stateMaximized
                                                          : stateNormal;
    values += {QStringLiteral("FTPExpFormWindowState"), QString::number(stateNumber)};
    values += {QStringLiteral("FTPExpTreeViewWidth"), QString::number(treeViewWidth)};
    values += {QStringLiteral("FTPExpLogListViewHeight"), QString::number(logListViewHeight)};
    store->WriteSettings(values);
}

void TSiteExplorerForm::OpenURL(const QString &url, const QString &user, const QString &password)
{
    if (!isVisible()) {
        // The tree is empty before the first show and after FormClose has emptied the window.
        if (TreeView->topLevelItemCount() == 0)
            RebuildTree();
        show();
        listShownFolderAgain();
    }
    // Removes only the minimized flag, so a window that was maximized before comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    if (url.isEmpty())
        return;
    // The login travels in these two fields because URLSpeedButtonClick takes no arguments; it
    // must be set before that call, which uses it up.
    PendingUser = user;
    PendingPassword = password;
    URLComboBox->setCurrentText(url);
    URLSpeedButtonClick();
}

void TSiteExplorerForm::URLSpeedButtonClick()
{
    TProgrammOptions *options = Options();
    // This is only a warning: the address is still opened after the message.
    if (options && ftpGoesThroughHTTPProxy(*options))
        ShowMainWindowMessageBox(TMessageBox{
            .Caption = general(13052), .Text = other(31928), .CountdownSeconds = 60, .Owner = this});
    QString text = URLComboBox->currentText();
    // A text with a scheme of its own keeps it, to be refused unless it is ftp.
    if (!text.contains(QStringLiteral("://")) && text.size() > 2)
        text.prepend(QStringLiteral("ftp://"));
    const TURL url(text);
    if (!url.Valid || url.Protocol != u"ftp") {
        ShowMainWindowMessageBox(TMessageBox{.Caption = general(13052),
                                             .Text = FormatTemplate(other(31927), QStringLiteral("ftp://")),
                                             .CountdownSeconds = 30,
                                             .Owner = this});
        return;
    }
    // A login handed over with the address goes to the listing job alone, out of the addresses shown; a
    // favourite saved with the user in its address alone logs in as that user.
    const bool handedOver = !PendingUser.isEmpty() || !PendingPassword.isEmpty();
    // The pending values are emptied as they are taken, so they serve one address only. User and
    // password are chosen separately: if only a password was handed over, the user still comes
    // from the address.
    const QString user = PendingUser.isEmpty() ? url.User : std::exchange(PendingUser, QString());
    const QString password = handedOver ? std::exchange(PendingPassword, QString()) : url.Password;
    // The user is passed even when empty, so a handed-over name decides which session is found,
    // not the one in the address.
    TMainHost *host = FindOrAddHost(text, user);
    TFileFolder *folder = host->FindOrAddPath(url.Document);
    const bool loginReplaced = replaceLogin(*host, folder, user, password);
    // replaceLogin declines an empty or unchanged password, yet a handed-over login must still
    // reach the job, for instance a user name without a password.
    if (handedOver && !loginReplaced)
        host->GetListingJob(folder)->SetLogin(user, password, loginGiven);
    // A login typed in the address becomes the host's own; a handed-over one stays with the job
    // and out of the host's fields.
    if (loginReplaced && !handedOver) {
        host->User = url.User;
        host->Password = url.Password;
    }
    ShowHost(host, folder);
    // Forced, because a folder already listed or failed under the old login would otherwise not be
    // queued again.
    if (loginReplaced)
        host->EnqueueFolder(folder, true);
    // The history keeps the address as shown: never with the password.
    const QString shown = folder->GetShownURL();
    AddToHistoryFile(AppContext().TempDir, historyName, shown, historyCount);
    URLComboBox->setCurrentText(shown);
    // This match ignores case, so an entry that differs only in capitals counts as the same
    // address and gives way to the new one at the top.
    const int known = URLComboBox->findText(shown, Qt::MatchFixedString);
    if (known >= 0)
        URLComboBox->removeItem(known);
    URLComboBox->insertItem(0, shown);
    while (URLComboBox->count() > historyCount)
        URLComboBox->removeItem(URLComboBox->count() - 1);
    // Removing an entry can change the text in the edit; selecting the new first entry puts the
    // shown address back.
    URLComboBox->setCurrentIndex(0);
}

// Compares passwords only, not users. The running transfer is stopped before the job gets the new
// login, and the caller has to queue the folder again when the result is true.
bool TSiteExplorerForm::replaceLogin(TMainHost &host, TFileFolder *folder, const QString &user,
                                     const QString &password)
{
    // An address from the history holds the user alone: it leaves the password known as it is.
    if (password.isEmpty() || password == ListingLogin(host).second)
        return false;
    // The open connection is logged in with the other password.
    if (host.ListingJob && host.ListingJob->IsDownloading())
        host.StopListing();
    // Creates the job if the host has none yet, with folder giving its first URL.
    host.GetListingJob(folder)->SetLogin(user, password, loginGiven);
    return true;
}

// Goes through all hosts of the server for one that lists as the wanted user, and remembers the
// first of them as a fallback. The result stays owned by Hosts; an address that does not parse
// gives null.
TMainHost *TSiteExplorerForm::FindHost(const QString &url, const std::optional<QString> &user) const
{
    const TURL parsed(url);
    if (!parsed.Valid)
        return nullptr;
    // No value means the user named in url, whereas an empty string asks for no user even if url
    // names one.
    const QString listingUser = user.value_or(parsed.User);
    TMainHost *first = nullptr;
    // Two servers on one machine answer on different ports: each is a host of its own. Two users of one
    // server list in sessions of their own.
    for (const auto &host : Hosts) {
        if (host->HostName.compare(parsed.Host, Qt::CaseInsensitive) != 0 || host->Scheme != parsed.Protocol ||
            host->Port != parsed.Port)
            continue;
        if (ListingLogin(*host).first == listingUser)
            return host.get();
        if (!first)
            first = host.get();
    }
    // With sessions for users A and B, asking for no user gives A's, the first, unless an
    // anonymous one exists; asking for C gives null, so that FindOrAddHost opens a separate
    // session.
    return listingUser.isEmpty() ? first : nullptr;
}

// user only steers the search. A new host is made from url alone, and URLSpeedButtonClick then
// gives a handed-over login to its job.
TMainHost *TSiteExplorerForm::FindOrAddHost(const QString &url, const std::optional<QString> &user)
{
    if (TMainHost *host = FindHost(url, user))
        return host;
    auto made = std::make_unique<TMainHost>(this, makeJob);
    made->SetURL(url);
    Hosts.push_back(std::move(made));
    // Hosts holds pointers to the hosts, so this address stays valid when the vector grows.
    return Hosts.back().get();
}

void TSiteExplorerForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// Runs on each close. By default it only stops the listings and leaves tree, list and log for the
// next show; with UseFreeOnExitFTPExp it drops the hosts and all that shows them.
void TSiteExplorerForm::FormClose()
{
    TProgrammOptions *options = Options();
    if (!options || !options->UseFreeOnExitFTPExp) {
        for (const auto &host : Hosts)
            host->StopListing();
        return;
    }
    URLComboBox->setCurrentText(QString());
    // The log shown belongs to a host's job, so the view lets go of it before the hosts are
    // destroyed below.
    ShowLog(nullptr, false);
    ShownFolder = nullptr;
    ListView->clear();
    LogListView->clear();
    TreeView->clear();
    // Comes after the views are cleared, since their items lead to folders that die with the
    // hosts.
    Hosts.clear();
    setWindowTitle(BaseCaption);
    if (isVisible())
        URLComboBox->setFocus();
}

// Closing stopped the listings: the folder the window shows is listed again, never shown as still listing.
void TSiteExplorerForm::listShownFolderAgain()
{
    // Only a folder never listed is queued; one already listed keeps its contents, and a failed
    // one is not retried just because the window opens.
    if (ShownFolder && ShownFolder->ListState() == lsNotListed)
        ShownFolder->MainHost()->EnqueueFolder(ShownFolder, false);
    RepaintTree();
}

bool TSiteExplorerForm::eventFilter(QObject *watched, QEvent *event)
{
    // The lists see events while the window is still being built.
    if (!URLComboBox)
        return QMainWindow::eventFilter(watched, event);
    const bool urlBar = watched == URLComboBox || watched == URLComboBox->lineEdit() || watched == URLSpeedButton;
    if (urlBar && event->type() == QEvent::FocusIn)
        setGoDefault(true);
    else if (urlBar && event->type() == QEvent::FocusOut)
        setGoDefault(false);
    // A shown box gets the keys itself and hands them to its edit past the edit's filters.
    if ((watched == URLComboBox || watched == URLComboBox->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The combo box would also take the text into its list: "Go" alone handles the key.
            URLSpeedButton->click();
            // Consuming the key keeps the box and its edit from acting on it a second time.
            return true;
        }
    }
    // The resize is not consumed: the log view still handles it afterwards.
    if (watched == LogListView && event->type() == QEvent::Resize)
        fitLogTextColumn();
    if (watched == ListView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Opens the selection here and consumes the key, because the view may itself emit
            // itemActivated on Enter and the items would then be opened twice.
            ListViewActivate();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Qt lets a default button react to Enter only in dialogs, so in this main window the mark is
// visual and eventFilter does the work. When the focus moves within the address bar, the focus-out
// comes before the focus-in, so the mark ends up on.
void TSiteExplorerForm::setGoDefault(bool on)
{
    URLSpeedButton->setDefault(on);
    QFont font = URLSpeedButton->font();
    font.setBold(on);
    URLSpeedButton->setFont(font);
}

void TSiteExplorerForm::SetFolderTreeEnabled(bool enabled)
{
    TreeView->setEnabled(enabled);
}

void TSiteExplorerForm::SetupProgressWindow(qint64 maximum)
{
    // The progress window takes an int, so larger totals are capped: 3,000,000,000 is passed as
    // 2,147,483,647. Without a main window nothing happens.
    if (IMainWindowServices *main = AppContext().MainWindow)
        main->SetupProgressWindow(mainForm.LanguageText(TLanguageSection::UserMessages, 14300),
                                  mainForm.LanguageText(TLanguageSection::UserMessages, 14301), true,
                                  int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
}

void TSiteExplorerForm::SetProgressWindowPosition(qint64 remaining)
{
    // Capped like the maximum, so with a huge total the position stands still until the remainder
    // falls below the int limit.
    if (IMainWindowServices *main = AppContext().MainWindow)
        main->SetProgressWindowPosition(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
}

void TSiteExplorerForm::CloseProgressWindow()
{
    if (IMainWindowServices *main = AppContext().MainWindow)
        main->CloseProgressWindow();
}
