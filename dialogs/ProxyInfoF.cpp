/*
 * Turns a proxy's record line into editable fields and back. Execute resets the form, loads the
 * record if there is one, brings the dependent controls into line with the type and runs the
 * dialog; the caller's line is rewritten only after OK. The index of the type box is itself the
 * stored type number, so the order of the names, the type constants and the proposed ports have to
 * agree. Closing goes through done with one of two results, which is how Execute tells keeping
 * from dropping.
 */
#include "dialogs/ProxyInfoF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/PortNumber.h"
#include "foundation/ProxyList.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "platform/EnvironmentProxy.h"
#include "platform/SystemFacilities.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int ResultOK = 1;
constexpr int ResultCancel = 2;
constexpr int PortLength = 7;
constexpr int ProxyInfoFQuestionSeconds = 30;
// Both type numbers are positions in the type box, and so depend on the order of ProxyTypeNames.
constexpr int Socks4Type = 2;
constexpr int FTPType = 4;

// The port each type usually listens on, proposed while no server is typed.
constexpr std::array<const char *, 5> ProposedPorts = {"3128", "80", "1080", "1080", ""};

QString proxyInfoFFlag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TProxyInfoForm::TProxyInfoForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("ProxyInfoForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, {});
}

void TProxyInfoForm::buildForm()
{
    ProxyTypeLabel = NewNamed<QLabel>(this, "ProxyTypeLabel");
    ProxyTypeComboBox = NewNamed<QComboBox>(this, "ProxyTypeComboBox");
    ProxyServerLabel = NewNamed<QLabel>(this, "ProxyServerLabel");
    ProxyServerEdit = NewNamed<QLineEdit>(this, "ProxyServerEdit");
    FindProxyButton = NewDialogButton(this, "FindProxyButton");
    ProxyPortLabel = NewNamed<QLabel>(this, "ProxyPortLabel");
    ProxyPortEdit = NewNamed<QLineEdit>(this, "ProxyPortEdit");
    ProxyPortEdit->setMaxLength(PortLength);
    ProxyUserLabel = NewNamed<QLabel>(this, "ProxyUserLabel");
    ProxyUserEdit = NewNamed<QLineEdit>(this, "ProxyUserEdit");
    ProxyPasswordLabel = NewNamed<QLabel>(this, "ProxyPasswordLabel");
    ProxyPasswordEdit = NewNamed<QLineEdit>(this, "ProxyPasswordEdit");
    ProxyPasswordEdit->setEchoMode(QLineEdit::Password);
    DontUseProxyCasheCheckBox = NewNamed<QCheckBox>(this, "DontUseProxyCasheCheckBox");
    UseFTPProxyPasvModeCheckBox = NewNamed<QCheckBox>(this, "UseFTPProxyPasvModeCheckBox");
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");

    auto *fields = new QGridLayout;
    // Each pair fills one grid row and makes the field its label's buddy, so that the label's
    // access key moves the focus there. The row numbers count from 0, which puts the server in row
    // 1, where the find button is added as a third column.
    const std::array<std::pair<QLabel *, QWidget *>, 5> rows = {{{ProxyTypeLabel, ProxyTypeComboBox},
                                                                 {ProxyServerLabel, ProxyServerEdit},
                                                                 {ProxyPortLabel, ProxyPortEdit},
                                                                 {ProxyUserLabel, ProxyUserEdit},
                                                                 {ProxyPasswordLabel, ProxyPasswordEdit}}};
    for (int row = 0; row < int(rows.size()); ++row) {
        rows[row].first->setBuddy(rows[row].second);
        fields->addWidget(rows[row].first, row, 0);
        fields->addWidget(rows[row].second, row, 1);
    }
    fields->addWidget(FindProxyButton, 1, 2);
    fields->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(DontUseProxyCasheCheckBox);
    layout->addWidget(UseFTPProxyPasvModeCheckBox);
    layout->addLayout(buttons);

    // activated is not emitted when code sets the index, which is why Execute calls the handler
    // itself.
    connect(ProxyTypeComboBox, &QComboBox::activated, this, &TProxyInfoForm::ProxyTypeComboBoxChange);
    connect(FindProxyButton, &QPushButton::clicked, this, &TProxyInfoForm::FindProxyButtonClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, &TProxyInfoForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TProxyInfoForm::reject);
}

