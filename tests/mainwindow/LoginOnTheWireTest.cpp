// Downloads whose addresses and page referers carry a login (a password with a blank, one with escapes),
// handed over and caught through the program's main window and fetched from nginx on loopback, which logs
// every request: the add window's size request, the sections, the redirects to another host, an archive's
// ranges and a video page's requests, its tool's among them. A login goes whole to its own host and
// nowhere else, and never in a Referer.
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PasswordTraces.h"
#include "PeerServer.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "TestMedia.h"
#include "VideoServicesPlugin.h"
#include "ZipFixtures.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "dialogs/ZIPFilesF.h"
#include "foundation/HandOffFile.h"
#include "foundation/NetDeclarations.h"

namespace {

constexpr int loginWireBoundMs = 60000;

// nginx asks /private/ and "/" (the sample) for these logins; /private/away.bin sends to /open/ on
// "localhost", another host by name, which asks for none; /media/ asks for none either. /private/slow/
// trickles, so that an archive's directory arrives first.
PeerOptions membersOnly()
{
    PeerOptions options;
    options.extraConfig =
        "access_log @DIR@/access.log combined;\n"
        "access_log @DIR@/headers.log headers;\n"
        "types { text/html html; video/mp4 mp4; application/vnd.apple.mpegurl m3u8; video/mp2t ts; "
        "text/vtt vtt; }\n"
        "location /private/ { alias @DIR@/www/; auth_basic \"members\";\n"
        "    auth_basic_user_file @DIR@/www/logins.txt; }\n"
        "location /private/slow/ { alias @DIR@/www/; auth_basic \"members\";\n"
        "    auth_basic_user_file @DIR@/www/logins.txt; limit_rate 400k; }\n"
        "location = /private/away.bin { return 302 http://localhost:@PORT@/open/third.bin; }\n"
        "location /open/ { alias @DIR@/www/; }\n"
        "location /media/ { alias @DIR@/www/; }\n"
        "location = / { auth_basic \"members\"; auth_basic_user_file @DIR@/www/logins.txt;\n"
        "    try_files /sample.bin =404; }\n";
    return options;
}

// Every login's password holds it, and a Basic header carries them in base64.
const QString loginPasswordMark = QStringLiteral("s3cret");
const QList<QByteArray> loginFileMarks{loginPasswordMark.toUtf8(), QByteArray("ann:open s3cret").toBase64(),
                                       QByteArray("cy:s3cret@ x").toBase64(),
                                       QByteArray("vi:s3cret").toBase64(),
                                       QByteArray("vi:open s3cret").toBase64()};

struct LoggedRequest
{
    QString user; // "-" without Basic credentials
    QString method;
    QString path;
    int status = 0;
    QString referer;
};

QList<LoggedRequest> loggedRequests(const QByteArray &log)
{
    // The combined format: address - user [time] "request" status bytes "referer" "agent".
    static const QRegularExpression line(
        QStringLiteral("^\\S+ - (.*) \\[[^\\]]*\\] \"(\\S+) (\\S+) [^\"]*\" (\\d+) \\d+ \"([^\"]*)\""));
    QList<LoggedRequest> requests;
    for (const QByteArray &text : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (match.hasMatch())
            requests.append({match.captured(1), match.captured(2), match.captured(3), match.captured(4).toInt(),
                             match.captured(5)});
    }
    return requests;
}

class LoginOnTheWire : public ::testing::Test
{
protected:
    explicit LoginOnTheWire(bool videoServices = false)
        : created({}, {}, false, {},
                  [videoServices](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      if (videoServices)
                          installVideoServices();
                  }),
          form(created.form())
    {
        form.Options().AttemptPause = 0;
        form.Options().IGetFileInfoSize = true;
        form.Options().MaxNumberSections = 4;
        form.Options().MinSectionSize = 10000;
        form.Options().DefaultSaveFolder = created.folders.root() + QStringLiteral("files/");
        web.writeDocument(QStringLiteral("logins.txt"), "ann:{PLAIN}open s3cret\ncy:{PLAIN}s3cret@ x\n");
        web.writeDocument(QStringLiteral("second.bin"), PeerServer::sampleBody());
        web.writeDocument(QStringLiteral("third.bin"), PeerServer::sampleBody());
        // The user's part: the caught links go on, and each add window starts its download once it shows
        // the size its own request found.
        QObject::connect(&user, &QTimer::timeout, [this] {
            if (auto *dialog = form.findChild<QFileDialog *>(QStringLiteral("ExportSaveDialog"));
                dialog && dialog->isVisible()) {
                static_cast<QDialog *>(dialog)->accept();
            } else if (auto *chooser = visibleWindow<TZIPFilesForm>()) {
                shown += shownTextsHolding(loginPasswordMark);
                ++choosersShown;
                chooser->OkSpeedButton->click();
            } else if (auto *box = visibleWindow<TMessageForm>()) {
                questions.append(box->windowTitle() + u' ' + box->InfoLabel->text());
                box->DefaultButton->click();
            } else if (auto *caught = visibleWindow<TCatchURLsForm>()) {
                caught->OkSpeedButton->click();
            } else if (auto *add = visibleWindow<TFileInfoForm>(); add && add->SizeLabel->isVisible()) {
                ++sized;
                addWindowShown.invalidate();
                add->StartSpeedButton->click();
            } else if (add && !addWindowShown.isValid()) {
                addWindowShown.start();
            } else if (add && addWindowShown.hasExpired(loginWireBoundMs)) {
                // No size came: the user gives up on the window.
                addWindowShown.invalidate();
                add->close();
            }
        });
        user.start(20);
    }

