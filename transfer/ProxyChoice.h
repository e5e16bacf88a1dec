#pragma once

#include <QString>

#include "transfer/ProxyDeclarations.h"

class ISiteRules;
class TProgrammOptions;
class TProxyList;
class TURL;

// One proxy a download may use for a scheme.
struct TProxyCandidate
{
    QString Host{};
    qint32 Port = 0;
    QString User{};
    QString Password{};
    TProxyType ProxyType = ptHTTP;
    bool NoCache = false;
    bool PassiveFTP = false;
    bool Found = false;
};

// The proxy for each scheme a download may fetch over.
struct TProxyCandidates
{
    TProxyCandidate HTTP;
    TProxyCandidate HTTPS{.ProxyType = ptHTTPS};
    TProxyCandidate FTP;

    // The found candidate for scheme ("http", "https", "ftp", any case); null for none.
    const TProxyCandidate *FoundFor(const QString &scheme) const;
};

// The proxy choice of a download of url. ProxyID -1 is a direct connection; an id above 0 takes that
// proxy-list entry for every scheme, and so does SiteRuleProxyID (the proxy of the site rule for url)
// when that gave none. Schemes still without a proxy take the system's (its bypass list applies) or the
// options' proxies. With the local-address bypass the proxy itself and the user's bypass addresses are
// then reached directly. A failing lookup leaves its candidate as it was.
TProxyCandidates ChooseProxyCandidates(const TURL &url, qint32 ProxyID, qint32 SiteRuleProxyID,
                                       const TProgrammOptions &Options, const TProxyList *ProxyList);

// Moving from one address to another (a redirect, a mirror) may change the proxy, or need none: true when
// the scheme or the host differs, so the choice is made again for the new address.
bool ProxyChoiceMayChange(const TURL &from, const TURL &to);

// Fills Settings from candidate (not marked as the transfer's own copy).
void SetProxySettingsFrom(TProxySettings &Settings, const TProxyCandidate &candidate);

// The proxy for an address fetched outside a download (probes, one-shot requests, the add-download
// window): the choice above without a download's own proxy. True with Settings filled; false for a
// direct connection (always for file and magnet addresses). ProxyList and SiteRules may be absent.
bool ChooseProxyForURL(const QString &URL, const TProgrammOptions &Options, const TProxyList *ProxyList,
                       const ISiteRules *SiteRules, TProxySettings &Settings);
