#pragma once

#include <functional>

#include "dialogs/FileInfoF.h"
#include "mainwindow/AddWindows.h"

// An add window that is never shown: each opening goes to OnExecute, whose answer is the window's result.
// A closed one frees its slot at once for the next opening.
class CallbackAddWindow final : public IAddDownloadWindow
{
public:
    CallbackAddWindow(std::function<int(const TAddRequest &)> onExecute, bool closed)
        : onExecute(std::move(onExecute)), closed(closed)
    {
    }
    bool IsClosed() const override { return closed; }
    bool IsShown() const override { return false; }
    QString ShownURL() const override { return {}; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &request) override { return onExecute(request); }

private:
    std::function<int(const TAddRequest &)> onExecute;
    bool closed;
};
