#include <memory>

#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "FakeFTPSectionOwner.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/SpeedLimit.h"

using namespace Qt::StringLiterals;

namespace {

// Upper bound in milliseconds for waits on something that must happen. Waits in which nothing is
// expected use their own short times, 800 and 100.
const int ftpDataConnectionBoundMs = 20000;

// One section of a download of url with the stand-in transfer around it; size 0 leaves the part open.
struct DataRun
{
    // With number 1 the scripted dialogues go from the login to RETR without a listing; with
    // number 0 the section first asks SYST and LIST, unless the test sets owner.listed beforehand.
    // The settings are copied into the member, so one proxy value can serve several runs.
    DataRun(const QString &urlText, bool passive, qint64 size, const TProxySettings &proxySettings = {},
            qint32 number = 0, TFTPTLSMode mode = TFTPTLSMode::Plain)
        : owner(mode, size), url(urlText), proxy(proxySettings)
    {
        // The mode stands in two places, the owner's options and the proxy settings. Both get the
        // same value before Setup, so a run cannot mix passive and active.
        owner.options.UseFTPPASVMode = passive;
        proxy.PassiveFTP = passive;
        section = std::make_unique<TDownloadFTPSection>(&owner, 1);
        section->Setup(number, &url, &proxy, 0);
    }
    // True as soon as the owner has noted a completed part, false when the bound passes first. It
    // says nothing about the bytes, so callers compare received as well.
    bool completes()
    {
        return waitUntil([&] { return !owner.completedParts.isEmpty(); }, ftpDataConnectionBoundMs);
    }
    // Filtering on TLogKind::Sent keeps out server replies and notes that quote the same command.
    // The lines stay in log order, so the first element is the earliest command.
    QStringList sent(const QString &start) const
    {
        QStringList lines;
        for (const auto &line : owner.log)
            if (line.kind == TLogKind::Sent && line.text.startsWith(start))
                lines << line.text;
        return lines;
    }
    // Position of the first log line holding text, -1 when none.
    qsizetype logIndex(const QString &text) const
    {
        for (size_t i = 0; i < owner.log.size(); ++i)
            if (owner.log[i].text.contains(text))
                return qsizetype(i);
        return -1;
    }
    std::string logText() const { return owner.logText().toStdString(); }

    FakeFTPSectionOwner owner;
    TURL url;
    TProxySettings proxy;
    // Declared last and so destroyed first: it was handed pointers to owner, url and proxy, which
    // must still exist while it goes away.
    std::unique_ptr<TDownloadFTPSection> section;
};

QString fileURL(quint16 port, const QString &login = {}, const QString &path = u"sample.bin"_s)
{
    return u"ftp://"_s + login + u"127.0.0.1:%1/"_s.arg(port) + path;
}

// Ends with the "@" that fileURL expects. The vsftpd rows pass no login at all.
const QString namedLogin = u"%1:%2@"_s.arg(QLatin1String(PeerServer::ftpUser), QLatin1String(PeerServer::ftpPassword));

// Settings for a proxy of the given type on the loopback address. Whatever passive flag they carry
// is replaced in the copy that DataRun makes.
TProxySettings ftpDataConnectionProxyAt(quint16 port, TProxyType type)
{
    TProxySettings proxy;
    SetProxySettings(proxy, u"127.0.0.1"_s, port, {}, {}, false, type, false, true);
    return proxy;
}

} // namespace

