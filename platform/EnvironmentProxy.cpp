#include "platform/EnvironmentProxy.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "platform/SystemFacilities.h"

namespace {

struct TProxyVariable
{
    bool IsSocks = false;
    QString HostPort;
    QString User;
    QString Password;
};

QString variableValue(const ISystemFacilities &system, const QString &lowerName)
{
    const QString value = system.EnvironmentValue(lowerName).trimmed();
    return value.isEmpty() ? system.EnvironmentValue(lowerName.toUpper()).trimmed() : value;
}

// "[scheme://][user[:password]@]host[:port][/...]"; nothing when no host is left or the text holds
// characters that would break the list form.
std::optional<TProxyVariable> parseProxyVariable(const QString &value)
{
    TProxyVariable proxy;
    QString rest = value;
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        proxy.IsSocks = rest.left(schemeEnd).toLower().startsWith(QStringLiteral("socks"));
        rest = rest.mid(schemeEnd + 3);
    }
    const qsizetype pathStart = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (pathStart >= 0)
        rest.truncate(pathStart);
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString login = rest.left(at);
        const qsizetype colon = login.indexOf(u':');
        proxy.User = QUrl::fromPercentEncoding(login.left(colon).toUtf8());
        if (colon >= 0)
            proxy.Password = QUrl::fromPercentEncoding(login.mid(colon + 1).toUtf8());
        rest = rest.mid(at + 1);
    }
    if (rest.isEmpty() || rest.startsWith(u':') ||
        rest.contains(QRegularExpression(QStringLiteral("[\\s;=]"))))
        return std::nullopt;
    proxy.HostPort = rest;
    return proxy;
}

// The variable whose proxy serves scheme: its own variable, else all_proxy.
std::optional<TProxyVariable> proxyVariableFor(const ISystemFacilities &system, const QString &scheme)
{
    const QString own = variableValue(system, scheme + QStringLiteral("_proxy"));
    return parseProxyVariable(own.isEmpty() ? variableValue(system, QStringLiteral("all_proxy")) : own);
}

bool isIPv4Address(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return address.match(text).hasMatch();
}

// One no_proxy entry as masks: a domain also covers its subdomains, and ":" ends a host so that
// "example.com" does not cover "example.com.evil".
QStringList bypassMasks(QString entry)
{
    if (entry == u'*')
        return {entry};
    const qsizetype slash = entry.indexOf(u'/');
    if (slash >= 0) {
        const QString network = entry.left(slash);
        const int prefix = entry.mid(slash + 1).toInt();
        if (!isIPv4Address(network) || prefix % 8 != 0 || prefix < 8)
            return {};
        const QStringList octets = network.split(u'.').mid(0, prefix / 8);
        return {octets.join(u'.') + (prefix == 32 ? u':' : u'.')};
    }
    if (entry.contains(u':') || entry.startsWith(u'['))
        return {entry}; // an IPv6 address or an explicit port: taken as it stands
    if (entry.startsWith(QStringLiteral("*.")))
        entry.remove(0, 1);
    if (entry.startsWith(u'.'))
        return {u'*' + entry + u':'};
    if (isIPv4Address(entry))
        return {entry + u':'};
    return {entry + u':', QStringLiteral("*.") + entry + u':'};
}

QString bypassFromNoProxy(const QString &noProxy)
{
    QStringList masks;
    for (const QString &entry :
         noProxy.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
        masks += bypassMasks(entry);
    return masks.join(u' ');
}

} // namespace

TEnvironmentProxy ReadEnvironmentProxy(const ISystemFacilities &system)
{
    TEnvironmentProxy result;
    QStringList entries;
    QString socksEntry;
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")}) {
        const std::optional<TProxyVariable> proxy = proxyVariableFor(system, scheme);
        if (!proxy)
            continue;
        if (!proxy->IsSocks)
            entries += scheme + u'=' + proxy->HostPort;
        else if (socksEntry.isEmpty())
            socksEntry = QStringLiteral("socks=") + proxy->HostPort;
    }
    const std::optional<TProxyVariable> all =
        parseProxyVariable(variableValue(system, QStringLiteral("all_proxy")));
    if (socksEntry.isEmpty() && all && all->IsSocks)
        socksEntry = QStringLiteral("socks=") + all->HostPort;
    if (!socksEntry.isEmpty())
        entries += socksEntry;
    result.ProxyList = entries.join(u';');
    result.Bypass = bypassFromNoProxy(variableValue(system, QStringLiteral("no_proxy")));
    return result;
}

void ReadEnvironmentProxyLogin(const ISystemFacilities &system, const QString &scheme, QString &user,
                               QString &password)
{
    std::optional<TProxyVariable> proxy = proxyVariableFor(system, scheme);
    if (proxy && proxy->IsSocks)
        proxy.reset(); // a SOCKS proxy gives the scheme no entry, so its login is not the scheme's either
    user = proxy ? proxy->User : QString();
    password = proxy ? proxy->Password : QString();
}
