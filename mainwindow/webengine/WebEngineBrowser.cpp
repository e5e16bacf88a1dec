#include <QAction>
#include <QPointer>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <stdexcept>

#include "foundation/AppContext.h"
#include "mainwindow/WebBrowserControl.h"
#include "platform/PrivateFolder.h"

namespace {

using THeaders = QList<std::pair<QByteArray, QByteArray>>;

// "Name: value" lines, each ending in CR LF.
THeaders parseHeaders(const QString &text)
{
    THeaders headers;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            headers.append({line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8()});
    }
    return headers;
}

// Puts the panel's headers on the request of the page it asked for: the engine keeps some headers (the
// referer among them) from a page request unless they come this way.
class THeaderInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void Expect(const QUrl &url, THeaders headers)
    {
        pendingURL = url;
        pendingHeaders = std::move(headers);
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (pendingURL.isEmpty() || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            info.requestUrl() != pendingURL)
            return;
        for (const auto &[name, value] : std::as_const(pendingHeaders))
            info.setHttpHeader(name, value);
        pendingURL.clear();
    }

private:
    QUrl pendingURL;
    THeaders pendingHeaders;
};

// Every navigation, links, forms, scripts and redirects in any frame, passes the panel first.
class TWebEnginePage final : public QWebEnginePage
{
public:
    TWebEnginePage(QWebEngineProfile *profile, QObject *parent, const TWebBrowserEvents &events)
        : QWebEnginePage(profile, parent), events(events)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        bool cancel = false;
        if (events.BeforeNavigate)
            events.BeforeNavigate(url.toString(), cancel);
        return !cancel;
    }
    // The page's script errors are no business of the user's.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override
    {
        qDebug("Web panel script %s:%d: %s", qUtf8Printable(source), line, qUtf8Printable(message));
    }

private:
    const TWebBrowserEvents &events;
};

class TWebEngineBrowser final : public IWebBrowserControl
{
public:
    explicit TWebEngineBrowser(QWidget *parent);
    ~TWebEngineBrowser() override;

    QWidget *Widget() override { return view; }
    void SetEvents(TWebBrowserEvents newEvents) override { events = std::move(newEvents); }
    void SetSilent(bool) override {}
    void Navigate(const TWebRequest &request) override;
    void GoBack() override { checkedView()->back(); }
    void GoForward() override { checkedView()->forward(); }
    void Refresh() override { checkedView()->reload(); }
    void Stop() override { checkedView()->stop(); }
    bool Busy() const override { return loading; }
    QString LocationURL() const override { return view ? view->url().toString() : QString(); }
    QString DocumentURL() const override { return page ? page->url().toString() : QString(); }
    void FocusDocument() override { checkedView()->setFocus(); }

private:
    QWebEngineView *checkedView() const;
    void connectPage();
    void raiseCommandState(int command, bool enable);

    TWebBrowserEvents events;
    QWebEngineProfile *profile = nullptr;
    THeaderInterceptor *interceptor = nullptr;
    QPointer<QWebEngineView> view;
    QPointer<TWebEnginePage> page;
    bool loading = false;
};

// Cookies last in a folder of the user's own. Nothing is cached on disk, and the panel's own pages bypass the
// memory cache (see Navigate). The engine's "no cache" type is not used: it clears the cache in the background
// and then rebuilds the network context, which silently drops a page asked for in the meantime, the first
// portal page of a run.
QWebEngineProfile *newProfile()
{
    const QString folder = AppContext().DataDir + QStringLiteral("webpanel/");
    if (PreparePrivateFolder(folder) != TPrivateFolderState::Ready)
        throw std::runtime_error("the web panel's folder cannot be made private");
    auto *profile = new QWebEngineProfile(QStringLiteral("webpanel"));
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

TWebEngineBrowser::TWebEngineBrowser(QWidget *parent) : profile(newProfile())
{
    interceptor = new THeaderInterceptor(profile);
    profile->setUrlRequestInterceptor(interceptor);
    view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("WebBrowser"));
    page = new TWebEnginePage(profile, view, events);
    view->setPage(page);
    connectPage();
}

// The page goes before its profile, as the engine requires.
TWebEngineBrowser::~TWebEngineBrowser()
{
    delete page;
    delete view;
    delete profile;
}

QWebEngineView *TWebEngineBrowser::checkedView() const
{
    if (!view)
        throw std::runtime_error("the browser is gone");
    return view;
}

void TWebEngineBrowser::raiseCommandState(int command, bool enable)
{
    if (events.CommandStateChange)
        events.CommandStateChange(command, enable);
}

void TWebEngineBrowser::connectPage()
{
    QAction *back = page->action(QWebEnginePage::Back);
    QAction *forward = page->action(QWebEnginePage::Forward);
    QObject::connect(back, &QAction::changed, view, [this, back] { raiseCommandState(2, back->isEnabled()); });
    QObject::connect(forward, &QAction::changed, view,
                     [this, forward] { raiseCommandState(1, forward->isEnabled()); });
    QObject::connect(page, &QWebEnginePage::loadStarted, view, [this] {
        loading = true;
        raiseCommandState(-1, true);
    });
    QObject::connect(page, &QWebEnginePage::loadProgress, view, [this](int progress) {
        if (events.ProgressChange)
            events.ProgressChange(progress, 100);
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [this](bool) {
        loading = false;
        raiseCommandState(-1, false);
        if (events.DocumentComplete)
            events.DocumentComplete(DocumentURL());
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, view, [this](const QString &title) {
        if (events.TitleChange)
            events.TitleChange(title);
    });
    QObject::connect(page, &QWebEnginePage::linkHovered, view, [this](const QString &url) {
        if (events.StatusTextChange)
            events.StatusTextChange(url);
    });
}

void TWebEngineBrowser::Navigate(const TWebRequest &request)
{
    const QUrl url(request.URL);
    QWebEngineHttpRequest httpRequest(url, request.PostData.isEmpty() ? QWebEngineHttpRequest::Get
                                                                      : QWebEngineHttpRequest::Post);
    httpRequest.setPostData(request.PostData);
    THeaders headers = parseHeaders(request.Headers);
    // The engine's cache takes this request header as "fetch anew and keep nothing".
    if (request.Flags & (TWebNavigateFlag::NoReadFromCache | TWebNavigateFlag::NoWriteToCache))
        headers.append(std::pair{QByteArray("Cache-Control"), QByteArray("no-cache")});
    for (const auto &[name, value] : headers)
        httpRequest.setHeader(name, value);
    interceptor->Expect(url, headers);
    checkedView()->load(httpRequest);
}

} // namespace

bool WebEngineBuilt()
{
    return true;
}

std::unique_ptr<IWebBrowserControl> NewWebEngineBrowser(QWidget *parent)
{
    return std::make_unique<TWebEngineBrowser>(parent);
}
