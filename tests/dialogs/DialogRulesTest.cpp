/*
 * Checks the behaviour that InstallDialogRules gives a dialog (Escape, F1 and the bold caption of
 * the button that Enter would press), the colours set by SetInForceLook, and the file and text
 * questions asked through the pickers. A small test dialog carries the controls and is built with
 * the Escape rule and help setting under test. Key and focus tests first show and activate it,
 * then send keys or move the focus and look at the dialog and at the calls the fake main form
 * recorded. The picker tests run the same questions against scripted answers, and then against the
 * real modal dialogs, which a queued timer answers.
 */
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "widgets/DialogPickers.h"
#include "widgets/DialogRules.h"
#include "fakes/FakeMainForm.h"

namespace {

// A small dialog as the program's dialogs are built: an address box, a memo, OK (the default button) and
// Cancel, and a button that asks through the pickers.
class RulesDialog final : public QDialog
{
public:
    // The rules are installed last, when the controls exist, are laid out and OK is already the
    // default button.
    RulesDialog(IMainForm &mainForm, TEscapeRule escape, const TDialogHelp &help) : mainForm(mainForm)
    {
        auto *layout = new QVBoxLayout(this);
        // The casts give the list one element type. A braced list of different pointer types
        // cannot be used in a range loop.
        for (QWidget *control : {static_cast<QWidget *>(edit), static_cast<QWidget *>(memo),
                                 static_cast<QWidget *>(ok), static_cast<QWidget *>(cancel),
                                 static_cast<QWidget *>(ask), static_cast<QWidget *>(tool)})
            layout->addWidget(control);
        ok->setDefault(true);
        connect(ask, &QPushButton::clicked, this, [this] {
            // The parameter hides the member of the same name, and the lambda captures this and
            // not the parameter, so the member has to be named through this.
            file = this->mainForm.Pickers().ChooseOpenFile(this, "Open list", "Lists (*.txt)", "/tmp/", true);
            // Set anew before each question, so that after a cancelled one the name shows "first"
            // and not the previous answer.
            name = "first";
            named = this->mainForm.Pickers().InputQuery(this, "Rename", "New name:", name);
        });
        InstallDialogRules(this, mainForm, escape, help);
    }

