/*
 * Runs a TDownloadFTPSection against scripted servers and started peer programs on the local
 * machine, and checks its control connection: how bytes are framed into replies, how commands,
 * proxies, tunnels and TLS work, and when a failure becomes a retry or a stop. FTPRun keeps the
 * fake owner, the address, the proxy and one ObservedSection together. A test scripts a server,
 * may set react, calls Connect() and then waits for a reply, a countdown or a log line. Replies
 * pass through ObservedSection::OnReply, which records them before react or the real state machine
 * acts on them. What the section told its owner (log, errors, stops, certificate flags) is
 * compared afterwards.
 */
#include <functional>
#include <memory>
#include <optional>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "FakeFTPSectionOwner.h"
#include "support/EventLoop.h"
#include "support/FakeServices.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/HTTPRequest.h"

using namespace Qt::StringLiterals;

namespace {

// A limit for each wait and not a pause: the waits below end as soon as their condition holds, so
// just a failing test takes this long.
const int boundMs = 15000;

// A section whose replies the test sees as the framing hands them over; react stands in for the reply
// state machine where a test needs a step of it.
class ObservedSection : public TDownloadFTPSection
{
public:
    using TDownloadFTPSection::TDownloadFTPSection;
    void OnReply(const QString &reply) override
    {
        // An empty reply is still handed on but not recorded, so counts and comparisons of replies
        // deal with text alone.
        if (!reply.isEmpty())
            replies << reply;
        // With react set the real state machine does not run at all: no login or other command
        // follows unless react sends it. Set it before the first reply can arrive, which in these
        // tests means before the event loop runs.
        if (react)
            react(reply);
        else
            TDownloadFTPSection::OnReply(reply);
    }
    QStringList replies;
    std::function<void(const QString &reply)> react;
    int dataRequests = 0;
    std::function<void()> whenDataRequested;

private:
    // The base version is not called, so no data connection is opened through it; the request is
    // counted and passed to the hook.
    void RequestDataConnection() override
    {
        ++dataRequests;
        if (whenDataRequested)
            whenDataRequested();
    }
};

// One section of a download of url with the stand-in transfer around it.
struct FTPRun
{
    explicit FTPRun(const QString &urlText, TFTPTLSMode mode = TFTPTLSMode::Plain,
                    const TProxySettings &proxySettings = {})
        : owner(mode), url(urlText), proxy(proxySettings)
    {
        section = std::make_unique<ObservedSection>(&owner, 1);
        section->Setup(0, &url, &proxy, 0);
    }
    bool repliesReach(qsizetype count)
    {
        // At least count, not exactly: several replies can arrive in one read, between two looks
        // at the list.
        return waitUntil([&] { return section->replies.size() >= count; }, boundMs);
    }
    bool retries()
    {
        // A countdown above 0 means that the section has given up its connection and planned
        // another attempt. A section that stops or asks to be deleted leaves it at 0, so this wait
        // tells a retry from an end.
        return waitUntil([&] { return section->RetryCountdown() > 0; }, boundMs);
    }
    QStringList repliesStarting(const QString &code) const
    {
        // Without the multiline option ^ matches just the start of the whole reply, so a code on
        // an inner line of a multi-line reply does not count. "220" finds both "220 ready" and
        // "220-hello".
        return section->replies.filter(QRegularExpression(u'^' + code));
    }
    QString sentLog() const
    {
        // Commands are joined by a single LF, so one substring such as "USER ******\nPASS ******"
        // checks the text of two commands, their order and that nothing was sent between them.
        QStringList lines;
        for (const auto &line : owner.log)
            if (line.kind == TLogKind::Sent)
                lines << line.text;
        return lines.join(u'\n');
    }
    int connectionStarts() const
    {
        // Attempts are counted by the wording of their log line, whatever its kind; a change of
        // that wording makes the count 0.
        return int(std::count_if(owner.log.begin(), owner.log.end(), [](const auto &line) {
            return line.text.startsWith(QLatin1String("Start connection to"));
        }));
    }

