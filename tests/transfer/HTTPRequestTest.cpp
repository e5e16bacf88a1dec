#include <gtest/gtest.h>

#include "transfer/HTTPRequest.h"

namespace {

THTTPRequestParts directGet()
{
    THTTPRequestParts parts;
    parts.Protocol = QStringLiteral("http");
    parts.Host = QStringLiteral("example.test");
    parts.Port = 80;
    parts.Document = QStringLiteral("/files/a b.bin");
    parts.HTTPVersion = QStringLiteral("HTTP/1.1");
    parts.UserAgent = QStringLiteral("Tarvelo");
    return parts;
}

QByteArray build(const THTTPRequestParts &parts)
{
    QString refused;
    return BuildHTTPRequest(parts, refused);
}

} // namespace

TEST(HTTPRequest, PlainGetIsByteExact)
{
    THTTPRequestParts parts = directGet();
    parts.Cookie = QStringLiteral("a=1; b=2");
    parts.Referer = QStringLiteral("http://example.test/files/");
    parts.Position = 1000;
    EXPECT_EQ(build(parts), QByteArray("GET /files/a%20b.bin HTTP/1.1\r\n"
                                       "User-Agent: Tarvelo\r\n"
                                       "Cookie: a=1; b=2\r\n"
                                       "Accept: */*\r\n"
                                       "Accept-Encoding: identity\r\n"
                                       "Referer: http://example.test/files/\r\n"
                                       "Range: bytes=1000-\r\n"
                                       "Host: example.test\r\n"
                                       "\r\n"));
}

TEST(HTTPRequest, RangeLineFollowsThePartPosition)
{
    const struct
    {
        qint64 position;
        bool probe, skip;
        const char *line; // "" for none
    } cases[] = {
        {0, false, false, ""},
        {0, true, false, "Range: bytes=0-1\r\n"},
        {1000, false, false, "Range: bytes=1000-\r\n"},
        {-500, false, false, "Range: bytes=-500\r\n"},
        {5000000000LL, false, false, "Range: bytes=5000000000-\r\n"},
        {1000, false, true, ""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.position);
        THTTPRequestParts parts = directGet();
        parts.Position = testCase.position;
        parts.GzipRangeProbe = testCase.probe;
        parts.SkipRange = testCase.skip;
        const QByteArray request = build(parts);
        if (*testCase.line)
            EXPECT_TRUE(request.contains(testCase.line)) << request.constData();
        else
            EXPECT_FALSE(request.contains("Range:")) << request.constData();
    }
}

TEST(HTTPRequest, HostLineNamesOnlyUnusualPorts)
{
    const struct
    {
        qint32 port;
        const char *line;
    } cases[] = {{80, "Host: example.test\r\n"},
                 {443, "Host: example.test\r\n"},
                 {8080, "Host: example.test:8080\r\n"},
                 {0, "Host: example.test\r\n"}};
    for (const auto &testCase : cases) {
        THTTPRequestParts parts = directGet();
        parts.Port = testCase.port;
        EXPECT_TRUE(build(parts).contains(testCase.line)) << testCase.port;
    }
}

TEST(HTTPRequest, ProxiesShapeTheRequestLine)
{
    THTTPRequestParts parts = directGet();
    parts.UseProxy = true;
    parts.ProxyAuthorization = QStringLiteral("Basic dTpw");
    parts.Port = 8080;
    EXPECT_TRUE(build(parts).startsWith("GET http://example.test:8080/files/a%20b.bin HTTP/1.1\r\n"));
    EXPECT_TRUE(build(parts).contains("Proxy-Authorization: Basic dTpw\r\n"));

    parts.ProxyType = ptHTTPS;
    parts.TunnelState = 1;
    EXPECT_EQ(build(parts), QByteArray("CONNECT example.test:8080 HTTP/1.1\r\n"
                                       "Proxy-Authorization: Basic dTpw\r\n\r\n"));
    parts.TunnelState = 2;
    const QByteArray throughTunnel = build(parts);
    EXPECT_TRUE(throughTunnel.startsWith("GET /files/a%20b.bin HTTP/1.1\r\n"));
    EXPECT_FALSE(throughTunnel.contains("Proxy-")) << "the server at the tunnel's end gets no proxy login";

    for (TProxyType socks : {ptSOCKS4, ptSOCKS5}) {
        parts.ProxyType = socks;
        parts.TunnelState = 0;
        const QByteArray request = build(parts);
        EXPECT_TRUE(request.startsWith("GET /files/a%20b.bin HTTP/1.1\r\n"));
        EXPECT_FALSE(request.contains("Proxy-Authorization:"));
    }
}

