#include <gtest/gtest.h>

#include <QFile>

#include "FakeResponseTarget.h"
#include "transfer/AnswerFraming.h"
#include "downloads/HistoryFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/LegacyCodePage.h"
#include "support/FakeServices.h"
#include "support/TestFolders.h"

namespace {

using namespace Qt::StringLiterals;

class ResponseAnalysis : public ::testing::Test
{
protected:
    QString downloads() const { return folders.root() + u"dl/"_s; }

    TestFolders folders;
    FakeServices services;
    FakeResponseTarget target{downloads()};
};

THTTPResponseHeader parsed(const QByteArray &lines)
{
    QString lineBreak;
    return THTTPResponseHeader(lines, lineBreak);
}

// --- Accepted answers ---

struct AcceptCase
{
    const char *name;
    QByteArray header;
    qint64 position;
    bool plainAccepted;
    quint8 resumeMode;
    bool receiving;
    qint32 code;
    quint8 resumeModeAfter;
    bool plainAcceptedAfter;
    const char *expectedCall; // empty for none
};

TEST_F(ResponseAnalysis, AnswersAreTakenWholeOrAsARange)
{
    const AcceptCase cases[] = {
        {"200 at 0 with a length is resumable",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n"
         "Accept-Ranges: bytes\r\nContent-Type: application/zip\r\n",
         0, false, ResumeUndetermined, false, 206, ResumeSupported, true, "SetReRequestPart(0)"},
        {"a later 200 to a range stops only that section",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nContent-Type: application/zip\r\n", 1000, true,
         ResumeSupported, false, 0, ResumeNotSupported, true, "StopSection(0)"},
        {"200 while another section receives stops this one",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", 0, false, ResumeUndetermined, true, 0,
         ResumeNotSupported, false, "StopSection(0)"},
        {"text/html 200 without Accept-Ranges leaves resuming undetermined",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nContent-Type: text/html\r\n", 0, false,
         ResumeUndetermined, false, 200, ResumeUndetermined, false, "ResetFile()"},
        {"200 without a length is not resumable", "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n", 0,
         false, ResumeUndetermined, false, 200, ResumeNotSupported, false, "StopSections(0)"},
        {"Accept-Ranges none is not resumable",
         "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nAccept-Ranges:  none\r\n", 0, false, ResumeUndetermined,
         false, 200, ResumeNotSupported, false, "ResetFile()"},
        {"206 at the asked position", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-4999/5000\r\n", 1000,
         false, ResumeSupported, false, 206, ResumeSupported, false, "SetPartStartFromReply(0)"},
        {"206 from 0 to a resume of a plain download starts over",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4999/5000\r\n", 1000, false, ResumeNotSupported,
         false, 200, ResumeNotSupported, false, "ResetFile()"},
        {"a plain 200 to a resume restarts the file", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", 1000,
         false, ResumeNotSupported, false, 0, ResumeNotSupported, false, "Restart(1)"},
        {"digits in the reason are not the status", "HTTP/1.1 404 Not Found 200\r\nContent-Length: 5\r\n", 0,
         false, ResumeUndetermined, false, AnswerCodes::RetryAsBrowser, ResumeUndetermined, false, ""},
    };
    for (const AcceptCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponseTarget fake(downloads());
        fake.flags.PlainAnswerAccepted = c.plainAccepted;
        fake.download.ResumeMode = c.resumeMode;
        fake.receiving = c.receiving;
        EXPECT_EQ(fake.analyze(c.header, c.position), c.code);
        EXPECT_EQ(fake.download.ResumeMode, c.resumeModeAfter);
        EXPECT_EQ(fake.flags.PlainAnswerAccepted, c.plainAcceptedAfter);
        if (*c.expectedCall) {
            EXPECT_TRUE(fake.Calls.contains(QString::fromLatin1(c.expectedCall)))
                << fake.Calls.join(u'\n').toStdString();
        }
    }
}

TEST_F(ResponseAnalysis, AWholeFileAnswerSetsNameSizeTypeAndDate)
{
    target.download.CheckExistingFile = false;
    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nContent-Type: text/plain\r\n"
                             "Last-Modified: Mon, 01 Jan 2024 10:00:00 GMT\r\nSet-Cookie: id=7; path=/\r\n"),
              200);
    EXPECT_EQ(target.download.Size, 1234);
    EXPECT_EQ(target.download.ContentType, u"text/plain"_s);
    EXPECT_EQ(target.download.LastModified, u"Mon, 01 Jan 2024 10:00:00 GMT"_s);
    EXPECT_EQ(target.lastModified, target.download.LastModified);
    EXPECT_EQ(target.download.FileName, downloads() + u"file.bin"_s);
    EXPECT_EQ(target.flags.CollectedCookies, u"id=7"_s);
    EXPECT_TRUE(target.Calls.contains(u"SetFileSize(1234)"_s));
    EXPECT_TRUE(target.Calls.contains(u"CheckDiskSpace()"_s));
    EXPECT_EQ(target.download.RetryPending, 0);
}

