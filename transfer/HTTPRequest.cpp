#include "transfer/HTTPRequest.h"

#include <QStringList>

#include "foundation/URL.h"

namespace {

// The address as a proxy needs it: never the login (it goes in its own header) nor the fragment.
QString proxyRequestTarget(const THTTPRequestParts &parts)
{
    const qint32 defaultPort = parts.Protocol == QLatin1String("https") ? 443 : 80;
    QString target = parts.Protocol + QStringLiteral("://") + parts.Host;
    if (parts.Port >= 1 && parts.Port != defaultPort)
        target += u':' + QString::number(parts.Port);
    return target + parts.Document;
}

QString requestLine(const THTTPRequestParts &parts, const QString &version)
{
    const QString method = !parts.PostData.isEmpty() ? QStringLiteral("POST ")
                           : parts.SizeQuery         ? QStringLiteral("HEAD ")
                                                     : QStringLiteral("GET ");
    const bool httpProxy = parts.ProxyType != ptSOCKS4 && parts.ProxyType != ptSOCKS5;
    if (parts.UseProxy && parts.TunnelState == 0 && httpProxy)
        return method + EscapeURLPercentAndSpaces(proxyRequestTarget(parts)) + u' ' + version;
    if (parts.UseProxy && parts.TunnelState == 1)
        return QStringLiteral("CONNECT ") + EscapeURLPercentAndSpaces(parts.Host) + u':' +
               EscapeURLPercentAndSpaces(QString::number(parts.Port)) + u' ' + version;
    return method + EscapeURLPercentAndSpaces(parts.Document) + u' ' + version;
}

QString rangeLine(const THTTPRequestParts &parts)
{
    if (parts.SkipRange)
        return {};
    if (parts.Position > 0)
        return QStringLiteral("Range: bytes=%1-").arg(parts.Position);
    if (parts.Position < 0) // the sign turns it into a request for the last bytes
        return QStringLiteral("Range: bytes=%1").arg(parts.Position);
    return parts.GzipRangeProbe ? QStringLiteral("Range: bytes=0-1") : QString();
}

QString hostLine(const THTTPRequestParts &parts)
{
    QString line = QStringLiteral("Host: ") + parts.Host;
    if (parts.Port >= 1 && parts.Port != 80 && parts.Port != 443)
        line += u':' + QString::number(parts.Port);
    return line;
}

void addServerLines(const THTTPRequestParts &parts, const QString &version, QStringList &lines)
{
    if (!parts.UserAgent.isEmpty())
        lines << QStringLiteral("User-Agent: ") + parts.UserAgent;
    if (!parts.Cookie.isEmpty())
        lines << QStringLiteral("Cookie: ") + parts.Cookie;
    lines << QStringLiteral("Accept: */*") << QStringLiteral("Accept-Encoding: identity");
    if (!parts.Referer.isEmpty())
        lines << QStringLiteral("Referer: ") + parts.Referer;
    if (const QString range = rangeLine(parts); !range.isEmpty())
        lines << range;
    if (parts.NoCache) {
        if (version != QLatin1String("HTTP/1.1"))
            lines << QStringLiteral("Pragma: no-cache");
        lines << QStringLiteral("Cache-Control: no-cache");
    }
    lines << hostLine(parts);
    if (!parts.PostData.isEmpty())
        lines << QStringLiteral("Content-Length: %1").arg(parts.PostData.size())
              << QStringLiteral("Content-Type: application/x-www-form-urlencoded");
    if (!parts.Authorization.isEmpty())
        lines << QStringLiteral("Authorization: ") + parts.Authorization;
    if (parts.KeepAlive)
        lines << QStringLiteral("Connection: Keep-Alive");
}

void addProxyLines(const THTTPRequestParts &parts, QStringList &lines)
{
    // Inside an open tunnel the lines would reach the server, not the proxy: its login stays out of them.
    if (!parts.UseProxy || parts.ProxyType == ptSOCKS4 || parts.ProxyType == ptSOCKS5 ||
        parts.TunnelState == 2)
        return;
    if (!parts.ProxyAuthorization.isEmpty())
        lines << QStringLiteral("Proxy-Authorization: ") + parts.ProxyAuthorization;
    if (parts.ProxyKeepAlive)
        lines << QStringLiteral("Proxy-Connection: Keep-Alive");
}

// The line's value from after "Name: " on.
void maskValue(QString &line, qsizetype valueStart, bool keepScheme)
{
    if (keepScheme) {
        const qsizetype blank = line.indexOf(u' ', valueStart);
        if (blank >= 0)
            valueStart = blank + 1;
    }
    line.replace(valueStart, line.size() - valueStart, QString(line.size() - valueStart, u'*'));
}

} // namespace

bool HoldsLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

QByteArray BuildHTTPRequest(const THTTPRequestParts &parts, QString &refused)
{
    const QString version = parts.PostData.isEmpty() ? parts.HTTPVersion : QStringLiteral("HTTP/1.0");
    QStringList lines{requestLine(parts, version)};
    if (parts.TunnelState != 1)
        addServerLines(parts, version, lines);
    addProxyLines(parts, lines);

    QByteArray request;
    for (const QString &line : lines) {
        if (HoldsLineBreak(line)) {
            refused = line.section(u' ', 0, 0);
            return {};
        }
        request += line.toUtf8() + "\r\n";
    }
    refused.clear();
    return request + "\r\n";
}

QString MaskedRequestText(const QByteArray &request)
{
    static const struct
    {
        QLatin1String name;
        bool keepScheme;
    } secrets[] = {{QLatin1String("Authorization: "), true},
                   {QLatin1String("Proxy-Authorization: "), true},
                   {QLatin1String("Cookie: "), false}};
    QStringList lines = QString::fromUtf8(request).split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        for (const auto &secret : secrets)
            if (line.startsWith(secret.name, Qt::CaseInsensitive))
                maskValue(line, secret.name.size(), secret.keepScheme);
    return lines.join(QStringLiteral("\r\n"));
}

QString CutAfterLastSlash(const QString &url)
{
    // A "/" in the query or the fragment names no folder.
    const TURLAuthority authority = URLAuthority(url);
    const qsizetype pathStart = qMax<qsizetype>(authority.End, 0);
    qsizetype pathEnd = pathStart;
    while (pathEnd < url.size() && url[pathEnd] != u'?' && url[pathEnd] != u'#')
        ++pathEnd;
    const qsizetype slash = pathEnd > 0 ? url.lastIndexOf(u'/', pathEnd - 1) : -1;
    if (slash >= pathStart)
        return url.left(slash + 1);
    // An address without a path is its server's root.
    return authority.End < 0 ? url : url.left(pathEnd) + u'/';
}
