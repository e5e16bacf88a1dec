#include <gtest/gtest.h>

#include "transfer/HTTPAuthentication.h"

// Digest answers against the example of RFC 2617 (user "Mufasa", password "Circle Of Life") and values
// computed by hand from its formulas.

namespace {

const QString exampleChallenge =
    QStringLiteral("realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                   "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
const QString exampleEntity = QStringLiteral(
    "WWW-Authenticate: Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "qop=\"auth-int\"\r\n");

TDigestRequest exampleRequest(const QString &method = QStringLiteral("GET"))
{
    return {QStringLiteral("Mufasa"),
            QStringLiteral("Circle Of Life"),
            method,
            QStringLiteral("/dir/index.html"),
            exampleEntity,
            QStringLiteral("0a4f113b")};
}

QString withoutQop(const char *response)
{
    return QStringLiteral(
               "username=\"Mufasa\", realm=\"testrealm@host.com\", "
               "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", response=\"") +
           QLatin1String(response) + u'"';
}

QString withQop(const char *qop, const char *nc, const char *response)
{
    return QStringLiteral("username=\"Mufasa\", realm=\"testrealm@host.com\", "
                          "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=\"") +
           QLatin1String(qop) + QStringLiteral("\", nc=\"") + QLatin1String(nc) +
           QStringLiteral("\", cnonce=\"0a4f113b\", response=\"") + QLatin1String(response) + u'"';
}

} // namespace

TEST(DigestResponse, AnswersEveryQopForm)
{
    struct Case
    {
        const char *name;
        QString challenge;
        QString method;
        qint32 nonceCount;
        QString expected;
        qint32 nonceCountAfter;
    };
    const Case cases[] = {
        {"auth, the RFC's example", exampleChallenge + QStringLiteral(", qop=\"auth\""),
         QStringLiteral("GET"), 1, withQop("auth", "00000001", "6629fae49393a05397450978507c4ef1"), 2},
        {"auth-int hashes the stored header, tenth request",
         exampleChallenge + QStringLiteral(", qop=\"auth-int\""), QStringLiteral("GET"), 10,
         withQop("auth-int", "0000000a", "984b270ce201ef6ff099d12e3a42b11b"), 11},
        {"no qop", exampleChallenge, QStringLiteral("GET"), 5, withoutQop("670fd8c2df070c60b045671b8b24ff02"),
         5},
        {"a list of qops answers without one", exampleChallenge + QStringLiteral(", qop=\"auth,auth-int\""),
         QStringLiteral("GET"), 5, withoutQop("670fd8c2df070c60b045671b8b24ff02"), 5},
        {"POST", exampleChallenge, QStringLiteral("POST"), 1, withoutQop("606b58711e1cc9535f12f39968f07304"),
         1},
        {"no realm", QStringLiteral("nonce=\"abc\", qop=\"auth\""), QStringLiteral("GET"), 1, QString(), 1},
        {"an empty realm", QStringLiteral("realm=\"\", nonce=\"abc\""), QStringLiteral("GET"), 1, QString(),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint32 nonceCount = c.nonceCount;
        EXPECT_EQ(DigestResponse(c.challenge, exampleRequest(c.method), nonceCount), c.expected);
        EXPECT_EQ(nonceCount, c.nonceCountAfter);
    }
}

TEST(DigestResponse, ParametersAreFoundWithoutRegardToCase)
{
    const QString challenge = QStringLiteral("Realm=\"r 1\", NONCE=\"n\", qop=\"auth\", stale=\"open");
    EXPECT_EQ(GetDigestParam(QStringLiteral("realm"), challenge), QStringLiteral("r 1"));
    EXPECT_EQ(GetDigestParam(QStringLiteral("nonce"), challenge), QStringLiteral("n"));
    EXPECT_EQ(GetDigestParam(QStringLiteral("opaque"), challenge), QString());
    EXPECT_EQ(GetDigestParam(QStringLiteral("stale"), challenge), QStringLiteral("open"));
    // Only the quoted form counts.
    EXPECT_EQ(GetDigestParam(QStringLiteral("qop"), QStringLiteral("qop=auth")), QString());
}

TEST(BasicCredentials, ALongLoginStaysOneLine)
{
    const QString user = QString(40, u'u');
    const QString password = QString(30, u'p');
    const QString value = BasicCredentials(user, password);
    EXPECT_FALSE(value.contains(u'\n') || value.contains(u'\r'));
    EXPECT_EQ(QByteArray::fromBase64(value.toLatin1()), (user + u':' + password).toLatin1());
}
