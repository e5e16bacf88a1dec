#pragma once

#include <QString>
#include <QStringList>

class TURL;

// Protocol, "://" and host of an address, with its port when that is not the scheme's default.
QString SiteAddress(const TURL &URL);

// The images of a saved web page (and its style sheets, when it has images) as absolute addresses.
// HTMLText is the page with its relative image addresses made absolute; it holds the page's bytes one per
// character (Latin-1), as do the links, so that writing it back with toLatin1 keeps the page's encoding.
// The number of links; 0 when none or on a read error, -1 when the file is missing or PageURL invalid.
int ExtractImageLinks(const QString &HTMLFile, const QString &PageURL, QStringList &URLList,
                      QString &HTMLText);

// The folder (with a trailing "/", not created) for what is fetched from Host: the folder of an ancestor
// of FilePath named after the host, else a host folder beside FilePath or below FallbackRoot.
QString GetSiteFolder(const QString &FilePath, const QString &Host, const QString &FallbackRoot);
