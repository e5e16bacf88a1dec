// The dial-up page of the settings window: the phone-book entry to dial with its stored login, the redial
// rules and the callback number. The login belongs to the system's entry and is stored by the page's own
// button at once; the rest are options that the apply takes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "widgets/DialogRules.h"
#include "dialogs/OptionsF.h"
#include "foundation/ProgrammOptions.h"
#include "integration/RemoteAccess.h"

namespace {

// HangUpShCheckBox's tag on a system without remote access.
constexpr int NoRemoteAccess = 1;
// DialUpLoginEdit's tag while the page fills the credential edits itself.
constexpr int FillingCredentials = 1;

} // namespace

void TOptionsForm::connectDialUpPage()
{
    // A click only: the load ticks the box before it knows whether remote access exists.
    connect(named<QCheckBox>("UseDialUPCheckBox"), &QCheckBox::clicked, this,
            [this] { UseDialUPCheckBoxClick(true); });
    connect(named<QComboBox>("ConnectionComboBox"), &QComboBox::activated, this,
            [this] { ConnectionComboBoxChange(true); });
    for (const char *name : {"DialUpLoginEdit", "DialUpPasswordEdit"})
        connect(named<QLineEdit>(name), &QLineEdit::textChanged, this, &TOptionsForm::DialUpLoginEditChange);
    connect(named<QPushButton>("DialUpApplySpeedButton"), &QPushButton::clicked, this,
            &TOptionsForm::DialUpApplySpeedButtonClick);
    connect(named<QCheckBox>("DialUpNumberAttemptsNotLimitCheckBox"), &QCheckBox::toggled, this,
            [this] { DialUpNumberAttemptsNotLimitCheckBoxClick(true); });
    connect(named<QCheckBox>("UseDialUpMinSpeedCheckBox"), &QCheckBox::toggled, this,
            [this] { UseDialUpMinSpeedCheckBoxClick(true); });
    connect(named<QCheckBox>("CallbackCheckBox"), &QCheckBox::toggled, this,
            [this] { CallbackCheckBoxClick(true); });
    // The network manager tells no line speed and takes no callback number: the label says so.
    for (const char *name : {"UseDialUpMinSpeedCheckBox", "CallbackCheckBox"})
        named<QWidget>(name)->setEnabled(false);
    named<QLabel>("DialUpWithoutEffectLabel")->setWordWrap(true);
}

bool TOptionsForm::remoteAccessAvailable() const
{
    return named<QCheckBox>("HangUpShCheckBox")->property("Tag").toInt() != NoRemoteAccess;
}

void TOptionsForm::UseDialUPCheckBoxClick(bool byUser)
{
    if (byUser)
        ApplyBtnStateChange();
    const auto *use = named<QCheckBox>("UseDialUPCheckBox");
    const bool inForce = use->isChecked() && use->isEnabled() && remoteAccessAvailable();
    for (const char *name : {"DialUpConnectionLabel", "DontConnectIfOtherConnectionActiveCheckBox",
                             "ConnectionComboBox"})
        named<QWidget>(name)->setEnabled(inForce);
    named<QWidget>("DialUpWithoutEffectLabel")->setEnabled(remoteAccessAvailable());
    EnableInForce(named<QComboBox>("ConnectionComboBox"), inForce);
    if (inForce) {
        CallbackCheckBoxClick(false);
        fillDialUpEntries();
    } else {
        EnableInForce(named<QLineEdit>("CallbackEdit"), false);
    }
    ConnectionComboBoxChange(false);
    UseDialUpMinSpeedCheckBoxClick(false);
}

// Filled once: the stored entry is chosen, else the first.
void TOptionsForm::fillDialUpEntries()
{
    if (!host.Ras())
        host.InitDialUp();
    IRemoteAccess *access = host.Ras();
    auto *entries = named<QComboBox>("ConnectionComboBox");
    if (!access || entries->count() > 0)
        return;
    QStringList names;
    access->GetEntryNames(names);
    // Filled after the window showed, so the box widens to its entries itself.
    entries->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    entries->addItems(names);
    const int stored = entries->findText(Options->DialUpConnectionName);
    entries->setCurrentIndex(stored >= 0 ? stored : (entries->count() > 0 ? 0 : -1));
}

