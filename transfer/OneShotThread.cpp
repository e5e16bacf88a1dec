/*
 * Takes one HTTP request through its redirects and a possible login challenge to its final answer,
 * then calls back and frees itself. It starts no thread of its own except in RunBlocking: the
 * replies' signals drive it on the event loop of the thread it lives in. sendRequest starts each
 * exchange, and finish either starts the next one or ends the request. The stopped flag, once set,
 * lets no more data or follow-up requests through.
 */
#include "transfer/OneShotThread.h"

#include <memory>

#include <QEventLoop>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include "foundation/URL.h"

namespace {

constexpr int oneShotStopCheckMs = 100;

// The challenges of a 401 answer name a scheme, and none of them is Basic.
bool asksForAnotherScheme(const QNetworkReply &reply)
{
    // The scheme may open the header or follow a comma or line break, as several challenges can be
    // joined in one value. "NTLM" alone asks for another scheme; "Negotiate, Basic realm=..." does
    // not.
    static const QRegularExpression basic(QStringLiteral("(^|[,\\n])\\s*basic(\\s|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString challenges = QString::fromLatin1(reply.rawHeader("WWW-Authenticate")).trimmed();
    return !challenges.isEmpty() && !basic.match(challenges).hasMatch();
}

} // namespace

// hasOwner lets deliver tell a request that never had an owner from one whose owner is gone.
TOneShotThread::TOneShotThread(QObject *owner, const QString &url, TCallback callback)
    : URL(url), owner(owner), hasOwner(owner != nullptr), callback(std::move(callback))
{
}

// Blocks the caller until the request has freed itself. start and stopped both run on the worker
// thread, as does the callback, so none of them may wait for the calling thread.
void TOneShotThread::RunBlocking(const std::function<TOneShotThread *()> &start,
                                 const std::function<bool()> &stopped, qint32 limitMs)
{
    // The caller may be the GUI thread: nothing else of it runs while the request's own loop does.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        QEventLoop loop;
        TOneShotThread *request = start();
        // It frees itself once it has called back.
        connect(request, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer stopCheck;
        connect(&stopCheck, &QTimer::timeout, request, [&] {
            if (stopped())
                request->abort();
        });
        if (stopped)
            stopCheck.start(oneShotStopCheckMs);
        // Neither the limit nor a stop leaves the loop directly: abort makes the request finish,
        // call back and free itself, and that ends the loop.
        if (limitMs > 0)
            QTimer::singleShot(limitMs, request, &TOneShotThread::abort);
        loop.exec();
    }));
    worker->start();
    worker->wait();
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
    // Nine redirects allow ten requests in a row, and one more if a login challenge is answered.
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
        qWarning("Request to %s not sent: %s", qPrintable(URLWithoutUserInfo(setup.URL)), qPrintable(refused));
        // The caller gets its answer later, as after a request that failed on the way.
        QMetaObject::invokeMethod(this, &TOneShotThread::deliver, Qt::QueuedConnection);
        return;
    }
    // The login is kept here because the prepared request no longer has it in its address, and
    // answering a challenge needs it.
    const TURL parsed(setup.URL);
    user = parsed.User;
    password = parsed.Password;
    redirectsLeft = setup.MaxRedirects;
    this->method = method;
    this->body = body;
    sendRequest(request);
}

void TOneShotThread::sendRequest(const QNetworkRequest &request)
{
    QNetworkReply *reply = SendOneShotRequest(manager, request, method, body);
    current = reply;
    Status = 0;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { headerArrived(*reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // The block is read even when it is dropped, so that a redirect's or challenge's body does
        // not pile up in the reply.
        const QByteArray block = reply->readAll();
        if (isAnswer(*reply) && !stopped)
            dataArrived(block);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void TOneShotThread::headerArrived(QNetworkReply &reply)
{
    Status = ResponseStatus(reply);
    // The framing check was connected first and may have aborted the reply already; a finished one
    // is left alone.
    if (!reply.isFinished() && isAnswer(reply) && !bodyWanted(reply)) {
        // Set before the abort, which can run finish at once: finish then passes on no data and
        // reports the answer as incomplete, though its tags are still delivered.
        stopped = true;
        reply.abort();
    }
}

bool TOneShotThread::isAnswer(const QNetworkReply &reply) const
{
    return RedirectTarget(reply).isEmpty() && !answersChallenge(reply);
}

// Only a request that carried the login in Basic, so one to the login's own origin, is answered again.
bool TOneShotThread::answersChallenge(const QNetworkReply &reply) const
{
    return !challengeAnswered && ResponseStatus(reply) == 401 && reply.request().hasRawHeader("Authorization") &&
           asksForAnotherScheme(reply);
}

bool TOneShotThread::followRedirect(const QNetworkReply &reply, const QUrl &target)
{
    const std::optional<QNetworkRequest> next =
        redirectsLeft > 0 ? RedirectRequest(reply.request(), target) : std::nullopt;
    if (!next || !followsRedirect(target))
        return false;
    --redirectsLeft;
    RedirectedTo = target;
    // As browsers do: only 307 and 308 send the body again.
    const qint32 status = ResponseStatus(reply);
    // A POST answered with 302 goes on as a GET without a body, and stays one for later redirects;
    // after a 307 it is repeated as it was.
    if (method == TOneShotMethod::Post && status != 307 && status != 308) {
        method = TOneShotMethod::Get;
        body.clear();
    }
    sendRequest(*next);
    return true;
}

void TOneShotThread::finish(QNetworkReply *reply)
{
    if (const qint32 status = ResponseStatus(*reply); status != 0)
        Status = status;
    if (!stopped && answersChallenge(*reply)) {
        // The client answers the challenge from the address's login, once.
        challengeAnswered = true;
        QNetworkRequest again(reply->request());
        // The Basic header has to go, so that the client can answer with the scheme the server
        // asked for, using the login put into the address.
        again.setRawHeader("Authorization", QByteArray());
        QUrl address = again.url();
        // Decoded mode takes a percent sign in the login literally instead of as the start of an
        // escape.
        address.setUserName(user, QUrl::DecodedMode);
        address.setPassword(password, QUrl::DecodedMode);
        again.setUrl(address);
        sendRequest(again);
        return;
    }
    // One not followed (too many, or to a less safe address) is refused: the request got no answer.
    if (const QUrl target = RedirectTarget(*reply); !stopped && !target.isEmpty()) {
        // Result has not been filled from this reply, so a refused redirect yields no response
        // tags.
        if (!followRedirect(*reply, target))
            end(false);
        return;
    }
    // Bytes not yet announced by readyRead are passed on before requestEnded, which must see the
    // whole body.
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty() && !stopped)
        dataArrived(rest);
    // Filled before end, so that requestEnded can still work on it before the callback gets it.
    Result = ResponseTags(*reply, RedirectedTo.toString());
    end(!stopped && ResponseComplete(*reply));
}

void TOneShotThread::end(bool complete)
{
    requestEnded(complete);
    deliver();
}

void TOneShotThread::abort()
{
    stopped = true;
    if (current)
        current->abort();
}

void TOneShotThread::deliver()
{
    if (callback && (owner || !hasOwner)) {
        // An exception must not travel through Qt's signal handling, nor skip the deletion below.
        try {
            callback(URL, Result);
        } catch (...) {
        }
    }
    // Deferred, because this can run inside a signal of a reply that the object's own manager
    // holds.
    deleteLater();
}
