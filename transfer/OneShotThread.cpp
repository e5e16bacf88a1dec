#include "transfer/OneShotThread.h"

#include <QNetworkReply>
#include <QUrl>

TOneShotThread::TOneShotThread(QObject *owner, const QString &url, TCallback callback)
    : URL(url), owner(owner), hasOwner(owner != nullptr), callback(std::move(callback))
{
}

TOneShotSetup TOneShotThread::threadSetup(const QString &url, const QString &referer, const QString &cookie,
                                          const QString &userAgent, const TProxySettings *proxy)
{
    TOneShotSetup setup;
    setup.URL = url;
    setup.Referer = referer;
    setup.Cookie = cookie;
    setup.UserAgent = userAgent;
    setup.TimeoutMs = 30000;
    setup.MaxRedirects = 9;
    if (proxy)
        setup.Proxy = *proxy;
    return setup;
}

void TOneShotThread::send(const TOneShotSetup &setup, TOneShotMethod method, const QByteArray &body)
{
    QNetworkRequest request;
    QString refused;
    if (!PrepareOneShotRequest(manager, setup, request, refused)) {
        qWarning("Request to %s not sent: %s", qPrintable(setup.URL), qPrintable(refused));
        // The caller gets its answer later, as after a request that failed on the way.
        QMetaObject::invokeMethod(this, &TOneShotThread::deliver, Qt::QueuedConnection);
        return;
    }
    redirectsLeft = setup.MaxRedirects;
    this->method = method;
    this->body = body;
    sendRequest(request);
}

void TOneShotThread::sendRequest(const QNetworkRequest &request)
{
    QNetworkReply *reply = SendOneShotRequest(manager, request, method, body);
    // A redirect's own body is never the answer.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray block = reply->readAll();
        if (RedirectTarget(*reply).isEmpty())
            dataArrived(block);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

bool TOneShotThread::followRedirect(const QNetworkReply &reply, const QUrl &target)
{
    const std::optional<QNetworkRequest> next =
        redirectsLeft > 0 ? RedirectRequest(reply.request(), target) : std::nullopt;
    if (!next)
        return false;
    --redirectsLeft;
    redirectTarget = target.toString();
    // As browsers do: only 307 and 308 send the body again.
    const qint32 status = ResponseStatus(reply);
    if (method == TOneShotMethod::Post && status != 307 && status != 308) {
        method = TOneShotMethod::Get;
        body.clear();
    }
    sendRequest(*next);
    return true;
}

void TOneShotThread::finish(QNetworkReply *reply)
{
    const QUrl target = RedirectTarget(*reply);
    if (!target.isEmpty()) {
        // One not followed (too many, or to a less safe address) is refused: the request got no answer.
        if (!followRedirect(*reply, target)) {
            requestEnded(false);
            deliver();
        }
        return;
    }
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty())
        dataArrived(rest);
    Result = ResponseTags(*reply, redirectTarget);
    requestEnded(ResponseComplete(*reply));
    deliver();
}

void TOneShotThread::deliver()
{
    if (callback && (owner || !hasOwner)) {
        try {
            callback(URL, Result);
        } catch (...) {
        }
    }
    deleteLater();
}
