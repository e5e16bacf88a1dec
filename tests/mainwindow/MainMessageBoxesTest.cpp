/*
 * Drives the main form's message boxes from inside their own modal loops and checks answers,
 * remembered choices, the count of open boxes and the slots of link questions. A test first queues
 * an act with NextBox, then makes the call that opens a box. The box's event loop runs the act,
 * which clicks a button, and the call returns the answer as a number: 6 for yes, 7 for no, 2 for a
 * closed box. The countdown tests use modeless boxes as well, which they find among the form's
 * children and tick by hand.
 */
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/MessageF.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/AppContext.h"
#include "services/DialogServices.h"
#include "mainwindow/MainF.h"

namespace {

// Acts on the next box that opens; records whether one did.
class NextBox
{
public:
    // Must be made before the call that opens the box. The zero timer cannot fire until events are
    // processed, which the modal box does in its own loop, and by then the box is the active modal
    // widget. The timer holds a pointer to this object, so the object has to outlive it.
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
    // Asks with one act queued. When a remembered answer is reused no box opens, so the act does
    // not run and Seen stays false. The out values are written only where a pointer was passed, so
    // a caller's flag otherwise keeps its value from an earlier call.
    int askOnce(int id, std::function<void(TMessageForm &)> act, bool *seen = nullptr, bool *checkBox = nullptr)
    {
        NextBox next(std::move(act));
        const int answer = form().ShowMessageBoxOnce(id, question);
        // Uses up the timer if no box did, before Seen is read and while nothing modal is open.
        QCoreApplication::processEvents();
        if (seen)
            *seen = next.Seen;
        if (checkBox)
            *checkBox = next.CheckBoxShown;
        return answer;
    }
    TMainForm &form() { return windows.mainForm(); }
    // A completion window, which the program keeps above its other windows, shown for a file.
    static std::unique_ptr<IDownloadCompleteWindow> showCompletionWindow()
    {
        std::unique_ptr<IDownloadCompleteWindow> window = AppContext().Dialogs->CreateDownloadCompleteWindow(nullptr);
        if (window)
            window->ShowForDownload("a.zip", "/tmp/a.zip", "http://127.0.0.1/a.zip", 10);
        return window;
    }

    // The default is NO, so an answer of 6 must come from a click and cannot be the default
    // button's.
    const TMessageBox question{.Icon = MessageBoxQuestion,
                               .Caption = "C",
                               .Text = "T",
                               .CountdownSeconds = 30,
                               .Buttons = "YES NO",
                               .DefaultButton = "NO"};
    // Members are made in this order and destroyed in reverse, so the folders exist before the
    // windows start and are still there while they shut down.
    TestFolders folders;
    TProgramWindows windows;
};

} // namespace

TEST_F(MainMessageBoxes, OnlyPlainBoxesAreCountedAsOpen)
{
    int openInside = -1;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            box.BitBtn3->click();
        });
        // Hides the fixture's question. Its default is YES, so the 7 below shows that the click on
        // BitBtn3 decided the answer.
        TMessageBox question;
        question.Buttons = "YES NO";
        question.DefaultButton = "YES";
        EXPECT_EQ(AppContext().MainWindow->ShowMessageBox(question), 7);
    }
    EXPECT_EQ(openInside, 1);
    EXPECT_EQ(form().OpenMessageBoxes, 0);

    bool askAgain = true;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            box.BitBtn2->click();
        });
        EXPECT_EQ(form().ShowMessageBoxDontAsk({.Caption = "C", .Text = "T", .CountdownSeconds = 30}, "Never",
                                               askAgain, true),
                  1);
    }
    // The first box left 1 in openInside, so a 0 here also shows that the second act ran.
    EXPECT_EQ(openInside, 0);
    EXPECT_EQ(form().OpenMessageBoxes, 0);
}

TEST_F(MainMessageBoxes, AModelessBoxStaysOpenAfterTheCallUntilItIsAnswered)
{
    TMessageBox notice;
    notice.Text = "Still here";
    notice.CountdownSeconds = 30;
    notice.Modeless = true;
    // A modeless box has no answer to give yet, so the call returns 0 at once.
    EXPECT_EQ(AppContext().MainWindow->ShowMessageBox(notice), 0);
    QCoreApplication::processEvents();
    QPointer<TMessageForm> shown;
    // The form may own other boxes, so the one wanted is picked by being visible and by its text.
    for (TMessageForm *box : form().findChildren<TMessageForm *>())
        if (box->isVisible() && box->InfoLabel->text() == "Still here")
            shown = box;
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(form().OpenMessageBoxes, 0);

    shown->DefaultButton->click();
    // The pointer turns null when the box is deleted, which happens some time after the click, so
    // events have to run until then.
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(form().OpenMessageBoxes, 0);
}

