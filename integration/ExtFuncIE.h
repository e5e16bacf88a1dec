#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// What the extension reported of the page a link came from. Browsers let no other program read their
// pages, so these reports are all the program knows of them.
struct TBrowserPageReport
{
    QString PageURL;
    QString Cookie; // the cookie the browser sends to Link
    QString Link;
    QString Selection;
    qint64 ReceivedMs = 0; // on the steady clock
};

// The page reports of this run, in memory only: the newest 50, none older than 30 minutes. The hand-over
// receiver adds them; lookups may come from any thread.
class TBrowserPageReports
{
public:
    // Adds the report carried by a hand-over value (a JSON object with "page", "cookie", "link" and
    // "selection"); a value that is no such object is ignored.
    void AddReport(const QString &json);
    // The reports still kept, oldest first.
    QList<TBrowserPageReport> Reports() const;
    void Clear();

private:
    void dropExpired() const;

    mutable QMutex mutex;
    mutable QList<TBrowserPageReport> reports;
};

TBrowserPageReports &BrowserPageReports();

// The page address and cookie of one report.
void GetPageURLAndCookie(const TBrowserPageReport &report, QString &url, QString &cookie);

// The cookie of the report that best matches url among those whose link's host is host (without case),
// since a cookie never goes to a host other than its link's: the first, newest last, whose link is url
// or whose decoded page address contains the decoded url; else the last. Empty when none matches.
QString GetBrowserCookieForURL(const QString &host, const QString &url);

// The selection of report when its link is url exactly; else empty.
QString GetSelectedTextForLink(const TBrowserPageReport &report, const QString &url);

// The first non-empty selection among the reports for url; empty for an empty url.
QString GetBrowserSelectedTextForLink(const QString &url);
