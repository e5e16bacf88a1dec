#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSslConfiguration>
#include <QTimer>
#include <gtest/gtest.h>

#include "FakeHTTPSectionOwner.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadHTTPSection.h"
#include "transfer/HTTPAuthentication.h"

namespace {

const int downloadHTTPSectionBoundMs = 15000;

// Stands in for the response analysis: the size and the start of a tail request come from the header.
qint32 analyzeLikeTheTransfer(FakeHTTPSectionOwner &owner, const QByteArray &header)
{
    const qint32 code = header.mid(9, 3).toInt();
    if (code != 200 && code != 206)
        return code;
    TPart &part = owner.parts[0];
    static const QRegularExpression range(QStringLiteral("Content-Range: bytes (\\d+)-(\\d+)/"));
    static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"));
    const QString text = QString::fromLatin1(header);
    if (const auto match = range.match(text); match.hasMatch()) {
        if (part.Position < 0)
            part.Start = part.Position = match.captured(1).toLongLong();
        part.End = match.captured(2).toLongLong() + 1;
    } else if (const auto match = length.match(text); match.hasMatch() && part.End == OpenEnd) {
        part.End = part.Position + match.captured(1).toLongLong();
    }
    return code;
}

// One section of a download of url, fetching part 0, with the stand-in transfer around it.
struct SectionRun
{
    explicit SectionRun(const QString &urlText, const TProxySettings &proxySettings = {})
        : owner(urlText.startsWith(QLatin1String("https"))), url(urlText), proxy(proxySettings)
    {
        owner.parts[0] = {0, 0, OpenEnd, 0};
        owner.analyze = [this](const QByteArray &header) { return analyzeLikeTheTransfer(owner, header); };
    }
    void start(const QString &cookie = {})
    {
        section = std::make_unique<TDownloadHTTPSection>(&owner, 1);
        section->Setup(0, &url, &proxy, 0, QString(), cookie, QStringLiteral("Tarvelo-test"),
                       QStringLiteral("HTTP/1.1"));
        section->Connect();
    }
    bool completes()
    {
        return waitUntil([&] { return !owner.completedParts.isEmpty(); }, downloadHTTPSectionBoundMs);
    }
    bool retries()
    {
        return waitUntil([&] { return section->RetryCountdown > 0; }, downloadHTTPSectionBoundMs);
    }
    // The retry pause runs out tick by tick, as the transfer's one-second timer would let it.
    void runOutRetryPause()
    {
        while (section->RetryCountdown > 0)
            section->RetryTick();
    }
    QString sentText() const
    {
        QString text;
        for (const auto &line : owner.log)
            if (line.kind == TLogKind::Sent)
                text += line.text;
        return text;
    }

    FakeHTTPSectionOwner owner;
    TURL url;
    TProxySettings proxy;
    std::unique_ptr<TDownloadHTTPSection> section;
};

QString address(const char *scheme, const char *host, quint16 port, const char *document)
{
    return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port).arg(document);
}

} // namespace

TEST(DownloadHTTPSection, FetchesRangesFromTheWebServer)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const QByteArray sample = PeerServer::sampleBody();
    const struct
    {
        const char *name;
        qint64 position;
        const char *rangeLine; // "" for none
        QByteArray expected;
    } cases[] = {
        {"whole file", 0, "", sample},
        {"resumed", 40000, "Range: bytes=40000-\r\n", sample.mid(40000)},
        {"tail", -500, "Range: bytes=-500\r\n", sample.right(500)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SectionRun run(address("http", "127.0.0.1", web.port(), "/sample.bin"));
        run.owner.parts[0] = {testCase.position, testCase.position, OpenEnd, 0};
        run.start();
        ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
        EXPECT_EQ(run.owner.received[0], testCase.expected);
        EXPECT_EQ(run.owner.parts[0].Position, sample.size());
        if (*testCase.rangeLine)
            EXPECT_TRUE(run.sentText().contains(QLatin1String(testCase.rangeLine)));
        else
            EXPECT_FALSE(run.sentText().contains(QLatin1String("Range:")));
        EXPECT_LE(run.owner.copiedWrites, 1) << "socket bytes go straight into the part buffer";
        EXPECT_TRUE(run.owner.logged(TLogKind::Information, QStringLiteral("Section complete [1]")));
        EXPECT_EQ(run.owner.deleteRequests, QList<qint32>{0});
        EXPECT_EQ(run.owner.statuses, (QList<qint32>{0, 1, 2}));
    }
}

