#include "dialogs/ConnectionTypeF.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/NumberTexts.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int ConnectionTypeFAnswerOK = 1;
constexpr int AnswerClosed = 2;
constexpr int ClientWidth = 303;
constexpr int ButtonGap = 8;
constexpr int BottomMargin = 5;
// The type OK takes while the prompt is still selected.
constexpr int UnchosenType = 8;
const QString FallbackLanguage = QStringLiteral("English");

} // namespace

TConnectionTypeForm::TConnectionTypeForm(IMainForm &mainForm)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("ConnectionTypeForm"));
    buildForm();
    // No Cancel button: Escape declines as closing the window does.
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp());
}

void TConnectionTypeForm::buildForm()
{
    TypeSpeedComboBox = NewNamed<QComboBox>(this, "TypeSpeedComboBox");
    TypeSpeedComboBox->setMaxVisibleItems(15);
    LanguageLabel = NewNamed<QLabel>(this, "LanguageLabel");
    LanguageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LanguageComboBox = NewNamed<QComboBox>(this, "LanguageComboBox");
    LanguageComboBox->setMaxVisibleItems(9);
    LanguageLabel->setBuddy(LanguageComboBox);
    showLanguageControls(false);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setText(QStringLiteral("OK"));
    OkSpeedButton->setDefault(true);

    auto *language = new QGridLayout;
    language->addWidget(LanguageLabel, 0, 0);
    language->addWidget(LanguageComboBox, 0, 1);
    language->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TypeSpeedComboBox);
    layout->addLayout(language);
    layout->addSpacing(ScaleByDPI(ButtonGap));
    layout->addWidget(OkSpeedButton, 0, Qt::AlignHCenter);
    QMargins margins = layout->contentsMargins();
    margins.setBottom(ScaleByDPI(BottomMargin));
    layout->setContentsMargins(margins);

    connect(OkSpeedButton, &QPushButton::clicked, this, &TConnectionTypeForm::OkSpeedButtonClick);
}

TConnectionTypeChoice TConnectionTypeForm::Execute(const QStringList &connectionTypeNames,
                                                   const QString &preferredLanguage)
{
    PreselectedLanguage = preferredLanguage;
    const TConnectionTypeWindowTexts texts = ConnectionTypeWindowTexts(PreselectedLanguage);
    setWindowTitle(texts.Caption);
    LanguageLabel->setText(texts.LanguageLabel);
    TypeSpeedComboBox->clear();
    TypeSpeedComboBox->addItem(texts.Prompt);
    TypeSpeedComboBox->setCurrentIndex(0);
    TypeSpeedComboBox->addItems(connectionTypeNames);

    TConnectionTypeChoice choice;
    choice.ModalResult = exec() == ConnectionTypeFAnswerOK ? ConnectionTypeFAnswerOK : AnswerClosed;
    if (choice.ModalResult == ConnectionTypeFAnswerOK)
        choice.ConnectionTypeIndex = TypeSpeedComboBox->currentIndex();
    choice.Language = LanguageComboBox->currentText();
    return choice;
}

void TConnectionTypeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TConnectionTypeForm::FormShow()
{
    const IMainWindowServices *mainWindow = AppContext().MainWindow;
    if (PreselectedLanguage.isEmpty() && mainWindow)
        PreselectedLanguage = mainWindow->GuessLanguage();
    showLanguageControls(true);
    // Wider than designed when the prompt or a type's name needs it, so that the list shows them whole.
    setFixedSize(std::max(ScaleByDPI(ClientWidth), sizeHint().width()), sizeHint().height());
    fillLanguages();
    CentreOnScreen(this);
    raise();
    activateWindow();
}

void TConnectionTypeForm::showLanguageControls(bool shown)
{
    for (QWidget *control : std::initializer_list<QWidget *>{LanguageLabel, LanguageComboBox}) {
        control->setVisible(shown);
        control->setEnabled(shown);
    }
}

void TConnectionTypeForm::fillLanguages()
{
    LanguageComboBox->clear();
    LanguageComboBox->addItems(mainForm.ListLanguages());
    int selected = LanguageComboBox->findText(PreselectedLanguage);
    if (selected < 0)
        selected = LanguageComboBox->findText(FallbackLanguage);
    LanguageComboBox->setCurrentIndex(selected);
}

// With fewer types than the one taken for no choice, the last type stands in.
void TConnectionTypeForm::OkSpeedButtonClick()
{
    if (TypeSpeedComboBox->currentIndex() == 0)
        TypeSpeedComboBox->setCurrentIndex(qMin(UnchosenType, TypeSpeedComboBox->count() - 1));
    done(ConnectionTypeFAnswerOK);
}

void TConnectionTypeForm::reject()
{
    done(AnswerClosed);
}
