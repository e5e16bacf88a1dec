#include <QLocale>
#include <gtest/gtest.h>

#include "foundation/DateTimeValue.h"
#include "foundation/Numbers.h"
#include "foundation/TextCodec.h"

TEST(TextCodec, MalformedUtf8DecodesToEmpty)
{
    const QByteArray malformed[] = {
        QByteArray("\xC0\xAF"),         // overlong "/"
        QByteArray("\xED\xA0\x80"),     // surrogate
        QByteArray("ab\xE2\x82"),       // truncated
        QByteArray("\xF4\x90\x80\x80"), // above U+10FFFF
        QByteArray("\x80"),             // stray continuation
    };
    for (const QByteArray &bytes : malformed) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_TRUE(decodeUtf8Strict(bytes).isEmpty());
        EXPECT_FALSE(IsUTF8Text(bytes));
    }
    EXPECT_EQ(decodeUtf8Strict("caf\xC3\xA9"), QString::fromUtf8("café"));
    EXPECT_EQ(decodeUtf8Strict("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(TextCodec, IsUtf8TextNeedsAHighByte)
{
    EXPECT_FALSE(IsUTF8Text("plain ascii"));
    EXPECT_FALSE(IsUTF8Text(""));
    EXPECT_TRUE(IsUTF8Text("\xD0\x9F\xD1\x80\xD0\xB8"));
}

TEST(Numbers, StrictIntegers)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"-17", -17},
        {"+5", 5},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"9223372036854775807", Q_INT64_C(9223372036854775807)},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt64Strict(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_EQ(parseInt32Strict(u"2147483647"), 2147483647);
    EXPECT_EQ(parseInt32Strict(u"2147483648"), std::nullopt);
}

TEST(Numbers, HalvesRoundToEven)
{
    const std::pair<double, qint64> cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},   {-0.5, 0},
                                               {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(roundHalfEven(value), expected);
    }
}

TEST(Numbers, FixedDoublesAcceptBothDecimalMarks)
{
    EXPECT_EQ(parseDoubleFixed(u"0.25"), 0.25);
    EXPECT_EQ(parseDoubleFixed(u"0,25"), 0.25);
    EXPECT_EQ(parseDoubleFixed(u"abc"), std::nullopt);
    EXPECT_EQ(parseDoubleFixed(u""), std::nullopt);
    EXPECT_EQ(formatDoubleFixed(45123.75), QStringLiteral("45123.75"));
}

class DateTimeValueTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DateTimeValueTest, EpochAndRoundTrip)
{
    EXPECT_EQ(toDateTimeValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(toDateTimeValue(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58));
    EXPECT_EQ(fromDateTimeValue(toDateTimeValue(moment)), moment);
}

TEST_F(DateTimeValueTest, FixedPatternIgnoresLocaleAndDropsMidnight)
{
    const TDateTime afternoon = toDateTimeValue(QDateTime(QDate(2021, 3, 7), QTime(14, 5, 9)));
    EXPECT_EQ(formatFixedDateTime(afternoon), QStringLiteral("03/07/2021 14:05:09"));
    const TDateTime midnight = toDateTimeValue(QDateTime(QDate(2021, 3, 7), QTime(0, 0)));
    EXPECT_EQ(formatFixedDateTime(midnight), QStringLiteral("03/07/2021"));
    EXPECT_EQ(parseFixedDateTime(QStringLiteral("03/07/2021")), midnight);
    EXPECT_EQ(parseFixedDateTime(QStringLiteral("03/07/2021 14:05:09")), afternoon);
    EXPECT_EQ(parseFixedDateTime(QStringLiteral("03.07.2021 14.05.09")), afternoon);
    EXPECT_EQ(parseFixedDateTime(QStringLiteral("13/07/2021")), std::nullopt);
    EXPECT_EQ(parseFixedDateTime(QStringLiteral("garbage")), std::nullopt);
}

TEST_F(DateTimeValueTest, PascalPatternLetters)
{
    const TDateTime value = toDateTimeValue(QDateTime(QDate(2009, 1, 2), QTime(3, 4, 5, 6)));
    EXPECT_EQ(formatDateTimePattern(QStringLiteral("hh:mm:ss"), value), QStringLiteral("03:04:05"));
    EXPECT_EQ(formatDateTimePattern(QStringLiteral("d.m.yy h:n:s.zzz"), value),
              QStringLiteral("2.1.09 3:4:5.006"));
    EXPECT_EQ(formatDateTimePattern(QStringLiteral("yyyy'mm'dd"), value), QStringLiteral("2009mm02"));
    const auto time = parseDateTimePattern(QStringLiteral("hh:mm:ss"), QStringLiteral("12:30:00"));
    ASSERT_TRUE(time.has_value());
    EXPECT_DOUBLE_EQ(*time, 0.5 + 30.0 / 1440.0);
}