    // Held by reference, so the main form must outlive the dialog.
    IMainForm &mainForm;
    // The controls are created before the constructor's body runs and belong to the dialog, which
    // deletes them.
    QLineEdit *edit = new QLineEdit(this);
    QPlainTextEdit *memo = new QPlainTextEdit(this);
    QPushButton *ok = new QPushButton(QStringLiteral("OK"), this);
    QPushButton *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    QPushButton *ask = new QPushButton(QStringLiteral("Ask"), this);
    QToolButton *tool = new QToolButton(this);
    QString file, name;
    bool named = false;
};

// Focus and key handling depend on an active window, so this waits for the activation. A failed
// wait is recorded and leaves this helper, but the calling test goes on.
void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

TEST(DialogRules, EscapeCancelsOrIsEatenAsTheDialogAsks)
{
    FakeMainForm mainForm;
    RulesDialog cancelling(mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
    showActive(cancelling);
    // The key goes to the address box, so the rule has to work while a child has the focus.
    QTest::keyClick(cancelling.edit, Qt::Key_Escape);
    EXPECT_FALSE(cancelling.isVisible());
    EXPECT_EQ(cancelling.result(), QDialog::Rejected);

    RulesDialog keeping(mainForm, TEscapeRule::Nothing, TDialogHelp::Contents());
    showActive(keeping);
    QTest::keyClick(keeping.edit, Qt::Key_Escape);
    EXPECT_TRUE(keeping.isVisible());
}

TEST(DialogRules, F1OpensTheDialogsTopicTheContentsOrNothing)
{
    FakeMainForm mainForm;
    struct Case
    {
        TDialogHelp help;
        QStringList calls;
    };
    // A topic name gets ".htm" added on its way to the main form, and a default-made help setting
    // makes no call.
    const Case cases[] = {
        {TDialogHelp::Topic(QStringLiteral("adddownload")), {"ShowHelpTopic(adddownload.htm)"}},
        {TDialogHelp::Contents(), {"ContentsActionExecute()"}},
        {TDialogHelp(), {}},
    };
    for (const Case &c : cases) {
        // The main form serves all the cases, so calls left from the previous one would spoil the
        // comparison.
        mainForm.Calls.clear();
        RulesDialog dialog(mainForm, TEscapeRule::Cancel, c.help);
        showActive(dialog);
        QTest::keyClick(dialog.memo, Qt::Key_F1);
        EXPECT_EQ(mainForm.Calls, c.calls);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(DialogRules, TheButtonEnterWouldPressShowsItsCaptionBold)
{
    FakeMainForm mainForm;
    RulesDialog dialog(mainForm, TEscapeRule::Cancel, TDialogHelp());
    showActive(dialog);
    struct Step
    {
        QWidget *focus;
        bool okBold, cancelBold;
    };
    // The steps run in this order on one dialog. The last one repeats the first, to show that OK
    // becomes bold again after the tool button and the memo took that away.
    const Step steps[] = {
        {dialog.edit, true, false},    // Enter presses the default button
        {dialog.cancel, false, true},  // the focused button, not the default one
        {dialog.ok, true, false},
        {dialog.tool, false, false},   // a focused tool button, not the default one
        {dialog.memo, false, false},   // Enter makes a new line there
        {dialog.edit, true, false},    // the default button again once the focus leaves the buttons
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.focus->metaObject()->className());
        step.focus->setFocus();
        // Lets pending events run before the fonts are read.
        QApplication::processEvents();
        EXPECT_EQ(dialog.ok->font().bold(), step.okBold);
        EXPECT_EQ(dialog.cancel->font().bold(), step.cancelBold);
        EXPECT_FALSE(dialog.ask->font().bold());
        EXPECT_EQ(dialog.tool->font().bold(), step.focus == dialog.tool);
    }
}

TEST(DialogRules, AControlInForceShowsTheWindowColourElseTheButtonFace)
{
    QLineEdit edit;
    SetInForceLook(&edit, false);
    // Compared with the application's palette for this widget and not with fixed colours, so the
    // test holds under any theme.
    EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette(&edit).color(QPalette::Button));
    SetInForceLook(&edit, true);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette(&edit).color(QPalette::Base));
}

TEST(DialogPickers, TheFakeAnswersAndRecordsWhatADialogAsks)
{
    FakeMainForm mainForm;
    // One answer for each question: the first click uses them up, and the second finds none.
    mainForm.PickersFake.OpenFileAnswers = {QStringLiteral("/tmp/list.txt")};
    mainForm.PickersFake.InputAnswers = {QStringLiteral("second")};
    RulesDialog dialog(mainForm, TEscapeRule::Cancel, TDialogHelp());
    dialog.ask->click();
    EXPECT_EQ(dialog.file, "/tmp/list.txt");
    EXPECT_TRUE(dialog.named);
    EXPECT_EQ(dialog.name, "second");
    // The text is recorded as it was passed in, "first", and not as the answer that replaced it.
    EXPECT_EQ(mainForm.PickersFake.Calls, QStringList({"ChooseOpenFile(Open list, Lists (*.txt), /tmp/, true)",
                                                      "InputQuery(Rename, New name:, first)"}));

    dialog.ask->click(); // nothing scripted: both cancelled
    EXPECT_TRUE(dialog.file.isEmpty());
    EXPECT_FALSE(dialog.named);
    EXPECT_EQ(dialog.name, "first");
}

TEST(DialogPickers, TheRealPickersHandBackWhatTheUserChose)
{
    TestFolders folders;
    const QString existing = folders.writeFile(QStringLiteral("list.txt"), "http://a/\n");
    TDialogPickers pickers;
    QString seenTitle;
    // Queued before the blocking call below and run inside its modal loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        dialog->selectFile(existing);
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(pickers.ChooseOpenFile(nullptr, "Open list", "Lists (*.txt)", folders.root(), true), existing);
    EXPECT_EQ(seenTitle, "Open list");

    for (const bool accept : {true, false}) {
        QString text = QStringLiteral("first");
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->labelText(), "New name:");
            EXPECT_EQ(dialog->textValue(), "first");
            dialog->setTextValue(QStringLiteral("second"));
            accept ? dialog->accept() : dialog->reject();
        });
        // Accepting returns true and replaces the text. Rejecting returns false and leaves
        // "first", although the box already held "second".
        EXPECT_EQ(pickers.InputQuery(nullptr, "Rename", "New name:", text), accept);
        EXPECT_EQ(text, accept ? "second" : "first");
    }
}
