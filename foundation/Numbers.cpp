/*
 * Reads numbers from text and writes them back without regard to the user's locale, and holds the
 * shared rounding. The 32-bit parser narrows the result of the 64-bit one, so both accept the same
 * forms, and a refused text comes back as an empty optional.
 */
#include "foundation/Numbers.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include <QLocale>
#include <QString>

std::optional<qint64> parseInt64Strict(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate negatively so that the minimum value parses without overflow.
    qint64 value = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The division truncates toward zero, so this refuses just the values whose next step
        // would pass the minimum: after 922337203685477580 an 8 still fits, a 9 does not.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == minValue)
        return std::nullopt;
    return -value;
}

std::optional<qint32> parseInt32Strict(QStringView text)
{
    const auto value = parseInt64Strict(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*value);
}

std::optional<double> parseDoubleFixed(QStringView text)
{
    QString normalized = text.toString();
    // With the commas gone, none can be read as a thousands separator: "1,500" is 1.5.
    normalized.replace(u',', u'.');
    if (normalized.isEmpty() || normalized.front().isSpace() || normalized.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(normalized, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatDoubleFixed(double value)
{
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

qint64 roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, so the mode is set for this call and then put
    // back: 2.5 gives 2, 3.5 gives 4.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previousMode);
    return static_cast<qint64>(rounded);
}
