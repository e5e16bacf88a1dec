/*
 * Derives the web addresses, display names and help location from one chosen host. SetupPortalSite
 * resolves the choice to a host, builds the addresses from it and then looks the host up in both
 * tables for its title, short name and logo. The result lives in one static object; PortalSite
 * hands out a reference to it, so a later SetupPortalSite or SetPortalSite changes what holders of
 * that reference see.
 */
#include "foundation/PortalSite.h"

#include <QRegularExpression>

#include "foundation/ALFAVPwd.h"
#include "foundation/Numbers.h"

namespace {

struct THostEntry
{
    const char *host;
    const char *title; // empty: derived from the host
    const char *shortName;
    const char *logo;
};

// The first row of each list is also the fallback when the choice gives no usable host, so its
// place matters.
constexpr THostEntry russianHosts[] = {
    {"tarvelo.ru", "Tarvelo Portal", "Tarvelo", "portal_ru.png"},
    {"files.tarvelo.ru", "Tarvelo Files", "Files", "portal_files.png"},
    {"mirror.tarvelo.ru", "", "", ""},
    {"ru.tarvelo.net", "", "", ""},
};
constexpr THostEntry otherHosts[] = {
    {"tarvelo.net", "Tarvelo Portal", "Tarvelo", "portal.png"},
    {"mirror.tarvelo.net", "", "", ""},
};

constexpr int maxHostLength = 30;

TPortalSite &portalSite()
{
    static TPortalSite site;
    return site;
}

// A stored host becomes part of every service address, so only host-name characters pass.
bool isAcceptableHost(const QString &host)
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.-]+$"));
    return host.contains(u'.') && host.size() > 3 && host.size() <= maxHostLength &&
           hostName.match(host).hasMatch();
}

template <std::size_t N> QString chooseHost(const QString &choice, const THostEntry (&hosts)[N])
{
    if (choice.size() > 2) {
        const QString stored = UnscrambleAlphabetText(choice);
        return isAcceptableHost(stored) ? stored : QString::fromLatin1(hosts[0].host);
    }
    // Text that is no number counts as 0, and an index outside the list takes the first row too:
    // with two hosts, "5" and "x" both give the first.
    const qint32 index = parseInt32Strict(choice).value_or(0);
    return QString::fromLatin1(hosts[index >= 0 && index < qint32(N) ? index : 0].host);
}

void setDisplayNames(TPortalSite &site, const THostEntry *known)
{
    // A listed host with an empty title is treated like an unlisted one: mirror.tarvelo.ru gets
    // the title "Mirror.tarvelo.ru", the short name "mirror" and the logo of the first row of
    // otherHosts.
    if (known && *known->title) {
        site.PortalTitle = QString::fromLatin1(known->title);
        site.PortalShortName = QString::fromLatin1(known->shortName);
        site.PortalLogoFile = QString::fromLatin1(known->logo);
        return;
    }
    const QString &host = site.PortalHost;
    site.PortalTitle = host.left(1).toUpper() + host.mid(1);
    site.PortalShortName = host.left(host.indexOf(u'.'));
    site.PortalLogoFile = QString::fromLatin1(otherHosts[0].logo);
}

template <std::size_t N> const THostEntry *findHost(const QString &host, const THostEntry (&hosts)[N])
{
    for (const THostEntry &entry : hosts)
        if (host == QLatin1String(entry.host))
            return &entry;
    return nullptr;
}

} // namespace

const TPortalSite &PortalSite()
{
    return portalSite();
}

void SetPortalSite(const TPortalSite &site)
{
    portalSite() = site;
}

void SetupPortalSite(const QString &choice, bool russianSet)
{
    TPortalSite &site = portalSite();
    site.HelpFileName = russianSet ? QStringLiteral("qk_rus.chm") : QStringLiteral("qk.chm");
    site.HelpFolder = russianSet ? QStringLiteral("help/ru/") : QStringLiteral("help/");
    // The host has to be settled before the lines below, which build the addresses from this very
    // field.
    site.PortalHost = russianSet ? chooseHost(choice, russianHosts) : chooseHost(choice, otherHosts);
    const QString &host = site.PortalHost;
    site.PortalNewsURL = QStringLiteral("https://") + host + QStringLiteral("/news/qk/");
    site.PortalURLShareURL = QStringLiteral("https://urls.") + host + QStringLiteral("/shared/url/a.php");
    site.PortalURLShareCheckURL = QStringLiteral("https://") + host + QStringLiteral("/shared/url/ac.php");
    // Links caught in the portal's pages become downloads, so the pages must not be changed on the way.
    site.PortalSiteURL = QStringLiteral("https://") + host;
    site.PortalSearchURL = site.PortalSiteURL + QStringLiteral("/search.php");
    site.PortalSearchPathURL = site.PortalSiteURL + QStringLiteral("/search/");
    site.PortalCommentURL = site.PortalSiteURL + QStringLiteral("/addcomment.php");
    site.PortalFileURL = site.PortalSiteURL + QStringLiteral("/file.php");
    // Both lists are searched whatever russianSet says, because a host stored as text may stand in
    // the other list.
    const THostEntry *known = findHost(host, russianHosts);
    if (!known)
        known = findHost(host, otherHosts);
    setDisplayNames(site, known);
}
