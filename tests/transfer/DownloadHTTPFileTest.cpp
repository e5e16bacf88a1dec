/*
 * Runs an HTTP transfer against a scripted server on the loopback address and checks the request
 * it sends, the way its sections open, its error limit, its handling of ranges and its restart
 * from a mirror. The fixture holds the record, options and fake services that the transfer works
 * on, so a test sets these first, starts the transfer, and then reads the results back from the
 * record, the log and the recorded calls. Timer bodies are called directly, which lets a test step
 * through the timed logic without waiting for it. Waiting on the event loop is needed only where
 * bytes must reach the server.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "FakeServices.h"
#include "DownloadFileTestAccess.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "platform/SystemCookieStore.h"
#include "support/EventLoop.h"
#include "support/ScriptedServer.h"
#include "transfer/DownloadHTTPFile.h"

namespace {

using namespace TransferStates;

// A cookie store that answers with a fixed text.
class FixedCookieStore : public ISystemCookieStore
{
public:
    // The store registers itself on construction and the destructor sets the registration to null
    // rather than to an earlier store, so only one may live at a time.
    explicit FixedCookieStore(const QString &cookies) : cookies(cookies) { SetSystemCookieStore(this); }
    ~FixedCookieStore() override { SetSystemCookieStore(nullptr); }
    std::optional<QString> CookiesForURL(const QString &) override { return cookies; }

private:
    QString cookies;
};

// The transfer with its timers' bodies and its mirror restart at hand.
class TestedHTTPFile : public TDownloadHTTPFile
{
public:
    using TDownloadHTTPFile::TDownloadHTTPFile;
    void sectionTick()
    {
        OnSectionTimer();
        OnSectionTimer();
    }
    // Gives back the result of the restart: 0 when the text is refused as an address, 1 when the
    // restart is accepted.
    qint32 RestartWithMirrorText(const QString &url) { return RestartWithMirror(url); }
    // Two passes of the timer's body add one to the record's DownloadTime: the error test calls
    // this seven times and expects 7.
    void errorSecond()
    {
        OnErrorTimer();
        OnErrorTimer();
    }
};

class DownloadHTTPFileTest : public ::testing::Test
{
protected:
    DownloadHTTPFileTest()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.UserAgent = QStringLiteral("Options-Agent");
        options.UserAgents[1] = QStringLiteral("Video-Agent");
        options.UseCookies = true;
        // The error test relies on this 5, both for the count that is still tolerated and for the
        // number in the logged message.
        options.MaxNumberRestartAttempt = 5;
        options.MaxNumberSections = 10;
        options.AntiFreezeTimerInterval = 90;
        // The ID comes back as the first argument of the recorded ShowDownloadNotice calls, which
        // the error test matches by prefix.
        record.ID = 7;
        record.SaveDir = folders.root();
    }

    // A transfer of url on the scripted server, started, with its first section connected.
    TestedHTTPFile &start(const QString &document = QStringLiteral("/file.bin"))
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(document);
        record.SetURL(url);
        // The old transfer goes first: going, it frees the record's remote ZIP state that a new one shares.
        transfer.reset();
        transfer = std::make_unique<TestedHTTPFile>(&record.AsTransferOwner());
        // The rules are attached before Start, so that a rule for the host can supply the login
        // for the address.
        transfer->SiteRules = &siteRules;
        transfer->SetSource(TURL(url), nullptr, folders.root() + QStringLiteral("file.bin"), 0, {}, {}, 0,
                            false);
        // Start by itself leaves no section active; the ticks that follow open the first one
        // without a turn of the event loop.
        transfer->Start();
        transfer->sectionTick();
        return *transfer;
    }
    // Compares the whole text of an item, so a message that merely contains the text does not
    // count.
    bool logged(const QString &text) const
    {
        return std::any_of(record.LogList.Items.begin(), record.LogList.Items.end(),
                           [&](const TLogItem &item) { return item.Text == text; });
    }
    std::string logText() const
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << QString::number(int(item.Kind)) + u' ' + item.Text;
        return lines.join(u'\n').toStdString();
    }
    // Waits up to ten seconds for the blank line that ends the request headers. A timeout is
    // recorded as a failure but does not end the test, and whatever has arrived by then is
    // returned.
    QByteArray firstRequest()
    {
        EXPECT_TRUE(waitUntil([&] { return server.received().contains("\r\n\r\n"); }, 10000)) << logText();
        return server.received();
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileData record{0, nullptr, &options, false};
    TSitePasswordList siteRules{folders.root() + QStringLiteral("1.SPL")};
    ScriptedServer server{ServerScript().expectRequest()};
    // Declared last so that it is destroyed first, while the record, the options, the site rules
    // and the server it uses still exist.
    std::unique_ptr<TestedHTTPFile> transfer;
};

// Each row gets its own server, cookie store and transfer, and sets every input anew, so no row
// depends on the one before. In the second row the browser's eight characters "s=2; b=3" beat the
// store's three and are also written back to the record. Collected cookies are sent but not
// written back: the third row sends "a=1; c=4" and leaves "a=1".
TEST_F(DownloadHTTPFileTest, TheRequestCarriesTheRunsCookiesAndUserAgent)
{
    struct Case
    {
        const char *what;
        QString extraCookies, storeCookies, browserCookie, collected, recordAgent;
        bool useCookies, tubeSite;
        const char *cookieLine; // "" for no Cookie line
        const char *agentLine;
        const char *version;
        QString extraCookiesAfter;
    } cases[] = {
        {"the record's own cookies win", "a=1", "s=2", "", "", "", true, false, "Cookie: a=1\r\n",
         "User-Agent: Options-Agent\r\n", "HTTP/1.1", "a=1"},
        {"a longer browser cookie replaces the store's", "", "s=2", "s=2; b=3", "", "", true, false,
         "Cookie: s=2; b=3\r\n", "User-Agent: Options-Agent\r\n", "HTTP/1.1", "s=2; b=3"},
        {"collected cookies follow", "a=1", "", "", "c=4", "", true, false, "Cookie: a=1; c=4\r\n",
         "User-Agent: Options-Agent\r\n", "HTTP/1.1", "a=1"},
        {"no cookies without the option", "a=1", "", "", "c=4", "Own-Agent", false, false, "",
         "User-Agent: Own-Agent\r\n", "HTTP/1.1", "a=1"},
        {"a video site's agent and HTTP/1.0", "", "", "", "", "Own-Agent", true, true, "",
         "User-Agent: Video-Agent\r\n", "HTTP/1.0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer peer(ServerScript().expectRequest());
        // Filled only for rows with store cookies, so the others run with no store registered.
        // Being local to the loop, it unregisters before the next row, and it outlives the
        // transfer declared below it.
        std::optional<FixedCookieStore> store;
        if (!c.storeCookies.isEmpty())
            store.emplace(c.storeCookies);
        services.Integration.BrowserCookie = c.browserCookie;
        services.Integration.HandlesTubeURLs = c.tubeSite;
        options.UseCookies = c.useCookies;
        record.ExtraCookies = c.extraCookies;
        record.UserAgent = c.recordAgent;
        const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(peer.port());
        record.SetURL(url);
        TestedHTTPFile file(&record.AsTransferOwner());
        file.Flags.CollectedCookies = c.collected;
        file.Flags.CookieOriginHost = QStringLiteral("127.0.0.1");
        file.SetSource(TURL(url), nullptr, folders.root() + QStringLiteral("f.bin"), 0, {}, {}, 0, false);
        file.Start();
        file.sectionTick();
        ASSERT_TRUE(waitUntil([&] { return peer.received().contains("\r\n\r\n"); }, 10000));
        const QByteArray request = peer.received();
        // The line break after the version makes this match the complete request line.
        EXPECT_TRUE(request.startsWith(QByteArray("GET /file.bin ") + c.version + "\r\n"))
            << request.toStdString();
        // An empty expected line turns the check round: no Cookie header may appear at all.
        if (*c.cookieLine)
            EXPECT_TRUE(request.contains(c.cookieLine)) << request.toStdString();
        else
            EXPECT_FALSE(request.contains("Cookie:")) << request.toStdString();
        EXPECT_TRUE(request.contains(c.agentLine)) << request.toStdString();
        EXPECT_EQ(record.ExtraCookies, c.extraCookiesAfter);
    }
}

TEST_F(DownloadHTTPFileTest, WithoutASystemCookieStoreTheBrowsersCookieForTheURLIsSent)
{
    services.Integration.BrowserCookie = QStringLiteral("page=1");
    start();
    EXPECT_TRUE(firstRequest().contains("Cookie: page=1\r\n")) << server.received().toStdString();
    // Comparing the complete list also proves that the browser was asked exactly once, with the
    // host lacking the port and the URL carrying it.
    EXPECT_EQ(services.Integration.callsStartingWith("GetBrowserCookieForURL"),
              QStringList{QStringLiteral("GetBrowserCookieForURL(127.0.0.1, http://127.0.0.1:%1/file.bin)").arg(server.port())});
}

TEST_F(DownloadHTTPFileTest, ASiteRuleGivesTheLoginAndTheFirstSectionOpens)
{
    // The rule is keyed by host and port together, and must be in the list before start() runs.
    siteRules.AddSite(QStringLiteral("127.0.0.1:%1").arg(server.port()), QStringLiteral("ann"),
                      QStringLiteral("secret"), {}, 0, 0, 1, 0);
    TestedHTTPFile &file = start();
    EXPECT_TRUE(file.CurrentURL()->HasUserInfo);
    EXPECT_EQ(file.CurrentURL()->User, "ann");
    EXPECT_EQ(file.CurrentURL()->Password, "secret");
    EXPECT_EQ(file.GetState(), Downloading);
    EXPECT_EQ(file.GetActiveSections(), 1);
    EXPECT_EQ(record.NextSectionLogID, 1);
    EXPECT_EQ(record.LogList.Tabs.size(), 1);
    EXPECT_TRUE(logged("Start new section [1]"));
    firstRequest();
}

TEST_F(DownloadHTTPFileTest, TheFirstSectionOpensOnTheNextTurnOfTheEventLoop)
{
    // Repeats the steps of start() without its ticks, since those would open the section
    // themselves and hide what is tested here.
    const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(server.port());
    record.SetURL(url);
    transfer = std::make_unique<TestedHTTPFile>(&record.AsTransferOwner());
    transfer->SetSource(TURL(url), nullptr, folders.root() + QStringLiteral("file.bin"), 0, {}, {}, 0, false);
    transfer->Start();
    EXPECT_EQ(transfer->GetActiveSections(), 0);
    // No pass of the section manager's timer yet: the first connection does not wait for one.
    QCoreApplication::processEvents();
    EXPECT_EQ(transfer->GetActiveSections(), 1);
    EXPECT_TRUE(logged("Start new section [1]"));
    firstRequest();
}

TEST_F(DownloadHTTPFileTest, SectionRequestsStopAtTheLimitAndWaitForADialUpConnection)
{
    TestedHTTPFile &file = start();
    // An applied limit of 0 does not block requests, so the ten active sections set below are
    // measured against MaxNumberSections, which is 10.
    TDownloadFileTestAccess::Limits(file).AppliedSectionLimit = 0;
    TDownloadFileTestAccess::ActiveSections(file) = 10;
    file.RequestSection();
    EXPECT_FALSE(TDownloadFileTestAccess::SectionRequested(file));
    // Back to the one section that is really open, so that from here on only the dial-up state
    // decides.
    TDownloadFileTestAccess::ActiveSections(file) = 1;

    options.UseDialUp = true;
    options.DialUpConnectionName = QStringLiteral("modem");
    services.MainWindow.ConnectionUp = false;
    file.RequestSection();
    EXPECT_FALSE(TDownloadFileTestAccess::SectionRequested(file));
    EXPECT_TRUE(file.AwaitingDialUp());
    EXPECT_TRUE(services.MainWindow.wasCalled(QStringLiteral("StartDialUp")));

    services.MainWindow.ConnectionUp = true;
    file.RequestSection();
    EXPECT_TRUE(TDownloadFileTestAccess::SectionRequested(file));
}

TEST_F(DownloadHTTPFileTest, TheSixthErrorStopsTheDownloadUnlessDataFlows)
{
    TestedHTTPFile &file = start();
    firstRequest();
    // The count reaches 5 here, which equals the maximum and is still allowed; only a sixth error
    // exceeds it.
    for (int error = 1; error <= 5; ++error) {
        file.IncErrorCount();
        file.errorSecond();
        ASSERT_EQ(file.GetState(), Downloading) << error;
    }
    // Data flowing after the fifth error forgives them.
    file.HTTPSection(0)->Receiving = true;
    file.errorSecond();
    EXPECT_EQ(TDownloadFileTestAccess::ErrorCount(file), 0);
    EXPECT_EQ(file.GetState(), Downloading);

    // Must be off again, or the next check would forgive the six errors as it did the five.
    file.HTTPSection(0)->Receiving = false;
    for (int error = 1; error <= 6; ++error)
        file.IncErrorCount();
    TDownloadFileTestAccess::LastSocketError(file) = 2;
    file.errorSecond();
    EXPECT_NE(file.GetState(), Downloading);
    EXPECT_TRUE(logged("Maximum number of errors (5) for one download reached"));
    EXPECT_EQ(TDownloadFileTestAccess::ErrorCount(file), 0);
    const QStringList notices =
        services.Integration.callsStartingWith(QStringLiteral("ShowDownloadNotice(7, 1"));
    // Stops the test here if there is no notice, because the next line reads the first entry.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains("::/download_error_code.htm")) << notices[0].toStdString();
    // Seven calls of errorSecond: five in the loop, one that forgave the errors and one that
    // stopped the download.
    EXPECT_EQ(record.DownloadTime, 7);
}

// One error is enough here, although the same count is far below the maximum of 5 for an ordinary
// download.
TEST_F(DownloadHTTPFileTest, ASizeQueryStopsAtItsFirstError)
{
    TestedHTTPFile &file = start();
    record.SizeQuery.Active = 1;
    file.IncErrorCount();
    file.errorSecond();
    EXPECT_NE(file.GetState(), Downloading);
    EXPECT_TRUE(logged("Error while get size. Download stopped"));
    EXPECT_EQ(services.Integration.callsStartingWith(QStringLiteral("ShowDownloadNotice")).size(), 1);
}

TEST_F(DownloadHTTPFileTest, ReceivingFlagsStartAfreshEveryThirtyChecks)
{
    TestedHTTPFile &file = start();
    file.HTTPSection(0)->Receiving = true;
    // Starting from 2 instead of 30 brings the reset within three calls.
    file.ReceivingCheckCountdown = 2;
    EXPECT_TRUE(file.AnySectionReceiving());
    EXPECT_TRUE(file.AnySectionReceiving());
    EXPECT_TRUE(file.AnySectionReceiving()); // the flags are cleared after answering
    EXPECT_FALSE(file.HTTPSection(0)->Receiving);
    EXPECT_EQ(file.ReceivingCheckCountdown, 30);
    // With no new data since the reset, the old flag no longer counts, so a stalled section is
    // noticed.
    EXPECT_FALSE(file.AnySectionReceiving());
}

TEST_F(DownloadHTTPFileTest, ATailAnswerPlacesTheTailAndEndsTheHeadBeforeIt)
{
    // The transfer is never started: placing a part needs only the reply's text.
    TDownloadHTTPFile file(&record.AsTransferOwner());
    file.PartAt(0).Clear();
    // A negative start asks for that many bytes from the end. Of 2000 bytes the last 1000 begin at
    // 2000 - 1000 = 1000, the position the reply confirms.
    file.PartAt(1) = {-1000, -1000, OpenEnd, 0};
    file.SetPartStartFromReply(1, QStringLiteral("HTTP/1.1 206 Partial Content\r\n"
                                                 "content-range: bytes 1000-1999/2000\r\n\r\n"));
    EXPECT_EQ(file.PartAt(1).Start, 1000);
    EXPECT_EQ(file.PartAt(1).Position, 1000);
    // The end is exclusive: the head covers bytes 0 to 999 and the tail takes over at 1000.
    EXPECT_EQ(file.PartAt(0).End, 1000);

    // A part that is no tail request stays as it is.
    file.PartAt(2) = {5, 5, 10, 0};
    file.SetPartStartFromReply(2, QStringLiteral("Content-Range: bytes 7-9/10\r\n"));
    EXPECT_EQ(file.PartAt(2), (TPart{5, 5, 10, 0}));
}

TEST_F(DownloadHTTPFileTest, AMirrorRestartKeepsTheTargetAndWaitsForTheSections)
{
    TestedHTTPFile &file = start();
    // Differs from the name given to start(), so the partial path checked below shows that the
    // restart takes its target from the record.
    record.FileName = folders.root() + QStringLiteral("kept.bin");
    EXPECT_EQ(file.SwitchToNextMirror(), 0); // no mirrors

    EXPECT_EQ(file.RestartWithMirrorText(QStringLiteral("not a url")), 0);
    const QString mirror = QStringLiteral("http://127.0.0.1:%1/mirror.bin").arg(server.port());
    // Kept to compare object identity later: the restart has to change the address in place, not
    // replace the object.
    const TURL *addressOfTheSections = file.CurrentURL();
    EXPECT_EQ(file.RestartWithMirrorText(mirror), 1);
    EXPECT_EQ(file.CurrentURL()->URL, mirror);
    // The section still closing must not be left with a freed address.
    EXPECT_EQ(file.CurrentURL(), addressOfTheSections);
    EXPECT_EQ(file.GetPartialPath(), record.FileName + QStringLiteral(".QKF"));
    EXPECT_TRUE(TDownloadFileTestAccess::RestartPending(file));
    EXPECT_TRUE(logged(QStringLiteral("Restart download with mirror: ") + mirror));

    // An ftp mirror needs another transfer: the download switches to it, keeping its own address.
    const QString own = record.URL;
    const QString ftpMirror = QStringLiteral("ftp://127.0.0.1/mirror.bin");
    EXPECT_EQ(file.RestartWithMirrorText(ftpMirror), 1);
    EXPECT_EQ(record.URL, ftpMirror);
    EXPECT_EQ(record.RestoreURL, own);
    // The switch is left to a timer, which may not exist, so the pointer is tested first.
    EXPECT_TRUE(record.UrlSwitchTimer && record.UrlSwitchTimer->isActive());
}

} // namespace
