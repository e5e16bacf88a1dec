/*
 * Builds and runs the modal settings window: a tree of pages on the left, the chosen page under
 * its caption on the right, and the OK, Cancel, Apply and Help buttons below. Tree nodes, stacked
 * pages and the OptionsPages table share one order, so a single index names a page in all three.
 * The constructor builds the controls and gives them their texts; Execute then restores the open
 * branches, selects a page, loads the options and blocks until the window closes. Closing goes
 * through done, which stores the page and branches for the next run. Options is set by Execute,
 * not by the constructor.
 */
#include "dialogs/OptionsF.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/OptionsPages.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "widgets/IMainForm.h"
#include "services/DialogServices.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"

namespace {

const QString expandedSetting = QStringLiteral("OptExpanded");
constexpr int OptionsFIconSize = 24;
// Expanded when the setting is missing or does not fit the tree: General, Connection and Downloads.
constexpr std::array DefaultExpanded = {0, 2, 5};

// The speed box's step for a connection type: the leading number of its speed text, in kilobytes per second.
int speedStep(const QString &speedText)
{
    // The text up to the first blank is read, and one that does not parse counts as 0 and gives
    // step 1. "256000 KB/s" reads as 256000 and gives 5, while "1000000 KB/s" gives 10.
    const qint64 speed = parseInt64Strict(speedText.section(u' ', 0, 0)).value_or(0);
    return speed >= 1000000 ? 10 : speed >= 200000 ? 5 : 1;
}

constexpr int UnknownSpeedText = 13041; // general messages
constexpr int SpeedFormatText = 12035;  // main form: "%1/s"

// The window the rule list refreshes after sorting itself.
QPointer<TOptionsForm> &shownWindow()
{
    // Execute sets this for the length of its run. The QPointer also turns null by itself if the
    // window is destroyed.
    static QPointer<TOptionsForm> window;
    return window;
}

} // namespace

TOptionsForm::TOptionsForm(IMainForm &mainForm, IOptionsHost &host, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm), host(host)
{
    setObjectName(QStringLiteral("OptionsForm"));
    // The controls have to exist before ApplyLanguage can put texts on them.
    buildForm();
    ApplyLanguage();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, {});
}

