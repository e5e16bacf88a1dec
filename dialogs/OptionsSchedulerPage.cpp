/*
 * Keeps the schedule controls of the settings window in step with two checkable actions, one for
 * the start and one for the stop. connectSchedulerPage makes the connections and runs both update
 * methods once, so the state is right before the first toggle. From then on a toggle of either
 * action runs both updates, and the combo box decides whether the date or the day list shows. User
 * edits end in ApplyBtnStateChange; the code here reads and sets widgets, found by object name,
 * and does not write the schedule into the options.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "integration/PluginManager.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

// The scheduler page: when the scheduled (or all paused) downloads start and stop, and what is done when
// the schedule has run. The download list runs the schedule; the advanced scheduler plug-in can take it
// over.

namespace {

// These are indexes into ShedulerWhenComboBox, so they depend on the order of its entries. Index 0
// shows the date picker, index 2 shows neither date nor days, and other indexes show the day list.
constexpr int OptionsSchedulerPageOnceMode = 0;
constexpr int DailyMode = 2;
// HangUpShCheckBox's tag on a system without dial-up.
constexpr int OptionsSchedulerPageNoDialUp = 1;
constexpr int CatalogueQuestionSeconds = 60;

// Visibility and enabled state go together here, but the enabled part is provisional:
// ShedulerWhenComboBoxChange ends with UseSheduleStartActionUpdate, which sets it again from the
// start action.
void showUsable(QWidget *control, bool usable)
{
    control->setVisible(usable);
    control->setEnabled(usable);
}

} // namespace

void TOptionsForm::connectSchedulerPage()
{
    // Kept for AdvSchedulerBitBtnClick, which offers nothing when this is empty.
    PluginCataloguePage = MakerPages.PluginCataloguePage;
    // The counts are taken anew at each showing of the page, since downloads can change state
    // while the window is open.
    new EventHook(OptionsPageControl->widget(SchedulerOptionsPage), QEvent::Show,
                  [this](QEvent *) { ShedulerTabSheetShow(); });
    connect(named<QCheckBox>("UseSheduleForAllDownloadsCheckBox"), &QCheckBox::toggled, this,
            &TOptionsForm::UseSheduleForAllDownloadsCheckBoxClick);
    // The signal comes when the index changes, whoever changes it. Setting the index it already
    // has sends nothing, so the dependent controls must then be refreshed by a direct call.
    connect(named<QComboBox>("ShedulerWhenComboBox"), &QComboBox::currentIndexChanged, this,
            [this] { ShedulerWhenComboBoxChange(true); });
    auto *start = named<QAction>("UseSheduleStartAction");
    auto *stop = named<QAction>("UseSheduleStopAction");
    // A triggered signal comes from activating the action and leads to the apply button. The
    // toggled signal used below comes for setChecked as well, so the enabled states also follow
    // ticks set by code.
    connect(start, &QAction::triggered, this, &TOptionsForm::UseSheduleStartActionExecute);
    connect(stop, &QAction::triggered, this, &TOptionsForm::UseSheduleStopActionExecute);
    // Each group's state depends on both actions.
    for (QAction *action : {start, stop}) {
        connect(action, &QAction::toggled, this, &TOptionsForm::UseSheduleStartActionUpdate);
        connect(action, &QAction::toggled, this, &TOptionsForm::UseSheduleStopActionUpdate);
    }
    connect(named<QPushButton>("CurrTimeSh1SpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::CurrTimeSh1SpeedButtonClick);
    connect(named<QPushButton>("CurrTimeSh2SpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::CurrTimeSh2SpeedButtonClick);
    connect(named<QPushButton>("CurrDateShSpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::CurrDateShSpeedButtonClick);
    connect(named<QDateEdit>("DateShPicker"), &QDateEdit::dateChanged, this, &TOptionsForm::DateShPickerChange);
    connect(named<QPushButton>("AdvSchedulerBitBtn"), &QPushButton::clicked, this,
            &TOptionsForm::AdvSchedulerBitBtnClick);
    // Toggles report changes only, so the initial state has to be worked out by hand.
    UseSheduleStartActionUpdate();
    UseSheduleStopActionUpdate();
}

void TOptionsForm::ShedulerTabSheetShow()
{
    TDownloadFileList *downloads = mainForm.DownloadFileList();
    // Without a main window or a download list the captions stay as they are.
    if (!AppContext().MainWindow || !downloads)
        return;
    // With 3 paused and 5 scheduled downloads, the ticked box gives 3 and the unticked box gives
    // 5. Both captions below show the same number.
    const qint32 count = named<QCheckBox>("UseSheduleForAllDownloadsCheckBox")->isChecked()
                             ? downloads->GetPausedCount()
                             : downloads->GetScheduledCount();
    showScheduleCount(named<QCheckBox>("StartShCheckBox"), StartShCaption, count);
    showScheduleCount(named<QCheckBox>("StopShCheckBox"), StopShCaption, count);
}

// The hint tells how to schedule downloads, so it shows only while none is concerned.
void TOptionsForm::showScheduleCount(QCheckBox *box, const QString &caption, qint32 count)
{
    box->setToolTip(count == 0 ? text(15331) : QString());
    // The text is built from the stored caption, not from the box's present text; otherwise each
    // refresh would append another count to the last one.
    box->setText(caption + QStringLiteral("  ") + FormatTemplate(StartShCountFormat, QString::number(count)));
}

void TOptionsForm::UseSheduleForAllDownloadsCheckBoxClick()
{
    // The tick chooses between the paused and the scheduled count, so both captions have to be
    // rebuilt.
    ShedulerTabSheetShow();
    ApplyBtnStateChange();
}

// Mode 0 shows the date picker with its button and label text 15309; mode 1 shows the day list
// with label text 15310; mode 2 hides all of these. Passing false for byUser refreshes the
// controls without touching the apply button.
void TOptionsForm::ShedulerWhenComboBoxChange(bool byUser)
{
    const int mode = named<QComboBox>("ShedulerWhenComboBox")->currentIndex();
    auto *label = named<QLabel>("DayShLabel");
    auto *days = named<QListWidget>("DayShRxCheckListBox");
    const bool once = mode == OptionsSchedulerPageOnceMode;
    // An earlier daily mode may have hidden the label, so it is shown again before the mode is
    // looked at.
    label->show();
    showUsable(named<QDateEdit>("DateShPicker"), once);
    showUsable(named<QPushButton>("CurrDateShSpeedButton"), once);
    showUsable(days, !once);
    label->setText(text(once ? 15309 : 15310));
    // Daily is not the once mode, so the lines above have just shown the day list; it is hidden
    // again here.
    if (mode == DailyMode) {
        showUsable(days, false);
        label->hide();
    }
    // What is shown stays disabled while no start is scheduled.
    UseSheduleStartActionUpdate();
    if (byUser)
        ApplyBtnStateChange();
}

// The action toggled itself when it was triggered.
void TOptionsForm::UseSheduleStartActionExecute()
{
    ApplyBtnStateChange();
}

void TOptionsForm::UseSheduleStopActionExecute()
{
    ApplyBtnStateChange();
}

// The controls for the end of the schedule are shared by start and stop and stay enabled while
// either is ticked. With start off and stop on, neither branch at the end runs, and
// UseSheduleStopActionUpdate is what keeps them enabled.
void TOptionsForm::UseSheduleStartActionUpdate()
{
    const bool start = named<QAction>("UseSheduleStartAction")->isChecked();
    // The date picker and the day list are both set although at most one of them is visible.
    for (const char *name : {"ShedulerWhenComboBox", "TimeStartShPicker", "DateShPicker", "DayShRxCheckListBox"})
        EnableInForce(named<QWidget>(name), start);
    for (const char *name : {"CurrTimeSh1SpeedButton", "CurrDateShSpeedButton"})
        named<QPushButton>(name)->setEnabled(start);
    if (start)
        EnableScheduleEndActions(true);
    else if (!named<QAction>("UseSheduleStopAction")->isChecked())
        EnableScheduleEndActions(false);
}

// Mirrors the start update for the stop time. The shared end controls are switched off here only
// when the start action is unticked too.
void TOptionsForm::UseSheduleStopActionUpdate()
{
    const bool stop = named<QAction>("UseSheduleStopAction")->isChecked();
    EnableInForce(named<QTimeEdit>("TimeStopShPicker"), stop);
    named<QPushButton>("CurrTimeSh2SpeedButton")->setEnabled(stop);
    named<QCheckBox>("AlwaysStopShCheckBox")->setEnabled(stop);
    if (stop)
        EnableScheduleEndActions(true);
    else if (!named<QAction>("UseSheduleStartAction")->isChecked())
        EnableScheduleEndActions(false);
}

void TOptionsForm::EnableScheduleEndActions(bool enable)
{
    for (const char *name : {"ShutDownShCheckBox", "QuitShCheckBox", "SheduledUncheckFilesCheckBox"})
        named<QCheckBox>(name)->setEnabled(enable);
    // The tag wins over the argument: with tag 1 the box stays disabled even when enable is true.
    // A box without the property reads as 0 and follows enable.
    auto *hangUp = named<QCheckBox>("HangUpShCheckBox");
    hangUp->setEnabled(enable && hangUp->property("Tag").toInt() != OptionsSchedulerPageNoDialUp);
}

void TOptionsForm::CurrTimeSh1SpeedButtonClick()
{
    showTimeOfDay("TimeStartShPicker");
}

void TOptionsForm::CurrTimeSh2SpeedButtonClick()
{
    showTimeOfDay("TimeStopShPicker");
}

// Serves both time buttons. The apply button is told directly, because connectSchedulerPage
// connects no change signal of the time pickers.
void TOptionsForm::showTimeOfDay(const char *picker)
{
    named<QTimeEdit>(picker)->setTime(fromDateTimeValue(Clock().Now()).time());
    ApplyBtnStateChange();
}

void TOptionsForm::CurrDateShSpeedButtonClick()
{
    // A new date also runs DateShPickerChange through dateChanged. If the picker already shows
    // today no signal comes, and the call below still reaches the apply button.
    named<QDateEdit>("DateShPicker")->setDate(fromDateTimeValue(Clock().Now()).date());
    ApplyBtnStateChange();
}

// The limit cannot be set below a date already picked: a past date stays, for the apply to refuse it with
// its message.
void TOptionsForm::DateShPickerChange()
{
    auto *picker = named<QDateEdit>("DateShPicker");
    const QDate today = fromDateTimeValue(Clock().Now()).date();
    // Qt moves a picker's date up to a new minimum. With today the 12th and the 10th picked,
    // setting the limit would silently turn the 10th into the 12th, so it is left alone. Once the
    // 14th is picked the limit becomes the 12th.
    if (picker->date() >= today)
        picker->setMinimumDate(today);
    ApplyBtnStateChange();
}

// Without the plug-in its catalogue page is offered, when there is one.
void TOptionsForm::AdvSchedulerBitBtnClick()
{
    // A missing plug-in manager is treated like a missing plug-in and leads on to the catalogue
    // question.
    if (TPluginManager *plugins = host.Plugins()) {
        for (int index = 0; index < plugins->Count(); ++index) {
            // The plug-in is recognised by its identifier, not by its file name or position; the
            // first match ends the search and the method.
            if (TPluginManager::Identifier(plugins->Plugin(index)) != SchedulerPluginID)
                continue;
            selectPage(SchedulerOptionsPage);
            plugins->ShowPluginOptions(plugins->FileName(index), Options->Language);
            return;
        }
    }
    IMainWindowServices *window = AppContext().MainWindow;
    // With no page to offer, or no window to ask through, the button does nothing.
    if (PluginCataloguePage.isEmpty() || !window)
        return;
    const TMessageBox question{.Icon = MessageBoxQuestion,
                               .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                               .Text = text(15353),
                               .CountdownSeconds = CatalogueQuestionSeconds,
                               .Buttons = QStringLiteral("YES NO"),
                               .DefaultButton = QStringLiteral("YES"),
                               .Owner = this};
    // An answer other than YES leaves the catalogue page unopened.
    if (window->ShowMessageBox(question) == MessageBoxYes)
        ShellOpen(this, window->AddLanguageParam(PluginCataloguePage), QString());
}