TEST_F(ResponseAnalysis, ChunkedAnswersAreDecodedOrRetriedWithHTTP10)
{
    target.options.HTTPVer = u"HTTP/1.1"_s;
    EXPECT_EQ(target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/200\r\n"
                             "Transfer-Encoding: chunked\r\n",
                             100),
              505);
    EXPECT_TRUE(target.flags.ForceHTTP10);

    FakeResponseTarget plain(downloads());
    plain.options.HTTPVer = u"HTTP/1.0"_s;
    EXPECT_EQ(plain.analyze("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"), 200);
    EXPECT_TRUE(plain.wasCalled(u"SetChunked"_s));
}

TEST_F(ResponseAnalysis, AGzipAnswerIsProbedOnceWithARange)
{
    const QByteArray gzip = "HTTP/1.1 200 OK\r\nContent-Length: 300\r\nContent-Type: application/x-tar\r\n"
                            "Content-Encoding: gzip\r\n";
    EXPECT_EQ(target.analyze(gzip), 666);
    EXPECT_TRUE(target.flags.GzipRangeProbe);
    EXPECT_TRUE(target.Calls.contains(u"Restart(1)"_s));
    EXPECT_EQ(target.download.isgzip, 0);

    EXPECT_EQ(
        target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-1/300\r\nContent-Encoding: gzip\r\n"),
        206);
    EXPECT_EQ(target.download.isgzip, 1);
}

// --- Changes of the file on the server ---

TEST_F(ResponseAnalysis, ASizeOffByOneIsNoChangeButALargerDifferenceAsks)
{
    target.size = 5000;
    target.downloaded = 1000;
    EXPECT_EQ(target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-5000/5001\r\n", 1000), 206);
    EXPECT_FALSE(target.wasCalled(u"Stop"_s));
    EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s).isEmpty());

    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    EXPECT_EQ(target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 1000-7999/8000\r\n", 1000), 777);
    const QStringList asked = services.MainWindow.callsStartingWith(u"ShowMessageBoxOnce(20117"_s);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(u"YES NO, YES)"_s)) << asked[0].toStdString();
    EXPECT_TRUE(target.wasCalled(u"Stop"_s));
    EXPECT_TRUE(target.Calls.contains(u"Restart(1)"_s));
    EXPECT_EQ(target.size, 0);
}

TEST_F(ResponseAnalysis, AChangedDateRestartsTheDownload)
{
    target.options.UseCheckLastModified = true;
    target.lastModified = u"Mon, 01 Jan 2024 10:00:00 GMT"_s;
    target.size = 5000;
    EXPECT_EQ(target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-4999/5000\r\n"
                             "Last-Modified: mon, 01 jan 2024 10:00:00\r\n",
                             100),
              206);
    EXPECT_EQ(target.analyze("HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-4999/5000\r\n"
                             "Last-Modified: Tue, 02 Jan 2024 10:00:00 GMT\r\n",
                             100),
              666);
    EXPECT_TRUE(target.Calls.contains(u"Restart(1)"_s));
    EXPECT_TRUE(target.lastModified.isEmpty());
    EXPECT_FALSE(target.download.CheckExistingFile);
}

TEST_F(ResponseAnalysis, AWebPageInsteadOfTheFileStopsAndAsks)
{
    target.download.ContentType = u"application/zip"_s;
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"), 777);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
    EXPECT_TRUE(services.MainWindow.wasCalled(u"AskAboutIgnoredURL"_s));
    EXPECT_TRUE(target.download.ContentType.isEmpty());
    EXPECT_TRUE(target.Calls.contains(u"Restart(1)"_s));
}