// F1 helps with the page shown, which the shared dialog rules cannot know.
void TOptionsForm::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out, so it does not stop F1 from working. F1 with Shift, Ctrl or
    // Alt goes on to the base class.
    if (event->key() == Qt::Key_F1 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        HelpSpeedButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TOptionsForm::buildForm()
{
    // TreeView and its header are set up before buildTree, which hangs the nodes on it.
    TreeView = NewNamed<QTreeWidget>(this, "TreeView");
    TreeView->header()->hide();
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildTree();

    CaptionPanel = NewNamed<QLabel>(this, "CaptionPanel");
    CaptionPanel->setAutoFillBackground(true);
    CaptionPanel->setBackgroundRole(QPalette::Mid);
    QFont large = CaptionPanel->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    CaptionPanel->setFont(large);
    PanelPaintBox = NewNamed<QLabel>(this, "PanelPaintBox");
    PanelPaintBox->setFixedSize(OptionsFIconSize, OptionsFIconSize);
    auto *caption = new QHBoxLayout;
    caption->addWidget(CaptionPanel, 1);
    caption->addWidget(PanelPaintBox);

    OptionsPageControl = NewNamed<QStackedWidget>(this, "OptionsPageControl");
    // Pages are added in table order, because TreeViewChange uses a node's index directly as the
    // index in the stack.
    for (const TOptionsPage &page : OptionsPages)
        OptionsPageControl->addWidget(NewNamed<QWidget>(OptionsPageControl, page.Name));

    auto *right = new QVBoxLayout;
    right->addLayout(caption);
    right->addWidget(OptionsPageControl, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(TreeView);
    body->addLayout(right, 1);

    // The OK button runs this action instead of a slot of its own, so anything else that triggers
    // the action takes the same path.
    OKAction = NewNamedAction(this, "OKAction", &TOptionsForm::OKActionExecute);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    connect(OkSpeedButton, &QPushButton::clicked, OKAction, &QAction::trigger);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TOptionsForm::CancelSpeedButtonClick);
    ApplySpeedButton = NewDialogButton(this, "ApplySpeedButton");
    // Nothing has been changed yet; ApplyBtnStateChange enables the button at the first change.
    ApplySpeedButton->setEnabled(false);
    connect(ApplySpeedButton, &QPushButton::clicked, this, &TOptionsForm::ApplySpeedButtonClick);
    HelpSpeedButton = NewDialogButton(this, "HelpSpeedButton");
    connect(HelpSpeedButton, &QPushButton::clicked, this, &TOptionsForm::HelpSpeedButtonClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {OkSpeedButton, CancelSpeedButton, ApplySpeedButton, HelpSpeedButton})
        buttons->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    // Creates the controls that the calls below look up by name, so it must run before them.
    buildControls();
    findFrameControls();
    connectHotKeyButtons();
    connectProxyPage();
    connectHistoryPage();
    connectSiteManagerPage();
    connectSchedulerPage();
    connectIntegrationPage();
    connectSoundsPage();
    connectAntivirusPage();
    connectDialUpPage();
    connectPluginsPage();
    connectSmallPages();

    // Connected last: QStackedWidget makes its first added page current and signals it, and that
    // must not reach the handlers while the window is half built.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TOptionsForm::TreeViewChange);
    connect(OptionsPageControl, &QStackedWidget::currentChanged, this, &TOptionsForm::OptionsPageControlChange);
}

void TOptionsForm::findFrameControls()
{
    // These pointers are valid only after buildControls, as named looks the controls up by object
    // name.
    TypeSpeedComboBox = named<QComboBox>("TypeSpeedComboBox");
    SpeedLabel = named<QLabel>("SpeedLabel");
    MaxSectionsComboBox = named<QComboBox>("MaxSectionsComboBox");
    MaxDownloadsComboBox = named<QComboBox>("MaxDownloadsComboBox");
    MinSectionSizeComboBox = named<QComboBox>("MinSectionSizeComboBox");
    SaveToComboBox = named<QComboBox>("SaveToComboBox");
    ChangeDirSpeedButton = named<QPushButton>("ChangeDirSpeedButton");
    UseFastUpdateCheckBox = named<QCheckBox>("UseFastUpdateCheckBox");
    FUIntervalComboBox = named<QComboBox>("FUIntervalComboBox");
    UseSilentUpdateCheckBox = named<QCheckBox>("UseSilentUpdateCheckBox");
    UserAgentComboBox = named<QComboBox>("UserAgentComboBox");
    findSpeedModeControls();
    // The activated signal comes from a user's pick and not from setCurrentIndex, so filling these
    // boxes in code does not run the handlers as if the user had chosen.
    connect(TypeSpeedComboBox, &QComboBox::activated, this, [this] { TypeSpeedComboBoxChange(true); });
    connect(UserAgentComboBox, &QComboBox::activated, this, [this] { UserAgentComboBoxChange(true); });
    connect(ChangeDirSpeedButton, &QPushButton::clicked, this, &TOptionsForm::ChangeDirSpeedButtonClick);
    connect(UseFastUpdateCheckBox, &QCheckBox::toggled, this, &TOptionsForm::UseFastUpdateCheckBoxClick);
}

void TOptionsForm::buildTree()
{
    for (const TOptionsPage &page : OptionsPages) {
        // A parent is looked up among the nodes made so far, so in OptionsPages it must stand
        // before its children. A negative Parent makes a top-level node.
        auto *node = page.Parent < 0 ? new QTreeWidgetItem(TreeView) : new QTreeWidgetItem(Nodes[page.Parent]);
        node->setIcon(0, QIcon::fromTheme(QLatin1String(page.Icon)));
        Nodes.append(node);
    }
}

QString TOptionsForm::text(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OptionsForm, id);
}