TEST(FTPDataConnection, PassiveAddressesPortTextsAndDataPeers)
{
    // The last two numbers are the high and low byte of the port: 19,137 is 19 * 256 + 137 = 5001,
    // and 255,255 gives the highest port, 65535. Blanks inside the parentheses and text after them
    // are accepted. Refused are a reply without parentheses, five numbers instead of six, 256 as
    // it does not fit a byte, port 0, and letters.
    const struct
    {
        const char *reply;
        bool parsed;
        const char *host;
        qint32 port;
    } replies[] = {
        {"227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001},
        {"227 Entering Passive Mode ( 127,0,0,1,255,255 ).", true, "127.0.0.1", 65535},
        {"227 Entering Passive Mode 192,168,1,2,19,137", false, "", 0},
        {"227 (192,168,1,2,19)", false, "", 0},
        {"227 (192,168,1,256,19,137)", false, "", 0},
        {"227 (192,168,1,2,0,0)", false, "", 0},
        {"227 (a,b,c,d,e,f)", false, "", 0},
    };
    for (const auto &c : replies) {
        SCOPED_TRACE(c.reply);
        QString host;
        qint32 port = 0;
        ASSERT_EQ(ParsePassiveReply(QString::fromLatin1(c.reply), host, port), c.parsed);
        // After a refused reply host and port have no checked value, so the tests make no promise
        // about them.
        if (c.parsed) {
            EXPECT_EQ(host, QLatin1String(c.host));
            EXPECT_EQ(port, c.port);
        }
    }

    // The same split in the other direction: 1500 is 5 * 256 + 220. PORT has room for four address
    // bytes, so an IPv4 address mapped into IPv6 is written in its IPv4 form, and ::1, which has
    // none, gives an empty text.
    EXPECT_EQ(PortCommandText(QHostAddress(u"10.0.0.5"_s), 5001), u"PORT 10,0,0,5,19,137"_s);
    EXPECT_EQ(PortCommandText(QHostAddress(u"::ffff:127.0.0.1"_s), 1500), u"PORT 127,0,0,1,5,220"_s);
    EXPECT_TRUE(PortCommandText(QHostAddress(u"::1"_s), 5001).isEmpty());

    // The mapped form counts as the same peer, which matters when a listening socket reports IPv4
    // clients as IPv6 addresses. A neighbouring address is refused, and an empty list matches
    // nobody.
    const QList<QHostAddress> server{QHostAddress(u"192.0.2.7"_s)};
    EXPECT_TRUE(IsExpectedDataPeer(QHostAddress(u"192.0.2.7"_s), server));
    EXPECT_TRUE(IsExpectedDataPeer(QHostAddress(u"::ffff:192.0.2.7"_s), server));
    EXPECT_FALSE(IsExpectedDataPeer(QHostAddress(u"192.0.2.8"_s), server));
    EXPECT_FALSE(IsExpectedDataPeer(QHostAddress(u"192.0.2.7"_s), {})); // the server's name not resolved yet
}

// Four rows in two modes make eight downloads, each with a new DataRun, while the servers stay up
// for the whole test. Nothing is marked as listed, so one section needs two data connections in
// turn: one for the listing, one for the file.
TEST(FTPDataConnection, OneSectionListsAndFetchesAFileFromEachServerInBothModes)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    PeerServer proftpd(PeerServer::Proftpd);
    PeerServer pureFtpd(PeerServer::PureFtpd);
    for (const PeerServer *peer : {&vsftpd, &proftpd, &pureFtpd})
        ASSERT_TRUE(peer->started());
    const QByteArray body = PeerServer::sampleBody();
    const struct
    {
        const char *name;
        quint16 port;
        QString login;
        qint64 size; // 0: unknown, the part ends with the server's 226
    } servers[] = {
        {"vsftpd", vsftpd.port(), {}, body.size()},
        {"vsftpd, size unknown", vsftpd.port(), {}, 0},
        {"proftpd", proftpd.port(), namedLogin, body.size()},
        {"pure-ftpd", pureFtpd.port(), namedLogin, body.size()},
    };
    for (const auto &server : servers) {
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(server.name) + (passive ? ", passive" : ", active"));
            DataRun run(fileURL(server.port, server.login), passive, server.size);
            run.section->Connect();
            ASSERT_TRUE(run.completes()) << run.logText();
            EXPECT_EQ(run.owner.received[0], body);
            // Comparing the whole list also catches a part that is reported complete twice.
            EXPECT_EQ(run.owner.completedParts, QList<qint32>{0});
            // Holds for the row of unknown size too: its end was open at the start and must have
            // become the real length by completion.
            EXPECT_EQ(run.owner.parts[0].End, body.size());
            // The listing came over the first data connection and described the file.
            EXPECT_TRUE(run.owner.listed);
            ASSERT_FALSE(run.owner.sizeReplies.isEmpty());
            EXPECT_TRUE(run.owner.sizeReplies.first().contains(u"100000"_s))
                << run.owner.sizeReplies.join(u'|').toStdString();
            EXPECT_EQ(run.owner.rollbacks, 0);
            EXPECT_EQ(run.section->RetryCountdown(), 0);
            if (passive) {
                // The transfer command goes once the data connection is up.
                const qsizetype connected = run.logIndex(u"Data socket connected to 127.0.0.1"_s);
                // A missing line gives -1, which would pass the comparison below, so its presence
                // is checked first. If RETR were the missing one, the comparison itself would
                // fail.
                EXPECT_GE(connected, 0) << run.logText();
                EXPECT_LT(connected, run.logIndex(u"RETR sample.bin"_s));
            } else {
                const QStringList ports = run.sent(u"PORT 127,0,0,1,"_s);
                // One PORT for the listing and one for the file. The ports must differ, which
                // shows that the second transfer got a listener of its own.
                ASSERT_EQ(ports.size(), 2) << run.logText();
                EXPECT_NE(ports[0], ports[1]);
                EXPECT_TRUE(run.owner.logged(TLogKind::Information, u"Data client connected to port"_s));
            }
        }
    }
}

