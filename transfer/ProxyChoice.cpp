#include "transfer/ProxyChoice.h"

#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "platform/EnvironmentProxy.h"

namespace {

struct ProxyCandidate
{
    QString Host;
    qint32 Port = 0;
    QString User;
    QString Password;
    TProxyType ProxyType = ptHTTP;
    bool NoCache = false;
    bool PassiveFTP = false;
    bool Found = false;
};

bool takeListEntry(const TProxyList *proxyList, qint32 id, ProxyCandidate &candidate)
{
    TProxyEntry entry;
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

// The system's proxy for scheme, found unless its bypass list (with local names and two private
// ranges added) sends the URL's host and port direct.
void takeSystemProxy(const QString &scheme, const TURL &url, ProxyCandidate &candidate)
{
    QString host, user, password, bypass;
    int port = 0;
    if (!GetIEProxySettings(scheme, host, port, user, password, bypass))
        return;
    candidate.Host = host;
    candidate.Port = port;
    candidate.User = user;
    candidate.Password = password;
    if (const qsizetype local = bypass.indexOf(QStringLiteral("<local>")); local >= 0)
        bypass.remove(local, 7);
    // The ranges as networks: a name that merely begins with their digits is no address inside them.
    bypass += QStringLiteral(" <local> 10.0.0.0/24 192.168.0.0/16");
    candidate.Found = !SystemBypassMatches(bypass, url.Host, url.Port);
}

} // namespace

bool ChooseProxyForURL(const QString &URL, const TProgrammOptions &Options, const TProxyList *ProxyList,
                       const TSitePasswordList *SiteRules, TProxySettings &Settings)
{
    const TURL url(URL);
    const QString protocol = url.Protocol.toLower();
    if (protocol == u"ftp")
        return false;
    ProxyCandidate http;
    ProxyCandidate https;
    https.ProxyType = ptHTTPS;
    const QString hostPort = url.Host + u':' + QString::number(url.Port);

    if (SiteRules) {
        const TSitePassword *rule = SiteRules->FindForURL(URL);
        if (rule && rule->ProxyID > 0 && takeListEntry(ProxyList, rule->ProxyID, http))
            https = http;
    }
    if (Options.UseIEProxySettings) {
        if (!http.Found)
            takeSystemProxy(QStringLiteral("http"), url, http);
        if (!https.Found)
            takeSystemProxy(QStringLiteral("https"), url, https);
    } else {
        if (!http.Found && Options.UseHTTPProxy)
            takeListEntry(ProxyList, Options.HTTPProxyServerID, http);
        if (!https.Found && Options.UseHTTPSProxy)
            takeListEntry(ProxyList, Options.HTTPSProxyServerID, https);
    }

    ProxyCandidate *chosen = protocol == u"http" ? &http : (protocol == u"https" ? &https : nullptr);
    if (!chosen || !chosen->Found)
        return false;
    // The proxy itself and the user's bypass addresses are reached directly.
    if (Options.UseProxyLocalAddressBypass &&
        !ProxyAppliesToHost(hostPort, chosen->Host + u':' + QString::number(chosen->Port) + u' ' +
                                          Options.ProxyBypassAddresses))
        return false;
    SetProxySettings(Settings, chosen->Host, chosen->Port, chosen->User, chosen->Password, false,
                     chosen->ProxyType, chosen->NoCache, chosen->PassiveFTP);
    return true;
}