TEST_F(MainMessageBoxes, RemembersTickedAnswersForAllDownloads)
{
    bool seen = false;
    bool checkBox = false;
    // The apply-to-all question carries the check box even without busy downloads.
    EXPECT_EQ(askOnce(14210, tickAndAnswerYes, &seen, &checkBox), 6);
    EXPECT_TRUE(checkBox);
    // Each remembered answer is stored as id, equals sign, answer and an ampersand, so yes to
    // question 14210 reads "14210=6&".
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
    // The act would have answered 6, so 7 can only be the remembered value.
    EXPECT_EQ(askOnce(14300, tickAndAnswerYes, &seen), 7);
    EXPECT_FALSE(seen);

    // Cancel is never remembered, ticked or not.
    form().RememberedAnswers.clear();
    // Closing the box gives 2. The tick is set as well, to show that it does not make this answer
    // stick.
    EXPECT_EQ(askOnce(14210, [](TMessageForm &box) {
                  box.DontShowCheckBox->setChecked(true);
                  box.close();
              }),
              2);
    EXPECT_TRUE(form().RememberedAnswers.isEmpty());

    // A remembered entry that is no number counts as absent and is asked again, then replaced.
    form().RememberedAnswers = "14210=x&";
    // The entry is replaced and not added to: the text afterwards holds one entry for 14210, with
    // no trace of the x.
    EXPECT_EQ(askOnce(14210, tickAndAnswerYes, &seen), 6);
    EXPECT_TRUE(seen);
    EXPECT_EQ(form().RememberedAnswers, "14210=6&");
}

TEST_F(MainMessageBoxes, EveryTwentiethReuseLetsPendingEventsRun)
{
    form().RememberedAnswers = "14210=6&";
    int processed = 0;
    // A queued call runs only when the form's events are processed, so the counter shows whether a
    // reuse let that happen.
    const auto post = [&] { QMetaObject::invokeMethod(&form(), [&] { ++processed; }, Qt::QueuedConnection); };
    const auto reuse = [&] { EXPECT_EQ(form().ShowMessageBoxOnce(14210, question), 6); };
    post();
    reuse(); // the 1st
    EXPECT_EQ(processed, 1);
    post();
    // Reuses 2 to 20 leave the posted call waiting. Only the 21st, twenty after the 1st, lets it
    // run, so the counter goes from 1 to 2 there.
    for (int k = 2; k <= 20; ++k)
        reuse();
    EXPECT_EQ(processed, 1);
    reuse(); // the 21st
    EXPECT_EQ(processed, 2);
}

TEST_F(MainMessageBoxes, OtherWindowsReachTheBoxesThroughTheMainForm)
{
    int openInside = -1;
    {
        NextBox next([&](TMessageForm &box) {
            openInside = form().OpenMessageBoxes;
            box.BitBtn1->click();
        });
        // Asked through the shared context but counted on the form, which shows that both lead to
        // the same boxes.
        EXPECT_EQ(AppContext().MainWindow->ShowMessageBox(question), 6);
    }
    EXPECT_EQ(openInside, 1);

    // Starts as true and is unticked in the box, so false afterwards proves that the state of the
    // check box is written back.
    bool ticked = true;
    {
        NextBox next([](TMessageForm &box) {
            box.DontShowCheckBox->setChecked(false);
            box.BitBtn3->click();
        });
        EXPECT_EQ(form().ShowMessageBoxWithCheckBox(question, "All", ticked), 7);
    }
    EXPECT_FALSE(ticked);
}

