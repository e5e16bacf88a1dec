#pragma once

#include <QObject>

class QAction;
class QMenu;
class TMainForm;

// The View menu's colour-mode submenu: the rows of the download list and the log in the view's own
// colours, alternating, or by the download's state (LVColorMode 0, 1, 2).
class TColourModeMenu final : public QObject
{
public:
    // Builds the submenu into the View menu, which exists already.
    explicit TColourModeMenu(TMainForm &form);


    QMenu *LVColorModeMenuItem = nullptr;
    QAction *LVColorModeAction = nullptr; // the submenu's own item
    QAction *DisabledLVColorModeMenuItem = nullptr;
    QAction *AlternateLVColorModeMenuItem = nullptr;
    QAction *ColorsLVColorModeMenuItem = nullptr;

    // The submenu opens: only the item of the current mode is checked.
    void LVColorModeActionExecute();
    void DisabledLVColorModeMenuItemClick();
    void AlternateLVColorModeMenuItemClick();
    void ColorsLVColorModeMenuItemClick();

private:
    QAction *modeItem(const char *name, void (TColourModeMenu::*click)());
    // Stores the mode with the options and repaints the rows in it.
    void setColourMode(int mode);

    TMainForm &form;
};