TEST(FTPDataConnection, AFolderListingOfEachServerBecomesItsFiles)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    PeerServer proftpd(PeerServer::Proftpd);
    PeerServer pureFtpd(PeerServer::PureFtpd);
    for (const PeerServer *peer : {&vsftpd, &proftpd, &pureFtpd})
        ASSERT_TRUE(peer->started());
    const struct
    {
        const char *name;
        quint16 port;
        QString login;
        bool passive;
    } cases[] = {
        {"vsftpd, passive", vsftpd.port(), {}, true},
        {"vsftpd, active", vsftpd.port(), {}, false},
        {"proftpd", proftpd.port(), namedLogin, true},
        {"pure-ftpd", pureFtpd.port(), namedLogin, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty path asks for the server's root folder, and size 0 leaves the length open.
        DataRun run(fileURL(c.port, c.login, {}), c.passive, 0);
        run.owner.allFromFolder = true;
        run.section->Connect();
        // The listing is decided on the section's tick.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Ticking inside the condition means that every look at folderFiles follows a
                // tick. Without it the listing could arrive and still not be decided.
                run.section->OnTick();
                return !run.owner.folderFiles.isEmpty();
            },
            ftpDataConnectionBoundMs))
            << run.logText();
        const QStringList files = run.owner.folderFiles.first();
        // The URLs must carry the port and login of the folder URL, or the added files could not
        // be fetched from the same server. Checking with contains leaves room for other files in
        // the folder.
        EXPECT_TRUE(files.contains(fileURL(c.port, c.login))) << files.join(u' ').toStdString();
        EXPECT_TRUE(files.contains(fileURL(c.port, c.login, u"hello.txt"_s))) << files.join(u' ').toStdString();
        EXPECT_EQ(run.owner.deletedFromList, 1);
    }
}

