#include "transfer/GetHeadThread.h"

#include "foundation/TagStrings.h"

void TGetHEADThread::Start(QObject *owner, const QString &url, const QString &referer, const QString &cookie,
                           const QString &userAgent, qint32 /*httpVersion*/, const TProxySettings *proxy,
                           TCallback callback)
{
    auto *thread = new TGetHEADThread(owner, url, std::move(callback));
    thread->send(threadSetup(url, referer, cookie, userAgent, proxy), TOneShotMethod::Head);
}

// A 401 after a redirect came from another origin, which never got the address's login.
void TGetHEADThread::requestEnded(bool /*complete*/)
{
    if (Status == 401 && RedirectedTo.isEmpty())
        Result += XMLTextElement(QStringLiteral("loginRefused"), QStringLiteral("1"));
}
