/*
 * Chooses the proxy for each of the schemes http, https and ftp, and copies a chosen one into
 * transfer settings. The sources are tried in order: the download's own list entry, the site
 * rule's entry, then either the system's proxies or those of the options. The Found flag of each
 * candidate carries the state between these steps, and a later source fills only candidates that
 * are not yet found. The bypass check has to come last, as it withdraws Found from whatever was
 * chosen for the URL's own scheme.
 */
#include "transfer/ProxyChoice.h"

#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "platform/EnvironmentProxy.h"
#include "transfer/SiteRules.h"

namespace {

constexpr qint32 NoProxyID = -1;

bool takeListEntry(const TProxyList *proxyList, qint32 id, TProxyCandidate &candidate)
{
    TProxyEntry entry;
    // Ids of 0 and below name no entry, so "none chosen" fails here and the caller can go on to
    // its next source.
    if (!proxyList || id <= 0 || !proxyList->GetProxy(id, entry))
        return false;
    candidate.Host = entry.Server;
    candidate.Port = entry.Port;
    candidate.User = entry.User;
    candidate.Password = entry.Password;
    candidate.ProxyType = TProxyType(entry.ProxyType);
    candidate.NoCache = entry.NoCache;
    candidate.PassiveFTP = entry.PassiveFTP;
    candidate.Found = true;
    return true;
}

bool takeListEntryForAll(const TProxyList *proxyList, qint32 id, TProxyCandidates &candidates)
{
    if (!takeListEntry(proxyList, id, candidates.HTTP))
        return false;
    // The copies replace whole candidates, including the ptHTTPS type that the HTTPS one starts
    // with.
    candidates.HTTPS = candidates.FTP = candidates.HTTP;
    return true;
}

// The system's proxy for scheme, found unless its bypass list sends the URL's host and port direct; a
// "<local>" entry there also covers two private ranges.
void takeSystemProxy(const QString &scheme, const TURL &url, TProxyCandidate &candidate)
{
    QString host, user, password, bypass;
    int port = 0;
    if (!GetIEProxySettings(scheme, host, port, user, password, bypass))
        return;
    candidate.Host = host;
    candidate.Port = port;
    candidate.User = user;
    candidate.Password = password;
    if (const qsizetype local = bypass.indexOf(QStringLiteral("<local>")); local >= 0) {
        // 7 is the length of "<local>"; the entry is cut out here and put back at the end together
        // with the ranges.
        bypass.remove(local, 7);
        // The ranges as networks: a name that merely begins with their digits is no address inside them.
        bypass += QStringLiteral(" <local> 10.0.0.0/24 192.168.0.0/16");
    }
    // The address and login are filled in even when the bypass list matches, so Found has to be
    // checked before they are used.
    candidate.Found = candidate.Found || !SystemBypassMatches(bypass, url.Host, url.Port);
}

TProxyCandidate *candidateFor(TProxyCandidates &candidates, const QString &scheme)
{
    const QString lower = scheme.toLower();
    if (lower == u"http")
        return &candidates.HTTP;
    if (lower == u"https")
        return &candidates.HTTPS;
    if (lower == u"ftp")
        return &candidates.FTP;
    // Other schemes, such as file and magnet, have no candidate and so end as direct connections.
    return nullptr;
}

} // namespace

const TProxyCandidate *TProxyCandidates::FoundFor(const QString &scheme) const
{
    // The cast lets one scheme mapping serve const and non-const callers; candidateFor only picks
    // a member and writes nothing.
    const TProxyCandidate *candidate = candidateFor(const_cast<TProxyCandidates &>(*this), scheme);
    return candidate && candidate->Found ? candidate : nullptr;
}

TProxyCandidates ChooseProxyCandidates(const TURL &url, qint32 ProxyID, qint32 SiteRuleProxyID,
                                       const TProgrammOptions &Options, const TProxyList *ProxyList)
{
    TProxyCandidates candidates;
    // Returning here keeps the site rule, the system and the options from supplying a proxy after
    // all.
    if (ProxyID == NoProxyID)
        return candidates;
    if (!takeListEntryForAll(ProxyList, ProxyID, candidates))
        takeListEntryForAll(ProxyList, SiteRuleProxyID, candidates);

    const QString hostPort = url.Host + u':' + QString::number(url.Port);
    const std::pair<const char *, TProxyCandidate *> schemes[] = {
        {"http", &candidates.HTTP}, {"https", &candidates.HTTPS}, {"ftp", &candidates.FTP}};
    // The system's proxies and those of the options exclude each other: with UseIEProxySettings
    // on, a scheme for which the system has none goes direct even if the options name one.
    if (Options.UseIEProxySettings) {
        for (const auto &[scheme, candidate] : schemes) {
            if (!candidate->Found)
                takeSystemProxy(QString::fromLatin1(scheme), url, *candidate);
        }
    } else {
        if (!candidates.HTTP.Found && Options.UseHTTPProxy)
            takeListEntry(ProxyList, Options.HTTPProxyServerID, candidates.HTTP);
        if (!candidates.HTTPS.Found && Options.UseHTTPSProxy)
            takeListEntry(ProxyList, Options.HTTPSProxyServerID, candidates.HTTPS);
        if (!candidates.FTP.Found && Options.UseFTPProxy)
            takeListEntry(ProxyList, Options.FTPProxyServerID, candidates.FTP);
    }

    // The proxy itself and the user's bypass addresses are reached directly.
    TProxyCandidate *own = candidateFor(candidates, url.Protocol);
    if (Options.UseProxyLocalAddressBypass && own && own->Found)
        own->Found = ProxyAppliesToHost(hostPort, own->Host + u':' + QString::number(own->Port) + u' ' +
                                                      Options.ProxyBypassAddresses);
    return candidates;
}

void SetProxySettingsFrom(TProxySettings &Settings, const TProxyCandidate &candidate)
{
    SetProxySettings(Settings, candidate.Host, candidate.Port, candidate.User, candidate.Password, false,
                     candidate.ProxyType, candidate.NoCache, candidate.PassiveFTP);
}

bool ProxyChoiceMayChange(const TURL &from, const TURL &to)
{
    return from.Protocol.compare(to.Protocol, Qt::CaseInsensitive) != 0 || !SameHost(from.Host, to.Host);
}

bool ChooseProxyForURL(const QString &URL, const TProgrammOptions &Options, const TProxyList *ProxyList,
                       const ISiteRules *SiteRules, TProxySettings &Settings)
{
    const TURL url(URL);
    // The proxy ID is 0 and not -1, because -1 would end the choice before the site rule is looked
    // at.
    const TProxyCandidates candidates =
        ChooseProxyCandidates(url, 0, SiteRules ? SiteRules->ProxyIDForURL(URL) : 0, Options, ProxyList);
    const TProxyCandidate *chosen = candidates.FoundFor(url.Protocol);
    // Settings keeps its former content when the connection is direct, so callers must go by the
    // result.
    if (!chosen)
        return false;
    SetProxySettingsFrom(Settings, *chosen);
    return true;
}
