#include "dialogs/ConnectionTypeF.h"

#include <QComboBox>
#include <QFontMetrics>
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
// The window's texts in the language files, with the built-in ones for a file without them.
constexpr int CaptionText = 32740;
constexpr int PromptText = 32741;
constexpr int LanguageLabelText = 32742;
// The window manager's title bar keeps room for the window's icon and buttons beside the title.
constexpr int TitleBarButtonsRoom = 120;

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
    // Another language's names may be longer.
    TypeSpeedComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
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
    connect(LanguageComboBox, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible())
            applyTexts();
    });
}

TConnectionTypeChoice TConnectionTypeForm::Execute(const QStringList &connectionTypeNames,
                                                   const QString &preferredLanguage)
{
    PreselectedLanguage = preferredLanguage;
    typeNames = connectionTypeNames;
    TypeSpeedComboBox->clear();
    TypeSpeedComboBox->addItem(QString());
    TypeSpeedComboBox->setCurrentIndex(0);
    TypeSpeedComboBox->addItems(connectionTypeNames);
    applyTexts(PreselectedLanguage);

    TConnectionTypeChoice choice;
    choice.ModalResult = exec() == ConnectionTypeFAnswerOK ? ConnectionTypeFAnswerOK : AnswerClosed;
    if (choice.ModalResult == ConnectionTypeFAnswerOK)
        choice.ConnectionTypeIndex = TypeSpeedComboBox->currentIndex();
    choice.Language = LanguageComboBox->currentData().toString();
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
    fillLanguages();
    applyTexts();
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

// Each language is named in itself, as the View menu names it, so that its reader finds it.
void TConnectionTypeForm::fillLanguages()
{
    const QSignalBlocker quiet(LanguageComboBox);
    LanguageComboBox->clear();
    for (const QString &name : mainForm.ListLanguages()) {
        const QString ownName =
            mainForm.InstalledLanguage(name)->GetText(TLanguageSection::General, QStringLiteral("NAME"));
        LanguageComboBox->addItem(ownName.isEmpty() ? name : ownName, name);
    }
    int selected = LanguageComboBox->findData(PreselectedLanguage);
    if (selected < 0)
        selected = LanguageComboBox->findData(FallbackLanguage);
    LanguageComboBox->setCurrentIndex(selected);
}

void TConnectionTypeForm::applyTexts()
{
    applyTexts(LanguageComboBox->currentIndex() >= 0 ? LanguageComboBox->currentData().toString()
                                                     : PreselectedLanguage);
}

// All of the window in one language: the one selected, or the proposed one before the list is filled.
void TConnectionTypeForm::applyTexts(const QString &language)
{
    const std::unique_ptr<TLanguage> texts = mainForm.InstalledLanguage(language);
    const TConnectionTypeWindowTexts builtIn = ConnectionTypeWindowTexts(language);
    const auto text = [&texts](int id, const QString &otherwise) {
        const QString own = texts->GetText(TLanguageSection::OtherForms, id);
        return own.isEmpty() ? otherwise : own;
    };
    setWindowTitle(text(CaptionText, builtIn.Caption));
    LanguageLabel->setText(text(LanguageLabelText, builtIn.LanguageLabel));
    TypeSpeedComboBox->setItemText(0, text(PromptText, builtIn.Prompt));
    const auto optionsText = [&texts](int id) { return texts->GetText(TLanguageSection::OptionsForm, id); };
    for (int type = 0; type < typeNames.size(); ++type) {
        const QString shown = ShownConnectionTypeName(typeNames[type], optionsText);
        TypeSpeedComboBox->setItemText(type + 1, shown.isEmpty() ? typeNames[type] : shown);
    }
    if (isVisible())
        fitTexts();
}

// Wider than designed when the title, the prompt or a type's name needs it, so that each shows whole.
void TConnectionTypeForm::fitTexts()
{
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Title bars write the title in bold.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + ScaleByDPI(TitleBarButtonsRoom);
    setFixedSize(std::max({ScaleByDPI(ClientWidth), sizeHint().width(), title}), sizeHint().height());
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
