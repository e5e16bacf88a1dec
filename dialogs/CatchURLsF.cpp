/*
 * Shows the links handed over in a file as a list with ticks, from which the user picks what to
 * download. Fill reads the file, makes one row per link and sets the title and first ticks by the
 * context the links came from; Execute then runs the window. Each row shows a shortened truth: the
 * full address, referer and target names sit in hidden data of its icon column, and the accessors
 * read them back in row order. Ticks, selection and search all end in UpdateStatusBar, which
 * refreshes the counts and the actions. Closing goes through done, which stops the countdown and
 * stores the size.
 */
#include "dialogs/CatchURLsF.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/FormParts.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "dialogs/AllFilterF.h"
#include "dialogs/LinkCells.h"
#include "widgets/ChooserParts.h"
#include "foundation/AppContext.h"
#include "foundation/HandOffFile.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"
#include "widgets/IMainForm.h"
#include "widgets/ProgressF.h"
#include "widgets/QuestionsInSight.h"
#include "widgets/SkinImages.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int catchURLsFResultOk = 1;
constexpr int catchURLsFResultCancel = 2;
constexpr int historyEntries = 20;
constexpr int autoSortRowLimit = 1000;
constexpr int rowsPerProgressStep = 100;
constexpr qint32 catchURLsFAutoUpdateRoot = 5;
// The four roles are all stored on IconColumn, so a sort carries them along with their row.
constexpr int RefererRole = Qt::UserRole + 1;
constexpr int SaveAsRole = Qt::UserRole + 2;
constexpr int SaveToRole = Qt::UserRole + 3;
constexpr int URLRole = Qt::UserRole + 4;
const QString searchHistory = QStringLiteral("CatchURLsSearchComboBox");
const QString widthSetting = QStringLiteral("CFCWidth");
const QString heightSetting = QStringLiteral("CFCHeight");

// Takes what follows the last dot: "a.tar.gz" gives "gz". A name without a dot, or ending in one,
// gives an empty string.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// Only addresses a browser shows are handed to it; a list may carry any text as an address.
bool opensInBrowser(const QString &url)
{
    const QString scheme = TURL(url).Protocol;
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

bool altDown()
{
    // The main window may be absent; Alt then counts as not pressed.
    return AppContext().MainWindow && AppContext().MainWindow->IsModifierKeyDown(TModifierKey::Alt);
}

// The whole address of a row, its login's password included: what the user's own actions take.
QString caughtRowURL(const QTreeWidgetItem *item)
{
    return item->data(TCatchURLsForm::IconColumn, URLRole).toString();
}

} // namespace

