/*
 * Lets the user choose how one filter context treats file extensions: no filter, the general list,
 * or a list of its own. Execute stores the context, fills the controls from the program options
 * and runs the dialog modally. The context picks, through member pointers, which option fields are
 * read and written, so it must be set before anything is loaded or captioned. OK writes both
 * fields and saves the options; the other ways out leave the options untouched.
 */
#include "dialogs/AllFilterF.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/FormParts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URLFilterContext.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"

namespace {

constexpr int resultOk = 1;
constexpr int allFilterFResultCancel = 2;

// Extension lists are compared in upper case; letters outside ASCII are left as typed.
QString asciiUpper(QString text)
{
    // Only a to z move, down by 32: "mp3" becomes "MP3", while an accented letter keeps its case.
    // QString::toUpper would change those letters too.
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

} // namespace

TAllFilterForm::TAllFilterForm(IMainForm &mainForm, QWidget *owner) : QDialog(owner), mainForm(mainForm)
{
    setObjectName(QStringLiteral("AllFilterForm"));
    buildControls();
}

void TAllFilterForm::buildControls()
{
    KeepFormOnDesktopWhenActivated(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    NotUseRadioButton = NewNamed<QRadioButton>(this, "NotUseRadioButton");
    UseFilterGeneralRadioButton = NewNamed<QRadioButton>(this, "UseFilterGeneralRadioButton");
    UseFilterRadioButton = NewNamed<QRadioButton>(this, "UseFilterRadioButton");
    ExtentionsMemo = new QPlainTextEdit(this);
    ExtentionsMemo->setObjectName(QStringLiteral("ExtentionsMemo"));
    ResetToDefaultExtSpeedButton = NewDialogButton(this, "ResetToDefaultExtSpeedButton");
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ResetToDefaultExtSpeedButton);
    buttons->addStretch(1);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NotUseRadioButton);
    layout->addWidget(UseFilterGeneralRadioButton);
    layout->addWidget(UseFilterRadioButton);
    layout->addWidget(ExtentionsMemo);
    layout->addLayout(buttons);
    // The window follows the size its contents ask for and cannot be resized by hand, so longer
    // captions in another language still fit.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One connection is enough: the three radio buttons share a parent and exclude each other, so
    // choosing either of the others unticks this one and sends toggled(false).
    connect(UseFilterRadioButton, &QRadioButton::toggled, this, &TAllFilterForm::UseFilterRadioButtonToggled);
    connect(ResetToDefaultExtSpeedButton, &QPushButton::clicked, this,
            &TAllFilterForm::ResetToDefaultExtSpeedButtonClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, &TAllFilterForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TAllFilterForm::reject);
    // The signal belongs to the application, not to this window. Passing this as the context
    // object ends the connection when the form is destroyed.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *focused) { showFocusInCaptions(focused); });
}

// Enter presses the focused button, or OK from a radio button: that button's caption is bold.
void TAllFilterForm::showFocusInCaptions(QWidget *focused)
{
    // When focus leaves the program, focused is null and matches none of these, so no caption
    // stays bold.
    const bool radioFocused =
        focused == NotUseRadioButton || focused == UseFilterGeneralRadioButton || focused == UseFilterRadioButton;
    for (QPushButton *button : {ResetToDefaultExtSpeedButton, OkSpeedButton, CancelSpeedButton}) {
        QFont font = button->font();
        font.setBold(button == focused || (button == OkSpeedButton && radioFocused));
        button->setFont(font);
    }
}

int TAllFilterForm::Execute(int context)
{
    // Comes first because loadContext picks the option fields by it and ApplyLanguage the
    // captions.
    Context = context;
    UseFilterRadioButtonToggled(false);
    loadContext();
    ApplyLanguage();
    return exec();
}

void TAllFilterForm::loadContext()
{
    const TProgrammOptions &options = mainForm.Options();
    const qint32 mode = options.*FilterModeSetting(Context);
    // A stored mode other than the two named ones falls to "not used", so one button is ticked
    // whatever number the options hold.
    QRadioButton *ticked = mode == FilterModeOwn       ? UseFilterRadioButton
                           : mode == FilterModeGeneral ? UseFilterGeneralRadioButton
                                                       : NotUseRadioButton;
    ticked->setChecked(true);
    // Called directly because toggled is sent only on a change: ticking a button that is already
    // ticked would leave the memo and the reset button as they were.
    UseFilterRadioButtonToggled(mode == FilterModeOwn);
    ExtentionsMemo->setPlainText(options.*OwnExtensionListSetting(Context));
}

void TAllFilterForm::ApplyLanguage()
{
    const bool explorer = Context == FilterContextFTPExplorer;
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto general = [this](int id) {
        return mainForm.LanguageText(TLanguageSection::GeneralMessages, id);
    };
    setWindowTitle(other(explorer ? 31101 : 31100));
    NotUseRadioButton->setText(other(31110));
    UseFilterGeneralRadioButton->setText(other(explorer ? 31113 : 31111));
    UseFilterRadioButton->setText(other(explorer ? 31114 : 31112) + u' ');
    ResetToDefaultExtSpeedButton->setText(general(13087));
    ResetToDefaultExtSpeedButton->setToolTip(general(13088));
    OkSpeedButton->setText(general(13015));
    CancelSpeedButton->setText(general(13014));
}

void TAllFilterForm::UseFilterRadioButtonToggled(bool ownList)
{
    ExtentionsMemo->setEnabled(ownList);
    ResetToDefaultExtSpeedButton->setEnabled(ownList);
}

void TAllFilterForm::ResetToDefaultExtSpeedButtonClick()
{
    const QString &defaults = mainForm.Options().DefaultExtensions;
    // Setting the text again would lose the cursor position and the undo history, so an unchanged
    // list is left alone. The defaults reach the options only through OK.
    if (ExtentionsMemo->toPlainText() != defaults)
        ExtentionsMemo->setPlainText(defaults);
}

void TAllFilterForm::OkSpeedButtonClick()
{
    TProgrammOptions &options = mainForm.Options();
    // The list is stored whichever mode is chosen, so a user who turns the own list off finds it
    // again later.
    options.*OwnExtensionListSetting(Context) = asciiUpper(ExtentionsMemo->toPlainText());
    options.*FilterModeSetting(Context) = UseFilterRadioButton->isChecked()          ? FilterModeOwn
                                          : UseFilterGeneralRadioButton->isChecked() ? FilterModeGeneral
                                                                                     : FilterModeNone;
    // Saved before the dialog ends, so a caller that sees result 1 can read the new mode and list
    // at once.
    options.Save();
    done(resultOk);
}

void TAllFilterForm::reject()
{
    // QDialog would answer 0 here. Escape and the close button arrive through reject as well, and
    // callers compare with 2 to learn that nothing changed.
    done(allFilterFResultCancel);
}

void TAllFilterForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        mainForm.ContentsActionExecute();
        return;
    }
    // The base class handles Enter and Escape; without this call neither key would close the
    // window.
    QDialog::keyPressEvent(event);
}
