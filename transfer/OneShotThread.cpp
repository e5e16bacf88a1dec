#include "transfer/OneShotThread.h"

#include <QNetworkReply>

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
    QNetworkReply *reply = SendOneShotRequest(manager, request, method, body);
    connect(reply, &QNetworkReply::redirected, this,
            [this](const QUrl &target) { redirectTarget = target.toString(); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { dataArrived(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void TOneShotThread::finish(QNetworkReply *reply)
{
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