QString TCatchURLsForm::other(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

TCatchURLsForm::TCatchURLsForm(IMainForm &mainForm, QWidget *owner) : QDialog(owner), mainForm(mainForm)
{
    setObjectName(QStringLiteral("CatchURLsForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    // The controls must exist before the next two steps: the glyphs are set on the buttons, and a
    // stored size replaces the one the layout would give.
    buildControls();
    applyButtonGlyphs();
    restoreSize();
}

// The mark button shows the skin's tick, or the style's where the skin has none.
void TCatchURLsForm::applyButtonGlyphs()
{
    const TSkinImages *skin = mainForm.SkinInUse();
    // A named object rather than a temporary, because images may refer to it until the end of the
    // method.
    const TImageList none;
    const TImageList &images = skin ? skin->ButtonsImageList : none;
    // The skin's first button glyph is its tick; the style greys it while there is nothing to mark.
    const QIcon mark = images.isEmpty() ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon(images[0]);
    CheckBitBtn->setIcon(mark);
    // Neither skin nor style has a tick: the button still must not stand blank.
    CheckBitBtn->setText(mark.isNull() ? QStringLiteral("\u2713") : QString());
    // Index 18 exists only from 19 images on; with a smaller skin the filter button shows its text
    // alone.
    if (images.size() > 18)
        FilterSpeedButton->setIcon(QIcon(images[18]));
}

TCatchURLsForm::~TCatchURLsForm() = default;

void TCatchURLsForm::buildControls()
{
    KeepFormOnDesktopWhenActivated(this);
    setMinimumSize(ScaleByDPI(300), ScaleByDPI(200));
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(4);
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Addresses of one site differ in their folders or file names: a cut one keeps where it differs, and its end.
    ListView->setItemDelegateForColumn(URLColumn, new TLinkCellDelegate(ListView));
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView->setColumnWidth(IconColumn, 44);
    ListView->setColumnWidth(URLColumn, 270);
    ListView->header()->setSectionsClickable(true);
    // Two filters are needed: key presses go to the list itself, mouse presses to its viewport.
    ListView->installEventFilter(this);
    ListView->viewport()->installEventFilter(this);
    connect(ListView->header(), &QHeaderView::sectionClicked, this, &TCatchURLsForm::ListViewColumnClick);
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TCatchURLsForm::UpdateStatusBar);
    connect(ListView, &QTreeWidget::itemChanged, this, &TCatchURLsForm::UpdateStatusBar);

    CreateTickActions(ListView, MarkAction, UnMarkAction, MarkAllAction, UnMarkAllAction);
    MarkURLWithSameExtentionAction = NewNamedAction(this, "MarkURLWithSameExtentionAction",
                                                    &TCatchURLsForm::MarkURLWithSameExtentionActionExecute);
    UnMarkURLWithSameExtentionAction = NewNamedAction(
        this, "UnMarkURLWithSameExtentionAction", &TCatchURLsForm::UnMarkURLWithSameExtentionActionExecute);
    CopyURLAction = NewNamedAction(this, "CopyURLAction", &TCatchURLsForm::CopyURLActionExecute);
    CopyURLAction->setShortcut(QKeySequence::Copy);
    // Limits the copy shortcut to the list and its children, so the search box keeps its own
    // copying of typed text.
    CopyURLAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ListView->addAction(CopyURLAction);
    OpenInBrowserAction =
        NewNamedAction(this, "OpenInBrowserAction", &TCatchURLsForm::OpenInBrowserActionExecute);
    MarkUnmarkAction = NewNamedAction(this, "MarkUnmarkAction", &TCatchURLsForm::MarkUnmarkActionExecute);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addActions({MarkAction, UnMarkAction, MarkURLWithSameExtentionAction, UnMarkURLWithSameExtentionAction});
    PopupMenu->addSeparator();
    PopupMenu->addActions({MarkAllAction, UnMarkAllAction});
    PopupMenu->addSeparator();
    PopupMenu->addActions({CopyURLAction, OpenInBrowserAction});
    // Selection and ticks decide which entries are enabled and how they read, so they are brought
    // up to date before the menu is drawn.
    connect(PopupMenu, &QMenu::aboutToShow, this, &TCatchURLsForm::UpdateActions);
    connect(ListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(ListView->viewport()->mapToGlobal(at)); });

    AsMirrorsOrToAutoupdateCheckBox = new QCheckBox(this);
    AsMirrorsOrToAutoupdateCheckBox->setObjectName(QStringLiteral("AsMirrorsOrToAutoupdateCheckBox"));

    SearchLabel = new QLabel(this);
    SearchComboBox = new QComboBox(this);
    SearchComboBox->setObjectName(QStringLiteral("SearchComboBox"));
    SearchComboBox->setEditable(true);
    // Enter would otherwise add the typed text to the drop-down list; the entries come from the
    // history file instead.
    SearchComboBox->setInsertPolicy(QComboBox::NoInsert);
    SearchComboBox->installEventFilter(this);
    // In an editable combo box the focus and the keys land on the inner line edit, so watching the
    // box alone would miss them.
    SearchComboBox->lineEdit()->installEventFilter(this);
    connect(SearchComboBox, &QComboBox::editTextChanged, this, &TCatchURLsForm::SearchComboBoxChange);
    CheckBitBtn = NewDialogButton(this, "CheckBitBtn");
    connect(CheckBitBtn, &QPushButton::clicked, MarkUnmarkAction, &QAction::trigger);
    FilterSpeedButton = NewDialogButton(this, "FilterSpeedButton");
    connect(FilterSpeedButton, &QPushButton::clicked, this, &TCatchURLsForm::FilterSpeedButtonClick);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    connect(OkSpeedButton, &QPushButton::clicked, this, [this] { done(catchURLsFResultOk); });
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    connect(CancelSpeedButton, &QPushButton::clicked, this, [this] { done(catchURLsFResultCancel); });
    AdditionalLabel = new QLabel(this);
    AdditionalLabel->setObjectName(QStringLiteral("AdditionalLabel"));
    AdditionalLabel->installEventFilter(this);

    StatusBar = CreatePanelStatusBar(this, StatusPanels);
    AddHelpKey(this, mainForm);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // One second, so TimerTag counts seconds.
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TCatchURLsForm::TimerTimer);

    auto *search = new QHBoxLayout;
    search->addWidget(SearchLabel);
    search->addWidget(SearchComboBox, 1);
    search->addWidget(CheckBitBtn);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(AsMirrorsOrToAutoupdateCheckBox);
    bottom->addWidget(FilterSpeedButton);
    bottom->addStretch(1);
    bottom->addWidget(AdditionalLabel);
    bottom->addWidget(OkSpeedButton);
    bottom->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NoteLabel);
    layout->addWidget(ListView, 1);
    layout->addLayout(search);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);
}

