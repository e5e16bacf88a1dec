// The update check against an in-process HTTPS service of the tests: when it runs, what its request
// carries, the checking window and the move to the next address after a failure.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "mainwindow/CreatedForm.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "RecordingHttpsServer.h"
#include "TestCertificates.h"
#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "integration/FastUpdateF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/ModalScript.h"
#include "mainwindow/UpdateCheck.h"
#include "services/IntegrationServices.h"

namespace {

// A bare line without an installer address or notes. The user's check below ends with notice 14068
// on it, so no offer gets in the way of the tests in this file.
const QByteArray Reply = "<ver>7.2.0.1800</ver>";

// The service: each request recorded, answered with the reply or the status the test chose.
struct UpdateService
{
    UpdateService()
    {
        // These counters belong to the whole process and would carry over from earlier tests. The
        // error counter selects the address to ask, and the others can end up as values in the
        // request.
        CoreState().HiddenDownloadErrorCounter = 0;
        CoreState().VideoPageResolutions = 0;
        CoreState().VideoToolLinkRequests = 0;
    }
    QString address(const QString &path = QStringLiteral("/qk/qkver.php")) const { return server.url() + path; }
    QUrlQuery query(int index) const
    {
        // The recorded target holds only path and query, so a made-up host is put in front to let
        // QUrl take it apart. An index past the last request gives an empty query, in which each
        // key counts as absent; check the number of requests first.
        return QUrlQuery(QUrl(QStringLiteral("https://h") + QString::fromLatin1(server.Requests.value(index).target)));
    }
    QString value(int index, const char *key) const
    {
        // Full decoding turns "%26" back into "&", so a test compares the text as it was before
        // escaping. A missing key also gives an empty text; has() tells the two apart.
        return query(index).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    }
    bool has(int index, const char *key) const { return query(index).hasQueryItem(QString::fromLatin1(key)); }

    // Declared before the server, so the test authority is trusted by the time the server exists.
    TrustTestAuthority trust;
    int status = 200;
    // The lambda reads status at each request, so a test can turn the service to failing at any
    // time. It holds this, so the struct must stay where it was built.
    RecordingHttpsServer server{[this](const RecordedRequest &) { return RecordingHttpsServer::Answer{status, Reply}; }};
};

class UpdateCheck : public ::testing::Test
{
protected:
    explicit UpdateCheck(const Settings &stored = {})
        : created(withAddress(stored)), form(created.form()), check(*form.UpdateCheck), window(*check.Window)
    {
        // With the timer stopped and the flag from the start cleared, a check runs only when the
        // test asks for one.
        form.Timer->stop();
        CoreState().UpdateCheckPending = false;
    }

    Settings withAddress(Settings stored) const
    {
        // Runs while created is being built and already needs the server's address, which is why
        // service is declared first in the class.
        stored.emplace(QStringLiteral("UpdateCheckURLs"), service.address());
        stored.emplace(QStringLiteral("MaxNumberSections"), QStringLiteral("5")); // not a first run
        return stored;
    }
    // Waits for the running check's reply download to end in state.
    bool replyEnds(quint8 state = StateDownloaded) const
    {
        // ReplyDownload is null until a check has started, so it is tested first. A finished
        // download of an earlier check would satisfy the wait at once; tests with a second check
        // therefore wait for its request first.
        return waitUntil([&] { return window.ReplyDownload && window.ReplyDownload->State == state; }, 30000);
    }
    int requests() const { return int(service.server.Requests.size()); }

    UpdateService service;
    CreatedForm created;
    TMainForm &form;
    TUpdateCheck &check;
    TFastUpdateForm &window;
    ModalScript script; // answers the notices of the user's checks
};

} // namespace

