/*
 * Edits one category: its name, picture, folder and extension list, or, for a scheduled node under
 * the auto-update root, a start schedule in place of the extensions. Fill loads the node into the
 * controls and keeps a pointer to it, so the node must outlive the dialog's run. Type and trigger
 * choices go into a working copy of the schedule, which decides what controls are shown and what
 * name is suggested. The edited node itself stays untouched until OK has passed the name, folder
 * and extension checks; then writeNode stores everything and may move unfinished downloads.
 */
#include "dialogs/EditNodeF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimeEdit>
#include <cmath>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/SettingBoxes.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int MaxTextLength = 256;
// Used for a new spin box and in place of a stored period of 0.
constexpr int DefaultPeriod = 60;
constexpr int DayCount = 7;
// The ids run without gaps in row order, so row 6 takes text 15311 + 6 = 15317. The assertion
// below keeps the range and the row count in step.
constexpr TTextIdRange DayTexts{15311, 15317};
static_assert(DayTexts.Count() == DayCount);
constexpr double MsPerDay = 86400000.0;
const QString timeFormat = QStringLiteral("HH:mm");

// The values are both the stored SType and the row in ShedulerTypeComboBox, so the items added in
// applyLanguage must keep this order.
enum ScheduleType
{
    Always = 0,
    Daily = 1,
    OnDays = 2
};

// The time of day of a date-time value, to the minute as the box shows it.
QTime editNodeFTimeOfDay(TDateTime value)
{
    // The fraction of a day becomes milliseconds: 45000.75 gives 0.75 * 86400000 = 64800000, which
    // is 18:00. Subtracting the floor keeps the fraction from going negative. A value a hair
    // before midnight can round up to the full 86400000, and the remainder below turns that into
    // 00:00 instead of an invalid time.
    const auto ms = qint64(std::llround((value - std::floor(value)) * MsPerDay));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % qint64(MsPerDay)));
    return {time.hour(), time.minute()};
}

// The reverse of the conversion above, with no date part: 18:00 gives 64800000 / 86400000 = 0.75.
TDateTime dayFraction(QTime time)
{
    return time.msecsSinceStartOfDay() / MsPerDay;
}

} // namespace

