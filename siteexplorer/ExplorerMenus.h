#pragma once

#include <QObject>

class QAction;
class QMenu;
class IMainForm;
class TSiteExplorerForm;

// The site explorer's main menu: File, Server, View, Tools, the favourites and Help, over the window's
// commands; Help holds the main window's commands, and is empty without a main window.
class TExplorerMenus final : public QObject
{
public:
    // form's commands, its toolbar and its favourites menu are made already.
    TExplorerMenus(TSiteExplorerForm &form, IMainForm &mainForm);

    // The menus' titles in the current language.
    void ApplyLanguage();

    QMenu *FileMenuItem = nullptr;
    QMenu *ServerMenuItem = nullptr;
    QMenu *ViewMenuItem = nullptr;
    QMenu *ColumnsMenuItem = nullptr;
    QMenu *ToolsMenuItem = nullptr;
    QMenu *HelpMenuItem = nullptr;
    // The help contents: the main window's command, without its key, which is this window's own help.
    QAction *ContentsMenuItem = nullptr;

private:
    QMenu *newMenu(const char *name);
    void buildHelpMenu();

    TSiteExplorerForm &form;
    IMainForm &mainForm;
};