TEST_F(ResponseAnalysis, ALostResumeModeAsksBeforeStartingOver)
{
    target.download.ResumeMode = ResumeSupported;
    target.size = 200000;
    target.downloaded = 60000;
    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n"), 777);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
    EXPECT_FALSE(services.MainWindow.callsStartingWith(u"ShowMessageBox(0"_s).isEmpty());
    EXPECT_FALSE(target.wasCalled(u"Restart"_s)); // the default answer is no
}

// --- Existing files ---

TEST_F(ResponseAnalysis, AnExistingFileOfTheSameSizeIsOfferedAsTheResult)
{
    folders.writeFile(u"dl/file.bin"_s, "12345");
    services.MainWindow.TickDontAskBox = true;
    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: application/zip\r\n"
                             "Accept-Ranges: none\r\n"),
              777);
    EXPECT_TRUE(target.wasCalled(u"Stop"_s));
    EXPECT_TRUE(services.MainWindow.wasCalled(u"ShowMessageBoxDontAsk"_s));
    EXPECT_EQ(target.download.PendingFileName, target.download.FileName);
    EXPECT_EQ(services.MainWindow.SameFileAnswers.value(u"files.test"_s), int(MessageBoxNo));
    EXPECT_FALSE(target.download.CheckExistingFile);
}

TEST_F(ResponseAnalysis, AFileFoundInTheHistoryBecomesTheResult)
{
    const QString found = folders.writeFile(u"old/file.bin"_s, "12345");
    THistoryInterface history(folders.root() + u"history.xml"_s, 100);
    history.AddItem(found, target.url.URL, QString(), 5, 45000);
    target.history = &history;
    target.options.UseSearchFileInHistory = true;

    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: application/zip\r\n"),
              777);
    EXPECT_FALSE(services.MainWindow.callsStartingWith(u"ShowMessageBoxOnce(20120"_s).isEmpty());
    EXPECT_EQ(target.download.FileName, found);
    EXPECT_EQ(target.download.SaveDir, folders.root() + u"old/"_s);
    EXPECT_EQ(target.download.PendingFileName, found);
}

TEST_F(ResponseAnalysis, TheTailStopsSizeQueriesAndHugeFiles)
{
    target.sizeQuery = true;
    EXPECT_EQ(target.analyze("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"), 206);
    EXPECT_TRUE(target.wasCalled(u"Stop"_s));
    EXPECT_FALSE(target.wasCalled(u"CheckDiskSpace"_s));

    FakeResponseTarget huge(downloads());
    EXPECT_EQ(huge.analyze("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n"), 206);
    EXPECT_TRUE(huge.wasCalled(u"StopWithError"_s));

    FakeResponseTarget full(downloads());
    full.diskSpaceSuffices = false;
    EXPECT_EQ(full.analyze("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n"), 777);
}

// --- File names ---