    QString address(const QString &login, const QString &path) const
    {
        return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(login).arg(web.port()).arg(path);
    }
    void handOver(const QString &url, const QString &referer)
    {
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), url}, {QStringLiteral("AddingREF"), referer}};
        const int before = sized;
        form.DispatchHandOverFrame(frame);
        EXPECT_TRUE(waitUntil([&] { return sized > before; }, loginWireBoundMs)) << url.toStdString();
    }
    bool allDownloaded() const
    {
        return std::all_of(form.DownloadList->Items.cbegin(), form.DownloadList->Items.cend(),
                           [](const auto &download) { return download->State == StateDownloaded; });
    }

    // Every request nginx logged: no Referer with a login, no user without its whole password, no login
    // on /open/ (another host, or no login asked), a login on every /private/ file that arrived.
    void expectLoginsOnlyWhereTheyBelong() const
    {
        for (const LoggedRequest &request : loggedRequests(web.accessLog())) {
            SCOPED_TRACE((request.method + u' ' + request.path + u' ' + request.user).toStdString());
            EXPECT_FALSE(request.referer.contains(u'@')) << request.referer.toStdString();
            EXPECT_FALSE(request.referer.contains(loginPasswordMark));
            EXPECT_FALSE(request.status == 401 && request.user != u"-");
            if (request.path.startsWith(QStringLiteral("/open/"))) {
                EXPECT_EQ(request.user, u"-");
            }
            if (request.path.startsWith(QStringLiteral("/private/")) && request.status / 100 == 2) {
                EXPECT_NE(request.user, u"-");
            }
        }
    }
    // Each download's log saved to the logs folder as the user saves it, then every file of the program
    // outside the download list and the history read for the passwords.
    void expectNoKeptFileHoldsALogin()
    {
        for (const auto &download : form.DownloadList->Items)
            form.SaveLogToFile(download->LogList, QStringLiteral("%1.log").arg(download->ID));
        EXPECT_FALSE(QDir(AppContext().DataDir + QStringLiteral("logs")).isEmpty());
        ASSERT_TRUE(form.DownloadList->SaveToFile());
        const QStringList holding = keptFilesHolding(loginFileMarks);
        EXPECT_TRUE(holding.isEmpty()) << holding.join(u'\n').toStdString();
    }

    PeerServer web{PeerServer::Nginx, membersOnly()};
    CreatedForm created;
    TMainForm &form;
    QTimer user;
    QElapsedTimer addWindowShown;
    int sized = 0;
    int choosersShown = 0;
    QStringList questions;
    QStringList shown;
};

class VideoLoginOnTheWire : public LoginOnTheWire
{
protected:
    VideoLoginOnTheWire() : LoginOnTheWire(true) {}