TEST_F(UpdateCheck, TheUsersCheckShowsTheWindowAsksTheServiceWithItsValuesAndFetchesTheReply)
{
    // The space, "&" and "=" in these values would break up the query if they were not escaped. An
    // unescaped "&x=1" in the time, for example, would arrive as a parameter of its own.
    form.ProgrammOptions->Language = QStringLiteral("My Language & Co");
    form.ProgrammOptions->CountryCode = QStringLiteral("GER");
    form.Settings->WriteSetting(QStringLiteral("LastFUTime"), QStringLiteral("2026-12-14 10:00&x=1"));
    // The menu is not really opened, so the signal is sent by hand; the action's enabled state is
    // brought up to date on it.
    emit form.MainMenu->ActionMenu->aboutToShow();
    ASSERT_TRUE(check.FastUpdateAction->isEnabled());
    check.FastUpdateAction->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.InfoLabel->text(), "Checking for a new version, please wait...");
    ASSERT_TRUE(replyEnds());

    ASSERT_EQ(requests(), 1);
    EXPECT_TRUE(service.server.Requests[0].target.startsWith("/qk/qkver.php?b=1737&os="));
    EXPECT_EQ(service.value(0, "ospl"), QSysInfo::WordSize == 64 ? "64" : "32");
    EXPECT_EQ(service.value(0, "i"), "1");
    EXPECT_EQ(service.value(0, "lng"), "My Language & Co");
    EXPECT_EQ(service.value(0, "lfut"), "2026-12-14 10:00&x=1");
    EXPECT_EQ(service.value(0, "cnt"), "GER");
    // None of these belong to a user's check: the tests below see "ihfu", "tuc" and "dcnt" on
    // scheduled checks and "pl" and "plinfo" on module checks.
    for (const char *absent : {"pl", "plinfo", "ihfu", "tuc", "dcnt", "isxp", "ybu"})
        EXPECT_FALSE(service.has(0, absent)) << absent;
    // The reply is moved into place and read: the user's check then tells whether the program is current.
    ASSERT_TRUE(waitUntil([&] { return !script.Boxes.isEmpty(); }, 30000)) << "the reply is moved into place";
    // The download counts as finished before its file has been read, hence the second wait above.
    // After the reading the temporary file is gone.
    EXPECT_EQ(script.Boxes, QStringList{form.MainText(14068)});
    EXPECT_FALSE(QFile::exists(AppContext().TempDir + QStringLiteral("version.txt")));
    EXPECT_FALSE(window.isVisible()) << "the reply download's end hides the window";
}

TEST_F(UpdateCheck, ScheduledChecksRunUnseenOnlyWhenPendingAndReportTheCountersOnce)
{
    TCoreState &core = CoreState();
    core.VideoPageResolutions = 3;
    core.CompletedDownloadsCount = 4;
    // Without the flag the call must return without creating a download.
    AppContext().Integration->RunPendingUpdateCheck(); // nothing pending
    EXPECT_EQ(window.ReplyDownload, nullptr);

    core.UpdateCheckPending = true;
    AppContext().Integration->RunPendingUpdateCheck();
    // The flag is cleared by the call itself, before the reply is there, so another call would not
    // start a second check.
    EXPECT_FALSE(core.UpdateCheckPending);
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(replyEnds());
    // "tuc" carries the 3 set as VideoPageResolutions and "dcnt" the 4 completed downloads.
    // "tucdl" goes along although it is 0, because one of the counts sent is not.
    EXPECT_EQ(service.value(0, "tuc"), "3");
    EXPECT_EQ(service.value(0, "tucdl"), "0");
    EXPECT_EQ(service.value(0, "dcnt"), "4");
    // "ihfu" is 1 for a scheduled check, 11 for a background one, and missing from the user's own.
    EXPECT_EQ(service.value(0, "ihfu"), "1");
    EXPECT_FALSE(service.has(0, "pl"));
    EXPECT_EQ(form.Settings->ReadSetting(QStringLiteral("DwnCnt")), "0");

    core.UpdateCheckPending = true;
    AppContext().Integration->RunPendingUpdateCheck();
    // Waits for the number of requests, since the first check's finished download could satisfy
    // replyEnds too early.
    ASSERT_TRUE(waitUntil([&] { return requests() == 2; }, 30000));
    // Once reported, the counts are back at zero, and then the keys are left out rather than sent
    // as 0.
    for (const char *absent : {"tuc", "tucdl", "dcnt"})
        EXPECT_FALSE(service.has(1, absent)) << absent;
}

