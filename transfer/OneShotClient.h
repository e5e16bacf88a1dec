#pragma once

#include <optional>

#include <QNetworkRequest>
#include <QString>

#include "transfer/ProxyDeclarations.h"

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// How the single requests outside the download engine are set up and how their answers are read. They go
// as HTTP/1.1, or HTTP/2 where an https server offers it: a caller's HTTP/1.0 is taken as HTTP/1.1.

enum class TOneShotMethod
{
    Get,
    Head,
    Post
};

struct TOneShotSetup
{
    QString URL;
    QString Referer; // empty: none
    QString Cookie;  // empty: none
    QString UserAgent;
    QString ContentType;                 // of a POST body
    qint32 TimeoutMs = 30000;            // without data
    qint32 MaxRedirects = 0;             // followed by the caller (RedirectRequest)
    std::optional<TProxySettings> Proxy; // none: a direct connection
};

// Points manager at the proxy and builds the request, the address's login as a Basic header and not in
// its address; false, with why, when it cannot go as asked (a header text with a line break, a proxy the
// client cannot speak). It never falls back to a direct connection.
bool PrepareOneShotRequest(QNetworkAccessManager &manager, const TOneShotSetup &setup,
                           QNetworkRequest &request, QString &refused);
// The address a 301, 302, 303, 307 or 308 response with a Location sends to, resolved against the
// request's; empty for any other response.
QUrl RedirectTarget(const QNetworkReply &reply);
// The request that follows previous to target, or none when that redirect is refused: a scheme other than
// http and https, or from https to http. The cookie goes no further than the host it was set for, the
// login no further than its origin.
std::optional<QNetworkRequest> RedirectRequest(const QNetworkRequest &previous, const QUrl &target);
// Sends request by method (body for a POST); the reply belongs to manager. An answer whose framing is
// broken is aborted before any of its body is handed on.
QNetworkReply *SendOneShotRequest(QNetworkAccessManager &manager, const QNetworkRequest &request,
                                  TOneShotMethod method, const QByteArray &body);
// Aborts reply once its header shows that its body cannot be told from what follows it, or that it is
// a part where the whole was asked for.
void AbortOnBrokenFraming(QNetworkReply &reply);

// The last response's status code; 0 when none arrived.
qint32 ResponseStatus(const QNetworkReply &reply);
// Whether the response arrived whole, whatever its status: not after a failed connection, a cut body, a
// broken framing, a time-out or a refused redirect.
bool ResponseComplete(const QNetworkReply &reply);
// The tag result of a 200 response: response code, redirect target (when not empty), resume support,
// media type, last modification (upper case) and length; empty for any other status.
QString ResponseTags(const QNetworkReply &reply, const QString &redirectTarget);
