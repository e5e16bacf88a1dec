#pragma once

#include <functional>

#include "dialogs/FileInfoF.h"
#include "dialogs/AddWindowMirrors.h"
#include "dialogs/AddWindows.h"

// An add window that is never shown: each opening goes to OnExecute, whose answer is the window's result.
// A closed one frees its slot at once for the next opening. One made showsURL stays shown with the address
// it opened with, and hands the mirrors it is given to OnMirrors.
class CallbackAddWindow final : public IAddDownloadWindow, public IMirrorListWindow
{
public:
    CallbackAddWindow(std::function<int(const TAddRequest &)> onExecute, bool closed, bool showsURL = false)
        : onExecute(std::move(onExecute)), closed(closed), showsURL(showsURL)
    {
    }
    bool IsClosed() const override { return closed; }
    bool IsShown() const override { return showsURL; }
    QString ShownURL() const override { return url; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &request) override
    {
        if (showsURL)
            url = request.URL;
        return onExecute(request);
    }
    int AddMirrorURLs(const QString &text) override { return OnMirrors ? OnMirrors(text) : 0; }

    std::function<int(const QString &text)> OnMirrors;

private:
    std::function<int(const TAddRequest &)> onExecute;
    bool closed;
    bool showsURL;
    QString url;
};
