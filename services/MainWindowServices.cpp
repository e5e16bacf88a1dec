/*
 * Builds the downloads' question boxes and passes boxes to the main window, if there is one.
 */
#include "services/MainWindowServices.h"

#include "foundation/AppContext.h"

namespace {

constexpr int MainWindowServicesQuestionCaptionID = 13054;

} // namespace

TMessageBox DownloadQuestionBox(IMainWindowServices &window, int textID, int seconds, const QString &buttons,
                                const QString &defaultButton)
{
    // Fields not set below keep their defaults, so the box is modal and belongs to the main
    // window.
    TMessageBox box;
    box.Icon = MessageBoxQuestion;
    box.Caption = window.LanguageText(TLanguageSection::GeneralMessages, MainWindowServicesQuestionCaptionID);
    box.Text = window.LanguageText(TLanguageSection::DownloadMessages, textID);
    box.CountdownSeconds = seconds;
    box.Buttons = buttons;
    box.DefaultButton = defaultButton;
    return box;
}

int ShowMainWindowMessageBox(const TMessageBox &box)
{
    IMainWindowServices *window = AppContext().MainWindow;
    // Without a window the caller gets the same answer as for a box closed unanswered.
    return window ? window->ShowMessageBox(box) : MessageBoxCancel;
}
