/*
 * Converts between QDateTime, a day count held as a double, and text written with Pascal patterns.
 * Formatting and parsing both send the pattern through tokenize, so a letter means the same in
 * either direction. Formatting then splits the value with wallClockOf and prints it field by
 * field, while parsing pairs the digit groups of the text with the pattern's fields by position.
 * The fixed-format functions are thin wrappers that supply the pattern.
 */
#include "foundation/DateTimeValue.h"

#include <cmath>
#include <vector>

#include "foundation/Numbers.h"

namespace {

constexpr qint64 msecsPerDay = 86400000;
// Day 0 of the stored value: 1.5 is noon on 31 December 1899.
const QDate epoch(1899, 12, 30);
const QString fixedDateTimePattern = QStringLiteral("mm/dd/yyyy hh:mm:ss");
const QString fixedDatePattern = QStringLiteral("mm/dd/yyyy");

enum class Field
{
    Day,
    Month,
    Year,
    TwoDigitYear,
    Hour,
    Minute,
    Second,
    Millisecond
};

struct PatternToken
{
    bool isField = false;
    Field field = Field::Day;
    int width = 1;   // digits to pad to when formatting
    QString literal; // for non-field tokens
};

bool isDateField(Field f)
{
    return f == Field::Day || f == Field::Month || f == Field::Year || f == Field::TwoDigitYear;
}

// Splits a Pascal pattern into fields and literal runs.
std::vector<PatternToken> tokenize(const QString &pattern)
{
    std::vector<PatternToken> tokens;
    // Decides whether "m" means month or minute. Literals leave it as it is, so the ":" in "hh:mm"
    // does not hide the hour before it.
    bool lastFieldWasHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lower = c.toLower();
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // Without a closing quote the rest of the pattern is literal.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            tokens.push_back({false, Field::Day, 0, pattern.mid(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == lower)
            ++run;
        PatternToken token{true, Field::Day, run >= 2 ? 2 : 1, {}};
        switch (lower.unicode()) {
        case u'd':
            token.field = Field::Day;
            break;
        case u'm':
            token.field = lastFieldWasHour ? Field::Minute : Field::Month;
            break;
        case u'y':
            // Three or more letters ask for the full year; "y" and "yy" both give two digits.
            token.field = run >= 3 ? Field::Year : Field::TwoDigitYear;
            token.width = run >= 3 ? 4 : 2;
            break;
        case u'h':
            token.field = Field::Hour;
            break;
        case u'n':
            token.field = Field::Minute;
            break;
        case u's':
            token.field = Field::Second;
            break;
        case u'z':
            token.field = Field::Millisecond;
            token.width = run >= 3 ? 3 : 1;
            break;
        default:
            // Any other character is copied as written, the whole run at once. The continue goes
            // on with the for loop and skips the update of lastFieldWasHour below.
            tokens.push_back({false, Field::Day, 0, pattern.mid(i, run)});
            i += run;
            continue;
        }
        lastFieldWasHour = token.field == Field::Hour;
        tokens.push_back(token);
        i += run;
    }
    return tokens;
}

// The value's calendar date and wall-clock time, taken as they stand: no time zone is involved, so
// formatting is cheap and a time that a zone skips still reads back unchanged.
struct WallClock
{
    QDate date;
    QTime time;
};

WallClock wallClockOf(TDateTime value)
{
    // floor, not truncation, keeps the time of day counting forward for days before the epoch:
    // -0.25 splits into day -1 and 0.75, which is 29 December 1899, 18:00.
    const double days = std::floor(value);
    qint64 msecs = roundHalfEven((value - days) * msecsPerDay);
    QDate date = epoch.addDays(static_cast<qint64>(days));
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms. That has to become midnight
    // of the next day, as QTime has no such time.
    if (msecs >= msecsPerDay) {
        date = date.addDays(1);
        msecs -= msecsPerDay;
    }
    return {date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))};
}

int fieldValue(Field field, const WallClock &wall)
{
    switch (field) {
    case Field::Day:
        return wall.date.day();
    case Field::Month:
        return wall.date.month();
    case Field::Year:
        return wall.date.year();
    case Field::TwoDigitYear:
        return wall.date.year() % 100;
    case Field::Hour:
        return wall.time.hour();
    case Field::Minute:
        return wall.time.minute();
    case Field::Second:
        return wall.time.second();
    case Field::Millisecond:
        return wall.time.msec();
    }
    return 0;
}