void TCatchURLsForm::restoreSize()
{
    TK4ZRegistry settings = AppSettingsStore();
    bool widthRead = false;
    bool heightRead = false;
    const int width = settings.ReadSetting(widthSetting).toInt(&widthRead);
    const int height = settings.ReadSetting(heightSetting).toInt(&heightRead);
    const bool widthInside = widthRead && width > ScaleByDPI(300) && width < ScaleByDPI(1200);
    const bool heightInside = heightRead && height > ScaleByDPI(200) && height < ScaleByDPI(1000);
    // Both values must be numbers strictly inside their limits, or neither is used. Where
    // ScaleByDPI leaves numbers as they are, 800 by 600 is taken, but 800 by 1000 is refused whole
    // and the default size stays.
    if (widthInside && heightInside)
        resize(width, height);
}

int TCatchURLsForm::Execute(int context)
{
    // Without a hand-off file the window is never shown and the caller gets the same answer as
    // from Cancel.
    if (!Fill(context))
        return catchURLsFResultCancel;
    return exec();
}

bool TCatchURLsForm::Fill(int context)
{
    // Cleared before the file is looked for, so that a call that finds none doesn't leave the rows
    // and flags of an earlier list behind.
    ListView->clear();
    PageReferer.clear();
    HasReferers = HasSaveAsNames = HasSaveToFolders = false;
    AsMirrorsOrToAutoupdateCheckBoxTag = 0;
    AsMirrorsOrToAutoupdateCheckBox->setChecked(false);
    SortColumn = 0;
    const QString path = HandOffFilePath();
    if (!QFileInfo::exists(path))
        return false;
    // Set only once the file is known to exist; applyTitleRules and filterMode depend on it.
    Context = context;

    TProgressForm progress(this);
    // The progress range is an int, so the size of a file over 2147483647 bytes is cut to that
    // value instead of turning negative.
    progress.Setup(mainForm.LanguageText(TLanguageSection::UserMessages, 14300),
                   mainForm.LanguageText(TLanguageSection::UserMessages, 14301), true,
                   int(qMin<qint64>(QFileInfo(path).size(), INT_MAX)));
    progress.show();
    // Paints at once; the reading below does not return to the event loop, so a normal update
    // would come too late.
    progress.repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<THandOffList> list = readHandOffFile(context, mainForm.Options(), path);
    if (list) {
        Cookies = list->Cookies;
        SaveToFolder = list->SaveToFolder;
        DeleteIfError = list->DeleteIfError;
        PageReferer = list->PageReferer;
        addRows(*list, progress);
    }
    // The wait cursor and the progress window are taken away before the result is tested, so a
    // list that could not be read leaves neither behind.
    QApplication::restoreOverrideCursor();
    progress.close();
    if (!list)
        return true;

    // Must run before the sort and before ApplyLanguage: it takes the first link in file order,
    // may tick rows, and sets the tag by which the check box gets its caption.
    applyTitleRules(*list);
    const bool markedByFilter =
        std::any_of(list->Links.cbegin(), list->Links.cend(), [](const THandOffLink &link) { return link.MarkedByFilter; });
    // Sorts by tick when the filter picked something. With 1000 rows or more the list keeps the
    // file's order, which saves the time of sorting.
    if (markedByFilter && ListView->topLevelItemCount() < autoSortRowLimit)
        ListViewColumnClick(IconColumn);
    ApplyLanguage();
    // Narrows the address column from 270 to 251 when there are more than ten rows. The test for
    // exactly 270 keeps a width the user has dragged and stops a second Fill from narrowing it
    // again.
    if (ListView->topLevelItemCount() > 10 && ListView->columnWidth(URLColumn) == 270)
        ListView->setColumnWidth(URLColumn, 270 - 19);
    UpdateStatusBar();
    return true;
}

