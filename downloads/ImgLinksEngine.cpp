// The images of saved web pages, and the local folder that a site's files go to.
#include "downloads/ImgLinksEngine.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "foundation/ExtFunc.h"
#include "foundation/URL.h"

namespace {

constexpr int MaxTagsPerPass = 1000;

// One kind of link: the tag, its attribute with the quotation mark the value is in, and a text the tag
// must also hold.
struct TLinkPass
{
    QString Tag;
    QString Attribute;
    QChar Quote;
    QString Required;
};

// Tracking pixels and other invisible images.
const QString HiddenImageMarks[] = {QStringLiteral("height=\"0\""), QStringLiteral("height='0'"),
                                    QStringLiteral("height=0"),     QStringLiteral("width=\"0\""),
                                    QStringLiteral("width='0'"),    QStringLiteral("width=0")};

bool isHiddenImage(const QString &lowerTag)
{
    return std::any_of(std::begin(HiddenImageMarks), std::end(HiddenImageMarks),
                       [&](const QString &mark) { return lowerTag.contains(mark); });
}

// Addresses with a query or a script are not plain files.
bool isPlainValue(const QString &value)
{
    return !value.isEmpty() && !value.contains(u'\'') && !value.contains(u'?') && !value.contains(u';') &&
           !value.contains(u'=');
}

// The document up to and including its fromEnd-th "/" counted from the end; "/" when it has fewer.
QString documentBase(const QString &document, int fromEnd)
{
    qsizetype at = document.size();
    for (int i = 0; i < fromEnd; ++i) {
        at = at > 0 ? document.lastIndexOf(u'/', at - 1) : -1;
        if (at < 0)
            return QStringLiteral("/");
    }
    return document.left(at + 1);
}

QString absoluteLink(QString value, const TURL &page)
{
    if (value.contains(QStringLiteral("://")))
        return value;
    if (value.startsWith(QStringLiteral("//")))
        return page.Protocol + u':' + value;
    QString base;
    if (value.startsWith(QStringLiteral("../.."))) {
        base = documentBase(page.Document, 3);
        value.remove(0, 5);
    } else if (value.startsWith(QStringLiteral(".."))) {
        base = documentBase(page.Document, 2);
        value.remove(0, 2);
    } else if (value.startsWith(u'/')) {
        base = QStringLiteral("/");
    } else {
        base = documentBase(page.Document, 1);
        if (value.startsWith(u'.'))
            value.remove(0, 1);
    }
    if (value.startsWith(u'/'))
        value.remove(0, 1);
    return SiteAddress(page) + base + value;
}

// One pass over the page as it was when the pass began; relative values are made absolute in htmlText.
void collectLinks(const TLinkPass &pass, const TURL &page, QString &htmlText, QStringList &links)
{
    const QString work = htmlText;
    const QString lower = work.toLower();
    const QString attribute = pass.Attribute + pass.Quote;
    qsizetype from = 0;
    for (int tags = 0; tags < MaxTagsPerPass; ++tags) {
        const qsizetype tag = lower.indexOf(pass.Tag, from);
        if (tag < 0)
            return;
        from = tag + pass.Tag.size();
        const qsizetype close = lower.indexOf(u'>', from);
        if (close < 0)
            return;
        const QString lowerRest = lower.mid(from, close + 1 - from);
        const qsizetype at = lowerRest.indexOf(attribute);
        if (isHiddenImage(lowerRest) || at < 0 || !lowerRest.contains(pass.Required))
            continue;
        const qsizetype valueStart = from + at + attribute.size();
        const qsizetype valueEnd = work.indexOf(pass.Quote, valueStart);
        if (valueEnd < 0 || valueEnd > close)
            continue;
        const QString value = work.mid(valueStart, valueEnd - valueStart).trimmed();
        if (!isPlainValue(value) || links.contains(value))
            continue;
        const QString link = absoluteLink(value, page);
        if (link != value)
            htmlText.replace(pass.Quote + value + pass.Quote, pass.Quote + link + pass.Quote);
        links << link;
    }
}

// TURL names a folder address "noname.htm"; an image needs a name of its own.
bool namesFile(const TURL &url)
{
    return url.Valid && !url.Document.section(u'?', 0, 0).endsWith(u'/');
}

int imgLinksEngineDefaultPort(const QString &protocol)
{
    return protocol == u"https" ? 443 : protocol == u"ftp" ? 21 : 80;
}

} // namespace

QString SiteAddress(const TURL &URL)
{
    const QString site = URL.Protocol + QStringLiteral("://") + URL.Host;
    return URL.Port == imgLinksEngineDefaultPort(URL.Protocol.toLower())
               ? site
               : site + u':' + QString::number(URL.Port);
}

int ExtractImageLinks(const QString &HTMLFile, const QString &PageURL, QStringList &URLList, QString &HTMLText)
{
    URLList.clear();
    HTMLText.clear();
    const TURL page(PageURL);
    if (!QFileInfo(HTMLFile).isFile() || !page.Valid)
        return -1;
    QFile file(HTMLFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    HTMLText = QString::fromLatin1(file.readAll());

    QStringList links;
    const QString image = QStringLiteral("<img");
    const QString source = QStringLiteral("src=");
    collectLinks({image, source, u'"', {}}, page, HTMLText, links);
    collectLinks({image, source, u'\'', {}}, page, HTMLText, links);
    if (!links.isEmpty())
        collectLinks({QStringLiteral("<link "), QStringLiteral("href="), u'"', QStringLiteral("stylesheet")},
                     page, HTMLText, links);
    for (const QString &link : std::as_const(links)) {
        const TURL url(link);
        if (namesFile(url) && !URLList.contains(link))
            URLList << link;
    }
    return int(URLList.size());
}

QString GetSiteFolder(const QString &FilePath, const QString &Host, const QString &FallbackRoot)
{
    // A host is a folder name here: ".." or a "/" must not lead out of the folder it is joined to.
    const QString host = CleanFileName(Host.toLower(), false);
    const QString bare = host.startsWith(QStringLiteral("www.")) ? host.mid(4) : host;
    const QString folder = NormalizeDir(ExtractFilePath(FilePath));
    const QString lowerFolder = folder.toLower();
    // A site's files stay in one folder whether its address was given with "www." or without.
    for (const QString &name : {host, bare, QStringLiteral("www.") + bare}) {
        const qsizetype at = lowerFolder.indexOf(u'/' + name + u'/');
        if (at >= 0)
            return folder.left(at + name.size() + 2);
    }
    for (const QString &root : {folder, NormalizeDir(FallbackRoot)}) {
        if (root.isEmpty())
            continue;
        for (const QString &name : {host, bare})
            if (QFileInfo(root + name).isDir())
                return NormalizeDir(root + name);
    }
    return NormalizeDir(folder + host);
}
