// The dial window of the running program over a fake dial-up service whose dials report their states
// from a thread of their own: the log, the redials, the minimum speed and how the main window hears
// how a dial ended.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "fakes/FakeIntegration.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/AppContext.h"
#include "integration/DialUpF.h"
#include "integration/myras.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/Scheduler.h"

using namespace Qt::StringLiterals;

namespace {

// The fixture gives this code an error text; a code without one is treated differently by the
// window.
constexpr quint32 NoAnswer = 678;
// The fake service numbers its connections upwards from here, so a second dial gets 101.
constexpr quint32 FirstHandle = 100;

using Script = QList<QPair<quint32, quint32>>;

// Each pair is a state and an error code, reported in this order; 0 means no error.
const Script Connects = {{0, 0}, {1, 0}, {DialUpStateConnected, 0}};
const Script FailsUnanswered = {{0, 0}, {2, NoAnswer}};

// A main window with one queued download over fake system services and plug-ins. Tests script what
// the next dial reports, dial, and read the window's log. The queued download shows whether the
// main window took the dial as cancelled, since it is then paused.
class DialUpWindow : public ::testing::Test
{
protected:
    DialUpWindow()
        : created({{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                   {QStringLiteral("UseDialUp"), QStringLiteral("1")},
                   {QStringLiteral("DialUpConnectionName"), QStringLiteral("Office")},
                   {QStringLiteral("DialUpNumberRedials"), QStringLiteral("3")},
                   {QStringLiteral("DialUpPauseBetweenRedial"), QStringLiteral("2")},
                   {QStringLiteral("DialUpMinSpeed"), QStringLiteral("33600")},
                   {QStringLiteral("UseCallBack"), QStringLiteral("1")},
                   {QStringLiteral("CallBackNumber"), QStringLiteral("555")}},
                  {}, false, {},
                  [this](TMainFormParts &) {
                      // system is declared ahead of created, so it already exists when this runs.
                      system.DialUp = true;
                      system.DefaultRoute = true;
                  }),
          form(created.form()), savedIntegration(std::exchange(AppContext().Integration, &plugins)),
          waiting(addDownload(form, 1, StateQueued))
    {
        system.DialUpErrors[NoAnswer] = QStringLiteral("The remote computer did not answer.");
        setScript(Connects);
    }
    ~DialUpWindow() override
    {
        // Dials run on a thread of their own and have to finish before the members they use are
        // destroyed.
        system.WaitForDials();
        // plugins is about to be destroyed, so the context gets its former pointer back first.
        AppContext().Integration = savedIntegration;
    }

    // The entry has to bear the name given as DialUpConnectionName in the options, or the dial
    // would not find the script.
    void setScript(const Script &script) { system.PhoneBook[QStringLiteral("Office")].Script = script; }
    // Dials as the main window does and lets every state the dial reports reach the window.
    TDialUpForm &dial()
    {
        form.StartDialUp();
        auto *window = dynamic_cast<TDialUpForm *>(form.DialUp->DialUpForm.get());
        settle();
        return *window;
    }
    void settle()
    {
        // The order matters: once the dial's thread is done, all its states are queued for the
        // window, and processing events delivers them. The other way round, late states would stay
        // undelivered.
        system.WaitForDials();
        QCoreApplication::processEvents();
    }
    // Ticks the countdown through to the next dial.
    void countDown(TDialUpForm &window)
    {
        // Calls the timer's handler directly instead of waiting. With a pause of 2 the first call
        // leaves one second and the second call dials.
        for (int second = 0; second < form.ProgrammOptions->DialUpPauseBetweenRedial; ++second)
            window.RedialTimerTimer();
        settle();
    }
    // The log lines without their times.
    static QStringList log(const TDialUpForm &window)
    {
        // Covers several ways of writing the time, such as "9:05 ", "21.05.33 " or "9:05:33 PM ";
        // a line that does not begin with a time stays whole.
        static const QRegularExpression time(QStringLiteral("^\\d{1,2}[:.]\\d{2}([:.]\\d{2})?(\\s?[AaPp]\\.?[Mm]\\.?)? "));
        QStringList lines = window.DialUpLogMemo->toPlainText().split(u'\n');
        for (QString &line : lines)
            line.remove(time);
        return lines;
    }
    // The plug-ins hear of a connection once the dial window's handler is done.
    bool connectionAnnounced() const
    {
        // Events have to run before the calls are counted. Exactly one broadcast is asked for, so
        // a repeated announcement gives false as well.
        QCoreApplication::processEvents();
        return plugins.callsStartingWith(QStringLiteral("BroadcastEvent(qk_connect")).size() == 1;
    }
    bool cancelled() const { return waiting.State == StatePaused; }

    // The order of these members matters: the main window is built after the fakes and destroyed
    // before them, and form and waiting refer to objects that live in it.
    FakeSystemFacilities system;
    FakeIntegration plugins;
    CreatedForm created;
    TMainForm &form;
    IIntegrationServices *savedIntegration;
    TDownloadFileData &waiting;
};

QString attempt(int number)
{
    return QStringLiteral("---------- Attempt %1 ----------").arg(number);
}

} // namespace

TEST_F(DialUpWindow, EveryStateIsLoggedInTheOrderTheServiceThreadReportedIt)
{
    Script script;
    // With the loop below and the final state this makes 22 + 4 + 1 = 27 states, none with an
    // error.
    for (quint32 state = 0; state <= 21; ++state)
        script.append({state, 0});
    for (quint32 state = 4096; state <= 4099; ++state)
        script.append({state, 0});
    script.append({DialUpStateDisconnected, 0});
    setScript(script);

    const TDialUpForm &window = dial();

    // Each state gives one line after the two opening ones. States 10, 11, 12 and 18 have no text
    // and appear as empty lines, which keeps the sequence complete.
    EXPECT_EQ(log(window),
              QStringList({u"Dialling Office"_s, attempt(1), u"Opening the port..."_s, u"Port opened."_s,
                           u"Connecting the device..."_s, u"Device connected."_s, u"All devices connected."_s,
                           u"Checking the user name and password..."_s, u"Authentication in progress..."_s,
                           u"Trying the user name and password again..."_s,
                           u"The server asks for a callback number."_s, u"The server asks for a new password."_s,
                           u""_s, u""_s, u""_s, u"Authenticating again..."_s,
                           u"User name and password accepted."_s, u"Preparing for the callback..."_s,
                           u"Waiting for the modem to reset..."_s, u"Waiting for the callback..."_s, u""_s,
                           u"Starting authentication..."_s, u"Callback complete."_s,
                           u"Logging on to the network..."_s, u"Paused for input."_s,
                           u"Paused: enter the user name and password again."_s,
                           u"Paused: enter the callback number."_s, u"Paused: the password has expired."_s,
                           u"Disconnected."_s}));
    EXPECT_EQ(window.windowTitle(), u"Dialling Office");
    EXPECT_EQ(window.StateLabel->text(), u"State: Disconnected.");
    EXPECT_TRUE(window.isVisible());
    // Disconnected without an error code is no failure: the window goes on dialling and no
    // countdown starts.
    EXPECT_TRUE(window.Dialling);
}

TEST_F(DialUpWindow, AFailedAttemptIsLoggedAndDialledAgainAfterTheCountdownUntilTheAttemptsRunOut)
{
    // The number includes the first dial, so 2 allows one redial.
    form.ProgrammOptions->DialUpNumberRedials = 2;
    setScript(FailsUnanswered);
    TDialUpForm &window = dial();

    EXPECT_EQ(log(window), QStringList({u"Dialling Office"_s, attempt(1), u"Opening the port..."_s,
                                        u"Connecting the device..."_s,
                                        u"Error: The remote computer did not answer."_s,
                                        u"Dialling again in 2 s"_s}));
    EXPECT_TRUE(window.RedialTimer->isActive());
    EXPECT_EQ(window.RedialTimer->interval(), 1000);
    // The failed dial is hung up too, before any redial.
    EXPECT_TRUE(system.Calls.contains(QStringLiteral("HangUpDialUpConnection(%1)").arg(FirstHandle)));
    // The first of two ticks only changes the label; the count is not logged and no second dial
    // has begun.
    window.RedialTimerTimer();
    EXPECT_EQ(window.StateLabel->text(), u"State: Dialling again in 1 s");
    EXPECT_EQ(system.Dials.size(), 1);
    EXPECT_FALSE(cancelled());

    window.RedialTimerTimer();
    settle();
    ASSERT_EQ(system.Dials.size(), 2);
    // The first attempt filled six lines, from "Dialling Office" to the countdown, so the second
    // starts at index 6.
    EXPECT_EQ(log(window).mid(6), QStringList({attempt(2), u"Opening the port..."_s, u"Connecting the device..."_s,
                                               u"Error: The remote computer did not answer."_s,
                                               u"No more attempts: dialling stopped."_s}));
    EXPECT_FALSE(window.RedialTimer->isActive());
    EXPECT_FALSE(window.Dialling);
    EXPECT_TRUE(window.isVisible());
    // Only now, with the attempts used up, is the waiting download paused; during the countdown it
    // was still queued.
    EXPECT_TRUE(cancelled());
}

TEST_F(DialUpWindow, WithOneAttemptOrAHiddenWindowAFailureGivesUpAtOnce)
{
    struct Case
    {
        const char *name;
        int attempts;
        bool hidden;
    };
    for (const Case &c : {Case{"one attempt", 1, false}, Case{"hidden window", 3, true}}) {
        SCOPED_TRACE(c.name);
        form.ProgrammOptions->DialUpNumberRedials = c.attempts;
        // The case before left the download paused, and cancelled() would then be true from the
        // start.
        waiting.State = StateQueued;
        setScript(FailsUnanswered);
        // Not dial(), which would deliver the failure at once: the window has to be hidden while
        // the states are still queued. Hidden, it gives up after one failure although three
        // attempts are allowed.
        form.StartDialUp();
        auto &window = dynamic_cast<TDialUpForm &>(*form.DialUp->DialUpForm);
        if (c.hidden)
            window.hide();
        settle();

        // Skips the heading, the attempt line and "Opening the port...". The same index fits the
        // second case because a new dial starts the log afresh.
        EXPECT_EQ(log(window).mid(3), QStringList({u"Connecting the device..."_s,
                                                   u"Error: The remote computer did not answer."_s,
                                                   u"No more attempts: dialling stopped."_s}));
        EXPECT_FALSE(window.RedialTimer->isActive());
        EXPECT_TRUE(cancelled());
        window.close();
    }
}

TEST_F(DialUpWindow, RefusedDialsCountAsFailedAttempts)
{
    // The service turns the dial down before reporting any state, so the error follows the attempt
    // line directly, and the usual countdown comes next.
    system.RefusesDial = true;
    const TDialUpForm &window = dial();
    EXPECT_EQ(log(window), QStringList({u"Dialling Office"_s, attempt(1),
                                        u"Error: The network manager does not answer or has no entry of this name"_s,
                                        u"Dialling again in 2 s"_s}));
    EXPECT_EQ(window.Attempt, 1);
}

TEST_F(DialUpWindow, AnErrorWithoutATextIsNeitherLoggedNorRedialled)
{
    // The fixture sets no text for 999, so the states before it are logged but the error is not,
    // and Attempt stays at 0.
    setScript({{0, 0}, {2, 999}});
    const TDialUpForm &window = dial();
    EXPECT_EQ(log(window).mid(2), QStringList({u"Opening the port..."_s, u"Connecting the device..."_s}));
    EXPECT_FALSE(window.RedialTimer->isActive());
    EXPECT_EQ(window.Attempt, 0);
}

TEST_F(DialUpWindow, AConnectionBelowTheMinimumSpeedIsHungUpAndDialledAgain)
{
    form.ProgrammOptions->UseDialUpMinSpeed = true;
    // Below the minimum of 33600, so the connection is given up. The later dial at exactly 33600
    // is kept: the minimum itself is enough.
    system.PhoneBook[QStringLiteral("Office")].Speed = 28800;
    TDialUpForm &window = dial();

    EXPECT_EQ(log(window).mid(3),
              QStringList({u"Port opened."_s, u"Connected."_s,
                           u"The connection speed of 28800 bit/s is below the minimum of 33600 bit/s."_s,
                           u"Dialling again in 2 s"_s}));
    EXPECT_TRUE(system.Calls.contains(QStringLiteral("HangUpDialUpConnection(%1)").arg(FirstHandle)));
    // After the hang-up no connection is held, and the plug-ins must not have heard of the short
    // one.
    EXPECT_EQ(form.DialUp->Ras->Connection, 0u);
    EXPECT_FALSE(connectionAnnounced());

    system.PhoneBook[QStringLiteral("Office")].Speed = 33600;
    countDown(window);
    // The first attempt took seven lines, including the one about the speed, so the second starts
    // at index 7.
    EXPECT_EQ(log(window).mid(7), QStringList({attempt(2), u"Opening the port..."_s, u"Port opened."_s,
                                               u"Connected."_s}));
    EXPECT_TRUE(connectionAnnounced());
    EXPECT_FALSE(window.isVisible());
    // The second dial's handle, 100 + 1.
    EXPECT_EQ(form.DialUp->Ras->Connection, FirstHandle + 1);
    EXPECT_FALSE(cancelled());
}

TEST_F(DialUpWindow, ConnectedWhileTheMainWindowIsMinimisedTheWindowStaysUntilItIsShownAgain)
{
    form.show();
    form.StartDialUp();
    // Minimised while the states are still queued, so the connection arrives when the window
    // already bears MinimisedTag. settle() then changes the mark to CloseOnShowTag where the
    // window would otherwise be hidden.
    form.ApplicationEventsMinimize();
    auto &window = dynamic_cast<TDialUpForm &>(*form.DialUp->DialUpForm);
    EXPECT_EQ(window.Tag(), IDialUpWindow::MinimisedTag);
    settle();

    EXPECT_TRUE(connectionAnnounced());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Tag(), IDialUpWindow::CloseOnShowTag);