TEST_F(UpdateCheck, ModuleChecksComeAtMostOncePer300TicksWithTheModuleInformation)
{
    // The file's 1234 bytes come back as "ytfs" in the request.
    const QString tool = created.folders.writeFile(QStringLiteral("tools/yt-dlp"), QByteArray(1234, 'x'));
    form.YtDlpPath = tool;
    CoreState().TickCount = 1000;
    form.RequestModuleCheck();
    ASSERT_TRUE(replyEnds());
    // The distance is exactly 300 ticks and is still refused; at 1301 it is 301 and the check goes
    // out.
    CoreState().TickCount = 1300;
    form.RequestModuleCheck(); // within 300 ticks, though no check runs
    // A new check would have put an unfinished download here, so the finished state shows that the
    // old one was left alone.
    EXPECT_EQ(window.ReplyDownload->State, StateDownloaded) << "no second check started";
    ASSERT_EQ(requests(), 1);
    EXPECT_EQ(service.value(0, "pl"), "1");
    EXPECT_EQ(service.value(0, "plinfo"), "");
    EXPECT_EQ(service.value(0, "pl_need"), "modsize");
    EXPECT_EQ(service.value(0, "ytfs"), "1234");

    // During a background check the module information stays out, the key does not.
    form.ModuleCheckRequested = true;
    CoreState().TickCount = 1301;
    form.RequestModuleCheck();
    ASSERT_TRUE(waitUntil([&] { return requests() == 2; }, 30000));
    // Looks at the raw text because "plinfo" is present but empty, with the next key following
    // directly.
    EXPECT_TRUE(service.server.Requests[1].target.contains("&pl=1&plinfo=&os="));
    EXPECT_EQ(service.value(1, "ihfu"), "11");
}

TEST_F(UpdateCheck, AFailedRequestMovesToTheNextAddressAndAfterTheFifthStops)
{
    QStringList addresses;
    for (int index = 0; index < 5; ++index)
        addresses << service.address(QStringLiteral("/a%1").arg(index));
    // The option holds the addresses as one text separated by spaces.
    form.ProgrammOptions->UpdateCheckURLs = addresses.join(u' ');
    service.status = 404;
    form.FastUpdateActionExecute();
    ASSERT_TRUE(replyEnds(StateError));
    EXPECT_TRUE(service.server.Requests.last().target.startsWith("/a0?"));
    // The failure raises the counter, which picks the next address, and sets the flag again so
    // that the schedule makes the next attempt.
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 1);
    EXPECT_TRUE(CoreState().UpdateCheckPending);

    // With the counter at 4 the request goes to "/a4", the fifth address, without three more
    // failures having to be played through.
    CoreState().HiddenDownloadErrorCounter = 4; // as after three more failures
    AppContext().Integration->RunPendingUpdateCheck();
    // The first check's download is already in the error state, so the second request is awaited
    // before the state is asked for.
    ASSERT_TRUE(waitUntil([&] { return service.server.Requests.size() == 2; }, 30000));
    ASSERT_TRUE(replyEnds(StateError));
    EXPECT_TRUE(service.server.Requests.last().target.startsWith("/a4?"));
    // Back at 0, so a later check begins with the first address again.
    EXPECT_EQ(CoreState().HiddenDownloadErrorCounter, 0);
    EXPECT_FALSE(CoreState().UpdateCheckPending) << "no retry after the fifth";
}

TEST_F(UpdateCheck, ClosingTheWindowAbandonsTheCheck)
{
    form.FastUpdateActionExecute();
    ASSERT_TRUE(window.isVisible());
    window.CancelSpeedButton->click();
    EXPECT_FALSE(window.isVisible());
    // Null right after the click: closing drops the download at once instead of waiting for it to
    // end.
    EXPECT_EQ(window.ReplyDownload, nullptr);
    // The next check runs as usual.
    form.FastUpdateActionExecute();
    ASSERT_TRUE(replyEnds());
}

