#pragma once

#include <functional>

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include "transfer/OneShotClient.h"

class QNetworkReply;

// One request that runs beside the GUI thread's other work and hands its tag result to a callback there,
// then frees itself. The result starts from the tags of a 200 response; subclasses add to it.
class TOneShotThread : public QObject
{
    Q_OBJECT
public:
    // Takes the address the request was made for and its result.
    using TCallback = std::function<void(const QString &url, const QString &result)>;

protected:
    // With an owner, the callback is dropped once the owner is gone.
    TOneShotThread(QObject *owner, const QString &url, TCallback callback);

    // The setup of a thread's request: 30 s without data, nine redirects followed.
    static TOneShotSetup threadSetup(const QString &url, const QString &referer, const QString &cookie,
                                     const QString &userAgent, const TProxySettings *proxy);
    // Sends the request; one that cannot go ends at once with an empty result.
    void send(const TOneShotSetup &setup, TOneShotMethod method, const QByteArray &body = {});

    // A block of the body arrived.
    virtual void dataArrived(const QByteArray &) {}
    // The request ended; complete: the whole response arrived.
    virtual void requestEnded(bool) {}

    const QString URL;
    QString Result;

private:
    void sendRequest(const QNetworkRequest &request);
    // Sends the request a redirect to target asks for; false when it is not followed.
    bool followRedirect(const QNetworkReply &reply, const QUrl &target);
    void finish(QNetworkReply *reply);
    void deliver();

    QNetworkAccessManager manager;
    QPointer<QObject> owner;
    const bool hasOwner;
    const TCallback callback;
    QString redirectTarget;
    qint32 redirectsLeft = 0;
    TOneShotMethod method = TOneShotMethod::Get;
    QByteArray body;
};