// Runs the window modally on options, opening at startPage, or at the page shown last when
// startPage is -1. The window keeps a pointer to options, so the object must outlive the run.
void TOptionsForm::Execute(TProgrammOptions &options, int startPage)
{
    HotKeysChanged = false;
    // Measuring opens every branch, so the stored state has to be restored after it, not before.
    fitTreeToLabels();
    expandFromSetting();
    Options = &options;
    StartPage = startPage;
    const int shownLast = host.ShownLastOptionsPage();
    // A remembered page of 0 or below means the first page.
    selectPage(startPage != -1 ? startPage : (shownLast > 0 ? shownLast : 0));
    LoadOptions();
    RefreshSiteList();
    shownWindow() = this;
    // Clears the pointer however exec is left, so ShownWindow gives null once the run is over.
    const auto closed = qScopeGuard([] { shownWindow() = nullptr; });
    exec();
}

TOptionsForm *TOptionsForm::ShownWindow()
{
    return shownWindow();
}

// The tree is as wide as its widest label with every branch open, so that no label is cut.
void TOptionsForm::fitTreeToLabels()
{
    TreeView->expandAll();
    QHeaderView *header = TreeView->header();
    // A stretched last column would fill the view and hide the width of its labels, so stretching
    // is off while the column is measured.
    header->setStretchLastSection(false);
    TreeView->resizeColumnToContents(0);
    const int labels = TreeView->columnWidth(0);
    header->setStretchLastSection(true);
    const int scrollBar = TreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TreeView);
    // The frame counts twice, for the left and right edges, and room is kept for a vertical scroll
    // bar so that it covers no label when it appears.
    TreeView->setMinimumWidth(labels + 2 * TreeView->frameWidth() + scrollBar);
}

// The setting holds one digit for each page in table order, "0" for closed and any other digit for
// open. A text of another length, as after a page is added or when nothing is stored, is ignored
// as a whole and DefaultExpanded applies. Reordering pages keeps the length, so old digits would
// then apply to the wrong branches.
void TOptionsForm::expandFromSetting()
{
    const QString expanded = host.SettingsStore().ReadSetting(expandedSetting);
    for (int index = 0; index < OptionsPageCount; ++index) {
        const bool open = expanded.size() == OptionsPageCount
                              ? expanded[index].isDigit() && expanded[index] != QLatin1Char('0')
                              : std::ranges::find(DefaultExpanded, index) != DefaultExpanded.end();
        Nodes[index]->setExpanded(open);
    }
}

void TOptionsForm::selectPage(int page)
{
    // An index outside the tree falls back to the first page.
    TreeView->setCurrentItem(Nodes.value(page, Nodes.first()));
}

int TOptionsForm::ActivePage() const
{
    return OptionsPageControl->currentIndex();
}

// Makes the stack, caption and icon follow the tree's current node. OptionsPageControlChange does
// the reverse, and the two do not chase each other, because that one acts only when tree and stack
// differ.
void TOptionsForm::TreeViewChange()
{
    const int page = Nodes.indexOf(TreeView->currentItem());
    if (page < 0)
        return;
    OptionsPageControl->setCurrentIndex(page);
    CaptionPanel->setText(QLatin1Char(' ') + OptionsPageControl->widget(page)->windowTitle());
    PanelPaintBox->setPixmap(
        QIcon::fromTheme(QLatin1String(OptionsPages[page].Icon)).pixmap(OptionsFIconSize));
    // Execute selects the first page before the window is visible, so the plugin options are not
    // asked for at that point, only when the user moves to the page.
    if (page == VideoServicesOptionsPage && isVisible())
        host.ShowEnabledPluginOptions(VideoServicesPlugin);
}

void TOptionsForm::OptionsPageControlChange()
{
    if (ActivePage() != Nodes.indexOf(TreeView->currentItem()))
        selectPage(ActivePage());
}

void TOptionsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Focuses the control that the table names for the start page. With StartPage at -1, or for a page
// that names none, the focus is left as it is.
void TOptionsForm::FormShow()
{
    if (StartPage < 0 || StartPage >= OptionsPageCount || !OptionsPages[StartPage].StartFocus)
        return;
    if (auto *control = findChild<QWidget *>(QLatin1String(OptionsPages[StartPage].StartFocus)))
        control->setFocus();
}

void TOptionsForm::HelpSpeedButtonClick()
{
    const TLanguage *language = host.CurrentLanguage();
    // Without a current language, the help page is chosen as for one whose ForeignUI is false.
    mainForm.ShowHelpTopic(HelpTopic(OptionsHelpPage(ActivePage(), language && language->ForeignUI)));
}

void TOptionsForm::OKActionExecute()
{
    // When ApplyOptions returns false, the window stays open.
    if (ApplyOptions())
        accept();
}

void TOptionsForm::ApplySpeedButtonClick()
{
    ApplyOptions();
    ApplySpeedButton->setEnabled(false);
}

void TOptionsForm::CancelSpeedButtonClick()
{
    reject();
}

void TOptionsForm::ApplyBtnStateChange()
{
    ApplySpeedButton->setEnabled(true);
}

// Shows the chosen connection type's speed and sets the speed box's step. With byUser it also asks
// for confirmation and takes over the type's limits; without it, the other controls keep their
// values.
void TOptionsForm::TypeSpeedComboBoxChange(bool byUser)
{
    const int index = TypeSpeedComboBox->currentIndex();
    // Item 0 stands for no row of ConnectionTypes, so item 3 shows row 2 and the last valid index
    // equals the row count.
    if (index <= 0 || index > Options->ConnectionTypes.size()) {
        SpeedLabel->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, UnknownSpeedText));
        return;
    }
    // A combo box also signals activated when the same item is picked again. Leaving here avoids
    // asking again and overwriting limits edited since.
    if (byUser && index == LastConnectionTypeIndex)
        return;
    if (byUser && !confirmConnectionType()) {
        // The box has already moved to the new item when the signal arrives, so a refusal has to
        // move it back. This emits no activated, so the handler is not entered again.
        TypeSpeedComboBox->setCurrentIndex(LastConnectionTypeIndex);
        return;
    }
    const TConnectionType &type = Options->ConnectionTypes[index - 1];
    SpeedLabel->setText(shownSpeedText(type.SpeedText));
    SMMaxSpeedSpinEdit->setSingleStep(speedStep(type.SpeedText));
    if (byUser)
        takeConnectionType(type);
    LastConnectionTypeIndex = index;
}

// A row's speed text ("x KB/s") with the language's units and "per second", its number with the locale's
// decimal separator; the row keeps its own text to be read.
QString TOptionsForm::shownSpeedText(const QString &speedText) const
{
    if (!speedText.endsWith(QStringLiteral("/s")))
        return speedText;
    QString amount = speedText.chopped(2);
    // The order must match SizeUnitNames, whose entry of the same index replaces the stored unit.
    // "12.5 KB/s" loses "/s", then " KB", and "12.5" is formatted and joined to SizeUnitNames[0]
    // before the template adds "per second".
    const std::array<QLatin1String, 2> storedUnits = {QLatin1String(" KB"), QLatin1String(" MB")};
    for (size_t unit = 0; unit < storedUnits.size(); ++unit)
        if (amount.endsWith(storedUnits[unit]))
            amount = shownNumber(amount.chopped(storedUnits[unit].size())) + u' ' + SizeUnitNames[unit];
    return FormatTemplate(mainForm.LanguageText(TLanguageSection::MainForm, SpeedFormatText), amount);
}

// A stored number ("12.5") with as many decimals as it was written with, at most three.
QString TOptionsForm::shownNumber(const QString &stored)
{
    const std::optional<double> value = parseDoubleFixed(stored);
    if (!value)
        return stored;
    const qsizetype point = stored.indexOf(u'.');
    // For "12.5" the size is 4 and the point is at 2, which gives 4 - 2 - 1 = 1 decimal. "1.23456"
    // would give 5 and is held to 3.
    return FormatDecimals(*value, point < 0 ? 0 : int(std::min<qsizetype>(stored.size() - point - 1, 3)));
}