// Collects the runs of ASCII digits. Everything else only separates them, a minus sign included,
// so no group is ever negative.
std::vector<QString> digitGroups(const QString &text)
{
    std::vector<QString> groups;
    QString current;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            current += c;
        } else if (!current.isEmpty()) {
            groups.push_back(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        groups.push_back(current);
    return groups;
}

} // namespace

TDateTime toDateTimeValue(const QDateTime &dateTime)
{
    // The fraction comes from the clock reading, not from the time elapsed since midnight, so noon
    // is .5 even on a day when the clocks change.
    const QDateTime local = dateTime.toLocalTime();
    return static_cast<double>(epoch.daysTo(local.date())) +
           static_cast<double>(local.time().msecsSinceStartOfDay()) / msecsPerDay;
}

QDateTime fromDateTimeValue(TDateTime value)
{
    const WallClock wall = wallClockOf(value);
    return QDateTime(wall.date, wall.time);
}

TDateTime dateTimeValueNow()
{
    return toDateTimeValue(QDateTime::currentDateTime());
}

QString formatDateTimePattern(const QString &pattern, TDateTime value)
{
    const WallClock wall = wallClockOf(value);
    QString out;
    for (const PatternToken &token : tokenize(pattern)) {
        if (!token.isField) {
            out += token.literal;
            continue;
        }
        // Padding never cuts: a number longer than the width is written in full.
        out += QString::number(fieldValue(token.field, wall)).rightJustified(token.width, u'0');
    }
    return out;
}

std::optional<TDateTime> parseDateTimePattern(const QString &pattern, const QString &text)
{
    std::vector<Field> fields;
    for (const PatternToken &token : tokenize(pattern))
        if (token.isField)
            fields.push_back(token.field);
    const std::vector<QString> groups = digitGroups(text);
    // Counts the date fields that lead the pattern. "mm/dd/yyyy hh:mm:ss" has three of six, so a
    // text with either three or six numbers is accepted. A pattern that starts with a time needs a
    // number for each field.
    qsizetype dateFieldCount = 0;
    while (dateFieldCount < qsizetype(fields.size()) && isDateField(fields[dateFieldCount]))
        ++dateFieldCount;
    const bool dateAloneAllowed = dateFieldCount > 0 && dateFieldCount < qsizetype(fields.size());
    if (groups.size() != fields.size() && !(dateAloneAllowed && qsizetype(groups.size()) == dateFieldCount))
        return std::nullopt;

    // Fields that get no number keep these values: the epoch's date and midnight.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    bool hasDate = false;
    for (size_t k = 0; k < groups.size(); ++k) {
        const auto number = parseInt32Strict(groups[k]);
        if (!number)
            return std::nullopt;
        switch (fields[k]) {
        case Field::Day:
            day = *number;
            hasDate = true;
            break;
        case Field::Month:
            month = *number;
            hasDate = true;
            break;
        case Field::Year:
            year = *number;
            hasDate = true;
            break;
        case Field::TwoDigitYear:
            // Two digits below 50 fall in the 2000s: "49" is 2049 and "50" is 1950. A group of
            // more than two digits is taken as the year itself.
            year = groups[k].size() > 2 ? *number : (*number < 50 ? 2000 + *number : 1900 + *number);
            hasDate = true;
            break;
        case Field::Hour:
            hour = *number;
            break;
        case Field::Minute:
            minute = *number;
            break;
        case Field::Second:
            second = *number;
            break;
        case Field::Millisecond:
            msec = *number;
            break;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // Numbers out of range, such as month 13 or hour 24, fail here instead of rolling over.
    if ((hasDate && !date.isValid()) || !time.isValid())
        return std::nullopt;
    // "12/31/1899 06:00:00" gives 1 + 0.25 = 1.25. A pattern with no date field gives the fraction
    // alone.
    const double dayPart = hasDate ? static_cast<double>(epoch.daysTo(date)) : 0.0;
    return dayPart + static_cast<double>(time.msecsSinceStartOfDay()) / msecsPerDay;
}

QString formatFixedDateTime(TDateTime value)
{
    // The test uses the rounded time, so 1.9999999999 also counts as midnight and prints as
    // "01/01/1900".
    return formatDateTimePattern(
        wallClockOf(value).time.msecsSinceStartOfDay() == 0 ? fixedDatePattern : fixedDateTimePattern, value);
}

std::optional<TDateTime> parseFixedDateTime(const QString &text)
{
    // Reads both forms that formatFixedDateTime writes, as a date alone is accepted for this
    // pattern.
    return parseDateTimePattern(fixedDateTimePattern, text);
}
