/*
 * Asks for the login of one download in a non-modal window and hands the answer to the download's
 * record instead of returning a result. The constructor builds the controls without texts;
 * ShowForDownload sets the texts, fills the boxes, shows the window and starts a one-second timer.
 * OK hides the window and calls ApplyLogin, while another hide from within the program, such as
 * the countdown running out, ends in hideEvent calling DeclineLogin. The answering flag tells
 * these two apart, and countdownHeld remembers a running countdown while the window system hides
 * the window.
 */
#include "dialogs/LoginDialogF.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "widgets/DialogRules.h"
#include "widgets/QuestionsInSight.h"
#include "widgets/FormParts.h"
#include "downloads/DownloadFileData.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"
#include "services/MainWindowServices.h"

namespace {

// Sizes at the designed scale, passed through ScaleByDPI before use. The height is the OK button's
// top and height plus the bottom margin: 179 + 26 + 8 = 213.
constexpr int LoginDialogFClientWidth = 320;
constexpr int LoginDialogFClientHeight = 213;
constexpr int EditLeft = 100;
constexpr int TallLabelHeight = 55;
// What the message label gives up for a message that fits on one line.
constexpr int LabelStep = 35;
// Counted in characters, not measured: a message of 35 gets the low label, one of 36 the tall one.
constexpr int LongMessageLength = 36;
constexpr int LoginMaxLength = 50;
constexpr int CloseAfterSeconds = 300;

// Null when there is no main window, no password list or no rule for the address; the caller
// treats the three alike, as a site without a rule.
const TSitePassword *siteRuleFor(const QString &url)
{
    const IMainWindowServices *window = AppContext().MainWindow;
    const TSitePasswordList *rules = window ? window->SitePasswords() : nullptr;
    return rules ? rules->FindForURL(url) : nullptr;
}

} // namespace