// The form can be run again, because the texts and the fields are set anew on each call. Record is
// read before the dialog opens and assigned only after OK, so a cancelled edit leaves the caller's
// line as it was.
int TProxyInfoForm::Execute(QString &Record, qint32 DefaultID)
{
    applyLanguage(Record.isEmpty());
    reset();
    const qint32 id = Record.isEmpty() ? DefaultID : readRecord(Record, DefaultID);
    // Has to follow the loading, since it works from the type and the server now in the fields.
    // For a new proxy the type is 0 and the server is empty, so the port becomes "3128".
    ProxyTypeComboBoxChange();
    const int result = exec();
    if (result != ResultOK)
        return result;
    Record = recordLine(id);
    return ResultOK;
}

void TProxyInfoForm::applyLanguage(bool newProxy)
{
    const auto general = [this](int id) {
        return mainForm.LanguageText(TLanguageSection::GeneralMessages, id);
    };
    setWindowTitle(mainForm.LanguageText(TLanguageSection::OptionsForm, newProxy ? 15140 : 15141));
    ProxyServerLabel->setText(general(13001));
    ProxyPortLabel->setText(general(13019));
    ProxyUserLabel->setText(general(13017));
    ProxyPasswordLabel->setText(general(13018));
    ProxyTypeLabel->setText(mainForm.LanguageText(TLanguageSection::OptionsForm, 15158));
    FindProxyButton->setText(general(13082));
    DontUseProxyCasheCheckBox->setText(general(13093));
    UseFTPProxyPasvModeCheckBox->setText(general(13094));
    OkSpeedButton->setText(general(13011));
    CancelSpeedButton->setText(general(13014));
}

void TProxyInfoForm::reset()
{
    // Cleared first, or a second Execute would add the names again and the indexes would no longer
    // be the type numbers.
    ProxyTypeComboBox->clear();
    for (const QString &name : ProxyTypeNames)
        ProxyTypeComboBox->addItem(name);
    ProxyTypeComboBox->setCurrentIndex(0);
    for (QLineEdit *edit : {ProxyServerEdit, ProxyPortEdit, ProxyUserEdit, ProxyPasswordEdit})
        edit->clear();
    // These two starting values match the fallbacks that readRecord uses when a record lacks the
    // tags.
    DontUseProxyCasheCheckBox->setChecked(true);
    UseFTPProxyPasvModeCheckBox->setChecked(false);
    FindProxyButton->setEnabled(true);
}

// A type out of the list is taken as the first, as the proxy list itself reads it; the system proxy only
// serves new proxies.
qint32 TProxyInfoForm::readRecord(const QString &record, qint32 defaultID)
{
    const auto value = [&record](const char *tag) { return ProxyRecordValue(record, QLatin1String(tag)); };
    // A tag whose value is missing or not a number counts as fallback, so a damaged record still
    // loads.
    const auto number = [&value](const char *tag, qint32 fallback) {
        return parseInt32Strict(value(tag)).value_or(fallback);
    };
    ProxyServerEdit->setText(value("server"));
    ProxyPortEdit->setText(value("port"));
    ProxyUserEdit->setText(value("user"));
    ProxyPasswordEdit->setText(value("password"));
    const qint32 type = number("type", 0);
    ProxyTypeComboBox->setCurrentIndex(type >= 0 && type < ProxyTypeComboBox->count() ? type : 0);
    DontUseProxyCasheCheckBox->setChecked(number("nocache", 1) != 0);
    UseFTPProxyPasvModeCheckBox->setChecked(number("pasv", 0) != 0);
    FindProxyButton->setEnabled(false);
    // The id has no field in the form; it is handed back so that Execute can put it into the new
    // line.
    return number("id", defaultID);
}

