#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "FakeFTPSectionOwner.h"
#include "support/EventLoop.h"
#include "support/FakeServices.h"
#include "support/PeerServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadFTPSection.h"

using namespace Qt::StringLiterals;

namespace {

const int ftpReplyStateMachineBoundMs = 15000;

// A section whose data connection requests the test sees; with port set, it asks for an active one.
class DataWatchingSection : public TDownloadFTPSection
{
public:
    using TDownloadFTPSection::TDownloadFTPSection;
    int dataRequests = 0;
    bool sendPort = false;

private:
    void RequestDataConnection() override
    {
        ++dataRequests;
        if (sendPort)
            SendCommand(u"PORT 127,0,0,1,4,1"_s);
    }
};

struct Step
{
    const char *reply;   // what the server writes, without its line end
    const char *command; // what must follow; empty: nothing
};

struct Conversation
{
    Conversation(const QString &urlText, const std::vector<Step> &steps,
                 TFTPTLSMode mode = TFTPTLSMode::Plain, qint32 number = 0)
        : owner(mode), url(urlText)
    {
        ServerScript script;
        for (const Step &step : steps) {
            script.write(QByteArray(step.reply) + "\r\n");
            if (*step.command) {
                script.expect(QByteArray(step.command) + "\r\n");
                expected += QByteArray(step.command) + "\r\n";
            }
        }
        server = std::make_unique<ScriptedServer>(script);
        section = std::make_unique<DataWatchingSection>(&owner, 1);
        section->Setup(number, &url, &proxy, 0);
    }
    // Runs until the server heard every command, then a little longer for any that must not come.
    ::testing::AssertionResult run()
    {
        section->Connect();
        if (!waitUntil([&] { return server->scriptDone(); }, ftpReplyStateMachineBoundMs))
            return ::testing::AssertionFailure()
                   << "heard: " << server->received().toStdString() << "\nlog:\n"
                   << owner.logText().toStdString();
        waitUntil([] { return false; }, 50);
        if (server->received() != expected)
            return ::testing::AssertionFailure() << "heard: " << server->received().toStdString();
        return ::testing::AssertionSuccess();
    }

    FakeFTPSectionOwner owner;
    TURL url;
    TProxySettings proxy;
    QByteArray expected;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<DataWatchingSection> section;
};

const std::vector<Step> anonymousLogin = {{"220 ready", "USER anonymous"},
                                          {"331 password", "PASS pokvan@"},
                                          {"230 in", "SYST"},
                                          {"215 UNIX", "TYPE I"}};

std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// The first section's way through the resume probe to the folder test of the document.
const std::vector<Step> firstSectionToCwd =
    anonymousLogin + std::vector<Step>{{"200 binary", "REST 100"},
                                       {"350 Restarting at 100", "REST 0"},
                                       {"350 Restarting at 0", "CWD /pub/file.bin"}};

// A further section of a server that does not resume, up to its active data connection.
const std::vector<Step> furtherSectionToPort = {
    {"220 ready", "USER anonymous"},   {"331 password", "PASS pokvan@"},     {"230 in", "TYPE I"},
    {"200 binary", "REST 100"},        {"500 no REST", "CWD /pub/file.bin"}, {"550 not a folder", "CWD /pub"},
    {"250 here", "PORT 127,0,0,1,4,1"}};

} // namespace

TEST(FTPReplyStateMachine, FTPProxyUserForms)
{
    const struct
    {
        const char *greeting;
        qint32 port;
        const char *argument;
    } cases[] = {
        {"220 proxy: log in as USER user@host port", 2121, "me@files.test 2121"},
        {"220 proxy: log in as USER user@host port", 21, "me@files.test 21"},
        {"220 proxy: USER user@host[ port]", 21, "me@files.test"},
        {"220 proxy: USER user@host[ port]", 2121, "me@files.test 2121"},
        {"220 proxy ready", 21, "me@files.test"},
        {"220 proxy ready", 2121, "me@files.test:2121"},
        {"220 Proxy: log in as USER@HOST:PORT", 21, "me@files.test:21"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.greeting);
        EXPECT_EQ(FormatFTPProxyUser(QString::fromLatin1(c.greeting), u"me"_s, u"files.test"_s, c.port),
                  QLatin1String(c.argument));
    }
}