// The rows go in one batch after the file was read; the progress window is painted directly, so no
// user input or further hand-over runs in the middle of the list.
void TCatchURLsForm::addRows(const THandOffList &list, TProgressForm &progress)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(list.Links.size());
    for (const THandOffLink &link : list.Links) {
        auto *item = new QTreeWidgetItem;
        const QString extension = extensionOf(TURL(link.URL).FileName);
        item->setIcon(IconColumn, FileTypeIcon(extension));
        // The visible text may lack the password, so the full address goes into URLRole. Code that
        // needs the real address must use that role and not the column's text.
        item->setText(URLColumn, URLAsShown(link.URL));
        item->setData(IconColumn, URLRole, link.URL);
        item->setText(ExtensionColumn, extension);
        item->setText(CommentColumn, link.Comment);
        item->setData(IconColumn, RefererRole, link.Referer);
        item->setData(IconColumn, SaveAsRole, link.SaveAs);
        item->setData(IconColumn, SaveToRole, link.SaveTo);
        SetRowTicked(item, link.Marked);
        // Each flag turns true with the first link that has such a value and stays true for the
        // rest of the list.
        HasReferers = HasReferers || !link.Referer.isEmpty();
        HasSaveAsNames = HasSaveAsNames || !link.SaveAs.isEmpty();
        HasSaveToFolders = HasSaveToFolders || !link.SaveTo.isEmpty();
        items.append(item);
        // The remainder 5 moves the bar at rows 5, 105, 205 and so on, so short lists show
        // progress too. The product is taken in 64 bits because the maximum may be near the int
        // limit: with a maximum of 50000 and 1000 links, row 105 gives 50000 * 105 / 1000 = 5250.
        if (items.size() % rowsPerProgressStep == 5)
            progress.SetProgress(int(qint64(progress.ProgressBar->maximum()) * items.size() / list.Links.size()));
    }
    ListView->addTopLevelItems(items);
}

