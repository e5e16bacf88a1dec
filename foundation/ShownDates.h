#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as the user reads them, with the month names of the language in use (ShortMonthNames and
// LongMonthNames): a date alone in locale's short format; a date with its time whatever the system's
// locale, the day, the month's short name, the full year and the time with its seconds
// ("16 Dez. 2026 23:39:53"), locale giving the digits.
QString ShownDateText(const QDate &date, const QLocale &locale);
QString ShownDateTimeText(const QDateTime &moment, const QLocale &locale);
