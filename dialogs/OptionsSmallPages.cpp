// The settings window's small pages: boxes that enable the controls beside them, the questions and
// notices before a risky choice, the examples of the sub-folder choice, the own user agent and the links.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int QuestionSeconds = 60;
constexpr int OptionsSmallPagesNoticeSeconds = 30;
constexpr int UserAgentRestoreMs = 500;

// A box and the controls it enables; colour: they show in the in-force look too.
struct TDependentControls
{
    // Object names of the widgets. An unused second place holds nullptr, which followBox skips.
    const char *Box;
    std::array<const char *, 2> Dependents;
    bool Colour = false;
};

// A name passed to followBox must have a row here, because the search result is used without
// testing for a miss.
const TDependentControls DependentControls[] = {
    {"ShowTrayIconCheckBox", {"ShowTrayIconAnimationCheckBox", nullptr}},
    {"UseDescriptIonFileCheckBox", {"UseOEMForDescriptIonFileCheckBox", nullptr}},
    {"UseTXTDescriptionFileCheckBox", {"UseTXTDescriptionFileOnlyCheckBox", nullptr}},
    {"UseZIPCheckBox", {"UseZIPFireModeCheckBox", nullptr}},
    {"UseGetImgSrcForTextHtmlFilesCheckBox", {"UseAskGetImgSrcForTextHtmlFilesCheckBox", nullptr}},
    {"IUseUnreadReadMarkCheckBox", {"IReadTypeLabel", "IReadTypeComboBox"}, true},
    {"UseLastNewsCheckBox", {"LastNewsPeriodLabel", "LastNewsPeriodComboBox"}, true},
};

// The examples of the sub-folder choice: one host, and one folder on it.
const QString ExampleFolderURL = QStringLiteral("http://www.example.com/download/file.zip");
const QString ExampleHostURL = QStringLiteral("http://www.example.com/file.zip");
// Indexes into UseSubFolderTypeComboBox of the entries that carry an example; they must follow the
// order of its items.
constexpr int DatedItem = 2;
constexpr int FolderItem = 4;
constexpr int HostItem = 5;

// Without a main window the answer is No. ShowTrayIconCheckBoxClick then ticks its box again and
// UseReserveDiskSpaceCheckBoxClick unticks its own, so a choice that could not be confirmed is not
// taken.
int ask(const TMessageBox &box)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->ShowMessageBox(box) : MessageBoxNo;
}

// A QLabel has no clicked signal, so the release of a mouse button stands in for it. The event is
// not examined, so it does not matter which button was released.
void makeClickable(QLabel *label, std::function<void()> onClick)
{
    label->setCursor(Qt::PointingHandCursor);
    new EventHook(label, QEvent::MouseButtonRelease, [onClick = std::move(onClick)](QEvent *) { onClick(); });
}

} // namespace

