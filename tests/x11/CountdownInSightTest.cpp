// The windows that count down, on a real X server under a real window manager, against every window of the
// program kept on top: a count runs only while the user can see its window.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <gtest/gtest.h>

#include "SightFixtures.h"
#include "ServerView.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "mainwindow/CreatedForm.h"
#include "services/DialogServices.h"
#include "widgets/ProgressF.h"

namespace {

// Far from its end: no count here runs out and acts.
constexpr int longCount = 100;

// The question each kind of counting window is, opened over the main window; whileOpen runs while it is
// open and the window is then answered with No or closed.
struct CountingKind
{
    // Shown in the failure trace of each combination.
    const char *Name;
    // The CountingWindow handed to whileOpen is a local of the opener, and its functions refer to
    // the open window, so nothing may keep it past the call. Open returns only after the window
    // was answered, closed or hidden.
    std::function<void(CreatedForm &, const std::function<void(CountingWindow &)> &whileOpen)> Open;
};

// A download that cannot be resumed, downloading: stopping all asks first.
void askToStopAll(CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen)
{
    TDownloadFileData &running = addDownload(created.form(), 1, StateDownloading);
    running.ResumeMode = ResumeNotSupported;
    created.form().ProgrammOptions->IAskWhenStopUnsupportedResumeFiles = true;
    // Queued before StopAll, which holds the caller while the question is open: the timer fires in
    // the question's own event loop, where the box is the active modal widget.
    QTimer::singleShot(0, [&whileOpen] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        // A failed assertion here leaves only this function, not the test.
        ASSERT_NE(box, nullptr);
        CountingWindow counting = countingMessageBox(*box);
        whileOpen(counting);
        // whileOpen may have left the box hidden, and then there is no button to answer with.
        if (box->BitBtn3->isVisible())
            box->BitBtn3->click();
    });
    QString stopped;
    // Returns once the box was answered; the text it hands back has to stay empty.
    created.list->StopAll(false, false, false, stopped);
    EXPECT_EQ(stopped, QString()) << "answered No";
}

const CountingKind countingKinds[] = {
    {"the stop question", askToStopAll},
    {"the stop question opened beside a completion window",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         // Held until askToStopAll has returned, so the completion window is there for the whole
         // life of the question.
         const std::unique_ptr<IDownloadCompleteWindow> beside =
             AppContext().Dialogs->CreateDownloadCompleteWindow(nullptr);
         beside->ShowForDownload("b.zip", "/tmp/b.zip", "http://127.0.0.1/b.zip", 10);
         // The interface gives no access to the widget's position, hence the cast; the reference
         // form throws if the window is not a widget.
         dynamic_cast<QWidget &>(*beside).move(0, 0);
         askToStopAll(created, [&whileOpen](CountingWindow &counting) {
             // Makes sure this case really tests a question that is itself kept on top.
             EXPECT_TRUE(counting.Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
             whileOpen(counting);
         });
     }},
    {"the end-of-downloads countdown",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TMessageForm &box = created.form().UseCountdownBox();
         // Returns with the box still open, so unlike the stop question this one needs no timer to
         // reach it.
         box.StartActionCountdown(MessageBoxInformation, "Hang up", "Hanging up", longCount, CountdownHangUp);
         CountingWindow counting = countingMessageBox(box);
         whileOpen(counting);
         box.BitBtn3->click();
     }},
    {"Links to download",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TCatchURLsForm links(created.form(), &created.form());
         // Set before the window is shown, so that its count begins far from the end.
         links.TimerTag = longCount;
         links.show();
         takeOverCount(links);
         // Window, the reading of what is left, and one tick: tickAndCheck uses the last two to
         // drive the count by hand instead of waiting real seconds.
         CountingWindow counting{&links, [&links] { return links.TimerTag; }, [&links] { links.TimerTimer(); }};
         whileOpen(counting);
         links.reject();
     }},
    {"the login window",
     [](CreatedForm &created, const std::function<void(CountingWindow &)> &whileOpen) {
         TLoginDialogForm login(created.form(), &addDownload(created.form()), &created.form());
         login.ShowForDownload({});
         takeOverCount(login);
         CountingWindow counting{&login, [&login] { return login.CloseTimerTag; },
                                 [&login] { login.CloseTimerTimer(); }};
         whileOpen(counting);
         login.hide();
     }},
};

// What becomes of the covering window after two ticks under it.
enum class Afterwards
{
    StaysOver,
    Minimised,
    Closed,
};

std::ostream &operator<<(std::ostream &out, Afterwards afterwards)
{
    // Indexed by the enumerator's value, so the order must follow Afterwards: Minimised is 1 and
    // reads "is minimised". A new enumerator needs its text at the same place.
    static const char *const names[] = {"stays over it", "is minimised", "is closed"};
    return out << names[int(afterwards)];
}

