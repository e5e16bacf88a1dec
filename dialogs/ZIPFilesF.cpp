/*
 * Shows the members of a remote ZIP archive as rows with check boxes and writes the user's choice
 * back into the archive's member list. Fill builds the rows, each holding its member's index, so
 * memberOf finds the member however the rows are sorted. Ticks live in the rows alone until
 * OkButtonActionExecute copies them to Selected; the difference between the two is what counts as
 * a change. Each change of a tick or of the row selection leads through UpdateStatusBar to
 * UpdateActions, which decides whether OK is available. Close can end the window from outside at
 * any moment, even during the confirmation question, and clears FileData as the sign of it.
 */
#include "dialogs/ZIPFilesF.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/AllFilterF.h"
#include "widgets/ChooserParts.h"
#include "widgets/DateCellWidth.h"
#include "widgets/FormParts.h"
#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ShownDates.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "foundation/URLFilterContext.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"
#include "transfer/ZIP.h"

namespace {

constexpr int resultChanged = 1;
constexpr int zipFilesFResultCancel = 2;
constexpr int resultWholeFile = 10;
constexpr int allTickedTag = 11;
constexpr int questionYes = 6;
constexpr int MemberRole = Qt::UserRole + 1;
// Beyond the directory, this much may be fetched before a new choice needs the user's confirmation.
constexpr qint64 confirmAfterBytes = 51200;

// The share saved by packing: 1000 bytes packed to 250 give "75%", and a member that grew gives a
// negative figure. An empty member has no ratio, which also avoids dividing by zero.
QString ratioText(const TZIPFileEntry &member)
{
    if (member.Size == 0)
        return {};
    const double packed = double(member.CompressedSize) / double(member.Size);
    return QString::number(qRound((1 - packed) * 100)) + u'%';
}

// Folders are the empty members whose name ends with a slash; an empty file is a member like any other.
bool isFolder(const TZIPFileEntry &member)
{
    return member.Size == 0 && member.Name.endsWith(u'/');
}

} // namespace

bool MatchesExtensionList(const QString &fileName, const QString &list)
{
    return fileName.contains(u'.') && ExtInList(fileName, list);
}

QString TZIPFilesForm::other(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

// Read from the options at each call, so a mode changed in the filter window counts at once.
int TZIPFilesForm::filterMode() const
{
    return mainForm.Options().UseFilterModeZIP;
}

TZIPFilesForm::TZIPFilesForm(IMainForm &mainForm, QWidget *owner) : QDialog(owner), mainForm(mainForm)
{
    setObjectName(QStringLiteral("ZIPFilesForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    buildControls();
    resize(ScaleByDPI(640), ScaleByDPI(420));
}

void TZIPFilesForm::buildControls()
{
    KeepFormOnDesktopWhenActivated(this);
    TextLabel = new QLabel(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setWordWrap(true);
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(7);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // One width for each column before PathColumn; the loop below runs over exactly these six, and
    // the last column stretches over the rest.
    const int widths[] = {28, 180, 120, 80, 80, 50};
    for (int column = CheckColumn; column < PathColumn; ++column)
        ListView->setColumnWidth(column, ScaleByDPI(widths[column]));
    ListView->header()->setStretchLastSection(true);
    ListView->header()->setSectionsClickable(true);
    ListView->installEventFilter(this);
    connect(ListView->header(), &QHeaderView::sectionClicked, this, &TZIPFilesForm::ListViewColumnClick);
    // Selection and tick changes both end in UpdateStatusBar, which also refreshes the actions;
    // code that changes ticks needs no refresh of its own unless signals are blocked.
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TZIPFilesForm::UpdateStatusBar);
    connect(ListView, &QTreeWidget::itemChanged, this, &TZIPFilesForm::UpdateStatusBar);

    // The four actions must exist before the popup menu takes them in below.
    CreateTickActions(ListView, MarkAction, UnMarkAction, MarkAllAction, UnMarkAllAction);
    OkButtonAction = new QAction(this);
    OkButtonAction->setObjectName(QStringLiteral("OkButtonAction"));
    connect(OkButtonAction, &QAction::triggered, this, &TZIPFilesForm::OkButtonActionExecute);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addActions({MarkAction, UnMarkAction});
    PopupMenu->addSeparator();
    PopupMenu->addActions({MarkAllAction, UnMarkAllAction});
    connect(PopupMenu, &QMenu::aboutToShow, this, &TZIPFilesForm::UpdateActions);
    // The position arrives in the viewport's coordinates, not the tree widget's, so the viewport
    // has to map it.
    connect(ListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(ListView->viewport()->mapToGlobal(at)); });

    FilterSpeedButton = NewDialogButton(this, "FilterSpeedButton");
    connect(FilterSpeedButton, &QPushButton::clicked, this, &TZIPFilesForm::FilterSpeedButtonClick);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    // The button goes through the action, and a disabled action ignores the trigger.
    connect(OkSpeedButton, &QPushButton::clicked, OkButtonAction, &QAction::trigger);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    connect(CancelSpeedButton, &QPushButton::clicked, this, [this] { done(zipFilesFResultCancel); });

    StatusBar = CreatePanelStatusBar(this, StatusPanels);
    AddHelpKey(this, mainForm);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(FilterSpeedButton);
    bottom->addStretch(1);
    bottom->addWidget(OkSpeedButton);
    bottom->addSpacing(ScaleByDPI(10));
    bottom->addWidget(CancelSpeedButton);
    bottom->addSpacing(ScaleByDPI(7));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TextLabel);
    layout->addWidget(ListView, 1);
    layout->addWidget(NoteLabel);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);
}

