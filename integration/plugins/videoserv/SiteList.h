#pragma once

#include <QString>
#include <QStringList>

// The sites of "videoserv-sites.txt": one domain a line, "#" comments, a section "[sites]" of pages the
// library resolves and a section "[ytdl]" of pages only the tool handles.
class TSiteList
{
public:
    static TSiteList FromText(const QString &text);
    // The file in dataDir when it is there, else the one in libraryDir; empty without either.
    static TSiteList FromFolders(const QString &dataDir, const QString &libraryDir);

    // A listed domain or one of its subdomains.
    bool IsTubeSite(const QString &host) const;
    bool IsToolSite(const QString &host) const;

private:
    static bool matches(const QStringList &domains, const QString &host);

    QStringList Sites;
    QStringList ToolSites;
};

inline const QString SiteListFileName = QStringLiteral("videoserv-sites.txt");
// The watch-page form of a short link of the video-hosting site; url itself for any other.
QString WatchPageURL(const QString &url);
