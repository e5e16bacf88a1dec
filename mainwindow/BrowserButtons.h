#pragma once

#include <QObject>

class TMainForm;

// The browser back and forward buttons of the mouse and the keyboard: while a web node is shown they page
// the web panel back and forward, wherever in the main window they are pressed.
class TBrowserButtons final : public QObject
{
public:
    // Watches the events of the form's widgets while it lives.
    explicit TBrowserButtons(TMainForm &form);

    enum class TAppCommand
    {
        BrowserBack = 1,
        BrowserForward = 2
    };
    // True when the command was used.
    bool WMAppCommand(TAppCommand command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMainForm &form;
};
