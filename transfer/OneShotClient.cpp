#include "transfer/OneShotClient.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

#include "foundation/PortNumber.h"
#include "foundation/URL.h"
#include "transfer/AnswerFraming.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/HTTPRequest.h"

namespace {

std::optional<QNetworkProxy> clientProxy(const std::optional<TProxySettings> &proxy, QString &refused)
{
    if (!proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (proxy->ProxyType == ptSOCKS4) {
        refused = QStringLiteral("SOCKS 4 proxies are not supported");
        return std::nullopt;
    }
    if (proxy->ProxyType == ptSOCKS5)
        type = QNetworkProxy::Socks5Proxy;
    const std::optional<quint16> port = portNumber(proxy->Port);
    if (!port) {
        refused = QStringLiteral("the proxy's port %1 is outside 1 to 65535").arg(proxy->Port);
        return std::nullopt;
    }
    // An HTTP proxy forwards http requests and tunnels https ones with CONNECT.
    QNetworkProxy result(type, proxy->Host, *port);
    if (!proxy->User.isEmpty()) {
        result.setUser(proxy->User);
        result.setPassword(proxy->Password);
    }
    return result;
}

bool headerTextsSafe(const TOneShotSetup &setup, QString &refused)
{
    for (const QString *text : {&setup.Referer, &setup.Cookie, &setup.UserAgent}) {
        if (HoldsLineBreak(*text)) {
            refused = QStringLiteral("a header text holds a line break");
            return false;
        }
    }
    return true;
}

// The value after name at the start of a line of the lower-cased header text, up to ";" or the line end.
QString headerValue(const QByteArray &headerText, const QByteArray &name)
{
    const qsizetype start = headerText.indexOf('\n' + name);
    if (start < 0)
        return {};
    const qsizetype valueStart = start + 1 + name.size();
    qsizetype end = valueStart;
    while (end < headerText.size() && headerText[end] != ';' && headerText[end] != '\r' &&
           headerText[end] != '\n')
        ++end;
    return QString::fromLatin1(headerText.mid(valueStart, end - valueStart)).trimmed();
}

// The answer's header as the framing is read from: the client joins repeated fields with ", ", which
// reads as the same list.
QByteArray answerHeader(const QNetworkReply &reply)
{
    QByteArray header = "HTTP/1.1 " + QByteArray::number(ResponseStatus(reply)) + "\r\n";
    for (const QNetworkReply::RawHeaderPair &field : reply.rawHeaderPairs())
        header += field.first + ": " + field.second + "\r\n";
    return header;
}

// Why the answer cannot be taken; no range is ever asked, so only the whole file answers.
QString answerFault(const QNetworkReply &reply)
{
    const qint32 status = ResponseStatus(reply);
    return status == 0 ? QString() : AnswerFramingFault(answerHeader(reply), status, 0, true);
}

QString tag(const char *key, const QString &value)
{
    const QString name = QLatin1String(key);
    return u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>';
}

} // namespace

bool PrepareOneShotRequest(QNetworkAccessManager &manager, const TOneShotSetup &setup,
                           QNetworkRequest &request, QString &refused)
{
    const std::optional<QNetworkProxy> proxy = clientProxy(setup.Proxy, refused);
    if (!proxy || !headerTextsSafe(setup, refused))
        return false;
    manager.setProxy(*proxy);
    const TURL parsed(setup.URL);
    // Kept out of the address: the client would answer a refusal with the same login again.
    request = QNetworkRequest(QUrl(URLWithoutUserInfo(parsed.URL)));
    // The address's login, whole (a blank or an escape in the password included), goes with the first
    // request: its server never refuses a login it was not offered.
    if (parsed.HasUserInfo && !parsed.User.isEmpty())
        request.setRawHeader("Authorization",
                             BasicAuthorization(parsed.User, parsed.Password).toLatin1());
    // Bodies must arrive as the server stores them.
    request.setRawHeader("Accept-Encoding", "identity");
    // The referer goes to this server and to any it redirects to: never with a login.
    if (const QString referer = URLWithoutUserInfo(setup.Referer); !referer.isEmpty())
        request.setRawHeader("Referer", referer.toUtf8());
    if (!setup.Cookie.isEmpty())
        request.setRawHeader("Cookie", setup.Cookie.toUtf8());
    if (!setup.ContentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, setup.ContentType);
    if (!setup.UserAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, setup.UserAgent);
    request.setTransferTimeout(setup.TimeoutMs);
    // Followed by hand: the client's own policy would send the cookie to every host on the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return true;
}

QUrl RedirectTarget(const QNetworkReply &reply)
{
    static const QList<qint32> redirects{301, 302, 303, 307, 308};
    const QByteArray location = reply.rawHeader("Location");
    if (!redirects.contains(ResponseStatus(reply)) || location.isEmpty() || !answerFault(reply).isEmpty())
        return {};
    return reply.url().resolved(QUrl::fromEncoded(location));
}

std::optional<QNetworkRequest> RedirectRequest(const QNetworkRequest &previous, const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    const bool fromSecure = previous.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!target.isValid() || (scheme != u"http" && scheme != u"https") || (fromSecure && scheme == u"http"))
        return std::nullopt;
    QNetworkRequest next(previous);
    next.setUrl(target);
    if (!SameHost(previous.url().host(), target.host()))
        next.setRawHeader("Cookie", QByteArray());
    if (!SameOrigin(previous.url(), target))
        next.setRawHeader("Authorization", QByteArray());
    return next;
}

