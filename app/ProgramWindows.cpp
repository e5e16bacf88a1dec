#include "app/ProgramWindows.h"

#include "dialogs/FileInfoF.h"
#include "foundation/AppContext.h"
#include "mainwindow/MainF.h"
#include "platform/HandOverServer.h"

TProgramWindows::TProgramWindows(TMainFormParts parts)
{
    AppContext().Dialogs = &dialogs;
    AppContext().Integration = &integration;
    mainWindow = std::make_unique<TMainForm>(std::move(parts));
    fileInfoForm = std::make_unique<TFileInfoForm>(*mainWindow);
    mainWindow->AddWindows().StartUpWindow = fileInfoForm.get();
    // TODO: the problem-report window and the update-check window, in this order.
}

TProgramWindows::~TProgramWindows()
{
    if (THandOverServer *server = AppContext().HandOverServer.get())
        server->Publish(nullptr);
    mainWindow.reset();
    fileInfoForm.reset();
    AppContext().Integration = nullptr;
    AppContext().Dialogs = nullptr;
}
