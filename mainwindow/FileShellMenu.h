#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class TMainForm;

// The menu of the selected rows' files on disk: open the first with its application, show them all in
// the file manager, or copy them for other programs.
class TFileShellMenu final : public QObject
{
public:
    // Builds the command into the list's menus after the delete commands.
    explicit TFileShellMenu(TMainForm &form);

    QAction *WinMenuAction = nullptr;
    QMenu *ShellMenu = nullptr;
    QAction *OpenFileItem = nullptr;
    QAction *ShowFilesItem = nullptr;
    QAction *CopyFilesItem = nullptr;
    // The files the menu shown last acts on.
    QStringList Files;

    // Enabled by the list's selected row alone: a download that is not running with its finished file
    // or its partial file on disk, or a history record whose file exists.
    void WinMenuActionUpdate();
    // Collects the files of every selected row and shows the menu at the list menu's place when the
    // command came from there, else at the mouse; nothing collected, no menu.
    void WinMenuActionExecute();

private:
    bool selectedRowHasFile() const;
    QStringList collectFiles() const;
    void openFirstFile();
    void showFiles();
    void copyFiles();

    TMainForm &form;
};
