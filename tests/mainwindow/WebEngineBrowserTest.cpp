/*
 * Runs the program's main window with the real web engine against a small HTTP server on loopback,
 * and checks both what the window shows and which requests reached the server. The tests skip
 * themselves when the engine is not built, switch the sandbox off before the form is made, point
 * category 70001 at the server and select it. The server lives on the test's own thread, so it
 * answers while waitUntil lets events run and not in between. Links that count as downloads end in
 * a recording add window, so nothing is really downloaded.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "downloads/MyNodes.h"
#include "fakes/CallbackAddWindow.h"
#include "foundation/PortalSite.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/UserActivity.h"

namespace {

// A web server on loopback that answers every request with one titled page and keeps the requests.
class PageServer
{
public:
    explicit PageServer(
        QByteArray page = "<html><head><title>Portal page</title></head><body>page</body></html>")
        : page(std::move(page))
    {
        // No port is given, so the system picks a free one and base() reads it back; runs side by
        // side do not collide.
        server.listen(QHostAddress::LocalHost);
        // One newConnection signal can stand for several waiting sockets, hence the loop until
        // none is left.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // The whole requests, headers and body, in the order they came.
    QList<QByteArray> Requests;

private:
    // Runs whenever bytes arrive on a socket. It adds them to that socket's buffer and returns
    // until headers and body are both complete, so Requests never holds half a request.
    void serve(QTcpSocket &socket)
    {
        QByteArray &request = pending[&socket];
        request += socket.readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        // The blank line that ends the headers takes 4 bytes. With headers of 200 bytes and a body
        // of 15, the request is complete at 219; a GET without a length is complete at its blank
        // line.
        if (end < 0 || request.size() < end + 4 + contentLength(request.left(end)))
            return;
        Requests.append(request);
        socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(page.size()) + "\r\n\r\n" + page);
        // Qt sends what is still waiting to be written before it closes. Each answer ends its
        // connection, so the next request comes on a new socket with a new buffer.
        socket.disconnectFromHost();
    }
    // Reads the body length from the headers, whatever case the name is written in. The name with
    // its colon is 15 characters long, and trimming also removes the carriage return left by
    // splitting at the line feed. Without such a header the length is 0.
    static qsizetype contentLength(const QByteArray &headers)
    {
        for (const QByteArray &line : headers.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        return 0;
    }

    QByteArray page;
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

// Finds the first request that begins with the given text and returns an empty array when there is
// none, which the tests read as "never asked for". A space at the end of the text closes the
// address, so "GET /f.zip " does not match "GET /f.zip?x".
QByteArray requestTo(const QList<QByteArray> &requests, const QByteArray &start)
{
    for (const QByteArray &request : requests)
        if (request.startsWith(start))
            return request;
    return {};
}

} // namespace

TEST(WebEngineBrowser, APortalPageLoadsWithTheCountryAndAFormReachesTheServerWithItsHeaders)
{
    if (!WebEngineBuilt())
        GTEST_SKIP() << "built without the web engine";
    // The engine's sandbox refuses root, which CI runs as; the program itself never switches it off.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Made before the form and so destroyed after it: the server is there for as long as the
    // browser can ask it for something.
    PageServer server;
    CreatedForm created({}, {}, false, {},
                        [](TMainFormParts &parts) { parts.NewWebBrowser = NewWebEngineBrowser; });
    TMainForm &form = created.form();
    // With its signals blocked the timer triggers nothing in the form, so the values waited for
    // below change through browser events and not through a tick.
    form.Timer->blockSignals(true);
    // The country goes into the page's query. CoreState outlives the form, so the old value is
    // kept and put back at the end.
    const QString savedCountry = std::exchange(CoreState().CountryCode, QStringLiteral("UKR"));
    form.ProgrammOptions->SpeedMode = 3;
    // For this category SaveTo holds the address of a page. Selecting the category loads it with
    // the country added: "/page" is asked for as "/page?country=UKR".
    form.Categories()->FindNode(70001)->SaveTo = server.base() + "/page";
    form.show();

    form.CategoryView->SelectCategoryNode(70001);
    EXPECT_TRUE(waitUntil([&] { return form.windowTitle().endsWith(" - Portal page"); }, 60000))
        << "the title change reaches the caption: " << form.windowTitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return form.UserActivity->BrowsingHoldTicks == 2; }, 30000))
        << "the document completes after its progress";
    EXPECT_TRUE(requestTo(server.Requests, "GET /page?country=UKR ").size() > 0);

    // Text in the second argument is sent as a form by POST; the tests below pass an empty one and
    // get a GET.
    form.NavigateWebPanel(server.base() + "/file.php", QStringLiteral("url=a%20b&did=5"));
    // The server stores a request once its body is complete, so the body can be checked as soon as
    // the request is found.
    EXPECT_TRUE(waitUntil([&] { return !requestTo(server.Requests, "POST /file.php ").isEmpty(); }, 30000));
    const QByteArray post = requestTo(server.Requests, "POST /file.php ");
    // The escaped blank must arrive as "%20", neither decoded nor escaped a second time.
    EXPECT_TRUE(post.endsWith("\r\n\r\nurl=a%20b&did=5")) << post.toStdString();
    EXPECT_TRUE(post.toLower().contains("\r\ncontent-type: application/x-www-form-urlencoded\r\n")) << post.toStdString();
    // Whether a referer that is no address gets through is up to the engine, so its absence is
    // printed and does not fail the test.
    if (!post.contains("\r\nReferer: Tarvelo\r\n"))
        std::cout << "The engine dropped the referer that is no address:\n" << post.toStdString() << '\n';
    CoreState().CountryCode = savedCountry;
    CoreState().UserIsBrowsing = false;
}

// The page clicks its own link as soon as it has loaded. ".zip" is among the download extensions,
// so the panel must stop the navigation and pass the address to an add window, leaving the page
// where it was.
TEST(WebEngineBrowser, AClickOnADownloadLinkHandsItOverAndThePageStays)
{
    if (!WebEngineBuilt())
        GTEST_SKIP() << "built without the web engine";
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PageServer server("<html><head><title>Portal page</title></head>"
                      "<body onload=\"document.getElementById('z').click()\"><a id=\"z\" "
                      "href=\"/f.zip\">f</a></body></html>");
    QStringList opened;
    // The extensions are read from the stored options only when a section count is stored with
    // them.
    CreatedForm created({{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                         {QStringLiteral("DownloadExtensions"), QStringLiteral("ZIP")}},
                        {}, false, {}, [&opened](TMainFormParts &parts) {
                            parts.NewWebBrowser = NewWebEngineBrowser;
                            // Stands in for the real add window and just records the address it
                            // would have opened with.
                            parts.NewAddWindow = [&opened](TMainForm &) {
                                return std::make_unique<CallbackAddWindow>(
                                    [&opened](const TAddRequest &request) {
                                        opened.append(request.URL);
                                        return 0;
                                    },
                                    true);
                            };
                        });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Categories()->FindNode(70001)->SaveTo = server.base() + "/page";
    form.show();

    form.CategoryView->SelectCategoryNode(70001);
    // The engine may drop the page asked for while it starts; asking again is what the user would do.
    if (!waitUntil([&] { return !opened.isEmpty(); }, 20000))
        form.NavigateWebPanel(server.base() + "/page", QString());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 60000)) << "the page's click reaches the panel";
    // Comparing the whole list also catches a link that is handed over twice.
    EXPECT_EQ(opened, QStringList{server.base() + "/f.zip"});
    // The country's value is not set in this test, so the address is compared up to it.
    EXPECT_TRUE(form.WebPanel->LocationURL().startsWith(server.base() + "/page?country="))
        << form.WebPanel->LocationURL().toStdString();
    EXPECT_TRUE(requestTo(server.Requests, "GET /f.zip ").isEmpty())
        << "the browser never asked for the file";
}

TEST(WebEngineBrowser, TheFirstPageOfARunArrivesAndEveryVisitAsksTheServerAgain)
{
    if (!WebEngineBuilt())
        GTEST_SKIP() << "built without the web engine";
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PageServer server;
    CreatedForm created({}, {}, false, {},
                        [](TMainFormParts &parts) { parts.NewWebBrowser = NewWebEngineBrowser; });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Categories()->FindNode(70001)->SaveTo = server.base() + "/news";
    form.show();
    // Counts requests for the page with a query. The second visit below passes a plain "/news" and
    // is counted too, because the panel adds a query to that address as well.
    const auto visits = [&] {
        return std::count_if(server.Requests.cbegin(), server.Requests.cend(),
                             [](const QByteArray &request) { return request.startsWith("GET /news?"); });
    };

    // Asked for at once, as the engine starts: the page must not be lost while the engine sets itself up.
    form.CategoryView->SelectCategoryNode(70001);
    ASSERT_TRUE(waitUntil([&] { return visits() == 1; }, 60000));
    // The first load must be over before the second is asked for, or the second could interrupt it
    // and the count would say nothing about a cache.
    ASSERT_TRUE(waitUntil([&] { return !form.WebPanel->Browser()->Busy(); }, 30000));
    form.NavigateWebPanel(server.base() + "/news", QString());
    EXPECT_TRUE(waitUntil([&] { return visits() == 2; }, 30000)) << "the second visit came from a cache";
}

// Unlike the click test above, this one does not ask a second time: the very first page must both
// arrive and have its click caught. The second half follows a link whose extension is not listed
// and which carries option tags.
TEST(WebEngineBrowser, AClickOnTheFirstPageAskedForIsCaughtAndALinksOptionTagsArriveAsThePageWroteThem)
{
    if (!WebEngineBuilt())
        GTEST_SKIP() << "built without the web engine";
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Asked for plainly, the page clicks its ".zip" link; asked for with "tagged", its link with option tags.
    PageServer server("<html><head><title>Portal page</title></head><body onload=\"document.getElementById("
                      "location.search.indexOf('tagged') < 0 ? 'z' : 't').click()\">"
                      "<a id=\"z\" href=\"/f.zip\">f</a>"
                      "<a id=\"t\" href=\"/notes.txt?<referer>http://127.0.0.1/r</referer>.download\">t</a>"
                      "</body></html>");
    struct Opening
    {
        QString URL, Options;
        bool SuffixRemoved;
    };
    QList<Opening> opened;
    CreatedForm created({{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                         {QStringLiteral("DownloadExtensions"), QStringLiteral("ZIP")}},
                        {}, false, {}, [&opened](TMainFormParts &parts) {
                            parts.NewWebBrowser = NewWebEngineBrowser;
                            parts.NewAddWindow = [&opened](TMainForm &owner) {
                                return std::make_unique<CallbackAddWindow>(
                                    [&opened, &owner](const TAddRequest &request) {
                                        // The options and the suffix mark are handed over for this
                                        // one opening, so they have to be read here, inside the
                                        // callback. Taking the mark also clears it.
                                        opened.append({request.URL,
                                                       owner.HandOverValues().Value(QStringLiteral("AddingURLOptions")),
                                                       owner.TakeDownloadSuffixPending()});
                                        return 0;
                                    },
                                    true);
                            };
                        });
    TMainForm &form = created.form();
    form.Timer->blockSignals(true);
    form.Categories()->FindNode(70001)->SaveTo = server.base() + "/page";
    form.show();
    const auto pageVisits = [&] {
        return std::count_if(server.Requests.cbegin(), server.Requests.cend(),
                             [](const QByteArray &request) { return request.startsWith("GET /page?"); });
    };

    form.CategoryView->SelectCategoryNode(70001);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 60000)) << "the page's click reaches the panel";
    EXPECT_EQ(pageVisits(), 1) << "the page was asked for once";
    EXPECT_EQ(opened[0].URL, server.base() + "/f.zip");
    EXPECT_FALSE(opened[0].SuffixRemoved);
    EXPECT_TRUE(form.WebPanel->LocationURL().startsWith(server.base() + "/page?country="))
        << form.WebPanel->LocationURL().toStdString();

    // The query now contains "tagged", so the page's script clicks the second link.
    form.NavigateWebPanel(server.base() + "/page?tagged=1", QString());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, 30000));
    // "/notes.txt?<referer>…</referer>.download" comes apart into the address "/notes.txt", the
    // tags as options and the ".download" ending, which is what made it a download, as TXT is not
    // a listed extension.
    EXPECT_EQ(opened[1].URL, server.base() + "/notes.txt");
    EXPECT_EQ(opened[1].Options, "<referer>http://127.0.0.1/r</referer>");
    EXPECT_TRUE(opened[1].SuffixRemoved);
    EXPECT_TRUE(requestTo(server.Requests, "GET /f.zip ").isEmpty() && requestTo(server.Requests, "GET /notes").isEmpty())
        << "the browser never asked for the files";
}
