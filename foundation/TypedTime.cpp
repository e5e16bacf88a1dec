/*
 * Turns typed text into a TDateTime and formats one back as a time of day. ReadTypedTime tries
 * minutes from now, then a date with a time, then a time alone. The last two go through lists of
 * formats in which the first valid reading wins, so the locale's own formats come before the fixed
 * ones.
 */
#include "foundation/TypedTime.h"

#include <QStringList>

#include "foundation/Numbers.h"

namespace {

// A double, so that dividing whole minutes by it keeps the fraction: 90 minutes are 0.0625 of a
// day.
constexpr double MinutesPerDay = 24 * 60;

QString timeFormatWithSeconds(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Seconds go right after the minutes, so "h:mm AP" becomes "h:mm:ss AP".
    if (!format.contains(u's'))
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return format;
}

// Locales may put narrow or no-break spaces into their formats; people type plain ones, and the typed text
// is simplified to them.
QString plainSpaces(QString format)
{
    for (QChar &c : format)
        if (c.isSpace())
            c = u' ';
    return format;
}

// The locale's short time, the same with seconds, and the fixed 24-hour forms.
QStringList timeFormats(const QLocale &locale)
{
    QStringList formats{plainSpaces(locale.timeFormat(QLocale::ShortFormat)),
                        plainSpaces(timeFormatWithSeconds(locale)), QStringLiteral("H:mm"),
                        QStringLiteral("H:mm:ss")};
    formats.removeDuplicates();
    return formats;
}

// Qt reads a two-digit year as one of the 1900s; people typing one mean this century.
QDateTime dateTimeIn(const QLocale &locale, const QString &text, const QString &format)
{
    QDateTime moment = locale.toDateTime(text, format);
    // "yyyy" contains "yy" and has to be ruled out first, or four-digit years would move by a
    // century as well.
    if (moment.isValid() && !format.contains(QStringLiteral("yyyy")) && format.contains(QStringLiteral("yy")))
        moment = moment.addYears(100);
    return moment;
}

std::optional<QDateTime> readDateTime(const QString &text, const QLocale &locale)
{
    const QStringList dateFormats{plainSpaces(locale.dateFormat(QLocale::ShortFormat)), QStringLiteral("yyyy-MM-dd")};
    for (const QString &date : dateFormats) {
        for (const QString &time : timeFormats(locale)) {
            const QDateTime moment = dateTimeIn(locale, text, date + u' ' + time);
            if (moment.isValid())
                return moment;
        }
    }
    return std::nullopt;
}

std::optional<QTime> readTimeOfDay(const QString &text, const QLocale &locale)
{
    for (const QString &format : timeFormats(locale)) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

} // namespace

std::optional<TDateTime> ReadTypedTime(const QString &typed, TDateTime now, const QLocale &locale)
{
    // Leaves single plain spaces, as the joined date and time formats expect.
    const QString text = typed.simplified();
    if (!text.contains(u':')) {
        const std::optional<qint32> minutes = parseInt32Strict(text);
        if (!minutes || *minutes < 0)
            return std::nullopt;
        return now + *minutes / MinutesPerDay;
    }
    if (const std::optional<QDateTime> moment = readDateTime(text, locale))
        return toDateTimeValue(*moment);
    const std::optional<QTime> time = readTimeOfDay(text, locale);
    if (!time)
        return std::nullopt;
    const QDateTime current = fromDateTimeValue(now);
    // Only a time already past moves to tomorrow. At 15:00:20, "15:00" means tomorrow; at exactly
    // 15:00:00 it means today.
    const QDate day = current.time() > *time ? current.date().addDays(1) : current.date();
    return toDateTimeValue(QDateTime(day, *time));
}

QString LocalTimeText(TDateTime value, const QLocale &locale)
{
    // The format keeps the locale's own spaces here, since nothing is matched against typed text.
    return locale.toString(fromDateTimeValue(value).time(), timeFormatWithSeconds(locale));
}
