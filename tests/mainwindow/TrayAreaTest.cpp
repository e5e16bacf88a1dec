/*
 * Exercises the tray side of the main window: the tip's text, the icon's presence, hiding and
 * showing, clicks, balloons and the notice that all downloads are done. The forms get their answer
 * about a tray from the test, and their timer is silenced so that ticks run by direct calls,
 * because several effects appear only at a tick. Without a tray the notices travel over a private
 * session bus to a fake service that records them. Bus and service are declared before the form,
 * so they outlive it and can still receive what its end sends.
 */
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PrivateSessionBus.h"
#include "fakes/BareTransfer.h"
#include "fakes/FakeNotificationService.h"
#include "ModalScript.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "integration/MyBaloonHint.h"
#include "foundation/PortalSite.h"
#include "mainwindow/AutoActions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/TrayArea.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

// The main window over a desktop whose tray answer the test gives.
class TrayForm
{
public:
    explicit TrayForm(bool tray, const QStringList &arguments = {}, const Settings &stored = {})
        : created(stored, arguments, false, {}, [this, tray](TMainFormParts &parts) {
              // The answer is captured by value, because the function is kept by the form after
              // the constructor's parameter is gone.
              parts.SystemTrayAvailable = [tray] { return tray; };
              parts.PendingCommandCalled = [this](const QString &command) { Commands.append(command); };
          })
    {
        // Ticks must come only from the tests' own calls, or the counts they set would drift while
        // events are processed.
        form().Timer->blockSignals(true);
        CoreState().TickCount = 0;
    }

    TMainForm &form() const { return created.form(); }

    // Declared before the form, since the form's callback appends to it: the list is built first
    // and destroyed last.
    QStringList Commands;
    CreatedForm created;
};

// Delivers the close to the native window, as the desktop does for the title bar's button, instead
// of calling close() on the form. The form must have been shown before, because there is no window
// handle until then. Events are processed so that whatever the close posted has taken effect on
// return.
void trayAreaCloseFromWindowSystem(TMainForm &form)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(form.windowHandle(), &close);
    QCoreApplication::processEvents();
}

// The window's own minimise button: the window system changes the window's state.
void minimiseFromWindowSystem(TMainForm &form)
{
    form.windowHandle()->setWindowStates(Qt::WindowMinimized);
    QCoreApplication::processEvents();
}

// A fixed speed format keeps the expected tips, and above all their lengths, independent of the
// language's own units.
QString trayTipSpeedText(qint64 bytesPerSecond)
{
    return QString::number(bytesPerSecond) + QStringLiteral(" B/s");
}

} // namespace