TEST(FTPDataConnection, AFileArrivesWholeThroughEachProxy)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    PeerServer squid(PeerServer::Squid);
    PeerServer dante(PeerServer::Dante);
    PeerServer ftpProxy(PeerServer::FtpProxy);
    for (const PeerServer *peer : {&vsftpd, &squid, &dante, &ftpProxy})
        ASSERT_TRUE(peer->started());
    const struct
    {
        const char *name;
        TProxySettings proxy;
    } routes[] = {
        {"CONNECT tunnel", ftpDataConnectionProxyAt(squid.port(), ptHTTPS)},
        {"SOCKS 4", ftpDataConnectionProxyAt(dante.port(), ptSOCKS4)},
        {"SOCKS 5", ftpDataConnectionProxyAt(dante.port(), ptSOCKS5)},
        {"FTP proxy", ftpDataConnectionProxyAt(ftpProxy.port(), ptFTP)},
    };
    const QByteArray body = PeerServer::sampleBody();
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        DataRun run(fileURL(vsftpd.port()), true, body.size(), route.proxy);
        // Marked as listed before Connect, so the run is about the file's own data connection and
        // not about a listing.
        run.owner.listed = true;
        run.section->Connect();
        ASSERT_TRUE(run.completes()) << run.logText();
        EXPECT_EQ(run.owner.received[0], body);
        if (route.proxy.ProxyType != ptFTP) {
            EXPECT_TRUE(run.owner.logged(TLogKind::Information,
                                         u"Data socket connected to 127.0.0.1:"_s))
                << run.logText();
        }
    }
}

namespace {

// The way of a further section to its data connection on a server without REST, up to the transfer
// command; dataCommand is the reply to "PASV" or the expectation of "PORT ".
ServerScript toTransfer(const QByteArray &passiveReply)
{
    // The refused REST 100 and CWD are probes that must not stop the section: it goes on to the
    // transfer although the server cannot restart and the path is no folder. The script ends at
    // RETR, and each test appends the 150 and, where it wants one, the final reply.
    ServerScript script;
    script.write("220 ready\r\n")
        .expect("USER anonymous\r\n")
        .write("331 password\r\n")
        .expect("PASS pokvan@\r\n")
        .write("230 in\r\n")
        .expect("TYPE I\r\n")
        .write("200 binary\r\n")
        .expect("REST 100\r\n")
        .write("502 no REST\r\n")
        .expect("CWD /file.bin\r\n")
        .write("550 not a folder\r\n");
    // An empty reply selects active mode. The script expects just the start of PORT because the
    // client picks the port, which announcedPort later reads from the received text.
    if (passiveReply.isEmpty())
        script.expect("PORT ").write("200 port ok\r\n");
    else
        script.expect("PASV\r\n").write(passiveReply);
    return script.expect("RETR file.bin\r\n");
}

QByteArray passiveReplyFor(const QString &host, quint16 port)
{
    return u"227 Entering Passive Mode (%1,%2,%3)\r\n"_s.arg(QString(host).replace(u'.', u','))
        .arg(port / 256)
        .arg(port % 256)
        .toLatin1();
}

} // namespace