TEST(FTPReplyStateMachine, EachStateAnswersItsReplies)
{
    const struct
    {
        const char *name = nullptr;
        std::vector<Step> steps{};
        std::function<void(Conversation &)> setUp{};
        std::function<void(Conversation &)> check{};
        qint32 number = 0;
        const char *url = "ftp://127.0.0.1/pub/file.bin";
    } rows[] = {
        {"the first section probes, finds the folder and asks for data",
         firstSectionToCwd + std::vector<Step>{{"550 not a folder", "CWD /pub"}, {"250 here", ""}},
         {},
         [](Conversation &c) {
             EXPECT_TRUE(c.owner.resumable);
             EXPECT_EQ(c.section->dataRequests, 1);
         }},
        {"the URL's own login",
         {{"220 ready", "USER me"}, {"331 password", "PASS secret"}, {"230 in", "SYST"}},
         {},
         {},
         0,
         "ftp://me:secret@127.0.0.1/pub/file.bin"},
        {"a greeting over several lines and reads is answered once",
         {{"220-Welcome", ""}, {"220-second line", ""}, {"220 ready", "USER anonymous"}}},
        {"REST 100 answered with an offset of 0 is not resumable",
         anonymousLogin +
             std::vector<Step>{{"200 binary", "REST 100"}, {"350 Restart position 0", "CWD /pub/file.bin"}},
         [](Conversation &c) { c.owner.resumable = true; },
         [](Conversation &c) { EXPECT_FALSE(c.owner.resumable); }},
        {"REST 100 refused is not resumable",
         anonymousLogin + std::vector<Step>{{"200 binary", "REST 100"}, {"502 no", "CWD /pub/file.bin"}},
         [](Conversation &c) { c.owner.resumable = true; },
         [](Conversation &c) { EXPECT_FALSE(c.owner.resumable); }},
        {"CWD into the document makes it a folder",
         firstSectionToCwd + std::vector<Step>{{"250 folder", ""}},
         {},
         [](Conversation &c) {
             EXPECT_EQ(c.url.Document, u"/pub/file.bin/"_s);
             EXPECT_TRUE(c.url.URL.endsWith(u'/'));
             EXPECT_EQ(c.section->dataRequests, 1);
         }},
        {"SIZE of the whole path sets the full path",
         firstSectionToCwd + std::vector<Step>{{"550 not a folder", "CWD /pub"},
                                               {"550 no such folder", "SIZE /pub/file.bin"},
                                               {"213 1234", ""}},
         {},
         [](Conversation &c) {
             EXPECT_TRUE(c.owner.useFullPath);
             EXPECT_EQ(c.owner.sizeReplies, QStringList{u"SIZE 213 1234"_s});
             EXPECT_EQ(c.section->dataRequests, 1);
         }},
        {"a further section goes from TYPE to RETR by name, then by path, then without the leading slash",
         furtherSectionToPort + std::vector<Step>{{"200 port ok", "RETR file.bin"},
                                                  {"550 no such file", "RETR /pub/file.bin"},
                                                  {"550 no such file", "RETR pub/file.bin"},
                                                  {"550 no such file", ""}},
         [](Conversation &c) { c.section->sendPort = true; },
         [](Conversation &c) { EXPECT_EQ(c.owner.stoppedWithError, QList<bool>{false}); }, 1},
        {"LIST -la refused with 501 is sent again without options",
         firstSectionToCwd + std::vector<Step>{{"550 not a folder", "CWD /pub"},
                                               {"250 here", "PORT 127,0,0,1,4,1"},
                                               {"200 port ok", "LIST -la file.bin"},
                                               {"501 no options", "LIST file.bin"}},
         [](Conversation &c) { c.section->sendPort = true; }},
        {"a retrieval's 150 gives the size and the part",
         furtherSectionToPort +
             std::vector<Step>{{"200 port ok", "RETR file.bin"},
                               {"150 Opening BINARY mode data connection for file.bin (1234 bytes)", ""}},
         [](Conversation &c) {
             c.section->sendPort = true;
             c.owner.listed = true;
         },
         [](Conversation &c) {
             EXPECT_EQ(c.owner.notedParts, QList<qint32>{0});
             EXPECT_EQ(c.owner.sizeReplies.size(), 1);
         }},
        {"a site-explorer listing's CWD refused at the root",
         {{"220 ready", "USER anonymous"},
          {"331 password", "PASS pokvan@"},
          {"230 in", "SYST"},
          {"215 UNIX", "TYPE I"},
          {"200 binary", "CWD /gone"},
          {"550 no such folder", ""}},
         [](Conversation &c) {
             c.owner.listingFolder = true;
             c.owner.folderListInProgress = true;
         },
         [](Conversation &c) { EXPECT_EQ(c.owner.folderListFailures, QList<qint32>{1}); },
         0,
         "ftp://127.0.0.1/gone"},
        {"a site-explorer listing's CWD into the folder",
         anonymousLogin + std::vector<Step>{{"200 binary", "CWD /pub"}, {"250 here", ""}},
         [](Conversation &c) { c.owner.listingFolder = true; },
         [](Conversation &c) {
             EXPECT_EQ(c.owner.folderKind, 0);
             EXPECT_EQ(c.section->dataRequests, 1);
         },
         0, "ftp://127.0.0.1/pub"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c(QString::fromLatin1(row.url), row.steps, TFTPTLSMode::Plain, row.number);
        // The scripted server stands for the URL's host.
        c.url = TURL(QString::fromLatin1(row.url).replace(
            u"127.0.0.1"_s, u"127.0.0.1:"_s + QString::number(c.server->port())));
        if (row.setUp)
            row.setUp(c);
        ASSERT_TRUE(c.run());
        if (row.check)
            row.check(c);
        EXPECT_EQ(c.owner.errors, 0) << c.owner.logText().toStdString();
    }
}

TEST(FTPReplyStateMachine, RefusalsSwitchModesRetryOrAskForTheLogin)
{
    const auto retried = [](Conversation &c) {
        return waitUntil([&] { return c.section->RetryCountdown() > 0; }, ftpReplyStateMachineBoundMs);
    };
    const struct
    {
        const char *name;
        TFTPTLSMode mode;
        std::vector<Step> steps;
        std::function<void(Conversation &)> setUp;
        std::function<void(Conversation &)> check;
    } rows[] = {
        {"AUTH TLS answered 504 tries AUTH SSL next",
         TFTPTLSMode::AuthTLS,
         {{"220 ready", "AUTH TLS"}, {"504 not that", ""}},
         {},
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_EQ(c.owner.tlsMode, TFTPTLSMode::AuthSSL);
         }},
        {"AUTH SSL answered 534 tries AUTH TLS next",
         TFTPTLSMode::AuthSSL,
         {{"220 ready", "AUTH SSL"}, {"534 policy", ""}},
         {},
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_EQ(c.owner.tlsMode, TFTPTLSMode::AuthTLS);
         }},
        {"530 naming TLS after USER switches to AUTH TLS",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"530 Non-anonymous sessions must use TLS", ""}},
         {},
         [](Conversation &c) {
             EXPECT_EQ(c.owner.tlsMode, TFTPTLSMode::AuthTLS);
             EXPECT_EQ(c.owner.restarts, QList<qint32>{0});
             EXPECT_TRUE(c.owner.loginAsked.isEmpty());
         }},
        {"530 naming SSL after USER switches to AUTH SSL",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"530 SSL required", ""}},
         {},
         [](Conversation &c) { EXPECT_EQ(c.owner.tlsMode, TFTPTLSMode::AuthSSL); }},
        {"USER answered 500 naming TLS switches too",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"500 This server requires TLS", ""}},
         {},
         [](Conversation &c) { EXPECT_EQ(c.owner.tlsMode, TFTPTLSMode::AuthTLS); }},
        {"530 too many after USER retries without the login window",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"530 Too many users, try later", ""}},
         {},
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_TRUE(c.owner.loginAsked.isEmpty());
         }},
        {"530 one time after PASS retries",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"},
          {"331 password", "PASS pokvan@"},
          {"530 only one time per host", ""}},
         {},
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_TRUE(c.owner.loginAsked.isEmpty());
         }},
        {"530 one time after USER opens the login window",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"530 only one time per host", ""}},
         {},
         [](Conversation &c) {
             EXPECT_EQ(c.owner.loginAsked, QStringList{u"530 only one time per host"_s});
             EXPECT_EQ(c.owner.stoppedWithError, QList<bool>{false});
         }},
        {"USER answered 501 ends the download at once",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"501 Syntax error", ""}},
         {},
         [](Conversation &c) {
             EXPECT_TRUE(waitUntil([&] { return !c.owner.stoppedWithError.isEmpty(); }, ftpReplyStateMachineBoundMs));
             EXPECT_EQ(c.owner.stoppedWithError, QList<bool>{false});
             EXPECT_EQ(c.section->RetryCountdown(), 0);
         }},
        {"AUTH refused with 5xx under error ignoring retries",
         TFTPTLSMode::AuthTLS,
         {{"220 ready", "AUTH TLS"}, {"530 not here", ""}},
         [](Conversation &c) { c.owner.options.UseErrorIgnoring = true; },
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_TRUE(c.owner.stoppedWithError.isEmpty());
         }},
        {"530 with error ignoring retries",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"331 password", "PASS pokvan@"}, {"530 Login incorrect", ""}},
         [](Conversation &c) { c.owner.options.UseErrorIgnoring = true; },
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_TRUE(c.owner.loginAsked.isEmpty());
         }},
        {"530 while another section receives closes only this section",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"331 password", "PASS pokvan@"}, {"530 Login incorrect", ""}},
         [](Conversation &c) { c.owner.anySectionReceiving = true; },
         [](Conversation &c) {
             EXPECT_TRUE(c.owner.loginAsked.isEmpty());
             EXPECT_TRUE(c.owner.stoppedWithError.isEmpty());
             EXPECT_FALSE(c.section->IsConnected());
             EXPECT_EQ(c.owner.sectionCaps, 1);
             EXPECT_TRUE(waitUntil([&] { return !c.owner.deleteRequests.isEmpty(); }, ftpReplyStateMachineBoundMs));
         }},
        {"PORT refused forces passive mode", TFTPTLSMode::Plain,
         furtherSectionToPort + std::vector<Step>{{"500 no active mode", ""}},
         [](Conversation &c) {
             c.section->sendPort = true;
             c.owner.listed = true;
         },
         [&](Conversation &c) {
             EXPECT_TRUE(retried(c));
             EXPECT_TRUE(c.owner.forcedPassive);
         }},
        {"421 closes the connection",
         TFTPTLSMode::Plain,
         {{"220 ready", "USER anonymous"}, {"421 Service not available", ""}},
         {},
         [&](Conversation &c) { EXPECT_TRUE(retried(c)); }},
        {"the first completed retrieval turns passive mode on once it was forced", TFTPTLSMode::Plain,
         furtherSectionToPort +
             std::vector<Step>{{"200 port ok", "RETR file.bin"}, {"150 opening", ""}, {"226 done", ""}},
         [](Conversation &c) {
             c.section->sendPort = true;
             c.owner.listed = true;
             c.owner.forcedPassive = true;
         },
         [](Conversation &c) {
             EXPECT_TRUE(waitUntil([&] { return c.owner.optionSaves == 1; }, ftpReplyStateMachineBoundMs));
             EXPECT_TRUE(c.owner.options.UseFTPPASVMode);
             EXPECT_TRUE(c.owner.options.HadAutoSetPasvMode);
         }},
        {"later completed retrievals change nothing", TFTPTLSMode::Plain,
         furtherSectionToPort + std::vector<Step>{{"200 port ok", "RETR file.bin"}, {"226 done", ""}},
         [](Conversation &c) {
             c.section->sendPort = true;
             c.owner.listed = true;
             c.owner.forcedPassive = true;
             c.owner.options.HadAutoSetPasvMode = true;
         },
         [](Conversation &c) {
             waitUntil([] { return false; }, 50);
             EXPECT_FALSE(c.owner.options.UseFTPPASVMode);
             EXPECT_EQ(c.owner.optionSaves, 0);
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c(u"ftp://127.0.0.1/pub/file.bin"_s, row.steps, row.mode, 1);
        c.url = TURL(u"ftp://127.0.0.1:%1/pub/file.bin"_s.arg(c.server->port()));
        if (row.setUp)
            row.setUp(c);
        ASSERT_TRUE(c.run());
        row.check(c);
    }
}