void TOptionsForm::ConnectionComboBoxChange(bool byUser)
{
    named<QPushButton>("DialUpApplySpeedButton")->setEnabled(false);
    if (byUser)
        ApplyBtnStateChange();
    const auto *use = named<QCheckBox>("UseDialUPCheckBox");
    const bool chosen =
        named<QComboBox>("ConnectionComboBox")->currentIndex() >= 0 && use->isEnabled() && use->isChecked();
    for (const char *name : {"DialUpUserLabel", "DialUpPasswordLabel", "NumberRedialLabel", "PauseBetweenRedialLabel",
                             "DialUpNumberAttemptsNotLimitCheckBox", "SecLabel"})
        named<QWidget>(name)->setEnabled(chosen);
    for (const char *name : {"DialUpLoginEdit", "DialUpPasswordEdit", "PauseBetweenRedialSpinEdit"})
        EnableInForce(named<QWidget>(name), chosen);
    DialUpNumberAttemptsNotLimitCheckBoxClick(false);
    if (chosen)
        showDialUpCredentials();
}

// The entry's stored login, shown without offering to store it again.
void TOptionsForm::showDialUpCredentials()
{
    QString user;
    QString password;
    if (IRemoteAccess *access = host.Ras())
        access->GetDialParams(named<QComboBox>("ConnectionComboBox")->currentText(), user, password);
    auto *login = named<QLineEdit>("DialUpLoginEdit");
    login->setProperty("Tag", FillingCredentials);
    login->setText(user);
    named<QLineEdit>("DialUpPasswordEdit")->setText(password);
    login->setProperty("Tag", 0);
}

void TOptionsForm::DialUpLoginEditChange()
{
    if (host.Ras() && named<QLineEdit>("DialUpLoginEdit")->property("Tag").toInt() != FillingCredentials)
        named<QPushButton>("DialUpApplySpeedButton")->setEnabled(true);
}

void TOptionsForm::DialUpApplySpeedButtonClick()
{
    IRemoteAccess *access = host.Ras();
    if (access && access->SetDialParams(named<QComboBox>("ConnectionComboBox")->currentText(),
                                        named<QLineEdit>("DialUpLoginEdit")->text(),
                                        named<QLineEdit>("DialUpPasswordEdit")->text()))
        named<QPushButton>("DialUpApplySpeedButton")->setEnabled(false);
}

void TOptionsForm::DialUpNumberAttemptsNotLimitCheckBoxClick(bool byUser)
{
    if (byUser)
        ApplyBtnStateChange();
    const auto *use = named<QCheckBox>("UseDialUPCheckBox");
    const bool limited = !named<QCheckBox>("DialUpNumberAttemptsNotLimitCheckBox")->isChecked() &&
                         use->isChecked() && use->isEnabled() &&
                         named<QComboBox>("ConnectionComboBox")->count() > 0;
    EnableInForce(named<QSpinBox>("NumberRedialSpinEdit"), limited);
}

void TOptionsForm::UseDialUpMinSpeedCheckBoxClick(bool byUser)
{
    const auto *box = named<QCheckBox>("UseDialUpMinSpeedCheckBox");
    EnableInForce(named<QComboBox>("DialUpMinSpeedComboBox"), box->isEnabled() && box->isChecked());
    if (byUser)
        ApplyBtnStateChange();
}

void TOptionsForm::CallbackCheckBoxClick(bool byUser)
{
    const auto *box = named<QCheckBox>("CallbackCheckBox");
    EnableInForce(named<QLineEdit>("CallbackEdit"), box->isEnabled() && box->isChecked());
    if (byUser)
        ApplyBtnStateChange();
}
