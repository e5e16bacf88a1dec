/*
 * Builds the web panel, sends it pages and turns what the browser reports into changes of the main
 * window. The constructor makes only the actions; CreateWebPanel adds the header and the browser
 * later, and what failed is tried again on the next show. Pages are requested through
 * NavigateWebPanel, which switches to a web node first. Reports return through the handlers set in
 * attachEvents, and a navigation is offered to catchDownloadLink before the page may load. Calls
 * into the browser can throw, so they run inside guardedStep.
 */
#include "mainwindow/WebPanel.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "downloads/MyNodes.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/LinkCatching.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "mainwindow/BrowserStandIn.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/PortalNews.h"
#include "mainwindow/Skin.h"
#include "widgets/UrlOptionTags.h"
#include "mainwindow/UserActivity.h"

namespace {

constexpr qint32 PortalSearchNode = 70005;
constexpr int WebPanelSmartSpeedMode = 3;
// Renewed by each progress report and each page allowed to load, so the hold lasts while a page
// keeps moving.
constexpr int WebPanelBrowsingHoldTicks = 7;
constexpr int HoldAfterPage = 2;
constexpr int CloseButtonSide = 23;
constexpr int CloseButtonRightGap = 8;
constexpr int CloseButtonImage = 38;
const char *const Phase = "Web panel";

// The page shown is one of the portal's own, over https.
bool isPortalPage(const QString &location)
{
    const QUrl url(location);
    const QString &host = PortalSite().PortalHost;
    // The host must match whole, so a subdomain does not count. Without the empty test an https
    // address that has no host would match an unset portal host.
    return url.scheme() == QLatin1String("https") && !host.isEmpty() &&
           url.host().compare(host, Qt::CaseInsensitive) == 0;
}

// A marked link's option tags as the page wrote them: the engine reports the brackets and quotes of a
// query escaped, and the tags would stay part of the address.
QString withTagsAsWritten(const QString &url)
{
    const qsizetype query = url.indexOf(QLatin1String("?%3C"), 0, Qt::CaseInsensitive);
    if (query < 0 || !url.endsWith(QLatin1String(".download")))
        return url;
    QString tags = url.mid(query + 1);
    for (const auto &[escaped, plain] : {std::pair{"%3C", u'<'}, {"%3E", u'>'}, {"%22", u'"'}})
        tags.replace(QLatin1String(escaped), QString(plain), Qt::CaseInsensitive);
    return url.left(query + 1) + tags;
}

// A download link clicked in the page shown at location goes to an add window, or its mirrors to the
// window or download they are for; true when it was taken.
bool catchDownloadLink(TMainForm &form, QString url, const QString &location)
{
    // Must come before StripDownloadSuffix, which is to find the tags in plain form.
    url = withTagsAsWritten(url);
    QString tags;
    const bool marked = StripDownloadSuffix(url, tags, true);
    QString target;
    if (!marked && !ShouldCatchURL(url, form.ProgrammOptions->DownloadExtensions, false, target))
        return false;
    if (!TURL(url).Valid)
        return false;
    tags = PageLinkTags(tags, isPortalPage(location), Phase);
    // Mirrors are tried first, as a link that adds to an existing window or download must not open
    // another.
    if (!tags.isEmpty() && form.AddMirrorsFromOptions(url, tags))
        return true;
    // Set before the hand-over, because the add window reads it while opening.
    if (marked)
        form.DownloadSuffixPending = true;
    form.HandOverOwnURL(url, tags);
    // The add window takes the mark as it opens; one that did not open must not pass it to the next.
    form.DownloadSuffixPending = false;
    return true;
}

} // namespace

TWebRequest WebPanelRequest(const QString &url, const QString &postData, const QString &countryCode)
{
    TWebRequest request;
    request.Flags = TWebNavigateFlag::NoReadFromCache | TWebNavigateFlag::NoWriteToCache;
    request.Headers = QStringLiteral("Referer: Tarvelo\r\n");
    if (!postData.isEmpty()) {
        request.URL = url;
        request.PostData = postData.toUtf8();
        request.Headers += QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
        return request;
    }
    const QString join = url.contains(u'?') ? QStringLiteral("&country=") : QStringLiteral("?country=");
    request.URL = url + join + countryCode;
    return request;
}

