#pragma once

#include "transfer/OneShotThread.h"

// One HEAD request that reports status, type, length, date and resume support as tags, and
// "<loginRefused>1</loginRefused>" when the address's own server answered 401 to it.
class TGetHEADThread : public TOneShotThread
{
    Q_OBJECT
public:
    // httpVersion: 0 HTTP/1.0, 1 HTTP/1.1. The callback always comes, with an empty result after a failure.
    static void Start(QObject *owner, const QString &url, const QString &referer, const QString &cookie,
                      const QString &userAgent, qint32 httpVersion, const TProxySettings *proxy,
                      TCallback callback);

private:
    using TOneShotThread::TOneShotThread;
    void requestEnded(bool complete) override;
};
