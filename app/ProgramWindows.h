#pragma once

#include <memory>

#include "dialogs/Dialogs.h"
#include "integration/Integration.h"
#include "mainwindow/MainF.h"

class TFileInfoForm;
class TFastUpdateForm;
class TReportForm;

// The program's long-lived windows and services in the start routine's order: the dialogs and the
// integration layer are installed into the application context before the main window is made, and
// taken out again after it is gone; the start-up add-download window and the problem-report window
// follow the main window, hidden.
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
    std::unique_ptr<TReportForm> reportForm;
    std::unique_ptr<TFastUpdateForm> fastUpdateForm;
};
