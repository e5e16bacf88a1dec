#pragma once

#include "transfer/OneShotThread.h"

// One HEAD request that reports status, type, length, date and resume support as tags.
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
};
