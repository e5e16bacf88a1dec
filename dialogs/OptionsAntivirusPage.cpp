// The antivirus page of the settings window: the scanner run on each completed download, its parameters
// and the extensions it is run for.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/DialogPickers.h"
#include "widgets/DialogRules.h"
#include "dialogs/OptionsF.h"
#include "foundation/NetDeclarations.h"
#include "widgets/IMainForm.h"

namespace {

constexpr int MaxProgramLength = 250;
// Scanners here carry no extension to filter by.
const QString ScannerFilter = QStringLiteral("Antivirus executable files (*);;All files (*)");
const QString ScannerFolder = QStringLiteral("/usr/bin");
const QString FileNameParameter = QStringLiteral("[FileName]");

// What the scan's box switches; the edits among them show by their colour whether they are in force.
constexpr const char *scanControls[] = {
    "AntivirusFileNameLabel", "AntivirusFileNameComboBox", "FindAVPathSpeedButton",
    "AntivirusParamsLabel",   "AntiVirusParametersEdit",   "AntivirusCheckWithFollowingExtensionCheckBox",
    "AntiVirusExtensionsEdit"};
constexpr const char *scanEdits[] = {"AntivirusFileNameComboBox", "AntiVirusParametersEdit",
                                     "AntiVirusExtensionsEdit"};

} // namespace

void TOptionsForm::connectAntivirusPage()
{
    connect(named<QCheckBox>("AntiVirusCheckBox"), &QCheckBox::toggled, this,
            [this] { AntiVirusCheckBoxClick(true); });
    connect(named<QCheckBox>("AntivirusCheckWithFollowingExtensionCheckBox"), &QCheckBox::toggled, this,
            [this] { AntivirusCheckWithFollowingExtensionCheckBoxClick(true); });
    connect(named<QPushButton>("FindAVPathSpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::FindAVPathSpeedButtonClick);
    auto *program = named<QComboBox>("AntivirusFileNameComboBox");
    program->lineEdit()->setMaxLength(MaxProgramLength);
    // Only the user's typing or choice proposes parameters, never the program the load shows.
    connect(program->lineEdit(), &QLineEdit::textEdited, this,
            &TOptionsForm::AntivirusFileNameComboBoxChange);
    connect(program, &QComboBox::activated, this, &TOptionsForm::AntivirusFileNameComboBoxChange);
}

void TOptionsForm::AntiVirusCheckBoxClick(bool byUser)
{
    const bool scan = named<QCheckBox>("AntiVirusCheckBox")->isChecked();
    for (const char *name : scanControls)
        named<QWidget>(name)->setEnabled(scan);
    for (const char *name : scanEdits)
        SetInForceLook(named<QWidget>(name), scan);
    AntivirusCheckWithFollowingExtensionCheckBoxClick(false);
    if (byUser)
        ApplyBtnStateChange();
}

void TOptionsForm::AntivirusCheckWithFollowingExtensionCheckBoxClick(bool byUser)
{
    if (named<QCheckBox>("AntiVirusCheckBox")->isChecked()) {
        const bool byExtension =
            named<QCheckBox>("AntivirusCheckWithFollowingExtensionCheckBox")->isChecked();
        auto *extensions = named<QLineEdit>("AntiVirusExtensionsEdit");
        extensions->setEnabled(byExtension);
        SetInForceLook(extensions, byExtension);
    }
    if (byUser)
        ApplyBtnStateChange();
}

void TOptionsForm::FindAVPathSpeedButtonClick()
{
    auto *program = named<QComboBox>("AntivirusFileNameComboBox");
    const QString current = program->currentText();
    const QString chosen = mainForm.Pickers().ChooseOpenFile(
        this, QString(), ScannerFilter, current.isEmpty() ? ScannerFolder : QFileInfo(current).absolutePath(),
        true);
    if (chosen.isEmpty())
        return;
    program->setEditText(chosen);
    ApplyBtnStateChange();
    AntivirusFileNameComboBoxChange();
}

// A scanner the table does not know keeps the parameters the user gave it.
void TOptionsForm::AntivirusFileNameComboBoxChange()
{
    const QString program = named<QComboBox>("AntivirusFileNameComboBox")->currentText();
    auto *parameters = named<QLineEdit>("AntiVirusParametersEdit");
    if (parameters->text().isEmpty() || program.isEmpty())
        parameters->setText(FileNameParameter);
    if (const std::optional<QString> known = AntivirusParamsForPath(program))
        parameters->setText(*known);
    ApplyBtnStateChange();
}