TEST(FTPReplyStateMachine, AnFTPProxyWithItsOwnLoginIsLoggedInToFirst)
{
    Conversation c(u"ftp://files.test/pub/file.bin"_s, {{"220 proxy ready", "USER proxyuser"},
                                                        {"331 proxy password", "PASS proxy-secret"},
                                                        {"230 proxy login ok", "USER anonymous@files.test"},
                                                        {"331 password", "PASS pokvan@"},
                                                        {"230 in", "SYST"}});
    SetProxySettings(c.proxy, u"127.0.0.1"_s, c.server->port(), u"proxyuser"_s, u"proxy-secret"_s, false,
                     ptFTP, false, true);
    c.section->Setup(0, &c.url, &c.proxy, 0);
    ASSERT_TRUE(c.run());
    const QString log = c.owner.logText();
    EXPECT_TRUE(log.contains(u"USER *********\n"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"USER anonymous@files.test\n"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"proxy-secret"_s));
}

TEST(FTPReplyStateMachine, RealServersAreLoggedInToAndAskedForData)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    PeerServer pureFtpd(PeerServer::PureFtpd);
    PeerServer proftpd(PeerServer::Proftpd);
    for (const PeerServer *server : {&vsftpd, &pureFtpd, &proftpd})
        ASSERT_TRUE(server->started());
    TrustTestAuthority trust;
    const QString named =
        QString::fromLatin1(PeerServer::ftpUser) + u':' + QString::fromLatin1(PeerServer::ftpPassword) + u'@';
    const QStringList plainLogin{u"SYST"_s, u"TYPE I"_s, u"REST 100"_s, u"REST 0"_s, u"CWD /hello.txt"_s};
    const struct
    {
        const char *name;
        quint16 port;
        QString login; // user information of the URL
        TFTPTLSMode mode;
        QStringList commands;
    } cases[] = {
        {"vsftpd",
         vsftpd.port(),
         {},
         TFTPTLSMode::Plain,
         QStringList{u"USER *********"_s, u"PASS *******"_s} + plainLogin},
        {"vsftpd with AUTH TLS",
         vsftpd.port(),
         {},
         TFTPTLSMode::AuthTLS,
         QStringList{u"AUTH TLS"_s, u"PBSZ 0"_s, u"USER *********"_s, u"PASS *******"_s} + plainLogin +
             QStringList{u"PROT P"_s}},
        {"pure-ftpd", pureFtpd.port(), named, TFTPTLSMode::Plain,
         QStringList{u"USER ******"_s, u"PASS *************"_s} + plainLogin},
        {"pure-ftpd with AUTH TLS", pureFtpd.port(), named, TFTPTLSMode::AuthTLS,
         QStringList{u"AUTH TLS"_s, u"PBSZ 0"_s, u"USER ******"_s, u"PASS *************"_s} + plainLogin +
             QStringList{u"PROT P"_s}},
        {"proftpd", proftpd.port(), named, TFTPTLSMode::Plain,
         QStringList{u"USER ******"_s, u"PASS *************"_s} + plainLogin},
        {"proftpd with AUTH SSL", proftpd.port(), named, TFTPTLSMode::AuthSSL,
         QStringList{u"AUTH SSL"_s, u"PBSZ 0"_s, u"USER ******"_s, u"PASS *************"_s} + plainLogin +
             QStringList{u"PROT P"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeFTPSectionOwner owner(c.mode);
        TURL url(u"ftp://%1localhost:%2/hello.txt"_s.arg(c.login).arg(c.port));
        TProxySettings proxy;
        DataWatchingSection section(&owner, 1);
        section.Setup(0, &url, &proxy, 0);
        section.Connect();
        ASSERT_TRUE(waitUntil([&] { return section.dataRequests > 0; }, ftpReplyStateMachineBoundMs))
            << owner.logText().toStdString();
        QStringList commands;
        for (const auto &line : owner.log)
            if (line.kind == TLogKind::Sent && !line.text.startsWith(u"Connecting to"_s))
                commands << line.text;
        EXPECT_EQ(commands, c.commands) << owner.logText().toStdString();
        EXPECT_EQ(owner.secureData, c.mode != TFTPTLSMode::Plain);
        EXPECT_TRUE(owner.resumable);
        EXPECT_EQ(section.dataRequests, 1);
    }
}

TEST(FTPReplyStateMachine, AMissingFileIsReportedOnceAndStopsTheTransfer)
{
    for (const bool dialogs : {false, true}) {
        SCOPED_TRACE(dialogs ? "with message windows" : "without message windows");
        FakeServices services;
        Conversation c(u"ftp://127.0.0.1/pub/file.bin"_s,
                       furtherSectionToPort + std::vector<Step>{{"200 port ok", "RETR file.bin"},
                                                                {"550 no such file", "RETR /pub/file.bin"},
                                                                {"550 no such file", "RETR pub/file.bin"},
                                                                {"550 no such file", ""}},
                       TFTPTLSMode::Plain, 1);
        c.url = TURL(u"ftp://127.0.0.1:%1/pub/file.bin"_s.arg(c.server->port()));
        c.section->sendPort = true;
        c.owner.mayShowDialogs = dialogs;
        c.owner.options.IShowInfoWhenError = true;
        services.MainWindow.TickDontAskBox = true;
        ASSERT_TRUE(c.run());
        EXPECT_EQ(c.owner.stoppedWithError, QList<bool>{false});
        const QStringList notices = services.Integration.callsStartingWith(u"ShowDownloadNotice(42, 1, "_s);
        ASSERT_EQ(notices.size(), 1) << services.Integration.Calls.join(u'\n').toStdString();
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBoxDontAsk"_s).size(), dialogs ? 1 : 0);
        // Ticking the box turns the message off for the future.
        EXPECT_EQ(c.owner.options.IShowInfoWhenError, !dialogs);
        EXPECT_TRUE(c.owner.logged(TLogKind::Error, u". "_s));
    }
}
