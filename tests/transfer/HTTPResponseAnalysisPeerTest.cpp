#include <gtest/gtest.h>

#include <QTcpSocket>

#include "FakeResponseTarget.h"
#include "support/FakeServices.h"
#include "support/PeerServer.h"
#include "support/TestFolders.h"

// The answers a real web server gives, through the real analysis.

namespace {

using namespace Qt::StringLiterals;

const int httpResponseAnalysisPeerBoundMs = 10000;

// The response header of a GET, each line with its CR LF, without the blank line.
QByteArray headerOf(quint16 port, const QByteArray &path, const QByteArray &lines = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(httpResponseAnalysisPeerBoundMs))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n" + lines + "\r\n");
    QByteArray text;
    while (!text.contains("\r\n\r\n") &&
           (socket.bytesAvailable() || socket.waitForReadyRead(httpResponseAnalysisPeerBoundMs)))
        text += socket.readAll();
    const qsizetype end = text.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : text.left(end + 2);
}

class ResponseAnalysisPeer : public ::testing::Test
{
protected:
    ResponseAnalysisPeer() : web(PeerServer::Nginx, extraLocations()) {}

    static PeerOptions extraLocations()
    {
        PeerOptions options;
        options.extraConfig = "location = /busy { add_header Retry-After 120 always; return 503; }\n"
                              "location = /attachment/utf8 { rewrite ^ /hello.txt break; "
                              "add_header Content-Disposition "
                              "\"attachment; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.txt\"; }\n"
                              "location = /attachment/hostile { rewrite ^ /hello.txt break; "
                              "add_header Content-Disposition 'attachment; filename=\"..%2F..%2Fx\"'; }\n";
        return options;
    }

    QString downloads() const { return folders.root() + u"dl/"_s; }
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(web.port()); }

    TestFolders folders;
    FakeServices services;
    PeerServer web;
};

TEST_F(ResponseAnalysisPeer, RangesAndWholeFiles)
{
    ASSERT_TRUE(web.started());
    FakeResponseTarget fresh(downloads(), base() + u"/sample.bin"_s);
    EXPECT_EQ(fresh.analyze(headerOf(web.port(), "/sample.bin")), 206);
    EXPECT_TRUE(fresh.flags.PlainAnswerAccepted);
    EXPECT_EQ(fresh.download.ResumeMode, ResumeSupported);
    EXPECT_EQ(fresh.size, 100000);

    FakeResponseTarget resumed(downloads(), base() + u"/sample.bin"_s);
    resumed.size = 100000;
    EXPECT_EQ(resumed.analyze(headerOf(web.port(), "/sample.bin", "Range: bytes=50000-\r\n"), 50000), 206);
    EXPECT_EQ(resumed.size, 100000);

    // A text file that offers ranges is resumable too.
    FakeResponseTarget text(downloads(), base() + u"/hello.txt"_s);
    EXPECT_EQ(text.analyze(headerOf(web.port(), "/hello.txt")), 206);
    EXPECT_EQ(text.download.ContentType, u"text/plain"_s);
}

TEST_F(ResponseAnalysisPeer, RedirectsAndTheirLoop)
{
    ASSERT_TRUE(web.started());
    FakeResponseTarget found(downloads(), base() + u"/redirect/found"_s);
    EXPECT_EQ(found.analyze(headerOf(web.port(), "/redirect/found")), 302);
    ASSERT_EQ(found.callsStartingWith(u"RedirectTo("_s).size(), 1);
    EXPECT_EQ(found.url.URL, base() + u"/sample.bin"_s);

    FakeResponseTarget loop(downloads(), base() + u"/redirect/loop"_s);
    for (int i = 0; i <= MaxRedirects; ++i)
        loop.analyze(headerOf(web.port(), "/redirect/loop"));
    EXPECT_EQ(loop.callsStartingWith(u"RedirectTo("_s).size(), MaxRedirects);
    EXPECT_TRUE(loop.wasCalled(u"StopWithError"_s));
}

TEST_F(ResponseAnalysisPeer, DispositionNames)
{
    ASSERT_TRUE(web.started());
    const struct
    {
        QByteArray path;
        QString file;
    } cases[] = {
        {"/attachment/hello.txt", u"report 2024.bin"_s},
        {"/attachment/utf8", u"отчёт.txt"_s},
        {"/attachment/hostile", u"x"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.constData());
        FakeResponseTarget fake(downloads(), base() + QString::fromLatin1(c.path));
        fake.analyze(headerOf(web.port(), c.path));
        EXPECT_EQ(fake.download.FileName, downloads() + c.file);
    }
}

TEST_F(ResponseAnalysisPeer, GzipAndABusyServer)
{
    ASSERT_TRUE(web.started());
    FakeResponseTarget gzip(downloads(), base() + u"/gzip/sample.bin"_s);
    EXPECT_EQ(gzip.analyze(headerOf(web.port(), "/gzip/sample.bin", "Accept-Encoding: gzip\r\n")), 200);
    EXPECT_EQ(gzip.download.isgzip, 1);

    FakeResponseTarget busy(downloads(), base() + u"/busy"_s);
    EXPECT_EQ(busy.analyze(headerOf(web.port(), "/busy")), 666);
    EXPECT_TRUE(busy.logLines().isEmpty());
    EXPECT_FALSE(busy.wasCalled(u"StopWithError"_s));
}

} // namespace
