#include "app/ProgramWindows.h"

#include "dialogs/FileInfoF.h"
#include "dialogs/ReportF.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "mainwindow/MainF.h"
#include "mainwindow/WindowCommands.h"
#include "platform/HandOverServer.h"

TProgramWindows::TProgramWindows(TMainFormParts parts)
{
    AppContext().Dialogs = &dialogs;
    AppContext().Integration = &integration;
    mainWindow = std::make_unique<TMainForm>(std::move(parts));
    fileInfoForm = std::make_unique<TFileInfoForm>(*mainWindow);
    mainWindow->AddWindows().StartUpWindow = fileInfoForm.get();
    const TLanguage *language = mainWindow->Language.get();
    reportForm = std::make_unique<TReportForm>(*mainWindow, language && language->ForeignUI);
    mainWindow->WindowCommands->ReportForm = reportForm.get();
    // TODO: the update-check window.
}

TProgramWindows::~TProgramWindows()
{
    if (THandOverServer *server = AppContext().HandOverServer.get())
        server->Publish(nullptr);
    // The report window serves the main window and goes first.
    mainWindow->WindowCommands->ReportForm = nullptr;
    reportForm.reset();
    mainWindow.reset();
    fileInfoForm.reset();
    AppContext().Integration = nullptr;
    AppContext().Dialogs = nullptr;
}