TEST_F(ResponseAnalysis, DispositionNamesAreDecodedAndStayOneName)
{
    SetLegacyCharset(204);
    const struct
    {
        QByteArray header;
        QString name;
    } cases[] = {
        {"Content-Disposition: attachment; filename=\"report 2024.bin\"", u"report 2024.bin"_s},
        {"Content-Disposition: attachment;filename = plain.zip; size=3", u"plain.zip"_s},
        {"Content-Disposition: attachment; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf",
         u"отчёт.pdf"_s},
        {"Content-Disposition: attachment; filename=\"fallback.bin\"; filename*=utf-8''caf%C3%A9.txt",
         u"café.txt"_s},
        {"Content-Disposition: attachment; filename=\"..%2F..%2Fx\"", u"x"_s},
        {"Content-Disposition: attachment; filename=\"/etc/passwd\"", u"passwd"_s},
        {"Content-Disposition: attachment; filename=\"a\\b\"", u"b"_s},
        {"Content-Disposition: attachment; filename=\"a%5Cb%00c.bin\"", u"bc.bin"_s},
        {"Content-Disposition: attachment; filename=\".\"", QString()},
        {"Content-Disposition: attachment; filename=\"..\"", QString()},
        {"Content-Disposition: attachment; filename=\"\xEE\xF2\xF7\xE5\xF2.txt\"", u"отчет.txt"_s},
        {"Content-Type: text/plain; charset=windows-1251\r\nContent-Disposition: attachment; "
         "filename=\"\xD4\xE0\xE9\xEB.txt\"",
         u"Файл.txt"_s},
        {"Content-Disposition: inline", QString()},
        {"Content-Disposition: attachment; filename*=UTF-8''report%E2%80%AEfdp.exe", u"report%E2%80%AEfdp.exe"_s},
        {"Content-Disposition: attachment; filename=\"a\xE2\x80\x8B b.txt\"", u"a%E2%80%8B b.txt"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(ParseDispositionName(parsed("HTTP/1.1 200 OK\r\n" + c.header + "\r\n")), c.name);
    }
    SetLegacyCharset(0);
}

TEST_F(ResponseAnalysis, AHostileDispositionNameCannotLeaveTheDownloadFolder)
{
    for (const QByteArray name : {"..%2F..%2Fx", "/etc/passwd", ".", "..\\..\\evil.bin"}) {
        SCOPED_TRACE(name.toStdString());
        FakeResponseTarget fake(downloads());
        fake.analyze("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Disposition: attachment; filename=\"" +
                     name + "\"\r\n");
        const QString file = fake.download.FileName;
        EXPECT_TRUE(file.startsWith(downloads())) << file.toStdString();
        EXPECT_FALSE(file.mid(downloads().size()).contains(u'/')) << file.toStdString();
        EXPECT_FALSE(file.contains(u".."_s)) << file.toStdString();
        if (!fake.partialPath.isEmpty()) {
            EXPECT_EQ(fake.partialPath, file + u".QKF"_s);
        }
    }
}

TEST_F(ResponseAnalysis, AMediaTypeGivesTheNameItsExtension)
{
    const struct
    {
        QString urlName;
        QByteArray type;
        QString name;
    } cases[] = {
        {u"clip.flv"_s, "video/mp4", u"clip.mp4"_s},    {u"watch"_s, "video/x-flv", u"watch.flv"_s},
        {u"song.mp3"_s, "video/x-flv", u"song.flv"_s},  {u"track"_s, "audio/mpeg", u"track.mp3"_s},
        {u"track.m4a"_s, "audio/mpeg", u"track.m4a"_s}, {u"movie.webm"_s, "video/webm", u"movie.webm"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.urlName.toStdString());
        FakeResponseTarget fake(downloads(), u"http://media.test/"_s + c.urlName);
        fake.download.SetFileName(downloads() + c.urlName);
        fake.analyze("HTTP/1.1 200 OK\r\nContent-Type: " + c.type + "\r\n");
        EXPECT_EQ(fake.download.GetFileName(), c.name);
    }
}

// --- Redirects ---

TEST_F(ResponseAnalysis, LocationsResolveAgainstTheCurrentAddress)
{
    const TURL current(u"http://user:secret@files.test:8080/dir/sub/page.php?x=1"_s);
    const struct
    {
        QString location;
        QString resolved;
    } cases[] = {
        {u"//cdn.test/a.bin"_s, u"http://cdn.test/a.bin"_s},
        {u"/top.bin"_s, u"http://files.test:8080/top.bin"_s},
        {u"x.zip"_s, u"http://files.test:8080/dir/sub/x.zip"_s},
        {u"../a/b"_s, u"http://files.test:8080/dir/a/b"_s},
        {u"./same.bin"_s, u"http://files.test:8080/dir/sub/same.bin"_s},
        {u"?y=2"_s, u"http://files.test:8080/dir/sub/page.php?y=2"_s},
        {u"https://other.test/f.bin"_s, u"https://other.test/f.bin"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        EXPECT_EQ(ResolveLocation(current, c.location), c.resolved);
    }
}

TEST_F(ResponseAnalysis, ARedirectRestartsOnTheNewAddress)
{
    EXPECT_EQ(target.analyze("HTTP/1.1 302 Found\r\nLocation: /files/new.bin\r\nSet-Cookie: s=1\r\n"), 302);
    EXPECT_TRUE(target.Calls.contains(
        u"RedirectTo(http://files.test/files/new.bin, %1new.bin, false)"_s.arg(downloads())))
        << target.Calls.join(u'\n').toStdString();
    EXPECT_TRUE(target.Calls.contains(u"Restart(0)"_s));
    EXPECT_EQ(target.flags.CollectedCookies, u"s=1"_s);
    EXPECT_EQ(target.download.rurlfdt, u"http://files.test/files/new.bin"_s);

    FakeResponseTarget toFTP(downloads());
    EXPECT_EQ(toFTP.analyze("HTTP/1.1 301 Moved\r\nLocation: ftp://mirror.test/file.bin\r\n"), 301);
    EXPECT_TRUE(toFTP.Calls.contains(u"SwitchURL(ftp://mirror.test/file.bin)"_s));
    EXPECT_FALSE(toFTP.wasCalled(u"Restart"_s));
}

TEST_F(ResponseAnalysis, RedirectsStopAtTheCapAndOnForeignSchemes)
{
    // A loop: the same address again and again.
    for (int i = 0; i < MaxRedirects; ++i)
        ASSERT_EQ(target.analyze("HTTP/1.1 302 Found\r\nLocation: /dir/file.bin\r\n"), 302);
    EXPECT_EQ(target.callsStartingWith(u"RedirectTo("_s).size(), MaxRedirects);
    EXPECT_FALSE(target.wasCalled(u"StopWithError"_s));
    EXPECT_EQ(target.analyze("HTTP/1.1 302 Found\r\nLocation: /dir/file.bin\r\n"), 302);
    EXPECT_EQ(target.callsStartingWith(u"RedirectTo("_s).size(), MaxRedirects);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
    EXPECT_TRUE(services.MainWindow.wasCalled(u"ShowMessageBoxDontAsk"_s));

    for (const QByteArray location : {"file:///etc/passwd", "gopher://files.test/x", "javascript:alert(1)"}) {
        SCOPED_TRACE(location.toStdString());
        FakeResponseTarget fake(downloads());
        EXPECT_EQ(fake.analyze("HTTP/1.1 307 Temporary\r\nLocation: " + location + "\r\n"), 307);
        EXPECT_FALSE(fake.wasCalled(u"RedirectTo"_s));
        EXPECT_TRUE(fake.wasCalled(u"StopWithError"_s));
    }
}

TEST_F(ResponseAnalysis, UseProxyIsAnErrorNeverFollowed)
{
    EXPECT_EQ(target.analyze("HTTP/1.1 305 Use Proxy\r\nLocation: http://proxy.test:3128/\r\n"), 305);
    EXPECT_FALSE(target.wasCalled(u"RedirectTo"_s));
    EXPECT_FALSE(target.wasCalled(u"Restart"_s));
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
}

TEST_F(ResponseAnalysis, ARedirectWhileOtherSectionsRunStopsOnlyThisSection)
{
    target.activeSections = 2;
    target.section.Slot = 1;
    EXPECT_EQ(target.analyze("HTTP/1.1 302 Found\r\nLocation: /other.bin\r\n"), 302);
    EXPECT_EQ(target.Calls, QStringList{u"StopSection(1)"_s});
}

// --- Cookies ---

TEST_F(ResponseAnalysis, CollectedCookiesGoBackOnlyToTheirHost)
{
    const TURL secureOrigin(u"https://shop.test/a"_s);
    THTTPAnswerFlags flags;
    CollectSetCookies(parsed("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"),
                      secureOrigin, flags);
    EXPECT_EQ(CollectedCookiesFor(flags, TURL(u"https://SHOP.test/other"_s)), u"a=1; b=2"_s);
    EXPECT_TRUE(CollectedCookiesFor(flags, TURL(u"http://shop.test/a"_s)).isEmpty());
    EXPECT_TRUE(CollectedCookiesFor(flags, TURL(u"https://tracker.test/a"_s)).isEmpty());

    CollectSetCookies(parsed("HTTP/1.1 302 Found\r\nSet-Cookie: c=3\r\n"), TURL(u"https://cdn.test/"_s),
                      flags);
    EXPECT_EQ(CollectedCookiesFor(flags, TURL(u"https://cdn.test/x"_s)), u"c=3"_s);
    EXPECT_TRUE(CollectedCookiesFor(flags, TURL(u"https://shop.test/a"_s)).isEmpty());
}

// --- Logins ---

TEST_F(ResponseAnalysis, AMissingLoginStopsAndAsksForOne)
{
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Vault\"\r\n"),
              668);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
    EXPECT_TRUE(services.Dialogs.wasCalled(u"CreateLoginWindow"_s));
    EXPECT_EQ(target.section.AuthScheme, 1);
}

