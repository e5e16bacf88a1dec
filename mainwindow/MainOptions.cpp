/*
 * Connects the main window's option calls with autostart, notices, settings backup, language files
 * and the progress window. Many methods just pass the call on. The two once methods change options
 * and save them, while the three progress methods share one window that is created by the first
 * setup and lives until it is closed.
 */
#include "mainwindow/MainF.h"

#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/LanguageGuess.h"
#include "mainwindow/ProgramNotices.h"
#include "widgets/ProgressF.h"
#include "mainwindow/SettingsBackup.h"
#include "platform/gui/DesktopEntry.h"

void TMainForm::SetAutorun(bool enable)
{
    SetAutostartEntry(enable, AppContext().ProgramFile);
}

// Ends a choice meant for a single use. Both arguments are references, so a second call finds once
// cleared and returns without saving.
void TMainForm::ConsumeOnceFlag(bool &once, bool &flag)
{
    if (!once)
        return;
    flag = false;
    once = false;
    ProgrammOptions->Save(false);
}

// The same single use for a numeric choice, which falls back to 0: mode 2 with once set becomes 0
// with once cleared.
void TMainForm::ConsumeOnceMode(bool &once, int &mode)
{
    if (!once)
        return;
    mode = 0;
    once = false;
    ProgrammOptions->Save(false);
}

void TMainForm::NotifyOptionsChanged()
{
    Notices->NotifyOptionsChanged();
}

bool TMainForm::ExportSettings(const QString &flags, const QString &folder)
{
    return Backup->ExportSettings(flags, folder);
}

bool TMainForm::ImportSettings(const QString &flags, const QString &folder)
{
    return Backup->ImportSettings(flags, folder);
}

QString TMainForm::GuessLanguage() const
{
    return ::GuessLanguage(Settings.get());
}

QStringList TMainForm::ListLanguages() const
{
    // Without the leading colons the name would find this method itself and recurse without end.
    return ::ListLanguages();
}

std::unique_ptr<TLanguage> TMainForm::InstalledLanguage(const QString &name) const
{
    // Each call reads the file into a new object, which the caller owns.
    auto language = std::make_unique<TLanguage>();
    language->LoadFromFile(LanguageFileName(name));
    return language;
}

void TMainForm::SetupProgressWindow(const QString &caption, const QString &label, bool countDown, int maximum)
{
    if (!progressWindow)
        progressWindow = std::make_unique<TProgressForm>(this);
    progressWindow->Setup(caption, label, countDown, maximum);
    progressWindow->show();
    // repaint draws at once instead of waiting for the event loop, which a caller busy with long
    // work may not reach for a while.
    progressWindow->repaint();
}

void TMainForm::SetProgressWindowPosition(int position)
{
    if (progressWindow)
        progressWindow->SetProgress(position);
}

void TMainForm::CloseProgressWindow()
{
    // Deletes the window, so later position calls do nothing until the next setup creates a new
    // one.
    progressWindow.reset();
}
