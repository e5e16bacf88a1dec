// The single requests outside the download engine, against real servers on 127.0.0.1 and the scripted
// server: the blocking request's results, the threads' tag results, bodies, files, redirects, TLS and
// proxies.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include "DigestLogins.h"
#include "TestFolders.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "transfer/GetHeadThread.h"
#include "transfer/HTTPSGET.h"
#include "transfer/HTTPsURLThread.h"

namespace {

// This bounds the wait for a thread's callback; it is not a request time-out. A callback that has
// not come within these 30 seconds fails the test instead of hanging it.
constexpr int oneShotRequestBoundMs = 30000;
// Put into the result before a blocking request, so an untouched result can be told from an empty
// or rewritten one.
const QString Passed = QStringLiteral("as passed");

// Status answers, an unfollowed redirect, a file without ranges and redirect chains of 1 to 10 hops
// ending at hello.txt.
QByteArray webLocations()
{
    QByteArray config = "location = /status/204 { return 204; }\n"
                        "location = /status/403 { return 403; }\n"
                        "location = /status/500 { return 500; }\n"
                        "location = /moved { return 301 /hello.txt; }\n"
                        "location /noranges/ { alias @DIR@/www/; max_ranges 0; }\n"
                        "location = /hop/1 { return 302 /hello.txt; }\n";
    // /hop/1 goes straight to hello.txt and each higher number to the one below, so /hop/N costs
    // exactly N redirects: /hop/3 passes /hop/2 and /hop/1 before the file, three in all.
    for (int hops = 2; hops <= 10; ++hops)
        config += "location = /hop/" + QByteArray::number(hops) + " { return 302 /hop/" +
                  QByteArray::number(hops - 1) + "; }\n";
    return config;
}

PeerOptions webOptions()
{
    PeerOptions options;
    options.extraConfig = webLocations();
    return options;
}

// Runs the blocking request on the calling thread and hands back whatever it left in the result.
// Getting Passed back means the request wrote nothing, which is how the tests below recognise a
// failure.
QString get(const QString &url, TOneShotMethod method = TOneShotMethod::Get,
            const TProxySettings *proxy = nullptr, qint32 timeoutMs = 5000)
{
    QString result = Passed;
    THTTPSGET::Get(url, method, {}, 1, timeoutMs, proxy, result);
    return result;
}

TProxySettings oneShotRequestProxyAt(quint16 port, TProxyType type)
{
    TProxySettings proxy;
    proxy.Host = QStringLiteral("127.0.0.1");
    proxy.Port = port;
    proxy.ProxyType = type;
    return proxy;
}

// What a thread's callback received.
struct Answer
{
    bool called = false;
    QString url;
    QString result;