TEST_F(ResponseAnalysis, ASiteRuleLoginIsTriedOnce)
{
    TSitePasswordList rules(folders.root() + u"rules.spl"_s);
    rules.AddSite(u"files.test"_s, u"ann"_s, u"pw"_s, QString(), 0, 0, 1, 0);
    target.siteRules = &rules;
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\n"), 401);
    EXPECT_TRUE(target.url.HasUserInfo);
    EXPECT_EQ(target.url.User, u"ann"_s);
    EXPECT_TRUE(target.Calls.contains(u"Restart(0)"_s));
}

TEST_F(ResponseAnalysis, AGivenLoginAnswersBasicOrDigest)
{
    target.url = TURL(u"http://ann:pw@files.test/dir/file.bin"_s);
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", "
                             "nonce=\"n1\", qop=\"auth\"\r\nServer: t\r\n"),
              401);
    EXPECT_EQ(target.section.AuthScheme, 2);
    EXPECT_EQ(target.section.DigestChallenge, u"realm=\"r\", nonce=\"n1\", qop=\"auth\""_s);
    EXPECT_TRUE(target.section.DigestEntityText.startsWith(u"WWW-Authenticate: Digest"_s));
    // The same login refused again: it was wrong.
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"), 668);
}

TEST_F(ResponseAnalysis, AnNTLMExchangeRunsItsTwoStepsThenFails)
{
    target.url = TURL(u"http://ann:pw@files.test/dir/file.bin"_s);
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\n"), 407);
    EXPECT_TRUE(target.section.NTLM.Active);
    EXPECT_FALSE(target.section.NTLM.ForProxy);
    EXPECT_EQ(target.section.NTLM.Step, 1);
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n"),
              407);
    EXPECT_EQ(target.section.NTLM.Step, 2);
    EXPECT_EQ(target.section.NTLM.Challenge, u"TlRMTVNTUAACAAAA"_s);
    EXPECT_EQ(target.analyze("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\n"), 668);
    EXPECT_FALSE(target.section.NTLM.Active);

    FakeResponseTarget proxied(downloads());
    proxied.section.NTLM = {true, true, false, 2, u"x"_s};
    EXPECT_EQ(proxied.analyze("HTTP/1.1 407 Proxy Authentication Required\r\n"), 401);
    EXPECT_TRUE(proxied.wasCalled(u"StopWithError"_s));
    EXPECT_FALSE(services.MainWindow.callsStartingWith(u"ShowMessageBox(1"_s).isEmpty());
}

