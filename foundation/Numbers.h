#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

// Strict decimal integers: optional sign, digits only, no blanks, no overflow.
std::optional<qint64> parseInt64Strict(QStringView text);
std::optional<qint32> parseInt32Strict(QStringView text);

// Locale-free floating point: "." or "," as the decimal point, nothing else around the number.
std::optional<double> parseDoubleFixed(QStringView text);
// Shortest text that reads back to the same value, "." as the decimal point.
QString formatDoubleFixed(double value);

// Rounds an exact half to the even neighbour, as every rounding in the program does.
qint64 roundHalfEven(double value);