// Chooses the title, and for some contexts the first ticks, by where the links came from. The
// order of the branches matters: an imported list whose PageReferer names an existing file is
// treated as coming from that file, even if FromText is set.
void TCatchURLsForm::applyTitleRules(const THandOffList &list)
{
    if (Context == FilterContextGroup) {
        setWindowTitle(other(30902));
        // Ticks the whole series, whatever marks the links brought with them.
        SetRowsTicked(ListRows(ListView), true);
    } else if (Context == FilterContextFTPFolder) {
        // The folder is the first address up to and including its last slash: "/pub/a.zip" gives
        // "/pub/". An empty list gives an empty string, since value(0) is then empty and
        // lastIndexOf returns -1, which makes the length 0.
        const QString first = URLs().value(0);
        PageReferer = first.left(first.lastIndexOf(u'/') + 1);
        setWindowTitle(FormatTemplate(other(30903), URLAsShown(PageReferer)));
    } else if (Context == FilterContextImported && !PageReferer.isEmpty() && QFileInfo::exists(PageReferer)) {
        setWindowTitle(FormatTemplate(other(30901), URLWithoutPassword(PageReferer)));
        const TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
        const bool playlistFile = PageReferer.contains(QLatin1String(" - YouTube Playlist")) ||
                                  PageReferer.contains(QLatin1String(" - YouTube Channel"));
        // The tag turns the check box into the auto-update choice. That takes a target folder
        // given as a category id, a playlist or channel file, and an existing daily-update
        // category.
        if (SaveToFolder.startsWith(QLatin1String("<rID>")) && playlistFile && categories &&
            categories->FindDailyUpdateNode() > 0) {
            AsMirrorsOrToAutoupdateCheckBoxTag = 1;
            // toInt gives 0 for text that is not a number, and the id > 0 test below then leaves
            // the box unticked.
            const qint32 id = GetTagValue(SaveToFolder, QStringLiteral("rID")).toInt();
            TDownloadFileList *downloads = mainForm.DownloadFileList();
            AsMirrorsOrToAutoupdateCheckBox->setChecked(
                id > 0 && downloads && downloads->GetCategoryParentID(id) == catchURLsFAutoUpdateRoot);
        }
        // Up to here it held the path of a local file, needed for the title and the playlist test.
        // It is emptied because that path is not a page the links were found on.
        PageReferer.clear();
        // With no filter at work nothing was singled out, so all rows start ticked.
        if (list.LastFilterMode == FilterModeNone)
            SetRowsTicked(ListRows(ListView), true);
    } else if (Context == FilterContextImported && list.FromText) {
        setWindowTitle(other(30904));
    } else {
        setWindowTitle(FormatTemplate(other(30900), URLAsShown(PageReferer)));
    }
}

// One value for each row, ticked or not, with empty ones kept. The four lists built from it
// therefore match by index, as long as no sort happens between the calls.
QStringList TCatchURLsForm::rowValues(int role) const
{
    QStringList values;
    for (const QTreeWidgetItem *item : ListRows(ListView))
        values.append(item->data(IconColumn, role).toString());
    return values;
}

QStringList TCatchURLsForm::URLs() const
{
    return rowValues(URLRole);
}

QStringList TCatchURLsForm::Referers() const
{
    return rowValues(RefererRole);
}

QStringList TCatchURLsForm::SaveAsNames() const
{
    return rowValues(SaveAsRole);
}

QStringList TCatchURLsForm::SaveToFolders() const
{
    return rowValues(SaveToRole);
}

QTreeWidgetItem *TCatchURLsForm::currentRow() const
{
    // This is the first selected row, not the one Qt calls current: a row that has the focus but
    // is not selected doesn't count.
    const QList<QTreeWidgetItem *> selected = SelectedListRows(ListView);
    return selected.isEmpty() ? nullptr : selected.first();
}

int TCatchURLsForm::filterMode() const
{
    // Contexts outside this range are answered before FilterModeSetting is asked for a field.
    if (Context < FilterContextBrowser || Context > FilterContextFTPFolder)
        return FilterModeNone;
    return mainForm.Options().*FilterModeSetting(Context);
}

