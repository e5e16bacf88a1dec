#pragma once

// What the dialogs, the site explorer and the integration layer use of the main window beyond
// IMainWindowServices. Questions go through AppContext().MainWindow's message boxes.
class IMainForm
{
public:
    virtual ~IMainForm() = default;

    // False while a download merges its video and audio; closing waits for it then.
    virtual bool CanCloseNow() const = 0;
    // The Exit command: closes the main window through its normal close path.
    virtual void ExitActionExecute() = 0;
    // Whether the main window is shown (not minimised or in the tray).
    virtual bool MainWindowShown() const = 0;
};
