/*
 * Expands one address with "$" places into a numbered or lettered series of addresses and writes
 * them to a hand-off file, without adding downloads itself. Execute fills the form and runs it;
 * OkButtonClick reads the controls into a TGroupRange, checks the length with GroupSeriesCount,
 * builds the links with GroupSeries and closes the dialog only once the file is written. The
 * counting and the building must agree on step and letter order, since the limit is tested before
 * any address is made.
 */
#include "dialogs/AddGroupF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/HandOffFile.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int MaxNumber = 100000000;
constexpr int HistorySize = 20;
constexpr int TooManyLinksText = 31515;
const QString templateHistory = QStringLiteral("GroupURLComboBox");

// The order is shared by the counting, the building and the two letter boxes: "A" to "Z" take
// positions 0 to 25, "a" to "z" 26 to 51.
QString letters()
{
    QString all;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        all += QChar(letter);
    for (char16_t letter = u'a'; letter <= u'z'; ++letter)
        all += QChar(letter);
    return all;
}

// Every run of "$" becomes number, padded with zeros to the run's length.
QString withNumber(const QString &pattern, qint64 number)
{
    // With 7, "img$$$" becomes "img007". A number longer than the run is kept whole, so "$" with
    // 12 gives "12". Each run is filled separately with the same number.
    const QString digits = QString::number(number);
    QString result;
    for (qsizetype i = 0; i < pattern.size();) {
        if (pattern[i] != u'$') {
            result += pattern[i++];
            continue;
        }
        qsizetype run = 0;
        while (i + run < pattern.size() && pattern[i + run] == u'$')
            ++run;
        result += digits.rightJustified(run, u'0');
        i += run;
    }
    return result;
}

// The last "$" becomes letter, the others "0".
QString withLetter(const QString &pattern, QChar letter)
{
    QString result = pattern;
    // The position is taken before the replacement wipes out every "$"; it stays right because one
    // character replaces one. "a$$-$" with "c" gives "a00-c". The pattern must hold at least one
    // "$", which GroupCandidates makes sure of.
    const qsizetype last = result.lastIndexOf(u'$');
    result.replace(u'$', u'0');
    result[last] = letter;
    return result;
}

} // namespace

// Gives the length by arithmetic alone, so a huge range can be refused without building it. It
// knows nothing of the pattern and doesn't foresee addresses that GroupSeries drops as invalid.
qint64 GroupSeriesCount(const TGroupRange &range)
{
    if (range.Letters) {
        const QString all = letters();
        // From "X" (23) to "b" (27) makes 5 letters: X, Y, Z, a, b. The distance is absolute, so
        // the reverse range counts the same.
        return std::abs(all.indexOf(range.ToLetter) - all.indexOf(range.FromLetter)) + 1;
    }
    // From 1 to 9 by 3 is 8 / 3 + 1 = 3 numbers: 1, 4, 7. A step below 1 counts as 1, which also
    // prevents a division by zero.
    return std::abs(range.To - range.From) / std::max<qint64>(range.Step, 1) + 1;
}

QStringList GroupCandidates(const QString &pattern, const TGroupRange &range)
{
    // Without a "$" the range has no meaning and the address itself is the whole series.
    if (!pattern.contains(u'$'))
        return {pattern};
    QStringList candidates;
    if (range.Letters) {
        // The letters lie in one list, so a walk by position jumps between "Z" and "a" either way.
        const QString all = letters();
        const qsizetype from = all.indexOf(range.FromLetter);
        const qsizetype to = all.indexOf(range.ToLetter);
        const qsizetype step = from <= to ? 1 : -1;
        // The end test sits after the append, so equal ends still give one candidate. The walk
        // stops only on the exact end position, so both letters must come from letters().
        for (qsizetype at = from;; at += step) {
            candidates << withLetter(pattern, all[at]);
            if (at == to)
                break;
        }
        return candidates;
    }
    // The same lower limit as in GroupSeriesCount; a step of 0 would never leave the loops below.
    const qint64 step = std::max<qint64>(range.Step, 1);
    if (range.From <= range.To) {
        for (qint64 number = range.From; number <= range.To; number += step)
            candidates << withNumber(pattern, number);
    } else {
        // A range whose start is larger runs downwards: 10 to 1 by 4 gives 10, 6, 2.
        for (qint64 number = range.From; number >= range.To; number -= step)
            candidates << withNumber(pattern, number);
    }
    return candidates;
}

QStringList GroupSeries(const QString &pattern, const TGroupRange &range)
{
    QStringList series = GroupCandidates(pattern, range);
    // The result may be shorter than the count, or empty when no candidate parses as a valid
    // address.
    series.removeIf([](const QString &candidate) { return !TURL(candidate).Valid; });
    return series;
}

