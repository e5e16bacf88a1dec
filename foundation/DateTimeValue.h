#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The stored date-time value: days since 30 December 1899 as a double, the time of day as the
// fraction, in local time.
using TDateTime = double;

TDateTime toDateTimeValue(const QDateTime &dateTime);
QDateTime fromDateTimeValue(TDateTime value);
TDateTime dateTimeValueNow();

// Formats with Pascal pattern letters: d dd m mm yyyy yy h hh n nn s ss z zzz; "m"/"mm" right after an
// hour field means minutes; text in single or double quotes is literal. "/" and ":" are written as they
// stand (files and settings use fixed, locale-free formats).
QString formatDateTimePattern(const QString &pattern, TDateTime value);

// Reads a text written with such a pattern: the numbers are taken in the pattern's field order and any
// non-digit characters separate them, so "12.31.2020" and "12/31/2020" read alike. When the pattern
// holds a date and a time, a date alone reads as that midnight.
std::optional<TDateTime> parseDateTimePattern(const QString &pattern, const QString &text);

// "mm/dd/yyyy hh:mm:ss", or the date alone at exactly midnight.
QString formatFixedDateTime(TDateTime value);
std::optional<TDateTime> parseFixedDateTime(const QString &text);
