#include "transfer/PageRedirects.h"

#include "foundation/URL.h"
#include "transfer/OneShotThread.h"

namespace {

// The page's requests: its redirects followed on its origin, no body read.
class TPageRedirectsRequest final : public TOneShotThread
{
public:
    TPageRedirectsRequest(const QString &page, QString &end) : TOneShotThread(nullptr, page, {}), end(end) {}
    void start(const std::optional<TProxySettings> &proxy)
    {
        send(threadSetup(URL, {}, {}, {}, proxy ? &*proxy : nullptr), TOneShotMethod::Get);
    }

private:
    // Past the origin the reader goes on without the login.
    bool followsRedirect(const QUrl &target) override
    {
        if (SameOrigin(target, QUrl(URLWithoutUserInfo(URL))))
            return true;
        end = target.toString(QUrl::FullyEncoded);
        leftOrigin = true;
        return false;
    }
    bool bodyWanted(const QNetworkReply &) override { return false; }
    // An answer that sends nowhere else keeps the login; one that failed, or whose redirect the program
    // refuses, none: the reader would carry it along.
    void requestEnded(bool) override
    {
        if (leftOrigin)
            return;
        const QString here =
            RedirectedTo.isEmpty() ? URLWithoutUserInfo(URL) : RedirectedTo.toString(QUrl::FullyEncoded);
        const TURL login(URL);
        const bool answered = Status != 0 && Status / 100 != 3 && Status != 401;
        end = answered ? URLWithLogin(here, login.User, login.Password) : here;
    }

    QString &end;
    bool leftOrigin = false;
};

} // namespace

QString PageAfterRedirects(const QString &page, const std::optional<TProxySettings> &proxy,
                           const std::function<bool()> &stopped)
{
    const TURL login(page);
    if (login.User.isEmpty() && login.Password.isEmpty())
        return page;
    QString end;
    TOneShotThread::RunBlocking(
        [&] {
            auto *request = new TPageRedirectsRequest(page, end);
            request->start(proxy);
            return request;
        },
        stopped, 0);
    return end;
}