// --- Errors ---

struct ErrorCase
{
    const char *name;
    QByteArray header;
    bool ignoring;
    bool proxy;
    bool receiving;
    qint32 code;
    bool stops;
    bool logs;
};

TEST_F(ResponseAnalysis, ServerErrorsStopRetryOrAreIgnored)
{
    const ErrorCase cases[] = {
        {"400", "HTTP/1.1 400 Bad Request\r\n", false, false, false, 400, true, true},
        {"400 ignored", "HTTP/1.1 400 Bad Request\r\n", true, false, false, 667, false, true},
        {"414 is never ignored", "HTTP/1.1 414 URI Too Long\r\n", true, false, false, 414, true, true},
        {"500 ignored", "HTTP/1.1 500 Internal\r\n", true, false, false, 667, false, true},
        {"500 while receiving", "HTTP/1.1 500 Internal\r\n", false, false, true, 666, false, false},
        {"503 with Retry-After", "HTTP/1.1 503 Busy\r\nRetry-After: 120\r\n", false, false, false, 666, false,
         false},
        {"503 temporarily", "HTTP/1.1 503 Service Temporarily Unavailable\r\n", false, false, false, 666,
         false, false},
        {"503", "HTTP/1.1 503 Busy\r\n", false, false, false, 503, true, true},
        {"502 through a proxy first", "HTTP/1.1 502 Bad Gateway\r\n", false, true, false, 666, false, true},
        {"416", "HTTP/1.1 416 Range Not Satisfiable\r\n", false, false, false, 666, false, false},
        {"505", "HTTP/1.1 505 Version\r\n", false, false, false, 505, false, false},
        {"204", "HTTP/1.1 204 No Content\r\n", false, false, false, 666, false, false},
        {"garbage", "SSH-2.0-OpenSSH\r\n", false, false, false, 666, false, false},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponseTarget fake(downloads());
        fake.options.UseErrorIgnoring = c.ignoring;
        fake.hasProxy = c.proxy;
        fake.receiving = c.receiving;
        EXPECT_EQ(fake.analyze(c.header), c.code);
        EXPECT_EQ(fake.wasCalled(u"StopWithError"_s), c.stops);
        EXPECT_EQ(!fake.logLines().isEmpty(), c.logs);
    }
}

