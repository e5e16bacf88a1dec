/*
 * Checks how column layouts and hot keys kept as short texts turn into live values, and how they
 * are written back. The layout tests put raw strings into the settings store, run a load or save
 * on the options object, and compare its arrays or the stored text. A fake main window supplies
 * the widths on screen and records hot key registrations. The hot key tables mostly feed one
 * stored form through several free functions, so that parsing, display text and key codes are
 * checked against each other. The last test changes global caption tables and must put them back.
 */
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <tuple>

#include "TestFolders.h"
#include "fakes/FakeMainWindow.h"
#include "foundation/ColumnLayouts.h"
#include "foundation/HotKeys.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

// The members are built in the order they are declared and before the constructor body runs. The
// folders therefore exist when the options object is created, but the window pointer is set after
// that. The options object is also the first to be destroyed.
class ColumnLayoutsTest : public ::testing::Test
{
protected:
    ColumnLayoutsTest() { AppContext().MainWindow = &mainWindow; }
    void store(const char *name, const char *value)
    {
        options.Settings().WriteSetting(QLatin1String(name), QLatin1String(value));
    }

    TestFolders folders;
    FakeMainWindow mainWindow;
    TProgrammOptions options;
};

// A layout text is taken as a whole or not at all. One bad number such as "1a" discards the ten
// good widths before it, and a value without its closing "#" does not count, which leaves the
// third row's flags one short.
TEST_F(ColumnLayoutsTest, ShortOrMalformedLayoutsFallBackToDefaults)
{
    const struct
    {
        const char *flags;
        const char *widths;
    } cases[] = {
        {"", ""},
        {"0#0#0#0#0#0#0#0#0#0#", "9#9#9#9#9#9#9#9#9#9#"},                   // ten values for eleven columns
        {"1#1#1#0#1#1#0#0#0#0#0", "300#170#80#80#70#70#70#70#120#120#1a#"}, // last without "#"; a bad number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        store("ListViewCVisible", c.flags);
        store("ListViewCWidth", c.widths);
        // Clearing the flags first means that the defaults seen below must come from this load and
        // not from the round before.
        options.ListViewColumnVisible.fill(false);
        options.LoadListViewColumns(false);
        EXPECT_EQ(options.ListViewColumnVisible, ListViewDefaultColumnVisible);
        EXPECT_EQ(options.ListViewColumnWidth, ListViewDefaultColumnWidths);
    }
}

// Loading repairs a valid layout column by column. Widths below a column's minimum are raised to
// it, so 10, 49 and 39 become 120, 50 and 40, while 500 passes unchanged. Some columns cannot be
// hidden: the first two of the download list, and the first of the explorer and history lists.
TEST_F(ColumnLayoutsTest, StoredLayoutKeepsMinimumsAndAlwaysShownColumns)
{
    // There are twelve flags here for eleven columns. The surplus one at the end is ignored and
    // does not make the text malformed.
    store("ListViewCVisible", "0#0#1#1#0#0#0#0#0#0#0#1#");
    store("ListViewCWidth", "10#500#49#50#60#39#70#80#90#100#79#");
    store("LogListViewCWidth", "5#200#300#");
    store("ListViewFTPExpCVisible", "0#0#1#1#0#");
    store("ListViewFTPExpCWidth", "1#2#300#40#60#");
    store("ListViewHCVisible", "0#0#0#0#0#0#0#");
    store("ListViewHCWidth", "1#2#3#4#5#6#7#");
    options.LoadListViewColumns(false);
    options.LoadLogColumns(false);
    options.LoadFTPExplorerColumns(false);
    options.LoadHistoryColumns(false);
    EXPECT_EQ(options.ListViewColumnVisible, (std::array<bool, 11>{true, true, true, true, false, false,
                                                                   false, false, false, false, false}));
    EXPECT_EQ(options.ListViewColumnWidth,
              (std::array<qint32, 11>{120, 500, 50, 50, 60, 40, 70, 80, 90, 100, 80}));
    EXPECT_EQ(options.LogColumnWidth, (std::array<qint32, 3>{10, 200, 300}));
    EXPECT_EQ(options.FTPExplorerColumnVisible, (std::array<bool, 5>{true, false, true, true, false}));
    EXPECT_EQ(options.FTPExplorerColumnWidth, (std::array<qint32, 5>{100, 50, 300, 50, 60}));
    EXPECT_EQ(options.HistoryColumnVisible,
              (std::array<bool, 7>{true, false, false, false, false, false, false}));
    EXPECT_EQ(options.HistoryColumnWidth, (std::array<qint32, 7>{1, 2, 3, 4, 5, 6, 7})); // no minimum

    // With true the load takes the defaults, although a well-formed layout is still in the store.
    options.LoadListViewColumns(true);
    EXPECT_EQ(options.ListViewColumnWidth, ListViewDefaultColumnWidths);
}

