/*
 * Keeps the page reports handed over by the browser extension and answers lookups of cookies and
 * selected text from them. AddReport parses and stores them, Reports returns those still valid,
 * and the lookup functions search that copy. One mutex guards the shared list, and reports expire
 * when it is read.
 */
#include "integration/ExtFuncIE.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/Clock.h"
#include "foundation/URL.h"

namespace {

constexpr qsizetype maxReports = 50;
constexpr qint64 keptMs = 30 * 60 * 1000;

} // namespace

void TBrowserPageReports::AddReport(const QString &json)
{
    // Malformed JSON gives an empty object, so one test covers it. A missing key gives an empty
    // string.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    if (object.isEmpty())
        return;
    TBrowserPageReport report{object.value(QStringLiteral("page")).toString(),
                              object.value(QStringLiteral("cookie")).toString(),
                              object.value(QStringLiteral("link")).toString(),
                              object.value(QStringLiteral("selection")).toString(), Clock().MonotonicMs()};
    const QMutexLocker locker(&mutex);
    reports.append(report);
    while (reports.size() > maxReports)
        reports.removeFirst();
}

QList<TBrowserPageReport> TBrowserPageReports::Reports() const
{
    // dropExpired expects the mutex to be held: it is not recursive, so locking it there again
    // would deadlock.
    const QMutexLocker locker(&mutex);
    dropExpired();
    return reports;
}

void TBrowserPageReports::Clear()
{
    const QMutexLocker locker(&mutex);
    reports.clear();
}

void TBrowserPageReports::dropExpired() const
{
    const qint64 now = Clock().MonotonicMs();
    // A report exactly 1800000 ms old is kept; one millisecond more removes it.
    reports.removeIf([now](const TBrowserPageReport &report) { return now - report.ReceivedMs > keptMs; });
}

TBrowserPageReports &BrowserPageReports()
{
    static TBrowserPageReports reports;
    return reports;
}

void GetPageURLAndCookie(const TBrowserPageReport &report, QString &url, QString &cookie)
{
    url = report.PageURL;
    cookie = report.Cookie;
}

QString GetBrowserCookieForURL(const QString &host, const QString &url)
{
    const QString decoded = URLDecode(url);
    QString cookie;
    for (const TBrowserPageReport &report : BrowserPageReports().Reports()) {
        QString pageURL;
        QString pageCookie;
        GetPageURLAndCookie(report, pageURL, pageCookie);
        // A report without a cookie is passed over, so it cannot hide an older one that has it.
        if (pageCookie.isEmpty() || host.isEmpty() || TURL(report.Link).Host.compare(host, Qt::CaseInsensitive) != 0)
            continue;
        if (!url.isEmpty() && (report.Link == url || URLDecode(pageURL).contains(decoded)))
            return pageCookie;
        // Overwritten by later reports, so the newest of the host remains as the fallback.
        cookie = pageCookie;
    }
    return cookie;
}

QString GetSelectedTextForLink(const TBrowserPageReport &report, const QString &url)
{
    return report.Link == url ? report.Selection : QString();
}

QString GetBrowserSelectedTextForLink(const QString &url)
{
    // Without this, an empty url would equal the link of a report that has none.
    if (url.isEmpty())
        return QString();
    for (const TBrowserPageReport &report : BrowserPageReports().Reports()) {
        const QString text = GetSelectedTextForLink(report, url);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}
