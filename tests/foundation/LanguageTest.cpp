/*
 * Checks the loading of language files made of named sections with id=text lines, the lookup of
 * texts, the filling of placeholders and the locale chosen for a language. languageFile builds the
 * text of many inputs, TestFolders puts them on disk, and LoadFromFile reports whether the
 * sections were found. GetText then finds a text by section and id and gives an empty one where
 * there is none. A later load into the same TLanguage acts on the texts already there, and a
 * fallback file can fill gaps after it.
 */
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "support/TestFolders.h"

namespace {

// The order must match TLanguageSection: the tests turn a position in this array into a section by
// a cast, and the loop up to SectionCount needs a name at each position.
const char *const sectionNames[] = {
    "General",     "MainMenu",   "MainForm",         "GeneralMessages", "UserMessages",
    "OptionsForm", "DialUpForm", "DownloadMessages", "OtherForms",      "DownloadProgressForm"};

// A language file with every section but `skipped`: each holds "100=<its name>", General the CHARSET,
// MainForm also `mainForm`.
QByteArray languageFile(const QByteArray &charset, const QByteArray &skipped = {},
                        const QByteArray &mainForm = {})
{
    QByteArray text = "// a comment line\nText outside sections\n";
    for (const char *name : sectionNames) {
        // An empty skipped, the default, equals no name, so no section is left out.
        if (skipped == name)
            continue;
        text += QByteArray("  <") + name + ">\r\n\n";
        if (QByteArray(name) == "General")
            text += "CHARSET=" + charset + "\n";
        if (QByteArray(name) == "MainForm")
            text += mainForm;
        // The tab before the id and the blanks after the text must not reach the loaded value; the
        // tests expect the bare name.
        text += QByteArray("\t100=") + name + "  \n</" + name + ">\n";
    }
    return text;
}

} // namespace

TEST(Language, LoadsSectionsCommentsAndWholeKeys)
{
    TestFolders folders;
    TLanguage language;
    // Blanks at a line's end go, yet the one before a comment stays, so 12012 reads as Kept and a
    // space. The cut comes at the double slash inside an address too, which leaves 12013 ending in
    // its colon. 112011 contains 12011, so a search for part of a key would find the wrong line.
    const QByteArray mainForm = "12011=File name\n12012=Kept //comment\n12013=See http://x\n112011=Longer\n"
                                "  // 12014=commented out\n";
    ASSERT_TRUE(language.LoadFromFile(folders.writeFile("a.lng", languageFile("204", {}, mainForm))));
    EXPECT_EQ(language.Charset, 204);
    for (int i = 0; i < TLanguage::SectionCount; ++i)
        EXPECT_EQ(language.GetText(TLanguageSection(i), 100), QString::fromUtf8(sectionNames[i]));
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12011), u"File name");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12012), u"Kept ");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12013), u"See http:");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, QStringLiteral("112011")), u"Longer");
    EXPECT_TRUE(language.GetText(TLanguageSection::MainForm, 12014).isEmpty());
    EXPECT_TRUE(language.GetText(TLanguageSection::MainForm, 2011).isEmpty());
    EXPECT_TRUE(language.GetText(TLanguageSection::MainForm, 120111).isEmpty());
    EXPECT_TRUE(language.GetText(TLanguageSection::MainMenu, 12011).isEmpty());

    // A CHARSET that is not a number gives 1.
    ASSERT_TRUE(language.LoadFromFile(folders.writeFile("b.lng", languageFile("x"))));
    EXPECT_EQ(language.Charset, 1);
}

TEST(Language, MissingSectionsAndFiles)
{
    TestFolders folders;
    TLanguage language;
    ASSERT_TRUE(language.LoadFromFile(folders.writeFile("full.lng", languageFile("0"))));

    // A lacking section fails the load; the others are replaced and the lacking one keeps what it had.
    const QByteArray partial = languageFile("0", "DialUpForm").replace("100=OtherForms", "100=Other forms");
    EXPECT_FALSE(language.LoadFromFile(folders.writeFile("partial.lng", partial)));
    EXPECT_EQ(language.GetText(TLanguageSection::OtherForms, 100), u"Other forms");
    EXPECT_EQ(language.GetText(TLanguageSection::DialUpForm, 100), u"DialUpForm");

    // With nothing loaded before, the missing section has no text to keep, though the failed load
    // still fills the others.
    TLanguage fresh;
    EXPECT_FALSE(fresh.LoadFromFile(folders.writeFile("partial.lng", partial)));
    EXPECT_TRUE(fresh.GetText(TLanguageSection::DialUpForm, 100).isEmpty());
    EXPECT_EQ(fresh.GetText(TLanguageSection::UserMessages, 100), u"UserMessages");

    // A closing line before the opening line: the section is missing.
    TLanguage swapped;
    EXPECT_FALSE(
        swapped.LoadFromFile(folders.writeFile("swapped.lng", "</General>\n<General>\nCHARSET=5\n")));
    EXPECT_EQ(swapped.Charset, 1);
    EXPECT_TRUE(swapped.GetText(TLanguageSection::General, QStringLiteral("CHARSET")).isEmpty());

    // A file that does not exist changes nothing already loaded.
    EXPECT_FALSE(fresh.LoadFromFile(folders.root() + "none.lng"));
    EXPECT_EQ(fresh.GetText(TLanguageSection::UserMessages, 100), u"UserMessages");
}