TEST_F(ColumnLayoutsTest, SavedWidthsComeFromTheVisibleColumnsByTag)
{
    // The save below starts from the default widths, so hidden columns are expected to keep
    // theirs. Column 3 reports 0 but is stored as 110.
    options.LoadListViewColumns(true); // visible: 0 1 2 4 5 10
    // Column 4 squeezed shut; hidden columns report what they like.
    mainWindow.DownloadColumns = {301, 171, 81, 0, 8, 71, 0, 0, 0, 0, 131};
    // Column 4 is visible but reports 8, which is too narrow to keep, so 90 is stored for it. The
    // other visible columns store exactly what the window reports.
    ASSERT_TRUE(options.SaveListViewColumns(false, false));
    EXPECT_EQ(options.Settings().ReadSetting(QStringLiteral("ListViewCWidth")),
              QStringLiteral("301#171#81#110#90#71#130#150#300#300#131#"));
    EXPECT_EQ(options.Settings().ReadSetting(QStringLiteral("ListViewCVisible")),
              QStringLiteral("1#1#1#0#1#1#0#0#0#0#1#"));
    EXPECT_EQ(options.Settings().ReadSetting(QStringLiteral("UseListViewGridLines")), QStringLiteral("0"));

    // NoRead keeps the widths, NoWrite keeps the store.
    mainWindow.DownloadColumns = {999};
    // The first argument is NoWrite and the second NoRead. This call ignores the 999 on screen;
    // the next one takes it into the array but leaves the stored text at 301.
    options.SaveListViewColumns(false, true);
    EXPECT_EQ(options.ListViewColumnWidth[0], 301);
    options.SaveListViewColumns(true, false);
    EXPECT_EQ(options.ListViewColumnWidth[0], 999);
    EXPECT_TRUE(options.Settings().ReadSetting(QStringLiteral("ListViewCWidth")).startsWith(u"301#"));

    // Saving the log columns applies no minimum: 5 is stored as 5, and it is loading that raises
    // such a value to 10.
    mainWindow.LogColumns = {5, 150, 400};
    options.SaveLogColumns(false, false);
    EXPECT_EQ(options.Settings().ReadSetting(QStringLiteral("LogListViewCWidth")),
              QStringLiteral("5#150#400#"));
}

