/*
 * Moves the speed controls from one mode to another. A click on a mode's button reaches
 * SelectSpeedMode, which first keeps what the controls hold for the mode being left, then fills
 * the same spin box and section list for the mode being entered. The controls are shared, and
 * ShownSpeedMode alone tells whose values they hold, so it changes last. findSpeedModeControls has
 * to run before the other methods, as it sets the pointers they use. The watched programs have no
 * working field here and are read from Options again at each switch.
 */
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "widgets/DialogPickers.h"
#include "dialogs/OptionsF.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SettingsCatalogue.h"
#include "widgets/IMainForm.h"

// The speed-mode group of the connection page: the average and the slow mode each keep a limit and a
// section count in the window's working fields until the window is applied.

namespace {

// The mode numbers are compared with the "Tag" property of the radio buttons, so the two sets of
// numbers must agree.
constexpr qint32 OptionsSpeedModesAverageMode = 1;
constexpr qint32 SlowMode = 2;
constexpr qint32 SmartMode = 3;
constexpr int ByProgramsEntry = 0; // of SmartModeComboBox: slowed down by the watched programs
// Blanks keep the note off the edit's left edge.
const QString unwatchedNote = QStringLiteral("                   Not available on this system");

bool hasOwnLimits(qint32 mode)
{
    return mode == OptionsSpeedModesAverageMode || mode == SlowMode;
}

// Rounds to the nearest whole kilobyte, so 1500 bytes show as 1 and 1600 as 2.
int kilobytes(qint32 bytesPerSecond)
{
    return int(std::nearbyint(bytesPerSecond / 1024.0));
}

// The spin box reaches beyond what a byte limit holds.
qint32 bytesPerSecond(int kilobytes)
{
    // The product is formed in 64 bits because it can pass the qint32 maximum of 2147483647 before
    // it is clamped: 3000000 kilobytes are 3072000000 bytes.
    return clampedNumber<qint32>(qint64(kilobytes) * 1024);
}

QString defaultSmartPrograms()
{
    return FactoryText(QLatin1StringView("SmartPrograms"));
}

void selectText(QComboBox *box, const QString &text)
{
    // findText gives -1 for a text that is not in the list, and the box then has nothing selected.
    box->setCurrentIndex(box->findText(text));
}

} // namespace

void TOptionsForm::findSpeedModeControls()
{
    UnlimitedRadioButton = named<QRadioButton>("UnlimitedRadioButton");
    AverageRadioButton = named<QRadioButton>("AverageRadioButton");
    SlowRadioButton = named<QRadioButton>("SlowRadioButton");
    SmartRadioButton = named<QRadioButton>("SmartRadioButton");
    ManualRadioButton = named<QRadioButton>("ManualRadioButton");
    SMMaxSpeedLabel = named<QLabel>("SMMaxSpeedLabel");
    SMMaxSpeedSpinEdit = named<QSpinBox>("SMMaxSpeedSpinEdit");
    SMMaxSectionPerDownloadLabel = named<QLabel>("SMMaxSectionPerDownloadLabel");
    SMMaxSectionsComboBox = named<QComboBox>("SMMaxSectionsComboBox");
    SmartModeLabel = named<QLabel>("SmartModeLabel");
    SmartModeComboBox = named<QComboBox>("SmartModeComboBox");
    SmartProgramsLabel = named<QLabel>("SmartProgramsLabel");
    SmartProgramsEdit = named<QLineEdit>("SmartProgramsEdit");
    AddProgramBitBtn = named<QPushButton>("AddProgramBitBtn");
    ResetSmartProgramsBitBtn = named<QPushButton>("ResetSmartProgramsBitBtn");
    // The mode is read from the button once and captured by value, so a later change of the
    // property would not reach the handler.
    for (QRadioButton *button : SpeedModeButtons()) {
        const qint32 mode = button->property("Tag").toInt();
        connect(button, &QRadioButton::clicked, this, [this, mode] { UnlimitedRadioButtonClick(mode); });
    }
    // activated comes only from a choice by the user, while textChanged below also comes from
    // setText, so filling the programs edit from code runs SmartProgramsEditChange too.
    connect(SmartModeComboBox, &QComboBox::activated, this, &TOptionsForm::SmartModeComboBoxChange);
    connect(SmartProgramsEdit, &QLineEdit::textChanged, this, &TOptionsForm::SmartProgramsEditChange);
    connect(ResetSmartProgramsBitBtn, &QPushButton::clicked, this,
            &TOptionsForm::ResetSmartProgramsBitBtnClick);
    connect(AddProgramBitBtn, &QPushButton::clicked, this, &TOptionsForm::AddProgramBitBtnClick);
}