    // Acts as the main window does when shown again: the mark is cleared and the dial window
    // hides. This is not a cancel, so the download stays queued and the connection stays up.
    form.DialUp->ReleaseDialWindowMark();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Tag(), 0);
    EXPECT_FALSE(cancelled());
    EXPECT_EQ(form.DialUp->Ras->Connection, FirstHandle);
}

// A state still on its way when the window closed belongs to a dial that is over.
TEST_F(DialUpWindow, ClosingTheWindowWhileDiallingHangsUpAndCancels)
{
    form.StartDialUp();
    auto &window = dynamic_cast<TDialUpForm &>(*form.DialUp->DialUpForm);
    // All states, the connection among them, are now queued but not delivered; the click falls in
    // between.
    system.WaitForDials();
    window.CancelSpeedButton->click();

    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(system.Calls.contains(QStringLiteral("HangUpDialUpConnection(%1)").arg(FirstHandle)));
    EXPECT_TRUE(cancelled());
    // Delivers the late states, which must change nothing: no announcement, and no line beyond the
    // first in the log.
    QCoreApplication::processEvents();
    EXPECT_FALSE(connectionAnnounced());
    EXPECT_EQ(log(window), QStringList(u"Dialling Office"_s));
}

// Every way of closing the window ends the dial as Cancel does.
TEST_F(DialUpWindow, EscapeAndTheFrameCloseAsCancelDoes)
{
    struct Case
    {
        const char *name;
        std::function<void(TDialUpForm &)> close;
    };
    const Case cases[] = {
        {"Escape", [](TDialUpForm &window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"the window's frame", [](TDialUpForm &window) { window.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        waiting.State = StateQueued;
        // Emptied so that the comparison below sees this case's calls alone: exactly one hang-up.
        system.Calls.clear();
        form.StartDialUp();
        auto &window = dynamic_cast<TDialUpForm &>(*form.DialUp->DialUpForm);
        system.WaitForDials();
        c.close(window);

        EXPECT_FALSE(window.isVisible());
        // Dials add up over the cases while the handles count on: two dials so far give 100 + 2 -
        // 1 = 101.
        const quintptr dialled = FirstHandle + system.Dials.size() - 1;
        EXPECT_EQ(system.Calls, QStringList(QStringLiteral("HangUpDialUpConnection(%1)").arg(dialled)));
        EXPECT_TRUE(cancelled());
        QCoreApplication::processEvents();
        EXPECT_FALSE(connectionAnnounced());
        EXPECT_EQ(log(window), QStringList(u"Dialling Office"_s));
    }
}

TEST_F(DialUpWindow, AScheduledStopClosesTheShownDialWindow)
{
    // One state and no outcome, so the window is still dialling when the scheduled stop comes.
    setScript({{0, 0}});
    TDialUpForm &window = dial();
    form.Scheduler->ScheduledStop();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Dialling);
    EXPECT_TRUE(system.Calls.contains(QStringLiteral("HangUpDialUpConnection(%1)").arg(FirstHandle)));
}

TEST_F(DialUpWindow, ClosingAfterTheConnectionOrAfterGivingUpCancelsNothing)
{
    setScript(FailsUnanswered);
    form.ProgrammOptions->DialUpNumberRedials = 1;
    TDialUpForm &window = dial();
    EXPECT_TRUE(cancelled());
    // Giving up has already paused the download; queued again, it would show a second cancel when
    // the window closes.
    waiting.State = StateQueued;
    window.close();
    EXPECT_FALSE(cancelled());
}

TEST_F(DialUpWindow, TheLogIsEmptiedOncePastItsLimit)
{
    TDialUpForm &window = dial();
    for (const int held : {32000, 32001}) {
        SCOPED_TRACE(held);
        // A single line of x. At 32000 characters "next" is added below it, making two lines; at
        // 32001 the log is emptied first and "next" stands alone.
        window.DialUpLogMemo->setPlainText(QString(held, u'x'));
        window.AddLog(QStringLiteral("next"), false);
        EXPECT_EQ(log(window).size(), held == 32000 ? 2 : 1);
        EXPECT_EQ(log(window).last(), u"next");
    }
}

TEST_F(DialUpWindow, TheMoreButtonShowsAndHidesTheLogAndANewDialHidesIt)
{
    TDialUpForm &window = dial();
    const int collapsed = window.height();
    // QRect's bottom() is the last row inside, hence the 1; the 8 is the margin below. A button at
    // 10 with a height of 25 has its bottom at 34 and gives 43.
    EXPECT_EQ(collapsed, window.CancelSpeedButton->geometry().bottom() + 1 + 8);
    EXPECT_EQ(window.AdditionalSpeedButton->text(), u"More >>");

    window.AdditionalSpeedButton->click();
    EXPECT_EQ(window.height(), window.DialUpLogMemo->geometry().bottom() + 1 + 8);
    EXPECT_EQ(window.AdditionalSpeedButton->text(), u"More <<");
    window.AdditionalSpeedButton->click();
    EXPECT_EQ(window.height(), collapsed);

    window.AdditionalSpeedButton->click();
    // The log is open when this dial starts, so the return to the collapsed height is the new
    // dial's doing.
    form.StartDialUp();
    EXPECT_EQ(window.height(), collapsed);
    EXPECT_EQ(window.AdditionalSpeedButton->text(), u"More >>");
}