TEST(UpdateCheckAddress, OnlyHttpsAddressesCountAndAPortableCopyUsesItsOwn)
{
    TProgrammOptions options;
    // Addresses that are not https drop out before the index is applied, so index 0 of the second
    // list gives b. A double space adds no empty entry, which makes b the one at index 1. With one
    // address, index 3 still gives that one.
    const struct
    {
        const char *list;
        int index;
        const char *expected;
    } cases[] = {
        {"", 0, ""},
        {"http://a.example/v", 0, ""},
        {"http://a.example/v https://b.example/v", 0, "https://b.example/v"},
        {"https://a.example/v  https://b.example/v", 1, "https://b.example/v"},
        {"https://a.example/v", 3, "https://a.example/v"},
    };
    for (const auto &c : cases) {
        options.UpdateCheckURLs = QString::fromLatin1(c.list);
        EXPECT_EQ(UpdateCheckEndpoint(options, c.index), c.expected) << c.list;
    }
    options.UpdateCheckPortableURL = QStringLiteral("https://p.example/portable");
    AppContext().PortableMode = true;
    // The index plays no part for a portable copy. UpdateCheckURLs still holds the https address
    // of the last case, yet the portable address is returned.
    for (int index : {0, 1, 4})
        EXPECT_EQ(UpdateCheckEndpoint(options, index), "https://p.example/portable");
    options.UpdateCheckPortableURL = QStringLiteral("http://p.example/portable");
    // A portable address that is refused gives an empty text, with no fallback to the ordinary
    // list.
    EXPECT_EQ(UpdateCheckEndpoint(options, 0), "");
    // The mode belongs to the whole process, so it is set back for the tests that follow.
    AppContext().PortableMode = false;
}

TEST(UpdateCheckAddress, WithoutAnHttpsAddressTheCommandIsDisabledAndNothingIsAsked)
{
    UpdateService service;
    // No address at all and a plain http address have to behave the same.
    for (const QString &list : {QString(), QStringLiteral("http://localhost:1/qk/qkver.php")}) {
        CreatedForm created(Settings{{QStringLiteral("UpdateCheckURLs"), list}});
        TMainForm &form = created.form();
        form.Timer->stop();
        emit form.MainMenu->ActionMenu->aboutToShow();
        EXPECT_FALSE(form.UpdateCheck->FastUpdateAction->isEnabled());
        // The three ways to start a check follow one another: the user's command, the module check
        // and the pending one. Each goes past the disabled menu item, so each has to notice the
        // missing address itself.
        form.FastUpdateActionExecute();
        CoreState().UpdateCheckPending = true;
        form.RequestModuleCheck();
        AppContext().Integration->RunPendingUpdateCheck();
        EXPECT_EQ(form.UpdateCheck->Window->ReplyDownload, nullptr);
        EXPECT_FALSE(form.UpdateCheck->Window->isVisible());
    }
    EXPECT_EQ(service.server.Connections, 0);
}

// A first start (no "LastFUDate") is due even with automatic checks off and checks at the schedule's
// tick; a start whose automatic check is not due but overdue by "sfucnt" makes a background check.
TEST(UpdateCheckSchedule, TheStartsDueCheckRunsAtTheScheduledTick)
{
    // Noon of day 46000; the fraction is the time of day. The second case's 45990 therefore lies
    // ten days back.
    FakeClock clock(46000.5);
    const struct
    {
        const char *lastCheckDay;
        const char *ihfu;
    } cases[] = {{"", "1"}, {"45990", "11"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastCheckDay);
        // A new service for each case, so that its single request is the one of this start.
        UpdateService service;
        Settings stored{{QStringLiteral("UpdateCheckURLs"), service.address()},
                        {QStringLiteral("UseAutoFU"), QStringLiteral("0")},
                        {QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                        {QStringLiteral("sfucnt"), QStringLiteral("7")}};
        // For the first start the setting is left out altogether instead of being stored empty.
        if (*c.lastCheckDay)
            stored.emplace(QStringLiteral("LastFUDate"), QString::fromLatin1(c.lastCheckDay));
        CreatedForm created(stored);
        TMainForm &form = created.form();
        form.Timer->start(24 * 3600 * 1000); // running, so the tick does its work, but driven by the test
        ASSERT_TRUE(CoreState().UpdateCheckPending);
        // Past the first tick's duties, the next tick is the period's last.
        form.Tick->UpdateCheckPeriod = 12;
        // The tick raises the count from 10 to 11, the last value of a period of 12 counted from
        // 0.
        CoreState().TickCount = 10;
        form.TimerTimer();
        ASSERT_EQ(CoreState().TickCount, 11);
        ASSERT_TRUE(waitUntil([&] { return service.server.Requests.size() == 1; }, 30000));
        EXPECT_EQ(service.value(0, "ihfu"), c.ihfu);
        EXPECT_FALSE(form.UpdateCheck->Window->isVisible());
    }
}
