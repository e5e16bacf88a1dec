/*
 * Wires the helper windows to the main window through plain pointers while the unique_ptr members
 * here keep the ownership. Construction follows the dependencies, and the destructor either clears
 * such a pointer or frees its holder before the window behind it goes.
 */
#include "app/ProgramWindows.h"

#include "dialogs/FileInfoF.h"
#include "dialogs/ReportF.h"
#include "integration/FastUpdateF.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "mainwindow/MainF.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/WindowCommands.h"
#include "platform/HandOverServer.h"

TProgramWindows::TProgramWindows(TMainFormParts parts)
{
    AppContext().Dialogs = &dialogs;
    AppContext().Integration = &integration;
    mainWindow = std::make_unique<TMainForm>(std::move(parts));
    fileInfoForm = std::make_unique<TFileInfoForm>(*mainWindow);
    mainWindow->AddWindows().StartUpWindow = fileInfoForm.get();
    // The language may be null; the report form then gets false, as it does for a language without
    // ForeignUI.
    const TLanguage *language = mainWindow->Language.get();
    reportForm = std::make_unique<TReportForm>(*mainWindow, language && language->ForeignUI);
    mainWindow->WindowCommands->ReportForm = reportForm.get();
    fastUpdateForm = std::make_unique<TFastUpdateForm>(*mainWindow, mainWindow.get());
    mainWindow->UpdateCheck->Window = fastUpdateForm.get();
}

TProgramWindows::~TProgramWindows()
{
    if (THandOverServer *server = AppContext().HandOverServer.get())
        server->Publish(nullptr);
    // The report and checking windows serve the main window and go first.
    mainWindow->WindowCommands->ReportForm = nullptr;
    reportForm.reset();
    mainWindow->UpdateCheck->Window = nullptr;
    fastUpdateForm.reset();
    // Goes before fileInfoForm, because its StartUpWindow still points to that form and is not
    // cleared here.
    mainWindow.reset();
    fileInfoForm.reset();
    AppContext().Integration = nullptr;
    AppContext().Dialogs = nullptr;
}
