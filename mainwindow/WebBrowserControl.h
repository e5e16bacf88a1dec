#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// Navigation flags of a page request.
namespace TWebNavigateFlag {
constexpr int NoReadFromCache = 4;
constexpr int NoWriteToCache = 8;
} // namespace TWebNavigateFlag

// One page request: GET when PostData is empty, else POST with PostData as the body. Headers holds
// "Name: value" lines, each ending in CR LF.
struct TWebRequest
{
    QString URL;
    int Flags = 0;
    QString TargetFrame;
    QByteArray PostData;
    QString Headers;
    bool operator==(const TWebRequest &) const = default;
};

// What a browser reports; an empty handler hears nothing.
struct TWebBrowserEvents
{
    // command -1: the busy state changed (ask Busy); 1: going forward; 2: going back; enable whether it can.
    std::function<void(int command, bool enable)> CommandStateChange;
    std::function<void(const QString &title)> TitleChange;
    // The text the browser would show in its status bar (the address under the pointer).
    std::function<void(const QString &text)> StatusTextChange;
    std::function<void(int progress, int progressMax)> ProgressChange;
    std::function<void(const QString &url)> DocumentComplete;
    // Every navigation, whoever starts it; setting cancel keeps the page from loading.
    std::function<void(const QString &url, bool &cancel)> BeforeNavigate;
};

// The embedded browser of the web panel. Calls may throw when the browser fails; the panel guards them.
class IWebBrowserControl
{
public:
    virtual ~IWebBrowserControl() = default;

    // The widget that shows the pages, owned by the browser's parent.
    virtual QWidget *Widget() = 0;
    virtual void SetEvents(TWebBrowserEvents events) = 0;
    // A silent browser opens no dialog of its own on a script error.
    virtual void SetSilent(bool silent) = 0;
    virtual void Navigate(const TWebRequest &request) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // Whether a page is loading.
    virtual bool Busy() const = 0;
    // The address the browser shows; empty before the first page.
    virtual QString LocationURL() const = 0;
    // The address of the document loaded.
    virtual QString DocumentURL() const = 0;
    // Gives the page the keyboard focus.
    virtual void FocusDocument() = 0;
};

// Whether this build carries the web engine.
bool WebEngineBuilt();
// A browser over the web engine, its widget in parent; null where the build has none.
std::unique_ptr<IWebBrowserControl> NewWebEngineBrowser(QWidget *parent);
