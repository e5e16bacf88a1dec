#include "mainwindow/MainF.h"

// TODO: show the program's message box (icon, caption, text, buttons, default button counting down,
// modeless and stay-on-top forms); until it exists every question answers Cancel.
int TMainForm::ShowMessageBox(const TMessageBox &)
{
    return MessageBoxCancel;
}

// TODO: remember the answer per message id, with the apply-to-all check box for several downloads.
int TMainForm::ShowMessageBoxOnce(int, const TMessageBox &box)
{
    return ShowMessageBox(box);
}

// TODO: show the "don't ask again" check box and clear askAgain when it is ticked.
int TMainForm::ShowMessageBoxDontAsk(const TMessageBox &box, const QString &, bool &, bool)
{
    return ShowMessageBox(box);
}

// TODO: ask what to do with the ignored link (open, replace, download as a page, cancel).
int TMainForm::AskAboutIgnoredURL(int, const QString &, QString &, int, const QString &)
{
    return MessageBoxCancel;
}

bool TMainForm::IsMessageBoxOpen() const
{
    return false;
}
