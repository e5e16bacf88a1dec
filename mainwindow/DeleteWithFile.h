#pragma once

#include <QObject>

class QAction;
class TMainForm;

// The delete command that takes the downloads' files with them (Shift+Del in the list).
class TDeleteWithFile final : public QObject
{
public:
    // Builds the command into the list's menus after the delete command.
    explicit TDeleteWithFile(TMainForm &form);

    QAction *DeleteWithFileAction = nullptr;

    // Enabled when a selected row has something on disk to delete: a download outside the trash with
    // its finished file (or the external downloader's file name) or its partial file, or a history
    // record whose file exists. The list's Delete key reads it.
    void DeleteWithFileActionUpdate();
    // Runs the delete command with its files, only from the active main window.
    void DeleteWithFileActionExecute();

private:
    bool selectionHasFile() const;

    TMainForm &form;
};
