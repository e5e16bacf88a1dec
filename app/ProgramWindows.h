#pragma once

#include <memory>

#include "dialogs/Dialogs.h"
#include "integration/Integration.h"
#include "mainwindow/MainF.h"

class TFileInfoForm;

// The program's long-lived windows and services in the start routine's order: the dialogs and the
// integration layer are installed into the application context before the main window is made, and
// taken out again after it is gone; the start-up add-download window follows the main window, hidden,
// and is freed after it.
class TProgramWindows
{
public:
    explicit TProgramWindows(TMainFormParts parts = {});
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows &) = delete;
    TProgramWindows &operator=(const TProgramWindows &) = delete;

    TMainForm &mainForm() const { return *mainWindow; }

private:
    TDialogs dialogs;
    TIntegration integration;
    std::unique_ptr<TMainForm> mainWindow;
    std::unique_ptr<TFileInfoForm> fileInfoForm;
};