void TCatchURLsForm::ApplyLanguage()
{
    NoteLabel->setText(other(30910));
    ListView->setHeaderLabels(
        {QString(), other(30911), other(30912), mainForm.LanguageText(TLanguageSection::MainForm, 12021)});
    SearchLabel->setText(other(30928));
    SearchComboBox->setToolTip(other(30929));
    MarkAction->setText(other(30920));
    UnMarkAction->setText(other(30921));
    MarkAllAction->setText(other(30922));
    UnMarkAllAction->setText(other(30923));
    OpenInBrowserAction->setText(other(30924));
    CopyURLAction->setText(other(30925));
    // Kept unfilled, because UpdateActions puts the extension of the selected row into them on
    // each change.
    MarkSameExtTemplate = other(30926);
    UnmarkSameExtTemplate = other(30927);
    MarkURLWithSameExtentionAction->setText(FormatTemplate(MarkSameExtTemplate, QString()));
    UnMarkURLWithSameExtentionAction->setText(FormatTemplate(UnmarkSameExtTemplate, QString()));
    FilterSpeedButton->setText(other(30930));
    OkSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    // The plain caption is remembered so that the countdown can append its number afresh each
    // second instead of adding to the last one.
    OkCaption = OkSpeedButton->text();
    AsMirrorsOrToAutoupdateCheckBox->setText(other(AsMirrorsOrToAutoupdateCheckBoxTag == 1 ? 30932 : 30931));
    AdditionalLabel->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13086));
    ListedCountTemplate = other(30940);
    MarkedCountTemplate = other(30941);
    StatusPanels[0]->setToolTip(other(30911));
    StatusPanels[3]->setToolTip(other(mainForm.Options().UseFilterMode != 0 ? 30942 : 30943));
}

void TCatchURLsForm::ApplyFilterMarks()
{
    const int mode = filterMode();
    // Without a filter the ticks stay as they are. With one, each row is ticked or unticked anew,
    // so ticks set by hand are lost.
    if (mode == FilterModeNone)
        return;
    const TProgrammOptions &options = mainForm.Options();
    for (QTreeWidgetItem *item : ListRows(ListView)) {
        const QString fileName = TURL(caughtRowURL(item)).FileName;
        SetRowTicked(item, (mode == FilterModeGeneral && ExtInList(fileName, options.DownloadExtensions)) ||
                            (mode == FilterModeOwn && ExtInList(fileName, options.CDownloadExtensions)));
    }
}

void TCatchURLsForm::ListViewColumnClick(int column)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    SortRowsByColumn(ListView, SortColumn, column, [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        // The icon column has no text to compare, so its rows are ordered by their ticks; the
        // others go by the user's language, ignoring case.
        return column == IconColumn ? CompareRowTicks(a, b) : collator.compare(a->text(column), b->text(column));
    });
    UpdateStatusBar();
}

void TCatchURLsForm::markSameExtension(const QString &extension, bool mark)
{
    for (QTreeWidgetItem *item : ListRows(ListView)) {
        // "JPG" and "jpg" count as the same. An empty extension matches the rows that have none,
        // which Alt and a click on such a row can bring about.
        if (item->text(ExtensionColumn).compare(extension, Qt::CaseInsensitive) == 0)
            SetRowTicked(item, mark);
    }
}

void TCatchURLsForm::UpdateActions()
{
    const QList<QTreeWidgetItem *> selected = SelectedListRows(ListView);
    const QTreeWidgetItem *current = currentRow();
    UpdateTickActions(ListView, MarkAction, UnMarkAction, MarkAllAction, UnMarkAllAction);
    const QString extension = current ? current->text(ExtensionColumn) : QString();
    // The first selected row decides: if it is unticked, marking its extension is offered, if
    // ticked, unmarking. A row without an extension offers neither.
    MarkURLWithSameExtentionAction->setEnabled(current && !IsRowTicked(current) && !extension.isEmpty());
    MarkURLWithSameExtentionAction->setText(FormatTemplate(MarkSameExtTemplate, extension));
    UnMarkURLWithSameExtentionAction->setEnabled(current && IsRowTicked(current) && !extension.isEmpty());
    UnMarkURLWithSameExtentionAction->setText(FormatTemplate(UnmarkSameExtTemplate, extension));
    CopyURLAction->setEnabled(!selected.isEmpty());
    OpenInBrowserAction->setEnabled(selected.size() == 1);
    // Derived from the two tick actions, so UpdateTickActions has to run first. The button beside
    // the search box follows the same state.
    MarkUnmarkAction->setEnabled(MarkAction->isEnabled() || UnMarkAction->isEnabled());
    CheckBitBtn->setEnabled(MarkUnmarkAction->isEnabled());
    // The tooltip names what a press would do; marking comes first, as in MarkUnmarkActionExecute.
    CheckBitBtn->setToolTip(MarkAction->isEnabled() ? MarkAction->text()
                            : UnMarkAction->isEnabled() ? UnMarkAction->text()
                                                        : QString());
}

