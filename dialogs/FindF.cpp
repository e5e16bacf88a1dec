/*
 * Runs the modal window in which the user enters a search text and picks the columns to search.
 * Execute fills the controls from the caller's settings and the saved history, and findButtonClick
 * writes them back just before accepting, so a cancelled window leaves the settings as they were.
 * The caller's structure is kept as a pointer while the window runs and must outlive the Execute
 * call. The window does no searching itself.
 */
#include "dialogs/FindF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "widgets/FindStruct.h"
#include "widgets/IMainForm.h"

namespace {

// Loading and saving must use the same name, or past searches would not come back.
const QString findFSearchHistory = QStringLiteral("SearchStringComboBox");
constexpr int HistoryEntries = 20;

} // namespace

TFindForm::TFindForm(IMainForm &mainForm, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("FindForm"));
    buildForm();
    // Installed after buildForm, when the controls already exist.
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TFindForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    // The label and the columns group are not kept as members; applyLanguage finds them by these
    // object names, so a name changed here has to change there too.
    layout->addWidget(NewNamed<QLabel>(this, "TextLabel"));
    SearchStringComboBox = NewNamed<QComboBox>(this, "SearchStringComboBox");
    SearchStringComboBox->setEditable(true);
    // Enter in the edit field adds nothing to the list; texts reach the history only through
    // findButtonClick.
    SearchStringComboBox->setInsertPolicy(QComboBox::NoInsert);
    SearchStringComboBox->setMinimumWidth(300);
    layout->addWidget(SearchStringComboBox);
    SelectResultsCheckBox = NewNamed<QCheckBox>(this, "SelectResultsCheckBox");
    layout->addWidget(SelectResultsCheckBox);

    auto *columns = NewNamed<QGroupBox>(this, "ColumnsGroupBox");
    auto *columnLayout = new QVBoxLayout(columns);
    FileNameCheckBox = NewNamed<QCheckBox>(columns, "FileNameCheckBox");
    UrlCheckBox = NewNamed<QCheckBox>(columns, "UrlCheckBox");
    FolderCheckBox = NewNamed<QCheckBox>(columns, "FolderCheckBox");
    DescriptionCheckBox = NewNamed<QCheckBox>(columns, "DescriptionCheckBox");
    for (QCheckBox *box : {FileNameCheckBox, UrlCheckBox, FolderCheckBox, DescriptionCheckBox}) {
        columnLayout->addWidget(box);
        // The signal clicked comes from user actions only, not from setChecked, which is why
        // Execute calls updateFindButton itself.
        connect(box, &QCheckBox::clicked, this, &TFindForm::updateFindButton);
    }
    layout->addWidget(columns);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FindButton = NewDialogButton(this, "FindButton");
    // Enter then starts the search, and does nothing while updateFindButton keeps the button
    // disabled.
    FindButton->setDefault(true);
    CancelButton = NewDialogButton(this, "CancelButton");
    buttons->addWidget(FindButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(SearchStringComboBox, &QComboBox::editTextChanged, this, &TFindForm::updateFindButton);
    connect(FindButton, &QPushButton::clicked, this, &TFindForm::findButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFindForm::reject);
}

// Sets the texts at each Execute, so a language changed between two uses is picked up.
// CategoryName must be set before, as the title is built from it.
void TFindForm::applyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto list = [this](int id) { return mainForm.LanguageText(TLanguageSection::MainForm, id); };
    setWindowTitle(FormatTemplate(other(31700), CategoryName));
    findChild<QLabel *>(QStringLiteral("TextLabel"))->setText(other(31710));
    findChild<QGroupBox *>(QStringLiteral("ColumnsGroupBox"))->setTitle(u' ' + other(31711) + u' ');
    SelectResultsCheckBox->setText(other(31712));
    FindButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13082));
    CancelButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    FileNameCheckBox->setText(list(12011));
    UrlCheckBox->setText(list(12019));
    FolderCheckBox->setText(list(12020));
    DescriptionCheckBox->setText(list(12021));
}

int TFindForm::Execute(TFindStruct &findOptions, const QString &categoryName)
{
    options = &findOptions;
    CategoryName = categoryName;
    applyLanguage();
    QStringList history;
    LoadHistoryFile(AppContext().TempDir, findFSearchHistory, history, false);
    SearchStringComboBox->clear();
    SearchStringComboBox->addItems(history);
    // Adding items to an empty box selects the first one. Dropping that selection first keeps the
    // newest history entry from standing in for the last search text.
    SearchStringComboBox->setCurrentIndex(-1);
    SearchStringComboBox->setEditText(findOptions.SearchText);
    SelectResultsCheckBox->setChecked(findOptions.SelectSearchResult);
    FileNameCheckBox->setChecked(findOptions.UseFileNameForFind);
    UrlCheckBox->setChecked(findOptions.UseURLForFind);
    FolderCheckBox->setChecked(findOptions.UseFolderForFind);
    DescriptionCheckBox->setChecked(findOptions.UseDescriptionForFind);
    // Needed even though setEditText may already have triggered it: that happened before the check
    // boxes got their values, and an unchanged text sends no signal.
    updateFindButton();
    // Accept gives 1; any other way of closing the window gives 2.
    return exec() == Accepted ? 1 : 2;
}

// A search needs a text and at least one column. The text is not trimmed, so a single space counts
// as one.
void TFindForm::updateFindButton()
{
    const bool anyColumn = FileNameCheckBox->isChecked() || UrlCheckBox->isChecked() ||
                           FolderCheckBox->isChecked() || DescriptionCheckBox->isChecked();
    FindButton->setEnabled(!SearchStringComboBox->currentText().isEmpty() && anyColumn);
}

// Relies on the pointer set by Execute. The settings are written before accept, so they are
// complete when exec returns to the caller.
void TFindForm::findButtonClick()
{
    const QString text = SearchStringComboBox->currentText();
    options->SearchText = text;
    options->SelectSearchResult = SelectResultsCheckBox->isChecked();
    options->UseFileNameForFind = FileNameCheckBox->isChecked();
    options->UseURLForFind = UrlCheckBox->isChecked();
    options->UseFolderForFind = FolderCheckBox->isChecked();
    options->UseDescriptionForFind = DescriptionCheckBox->isChecked();
    // The history is limited to HistoryEntries texts.
    AddToHistoryFile(AppContext().TempDir, findFSearchHistory, text, HistoryEntries);
    accept();
}