// Captions, history and letters are missing until Fill runs, so open the dialog through Execute.
TAddGroupForm::TAddGroupForm(IMainForm &mainForm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("AddGroupForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TAddGroupForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *urlLabel = NewNamed<QLabel>(this, "URLLabel");
    URLComboBox = NewNamed<QComboBox>(this, "URLComboBox");
    URLComboBox->setEditable(true);
    // Typed text isn't added to the list by the box itself; the entries come from the history file
    // alone.
    URLComboBox->setInsertPolicy(QComboBox::NoInsert);
    URLComboBox->setMinimumContentsLength(50);
    urlLabel->setBuddy(URLComboBox);
    layout->addWidget(urlLabel);
    layout->addWidget(URLComboBox);
    auto *explanation = NewNamed<QLabel>(this, "InfoLabel");
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *modes = new QGridLayout;
    const auto label = [this](const char *name) { return NewNamed<QLabel>(this, name); };
    // The minimum is a parameter because the step starts at 1 while the range ends may be 0.
    const auto spin = [this](const char *name, int minimum, int value) {
        auto *box = NewNamed<QSpinBox>(this, name);
        box->setRange(minimum, MaxNumber);
        box->setValue(value);
        return box;
    };
    DigitRadioButton = NewNamed<QRadioButton>(this, "DigitRadioButton");
    FromSpinEdit = spin("FromSpinEdit", 0, 0);
    ToSpinEdit = spin("ToSpinEdit", 0, 0);
    StepSpinEdit = spin("StepSpinEdit", 1, 1);
    modes->addWidget(DigitRadioButton, 0, 0);
    modes->addWidget(label("FromDigitLabel"), 0, 1);
    modes->addWidget(FromSpinEdit, 0, 2);
    modes->addWidget(label("ToDigitLabel"), 0, 3);
    modes->addWidget(ToSpinEdit, 0, 4);
    modes->addWidget(label("StepLabel"), 0, 5);
    modes->addWidget(StepSpinEdit, 0, 6);
    AlfavRadioButton = NewNamed<QRadioButton>(this, "AlfavRadioButton");
    FromComboBox = NewNamed<QComboBox>(this, "FromComboBox");
    ToComboBox = NewNamed<QComboBox>(this, "ToComboBox");
    modes->addWidget(AlfavRadioButton, 1, 0);
    modes->addWidget(label("FromLetterLabel"), 1, 1);
    modes->addWidget(FromComboBox, 1, 2);
    modes->addWidget(label("ToLetterLabel"), 1, 3);
    modes->addWidget(ToComboBox, 1, 4);
    layout->addLayout(modes);
    DeleteErroredCheckBox = NewNamed<QCheckBox>(this, "DeleteErroredCheckBox");
    DeleteErroredCheckBox->setChecked(true);
    layout->addWidget(DeleteErroredCheckBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = NewDialogButton(this, "OkButton");
    OkButton->setDefault(true);
    CancelButton = NewDialogButton(this, "CancelButton");
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The two radio buttons share a parent and exclude each other, so this one toggles on every
    // change of mode and one connection is enough.
    connect(DigitRadioButton, &QRadioButton::toggled, this, &TAddGroupForm::showMode);
    connect(OkButton, &QPushButton::clicked, this, &TAddGroupForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TAddGroupForm::reject);
}

void TAddGroupForm::applyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto setText = [this](const char *name, const QString &text) {
        // The result of findChild is used unchecked, so each name passed here must match a label
        // created in buildForm.
        findChild<QLabel *>(QLatin1String(name))->setText(text);
    };
    setWindowTitle(other(31500));
    setText("URLLabel", other(30310));
    setText("InfoLabel", other(31510));
    setText("FromDigitLabel", other(31511));
    setText("FromLetterLabel", other(31511));
    setText("ToDigitLabel", other(31512));
    setText("ToLetterLabel", other(31512));
    setText("StepLabel", other(31513));
    DeleteErroredCheckBox->setText(u' ' + other(31514));
    OkButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    CancelButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
}

// Returns MessageBoxOK or MessageBoxCancel, the codes that OkButtonClick and reject pass to done,
// and not QDialog's own result codes.
int TAddGroupForm::Execute()
{
    Fill();
    return exec();
}

// Prepares the form for a new run: reloads texts and history, and resets the letters to "A" to "z"
// and the mode to numbers. The spin boxes and the check box keep their last values.
void TAddGroupForm::Fill()
{
    applyLanguage();
    QStringList history;
    LoadHistoryFile(AppContext().TempDir, templateHistory, history, false);
    URLComboBox->clear();
    URLComboBox->addItems(history);
    // Adding items to an empty box selects the first one; this clears the edit line again.
    URLComboBox->setCurrentIndex(-1);
    const QString all = letters();
    for (QComboBox *box : {FromComboBox, ToComboBox}) {
        box->clear();
        for (const QChar letter : all)
            box->addItem(QString(letter));
    }
    FromComboBox->setCurrentIndex(0);
    ToComboBox->setCurrentIndex(ToComboBox->count() - 1);
    DigitRadioButton->setChecked(true);
    // Called directly because setChecked sends no signal when the button was already checked, as
    // on a second run.
    showMode();
}

// Enables the row of the chosen mode and greys the other, labels included.
void TAddGroupForm::showMode()
{
    const bool numbers = DigitRadioButton->isChecked();
    const auto show = [](QWidget *control, bool on) {
        control->setEnabled(on);
        SetInForceLook(control, on);
    };
    for (const char *name : {"FromDigitLabel", "ToDigitLabel", "StepLabel"})
        show(findChild<QLabel *>(QLatin1String(name)), numbers);
    for (QWidget *control : {FromSpinEdit, ToSpinEdit, StepSpinEdit})
        show(control, numbers);
    for (const char *name : {"FromLetterLabel", "ToLetterLabel"})
        show(findChild<QLabel *>(QLatin1String(name)), !numbers);
    for (QWidget *control : {FromComboBox, ToComboBox})
        show(control, !numbers);
}

TGroupRange TAddGroupForm::range() const
{
    TGroupRange range;
    range.Letters = AlfavRadioButton->isChecked();
    range.From = FromSpinEdit->value();
    range.To = ToSpinEdit->value();
    range.Step = StepSpinEdit->value();
    // An empty box has no first character to take, so the range then keeps its default letter.
    if (FromComboBox->currentIndex() >= 0)
        range.FromLetter = FromComboBox->currentText().front();
    if (ToComboBox->currentIndex() >= 0)
        range.ToLetter = ToComboBox->currentText().front();
    return range;
}

// Reports over this dialog, which stays open; without a main window nothing is shown.
void TAddGroupForm::refuse(const QString &text)
{
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->ShowMessageBox({.Icon = MessageBoxWarning,
                                .Caption = mainForm.LanguageText(TLanguageSection::MainForm, 12065),
                                .Text = text,
                                .CountdownSeconds = 30,
                                .StayOnTop = true,
                                .Owner = this});
}

// Returns true only after the links are written and the dialog is closed. Each false leaves it
// open with the input intact.
bool TAddGroupForm::OkButtonClick()
{
    const QString pattern = URLComboBox->currentText();
    if (pattern.isEmpty())
        return false;
    // The pattern is remembered before the checks, so a refused one can be picked from the history
    // and corrected.
    if (AppContext().MainWindow)
        AddToHistoryFile(AppContext().TempDir, templateHistory, pattern, HistorySize);
    // Tested before GroupSeries runs: 0 to 100,000,000 by 1 would build 100,000,001 strings.
    // Exactly MaxGroupLinks still passes, and a pattern without "$" skips the test, as it makes a
    // single link whatever the range says.
    if (pattern.contains(u'$') && GroupSeriesCount(range()) > MaxGroupLinks) {
        refuse(FormatTemplate(mainForm.LanguageText(TLanguageSection::OtherForms, TooManyLinksText),
                              QString::number(MaxGroupLinks)));
        return false;
    }
    const QStringList series = GroupSeries(pattern, range());
    if (series.isEmpty()) {
        refuse(FormatTemplate(mainForm.LanguageText(TLanguageSection::MainForm, 12066), pattern));
        return false;
    }
    THandOffList list;
    for (const QString &url : series)
        list.Links.append({.URL = url});
    list.DeleteIfError = DeleteErroredCheckBox->isChecked() ? 1 : 0;
    if (!writeHandOffFile(list))
        return false;
    done(MessageBoxOK);
    return true;
}

// QDialog sends its own ways of cancelling through this virtual method, so they end with the same
// code as the Cancel button.
void TAddGroupForm::reject()
{
    done(MessageBoxCancel);
}

// Enter confirms wherever the focus is, a button's own press aside.
void TAddGroupForm::keyPressEvent(QKeyEvent *event)
{
    // With the focus on Cancel, Enter has to reach QDialog and press that button. Elsewhere the
    // event ends here, or the default OK button would be clicked as well and run OkButtonClick
    // twice.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !qobject_cast<QPushButton *>(focusWidget())) {
        OkButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAddGroupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Comes after the base handler, when the window is being shown and can be brought to the
    // front.
    ForceForegroundWindow(this);
}
