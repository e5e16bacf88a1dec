/*
 * Lets the user tick input histories to clear and hands back their names; it deletes nothing
 * itself. One index ties together a check box, its text id and its entry in InputHistoryNames, so
 * all three must keep the same order. Execute enables the boxes whose history file is present and
 * returns the answer, after which GetSelectedHistories reads the choice from the boxes.
 */
#include "dialogs/ClearSelectHistoryHintF.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "widgets/IMainForm.h"

namespace {

constexpr int AnswerClear = 1;
constexpr int ClearSelectHistoryHintFAnswerCancel = 2;
// One text an input history, in the order of their names.
constexpr TTextIdRange BoxTexts{32502, 32509};

} // namespace

TClearSelectHistoryHintForm::TClearSelectHistoryHintForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("ClearSelectHistoryHintForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TClearSelectHistoryHintForm::buildForm()
{
    GroupBox1 = NewNamed<QGroupBox>(this, "GroupBox1");
    auto *boxes = new QVBoxLayout(GroupBox1);
    for (int index = 0; index < InputHistoryNames().size(); ++index) {
        // Names and tags count from 1 while the list counts from 0: index 0 gives CheckBox1 with
        // Tag 1.
        const QByteArray name = "CheckBox" + QByteArray::number(index + 1);
        auto *box = NewNamed<QCheckBox>(GroupBox1, name.constData());
        box->setProperty("Tag", index + 1);
        connect(box, &QCheckBox::toggled, this, &TClearSelectHistoryHintForm::CheckBox1Click);
        boxes->addWidget(box);
        CheckBoxes.append(box);
    }
    ClearBitBtn = NewDialogButton(this, "ClearBitBtn");
    // The boxes start unticked, so there is nothing to clear yet; CheckBox1Click updates the
    // button from then on.
    ClearBitBtn->setEnabled(false);
    CancelBitBtn = NewDialogButton(this, "CancelBitBtn");
    connect(ClearBitBtn, &QPushButton::clicked, this, [this] { done(AnswerClear); });
    connect(CancelBitBtn, &QPushButton::clicked, this, &TClearSelectHistoryHintForm::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ClearBitBtn);
    buttons->addWidget(CancelBitBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TClearSelectHistoryHintForm::applyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    setWindowTitle(other(32500));
    GroupBox1->setTitle(u' ' + other(32501) + u' ');
    // The text id is First plus the index: box 0 takes 32502 and box 7 takes 32509. A history
    // inserted in the middle shifts the texts of those after it.
    for (int index = 0; index < CheckBoxes.size(); ++index)
        CheckBoxes[index]->setText(other(BoxTexts.First + index));
    ClearBitBtn->setText(other(32520));
    CancelBitBtn->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
}

int TClearSelectHistoryHintForm::Execute()
{
    applyLanguage();
    // Looked up at each call, since files may have come or gone since the window was last shown.
    for (int index = 0; index < CheckBoxes.size(); ++index)
        CheckBoxes[index]->setEnabled(
            HistoryFilePresent(AppContext().TempDir, InputHistoryNames()[index].Name));
    return exec();
}

void TClearSelectHistoryHintForm::CheckBox1Click()
{
    // Looks at all boxes, not just the one toggled, so unticking one of two keeps the button
    // enabled.
    ClearBitBtn->setEnabled(
        std::ranges::any_of(CheckBoxes, [](const QCheckBox *box) { return box->isChecked(); }));
}

QString TClearSelectHistoryHintForm::GetSelectedHistories() const
{
    QString names;
    for (int index = 0; index < CheckBoxes.size(); ++index) {
        // Disabling a box does not untick it, so both states are tested; otherwise a mark left
        // from an earlier showing could return a history whose file is gone. Each name gets a
        // space on both sides: A and B give " A  B ", with two spaces between, and no choice gives
        // an empty string.
        if (CheckBoxes[index]->isEnabled() && CheckBoxes[index]->isChecked())
            names += u' ' + InputHistoryNames()[index].Name + u' ';
    }
    return names;
}

void TClearSelectHistoryHintForm::reject()
{
    // Ends exec with 2, where QDialog's own reject would give 0.
    done(ClearSelectHistoryHintFAnswerCancel);
}
