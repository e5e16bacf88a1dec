/*
 * Loads referer rules from a text file and builds the referer for an address from the first rule
 * that matches. Loading trims each line and splits it into a site text and a template, kept at the
 * same index of two parallel lists. A lookup scans the sites in file order, then fills the
 * template's placeholders with parts of the address.
 */
#include "transfer/RefererList.h"

#include <QFile>
#include <QFileInfo>

#include "foundation/AppContext.h"
#include "foundation/URL.h"

namespace {

constexpr qsizetype MinSiteLength = 6; // shorter site texts would match too many addresses

// Blanks and control characters off both ends.
QString refererListTrimBlanksAndControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] <= u' ')
        ++start;
    while (end > start && text[end - 1] <= u' ')
        --end;
    return text.mid(start, end - start);
}

struct TURLParts
{
    QString Server;
    QString Folder;
    QString FileName;
    QString Ext;
};

// A Document of "/a/b/c.tar.gz?x=1/2" gives the Folder "a/b", without slashes at either end. A
// FileName of "c.tar.gz" splits at its last dot into "c.tar" and "gz".
TURLParts urlParts(const QString &url)
{
    const TURL parsed(url);
    TURLParts parts;
    parts.Server = parsed.Host;
    // A "/" in the query names no folder.
    const QString path = parsed.Document.section(u'?', 0, 0);
    parts.Folder = path.left(qMax<qsizetype>(path.lastIndexOf(u'/'), 0)).mid(1);
    const qsizetype dot = parsed.FileName.lastIndexOf(u'.');
    parts.FileName = dot < 0 ? parsed.FileName : parsed.FileName.left(dot);
    parts.Ext = dot < 0 ? QString() : parsed.FileName.mid(dot + 1);
    return parts;
}

} // namespace

TRefererList::TRefererList(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            qWarning("The referer rules %s cannot be read; no rules apply", qPrintable(filePath));
        return;
    }
    // Splitting at the line feed leaves a carriage return on lines from Windows files; the
    // trimming takes it off.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines)
        addRule(refererListTrimBlanksAndControls(line));
}

void TRefererList::addRule(const QString &line)
{
    if (line.isEmpty() || line.startsWith(QLatin1String("//")))
        return;
    // Only a space separates site and template, and the template may hold further spaces.
    // "Site.test $URL$" is stored as "site.test" and "$URL$"; a line without a space is ignored.
    const qsizetype space = line.indexOf(u' ');
    if (space < 0)
        return;
    const QString site = line.left(space);
    const QString refererTemplate = refererListTrimBlanksAndControls(line.mid(space + 1));
    if (site.size() < MinSiteLength || refererTemplate.isEmpty())
        return;
    Sites.append(site.toLower());
    Templates.append(refererTemplate);
}

void TRefererList::GetReferer(const QString &url, QString &referer) const
{
    const QString lowerURL = url.toLower();
    // The order of the file decides, so a specific site has to stand above a more general one.
    for (qsizetype i = 0; i < Sites.size(); ++i) {
        if (!lowerURL.contains(Sites[i]))
            continue;
        if (Templates[i].toLower() == u"none") {
            referer.clear();
            return;
        }
        const TURLParts parts = urlParts(url);
        referer = Templates[i];
        referer.replace(QLatin1String("$SERVER$"), parts.Server)
            .replace(QLatin1String("$FOLDER$"), parts.Folder)
            .replace(QLatin1String("$FILENAME$"), parts.FileName)
            .replace(QLatin1String("$EXT$"), parts.Ext)
            .replace(QLatin1String("$URL$"), url);
        return;
    }
}

QString RefererRulesPath()
{
    const QString own = AppContext().DataDir + QStringLiteral("referers.txt");
    // With an empty DataDir the path would be a bare file name, looked up in the current
    // directory. Both folders are joined without a separator, so they must end in one.
    if (!AppContext().DataDir.isEmpty() && QFileInfo::exists(own))
        return own;
    return AppContext().ProgramDir + QStringLiteral("referers.txt");
}