// The pictures must be in the member before buildForm runs, since it fills the picture box from
// them. Captions stay empty until Fill calls applyLanguage.
TEditNodeForm::TEditNodeForm(IMainForm &mainForm, QList<QIcon> treeImages, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mainForm(mainForm), treeImages(std::move(treeImages))
{
    setObjectName(QStringLiteral("EditNodeForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Topic(QStringLiteral("tutorial_category")));
}

TEditNodeForm::~TEditNodeForm() = default;

QString TEditNodeForm::text(TLanguageSection section, int id) const
{
    return mainForm.LanguageText(section, id);
}

void TEditNodeForm::buildForm()
{
    auto *grid = new QGridLayout(this);
    // Adds a caption and its field as a new bottom row. The row number is read once, before either
    // is added, because adding the label already raises rowCount.
    auto addRow = [this, grid](const char *labelName, QWidget *field) {
        auto *label = NewNamed<QLabel>(this, labelName);
        label->setBuddy(field);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        return label;
    };
    NameEdit = NewNamed<QLineEdit>(this, "NameEdit");
    NameEdit->setMaxLength(MaxTextLength);
    addRow("NameLabel", NameEdit);
    ImageComboBoxEx = NewNamed<QComboBox>(this, "ImageComboBoxEx");
    for (const QIcon &image : std::as_const(treeImages))
        ImageComboBoxEx->addItem(image, QString());
    // With no pictures the box stays empty and disabled, and writeNode then leaves the node's
    // ImageIndex alone.
    ImageComboBoxEx->setEnabled(!treeImages.isEmpty());
    addRow("ImageLabel", ImageComboBoxEx);

    auto *folderRow = new QWidget(this);
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    SaveToComboBox = NewNamed<QComboBox>(folderRow, "SaveToComboBox");
    SaveToComboBox->setEditable(true);
    // Pressing Enter in the box must not add the typed path to the list.
    SaveToComboBox->setInsertPolicy(QComboBox::NoInsert);
    SaveToComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ChangeDirSpeedButton = NewNamed<QPushButton>(folderRow, "ChangeDirSpeedButton");
    // Without this a focused push button in a dialog becomes the default one, and Enter would open
    // the folder chooser instead of pressing OK.
    ChangeDirSpeedButton->setAutoDefault(false);
    folderLayout->addWidget(SaveToComboBox);
    folderLayout->addWidget(ChangeDirSpeedButton);
    addRow("SaveToLabel", folderRow);
    ExtListEdit = NewNamed<QLineEdit>(this, "ExtListEdit");
    ExtListEdit->setMaxLength(MaxTextLength);
    ExtListLabel = addRow("ExtListLabel", ExtListEdit);

    StartShGroupBox = NewNamed<QGroupBox>(this, "StartShGroupBox");
    auto *schedule = new QGridLayout(StartShGroupBox);
    StartShCheckBox = NewNamed<QCheckBox>(StartShGroupBox, "StartShCheckBox");
    schedule->addWidget(StartShCheckBox, 0, 0, 1, 3);
    typeLabel = NewNamed<QLabel>(StartShGroupBox, "TypeLabel");
    ShedulerTypeComboBox = NewNamed<QComboBox>(StartShGroupBox, "ShedulerTypeComboBox");
    schedule->addWidget(typeLabel, 1, 0);
    schedule->addWidget(ShedulerTypeComboBox, 1, 1, 1, 2);
    whenLabel = NewNamed<QLabel>(StartShGroupBox, "WhenLabel");
    ShedulerWhenComboBox = NewNamed<QComboBox>(StartShGroupBox, "ShedulerWhenComboBox");
    schedule->addWidget(whenLabel, 2, 0);
    schedule->addWidget(ShedulerWhenComboBox, 2, 1, 1, 2);
    TimeShLabel = NewNamed<QLabel>(StartShGroupBox, "TimeShLabel");
    PeriodSpinEdit = NewNamed<QSpinBox>(StartShGroupBox, "PeriodSpinEdit");
    // The spin box clamps what it is given, so a stored period of 3 is shown as 5 and saved as 5
    // on OK.
    PeriodSpinEdit->setRange(5, 1000000);
    PeriodSpinEdit->setSingleStep(5);
    PeriodSpinEdit->setValue(DefaultPeriod);
    MinLabel = NewNamed<QLabel>(StartShGroupBox, "MinLabel");
    TimeStartShPicker = NewNamed<QTimeEdit>(StartShGroupBox, "TimeStartShPicker");
    TimeStartShPicker->setDisplayFormat(timeFormat);
    CurrTimeSh1SpeedButton = NewNamed<QPushButton>(StartShGroupBox, "CurrTimeSh1SpeedButton");
    CurrTimeSh1SpeedButton->setAutoDefault(false);
    CurrTimeSh1SpeedButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    auto *timeRow = new QHBoxLayout;
    for (QWidget *part : {static_cast<QWidget *>(PeriodSpinEdit), static_cast<QWidget *>(MinLabel),
                          static_cast<QWidget *>(TimeStartShPicker), static_cast<QWidget *>(CurrTimeSh1SpeedButton)})
        timeRow->addWidget(part);
    timeRow->addStretch();
    schedule->addWidget(TimeShLabel, 3, 0);
    schedule->addLayout(timeRow, 3, 1, 1, 2);
    DaysLabel = NewNamed<QLabel>(StartShGroupBox, "DaysLabel");
    DayShRxCheckListBox = NewNamed<QListWidget>(StartShGroupBox, "DayShRxCheckListBox");
    // Rows can be ticked but not selected. Their texts come later from applyLanguage; row 0 stands
    // for the digit 1 in SDaysOfWeek and row 6 for 7.
    for (int day = 0; day < DayCount; ++day) {
        auto *item = new QListWidgetItem(DayShRxCheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    schedule->addWidget(DaysLabel, 4, 0, Qt::AlignTop);
    schedule->addWidget(DayShRxCheckListBox, 4, 1, 1, 2);
    grid->addWidget(StartShGroupBox, grid->rowCount(), 0, 1, 2);
    // Stays hidden for ordinary categories; Fill shows it for a node that has a schedule to edit.
    StartShGroupBox->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkSpeedButton = NewNamed<QPushButton>(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewNamed<QPushButton>(this, "CancelSpeedButton");
    CancelSpeedButton->setAutoDefault(false);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    grid->addLayout(buttons, grid->rowCount(), 0, 1, 2);
    // Ties the window to its layout's size hint, so it grows and shrinks as the schedule controls
    // come and go, and can't be resized by hand.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // textChanged also fires when the program sets the name, so a generated name reaches the
    // folder box in the same way as a typed one.
    connect(NameEdit, &QLineEdit::textChanged, this, &TEditNodeForm::nameEdited);
    // textEdited and activated fire for the user's own actions but not for setEditText. So
    // nameEdited can write the folder without ending the link, while the first edit or pick by the
    // user ends it.
    connect(SaveToComboBox->lineEdit(), &QLineEdit::textEdited, this, [this] { FolderFollowsName = false; });
    connect(SaveToComboBox, &QComboBox::activated, this, [this] { FolderFollowsName = false; });
    connect(ChangeDirSpeedButton, &QPushButton::clicked, this, &TEditNodeForm::ChangeDirSpeedButtonClick);
    connect(ShedulerTypeComboBox, &QComboBox::currentIndexChanged, this, &TEditNodeForm::typeOrTriggerChanged);
    connect(ShedulerWhenComboBox, &QComboBox::currentIndexChanged, this, &TEditNodeForm::typeOrTriggerChanged);
    connect(DayShRxCheckListBox, &QListWidget::itemChanged, this, [this] { updateAutoName(false); });
    connect(TimeStartShPicker, &QTimeEdit::timeChanged, this, [this] { updateAutoName(false); });
    connect(PeriodSpinEdit, &QSpinBox::valueChanged, this, [this] { updateAutoName(false); });
    connect(CurrTimeSh1SpeedButton, &QPushButton::clicked, this, &TEditNodeForm::CurrTimeSh1SpeedButtonClick);
    // An ordinary category has no working copy, hence the check before the flag is stored.
    connect(StartShCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        setScheduleEnabled(on);
        if (WorkSchedule)
            WorkSchedule->SActive = on ? 1 : 0;
    });
    connect(OkSpeedButton, &QPushButton::clicked, this, &TEditNodeForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TEditNodeForm::reject);
}

void TEditNodeForm::applyLanguage()
{
    const auto other = [this](int id) { return text(TLanguageSection::OtherForms, id); };
    const auto options = [this](int id) { return text(TLanguageSection::OptionsForm, id); };
    findChild<QLabel *>(QStringLiteral("NameLabel"))->setText(other(31410));
    findChild<QLabel *>(QStringLiteral("ImageLabel"))->setText(other(31411));
    findChild<QLabel *>(QStringLiteral("SaveToLabel"))->setText(other(31412));
    ExtListLabel->setText(other(31413));
    ExtListLabel->setToolTip(other(31414));
    ExtListEdit->setToolTip(other(31414));
    ChangeDirSpeedButton->setText(text(TLanguageSection::GeneralMessages, 13081));
    StartShCheckBox->setText(other(31420));
    typeLabel->setText(other(31421));
    whenLabel->setText(other(31422));
    DaysLabel->setText(other(31423));
    MinLabel->setText(other(31432));
    // Clearing and refilling the boxes changes their current index. Unblocked,
    // typeOrTriggerChanged would take those passing values for choices and write them into a
    // working copy kept from an earlier Fill.
    const QSignalBlocker typeBlocker(ShedulerTypeComboBox);
    const QSignalBlocker whenBlocker(ShedulerWhenComboBox);
    ShedulerTypeComboBox->clear();
    ShedulerTypeComboBox->addItems({other(31428), options(15305), options(15304)});
    ShedulerWhenComboBox->clear();
    // The row number is stored as SActionType. Row 0 is the one that needs a period or a time, and
    // ShowSchedule replaces its text to suit the type.
    ShedulerWhenComboBox->addItems({other(31426), other(31429), other(31430), other(31431)});
    for (int day = 0; day < DayCount; ++day)
        DayShRxCheckListBox->item(day)->setText(options(DayTexts.First + day));
    CurrTimeSh1SpeedButton->setToolTip(options(15326));
    OkSpeedButton->setText(text(TLanguageSection::GeneralMessages, 13011));
    CancelSpeedButton->setText(text(TLanguageSection::GeneralMessages, 13014));
}

// Returns the code given to done: MessageBoxOK after the node was written, MessageBoxCancel
// otherwise.
int TEditNodeForm::Execute(TMyNode &node, bool fromAddWindow)
{
    Fill(node, fromAddWindow);
    return exec();
}

// Loads the node and must run before OK can do anything, as OkSpeedButtonClick refuses to work
// without Node. An empty name marks a new category: it gets its own title, and its folder follows
// the name as it is typed.
void TEditNodeForm::Fill(TMyNode &node, bool fromAddWindow)
{
    FromAddWindow = fromAddWindow;
    applyLanguage();
    setWindowTitle(text(TLanguageSection::OtherForms, node.Name.isEmpty() ? 31401 : 31400));
    FolderFollowsName = node.Name.isEmpty();
    Node = &node;
    // This and FolderFollowsName have to be set before the name, because changing the text runs
    // nameEdited at once. For a named node the link is off, so loading the name can't alter its
    // folder.
    presetFolder = node.SaveTo;

    NameEdit->setText(node.Name);
    FillFolderHistoryBox(SaveToComboBox, node.SaveTo);
    ExtListEdit->setText(node.ExtList);
    // An index past the last picture selects nothing: with 3 pictures, 5 becomes -1.
    ImageComboBoxEx->setCurrentIndex(node.ImageIndex < ImageComboBoxEx->count() ? node.ImageIndex : -1);

    // Such a node has no use for extensions here. The field is emptied as well as hidden, so
    // takeExtensionFromOthers passes at once and writeNode stores an empty list.
    if (node.ParentID == TReservedNodeID::AutoUpdateRoot && node.Schedule) {
        for (QWidget *extensions : {static_cast<QWidget *>(ExtListLabel), static_cast<QWidget *>(ExtListEdit)}) {
            extensions->hide();
            extensions->setEnabled(false);
        }
        ExtListEdit->clear();
        StartShGroupBox->show();
        StartShGroupBox->setEnabled(true);
        // A copy, so that Cancel leaves the node's own schedule as it was.
        WorkSchedule = std::make_unique<TNodeSheduleData>(*node.Schedule);
        WorkSchedule->SLastUpdateTime = 0;
        ShowSchedule(*WorkSchedule, true);
    }
}

// This and the next two read the working copy, not the boxes, so the copy must be updated before
// they are asked. With trigger 0 the Always type shows the period and the other types show the
// time; with another trigger neither is shown. The day list depends on the type alone.
bool TEditNodeForm::periodShown() const
{
    return WorkSchedule && WorkSchedule->SType == Always && WorkSchedule->SActionType == 0;
}

bool TEditNodeForm::timeShown() const
{
    return WorkSchedule && WorkSchedule->SActionType == 0 && WorkSchedule->SType != Always;
}

bool TEditNodeForm::daysShown() const
{
    return WorkSchedule && WorkSchedule->SType == OnDays;
}

// Makes the controls match the schedule. With initial set it also loads the period, time, days and
// active flag; without it those keep what the user has entered, and just the choice of visible
// controls changes.
void TEditNodeForm::ShowSchedule(const TNodeSheduleData &schedule, bool initial)
{
    {
        // Setting the indexes would otherwise call typeOrTriggerChanged, which calls back into
        // this method.
        const QSignalBlocker typeBlocker(ShedulerTypeComboBox);
        const QSignalBlocker whenBlocker(ShedulerWhenComboBox);
        ShedulerTypeComboBox->setCurrentIndex(schedule.SType);
        ShedulerWhenComboBox->setCurrentIndex(schedule.SActionType);
        ShedulerWhenComboBox->setItemText(
            0, text(TLanguageSection::OtherForms, schedule.SType == Always ? 31426 : 31427));
    }
    // On the first pass the check box does not hold the schedule's flag yet, so the flag is taken
    // from the schedule itself.
    const bool active = initial ? schedule.SActive != 0 : StartShCheckBox->isChecked();
    const auto showIf = [active](QWidget *control, bool shown) {
        control->setVisible(shown);
        control->setEnabled(shown && active);
    };
    for (QWidget *control : {static_cast<QWidget *>(PeriodSpinEdit), static_cast<QWidget *>(MinLabel)})
        showIf(control, periodShown());
    for (QWidget *control :
         {static_cast<QWidget *>(TimeStartShPicker), static_cast<QWidget *>(CurrTimeSh1SpeedButton)})
        showIf(control, timeShown());
    showIf(TimeShLabel, periodShown() || timeShown());
    for (QWidget *control : {static_cast<QWidget *>(DayShRxCheckListBox), static_cast<QWidget *>(DaysLabel)})
        showIf(control, daysShown());

    if (initial) {
        // Keeps updateAutoName from running on half-loaded controls; it runs once at the end, when
        // all of them agree.
        const QSignalBlocker daysBlocker(DayShRxCheckListBox);
        const QSignalBlocker periodBlocker(PeriodSpinEdit);
        const QSignalBlocker timeBlocker(TimeStartShPicker);
        // Each ticked day is one digit, so "135" ticks rows 0, 2 and 4.
        for (int day = 0; day < DayCount; ++day)
            DayShRxCheckListBox->item(day)->setCheckState(
                schedule.SDaysOfWeek.contains(QChar(u'1' + day)) ? Qt::Checked : Qt::Unchecked);
        // Zero means nothing is stored for this value: the period then starts at 60 and the time
        // at the current one.
        PeriodSpinEdit->setValue(schedule.SPeriod == 0 ? DefaultPeriod : schedule.SPeriod);
        TimeStartShPicker->setTime(editNodeFTimeOfDay(schedule.STime == 0 ? Clock().Now() : schedule.STime));
    }
    TimeShLabel->setText(text(TLanguageSection::OtherForms, periodShown() ? 31424 : 31425));
    if (initial) {
        // The toggled handler is kept out and setScheduleEnabled is called directly, because
        // setChecked gives no signal when the state doesn't change. It must follow the visibility
        // changes above, which it relies on.
        const QSignalBlocker activeBlocker(StartShCheckBox);
        StartShCheckBox->setChecked(active);
        setScheduleEnabled(active);
    }
    updateAutoName(true);
}

// Asks isHidden rather than isVisible: Fill runs before the window is shown, when isVisible is
// still false for every control, while isHidden already tells which ones were hidden on purpose.
void TEditNodeForm::setScheduleEnabled(bool enabled)
{
    const QList<QWidget *> controls = {ShedulerTypeComboBox, ShedulerWhenComboBox, typeLabel,        whenLabel,
                                       DaysLabel,            DayShRxCheckListBox,  TimeShLabel,      PeriodSpinEdit,
                                       MinLabel,             TimeStartShPicker,    CurrTimeSh1SpeedButton};
    for (QWidget *control : controls) {
        control->setEnabled(enabled && !control->isHidden());
        SetInForceLook(control, enabled);
    }
}

// Builds the suggested name from what the controls show, so their texts must be current. Days and
// time share one pair of brackets: rows 0 and 2 ticked, with texts starting with M and W, and a
// time of 18:00 add " (M_W____, 18:00)". Without a time the bracket closes after the days. An
// ordinary category gets an empty text.
QString TEditNodeForm::DescribeSchedule() const
{
    if (!WorkSchedule)
        return {};
    QString description =
        ShedulerTypeComboBox->currentText() + u' ' + ShedulerWhenComboBox->currentText().toLower();
    if (daysShown()) {
        description += QStringLiteral(" (");
        for (int day = 0; day < DayCount; ++day) {
            const QListWidgetItem *item = DayShRxCheckListBox->item(day);
            description += item->checkState() == Qt::Checked ? item->text().left(1) : QStringLiteral("_");
        }
        description += timeShown() ? QStringLiteral(", ") : QStringLiteral(")");
    }
    if (periodShown())
        description += QStringLiteral(" (%1 %2)").arg(PeriodSpinEdit->value()).arg(MinLabel->text());
    else if (timeShown())
        description += (daysShown() ? QString() : QStringLiteral(" (")) +
                       TimeStartShPicker->time().toString(timeFormat) + u')';
    return description;
}

// Keeps a generated name in step with the schedule without overwriting one the user typed. If the
// box still holds the last generated text, ignoring case, a change of the period from 60 to 65
// rewrites it; a typed "Sites" stays. LastAutoName is then set again, and is left empty when the
// box holds something other than the description.
void TEditNodeForm::updateAutoName(bool emptyCounts)
{
    const QString description = DescribeSchedule();
    const QString name = NameEdit->text();
    if ((emptyCounts && name.isEmpty()) || name.compare(LastAutoName, Qt::CaseInsensitive) == 0)
        NameEdit->setText(description);
    LastAutoName =
        NameEdit->text().compare(description, Qt::CaseInsensitive) == 0 ? NameEdit->text() : QString();
}

void TEditNodeForm::nameEdited()
{
    // The two parts are joined without a separator, so the preset folder has to bring its own
    // final slash: "/data/" and "Music" give "/data/Music" if CleanFileName leaves the name
    // unchanged.
    if (FolderFollowsName)
        SaveToComboBox->setEditText(presetFolder + CleanFileName(NameEdit->text(), false));
}

void TEditNodeForm::typeOrTriggerChanged()
{
    if (!WorkSchedule)
        return;
    // An empty selection is -1, which would turn into 255 as a quint8; it counts as the first row
    // instead.
    WorkSchedule->SType = quint8(std::max(0, ShedulerTypeComboBox->currentIndex()));
    WorkSchedule->SActionType = quint8(std::max(0, ShedulerWhenComboBox->currentIndex()));
    ShowSchedule(*WorkSchedule, false);
}

void TEditNodeForm::CurrTimeSh1SpeedButtonClick()
{
    TimeStartShPicker->setTime(editNodeFTimeOfDay(Clock().Now()));
}

// The reverse of the loading in ShowSchedule: rows 0, 2 and 4 give "135", and no ticks give an
// empty string.
QString TEditNodeForm::checkedDays() const
{
    QString days;
    for (int day = 0; day < DayCount; ++day) {
        if (DayShRxCheckListBox->item(day)->checkState() == Qt::Checked)
            days += QChar(u'1' + day);
    }
    return days;
}

void TEditNodeForm::ChangeDirSpeedButtonClick()
{
    // The window stays shown under the folder chooser: hiding a modal dialog ends its modal loop.
    const int image = ImageComboBoxEx->currentIndex();
    QString folder = SaveToComboBox->currentText();
    // The chooser gets the path without its final slash, "/data/" as "/data", but the root "/"
    // must stay whole.
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString chosen =
        AppContext().Dialogs
            ? AppContext().Dialogs->ChooseFolder(text(TLanguageSection::UserMessages, 14117), folder)
            : QString();
    // An empty answer, also the result when there is no dialog service, leaves the folder alone.
    if (!chosen.isEmpty()) {
        // Dropping the selected history entry changes the edit text too, so the chosen path has to
        // be set after it. FolderFollowsName is cleared by hand because setEditText doesn't raise
        // textEdited.
        SaveToComboBox->setCurrentIndex(-1);
        SaveToComboBox->setEditText(NormalizeDir(chosen));
        FolderFollowsName = false;
    }
    if (FromAddWindow)
        ImageComboBoxEx->setCurrentIndex(image);
    if (isVisible() && ExtListEdit->isVisible())
        ExtListEdit->setFocus();
}

// Shows a message over this dialog. Without a main window nothing appears and the answer is
// MessageBoxCancel, so callers must be ready for an answer that is none of their own buttons.
int TEditNodeForm::showBox(TMessageBox box)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return MessageBoxCancel;
    box.CountdownSeconds = 30;
    box.StayOnTop = true;
    box.Owner = this;
    return window->ShowMessageBox(box);
}

// Refuses an empty name and one that a sibling under the same parent already has, with the same
// message for both. Without a category list just the empty name is refused. Node must be set.
bool TEditNodeForm::checkName()
{
    const QString name = NameEdit->text();
    const TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    if (!name.isEmpty() && !(categories && categories->SiblingNameExists(name, Node->ID, Node->ParentID)))
        return true;
    showBox({.Icon = MessageBoxWarning,
             .Caption = text(TLanguageSection::GeneralMessages, 13053),
             .Text = text(TLanguageSection::UserMessages, 14130)});
    return false;
}

// On success the parameter holds the normalized path, which is also put back in the box. The path
// must be absolute once trimmed, so "music" and "~/music" are refused.
bool TEditNodeForm::checkFolder(QString &folder)
{
    folder = SaveToComboBox->currentText().trimmed();
    if (!folder.startsWith(u'/')) {
        showBox({.Icon = MessageBoxWarning,
                 .Caption = text(TLanguageSection::GeneralMessages, 13053),
                 .Text = text(TLanguageSection::UserMessages, 14112)});
        return false;
    }
    folder = NormalizeDir(folder);
    SaveToComboBox->setEditText(folder);
    if (QDir(folder).exists())
        return true;
    // No accepts the path without creating it. Any other answer goes on to mkpath, as does having
    // the question turned off in the options.
    if (mainForm.Options().IAskWhenForceFolder &&
        showBox({.Icon = MessageBoxQuestion,
                 .Caption = text(TLanguageSection::GeneralMessages, 13054),
                 .Text = text(TLanguageSection::UserMessages, 14113),
                 .Buttons = QStringLiteral("YES NO"),
                 .DefaultButton = QStringLiteral("YES")}) == MessageBoxNo)
        return true;
    if (QDir().mkpath(folder))
        return true;
    showBox({.Icon = MessageBoxWarning,
             .Caption = text(TLanguageSection::UserMessages, 14114),
             .Text = FormatTemplate(text(TLanguageSection::UserMessages, 14115), folder)});
    return false;
}

// Returns true when no other category claims an extension from the list, or when the user agrees
// to take it over. Agreement removes it from the other category at once, before this node is
// written. An owner of 0 or more also proves that categories is not null.
bool TEditNodeForm::takeExtensionFromOthers()
{
    TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr;
    const QString extensions = ExtListEdit->text();
    QString ownerName;
    QString extension;
    const qint32 owner =
        extensions.isEmpty() || !categories
            ? -1
            : categories->FindExtensionOwner(extensions, Node->ID, ownerName, extension);
    if (owner < 0)
        return true;
    if (showBox({.Icon = MessageBoxError,
                 .Caption = text(TLanguageSection::GeneralMessages, 13052),
                 .Text = FormatTemplate(text(TLanguageSection::UserMessages, 14132), extension, ownerName),
                 .Buttons = QStringLiteral("YES CANCEL"),
                 .DefaultButton = QStringLiteral("YES")}) != MessageBoxYes)
        return false;
    categories->RemoveExtension(owner, extension);
    return true;
}

void TEditNodeForm::writeNode(const QString &folder)
{
    TDownloadFileList *downloads = mainForm.DownloadFileList();
    // This call is made while Node still holds the old folder, and its result decides just whether
    // to put the question at the end. An unchanged folder skips it.
    const bool moveUnfinished =
        downloads && folder != Node->SaveTo && downloads->ApplyCategoryFolder(Node->ID, true);
    Node->Name = NameEdit->text();
    Node->SaveTo = folder;
    Node->ExtList = ExtListEdit->text();
    // Without the tree's pictures there is nothing to choose from, and the category keeps its own.
    if (!treeImages.isEmpty())
        Node->ImageIndex = ImageComboBoxEx->currentIndex();
    // Type and trigger come from the working copy, while the time, period and days come straight
    // from the controls, as the copy doesn't follow their edits. The schedule's other fields keep
    // their values.
    if (WorkSchedule && Node->Schedule) {
        TNodeSheduleData &schedule = *Node->Schedule;
        schedule.SActive = StartShCheckBox->isChecked() ? 1 : 0;
        schedule.SType = WorkSchedule->SType;
        schedule.SActionType = WorkSchedule->SActionType;
        // The value that doesn't apply is stored as 0: a daily start at 18:00 gives STime 0.75 and
        // SPeriod 0, while a repeat every 60 minutes gives STime 0 and SPeriod 60.
        schedule.STime = timeShown() ? dayFraction(TimeStartShPicker->time()) : 0;
        schedule.SPeriod = periodShown() ? PeriodSpinEdit->value() : 0;
        schedule.SDaysOfWeek = checkedDays();
    }
    // Asked last, so that the second ApplyCategoryFolder call runs when the node already holds its
    // new folder.
    if (moveUnfinished && showBox({.Icon = MessageBoxQuestion,
                                   .Caption = text(TLanguageSection::GeneralMessages, 13054),
                                   .Text = text(TLanguageSection::UserMessages, 14131),
                                   .Buttons = QStringLiteral("YES NO"),
                                   .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes)
        downloads->ApplyCategoryFolder(Node->ID, false);
}

bool TEditNodeForm::OkSpeedButtonClick()
{
    QString folder;
    // The order matters: each check stops the rest, and the one that may change another category
    // comes last, so a bad name or folder can't cost that category its extension.
    if (!Node || !checkName() || !checkFolder(folder) || !takeExtensionFromOthers())
        return false;
    writeNode(folder);
    done(MessageBoxOK);
    return true;
}

// Escape and the window's close button also end here in QDialog, so they give the same code as the
// Cancel button.
void TEditNodeForm::reject()
{
    done(MessageBoxCancel);
}

void TEditNodeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Here isVisible can be trusted, as the child controls are shown before the event arrives. An
    // inactive schedule has its type box disabled, and the focus stays where it was.
    if (StartShGroupBox->isVisible() && ShedulerTypeComboBox->isEnabled())
        ShedulerTypeComboBox->setFocus();
}
