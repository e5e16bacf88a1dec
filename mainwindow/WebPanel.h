#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "mainwindow/WebBrowserControl.h"

class QAction;
class QFrame;
class QPainter;
class QToolBar;
class QToolButton;
class QWidget;
class TBrowserStandIn;
class TMainForm;

// The request of a portal page in the web panel: a GET carries the user's country in its query, a POST
// its form as the body.
TWebRequest WebPanelRequest(const QString &url, const QString &postData, const QString &countryCode);

// Makes the panel's browser, its widget in parent.
using TNewWebBrowser = std::function<std::unique_ptr<IWebBrowserControl>(QWidget *parent)>;

// The web panel in the place of the download list: a header with the navigation toolbar and a close button
// above the browser, made when a web page is first shown and kept until the window goes; the navigation
// commands and what the browser reports.
class TWebPanel final : public QObject
{
public:
    // Where newBrowser is empty or makes none: the web engine where it can serve, else the stand-in.
    TWebPanel(TMainForm &form, TNewWebBrowser newBrowser);
    ~TWebPanel() override;

    QAction *BackAction = nullptr;
    QAction *ForwardAction = nullptr;
    QAction *RefreshAction = nullptr;
    QAction *StopAction = nullptr;
    QAction *HomeAction = nullptr;
    QAction *AdvSearchAction = nullptr;
    QAction *SkarnowAction = nullptr;

    // Null until the panel is made.
    QWidget *WebPanel = nullptr;
    QFrame *Header = nullptr;
    QToolBar *WebToolBar = nullptr;
    QToolButton *CloseButton = nullptr;
    // The browser's last status text.
    QString WebStatusText;

    bool BrowserExists() const { return browser != nullptr; }
    // Null until the panel is made.
    IWebBrowserControl *Browser() const { return browser.get(); }
    // Whether the panel's browser sends posted forms; the stand-in cannot hand one to another program.
    bool PostsForms() const;
    // The address the browser shows; empty before the first page and without the panel.
    QString LocationURL() const;

    void CreateWebPanel();
    void ApplyWebPanelLanguage();
    // Shows the window and a web page node, then loads the page: GET when postData is empty, else POST.
    void NavigateWebPanel(const QString &url, const QString &postData);
    // The skin's pictures and sizes for the toolbar and the close button.
    void ApplySkin();
    // The view switch: shows the panel, made on first use, with its page title in the caption; or hides it.
    void ShowWebPanel(bool show);

    void BackActionExecute();
    void ForwardActionExecute();
    void RefreshActionExecute();
    void StopActionExecute();
    void HomeActionExecute();
    void AdvSearchActionExecute();

    void WebBrowserCommandStateChange(int command, bool enable);
    void WebBrowserTitleChange(const QString &title);
    void WebBrowserStatusTextChange(const QString &text);
    void WebBrowserProgressChange();
    void WebBrowserDocumentComplete();
    void WebBrowserBeforeNavigate(const QString &url, bool &cancel);
    void WebToolBarCustomDraw(QPainter &painter, int width);
    // Back to the download category shown before, or to all downloads while the tree is collapsed.
    void WebPanelCloseClick();

private:
    std::unique_ptr<IWebBrowserControl> newBrowser(QWidget *parent);
    void makeHeader();
    void makeToolBar();
    void makeCloseButton();
    void attachEvents();
    bool smartSpeedMode() const;
    // A call into the browser, where there is one; a failure is logged and leaves the panel as it is.
    void callBrowser(const char *name, void (IWebBrowserControl::*call)());

    TMainForm &form;
    TNewWebBrowser makeBrowser;
    std::unique_ptr<IWebBrowserControl> browser;
    TBrowserStandIn *standIn = nullptr;
    QString pageTitle;
};