    // The section receives pointers to owner, url and proxy. They are declared before it because
    // members are destroyed in reverse order, so the section goes while all three still exist.
    FakeFTPSectionOwner owner;
    TURL url;
    TProxySettings proxy;
    std::unique_ptr<ObservedSection> section;
};

QString ftpAddress(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
{
    return QStringLiteral("ftp://%1:%2/hello.txt").arg(host).arg(port);
}

TProxySettings proxyAt(quint16 port, TProxyType type, const QString &user = {}, const QString &password = {})
{
    TProxySettings proxy;
    SetProxySettings(proxy, QStringLiteral("127.0.0.1"), port, user, password, false, type, false, true);
    return proxy;
}

} // namespace

TEST(FTPReplyText, CodesContinuationLinesAndPathParts)
{
    // The pending code goes in and out by reference. A dash line stores its code there, the
    // matching last line sets it to 0, and a reply without the code leaves it alone. For 220,
    // "220-welcome" gives false with 220 pending, while the text that also holds "220 ready" gives
    // true with 0. A code counts just at the start of a line and as a whole: neither "2201 odd"
    // nor "226-" inside a line matches. A bare LF does not separate lines here, so "226-first\n226
    // last" stays pending; the framer hands lines over with CR LF.
    const struct
    {
        const char *reply;
        qint32 code;
        bool has;
        qint32 pendingAfter;
        bool noContinuation;
    } cases[] = {
        {"220 ready", 220, true, 0, true},
        {"220-welcome", 220, false, 220, false},
        {"220-welcome\r\n 220- inside\r\n220 ready", 220, true, 0, false},
        {"331 user ok", 220, false, 7, true},
        {"2201 odd", 220, false, 7, true},
        {"150 opening\r\n226 done", 226, true, 0, true},
        {"150 text naming 226- inside a line", 226, false, 7, true},
        {"226-first\n226 last", 226, false, 226, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // No code in the table is 7, so a 7 afterwards proves that the call left the pending code
        // untouched rather than cleared it.
        qint32 pending = 7;
        EXPECT_EQ(ReplyHas(pending, QString::fromLatin1(c.reply), c.code), c.has);
        EXPECT_EQ(pending, c.pendingAfter);
        EXPECT_EQ(NoContinuationLine(c.code, QString::fromLatin1(c.reply)), c.noContinuation);
    }

    // A path that ends in a slash has no file name and is a folder as a whole, without its last
    // slash. When nothing is left before the name, or the path has no slash at all, the folder is
    // the root and not an empty text.
    const struct
    {
        const char *path, *fileName, *directory;
    } paths[] = {{"/pub/file.iso", "file.iso", "/pub"},
                 {"/file.iso", "file.iso", "/"},
                 {"/pub/folder/", "", "/pub/folder"},
                 {"file.iso", "file.iso", "/"}};
    for (const auto &p : paths) {
        SCOPED_TRACE(p.path);
        EXPECT_EQ(TDownloadFTPSection::FileNameOf(QString::fromLatin1(p.path)), QLatin1String(p.fileName));
        EXPECT_EQ(TDownloadFTPSection::DirectoryOf(QString::fromLatin1(p.path)), QLatin1String(p.directory));
    }
}

TEST(DownloadFTPSection, FramesRepliesAsTheyComeOffTheSocket)
{
    // The first line's code decides where the reply ends: "331 not the end" carries another code
    // and "230-nor this" has the dash, so both stay inside, and "230 logged in" closes it. The
    // indented line has no code and belongs to the reply too.
    const QByteArray multiLine =
        "230-Welcome\r\n331 not the end\r\n230-nor this\r\n  indented\r\n230 logged in\r\n";
    // Each script says how the bytes leave the server, and replies how they must arrive. Bare LF
    // line ends come out as CR LF. Outside a multi-line reply, a line without a code is a reply of
    // its own, and the blank line after it leaves no entry.
    const struct
    {
        const char *name;
        ServerScript script;
        QStringList replies;
    } cases[] = {
        {"split at every byte",
         ServerScript().writeInPieces("220-hello\r\n220 ready\r\n331 password\r\n", 1, 2),
         {"220-hello\r\n220 ready", "331 password"}},
        {"two replies in one read",
         ServerScript().write("220 ready\r\n331 password\r\n"),
         {"220 ready", "331 password"}},
        {"inner lines with other codes and with the code's own dash",
         ServerScript().write(multiLine),
         {"230-Welcome\r\n331 not the end\r\n230-nor this\r\n  indented\r\n230 logged in"}},
        {"LF line ends", ServerScript().write("220-a\n220 b\n215 UNIX\n"), {"220-a\r\n220 b", "215 UNIX"}},
        {"a line without a code",
         ServerScript().write("hello there\r\n\r\n220 ready\r\n"),
         {"hello there", "220 ready"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The extra reply marks the end of the input. Once it has arrived, everything before it
        // has been framed, so comparing the whole list also finds surplus replies, which waiting
        // for a count would miss.
        ScriptedServer server(ServerScript(c.script).write("999 end\r\n"));
        FTPRun run(ftpAddress(server.port()));
        // An empty react keeps the real state machine from answering; the scripts hold no replies
        // to a login.
        run.section->react = [](const QString &) {};
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return run.section->replies.contains(u"999 end"_s); }, boundMs))
            << run.owner.logText().toStdString();
        QStringList expected = c.replies;
        EXPECT_EQ(run.section->replies, expected << u"999 end"_s);
    }
}

TEST(DownloadFTPSection, AnOverlongReplyClosesAndRetries)
{
    QByteArray endless = "220-start\r\n";
    // The greeting opens with "220-" and repeats dash lines until it is longer than the framer's
    // limit, so no line has ended the reply by then.
    while (endless.size() <= TFTPReplyFramer::MaxReplyBytes)
        endless += "220-more of the same greeting that never ends\r\n";
    // This line would complete the reply if the section went on collecting. The empty list of
    // replies below shows that it gave up before and handed over no part of the text.
    ScriptedServer server(ServerScript().write(endless).write("220 too late\r\n"));
    FTPRun run(ftpAddress(server.port()));
    run.section->react = [](const QString &) {};
    run.section->Connect();
    ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
    EXPECT_TRUE(run.section->replies.isEmpty());
    EXPECT_FALSE(run.section->IsConnected());
    EXPECT_EQ(run.owner.errors, 1);
}

TEST(DownloadFTPSection, RepliesOfAClosedConnectionAreDropped)
{
    // Both replies leave in one write, so the second can already be buffered when the handler of
    // the first closes the connection. It must be dropped: on the next connection it would be
    // taken for an answer to something else.
    ScriptedServer server(ServerScript().write("220 ready\r\n331 stale\r\n"));
    FTPRun run(ftpAddress(server.port()));
    // The close comes from inside OnReply, so the code that delivers replies must cope with its
    // connection going away during the call.
    run.section->react = [&](const QString &) { run.section->CloseAll(true); };
    run.section->Connect();
    ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
    // The condition never holds, so this just runs the event loop for 100 ms and gives a stale
    // reply the time to show up.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(run.section->replies, QStringList{u"220 ready"_s});
}

// The transfer removes the section while it connects (another section reached its part): the greeting is
// not taken for a reply and no command goes out, since it would ask for a part that may be gone.
TEST(DownloadFTPSection, ASectionTheTransferRemovesTakesNoReplyAndSendsNothing)
{
    // The pause keeps the connection open after the greeting, so the section has time to read it
    // before the server closes.
    ScriptedServer server(ServerScript().write("220 ready\r\n").pause(200).close());
    FTPRun run(ftpAddress(server.port()));
    run.section->react = [&](const QString &) { run.section->SendCommand(u"USER tester"_s); };
    run.section->Connect();
    // Set after Connect() but before waitUntil runs the event loop, so the greeting finds the
    // section already on its way out.
    run.owner.leaving = true;
    // After the disconnect nothing more can arrive or go out on this connection, so the empty
    // lists below are final and not just early.
    ASSERT_TRUE(waitUntil([&] { return run.owner.logText().contains(u"Socket disconnected"_s); }, boundMs))
        << run.owner.logText().toStdString();
    EXPECT_EQ(run.section->replies, QStringList());
    EXPECT_EQ(server.received(), "");
}

TEST(DownloadFTPSection, CommandsGoOutWithSecretsMaskedInTheLog)
{
    // The server holds "230 in" back until it has read the PASS line, so the second reply proves
    // that both commands have arrived.
    ScriptedServer server(
        ServerScript().write("220 ready\r\n").expect("PASS hunter2\r\n").write("230 in\r\n"));
    FTPRun run(ftpAddress(server.port()));
    run.section->react = [&](const QString &reply) {
        // Commands go out for the greeting alone; answering "230 in" as well would send the login
        // a second time.
        if (reply.startsWith(u"220"_s)) {
            run.section->SendCommand(u"USER tester"_s);
            run.section->SendCommand(u"PASS hunter2"_s);
        }
    };
    run.section->Connect();
    ASSERT_TRUE(run.repliesReach(2)) << run.owner.logText().toStdString();
    EXPECT_EQ(server.received(), "USER tester\r\nPASS hunter2\r\n");
    // The expected text has one star per hidden character: six for "tester" and seven for
    // "hunter2".
    EXPECT_TRUE(run.sentLog().contains(u"USER ******\nPASS *******"_s)) << run.sentLog().toStdString();
    EXPECT_FALSE(run.sentLog().contains(u"hunter2"_s));
    // Verb() keeps the command word of the last command without its argument, so the password is
    // not left in it.
    EXPECT_EQ(run.section->Verb(), u"PASS"_s);

    // Through an FTP proxy the USER line that names the target server is no secret.
    ScriptedServer proxyServer(ServerScript().write("220 proxy ready\r\n"));
    FTPRun viaProxy(ftpAddress(21, u"files.test"_s), TFTPTLSMode::Plain, proxyAt(proxyServer.port(), ptFTP));
    viaProxy.section->react = [&](const QString &) {
        viaProxy.section->SendCommand(u"USER anonymous@files.test"_s);
        viaProxy.section->SendCommand(u"PASS secret"_s);
    };
    viaProxy.section->Connect();
    ASSERT_TRUE(waitUntil([&] { return proxyServer.received().contains("PASS"); }, boundMs));
    EXPECT_TRUE(viaProxy.sentLog().contains(u"USER anonymous@files.test\nPASS ******"_s))
        << viaProxy.sentLog().toStdString();
}

TEST(DownloadFTPSection, ACommandHoldingALineBreakIsRefusedBeforeAnythingIsSent)
{
    // Sent as it stands, "CWD a\r\nDELE b" would reach the server as two commands, the second one
    // taken from a file or folder name. LF or CR alone is refused as well, and so is NUL.
    for (const QString &command :
         {u"CWD a\r\nDELE b"_s, u"RETR x\ny"_s, u"USER a\rb"_s, QStringLiteral("CWD a%1b").arg(QChar(0))}) {
        SCOPED_TRACE(command.toStdString());
        ScriptedServer server(ServerScript().write("220 ready\r\n"));
        FTPRun run(ftpAddress(server.port()));
        // Starts as true, so the check below fails when the handler never ran, and not just when
        // the command was accepted.
        bool sent = true;
        run.section->react = [&](const QString &) { sent = run.section->SendCommand(command); };
        run.section->Connect();
        // The refusal does not merely skip the command: the section closes the connection and
        // plans a retry, since the exchange cannot go on without it.
        ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
        EXPECT_FALSE(sent);
        EXPECT_TRUE(server.received().isEmpty());
        EXPECT_FALSE(run.section->IsConnected());
    }
}

TEST(FTPTunnelRequest, CarriesTheMaskedLoginAndRefusesLineBreaks)
{
    QString refused;
    const TProxySettings login = proxyAt(3128, ptHTTPS, u"proxyuser"_s, u"proxy pass"_s);
    // The space in the host is percent-encoded as "ftp%20host.test". Left as it is, it would split
    // the request line into four words instead of three.
    const QByteArray request = BuildFTPTunnelRequest(u"ftp host.test"_s, 21, login, u"HTTP/1.1"_s, refused);
    const QByteArray basic = QByteArray("proxyuser:proxy pass").toBase64();
    EXPECT_EQ(request,
              "CONNECT ftp%20host.test:21 HTTP/1.1\r\nProxy-Authorization: Basic " + basic + "\r\n\r\n");
    // Base64 is an encoding that anyone can reverse, so the masked text meant for the log must not
    // hold it either.
    EXPECT_FALSE(MaskedRequestText(request).contains(QString::fromLatin1(basic)));
    // Without a user there is no Proxy-Authorization line, and the HTTP version is taken from the
    // argument.
    EXPECT_EQ(BuildFTPTunnelRequest(u"host"_s, 21, proxyAt(3128, ptHTTPS), u"HTTP/1.0"_s, refused),
              "CONNECT host:21 HTTP/1.0\r\n\r\n");

    // A refused request comes back as empty bytes, with the reason in refused, so a caller must
    // test for empty before it sends. The login is checked for line breaks too, although its
    // Base64 form could not carry them into the header.
    const struct
    {
        const char *name;
        QString host, user, password;
    } refusals[] = {
        {"host with CR LF", u"evil\r\nX-Injected: 1"_s, {}, {}},
        {"host with NUL", QStringLiteral("a%1b").arg(QChar(0)), {}, {}},
        {"user with LF", u"host"_s, u"user\nX: y"_s, u"p"_s},
        {"password with CR", u"host"_s, u"user"_s, u"p\r"_s},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(BuildFTPTunnelRequest(c.host, 21, proxyAt(3128, ptHTTPS, c.user, c.password),
                                          u"HTTP/1.1"_s, refused)
                        .isEmpty());
        EXPECT_FALSE(refused.isEmpty());
    }
}

TEST(DownloadFTPSection, TunnelAnswerAndGreetingInOneReadAreTwoReplies)
{
    // The proxy's answer and the server's greeting leave in one write. The HTTP answer ends at its
    // blank line, which is not part of the reply, and the bytes behind it must be kept and framed
    // as FTP.
    ScriptedServer proxyServer(ServerScript().expectRequest().write(
        "HTTP/1.1 200 Connection established\r\nVia: test\r\n\r\n220 ready\r\n"));
    FTPRun run(ftpAddress(21, u"files.test"_s), TFTPTLSMode::Plain,
               proxyAt(proxyServer.port(), ptHTTPS, u"user"_s, u"secret"_s));
    // No react is set, so the section's own state machine sends the CONNECT request and handles
    // the proxy's answer.
    run.section->Connect();
    ASSERT_TRUE(run.repliesReach(2)) << run.owner.logText().toStdString();
    EXPECT_EQ(run.section->replies,
              (QStringList{u"HTTP/1.1 200 Connection established\r\nVia: test"_s, u"220 ready"_s}));
    EXPECT_TRUE(
        proxyServer.received().startsWith("CONNECT files.test:21 HTTP/1.1\r\nProxy-Authorization: Basic "));
    // The header line stays in the log with its scheme, and just the credentials behind it are
    // replaced.
    EXPECT_TRUE(run.sentLog().contains(u"Proxy-Authorization: Basic ****"_s)) << run.sentLog().toStdString();
    EXPECT_FALSE(run.sentLog().contains(QString::fromLatin1(QByteArray("user:secret").toBase64())));
}

TEST(DownloadFTPSection, ARefusedTunnelFailsTheConnection)
{
    // The text after the 407 answer looks like an FTP greeting. It must not become a reply,
    // because a refused tunnel leads to no server.
    ScriptedServer proxyServer(ServerScript().expectRequest().write(
        "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n220 not ftp\r\n"));
    FTPRun run(ftpAddress(21, u"files.test"_s), TFTPTLSMode::Plain, proxyAt(proxyServer.port(), ptHTTPS));
    run.section->Connect();
    ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
    // The single reply is the proxy's status line: it is recorded on its way to the state machine,
    // which then gives the connection up.
    EXPECT_EQ(run.section->replies, QStringList{u"HTTP/1.1 407 Proxy Authentication Required"_s});
}

TEST(DownloadFTPSection, RetriesReconnectAfterThePauseCountingOneErrorEach)
{
    // Two ways to fail take the same path: a port where nobody accepts, and a server that accepts
    // and closes before any greeting.
    RefusingPort refusing;
    ScriptedServer closing(ServerScript().close());
    for (const quint16 port : {refusing.port(), closing.port()}) {
        SCOPED_TRACE(port == refusing.port() ? "refused" : "closed at once");
        FTPRun run(ftpAddress(port));
        run.owner.attemptPause = 3;
        run.section->Connect();
        ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
        // The countdown starts one above the pause: a pause of 3 gives 4. The three ticks below
        // start nothing, and the fourth makes the second connection.
        EXPECT_EQ(run.section->RetryCountdown(), 4);
        EXPECT_EQ(run.owner.errors, 1);
        EXPECT_TRUE(run.owner.logged(TLogKind::Information, u"Try start again after pause 3 seconds [1]"_s));
        waitUntil([] { return false; }, 50); // the close's own events change nothing more
        EXPECT_EQ(run.owner.errors, 1);
        // Ticks are given by hand, so the test does not wait for the pause in real time.
        for (int tick = 0; tick < 3; ++tick)
            run.section->OnTick();
        EXPECT_EQ(run.connectionStarts(), 1);
        run.section->OnTick();
        EXPECT_EQ(run.connectionStarts(), 2);
        ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
        EXPECT_EQ(run.owner.errors, 2);
    }

    // A site-explorer listing whose folder is no longer being listed ends instead of retrying.
    FTPRun listing(ftpAddress(refusing.port()));
    listing.owner.listingFolder = true;
    listing.section->Connect();
    ASSERT_TRUE(waitUntil([&] { return !listing.owner.stops.isEmpty(); }, boundMs));
    // One stop, asked for with false, and no error counted: ending a listing is not a failure of
    // the transfer.
    EXPECT_EQ(listing.owner.stops, QList<bool>{false});
    EXPECT_EQ(listing.owner.errors, 0);

    // When the owner no longer allows the section, a failed connection makes it ask for its own
    // deletion. No countdown starts and no error is counted, so a section that is on its way out
    // does not use up attempts.
    FTPRun over(ftpAddress(refusing.port()));
    over.owner.sectionAllowed = false;
    over.section->Connect();
    ASSERT_TRUE(waitUntil([&] { return !over.owner.deleteRequests.isEmpty(); }, boundMs));
    EXPECT_EQ(over.section->RetryCountdown(), 0);
    EXPECT_EQ(over.owner.errors, 0);
}

TEST(DownloadFTPSection, APlainHttpProxyStopsWithAnErrorInsteadOfWaitingForAGreeting)
{
    // The proxy would read a request and then say nothing, so a section that waited for a greeting
    // would hang.
    ScriptedServer proxyServer(ServerScript().expectRequest());
    FTPRun run(ftpAddress(21, u"files.test"_s), TFTPTLSMode::Plain, proxyAt(proxyServer.port(), ptHTTP));
    run.section->Connect();
    // Checked right after Connect(), without running the event loop: the stop happens inside the
    // call.
    EXPECT_EQ(run.owner.stoppedWithError, QList<bool>{false});
    EXPECT_TRUE(run.owner.logged(TLogKind::Error, u"HTTP proxy"_s)) << run.owner.logText().toStdString();
    EXPECT_FALSE(run.section->IsConnected());
}

TEST(DownloadFTPSection, EachRouteDeliversTheGreetingOnce)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    PeerServer ftpProxy(PeerServer::FtpProxy);
    PeerServer dante(PeerServer::Dante);
    // One login serves both peers that demand one, microsocks and tinyproxy; the routes through
    // them pass the same user and password.
    PeerOptions login;
    login.requireLogin = true;
    login.user = u"user"_s;
    login.password = u"secret"_s;
    PeerServer microsocks(PeerServer::Microsocks, login);
    PeerServer squid(PeerServer::Squid);
    PeerServer tinyproxy(PeerServer::Tinyproxy, login);
    for (const PeerServer *peer : {&vsftpd, &ftpProxy, &dante, &microsocks, &squid, &tinyproxy})
        ASSERT_TRUE(peer->started());
    // Lives to the end of the test, because the routes with implicit TLS count on the server's
    // certificate being accepted without a question to the owner.
    TrustTestAuthority trust;