TEST(DownloadHTTPSection, UnsatisfiableRangeLeavesTheDecisionToTheAnalysis)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    SectionRun run(address("http", "127.0.0.1", web.port(), "/sample.bin"));
    run.owner.parts[0] = {0, 200000, OpenEnd, 0};
    run.start();
    ASSERT_TRUE(waitUntil([&] { return run.section->LastStatus == 416; }, downloadHTTPSectionBoundMs));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(run.owner.received[0].isEmpty());
    EXPECT_EQ(run.section->RetryCountdown, 0);
    EXPECT_TRUE(run.owner.completedParts.isEmpty());
}

TEST(DownloadHTTPSection, TlsNamesTheServerByTheHostName)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    TrustTestAuthority trust;

    SectionRun byName(address("https", "localhost", web.port(PeerServer::Tls), "/hello.txt"));
    byName.start();
    ASSERT_TRUE(byName.completes()) << byName.owner.logText().toStdString();
    EXPECT_EQ(byName.owner.received[0], "Hello\n");
    EXPECT_TRUE(byName.owner.certificateFlags.isEmpty());
    EXPECT_TRUE(byName.owner.logged(TLogKind::Information, QStringLiteral("Certificate is correct")));
    EXPECT_TRUE(byName.section->TLSEstablished);

    // Without a name the server shows the certificate of another host.
    SectionRun byAddress(address("https", "127.0.0.1", web.port(PeerServer::Tls), "/hello.txt"));
    byAddress.start();
    ASSERT_TRUE(
        waitUntil([&] { return !byAddress.owner.certificateFlags.isEmpty(); }, downloadHTTPSectionBoundMs));
    EXPECT_EQ(byAddress.owner.certificateFlags.first(), QStringLiteral("      1"));
}

TEST(DownloadHTTPSection, EveryBadCertificateAsks)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    TrustTestAuthority trust;
    const struct
    {
        PeerServer::PortRole role;
        const char *flags;
        const char *problem;
    } cases[] = {
        {PeerServer::TlsExpired, "   1   ", "Certificate is expired"},
        {PeerServer::TlsWrongHost, "      1", "Certificate does not name the host"},
        {PeerServer::TlsSelfSigned, "     1 ", "Certificate is signed by unknown Certificate Authority"},
    };
    for (const auto &testCase : cases)
        for (bool accept : {false, true}) {
            SCOPED_TRACE(std::string(testCase.problem) + (accept ? ", accepted" : ", refused"));
            SectionRun run(address("https", "localhost", web.port(testCase.role), "/hello.txt"));
            run.owner.acceptCertificates = accept;
            if (!accept) // a refusing transfer stops with an error, and so its sections, inside the question
                run.owner.whenCertificateAsked = [&] { run.section->Stop(); };
            run.start();
            if (accept) {
                ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
                EXPECT_EQ(run.owner.received[0], "Hello\n");
            } else {
                ASSERT_TRUE(waitUntil([&] { return !run.owner.deleteRequests.isEmpty(); },
                                      downloadHTTPSectionBoundMs));
                waitUntil([] { return false; }, 100);
                EXPECT_TRUE(run.owner.received[0].isEmpty());
                EXPECT_EQ(run.section->RetryCountdown, 0);
            }
            EXPECT_EQ(run.owner.certificateFlags, QStringList{QLatin1String(testCase.flags)});
            EXPECT_TRUE(run.owner.logged(TLogKind::Error, QLatin1String(testCase.problem)));
        }
}