    // A video page behind user and password: the program's and the video tool's requests for the page carry
    // the login to the page's host, the clip on another host gets none, and no window shows the password.
    void fetchVideoPageWithLogin(const QString &user, const QString &password, bool askedAsVideo = false)
    {
        ASSERT_TRUE(web.started());
        web.writeDocument(QStringLiteral("watch.html"),
                          "<html><head><title>Road clip</title></head><body><video src=\"http://localhost:" +
                              QByteArray::number(web.port()) + "/open/clip.mp4\"></video></body></html>");
        web.writeDocument(QStringLiteral("clip.mp4"), videoMp4());
        web.writeDocument(QStringLiteral("logins.txt"),
                          (user + QStringLiteral(":{PLAIN}") + password + u'\n').toUtf8());
        TNewDownload args;
        // A login of its own, within the address as the user typed it.
        args.URL = address(user + u':' + password, QStringLiteral("private/watch.html"));
        args.Referer = address(QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm"));
        args.SaveDir = created.folders.root() + QStringLiteral("video/");
        // Asked for as a video, the tool reads the page before the program does.
        if (askedAsVideo)
            args.Flags = QStringLiteral("get_url_by_ytdl");
        form.DownloadList->AddDownload(args);
        const TDownloadFileData &record = *form.DownloadList->Items.back();
        // The page arrives, the tool names its clip, and the same download fetches the clip.
        const auto clipDownloaded = [&] {
            return record.URL.endsWith(QStringLiteral("/open/clip.mp4")) && record.State == StateDownloaded;
        };
        ASSERT_TRUE(waitUntil(clipDownloaded, loginWireBoundMs)) << record.URL.toStdString();

        QApplication::processEvents();
        shown += shownTextsHolding(loginPasswordMark);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
        const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), [](const LoggedRequest &request) {
            return request.path == u"/private/watch.html" && request.status == 200;
        }));
        expectLoginsOnlyWhereTheyBelong();
        expectNoKeptFileHoldsALogin();
    }
};

} // namespace

TEST_F(LoginOnTheWire, ALoginGoesWholeToItsOwnHostOnlyAndNeverInAReferer)
{
    ASSERT_TRUE(web.started());
    const QString page = address(QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm"));
    // The address's own login, and one that redirects to another host.
    handOver(address(QStringLiteral("ann:open s3cret"), QStringLiteral("private/sample.bin")), page);
    handOver(address(QStringLiteral("ann:open%20s3cret"), QStringLiteral("private/away.bin")), page);
    // A caught link's login, which the add window holds in its login boxes.
    THandOffList list;
    list.Links.append({.URL = address(QStringLiteral("cy:s3cret%40%20x"), QStringLiteral("private/second.bin")),
                       .Check = true});
    list.PageReferer = page;
    ASSERT_TRUE(writeHandOffFile(list));
    const int before = sized;
    form.AddingURLsActionExecute();
    EXPECT_TRUE(waitUntil([&] { return sized > before; }, loginWireBoundMs));

    ASSERT_EQ(form.DownloadList->Items.size(), 3u) << questions.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return allDownloaded(); }, loginWireBoundMs));

    const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
    const auto count = [&](const QString &method, const QString &path) {
        return std::count_if(requests.cbegin(), requests.cend(), [&](const LoggedRequest &request) {
            return request.method == method && request.path == path && request.status / 100 == 2;
        });
    };
    // Each size request and each download reached its file.
    for (const char *path : {"/private/sample.bin", "/private/second.bin", "/open/third.bin"}) {
        EXPECT_GE(count(QStringLiteral("HEAD"), QLatin1String(path)), 1) << path;
        EXPECT_GE(count(QStringLiteral("GET"), QLatin1String(path)), 1) << path;
    }
    expectLoginsOnlyWhereTheyBelong();
    expectNoKeptFileHoldsALogin();
}

// An "@" in the query names no host: the size request and the download go with the whole login to the
// address's own host, and the host named after the "@" hears nothing.
TEST_F(LoginOnTheWire, AnAtInTheQueryNamesNoHost)
{
    ASSERT_TRUE(web.started());
    ScriptedServer other(
        ServerScript().expectRequest().write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    handOver(QStringLiteral("http://ann:open s3cret@127.0.0.1:%1?next=x@127.0.0.1:%2")
                 .arg(web.port())
                 .arg(other.port()),
             address(QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm")));
    EXPECT_EQ(other.connectionCount(), 0);
    ASSERT_EQ(form.DownloadList->Items.size(), 1u) << questions.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return allDownloaded(); }, loginWireBoundMs));
    EXPECT_EQ(other.connectionCount(), 0);
    const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
    for (const char *method : {"HEAD", "GET"}) {
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), [&](const LoggedRequest &request) {
            return request.method == QLatin1String(method) &&
                   request.path.startsWith(QStringLiteral("/?next=")) && request.status / 100 == 2 &&
                   request.user == u"ann";
        })) << method;
    }
    expectLoginsOnlyWhereTheyBelong();
}