void TOptionsForm::connectSmallPages()
{
    // The lambda keeps the bare pointer to the name; that holds because the names are string
    // literals, which live as long as the program.
    for (const char *box : {"UseDescriptIonFileCheckBox", "UseTXTDescriptionFileCheckBox", "UseZIPCheckBox",
                            "UseGetImgSrcForTextHtmlFilesCheckBox", "IUseUnreadReadMarkCheckBox",
                            "UseLastNewsCheckBox"})
        connect(named<QCheckBox>(box), &QCheckBox::toggled, this, [this, box] { followBox(box, true); });
    // Clicks only: the load's ticks must not ask.
    connect(named<QCheckBox>("ShowTrayIconCheckBox"), &QCheckBox::clicked, this,
            [this] { ShowTrayIconCheckBoxClick(true); });
    // The handlers of clicked may set their own box back: setChecked does not send clicked, so
    // they are not entered a second time.
    connect(named<QCheckBox>("UseReserveDiskSpaceCheckBox"), &QCheckBox::clicked, this,
            &TOptionsForm::UseReserveDiskSpaceCheckBoxClick);
    connect(named<QCheckBox>("AutoHangUpCheckBox"), &QCheckBox::clicked, this,
            &TOptionsForm::AutoHangUpCheckBoxClick);
    connect(named<QCheckBox>("UseCloudsCheckBox"), &QCheckBox::clicked, this, &TOptionsForm::UseCloudsCheckBoxClick);
    connect(named<QPushButton>("ResetCloudsBitBtn"), &QPushButton::clicked, this,
            &TOptionsForm::ResetCloudsBitBtnClick);
    connect(named<QPushButton>("CheckForUpdateBitBtn"), &QPushButton::clicked, this,
            &TOptionsForm::CheckForUpdateBitBtnClick);
    connect(named<QCheckBox>("DontSendCheckBox"), &QCheckBox::clicked, this, [this] { DontSendCheckBoxClick(true); });
    // Picking an entry sends activated and typing sends textEdited. Neither is sent when code sets
    // the text, so the examples must then be refreshed by a direct call.
    connect(SaveToComboBox, &QComboBox::activated, this, [this] { SaveToComboBoxChange(true); });
    // The combo box must be editable, as lineEdit gives null otherwise.
    connect(SaveToComboBox->lineEdit(), &QLineEdit::textEdited, this, [this] { SaveToComboBoxChange(true); });
    makeClickable(named<QLabel>("VideoServLabel2"), [this] { VideoServLabel2Click(); });
    // The plug-ins page's name ends the sentence before it, one blank apart.
    auto *pageName = named<QLabel>("VideoServLabel2");
    // The layout is found by looking for the one that contains the label. Its spacing is the width
    // of a blank in the label's own font, so the gap follows the font size.
    for (QHBoxLayout *line : pageName->parentWidget()->findChildren<QHBoxLayout *>())
        if (line->indexOf(pageName) >= 0)
            line->setSpacing(pageName->fontMetrics().horizontalAdvance(u' '));
    makeClickable(named<QLabel>("OtherShortcutHelpLabel"), [this] { OtherShortcutHelpLabelClick(); });

    // Only prepared here, not started. The form is its parent and deletes it.
    UserAgentUpdateThreadedTimer = new QTimer(this);
    UserAgentUpdateThreadedTimer->setSingleShot(true);
    UserAgentUpdateThreadedTimer->setInterval(UserAgentRestoreMs);
    connect(UserAgentUpdateThreadedTimer, &QTimer::timeout, this, &TOptionsForm::UserAgentUpdateThreadedTimerTimer);
}

// Enables or disables the dependents of one box by its present tick. With byUser false the apply
// button is left alone.
void TOptionsForm::followBox(const char *box, bool byUser)
{
    // The names are compared by content: two equal string literals need not share an address.
    const auto row = std::ranges::find_if(
        DependentControls, [box](const TDependentControls &controls) { return qstrcmp(controls.Box, box) == 0; });
    const bool ticked = named<QCheckBox>(box)->isChecked();
    for (const char *name : row->Dependents) {
        if (!name)
            continue;
        auto *control = named<QWidget>(name);
        control->setEnabled(ticked);
        // Labels are only enabled or disabled. With LastNewsPeriodLabel and
        // LastNewsPeriodComboBox, the combo box alone gets the in-force look as well.
        if (row->Colour && !qobject_cast<QLabel *>(control))
            SetInForceLook(control, ticked);
    }
    if (byUser)
        ApplyBtnStateChange();
}

// Unticking asks first when UseMinimizeToTrayOnCloseCheckBox is ticked. With byUser false there is
// no question and no change of the apply button, only the update of the dependents.
void TOptionsForm::ShowTrayIconCheckBoxClick(bool byUser)
{
    auto *trayIcon = named<QCheckBox>("ShowTrayIconCheckBox");
    if (byUser && !trayIcon->isChecked() && named<QCheckBox>("UseMinimizeToTrayOnCloseCheckBox")->isChecked()) {
        const int answer = ask({.Icon = MessageBoxQuestion,
                                .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                                .Text = FormatTemplate(text(15032), text(15031), text(15030)),
                                .CountdownSeconds = QuestionSeconds,
                                .Buttons = QStringLiteral("YES NO"),
                                .DefaultButton = QStringLiteral("NO"),
                                .Owner = this});
        // An answer other than YES takes the unticking back.
        if (answer != MessageBoxYes)
            trayIcon->setChecked(true);
    }
    // Runs after the question so that the dependents follow the final tick. It passes false
    // because the apply button is decided just below.
    followBox("ShowTrayIconCheckBox", false);
    // Compared with the stored option: if the option is on and the unticking was refused, the box
    // equals it again and there is nothing to apply.
    if (byUser && trayIcon->isChecked() != Options->ShowTrayIcon)
        ApplyBtnStateChange();
}

