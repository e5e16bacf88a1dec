/*
 * Checks how rows of connection types are read, how speed text becomes bytes per second, and how
 * the options turn a type and a speed mode into a limit and a number of sections. The plain tests
 * call the parsers directly. The fixture tests share a TProgrammOptions holding one row and reach
 * its collaborators through AppContext and CoreState, which outlive each test. After a test
 * changes the rows or the chosen type, ParseConnectionSpeed must run to renew ChannelSpeed and
 * ApplyConnectionSpeedModes to renew the mode parameters; the getters then read both.
 */
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeMainWindow.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"

namespace {

// QLocale's default is process-wide, so a scope object undoes it. It goes back to the C locale,
// not to whatever was set before.
struct LocaleGuard
{
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// The values are positional and come back in the mode tests: 40000 with 3 sections is mode 1,
// 10000 with 1 section is mode 2. Changing them here changes those expectations.
TConnectionType typeWithSpeed(const QString &speedText)
{
    return {QStringLiteral("Test"), speedText, 6, 3, 200000, 40000, 3, 10000, 1};
}

} // namespace

TEST(ConnectionTypesTest, SpeedTextGivesChannelSpeed)
{
    // German writes decimals with a comma, so this shows that "2.5" and "2,5" both parse whatever
    // the default locale is: 2.5 * 1048576 = 2621440.
    const LocaleGuard decimalComma(QLocale(QLocale::German, QLocale::Germany));
    // KB counts 1024 and MB 1048576. Of "64/256" the number after the slash is used: 256 * 1024 =
    // 262144. Zero KB becomes 3 KB, an unreadable number 5 KB or 1 MB, and 0.25 MB is raised to
    // half a megabyte. Text without a known unit gives 256000, and a product beyond 32 bits stops
    // at 2147483647.
    const struct
    {
        const char *text;
        qint32 speed;
    } cases[] = {
        {"128 KB/s", 131072},          {"0 KB/s", 3072},      {"fast KB/s", 5120},
        {"64/256 KB/s", 262144},       {"2 MB/s", 2097152},   {"0.25 MB/s", 524288},
        {"2.5 MB/s", 2621440},         {"2,5 MB/s", 2621440}, {"x MB/s", 1048576},
        {"1/3.75 MB/s", 3932160},      {"100 Mbit", 256000},  {"", 256000},
        {"99999999 KB/s", 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ChannelSpeedFromText(QString::fromUtf8(c.text)), c.speed);
    }
}

TEST(ConnectionTypesTest, FileRowsSkipMalformedLines)
{
    const auto rows =
        LoadConnectionTypesFile(QStringLiteral(TARVELO_FIXTURES_DIR "/options/typeconn-with-bad-lines.cfg"));
    // Fatal on purpose, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Name, QStringLiteral("Slow"));
    EXPECT_EQ(rows[1].SpeedText, QStringLiteral("2 MB/s"));
    EXPECT_EQ(rows[1].MinSectionSize, 300000);
    EXPECT_EQ(rows[1].SlowMaxSections, 2); // CR LF line ends
    // A file that cannot be opened gives an empty list.
    EXPECT_TRUE(LoadConnectionTypesFile(QStringLiteral("/nonexistent/typeconn.cfg")).isEmpty());
}

TEST(ConnectionTypesTest, ShippedFileHoldsEveryRowTheProgramIndexes)
{
    TestFolders folders;
    QFile shipped(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // Trimming drops the final line break, so the breaks left plus one is the number of lines. A
    // blank line in the middle would count here and make the comparison fail.
    const qsizetype lines = shipped.readAll().trimmed().count('\n') + 1;
    const auto rows = LoadConnectionTypesFile(AppContext().ProgramDir + QStringLiteral("typeconn.cfg"));
    EXPECT_EQ(rows.size(), lines); // no line is skipped
    // Type numbers start at 1, so ten rows cover types 1 to 10, the same range in which
    // BufferFactor knows its types.
    EXPECT_GE(rows.size(), 10);
    for (const TConnectionType &row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        EXPECT_GT(row.AverageSpeedLimit, row.SlowSpeedLimit);
        EXPECT_LE(row.MaxSections, 10);
        EXPECT_NE(ChannelSpeedFromText(row.SpeedText), 256000); // a known unit
    }
}

// Zero stands for no chosen type and, like numbers outside 1 to 10, gives the neutral factor 1.0.
TEST(ConnectionTypesTest, BufferFactorByType)
{
    EXPECT_EQ(BufferFactor(0), 1.0);
    EXPECT_EQ(BufferFactor(1), 0.5);
    EXPECT_EQ(BufferFactor(8), 5.0);
    EXPECT_EQ(BufferFactor(10), 10.0);
    EXPECT_EQ(BufferFactor(11), 1.0);
    EXPECT_EQ(BufferFactor(-1), 1.0);
}

// Every test gets a fresh fixture, so changes to the options do not carry over. The constructor
// leaves them ready for use: ChannelSpeed is parsed from the row and the mode parameters are
// filled from it.
class SpeedModesTest : public ::testing::Test
{
protected:
    SpeedModesTest()
    {
        AppContext().MainWindow = &mainWindow;
        AppContext().Dialogs = &dialogs;
        options.ConnectionTypes = {typeWithSpeed(QStringLiteral("256 KB/s"))};
        // Types count from 1, so this picks ConnectionTypes[0].
        options.ConnectionType = 1;
        // The count returned whenever a mode sets no lower one of its own.
        options.MaxNumberSections = 8;
        options.ApplyConnectionSpeedModes();
        options.ParseConnectionSpeed();
    }

    // The flag lives outside the fixture. Resetting it here also covers a test that ends early on
    // a fatal assertion.
    ~SpeedModesTest() override { CoreState().UserIsBrowsing = false; }

    TestFolders folders;
    FakeMainWindow mainWindow;
    FakeDialogs dialogs;
    TProgrammOptions options;
};

TEST_F(SpeedModesTest, ParseCapsManualLimitAtChannelSpeed)
{
    // Above the row's 256 * 1024 = 262144, so parsing must lower it.
    options.ManualSpeedLimit = 1000000;
    options.ParseConnectionSpeed();
    EXPECT_EQ(options.ChannelSpeed, 262144);
    EXPECT_EQ(options.ManualSpeedLimit, 262144);

    // A type beyond the rows leaves the start value and the limit alone.
    options.ConnectionType = 5;
    // Set again because the first parse had already lowered it; otherwise an untouched limit could
    // not be told from a capped one.
    options.ManualSpeedLimit = 1000000;
    options.ParseConnectionSpeed();
    EXPECT_EQ(options.ChannelSpeed, 7000);
    EXPECT_EQ(options.ManualSpeedLimit, 1000000);
}

TEST_F(SpeedModesTest, LimitAndSectionsForEveryMode)
{
    ASSERT_EQ(options.SpeedModePar10, 40000);
    // In mode 4 the sections follow the manual limit against the row's own limits, bounds
    // included: 10000 still gives 1, 40000 still 3, and 100000 the full 8. An unset limit of 0 is
    // held at the channel speed but counts as the lowest for the sections. Unknown modes 7 and -1
    // behave like mode 0.
    const struct
    {
        qint32 mode;
        qint32 manualLimit;
        qint32 limit;
        qint32 sections;
    } cases[] = {
        {0, 0, 2147483647, 8}, {1, 0, 40000, 3},       {2, 0, 10000, 1},     {4, 0, 262144, 1},
        {4, 10000, 10000, 1},  {4, 30000, 30000, 3},   {4, 40000, 40000, 3}, {4, 100000, 100000, 8},
        {7, 0, 2147483647, 8}, {-1, 0, 2147483647, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " manual " << c.manualLimit);
        options.SpeedMode = c.mode;
        options.ManualSpeedLimit = c.manualLimit;
        EXPECT_EQ(options.GetSpeedLimit(), c.limit);
        EXPECT_EQ(options.GetMaxSections(), c.sections);
        // With true the mode is left out of account and the configured maximum comes back.
        EXPECT_EQ(options.GetMaxSections(true), 8);
    }
}

TEST_F(SpeedModesTest, SmartModeFollowsUserActivity)
{
    options.SpeedMode = SpeedModeSmart;
    EXPECT_EQ(options.GetSpeedLimit(), UnlimitedSpeed);
    EXPECT_EQ(options.GetMaxSections(), 8);
    // While the user browses, smart mode gives the same 10000 and 1 section as mode 2.
    CoreState().UserIsBrowsing = true;
    EXPECT_EQ(options.GetSpeedLimit(), 10000);
    EXPECT_EQ(options.GetMaxSections(), 1);
    CoreState().UserIsBrowsing = false;
    EXPECT_EQ(options.GetSpeedLimit(), UnlimitedSpeed);

    // Without a main window nobody watches the user.
    CoreState().UserIsBrowsing = true;
    AppContext().MainWindow = nullptr;
    EXPECT_EQ(options.GetSpeedLimit(), UnlimitedSpeed);
    EXPECT_EQ(options.GetMaxSections(), 8);
}

TEST_F(SpeedModesTest, NoChosenTypeUsesTheFourthRow)
{
    // Four different speeds make the result tell which row was used: 4096 can only come from the
    // fourth.
    options.ConnectionTypes = {
        typeWithSpeed(QStringLiteral("1 KB/s")), typeWithSpeed(QStringLiteral("2 KB/s")),
        typeWithSpeed(QStringLiteral("3 KB/s")), typeWithSpeed(QStringLiteral("4 KB/s"))};
    options.ConnectionTypes[3].SlowMaxSections = 2;
    options.ConnectionType = 0;
    options.ParseConnectionSpeed();
    options.ApplyConnectionSpeedModes();
    EXPECT_EQ(options.ChannelSpeed, 4096);
    EXPECT_EQ(options.SpeedModePar21, 2);

    // Fewer than four rows: nothing to take, the values stay.
    options.ConnectionTypes.resize(3);
    // No row holds 9, so any write from a row would show.
    options.SpeedModePar21 = 9;
    options.ApplyConnectionSpeedModes();
    EXPECT_EQ(options.SpeedModePar21, 9);
}

// The line of an unknown type may be any of the types': the manual limit is capped at the fastest, while an
// unset limit still holds the fourth type's line.
TEST_F(SpeedModesTest, WithNoChosenTypeTheManualLimitReachesTheFastestType)
{
    // Only the fifth row is faster. ChannelSpeed therefore comes from the fourth (4096) while the
    // ceiling comes from the fifth (1048576), and 3000000 is cut to the latter.
    options.ConnectionTypes = {
        typeWithSpeed(QStringLiteral("4 KB/s")), typeWithSpeed(QStringLiteral("4 KB/s")),
        typeWithSpeed(QStringLiteral("4 KB/s")), typeWithSpeed(QStringLiteral("4 KB/s")),
        typeWithSpeed(QStringLiteral("1 MB/s"))};
    options.ConnectionType = 0;
    options.SpeedMode = SpeedModeManual;
    options.ManualSpeedLimit = 3000000;
    options.ParseConnectionSpeed();
    EXPECT_EQ(options.ChannelSpeed, 4096);
    EXPECT_EQ(options.ManualSpeedCeiling(), 1048576);
    EXPECT_EQ(options.ManualSpeedLimit, 1048576);
    options.ManualSpeedLimit = 0;
    EXPECT_EQ(options.GetSpeedLimit(), 4096);
}

TEST_F(SpeedModesTest, WindowListsTypesAndStoresTheChoice)
{
    options.ConnectionTypes = {typeWithSpeed(QStringLiteral("1 KB/s")),
                               typeWithSpeed(QStringLiteral("2 KB/s"))};
    options.ConnectionTypes[1].Name = QStringLiteral("Second");
    mainWindow.Language = QStringLiteral("Ukrainian");
    // The parts are the dialog's result, the type and the language. Result 1 stores the type;
    // result 2 below is a cancel.
    dialogs.ConnectionTypeChoice = {1, 2, QStringLiteral("Polish")};
    EXPECT_EQ(options.ChooseConnectionType(), 1);
    EXPECT_EQ(dialogs.Calls,
              QStringList{QStringLiteral("ExecuteConnectionTypeDialog([Test, Second], Ukrainian)")});
    EXPECT_EQ(options.ConnectionType, 2);
    EXPECT_EQ(options.Language, QStringLiteral("Polish"));

    // Cancelled: the type stays, the language is still taken; no language selected empties it.
    dialogs.ConnectionTypeChoice = {2, 1, QStringLiteral("English")};
    // A language passed in takes the place of the main window's in the dialog call.
    EXPECT_EQ(options.ChooseConnectionType(QStringLiteral("Czech")), 2);
    EXPECT_TRUE(dialogs.Calls.last().endsWith(u", Czech)"));
    EXPECT_EQ(options.ConnectionType, 2);
    EXPECT_EQ(options.Language, QStringLiteral("English"));
    dialogs.ConnectionTypeChoice = {1, 1, QString()};
    options.ChooseConnectionType();
    EXPECT_EQ(options.Language, QString());

    // Without a main window no dialog opens: the result is 0 and the calls stay at the three made
    // above.
    AppContext().MainWindow = nullptr;
    EXPECT_EQ(options.ChooseConnectionType(), 0);
    EXPECT_EQ(dialogs.Calls.size(), 3);
}

TEST(ConnectionTypesTest, WindowTextsFollowTheGuessedLanguage)
{
    EXPECT_EQ(ConnectionTypeWindowTexts(QStringLiteral("Ukrainian")).LanguageLabel, QStringLiteral("Мова:"));
    EXPECT_EQ(ConnectionTypeWindowTexts(QStringLiteral("Russian")).Caption,
              QStringLiteral("Настройки Tarvelo"));
    // German has no texts of its own here and gets the English ones.
    EXPECT_EQ(ConnectionTypeWindowTexts(QStringLiteral("German")).Prompt,
              QStringLiteral("-= Specify the type of your Internet connection =-"));
}
