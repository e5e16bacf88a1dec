#include "transfer/PageRedirects.h"

#include <memory>
#include <utility>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "foundation/URL.h"
#include "transfer/HTTPAuthentication.h"
#include "transfer/OneShotClient.h"

namespace {

// As many as the program's other single requests follow.
constexpr qint32 MaxPageRedirects = 9;
constexpr qint32 PageTimeoutMs = 30000;
constexpr int StopCheckMs = 100;

// The status of the answer to request (0 when none came) and where it sends to. Only its header is
// waited for: the page itself is the reader's to fetch.
std::pair<qint32, QUrl> statusAndRedirect(QNetworkAccessManager &manager, const QNetworkRequest &request,
                                          const std::function<bool()> &stopped)
{
    const std::unique_ptr<QNetworkReply> reply(SendOneShotRequest(manager, request, TOneShotMethod::Get, {}));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (stopped && stopped())
            reply->abort();
    });
    stopCheck.start(StopCheckMs);
    if (!reply->isFinished())
        loop.exec();
    std::pair<qint32, QUrl> answer{ResponseStatus(*reply), RedirectTarget(*reply)};
    reply->abort();
    return answer;
}

QString followRedirects(const TURL &login, const QString &page, const std::optional<TProxySettings> &proxy,
                        const std::function<bool()> &stopped)
{
    TOneShotSetup setup;
    setup.URL = URLWithoutUserInfo(page);
    setup.TimeoutMs = PageTimeoutMs;
    setup.Proxy = proxy;
    QNetworkAccessManager manager;
    QNetworkRequest request;
    QString refused;
    if (!PrepareOneShotRequest(manager, setup, request, refused))
        return setup.URL;
    const QUrl first = request.url();
    request.setRawHeader("Authorization", BasicAuthorization(login.User, login.Password).toLatin1());
    for (qint32 redirects = 0;; ++redirects) {
        const auto [status, target] = statusAndRedirect(manager, request, stopped);
        const std::optional<QNetworkRequest> next =
            target.isEmpty() || redirects == MaxPageRedirects ? std::nullopt : RedirectRequest(request, target);
        const QString here = request.url() == first ? setup.URL : request.url().toString(QUrl::FullyEncoded);
        // An answer that sends nowhere else keeps the login; one that failed, or whose redirect the program
        // refuses, none: the reader would carry it along. A refused login is not sent a second time.
        if (!next)
            return status != 0 && status / 100 != 3 && status != 401 ? URLWithLogin(here, login.User, login.Password)
                                                                      : here;
        // Past the origin the reader goes on without the login.
        if (!SameOrigin(target, first))
            return target.toString(QUrl::FullyEncoded);
        request = *next;
    }
}

} // namespace

QString PageAfterRedirects(const QString &page, const std::optional<TProxySettings> &proxy,
                           const std::function<bool()> &stopped)
{
    const TURL login(page);
    if (login.User.isEmpty() && login.Password.isEmpty())
        return page;
    QString end;
    // The caller may be the GUI thread: nothing else of it runs while the requests' own loop does.
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { end = followRedirects(login, page, proxy, stopped); }));
    worker->start();
    worker->wait();
    return end;
}