// Two connections report the end, and their news can come in either order: the data connection
// closes, and the control connection sends 226 or 426. With a known size the number of bytes
// decides, so 5000 of 20000 bytes fail even with a 226. With size 0 there is nothing to count, and
// the final reply decides.
TEST(FTPDataConnection, HowTheEndOfAPassiveDataConnectionDecidesThePart)
{
    const QByteArray body = PeerServer::sampleBody().left(20000);
    const QByteArray confirmed = "226 done\r\n";
    const QByteArray aborted = "426 connection closed; transfer aborted\r\n";
    const struct
    {
        const char *name;
        const char *announcedHost;
        ServerScript data;
        int pauseMs; // between the 150 and the final reply
        QByteArray finalReply;
        qint64 size;
        bool completes;
    } cases[] = {
        {"a 227 naming another host still fetches from the server", "10.9.8.7",
         ServerScript().write(body).close(), 100, confirmed, body.size(), true},
        {"an open end completes with the 226 that follows the data", "127.0.0.1",
         ServerScript().write(body).close(), 300, confirmed, 0, true},
        {"data before and after the 226", "127.0.0.1",
         ServerScript().write(body.left(5000)).pause(300).write(body.mid(5000)).close(), 100, confirmed, 0, true},
        {"an open end cut with 426 is no completion", "127.0.0.1", ServerScript().write(body.left(5000)).close(),
         200, aborted, 0, false},
        {"a known size cut short is rolled back", "127.0.0.1", ServerScript().write(body.left(5000)).close(), 200,
         confirmed, body.size(), false},
        // The server reports the cut before the client has read what it sent up to the cut.
        {"an open end whose 426 comes before its data", "127.0.0.1",
         ServerScript().pause(300).write(body.left(5000)).close(), 0, aborted, 0, false},
        {"a known size whose 426 comes before its data", "127.0.0.1",
         ServerScript().pause(300).write(body.left(5000)).close(), 0, aborted, body.size(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the control server, whose 227 needs the port chosen here.
        ScriptedServer data(c.data);
        ScriptedServer server(toTransfer(passiveReplyFor(QLatin1String(c.announcedHost), data.port()))
                                  .write("150 here\r\n")
                                  .pause(c.pauseMs)
                                  .write(c.finalReply));
        DataRun run(u"ftp://127.0.0.1:%1/file.bin"_s.arg(server.port()), true, c.size, {}, 1);
        run.section->Connect();
        if (c.completes) {
            ASSERT_TRUE(run.completes()) << run.logText();
            EXPECT_EQ(run.owner.received[0], body);
            // An open end waits for the server's word that the file is whole.
            EXPECT_TRUE(c.size != 0 || server.scriptDone());
        } else {
            // A failed part shows itself as a running retry countdown. Waiting for that, rather
            // than for a missing completion, ends the wait at the moment of the decision.
            ASSERT_TRUE(
                waitUntil([&] { return run.section->RetryCountdown() > 0; }, ftpDataConnectionBoundMs))
                << run.logText();
            EXPECT_TRUE(run.owner.completedParts.isEmpty());
            EXPECT_GE(run.owner.rollbacks, 1);
            EXPECT_TRUE(run.owner.logged(TLogKind::Information, u"Section uncomplete"_s)) << run.logText();
            // The retry starts behind every byte that came before the cut.
            EXPECT_EQ(run.owner.received[0], body.left(5000));
        }
        // In the failing rows this is read while the retry is still counting down, so its new
        // connection cannot be in the number.
        EXPECT_EQ(data.connectionCount(), 1);
    }
}

// The part that ends the file ends where its data end: bytes past the size the file was given make that size
// no longer the file's, and the part is not complete at it. A part inside the file ends at its own end.
TEST(FTPDataConnection, ThePartThatEndsTheFileEndsWithItsData)
{
    const QByteArray body = PeerServer::sampleBody().left(20000);
    const struct
    {
        const char *name;
        ServerScript data;
        qint64 partEnd; // the file's size is the body's; a smaller end makes the part one inside the file
        bool completes;
        // How often the owner must be told of data past the file's size. The surplus in the row
        // with the inner part belongs to the next part and counts as 0.
        int pastSize;
    } cases[] = {
        {"the data end at the size", ServerScript().write(body).close(), body.size(), true, 0},
        {"the server confirms and keeps the data connection open", ServerScript().write(body), body.size(), true, 0},
        {"more data at once", ServerScript().write(body + "more").close(), body.size(), false, 1},
        {"more data later", ServerScript().write(body).pause(300).write("more").close(), body.size(), false, 1},
        {"a part inside the file", ServerScript().write(body).close(), 12000, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer data(c.data);
        // The 226 follows the 150 after 600 ms, later than the 300 ms pause in the data script, so
        // the late surplus arrives before the server confirms. In the row whose data connection
        // stays open no close ever comes, and this 226 is what lets the part end.
        ScriptedServer server(toTransfer(passiveReplyFor(u"127.0.0.1"_s, data.port()))
                                  .write("150 here\r\n")
                                  .pause(600)
                                  .write("226 done\r\n"));
        DataRun run(u"ftp://127.0.0.1:%1/file.bin"_s.arg(server.port()), true, body.size(), {}, 1);
        // Set after the DataRun and before Connect: the file keeps its 20000 bytes while the part
        // ends at 12000. The server still sends everything, and received must stop at byte 12000.
        run.owner.parts[0].End = c.partEnd;
        run.section->Connect();
        if (c.completes) {
            ASSERT_TRUE(run.completes()) << run.logText();
            EXPECT_EQ(run.owner.received[0], body.left(c.partEnd));
        } else {
            ASSERT_TRUE(waitUntil([&] { return run.owner.pastSize > 0; }, ftpDataConnectionBoundMs))
                << run.logText();
            waitUntil([] { return false; }, 800); // time for a completion that must not come
            EXPECT_TRUE(run.owner.completedParts.isEmpty());
        }
        EXPECT_EQ(run.owner.pastSize, c.pastSize) << run.logText();
    }
}

namespace {

// Port from the first PORT command in the text, 0 when there is none, which no listener can have.
// "PORT 127,0,0,1,19,137" gives 19 * 256 + 137 = 5001.
quint16 announcedPort(const QByteArray &controlText)
{
    static const QRegularExpression port(u"PORT \\d+,\\d+,\\d+,\\d+,(\\d+),(\\d+)"_s);
    const auto match = port.match(QString::fromLatin1(controlText));
    return match.hasMatch() ? quint16(match.captured(1).toUInt() * 256 + match.captured(2).toUInt()) : 0;
}

} // namespace

TEST(FTPDataConnection, AnActiveListenerKeepsOneConnection)
{
    const QByteArray body = PeerServer::sampleBody().left(20000);
    // No 226 follows the 150, so the part has to complete from its known size and the end of its
    // data.
    ScriptedServer server(toTransfer({}).write("150 here\r\n"));
    DataRun run(u"ftp://127.0.0.1:%1/file.bin"_s.arg(server.port()), false, body.size(), {}, 1);
    run.section->Connect();
    // The script is done once RETR has come and the 150 is out. PORT went before RETR, so the
    // received text then holds the port.
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }, ftpDataConnectionBoundMs)) << run.logText();
    const quint16 port = announcedPort(server.received());
    ASSERT_NE(port, 0) << server.received().constData();
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(first.waitForConnected(ftpDataConnectionBoundMs));
    // The section must have taken the first connection before the second one starts; otherwise it
    // would be open which of the two is kept.
    ASSERT_TRUE(waitUntil([&] { return run.owner.logged(TLogKind::Information, u"Data client connected"_s); },
                          ftpDataConnectionBoundMs));
    second.connectToHost(QHostAddress::LocalHost, port);
    // An attempt that never got through would reach this state as well. The log line checked next
    // shows that the section saw the second connection and turned it away.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; },
                          ftpDataConnectionBoundMs));
    EXPECT_TRUE(run.owner.logged(TLogKind::Information, u"Second data connection to port"_s)) << run.logText();
    // The data goes out after the second connection was dropped, which proves that the first one
    // survived it. disconnectFromHost sends what is still waiting before it closes.
    first.write(body);
    first.disconnectFromHost();
    ASSERT_TRUE(run.completes()) << run.logText();
    EXPECT_EQ(run.owner.received[0], body);
}