TEST(DownloadHTTPSection, HttpProxiesGetTheFullAddressOrATunnel)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    TrustTestAuthority trust;
    for (PeerServer::Kind kind : {PeerServer::Squid, PeerServer::Tinyproxy}) {
        SCOPED_TRACE(kind == PeerServer::Squid ? "squid" : "tinyproxy");
        PeerServer proxyServer(kind);
        ASSERT_TRUE(proxyServer.started());
        TProxySettings proxy;
        proxy.Host = QStringLiteral("127.0.0.1");
        proxy.Port = proxyServer.port();

        const QString plainURL = address("http", "127.0.0.1", web.port(), "/sample.bin");
        SectionRun plain(plainURL, proxy);
        plain.start();
        ASSERT_TRUE(plain.completes()) << plain.owner.logText().toStdString();
        EXPECT_EQ(plain.owner.received[0], PeerServer::sampleBody());
        EXPECT_TRUE(
            plain.sentText().contains(QStringLiteral("GET ") + plainURL + QStringLiteral(" HTTP/1.1\r\n")));
        // The log names the address really connected to: the proxy's.
        EXPECT_TRUE(
            plain.sentText().contains(QStringLiteral("Connecting to 127.0.0.1:%1 [1]").arg(proxy.Port)));

        proxy.ProxyType = ptHTTPS;
        SectionRun tunnel(address("https", "localhost", web.port(PeerServer::Tls), "/hello.txt"), proxy);
        tunnel.start();
        ASSERT_TRUE(tunnel.completes()) << tunnel.owner.logText().toStdString();
        EXPECT_EQ(tunnel.owner.received[0], "Hello\n");
        EXPECT_TRUE(
            tunnel.sentText().contains(QStringLiteral("CONNECT localhost:%1 HTTP/1.1\r\n\r\nGET /hello.txt ")
                                           .arg(web.port(PeerServer::Tls))));
        EXPECT_TRUE(tunnel.owner.certificateFlags.isEmpty()) << "the server was named through the tunnel";
        EXPECT_EQ(tunnel.section->TunnelState, 2);
    }
}

TEST(DownloadHTTPSection, SocksProxyCarriesTls)
{
    PeerServer web(PeerServer::Nginx);
    PeerServer socksServer(PeerServer::Dante);
    ASSERT_TRUE(web.started());
    ASSERT_TRUE(socksServer.started());
    TrustTestAuthority trust;
    TProxySettings proxy;
    proxy.Host = QStringLiteral("127.0.0.1");
    proxy.Port = socksServer.port();
    proxy.ProxyType = ptSOCKS5;
    SectionRun run(address("https", "localhost", web.port(PeerServer::Tls), "/hello.txt"), proxy);
    run.start();
    ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
    EXPECT_EQ(run.owner.received[0], "Hello\n");
    EXPECT_TRUE(run.owner.logged(TLogKind::Information, QStringLiteral("Connected to SOCKS server [1]")));
    EXPECT_TRUE(run.owner.certificateFlags.isEmpty());

    PeerOptions login;
    login.requireLogin = true;
    login.user = QStringLiteral("user");
    login.password = QStringLiteral("secret");
    PeerServer refusingSocks(PeerServer::Microsocks, login);
    ASSERT_TRUE(refusingSocks.started());
    proxy.Port = refusingSocks.port();
    proxy.User = QStringLiteral("user");
    proxy.Password = QStringLiteral("wrong");
    SectionRun refused(address("https", "localhost", web.port(PeerServer::Tls), "/hello.txt"), proxy);
    refused.start();
    ASSERT_TRUE(refused.retries()) << refused.owner.logText().toStdString();
    EXPECT_TRUE(refused.owner.received[0].isEmpty());
    EXPECT_EQ(refused.owner.rollbacks, 0) << "nothing came, so nothing is rolled back";
}

TEST(DownloadHTTPSection, ASocksRefusalThatCameWithTheCloseIsLoggedAsTheRefusal)
{
    // The proxy answers only once the test has sent one more byte, when the section hears nothing.
    ScriptedServer socksServer(
        ServerScript().expectBytes(9 + 1).write(QByteArray("\0\x5b\0\0\0\0\0\0", 8)).close());
    TProxySettings proxy;
    proxy.Host = QStringLiteral("127.0.0.1");
    proxy.Port = socksServer.port();
    proxy.ProxyType = ptSOCKS4;
    SectionRun run(address("http", "127.0.0.1", 21, "/f.bin"), proxy);
    run.start();
    ASSERT_TRUE(waitUntil([&] { return socksServer.received().size() >= 9; }, downloadHTTPSectionBoundMs));
    auto *socket = const_cast<QSslSocket *>(run.section->Socket());
    {
        // The answer and the close arrive unheard, so that the close is handled first.
        const QSignalBlocker unheard(socket);
        socket->write("x");
        ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; },
                              downloadHTTPSectionBoundMs));
    }
    emit socket->disconnected();
    EXPECT_TRUE(run.owner.logged(TLogKind::Error, QStringLiteral("SOCKS4 ERROR. Request rejected or failed")))
        << run.owner.logText().toStdString();
    EXPECT_TRUE(run.retries());
}