TEST(TrayTip, TellsTheDownloadsTheSpeedAndTheTimeLeft)
{
    const TTrayTipTexts texts{QStringLiteral("Active downloads:"), QStringLiteral("Time left"), trayTipSpeedText};
    const TTrayTipTexts longTexts{QStringLiteral("Active downloads at this moment:"), QStringLiteral("Time left"),
                                  trayTipSpeedText};
    struct Case
    {
        const char *name;
        TTrayTipFigures figures;
        // A reference, so both sets of texts must live as long as the table.
        const TTrayTipTexts &texts;
        const char *tip;
    };
    // The time line needs a speed above 0 and something left: 3'600'000 / 1000 = 3600 seconds give
    // 01:00:00. Without it the tip has two spaces after the name and no upload. The long tip of
    // the running case has 62 characters and keeps its label, while the upload case would have 75
    // and takes the short one.
    const Case cases[] = {
        {"idle", {0, 0, 0, 5000, 40}, texts, "Tarvelo  Active downloads: 0\n0 B/s"},
        {"a negative speed counts as none", {-30, 0, 1, 5000, 40}, texts, "Tarvelo  Active downloads: 1\n0 B/s"},
        {"running", {1000, 0, 2, 3'600'000, 25}, texts,
         "Tarvelo Active downloads: 2\n1000 B/s\nTime left: 01:00:00 (25%)"},
        {"nothing left to fetch", {1000, 0, 2, 0, 0}, texts, "Tarvelo  Active downloads: 2\n1000 B/s"},
        {"uploading", {1000, 200, 1, 1000, 10}, texts,
         "Tarvelo Activ.: 1\n1000 B/s  US: 200 B/s\nTime left: 00:00:01 (10%)"},
        {"the upload stays out of the short form", {0, 200, 1, 1000, 10}, texts,
         "Tarvelo  Active downloads: 1\n0 B/s"},
        {"64 characters or more take the short label", {1000, 0, 3, 7200'000, 50}, longTexts,
         "Tarvelo Activ.: 3\n1000 B/s\nTime left: 02:00:00 (50%)"},
    };
    for (const Case &test : cases)
        EXPECT_EQ(TrayTipText(test.figures, test.texts), QString::fromUtf8(test.tip)) << test.name;

    // The long form up to 63 characters, the short one from 64 on.
    for (const int labelLength : {18, 19}) {
        // Apart from the label the tip has 8 + 2 + 1 + 8 + 1 + 25 = 45 characters, so 18 letters
        // make 63 and 19 make 64.
        const TTrayTipTexts edge{QString(labelLength, u'a'), QStringLiteral("Time left"), trayTipSpeedText};
        const QString tip = TrayTipText({1000, 0, 2, 3'600'000, 25}, edge);
        // The short label is the first five characters followed by a full stop and a colon, as
        // "Activ.:" is made from "Active downloads:".
        const QString label = labelLength == 18 ? QString(18, u'a') + u' ' : QStringLiteral("aaaaa.: ");
        EXPECT_EQ(tip, QStringLiteral("Tarvelo ") + label + QStringLiteral("2\n1000 B/s\nTime left: 01:00:00 (25%)"))
            << labelLength;
    }
}

TEST(TrayArea, TheIconExistsOnlyOnATrayAndWhileItIsWanted)
{
    {
        TrayForm none(false);
        // Without a tray there is no icon object at all, not a hidden one, so code that uses the
        // pointer has to check it first.
        EXPECT_EQ(none.form().Tray->TrayIcon, nullptr);
        EXPECT_FALSE(none.form().Tray->TrayIconShown());
    }
    TrayForm tray(true);
    TTrayArea &area = *tray.form().Tray;
    ASSERT_NE(area.TrayIcon, nullptr);
    EXPECT_TRUE(area.TrayIconShown());
    EXPECT_EQ(area.TrayIcon->contextMenu(), area.TrayIconPopupMenu.get());
    EXPECT_TRUE(area.TrayIconPopupMenu->actions().contains(area.ShowMinimizeAction));
    EXPECT_EQ(WithoutMnemonic(TMainForm::ActionCaption(area.ShowMinimizeAction)),
              QStringLiteral("Show/Minimize Tarvelo"));

    // The tick rebuilds the tip.
    tray.form().TimerTimer();
    EXPECT_EQ(area.TrayIcon->toolTip(),
              QStringLiteral("Tarvelo  Active downloads: 0\n") + tray.form().SizeToText(2, 1, 0) +
                  QStringLiteral("/s"));

    tray.form().ProgrammOptions->ShowTrayIcon = false;
    // The changed option takes effect through this call, which removes the icon that was shown
    // until now.
    area.ActivateTrayIcon();
    EXPECT_FALSE(area.TrayIconShown());
}

TEST(TrayArea, CloseHidesIntoATrayOnlyAndTheMinimiseButtonAlwaysMinimises)
{
    // Both turns run the same steps. They differ in the close button's result alone: hidden with a
    // tray, minimised without one.
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        TrayForm created(tray);
        TMainForm &form = created.form();
        ASSERT_TRUE(form.ProgrammOptions->UseMinimizeToTrayOnClose);
        form.show();
        ASSERT_TRUE(form.MainWindowShown());

        trayAreaCloseFromWindowSystem(form);
        // MainWindowShown() is false for a hidden window and for a minimised one, whereas Qt still
        // calls a minimised window visible. The checks together tell which of the two happened.
        EXPECT_FALSE(form.MainWindowShown());
        EXPECT_EQ(form.isVisible(), !tray);
        EXPECT_EQ(form.FormHiddenAlone, !tray);
        if (!tray) {
            EXPECT_TRUE(form.isMinimized());
        }

        // The same command has to bring the window back from either state, so the test need not
        // know how it went away.
        form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        EXPECT_TRUE(form.MainWindowShown());
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.isMinimized());

        // Even with a tray this must leave the window on the taskbar: it stays visible to Qt, is
        // minimised and has FormHiddenAlone set in both turns.
        minimiseFromWindowSystem(form);
        EXPECT_FALSE(form.MainWindowShown());
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isMinimized());
        EXPECT_TRUE(form.FormHiddenAlone);

        form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        EXPECT_TRUE(form.MainWindowShown());
        EXPECT_FALSE(form.isMinimized());
    }
}

