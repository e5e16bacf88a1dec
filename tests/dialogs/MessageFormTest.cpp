#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "dialogs/MessageF.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "services/MainWindowServices.h"

namespace {

// Runs step on the box once its modal loop runs.
void whileOpen(TMessageForm &box, std::function<void(TMessageForm &)> step)
{
    QTimer::singleShot(0, &box, [&box, step] { step(box); });
}

void pressEscape(TMessageForm &box)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
}

int answerOf(QPushButton *button)
{
    return button->property("answer").toInt();
}

} // namespace

TEST(MessageForm, ButtonTableAndLayout)
{
    struct Case
    {
        QString buttons;
        QString defaultButton;
        int textLength;
        // Answer of BitBtn1 to 3, 0 for a hidden button.
        int answers[3];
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
        TMessageForm box(nullptr, false);
        EXPECT_EQ(box.Execute(0, "Caption", QString(c.textLength, u'x'), 30, c.buttons, c.defaultButton, true), 0);
        const QPushButton *shown[] = {box.BitBtn1, box.BitBtn2, box.BitBtn3};
        for (int k = 0; k < 3; ++k) {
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
            EXPECT_EQ(box.BitBtn2->x(), int(c.clientWidth / 2.0 - box.BitBtn2->width() / 2.0));
        }
        EXPECT_EQ(box.windowTitle(), "Caption");
        box.close();
    }
}

TEST(MessageForm, CaptionsComeFromTheTableOrTheCaller)
{
    TMessageForm box(nullptr, false);
    box.Execute(3, "C", "T", 30, "REPLACE RENAME CANCEL", "REPLACE", true, "", "Keep both");
    EXPECT_EQ(box.BitBtn1->text(), MessageButtonCaptions[4]);
    EXPECT_EQ(box.BitBtn2->text(), "Keep both");
    EXPECT_EQ(box.BitBtn3->text(), MessageButtonCaptions[3]);
    TMessageForm yes(nullptr, false);
    yes.Execute(3, "C", "T", 30, "YES NO", "YES", true, "Resume");
    EXPECT_EQ(yes.BitBtn1->text(), "Resume");
    EXPECT_EQ(yes.BitBtn3->text(), MessageButtonCaptions[2]);
}

TEST(MessageForm, ModalAnswers)
{
    struct Case
    {
        const char *name;
        QString buttons;
        QString defaultButton;
        std::function<void(TMessageForm &)> act;
        int answer;
    };
    const auto tickOut = [](TMessageForm &box) {
        for (int tick = 0; tick < 40 && box.isVisible(); ++tick)
            box.TimerTimer();
    };
    const Case cases[] = {
        {"countdown takes No", "YES NO", "NO", tickOut, 7},
        {"No clicked", "YES NO", "NO", [](TMessageForm &box) { box.BitBtn3->click(); }, 7},
        {"Yes clicked", "YES NO", "NO", [](TMessageForm &box) { box.BitBtn1->click(); }, 6},
        {"Escape beside No", "YES NO", "NO", pressEscape, 2},
        {"Escape on a lone OK", "OK", "OK", pressEscape, 1},
        {"Escape beside Cancel", "OK CANCEL", "OK", pressEscape, 2},
        {"Replace", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn1->click(); }, 6},
        {"Rename", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn2->click(); }, 7},
        {"Cancel", "REPLACE RENAME CANCEL", "REPLACE", [](TMessageForm &box) { box.BitBtn3->click(); }, 2},
        {"closed by the window system", "YES NO", "YES", [](TMessageForm &box) { box.close(); }, 2},
        {"Enter takes the default", "YES NO", "YES",
         [](TMessageForm &box) {
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
             QApplication::sendEvent(box.focusWidget(), &enter);
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
             QApplication::sendEvent(box.focusWidget(), &release);
         },
         6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMessageForm box(nullptr, false);
        whileOpen(box, c.act);
        EXPECT_EQ(box.Execute(3, "C", "T", 30, c.buttons, c.defaultButton, false), c.answer);
    }
}

TEST(MessageForm, CountdownShowsEverySecondAndAnswersOnTheTickAfterTheLast)
{
    TMessageForm box(nullptr, false);
    QStringList captions;
    int answeredOnTick = 0;
    whileOpen(box, [&](TMessageForm &form) {
        captions.append(form.BitBtn1->text());
        for (int tick = 1; tick <= 40 && form.isVisible(); ++tick) {
            form.TimerTimer();
            captions.append(form.BitBtn1->text());
            if (!form.isVisible())
                answeredOnTick = tick;
        }
    });
    EXPECT_EQ(box.Execute(3, "C", "T", 30, "YES NO", "YES", false), 6);
    EXPECT_EQ(answeredOnTick, 31);
    ASSERT_EQ(captions.size(), 32);
    EXPECT_EQ(captions[0], MessageButtonCaptions[1]);
    EXPECT_EQ(captions[1], MessageButtonCaptions[1] + " (30)");
    EXPECT_EQ(captions[2], MessageButtonCaptions[1] + " (29)");
    EXPECT_EQ(captions[31], MessageButtonCaptions[1] + " (0)");
}

TEST(MessageForm, CheckBoxVariants)
{
    TestFolders folders;
    TProgrammOptions options;
    const auto saved = [] { return !AppSettingsStore().ReadSetting("MaxNumberSections").isEmpty(); };
    struct Case
    {
        const char *name;
        bool dontShowAgain; // else bound to a variable
        bool before;
        bool tick;
        bool checkBoxShown;
        bool after;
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
        TMessageForm box(nullptr, false);
        box.Options = &options;
        bool value = c.before;
        bool shown = false;
        whileOpen(box, [&](TMessageForm &form) {
            shown = form.DontShowCheckBox->isVisible();
            form.DontShowCheckBox->setChecked(c.tick);
            form.BitBtn1->click();
        });
        const int answer =
            c.dontShowAgain
                ? box.ExecuteDontShowAgain(3, "C", "T", 30, "YES NO", "YES", "Never again", value, false)
                : box.ExecuteWithCheckBox(3, "C", "T", 30, "YES NO", "YES", "For all", value, false);
        EXPECT_EQ(answer, 6);
        EXPECT_EQ(shown, c.checkBoxShown);
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(saved(), c.saves);
    }
}
