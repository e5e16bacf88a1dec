#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "mainwindow/WebBrowserControl.h"

class QLabel;
class QPushButton;

// What the web panel shows where the web engine cannot serve: the address of the page asked for and a
// button that opens it in the user's browser. A posted form cannot be handed to another program, so
// such a page is not offered.
class TBrowserStandIn final : public IWebBrowserControl
{
public:
    // open hands an address to the user's browser.
    TBrowserStandIn(QWidget *parent, std::function<void(const QString &url)> open);
    ~TBrowserStandIn() override;

    // The button's caption.
    void SetOpenCaption(const QString &caption);
    QLabel *AddressLabel = nullptr;
    QPushButton *OpenButton = nullptr;

    QWidget *Widget() override { return widget; }
    // Nothing loads here, so nothing is reported.
    void SetEvents(TWebBrowserEvents) override {}
    void SetSilent(bool) override {}
    void Navigate(const TWebRequest &request) override;
    void GoBack() override {}
    void GoForward() override {}
    void Refresh() override {}
    void Stop() override {}
    bool Busy() const override { return false; }
    QString LocationURL() const override { return location; }
    QString DocumentURL() const override { return location; }
    void FocusDocument() override;

private:
    QPointer<QWidget> widget;
    std::function<void(const QString &url)> open;
    QString location;
};