void TOptionsForm::SelectSpeedMode(qint32 mode, bool fromOptions)
{
    // Loading replaces all four working fields, so nothing is kept from the controls first. The
    // button is ticked only here, since a clicked button has already ticked itself.
    if (fromOptions) {
        AverageSpeedLimit = Options->SpeedModePar10;
        AverageMaxSections = Options->SpeedModePar11;
        SlowSpeedLimit = Options->SpeedModePar20;
        SlowMaxSections = Options->SpeedModePar21;
        tickSpeedModeButton(mode);
    } else if (ShownSpeedMode != mode) {
        // This must come before showSpeedLimits, which overwrites the controls with the new mode's
        // values.
        KeepShownSpeedModeValues();
    }
    showSpeedLimits(mode);
    showSmartPrograms(mode);
    ShownSpeedMode = mode;
}

// Leaves the working fields alone when the shown mode has no limits of its own: the controls then
// display borrowed or fixed values. sectionsFallback is stored when the section box's text does
// not parse as a number, as when nothing is selected.
void TOptionsForm::KeepShownSpeedModeValues(qint32 sectionsFallback)
{
    if (!hasOwnLimits(ShownSpeedMode))
        return;
    speedLimitOf(ShownSpeedMode) = bytesPerSecond(SMMaxSpeedSpinEdit->value());
    sectionsOf(ShownSpeedMode) =
        parseInt32Strict(SMMaxSectionsComboBox->currentText()).value_or(sectionsFallback);
}

// The manual mode, which the main window's slider sets, has a button too, so that a mode is always ticked.
QList<QRadioButton *> TOptionsForm::SpeedModeButtons() const
{
    return {UnlimitedRadioButton, AverageRadioButton, SlowRadioButton, SmartRadioButton, ManualRadioButton};
}

void TOptionsForm::tickSpeedModeButton(qint32 mode)
{
    // Qt refuses to untick the ticked button of an exclusive set, so exclusivity is lifted while
    // each button is set. A mode that matches no button leaves them all unticked. setChecked does
    // not emit clicked, so no mode switch is started from here.
    for (QRadioButton *button : SpeedModeButtons()) {
        button->setAutoExclusive(false);
        button->setChecked(button->property("Tag").toInt() == mode);
        button->setAutoExclusive(true);
    }
}

// Returns a reference, through which callers both read and store. Every mode but the average one
// gets the slow mode's field, so hasOwnLimits has to be checked first where that matters;
// sectionsOf works the same way.
qint32 &TOptionsForm::speedLimitOf(qint32 mode)
{
    return mode == OptionsSpeedModesAverageMode ? AverageSpeedLimit : SlowSpeedLimit;
}

qint32 &TOptionsForm::sectionsOf(qint32 mode)
{
    return mode == OptionsSpeedModesAverageMode ? AverageMaxSections : SlowMaxSections;
}