void TCatchURLsForm::UpdateStatusBar()
{
    const QTreeWidgetItem *current = currentRow();
    const QList<QTreeWidgetItem *> all = ListRows(ListView);
    const auto markedCount = std::count_if(all.cbegin(), all.cend(), IsRowTicked);
    StatusPanels[0]->setText(current ? current->text(URLColumn) : QString());
    // A bare number would not say what it counts.
    StatusPanels[1]->setText(FormatTemplate(MarkedCountTemplate, QString::number(markedCount)));
    StatusPanels[2]->setText(FormatTemplate(ListedCountTemplate, QString::number(all.size())));
    StatusPanels[3]->setProperty("filterOn", filterMode() != FilterModeNone);
    // Selection and row changes arrive here through signals, so this call keeps the actions in
    // step with the list without further connections.
    UpdateActions();
}

void TCatchURLsForm::MarkURLWithSameExtentionActionExecute()
{
    if (const QTreeWidgetItem *current = currentRow())
        markSameExtension(current->text(ExtensionColumn), true);
}

void TCatchURLsForm::UnMarkURLWithSameExtentionActionExecute()
{
    if (const QTreeWidgetItem *current = currentRow())
        markSameExtension(current->text(ExtensionColumn), false);
}

void TCatchURLsForm::CopyURLActionExecute()
{
    QStringList urls;
    for (const QTreeWidgetItem *item : SelectedListRows(ListView))
        urls.append(caughtRowURL(item));
    // One address a line, full ones with their passwords.
    const QString copied = urls.join(QStringLiteral("\r\n")).trimmed();
    // The main window learns the text before the clipboard changes, so it can already tell the
    // program's own copy when the change is announced.
    mainForm.SetOwnClipboardText(copied);
    QApplication::clipboard()->setText(copied);
}

void TCatchURLsForm::OpenInBrowserActionExecute()
{
    const QList<QTreeWidgetItem *> selected = SelectedListRows(ListView);
    // The scheme is tested here and not in UpdateActions, so for another kind of address the entry
    // is enabled but does nothing.
    if (selected.size() == 1 && opensInBrowser(caughtRowURL(selected.first())))
        ShellOpen(this, caughtRowURL(selected.first()), QString());
}

void TCatchURLsForm::MarkUnmarkActionExecute()
{
    // Enter in the search box calls this method directly, past the action's enabled state, so the
    // states are worked out anew first.
    UpdateActions();
    if (MarkAction->isEnabled()) {
        MarkAction->trigger();
        // The search text is remembered when it led to marking, not when it led to unmarking.
        AddToHistoryFile(AppContext().TempDir, searchHistory, SearchComboBox->currentText(), historyEntries);
    } else if (UnMarkAction->isEnabled()) {
        UnMarkAction->trigger();
    }
}

void TCatchURLsForm::SearchComboBoxChange()
{
    // Comes before the test for empty text, so emptying the box also drops the last matches.
    ListView->clearSelection();
    const QString wanted = SearchComboBox->currentText().trimmed().toLower();
    if (wanted.isEmpty())
        return;
    QTreeWidgetItem *first = nullptr;
    for (QTreeWidgetItem *item : ListRows(ListView)) {
        // Searches the address as shown, ignoring case: "ZIP " finds "a.zip". A password left out
        // of the shown text cannot be found this way.
        if (!item->text(URLColumn).toLower().contains(wanted))
            continue;
        item->setSelected(true);
        // The list scrolls to the topmost match, as later ones don't replace it.
        if (!first)
            first = item;
    }
    if (first)
        ListView->scrollToItem(first);
}