    // The lambda keeps a pointer to this object, so the Answer has to stay alive and in place
    // until the callback has run. A copy made meanwhile would not see the result.
    TOneShotThread::TCallback callback()
    {
        return [this](const QString &u, const QString &r) {
            called = true;
            url = u;
            result = r;
        };
    }
    bool wait()
    {
        return waitUntil([this] { return called; }, oneShotRequestBoundMs);
    }
};

// Waits for the callback, then checks that it names the address asked for, even after redirects;
// the final address shows up in the tags alone. The checks are EXPECT because gtest's ASSERT
// macros do not compile in a function that returns a value.
QString head(const QString &url, const TProxySettings *proxy = nullptr)
{
    Answer answer;
    TGetHEADThread::Start(nullptr, url, {}, {}, {}, 1, proxy, answer.callback());
    EXPECT_TRUE(answer.wait()) << url.toStdString();
    EXPECT_EQ(answer.url, url);
    return answer.result;
}

// An empty filePath brings the body back inside a DataFromServer tag; otherwise the body goes to
// that file and the result names it in DownloadedFileName. Without postData the request is a GET.
QString fetch(const QString &url, const QString &filePath = {}, const QString &postData = {})
{
    Answer answer;
    THTTPsURLThread::Start(nullptr, url, postData, filePath, {}, {}, {}, 1, nullptr, answer.callback());
    EXPECT_TRUE(answer.wait()) << url.toStdString();
    return answer.result;
}

// The tags of a HEAD answered 200 for a file nginx serves.
QString headTags(const PeerServer &web, const QString &name, bool ranges)
{
    // nginx takes Last-Modified from the file's modification time, so the expected date is read
    // from the same file. The C locale keeps day and month names English on any system, and UTC
    // matches the GMT written after them.
    const QDateTime modified = QFileInfo(web.documentRoot() + name).lastModified().toUTC();
    const QString date = QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // The comparison is exact, so the order of the tags matters. Without ranges the resumeSupport
    // tag is missing, not 0. The date is in capitals, "Tue" becoming "TUE". The fixed type and
    // length make this fit only a file of 100000 bytes served as application/octet-stream.
    return QStringLiteral("<responseCode>200</responseCode>") +
           (ranges ? QStringLiteral("<resumeSupport>1</resumeSupport>") : QString()) +
           QStringLiteral("<contentType>application/octet-stream</contentType><lastModified>") +
           date.toUpper() + QStringLiteral("</lastModified><contentLength>100000</contentLength>");
}

// A file that cannot be opened reads as empty, just like an empty one, so a test that needs the
// file to be absent has to ask QFile::exists as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- The blocking request ---

TEST(HTTPSGET, MapsTheStatusAndLeavesTheResultOtherwise)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const RefusingPort closed;
    const quint16 closedPort = closed.port();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.port());
    struct Case
    {
        QString url;
        TOneShotMethod method;
        QString result;
    } cases[] = {
        {base + "/sample.bin", TOneShotMethod::Head, "200"},
        {base + "/hello.txt", TOneShotMethod::Get, "Hello\n"},
        {base + "/missing", TOneShotMethod::Get, "404"},
        {base + "/status/204", TOneShotMethod::Get, "204"},
        {base + "/status/403", TOneShotMethod::Head, "403"},
        {base + "/moved", TOneShotMethod::Get, Passed},
        {base + "/status/500", TOneShotMethod::Get, Passed},
        {QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(closedPort), TOneShotMethod::Get, Passed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(get(c.url, c.method), c.result);
    }
}

TEST(HTTPSGET, ASilentServerCostsNoMoreThanTheTimeOut)
{
    QTcpServer silent; // the system completes the connection; nobody ever answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(get(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), TOneShotMethod::Get,
                  nullptr, 300),
              Passed);
    // The bound is far above the 300 ms asked for: it shows that the call ends by itself, not that
    // it ends punctually.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(HTTPSGET, ServerCertificatesAreValidated)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const auto url = [&](PeerServer::PortRole role) {
        return QStringLiteral("https://localhost:%1/hello.txt").arg(web.port(role));
    };
    EXPECT_EQ(get(url(PeerServer::Tls)), Passed); // the test authority is not trusted yet

    // The request above has to run before this line, while the authority is still unknown. From
    // here on the good certificate passes, so the refusals of the expired and wrong-host ones
    // below come from the certificates themselves and not from an unknown issuer.
    TrustTestAuthority trust;
    EXPECT_EQ(get(url(PeerServer::Tls)), "Hello\n");
    for (PeerServer::PortRole role :
         {PeerServer::TlsExpired, PeerServer::TlsWrongHost, PeerServer::TlsSelfSigned}) {
        SCOPED_TRACE(int(role));
        EXPECT_EQ(get(url(role)), Passed);
    }
}

