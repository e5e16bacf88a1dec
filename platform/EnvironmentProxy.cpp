/*
 * Turns the proxy environment variables into the list and bypass forms of a system proxy setting,
 * and matches hosts against such a bypass list. For reading, a variable's text is fetched, parsed
 * into host, login and SOCKS flag, and then either joined into the list or asked for its login.
 * For matching, the list is split at blanks and each entry is tried as a wildcard, a network, or a
 * host with an optional port. Nothing is kept between calls.
 */
#include "platform/EnvironmentProxy.h"

#include <algorithm>
#include <optional>

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "platform/SystemFacilities.h"

namespace {

// One parsed variable. HostPort stays raw text, port unchecked, while the login is already
// percent-decoded.
struct TProxyVariable
{
    bool IsSocks = false;
    QString HostPort;
    QString User;
    QString Password;
};

// The lower-case name wins; the upper-case one is read only when the first is unset or blank.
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
        // Covers socks5, socks5h and the like; a text without a scheme counts as a plain proxy.
        proxy.IsSocks = rest.left(schemeEnd).toLower().startsWith(QStringLiteral("socks"));
        rest = rest.mid(schemeEnd + 3);
    }
    // Cut before the login is sought, so that an @ in the path is not taken for the login's end. A
    // /, ? or # inside a password must therefore come percent-encoded.
    const qsizetype pathStart = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (pathStart >= 0)
        rest.truncate(pathStart);
    // The last @ ends the login, so a password may hold one: "u:p@x@host:8080" gives user u,
    // password p@x and host:8080.
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString login = rest.left(at);
        const qsizetype colon = login.indexOf(u':');
        // Without a colon the index is -1, and left(-1) yields the whole login as the user name.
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
    // A variable of the scheme's own that is set but cannot be parsed gives nothing; all_proxy
    // does not step in for it.
    return parseProxyVariable(own.isEmpty() ? variableValue(system, QStringLiteral("all_proxy")) : own);
}

// Any run of commas and blanks becomes one blank: "a, b,,c" gives "a b c".
QString bypassFromNoProxy(const QString &noProxy)
{
    return noProxy.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts).join(u' ');
}

// The address text names, an IPv6 literal with or without its brackets; nothing for a name.
std::optional<QHostAddress> addressOf(QString text)
{
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}

// "address/prefix": only addresses, never names that begin like one.
bool networkMatches(const QString &entry, const QString &host)
{
    const std::pair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
    const std::optional<QHostAddress> address = addressOf(host);
    // parseSubnet reports text that is no network as prefix -1.
    return network.second >= 0 && address && address->isInSubnet(network);
}

// An entry's host part and its port, 0 when it names none; nothing when the port is not one.
std::optional<std::pair<QString, int>> splitEntry(const QString &entry)
{
    // -1 means no port. In "[::1]:8080" the bracket closes at 4, so the colon is at 5 and the
    // parts are "[::1]" and 8080.
    qsizetype colon = -1;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        colon = entry.size() > close + 1 ? close + 1 : -1;
        if (colon >= 0 && entry[colon] != u':')
            return std::nullopt;
    } else if (entry.count(u':') == 1) {
        // Only a single colon marks a port; a bare IPv6 address has more and stays whole.
        colon = entry.indexOf(u':');
    }
    if (colon < 0)
        return std::pair{entry, 0};
    bool isNumber = false;
    const int port = entry.mid(colon + 1).toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535)
        return std::nullopt;
    return std::pair{entry.left(colon), port};
}

bool hostEntryMatches(QString name, const QString &host)
{
    // Compared as addresses, so two spellings of one IPv6 address match.
    if (const std::optional<QHostAddress> address = addressOf(name))
        return addressOf(host) == address;
    // Takes off the star alone; the next step removes the dot, so "*.example.org" ends as
    // "example.org".
    if (name.startsWith(QStringLiteral("*.")))
        name.remove(0, 1);
    if (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty() || name.contains(u'*') || addressOf(host))
        return false;
    const QString wanted = name.toLower();
    const QString lowerHost = host.toLower();
    // The added dot keeps "example.org" from matching "badexample.org".
    return lowerHost == wanted || lowerHost.endsWith(u'.' + wanted);
}

bool entryMatches(const QString &entry, const QString &host, int port)
{
    if (entry == u'*')
        return true;
    if (entry == u"<local>")
        return !host.contains(u'.');
    if (entry.contains(u'/'))
        return networkMatches(entry, host);
    const std::optional<std::pair<QString, int>> parts = splitEntry(entry);
    return parts && (parts->second == 0 || parts->second == port) && hostEntryMatches(parts->first, host);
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
        // Plain proxies get an entry per scheme, but the list has one socks entry, so the first
        // SOCKS proxy in the order http, https, ftp is kept.
        if (!proxy->IsSocks)
            entries += scheme + u'=' + proxy->HostPort;
        else if (socksEntry.isEmpty())
            socksEntry = QStringLiteral("socks=") + proxy->HostPort;
    }
    // When all three schemes have variables of their own, the loop never looks at all_proxy; a
    // SOCKS proxy there still fills a vacant socks entry.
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

bool SystemBypassMatches(const QString &BypassList, const QString &Host, int Port)
{
    QString host = Host.trimmed();
    if (host.endsWith(u'.'))
        host.chop(1); // "example.org." is the same host
    const QStringList entries = BypassList.split(u' ', Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return entryMatches(entry.trimmed(), host, Port); });
}