void TCatchURLsForm::FilterSpeedButtonClick()
{
    TAllFilterForm filter(mainForm, this);
    // The form has already saved the options when it answers 1, so ApplyFilterMarks below works
    // with the new mode. After Cancel the ticks stay untouched.
    if (filter.Execute(Context) == catchURLsFResultCancel)
        return;
    ApplyFilterMarks();
    StatusPanels[3]->setToolTip(other(mainForm.Options().UseFilterMode != 0 ? 30942 : 30943));
    UpdateStatusBar();
}

void TCatchURLsForm::TimerTimer()
{
    // The window takes its links by itself only after the user could see the count run out.
    if (!Answerable(*this))
        return;
    // With TimerTag 3 the button shows 3, 2 and 1 on the first three ticks, and the fourth takes
    // the links. Ticks that end at the test above do not count down.
    if (TimerTag >= 1) {
        OkSpeedButton->setText(OkCaption + u' ' + QString::number(TimerTag));
        --TimerTag;
        return;
    }
    Timer->stop();
    // Tells the main window that the links were taken by the countdown; a click on OK goes
    // straight to done without this call. It comes first because done ends the modal loop.
    mainForm.SetCatchUrlsOpen(true);
    done(catchURLsFResultOk);
}

void TCatchURLsForm::altClick(QTreeWidgetItem *item)
{
    // Null when the click fell below the last row. The flag keeps a click that arrives while rows
    // are being changed from starting a second pass.
    if (!item || markingByExtension)
        return;
    markingByExtension = true;
    // The new state is worked out once, from the clicked row as it was, and then given to all rows
    // of its extension. Testing it per row would swap a mixed group instead of making it uniform.
    markSameExtension(item->text(ExtensionColumn), !IsRowTicked(item));
    markingByExtension = false;
}

bool TCatchURLsForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView->viewport() && event->type() == QEvent::MouseButtonPress && altDown()) {
        altClick(ListView->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        // Swallows the press, even over an empty area, so that an Alt click doesn't change the
        // selection.
        return true;
    }
    if (watched == ListView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && !SelectedListRows(ListView).isEmpty())
        ToggleSelectedButFocused(ListView);
    // The filter is installed on the list before the search box and the label are made, so events
    // that arrive during buildControls have to pass these null tests.
    if (SearchComboBox && (watched == SearchComboBox->lineEdit() || watched == SearchComboBox)) {
        if (event->type() == QEvent::FocusIn)
            CheckBitBtn->setDefault(true);
        else if (event->type() == QEvent::FocusOut)
            OkSpeedButton->setDefault(true);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                MarkUnmarkActionExecute();
                // Enter stops here; passed on, it could reach the dialog and press its default
                // button as well.
                return true;
            }
        }
    }
    // The label works like a button: releasing the mouse on it opens the list's menu right below
    // its lower left corner.
    if (AdditionalLabel && watched == AdditionalLabel && event->type() == QEvent::MouseButtonRelease) {
        UpdateActions();
        PopupMenu->popup(AdditionalLabel->mapToGlobal(QPoint(0, AdditionalLabel->height())));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCatchURLsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ForceForegroundWindow(this);
    // The countdown runs only if TimerTag was set before the window is shown.
    if (TimerTag > 0)
        Timer->start();
    QStringList history;
    LoadHistoryFile(AppContext().TempDir, searchHistory, history, false);
    const QString typed = SearchComboBox->currentText();
    // Clearing and refilling the box changes its edit text, and each change would run
    // SearchComboBoxChange and drop the selection. The typed text is therefore read first and put
    // back at the end, with signals blocked.
    const QSignalBlocker blocker(SearchComboBox);
    SearchComboBox->clear();
    SearchComboBox->addItems(history);
    SearchComboBox->setEditText(typed);
}

void TCatchURLsForm::done(int result)
{
    // Stopped first, so that no late tick can end the window a second time.
    Timer->stop();
    TK4ZRegistry settings = AppSettingsStore();
    // Stored on Cancel as well as on OK, and without a check of the limits: restoreSize tests them
    // when it reads the values back.
    settings.WriteSettings({{widthSetting, QString::number(width())}, {heightSetting, QString::number(height())}});
    QDialog::done(result);
}