// An archive with a login: its directory and its members' ranges go with the login to their own host,
// and its contents window names the archive without the password. The files kept afterwards, the saved
// logs among them, hold no login either.
TEST_F(LoginOnTheWire, AnArchivesContentsWindowAndItsRangesKeepTheLoginToItself)
{
    ASSERT_TRUE(web.started());
    form.Options().UseZIP = true;
    form.Options().UseZIPFireMode = true;
    std::vector<ZipMember> members;
    for (int i = 0; i < 4; ++i)
        members.push_back(
            {QStringLiteral("member%1.bin").arg(i), randomBytes(200000, quint32(70 + i)), false});
    const QString archive = created.folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(archive, members));
    web.writeDocument(QStringLiteral("archive.zip"), fileContent(archive));

    handOver(address(QStringLiteral("ann:open s3cret"), QStringLiteral("private/slow/archive.zip")),
             address(QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm")));
    ASSERT_EQ(form.DownloadList->Items.size(), 1u) << questions.join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return allDownloaded(); }, loginWireBoundMs))
        << questions.join(u'\n').toStdString();
    EXPECT_EQ(choosersShown, 1);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    expectLoginsOnlyWhereTheyBelong();
    expectNoKeptFileHoldsALogin();
}

// A video page with a login: the program's and the video tool's requests for the page carry it to the
// page's host, the clip on another host gets none, and no window shows the password.
TEST_F(VideoLoginOnTheWire, AVideoPagesLoginGoesToThePageAloneAndNeverShows)
{
    fetchVideoPageWithLogin(QStringLiteral("vi"), QStringLiteral("s3cret"));
}

// A password with a blank reaches the page from the program and from the video tool alike, whether the
// program or the tool reads the page first.
TEST_F(VideoLoginOnTheWire, AVideoPagesPasswordWithABlankReachesThePage)
{
    fetchVideoPageWithLogin(QStringLiteral("vi"), QStringLiteral("open s3cret"));
}

TEST_F(VideoLoginOnTheWire, AVideoAskedForWithABlankInItsPasswordReachesThePage)
{
    fetchVideoPageWithLogin(QStringLiteral("vi"), QStringLiteral("open s3cret"), true);
}

// A video page behind a login whose stream the tool fetches itself, from another host and from the page's
// own: the tool names the page in its Referer without the login, and the other host gets none.
TEST_F(VideoLoginOnTheWire, TheToolsStreamRequestsNameThePageWithoutItsLogin)
{
    ASSERT_TRUE(web.started());
    ASSERT_TRUE(makeHls(web.documentRoot(), QStringLiteral("stream"), 2, QStringLiteral("64x48")));
    const struct
    {
        const char *user, *password, *page, *stream;
    } cases[] = {
        {"walker", "s3cret pw", "authvideo1.html", "http://localhost:@PORT@/open/stream.m3u8"},
        {"cy", "s3cret@ x", "authvideo2.html", "/media/stream.m3u8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const QString stream =
            QString::fromLatin1(c.stream).replace(QStringLiteral("@PORT@"), QString::number(web.port()));
        web.writeDocument(QLatin1String(c.page), "<html><head><title>Stream " + QByteArray(c.page) +
                                                     "</title></head><body><video src=\"" + stream.toUtf8() +
                                                     "\"></video></body></html>");
        web.writeDocument(QStringLiteral("logins.txt"), QByteArray(c.user) + ":{PLAIN}" + c.password + '\n');
        TNewDownload args;
        args.URL = address(QLatin1String(c.user) + u':' + QLatin1String(c.password),
                           QStringLiteral("private/") + QLatin1String(c.page));
        args.SaveDir = created.folders.root() + QStringLiteral("video/");
        args.Flags = QStringLiteral("get_url_by_ytdl");
        form.DownloadList->AddDownload(args);
        const TDownloadFileData &record = *form.DownloadList->Items.back();
        ASSERT_TRUE(waitUntil([&] { return record.State == StateDownloaded; }, loginWireBoundMs))
            << record.StatusText().toStdString();

        const QString page = QStringLiteral("http://127.0.0.1:%1/private/%2").arg(web.port()).arg(c.page);
        const QString segments =
            QUrl(stream).path().replace(QStringLiteral("stream.m3u8"), QStringLiteral("stream"));
        const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), [&](const LoggedRequest &request) {
            return request.path.startsWith(segments) && request.path.endsWith(QStringLiteral(".ts")) &&
                   request.status == 200 && request.referer == page;
        })) << "the tool fetched the stream, naming the page";
    }
    expectLoginsOnlyWhereTheyBelong();
    expectNoKeptFileHoldsALogin();
}