TEST(FTPDataConnection, AnEmptyListingInActiveModeMakesTheTransferPassive)
{
    ServerScript control;
    // Section number 0 takes the longer way, with SYST and a LIST of the file in place of RETR.
    // The script stops after the 150, and the test itself plays the data peer.
    control.write("220 ready\r\n")
        .expect("USER anonymous\r\n")
        .write("331 password\r\n")
        .expect("PASS pokvan@\r\n")
        .write("230 in\r\n")
        .expect("SYST\r\n")
        .write("215 UNIX\r\n")
        .expect("TYPE I\r\n")
        .write("200 binary\r\n")
        .expect("REST 100\r\n")
        .write("502 no REST\r\n")
        .expect("CWD /file.bin\r\n")
        .write("550 not a folder\r\n")
        .expect("PORT ")
        .write("200 port ok\r\n")
        .expect("LIST -la file.bin\r\n")
        .write("150 here\r\n");
    ScriptedServer server(control);
    DataRun run(u"ftp://127.0.0.1:%1/file.bin"_s.arg(server.port()), false, 0);
    run.section->Connect();
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }, ftpDataConnectionBoundMs)) << run.logText();
    QTcpSocket empty;
    empty.connectToHost(QHostAddress::LocalHost, announcedPort(server.received()));
    ASSERT_TRUE(empty.waitForConnected(ftpDataConnectionBoundMs));
    // Closing without a byte makes the listing empty. The section must not take that for an
    // answer: it switches the transfer to passive, leaves with QUIT and counts down to a retry.
    empty.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return run.section->RetryCountdown() > 0; }, ftpDataConnectionBoundMs))
        << run.logText();
    EXPECT_TRUE(run.owner.forcedPassive);
    EXPECT_TRUE(waitUntil([&] { return server.received().contains("QUIT\r\n"); }, ftpDataConnectionBoundMs));
    EXPECT_TRUE(run.owner.completedParts.isEmpty());
}