// Fill decides whether there is anything to show; without members the caller gets the same 2 as
// for Cancel and no modal loop starts.
int TZIPFilesForm::Execute(TDownloadFileData *download)
{
    if (!Fill(download))
        return zipFilesFResultCancel;
    return exec();
}

bool TZIPFilesForm::Fill(TDownloadFileData *download)
{
    ListView->clear();
    SortColumn = 0;
    ListView->header()->setSortIndicatorShown(false);
    if (!download || !download->ZIP || download->ZIP->Members.empty())
        return false;
    FileData = download;
    // The shared pointer keeps the members alive for the rows even after Close has dropped
    // FileData.
    ZIP = download->ZIP;
    setWindowTitle(FormatTemplate(other(31800), URLAsShown(download->URL)));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without the blocker each tick set by addRow would make UpdateStatusBar walk the whole list
    // again. It lasts until the end of the method, hence the explicit update there.
    const QSignalBlocker blocker(ListView);
    for (qsizetype index = 0; index < qsizetype(ZIP->Members.size()); ++index) {
        // A nameless member gets no row but still uses up its index, so the stored index remains
        // the position in Members.
        if (!ZIP->Members[size_t(index)].Name.isEmpty())
            addRow(ZIP->Members[size_t(index)], index);
    }
    QApplication::restoreOverrideCursor();
    // The dates name their months in the language in use: its widest date shows whole.
    ListView->setColumnWidth(DateColumn, std::max(ListView->columnWidth(DateColumn), DateTimeCellWidth(*ListView)));
    // Must come before UpdateStatusBar, which builds its texts from BytesText and the hint
    // templates set here.
    ApplyLanguage();
    UpdateStatusBar();
    return true;
}

void TZIPFilesForm::addRow(const TZIPFileEntry &member, qsizetype index)
{
    // "docs/img/a.png" splits into the name "a.png" and the path "docs/img/". Without a slash the
    // index is -1, so the name is whole and the path empty; the folder "docs/" has an empty name.
    const qsizetype slash = member.Name.lastIndexOf(u'/');
    const QString fileName = member.Name.mid(slash + 1);
    auto *item = new QTreeWidgetItem(ListView);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot >= 0)
        item->setIcon(NameColumn, FileTypeIcon(fileName.mid(dot + 1)));
    item->setText(NameColumn, fileName);
    // A date of 0 means none is known and leaves the cell empty.
    item->setText(DateColumn, member.Date == 0
                                  ? QString()
                                  : ShownDateTimeText(fromDateTimeValue(member.Date), QLocale()));
    item->setText(SizeColumn, FormatThousands(member.Size));
    item->setText(PackedColumn, FormatThousands(member.CompressedSize));
    item->setText(RatioColumn, ratioText(member));
    item->setText(PathColumn, member.Name.left(slash + 1));
    for (const int column : {SizeColumn, PackedColumn, RatioColumn})
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(CheckColumn, MemberRole, QVariant::fromValue(index));
    // The rows start from the choice in force, so reopening the window shows the earlier ticks.
    SetRowTicked(item, member.Selected);
}

