#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as the user reads them: in locale's short format, with the month names of the language in use
// (ShortMonthNames and LongMonthNames), whatever language the locale's own names are in.
QString ShownDateText(const QDate &date, const QLocale &locale);
QString ShownDateTimeText(const QDateTime &moment, const QLocale &locale);