// Builds the line from what the controls hold now, with flags written as "1" or "0". Only the id
// comes from outside.
QString TProxyInfoForm::recordLine(qint32 id) const
{
    return BuildProxyRecordLine({.ID = QString::number(id),
                                 .Server = ProxyServerEdit->text(),
                                 .Port = ProxyPortEdit->text(),
                                 .User = ProxyUserEdit->text(),
                                 .Password = ProxyPasswordEdit->text(),
                                 .Type = QString::number(ProxyTypeComboBox->currentIndex()),
                                 .NoCache = proxyInfoFFlag(DontUseProxyCasheCheckBox->isChecked()),
                                 .Pasv = proxyInfoFFlag(UseFTPProxyPasvModeCheckBox->isChecked())});
}

void TProxyInfoForm::ProxyTypeComboBoxChange()
{
    // The index is -1 when nothing is selected, and would then reach outside ProposedPorts; it is
    // taken as 0. At the other end, ProposedPorts needs an entry for each name in the type box.
    const int type = qMax(ProxyTypeComboBox->currentIndex(), 0);
    ProxyPasswordEdit->setEnabled(type != Socks4Type);
    UseFTPProxyPasvModeCheckBox->setEnabled(type != 0);
    // Disabling the box would leave its tick, and recordLine writes the tick whether or not the
    // box is enabled.
    if (type == 0)
        UseFTPProxyPasvModeCheckBox->setChecked(false);
    // A server of blanks only counts as not typed. Once there is a server, a change of type leaves
    // the port alone, so a port that belongs to it is not lost.
    if (ProxyServerEdit->text().trimmed().isEmpty())
        ProxyPortEdit->setText(QLatin1String(ProposedPorts[type]));
}

bool TProxyInfoForm::dataSound() const
{
    // Three things are needed: a server that is not blank, a host that TURL finds in it, and a
    // port that parses. The host check catches text that is not blank but names no host.
    const QString server = ProxyServerEdit->text();
    return !server.trimmed().isEmpty() && !TURL(server).Host.isEmpty() && parsePortNumber(ProxyPortEdit->text());
}

void TProxyInfoForm::OkSpeedButtonClick()
{
    if (!dataSound()) {
        IMainWindowServices *window = AppContext().MainWindow;
        const TMessageBox box{.Icon = MessageBoxError,
                              .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052),
                              .Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14282),
                              .CountdownSeconds = ProxyInfoFQuestionSeconds,
                              .Buttons = QStringLiteral("YES NO"),
                              .DefaultButton = QStringLiteral("NO"),
                              .Owner = this};
        // Only a Yes lets unsound data through. Any other answer, or having no main window to ask
        // through, leaves the dialog open with the fields as they are.
        if (!window || window->ShowMessageBox(box) != MessageBoxYes)
            return;
    }
    done(ResultOK);
}

void TProxyInfoForm::FindProxyButtonClick()
{
    // The type picks which entry of the system setting is looked up: "ftp" for the FTP type and
    // "http" for every other one.
    const QString scheme =
        ProxyTypeComboBox->currentIndex() == FTPType ? QStringLiteral("ftp") : QStringLiteral("http");
    QString host;
    int port = 0;
    ParseProxySetting(ReadEnvironmentProxy(SystemFacilities()).ProxyList, scheme, host, port);
    // Without a usable host and port the fields keep what was typed.
    if (host.isEmpty() || port <= 0)
        return;
    // Only the server and the port are replaced; the type, the user and the password stay.
    ProxyServerEdit->setText(host);
    ProxyPortEdit->setText(QString::number(port));
}

// QDialog sends Escape and the window's close button here as well. Its own version would give 0,
// which is neither of the two results Execute promises.
void TProxyInfoForm::reject()
{
    done(ResultCancel);
}

void ParseProxySetting(const QString &Setting, const QString &Scheme, QString &Host, int &Port)
{
    // The system's own parse leaves both alone when the setting has no entry for the scheme.
    Host.clear();
    Port = 0;
    // The scheme is passed in lower case, so "HTTP" and "http" give the same result.
    ParseIEProxyServer(Setting, Scheme.toLower(), Host, Port);
}
