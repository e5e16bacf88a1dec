#include "transfer/HTTPSGET.h"

#include <memory>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

namespace {

struct TOutcome
{
    qint32 Status = 0; // 0, 200, 204, 403 or 404
    QByteArray Body;
};

qint32 reportedStatus(qint32 status)
{
    switch (status) {
    case 200:
    case 206:
        return 200;
    case 204:
    case 403:
    case 404:
        return status;
    default:
        return 0;
    }
}

// Runs on its own thread, whose event loop carries the request.
TOutcome fetch(const TOneShotSetup &setup, TOneShotMethod method)
{
    TOutcome outcome;
    QNetworkAccessManager manager;
    QNetworkRequest request;
    QString refused;
    if (!PrepareOneShotRequest(manager, setup, request, refused)) {
        qWarning("Request to %s not sent: %s", qPrintable(setup.URL), qPrintable(refused));
        return outcome;
    }
    const std::unique_ptr<QNetworkReply> reply(SendOneShotRequest(manager, request, method, {}));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(setup.TimeoutMs, reply.get(), &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    if (ResponseComplete(*reply)) {
        outcome.Status = reportedStatus(ResponseStatus(*reply));
        outcome.Body = reply->readAll();
    }
    return outcome;
}

} // namespace

void THTTPSGET::Get(const QString &URL, TOneShotMethod method, const QString &userAgent,
                    qint32 /*httpVersion*/, qint32 timeoutMs, const TProxySettings *proxy, QString &result)
{
    TOneShotSetup setup;
    setup.URL = URL;
    setup.UserAgent = userAgent;
    setup.TimeoutMs = timeoutMs;
    if (proxy)
        setup.Proxy = *proxy;

    TOutcome outcome;
    // The caller blocks without running its own event loop, so nothing else of it runs meanwhile.
    const std::unique_ptr<QThread> worker(QThread::create([&] { outcome = fetch(setup, method); }));
    worker->start();
    worker->wait();

    if (outcome.Status == 200)
        result = method == TOneShotMethod::Head ? QStringLiteral("200") : QString::fromUtf8(outcome.Body);
    else if (outcome.Status != 0)
        result = QString::number(outcome.Status);
}