    const struct
    {
        const char *name;
        quint16 serverPort;
        TFTPTLSMode mode;
        TProxySettings proxy;
        const char *greeting;
    } routes[] = {
        {"direct", vsftpd.port(), TFTPTLSMode::Plain, {}, "220 "},
        {"implicit TLS", vsftpd.port(PeerServer::TlsImplicit), TFTPTLSMode::Implicit, {}, "220 "},
        {"FTP proxy", vsftpd.port(), TFTPTLSMode::Plain, proxyAt(ftpProxy.port(), ptFTP), "220 "},
        {"SOCKS 4", vsftpd.port(), TFTPTLSMode::Plain, proxyAt(dante.port(), ptSOCKS4), "220 "},
        {"SOCKS 5", vsftpd.port(), TFTPTLSMode::Plain, proxyAt(dante.port(), ptSOCKS5), "220 "},
        {"SOCKS 5 with a login", vsftpd.port(), TFTPTLSMode::Plain,
         proxyAt(microsocks.port(), ptSOCKS5, u"user"_s, u"secret"_s), "220 "},
        {"SOCKS 5 and implicit TLS", vsftpd.port(PeerServer::TlsImplicit), TFTPTLSMode::Implicit,
         proxyAt(dante.port(), ptSOCKS5), "220 "},
        {"squid tunnel", vsftpd.port(), TFTPTLSMode::Plain, proxyAt(squid.port(), ptHTTPS), "220 "},
        {"tinyproxy tunnel with a login", vsftpd.port(), TFTPTLSMode::Plain,
         proxyAt(tinyproxy.port(), ptHTTPS, u"user"_s, u"secret"_s), "220 "},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        // Through the tunnel the server is named as the proxy reaches it; with TLS by the certificate's name.
        const QString host = route.mode == TFTPTLSMode::Implicit ? u"localhost"_s : u"127.0.0.1"_s;
        FTPRun run(ftpAddress(route.serverPort, host), route.mode, route.proxy);
        // No react is set here, so the real state machine performs the whole login on every route.
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return !run.repliesStarting(u"220"_s).isEmpty(); }, boundMs))
            << run.owner.logText().toStdString();
        // The login follows on the same route, through an FTP proxy in the form its greeting names.
        ASSERT_TRUE(waitUntil([&] { return !run.repliesStarting(u"230"_s).isEmpty(); }, boundMs))
            << run.owner.logText().toStdString();
        // Counted after the login has finished, when a greeting delivered twice would already be
        // in the list.
        EXPECT_EQ(run.repliesStarting(u"220"_s).size(), 1) << run.section->replies.join(u'|').toStdString();
        EXPECT_TRUE(run.owner.certificateFlags.isEmpty());
        EXPECT_EQ(run.owner.errors, 0);
        if (route.proxy.ProxyType == ptFTP) {
            EXPECT_TRUE(run.sentLog().contains(u"USER anonymous@127.0.0.1:%1"_s.arg(route.serverPort)))
                << run.sentLog().toStdString();
        }
        // In a tunnel the proxy's HTTP status line is the first reply, ahead of the server's
        // greeting.
        if (route.proxy.ProxyType == ptHTTPS) {
            EXPECT_TRUE(run.section->replies.first().startsWith(u"HTTP/1."_s));
        }
        // The password must not appear in the log in any kind of line, not just in the lines sent.
        if (!route.proxy.Password.isEmpty()) {
            EXPECT_FALSE(run.owner.logText().contains(u"secret"_s)) << run.owner.logText().toStdString();
        }
    }
}

