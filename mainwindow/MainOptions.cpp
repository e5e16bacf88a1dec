#include "mainwindow/MainF.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/ProgressF.h"
#include "mainwindow/SettingsBackup.h"
#include "platform/gui/DesktopEntry.h"

void TMainForm::SetAutorun(bool enable)
{
    SetAutostartEntry(enable, AppContext().ProgramFile);
}

void TMainForm::ConsumeOnceFlag(bool &once, bool &flag)
{
    if (!once)
        return;
    flag = false;
    once = false;
    ProgrammOptions->Save(false);
}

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

// TODO: guess the language from the installer's choice and the system's language.
QString TMainForm::GuessLanguage() const
{
    return QStringLiteral("English");
}

QStringList TMainForm::ListLanguages() const
{
    QStringList names;
    const QDir folder(AppContext().ProgramDir + QStringLiteral("Languages"));
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name))
        names.append(file.completeBaseName());
    return names;
}

void TMainForm::SetupProgressWindow(const QString &caption, const QString &label, bool countDown, int maximum)
{
    if (!progressWindow)
        progressWindow = std::make_unique<TProgressForm>(this);
    progressWindow->Setup(caption, label, countDown, maximum);
    progressWindow->show();
    progressWindow->repaint();
}

void TMainForm::SetProgressWindowPosition(int position)
{
    if (progressWindow)
        progressWindow->SetProgress(position);
}

void TMainForm::CloseProgressWindow()
{
    progressWindow.reset();
}