void TOptionsForm::showSpeedLimits(qint32 mode)
{
    const bool ownLimits = hasOwnLimits(mode);
    for (QWidget *control :
         {static_cast<QWidget *>(SMMaxSpeedLabel), static_cast<QWidget *>(SMMaxSpeedSpinEdit),
          static_cast<QWidget *>(SMMaxSectionPerDownloadLabel),
          static_cast<QWidget *>(SMMaxSectionsComboBox)})
        control->setEnabled(ownLimits);
    SmartModeLabel->setEnabled(mode == SmartMode);
    SmartModeComboBox->setEnabled(mode == SmartMode);
    const qint32 maxSections = Options->MaxNumberSections;
    if (ownLimits) {
        // The list is rebuilt from 1 to the current maximum, which may have changed since the last
        // fill. The kept count is lowered to that maximum before it is selected: with 10 kept and
        // a maximum of 8, the field itself becomes 8, and "8" is found in the list.
        SMMaxSectionsComboBox->clear();
        for (qint32 count = 1; count <= maxSections; ++count)
            SMMaxSectionsComboBox->addItem(QString::number(count));
        SMMaxSpeedSpinEdit->setValue(kilobytes(speedLimitOf(mode)));
        sectionsOf(mode) = std::min(sectionsOf(mode), maxSections);
        selectText(SMMaxSectionsComboBox, QString::number(sectionsOf(mode)));
    } else if (mode == SmartMode) {
        // The smart mode displays the slow mode's values, in controls disabled above.
        SMMaxSpeedSpinEdit->setValue(kilobytes(SlowSpeedLimit));
        selectText(SMMaxSectionsComboBox, QString::number(SlowMaxSections));
    } else {
        SMMaxSpeedSpinEdit->setValue(0);
        selectText(SMMaxSectionsComboBox, QString::number(maxSections));
    }
}

// Every switch drops an unapplied edit of the watched programs.
void TOptionsForm::showSmartPrograms(qint32 mode)
{
    const QList<QWidget *> programs = {SmartProgramsLabel, SmartProgramsEdit, AddProgramBitBtn,
                                       ResetSmartProgramsBitBtn};
    SmartProgramsEdit->setText(Options->SmartPrograms);
    SmartModeComboBox->setVisible(mode == SmartMode);
    if (mode != SmartMode) {
        for (QWidget *control : programs) {
            control->setEnabled(false);
            control->hide();
        }
        return;
    }
    const bool byPrograms = SmartModeComboBox->currentIndex() == ByProgramsEntry;
    const bool watched = host.NetworkActivityAvailable();
    if (!(watched && byPrograms))
        SmartProgramsEdit->setText(byPrograms ? unwatchedNote : QString());
    const bool editable = watched && byPrograms;
    for (QWidget *control : programs) {
        control->setVisible(byPrograms || control == SmartProgramsLabel);
        control->setEnabled(editable);
    }
    // Set after the loop, which enabled this button along with the others, and after the last
    // setText, whose textChanged handler sets it without regard to editable.
    ResetSmartProgramsBitBtn->setEnabled(editable && SmartProgramsEdit->text() != defaultSmartPrograms());
}

void TOptionsForm::UnlimitedRadioButtonClick(qint32 mode)
{
    SelectSpeedMode(mode, false);
    ApplyBtnStateChange();
}

void TOptionsForm::SmartModeComboBoxChange()
{
    SelectSpeedMode(SmartMode, false);
    ApplyBtnStateChange();
}

void TOptionsForm::SmartProgramsEditChange()
{
    ResetSmartProgramsBitBtn->setEnabled(SmartProgramsEdit->text() != defaultSmartPrograms());
    ApplyBtnStateChange();
}

void TOptionsForm::ResetSmartProgramsBitBtnClick()
{
    SmartProgramsEdit->setText(defaultSmartPrograms());
    ApplyBtnStateChange();
}

// Programs here carry no extension, and are watched by their file names.
void TOptionsForm::AddProgramBitBtnClick()
{
    const QString program =
        mainForm.Pickers().ChooseOpenFile(this, text(15074), QString(), QStringLiteral("/usr/bin"), true);
    if (program.isEmpty())
        return;
    // The name is added after a blank: "one" in the edit and /usr/bin/two chosen give "one two".
    SmartProgramsEdit->setText(SmartProgramsEdit->text() + u' ' + QFileInfo(program).fileName());
    ApplyBtnStateChange();
}