TEST(TrayArea, TheShowMinimiseCommandHidesIntoTheTrayAndAnAutorunStartStaysThere)
{
    TrayForm created(true, {"-autorun"});
    TMainForm &form = created.form();
    CoreState().TickCount = 0;
    // The start is completed by the first tick, and the window has to stay hidden through it.
    // FormHiddenAlone stays false because the window rests in the tray and not on the taskbar.
    form.TimerTimer();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.MainWindowShown());
    EXPECT_FALSE(form.FormHiddenAlone);

    form.Tray->ShowMinimizeAction->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.MainWindowShown());
    // The command switches between the two states, so a second trigger hides what the first one
    // showed.
    form.Tray->ShowMinimizeAction->trigger();
    EXPECT_FALSE(form.isVisible());

    // Without the icon the window does not stay out of reach.
    form.ProgrammOptions->ShowTrayIcon = false;
    // The window is hidden at this point. With the icon gone nothing could bring it back, so it
    // returns to the taskbar, minimised rather than opened in front of the user.
    form.Tray->ActivateTrayIcon();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
}

TEST(TrayArea, ActivationsShowOrRaiseTheWindow)
{
    struct Case
    {
        const char *name;
        QSystemTrayIcon::ActivationReason reason;
        bool reportsDoubleClicks;
        bool shownBefore;
        bool shownAfter;
    };
    // A double click switches between shown and hidden. A single click raises a shown window but
    // opens a hidden one only where the tray reports no double clicks; elsewhere that is left to
    // the double click. A middle click changes nothing.
    const Case cases[] = {
        {"double click on a hidden window", QSystemTrayIcon::DoubleClick, true, false, true},
        {"double click on a shown window", QSystemTrayIcon::DoubleClick, true, true, false},
        {"click on a shown window", QSystemTrayIcon::Trigger, true, true, true},
        {"click on a shown window, status-notifier tray", QSystemTrayIcon::Trigger, false, true, true},
        {"click on a hidden window", QSystemTrayIcon::Trigger, true, false, false},
        {"click on a hidden window, status-notifier tray", QSystemTrayIcon::Trigger, false, false, true},
        {"middle click", QSystemTrayIcon::MiddleClick, false, false, false},
    };
    TrayForm created(true);
    TMainForm &form = created.form();
    form.show();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // One form serves all cases, so each starts from the state the last one left. The command
        // switches the state and is therefore called only when it differs from the wanted one.
        if (form.MainWindowShown() != test.shownBefore)
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        ASSERT_EQ(form.MainWindowShown(), test.shownBefore);
        form.Tray->TrayReportsDoubleClicks = test.reportsDoubleClicks;
        // The active mark is taken away first, so finding it afterwards proves that the click
        // asked for it.
        form.setWindowState(form.windowState() & ~Qt::WindowActive);
        form.Tray->TrayIconActivated(test.reason);
        EXPECT_EQ(form.MainWindowShown(), test.shownAfter);
        // With a tray the window is hidden completely, so here visible and shown agree, unlike for
        // a minimised window.
        EXPECT_EQ(form.isVisible(), test.shownAfter);
        // Brought to the front: asked to be the active window.
        EXPECT_EQ(bool(form.windowState() & Qt::WindowActive), test.shownAfter);
    }
}

