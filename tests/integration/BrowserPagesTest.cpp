/*
 * Tests what is looked up in the page reports a browser sends: the cookie for a URL and the text
 * selected with a link. Reports enter one shared store as JSON text, and the lookups then search
 * it. The cookie lookup ranks its matches and falls back to the link's host, while the selection
 * lookup takes the exact link alone. Because the store outlives a test, each test holds a Reports
 * object that empties it at both ends.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "integration/ExtFuncIE.h"

namespace {

// The page reports of one test, gone with it.
class Reports
{
public:
    Reports() { BrowserPageReports().Clear(); }
    ~Reports() { BrowserPageReports().Clear(); }

    // Returns the object so that calls chain; their order is the order of the reports, on which
    // the lookups depend.
    Reports &add(const QString &page, const QString &link, const QString &cookie, const QString &selection = {})
    {
        const QJsonObject report{{"page", page}, {"link", link}, {"cookie", cookie}, {"selection", selection}};
        BrowserPageReports().AddReport(QString::fromUtf8(QJsonDocument(report).toJson()));
        return *this;
    }
};

} // namespace

TEST(BrowserPages, TheCookieComesFromTheBestReportOfTheLinksOwnHost)
{
    struct Case
    {
        const char *what;
        std::function<void(Reports &)> reported;
        QString host;
        QString url;
        QString cookie;
    };
    const Case cases[] = {
        {"the exact link wins over an earlier host match",
         [](Reports &r) {
             // The exact link stands in the middle, so taking simply the first or the last report
             // of the host would give a=1 or c=3 instead of b=2.
             r.add("https://files.example/", "https://files.example/other.zip", "a=1")
                 .add("https://files.example/list", "https://files.example/f.zip", "b=2")
                 .add("https://files.example/more", "https://files.example/third.zip", "c=3");
         },
         "files.example", "https://files.example/f.zip", "b=2"},
        {"a page address holding the decoded URL wins",
         [](Reports &r) {
             // The URL is percent-encoded in the page address, where %3A%2F%2F stands for "://",
             // so it matches only once decoded. Without that match the later report of the host
             // would win with e=5.
             r.add("https://files.example/get?f=https%3A%2F%2Ffiles.example%2Fg.zip", "https://files.example/x",
                   "d=4")
                 .add("https://files.example/", "https://files.example/y", "e=5");
         },
         "files.example", "https://files.example/g.zip", "d=4"},
        {"else the last report of the host, compared without case",
         [](Reports &r) {
             // Both the reported link and the host asked for differ in case. The first two reports
             // match and the later gives g=7; h=8 is newer still but belongs to another host.
             r.add("https://files.example/", "https://FILES.example/1", "f=6")
                 .add("https://files.example/", "https://files.example/2", "g=7")
                 .add("https://other.example/", "https://other.example/3", "h=8");
         },
         "Files.Example", "https://files.example/new.zip", "g=7"},
        {"a host only mentioned in a page address gives nothing",
         [](Reports &r) { r.add("https://bank.example/?r=evil.example", "https://bank.example/login", "s=1"); },
         "evil.example", "https://evil.example/f.zip", ""},
        {"a page address holding the URL gives nothing for another link's host",
         [](Reports &r) {
             // The page address holds the whole URL, yet the reported link is of bank.example;
             // returning s=1 would hand one site's cookie to another.
             r.add("https://bank.example/go?to=https://evil.example/f.zip", "https://bank.example/login", "s=1");
         },
         "evil.example", "https://evil.example/f.zip", ""},
        {"a report without a cookie is passed over",
         [](Reports &r) {
             // The second report is newer and just as exact, but its empty cookie must not
             // displace i=9.
             r.add("https://files.example/", "https://files.example/f.zip", "i=9")
                 .add("https://files.example/", "https://files.example/f.zip", "");
         },
         "files.example", "https://files.example/f.zip", "i=9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no report of the case before is left.
        Reports reports;
        c.reported(reports);
        EXPECT_EQ(GetBrowserCookieForURL(c.host, c.url), c.cookie);
    }
}

TEST(BrowserPages, TheSelectionIsThatOfTheFirstReportOfExactlyTheLink)
{
    Reports reports;
    // The first report differs in case and the second is exact but has no selection, so the third
    // is the one that answers.
    reports.add("https://p.example/", "https://p.example/A.zip", "", "upper case")
        .add("https://p.example/", "https://p.example/a.zip", "", "")
        .add("https://p.example/", "https://p.example/a.zip", "", "first")
        .add("https://p.example/", "https://p.example/a.zip", "", "second");
    EXPECT_EQ(GetBrowserSelectedTextForLink("https://p.example/a.zip"), "first");
    EXPECT_TRUE(GetBrowserSelectedTextForLink("https://p.example/b.zip").isEmpty());
    EXPECT_TRUE(GetBrowserSelectedTextForLink("").isEmpty());
    EXPECT_EQ(GetBrowserSelectedTextForLink("https://p.example/A.zip"), "upper case");
}

TEST(BrowserPages, ReportsAreKeptThirtyMinutesAndOnlyTheNewestFifty)
{
    // Set up before the report is added, so that the report's age is measured on the fake clock.
    FakeClock clock;
    Reports reports;
    reports.add("https://old.example/", "https://old.example/f", "o=1", "old");
    // A report exactly 1,800,000 ms old is still used; one millisecond more and both lookups pass
    // it over.
    clock.advanceMs(30 * 60 * 1000);
    EXPECT_EQ(GetBrowserCookieForURL("old.example", "https://old.example/f"), "o=1");
    clock.advanceMs(1);
    EXPECT_TRUE(GetBrowserCookieForURL("old.example", "https://old.example/f").isEmpty());
    EXPECT_TRUE(GetBrowserSelectedTextForLink("https://old.example/f").isEmpty());

    // Adds 51 reports, numbered 0 to 50: number 0 falls out and number 1 becomes the oldest kept.
    for (int i = 0; i <= 50; ++i)
        reports.add("https://n.example/", QStringLiteral("https://n.example/%1").arg(i), QStringLiteral("n=%1").arg(i));
    EXPECT_EQ(BrowserPageReports().Reports().size(), 50);
    EXPECT_EQ(BrowserPageReports().Reports().first().Link, "https://n.example/1");
}
