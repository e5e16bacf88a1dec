/*
 * Checks the SOCKS 4 and SOCKS 5 client on two levels. TSOCKSEngine is tested on bare bytes: Reset
 * picks the version, Start returns the first request, and ProcessReply takes the proxy's bytes and
 * returns the next request, an error text or the open state. SocksHandshake is tested on a
 * connected socket, where it reports through signals what was sent and received and whether the
 * tunnel opened or failed. Its peers are first scripted servers, which cut answers at chosen
 * places, and then real Dante and microsocks proxies with a target behind them.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalBlocker>
#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "support/ScriptedServer.h"
#include "transfer/SocksEngine.h"

namespace {

// Takes ints because values above 127, such as 255, would be a narrowing error in a braced list of
// signed chars.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result += char(value);
    return result;
}

// An upper bound for a single wait, not an expected duration: the waits end as soon as their
// condition holds.
const int socksEngineBoundMs = 10000;

// Blocks until the connection stands, since the handshake and the SOCKS 4 name lookup are given a
// connected socket.
bool connectTo(QTcpSocket &connection, quint16 port)
{
    connection.connectToHost(QHostAddress::LocalHost, port);
    return connection.waitForConnected(socksEngineBoundMs);
}

// Passes neither a socket nor a handler for looked-up names. That is enough for SOCKS 5, which
// sends names to the proxy, and for SOCKS 4 with an IPv4 literal; a SOCKS 4 name needs a direct
// call of Start.
TSOCKSStart startEngine(TSOCKSEngine &engine, quint8 version, const QString &host, quint16 port,
                        const QString &user = {}, const QString &password = {})
{
    engine.Reset(version);
    return engine.Start(host, port, nullptr, nullptr, user, password);
}

// A port on 127.0.0.1 where nobody listens.
// What a handshake through a proxy reported. Once the tunnel opened the client said "ping", and
// throughTunnel holds what came back.
struct HandshakeRun
{
    // Stays empty on success. Besides the handshake's own error texts it can hold the two texts of
    // runHandshake itself, for a failed connection and for a timeout.
    QString failure;
    QStringList sent, received;
    // Bytes that came in the same read as the proxy's last answer. They belong to the target and
    // precede whatever the socket still holds.
    QByteArray leftover;
    QByteArray throughTunnel;
    bool opened = false;
};

// Runs one handshake to its end and, if the tunnel opened, one exchange through it. Problems are
// returned in the result instead of being asserted here, so that the caller can compare them with
// the failure it expects.
HandshakeRun runHandshake(quint16 proxyPort, const TProxySettings &proxy, const QString &targetHost,
                          quint16 targetPort)
{
    HandshakeRun run;
    QTcpSocket connection;
    if (!connectTo(connection, proxyPort)) {
        run.failure = "no connection to the proxy";
        return run;
    }
    SocksHandshake handshake(&connection, proxy, targetHost, targetPort);
    bool ended = false;
    // The signals are connected before start(), so that nothing reported during the start is
    // missed.
    QObject::connect(&handshake, &SocksHandshake::sent, [&](const QString &text) { run.sent += text; });
    QObject::connect(&handshake, &SocksHandshake::received,
                     [&](const QString &text) { run.received += text; });
    QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) {
        run.failure = text;
        ended = true;
    });
    QObject::connect(&handshake, &SocksHandshake::tunnelOpen, [&](const QByteArray &leftover) {
        run.opened = true;
        run.leftover = leftover;
        ended = true;
        // Written straight from the signal: once the tunnel is open the connection carries the
        // target's data.
        connection.write("ping");
    });
    handshake.start();
    if (!waitUntil([&] { return ended; }, socksEngineBoundMs))
        run.failure = "the handshake did not end";
    if (run.opened) {
        // Waits for the four bytes of "pong", counting those that already came as leftover. The
        // result is not checked, because a missing or short reply shows in throughTunnel.
        waitUntil([&] { return run.leftover.size() + connection.bytesAvailable() >= 4; }, socksEngineBoundMs);
        run.throughTunnel = run.leftover + connection.readAll();
    }
    return run;
}

// Leaves the proxy's port unset: the tests connect the socket themselves and hand it to the
// handshake.
TProxySettings socks(TProxyType type, const QString &user = {}, const QString &password = {})
{
    TProxySettings proxy;
    proxy.Host = "127.0.0.1";
    proxy.ProxyType = type;
    proxy.User = user;
    proxy.Password = password;
    return proxy;
}

struct PeerCase
{
    const char *name;
    PeerServer::Kind peer;
    bool peerWantsLogin;
    // What the client is set to use. Its user and password may differ from those the peer accepts,
    // which is how the refused logins are made.
    TProxySettings proxy;
    const char *targetHost;
    // If false, the target port is one that refuses connections, so the proxy itself has to report
    // the failure.
    bool targetListens;
    const char *failure; // empty: the tunnel opens
};

// Found by GoogleTest through the argument type; a failing case is then printed by its name and
// not as raw bytes.
void PrintTo(const PeerCase &c, std::ostream *out)
{
    *out << c.name;
}

// Needs no members: each test starts its own servers, and the class just ties the cases to TEST_P.
class SocksAgainstPeers : public ::testing::TestWithParam<PeerCase>
{
};

} // namespace

TEST(SocksEngine, Socks4ConnectCarriesAddressPortAndUser)
{
    TSOCKSEngine engine;
    const TSOCKSStart start = startEngine(engine, ptSOCKS4, "192.168.1.20", 0x1F90, "u");
    // Version 4, command 1, then the port with its high byte first (0x1F90 is 8080), the four
    // address bytes and the user name closed by a zero byte.
    EXPECT_EQ(start.Request, bytes({4, 1, 0x1F, 0x90, 192, 168, 1, 20, 'u', 0}));
    EXPECT_EQ(start.LogText, "SOCKS4: 4 1");
    EXPECT_EQ(start.Error, 0);

    const TSOCKSReply reply = engine.ProcessReply(bytes({0, 90, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reply.Result, 0);
    EXPECT_EQ(reply.ReceivedText, "SOCKS4: 0 90");
    EXPECT_EQ(engine.State, TSOCKSEngine::StateOpen);
}

TEST(SocksEngine, Socks5WithoutUserConnectsByNameOrIPv6Address)
{
    TSOCKSEngine engine;
    const TSOCKSStart start = startEngine(engine, ptSOCKS5, "example.test", 443);
    // Without a user the greeting offers one method, 0, which means no login.
    EXPECT_EQ(start.Request, bytes({5, 1, 0}));
    EXPECT_EQ(start.LogText, "SOCKS5: 5 1");

    TSOCKSReply reply = engine.ProcessReply(bytes({5, 0}));
    EXPECT_EQ(reply.Result, 0);
    // Address type 3 is a name preceded by its length: 12 for example.test. Port 443 goes out as 1
    // and 187, since 256 + 187 = 443.
    EXPECT_EQ(reply.NextRequest, bytes({5, 1, 0, 3, 12}) + "example.test" + bytes({1, 187}));
    EXPECT_EQ(reply.LogText, "SOCKS5: 5 1");

    // Type 1 announces four address bytes, so with the port the answer is 10 bytes long and
    // nothing is left over.
    reply = engine.ProcessReply(bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x10, 0x00}));
    EXPECT_EQ(reply.Result, 0);
    EXPECT_EQ(reply.ReceivedText, "SOCKS5: 5 0");
    EXPECT_TRUE(reply.Leftover.isEmpty());
    EXPECT_EQ(engine.State, TSOCKSEngine::StateOpen);

    // An IPv6 literal goes as an address, not as a name to resolve.
    TSOCKSEngine ipv6;
    startEngine(ipv6, ptSOCKS5, "2001:db8::7", 80);
    EXPECT_EQ(ipv6.ProcessReply(bytes({5, 0})).NextRequest,
              bytes({5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 80}));
}

TEST(SocksEngine, Socks5WithUserLogsInThenConnectsByAddress)
{
    TSOCKSEngine engine;
    const TSOCKSStart start = startEngine(engine, ptSOCKS5, "10.0.0.7", 21, "ann", "secret");
    // With a user two methods are offered, 0 and 2, and the proxy's choice decides whether the
    // login step follows.
    EXPECT_EQ(start.Request, bytes({5, 2, 0, 2}));
    EXPECT_EQ(start.LogText, "SOCKS5: 5 2");

    TSOCKSReply reply = engine.ProcessReply(bytes({5, 2}));
    // The login has its own version byte, 1, and a length before each text: 3 for ann and 6 for
    // secret. The log text names the step but not the user or the password.
    EXPECT_EQ(reply.NextRequest, bytes({1, 3}) + "ann" + bytes({6}) + "secret");
    EXPECT_EQ(reply.LogText, "SOCKS5: 5 - Username/Password Authentication");
    EXPECT_EQ(engine.State, TSOCKSEngine::StateLoginSent);

    // The connect request goes out only after the login was accepted. The host is an IPv4 literal,
    // so it travels as address type 1 and not as a name.
    reply = engine.ProcessReply(bytes({1, 0}));
    EXPECT_EQ(reply.NextRequest, bytes({5, 1, 0, 1, 10, 0, 0, 7, 0, 21}));
    EXPECT_EQ(reply.LogText, "SOCKS5: 5 1");
    EXPECT_EQ(engine.State, TSOCKSEngine::StateConnectSent);
}

// The same bytes mean different things in different states: 5 1 is an unknown answer to the
// greeting, but a general failure once the connect request is out. That is why a case first brings
// the engine into its state.
TEST(SocksEngine, RefusalsGiveTheirTexts)
{
    struct Case
    {
        quint8 version;
        std::vector<QByteArray> answersBefore; // bring the engine to the state under test
        QByteArray answer;
        const char *text;
    };
    const QByteArray greeted = bytes({5, 0});
    const QByteArray loginAsked = bytes({5, 2});
    // Several refusals are just two bytes long, shorter than a full answer: the code in the second
    // byte is enough, and the engine does not wait for the rest.
    const Case cases[] = {
        {ptSOCKS4, {}, bytes({0, 91, 0, 0, 0, 0, 0, 0}), "SOCKS4 ERROR. Request rejected or failed"},
        {ptSOCKS4,
         {},
         bytes({0, 92}),
         "SOCKS4 ERROR. Request rejected because SOCKS server cannot connect to identd on the client"},
        {ptSOCKS4,
         {},
         bytes({0, 93}),
         "SOCKS4 ERROR. Request rejected because the client program and identd report different user-ids"},
        {ptSOCKS4, {}, bytes({0, 17}), "SOCKS ERROR. Unknown server answer"},
        {ptSOCKS5, {}, bytes({5, 255}), "SOCKS5 ERROR. NO ACCEPTABLE METHODS"},
        {ptSOCKS5, {}, bytes({5, 1}), "SOCKS ERROR. Unknown server answer"},
        {ptSOCKS5, {loginAsked}, bytes({1, 1}), "SOCKS5 AUTHORIZATION ERROR"},
        {ptSOCKS5, {loginAsked}, bytes({1, 2}), "SOCKS5 AUTHORIZATION ERROR"},
        {ptSOCKS5, {loginAsked}, bytes({1, 255}), "SOCKS5 ERROR. NO ACCEPTABLE METHODS"},
        {ptSOCKS5, {greeted}, bytes({5, 1}), "SOCKS5 ERROR. General SOCKS server failure"},
        {ptSOCKS5, {greeted}, bytes({5, 2}), "SOCKS5 ERROR. Connection not allowed by ruleset"},
        {ptSOCKS5, {greeted}, bytes({5, 3}), "SOCKS5 ERROR. Network unreachable"},
        {ptSOCKS5, {greeted}, bytes({5, 4}), "SOCKS5 ERROR. Host unreachable"},
        {ptSOCKS5, {greeted}, bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), "SOCKS5 ERROR. Connection refused"},
        {ptSOCKS5, {greeted}, bytes({5, 6}), "SOCKS5 ERROR. TTL expired"},
        {ptSOCKS5, {greeted}, bytes({5, 7}), "SOCKS5 ERROR. Command not supported"},
        {ptSOCKS5, {greeted}, bytes({5, 8}), "SOCKS5 ERROR. Address type not supported"},
        {ptSOCKS5, {greeted}, bytes({5, 9}), "SOCKS ERROR. Unknown server answer"},
        // A success whose bound address cannot be framed.
        {ptSOCKS5, {greeted}, bytes({5, 0, 0, 7, 1, 2}), "SOCKS ERROR. Unknown server answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TSOCKSEngine engine;
        // A user is given in all cases, so that the greeting offers both methods and either of the
        // prepared answers, 5 0 and 5 2, is acceptable.
        startEngine(engine, c.version, "10.0.0.7", 80, "ann", "pw");
        for (const QByteArray &answer : c.answersBefore)
            ASSERT_EQ(engine.ProcessReply(answer).Result, 0);
        const TSOCKSReply reply = engine.ProcessReply(c.answer);
        EXPECT_EQ(reply.Result, 1);
        EXPECT_EQ(reply.LogText, c.text);
        // The refusal itself is still reported as received, in the engine's usual format, and no
        // further request follows it.
        EXPECT_EQ(reply.ReceivedText, engine.FormatReply(c.answer));
        EXPECT_TRUE(reply.NextRequest.isEmpty());
    }
}

// TCP keeps no message borders, so an answer may come in several reads or share one with the
// target's first data. The engine has to find its end from the content alone.
TEST(SocksEngine, AnswersAreFramedAcrossAndWithinChunks)
{
    struct Case
    {
        const char *name;
        quint8 version;
        QByteArray answer; // the last answer: the tunnel opens with it
    };
    // The length depends on the address type: SOCKS 4 answers have 8 bytes, SOCKS 5 ones 10 with
    // an IPv4 address, 22 with an IPv6 address and 7 plus the name's length with a name, here 11.
    const Case cases[] = {
        {"socks4", ptSOCKS4, bytes({0, 90, 0x1F, 0x90, 127, 0, 0, 1})},
        {"socks5 address", ptSOCKS5, bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90})},
        {"socks5 name", ptSOCKS5, bytes({5, 0, 0, 3, 4}) + "host" + bytes({0x1F, 0x90})},
        {"socks5 ipv6", ptSOCKS5, bytes({5, 0, 0, 4}) + QByteArray(16, 1) + bytes({0x1F, 0x90})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Run once with nothing behind the answer and once with data glued to it.
        for (const QByteArray &data : {QByteArray(), QByteArray("HTTP/1.1 200 OK\r\n")}) {
            TSOCKSEngine engine;
            startEngine(engine, c.version, "127.0.0.1", 8080);
            if (c.version == ptSOCKS5) {
                // The method answer in pieces.
                EXPECT_TRUE(engine.ProcessReply(bytes({5})).NextRequest.isEmpty());
                EXPECT_FALSE(engine.ProcessReply(bytes({0})).NextRequest.isEmpty());
            }
            // Feeds all but the last byte, one per call. For the 8 bytes of SOCKS 4 that makes
            // seven calls, and none of them may open the tunnel or report a received answer.
            for (qsizetype at = 0; at + 1 < c.answer.size(); ++at) {
                const TSOCKSReply partial = engine.ProcessReply(c.answer.mid(at, 1));
                ASSERT_EQ(partial.Result, 0);
                ASSERT_TRUE(partial.ReceivedText.isEmpty());
                ASSERT_NE(engine.State, TSOCKSEngine::StateOpen);
            }
            // The byte that completes the answer comes together with the data, which must be
            // returned untouched as leftover.
            const TSOCKSReply last = engine.ProcessReply(c.answer.right(1) + data);
            EXPECT_EQ(last.Result, 0);
            EXPECT_EQ(engine.State, TSOCKSEngine::StateOpen);
            EXPECT_EQ(last.Leftover, data);
        }
    }
}

TEST(SocksEngine, OverlongLoginOrHostIsRefusedBeforeSending)
{
    // The protocol stores these lengths in one byte, so 255 is the most that fits.
    const QString longest(255, u'x');
    const QString tooLong(256, u'x');
    struct Case
    {
        QString host, user, password;
        const char *text; // empty: accepted
    };
    // The fourth case has just 128 characters, but U+00E9 takes two bytes in UTF-8, which makes
    // 256. The host is checked by Start as well, although it would not be sent before the connect
    // request.
    const Case cases[] = {
        {"h.test", longest, longest, ""},
        {"h.test", tooLong, "pw", "SOCKS5 ERROR. User name or password longer than 255 bytes"},
        {"h.test", "ann", tooLong, "SOCKS5 ERROR. User name or password longer than 255 bytes"},
        // Counted in bytes, not characters.
        {"h.test", QString(128, QChar(0xE9)), "pw",
         "SOCKS5 ERROR. User name or password longer than 255 bytes"},
        {tooLong, "", "", "SOCKS5 ERROR. Host name longer than 255 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TSOCKSEngine engine;
        const TSOCKSStart start = startEngine(engine, ptSOCKS5, c.host, 80, c.user, c.password);
        // An empty text starts with the zero byte, so *c.text tells refused cases from accepted
        // ones.
        EXPECT_EQ(start.Error, *c.text ? 1 : 0);
        EXPECT_EQ(start.LogText, *c.text ? QString(c.text) : QString("SOCKS5: 5 2"));
        EXPECT_EQ(start.Request.isEmpty(), *c.text != 0);
    }
}

TEST(SocksEngine, OneByteOutsideTheHandshakeIsAnUnknownAnswer)
{
    TSOCKSEngine engine;
    // Reset without Start: no greeting is out, so no answer is due and a single byte is refused at
    // once. After a greeting the same byte would be kept as the first half of an answer.
    engine.Reset(ptSOCKS5);
    const TSOCKSReply reply = engine.ProcessReply(bytes({5}));
    EXPECT_EQ(reply.Result, 1);
    EXPECT_EQ(reply.LogText, "SOCKS ERROR. Unknown server answer");
    EXPECT_TRUE(reply.ReceivedText.isEmpty());
}

TEST(SocksEngine, StartDoesNothingOnceStarted)
{
    TSOCKSEngine engine;
    startEngine(engine, ptSOCKS5, "h.test", 80);
    // Calls Start directly, because startEngine would reset the engine first. The second call
    // gives an empty request without an error and leaves the state as it was, so the greeting is
    // not sent twice.
    const TSOCKSStart again = engine.Start("h.test", 80, nullptr, nullptr, {}, {});
    EXPECT_TRUE(again.Request.isEmpty());
    EXPECT_EQ(again.Error, 0);
    EXPECT_EQ(engine.State, TSOCKSEngine::StateGreetingSent);
}

// SOCKS 4 needs an IPv4 address: a name is looked up first and the request goes out only afterwards.
TEST(SocksEngine, Socks4ResolvesANameBeforeSending)
{
    // An empty script: the server is there just so that the engine gets a connected socket.
    ScriptedServer proxy(ServerScript{});
    struct Case
    {
        const char *host;
        bool resolves;
    };
    for (const Case &c : {Case{"localhost", true}, Case{"::1", false}}) {
        SCOPED_TRACE(c.host);
        QTcpSocket connection;
        ASSERT_TRUE(connectTo(connection, proxy.port()));
        TSOCKSEngine engine;
        engine.Reset(ptSOCKS4);
        int reports = 0;
        TSOCKSStart second;
        // Called once the lookup has ended, with a null engine if no IPv4 address was found. On
        // success the handler calls Start again with the same host, and this time the request is
        // built from the address found.
        TSOCKSResolvedHandler onResolved = [&](TSOCKSEngine *resolved, QTcpSocket *socket) {
            ++reports;
            if (resolved) {
                EXPECT_EQ(socket, &connection);
                second = resolved->Start(c.host, 80, socket, resolved->OnResolved, "me", {});
            }
        };
        const TSOCKSStart first = engine.Start(c.host, 80, &connection, onResolved, "me", {});
        // An empty request with Error 0 means that the lookup is still running, also for ::1,
        // which fails only later.
        EXPECT_TRUE(first.Request.isEmpty());
        EXPECT_EQ(first.Error, 0);
        ASSERT_TRUE(waitUntil([&] { return reports > 0; }, 10000));
        // The second Start must use the address at hand; another lookup would lead to another
        // report.
        EXPECT_EQ(reports, 1);
        // For localhost the request holds port 80 and 127.0.0.1. For ::1 the handler got no
        // engine, so second was never filled.
        EXPECT_EQ(second.Request,
                  c.resolves ? bytes({4, 1, 0, 80, 127, 0, 0, 1, 'm', 'e', 0}) : QByteArray());
        // The address is used up by the second Start and does not stay behind for a later one.
        EXPECT_FALSE(engine.ResolvedHost.has_value());
    }
}

TEST(SocksEngine, LookupResultForAClosedConnectionIsDropped)
{
    ScriptedServer proxy(ServerScript{});
    QTcpSocket connection;
    ASSERT_TRUE(connectTo(connection, proxy.port()));
    TSOCKSEngine engine;
    engine.Reset(ptSOCKS4);
    int reports = 0;
    engine.Start("localhost", 80, &connection, [&](TSOCKSEngine *, QTcpSocket *) { ++reports; }, {}, {});
    // Closed before the event loop runs again, so the lookup's result finds a connection that is
    // no longer open.
    connection.abort();
    // Lets 300 ms pass, time for a late result to reach the handler if it were not dropped.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(reports, 0);
}

// Proxies that answer in odd pieces: the handshake must not depend on how the answers are cut.
TEST(SocksHandshake, ReadsAnswersInOneBytePiecesAndHandsOnTheTargetsFirstBytes)
{
    const QByteArray banner = "220 ready\r\n";
    struct Case
    {
        const char *name;
        TProxySettings proxy;
        ServerScript script;
        QByteArray leftover;
    };
    // The expected byte counts are the sizes of the client's requests. A greeting takes 4 bytes
    // with a login and 3 without, the login of ann and pw takes 8, and a SOCKS 5 connect to an
    // IPv4 address takes 10. A SOCKS 4 request without a user takes 9, the closing zero included.
    const Case cases[] = {
        {"socks5 login in pieces", socks(ptSOCKS5, "ann", "pw"),
         ServerScript()
             .expectBytes(4)
             .writeInPieces(bytes({5, 2}), 1)
             .expectBytes(1 + 1 + 3 + 1 + 2)
             .writeInPieces(bytes({1, 0}), 1)
             .expectBytes(10)
             .writeInPieces(bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 21}), 1),
         ""},
        {"socks5 answer and data together", socks(ptSOCKS5),
         ServerScript()
             .expectBytes(3)
             .write(bytes({5, 0}))
             .expectBytes(10)
             .write(bytes({5, 0, 0, 3, 2, 'h', 'o', 0, 21}) + banner),
         banner},
        {"socks4 answer and data together", socks(ptSOCKS4),
         ServerScript().expectBytes(9).write(bytes({0, 90, 0, 21, 127, 0, 0, 1}) + banner), banner},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pause keeps "later" out of the read that carries the last answer; otherwise it would
        // be counted as leftover.
        ScriptedServer proxy(ServerScript(c.script).pause(20).write("later"));
        QTcpSocket connection;
        ASSERT_TRUE(connectTo(connection, proxy.port()));
        SocksHandshake handshake(&connection, c.proxy, "127.0.0.1", 21);
        QString failure;
        QStringList received;
        // Optional, because a tunnel that opened with no leftover must differ from one that has
        // not opened.
        std::optional<QByteArray> leftover;
        QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
        QObject::connect(&handshake, &SocksHandshake::received,
                         [&](const QString &text) { received += text; });
        QObject::connect(&handshake, &SocksHandshake::tunnelOpen,
                         [&](const QByteArray &bytes) { leftover = bytes; });
        handshake.start();
        ASSERT_TRUE(waitUntil([&] { return leftover || !failure.isEmpty(); }, socksEngineBoundMs));
        EXPECT_EQ(failure, "");
        EXPECT_EQ(leftover.value_or("(none)"), c.leftover);
        // An answer is reported once, however many pieces it came in: one for SOCKS 4, two for
        // SOCKS 5 (method and connect) and a third if there is a login.
        EXPECT_EQ(received.size(), c.proxy.ProxyType == ptSOCKS4 ? 1 : c.proxy.User.isEmpty() ? 2 : 3);
        // The connection is the caller's again: later bytes no longer reach the handshake.
        ASSERT_TRUE(waitUntil([&] { return connection.bytesAvailable() >= 5; }, socksEngineBoundMs));
        EXPECT_EQ(connection.readAll(), "later");
        EXPECT_EQ(failure, "");
    }
}

TEST(SocksHandshake, ProxyClosingMidAnswerFails)
{
    // Sends one byte of the two-byte method answer and closes. The handshake must then fail
    // instead of waiting for the second byte.
    ScriptedServer proxy(ServerScript().expectBytes(3).write(QByteArray(1, 5)).close());
    QTcpSocket connection;
    ASSERT_TRUE(connectTo(connection, proxy.port()));
    SocksHandshake handshake(&connection, socks(ptSOCKS5), "127.0.0.1", 21);
    QString failure;
    QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
    handshake.start();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, socksEngineBoundMs));
    EXPECT_EQ(failure, "SOCKS ERROR. Unknown server answer");
}

// The close may be handled before the answer that came with it is read: the answer still decides.
TEST(SocksHandshake, AnAnswerThatCameWithTheCloseStillDecides)
{
    const struct
    {
        const char *what;
        TProxyType type;
        QByteArray answer;
        const char *failure;
    } cases[] = {
        {"socks4 refusal", ptSOCKS4, bytes({0, 91, 0, 0, 0, 0, 0, 0}),
         "SOCKS4 ERROR. Request rejected or failed"},
        {"socks5 refusal", ptSOCKS5, bytes({5, 255}), "SOCKS5 ERROR. NO ACCEPTABLE METHODS"},
        {"no answer", ptSOCKS4, {}, "SOCKS ERROR. Unknown server answer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pause leaves time to block the socket's signals below before the answer arrives.
        // Three bytes are enough to wait for with either version, as no first request is shorter.
        ScriptedServer proxy(ServerScript().expectBytes(3).pause(100).write(c.answer).close());
        QTcpSocket connection;
        ASSERT_TRUE(connectTo(connection, proxy.port()));
        SocksHandshake handshake(&connection, socks(c.type), "127.0.0.1", 21);
        QStringList failures;
        QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failures << text; });
        handshake.start();
        {
            // Keeps readyRead and disconnected from the handshake while the socket goes on filling
            // its buffer and changing its state. The inner block ends the blocking before the
            // signal is emitted by hand.
            const QSignalBlocker unheard(connection);
            ASSERT_TRUE(waitUntil([&] { return connection.state() == QAbstractSocket::UnconnectedState; },
                                  socksEngineBoundMs));
        }
        // Proves that the answer is still unread when the handshake learns of the close.
        EXPECT_EQ(connection.bytesAvailable(), c.answer.size());
        // The handshake now hears of the close first and has to read the waiting bytes before it
        // judges. With no bytes waiting, the close itself counts as an unknown answer.
        emit connection.disconnected();
        // Comparing the whole list also proves that the failure was reported once.
        EXPECT_EQ(failures, QStringList{c.failure});
    }
}

TEST(SocksHandshake, Socks4NameThatHasNoIPv4AddressFails)
{
    ScriptedServer proxy(ServerScript{});
    QTcpSocket connection;
    ASSERT_TRUE(connectTo(connection, proxy.port()));
    // ::1 is an IPv6 address, which a SOCKS 4 request cannot carry. The failure comes from the
    // client's own lookup, so the proxy receives nothing.
    SocksHandshake handshake(&connection, socks(ptSOCKS4), "::1", 21);
    QString failure;
    QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
    handshake.start();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, socksEngineBoundMs));
    EXPECT_EQ(failure, "LOCAL DNS ERROR: Can't resolve host name ::1");
    EXPECT_TRUE(proxy.received().isEmpty());
}

TEST_P(SocksAgainstPeers, OpensTheTunnelOrReportsTheRefusal)
{
    const PeerCase &c = GetParam();
    PeerOptions options;
    // The accepted user and password are the same in all cases; this flag decides whether the
    // proxy asks for them.
    options.requireLogin = c.peerWantsLogin;
    options.user = "tarvelo";
    options.password = "s3cret";
    PeerServer peer(c.peer, options);
    ASSERT_TRUE(peer.started());
    // Answers "pong" only after "ping" arrived, so a "pong" at the client proves that the tunnel
    // carries data both ways.
    ScriptedServer target(ServerScript().expect("ping").write("pong"));
    // Stays in scope until the handshake is over, as its port is the target in the refused cases.
    const RefusingPort closed;
    const quint16 targetPort = c.targetListens ? target.port() : closed.port();

    const HandshakeRun run = runHandshake(peer.port(), c.proxy, c.targetHost, targetPort);
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(run.opened, !*c.failure);
    if (run.opened) {
        EXPECT_EQ(run.throughTunnel, "pong");
    }
    // Holds for refused cases too, since the proxy can refuse only after the first request was
    // sent.
    EXPECT_FALSE(run.sent.isEmpty());
}

// A missing login and a wrong one fail at different steps. Without a user the client offers method
// 0 alone, and the proxy finds no acceptable method; with a wrong password the method is agreed
// and the login is refused. The ByName cases differ as well: SOCKS 4 looks localhost up on the
// client's side, SOCKS 5 sends the name to the proxy. The names become test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Peers, SocksAgainstPeers,
    ::testing::Values(
        PeerCase{"DanteSocks4", PeerServer::Dante, false, socks(ptSOCKS4, "anyone"), "127.0.0.1", true, ""},
        PeerCase{"DanteSocks4ByName", PeerServer::Dante, false, socks(ptSOCKS4), "localhost", true, ""},
        PeerCase{"DanteSocks4Refused", PeerServer::Dante, false, socks(ptSOCKS4), "127.0.0.1", false,
                 "SOCKS4 ERROR. Request rejected or failed"},
        PeerCase{"DanteSocks5", PeerServer::Dante, false, socks(ptSOCKS5), "127.0.0.1", true, ""},
        PeerCase{"DanteSocks5ByName", PeerServer::Dante, false, socks(ptSOCKS5), "localhost", true, ""},
        PeerCase{"DanteSocks5Refused", PeerServer::Dante, false, socks(ptSOCKS5), "127.0.0.1", false,
                 "SOCKS5 ERROR. Connection refused"},
        PeerCase{"DanteLoginRefused", PeerServer::Dante, true, socks(ptSOCKS5, "tarvelo", "wrong"),
                 "127.0.0.1", true, "SOCKS5 AUTHORIZATION ERROR"},
        PeerCase{"DanteLoginMissing", PeerServer::Dante, true, socks(ptSOCKS5), "127.0.0.1", true,
                 "SOCKS5 ERROR. NO ACCEPTABLE METHODS"},
        PeerCase{"Microsocks", PeerServer::Microsocks, false, socks(ptSOCKS5), "127.0.0.1", true, ""},
        PeerCase{"MicrosocksLogin", PeerServer::Microsocks, true, socks(ptSOCKS5, "tarvelo", "s3cret"),
                 "127.0.0.1", true, ""},
        PeerCase{"MicrosocksLoginRefused", PeerServer::Microsocks, true, socks(ptSOCKS5, "tarvelo", "wrong"),
                 "127.0.0.1", true, "SOCKS5 AUTHORIZATION ERROR"},
        PeerCase{"MicrosocksLoginMissing", PeerServer::Microsocks, true, socks(ptSOCKS5), "127.0.0.1", true,
                 "SOCKS5 ERROR. NO ACCEPTABLE METHODS"},
        PeerCase{"MicrosocksRefused", PeerServer::Microsocks, false, socks(ptSOCKS5), "127.0.0.1", false,
                 "SOCKS5 ERROR. Connection refused"}),
    [](const ::testing::TestParamInfo<PeerCase> &info) { return std::string(info.param.name); });
