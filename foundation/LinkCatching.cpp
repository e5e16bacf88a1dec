/*
 * Decides whether an address that turned up should be taken as a download. ShouldCatchURL first
 * refuses unusable addresses and ignored sites, then picks one test by the kind of link: magnet,
 * address with a query, or plain file. The query test may call ShouldCatchURL again for an address
 * held in a parameter and hands that address back through the target argument. The list of ignored
 * sites is read from the settings at each check, so a change applies at once.
 */
#include "foundation/LinkCatching.h"

#include <algorithm>

#include <QStringList>

#include "foundation/AppContext.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"

namespace {

// Installer links of a game portal carry their product in the query.
const char16_t *const gamePortalDomains[] = {u"games.tarvelo.example", u"play.tarvelo.example"};

QString ignoredSitesSetting()
{
    // Always the per-user store, in portable mode too.
    return AppSettingsStore().ReadSetting(QStringLiteral("IgnoreURLFromSites"), true);
}

// The dot in front of the name lets subdomains match but not a host that merely ends in the same
// letters.
bool isGamePortalInstaller(const TURL &url)
{
    if (!url.URL.contains(u".exe?pid"))
        return false;
    const QString host = url.Host.toLower();
    return std::any_of(std::begin(gamePortalDomains), std::end(gamePortalDomains),
                       [&](const char16_t *domain) {
                           const QString name = QString::fromUtf16(domain);
                           return host == name || host.endsWith(u'.' + name);
                       });
}

bool magnetWanted(const TURL &url, const QString &extList)
{
    // Blanks around the list and the entry make only whole entries match: " ZIP " is not found in
    // " ZIPX ". The list has to be in upper case, as only the extension is converted.
    const QString framedList = u' ' + extList + u' ';
    if (framedList.contains(u" MAGNET "))
        return true;
    const qsizetype dot = url.FileName.lastIndexOf(u'.');
    QString extension = dot < 0 ? QString() : url.FileName.mid(dot);
    if (extension.size() > 2)
        extension.remove(0, 1);
    return framedList.contains(u' ' + extension.toUpper() + u' ');
}

// Leave ends the reading of the query at once, while Undecided means no pair was telling; the
// caller catches neither.
enum class QueryVerdict
{
    Take,
    Leave,
    Undecided
};

// Reads the query after the last "?" as name=value pairs and lets the first telling pair decide.
QueryVerdict judgeQuery(const TURL &url, const QString &extList, bool useModifierKeys, QString &targetURL,
                        const QString &extraSites)
{
    // The order of the pairs matters: "ignorecatch=1&download=qk" is left,
    // "download=qk&ignorecatch=1" is taken.
    QStringView rest = QStringView(url.URL).mid(url.URL.lastIndexOf(u'?') + 1);
    while (!rest.isEmpty()) {
        const qsizetype equals = rest.indexOf(u'=');
        const QStringView name = equals < 0 ? QStringView() : rest.left(equals);
        const QStringView afterName = equals < 0 ? rest : rest.mid(equals + 1);
        const qsizetype amp = afterName.indexOf(u'&');
        const QStringView value = amp < 0 ? afterName : afterName.left(amp);
        rest = amp < 0 ? QStringView() : afterName.mid(amp + 1);

        if (name == u"download" && (value.compare(u"qk", Qt::CaseInsensitive) == 0 ||
                                    value.compare(u"vaq", Qt::CaseInsensitive) == 0))
            return QueryVerdict::Take;
        if (name == u"ignorecatch" && value == u"1")
            return QueryVerdict::Leave;
        const QString nested = value.toString();
        const TURL nestedURL(nested);
        // The dot in the host keeps plain words from passing as addresses. The value then goes
        // through the full test, ignored sites included.
        if (nestedURL.Valid && nestedURL.Host.contains(u'.') &&
            ShouldCatchURL(nested, extList, useModifierKeys, targetURL, extraSites)) {
            // Set after the nested call, so the value of this level replaces whatever that call
            // stored.
            targetURL = nested;
            return QueryVerdict::Take;
        }
    }
    return QueryVerdict::Undecided;
}

} // namespace

// Searches the text as it stands, with case and without parsing a host, so it is looser than the
// installer test.
bool MentionsGamePortal(const QString &text)
{
    return std::any_of(std::begin(gamePortalDomains), std::end(gamePortalDomains),
                       [&](const char16_t *domain) { return text.contains(QString::fromUtf16(domain)); });
}

bool IsURLFromIgnoredSite(const TURL &URL, const QString &ExtraSites)
{
    // The blank between the two lists keeps their neighbouring patterns apart. Empty parts must
    // go, because every text contains an empty pattern and each site would then count as ignored.
    const QStringList patterns =
        (ignoredSitesSetting() + u' ' + ExtraSites).toLower().split(u' ', Qt::SkipEmptyParts);
    const QString host = URL.Host.toLower();
    const QString whole = URL.URL.toLower();
    return std::any_of(patterns.begin(), patterns.end(), [&](const QString &pattern) {
        return (pattern.contains(u'/') ? whole : host).contains(pattern);
    });
}

bool ShouldCatchURL(const QString &URL, const QString &ExtList, bool UseModifierKeys, QString &TargetURL,
                    const QString &ExtraSites)
{
    // UseModifierKeys changes nothing: held keys have no defined override, and every caller passes false.
    const TURL url(URL);
    // A torrent file passes even when its address is not valid. The ignored sites come before all
    // other tests, so they also overrule the game portal.
    if (!(url.Valid || url.IsTorrentFile) || IsURLFromIgnoredSite(url, ExtraSites))
        return false;
    // Has to come before the query test, since magnet links carry their data after a "?".
    if (url.Protocol == u"magnet")
        return magnetWanted(url, ExtList);
    if (url.URL.contains(u'?')) {
        // The query alone decides: a link with a query is not taken for its extension.
        if (isGamePortalInstaller(url))
            return true;
        return judgeQuery(url, ExtList, UseModifierKeys, TargetURL, ExtraSites) == QueryVerdict::Take;
    }
    return ExtInList(url.URL, ExtList);
}
