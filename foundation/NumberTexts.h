#pragma once

#include <QLocale>
#include <QString>

#include "foundation/DateTimeValue.h"

// Numbers, sizes and durations as the user sees them, and small screen-position helpers.

// Digits grouped by three with one blank between groups; the sign stays in front of the digits.
QString FormatThousands(qint64 value);
// In GB from 1 GiB, in MB from 1 MiB, in KB from 1 KiB, else in grouped bytes with the language's word
// for them (SpeedTexts[1]); digits (1..3) decimals for GB and MB, kbDigits (0..3) for KB, rounded half to
// even, with the locale's decimal separator and the language's units (SizeUnitNames). "" for a count out
// of range.
QString FormatSizeText(int digits, int kbDigits, qint64 size, const QLocale &locale = QLocale());
// A speed as every window shows it, in the language's words (SpeedTexts): grouped bytes (inBytes) or the
// size with two decimals in MB and GB, one in KB.
QString FormatSpeedText(qint64 bytesPerSecond, bool inBytes, const QLocale &locale = QLocale());
// value with decimals (0..3) decimals, rounded half to even, with the locale's decimal separator and
// without grouping.
QString FormatDecimals(double value, int decimals, const QLocale &locale = QLocale());
// From one day on: total hours, minutes and seconds ("36:00:00"); below a day "hh:mm:ss".
QString FormatDuration(TDateTime days);
// 1..12 for "Jan".."Dec" in any case, else 0.
int MonthFromName(const QString &text);
// Widths are given at 96 dots per inch; Qt scales them itself, so the value stays as it is.
int ScaleByDPI(int value);
