#pragma once

#include <functional>

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "transfer/OneShotClient.h"

class QNetworkReply;

// One request outside the download engine, with the redirects it follows, that runs beside its caller's
// other work and hands its tag result to a callback there, then frees itself. Every single request goes
// this way: the address's login goes at once in Basic and only to the address's own origin, a server there
// that asks for another scheme gets it once in that scheme, and a refused login is never sent again. The
// result starts from the tags of a 200 response; subclasses add to it.
class TOneShotThread : public QObject
{
    Q_OBJECT
public:
    // Takes the address the request was made for and its result.
    using TCallback = std::function<void(const QString &url, const QString &result)>;

    // For callers that wait for the answer: start makes a request on a thread of its own, whose events
    // carry it, and the caller blocks until the request has called back. The request is aborted once
    // stopped() turns true or, above 0, limitMs have passed.
    static void RunBlocking(const std::function<TOneShotThread *()> &start, const std::function<bool()> &stopped,
                            qint32 limitMs);

protected:
    // With an owner, the callback is dropped once the owner is gone.
    TOneShotThread(QObject *owner, const QString &url, TCallback callback);

    // The setup of a thread's request: 30 s without data, nine redirects followed.
    static TOneShotSetup threadSetup(const QString &url, const QString &referer, const QString &cookie,
                                     const QString &userAgent, const TProxySettings *proxy);
    // Sends the request; one that cannot go ends at once with an empty result.
    void send(const TOneShotSetup &setup, TOneShotMethod method, const QByteArray &body = {});

    // A redirect the client would follow, to target: false ends the request there, not complete.
    virtual bool followsRedirect(const QUrl &) { return true; }
    // The header of the answer came: false leaves its body unread and ends the request, not complete.
    virtual bool bodyWanted(const QNetworkReply &) { return true; }
    // A block of the body arrived.
    virtual void dataArrived(const QByteArray &) {}
    // The request ended; complete: the whole response arrived.
    virtual void requestEnded(bool) {}

    const QString URL;
    QString Result;
    qint32 Status = 0;  // of the last answer; 0 before one came
    QUrl RedirectedTo; // the last redirect followed; empty when none was

private:
    void sendRequest(const QNetworkRequest &request);
    void headerArrived(QNetworkReply &reply);
    // Whether reply's body is the answer: it is no redirect and no challenge about to be answered.
    bool isAnswer(const QNetworkReply &reply) const;
    bool answersChallenge(const QNetworkReply &reply) const;
    // Sends the request a redirect to target asks for; false when it is not followed.
    bool followRedirect(const QNetworkReply &reply, const QUrl &target);
    void finish(QNetworkReply *reply);
    void end(bool complete);
    void abort();
    void deliver();

    QNetworkAccessManager manager;
    QPointer<QObject> owner;
    const bool hasOwner;
    const TCallback callback;
    // The address's login, for a server that asks for it in another scheme than Basic.
    QString user;
    QString password;
    QPointer<QNetworkReply> current;
    bool stopped = false;
    bool challengeAnswered = false;
    qint32 redirectsLeft = 0;
    TOneShotMethod method = TOneShotMethod::Get;
    QByteArray body;
};