// The dialog gets no Qt parent, so the owner's end does not delete it; the owner is kept apart in
// a QPointer, which turns null by itself. buildForm has to come before ApplySkin, which sets the
// icon of the OK button.
TLoginDialogForm::TLoginDialogForm(IMainForm &mainForm, TDownloadFileData *fileData, QWidget *owner)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FileData(fileData), mainForm(mainForm), owner(owner)
{
    setObjectName(QStringLiteral("LoginDialogForm"));
    setModal(false);
    MarkAsQuestion(*this);
    buildForm();
    ApplySkin();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TLoginDialogForm::buildForm()
{
    setFixedSize(ScaleByDPI(LoginDialogFClientWidth), ScaleByDPI(LoginDialogFClientHeight));
    const int margin = ScaleByDPI(8);
    InfoLabel = NewNamed<QLabel>(this, "InfoLabel");
    InfoLabel->setWordWrap(true);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel->setGeometry(margin, margin, width() - 2 * margin, ScaleByDPI(TallLabelHeight));

    const int editLeft = ScaleByDPI(EditLeft);
    const int editWidth = width() - editLeft - margin;
    const int rowHeight = ScaleByDPI(21);
    // Places a label and its box on one line and makes the box the label's buddy; fitWidthToTexts
    // later finds the box through that link.
    auto row = [&](QLabel *&label, const char *labelName, QLineEdit *&edit, const char *editName, int top) {
        label = NewNamed<QLabel>(this, labelName);
        label->setGeometry(margin, ScaleByDPI(top), editLeft - 2 * margin, rowHeight);
        edit = NewNamed<QLineEdit>(this, editName);
        edit->setGeometry(editLeft, ScaleByDPI(top), editWidth, rowHeight);
        label->setBuddy(edit);
    };
    row(_ServerLabel, "_ServerLabel", ServerEdit, "ServerEdit", 71);
    row(UserLabel, "UserLabel", UserEdit, "UserEdit", 97);
    row(PasswordLabel, "PasswordLabel", PasswordEdit, "PasswordEdit", 123);
    ServerEdit->setReadOnly(true);
    ServerEdit->setFrame(false);
    QPalette flat = ServerEdit->palette();
    // The server box is for reading only, so it takes the window's colour and, without a frame,
    // looks like plain text that can still be selected.
    flat.setColor(QPalette::Base, flat.color(QPalette::Window));
    ServerEdit->setPalette(flat);
    UserEdit->setMaxLength(LoginMaxLength);
    PasswordEdit->setMaxLength(LoginMaxLength);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    AddToSiteListCheckBox = NewNamed<QCheckBox>(this, "AddToSiteListCheckBox");
    AddToSiteListCheckBox->setGeometry(margin, ScaleByDPI(151), width() - 2 * margin, ScaleByDPI(20));
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    const int buttonWidth = ScaleByDPI(100);
    OkSpeedButton->setGeometry((width() - buttonWidth) / 2, ScaleByDPI(179), buttonWidth, ScaleByDPI(26));
    OkSpeedButton->setDefault(true);

    CloseTimer = NewNamed<QTimer>(this, "CloseTimer");
    CloseTimer->setInterval(1000);

    connect(OkSpeedButton, &QPushButton::clicked, this, &TLoginDialogForm::OkSpeedButtonClick);
    connect(CloseTimer, &QTimer::timeout, this, &TLoginDialogForm::CloseTimerTimer);
    connect(UserEdit, &QLineEdit::textEdited, this, &TLoginDialogForm::UserEditChange);
    connect(PasswordEdit, &QLineEdit::textEdited, this, &TLoginDialogForm::PasswordEditChange);
}

void TLoginDialogForm::ShowForDownload(const QString &message)
{
    // Without a record there is no address to show and nobody to take the answer.
    if (!FileData)
        return;
    this->message = message;
    // Needs the message stored just before, since the label's text is taken from that member.
    ApplyLanguage();
    const TURL url = FileData->LoginURL();
    // The origin that asks is the only hint, with its scheme and port: another port may be another
    // server. The password stays in its box.
    const QString origin = OriginText(url);
    ServerEdit->setText(origin);
    ServerEdit->setToolTip(origin);
    UserEdit->setText(url.User);
    PasswordEdit->setText(url.Password);
    fitInfoLabel(message.size() >= LongMessageLength);

    AddToSiteListCheckBox->setChecked(false);
    AddToSiteListCheckBox->setEnabled(true);
    // The rule's login fills the boxes only when the address brought neither a name nor a
    // password; a name alone is enough to keep the rule out, so two logins are never mixed. The
    // box for adding a rule starts ticked only for a site that has none.
    if (const TSitePassword *rule = siteRuleFor(url.URL)) {
        if (UserEdit->text().isEmpty() && PasswordEdit->text().isEmpty()) {
            UserEdit->setText(rule->User);
            PasswordEdit->setText(rule->Password);
        }
    } else {
        AddToSiteListCheckBox->setChecked(true);
    }

    // A window already on the screen stays where the user put it; only its contents and its count
    // are renewed.
    if (!isVisible()) {
        stayOverOwner();
        CentreOnMainWindow(this, mainForm);
    }
    show();
    raise();
    activateWindow();
    // Each new request gets the full time, even if typing had stopped the countdown of the one
    // before.
    CloseTimerTag = CloseAfterSeconds;
    CloseTimer->start();
}

// Works by difference from the present height, so it must do nothing when the state stays the
// same, or the controls would drift with each request. At the designed scale, going from tall to
// low takes the label from 55 to 20 and the window from 213 to 178.
void TLoginDialogForm::fitInfoLabel(bool tall)
{
    if (tall == tallInfoLabel)
        return;
    tallInfoLabel = tall;
    const int step = tall ? ScaleByDPI(LabelStep) : -ScaleByDPI(LabelStep);
    InfoLabel->resize(InfoLabel->width(), InfoLabel->height() + step);
    // Direct children only: a widget inside one of them moves along with it and would otherwise be
    // shifted twice.
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control != InfoLabel)
            control->move(control->x(), control->y() + step);
    }
    setFixedHeight(height() + step);
}

// A window of the site explorer's downloads stays over that window, any other over the main window.
void TLoginDialogForm::stayOverOwner()
{
    QWidget *over = owner ? owner.data() : dynamic_cast<QWidget *>(&mainForm);
    if (!over || !over->windowHandle())
        return;
    // A window never shown has no native handle yet; create() makes one, so that the transient
    // parent is set before the window first appears.
    if (!windowHandle())
        create();
    windowHandle()->setTransientParent(over->windowHandle());
}