TWebPanel::TWebPanel(TMainForm &form, TNewWebBrowser newBrowser) : form(form), makeBrowser(std::move(newBrowser))
{
    const auto command = [&](const char *name, void (TWebPanel::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    BackAction = command("BackAction", &TWebPanel::BackActionExecute);
    ForwardAction = command("ForwardAction", &TWebPanel::ForwardActionExecute);
    RefreshAction = command("RefreshAction", &TWebPanel::RefreshActionExecute);
    StopAction = command("StopAction", &TWebPanel::StopActionExecute);
    HomeAction = command("HomeAction", &TWebPanel::HomeActionExecute);
    AdvSearchAction = command("AdvSearchAction", &TWebPanel::AdvSearchActionExecute);
    SkarnowAction = command("SkarnowAction", &TWebPanel::HomeActionExecute);
    form.MainMenu->DownloadMenu->addAction(SkarnowAction);
    // Only the browser enables these.
    for (QAction *action : {BackAction, ForwardAction, StopAction})
        action->setEnabled(false);
}

TWebPanel::~TWebPanel() = default;

// Also empty when the call throws, since location is filled only on success. A link is then
// handled as one from a page outside the portal.
QString TWebPanel::LocationURL() const
{
    QString location;
    if (browser)
        guardedStep(Phase, "read the location", [&] { location = browser->LocationURL(); });
    return location;
}

bool TWebPanel::PostsForms() const
{
    // Before the panel is made, a browser the construction's parts make is taken to be a real one.
    if (!browser)
        return makeBrowser || form.WebEngineAvailable();
    return standIn == nullptr;
}

std::unique_ptr<IWebBrowserControl> TWebPanel::newBrowser(QWidget *parent)
{
    if (makeBrowser)
        if (std::unique_ptr<IWebBrowserControl> made = makeBrowser(parent))
            return made;
    if (form.WebEngineAvailable())
        return NewWebEngineBrowser(parent);
    auto made = std::make_unique<TBrowserStandIn>(parent, [this](const QString &url) {
        form.OpenWithApplication(url, QString());
    });
    // A borrowed pointer to the object the caller will own. PostsForms and ApplyWebPanelLanguage
    // tell by it which kind of browser is in use.
    standIn = made.get();
    return made;
}

// Does nothing once a browser exists. The header and the browser are checked apart: after a
// failure to make the browser, WebPanel is kept and the next call tries the browser alone, so no
// second header appears.
void TWebPanel::CreateWebPanel()
{
    if (browser)
        return;
    guardedStep(Phase, "make the panel", [&] {
        if (!WebPanel)
            makeHeader();
        std::unique_ptr<IWebBrowserControl> made = newBrowser(WebPanel);
        if (!made)
            throw std::runtime_error("no browser");
        made->SetSilent(true);
        WebPanel->layout()->addWidget(made->Widget());
        // The member must be set before the next two calls: attachEvents uses it, and
        // ApplyWebPanelLanguage returns at once without it.
        browser = std::move(made);
        attachEvents();
        ApplyWebPanelLanguage();
        WebToolBar->update();
    });
}

// The panel takes the place of the list and its log, which the view switch hides.
void TWebPanel::makeHeader()
{
    QWidget *listSide = form.LogPanel->LogSplitter->parentWidget();
    WebPanel = new QWidget(listSide);
    WebPanel->setObjectName(QStringLiteral("WebPanel"));
    WebPanel->setAutoFillBackground(true);
    WebPanel->setBackgroundRole(QPalette::Window);
    WebPanel->hide();
    listSide->layout()->addWidget(WebPanel);
    auto *layout = new QVBoxLayout(WebPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Header = new QFrame(WebPanel);
    Header->setObjectName(QStringLiteral("WebHeader"));
    Header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Header->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Header);
    auto *row = new QHBoxLayout(Header);
    row->setContentsMargins(0, 0, CloseButtonRightGap, 0);
    row->setSpacing(0);
    // The order counts: both parts become children of Header, and ApplySkin below uses the toolbar
    // and the button without a null check.
    makeToolBar();
    row->addWidget(WebToolBar, 1);
    makeCloseButton();
    row->addWidget(CloseButton, 0, Qt::AlignVCenter);
    ApplySkin();
}

// The actions are listed from right to left because each is inserted before the current first one.
// On a bar that is still empty, value(0) is null and insertAction appends.
void TWebPanel::makeToolBar()
{
    TMainToolBar &mainToolBar = *form.MainToolBar;
    WebToolBar = mainToolBar.NewSkinnedToolBar(
        Header, [this](QPainter &painter, int width) { WebToolBarCustomDraw(painter, width); });
    WebToolBar->setObjectName(QStringLiteral("WebToolBar"));
    WebToolBar->setMovable(false);
    WebToolBar->setFloatable(false);
    WebToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each goes in front of the one before: left to right Back ... advanced search.
    for (QAction *action : {AdvSearchAction, HomeAction, StopAction, RefreshAction, ForwardAction, BackAction})
        WebToolBar->insertAction(WebToolBar->actions().value(0), action);
}

void TWebPanel::makeCloseButton()
{
    CloseButton = new QToolButton(Header);
    CloseButton->setObjectName(QStringLiteral("WebPanelCloseButton"));
    CloseButton->setFixedSize(CloseButtonSide, CloseButtonSide);
    CloseButton->setFocusPolicy(Qt::NoFocus);
    CloseButton->setAutoRaise(true);
    connect(CloseButton, &QToolButton::clicked, this, &TWebPanel::WebPanelCloseClick);
}

// Can be repeated for another skin. The test of WebPanel stands for the toolbar and the button
// too, which makeHeader creates before it calls here.
void TWebPanel::ApplySkin()
{
    if (!WebPanel)
        return;
    const TImageList &buttons = form.Skin->ButtonsImageList;
    CloseButton->setIcon(CloseButtonImage < buttons.size() ? QIcon(buttons[CloseButtonImage])
                                                           : Header->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // Without the skin's background the buttons keep the desktop's size.
    const int side = form.MainToolBar->Images.ToolbarBackground.height();
    if (side <= 0)
        return;
    // A background 24 pixels high gives a bar and square buttons of 24 and a header of 29.
    Header->setFixedHeight(side + 5);
    WebToolBar->setFixedHeight(side);
    WebToolBar->setIconSize(QSize(side, side));
    for (QAction *action : WebToolBar->actions())
        if (QWidget *button = WebToolBar->widgetForAction(action))
            button->setFixedSize(side, side);
}

void TWebPanel::attachEvents()
{
    TWebBrowserEvents events;
    events.CommandStateChange = [this](int command, bool enable) { WebBrowserCommandStateChange(command, enable); };
    events.TitleChange = [this](const QString &title) { WebBrowserTitleChange(title); };
    events.StatusTextChange = [this](const QString &text) { WebBrowserStatusTextChange(text); };
    events.ProgressChange = [this](int, int) { WebBrowserProgressChange(); };
    events.DocumentComplete = [this](const QString &) { WebBrowserDocumentComplete(); };
    events.BeforeNavigate = [this](const QString &url, bool &cancel) { WebBrowserBeforeNavigate(url, cancel); };
    browser->SetEvents(std::move(events));
}

void TWebPanel::ApplyWebPanelLanguage()
{
    if (!browser)
        return;
    guardedStep(Phase, "texts", [&] {
        const auto caption = [](QAction *action, const QString &text) {
            TMainForm::SetActionCaption(action, text);
            TMainForm::SetActionHint(action, text);
        };
        caption(BackAction, form.MainText(12170));
        caption(ForwardAction, form.MainText(12171));
        caption(RefreshAction, form.MainText(12172));
        caption(StopAction, form.MainText(12173));
        caption(HomeAction, form.MainText(12174) + QStringLiteral(" - ") + PortalSite().PortalHost);
        caption(AdvSearchAction, form.MainText(12175));
        CloseButton->setToolTip(form.MainText(12182));
        if (standIn)
            standIn->SetOpenCaption(form.MainText(13201));
    });
}

// Hiding before the first show finds no WebPanel and leaves the list as it is. A panel whose
// browser could not be made is still shown, so its close button can lead back to the list.
void TWebPanel::ShowWebPanel(bool show)
{
    QWidget *list = form.LogPanel->LogSplitter;
    if (show)
        CreateWebPanel();
    if (!WebPanel)
        return;
    WebPanel->setEnabled(show);
    WebPanel->setVisible(show);
    list->setVisible(!show);
    if (show)
        WebBrowserTitleChange(pageTitle);
    else
        form.UpdateWindowCaption();
}

// The steps are guarded one by one, so a failure to raise the window or rebuild the tree does not
// by itself stop the page. No browser is made here: if there is none after the switch to a web
// node, the request is dropped.
void TWebPanel::NavigateWebPanel(const QString &url, const QString &postData)
{
    guardedStep(Phase, "show the window", [&] {
        if (!form.MainWindowShown())
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        if (form.isVisible() && !form.isActiveWindow())
            form.activateWindow();
    });
    if (!form.CategoryView->IsWebView())
        guardedStep(Phase, "show a web page node", [&] {
            // An empty search address is ruled out because every string contains the empty one,
            // and each page would land on the search node.
            const QString &search = PortalSite().PortalSearchURL;
            const bool searchPage = !search.isEmpty() && url.contains(search);
            form.RebuildCategoryTree(searchPage ? PortalSearchNode : TReservedNodeID::PortalRoot);
        });
    if (!browser)
        return;
    guardedStep(Phase, "navigate", [&] { browser->Navigate(WebPanelRequest(url, postData, CoreState().CountryCode)); });
}

void TWebPanel::callBrowser(const char *name, void (IWebBrowserControl::*call)())
{
    if (browser)
        guardedStep(Phase, name, [&] { (browser.get()->*call)(); });
}

void TWebPanel::BackActionExecute()
{
    callBrowser("back", &IWebBrowserControl::GoBack);
}

void TWebPanel::ForwardActionExecute()
{
    callBrowser("forward", &IWebBrowserControl::GoForward);
}

void TWebPanel::RefreshActionExecute()
{
    callBrowser("refresh", &IWebBrowserControl::Refresh);
}

void TWebPanel::StopActionExecute()
{
    callBrowser("stop", &IWebBrowserControl::Stop);
}

void TWebPanel::HomeActionExecute()
{
    NavigateWebPanel(PortalSite().PortalSiteURL, QString());
}

void TWebPanel::AdvSearchActionExecute()
{
    NavigateWebPanel(PortalSite().PortalSearchPathURL, QString());
}

// Back, Forward and Stop start disabled and are enabled only here. For -1 the enable argument is
// ignored and the browser is asked instead.
void TWebPanel::WebBrowserCommandStateChange(int command, bool enable)
{
    guardedStep(Phase, "command state", [&] {
        if (command == -1 && browser)
            StopAction->setEnabled(browser->Busy());
        else if (command == 1)
            ForwardAction->setEnabled(enable);
        else if (command == 2)
            BackAction->setEnabled(enable);
    });
}

// The title is kept even while the list is showing, for the next ShowWebPanel. The caption is
// rebuilt before the title is appended, or "App - A" would grow to "App - A - B".
void TWebPanel::WebBrowserTitleChange(const QString &title)
{
    pageTitle = title;
    form.UpdateWindowCaption();
    if (form.CategoryView->IsWebView() && !title.isEmpty())
        form.setWindowTitle(form.windowTitle() + QStringLiteral(" - ") + title);
}

void TWebPanel::WebBrowserStatusTextChange(const QString &text)
{
    WebStatusText = text;
    if (!form.CategoryView->IsWebView())
        return;
    // The country the panel adds to every address is no news to the user.
    if (const qsizetype country = text.indexOf(QLatin1String("country=")); country >= 0)
        WebStatusText = text.left(std::max<qsizetype>(0, country - 1));
    form.MainStatusBar->Panels[0].Text = WebStatusText;
    form.MainStatusBar->StatusPanels->update();
}

bool TWebPanel::smartSpeedMode() const
{
    return form.ProgrammOptions && form.ProgrammOptions->SpeedMode == WebPanelSmartSpeedMode;
}

void TWebPanel::WebBrowserProgressChange()
{
    if (smartSpeedMode())
        form.UserActivity->Hold(WebPanelBrowsingHoldTicks);
}

void TWebPanel::WebBrowserDocumentComplete()
{
    guardedStep(Phase, "document complete", [&] {
        // Only shortens the hold: 7 ticks drop to 2, while 1 stays 1.
        if (smartSpeedMode() && form.UserActivity->BrowsingHoldTicks > HoldAfterPage)
            form.UserActivity->BrowsingHoldTicks = HoldAfterPage;
        if (!browser)
            return;
        // A page that finishes loading must not pull the focus from the list or from another
        // window.
        if (form.CategoryView->IsWebView() && form.isActiveWindow())
            browser->FocusDocument();
        if (form.NewsCount <= 0)
            return;
        // Spelled as WebPanelRequest builds a GET address, country included, since the comparison
        // below is exact; any further parameter leaves the news count standing.
        const QString news =
            PortalSite().PortalSiteURL + QStringLiteral("/news/?country=") + CoreState().CountryCode;
        if (browser->LocationURL() == news && browser->DocumentURL() == news)
            form.News->SetNewsCount(0);
    });
}

// cancel is assigned only when the catch returns, so after an exception the value passed in
// stands. A link that was taken loads no page and therefore starts no hold.
void TWebPanel::WebBrowserBeforeNavigate(const QString &url, bool &cancel)
{
    guardedStep(Phase, "catch a link", [&] { cancel = catchDownloadLink(form, url, LocationURL()); });
    if (!cancel && smartSpeedMode())
        form.UserActivity->Hold(WebPanelBrowsingHoldTicks);
}

void TWebPanel::WebToolBarCustomDraw(QPainter &painter, int width)
{
    form.MainToolBar->ToolBarCustomDraw(painter, width);
    painter.setBrush(Qt::NoBrush);
}

void TWebPanel::WebPanelCloseClick()
{
    form.CategoryView->ShowLastListCategory();
}
