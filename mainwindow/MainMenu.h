#pragma once

#include <QObject>

class QAction;
class QMenu;
class TMainForm;

// The menu bar: the File, Download and Action menus over the areas' commands, with the program's own
// Options and Exit commands. The areas add their commands to these menus as they are made.
class TMainMenu final : public QObject
{
public:
    // Builds the menus from the commands of the list, list-file and list-export areas, which exist already.
    explicit TMainMenu(TMainForm &form);

    // The settings window on the page shown last; the list is shown anew when the sub-category rule changed.
    void OptionsActionExecute();

    QMenu *FileMenu = nullptr;     // FileMenuItem
    QMenu *DListMenu = nullptr;    // DListMenuItem, within the File menu
    QMenu *ExportMenu = nullptr;   // ExportMenuItem, within the File menu
    QMenu *ImportMenu = nullptr;   // ImportMenuItem, within the File menu
    QMenu *DownloadMenu = nullptr; // DownloadMenuItem
    QMenu *ActionMenu = nullptr;   // ActionMenuItem
    QMenu *ViewMenu = nullptr;     // ViewMenuItem
    // The group-download window.
    QAction *AddGroupAction = nullptr;
    QAction *OptionsAction = nullptr;
    // The settings window on its site manager page.
    QAction *SiteManagerAction = nullptr;
    static constexpr int SiteManagerPage = 12;
    QAction *ExitAction = nullptr;

private:
    TMainForm &form;
};
