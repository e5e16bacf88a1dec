#include "mainwindow/MainF.h"

#include <QDir>
#include <QFileInfo>

#include "foundation/AppContext.h"

// TODO: write or remove the autostart entry.
void TMainForm::SetAutorun(bool)
{
}

// TODO: tell the other windows and components that the options changed.
void TMainForm::NotifyOptionsChanged()
{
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

// TODO: register the global hot keys with the desktop.
bool TMainForm::RegisterGlobalHotKey(int, int, int)
{
    return false;
}

void TMainForm::UnregisterGlobalHotKey(int)
{
}

// TODO: the small progress window of long listings.
void TMainForm::SetupProgressWindow(const QString &, const QString &, bool, int)
{
}

void TMainForm::SetProgressWindowPosition(int)
{
}