TEST(Language, LegacyFileIsReadInItsCodePage)
{
    TestFolders folders;
    TLanguage language;
    // Charset 204 selects the Cyrillic page, in which CF F0 E8 are the three letters expected
    // below.
    ASSERT_TRUE(
        language.LoadFromFile(folders.writeFile("ru.lng", languageFile("204", {}, "12011=\xCF\xF0\xE8\n"))));
    EXPECT_EQ(language.Charset, 204);
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12011), QString::fromUtf8("При"));
}

TEST(Language, FormatTemplate)
{
    // The first occurrence of a placeholder is filled, and filled-in text is not searched again:
    // with a%2b and c, the template %1 to %2 gives a%2b to c. An empty first value still replaces
    // %1, while an empty second leaves %2 standing.
    const struct
    {
        const char *templ;
        const char *p1, *p2, *p3, *p4;
        const char *expected;
    } cases[] = {
        {"%1 and %2", "a", "", "", "", "a and %2"},
        {"%1 and %2", "a", "b", "", "", "a and b"},
        {"[%1]", "", "", "", "", "[]"},
        {"%1 %1", "x", "", "", "", "x %1"},
        {"%2 before %1", "x", "y", "", "", "y before x"},
        {"%4%3%2%1", "1", "2", "3", "4", "4321"},
        {"%1 to %2", "a%2b", "c", "", "", "a%2b to c"},
        {"%1 to %2", "a%2b", "", "", "", "a%2b to %2"},
        {"no placeholders", "x", "y", "", "", "no placeholders"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(FormatTemplate(c.templ, c.p1, c.p2, c.p3, c.p4), QString::fromUtf8(c.expected));
    }
}

// Every text id that the foundation, transfer and download code names has an English text in its
// section, with no placeholder that its callers do not fill.
TEST(Language, EnglishHoldsEveryCoreText)
{
    TestFolders folders;
    TLanguage english;
    ASSERT_TRUE(english.LoadFromFile(AppContext().ProgramDir + "Languages/English.lng"));
    EXPECT_EQ(english.Charset, 0);

    QFile table(TARVELO_FIXTURES_DIR "/language/core-text-ids.tsv");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
    int checked = 0;
    table.readLine(); // header
    while (!table.atEnd()) {
        // Text mode has turned a CrLf into one newline, which chopped(1) removes; the last line
        // needs its newline too, or it would lose a character. The three fields are the section,
        // the text id and the placeholders its callers fill.
        const QStringList fields = QString::fromUtf8(table.readLine()).chopped(1).split(u'\t');
        ASSERT_EQ(fields.size(), 3);
        SCOPED_TRACE(fields[1].toStdString());
        // The position found becomes the section by the cast below, which again rests on the order
        // of sectionNames.
        const auto section = std::find(std::begin(sectionNames), std::end(sectionNames), fields[0]);
        ASSERT_NE(section, std::end(sectionNames)) << fields[0].toStdString();
        const QString text = english.GetText(TLanguageSection(section - std::begin(sectionNames)), fields[1]);
        EXPECT_FALSE(text.isEmpty());
        const QStringList filled = fields[2].split(u' ', Qt::SkipEmptyParts);
        for (const auto &match : placeholder.globalMatch(text))
            EXPECT_TRUE(filled.contains(match.captured(0))) << text.toStdString();
        ++checked;
    }
    // Keeps a table with nothing under its header from passing.
    EXPECT_GT(checked, 0);
}

// A translation written before a text was added reads that text from the fallback, while every text it
// writes, an empty one too, stays its own.
TEST(Language, AMissingTextIsTheFallbacksAndAWrittenOneStaysTheLanguages)
{
    TestFolders folders;
    TLanguage language;
    ASSERT_TRUE(language.LoadFromFile(
        folders.writeFile("older.lng", languageFile("0", {}, "12011=Eigener\n12012=\n"))));
    // Comes after the main load and fills its gaps. 12011 stays Eigener, 12012 stays empty because
    // the language wrote it so, and 12013 comes from the fallback.
    language.LoadFallbackFromFile(
        folders.writeFile("english.lng", languageFile("0", {}, "12011=Own\n12012=Blank\n12013=Newer\n")));
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12011), u"Eigener");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12012), u"");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12013), u"Newer");
    // The fallback is looked up in the same section, so MainForm's 12013 does not show in
    // MainMenu.
    EXPECT_EQ(language.GetText(TLanguageSection::MainMenu, 12013), u"");
    EXPECT_EQ(language.GetText(TLanguageSection::MainForm, 12014), u"");
}

// A language file is named after its language as the locales name it; any other name keeps the system's.
TEST(Language, TheLocaleOfALanguageFollowsTheFilesName)
{
    // A name that is no language's, and an empty one, give the language of QLocale().
    const struct
    {
        const char *name;
        QLocale::Language language;
    } cases[] = {{"German", QLocale::German},
                 {"Russian", QLocale::Russian},
                 {"Ukrainian", QLocale::Ukrainian},
                 {"English", QLocale::English},
                 {"My own", QLocale().language()},
                 {"", QLocale().language()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageLocale(QString::fromUtf8(c.name)).language(), c.language);
    }
}
