/*
 * Turns numbers, sizes, speeds and durations into the text shown to the user. Figures with
 * decimals go through fixedDecimals, which rounds once to a scaled integer and then cuts the
 * digits out of it; plain byte counts go through FormatThousands. FormatSizeText picks one of
 * these by size, and FormatSpeedText puts the result into a language template. Nothing is kept
 * between calls, but the units and words come from shared language tables.
 */
#include "foundation/NumberTexts.h"

#include <QDateTime>

#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"

namespace {

constexpr qint64 kibibyte = 1024;
constexpr qint64 mebibyte = kibibyte * 1024;
constexpr qint64 gibibyte = mebibyte * 1024;

// value rounded half to even to the given decimals, without grouping.
QString fixedDecimals(double value, int decimals, const QString &decimalPoint)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounding before the split lets a carry reach the whole part: 1.999 with two decimals becomes
    // 200 and reads 2.00.
    const qint64 scaled = roundHalfEven(value * static_cast<double>(scale));
    const qint64 magnitude = scaled < 0 ? -scaled : scaled;
    // The sign is written separately because -0.5 has a whole part of 0, which would lose it.
    QString text = (scaled < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / scale);
    if (decimals > 0)
        text += decimalPoint + QString::number(magnitude % scale).rightJustified(decimals, u'0');
    return text;
}

} // namespace

QString FormatThousands(qint64 value)
{
    // Dropping the minus from the text avoids negating the number, which would overflow for the
    // smallest qint64.
    const QString digits = QString::number(value).remove(u'-');
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A blank goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += digits[i];
    }
    return value < 0 ? u'-' + grouped : grouped;
}

QString FormatDecimals(double value, int decimals, const QLocale &locale)
{
    return fixedDecimals(value, decimals, locale.decimalPoint());
}

QString FormatSizeText(int digits, int kbDigits, qint64 size, const QLocale &locale)
{
    // Only the decimals that this size will use are checked, so digits of 0 is no obstacle below 1
    // MiB.
    if (size < mebibyte ? kbDigits < 0 || kbDigits > 3 : digits < 1 || digits > 3)
        return {};
    // Below a kilobyte the bytes themselves: "0.0 KB" would hide that there are any.
    if (size < kibibyte)
        return FormatThousands(size) + u' ' + SpeedTexts[1];
    qint64 unit = kibibyte;
    const QString *unitName = &SizeUnitNames[0];
    int decimals = kbDigits;
    // A whole unit reads in that unit: 1.00 MB, not 1024.0 KB.
    if (size >= gibibyte) {
        unit = gibibyte;
        unitName = &SizeUnitNames[2];
        decimals = digits;
    } else if (size >= mebibyte) {
        unit = mebibyte;
        unitName = &SizeUnitNames[1];
        decimals = digits;
    }
    return fixedDecimals(static_cast<double>(size) / static_cast<double>(unit), decimals,
                         locale.decimalPoint()) +
           u' ' + *unitName;
}

QString FormatSpeedText(qint64 bytesPerSecond, bool inBytes, const QLocale &locale)
{
    const QString amount = inBytes ? FormatThousands(bytesPerSecond) + u' ' + SpeedTexts[1]
                                   : FormatSizeText(2, 1, bytesPerSecond, locale);
    return FormatTemplate(SpeedTexts[0], amount);
}

QString FormatDuration(TDateTime days)
{
    if (days < 1.0)
        return formatDateTimePattern(QStringLiteral("hh:mm:ss"), days);
    // Rounded to whole seconds first: 1.5 days is 129600 seconds, and the hours run on past 24 to
    // 36.
    const qint64 seconds = roundHalfEven(days * 86400.0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int MonthFromName(const QString &text)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (text.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

int ScaleByDPI(int value)
{
    return value;
}