TEST(TrayArea, TheHotKeyNoticeComesOnceAtTheFirstUserCommandAfterTheStart)
{
    struct Step
    {
        qint64 tick;
        bool fromUser;
        bool shown;
        const char *mark;
    };
    struct Case
    {
        const char *name;
        QString hotKey;
        QList<Step> steps;
    };
    // Tick 15 is too early and leaves no mark, so tick 16 still shows the notice and stores "1",
    // which silences tick 17. A call by the program neither shows nor stores anything, so the
    // user's next command still gets the notice. Without a hot key the mark is stored although no
    // box appears.
    const Case cases[] = {
        {"too early, then once", QStringLiteral("SC 79"),
         {{15, true, false, ""}, {16, true, true, "1"}, {17, true, false, "1"}}},
        {"the program's own call", QStringLiteral("SC 79"), {{16, false, false, ""}, {17, true, true, "1"}}},
        {"no hot key", QString(), {{16, true, false, "1"}, {17, true, false, "1"}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TrayForm created(false);
        TMainForm &form = created.form();
        form.ProgrammOptions->OpenCloseHK = test.hotKey;
        form.show();
        for (const Step &step : test.steps) {
            SCOPED_TRACE(step.tick);
            CoreState().TickCount = step.tick;
            // A new script for each step, so its boxes are those of this step alone.
            ModalScript script;
            form.ShowMinimizeActionExecute(step.fromUser ? TMainForm::TShowMinimizeCaller::User
                                                         : TMainForm::TShowMinimizeCaller::Program);
            // The notice belongs to hiding the window, so each step has to start with the window
            // shown and end with it out of the way.
            ASSERT_FALSE(form.MainWindowShown());
            EXPECT_EQ(script.Boxes.size(), step.shown ? 1 : 0);
            if (step.shown) {
                // The stored "SC 79" is spelt out for the user as Shift+Ctrl+O.
                EXPECT_EQ(script.Boxes.value(0),
                          QStringLiteral("The hot key Shift+Ctrl+O shows or hides the Tarvelo window at any time."));
            }
            EXPECT_EQ(created.created.setting(QStringLiteral("ShowMinimizeHotKeyInfo")), QString::fromUtf8(step.mark));
            // Brings the window back for the next step. It is called as the program, because a
            // user's call could use up the notice between the steps.
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        }
    }
    // The last step left a late tick in the shared state, which would let the notice appear in a
    // test that does not expect it.
    CoreState().TickCount = 0;
}

TEST(TrayArea, ABalloonClickLeadsToWhatTheBalloonWasAbout)
{
    TrayForm created(true);
    TMainForm &form = created.form();
    // The last step moves to this category, so it must exist before the clicks mean anything.
    ASSERT_NE(form.Categories()->FindNode(70006), nullptr);
    const qint32 shown = form.ShowingCategoryID();
    const TDownloadFileData &download = addDownload(form);
    form.RefreshDownloadRows();
    TTrayArea &tray = *form.Tray;
    // The download is set for all three clicks. Which of them uses it depends on the balloon's
    // title alone.
    tray.LastBalloonDownloadID = download.ID;

    // A title that is not recognised must leave the selection, the category and the command list
    // as they are.
    tray.LastBalloonTitle = QStringLiteral("Something else");
    tray.TrayIconBaloonClick();
    EXPECT_EQ(form.ShowingCategoryID(), shown);
    EXPECT_TRUE(created.Commands.isEmpty());

    // The program's own title leads to the download: its row is selected and the category stays.
    tray.LastBalloonTitle = AppContext().ApplicationTitle;
    tray.TrayIconBaloonClick();
    EXPECT_EQ(selectedRows(form), QList<int>{download.RowIndex});
    EXPECT_EQ(form.ShowingCategoryID(), shown);

    // The title only begins with the portal's name, so the match cannot be one of the whole text.
    // This click changes the category instead of the selection.
    tray.LastBalloonTitle = PortalSite().PortalTitle + QStringLiteral(" news");
    tray.TrayIconBaloonClick();
    EXPECT_EQ(form.ShowingCategoryID(), 70006);
}

namespace {

class FakeNoticeWindow final : public INoticeWindow
{
public:
    bool Visible = false;
    int Kind = 1;
    bool IsVisible() const override { return Visible; }
    // Kind 3 counts only while the window is visible, so a kind left over from an earlier case has
    // no effect on its own.
    bool IsKind3Visible() const override { return Visible && Kind == 3; }
};

} // namespace

TEST(TrayArea, WithoutATrayABalloonReachesTheNotificationServiceUnlessANoticeHoldsTheScreen)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("body")});
    TrayForm tray(false);
    TTrayArea &area = *tray.form().Tray;
    ASSERT_EQ(area.TrayIcon, nullptr);
    // Replaces the connection the form made for itself, so the notices reach the fake service and
    // not the desktop the tests run on.
    area.Notifications = std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
    FakeNoticeWindow noticeWindow;
    // The tray area gets a plain pointer and does not own the window, which lives on this test's
    // stack.
    area.BalloonHint = &noticeWindow;

    struct Case
    {
        const char *name;
        bool noticeShown;
        int noticeKind;
        bool balloonShown;
    };
    // A visible notice holds the balloon back unless it is of kind 3, which lets the balloon
    // through beside it.
    const Case cases[] = {{"no notice shown", false, 1, true},
                          {"a notice of kind 1 shown", true, 1, false},
                          {"a notice of kind 3 shown", true, 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        noticeWindow.Visible = c.noticeShown;
        noticeWindow.Kind = c.noticeKind;
        // Emptied in each case, so a title found afterwards was set by this call; a balloon held
        // back must leave it empty.
        area.LastBalloonTitle.clear();
        // The service keeps the notices of all cases, so each case looks at the increase and not
        // at the total.
        const qsizetype before = service.Notices().size();
        tray.form().ShowTrayBalloon(QStringLiteral("Tarvelo"), QStringLiteral("Download error: f.zip"), 3, 10);
        ASSERT_EQ(service.Notices().size() - before, c.balloonShown ? 1 : 0);
        EXPECT_EQ(area.LastBalloonTitle, c.balloonShown ? QStringLiteral("Tarvelo") : QString());
    }
    const QVariantList last = service.Notices().last();
    // Positions 2 to 4 of the recorded call hold the icon, the title and the text. The balloon's
    // kind 3 becomes the icon name dialog-error.
    EXPECT_EQ(last.mid(2, 3), (QVariantList{QStringLiteral("dialog-error"), QStringLiteral("Tarvelo"),
                                            QStringLiteral("Download error: f.zip")}));
    // The balloon's duration is given in seconds and the service expects milliseconds, so 10
    // becomes 10000.
    EXPECT_EQ(last.value(7).toInt(), 10000);
    // The fake window was declared after the form and is destroyed before it, so the pointer has
    // to be taken back or the form's end could meet a dead object.
    area.BalloonHint = nullptr;
}