// This method and the five like it below fix the box name for followBox, so a caller can bring the
// dependents in line even when the tick did not change and no toggled signal came.
void TOptionsForm::UseDescriptIonFileCheckBoxClick(bool byUser)
{
    followBox("UseDescriptIonFileCheckBox", byUser);
}

void TOptionsForm::UseTXTDescriptionFileCheckBoxClick(bool byUser)
{
    followBox("UseTXTDescriptionFileCheckBox", byUser);
}

void TOptionsForm::UseZIPCheckBoxClick(bool byUser)
{
    followBox("UseZIPCheckBox", byUser);
}

void TOptionsForm::UseGetImgSrcForTextHtmlFilesCheckBoxClick(bool byUser)
{
    followBox("UseGetImgSrcForTextHtmlFilesCheckBox", byUser);
}

void TOptionsForm::IUseUnreadReadMarkCheckBoxClick(bool byUser)
{
    followBox("IUseUnreadReadMarkCheckBox", byUser);
}

void TOptionsForm::UseLastNewsCheckBoxClick(bool byUser)
{
    followBox("UseLastNewsCheckBox", byUser);
}

// Rewrites three entries of the sub-folder choice as "entry (path)", with the path built from the
// folder now in the box. The entry text is taken from the language texts each time, so examples do
// not pile up.
void TOptionsForm::SaveToComboBoxChange(bool byUser)
{
    auto *subFolders = named<QComboBox>("UseSubFolderTypeComboBox");
    // The chosen entry is remembered here and set again after the renaming, so that rewriting the
    // texts does not alter the choice.
    const int kept = subFolders->currentIndex();
    // The sub-path is appended below without adding a separator, so the joining relies on the form
    // NormalizeDir gives the folder.
    const QString folder = NormalizeDir(SaveToComboBox->currentText());
    const auto example = [](const QString &item, const QString &path) {
        return item + QStringLiteral(" (") + path + u')';
    };
    // The count is tested for each index, so a shorter list just goes without some examples: with
    // five items, index 4 gets its example and index 5 is skipped.
    if (subFolders->count() > DatedItem)
        subFolders->setItemText(DatedItem,
                                example(text(15111), NormalizeDir(DatedSubfolder(folder, QStringLiteral("yyyy_mm_dd")))));
    if (subFolders->count() > FolderItem)
        subFolders->setItemText(FolderItem, example(text(15114), folder + URLToSubfolderPath(ExampleFolderURL, true)));
    if (subFolders->count() > HostItem)
        subFolders->setItemText(HostItem, example(text(15115), folder + URLToSubfolderPath(ExampleHostURL, true)));
    subFolders->setCurrentIndex(kept);
    if (byUser)
        ApplyBtnStateChange();
}

void TOptionsForm::UseReserveDiskSpaceCheckBoxClick()
{
    auto *reserve = named<QCheckBox>("UseReserveDiskSpaceCheckBox");
    // While the window is not on screen the tick stands as it is, with neither question nor apply.
    if (!isVisible())
        return;
    // Ticking has to be confirmed, unticking does not. CANCEL is the default, and an answer other
    // than YES removes the tick.
    if (reserve->isChecked()) {
        const int answer = ask({.Icon = MessageBoxQuestion,
                                .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                                .Text = text(15139),
                                .CountdownSeconds = QuestionSeconds,
                                .Buttons = QStringLiteral("YES CANCEL"),
                                .DefaultButton = QStringLiteral("CANCEL"),
                                .Owner = this});
        if (answer != MessageBoxYes)
            reserve->setChecked(false);
    }
    // Looks at the tick as it stands after the question. With the option off, a cancelled tick
    // equals it again, and the apply button is not asked for.
    if (reserve->isChecked() != Options->UseReserveDiskSpace)
        ApplyBtnStateChange();
}

