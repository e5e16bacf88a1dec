#include "transfer/GetHeadThread.h"

void TGetHEADThread::Start(QObject *owner, const QString &url, const QString &referer, const QString &cookie,
                           const QString &userAgent, qint32 /*httpVersion*/, const TProxySettings *proxy,
                           TCallback callback)
{
    auto *thread = new TGetHEADThread(owner, url, std::move(callback));
    thread->send(threadSetup(url, referer, cookie, userAgent, proxy), TOneShotMethod::Head);
}
