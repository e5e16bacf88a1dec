/*
 * Fills proxy settings, converts them to and from a URL, and tests a host against a bypass list.
 * Both conversions go through ProxySchemes, one using the proxy type as an index and the other
 * searching for the scheme to get the type back. The bypass test turns each mask into a regular
 * expression and stops at the first match.
 */
#include "transfer/ProxyDeclarations.h"

#include <QRegularExpression>
#include <QUrl>

// The order must stay that of the TProxyType values: ptSOCKS5 is 3 and finds "socks5" here.
const QStringList ProxySchemes{QStringLiteral("http"), QStringLiteral("http(s)"), QStringLiteral("socks4"),
                               QStringLiteral("socks5"), QStringLiteral("ftp")};

namespace {

// The mask as an expression anchored at the start: "*" is any text, everything else is literal.
QRegularExpression maskExpression(const QString &mask)
{
    // Cutting at "*" first lets the pieces be escaped without touching the wildcard: "10.0.*"
    // becomes "^10\.0\..*". With no anchor at the end, "example.com" also matches
    // "example.com:8080", so a mask may leave out the port.
    QStringList parts = mask.split(u'*');
    for (QString &part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(u'^' + parts.join(QStringLiteral(".*")),
                              QRegularExpression::CaseInsensitiveOption);
}

bool maskMatches(const QString &mask, const QString &hostPort)
{
    if (mask == u"<local>")
        return !hostPort.contains(u'.');
    return maskExpression(mask).match(hostPort).hasMatch();
}

} // namespace

void SetProxySettings(TProxySettings &Settings, const QString &Host, qint32 Port, const QString &User,
                      const QString &Password, bool TransientCopy, TProxyType ProxyType, bool NoCache,
                      bool PassiveFTP)
{
    Settings.Host = Host == u"127.1" ? QStringLiteral("127.0.0.1") : Host;
    Settings.Port = Port;
    Settings.User = User;
    Settings.Password = Password;
    Settings.TransientCopy = TransientCopy;
    Settings.ProxyType = ProxyType;
    Settings.NoCache = NoCache;
    Settings.PassiveFTP = PassiveFTP;
}

QString ProxySettingsToURL(const TProxySettings &Settings)
{
    // A login holding "@", ":" or "/" would otherwise change where the address points.
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    QString login;
    // A password without a user name is left out of the URL.
    if (!Settings.User.isEmpty()) {
        login = encoded(Settings.User);
        if (!Settings.Password.isEmpty())
            login += u':' + encoded(Settings.Password);
        login += u'@';
    }
    return ProxySchemes.value(Settings.ProxyType) + QStringLiteral("://") + login + Settings.Host + u':' +
           QString::number(Settings.Port);
}

TProxySettings ProxySettingsFromURL(const QString &Text)
{
    TProxySettings settings;
    const qsizetype schemeEnd = Text.indexOf(QLatin1String("://"));
    const qsizetype type = schemeEnd < 0 ? -1 : ProxySchemes.indexOf(Text.left(schemeEnd));
    // Read past the scheme, which "http(s)" would make an invalid address.
    const QUrl rest(QStringLiteral("proxy") + Text.mid(schemeEnd), QUrl::StrictMode);
    if (type >= 0 && rest.isValid())
        SetProxySettings(settings, rest.host(), rest.port(), rest.userName(QUrl::FullyDecoded),
                         rest.password(QUrl::FullyDecoded), false, TProxyType(type), false, false);
    return settings;
}

bool ProxyAppliesToHost(const QString &HostPort, const QString &BypassList)
{
    for (const QString &mask : BypassList.split(u' ', Qt::SkipEmptyParts)) {
        // An empty mask would match every host.
        const QString trimmed = mask.trimmed();
        if (!trimmed.isEmpty() && maskMatches(trimmed, HostPort))
            return false;
    }
    return true;
}
