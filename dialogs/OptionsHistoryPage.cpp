// The history page of the settings window: the download history, the input histories, the settings
// backup and the factory reset.
#include <QPushButton>
#include <algorithm>

#include "dialogs/ClearSelectHistoryHintF.h"
#include "dialogs/ImpExpF.h"
#include "dialogs/OptionsF.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Regk4z.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

// Gives true for a Yes and nothing else. Without a main window the question is never shown and the
// result is false, so a caller that stops on false leaves histories and settings untouched.
bool answeredYes(const TMessageBox &question)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window && window->ShowMessageBox(question) == MessageBoxYes;
}

} // namespace

void TOptionsForm::connectHistoryPage()
{
    // Each name must match a push button of the form: named() gives null for an unknown name, and
    // Qt then makes no connection, leaving that button dead.
    const std::pair<const char *, void (TOptionsForm::*)()> buttons[] = {
        {"ClearHistoryButton", &TOptionsForm::ClearHistoryButtonClick},
        {"ExportBitBtn", &TOptionsForm::ExportBitBtnClick},
        {"ImportBitBtn", &TOptionsForm::ImportBitBtnClick},
        {"SetDefaultBitBtn", &TOptionsForm::SetDefaultBitBtnClick},
        {"ClearAllSearchHBitBtn", &TOptionsForm::ClearAllSearchHBitBtnClick},
        {"ClearSelHBitBtn", &TOptionsForm::ClearSelHBitBtnClick},
    };
    for (const auto &[name, handler] : buttons)
        connect(named<QPushButton>(name), &QPushButton::clicked, this, handler);
}

void TOptionsForm::ClearHistoryButtonClick()
{
    mainForm.DeleteHistoryRange(true);
}

void TOptionsForm::ExportBitBtnClick()
{
    // The window is a temporary that is gone once this statement ends, so nothing may keep a
    // pointer to it. The first argument is what separates export (true) from import (false).
    TImpExpForm(mainForm, this).Execute(true, true);
}

void TOptionsForm::ImportBitBtnClick()
{
    TImpExpForm(mainForm, this).Execute(false, true);
}

// The options load of the next start finds the mark and takes the factory values; the options' own
// save never writes it, so the exit's save keeps it.
void TOptionsForm::SetDefaultBitBtnClick()
{
    if (!answeredYes({.Icon = MessageBoxError,
                      .Caption = text(15486),
                      .Text = text(15487),
                      .CountdownSeconds = 60,
                      .Buttons = QStringLiteral("YES CANCEL"),
                      .DefaultButton = QStringLiteral("CANCEL"),
                      .Owner = this}))
        return;
    // Both values go straight to the settings store, without waiting for an apply, and they have
    // to be written before the exit below.
    host.SettingsStore().WriteSetting(QStringLiteral("IsManualReset"), QStringLiteral("Yes"));
    host.SettingsStore().WriteSetting(QStringLiteral("ShowBasket"), QString());
    // The pointer is used without a test here because answeredYes gives true only when there is a
    // main window.
    AppContext().MainWindow->ShowMessageBox(
        {.Icon = MessageBoxInformation,
         .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13051),
         .Text = text(15488),
         .CountdownSeconds = 20,
         .Owner = this});
    // Comes last, so that the mark is stored and the notice has been shown before the program
    // begins to end.
    mainForm.ExitActionExecute();
}

void TOptionsForm::ClearAllSearchHBitBtnClick()
{
    if (!answeredYes({.Icon = MessageBoxQuestion,
                      .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                      .Text = text(15509),
                      .CountdownSeconds = 60,
                      .Buttons = QStringLiteral("YES NO"),
                      .DefaultButton = QStringLiteral("NO"),
                      .Owner = this}))
        return;
    mainForm.ClearInputHistories(QStringLiteral("all"));
    // Looks at the files again, so both buttons go grey once no input history is left.
    UpdateInputHistoryButtons();
}

void TOptionsForm::ClearSelHBitBtnClick()
{
    TClearSelectHistoryHintForm window(mainForm, this);
    // Any result but 1 leaves the histories as they are. The selection is read from the window
    // afterwards, so the window must outlive Execute.
    if (window.Execute() != 1)
        return;
    mainForm.ClearInputHistories(window.GetSelectedHistories());
    UpdateInputHistoryButtons();
}

void TOptionsForm::UpdateInputHistoryButtons()
{
    // One remaining file is enough. If three histories have files and two are cleared, the third
    // keeps both buttons enabled.
    const bool present = std::ranges::any_of(InputHistoryNames(), [](const TInputHistory &history) {
        return HistoryFilePresent(AppContext().TempDir, history.Name);
    });
    for (const char *name : {"ClearAllSearchHBitBtn", "ClearSelHBitBtn"})
        named<QPushButton>(name)->setEnabled(present);
}