QNetworkReply *SendOneShotRequest(QNetworkAccessManager &manager, const QNetworkRequest &request,
                                  TOneShotMethod method, const QByteArray &body)
{
    QNetworkReply *reply = method == TOneShotMethod::Head   ? manager.head(request)
                           : method == TOneShotMethod::Post ? manager.post(request, body)
                                                            : manager.get(request);
    AbortOnBrokenFraming(*reply);
    return reply;
}

void AbortOnBrokenFraming(QNetworkReply &reply)
{
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [&reply] {
        if (const QString fault = answerFault(reply); !fault.isEmpty()) {
            qWarning("Answer from %s not taken: %s", qPrintable(URLWithoutUserInfo(reply.url().toString())),
                     qPrintable(fault));
            reply.abort();
        }
    });
}

qint32 ResponseStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool ResponseComplete(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (!answerFault(reply).isEmpty())
        return false;
    if (error == QNetworkReply::NoError)
        return true;
    // Errors from the content class on are the server's statuses; those below are failures to get an answer.
    return ResponseStatus(reply) != 0 && error >= QNetworkReply::ContentAccessDenied &&
           error != QNetworkReply::ProtocolFailure;
}

QString ResponseTags(const QNetworkReply &reply, const QString &redirectTarget)
{
    if (ResponseStatus(reply) != 200 || !answerFault(reply).isEmpty())
        return {};
    QByteArray headerText = "\n";
    for (const QNetworkReply::RawHeaderPair &header : reply.rawHeaderPairs())
        headerText += header.first + ": " + header.second + "\r\n";
    headerText = headerText.toLower();

    QString tags = tag("responseCode", QStringLiteral("200"));
    if (!redirectTarget.isEmpty())
        tags += tag("redirectedURL", redirectTarget);
    if (headerText.contains("\naccept-ranges: bytes"))
        tags += tag("resumeSupport", QStringLiteral("1"));
    tags += tag("contentType", headerValue(headerText, "content-type: "));
    tags += tag("lastModified", headerValue(headerText, "last-modified: ").toUpper());
    const TAnswerFraming framing = ReadAnswerFraming(answerHeader(reply));
    tags += tag("contentLength",
                framing.Kind == TAnswerFraming::TKind::Length ? QString::number(framing.Length) : QString());
    return tags;
}