// Tag 1 on the button records that it was hidden here, and only such a button is shown again.
// Unticking a visible button's box hides it and sets 1; ticking brings it back. A button hidden
// elsewhere without that tag stays hidden.
void TOptionsForm::UseCloudsCheckBoxClick()
{
    auto *reset = named<QPushButton>("ResetCloudsBitBtn");
    if (!named<QCheckBox>("UseCloudsCheckBox")->isChecked()) {
        // isHidden tells whether the button itself was hidden. isVisible would also be false when
        // merely its page is not showing.
        if (!reset->isHidden()) {
            reset->hide();
            reset->setProperty("Tag", 1);
        }
    } else if (reset->isHidden() && reset->property("Tag").toInt() == 1) {
        reset->show();
    }
}

void TOptionsForm::ResetCloudsBitBtnClick()
{
    IMainWindowServices *window = AppContext().MainWindow;
    TMyNodeList *categories = window ? window->Categories() : nullptr;
    bool needsReload = false;
    if (!categories)
        return;
    // needsReload is filled in by the call. If it stays false the button remains and no notice
    // appears.
    categories->SetCloudsEnabled(true, needsReload);
    if (!needsReload)
        return;
    auto *reset = named<QPushButton>("ResetCloudsBitBtn");
    reset->hide();
    // Tag 0 keeps UseCloudsCheckBoxClick from showing the button again after it has done its work.
    reset->setProperty("Tag", 0);
    ask({.Icon = MessageBoxInformation,
         .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13051),
         .Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14340),
         .CountdownSeconds = OptionsSmallPagesNoticeSeconds,
         .Owner = this});
}

void TOptionsForm::VideoServLabel2Click()
{
    selectPage(PluginsOptionsPage);
}

void TOptionsForm::AutoHangUpCheckBoxClick()
{
    auto *hangUp = named<QCheckBox>("AutoHangUpCheckBox");
    // Without dial-up support the tick is taken back before the notice opens, so the box is
    // already right while the notice is on screen.
    if (hangUp->isChecked() && !IsRasAvailable()) {
        hangUp->setChecked(false);
        ask({.Icon = MessageBoxInformation,
             .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13051),
             .Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14066),
             .CountdownSeconds = OptionsSmallPagesNoticeSeconds,
             .Owner = this});
    }
    // Reached in both cases, also when the tick has just been taken back.
    ApplyBtnStateChange();
}

void TOptionsForm::CheckForUpdateBitBtnClick()
{
    host.FastUpdateActionExecute();
}

// Puts the stored own user agent into the edit field and moves the focus there. Coming from a
// timer, it runs after the handler that started the timer has returned.
void TOptionsForm::UserAgentUpdateThreadedTimerTimer()
{
    UserAgentComboBox->setEditText(Options->UserAgents[OwnUserAgentSlot]);
    // A single-shot timer has already stopped when it fires; this matters only if the method is
    // called directly while the timer is running.
    UserAgentUpdateThreadedTimer->stop();
    UserAgentComboBox->setFocus();
}

void TOptionsForm::OtherShortcutHelpLabelClick()
{
    HelpSpeedButtonClick();
}

// The group of ignore lists shows and is enabled only while the box is unticked. With byUser false
// the apply button is left alone.
void TOptionsForm::DontSendCheckBoxClick(bool byUser)
{
    const bool dontSend = named<QCheckBox>("DontSendCheckBox")->isChecked();
    auto *ignoreLists = named<QGroupBox>("QKTopIgnoreListsGroupBox");
    ignoreLists->setVisible(!dontSend);
    ignoreLists->setEnabled(!dontSend);
    if (byUser)
        ApplyBtnStateChange();
}