TEST_F(ResponseAnalysis, AnErrorStopShowsBalloonHelpAndBox)
{
    EXPECT_EQ(target.analyze("HTTP/1.1 400 Bad Request\r\n"), 400);
    EXPECT_EQ(target.logLines(), QStringList{u"AddLog(0, 3, 7.20052. 7.20053)"_s});
    const QStringList balloon = target.callsStartingWith(u"ShowBalloon("_s);
    ASSERT_EQ(balloon.size(), 1);
    EXPECT_TRUE(balloon[0].contains(u"400"_s)) << balloon[0].toStdString();
    EXPECT_FALSE(services.MainWindow
                     .callsStartingWith(u"ShowMessageBoxDontAsk(1, 7.20052, 7.20053\r\n"
                                        "http://files.test/dir/file.bin"_s)
                     .isEmpty());

    FakeResponseTarget mirrored(downloads());
    mirrored.mirrorTakesOver = true;
    EXPECT_EQ(mirrored.analyze("HTTP/1.1 500 Internal\r\n"), 500);
    EXPECT_FALSE(mirrored.wasCalled(u"StopWithError"_s));
}

TEST_F(ResponseAnalysis, ForbiddenAndNotFoundRetryOnceAsABrowserAndLogTheAnswerAsTheReason)
{
    for (const QByteArray status : {"403 Forbidden", "404 Not Found"}) {
        SCOPED_TRACE(status.toStdString());
        FakeResponseTarget fake(downloads());
        EXPECT_EQ(fake.analyze("HTTP/1.1 " + status + "\r\n"), AnswerCodes::RetryAsBrowser);
        const QString message = status.startsWith("403") ? u"7.20055"_s : u"7.20056"_s;
        EXPECT_EQ(fake.logLines(), QStringList{u"AddLog(0, 3, 7.20054. "_s + message + u" 7.20320)"_s});
        EXPECT_EQ(fake.flags.VideoUserAgent, fake.options.UserAgents[1]);
        EXPECT_FALSE(fake.wasCalled(u"StopWithError"_s));
        EXPECT_EQ(fake.analyze("HTTP/1.1 " + status + "\r\n"), status.left(3).toInt());
        EXPECT_TRUE(fake.wasCalled(u"StopWithError"_s));
    }
}

TEST_F(ResponseAnalysis, AProxyLoginIsLeftOutOnceAfterA502)
{
    target.hasProxy = true;
    EXPECT_EQ(target.analyze("HTTP/1.1 502 Bad Gateway\r\n"), 666);
    EXPECT_TRUE(target.flags.ProxyBasicSuppressed);
    EXPECT_EQ(target.analyze("HTTP/1.1 502 Bad Gateway\r\n"), 502);
    EXPECT_FALSE(target.flags.ProxyBasicSuppressed);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
}

TEST_F(ResponseAnalysis, AnUnknownAnswerToAPostRetriesAsAGet)
{
    target.hasPostData = true;
    EXPECT_EQ(target.analyze("HTTP/1.1 100 Continue\r\n"), 666);
    EXPECT_TRUE(target.wasCalled(u"ClearPostData"_s));
}

TEST_F(ResponseAnalysis, AVideoDownloadRestartsInsteadOfTheBrowserRetry)
{
    target.videoPage = u"http://video.test/watch"_s;
    EXPECT_EQ(target.analyze("HTTP/1.1 404 Not Found\r\n"), 403);
    EXPECT_TRUE(target.Calls.contains(u"Restart(0)"_s));
    target.download.RetryPending = 3;
    EXPECT_EQ(target.analyze("HTTP/1.1 403 Forbidden\r\n"), 403);
    EXPECT_TRUE(target.wasCalled(u"StopWithError"_s));
}

