#pragma once

#include <QObject>
#include <QString>

class QAction;
class TMainForm;

// The backup of the settings and lists: the File menu's commands open the export and import window, and
// the two operations that the window drives save the chosen items into a folder or restore them.
class TSettingsBackup final : public QObject
{
public:
    explicit TSettingsBackup(TMainForm &form);

    QAction *ExportDataAction = nullptr;
    QAction *ImportDataAction = nullptr;

    // Both commands are off in portable mode, whose settings travel with the program anyway.
    void UpdateCommands();
    void ExportDataActionExecute();
    void ImportDataActionExecute();

    // selection: seven "1" or "0" (see BackupFolder.h); folder ends with "/". True when every chosen step
    // succeeded.
    bool ExportSettings(const QString &selection, const QString &folder);
    // A restore of the categories keeps the restored file from being overwritten at the end; restored
    // settings are read into the running options, so that a later save writes them and not the old ones.
    bool ImportSettings(const QString &selection, const QString &folder);

private:
    TMainForm &form;
};
