/*
 * Drives SocksHandshake over loopback sockets, first against peer proxies with a target behind
 * them, then against scripted servers that dictate each answer byte. A test connects the socket
 * itself and hands it to the handshake; after start() the outcome arrives as a signal, either
 * failed with a text or tunnelOpen with the bytes read past the proxy's last answer. Slots must be
 * connected before start(), or an early signal is lost. Once the tunnel is open the test reads and
 * writes the socket directly.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/ScriptedServer.h"
#include "transfer/SocksEngine.h"

namespace {

const int boundMs = 10000;

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The destructor of holder closes it on return, so
    // a later connection to that number is refused.
    QTcpServer holder;
    holder.listen(QHostAddress::LocalHost, 0);
    return holder.serverPort();
}

// What a handshake through a proxy reported. Once the tunnel opened the client said "ping", and
// throughTunnel holds what came back.
struct HandshakeRun
{
    QString failure;
    QStringList sent, received;
    QByteArray leftover;
    QByteArray throughTunnel;
    bool opened = false;
};

HandshakeRun runHandshake(quint16 proxyPort, const TProxySettings &proxy, const QString &targetHost,
                          quint16 targetPort)
{
    // run and connection are declared before the handshake and so outlive it; the slots below
    // write to them by reference.
    HandshakeRun run;
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!connection.waitForConnected(boundMs)) {
        run.failure = "no connection to the proxy";
        return run;
    }
    SocksHandshake handshake(&connection, proxy, targetHost, targetPort);
    bool ended = false;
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
        connection.write("ping");
    });
    handshake.start();
    // A handshake that emits neither signal gets a text that matches no expected failure, so a
    // hang cannot pass for a refusal.
    if (!waitUntil([&] { return ended; }, boundMs))
        run.failure = "the handshake did not end";
    if (run.opened) {
        // Four is the length of "pong", and part of it may already sit in leftover, so both places
        // count. A timeout is not reported here: the short throughTunnel fails the comparison in
        // the test.
        waitUntil([&] { return run.leftover.size() + connection.bytesAvailable() >= 4; }, boundMs);
        run.throughTunnel = run.leftover + connection.readAll();
    }
    return run;
}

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
    // Becomes the end of the gtest test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    PeerServer::Kind peer;
    bool peerWantsLogin;
    TProxySettings proxy;
    const char *targetHost;
    bool targetListens;
    const char *failure; // empty: the tunnel opens
};

void PrintTo(const PeerCase &c, std::ostream *out)
{
    *out << c.name;
}

class SocksAgainstPeers : public ::testing::TestWithParam<PeerCase>
{
};

} // namespace

TEST_P(SocksAgainstPeers, OpensTheTunnelOrReportsTheRefusal)
{
    const PeerCase &c = GetParam();
    PeerOptions options;
    options.requireLogin = c.peerWantsLogin;
    options.user = "tarvelo";
    options.password = "s3cret";
    PeerServer peer(c.peer, options);
    ASSERT_TRUE(peer.started());
    ScriptedServer target(ServerScript().expect("ping").write("pong"));
    // The scripted target runs even when targetListens is false; the proxy is then sent to a
    // different port, which is closed.
    const quint16 targetPort = c.targetListens ? target.port() : closedPort();

    const HandshakeRun run = runHandshake(peer.port(), c.proxy, c.targetHost, targetPort);
    EXPECT_EQ(run.failure, c.failure);
    // *c.failure is the first character, zero for an empty text, so an expected failure also
    // demands that the tunnel never opened.
    EXPECT_EQ(run.opened, !*c.failure);
    if (run.opened) {
        EXPECT_EQ(run.throughTunnel, "pong");
    }
    EXPECT_FALSE(run.sent.isEmpty());
}

// A wrong password gets as far as the login step and is refused there. A client without a user
// fails earlier, when the peer finds no acceptable method, hence the two different texts for peers
// that want a login.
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

// Proxies that answer in odd pieces: the handshake must not depend on how the answers are cut.
TEST(SocksHandshake, ReadsAnswersInOneBytePiecesAndHandsOnTheTargetsFirstBytes)
{
    // The answers contain zero bytes, at which a QByteArray made from a C string would end, so
    // they are built byte by byte.
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray result;
        for (int value : values)
            result += char(value);
        return result;
    };
    const QByteArray banner = "220 ready\r\n";
    struct Case
    {
        const char *name;
        TProxySettings proxy;
        ServerScript script;
        QByteArray leftover;
    };
    // The expectBytes counts follow the client's messages: the greeting has 4 bytes with a login
    // and 3 without, and the login itself takes 1 + 1 + 3 + 1 + 2 = 8 for "ann" and "pw" with
    // their length bytes. The second case's final reply carries a two-letter name and has 9 bytes;
    // a reader that assumed the 10 bytes of an IPv4 reply would swallow the first byte of the
    // banner.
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
        // The pause keeps "later" apart from the scripted answer, so that it does not end up in
        // leftover.
        ScriptedServer proxy(ServerScript(c.script).pause(20).write("later"));
        QTcpSocket connection;
        connection.connectToHost(QHostAddress::LocalHost, proxy.port());
        ASSERT_TRUE(connection.waitForConnected(boundMs));
        SocksHandshake handshake(&connection, c.proxy, "127.0.0.1", 21);
        QString failure;
        QStringList received;
        // Optional, because the first case expects an empty leftover, which must differ from no
        // signal at all.
        std::optional<QByteArray> leftover;
        QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
        QObject::connect(&handshake, &SocksHandshake::received,
                         [&](const QString &text) { received += text; });
        QObject::connect(&handshake, &SocksHandshake::tunnelOpen,
                         [&](const QByteArray &bytes) { leftover = bytes; });
        handshake.start();
        ASSERT_TRUE(waitUntil([&] { return leftover || !failure.isEmpty(); }, boundMs));
        EXPECT_EQ(failure, "");
        EXPECT_EQ(leftover.value_or("(none)"), c.leftover);
        // One text per whole answer, not per piece: the login case arrives in 2 + 2 + 10 = 14
        // pieces but reports three texts.
        EXPECT_EQ(received.size(), c.proxy.ProxyType == ptSOCKS4 ? 1 : c.proxy.User.isEmpty() ? 2 : 3);
        // The connection is the caller's again: later bytes no longer reach the handshake.
        ASSERT_TRUE(waitUntil([&] { return connection.bytesAvailable() >= 5; }, boundMs));
        EXPECT_EQ(connection.readAll(), "later");
        EXPECT_EQ(failure, "");
    }
}

TEST(SocksHandshake, ProxyClosingMidAnswerFails)
{
    // QByteArray(1, 5) is a single byte of value 5, half of the two-byte answer; the close means
    // the rest can never come.
    ScriptedServer proxy(ServerScript().expectBytes(3).write(QByteArray(1, 5)).close());
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, proxy.port());
    ASSERT_TRUE(connection.waitForConnected(boundMs));
    SocksHandshake handshake(&connection, socks(ptSOCKS5), "127.0.0.1", 21);
    QString failure;
    QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
    handshake.start();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, boundMs));
    EXPECT_EQ(failure, "SOCKS ERROR. Unknown server answer");
}

TEST(SocksHandshake, Socks4NameThatHasNoIPv4AddressFails)
{
    // The empty script only has to accept the connection. A SOCKS4 request has room for an IPv4
    // address alone, so ::1 fails in the local lookup.
    ScriptedServer proxy(ServerScript{});
    QTcpSocket connection;
    connection.connectToHost(QHostAddress::LocalHost, proxy.port());
    ASSERT_TRUE(connection.waitForConnected(boundMs));
    SocksHandshake handshake(&connection, socks(ptSOCKS4), "::1", 21);
    QString failure;
    QObject::connect(&handshake, &SocksHandshake::failed, [&](const QString &text) { failure = text; });
    handshake.start();
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, boundMs));
    EXPECT_EQ(failure, "LOCAL DNS ERROR: Can't resolve host name ::1");
    // The lookup comes before the request, so the proxy must not have seen a single byte.
    EXPECT_TRUE(proxy.received().isEmpty());
}