void TLoginDialogForm::ApplyLanguage()
{
    auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    auto general = [this](int id) { return mainForm.LanguageText(TLanguageSection::GeneralMessages, id); };
    setWindowTitle(other(30400));
    InfoLabel->setText(message.isEmpty() ? other(30410) : message);
    _ServerLabel->setText(general(13001));
    UserLabel->setText(general(13017));
    PasswordLabel->setText(general(13018));
    AddToSiteListCheckBox->setText(other(30411));
    OkSpeedButton->setText(general(13011));
    fitWidthToTexts();
}

// A language whose texts run longer than the designed width widens the window and its boxes.
void TLoginDialogForm::fitWidthToTexts()
{
    const int margin = ScaleByDPI(8);
    int labels = 0;
    for (const QLabel *label : {_ServerLabel, UserLabel, PasswordLabel})
        labels = std::max(labels, label->sizeHint().width());
    // Starts from the designed sizes, not the present ones, so a shorter language narrows the
    // window again. At the designed scale, a widest label of 110 gives editLeft = 110 + 16 = 126
    // and a width of at least 126 + 220 = 346; the boxes keep 346 - 126 - 8 = 212, as in the
    // designed layout.
    const int editLeft = std::max(ScaleByDPI(EditLeft), labels + 2 * margin);
    const int clientWidth = std::max({ScaleByDPI(LoginDialogFClientWidth),
                                      AddToSiteListCheckBox->sizeHint().width() + 2 * margin,
                                      editLeft + ScaleByDPI(LoginDialogFClientWidth - EditLeft)});
    setFixedWidth(clientWidth);
    InfoLabel->resize(clientWidth - 2 * margin, InfoLabel->height());
    for (QLabel *label : {_ServerLabel, UserLabel, PasswordLabel}) {
        label->resize(editLeft - 2 * margin, label->height());
        QWidget *edit = label->buddy();
        edit->setGeometry(editLeft, edit->y(), clientWidth - editLeft - margin, edit->height());
    }
    AddToSiteListCheckBox->resize(clientWidth - 2 * margin, AddToSiteListCheckBox->height());
    OkSpeedButton->move((clientWidth - OkSpeedButton->width()) / 2, OkSpeedButton->y());
}

void TLoginDialogForm::ApplySkin()
{
    OkSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), OkGlyphImage));
}

void TLoginDialogForm::CloseTimerTimer()
{
    // Typing stopped the countdown for good: a tick still under way counts no more. The window gives up
    // only after the user could have seen it for the whole time.
    if (!CloseTimer->isActive() || !Answerable(*this) || --CloseTimerTag > 0)
        return;
    CloseTimer->stop();
    // With answering false, this hide makes hideEvent decline the login.
    hide();
}

// Connected to textEdited, which setText does not emit: filling the boxes in ShowForDownload
// leaves the countdown running, and so does emptying a box.
void TLoginDialogForm::UserEditChange(const QString &text)
{
    if (!text.isEmpty())
        CloseTimer->stop();
}

void TLoginDialogForm::PasswordEditChange(const QString &text)
{
    if (!text.isEmpty())
        CloseTimer->stop();
}

void TLoginDialogForm::OkSpeedButtonClick()
{
    // Copied out before the record is told, because a new request through ShowForDownload would
    // refill these boxes.
    const QString user = UserEdit->text();
    const QString password = PasswordEdit->text();
    const bool asSiteRule = AddToSiteListCheckBox->isEnabled() && AddToSiteListCheckBox->isChecked();
    // Hidden first: a download that fails again at once asks through this window anew.
    answering = true;
    hide();
    answering = false;
    if (FileData)
        FileData->ApplyLogin(user, password, asSiteRule);
}

void TLoginDialogForm::hideEvent(QHideEvent *event)
{
    // Read before the timer stops, or it would always be false. A countdown already ended by
    // typing is not marked as held, so it does not resume when the window returns.
    countdownHeld = event->spontaneous() && CloseTimer->isActive();
    CloseTimer->stop();
    if (!event->spontaneous() && !answering && FileData)
        FileData->DeclineLogin();
    QDialog::hideEvent(event);
}

void TLoginDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The exchange clears the mark as it reads it, so one hide restarts the timer once;
    // CloseTimerTag is untouched and the count goes on from the seconds left.
    if (event->spontaneous() && std::exchange(countdownHeld, false))
        CloseTimer->start();
}