TEST(HTTPRequest, PostGoesAsHttp10WithItsLength)
{
    THTTPRequestParts parts = directGet();
    parts.PostData = "a=1&b=2";
    const QByteArray request = build(parts);
    EXPECT_TRUE(request.startsWith("POST /files/a%20b.bin HTTP/1.0\r\n"));
    EXPECT_TRUE(request.endsWith("Host: example.test\r\n"
                                 "Content-Length: 7\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n\r\n"));
    parts.PostData.clear();
    parts.SizeQuery = true;
    EXPECT_TRUE(build(parts).startsWith("HEAD "));
}

TEST(HTTPRequest, NoCacheLinesDependOnTheVersion)
{
    THTTPRequestParts parts = directGet();
    parts.NoCache = true;
    EXPECT_TRUE(build(parts).contains("Accept-Encoding: identity\r\nCache-Control: no-cache\r\nHost:"));
    parts.HTTPVersion = QStringLiteral("HTTP/1.0");
    EXPECT_TRUE(build(parts).contains("\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nHost:"));
}

TEST(HTTPRequest, AuthorizationAndKeepAliveLines)
{
    THTTPRequestParts parts = directGet();
    parts.Authorization = QStringLiteral("NTLM TlRMTVNTUAAB");
    parts.KeepAlive = true;
    parts.UseProxy = true;
    parts.ProxyAuthorization = QStringLiteral("NTLM TlRMTVNTUAAC");
    parts.ProxyKeepAlive = true;
    EXPECT_TRUE(build(parts).endsWith("Host: example.test\r\n"
                                      "Authorization: NTLM TlRMTVNTUAAB\r\n"
                                      "Connection: Keep-Alive\r\n"
                                      "Proxy-Authorization: NTLM TlRMTVNTUAAC\r\n"
                                      "Proxy-Connection: Keep-Alive\r\n\r\n"));
}

TEST(HTTPRequest, LineBreaksInAnyValueRefuseTheRequest)
{
    const QString breaks[] = {QStringLiteral("\r"), QStringLiteral("\n"), QString(QChar(0))};
    const struct
    {
        QString THTTPRequestParts::*field;
        const char *refused;
    } fields[] = {
        {&THTTPRequestParts::Document, "GET"},   {&THTTPRequestParts::UserAgent, "User-Agent:"},
        {&THTTPRequestParts::Cookie, "Cookie:"}, {&THTTPRequestParts::Referer, "Referer:"},
        {&THTTPRequestParts::Host, "Host:"},     {&THTTPRequestParts::Authorization, "Authorization:"}};
    for (const auto &field : fields)
        for (const QString &lineBreak : breaks) {
            SCOPED_TRACE(field.refused);
            THTTPRequestParts parts = directGet();
            parts.Authorization = QStringLiteral("Basic x");
            parts.*field.field += lineBreak + QStringLiteral("X-Injected: 1");
            QString refused;
            EXPECT_TRUE(BuildHTTPRequest(parts, refused).isEmpty());
            EXPECT_EQ(refused, QLatin1String(field.refused));
        }
}

TEST(HTTPRequest, LogMasksCredentialsAndCookies)
{
    const QByteArray request = "GET / HTTP/1.1\r\nCookie: sid=secret\r\nAuthorization: Basic dTpw\r\n"
                               "Proxy-Authorization: NTLM abcd\r\nHost: h\r\n\r\n";
    EXPECT_EQ(MaskedRequestText(request),
              QStringLiteral("GET / HTTP/1.1\r\nCookie: **********\r\n"
                             "Authorization: Basic ****\r\n"
                             "Proxy-Authorization: NTLM ****\r\nHost: h\r\n\r\n"));
}

TEST(HTTPRequest, AutomaticRefererIsTheAddressFolder)
{
    EXPECT_EQ(CutAfterLastSlash(QStringLiteral("http://h.test/a/b.zip")), QStringLiteral("http://h.test/a/"));
    EXPECT_EQ(CutAfterLastSlash(QStringLiteral("nothing")), QStringLiteral("nothing"));
}

// The folder is the path's: a "/" in the query or the fragment is no folder's, and an address without a path
// has its server's root.
TEST(HTTPRequest, AutomaticRefererCutsThePathOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://h.test/a/b.zip?x=a/b", "http://h.test/a/"},
        {"http://h.test/a/b.zip#part/2", "http://h.test/a/"},
        {"http://h.test/a/?next=/c/d", "http://h.test/a/"},
        {"http://h.test:8080?x=a/b", "http://h.test:8080/"},
        {"http://h.test", "http://h.test/"},
    };
    for (const auto &[url, referer] : cases)
        EXPECT_EQ(CutAfterLastSlash(QString::fromLatin1(url)), QString::fromLatin1(referer)) << url;
}
