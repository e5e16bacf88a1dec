/*
 * Checks dialling, hanging up and watching the line from the main window, with fakes in place of
 * the system's connections. The DialUp fixture builds the form from settings and hands it
 * factories, keeping raw pointers to what they produce. A test then sets the state of those fakes,
 * runs a command or a timer tick, and compares the recorded calls or the state of the dial action.
 * Whether the line counts as up depends on the default route, the active connections and the
 * settings together.
 */
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "RecordingHttpsServer.h"
#include "TestCertificates.h"
#include "downloads/DownloadFileData.h"
#include "fakes/FakeIntegration.h"
#include "fakes/FakeRemoteAccess.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "integration/FastUpdateF.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/UpdateCheck.h"
#include "transfer/DownloadFile.h"

namespace {

// Calls are recorded as text with their arguments. Dialling or cancelling leaves Visible as it
// was, so a test that needs a shown window sets it by hand.
class FakeDialUpWindow final : public IDialUpWindow, public CallRecorder
{
public:
    bool Visible = false;
    bool IsVisible() const override { return Visible; }
    void StartDial(const QString &entry, IRemoteAccess &, const QString &callbackNumber, int pauseSeconds,
                   int attempts) override
    {
        record(QStringLiteral("StartDial"), entry, callbackNumber, pauseSeconds, attempts);
    }
    void PressCancel() override { record(QStringLiteral("PressCancel")); }
    void ApplyLanguage() override { record(QStringLiteral("ApplyLanguage")); }
    int Tag() const override { return Marked; }
    void SetTag(int tag) override { Marked = tag; }
    int Marked = 0;
};

// The parameter fills DontConnectIfOtherConnectionActive: with 0 the entry itself must be active
// for the line to count as up, with 1 the default route decides alone.
Settings dialUpSettings(const QString &otherConnectionsCount)
{
    return {{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
            {QStringLiteral("UseDialUp"), QStringLiteral("1")},
            {QStringLiteral("DialUpConnectionName"), QStringLiteral("Office")},
            {QStringLiteral("DontConnectIfOtherConnectionActive"), otherConnectionsCount},
            {QStringLiteral("DialUpPauseBetweenRedial"), QStringLiteral("12")},
            {QStringLiteral("DialUpUseNumberRedialsNotLimited"), QStringLiteral("1")},
            {QStringLiteral("UseCallBack"), QStringLiteral("1")},
            {QStringLiteral("CallBackNumber"), QStringLiteral("555")}};
}

// The main window over a system whose remote-access service the test decides, with fakes for the
// service's object and the dial window.
class DialUp : public ::testing::Test
{
protected:
    explicit DialUp(bool serviceExists = true, const QString &otherConnectionsCount = QStringLiteral("0"))
        : created(dialUpSettings(otherConnectionsCount), {}, false, {},
                  [this, serviceExists](TMainFormParts &parts) {
                      system.DialUp = serviceExists;
                      system.DefaultRoute = true;
                      parts.PendingCommandCalled = [this](const QString &command) { pending.append(command); };
                      // The form receives ownership; ras stays valid only as long as the form
                      // holds the object.
                      parts.NewRemoteAccess = [this]() -> std::unique_ptr<IRemoteAccess> {
                          auto access = std::make_unique<FakeRemoteAccess>();
                          ras = access.get();
                          return access;
                      };
                      parts.NewDialUpWindow = [this](TMainForm &) -> std::unique_ptr<IDialUpWindow> {
                          ++dialWindowsMade;
                          auto window = std::make_unique<FakeDialUpWindow>();
                          dialWindow = window.get();
                          return window;
                      };
                  }),
          form(created.form()), area(*form.DialUp)
    {
    }
    int imageIndex() const { return area.DialAction->property("ImageIndex").toInt(); }

    // These must stay declared before created. Members are initialised in declaration order and
    // the factories write here while the form is being built, so a later declaration would reset
    // ras to null after it was set. They also outlive the form this way.
    FakeSystemFacilities system;
    FakeRemoteAccess *ras = nullptr;
    FakeDialUpWindow *dialWindow = nullptr;
    int dialWindowsMade = 0;
    QStringList pending; // calls into commands not built yet
    CreatedForm created;
    TMainForm &form;
    TDialUp &area;
};

class NoRemoteAccess : public DialUp
{
protected:
    NoRemoteAccess() : DialUp(false) {}
};

class DialUpBesideOtherConnections : public DialUp
{
protected:
    DialUpBesideOtherConnections() : DialUp(true, QStringLiteral("1")) {}
};

} // namespace

TEST_F(NoRemoteAccess, DialUpGoesOffTheDialCommandIsDisabledAndTheRouteAloneDecides)
{
    // The settings ask for dial-up with 1, yet without the service the option is switched off in
    // memory and stored as 0.
    EXPECT_FALSE(form.ProgrammOptions->UseDialUp);
    EXPECT_EQ(created.setting(QStringLiteral("UseDialUp")), u"0");
    EXPECT_FALSE(area.InitDialUp());
    EXPECT_EQ(area.Ras, nullptr);
    form.UpdateListCommands();
    EXPECT_FALSE(area.DialAction->isEnabled());
    EXPECT_EQ(area.DialAction->toolTip(), WithoutMnemonic(form.MainText(11245)));

    for (const bool route : {true, false}) {
        system.DefaultRoute = route;
        EXPECT_EQ(form.IsConnectionUp(), route);
    }
}

TEST_F(DialUp, OnlyAnActiveConnectionOfTheEntryCountsAndItIsAdopted)
{
    ASSERT_NE(ras, nullptr);
    system.DialUpConnections = {{3, QStringLiteral("Home")}};
    EXPECT_FALSE(form.IsConnectionUp());

    // Home with id 3 is active but is not the configured entry. Once Office appears with id 9, the
    // query itself stores 9 in Connection, so asking has a side effect.
    system.DialUpConnections = {{3, QStringLiteral("Home")}, {9, QStringLiteral("Office")}};
    EXPECT_TRUE(form.IsConnectionUp());
    EXPECT_EQ(ras->Connection, 9u);

    system.DefaultRoute = false;
    EXPECT_FALSE(form.IsConnectionUp());
}

TEST_F(DialUpBesideOtherConnections, TheRouteAloneDecides)
{
    ASSERT_NE(ras, nullptr);
    EXPECT_TRUE(form.IsConnectionUp());
    system.DefaultRoute = false;
    EXPECT_FALSE(form.IsConnectionUp());
    EXPECT_EQ(ras->Connection, 0u);
}

TEST_F(DialUp, TheDialCommandDialsTheEntryInOneReusedWindow)
{
    form.UpdateListCommands();
    EXPECT_TRUE(area.DialAction->isEnabled());
    EXPECT_EQ(area.DialAction->toolTip(),
              WithoutMnemonic(form.MainText(11246)).replace(QStringLiteral("%1"), QStringLiteral("Office")));

    // The fake stays invisible after the first dial, so the second call dials again in the same
    // window. With Visible set, the third call adds nothing and the count stays at 2.
    area.DialActionExecute();
    area.DialActionExecute();

    EXPECT_EQ(dialWindowsMade, 1);
    // The order is entry, callback number, pause, attempts. 555 and 12 come from the settings,
    // while unlimited redials arrive as 100000000 attempts.
    EXPECT_EQ(dialWindow->Calls, QStringList(2, QStringLiteral("StartDial(Office, 555, 12, 100000000)")));
    dialWindow->Visible = true;
    area.DialActionExecute();
    EXPECT_EQ(dialWindow->Calls.size(), 2);
}

TEST_F(DialUp, TheActionMenuDials)
{
    // The command is refreshed first because trigger does nothing on a disabled action.
    form.UpdateListCommands();
    ASSERT_TRUE(form.MainMenu->ActionMenu->actions().contains(area.DialAction));
    area.DialAction->trigger();
    ASSERT_NE(dialWindow, nullptr);
    EXPECT_EQ(dialWindow->Calls, QStringList(QStringLiteral("StartDial(Office, 555, 12, 100000000)")));
}

TEST_F(DialUp, DialWhileConnectedHangsUpAndPausesSixTicks)
{
    struct Case
    {
        const char *name;
        bool dialWindowShown;
        QString expectedCall;
    };
    const Case cases[] = {{"hung up by the object", false, QStringLiteral("HangUp()")},
                          {"cancelled in the shown dial window", true, QStringLiteral("PressCancel()")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Dialling first makes sure the window exists before dialWindow is used. Its record is
        // then cleared, so that the count below sees just the hang-up.
        area.StartDialUp();
        dialWindow->Visible = c.dialWindowShown;
        dialWindow->Calls.clear();
        ras->Calls.clear();
        ras->Connection = 5;
        form.UpdateListCommands();
        EXPECT_EQ(imageIndex(), TDialUp::ConnectedImage);
        EXPECT_EQ(
            area.DialAction->toolTip(),
            WithoutMnemonic(form.MainText(11247)).replace(QStringLiteral("%1"), QStringLiteral("Office")));

        area.DialActionExecute();
        EXPECT_EQ(area.DialTag, TDialUp::PauseStartTag);
        // A sum of 1 shows that the connection was ended in one way and not in both.
        EXPECT_EQ(ras->Calls.filter(QStringLiteral("HangUp")).size() + dialWindow->Calls.size(), 1);
        EXPECT_TRUE(ras->Calls.contains(c.expectedCall) || dialWindow->Calls.contains(c.expectedCall));

        // The fakes are set to disconnected by hand, then the pause runs down: the tag differs
        // from ReadyTag before each of ticks 1 to 6 and equals it after the sixth. The second case
        // thus starts from the ready state again.
        ras->Connection = 0;
        dialWindow->Visible = false;
        for (int tick = 1; tick <= 6; ++tick) {
            EXPECT_NE(area.DialTag, TDialUp::ReadyTag) << "tick " << tick;
            form.TimerTimer();
            EXPECT_EQ(imageIndex(), TDialUp::DisconnectedImage);
        }
        EXPECT_EQ(area.DialTag, TDialUp::ReadyTag);
    }
}

TEST_F(DialUp, TheWatchReportsALostLineWhileDownloadingUnlessTheDialWindowIsShown)
{
    ModalScript script;
    ras->LineLost = true;
    ras->Connection = 5;
    form.Tick->ActiveDownloads = 1;
    // This call is needed to create the window, whose visibility then decides: shown, the check
    // keeps connection 5; hidden, it reports once and clears the connection to 0.
    area.StartDialUp();
    dialWindow->Visible = true;
    area.CheckDialUpConnection();
    EXPECT_TRUE(script.Boxes.isEmpty());
    EXPECT_EQ(ras->Connection, 5u);

    dialWindow->Visible = false;
    area.CheckDialUpConnection();
    ASSERT_EQ(script.Boxes.size(), 1);
    EXPECT_TRUE(script.Boxes[0].contains(QLatin1String("Connection failed")));
    EXPECT_EQ(ras->Connection, 0u);
}

TEST_F(DialUp, WithNothingToDialTheDialCommandOpensTheDialUpOptions)
{
    for (const bool useDialUp : {false, true}) {
        form.ProgrammOptions->UseDialUp = useDialUp;
        // There are two ways to have nothing to dial: dial-up off with Office still named, then
        // dial-up on without a name.
        form.ProgrammOptions->DialUpConnectionName = useDialUp ? QString() : QStringLiteral("Office");
        pending.clear();
        area.DialActionExecute();
        EXPECT_EQ(pending, QStringList{QStringLiteral("ShowOptionsDialog(3)")});
    }
    EXPECT_EQ(dialWindowsMade, 0);
}

TEST_F(DialUp, ThePluginsHearOfTheConnectionOnceTheDialWindowsHandlerIsDone)
{
    FakeIntegration plugins;
    // The fake lives on the stack, so the saved pointer must be back in place before the test
    // returns. An ASSERT in between could leave early and skip that.
    IIntegrationServices *saved = std::exchange(AppContext().Integration, &plugins);
    area.DialUpConnected();
    EXPECT_FALSE(plugins.wasCalled(QStringLiteral("BroadcastEvent")));
    // The broadcast waits in the event queue, so it shows up only after events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(plugins.callsStartingWith(QStringLiteral("BroadcastEvent")),
              QStringList{QStringLiteral("BroadcastEvent(qk_connect, )")});
    AppContext().Integration = saved;
}

TEST_F(DialUp, TheUpdateChecksReplyWaitsForTheLineAndFollowsHowTheDialEnds)
{
    TrustTestAuthority trust;
    RecordingHttpsServer service([](const RecordedRequest &) { return RecordingHttpsServer::Answer{200, "<ver>1</ver>"}; });
    ModalScript script; // answers the check's notice once the reply is read
    form.Timer->stop();
    form.ProgrammOptions->UpdateCheckURLs = service.url() + QStringLiteral("/qk/qkver.php");
    system.DefaultRoute = false;
    TFastUpdateForm &window = *form.UpdateCheck->Window;
    // The download and its transfer come into being while the check runs, so both pointers are
    // tested before the state is read.
    const auto replyWaits = [&] {
        return window.ReplyDownload && window.ReplyDownload->Transfer &&
               window.ReplyDownload->Transfer->AwaitingDialUp();
    };

    form.UpdateCheck->FastUpdateActionExecute();
    ASSERT_TRUE(waitUntil(replyWaits));
    area.DialUpCancelled();
    EXPECT_FALSE(window.ReplyDownload->Transfer->AwaitingDialUp());

    form.UpdateCheck->FastUpdateActionExecute();
    ASSERT_TRUE(waitUntil(replyWaits));
    // Both conditions of a connected line, the route and the active entry, are set before the dial
    // is reported as successful.
    system.DefaultRoute = true;
    system.DialUpConnections = {{9, QStringLiteral("Office")}};
    area.DialUpConnected();
    EXPECT_TRUE(waitUntil([&] { return service.Requests.size() == 1; }, 30000));
    // value(0) yields a default request if none arrived, so a timeout above fails here without an
    // out-of-range access.
    EXPECT_TRUE(service.Requests.value(0).target.startsWith("/qk/qkver.php?"));
}
