/*
 * Decides which hosts belong to the listed video sites and rewrites short links to watch pages.
 * FromFolders picks one list file and FromText sorts its lines into two sections, which the host
 * queries then search. Domains are stored in lower case and hosts are lowered before comparing, so
 * case never matters.
 */
#include "SiteList.h"

#include <QFile>
#include <QUrl>

#include "foundation/NetDeclarations.h"

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TSiteList TSiteList::FromText(const QString &text)
{
    TSiteList list;
    // Null until the first section header, so lines ahead of it are dropped.
    QStringList *section = nullptr;
    for (QString line : text.split(u'\n')) {
        // "Example.com # note" becomes "example.com"; trimming also removes the carriage return of
        // a CRLF file.
        line = line.section(u'#', 0, 0).trimmed().toLower();
        if (line == u"[sites]")
            section = &list.Sites;
        else if (line == u"[ytdl]")
            section = &list.ToolSites;
        else if (!line.isEmpty() && section)
            *section << (line.startsWith(u'.') ? line.mid(1) : line);
    }
    return list;
}

TSiteList TSiteList::FromFolders(const QString &dataDir, const QString &libraryDir)
{
    // A file in dataDir replaces the library's list entirely; the two are not merged.
    const QString own = dataDir.isEmpty() ? QString() : dataDir + u'/' + SiteListFileName;
    return FromText(readText(!own.isEmpty() && QFile::exists(own) ? own : libraryDir + u'/' + SiteListFileName));
}

bool TSiteList::IsTubeSite(const QString &host) const
{
    return matches(Sites, host);
}

bool TSiteList::IsToolSite(const QString &host) const
{
    // Sites of the first section count here too, so a tube site is also a tool site.
    return matches(Sites, host) || matches(ToolSites, host);
}

bool TSiteList::matches(const QStringList &domains, const QString &host)
{
    const QString lower = host.toLower();
    for (const QString &domain : domains) {
        if (lower == domain || lower.endsWith(u'.' + domain))
            return true;
    }
    return false;
}

QString WatchPageURL(const QString &url)
{
    const QUrl parsed(url);
    const QString host = parsed.host().toLower();
    // The path "/abc" gives the id "abc"; an empty id or one with a further slash leaves the link
    // unchanged.
    const QString id = parsed.path().mid(1);
    if ((host != VideoHost.ShortLinkDomain && !host.endsWith(u'.' + VideoHost.ShortLinkDomain)) || id.isEmpty() ||
        id.contains(u'/'))
        return url;
    // The query stays encoded and follows the id, so "?t=30" is carried over as "&t=30".
    const QString query = parsed.query(QUrl::FullyEncoded);
    return QStringLiteral("https://") + VideoHost.WatchPageHost + VideoHost.WatchPath +
           QString::fromLatin1(QUrl::toPercentEncoding(id)) + (query.isEmpty() ? QString() : u'&' + query);
}
