#pragma once

#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <limits>
#include <optional>

// value as T when T holds it; none otherwise: a number is refused rather than wrapped into another.
template <typename T> std::optional<T> fittingNumber(qint64 value)
{
    if (value < qint64(std::numeric_limits<T>::min()) || value > qint64(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(value);
}

// value kept within what T holds: for a figure that is only shown, the nearest one T can show.
template <typename T> T clampedNumber(qint64 value)
{
    return static_cast<T>(
        std::clamp(value, qint64(std::numeric_limits<T>::min()), qint64(std::numeric_limits<T>::max())));
}

// Strict decimal integers: optional sign, digits only, no blanks, no overflow.
std::optional<qint64> parseInt64Strict(QStringView text);
std::optional<qint32> parseInt32Strict(QStringView text);

// Locale-free floating point: "." or "," as the decimal point, nothing else around the number.
std::optional<double> parseDoubleFixed(QStringView text);
// Shortest text that reads back to the same value, "." as the decimal point.
QString formatDoubleFixed(double value);

// Rounds an exact half to the even neighbour, as every rounding in the program does.
qint64 roundHalfEven(double value);
