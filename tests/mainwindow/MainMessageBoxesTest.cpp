#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/MessageF.h"
#include "foundation/AppContext.h"
#include "mainwindow/Globals.h"
#include "mainwindow/MainF.h"

namespace {

// Acts on the next box that opens; records whether one did.
class NextBox
{
public:
    explicit NextBox(std::function<void(TMessageForm &)> act)
    {
        QTimer::singleShot(0, [this, act] {
            if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
                Seen = true;
                CheckBoxShown = box->DontShowCheckBox->isVisible();
                act(*box);
            }
        });
    }
    // Lets the act run even when no box opened, so that it cannot reach a later box.
    ~NextBox() { QCoreApplication::processEvents(); }

    bool Seen = false;
    bool CheckBoxShown = false;
};

void tickAndAnswerYes(TMessageForm &box)
{
    box.DontShowCheckBox->setChecked(true);
    box.BitBtn1->click();
}

class MainMessageBoxes : public ::testing::Test
{
protected:
    int askOnce(int id, std::function<void(TMessageForm &)> act, bool *seen = nullptr, bool *checkBox = nullptr)
    {
        NextBox next(std::move(act));
        const int answer = form().ShowMessageBoxOnce(3, id, "C", "T", 30, "YES NO", "NO", false, false, nullptr);
        QCoreApplication::processEvents();
        if (seen)
            *seen = next.Seen;
        if (checkBox)
            *checkBox = next.CheckBoxShown;
        return answer;
    }
    TMainForm &form() { return windows.mainForm(); }

    TestFolders folders;
    TProgramWindows windows;
};

} // namespace

TEST_F(MainMessageBoxes, OnlyPlainBoxesAreCountedAsOpen)
{
    int openInside = -1;
    bool serviceSaysOpen = false;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            serviceSaysOpen = AppContext().MainWindow->IsMessageBoxOpen();
            box.BitBtn3->click();
        });
        TMessageBox question;
        question.Buttons = "YES NO";
        question.DefaultButton = "YES";
        EXPECT_EQ(AppContext().MainWindow->ShowMessageBox(question), 7);
    }
    EXPECT_EQ(openInside, 1);
    EXPECT_TRUE(serviceSaysOpen);
    EXPECT_EQ(form().OpenMessageBoxes, 0);

    bool askAgain = true;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            box.BitBtn2->click();
        });
        EXPECT_EQ(form().ShowMessageBoxDontAsk(0, "C", "T", 30, "OK", "OK", "Never", askAgain, false, false), 1);
    }
    EXPECT_EQ(openInside, 0);
    EXPECT_FALSE(AppContext().MainWindow->IsMessageBoxOpen());
}

TEST_F(MainMessageBoxes, RemembersTickedAnswersForAllDownloads)
{
    bool seen = false;
    bool checkBox = false;
    // The apply-to-all question carries the check box even without busy downloads.
    EXPECT_EQ(askOnce(14210, tickAndAnswerYes, &seen, &checkBox), 6);
    EXPECT_TRUE(checkBox);
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");
    EXPECT_EQ(askOnce(14210, tickAndAnswerYes, &seen), 6);
    EXPECT_FALSE(seen);

    // Another question with under two busy downloads: no check box, nothing remembered.
    EXPECT_EQ(askOnce(14300, tickAndAnswerYes, &seen, &checkBox), 6);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(checkBox);
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");

    // ... but an answer remembered earlier is still reused.
    form().RememberedAnswers += "14300=7&";
    EXPECT_EQ(askOnce(14300, tickAndAnswerYes, &seen), 7);
    EXPECT_FALSE(seen);

    // Cancel is never remembered, ticked or not.
    form().RememberedAnswers.clear();
    EXPECT_EQ(askOnce(14210, [](TMessageForm &box) {
                  box.DontShowCheckBox->setChecked(true);
                  box.close();
              }),
              2);
    EXPECT_TRUE(form().RememberedAnswers.isEmpty());

    // A remembered entry that is no number counts as absent and is asked again, then replaced.
    form().RememberedAnswers = "14210=x&";
    EXPECT_EQ(askOnce(14210, tickAndAnswerYes, &seen), 6);
    EXPECT_TRUE(seen);
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");
}

TEST_F(MainMessageBoxes, EveryTwentiethReuseLetsPendingEventsRun)
{
    form().RememberedAnswers = "14210=6&";
    int processed = 0;
    const auto post = [&] { QMetaObject::invokeMethod(&form(), [&] { ++processed; }, Qt::QueuedConnection); };
    const auto reuse = [&] {
        EXPECT_EQ(form().ShowMessageBoxOnce(3, 14210, "C", "T", 30, "YES NO", "NO", false, false, nullptr), 6);
    };
    post();
    reuse(); // the 1st
    EXPECT_EQ(processed, 1);
    post();
    for (int k = 2; k <= 20; ++k)
        reuse();
    EXPECT_EQ(processed, 1);
    reuse(); // the 21st
    EXPECT_EQ(processed, 2);
}

TEST_F(MainMessageBoxes, OtherWindowsReachTheBoxesThroughTheMainForm)
{
    int answer = 0;
    int openInside = -1;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            box.BitBtn1->click();
        });
        EXPECT_EQ(MainForm->ShowMessageBoxVar(answer, 3, "C", "T", 30, "YES NO", "NO", false, false, nullptr), 6);
    }
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(openInside, 1);

    bool ticked = true;
    {
        NextBox next([](TMessageForm &box) {
            box.DontShowCheckBox->setChecked(false);
            box.BitBtn3->click();
        });
        EXPECT_EQ(MainForm->ShowMessageBoxWithCheckBox(3, "C", "T", 30, "YES NO", "NO", "All", ticked, false, false),
                  7);
    }
    EXPECT_FALSE(ticked);
}
