#pragma once

#include <QLocale>
#include <QString>

// The locales the environment names, read through the system facilities' environment (which tests
// replace), never through the process-wide default locale. A variable set to an empty text counts as
// unset; a name Qt does not know reads as the C locale.

// The locale of one category as POSIX orders it: LC_ALL, else the category's own variable
// ("LC_ADDRESS", "LC_TELEPHONE"), else LANG.
QLocale CategoryLocale(const QString &categoryVariable);
// The user's locale: the category of messages.
QLocale UserLocale();