TEST(HTTPSGET, GoesThroughEveryKindOfProxyAndNeverAroundOne)
{
    TrustTestAuthority trust;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    PeerServer squid(PeerServer::Squid);
    ASSERT_TRUE(squid.started());
    PeerServer socks(PeerServer::Microsocks);
    ASSERT_TRUE(socks.started());
    const QString plain = QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(web.port());
    const QString secure = QStringLiteral("https://localhost:%1/hello.txt").arg(web.port(PeerServer::Tls));

    TProxySettings proxy = oneShotRequestProxyAt(squid.port(), ptHTTP);
    EXPECT_EQ(get(plain, TOneShotMethod::Get, &proxy), "Hello\n");
    proxy.ProxyType = ptHTTPS;
    EXPECT_EQ(get(secure, TOneShotMethod::Get, &proxy), "Hello\n");
    proxy = oneShotRequestProxyAt(socks.port(), ptSOCKS5);
    EXPECT_EQ(get(plain, TOneShotMethod::Get, &proxy), "Hello\n");
    EXPECT_EQ(get(secure, TOneShotMethod::Get, &proxy), "Hello\n");

    // A proxy that is not there, or that the client cannot speak, fails the request: no direct way round.
    QTcpServer target;
    // This server listens but accepts nothing. A connection made at any point below would wait in
    // its queue, so the one check at the end of the test covers the whole loop and the SOCKS4
    // request.
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost));
    const QString targetURL = QStringLiteral("http://127.0.0.1:%1/").arg(target.serverPort());
    const RefusingPort closed;
    const quint16 closedPort = closed.port();
    for (TProxyType type : {ptHTTP, ptHTTPS, ptSOCKS5}) {
        SCOPED_TRACE(int(type));
        proxy = oneShotRequestProxyAt(closedPort, type);
        EXPECT_EQ(get(targetURL, TOneShotMethod::Get, &proxy), Passed);
        // The secure address belongs to a running server with a trusted certificate, so a request
        // that went around the dead proxy would return "Hello\n" and fail here.
        EXPECT_EQ(get(secure, TOneShotMethod::Get, &proxy), Passed);
    }
    // The port is that of the live SOCKS server, so what fails here is the kind of proxy and not
    // the connection to it.
    proxy = oneShotRequestProxyAt(socks.port(), ptSOCKS4);
    EXPECT_EQ(get(targetURL, TOneShotMethod::Get, &proxy), Passed);
    EXPECT_FALSE(target.waitForNewConnection(200));
}

TEST(HTTPSGET, AProxyPortOutsideThePortsFailsTheRequestAndIsNeverWrappedIntoOne)
{
    QTcpServer target;
    ASSERT_TRUE(target.listen(QHostAddress::LocalHost));
    const QString targetURL = QStringLiteral("http://127.0.0.1:%1/").arg(target.serverPort());
    for (TProxyType type : {ptHTTP, ptHTTPS, ptSOCKS5}) {
        SCOPED_TRACE(int(type));
        TProxySettings proxy = oneShotRequestProxyAt(target.serverPort(), type);
        // Cut down to 16 bits the port would be the target's own again: 40000 + 65536 = 105536,
        // which wraps to 40000. As the target is both proxy and destination, a wrapped port and a
        // direct attempt would both show up as a connection to it.
        proxy.Port += 65536;
        EXPECT_EQ(get(targetURL, TOneShotMethod::Get, &proxy, 1000), Passed);
        EXPECT_FALSE(target.waitForNewConnection(100));
    }
}

// --- The two threads ---

TEST(GetHEADThread, ReportsTheTagsOfA200Answer)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.port());

    EXPECT_EQ(head(base + "/sample.bin"), headTags(web, "sample.bin", true));
    EXPECT_EQ(head(base + "/noranges/sample.bin"), headTags(web, "sample.bin", false));
    // Unlike the blocking request, which gives "404" here, the thread reports an error status as
    // an empty result.
    EXPECT_EQ(head(base + "/missing"), "");
    EXPECT_EQ(head(base + "/status/500"), "");

    // Nine redirects are followed; the tenth is refused.
    const QString nine = head(base + "/hop/9");
    // Only the beginning is compared, since the tags after it carry the file's date. The
    // redirectedURL tag holds the last address of the chain and appears because the request was
    // redirected.
    EXPECT_TRUE(nine.startsWith("<responseCode>200</responseCode><redirectedURL>" + base +
                                "/hello.txt</redirectedURL>"))
        << nine.toStdString();
    EXPECT_EQ(head(base + "/hop/10"), "");

    // The type comes back in lower case and without its charset, "Accept-Ranges: none" gives no
    // resumeSupport tag, and a missing Last-Modified leaves its tag in place but empty.
    ScriptedServer typed(ServerScript().expectRequest().write(
        "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; charset=UTF-8\r\nAccept-Ranges: none\r\n"
        "Content-Length: 5\r\n\r\n"));
    EXPECT_EQ(
        head(QStringLiteral("http://127.0.0.1:%1/page").arg(typed.port())),
        "<responseCode>200</responseCode><contentType>text/html</contentType><lastModified></lastModified>"
        "<contentLength>5</contentLength>");
}