TEST_F(ResponseAnalysis, TheHeaderHelpersReadNumbersTypesAndDates)
{
    const THTTPResponseHeader header = parsed("HTTP/1.1 206 Partial\nContent-Range: bytes 5-9/*\n"
                                              "Content-Length: 5\nContent-Type: Text/HTML ; charset=x\n");
    EXPECT_EQ(header.LineBreak, u"\n"_s);
    EXPECT_EQ(header.Status, 206);
    EXPECT_EQ(ParseTotalSize(header, false), 0);
    EXPECT_EQ(ParseTotalSize(header, true), 5);
    EXPECT_EQ(ParseContentType(header), u"Text/HTML"_s);
    EXPECT_EQ(ParseContentLength(parsed("HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n")), 0);
    EXPECT_EQ(NormalizeHTTPDate(u" Mon, 01 Jan 2024 GMT "_s), u"mon, 01 jan 2024"_s);
}

// The one reading of where a body ends, on the forms the end-to-end tables do not send.
TEST(AnswerFraming, ReadsLengthsAndCodingsAsHTTP11Does)
{
    using Kind = TAnswerFraming::TKind;
    const struct
    {
        QByteArray lines;
        Kind kind;
        qint64 length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\ncontent-length:  042 \r\n", Kind::Length, 42},
        {"HTTP/1.1 200 OK\nContent-Length: 42,,42\n", Kind::Length, 42},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", Kind::Length, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n", Kind::Length, 9223372036854775807},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n", Kind::Broken, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n", Kind::Broken, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n", Kind::Broken, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\nContent-Length: 42, 43\r\n", Kind::Broken, -1},
        // Not the field: a blank before the colon, another name that ends the same.
        {"HTTP/1.1 200 OK\r\nContent-Length : 5\r\nX-Content-Length: 5\r\n", Kind::UntilClose, -1},
        {"HTTP/1.1 200 OK\r\n", Kind::UntilClose, -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\nContent-Length: x\r\n", Kind::Chunked, -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", Kind::Chunked, -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 5\r\n", Kind::UntilClose,
         -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n", Kind::Length, 5},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n", Kind::Broken, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        const TAnswerFraming framing = ReadAnswerFraming(c.lines);
        EXPECT_EQ(framing.Kind, c.kind);
        EXPECT_EQ(framing.Length, c.length);
        EXPECT_EQ(framing.Fault.isEmpty(), c.kind != Kind::Broken);
    }
}

TEST(AnswerFraming, ARangeAnswerMustNameTheSpanAsked)
{
    const struct
    {
        qint32 status;
        QByteArray lines;
        qint64 askedStart;
        bool wholeWanted;
        bool taken;
    } cases[] = {
        {206, "Content-Range: bytes 100-199/200\r\nContent-Length: 100\r\n", 100, false, true},
        {206, "Content-Range: bytes=100-199/*\r\n", 100, false, true},
        {206, "Content-Range: bytes 100-149/200\r\n", 100, false, true}, // shorter: the rest is asked again
        {206, "Content-Range: bytes 0-199/200\r\n", 100, false, true},   // the whole file
        {206, "Content-Range: bytes 150-199/200\r\n", -50, false, true}, // the last 50 bytes
        {206, "Content-Range: bytes 150-189/200\r\n", -50, false, false},
        {206, "Content-Range: bytes 150-199/*\r\n", -50, false, false},
        {206, "Content-Range: bytes 0-99/200\r\n", 0, true, false},
        {206, "Content-Length: 100\r\n", 100, false, false},
        {206, "Content-Range: bytes */200\r\n", 100, false, false},
        {206, "Content-Range: bytes 100-200/200\r\n", 100, false, false},
        {206, "Content-Range: bytes 199-100/200\r\n", 100, false, false},
        {206, "Content-Range: bytes 100-199/200\r\nContent-Range: bytes 100-149/200\r\n", 100, false, false},
        // Statuses without a body frame nothing, whatever they say.
        {204, "Content-Length: 5\r\nContent-Length: 6\r\n", 0, false, true},
        {304, "Content-Length: x\r\n", 0, false, true},
        {302, "Content-Length: 5\r\nContent-Length: 6\r\n", 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        const QByteArray header = "HTTP/1.1 " + QByteArray::number(c.status) + " X\r\n" + c.lines;
        EXPECT_EQ(AnswerFramingFault(header, c.status, c.askedStart, c.wholeWanted).isEmpty(), c.taken);
    }
}

} // namespace