TEST(DownloadHTTPSection, HeadersSplitAtEveryByteOrWithBareLineFeeds)
{
    const QByteArray body = "0123456789";
    const QByteArray answers[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + body,
        "HTTP/1.1 200 OK\nContent-Length: 10\n\n" + body,
    };
    for (const QByteArray &answer : answers)
        for (int pieceSize : {1, 1000}) {
            SCOPED_TRACE(answer.left(20).toStdString() + " in pieces of " + std::to_string(pieceSize));
            ScriptedServer server(ServerScript().expectRequest().writeInPieces(answer, pieceSize, 2));
            SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
            run.start();
            ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
            EXPECT_EQ(run.owner.received[0], body);
            ASSERT_EQ(run.owner.headers.size(), 1);
            EXPECT_TRUE(run.owner.headers[0].startsWith("HTTP/1.1 200 OK"));
        }
}

TEST(DownloadHTTPSection, ChunkedBodyReadsAreGathered)
{
    const QByteArray body(200, 'c');
    ScriptedServer server(ServerScript()
                              .expectRequest()
                              .write("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n")
                              .writeInPieces(body, 1, 1));
    SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
    run.owner.chunked = true;
    run.start();
    ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
    EXPECT_EQ(run.owner.received[0], body);
    EXPECT_LT(run.owner.writes, 100) << "reads a few milliseconds apart are taken together";
}

TEST(DownloadHTTPSection, BodyCutMidPartRetriesFromWhereItStopped)
{
    const QByteArray file(10000, 'x');
    for (const qint64 rollback : {0, 1}) {
        SCOPED_TRACE(rollback);
        const qint64 resumeAt = rollback ? 6000 - RollbackBytes : 6000;
        const QByteArray resumeRange = "Range: bytes=" + QByteArray::number(resumeAt) + "-\r\n";
        ScriptedServer server(
            {ServerScript()
                 .expectRequest()
                 .write("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-9999/10000\r\n\r\n" + file.left(6000))
                 .close(),
             ServerScript()
                 .expect(resumeRange)
                 .write("HTTP/1.1 206 Partial\r\nContent-Range: bytes " + QByteArray::number(resumeAt) +
                        "-9999/10000\r\n\r\n" + file.mid(resumeAt))});
        SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
        run.owner.parts[0].Rollback = rollback;
        run.start();
        ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
        EXPECT_TRUE(run.owner.logged(TLogKind::Information, QStringLiteral("Section uncomplete [1]")));
        EXPECT_EQ(run.owner.parts[0].Position, resumeAt);
        EXPECT_EQ(run.section->RetryCountdown, run.owner.AttemptPause() + 1);
        EXPECT_EQ(run.owner.errors, 1);

        run.runOutRetryPause();
        ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
        EXPECT_EQ(run.owner.received[0], file);
        EXPECT_TRUE(server.received(1).contains(resumeRange));
    }
}

TEST(DownloadHTTPSection, SilentPeerIsClosedAndRetried)
{
    ScriptedServer server(ServerScript().expectRequest());
    SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
    run.start();
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(0); }, downloadHTTPSectionBoundMs));
    // What the transfer's hang watchdog does to a section that stays silent.
    EXPECT_TRUE(run.section->CloseConnection());
    ASSERT_TRUE(run.retries());
    EXPECT_EQ(run.section->LastStatus, 666);
    EXPECT_TRUE(run.owner.logged(TLogKind::Information, QStringLiteral("Socket disconnected [1]")));
    EXPECT_EQ(run.owner.rollbacks, 0);

    run.section->Stop();
    EXPECT_EQ(run.owner.deleteRequests, QList<qint32>{0});
    run.section->Stop();
    EXPECT_EQ(run.owner.deleteRequests, QList<qint32>{0}) << "deletion is asked for once";
}

TEST(DownloadHTTPSection, FailedHandshakesRotateTheProtocolSets)
{
    ScriptedServer server(ServerScript().write("not a TLS server\r\n\r\n").close());
    SectionRun run(address("https", "127.0.0.1", server.port(), "/file.bin"));
    run.start();
    for (qint32 expected : {1, 2, 3, 4, 0}) {
        ASSERT_TRUE(run.retries()) << run.owner.logText().toStdString();
        EXPECT_EQ(run.section->RetryCountdown, 1) << "a failed handshake retries at the next tick";
        EXPECT_EQ(run.section->TLSVersionIndex, expected);
        run.runOutRetryPause();
    }
    EXPECT_EQ(run.owner.tlsVersionIndex, 0) << "only a completed handshake is remembered";
}