// One notice at a time, as a tray shows one balloon: the next takes the place of the last, and the
// program's end withdraws the one still shown.
TEST(TrayArea, WithoutATrayEachNoticeReplacesTheLastAndTheEndWithdrawsIt)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("body")});
    {
        // The form lives in a block of its own, so that its end can be observed while the service
        // is still running.
        TrayForm tray(false);
        TTrayArea &area = *tray.form().Tray;
        ASSERT_EQ(area.TrayIcon, nullptr);
        area.Notifications = std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
        tray.form().ShowTrayBalloon(QStringLiteral("Tarvelo"), QStringLiteral("first.zip"), 1, 10);
        tray.form().ShowTrayBalloon(QStringLiteral("Tarvelo"), QStringLiteral("second.zip"), 1, 10);
        const QList<QVariantList> notices = service.Notices();
        ASSERT_EQ(notices.size(), 2);
        // Zero means that nothing is replaced. The service then answers with number 41, which the
        // second call has to name.
        EXPECT_EQ(notices[0].value(1).toUInt(), 0u);
        EXPECT_EQ(notices[1].value(1).toUInt(), 41u) << "the second replaces the first";
        // Taking the place of the last notice is not the same as withdrawing it, so nothing may
        // have been closed yet.
        EXPECT_TRUE(service.Closed().isEmpty());
    }
    // The second notice got number 42, and that one has to be withdrawn: the program must remember
    // the newest number and not the first.
    EXPECT_EQ(service.Closed(), QList<uint>{42u});
}