// The letters before the blank add up to a bit set: A is 1, C is 2, S is 4 and W is 8, so "SC"
// gives 6 and "WACS" gives 15. The text lists modifiers in a fixed order, whatever the order of
// the letters. The number is a virtual key code; the text shows 36 as the character "$", while the
// Qt key for it is Home. Without a valid number the modifiers survive, but there is no Qt
// combination.
TEST(HotKeysTest, StoredFormsMapToTextModifiersAndQtKeys)
{
    const struct
    {
        const char *stored;
        const char *text;
        int modifiers;
        std::optional<QKeyCombination> qtCombination;
    } cases[] = {
        {"SC 79", "Shift+Ctrl+O", 6, Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_O},
        {"AW 72", "Alt+Win+H", 9, Qt::AltModifier | Qt::MetaModifier | Qt::Key_H},
        {"WACS 65", "Shift+Ctrl+Alt+Win+A", 15,
         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::Key_A},
        {"C 55", "Ctrl+7", 2, Qt::ControlModifier | Qt::Key_7},
        {"S 112", "Shift+F1", 4, Qt::ShiftModifier | Qt::Key_F1},
        {"A 123", "Alt+F12", 1, Qt::AltModifier | Qt::Key_F12},
        {"C 36", "Ctrl+$", 2, Qt::ControlModifier | Qt::Key_Home},
        {"SC x", "Shift+Ctrl+", 6, std::nullopt},
        {"", "", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString stored = QString::fromLatin1(c.stored);
        EXPECT_EQ(HotKeyReadableText(stored), QString::fromLatin1(c.text));
        EXPECT_EQ(HotKeyModifiers(stored), c.modifiers);
        EXPECT_EQ(HotKeyQtCombination(HotKeyModifiers(stored), HotKeyVirtualKey(stored)), c.qtCombination);
    }
    EXPECT_EQ(HotKeyVirtualKey(QStringLiteral("SC 79")), 79);
    EXPECT_EQ(QtKeyFromVirtualKey(0xBA), Qt::Key_unknown); // layout-dependent punctuation has no fixed key
}

// Menu shortcuts have no Win modifier. A "W" makes the key 0, though Shift and Ctrl are still
// reported. A key of 0 gives an empty label, unlike HotKeyReadableText, which returns
// "Shift+Ctrl+" for "SC x".
TEST(HotKeysTest, MenuShortcutsTakeShiftCtrlAltAndAKeyThatIsNoWindowsKey)
{
    const struct
    {
        const char *stored;
        Qt::KeyboardModifiers shift;
        int key;
        const char *label;
    } cases[] = {
        {"ACS 65", Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 65, "Shift+Ctrl+Alt+A"},
        {"SC 79", Qt::ShiftModifier | Qt::ControlModifier, 79, "Shift+Ctrl+O"},
        {"SCW 79", Qt::ShiftModifier | Qt::ControlModifier, 0, ""},
        {"SC x", Qt::ShiftModifier | Qt::ControlModifier, 0, ""},
        {"A 112", Qt::AltModifier, 112, "Alt+F1"},
        {"", Qt::NoModifier, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString stored = QString::fromLatin1(c.stored);
        EXPECT_EQ(ParseHotKeyShift(stored), c.shift);
        EXPECT_EQ(ParseHotKeyKey(stored), c.key);
        EXPECT_EQ(HotKeyShortcutText(ParseHotKeyShift(stored), ParseHotKeyKey(stored)),
                  QString::fromLatin1(c.label));
    }
}

TEST_F(ColumnLayoutsTest, NoHotKeyReadsAsTheLanguageWordForNone)
{
    TLanguage english;
    // The expected word comes from this language file, so the test stops here if it cannot be
    // loaded.
    ASSERT_TRUE(english.LoadFromFile(AppContext().ProgramDir + QStringLiteral("Languages/English.lng")));
    // The second argument asks for the word for none; with false an empty hot key stays empty
    // text.
    EXPECT_EQ(options.HotKeyText(QString(), true, &english), QStringLiteral("None"));
    EXPECT_EQ(options.HotKeyText(QString(), false, &english), QString());
    EXPECT_EQ(options.HotKeyText(QStringLiteral("SC 80"), true, &english), QStringLiteral("Shift+Ctrl+P"));
}

TEST_F(ColumnLayoutsTest, HotKeysRegisterUntilTheFirstRefusal)
{
    options.OpenCloseHK = QStringLiteral("SC 79");
    // An empty hot key is skipped but keeps its number, so the calls below carry 1, 3 and 4, and
    // MaxSpHK does not move up to 2.
    options.StartStopHK = QString();
    options.MaxSpHK = QStringLiteral("A 72");
    options.MedSpHK = QStringLiteral("W 112");
    options.RegisterHotKeys();
    EXPECT_EQ(mainWindow.callsStartingWith(QStringLiteral("RegisterGlobalHotKey")),
              QStringList({QStringLiteral("RegisterGlobalHotKey(1, 6, 79)"),
                           QStringLiteral("RegisterGlobalHotKey(3, 1, 72)"),
                           QStringLiteral("RegisterGlobalHotKey(4, 8, 112)")}));
    mainWindow.Calls.clear();
    // The window now refuses registrations. One call is expected instead of three, because the
    // loop stops at the first refusal.
    mainWindow.HotKeysRegister = false;
    options.RegisterHotKeys();
    EXPECT_EQ(mainWindow.callsStartingWith(QStringLiteral("RegisterGlobalHotKey")).size(), 1);
    options.UnregisterHotKeys();
    // Unregistering covers all seven numbers, including those that were empty or refused.
    EXPECT_EQ(mainWindow.callsStartingWith(QStringLiteral("UnregisterGlobalHotKey")).size(), 7);
}

TEST(NetDeclarationsTest, SharedTables)
{
    EXPECT_EQ(AntivirusParamsForPath(QStringLiteral("/opt/DrWeb/DRWEBWCL.EXE")),
              QStringLiteral("[FileName] /NI /AR /OK /UP"));
    // "avp32.exe" comes before "avp.exe" and does not match it.
    EXPECT_EQ(AntivirusParamsForPath(QStringLiteral("/opt/kav/avp.exe")), QStringLiteral("scan [FileName]"));
    // No path gives the bare placeholder, while an unknown program gives no value at all, so
    // callers can tell the two apart.
    EXPECT_EQ(AntivirusParamsForPath(QString()), QStringLiteral("[FileName]"));
    EXPECT_EQ(AntivirusParamsForPath(QStringLiteral("/usr/bin/clamscan")), std::nullopt);

    EXPECT_TRUE(ErrorHelpURLs[ErrorHelpNtlm].endsWith(u"/qk/help/download_error_ntlm.htm"));
    EXPECT_TRUE(ErrorHelpURLs[ErrorHelp414].endsWith(u"/qk/help/download_error_414.htm"));
    EXPECT_EQ(AddURLOptionKeys.back(), QStringLiteral("mirror10"));

    EXPECT_TRUE(IsVideoHostURL(QStringLiteral("https://WWW.YouTube.com/watch?v=1")));
    EXPECT_TRUE(IsVideoHostURL(QStringLiteral("https://youtu.be/abc")));
    // The host decides here, not a video extension in the path.
    EXPECT_FALSE(IsVideoHostURL(QStringLiteral("https://example.com/video.mp4")));

    // The switch rewrites every caption table; the later tests read them as the program starts.
    auto tables = std::tie(DownloadStateNames, DownloadSubStateNames, ResumeModeNames, MessageButtonCaptions,
                           ShortMonthNames, LongMonthNames, SizeUnitNames, SpeedTexts);
    const auto saved = std::make_tuple(DownloadStateNames, DownloadSubStateNames, ResumeModeNames,
                                       MessageButtonCaptions, ShortMonthNames, LongMonthNames, SizeUnitNames,
                                       SpeedTexts);
    // Returning the id as text shows which caption id each table slot asks for.
    ApplyCaptionLanguage([](int id) { return QString::number(id); });
    EXPECT_EQ(DownloadStateNames[7], QStringLiteral("13029"));
    EXPECT_EQ(MessageButtonCaptions[8], QStringLiteral("13203"));
    tables = saved;
}
