// Where a page's redirects end, found for a reader that carries the login of the address it is handed:
// against nginx on 127.0.0.1 (the page's server asks for a login, another server on another port logs
// every request's headers), squid, and a port that never answers.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "transfer/PageRedirects.h"

namespace {

constexpr int pageRedirectsBoundMs = 10000;

PeerOptions awayOptions()
{
    PeerOptions options;
    options.extraConfig = "access_log @DIR@/headers.log headers;\n";
    return options;
}

// /private/ asks for the login; the rest redirects, within the origin or to the other server.
PeerOptions pageOptions(quint16 awayPort)
{
    const QByteArray away = "http://127.0.0.1:" + QByteArray::number(awayPort);
    PeerOptions options;
    options.extraConfig = "access_log @DIR@/access.log combined;\n"
                          "location /private/ { alias @DIR@/www/; auth_basic \"members\";\n"
                          "    auth_basic_user_file @DIR@/www/logins.txt; }\n"
                          "location = /own { return 301 http://127.0.0.1:@PORT@/private/hello.txt; }\n"
                          "location = /relative { return 302 /own; }\n"
                          "location = /away { return 307 " + away + "/hello.txt; }\n"
                          "location = /later-away { return 302 /away; }\n"
                          "location = /loop { return 302 /loop; }\n";
    return options;
}

class PageRedirects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(away.started());
        ASSERT_TRUE(page.started());
        page.writeDocument(QStringLiteral("logins.txt"), "walker:{PLAIN}s3cret pw\n");
    }
    QString onPage(const QString &login, const QString &path) const
    {
        return QStringLiteral("http://") + login + QStringLiteral("127.0.0.1:%1/%2").arg(page.port()).arg(path);
    }

    PeerServer away{PeerServer::Nginx, awayOptions()};
    PeerServer page{PeerServer::Nginx, pageOptions(away.port())};
};

} // namespace

TEST_F(PageRedirects, TheLoginStaysOnlyWhereThePageAnswersOnItsOwnOrigin)
{
    const QString login = QStringLiteral("walker:s3cret%20pw@");
    const QString wrong = QStringLiteral("walker:wrong@");
    const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(away.port());
    const RefusingPort closed;
    const QString closedPage = QStringLiteral("http://") + login + QStringLiteral("127.0.0.1:%1/x").arg(closed.port());
    const struct
    {
        const char *what;
        QString page;
        QString expected;
    } cases[] = {
        {"answered", onPage(login, QStringLiteral("private/hello.txt")),
         onPage(login, QStringLiteral("private/hello.txt"))},
        {"moved within the origin", onPage(login, QStringLiteral("relative")),
         onPage(login, QStringLiteral("private/hello.txt"))},
        {"moved to another port", onPage(login, QStringLiteral("away")), elsewhere},
        {"moved there after a move within", onPage(login, QStringLiteral("later-away")), elsewhere},
        {"the login refused", onPage(wrong, QStringLiteral("private/hello.txt")),
         onPage({}, QStringLiteral("private/hello.txt"))},
        {"moved in a loop", onPage(login, QStringLiteral("loop")), onPage({}, QStringLiteral("loop"))},
        {"no server", closedPage, QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port())},
        {"no login, not asked", onPage({}, QStringLiteral("away")), onPage({}, QStringLiteral("away"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageAfterRedirects(c.page, std::nullopt, {}), c.expected);
    }
    // The other server is never asked: past the origin the page is the reader's.
    EXPECT_TRUE(away.logFile(QStringLiteral("headers.log")).isEmpty())
        << away.logFile(QStringLiteral("headers.log")).toStdString();
    // The login goes with the first request, as the reader sends it: one request a hop, and a refused login
    // once.
    const QString asked = QString::fromUtf8(page.accessLog());
    EXPECT_EQ(asked.count(QStringLiteral("\"GET /loop ")), 10) << "nine redirects are followed";
    EXPECT_EQ(asked.count(QStringLiteral("\"GET /away ")), 2) << "a page without a login is not asked";
    EXPECT_EQ(asked.count(QRegularExpression(QStringLiteral(" - - .* 401 "))), 0) << asked.toStdString();
    EXPECT_EQ(asked.count(QRegularExpression(QStringLiteral(" - walker .* 401 "))), 1) << asked.toStdString();
}

TEST_F(PageRedirects, ThePageIsAskedThroughTheProxyGiven)
{
    PeerServer squid(PeerServer::Squid);
    ASSERT_TRUE(squid.started());
    TProxySettings proxy;
    SetProxySettings(proxy, QStringLiteral("127.0.0.1"), squid.port(), {}, {}, false, ptHTTP, false, false);
    const QString login = QStringLiteral("walker:s3cret%20pw@");
    EXPECT_EQ(PageAfterRedirects(onPage(login, QStringLiteral("relative")), proxy, {}),
              onPage(login, QStringLiteral("private/hello.txt")));
    EXPECT_TRUE(squid.accessLog().contains("/private/hello.txt")) << squid.accessLog().toStdString();
}

// A call stopped meanwhile ends without waiting for a server that never answers, and without the login.
TEST_F(PageRedirects, AStoppedCallEndsAtOnce)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    const QString end = PageAfterRedirects(QStringLiteral("http://walker:pw@127.0.0.1:%1/x").arg(silent.serverPort()),
                                           std::nullopt, [&] { return clock.elapsed() > 300; });
    EXPECT_EQ(end, QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort()));
    EXPECT_LT(clock.elapsed(), pageRedirectsBoundMs);
}