TEST(DownloadHTTPSection, LineBreakInACookieSendsNothing)
{
    ScriptedServer server(ServerScript().expectRequest());
    SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
    run.start(QStringLiteral("a=1\r\nX-Injected: 1"));
    ASSERT_TRUE(waitUntil([&] { return !run.owner.stoppedWithError.isEmpty(); }, downloadHTTPSectionBoundMs));
    EXPECT_EQ(run.owner.stoppedWithError, QList<bool>{false});
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(server.received(0).isEmpty());
}

TEST(DownloadHTTPSection, AFinishedSectionGivesUpItsPartIndexAtOnce)
{
    // The whole body comes and the connection stays open: the section closes it itself, later.
    ScriptedServer server(
        ServerScript().expectRequest().write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
    // As the transfer does: the finished part merges away, and a manager pass hands its index to a new
    // range before the finished section's own close has been handled.
    const TPart reused{100, 100, 200, 0};
    run.owner.whenPartFinished = [&](qint32 part) {
        run.owner.parts[part] = {};
        QTimer::singleShot(0, [&, part] { run.owner.parts[part] = reused; });
    };
    run.start();
    ASSERT_TRUE(run.completes()) << run.owner.logText().toStdString();
    EXPECT_EQ(run.section->Part(), -1);
    EXPECT_EQ(run.owner.parts[0], reused);
    EXPECT_EQ(run.owner.rollbacks, 0);
    EXPECT_EQ(run.section->RetryCountdown, 0);
    EXPECT_FALSE(run.owner.logged(TLogKind::Information, QStringLiteral("Section uncomplete")));
}

TEST(DownloadHTTPSection, SpeedLimiterHoldsBodyReads)
{
    ScriptedServer server(ServerScript()
                              .expectRequest()
                              .write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n")
                              .pause(50)
                              .write("abcdefgh"));
    qint32 limit = 1; // bytes per second: the header alone is over it
    // The section withdraws its reads from the limiter as it goes: the limiter outlives it.
    TSpeedLimit limiter([&] { return limit; });
    SectionRun run(address("http", "127.0.0.1", server.port(), "/file.bin"));
    run.owner.limiter = &limiter;
    run.start();
    ASSERT_TRUE(waitUntil([&] { return limiter.IsHoldingReads(); }, downloadHTTPSectionBoundMs));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(run.owner.received[0].isEmpty());
    limit = TSpeedLimit::NoLimit;
    limiter.OnTimer();
    ASSERT_TRUE(run.completes());
    EXPECT_EQ(run.owner.received[0], "abcdefgh");
}

TEST(DownloadHTTPSection, DigestAnswersHashTheMethodAHeadRequestStandsFor)
{
    const QString challenge = QStringLiteral("realm=\"vault\", nonce=\"n0nce\", qop=\"auth\"");
    const struct
    {
        const char *name;
        bool sizeQuery;
        QByteArray postData;
        const char *method;
    } cases[] = {
        {"GET", false, {}, "GET"},
        {"HEAD", true, {}, "GET"},
        {"POST", false, "a=1", "POST"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(ServerScript().expectRequest());
        SectionRun run(QStringLiteral("http://ann:secret@127.0.0.1:%1/dir/f.bin").arg(server.port()));
        run.owner.sizeQuery = c.sizeQuery;
        run.owner.postData = c.postData;
        run.start();
        run.section->AuthScheme = 2;
        run.section->DigestChallenge = challenge;
        ASSERT_TRUE(
            waitUntil([&] { return server.received().contains("\r\n\r\n"); }, downloadHTTPSectionBoundMs));

        const QByteArray request = server.received();
        const qsizetype at = request.indexOf("Authorization: Digest ");
        ASSERT_GE(at, 0) << request.constData();
        const QString answer =
            QString::fromLatin1(request.mid(at + 22, request.indexOf("\r\n", at) - at - 22));
        qint32 nonceCount = 1;
        const TDigestRequest expected{QStringLiteral("ann"),
                                      QStringLiteral("secret"),
                                      QLatin1String(c.method),
                                      QStringLiteral("/dir/f.bin"),
                                      QString(),
                                      GetDigestParam(QStringLiteral("cnonce"), answer)};
        EXPECT_EQ(answer, DigestResponse(challenge, expected, nonceCount));
        EXPECT_EQ(run.owner.digestNonceCount, 2);
    }
}