// Gives the archive's own entry, not a copy: a write through the pointer changes the member. Null
// without an archive or for an index past its end.
TZIPFileEntry *TZIPFilesForm::memberOf(const QTreeWidgetItem *item) const
{
    const qsizetype index = item->data(CheckColumn, MemberRole).value<qsizetype>();
    return ZIP && index < qsizetype(ZIP->Members.size()) ? &ZIP->Members[size_t(index)] : nullptr;
}

void TZIPFilesForm::ApplyLanguage()
{
    const QString nameCaption = mainForm.LanguageText(TLanguageSection::MainForm, 12011);
    TextLabel->setText(other(31810));
    NoteLabel->setText(other(30910));
    // When members could not be read, the note also gives their number and the last name that was
    // read; the test for an empty list guards back().
    if (ZIP && ZIP->UnreadMembers > 0 && !ZIP->Members.empty())
        NoteLabel->setText(NoteLabel->text() + u'\n' +
                           FormatTemplate(mainForm.LanguageText(TLanguageSection::UserMessages, 14269),
                                          QString::number(ZIP->UnreadMembers), ZIP->Members.back().Name));
    ListView->setHeaderLabels({QString(), nameCaption,
                               mainForm.LanguageText(TLanguageSection::MainForm, 12133),
                               mainForm.LanguageText(TLanguageSection::MainForm, 12013), other(31811),
                               other(31812), mainForm.LanguageText(TLanguageSection::MainForm, 12020)});
    // Has to follow setHeaderLabels, since it measures the headings just set.
    fitColumnsToHeadings();
    MarkAction->setText(other(30920));
    UnMarkAction->setText(other(30921));
    MarkAllAction->setText(other(30922));
    UnMarkAllAction->setText(other(30923));
    FilterSpeedButton->setText(other(30930));
    OkButtonAction->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    OkSpeedButton->setText(OkButtonAction->text());
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    BytesText = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13072);
    CheckedHintTemplate = other(30941);
    CountHintTemplate = other(30940);
    StatusPanels[0]->setToolTip(nameCaption);
    StatusPanels[1]->setToolTip(FormatTemplate(CheckedHintTemplate, StatusPanels[1]->text()));
    StatusPanels[2]->setToolTip(FormatTemplate(CountHintTemplate, StatusPanels[2]->text()));
    StatusPanels[3]->setToolTip(other(filterMode() != FilterModeNone ? 30942 : 30943));
}

// A language's headings may run longer than the designed widths: each column keeps its heading whole, the
// last one, which takes the room left, in the list's narrowest width.
void TZIPFilesForm::fitColumnsToHeadings()
{
    const QHeaderView &header = *ListView->header();
    // Columns are only widened: a later language with shorter headings keeps the width reached.
    for (int column = CheckColumn + 1; column < PathColumn; ++column)
        ListView->setColumnWidth(column, std::max(ListView->columnWidth(column), header.sectionSizeHint(column)));
    // Replaces the last column's present width by its smallest: a header of 700 with a path column
    // of 160 and a hint of 60 gives 600. The scroll bar and both frame edges are added below, so
    // the columns fit without sideways scrolling.
    const int columns = header.length() - header.sectionSize(PathColumn) + header.sectionSizeHint(PathColumn);
    const int scrollBar = ListView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView);
    ListView->setMinimumWidth(columns + scrollBar + 2 * ListView->frameWidth());
}

void TZIPFilesForm::ApplyExtensionFilter()
{
    const int mode = filterMode();
    // In any other mode the ticks stay as the user left them.
    if (mode != FilterModeGeneral && mode != FilterModeOwn)
        return;
    const TProgrammOptions &options = mainForm.Options();
    const QString &list =
        mode == FilterModeGeneral ? options.DownloadExtensions : options.ZIPDownloadExtensions;
    // Sets or clears every row, overriding ticks made by hand. Folder rows have an empty name and
    // lose their tick; tickFoldersOfTickedMembers restores it on OK where it is needed.
    for (QTreeWidgetItem *item : ListRows(ListView))
        SetRowTicked(item, MatchesExtensionList(item->text(NameColumn), list));
}