TEST_F(MainMessageBoxes, IgnoredLinkQuestionsStayFindableWhileOpen)
{
    RecordingLauncher launcher;
    struct Case
    {
        QString link;
        bool opened;
    };
    // Web and FTP links reach the launcher, whatever the case of the scheme. A local path, a file
    // link and a script link must not, even though the user clicks the same button.
    const Case cases[] = {
        {"https://example.org/page", true},
        {"FTP://example.org/pub/", true},
        {"/home/user/run.sh", false},
        {"file:///home/user/run.sh", false},
        {"javascript:alert(1)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        launcher.Opened.clear();
        int slotInside = -1;
        NextBox next([&](TMessageForm &box) {
            // The box's index among the slots. An unregistered box would give the number of slots,
            // 10, and an act that never ran leaves -1. Slot 0 in each round also shows that the
            // previous question gave its slot back.
            slotInside = int(std::find(form().MessageWindows.begin(), form().MessageWindows.end(), &box) -
                             form().MessageWindows.begin());
            box.BitBtn1->click(); // open in the browser: the question stays
            box.BitBtn4->click();
        });
        // A copy, because the call takes the link by reference and can replace it, as the later
        // part of this test shows.
        QString link = c.link;
        // Through the services, as the downloads ask.
        EXPECT_EQ(AppContext().MainWindow->AskAboutIgnoredURL(question, link), 2);
        EXPECT_EQ(slotInside, 0);
        EXPECT_EQ(launcher.Opened.size(), c.opened ? 1 : 0);
    }
    EXPECT_EQ(std::count(form().MessageWindows.begin(), form().MessageWindows.end(), nullptr), 10);

    // With every slot taken the question still works, unregistered.
    TMessageForm open(form(), nullptr);
    // No slot is empty now. The count of ten further down proves that the question neither took
    // over a slot nor cleared one.
    form().MessageWindows.fill(&open);
    {
        NextBox next([](TMessageForm &box) {
            // Has to be queued before the click. The click opens an input dialog with a loop of
            // its own and does not return until that is answered, so a timer started after it
            // would come too late.
            QTimer::singleShot(0, [] {
                auto *input = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
                input->setTextValue("http://example.org/other");
                input->accept();
            });
            box.BitBtn2->click();
        });
        QString link = "http://example.org/page";
        // A link typed by the user ends the question with 1, and the new text comes back through
        // the reference.
        EXPECT_EQ(form().AskAboutIgnoredURL(question, link), 1);
        EXPECT_EQ(link, "http://example.org/other");
    }
    EXPECT_EQ(std::count(form().MessageWindows.begin(), form().MessageWindows.end(), &open), 10);
    // The form outlives the local box, so its slots must not go on pointing to it.
    form().MessageWindows.fill(nullptr);
}

// A box that counts down opens above a completion window, which is kept above the other windows.
TEST_F(MainMessageBoxes, ACountdownBoxOpensAboveAWindowKeptOnTop)
{
    const std::unique_ptr<IDownloadCompleteWindow> completed = showCompletionWindow();
    ASSERT_TRUE(completed && dynamic_cast<QWidget &>(*completed).isVisible());
    bool onTop = false;
    {
        NextBox next([&onTop](TMessageForm &box) {
            // Read while the box is open, since the box may be gone once the call has returned.
            onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box.DefaultButton->click();
        });
        form().ShowMessageBox({.Caption = "Error", .Text = "Failed", .CountdownSeconds = 30});
    }
    EXPECT_TRUE(onTop);
}

// A box that counts down, opened while nothing was kept on top, holds its count while a completion window
// (kept above the others) covers it, and counts on once it is uncovered.
TEST_F(MainMessageBoxes, ACountdownBoxCoveredLaterByAWindowKeptOnTopHoldsItsCount)
{
    // Whatever the program keeps on top goes first: the box opens while nothing is.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->hide();
    form().ShowMessageBox({.Text = "Counting", .CountdownSeconds = 30, .Modeless = true});
    QCoreApplication::processEvents();
    QPointer<TMessageForm> shown;
    for (TMessageForm *box : form().findChildren<TMessageForm *>())
        if (box->isVisible() && box->InfoLabel->text() == "Counting")
            shown = box;
    ASSERT_FALSE(shown.isNull());
    ASSERT_FALSE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "nothing was kept on top";
    // Later checks compare with this value and not with 30, since the count may already have moved
    // on.
    const int left = shown->TimerTag;

    const std::unique_ptr<IDownloadCompleteWindow> completed = showCompletionWindow();
    auto *completedWindow = dynamic_cast<QWidget *>(completed.get());
    ASSERT_TRUE(completedWindow && completedWindow->isVisible());
    // Puts the completion window's corner on the box's corner, so that the two overlap.
    completedWindow->move(shown->frameGeometry().topLeft());
    // Ticks are given by hand, so no real seconds have to pass. Two covered ticks leave the count
    // alone, and the one after hiding takes off exactly 1.
    shown->TimerTimer();
    shown->TimerTimer();
    EXPECT_EQ(shown->TimerTag, left) << "covered";
    completedWindow->hide();
    shown->TimerTimer();
    EXPECT_EQ(shown->TimerTag, left - 1);
    shown->DefaultButton->click();
    // Either end will do here: the box deleted or merely hidden.
    EXPECT_TRUE(waitUntil([&shown] { return shown.isNull() || !shown->isVisible(); }));
}

// Where no window manager tells the stacking, a window kept on top that covered a counting box and was then
// minimised covers it no more, though Qt still holds it visible at its old place.
TEST_F(MainMessageBoxes, ACountdownBoxCountsOnOnceTheWindowKeptOnTopOverItIsMinimised)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->hide();
    form().ShowMessageBox({.Text = "Counting", .CountdownSeconds = 30, .Modeless = true});
    QPointer<TMessageForm> shown;
    for (TMessageForm *box : form().findChildren<TMessageForm *>())
        if (box->isVisible() && box->InfoLabel->text() == "Counting")
            shown = box;
    ASSERT_FALSE(shown.isNull());
    const std::unique_ptr<IDownloadCompleteWindow> completed = showCompletionWindow();
    auto *completedWindow = dynamic_cast<QWidget *>(completed.get());
    completedWindow->move(shown->frameGeometry().topLeft());
    const int left = shown->TimerTag;
    // Shows first that the window really holds the count. Without this, the drop by 1 after
    // minimising would prove nothing.
    shown->TimerTimer();
    ASSERT_EQ(shown->TimerTag, left) << "covered";

    completedWindow->showMinimized();
    ASSERT_TRUE(completedWindow->isVisible());
    shown->TimerTimer();
    EXPECT_EQ(shown->TimerTag, left - 1);
    shown->DefaultButton->click();
}

