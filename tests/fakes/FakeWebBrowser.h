#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <stdexcept>

#include "mainwindow/WebBrowserControl.h"

// A browser that loads nothing: it records what it is asked, answers from its fields, throws where a test
// tells it to, and raises its events when a test calls them.
class FakeWebBrowser final : public IWebBrowserControl
{
public:
    explicit FakeWebBrowser(QWidget *parent) : widget(new QWidget(parent)) {}

    QStringList Calls;
    QList<TWebRequest> Requests;
    TWebBrowserEvents Events;
    bool Silent = false;
    bool BusyNow = false;
    // What it shows; a navigation sets both.
    QString Location;
    QString Document;
    bool ThrowOnNavigate = false;
    bool ThrowOnBack = false;
    bool ThrowOnDocument = false;

    QWidget *Widget() override { return widget; }
    void SetEvents(TWebBrowserEvents events) override { Events = std::move(events); }
    void SetSilent(bool silent) override { Silent = silent; }
    void Navigate(const TWebRequest &request) override
    {
        Calls.append(QStringLiteral("Navigate"));
        if (ThrowOnNavigate)
            throw std::runtime_error("navigation refused");
        Requests.append(request);
        Location = Document = request.URL;
    }
    void GoBack() override
    {
        Calls.append(QStringLiteral("GoBack"));
        if (ThrowOnBack)
            throw std::runtime_error("no way back");
    }
    void GoForward() override { Calls.append(QStringLiteral("GoForward")); }
    void Refresh() override { Calls.append(QStringLiteral("Refresh")); }
    void Stop() override { Calls.append(QStringLiteral("Stop")); }
    bool Busy() const override { return BusyNow; }
    QString LocationURL() const override { return Location; }
    QString DocumentURL() const override
    {
        if (ThrowOnDocument)
            throw std::runtime_error("no document");
        return Document;
    }
    void FocusDocument() override { Calls.append(QStringLiteral("FocusDocument")); }

private:
    QWidget *widget;
};
