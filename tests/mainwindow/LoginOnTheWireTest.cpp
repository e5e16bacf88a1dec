// Downloads whose addresses and page referers carry a login (a password with a blank, one with escapes),
// handed over and caught through the program's main window and fetched from nginx on loopback, which logs
// every request: the add window's size request, the sections and the redirects to another host. A login
// goes whole to its own host and nowhere else, and never in a Referer.
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "foundation/HandOffFile.h"

namespace {

constexpr int loginWireBoundMs = 60000;

// nginx asks /private/ for these logins; /private/away.bin sends to /open/ on "localhost", another host
// by name, which asks for none.
PeerOptions membersOnly()
{
    PeerOptions options;
    options.extraConfig = "access_log @DIR@/access.log combined;\n"
                          "location /private/ { alias @DIR@/www/; auth_basic \"members\";\n"
                          "    auth_basic_user_file @DIR@/www/logins.txt; }\n"
                          "location = /private/away.bin { return 302 http://localhost:@PORT@/open/third.bin; }\n"
                          "location /open/ { alias @DIR@/www/; }\n";
    return options;
}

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
    LoginOnTheWire()
        : created({}, {}, false, {}, [](TMainFormParts &parts) { useRealDownloadList(parts); }),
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
            if (auto *box = visibleWindow<TMessageForm>()) {
                questions.append(box->windowTitle() + u' ' + box->InfoLabel->text());
                box->DefaultButton->click();
            } else if (auto *caught = visibleWindow<TCatchURLsForm>()) {
                caught->OkSpeedButton->click();
            } else if (auto *add = visibleWindow<TFileInfoForm>(); add && add->SizeLabel->isVisible()) {
                ++sized;
                add->StartSpeedButton->click();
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

    PeerServer web{PeerServer::Nginx, membersOnly()};
    CreatedForm created;
    TMainForm &form;
    QTimer user;
    int sized = 0;
    QStringList questions;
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
    for (const LoggedRequest &request : requests) {
        SCOPED_TRACE((request.method + u' ' + request.path + u' ' + request.user).toStdString());
        EXPECT_FALSE(request.referer.contains(u'@')) << request.referer.toStdString();
        EXPECT_FALSE(request.referer.contains(QStringLiteral("s3cret")));
        // A user name without its whole password would be refused.
        EXPECT_FALSE(request.status == 401 && request.user != u"-");
        if (request.path.startsWith(QStringLiteral("/open/"))) {
            EXPECT_EQ(request.user, u"-");
        }
        if (request.path.startsWith(QStringLiteral("/private/")) && request.status / 100 == 2 &&
            request.path != u"/private/away.bin") {
            EXPECT_NE(request.user, u"-");
        }
    }
}