void TZIPFilesForm::ListViewColumnClick(int column)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    SortRowsByColumn(ListView, SortColumn, column, [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        const TZIPFileEntry *first = memberOf(a);
        const TZIPFileEntry *second = memberOf(b);
        // A three-way result without subtraction, which could overflow or lose its sign for large
        // sizes.
        const auto compare = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
        // Dates and sizes are compared by the member's values, because their cell texts would not
        // sort by magnitude: "1,000" would come before "900".
        switch (column) {
        case CheckColumn:
            return CompareRowTicks(a, b);
        case DateColumn:
            return compare(first->Date, second->Date);
        case SizeColumn:
            return compare(first->Size, second->Size);
        case PackedColumn:
            return compare(first->CompressedSize, second->CompressedSize);
        default:
            return collator.compare(a->text(column), b->text(column));
        }
    });
    UpdateStatusBar();
}

void TZIPFilesForm::UpdateStatusBar()
{
    const QList<QTreeWidgetItem *> all = ListRows(ListView);
    const QList<QTreeWidgetItem *> selected = SelectedListRows(ListView);
    QString current;
    // With several rows selected, only the first one is described.
    if (!selected.isEmpty()) {
        if (const TZIPFileEntry *member = memberOf(selected.first()))
            current = member->Name + QStringLiteral("  (") + selected.first()->text(PackedColumn) + u' ' +
                      BytesText + u')';
    }
    int tickedCount = 0;
    qint64 tickedBytes = 0;
    for (const QTreeWidgetItem *item : all) {
        const TZIPFileEntry *member = memberOf(item);
        if (IsRowTicked(item) && member) {
            ++tickedCount;
            // Adds up packed sizes, as those are the bytes that travel.
            tickedBytes += member->CompressedSize;
        }
    }
    StatusPanels[0]->setText(current);
    StatusPanels[1]->setText(QString::number(tickedCount) + QStringLiteral("  (") +
                             FormatThousands(tickedBytes) + u' ' + BytesText + u')');
    StatusPanels[2]->setText(QString::number(all.size()));
    StatusPanels[3]->setProperty("filterOn", filterMode() != FilterModeNone);
    // The hints quote the panel texts, so they are renewed after those are set.
    StatusPanels[1]->setToolTip(FormatTemplate(CheckedHintTemplate, StatusPanels[1]->text()));
    StatusPanels[2]->setToolTip(FormatTemplate(CountHintTemplate, StatusPanels[2]->text()));
    UpdateActions();
}

void TZIPFilesForm::UpdateActions()
{
    // Must run first: allTicked below is read from whether MarkAllAction is still enabled.
    UpdateTickActions(ListView, MarkAction, UnMarkAction, MarkAllAction, UnMarkAllAction);
    // Empty members alone neither make a choice nor change one.
    bool sizedChanged = false;
    bool sizedTicked = false;
    for (const QTreeWidgetItem *item : ListRows(ListView)) {
        const TZIPFileEntry *member = memberOf(item);
        if (!member || member->Size == 0)
            continue;
        // Changed means that a tick differs from the member's stored Selected, not that the user
        // clicked; ticking back and forth ends as unchanged.
        sizedChanged = sizedChanged || IsRowTicked(item) != member->Selected;
        sizedTicked = sizedTicked || IsRowTicked(item);
    }
    const bool allTicked = !MarkAllAction->isEnabled();
    FormTag = allTicked ? allTickedTag : 0;
    // With three sized members all selected before, unticking one enables OK, unticking all three
    // disables it, and leaving everything ticked enables it through allTicked, although nothing
    // changed.
    OkButtonAction->setEnabled((sizedChanged && sizedTicked) || allTicked);
    OkSpeedButton->setEnabled(OkButtonAction->isEnabled());
}

// A folder is kept exactly when something inside it is kept.
void TZIPFilesForm::tickFoldersOfTickedMembers()
{
    const QList<QTreeWidgetItem *> all = ListRows(ListView);
    for (QTreeWidgetItem *folder : all) {
        const TZIPFileEntry *folderMember = memberOf(folder);
        if (!folderMember || !isFolder(*folderMember))
            continue;
        // The folder itself is left out because its name begins with itself. Its closing slash
        // keeps "docs/" from matching "docs2/a.txt".
        const bool holdsTicked = std::any_of(all.cbegin(), all.cend(), [&](const QTreeWidgetItem *item) {
            const TZIPFileEntry *member = memberOf(item);
            return item != folder && IsRowTicked(item) && member &&
                   member->Name.startsWith(folderMember->Name);
        });
        SetRowTicked(folder, holdsTicked);
    }
}

