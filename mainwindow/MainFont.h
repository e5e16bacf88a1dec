#pragma once

#include <QObject>
#include <QString>

class QAction;
class QFont;
class TMainForm;

// The main window's font: the View menu's command that chooses it, and its application to the window.
class TMainFont final : public QObject
{
public:
    // Adds the command to the View menu, which exists already.
    explicit TMainFont(TMainForm &form);

    QAction *FontDialogAction = nullptr;
    // Offers the window's font in the font dialog; a chosen one is applied.
    void FontDialogActionExecute();
    // Applies and stores the font, then fills the status bar again in it.
    void FontDialogApply(const QFont &font);
    // The window and the lists it opened take the font; a failure leaves the font as it was.
    void ApplyMainFont(const QString &name, int size);

private:
    TMainForm &form;
};
