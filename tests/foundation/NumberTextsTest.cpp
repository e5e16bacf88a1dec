/*
 * Checks the texts shown for numbers, sizes and durations, and the month lookup, mostly through
 * tables of input and expected text.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "foundation/NumberTexts.h"

// The minus sign is not counted as a digit, so -100 gets no blank. The lowest qint64 has no
// positive counterpart, so negating it before grouping would overflow.
TEST(NumberTexts, FormatThousandsGroupsDigitsWithBlanks)
{
    const std::pair<qint64, QString> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {1048576, "1 048 576"},
        {-100, "-100"},
        {-1000, "-1 000"},
        {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(FormatThousands(value), expected) << value;
}

TEST(NumberTexts, FormatSizeTextPicksTheUnitAndRoundsHalfToEven)
{
    const QLocale c = QLocale::c();
    struct Case
    {
        // The first count applies from MB upwards and must be 1 to 3. The second applies to KB and
        // may be 0; 4 is refused even for a size shown in bytes.
        int digits, kbDigits;
        qint64 size;
        QString expected;
    };
    const Case cases[] = {
        {2, 0, 1048576, "1.00 MB"},
        {2, 0, 1048577, "1.00 MB"},
        {1, 0, 1073741824, "1.0 GB"},
        {3, 0, 1073741825, "1.000 GB"},
        {1, 0, 1536, "2 KB"}, // 1.5 goes to the even neighbour
        {1, 0, 2560, "2 KB"}, // 2.5 as well
        {1, 3, 1000, "1 000 bytes"},
        {1, 3, 1024, "1.000 KB"},
        {2, 1, 21, "21 bytes"},
        {1, 1, 0, "0 bytes"},
        {2, 0, 1048576 + 1048576 / 2, "1.50 MB"},
        {0, 0, 1048577, ""},
        {4, 0, 1048577, ""},
        {2, 4, 100, ""},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.size);
        EXPECT_EQ(FormatSizeText(t.digits, t.kbDigits, t.size, c), t.expected);
    }
    EXPECT_EQ(FormatSizeText(2, 0, 1048577, QLocale(QLocale::German)), "1,00 MB");
}

// The input is in days and hours never roll over, so 1.5 gives 36 hours.
TEST(NumberTexts, FormatDuration)
{
    const std::pair<double, QString> cases[] = {
        {1.5, "36:00:00"},         {0.5, "12:00:00"},
        {1.0, "24:00:00"},         {26.0 / 24 + 61.0 / 86400, "26:01:01"},
        {5.0 / 86400, "00:00:05"}, {100.0, "2400:00:00"},
    };
    for (const auto &[days, expected] : cases)
        EXPECT_EQ(FormatDuration(days), expected) << days;
}

// Month names match in three-letter form, in either case; otherwise the result is 0.
TEST(NumberTexts, MonthsPositionsAndUtc)
{
    EXPECT_EQ(MonthFromName("jan"), 1);
    EXPECT_EQ(MonthFromName("DEC"), 12);
    EXPECT_EQ(MonthFromName("June"), 0);
    EXPECT_EQ(MonthFromName(""), 0);

    EXPECT_EQ(ScaleByDPI(120), 120);
}
