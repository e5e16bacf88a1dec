#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as the user reads them, whatever the system's locale: the day, the month's short name of the
// language in use (ShortMonthNames), the full year and, with a time, the time of day with its seconds
// ("16 Dez. 2026 23:39:53"); locale gives the digits.
QString ShownDateText(const QDate &date, const QLocale &locale);
QString ShownDateTimeText(const QDateTime &moment, const QLocale &locale);