bool TOptionsForm::confirmConnectionType()
{
    IMainWindowServices *window = AppContext().MainWindow;
    // With no main window services nobody can be asked, which counts as a refusal.
    if (!window)
        return false;
    const TMessageBox box{.Icon = MessageBoxQuestion,
                          .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                          .Text = text(15067),
                          .CountdownSeconds = 60,
                          .Buttons = QStringLiteral("OK CANCEL"),
                          .DefaultButton = QStringLiteral("OK"),
                          .Owner = this};
    return window->ShowMessageBox(box) == MessageBoxOK;
}

// The connection type's limits replace what the pages show.
void TOptionsForm::takeConnectionType(const TConnectionType &type)
{
    // The boxes are matched by the text of their items. For a number that is not in the list,
    // findText gives -1 and the box is left with nothing selected.
    MaxSectionsComboBox->setCurrentIndex(MaxSectionsComboBox->findText(QString::number(type.MaxSections)));
    MaxDownloadsComboBox->setCurrentIndex(MaxDownloadsComboBox->findText(QString::number(type.MaxDownloads)));
    MinSectionSizeComboBox->setCurrentIndex(
        MinSectionSizeComboBox->findText(QString::number(type.MinSectionSize)));
    AverageSpeedLimit = type.AverageSpeedLimit;
    AverageMaxSections = type.AverageMaxSections;
    SlowSpeedLimit = type.SlowSpeedLimit;
    SlowMaxSections = type.SlowMaxSections;
    // Called after the four limits above are assigned, so that the mode is selected with the new
    // values in place.
    SelectSpeedMode(ShownSpeedMode, false);
}

void TOptionsForm::ChangeDirSpeedButtonClick()
{
    if (!AppContext().Dialogs)
        return;
    const QString chosen = AppContext().Dialogs->ChooseFolder(
        mainForm.LanguageText(TLanguageSection::UserMessages, 14078), SaveToComboBox->currentText());
    if (chosen.isEmpty())
        return;
    // The order matters: clearing the selection also empties an editable box's text, so the chosen
    // folder must be written afterwards.
    SaveToComboBox->setCurrentIndex(-1);
    SaveToComboBox->setEditText(chosen);
    // Setting the text in code does not count as a user's pick, so the change handler is called by
    // hand.
    SaveToComboBoxChange(true);
}

// A portable copy is never updated silently.
void TOptionsForm::UseFastUpdateCheckBoxClick()
{
    const bool checking = UseFastUpdateCheckBox->isChecked();
    const bool silentAllowed = checking && !AppContext().PortableMode;
    FUIntervalComboBox->setEnabled(checking);
    UseSilentUpdateCheckBox->setEnabled(silentAllowed);
    // The tick returns to the stored option when checking is turned on, and is cleared when
    // checking is off or the copy is portable. Options is tested because the toggled signal also
    // comes from changes made in code, which can happen before Execute has set it.
    UseSilentUpdateCheckBox->setChecked(silentAllowed && Options && Options->UseSilentUpdate);
    ApplyBtnStateChange();
}

// QDialog's accept and reject both end here, so OK, Cancel and the title bar's close button all
// store the window's state, and do so before it is hidden.
void TOptionsForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TOptionsForm::FormClose()
{
    // A window opened on a requested page and closed there stores nothing. Opened on page 5 and
    // closed on 5, it keeps the earlier page and branches; closed on 7, it stores 7 and the
    // branches.
    if (StartPage != -1 && StartPage == ActivePage())
        return;
    host.SetShownLastOptionsPage(ActivePage());
    QString expanded;
    // Writes the format that expandFromSetting reads, one character per node in page order.
    for (const QTreeWidgetItem *node : std::as_const(Nodes))
        expanded += node->isExpanded() ? QLatin1Char('1') : QLatin1Char('0');
    host.SettingsStore().WriteSetting(expandedSetting, expanded);
}
