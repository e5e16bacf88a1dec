#include "app/ProgramWindows.h"

#include "foundation/AppContext.h"
#include "mainwindow/MainF.h"

TProgramWindows::TProgramWindows()
{
    AppContext().Dialogs = &dialogs;
    AppContext().Integration = &integration;
    mainWindow = std::make_unique<TMainForm>();
    // TODO: the start-up add-download window (FileInfoForm), the problem-report window and the
    // update-check window, in this order.
}

TProgramWindows::~TProgramWindows()
{
    mainWindow.reset();
    AppContext().Integration = nullptr;
    AppContext().Dialogs = nullptr;
}
