#pragma once

#include <QString>
#include <QtGlobal>

// The download options that an add-URL option tag string ("<key>value</key> ...") can set. Callers fill
// their defaults first: a key that is absent (or empty) keeps the field as it is.
struct TUrlOptions
{
    qint32 Category = 0;
    QString Referer;
    QString Description;
    QString SavePath;
    QString FileName;
    QString User;
    QString Password;
    qint32 SectionsLimit = 0;
    quint8 Priority = 0;
    QString Cookies;
    QString PostData;
    quint8 Hidden = 0;
    quint8 Start = 0;
    QString Mirrors; // one address a line
    qint32 DownloadID = 0;
    QString URL; // only taken from the tags while empty
    qint32 VideoQuality = 0;
    bool IsMp3 = false; // always written
    QString FileExtension;
    QString TaskID;
    QString UserAgent;
};

// Reads tags into options. With a page title the video sites' stream addresses are cleaned and the file
// name comes from the title; the video-hosting site's cookies are dropped unless
// keepVideoHostCookies (the option ucwdt) is set.
void ParseUrlOptions(const QString &tags, TUrlOptions &options, qint32 keepVideoHostCookies);

// Only the referer and the cookies of tags, from empty starting values.
void ReadRefererAndCookies(const QString &tags, qint32 keepVideoHostCookies, QString &referer, QString &cookies);

// A file name from a page title: its words up to the site's own name, without a trailing dash or bar
// and a trailing site slogan; with appendExtension, "." and the MIME type follow. Empty for a title of
// one word, a result of three characters or fewer, and sound MIME types.
QString FileNameFromTitle(const QString &url, const QString &title, const QString &mimeType, bool appendExtension);

// When url or altText names siteMarker, removes cutMarker and what follows it up to (not including) the
// next terminator, or to the end.
void StripUrlSegment(QString &url, const QString &siteMarker, const QString &cutMarker, QChar terminator,
                     const QString &altText);

// The tags of a link a web page wrote: a page never chooses the folder a file goes to, nor that a file is
// added unseen, and only the portal's own pages (mayNameDownload) may point a download of the user's at
// other servers. What is left out is logged under who.
QString PageLinkTags(QString tags, bool mayNameDownload, const char *who);
