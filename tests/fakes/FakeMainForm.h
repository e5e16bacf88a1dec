#pragma once

#include "fakes/CallRecorder.h"
#include "mainwindow/Globals.h"
#include "mainwindow/IMainForm.h"

// A main window for the dialogs' and the integration layer's tests: it is MainForm for its lifetime,
// records every call and answers from its fields.
class FakeMainForm final : public IMainForm, public CallRecorder
{
public:
    FakeMainForm();
    ~FakeMainForm() override;
    FakeMainForm(const FakeMainForm &) = delete;
    FakeMainForm &operator=(const FakeMainForm &) = delete;

    bool CloseAllowed = true;
    bool Shown = true;

    bool CanCloseNow() const override { return CloseAllowed; }
    void ExitActionExecute() override { record(QStringLiteral("ExitActionExecute")); }
    bool MainWindowShown() const override { return Shown; }

private:
    IMainForm *savedMainForm;
};