// The notice that all downloads are done stays while nothing runs, and goes once downloads run again.
TEST(TrayArea, TheAllDoneNoticeGoesOnceDownloadsRunAgain)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("body")});
    TrayForm tray(false);
    TMainForm &form = tray.form();
    form.Tray->Notifications =
        std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
    form.ProgrammOptions->BaloonTrayAllDownloadComplete = true;
    // The completion has to be told before the end is armed, because without one the end raises no
    // notice.
    form.QueueEventSound(SoundFileCompleted);
    form.AutoActions->AllDoneCount = 1; // as the queue pass arms it when the last download ends
    // More ticks than the notice needs, so the checks also show that it is raised once and that
    // quiet ticks do not take it away.
    for (int tick = 0; tick < 12; ++tick)
        form.TimerTimer();
    const QList<QVariantList> notices = service.Notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].value(4).toString(), form.MainText(15427));
    EXPECT_TRUE(service.Closed().isEmpty()) << "nothing runs";

    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    // The state alone does not make a download run; it also needs a transfer, and this one does
    // nothing by itself.
    running.Transfer = new BareTransfer(&running.AsTransferOwner());
    for (int tick = 0; tick < 4; ++tick)
        form.TimerTimer();
    // The withdrawal names number 41, the one the service gave to the notice.
    EXPECT_EQ(service.Closed(), QList<uint>{41u});
}

// A tray that comes after the start gets the icon at the next tick, and the close button then hides the
// window into it; a tray that goes while the window is hidden brings the window back at the next tick.
TEST(TrayArea, TheIconFollowsTheTraysComingAndGoingAtTheNextTick)
{
    // Captured by reference, so the test can let the tray come and go while the form lives. It is
    // declared before the form because the form may ask until its end.
    bool tray = false;
    CreatedForm created({}, {}, false, {}, [&tray](TMainFormParts &parts) {
        parts.SystemTrayAvailable = [&tray] { return tray; };
    });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    CoreState().TickCount = 0;
    form.show();
    // The starting point without an icon, so the one seen after the tick below is due to the
    // tray's arrival.
    ASSERT_FALSE(form.Tray->TrayIconShown());

    tray = true;
    form.TimerTimer();
    ASSERT_TRUE(form.Tray->TrayIconShown());
    // This has to follow the tick: the close button hides the window only when there is an icon to
    // bring it back.
    trayAreaCloseFromWindowSystem(form);
    ASSERT_FALSE(form.isVisible()) << "hidden into the tray";

    tray = false;
    // The tick has two things to do here: drop the icon and bring back the window that could no
    // longer be reached through it.
    form.TimerTimer();
    EXPECT_FALSE(form.Tray->TrayIconShown());
    EXPECT_TRUE(form.isVisible()) << "back on the taskbar";
}

