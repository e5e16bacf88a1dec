/*
 * Connects the export and import commands to their window and runs the backup operations on the
 * program's settings, data folder and download list path. After an import it brings the running
 * program in line with what was restored, so that memory and disk agree.
 */
#include "mainwindow/SettingsBackup.h"

#include <QAction>

#include "dialogs/ImpExpF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "foundation/AppContext.h"
#include "foundation/BackupFolder.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/MainF.h"

namespace {

// Built anew for each operation, so it follows the current list path; without a download list the
// path is empty.
TBackupPlaces backupPlaces(const TMainForm &form)
{
    return {.DataDir = AppContext().DataDir,
            .ListPath = form.DownloadList ? form.DownloadList->ListPath : QString()};
}

} // namespace

TSettingsBackup::TSettingsBackup(TMainForm &form) : form(form)
{
    ExportDataAction = form.NewAction("ExportDataAction");
    connect(ExportDataAction, &QAction::triggered, this, &TSettingsBackup::ExportDataActionExecute);
    ImportDataAction = form.NewAction("ImportDataAction");
    connect(ImportDataAction, &QAction::triggered, this, &TSettingsBackup::ImportDataActionExecute);
}

void TSettingsBackup::UpdateCommands()
{
    ExportDataAction->setEnabled(!AppContext().PortableMode);
    ImportDataAction->setEnabled(!AppContext().PortableMode);
}

void TSettingsBackup::ExportDataActionExecute()
{
    // The first argument chooses the direction: true exports, false imports.
    TImpExpForm(form, &form).Execute(true, false);
}

void TSettingsBackup::ImportDataActionExecute()
{
    TImpExpForm(form, &form).Execute(false, false);
}

bool TSettingsBackup::ExportSettings(const QString &selection, const QString &folder)
{
    return ExportBackup(*form.Settings, selection, folder, backupPlaces(form));
}

bool TSettingsBackup::ImportSettings(const QString &selection, const QString &folder)
{
    // Each part reports its own restore, and the steps below do not wait for Succeeded: a part
    // that was restored is taken over even when the result is false.
    const TBackupRestore restore = ImportBackup(*form.Settings, selection, folder, backupPlaces(form));
    if (restore.CategoriesRestored)
        form.CategoriesRestored = true;
    if (restore.HistoryRestored && form.History)
        form.History->FileReplaced();
    if (restore.SettingsRestored)
        form.ProgrammOptions->Load();
    return restore.Succeeded;
}