// A video page behind a login that answers with a redirect, to another server (another port, another
// host) or within its own origin: the login goes to the page's own scheme, host and port only, so the
// other server never hears it, in an Authorization header or a Referer, while the video and its
// subtitles still arrive wherever the redirects end.
TEST_F(VideoLoginOnTheWire, APageThatRedirectsLeavesItsLoginWithItsOwnOrigin)
{
    ASSERT_TRUE(web.started());
    const QByteArray away = "http://localhost:" + QByteArray::number(web.port());
    // The page's server asks every request for the login, and redirects only those that carry it.
    PeerOptions pageOptions;
    pageOptions.extraConfig =
        "access_log @DIR@/access.log combined;\n"
        "types { text/html html; }\n"
        "auth_basic \"members\"; auth_basic_user_file @DIR@/www/logins.txt;\n"
        "location /private/ { alias @DIR@/www/; }\n"
        "location /moved/ { try_files /none @$arg_by; }\n"
        "location @301 { return 301 http://127.0.0.1:" + QByteArray::number(web.port()) + "/open/watch.html; }\n"
        "location @302 { return 302 " + away + "/open/watch.html; }\n"
        "location @307 { return 307 " + away + "/open/watch.html; }\n"
        "location @own { return 302 http://127.0.0.1:@PORT@/private/watch.html; }\n";
    PeerServer pageServer(PeerServer::Nginx, pageOptions);
    ASSERT_TRUE(pageServer.started());
    pageServer.writeDocument(QStringLiteral("logins.txt"), "walker:{PLAIN}s3cret pw\n");
    const QByteArray watch = "<html><head><title>Moved clip</title></head><body><video src=\"" + away +
                             "/open/clip.mp4\"><track kind=\"subtitles\" src=\"" + away +
                             "/open/talk.vtt\" srclang=\"en\"></video></body></html>";
    web.writeDocument(QStringLiteral("watch.html"), watch);
    pageServer.writeDocument(QStringLiteral("watch.html"), watch);
    web.writeDocument(QStringLiteral("clip.mp4"), videoMp4());
    web.writeDocument(QStringLiteral("talk.vtt"), "WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n");
    // The tool reads the page a second time for the subtitles.
    form.Options().SubtitleLanguagesSet = true;
    form.Options().Settings().WriteSetting(QStringLiteral("SubLangCode"), QStringLiteral("en"));

    for (const char *by : {"301", "302", "307", "own"}) {
        SCOPED_TRACE(by);
        TNewDownload args;
        args.URL = QStringLiteral("http://walker:s3cret pw@127.0.0.1:%1/moved/watch.html?by=%2")
                       .arg(pageServer.port())
                       .arg(QLatin1String(by));
        args.SaveDir = created.folders.root() + QStringLiteral("video/%1/").arg(QLatin1String(by));
        args.Flags = QStringLiteral("get_url_by_ytdl");
        form.DownloadList->AddDownload(args);
        const TDownloadFileData &record = *form.DownloadList->Items.back();
        EXPECT_TRUE(waitUntil([&] { return record.State == StateDownloaded && !record.srtfile.isEmpty(); },
                              loginWireBoundMs))
            << record.StatusText().toStdString();
        EXPECT_TRUE(record.URL.endsWith(QStringLiteral("/open/clip.mp4"))) << record.URL.toStdString();
    }

    // The other server: no Authorization header and no login in a Referer, whoever asked.
    static const QRegularExpression heardLine(QStringLiteral("^(\\S+ \\S+) \\S+ \"([^\"]*)\" \"([^\"]*)\"$"));
    int pagesRead = 0;
    for (const QByteArray &line : web.logFile(QStringLiteral("headers.log")).split('\n')) {
        const QRegularExpressionMatch heard = heardLine.match(QString::fromUtf8(line));
        if (line.isEmpty() || !heard.hasMatch())
            continue;
        SCOPED_TRACE(line.toStdString());
        pagesRead += heard.captured(1) == u"GET /open/watch.html";
        EXPECT_EQ(heard.captured(2), QStringLiteral("-"));
        EXPECT_FALSE(heard.captured(3).contains(u'@') || heard.captured(3).contains(loginPasswordMark));
    }
    EXPECT_GE(pagesRead, 3) << "the tool read the page where the other server's redirects end";
    expectLoginsOnlyWhereTheyBelong();
    // The page's own server: the login on each request, the page read there when it stays there.
    const QList<LoggedRequest> own = loggedRequests(pageServer.accessLog());
    for (const LoggedRequest &request : own) {
        SCOPED_TRACE((request.method + u' ' + request.path).toStdString());
        EXPECT_EQ(request.user, QStringLiteral("walker"));
        EXPECT_FALSE(request.referer.contains(loginPasswordMark));
    }
    EXPECT_TRUE(std::any_of(own.cbegin(), own.cend(), [](const LoggedRequest &request) {
        return request.path == u"/private/watch.html" && request.status == 200;
    }));
}