namespace {

// The end of all downloads as the queue pass arms it, and the quiet ticks that follow.
void trayAreaDownloadsEnd(TMainForm &form)
{
    // Arms the end by hand, so no queue pass is needed. The notice is raised by the ticks that
    // follow and not by the arming itself.
    form.AutoActions->AllDoneCount = 1;
    for (int tick = 0; tick < 4; ++tick)
        form.TimerTimer();
}

} // namespace

// The notice that all downloads are done tells completed downloads: not the end of the only download,
// which failed, nor the end of running downloads that were deleted.
TEST(TrayArea, TheAllDoneNoticeComesOnlyWhenDownloadsCompleted)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("body")});
    TrayForm tray(false);
    TMainForm &form = tray.form();
    form.Tray->Notifications =
        std::make_unique<TDesktopNotifications>(bus.Connect(QStringLiteral("program")));
    form.ProgrammOptions->BaloonTrayAllDownloadComplete = true;

    // Its attempts ran out: it stays failed.
    addDownload(form, 1, StateError).ErrorRetryable = false;
    trayAreaDownloadsEnd(form);
    EXPECT_TRUE(service.Notices().isEmpty()) << "the only download failed";

    // The running download leaves the list.
    addDownload(form, 1, StateDownloading);
    // The item is taken out of the list directly, so the list has to be told of the change
    // afterwards.
    form.DownloadList->Items.pop_back();
    form.DownloadList->ItemsChanged();
    trayAreaDownloadsEnd(form);
    EXPECT_TRUE(service.Notices().isEmpty()) << "the running download was deleted";

    // The core tells a completion with its sound event.
    form.QueueEventSound(SoundFileCompleted);
    // The same end as in the two steps before, and the failed download is still in the list. The
    // completion told just now is what makes the notice appear.
    trayAreaDownloadsEnd(form);
    ASSERT_EQ(service.Notices().size(), 1);
    EXPECT_EQ(service.Notices()[0].value(4).toString(), form.MainText(15427));
}

// With a tray, the notice that all downloads are done shows beside the notice of the download that
// completed last, and goes from there too once a download runs again.
TEST(TrayArea, TheAllDoneNoticeBesideACompletedDownloadsNoticeGoesOnceDownloadsRunAgain)
{
    TrayForm tray(true);
    TMainForm &form = tray.form();
    ASSERT_TRUE(form.Tray->TrayIconShown());
    form.ProgrammOptions->BaloonTrayAllDownloadComplete = true;
    form.ProgrammOptions->BaloonTrayDownloadComplete = true;
    const QString allDoneTitle = QStringLiteral("Tarvelo - ") + form.MainText(15427);
    // Looks at the open windows anew on each call. Visibility is checked as well, since a closed
    // notice may still exist as a hidden window.
    const auto allDoneShown = [&allDoneTitle] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [&](const QWidget *window) {
            return window->isVisible() && window->windowTitle() == allDoneTitle;
        });
    };

    TDownloadFileData &done = addDownload(form, 1, StateDownloaded);
    form.QueueEventSound(SoundFileCompleted);
    done.CompletionNotice(false, true);
    // The kind 3 notice of the single download must be on screen first, or the test would not show
    // that the two can stand side by side.
    ASSERT_TRUE(form.BalloonHint->IsKind3Visible());
    trayAreaDownloadsEnd(form);
    ASSERT_TRUE(allDoneShown());

    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    running.Transfer = new BareTransfer(&running.AsTransferOwner());
    // The notice is taken away by the ticks after a transfer has begun, not at the moment the
    // download is added.
    for (int tick = 0; tick < 4; ++tick)
        form.TimerTimer();
    EXPECT_FALSE(allDoneShown());
}
