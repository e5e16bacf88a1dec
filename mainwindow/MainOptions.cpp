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

// TODO: load the chosen language file and apply its texts and caption tables.
void TMainForm::ApplyLanguage()
{
}

// TODO: register the global hot keys with the desktop.
bool TMainForm::RegisterGlobalHotKey(int, int, int)
{
    return false;
}

void TMainForm::UnregisterGlobalHotKey(int)
{
}

// TODO: the texts of the language the window loads.
QString TMainForm::LanguageText(TLanguageSection, int) const
{
    return QString();
}

// TODO: the category tree and the site rules that the window owns.
TMyNodeList *TMainForm::Categories() const
{
    return nullptr;
}

TSitePasswordList *TMainForm::SitePasswords() const
{
    return nullptr;
}

// TODO: the small progress window of long listings.
void TMainForm::SetupProgressWindow(const QString &, const QString &, bool, int)
{
}

void TMainForm::SetProgressWindowPosition(int)
{
}