TEST(FTPDataConnection, ALimitedDownloadDefersItsReadsAndEndsWhole)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(vsftpd.started());
    // Stands outside the loop, so it is in force for both TLS rows.
    TrustTestAuthority trust;
    const QByteArray body = PeerServer::sampleBody();
    const struct
    {
        const char *name;
        TFTPTLSMode mode;
        bool passive;
    } cases[] = {
        {"plain", TFTPTLSMode::Plain, true},
        {"TLS, passive", TFTPTLSMode::AuthTLS, true},
        {"TLS, active", TFTPTLSMode::AuthTLS, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the run and so destroyed after it, because the owner keeps a pointer to
        // it.
        TSpeedLimit limiter([] { return 200000; });
        DataRun run(fileURL(vsftpd.port()), c.passive, body.size(), {}, 0, c.mode);
        run.owner.listed = true;
        run.owner.limiter = &limiter;
        run.section->Connect();
        ASSERT_TRUE(run.completes()) << run.logText();
        EXPECT_EQ(run.owner.received[0], body);
        // Shows that the limit really held a read back. Without this check a limiter that is never
        // asked would pass too.
        EXPECT_GT(limiter.DeferredReads(), 0);
        EXPECT_EQ(run.sent(u"PROT P"_s).size(), c.mode == TFTPTLSMode::Plain ? 0 : 1) << run.logText();
    }
}

TEST(FTPDataConnection, AStopWhileReadsWaitTakesWhatTheSocketHolds)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(vsftpd.started());
    const QByteArray body = PeerServer::sampleBody();
    // So low a limit that reads soon have to wait, with the body still far from complete when Stop
    // comes.
    TSpeedLimit limiter([] { return 1; });
    DataRun run(fileURL(vsftpd.port()), true, body.size());
    run.owner.listed = true;
    run.owner.limiter = &limiter;
    run.section->Connect();
    ASSERT_TRUE(waitUntil([&] { return limiter.DeferredReads() > 0; }, ftpDataConnectionBoundMs))
        << run.logText();
    waitUntil([] { return false; }, 100); // more arrives while the read waits
    run.section->Stop();
    // Stop must leave no read behind in the limiter, and must hand over what had already arrived
    // instead of dropping it.
    EXPECT_FALSE(limiter.IsHoldingReads());
    EXPECT_GT(run.owner.forcedWrites, 0);
    const QByteArray &received = run.owner.received[0];
    EXPECT_GT(received.size(), 0);
    // How much arrived depends on timing, so the check is that the bytes are an unbroken beginning
    // of the file. Position has to agree with their number, or a later start would leave a gap or
    // repeat bytes.
    EXPECT_EQ(received, body.left(received.size()));
    EXPECT_EQ(run.owner.parts[0].Position, received.size());
    // The request to delete the section may come after Stop has returned, so the event loop has to
    // turn for it.
    ASSERT_TRUE(waitUntil([&] { return !run.owner.deleteRequests.isEmpty(); }, ftpDataConnectionBoundMs))
        << run.logText();
    EXPECT_TRUE(run.owner.completedParts.isEmpty());
}
