/*
 * Runs a modal window in which the user types or browses for two file names, a certificate and a
 * private key, for one host. The constructor builds the controls once; Execute then loads the
 * texts, fills the edits, waits in exec and copies the edits back into the caller's strings. Both
 * browse buttons go through chooseInto, using picker titles that applyLanguage stored beforehand.
 * The window checks neither name, so an empty or mistyped one reaches the caller as it stands.
 */
#include "dialogs/CertDialogF.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "widgets/DialogPickers.h"
#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"

namespace {

// Execute's return values, also passed to done. QDialog's own Rejected is 0, so Cancel as 2 has to
// be given explicitly.
constexpr int AnswerOK = 1;
constexpr int AnswerCancel = 2;

} // namespace

TCertDialogForm::TCertDialogForm(IMainForm &mainForm) : QDialog(nullptr), mainForm(mainForm)
{
    setObjectName(QStringLiteral("CertDialogForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp());
}

void TCertDialogForm::buildForm()
{
    InfoLabel = NewNamed<QLabel>(this, "InfoLabel");
    InfoLabel->setWordWrap(true);
    CertFileNameLabel = NewNamed<QLabel>(this, "CertFileNameLabel");
    CertificatFileNameEdit = NewNamed<QLineEdit>(this, "CertificatFileNameEdit");
    CertFileNameLabel->setBuddy(CertificatFileNameEdit);
    ChangeCertFileNameButton = NewDialogButton(this, "ChangeCertFileNameButton");
    PKFileNameLabel = NewNamed<QLabel>(this, "PKFileNameLabel");
    PKFileNameEdit = NewNamed<QLineEdit>(this, "PKFileNameEdit");
    PKFileNameLabel->setBuddy(PKFileNameEdit);
    ChangePKFileNameButton = NewDialogButton(this, "ChangePKFileNameButton");
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");

    auto *files = new QGridLayout;
    files->addWidget(CertFileNameLabel, 0, 0, 1, 2);
    files->addWidget(CertificatFileNameEdit, 1, 0);
    files->addWidget(ChangeCertFileNameButton, 1, 1);
    files->addWidget(PKFileNameLabel, 2, 0, 1, 2);
    files->addWidget(PKFileNameEdit, 3, 0);
    files->addWidget(ChangePKFileNameButton, 3, 1);
    files->setColumnStretch(0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel);
    layout->addLayout(files);
    layout->addSpacing(ScaleByDPI(8));
    layout->addLayout(buttons);
    // The layout keeps the window at its size hint, so the user cannot resize it and it refits
    // when texts change. The fixed label width below gives the wrapped text a definite width to
    // compute its height from.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    InfoLabel->setFixedWidth(ScaleByDPI(420));

    connect(ChangeCertFileNameButton, &QPushButton::clicked, this,
            &TCertDialogForm::ChangeCertFileNameButtonClick);
    connect(ChangePKFileNameButton, &QPushButton::clicked, this,
            &TCertDialogForm::ChangePKFileNameButtonClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, [this] { done(AnswerOK); });
    connect(CancelSpeedButton, &QPushButton::clicked, this, [this] { done(AnswerCancel); });
}

int TCertDialogForm::Execute(const QString &host, QString &certificateFile, QString &privateKeyFile)
{
    // Must come before applyLanguage, which inserts Host into the information text.
    Host = host;
    applyLanguage();
    CertificatFileNameEdit->setText(certificateFile);
    PKFileNameEdit->setText(privateKeyFile);
    const int answer = exec();
    // Copied back before the answer is looked at, so a caller that wants its old names after
    // Cancel has to keep its own copies.
    certificateFile = CertificatFileNameEdit->text();
    privateKeyFile = PKFileNameEdit->text();
    return answer == AnswerOK ? AnswerOK : AnswerCancel;
}

void TCertDialogForm::applyLanguage()
{
    auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    setWindowTitle(other(31600));
    InfoLabel->setText(FormatTemplate(other(31610), Host));
    CertFileNameLabel->setText(other(31611));
    PKFileNameLabel->setText(other(31612));
    ChangeCertFileNameButton->setText(other(31613));
    ChangePKFileNameButton->setText(other(31613));
    // Kept in fields because the pickers open later, on a click, when these texts are no longer at
    // hand.
    CertDialogTitle = other(31614);
    KeyDialogTitle = other(31615);
    OkSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
}

void TCertDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set at each show rather than in buildForm, so the icons follow the skin in use at that
    // moment.
    OkSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), OkGlyphImage));
    CancelSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), CancelGlyphImage));
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; centring then would move a window the user has already placed.
    if (!event->spontaneous())
        CentreOnMainWindow(this, mainForm);
}

void TCertDialogForm::ChangeCertFileNameButtonClick()
{
    chooseInto(CertificatFileNameEdit, CertDialogTitle);
}

void TCertDialogForm::ChangePKFileNameButtonClick()
{
    chooseInto(PKFileNameEdit, KeyDialogTitle);
}

void TCertDialogForm::chooseInto(QLineEdit *edit, const QString &title)
{
    // An empty result leaves the edit untouched, so a name typed earlier survives a picker closed
    // without a choice.
    const QString chosen = mainForm.Pickers().ChooseOpenFile(this, title, QString(), edit->text(), true);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

void TCertDialogForm::reject()
{
    // QDialog sends Escape and the close box here; its own version would end exec with 0 instead
    // of 2.
    done(AnswerCancel);
}
