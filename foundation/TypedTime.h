#pragma once

#include <QLocale>
#include <QString>
#include <optional>

#include "foundation/DateTimeValue.h"

// Reads a moment the user typed: a text without ":" is a whole number of minutes from now; a time of day
// means today while it is still ahead, else tomorrow; a date with a time is taken as it stands. Dates and
// times are read in locale's short formats and in "yyyy-MM-dd hh:mm[:ss]". None when the text is none of
// these.
std::optional<TDateTime> ReadTypedTime(const QString &text, TDateTime now, const QLocale &locale);

// The time of day in locale's format, with the seconds.
QString LocalTimeText(TDateTime value, const QLocale &locale);
