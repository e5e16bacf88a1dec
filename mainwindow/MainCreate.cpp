/*
 * Brings the main window to its working state at start-up. FormCreate runs a long row of named
 * steps in a fixed order: settings first, then folders, skin, options, the core objects, language,
 * list, plug-ins, geometry and, towards the end, publishing, from which other instances find this
 * one. Settings and ProgrammOptions are shared by many steps, and later steps rely on objects made
 * by earlier ones. CreatingMainWindow stays set from the opening of the list until publish clears
 * it. The hand-over server is published from the event loop and not from within the start-up
 * itself.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "downloads/SpeedLimitOptions.h"
#include "downloads/StartupFiles.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ColumnLayouts.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/CoreState.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/Regk4z.h"
#include "integration/MyBaloonHint.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ClipboardIntake.h"
#include "mainwindow/CommandLineOptions.h"
#include "mainwindow/DesktopActions.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DropBasket.h"
#include "widgets/FindStruct.h"
#include "widgets/GuardedStep.h"
#include "widgets/HintF.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/LanguageGuess.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainFont.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PluginsMenu.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/SectionMapMenu.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"
#include "mainwindow/SkinsMenu.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/UserActivity.h"
#include "platform/HandOverServer.h"
#include "platform/gui/Application.h"
#include "transfer/RefererList.h"

namespace {

constexpr int HintIconSize = 16;

// What a notice beside the tray keeps clear of: the drop basket and the other notices shown.
QList<QRect> windowsBesideNotice(const TMainForm &form, const QWidget &notice)
{
    const auto *basket = form.DropBasket ? dynamic_cast<const QWidget *>(form.DropBasket->DropBasketForm.get())
                                         : nullptr;
    QList<QRect> windows;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        // The notice itself is left out, or it would have to avoid its own place.
        if (window != &notice && window->isVisible() &&
            (window == basket || dynamic_cast<const THintForm *>(window)))
            windows.append(window->frameGeometry());
    }
    return windows;
}

// The whole number of a setting; nullopt when unset, an error when it holds anything else.
std::optional<qint32> storedNumber(TK4ZRegistry &settings, const QString &name)
{
    const QString text = settings.ReadSetting(name).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<qint32> number = parseInt32Strict(text);
    // Throwing ends the caller's step, unlike numberOr below, which falls back silently;
    // restoreGeometry relies on this to leave later values at their designed ones.
    if (!number)
        throw std::invalid_argument(qPrintable(name + QStringLiteral(" is not a number")));
    return number;
}

// The width at which every category label and count of the tree shows whole.
int treeContentWidth(const QTreeView &tree, int least)
{
    const QAbstractItemView &view = tree; // the tree view keeps its override protected
    return qMax(least, view.sizeHintForColumn(0) + 2 * tree.frameWidth() + tree.indentation() / 2);
}

// The room the list's columns take, with its frame and a vertical scroll bar.
int listChrome(const QTreeView &list)
{
    return 2 * list.frameWidth() + list.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Narrows the list's columns, never below their least widths, until they fit into room.
void fitColumns(QTreeView &list, const QList<int> &columnIds, int room)
{
    // Measured once before any column changes, so that each share refers to the original length.
    const int total = list.header()->length();
    if (total <= room || total <= 0)
        return;
    for (int column = 0; column < list.header()->count(); ++column) {
        const int least = ListViewMinColumnWidths[size_t(columnIds.value(column))];
        // With a total of 1000 and room for 800, a column of 200 shrinks to 160, or to 180 if that
        // is its least width, so the sum can remain above room. The product is taken in 64 bits so
        // that it cannot overflow.
        list.setColumnWidth(column, qMax(least, int(qint64(list.columnWidth(column)) * room / total)));
    }
}

// Unset and unreadable texts both give the fallback.
qint32 numberOr(TK4ZRegistry &settings, const QString &name, qint32 fallback)
{
    return parseInt32Strict(settings.ReadSetting(name).trimmed()).value_or(fallback);
}

// A stored date-time that is still to come; 0 when unset, not a number or past.
TDateTime pendingTime(TK4ZRegistry &settings, const QString &name)
{
    const std::optional<double> value = parseDoubleFixed(settings.ReadSetting(name).trimmed());
    if (!value || *value < Clock().Now())
        return 0;
    return *value;
}

// File hosts whose downloads the statistics report leaves out.
const QStringList &excludedReportHosts()
{
    static const QStringList hosts = {
        QStringLiteral("4shared.com"),    QStringLiteral("dropbox.com"),  QStringLiteral("mediafire.com"),
        QStringLiteral("mega.nz"),        QStringLiteral("rapidgator.net"), QStringLiteral("uploaded.net"),
        QStringLiteral("depositfiles.com"), QStringLiteral("turbobit.net"), QStringLiteral("nitroflare.com"),
        QStringLiteral("zippyshare.com"), QStringLiteral("sendspace.com"), QStringLiteral("filefactory.com"),
    };
    return hosts;
}

} // namespace

// Each step names itself to guardedStep. The order matters: ProgrammOptions must be loaded before
// createCoreObjects, columns built before restoreGeometry measures them, and the timer interval
// set by applyShowing before the timer starts.
void TMainForm::FormCreate()
{
    guardedStep("Start-up", "desktop", [&] {
        // The full screen size, which restoreGeometry later uses as the limit for a stored window
        // position.
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        Tick->DesktopWidth = desktop.width();
        Tick->DesktopHeight = desktop.height();
    });
    guardedStep("Start-up", "country code", [&] { CoreState().CountryCode = DetectCountryCode(); });
    guardedStep("Start-up", "settings", [&] {
        Settings = std::make_unique<TK4ZRegistry>(AppSettingsStore());
        // True when the program is not portable, and for a portable one when the ExeFile setting
        // names an existing file; publish reads it when it writes the process id.
        AppContext().HandOverInRegistry =
            !AppContext().PortableMode ||
            QFileInfo(Settings->ReadSetting(QStringLiteral("ExeFile"), true)).isFile();
    });
    // The steps below dereference Settings, so nothing more is set up without it.
    if (!Settings)
        return;
    guardedStep("Start-up", "folders", [&] {
        const TStartupFolders folders = MakeStartupFolders(*Settings);
        AppDataDir = folders.AppDataDir;
        SkinDir = folders.SkinDir;
        PreviewDir = folders.PreviewDir;
        PluginDataDir = folders.PluginDataDir;
        YtDlpPath = folders.YtDlpPath;
        Aria2cPath = folders.Aria2cPath;
    });
    // bounded(7200) yields 0 to 7199, so the period lies between 3600 and 10799.
    guardedStep("Start-up", "update period", [&] { Tick->UpdateCheckPeriod = 3600 + QRandomGenerator::global()->bounded(7200); });
    guardedStep("Start-up", "list colours",
                [&] { ListColours = LoadListColours(AppContext().ProgramDir + QStringLiteral("lvcolors.cfg")); });
    guardedStep("Start-up", "skin", [&] { Skin->LoadStartupSkin(); });
    guardedStep("Start-up", "news count", [&] {
        NewsCount = numberOr(*Settings, QStringLiteral("lastnewscount"), 0);
        MainToolBar->ApplyActionImages();
        SkinPictures->ApplySkinPictures();
        FindOptions = std::make_unique<TFindStruct>();
    });
    guardedStep("Start-up", "old files", [&] { MoveOldFiles(); });
    guardedStep("Start-up", "media player", [&] { OpenCommands->VlcFound = OpenCommands->FindVlcPlayer(); });
    // Read before createCoreObjects, which builds the category tree around this id.
    guardedStep("Start-up", "shown category",
            [&] { CategoryView->SetShowingCategoryID(numberOr(*Settings, QStringLiteral("ShowingCategoryID"), 1)); });
    guardedStep("Start-up", "options", [&] {
        ProgrammOptions = std::make_unique<TProgrammOptions>();
        ProgrammOptions->Load();
        // The limiter asks the options at every read, so that whatever changes the speed mode or its
        // limit holds for the running downloads at once.
        InstallSpeedLimitFromOptions(ProgrammOptions.get());
        if (ProgrammOptions->SpeedMode == SpeedModeManual)
            MainStatusBar->ShowSpeedTrackBar(true);
        SectionMaps->LoadSectionMapBitmaps(false);
    });
    guardedStep("Start-up", "banners", [&] {
        banners = std::make_unique<TBannerList>(AppContext().ProgramDir + QStringLiteral("temp/"),
                                                CoreState().CountryCode, Settings->ReadSetting(QStringLiteral("DSB")));
    });
    createCoreObjects();
    guardedStep("Start-up", "window caption", [&] {
        UpdateWindowCaption();
        // From here on, errors that reach the application's handler go to AppException.
        TApplication::SetExceptionHandler([this](const std::exception &error) { AppException(error); });
    });
    guardedStep("Start-up", "folders of lists and logs", [&] {
        QDir().mkpath(AppContext().DataDir + QStringLiteral("lists"));
        QDir().mkpath(AppContext().DataDir + QStringLiteral("logs"));
        Scheduler->ResetScheduler();
    });
    guardedStep("Start-up", "speed indicator", [&] { IndicatorPanel->CreateSpeedIndicator(); });
    guardedStep("Start-up", "site rules", [&] { loadSitePasswords(); });
    guardedStep("Start-up", "referer rules",
            [&] { AppContext().Referers = std::make_shared<const TRefererList>(RefererRulesPath()); });
    guardedStep("Start-up", "language", [&] { loadLanguage(); });
    guardedStep("Start-up", "tray icon", [&] { Tray->ActivateTrayIcon(); });
    guardedStep("Start-up", "launcher actions", [&] { DesktopActions->BuildJumpList(); });
    guardedStep("Start-up", "proxy list", [&] {
        ProxyList = std::make_unique<TProxyList>(AppContext().DataDir + QStringLiteral("plsh.dat"),
                                                 ProgrammOptions.get());
    });
    guardedStep("Start-up", "language texts", [&] { ApplyLanguage(); });
    guardedStep("Start-up", "window font", [&] {
        const QString fontName = Settings->ReadSetting(QStringLiteral("MainFormFontName"));
        if (!fontName.isEmpty())
            MainFont->ApplyMainFont(fontName, numberOr(*Settings, QStringLiteral("MainFormFontSize"), 8));
    });
    guardedStep("Start-up", "list columns", [&] { ListColumns->BuildListColumns(true, CategoryView->IsHistoryView()); });
    guardedStep("Start-up", "download count", [&] {
        CoreState().CompletedDownloadsCount = numberOr(*Settings, QStringLiteral("DwnCnt"), 0);
    });
    guardedStep("Start-up", "drop basket of a hidden start", [&] {
        if (AppContext().CommandLine.value(0) == QStringLiteral("-autorun")) {
            DropBasket->CreateUnlessHidden();
            DropBasket->PaintDropBasket();
        }
    });
    // Stays set while the list opens and the window takes shape; publish clears it before the
    // first queue pass.
    CoreState().CreatingMainWindow = true;
    guardedStep("Start-up", "download list", [&] {
        if (DownloadList)
            OpenDownloadList(*DownloadList, *Settings, ListFileFromCommandLine());
    });
    guardedStep("Start-up", "dial-up", [&] {
        if (ProgrammOptions && ProgrammOptions->UseDialUp)
            DialUp->InitDialUp();
    });
    guardedStep("Start-up", "string lists", [&] { readStringLists(); });
    guardedStep("Start-up", "plug-ins", [&] {
        loadPlugins();
        // The optional hook comes before the scheduler search and the menu, so that both can see
        // what it loads.
        if (parts.LoadPlugins)
            parts.LoadPlugins(*this);
        LoadVideoServices(false);
        Scheduler->FindSchedulerPlugin(false);
        PluginsMenu->BuildPluginsMenu();
    });
    guardedStep("Start-up", "search history", [&] {
        LoadHistoryFile(AppContext().TempDir, SearchHistoryName, SearchHistory, false);
        QuickSearch->FillQuickSearchBox();
    });
    guardedStep("Start-up", "geometry", [&] { restoreGeometry(); });
    guardedStep("Start-up", "showing", [&] { applyShowing(); });
    guardedStep("Start-up", "update check", [&] { CoreState().UpdateCheckPending = IsUpdateCheckDue(); });
    guardedStep("Start-up", "video preview day", [&] {
        const QString day = Settings->ReadSetting(QStringLiteral("LastVideoPreviewDate"));
        // A stored day of more than 3 characters is parsed, with today as the result if it is no
        // number; a shorter or missing one goes to MarkVideoPreviewUsed.
        if (day.size() > 3)
            OpenCommands->VideoPreviewDay = parseInt32Strict(day.trimmed()).value_or(int(std::floor(Clock().Now())));
        else
            OpenCommands->MarkVideoPreviewUsed();
    });
    guardedStep("Start-up", "clipboard monitor", [&] { ClipboardIntake = std::make_unique<TClipboardIntake>(*this); });
    mainWindowShown = !(windowState() & Qt::WindowMinimized);
    LastSysCommandNotMinimize = true;
    ExitRequested = true;
    guardedStep("Start-up", "pending times", [&] { readPendingTimes(); });
    guardedStep("Start-up", "automatic hang-up",
                [&] { AutoActions->AutoHangUpAction->setChecked(ProgrammOptions->AutoHangUp); });
    guardedStep("Start-up", "skins menu", [&] { SkinsMenu->BuildSkinsMenu(); });
    guardedStep("Start-up", "language menu", [&] { LanguageMenu->BuildLanguageMenu(); });
    guardedStep("Start-up", "temporary stop", [&] { TemporaryStop->RestoreSettings(); });
    guardedStep("Start-up", "toolbar", [&] {
        MainToolBar->CreateToolButtons();
        MainToolBar->RebuildToolBar();
    });
    // Told over the whole window, in the language just loaded.
    guardedStep("Start-up", "refused skin", [&] { Skin->ReportStartupRefusal(); });
    // Comes after language, list, plug-ins and toolbar, because it runs the first queue pass and
    // opens the door to other instances.
    guardedStep("Start-up", "publishing", [&] { publish(); });
    guardedStep("Start-up", "drop basket", [&] { DropBasket->CreateUnlessHidden(); });
    // Started after applyShowing, which shortens the interval for a hidden start.
    Timer->start();
    guardedStep("Start-up", "hot keys", [&] { ProgrammOptions->RegisterHotKeys(); });
    guardedStep("Start-up", "tray notices", [&] { createBalloonHint(); });
}

void TMainForm::createBalloonHint()
{
    // The factory lets a window from parts replace THintForm; such a window gets no KeepClear from
    // here.
    BalloonHint = std::make_unique<TMyBaloonHint>(*this, [this]() -> std::unique_ptr<IHintWindow> {
        if (parts.NewHintWindow)
            return parts.NewHintWindow();
        auto window = std::make_unique<THintForm>();
        // notice is a plain pointer because the closure is stored in the very window it points to;
        // both end together, while an owning pointer would form a cycle.
        window->KeepClear = [this, notice = window.get()] { return windowsBesideNotice(*this, *notice); };
        return window;
    });
    // The skin's own picture wins; without one the program's picture is used.
    const QString skinned = SkinDir + QStringLiteral("hintf.bmp");
    const QString background =
        QFileInfo(skinned).isFile() ? skinned : AppContext().ProgramDir + QStringLiteral("hintf.bmp");
    BalloonHint->Setup(background, TrayIconFrame(0).pixmap(HintIconSize), &Skin->MessagesImageList);
    // BalloonHint keeps ownership; the tray just gets a plain pointer, which must be renewed if
    // the object is replaced.
    Tray->BalloonHint = BalloonHint.get();
}

// Makes History, categories and DownloadList in this order. The history step needs
// ProgrammOptions, and the category steps need the id set by FormCreate.
void TMainForm::createCoreObjects()
{
    const TAppContext &context = AppContext();
    guardedStep("Start-up", "history", [&] {
        History = std::make_unique<THistoryInterface>(context.DataDir + QStringLiteral("history.xml"),
                                                      ProgrammOptions->MaxNumberRecordsInHistory);
    });
    bool categoriesFromTemplate = false;
    // Must precede the category list, which is made on nodelist.xml; the result tells whether
    // names from the template have to be taken over.
    guardedStep("Start-up", "first run", [&] { categoriesFromTemplate = CopyFirstRunFiles(); });
    guardedStep("Start-up", "categories", [&] {
        categories = std::make_unique<TMyNodeList>(context.DataDir + QStringLiteral("nodelist.xml"),
                                                   context.ProgramDir,
                                                   Settings->ReadSetting(QStringLiteral("DefaultSaveFolder")));
        if (categoriesFromTemplate)
            CategoryView->TakeTemplateCategoryNames();
        HistoryView->RebuildHistoryNodes();
        // The id text is set before the tree is rebuilt around the same category; for a collapsed
        // tree restoreGeometry later replaces it.
        CategoryView->ShownCategoryIDs = categories->GetSubtreeIDs(CategoryView->ShowingCategoryID());
        CategoryView->RebuildCategoryTree(CategoryView->ShowingCategoryID());
    });
    guardedStep("Start-up", "download list object", [&] {
        DownloadList = NewDownloadList();
    });
}

std::unique_ptr<TDownloadFileList> TMainForm::NewDownloadList()
{
    // parts may supply another kind of list; without it the plain one is made. The options are
    // lent, not given.
    return parts.NewDownloadList ? parts.NewDownloadList(ProgrammOptions.get())
                                 : std::make_unique<TDownloadFileList>(ProgrammOptions.get());
}

void TMainForm::loadSitePasswords()
{
    const QString dataDir = AppContext().DataDir;
    QString fileName = Settings->ReadSetting(QStringLiteral("SLFileName"));
    // A bare name such as 12345.SPL is looked up in the data folder; a text with a slash is kept
    // as a path.
    if (!fileName.isEmpty() && !fileName.contains(u'/'))
        fileName.prepend(dataDir);
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        sitePasswords = std::make_unique<TSitePasswordList>(fileName);
        sitePasswords->LoadFromFile();
    } else {
        // Gives a number from 10000 to 10009999. The bare name is stored, so the rule above finds
        // it in the data folder at the next start; if no such file exists by then, a new name is
        // drawn.
        const QString name = QString::number(QRandomGenerator::global()->bounded(10000000) + 10000) +
                             QStringLiteral(".SPL");
        Settings->WriteSetting(QStringLiteral("SLFileName"), name);
        sitePasswords = std::make_unique<TSitePasswordList>(dataDir + name);
    }
    sitePasswords->Language = Language.get();
}

void TMainForm::loadLanguage()
{
    // Null means that the chosen language did not load whole; English then replaces it in the
    // options and in the settings, so the next start asks for English at once.
    std::unique_ptr<TLanguage> language = LoadWholeLanguage(ProgrammOptions->Language);
    if (!language) {
        const QString english = QStringLiteral("English");
        ProgrammOptions->Language = english;
        Settings->WriteSetting(QStringLiteral("Language"), english);
        // English as far as it loads, without texts of the file that failed.
        language = std::make_unique<TLanguage>();
        language->LoadFromFile(LanguageFileName(english));
    }
    LanguageMenu->UseLanguage(std::move(language), ProgrammOptions->Language);
    LanguageMenu->SetupLanguageSite();
}

void TMainForm::readStringLists()
{
    SameFileAnswers.clear();
    QKTopExcludedHosts = excludedReportHosts();
    QKTopExcludedHosts.sort();
    QFile ignored(AppContext().DataDir + QStringLiteral("ignoreqktop.txt"));
    if (ignored.open(QIODevice::ReadOnly | QIODevice::Text))
        QKTopIgnoredSites = QString::fromUtf8(ignored.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QFile news(AppContext().TempDir + QStringLiteral("lastnews.txt"));
    if (news.open(QIODevice::ReadOnly | QIODevice::Text))
        NewsText = QString::fromUtf8(news.readAll()).trimmed();
}

void TMainForm::FitTreeToLabels()
{
    const int width = treeContentWidth(*CategoryView->TreeView, DesignedTreeWidth);
    // Widens an open tree that is too narrow; a collapsed one, at SplitterMinSize or below, stays
    // collapsed, and a wide one is not narrowed.
    if (treeWidth() > SplitterMinSize && treeWidth() < width)
        setTreeWidth(width);
}

// Every value is applied as it is read, so a bad one keeps it and all later ones at their designed values.
void TMainForm::restoreGeometry()
{
    // A first start opens at three quarters of the screen's free area, wider where the tree's labels and
    // the default columns of either layout need it, centred on that area; a tenth of its width stays free
    // for the frame.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int firstTreeWidth = treeContentWidth(*CategoryView->TreeView, DesignedTreeWidth);
    const int columnsWidth =
        qMax(DownloadView->ListView->header()->length(), ListColumns->LayoutWidth(true));
    // On an area 1920 wide the choice lies between 1440 and 1728: content that needs 1600 gets
    // 1600, and content that needs 1900 gets 1728.
    const int firstWidth =
        qMin(area.width() * 9 / 10, qMax(area.width() * 3 / 4, firstTreeWidth + Splitter->handleWidth() +
                                                                   columnsWidth + listChrome(*DownloadView->ListView)));
    QRect frame = geometry();
    const int height = storedNumber(*Settings, QStringLiteral("MainFormHeight"))
                           .value_or(qMax(area.height() * 3 / 4, minimumHeight()));
    frame.setHeight(height);
    setGeometry(frame);
    const std::optional<qint32> storedWidth = storedNumber(*Settings, QStringLiteral("MainFormWidth"));
    const int width = storedWidth.value_or(firstWidth);
    frame.setWidth(width);
    setGeometry(frame);
    // Centred when unset: a height of 780 in an area of 1040 that starts at 0 gives (1040 - 780) /
    // 2 = 130.
    int top = storedNumber(*Settings, QStringLiteral("MainFormTop"))
                  .value_or(area.top() + (area.height() - height) / 2);
    frame.moveTop(top);
    setGeometry(frame);
    int left = storedNumber(*Settings, QStringLiteral("MainFormLeft"))
                   .value_or(area.left() + (area.width() - width) / 2);
    frame.moveLeft(left);
    setGeometry(frame);
    if (const std::optional<qint32> state = storedNumber(*Settings, QStringLiteral("MainFormWindowState"))) {
        // 1 is stored for minimized and 2 for maximized; other numbers give a normal window.
        if (*state == 1)
            setWindowState(Qt::WindowMinimized);
        else if (*state == 2)
            setWindowState(Qt::WindowMaximized);
        else
            setWindowState(Qt::WindowNoState);
    }
    const std::optional<qint32> treeWidthValue = storedNumber(*Settings, QStringLiteral("TreeViewWidth"));
    // A position outside the desktop measured in FormCreate, left over from a larger or second
    // screen for instance, returns to 0 so that the window stays reachable.
    if (top < 0 || top > Tick->DesktopHeight)
        top = 0;
    if (left < 0 || left > Tick->DesktopWidth)
        left = 0;
    frame.moveTopLeft({left, top});
    setGeometry(frame);
    if (treeWidthValue) {
        TreeViewTag = *treeWidthValue;
        // Values from 10000 up stand for a collapsed tree plus its open width: 10250 keeps 250 in
        // TreeViewTag while the tree itself goes to SplitterMinSize. The lower bound of
        // SplitterMinSize + 1 makes sure that the kept width is that of an open tree.
        if (*treeWidthValue < 10000) {
            setTreeWidth(*treeWidthValue);
        } else {
            TreeViewTag = qMax(*treeWidthValue - 10000, SplitterMinSize + 1);
            setTreeWidth(SplitterMinSize);
            // A collapsed tree must not take the keyboard focus.
            CategoryView->TreeView->setFocusPolicy(Qt::NoFocus);
        }
    } else {
        setTreeWidth(firstTreeWidth);
    }
    // Needed when no width was stored, as firstWidth is capped and may leave less room than the
    // columns take.
    if (!storedWidth)
        fitColumns(*DownloadView->ListView, DownloadView->DownloadRows->Columns(),
                   width - treeWidth() - Splitter->handleWidth() - listChrome(*DownloadView->ListView));
    // A collapsed tree cannot show which category is chosen, so category 1 is shown and its id
    // text is set to match, whatever was read at start.
    if (treeWidth() <= SplitterMinSize) {
        CategoryView->SetShowingCategoryID(1);
        CategoryView->ShownCategoryIDs = QStringLiteral(" 1 ");
    }
    // A UseLog setting with any text in it turns the log on.
    LogPanel->UseLogAction->setChecked(!Settings->ReadSetting(QStringLiteral("UseLog")).isEmpty());
    LogPanel->UseLogActionExecute(false);
}

// Without arguments nothing is changed. Option switches count only when the first argument is not
// -autorun.
void TMainForm::applyShowing()
{
    const QStringList &arguments = AppContext().CommandLine;
    if (arguments.isEmpty())
        return;
    if (arguments.first() != QStringLiteral("-autorun")) {
        if (HasOptionSwitches(arguments))
            ApplyOptionSwitches(arguments, ProgrammOptions.get());
        return;
    }
    // The first tick, at once, puts the window where a hidden start belongs.
    ShowMainForm = false;
    ToggleWindowPending = true;
    Timer->setInterval(2);
}

void TMainForm::readPendingTimes()
{
    // 0 stands for no pending start, because pendingTime drops past times.
    StartAllTime = pendingTime(*Settings, QStringLiteral("TimeForAutoStartAllDateTime"));
    TemporaryStop->TemporaryRestartTime =
        pendingTime(*Settings, QStringLiteral("DateTimeForStart_TemporaryStartStopDownloads"));
}

// Second instances find the running one from here on, and the first queue pass runs.
void TMainForm::publish()
{
    // Returning here leaves CreatingMainWindow set and the hand-over server unpublished.
    if (ExitCommandPending || !DownloadList)
        return;
    // The stored value is the process id of this instance.
    Settings->WriteSetting(QStringLiteral("ApplicationHandle"),
                           QString::number(QCoreApplication::applicationPid()),
                           AppContext().HandOverInRegistry);
    UserActivity->Reset();
    CoreState().CreatingMainWindow = false;
    // The first pass may ask whether to resume: the commands already say what they would do meanwhile.
    UpdateListCommands();
    DownloadList->Schedule(true, -999);
    // Frames kept until now are served from the event loop: served here, an add window's modal loop
    // would run before the main window shows and before the loop that a termination ends.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Read when the queued call runs, so a server that is gone by then is skipped; with
            // this as context, Qt drops the call if the form is destroyed first.
            if (THandOverServer *server = AppContext().HandOverServer.get())
                server->Publish([this](const THandOverFrame &frame) { return DispatchHandOverFrame(frame); });
        },
        Qt::QueuedConnection);
}

bool TMainForm::IsUpdateCheckDue()
{
    // True from the outset: the catch below swallows errors, so if a reading fails, the answer
    // reached so far stands, and at the beginning that is a check.
    bool due = true;
    try {
        const qint64 today = qint64(std::floor(Clock().Now()));
        const qint64 last = numberOr(*Settings, QStringLiteral("LastFUDate"), 0);
        // No stored day means that no check is on record, so one is due.
        if (last <= 0)
            return true;
        // Not due while today lies within both spans after the last day: with last 100 and
        // FUInterval 3, day 102 is too early and 103 is due. With UseAutoFU off, this test finds
        // no day due.
        if ((today < last + 5 && today < last + ProgrammOptions->FUInterval) || !ProgrammOptions->UseAutoFU)
            due = false;
        // A second, separate count can still ask for a check: with last 100 and sfucnt 1, day 102
        // sets ModuleCheckRequested and is due, even with UseAutoFU off.
        if (!due && today > last + numberOr(*Settings, QStringLiteral("sfucnt"), 0)) {
            ModuleCheckRequested = true;
            due = true;
        }
    } catch (...) {
    }
    return due;
}