// A video asked for whose page keeps refusing the tool's login ends in error with the server's answer once
// the download's attempts are spent, however short the pause between them; the refused login goes once an
// attempt.
TEST_F(VideoLoginOnTheWire, AVideoPageThatRefusesTheToolsLoginEndsInErrorAfterTheAttempts)
{
    ASSERT_TRUE(web.started());
    form.Options().MaxNumberRestartAttempt = 2;
    web.writeDocument(QStringLiteral("watch.html"), "<html><body>a clip</body></html>");
    TNewDownload args;
    args.URL = address(QStringLiteral("vi:open wrong"), QStringLiteral("private/watch.html"));
    args.SaveDir = created.folders.root() + QStringLiteral("video/");
    args.Flags = QStringLiteral("get_url_by_ytdl");
    form.DownloadList->AddDownload(args);
    const TDownloadFileData &record = *form.DownloadList->Items.back();
    ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, loginWireBoundMs))
        << record.StatusText().toStdString();
    EXPECT_TRUE(record.StatusText().contains(QStringLiteral("401"))) << record.StatusText().toStdString();
    const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
    EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(),
                            [](const LoggedRequest &request) {
                                return request.path == u"/private/watch.html" && request.user == u"vi";
                            }),
              2);
}

// The add window's format list of a watch page behind a login: its request carries the address's whole
// login to the page's own host and none in its Referer, and the window shows no password.
TEST_F(VideoLoginOnTheWire, TheAddWindowsFormatListReadsThePageWithItsLogin)
{
    ASSERT_TRUE(web.started());
    const QString path = QStringLiteral("%1/watch").arg(VideoHost.Domain);
    // The page's own list of formats, "\u0026"-joined as such pages write it, in a page of a real one's size.
    web.writeDocument(path,
                      "<html><body><script>var formats = \"url=http://localhost/v.mp4\\u0026itag=22"
                      "\\u0026type=video%2Fmp4%3B+codecs%3D%22avc1%2C+mp4a%22\\u0026quality_label=720p\";" +
                          QByteArray(20001, ' ') + "</script></body></html>");
    THandOverFrame frame;
    frame.Message = QStringLiteral("QKAddUrlMessage");
    frame.Values = {{QStringLiteral("AddingURL"),
                     address(QStringLiteral("ann:open s3cret"), QStringLiteral("private/%1?v=1").arg(path))},
                    {QStringLiteral("AddingREF"),
                     address(QStringLiteral("pat:page s3cret"), QStringLiteral("page.htm"))}};
    // The user, while the add window shows: leaves the video tool for the page's own format list, opens it,
    // reads it and closes the window.
    bool listed = false;
    QTimer choosing;
    QObject::connect(&choosing, &QTimer::timeout, [&] {
        TFileInfoForm *add = visibleWindow<TFileInfoForm>();
        if (!add)
            return;
        choosing.stop();
        if (!add->VideoListSpeedButton->isVisible())
            QTest::mouseClick(add->URLLabel, Qt::LeftButton);
        EXPECT_TRUE(add->VideoListSpeedButton->isEnabled());
        add->VideoListSpeedButton->click();
        const QList<QAction *> formats = add->VideoListPopupMenu->actions();
        listed = std::any_of(formats.cbegin(), formats.cend(),
                             [](const QAction *entry) { return entry->data().toInt() == 22; });
        shown += shownTextsHolding(loginPasswordMark);
        add->VideoListPopupMenu->hide();
        add->close();
    });
    choosing.start(20);
    form.DispatchHandOverFrame(frame);
    EXPECT_TRUE(listed) << "the page's formats are listed";

    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    const QList<LoggedRequest> requests = loggedRequests(web.accessLog());
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), [&](const LoggedRequest &request) {
        return request.method == u"GET" && request.path.startsWith(QStringLiteral("/private/") + path) &&
               request.status == 200 && request.user == u"ann";
    }));
    expectLoginsOnlyWhereTheyBelong();
}