TEST_F(MainMessageBoxes, OneCountdownBoxMadeOnFirstUse)
{
    EXPECT_EQ(form().CountdownBox, nullptr);
    // The first call makes the box and stores it in CountdownBox. The second must return the same
    // one.
    TMessageForm &box = form().UseCountdownBox();
    EXPECT_EQ(&form().UseCountdownBox(), &box);
    EXPECT_EQ(form().CountdownBox, &box);
    EXPECT_EQ(box.parentWidget(), nullptr) << "owned by no window, it stays in sight when the main window is minimised";
    EXPECT_FALSE(box.StayOnTop);
    EXPECT_FALSE(box.IgnoredURLMode);
}

TEST_F(MainMessageBoxes, ALaterLinkForTheSameFileAnswersTheOpenQuestion)
{
    // A hidden box in the first slot, though about the same file, is passed over.
    TMessageForm hidden(form(), nullptr);
    hidden.Link = "http://example.org/dir/setup.exe";
    form().MessageWindows[0] = &hidden;
    QList<bool> passed;
    // The act clicks no button. The question ends only because PassLinkToOpenQuestion accepts a
    // link, so if none matched, the box would stay open.
    NextBox next([&](TMessageForm &) {
        // Refused are another file name, the same name in other case, and text that is no link.
        for (const char *link : {"http://example.org/dir/other.exe", "http://example.org/dir/SETUP.exe", "not a link"})
            passed.append(form().PassLinkToOpenQuestion(QString::fromLatin1(link)));
        // Only the file name has to match: host and folder differ, yet setup.exe is the same. The
        // accepted link then becomes the answer's link.
        passed.append(form().PassLinkToOpenQuestion("http://mirror.example.org/pub/setup.exe"));
    });
    QString link = "http://example.org/dir/setup.exe";
    EXPECT_EQ(form().AskAboutIgnoredURL(question, link), 1);
    EXPECT_EQ(passed, (QList<bool>{false, false, false, true}));
    EXPECT_EQ(link, "http://mirror.example.org/pub/setup.exe");
    EXPECT_EQ(hidden.Link, "http://example.org/dir/setup.exe");
    // The hidden box still sits in slot 0 with this very link, so a slot being filled is not
    // enough; its box has to be visible.
    EXPECT_FALSE(form().PassLinkToOpenQuestion("http://example.org/dir/setup.exe")) << "no question is open";
    // The hidden box is local and the form lives longer, so the slot is emptied by hand.
    form().MessageWindows[0] = nullptr;
}
