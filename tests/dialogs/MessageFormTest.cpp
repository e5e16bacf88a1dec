/*
 * Checks TMessageForm through what a user sees and does: the buttons it lays out, the answers it
 * gives, its countdown, and the action countdown and ignored link questions. A modal Execute
 * blocks in its own event loop, so a test first queues its step with whileOpen and then calls
 * Execute, which returns the answer that step led to. Modeless boxes are inspected directly.
 * Seconds are played by calling TimerTimer, so a count of 30 needs no real half minute. The main
 * window and power layer are fakes that record the calls made to them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "dialogs/MessageF.h"
#include "fakes/FakeMainForm.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "services/MainWindowServices.h"

namespace {

// Runs step on the box once its modal loop runs.
void whileOpen(TMessageForm &box, std::function<void(TMessageForm &)> step)
{
    // The timer is queued before Execute is called and fires inside the loop that Execute starts.
    // The step is copied into the lambda because whileOpen has returned by then, and box as the
    // receiver drops the call if the box is destroyed first.
    QTimer::singleShot(0, &box, [&box, step] { step(box); });
}

// The event goes straight to the box, whichever child has the focus, so this checks the form's own
// key handling and not that of a button.
void messageFormPressEscape(TMessageForm &box)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
}

// Each button carries its answer in a dynamic property. A button without that property would read
// as 0, which is not an answer in the tables below.
int answerOf(QPushButton *button)
{
    return button->property("answer").toInt();
}

// A modal question "C" with the text "T" and 30 seconds to count.
TMessageBox questionBox(const QString &buttons, const QString &defaultButton)
{
    return {.Icon = MessageBoxQuestion,
            .Caption = "C",
            .Text = "T",
            .CountdownSeconds = 30,
            .Buttons = buttons,
            .DefaultButton = defaultButton};
}

} // namespace

// Opens one modeless box for each row and compares the buttons, the default button and the sizes
// with the table.
TEST(MessageForm, ButtonTableAndLayout)
{
    FakeMainForm main;
    struct Case
    {
        // The order of the words does not decide the places: REPLACE RENAME CANCEL and RENAME
        // REPLACE CANCEL give the same three answers, 6, 7 and 2. A lone OK takes the middle
        // button.
        QString buttons;
        QString defaultButton;
        // The last two rows sit on either side of a limit: a text of 100 characters keeps the
        // window at 334, one of 101 widens it to 501.
        int textLength;
        // Answer of BitBtn1 to 3, 0 for a hidden button.
        int answers[3];
        // Counts from 0 into the shown array below, so 2 means BitBtn3.
        int defaultIndex;
        int buttonWidth;
        int clientWidth;
    };
    const Case cases[] = {
        {"OK", "OK", 10, {0, 1, 0}, 1, 100, 334},
        {"OK CANCEL", "OK", 10, {1, 0, 2}, 0, 100, 334},
        {"YES NO", "NO", 10, {6, 0, 7}, 2, 100, 334},
        {"YES CANCEL", "YES", 10, {6, 0, 2}, 0, 100, 334},
        {"REPLACE RENAME CANCEL", "REPLACE", 10, {6, 7, 2}, 0, 145, 501},
        {"RENAME REPLACE CANCEL", "CANCEL", 10, {6, 7, 2}, 2, 145, 501},
        {"OK", "OK", 100, {0, 1, 0}, 1, 100, 334},
        {"OK", "OK", 101, {0, 1, 0}, 1, 100, 501},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.buttons + " " + QString::number(c.textLength)).toStdString());
        TMessageForm box(main, nullptr, false);
        // A modeless box returns 0 at once, as nobody has answered yet, and stays open for the
        // checks that follow.
        EXPECT_EQ(box.Execute({.Caption = "Caption",
                               .Text = QString(c.textLength, u'x'),
                               .CountdownSeconds = 30,
                               .Buttons = c.buttons,
                               .DefaultButton = c.defaultButton,
                               .Modeless = true}),
                  0);
        const QPushButton *shown[] = {box.BitBtn1, box.BitBtn2, box.BitBtn3};
        for (int k = 0; k < 3; ++k) {
            // The object names must match the members, since findChild looks the buttons up by
            // name.
            EXPECT_EQ(box.findChild<QPushButton *>(QStringLiteral("BitBtn%1").arg(k + 1)), shown[k]);
            EXPECT_EQ(shown[k]->isVisible(), c.answers[k] != 0) << k;
            if (c.answers[k] != 0) {
                EXPECT_EQ(answerOf(const_cast<QPushButton *>(shown[k])), c.answers[k]) << k;
            }
        }
        EXPECT_FALSE(box.BitBtn4->isVisible());
        EXPECT_EQ(box.DefaultButton, shown[c.defaultIndex]);
        EXPECT_EQ(box.BitBtn1->width(), c.buttonWidth);
        EXPECT_EQ(box.width(), c.clientWidth);
        if (c.clientWidth > 334) { // the middle button is centred in the wider window
            // For a window of 501 and a button of 145 this is 250.5 - 72.5 = 178. A button of 100
            // gives 200.5, which the cast cuts to 200, so the division has to stay in floating
            // point to match.
            EXPECT_EQ(box.BitBtn2->x(), int(c.clientWidth / 2.0 - box.BitBtn2->width() / 2.0));
        }
        EXPECT_EQ(box.windowTitle(), "Caption");
        box.close();
    }
}

// A caption given by the caller replaces the table's text for that one button, while its
// neighbours keep theirs. Both boxes are modeless, so their texts can be read right after Execute.
TEST(MessageForm, CaptionsComeFromTheTableOrTheCaller)
{
    FakeMainForm main;
    TMessageForm box(main, nullptr, false);
    TMessageBox replace = questionBox("REPLACE RENAME CANCEL", "REPLACE");
    replace.Modeless = true;
    replace.RenameCaption = "Keep both";
    box.Execute(replace);
    EXPECT_EQ(box.BitBtn1->text(), MessageButtonCaptions[4]);
    EXPECT_EQ(box.BitBtn2->text(), "Keep both");
    EXPECT_EQ(box.BitBtn3->text(), MessageButtonCaptions[3]);
    TMessageForm yes(main, nullptr, false);
    TMessageBox resume = questionBox("YES NO", "YES");
    resume.Modeless = true;
    resume.YesCaption = "Resume";
    yes.Execute(resume);
    EXPECT_EQ(yes.BitBtn1->text(), "Resume");
    EXPECT_EQ(yes.BitBtn3->text(), MessageButtonCaptions[2]);
}

// Each row opens a modal box, lets act end it and compares what Execute returns.
TEST(MessageForm, ModalAnswers)
{
    FakeMainForm main;
    struct Case
    {
        const char *name;
        QString buttons;
        QString defaultButton;
        std::function<void(TMessageForm &)> act;
        int answer;
    };
    // A count of 30 seconds needs 31 ticks, so 40 is enough to end it. The limit keeps the loop
    // finite if the box stays open, and the visibility check stops the ticks once it has answered.
    const auto tickOut = [](TMessageForm &box) {
        for (int tick = 0; tick < 40 && box.isVisible(); ++tick)
            box.TimerTimer();
    };
    // Escape and closing the window answer 2 even for YES NO, which has no Cancel button, and not
    // the 7 of No. On a lone OK, Escape answers 1, the one answer that box offers.
    const Case cases[] = {
        {"countdown takes No", "YES NO", "NO", tickOut, 7},
        {"No clicked", "YES NO", "NO", [](TMessageForm &box) { box.BitBtn3->click(); }, 7},
        {"Yes clicked", "YES NO", "NO", [](TMessageForm &box) { box.BitBtn1->click(); }, 6},
        {"Escape beside No", "YES NO", "NO", messageFormPressEscape, 2},
        {"Escape on a lone OK", "OK", "OK", messageFormPressEscape, 1},
        {"Escape beside Cancel", "OK CANCEL", "OK", messageFormPressEscape, 2},
        {"Replace", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn1->click(); }, 6},
        {"Rename", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn2->click(); }, 7},
        {"Cancel", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn3->click(); }, 2},
        {"closed by the window system", "YES NO", "YES", [](TMessageForm &box) { box.close(); }, 2},
        {"Enter takes the default", "YES NO", "YES",
         [](TMessageForm &box) {
             // A focused push button goes down when Space is pressed and clicks when it is
             // released, so both events are needed. The answer 6 shows that the focus began on the
             // default Yes.
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
             QApplication::sendEvent(box.focusWidget(), &enter);
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
             QApplication::sendEvent(box.focusWidget(), &release);
         },
         6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMessageForm box(main, nullptr, false);
        // This has to come before Execute, which does not return until the box has been answered.
        whileOpen(box, c.act);
        EXPECT_EQ(box.Execute(questionBox(c.buttons, c.defaultButton)), c.answer);
    }
}

// The keys go where the window system sends them: to the widget that has the focus.
TEST(MessageForm, ReturnAndKeypadEnterPressTheFocusedButtonTheDefaultOneAtFirst)
{
    FakeMainForm main;
    TestFolders folders;
    TProgrammOptions options;
    struct Case
    {
        const char *name;
        QString buttons;
        QString defaultButton;
        Qt::Key key;
        // Where the focus goes before the key: the box's own choice, the check box or the next button.
        enum Focus
        {
            // With Untouched the key lands on whatever the box focused itself, which the answers
            // show to be the default button: 6 for a default Yes, 7 for a default No.
            Untouched,
            CheckBox,
            NextButton
        } focus;
        int answer;
    };
    const Case cases[] = {
        {"Return on a counting Yes", "YES NO", "YES", Qt::Key_Return, Case::Untouched, 6},
        {"keypad Enter on a counting No", "YES NO", "NO", Qt::Key_Enter, Case::Untouched, 7},
        {"Return on a lone OK", "OK", "OK", Qt::Key_Return, Case::Untouched, 1},
        {"keypad Enter beside Cancel", "OK CANCEL", "OK", Qt::Key_Enter, Case::Untouched, 1},
        {"Return on Replace", "REPLACE RENAME CANCEL", "REPLACE", Qt::Key_Return, Case::Untouched, 6},
        {"Return after Tab to No", "YES NO", "YES", Qt::Key_Return, Case::NextButton, 7},
        {"Return in the check box", "YES NO", "NO", Qt::Key_Return, Case::CheckBox, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMessageForm box(main, nullptr, false);
        box.Options = &options;
        // A true value makes the check box visible, which the row that moves the focus there
        // depends on.
        bool dontAsk = true;
        whileOpen(box, [&](TMessageForm &form) {
            // Tab from Yes reaches No because the hidden middle button is skipped. From the check
            // box, which is no button to press, Return falls to the default No and answers 7.
            if (c.focus == Case::CheckBox)
                form.DontShowCheckBox->setFocus();
            else if (c.focus == Case::NextButton)
                QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
            // A real keypad Enter arrives with the keypad modifier, so a handler that compares
            // modifiers must accept it too.
            const Qt::KeyboardModifiers keypad = c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            // The focus widget is asked for again here, since the step above may have moved the
            // focus.
            QTest::keyClick(form.focusWidget(), c.key, keypad);
        });
        EXPECT_EQ(box.ExecuteDontShowAgain(questionBox(c.buttons, c.defaultButton), "Never again", dontAsk),
                  c.answer);
    }
}

// Follows the default button's caption through a whole count of 30 seconds.
TEST(MessageForm, CountdownShowsEverySecondAndAnswersOnTheTickAfterTheLast)
{
    FakeMainForm main;
    TMessageForm box(main, nullptr, false);
    QStringList captions;
    int answeredOnTick = 0;
    whileOpen(box, [&](TMessageForm &form) {
        // Taken before the first tick, when the caption has no number yet.
        captions.append(form.BitBtn1->text());
        // Tick 1 shows 30, tick 2 shows 29 and tick 31 shows 0 and answers. With the caption from
        // before the first tick that makes 1 + 31 = 32 entries, so captions[n] is the text after
        // tick n.
        for (int tick = 1; tick <= 40 && form.isVisible(); ++tick) {
            form.TimerTimer();
            captions.append(form.BitBtn1->text());
            if (!form.isVisible())
                answeredOnTick = tick;
        }
    });
    EXPECT_EQ(box.Execute(questionBox("YES NO", "YES")), 6);
    EXPECT_EQ(answeredOnTick, 31);
    ASSERT_EQ(captions.size(), 32);
    EXPECT_EQ(captions[0], MessageButtonCaptions[1]);
    EXPECT_EQ(captions[1], MessageButtonCaptions[1] + " (30)");
    EXPECT_EQ(captions[2], MessageButtonCaptions[1] + " (29)");
    EXPECT_EQ(captions[31], MessageButtonCaptions[1] + " (0)");
}

// Covers both ways to use the check box. ExecuteDontShowAgain turns its option off when the box is
// ticked, while ExecuteWithCheckBox copies the state of the box into the variable.
TEST(MessageForm, CheckBoxVariants)
{
    FakeMainForm main;
    TestFolders folders;
    TProgrammOptions options;
    // MaxNumberSections serves as a trace of a save: it is deleted before each case, so a value
    // found afterwards was written while the box ran.
    const auto saved = [] { return !AppSettingsStore().ReadSetting("MaxNumberSections").isEmpty(); };
    struct Case
    {
        const char *name;
        bool dontShowAgain; // else bound to a variable
        // The value passed in also decides whether the check box is shown: in every row
        // checkBoxShown equals before.
        bool before;
        bool tick;
        bool checkBoxShown;
        bool after;
        // True in one row alone: the option was on and the user ticked the box, so it changed and
        // had to be stored. Leaving it unticked writes nothing.
        bool saves;
    };
    const Case cases[] = {
        {"option off", true, false, false, false, false, false},
        {"option on, ticked", true, true, true, true, false, true},
        {"option on, left", true, true, false, true, true, false},
        {"variable off", false, false, false, false, false, false},
        {"variable on, left ticked", false, true, true, true, true, false},
        {"variable on, unticked", false, true, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettingsStore().DeleteSetting("MaxNumberSections");
        TMessageForm box(main, nullptr, false);
        box.Options = &options;
        bool value = c.before;
        bool shown = false;
        whileOpen(box, [&](TMessageForm &form) {
            // Visibility is read while the box is open, because after the click the whole form is
            // hidden and its children report false.
            shown = form.DontShowCheckBox->isVisible();
            form.DontShowCheckBox->setChecked(c.tick);
            form.BitBtn1->click();
        });
        const int answer = c.dontShowAgain
                               ? box.ExecuteDontShowAgain(questionBox("YES NO", "YES"), "Never again", value)
                               : box.ExecuteWithCheckBox(questionBox("YES NO", "YES"), "For all", value);
        EXPECT_EQ(answer, 6);
        EXPECT_EQ(shown, c.checkBoxShown);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(saved(), c.saves);
    }
}

namespace {

// Acts on the next modal window (a notice or an input dialog) once it runs its loop.
void onNextModal(std::function<void(QWidget *)> act)
{
    // Call this before the code that opens the dialog, since that code blocks until the dialog
    // ends. With no modal window open, act receives null and has to cope with it.
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

// Runs act on box once it is the modal window again.
void whenModalAgain(TMessageForm &box, std::function<void(TMessageForm &)> act)
{
    // Each retry goes back through the event loop, which gives an inner dialog time to finish
    // closing. The retries end when the box is modal again or, as the box is the receiver, when it
    // is destroyed.
    QTimer::singleShot(0, &box, [&box, act] {
        if (QApplication::activeModalWidget() == &box)
            act(box);
        else
            whenModalAgain(box, act);
    });
}

// An add-download window that only says whether it shows.
class ShownAddWindow final : public IAddDownloadWindow
{
public:
    bool IsClosed() const override { return false; }
    bool IsShown() const override { return true; }
    QString ShownURL() const override { return QString(); }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    int Execute(const TAddRequest &) override { return 0; }
    void Focus() override {}
    void ApplyLanguage() override {}
};

// A countdown box with a fake main window and power layer behind it.
struct CountdownFixture
{
    // Gives the text of a refused exit a known value, so that a test can recognise the notice.
    CountdownFixture() { main.LanguageTexts[{TLanguageSection::UserMessages, 14212}] = "Not now"; }

    // Does not stop when the box hides, so callers pass the exact number of ticks they mean.
    void tick(int times)
    {
        for (int k = 0; k < times; ++k)
            box.TimerTimer();
    }

    // The fakes are declared before the box because members are destroyed in reverse order: the
    // box refers to main and must go first.
    FakeMainForm main;
    FakeSystemFacilities system;
    TMessageForm box{main, nullptr};
};

} // namespace

// Runs the six actions twice, once started by the count and once by a click on OK, and expects the
// same effect from both.
TEST(MessageForm, CountdownBoxActions)
{
    struct Case
    {
        int action;
        QStringList powerCalls;
        bool exits;
    };
    // The fake records a call as text with its arguments, so the expected string is built from the
    // number of the enum value.
    const QString powerOff = QStringLiteral("RequestPowerAction(%1, false)").arg(int(TPowerAction::PowerOff));
    const QString hibernate = QStringLiteral("RequestPowerAction(%1, false)").arg(int(TPowerAction::Hibernate));
    const QString suspend = QStringLiteral("RequestPowerAction(%1, false)").arg(int(TPowerAction::Suspend));
    // Hanging up alone neither asks for a power action nor exits. Just the two exit actions reach
    // ExitActionExecute, and the other three each make one power request.
    const Case cases[] = {
        {CountdownShutDown, {powerOff}, false}, {CountdownHangUp, {}, false},
        {CountdownExit, {}, true},              {CountdownHangUpAndExit, {}, true},
        {CountdownHibernate, {hibernate}, false}, {CountdownStandBy, {suspend}, false},
    };
    for (const bool byOK : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("action %1 %2").arg(c.action).arg(byOK ? "by OK" : "by the count").toStdString());
            CountdownFixture f;
            // Set before the countdown starts, so that the power request is accepted and the box
            // may close.
            f.system.AcceptsPowerAction = true;
            f.box.StartActionCountdown(2, "C", "T", 10, c.action);
            ASSERT_TRUE(f.box.isVisible());
            EXPECT_FALSE(f.box.isModal());
            EXPECT_TRUE(f.box.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(f.box.DefaultButton, f.box.BitBtn1);
            EXPECT_EQ(f.box.BitBtn1->text(), MessageButtonCaptions[0]);
            EXPECT_EQ(f.box.BitBtn3->text(), MessageButtonCaptions[3]);
            EXPECT_FALSE(f.box.BitBtn2->isVisible());
            if (byOK) {
                f.box.BitBtn1->click();
            } else {
                // Ten ticks show 10 down to 1 and leave the box open; the eleventh acts and hides
                // it.
                f.tick(10);
                EXPECT_TRUE(f.box.isVisible());
                EXPECT_EQ(f.box.BitBtn1->text(), MessageButtonCaptions[0] + " (1)");
                f.tick(1);
            }
            EXPECT_FALSE(f.box.isVisible());
            // A timer left running behind the hidden box could carry out the action a second time.
            EXPECT_FALSE(f.box.Timer->isActive());
            EXPECT_EQ(f.system.callsStartingWith("RequestPowerAction"), c.powerCalls);
            EXPECT_EQ(f.main.wasCalled("ExitActionExecute"), c.exits);
        }
    }
}

// While closing is refused the box stays and counts again. A click on OK also explains the refusal
// in a notice, and the exit goes through once closing is allowed.
TEST(MessageForm, CountdownBoxWaitsWhileTheProgramCannotClose)
{
    CountdownFixture f;
    f.main.CloseAllowed = false;
    f.box.StartActionCountdown(2, "C", "T", 10, CountdownExit);
    // The eleventh tick tries to exit and is refused. No handler is queued for a message box here,
    // so the refusal by the count has to stay silent.
    f.tick(11);
    EXPECT_TRUE(f.box.isVisible());
    f.tick(1);
    EXPECT_EQ(f.box.BitBtn1->text(), MessageButtonCaptions[0] + " (10)"); // the count starts again at 10

    QString notice;
    // Queued before the click, because the notice is modal and holds click until it is accepted.
    onNextModal([&](QWidget *modal) {
        if (auto *message = qobject_cast<QMessageBox *>(modal)) {
            notice = message->text();
            message->accept();
        }
    });
    f.box.BitBtn1->click();
    EXPECT_EQ(notice, "Not now");
    EXPECT_TRUE(f.box.isVisible());
    EXPECT_FALSE(f.main.wasCalled("ExitActionExecute"));

    f.main.CloseAllowed = true;
    // Eleven ticks cover a full count of 10, so they suffice wherever the refused click left the
    // count.
    f.tick(11);
    EXPECT_TRUE(f.main.wasCalled("ExitActionExecute"));
}

TEST(MessageForm, CountdownBoxCancelAndEscapeHideIt)
{
    for (const bool escape : {false, true}) {
        CountdownFixture f;
        f.box.StartActionCountdown(2, "C", "T", 10, CountdownExit);
        if (escape)
            messageFormPressEscape(f.box);
        else
            f.box.BitBtn3->click();
        EXPECT_FALSE(f.box.isVisible());
        EXPECT_FALSE(f.box.Timer->isActive());
        // Stricter than looking for the exit call: cancelling must not cause any recorded call on
        // the main window.
        EXPECT_TRUE(f.main.Calls.isEmpty());
    }
}

TEST(MessageForm, CountdownBoxCreepsWhileInactive)
{
    CountdownFixture f;
    f.box.StartActionCountdown(2, "C", "T", 60, CountdownExit);
    // Another window has to take the activation, as the box moves only while it is inactive. The
    // events are processed so that the change has arrived before it is checked.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    ASSERT_FALSE(f.box.isActiveWindow());
    const QRect screen = f.box.screen()->geometry();
    // Starts well away from the edges, so that one step of 7 pixels each way cannot wrap.
    f.box.move(screen.topLeft() + QPoint(100, 50));
    const QPoint start = f.box.frameGeometry().topLeft();
    f.tick(1);
    EXPECT_EQ(f.box.frameGeometry().topLeft(), start + QPoint(7, 7));

    // Near the bottom right corner it wraps round the screen.
    const QSize frame = f.box.frameGeometry().size();
    // The frame is left 3 pixels from the right and bottom edges, so a step of 7 goes 4 too far
    // and the box reappears 4 pixels from the top left. The sum uses the width because
    // QRect::right() is one pixel less.
    f.box.move(screen.left() + screen.width() - frame.width() - 3, screen.top() + screen.height() - frame.height() - 3);
    f.tick(1);
    EXPECT_EQ(f.box.frameGeometry().topLeft(), screen.topLeft() + QPoint(4, 4));

    // The active box stays where it is.
    f.box.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(f.box.isActiveWindow());
    const QPoint active = f.box.frameGeometry().topLeft();
    f.tick(1);
    EXPECT_EQ(f.box.frameGeometry().topLeft(), active);
}

// Plays the question about an ignored link: the user may type a new link, take it as a page, open
// it in the browser or cancel. The answer and the link left in asked are both checked.
TEST(MessageForm, IgnoredLinkQuestion)
{
    TestFolders folders;
    FakeMainForm main;
    const QString link = "http://example.org/page";
    const auto answerInput = [](const QString &typed, bool accepted) {
        // The values are captured by copy because the handler runs later, inside the dialog's
        // loop. ASSERT_NE returns from the function around it, so the handler has to return
        // nothing.
        return [typed, accepted](QWidget *modal) {
            auto *input = qobject_cast<QInputDialog *>(modal);
            ASSERT_NE(input, nullptr);
            input->setTextValue(typed);
            accepted ? input->accept() : input->reject();
        };
    };
    struct Case
    {
        const char *name;
        std::function<void(TMessageForm &)> act;
        int answer;
        QString linkAfter;
    };
    // The click on BitBtn2 opens the input dialog, so its handler is queued first. That handler
    // fills the dialog in and then queues the step for the moment the box is modal again. If the
    // new link ends the question, the step is dropped with the box.
    const auto replaceWith = [&](const QString &typed, bool accepted, std::function<void(TMessageForm &)> then) {
        return [=](TMessageForm &box) {
            onNextModal([&box, then, input = answerInput(typed, accepted)](QWidget *modal) {
                input(modal);
                whenModalAgain(box, then);
            });
            box.BitBtn2->click();
        };
    };
    const auto cancel = [](TMessageForm &box) { box.BitBtn4->click(); };
    const auto tickOut = [](TMessageForm &box) {
        for (int tick = 0; tick < 40 && box.isVisible(); ++tick)
            box.TimerTimer();
    };
    // An accepted link comes back as typed, with its leading blank, while an input of blanks alone
    // counts as none and leaves the question open. In the rows that do not answer 1 the link is
    // unchanged.
    const Case cases[] = {
        {"new link", replaceWith(" ftp://example.org/file.zip", true, cancel), 1,
         " ftp://example.org/file.zip"},
        {"blank input shows the box again", replaceWith("   ", true, cancel), 2, link},
        {"input cancelled", replaceWith("http://x/", false, tickOut), 2, link},
        {"download as a page", [](TMessageForm &box) { box.BitBtn3->click(); }, 6, link},
        {"Cancel", cancel, 2, link},
        {"countdown", tickOut, 2, link},
        {"Escape does nothing",
         [](TMessageForm &box) {
             // The later click on BitBtn3 proves that the box survived: had Escape closed it, the
             // answer would not be 6.
             messageFormPressEscape(box);
             if (box.isVisible())
                 box.BitBtn3->click();
         },
         6, link},
        {"open in the browser keeps the question",
         [&](TMessageForm &box) {
             box.BitBtn1->click();
             // The link is stored only while the question is open, so it has to be read inside the
             // step. The focus moves on to BitBtn2.
             EXPECT_EQ(AppSettingsStore().ReadSetting("IgnoringURL"), link);
             EXPECT_TRUE(box.isVisible());
             EXPECT_EQ(box.focusWidget(), box.BitBtn2);
             box.BitBtn4->click();
         },
         2, link},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An old value is planted so that the check for an empty setting shows a real clearing,
        // also in the rows that never open the browser.
        AppSettingsStore().WriteSetting("IgnoringURL", "left over");
        TMessageForm box(main, nullptr, false);
        QString asked = link;
        whileOpen(box, c.act);
        EXPECT_EQ(
            box.AskIgnoredURL(
                {.Icon = MessageBoxQuestion, .Caption = "C", .Text = "T", .CountdownSeconds = 30}, asked),
            c.answer);
        EXPECT_EQ(asked, c.linkAfter);
        EXPECT_TRUE(AppSettingsStore().ReadSetting("IgnoringURL").isEmpty());
        // Cancel is the default here, which is why the countdown row answers 2.
        EXPECT_EQ(box.DefaultButton, box.BitBtn4);
        const QString captions[] = {MessageButtonCaptions[6], MessageButtonCaptions[7], MessageButtonCaptions[8],
                                    MessageButtonCaptions[3]};
        EXPECT_EQ(box.BitBtn1->text(), captions[0]);
        EXPECT_EQ(box.BitBtn3->text(), captions[2]);
        // Only the start is compared, as the default button's caption may end in a count such as
        // (30).
        EXPECT_EQ(box.BitBtn4->text().left(captions[3].size()), captions[3]);
        // Equal margins on both sides: if BitBtn1 starts at 20, BitBtn4 must end 20 before the
        // right edge.
        EXPECT_EQ(box.BitBtn4->x() + box.BitBtn4->width() + box.BitBtn1->x(), box.width()); // centred row
    }
}

TEST(MessageForm, ABoxGoesOnTopOfTheFirstTenAddWindows)
{
    QWidget owner;
    // Slots 9 and 10 are the two sides of the limit. Each slot gets a fresh main window, so a
    // single add window is shown at a time.
    for (const int slot : {0, 9, 10, 19}) {
        SCOPED_TRACE(slot);
        FakeMainForm main;
        main.Windows.Put(slot, std::make_unique<ShownAddWindow>());
        TMessageForm box(main, &owner, false);
        EXPECT_EQ(box.StayOnTop, slot < 10);
        // A box that goes on top gives up its owner and becomes a window of its own; otherwise it
        // keeps the owner it was given.
        EXPECT_EQ(box.parentWidget() == nullptr, slot < 10);
        EXPECT_EQ(bool(box.windowFlags() & Qt::WindowStaysOnTopHint), slot < 10);
        TMessageForm plain(main, &owner); // the countdown box's constructor never turns on top by itself
        EXPECT_FALSE(plain.StayOnTop);
        EXPECT_EQ(plain.parentWidget(), &owner);
    }
}