// Bytes already fetched for members that are dropped now are fetched in vain; the user confirms that.
bool TZIPFilesForm::confirmChangeAfterDownload()
{
    // With a directory of 20000 bytes, up to 71200 fetched bytes pass without a question.
    if (FileData->DownloadedSize <= ZIP->CDSize + confirmAfterBytes)
        return true;
    // Without a main window nobody can be asked, which counts as a refusal.
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return false;
    TMessageBox box;
    box.Icon = MessageBoxQuestion;
    box.Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054);
    box.Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14145);
    box.CountdownSeconds = 30;
    box.Buttons = QStringLiteral("YES NO");
    box.DefaultButton = QStringLiteral("YES");
    box.Owner = this;
    return window->ShowMessageBox(box) == questionYes;
}

void TZIPFilesForm::OkButtonActionExecute()
{
    // Recomputes the OK state and FormTag from the rows as they are now, before both are used.
    UpdateActions();
    if (!OkButtonAction->isEnabled() || !FileData)
        return;
    // Comes before the comparison with Selected, so that folder entries are written along with
    // their contents.
    tickFoldersOfTickedMembers();
    const QList<QTreeWidgetItem *> all = ListRows(ListView);
    // For now the flag only says that something is ticked, which is what makes the question worth
    // asking; its final meaning is set further down.
    ZIP->SelectionChanged = std::any_of(all.cbegin(), all.cend(), IsRowTicked);
    if (ZIP->SelectionChanged && !confirmChangeAfterDownload()) {
        // After a refusal the window stays open with no member's Selected touched.
        ZIP->SelectionChanged = false;
        return;
    }
    // The question runs a loop of its own, in which the download may have ended.
    if (!FileData)
        return;
    if (ZIP->SelectionChanged) {
        // From here the flag means a real difference: it turns true again only if at least one
        // member's Selected is rewritten.
        ZIP->SelectionChanged = false;
        for (QTreeWidgetItem *item : all) {
            TZIPFileEntry *member = memberOf(item);
            if (member && member->Selected != IsRowTicked(item)) {
                member->Selected = IsRowTicked(item);
                ZIP->SelectionChanged = true;
            }
        }
    }
    // A written change wins over the full tick: ticking the last missing member gives 1, while a
    // list that was fully selected all along gives 10.
    done(ZIP->SelectionChanged     ? resultChanged
         : FormTag == allTickedTag ? resultWholeFile
                                   : zipFilesFResultCancel);
}

void TZIPFilesForm::FilterSpeedButtonClick()
{
    TAllFilterForm filter(mainForm, this);
    // Cancelling the filter window leaves ticks and hints alone.
    if (filter.Execute(FilterContextZIP) == zipFilesFResultCancel)
        return;
    ApplyExtensionFilter();
    // UpdateStatusBar does not renew this panel's hint, yet the mode may just have changed. The
    // call after it is needed too, since without a changed tick no signal would refresh the
    // panels.
    StatusPanels[3]->setToolTip(other(filterMode() != FilterModeNone ? 30942 : 30943));
    UpdateStatusBar();
}

void TZIPFilesForm::Close()
{
    // Cleared before the loop ends, so an OK still waiting in its question finds null and writes
    // nothing.
    FileData = nullptr;
    done(zipFilesFResultCancel);
}

// Escape and the title bar's close button arrive here; QDialog's own version would answer 0, which
// is not among this window's results.
void TZIPFilesForm::reject()
{
    done(zipFilesFResultCancel);
}

bool TZIPFilesForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on rather than consumed, so the list still handles the space key itself;
    // the call here deals with the other selected rows.
    if (watched == ListView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space)
        ToggleSelectedButFocused(ListView);
    return QDialog::eventFilter(watched, event);
}

void TZIPFilesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred at each show on the screen's available area, which leaves out task bars; the
    // position is kept if no screen is known.
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    ForceForegroundWindow(this);
}
