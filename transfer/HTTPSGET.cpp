/*
 * Runs one blocking request on a one-shot thread and condenses its outcome into a single string.
 * The request object writes through references into two locals of the caller, adding body blocks
 * as they arrive and setting the status at the end. Those locals are read only after RunBlocking
 * has returned.
 */
#include "transfer/HTTPSGET.h"

#include "transfer/OneShotThread.h"

namespace {

// The request of one call, which follows no redirect; its outcome stays with the caller.
class THTTPSGETRequest final : public TOneShotThread
{
public:
    THTTPSGETRequest(const QString &url, qint32 &status, QByteArray &body)
        : TOneShotThread(nullptr, url, {}), status(status), body(body)
    {
    }
    void start(const TOneShotSetup &setup, TOneShotMethod method) { send(setup, method); }

private:
    void dataArrived(const QByteArray &block) override { body += block; }
    void requestEnded(bool complete) override { status = complete ? reportedStatus(Status) : 0; }

    // 206 is folded into 200, so the caller tests one success code; 302 or 500 becomes 0.
    static qint32 reportedStatus(qint32 status)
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

    qint32 &status; // 0, 200, 204, 403 or 404
    QByteArray &body;
};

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

    // Stays 0 when the request never reports its end, and 0 leaves result untouched.
    qint32 status = 0;
    QByteArray body;
    TOneShotThread::RunBlocking(
        [&] {
            auto *request = new THTTPSGETRequest(URL, status, body);
            request->start(setup, method);
            return request;
        },
        {}, timeoutMs);

    // A HEAD answer has no body, so the text "200" stands for success; a GET with an empty body
    // empties result.
    if (status == 200)
        result = method == TOneShotMethod::Head ? QStringLiteral("200") : QString::fromUtf8(body);
    else if (status != 0)
        result = QString::number(status);
}
