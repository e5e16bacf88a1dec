#include <QLocale>
#include <gtest/gtest.h>

#include "foundation/NetDeclarations.h"
#include "foundation/ShownDates.h"
#include "foundation/TypedTime.h"

namespace {

TDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return toDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

QString shown(std::optional<TDateTime> value)
{
    return value ? fromDateTimeValue(*value).toString(Qt::ISODate) : QStringLiteral("none");
}

} // namespace

TEST(TypedTime, MinutesTimesOfDayAndFullDatesInTheUsersLocaleAndTheFixedForm)
{
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const TDateTime now = at(2026, 3, 14, 15, 30, 20);
    struct Case
    {
        const char *text;
        QLocale locale;
        const char *expected;
    };
    const Case cases[] = {
        {"90", british, "2026-03-14T17:00:20"},
        {" 0 ", british, "2026-03-14T15:30:20"},
        {"-5", british, "none"},
        {"1.5", british, "none"},
        {"abc", british, "none"},
        {"", british, "none"},
        // A time of day still ahead is today's; one already past (to the second) is tomorrow's.
        {"18:05", british, "2026-03-14T18:05:00"},
        {"15:30:20", british, "2026-03-14T15:30:20"},
        {"15:30", british, "2026-03-15T15:30:00"},
        {"9:15", british, "2026-03-15T09:15:00"},
        {"6:45 PM", american, "2026-03-14T18:45:00"},
        {"18:45", american, "2026-03-14T18:45:00"},
        {"25:00", british, "none"},
        {"12:xx", british, "none"},
        // A full date and time is taken as it stands, even when it is past.
        {"2026-04-01 08:00", british, "2026-04-01T08:00:00"},
        {"2026-04-01 08:00:30", german, "2026-04-01T08:00:30"},
        {"2025-01-02 10:00", british, "2025-01-02T10:00:00"},
        {"02/04/2026 07:30", british, "2026-04-02T07:30:00"},
        {"4/2/26 7:30 AM", american, "2026-04-02T07:30:00"},
        {"02.04.26 07:30", german, "2026-04-02T07:30:00"},
        {"2026-02-30 08:00", british, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + c.locale.name().toStdString());
        EXPECT_EQ(shown(ReadTypedTime(QString::fromUtf8(c.text), now, c.locale)), QLatin1String(c.expected));
    }
}

TEST(TypedTime, TheTimeOfDayIsShownWithItsSeconds)
{
    const TDateTime value = at(2026, 3, 14, 18, 5, 9);
    EXPECT_EQ(LocalTimeText(value, QLocale(QLocale::English, QLocale::UnitedKingdom)), QStringLiteral("18:05:09"));
    // Newer locale data puts a narrow space before the AM/PM mark.
    EXPECT_EQ(LocalTimeText(value, QLocale(QLocale::English, QLocale::UnitedStates)).simplified(),
              QStringLiteral("6:05:09 PM"));
}

// A date shown to the user keeps the locale's order and numbers and takes its month names from the
// language's tables; a date without month names is the locale's own.
TEST(ShownDates, MonthNamesComeFromTheLanguageAndTheRestFromTheLocale)
{
    const auto saved = ShortMonthNames;
    ShortMonthNames[11] = QStringLiteral("dec's");
    const QDate date(2026, 12, 16);
    const QDateTime moment(date, QTime(10, 30, 5));
    EXPECT_EQ(ShownDateText(date, QLocale::c()), QStringLiteral("16 dec's 2026"));
    EXPECT_EQ(ShownDateTimeText(moment, QLocale::c()), QStringLiteral("16 dec's 2026 10:30:05"));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ShownDateText(date, german), german.toString(date, QLocale::ShortFormat));
    EXPECT_EQ(ShownDateTimeText(moment, german), QStringLiteral("16 dec's 2026 10:30:05"));
    EXPECT_EQ(ShownDateText(QDate(), QLocale::c()), QString());
    ShortMonthNames = saved;
}