namespace {

// Asks for TLS after the greeting as the reply state machine does, and logs in once TLS is up.
void driveAuthTLSAndLogin(ObservedSection &section, const QString &user, const QString &password)
{
    // The lambda outlives this call, so user and password are copied into it. The section is held
    // by reference, which is sound because react is a member of that same section.
    section.react = [&section, user, password](const QString &reply) {
        // An empty verb means that no command has gone out yet, so AUTH TLS is sent once.
        if (reply.startsWith(u"220 "_s) && section.Verb().isEmpty())
            section.SendCommand(u"AUTH TLS"_s);
        else if (reply.startsWith(u"234"_s))
            section.StartControlTLS();
        else if (section.Verb() == u"AUTHCONNECTED"_s)
            section.SendCommand(u"USER "_s + user);
        else if (reply.startsWith(u"331"_s))
            section.SendCommand(u"PASS "_s + password);
    };
}

bool reachedTLS(const FTPRun &run)
{
    // Taken as the sign that TLS is up: accepted certificates must lead to this reply, and refused
    // ones must end without it.
    return run.section->replies.contains(u"200 internal command"_s);
}

} // namespace

TEST(DownloadFTPSection, EveryBadCertificateAsksTheTransfer)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(vsftpd.started());
    // The first three cases trust the test authority, so the problem comes from the certificate on
    // that port. The last one uses the main port and gets its problem just from leaving the trust
    // out. It shares position 5 with the self-signed case.
    const struct
    {
        const char *name;
        PeerServer::PortRole role;
        bool trustAuthority;
        int flag; // the problem's position in the flags
    } cases[] = {
        {"expired", PeerServer::TlsExpired, true, 3},
        {"wrong host", PeerServer::TlsWrongHost, true, 6},
        {"self-signed", PeerServer::TlsSelfSigned, true, 5},
        {"unknown authority", PeerServer::Main, false, 5},
    };
    for (const auto &c : cases) {
        for (const bool accept : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (accept ? " accepted" : " refused"));
            // Built anew in each run and destroyed with it, so the trust of one case cannot reach
            // the one that must do without.
            std::optional<TrustTestAuthority> trust;
            if (c.trustAuthority)
                trust.emplace();
            FTPRun run(ftpAddress(vsftpd.port(c.role), u"localhost"_s), TFTPTLSMode::AuthTLS);
            run.owner.acceptCertificates = accept;
            driveAuthTLSAndLogin(*run.section, u"anonymous"_s, u"guest@"_s);
            run.section->Connect();
            if (accept) {
                ASSERT_TRUE(waitUntil([&] { return reachedTLS(run); }, boundMs))
                    << run.owner.logText().toStdString();
            } else {
                // A refusal by the owner ends in a retry like other failed connections, and it
                // must come before TLS counts as up.
                ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
                EXPECT_FALSE(reachedTLS(run));
            }
            // The owner is asked once per connection, with all flags in one text. This is an
            // ASSERT because the next line reads the first entry.
            ASSERT_EQ(run.owner.certificateFlags.size(), 1) << run.owner.logText().toStdString();
            EXPECT_EQ(run.owner.certificateFlags[0][c.flag], u'1')
                << run.owner.certificateFlags[0].toStdString();
        }
    }
}

