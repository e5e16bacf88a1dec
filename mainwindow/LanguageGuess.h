#pragma once

#include <QString>

class TK4ZRegistry;

// The user's country as three capital letters, from the dialling code of the user's locale's territory;
// "ENG" for a country the program has no code for.
QString DetectCountryCode();
// "UKR" when the locales show the user to be in Ukraine (the user's territory, or that of the address or
// telephone locale), else code.
QString CheckUkraineLocale(const QString &code);
// The interface language to propose on a first run: the installer's choice ("InstallLanguage" of the
// per-user settings), else the installed language named after the user's locale's language, else the
// language of its dialling code; "English" without any language file. Russian becomes Ukrainian for a user
// in Ukraine (CoreState().CountryCode "UKR"). The proposal need not be installed.
QString GuessLanguage(TK4ZRegistry *settings);