class CountdownInSight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stacking and minimising are judged by the X server, so another Qt platform would make
        // the results meaningless. A failure in SetUp keeps the test body from running.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(screen.WindowManagerRuns()) << "the test needs a window manager on its X server";
    }

    // One second of the count: it runs exactly when the user saw the window before it.
    void tickAndCheck(CountingWindow &counting, const char *when)
    {
        ASSERT_TRUE(screen.Settle());
        // Sight and count are both read before the tick, since the tick is judged by what the user
        // saw until then. From 100, a seen window must go to 99 and an unseen one must stay at
        // 100.
        const bool seen = screen.Sees(*counting.Window);
        const int left = counting.Left();
        counting.Tick();
        EXPECT_EQ(counting.Left(), seen ? left - 1 : left) << when << (seen ? ", seen" : ", unseen");
    }

    ServerView screen;
};

} // namespace

TEST_F(CountdownInSight, EveryCountingWindowCountsOnlyWhileNoWindowOfTheProgramHidesIt)
{
    for (const CountingKind &counting : countingKinds) {
        for (const CoveringKind &covering : coveringKinds) {
            for (const Afterwards afterwards : {Afterwards::StaysOver, Afterwards::Minimised, Afterwards::Closed}) {
                SCOPED_TRACE(testing::Message() << counting.Name << ", covered by " << covering.Name << " that "
                                                << afterwards);
                // A new main window for every combination, so that no option, download or leftover
                // window reaches the next one.
                CreatedForm created;
                created.form().show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&created.form()));
                counting.Open(created, [&](CountingWindow &open) {
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(open.Window));
                    tickAndCheck(open, "before it was covered");
                    // tickAndCheck accepts an unseen window whose count stands still, so sight has
                    // to be demanded separately; otherwise a window that never showed would pass.
                    ASSERT_TRUE(screen.Sees(*open.Window)) << "nothing covered it yet";
                    const Cover shown = covering.Show(created.form());
                    // Closing may delete the cover; the guarded pointer then turns null, and the
                    // checks below rely on that.
                    const QPointer<QWidget> cover = shown.Window;
                    ASSERT_TRUE(cover && QTest::qWaitForWindowExposed(cover));
                    // With both top left corners at one point the cover lies over the window,
                    // wherever the window manager had placed the two.
                    cover->move(open.Window->frameGeometry().topLeft());
                    cover->raise();
                    ASSERT_TRUE(screen.Settle());
                    // Without this the two covered ticks could run on a visible window and prove
                    // nothing about covering.
                    ASSERT_FALSE(screen.Sees(*open.Window)) << "covered";
                    tickAndCheck(open, "covered");
                    tickAndCheck(open, "covered a second");
                    if (afterwards == Afterwards::Minimised)
                        screen.Minimise(*cover);
                    else if (afterwards == Afterwards::Closed)
                        cover->close();
                    // No fixed result is expected here, only that the count follows sight. A count
                    // of 100 is 99 after the first tick, still 99 after the two covered ones, and
                    // 97 after these two if the window came back into view, else 99.
                    tickAndCheck(open, "afterwards");
                    tickAndCheck(open, "a second afterwards");
                    // A window minimised with its owner takes the owner's other windows along.
                    if (cover && afterwards != Afterwards::StaysOver && !screen.Shows(*cover) &&
                        screen.Shows(*open.Window)) {
                        // Demanded only when the cover still exists but has left the screen while
                        // the counting window is on it.
                        EXPECT_TRUE(screen.Sees(*open.Window)) << "uncovered";
                    }
                    // A cover that stayed over the window goes now, before the opener answers or
                    // closes the counting window.
                    if (cover)
                        cover->close();
                });
            }
        }
    }
}

// The end-of-downloads countdown counts for a user who may have gone: it shows and counts whenever the main
// window was minimised.
TEST_F(CountdownInSight, TheEndOfDownloadsCountdownShowsAndCountsWhileTheMainWindowIsMinimised)
{
    // Both orders matter: the box may open while its main window is already minimised, or be open
    // when that happens.
    for (const bool minimisedFirst : {true, false}) {
        SCOPED_TRACE(minimisedFirst ? "minimised before the countdown" : "minimised during the countdown");
        CreatedForm created;
        created.form().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&created.form()));
        // Checks that the window really left the screen, since a window manager may take its time
        // or ignore the request.
        const auto minimiseMainWindow = [&] {
            screen.Minimise(created.form());
            ASSERT_TRUE(screen.Settle());
            ASSERT_FALSE(screen.Shows(created.form()));
        };
        if (minimisedFirst)
            minimiseMainWindow();
        TMessageForm &box = created.form().UseCountdownBox();
        box.StartActionCountdown(MessageBoxInformation, "Hang up", "Hanging up", longCount, CountdownHangUp);
        CountingWindow counting = countingMessageBox(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        if (!minimisedFirst)
            minimiseMainWindow();
        ASSERT_TRUE(screen.Settle());
        // Stricter than tickAndCheck: the box must be seen and must count, from 100 to exactly 99.
        // No other tick may fall between the start of the countdown and this one.
        EXPECT_TRUE(screen.Sees(box));
        counting.Tick();
        EXPECT_EQ(counting.Left(), longCount - 1);
        box.BitBtn3->click();
    }
}