TEST(DownloadFTPSection, AClientCertificateIsPresentedOrAskedForOnce)
{
    const QString certificates = TestCertificates::instance().folder();
    ASSERT_FALSE(certificates.isEmpty()) << TestCertificates::instance().failure().toStdString();
    const QString clientCertificate = certificates + u"/client.crt"_s;
    const QString clientKey = certificates + u"/leaf.key"_s;
    PeerOptions options;
    // With TLSVerifyClient on, this server demands a certificate from the client, while the vsftpd
    // peer is the one that asks for none.
    options.extraConfig = "TLSVerifyClient on\nTLSCACertificateFile @CERTS@/ca.crt\n";
    PeerServer proftpd(PeerServer::Proftpd, options);
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(proftpd.started());
    ASSERT_TRUE(vsftpd.started());
    TrustTestAuthority trust;
    const auto loggedIn = [](const FTPRun &run) { return !run.repliesStarting(u"230"_s).isEmpty(); };

    {
        SCOPED_TRACE("configured");
        // Each block has its own services, so the count of dialog calls starts at 0 and answers
        // set in one block do not reach the next.
        FakeServices services;
        FTPRun run(ftpAddress(proftpd.port(), u"localhost"_s), TFTPTLSMode::AuthTLS);
        // Set before Connect(), so the certificate is at hand when the server asks and no dialog
        // is needed.
        run.owner.clientCertificate = clientCertificate;
        run.owner.clientKey = clientKey;
        driveAuthTLSAndLogin(*run.section, QString::fromLatin1(PeerServer::ftpUser),
                             QString::fromLatin1(PeerServer::ftpPassword));
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return loggedIn(run); }, boundMs)) << run.owner.logText().toStdString();
        EXPECT_EQ(services.Dialogs.callsStartingWith(u"ExecuteCertificateDialog"_s).size(), 0);
    }
    {
        SCOPED_TRACE("chosen in the window");
        FakeServices services;
        services.Dialogs.CertificateAnswer = 1;
        services.Dialogs.CertificateFile = clientCertificate;
        services.Dialogs.PrivateKeyFile = clientKey;
        FTPRun run(ftpAddress(proftpd.port(), u"localhost"_s), TFTPTLSMode::AuthTLS);
        driveAuthTLSAndLogin(*run.section, QString::fromLatin1(PeerServer::ftpUser),
                             QString::fromLatin1(PeerServer::ftpPassword));
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return loggedIn(run); }, boundMs)) << run.owner.logText().toStdString();
        // One dialog is enough although the login needs a connection that carries the certificate:
        // the choice is stored with the owner, where the section finds it again. The round without
        // it is not counted as an error.
        EXPECT_EQ(services.Dialogs.callsStartingWith(u"ExecuteCertificateDialog"_s).size(), 1);
        EXPECT_EQ(run.owner.clientCertificate, clientCertificate);
        EXPECT_EQ(run.owner.errors, 0);
    }
    {
        SCOPED_TRACE("declined");
        FakeServices services;
        FTPRun run(ftpAddress(proftpd.port(), u"localhost"_s), TFTPTLSMode::AuthTLS);
        driveAuthTLSAndLogin(*run.section, QString::fromLatin1(PeerServer::ftpUser),
                             QString::fromLatin1(PeerServer::ftpPassword));
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return !run.owner.stoppedWithError.isEmpty(); }, boundMs))
            << run.owner.logText().toStdString();
        EXPECT_EQ(services.Dialogs.callsStartingWith(u"ExecuteCertificateDialog"_s).size(), 1);
        // After a refusal the field holds this marker in place of a path. It records that the user
        // was asked, so code that reads clientCertificate must tell the marker from a file name.
        EXPECT_EQ(run.owner.clientCertificate, u"certNotProvide"_s);
    }
    {
        SCOPED_TRACE("a server that asks for none");
        FakeServices services;
        FTPRun run(ftpAddress(vsftpd.port(), u"localhost"_s), TFTPTLSMode::AuthTLS);
        driveAuthTLSAndLogin(*run.section, u"anonymous"_s, u"guest@"_s);
        run.section->Connect();
        ASSERT_TRUE(waitUntil([&] { return loggedIn(run); }, boundMs)) << run.owner.logText().toStdString();
        EXPECT_EQ(services.Dialogs.callsStartingWith(u"ExecuteCertificateDialog"_s).size(), 0);
    }
}