TEST(GetHEADThread, AFailedRequestStillCallsBack)
{
    // Listening for a moment yields a free port, and closing it makes connections to it refused.
    // The address has to be built before close(), after which serverPort() returns 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    EXPECT_EQ(head(url), "");
    TProxySettings proxy = oneShotRequestProxyAt(1080, ptSOCKS4);
    EXPECT_EQ(head(url, &proxy), "");

    // A referer that would add a header line never goes out.
    ScriptedServer untouched(
        ServerScript().expectRequest().write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    Answer answer;
    // The server is ready to answer 200, so the empty result together with no connection at all
    // shows that the request is dropped before anything is sent.
    TGetHEADThread::Start(nullptr, QStringLiteral("http://127.0.0.1:%1/").arg(untouched.port()),
                          QStringLiteral("http://ref/\r\nInjected: 1"), {}, {}, 1, nullptr,
                          answer.callback());
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.result, "");
    EXPECT_EQ(untouched.connectionCount(), 0);
}

// The address's login goes at once in Basic. A server that refuses it never hears it again; one that asks
// for Digest gets it once more, in Digest.
TEST(GetHEADThread, SendsTheLoginInBasicAndOnceMoreOnlyInTheSchemeTheServerAsksFor)
{
    PeerOptions basicOptions;
    basicOptions.extraConfig = "access_log @DIR@/headers.log headers;\n"
                               "location /members/ { alias @DIR@/www/; auth_basic \"members\";\n"
                               "    auth_basic_user_file @DIR@/www/users; }\n";
    PeerServer basic(PeerServer::Nginx, basicOptions);
    ASSERT_TRUE(basic.started());
    // The password holds a space, so the addresses below have to write it as %20; the login
    // matches only if that is decoded before it is encoded for Basic or Digest.
    basic.writeDocument(QStringLiteral("users"), "walker:{PLAIN}s3cret pw\n");

    PeerServer digest(PeerServer::Apache,
                      digestLoginOptions("/members/", "members",
                                         "CustomLog @DIR@/headers.log \"%r \\\"%{Authorization}i\\\" %>s\"\n"));
    ASSERT_TRUE(digest.started());
    setDigestUser(digest, "members", "walker", "s3cret pw");
    digest.writeDocument(QStringLiteral("members/sample.bin"), PeerServer::sampleBody());

    const struct
    {
        const char *what;
        const PeerServer &server;
        QString login;
        bool answered;
        qsizetype basicSent;
        qsizetype digestSent;
    } cases[] = {
        {"Basic", basic, QStringLiteral("walker:s3cret%20pw"), true, 1, 0},
        {"Basic refused", basic, QStringLiteral("walker:wrong"), false, 1, 0},
        {"Digest", digest, QStringLiteral("walker:s3cret%20pw"), true, 1, 1},
        {"Digest refused", digest, QStringLiteral("walker:wrong"), false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The query marks the log lines of one case, "Basic refused" becoming "?basic-refused".
        // Since "?basic" is also the beginning of that, the shorter name has to run first: its
        // lines are counted before the longer one's exist.
        const QString path = QStringLiteral("/members/sample.bin?") + QString::fromLatin1(c.what).toLower().replace(u' ', u'-');
        // The %20 in the login looks like place marker 20 to arg(). Each arg() fills the lowest
        // number left, so the port takes %2, the path takes %3 and %20 survives. One more arg()
        // would overwrite it.
        const QString result = head(QStringLiteral("http://%1@127.0.0.1:%2%3").arg(c.login).arg(c.server.port()).arg(path));
        EXPECT_EQ(result.startsWith(QStringLiteral("<responseCode>200</responseCode>")), c.answered) << result.toStdString();
        // The log is read again for each case and still holds the earlier cases' lines, which the
        // filter on the path removes.
        QList<QByteArray> sent = c.server.logFile(QStringLiteral("headers.log")).split('\n');
        sent.removeIf([&](const QByteArray &line) { return !line.contains(path.toUtf8()); });
        const auto count = [&](const char *scheme) {
            return std::count_if(sent.begin(), sent.end(), [&](const QByteArray &line) { return line.contains(scheme); });
        };
        // The quote before the scheme ties the match to the start of the logged Authorization
        // value. Digest expects one of each: the first try in Basic, then a single Digest answer,
        // even when the password is wrong.
        EXPECT_EQ(count("\"Basic "), c.basicSent) << sent.join('\n').toStdString();
        EXPECT_EQ(count("\"Digest "), c.digestSent) << sent.join('\n').toStdString();
    }
}

TEST(OneShotThreads, GiveTheSameResultsOverHttp2AsOverHttp11)
{
    TrustTestAuthority trust;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const auto url = [&](PeerServer::PortRole role, const char *path) {
        return QStringLiteral("https://localhost:%1/%2").arg(web.port(role)).arg(QLatin1String(path));
    };
    for (const char *path : {"sample.bin", "missing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(head(url(PeerServer::TlsHttp2, path)), head(url(PeerServer::Tls, path)));
        EXPECT_EQ(fetch(url(PeerServer::TlsHttp2, path)), fetch(url(PeerServer::Tls, path)));
        EXPECT_EQ(get(url(PeerServer::TlsHttp2, path), TOneShotMethod::Head),
                  get(url(PeerServer::Tls, path), TOneShotMethod::Head));
        EXPECT_EQ(get(url(PeerServer::TlsHttp2, path)), get(url(PeerServer::Tls, path)));
    }
    // The comparisons above would also hold if both sides failed alike, so this pins the actual
    // result, and the access log then proves that HTTP/2 was really spoken.
    EXPECT_EQ(head(url(PeerServer::TlsHttp2, "sample.bin")), headTags(web, "sample.bin", true));
    EXPECT_TRUE(web.accessLog().contains("\"HEAD /sample.bin HTTP/2.0\" 200"))
        << web.accessLog().toStdString();
    EXPECT_TRUE(web.accessLog().contains("\"GET /missing HTTP/2.0\" 404"));
}

TEST(HTTPsURLThread, PostsTheLinesAsOneFormBody)
{
    // The seven bytes are the body "a=1&b=2". The server waits for them before it answers, so
    // received() holds the whole request.
    ScriptedServer server(ServerScript().expectRequest().expectBytes(7).write(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"));
    Answer answer;
    THTTPsURLThread::Start(nullptr, QStringLiteral("http://127.0.0.1:%1/form").arg(server.port()),
                           QStringLiteral("a=1\r\nb=2"), {}, QStringLiteral("http://ref/"),
                           QStringLiteral("c=d"), QStringLiteral("Agent/1"), 1, nullptr, answer.callback());
    ASSERT_TRUE(answer.wait());

    EXPECT_EQ(answer.result, "<responseCode>200</responseCode><contentType>text/plain</contentType>"
                             "<lastModified></lastModified><contentLength>2</contentLength>"
                             "<DataFromServer>ok</DataFromServer>");
    const QByteArray request = server.received();
    EXPECT_TRUE(request.startsWith("POST /form HTTP/1.1\r\n")) << request.toStdString();
    // The line break between the fields has become "&", and nothing follows the last field.
    EXPECT_TRUE(request.endsWith("\r\n\r\na=1&b=2"));
    for (const char *line : {"Content-Type: application/x-www-form-urlencoded", "Accept-Encoding: identity",
                             "Referer: http://ref/", "Cookie: c=d", "User-Agent: Agent/1"})
        EXPECT_TRUE(request.contains(QByteArray(line) + "\r\n")) << line;
}

TEST(HTTPsURLThread, ACookieFollowsRedirectsOnlyOnItsOwnHost)
{
    ScriptedServer elsewhere(ServerScript().expectRequest().write(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"));
    const QString target = QStringLiteral("http://localhost:%1/end").arg(elsewhere.port());
    // A POST sent on by a 302 goes on as a GET; the redirects' own bodies are never the answer.
    const auto redirect = [](const QString &location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location.toLatin1() +
               "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved";
    };
    // Each script serves one connection, in order. Every answer closes its connection, so each hop
    // arrives on a new one and can be read apart: received(0) is the POST and received(1) the GET.
    ScriptedServer site({ServerScript().expectRequest().expectBytes(3).write(redirect("/next")).close(),
                         ServerScript().expectRequest().write(redirect(target)).close()});
    const QString first = QStringLiteral("http://127.0.0.1:%1/form").arg(site.port());
    Answer answer;
    THTTPsURLThread::Start(nullptr, first, QStringLiteral("a=1"), {}, {}, QStringLiteral("sid=secret"), {}, 1,
                           nullptr, answer.callback());
    ASSERT_TRUE(answer.wait());

    EXPECT_EQ(answer.result, "<responseCode>200</responseCode><redirectedURL>" + target +
                                 "</redirectedURL><contentType>text/plain</contentType><lastModified>"
                                 "</lastModified><contentLength>2</contentLength>"
                                 "<DataFromServer>ok</DataFromServer>");
    ASSERT_EQ(site.connectionCount(), 2);
    EXPECT_TRUE(site.received(0).startsWith("POST /form HTTP/1.1\r\n"));
    EXPECT_TRUE(site.received(1).startsWith("GET /next HTTP/1.1\r\n")) << site.received(1).toStdString();
    for (int connection : {0, 1})
        EXPECT_TRUE(site.received(connection).contains("Cookie: sid=secret\r\n")) << connection;
    ASSERT_EQ(elsewhere.connectionCount(), 1);
    EXPECT_TRUE(elsewhere.received(0).startsWith("GET /end HTTP/1.1\r\n"));
    EXPECT_FALSE(elsewhere.received(0).contains("sid=secret")) << elsewhere.received(0).toStdString();
}

TEST(HTTPsURLThread, StoresTheBodyInAFileOnlyWhenDataCome)
{
    TestFolders folders;
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.port());

    // The old content is 27 bytes and the new 6, so a file written over without being emptied
    // first would keep a tail that the comparison below finds.
    const QString replaced = folders.writeFile(QStringLiteral("hello.txt"), "an older and longer content");
    EXPECT_TRUE(fetch(base + "/hello.txt", replaced)
                    .endsWith("<DownloadedFileName>" + replaced + "</DownloadedFileName>"));
    EXPECT_EQ(readAll(replaced), "Hello\n");

    const QString nothing = folders.root() + QStringLiteral("nothing.txt");
    const QString result = fetch(base + "/status/204", nothing);
    EXPECT_FALSE(result.contains("DownloadedFileName")) << result.toStdString();
    EXPECT_FALSE(QFile::exists(nothing));

    // The tenth redirect is refused, so the request fails after several answers have come in, and
    // none of their bodies may have created the file.
    EXPECT_EQ(fetch(base + "/hop/10", nothing), "");
    EXPECT_FALSE(QFile::exists(nothing));
}

// --- Where an answer's body ends ---

// A raw answer and whether it frames one length.
struct OneShotFraming
{
    const char *name;
    QByteArray status;
    QByteArray lines; // the header lines that say where the body ends
    QByteArray body;
    // Whether the whole body has to be delivered; if false, each kind of request must fail and
    // keep nothing.
    bool taken;
};

// A scripted server whose events run on a thread of its own, for the blocking request that holds the
// thread it is called on.
class ServerOnItsOwnThread
{
public:
    // The thread has to run and own the context before the call is queued to it. The server is
    // then created there, so its events are handled there. The blocking call returns once the
    // server exists, which makes port() usable at once and lets the lambda hold the script by
    // reference.
    explicit ServerOnItsOwnThread(const ServerScript &script)
    {
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context, [&] { server = std::make_unique<ScriptedServer>(script); },
            Qt::BlockingQueuedConnection);
    }
    // The server has to go on its own thread while that thread's event loop still runs; after
    // quit() the blocking call would wait forever. wait() is needed because destroying a running
    // QThread aborts the program.
    ~ServerOnItsOwnThread()
    {
        QMetaObject::invokeMethod(
            &context, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    quint16 port() const { return server->port(); }

private:
    QThread thread;
    QObject context;
    std::unique_ptr<ScriptedServer> server;
};

// This and the chunked form stand above the table because objects in one file are initialised from
// top to bottom, and the rows copy them.
const QByteArray helloWorld = "hello world";
// Chunk sizes are hexadecimal: b is 11, the length of "hello world".
const QByteArray helloInChunks = "b\r\nhello world\r\n0\r\n\r\n";

// Conflicting lengths fail even when one of them, 11, fits the body; repeating the same value is
// accepted. 9223372036854775808 is one more than a signed 64-bit number holds. Chunks override a
// Content-Length beside them. A 206 is taken only if it covers everything: bytes 0-10/11 are 10 -
// 0 + 1 = 11 bytes and agree with the length, while 0-4/11 is just 5 of 11.
const OneShotFraming oneShotFramings[] = {
    {"TwoLengthsTheFirstSmaller", "200 OK", "Content-Length: 5\r\nContent-Length: 11\r\n", helloWorld, false},
    {"TwoLengthsTheFirstLarger", "200 OK", "Content-Length: 20\r\nContent-Length: 11\r\n", helloWorld, false},
    {"OneLengthTwice", "200 OK", "Content-Length: 11\r\nContent-Length: 11\r\n", helloWorld, true},
    {"OneLengthListedTwice", "200 OK", "Content-Length: 11, 11\r\n", helloWorld, true},
    {"SignedLength", "200 OK", "Content-Length: +11\r\n", helloWorld, false},
    {"BlankInsideTheLength", "200 OK", "Content-Length: 1 1\r\n", helloWorld, false},
    {"LengthPast63Bits", "200 OK", "Content-Length: 9223372036854775808\r\n", helloWorld, false},
    {"LengthBesideChunks", "200 OK", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", helloInChunks,
     true},
    {"ChunkedWithoutABlankAfterTheColon", "200 OK", "Transfer-Encoding:chunked\r\n", helloInChunks, true},
    {"ChunkSizesWithLeadingZeros", "200 OK", "Transfer-Encoding: chunked\r\n",
     "0000000000000000000b\r\nhello world\r\n0\r\n\r\n", true},
    {"PartOfTheBodyAsARange", "206 Partial Content", "Content-Range: bytes 0-4/11\r\nContent-Length: 5\r\n",
     "hello", false},
    {"RangeAndLengthDisagree", "206 Partial Content", "Content-Range: bytes 0-10/11\r\nContent-Length: 5\r\n",
     helloWorld, false},
    {"WholeBodyAsARange", "206 Partial Content", "Content-Range: bytes 0-10/11\r\nContent-Length: 11\r\n",
     helloWorld, true},
};

// The size request, the page requests to memory and to a file, and the blocking request each take the
// whole body, or fail and keep nothing of it.
TEST(OneShotRequests, TakeAnAnswerOnlyWhenItFramesOneLength)
{
    TestFolders folders;
    for (const OneShotFraming &row : oneShotFramings) {
        SCOPED_TRACE(row.name);
        const QByteArray header = "HTTP/1.1 " + row.status + "\r\n" + row.lines + "\r\n";
        ScriptedServer page(ServerScript().expectRequest().write(header + row.body).close());
        ScriptedServer heads(ServerScript().expectRequest().write(header).close());
        // get() holds this thread until it returns, so a server living here could not answer it.
        // The other two can live here, because waiting for a callback lets their events run.
        const ServerOnItsOwnThread blocking(ServerScript().expectRequest().write(header + row.body).close());
        const QString url = QStringLiteral("http://127.0.0.1:%1/page").arg(page.port());

        EXPECT_EQ(get(QStringLiteral("http://127.0.0.1:%1/page").arg(blocking.port())),
                  row.taken ? QString::fromLatin1(helloWorld) : Passed);
        const QString inMemory = fetch(url);
        EXPECT_EQ(inMemory.contains("<DataFromServer>hello world</DataFromServer>"), row.taken)
            << inMemory.toStdString();
        // The check above looks for the complete body; this one also rules out a partial one, such
        // as "hello" taken by the smaller of two lengths.
        EXPECT_EQ(inMemory.contains("DataFromServer"), row.taken) << inMemory.toStdString();
        const QString path = folders.root() + QString::fromLatin1(row.name);
        const QString inFile = fetch(url, path);
        EXPECT_EQ(inFile.contains("<DownloadedFileName>"), row.taken) << inFile.toStdString();
        EXPECT_EQ(readAll(path), row.taken ? helloWorld : QByteArray());

        // The size request accepts a 200 but no 206, so WholeBodyAsARange delivers its body above
        // and still gives an empty result here.
        const bool sized = row.taken && row.status == "200 OK";
        // A chunked answer has no length known in advance, so its tag stays empty, even in the row
        // that sends Content-Length: 5 along with the chunks.
        const QString length = row.lines.contains("chunked") ? QString() : QStringLiteral("11");
        EXPECT_EQ(
            head(QStringLiteral("http://127.0.0.1:%1/page").arg(heads.port())),
            sized ? "<responseCode>200</responseCode><contentType></contentType><lastModified></lastModified>"
                    "<contentLength>" +
                        length + "</contentLength>"
                  : QString());
    }
}

} // namespace
