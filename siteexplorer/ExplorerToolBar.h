#pragma once

#include <QObject>
#include <vector>

#include "widgets/ToolButtons.h"

class QAction;
class QToolBar;
class IMainForm;
class TSiteExplorerForm;

// The site explorer's toolbar: the buttons the user chose among twenty entries ("ToolButtonsFTPExp"),
// drawn as the main toolbar is, with its pictures. Without a main window it is a plain toolbar.
class TExplorerToolBar final : public QObject
{
public:
    // Makes the toolbar in form's Panel1 and the entries of form's commands; the buttons come with
    // BuildToolBar.
    TExplorerToolBar(TSiteExplorerForm &form, IMainForm &mainForm);
    ~TExplorerToolBar() override;

    // Entry i has Index i; entries 14 to 19 are free (-1). The main window's About command is entry 12,
    // free without a main window.
    std::vector<TTBButton> ToolButtons;
    void CreateToolButtonTable();
    void FreeToolButtonTable();
    // The buttons anew from "ToolButtonsFTPExp" (its first number names the rightmost button), the default
    // ones when it shows none; tokens that are no number and numbers naming no entry or a free one are
    // skipped.
    void BuildToolBar();
    // Whether the buttons show captions: the option is on, the desktop's themes draw the toolbar and the
    // skin leaves it to them.
    bool ShowToolButtonCaptions() const;
    // Captions or not, the buttons' sizes, and Panel1 5 pixels higher than the buttons; nothing without
    // options.
    void ApplyToolBarLook();
    // While captions are shown, each button takes its entry's caption in the current language.
    void ApplyToolButtonCaptions();
    // The commands' pictures from the main toolbar's lists, by their image numbers.
    void ApplyToolBarImages();
    // The toolbar editor; the toolbar is rebuilt after OK.
    void ToolBarAdjustActionExecute();

    QToolBar *ToolBar = nullptr;
    QAction *ToolBarAdjustAction = nullptr;

private:
    QString buttonsValue() const;
    int buttonSide() const;

    TSiteExplorerForm &form;
    IMainForm &mainForm;
};
