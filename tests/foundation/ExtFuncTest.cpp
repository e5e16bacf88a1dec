/*
 * Checks the text and path helpers, mostly with tables that pair an input with its expected result
 * and a trace naming the failing row. The text tests cover replacing, unquoting, small parsers and
 * the legacy code pages. The path tests cover cleaning, shortening and numbering names, some of
 * them against real files in a TestFolders tree. The legacy charset and the portable fields of
 * AppContext are shared state, so a test must set them before the call that reads them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "foundation/ExtFunc.h"
#include "foundation/LegacyCodePage.h"
#include "support/FakeClock.h"
#include "support/TestFolders.h"

namespace {

// A surrogate left without its partner has no UTF-8 form and is replaced on the way out, so text
// cut inside a pair does not survive the round trip.
bool isWholeUtf16(const QString &text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace

TEST(TextHelpers, ReplaceAllRepeatedCollapsesRunsAndNeverLoops)
{
    struct Case
    {
        QString text, oldText, newText, expected;
    };
    // The replacement repeats until nothing is left to replace: six blanks become three, then two,
    // then one. An empty searched text leaves the input alone, and a replacement that contains the
    // searched text would never finish, hence the single pass.
    const Case cases[] = {
        {"a\r\n\r\n\r\nb", "\r\n", " ", "a   b"},
        {"a      b", "  ", " ", "a b"},
        {"aXXXXb", "XX", "X", "aXb"},
        {"", "x", "y", ""},
        {"abc", "", "y", "abc"},
        {"abc", "b", "b", "abc"},
        {"aba", "a", "aa", "aabaa"}, // replacement holding the searched text: one pass
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ReplaceAllRepeated(c.text, c.oldText, c.newText), c.expected);
    }
    EXPECT_EQ(ReplaceFirst("a.b.c", ".", "-"), "a-b.c");
    // An empty text is found at every position, so it must be treated as no match.
    EXPECT_EQ(ReplaceFirst("abc", "", "-"), "abc");
}

TEST(TextHelpers, UnquoteAndCommentLines)
{
    EXPECT_EQ(UnquoteText("  \"a b\" "), "a b");
    EXPECT_EQ(UnquoteText("'x'"), "x");
    // Quotes go only as a matching pair at both ends; a single quote character is not a pair with
    // itself.
    EXPECT_EQ(UnquoteText("\"x'"), "\"x'");
    EXPECT_EQ(UnquoteText("\""), "\"");

    QStringList lines{"  keep  ", "", "// gone", "  // gone too", "value // note", "   "};
    // Works in place. Blank and comment-only lines disappear, the others are trimmed, and a
    // trailing note is cut off while the blank before it stays.
    StripCommentLines(lines);
    EXPECT_EQ(lines, QStringList({"keep", "value "}));
}

TEST(TextHelpers, ParseIndexedAssignment)
{
    struct Case
    {
        QString line;
        bool ok;
        QString name, value;
        int index;
    };
    // The first equals sign divides the line, so the value may hold more of them. A name without
    // brackets gets index -1. An empty name, a missing sign, an index that is no number and
    // brackets in the wrong order are all refused.
    const Case cases[] = {
        {"Col[3]=a=b", true, "Col", "a=b", 3}, {"Name=", true, "Name", "", -1},
        {"=value", false, "", "", 0},          {"no assignment", false, "", "", 0},
        {"Col[x]=1", false, "", "", 0},        {"Col]1[=1", false, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto parsed = ParseIndexedAssignment(c.line);
        ASSERT_EQ(parsed.has_value(), c.ok);
        // A refused line has no parts to compare, and the empty optional must not be dereferenced.
        if (!c.ok)
            continue;
        EXPECT_EQ(parsed->Name, c.name);
        EXPECT_EQ(parsed->Value, c.value);
        EXPECT_EQ(parsed->Index, c.index);
    }
}

TEST(TextHelpers, GetJSONValueFindsEachKindOfValue)
{
    struct Case
    {
        QString name, json;
        bool stripQuotes;
        QString value;
        bool isList;
    };
    // Lists and objects come back as their inner text without the outer brackets. A list holding
    // one string counts as a plain value, while one holding an object stays a list. Numbers and
    // words end at the comma or closing brace and lose the blanks around them; a missing name
    // gives an empty value.
    const Case cases[] = {
        {"path", R"({"path": "C:\\Users\\me", "host": 1})", false, R"(C:\Users\me)", false},
        {"ids", R"({"ids":["a","b"]})", false, R"("a","b")", true},
        {"one", R"({"one": ["solo"]})", false, "solo", false},
        {"objs", R"({"objs":[{"a":1}]})", false, R"({"a":1})", true},
        {"obj", R"({"obj":{"a":1},"b":2})", false, R"("a":1)", false},
        {"n", R"({"n": 42 ,"m":1})", false, "42", false},
        {"last", R"({"last":true})", false, "true", false},
        {"q", R"({"q":"\"x\""})", true, "\\", false},
        {"missing", R"({"a":1})", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const TJSONValue found = GetJSONValue(c.name, c.json, c.stripQuotes);
        EXPECT_EQ(found.Value, c.value);
        EXPECT_EQ(found.IsList, c.isList);
    }
}

TEST(TextHelpers, LegacyPagesFollowTheCharset)
{
    EXPECT_EQ(OemToAnsiStr("\x80\x81"), QString::fromUtf8("Çü"));
    EXPECT_EQ(AnsiToOemStr(QString::fromUtf8("Çü")), QByteArray("\x80\x81"));
    EXPECT_EQ(decodeUtf8OrLegacyAnsi("caf\xC3\xA9"), QString::fromUtf8("café"));
    // A lone E9 byte is not valid UTF-8, so the text falls back to the legacy page, where it is é.
    EXPECT_EQ(decodeUtf8OrLegacyAnsi("caf\xE9"), QString::fromUtf8("café"));

    // The same byte 0x80 that gave Ç above now gives a Cyrillic letter.
    SetLegacyCharset(204);
    EXPECT_EQ(OemToAnsiStr("\x80"), QString::fromUtf8("А"));
    EXPECT_EQ(decodeUtf8OrLegacyAnsi("\xC0"), QString::fromUtf8("А"));
    // The charset outlives the test, so it is put back for the tests that follow.
    SetLegacyCharset(0);
}

TEST(PathHelpers, NormalizeDir)
{
    // Blanks at the ends are dropped, runs of slashes collapse and a closing slash is added. An
    // empty path stays empty; a slash added there would turn "no folder" into the root.
    const std::pair<QString, QString> cases[] = {
        {"  /a//b ", "/a/b/"}, {"", ""}, {"   ", ""}, {"/", "/"}, {"//srv///x/", "/srv/x/"}, {"rel", "rel/"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(NormalizeDir(path), expected) << path.toStdString();
}

TEST(PathHelpers, DatedSubfolderUsesTheClock)
{
    // The whole part counts days and the fraction is the time of day.
    FakeClock clock(45000.5); // 15 March 2023, noon
    EXPECT_EQ(DatedSubfolder("/dl", "yyyy-mm-dd"), "/dl/2023-03-15");
}

TEST(PathHelpers, CleanFileName)
{
    struct Case
    {
        QString name;
        bool keepFolder;
        QString expected;
    };
    // Without keepFolder slashes are removed like other forbidden characters, so "../etc/passwd"
    // becomes one harmless-looking name instead of a path. With it only the last part is cleaned:
    // "x:y" keeps its colon. Names that come out empty, or are just "." or "..", become "noname".
    // The explicit length 10 is needed because the text holds a NUL, where a plain C string would
    // end.
    const Case cases[] = {
        {":?*", false, "noname"},
        {"a:b?c*d\"e<f>g|h.txt", false, "abcdefgh.txt"},
        {QString::fromUtf8("a\0b\tc\x7f\r\nd", 10), false, "abcd"},
        {"..", false, "noname"},
        {".", false, "noname"},
        {"", false, "noname"},
        {"../etc/passwd", false, "..etcpasswd"},
        {"back\\slash", false, "backslash"},
        {"/dl/x:y/na:me?", true, "/dl/x:y/name"},
        {"/dl/..", true, "/dl/noname"},
        {"/dl/ok [1].zip", true, "/dl/ok [1].zip"},
        {QString::fromUtf8("r\u00e9sum\u00e9.pdf"), false, QString::fromUtf8("r\u00e9sum\u00e9.pdf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(CleanFileName(c.name, c.keepFolder), c.expected);
    }
}

// A name from outside is cleaned as any other, and a character that cannot be seen or turns the text around it
// stays as its escapes; printable text, blanks and escapes already there stay as they are.
TEST(PathHelpers, CleanOutsideFileNameKeepsHiddenCharactersEscaped)
{
    // Escapes are the UTF-8 bytes in hex: U+202E is E2 80 AE, hence "%E2%80%AE". Tab and colon are
    // removed, not escaped, and a "%41" already in the name is neither decoded nor escaped again.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("report\u202Efdp.exe"), QStringLiteral("report%E2%80%AEfdp.exe")},
        {QStringLiteral("a\u200Bb\u200Fc\u00A0d.txt"), QStringLiteral("a%E2%80%8Bb%E2%80%8Fc%C2%A0d.txt")},
        {QStringLiteral("a\tb:c\u2028.txt"), QStringLiteral("abc%E2%80%A8.txt")},
        {QStringLiteral("r\u00E9sum\u00E9 %41 [1].pdf"), QStringLiteral("r\u00E9sum\u00E9 %41 [1].pdf")},
        {QStringLiteral("\u202E"), QStringLiteral("%E2%80%AE")},
        {QString(), QStringLiteral("noname")},
    };
    for (const auto &[given, expected] : cases) {
        SCOPED_TRACE(given.toStdString());
        EXPECT_EQ(CleanOutsideFileName(given), expected);
    }
    // The cap counts the escapes: a long name of hidden characters still fits a file name.
    const QString capped = CleanOutsideFileName(QString(200, QChar(0x200B)) + QStringLiteral(".exe"));
    // Each of the 200 characters grows to nine as escapes, 1800 in all, so the cut has to come
    // after the escaping.
    EXPECT_LE(capped.toUtf8().size(), MaxFileNameBytes);
    EXPECT_TRUE(capped.endsWith(QStringLiteral(".exe"))) << capped.toStdString();
    EXPECT_FALSE(capped.contains(QChar(0x200B)));
}

TEST(PathHelpers, CleanFileNameCapsLongNamesOnCharacterBoundaries)
{
    const QString accented = QString(300, QChar(0xE9)) + ".mp4";
    const QString capped = CleanFileName(accented, false);
    EXPECT_LE(capped.toUtf8().size(), MaxFileNameBytes);
    // Each é takes two bytes, so cutting on a character boundary can waste one byte at most.
    EXPECT_GT(capped.toUtf8().size(), MaxFileNameBytes - 2);
    EXPECT_TRUE(capped.endsWith(".mp4"));

    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString cappedEmoji = CleanFileName("/dl/" + emoji, true);
    EXPECT_TRUE(cappedEmoji.startsWith("/dl/"));
    // The cap applies to the name alone, so the four characters of "/dl/" are left out. Each emoji
    // is four bytes in UTF-8 and a surrogate pair in UTF-16.
    EXPECT_LE(cappedEmoji.mid(4).toUtf8().size(), MaxFileNameBytes);
    EXPECT_TRUE(isWholeUtf16(cappedEmoji));
}

TEST(PathHelpers, CleanFolderPath)
{
    // Backslashes turn into slashes, and blanks or dots at the end of a folder name are dropped. A
    // ".." part therefore vanishes instead of climbing: "/a/../b" gives "/a/b". Unlike
    // NormalizeDir, no closing slash is added.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"\\home\\me\\dl", "/home/me/dl"},
        {"/a /b/", "/a/b/"},
        {"/a//b", "/a/b"},
        {"/x<y>|:/z", "/xy/z"},
        {"/dir./sub./", "/dir/sub/"},
        {"/a/../b", "/a/b"},
        {"/", "/"},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(CleanFolderPath(path), expected) << path.toStdString();
}

TEST(PathHelpers, ShortenPathMiddle)
{
    const QString folder = "/downloads/";
    EXPECT_EQ(ShortenPathMiddle("short.zip", folder), "short.zip");

    const QString longName = QString(5000, u'a') + "z.zip";
    const QString shortened = ShortenPathMiddle(longName, folder);
    EXPECT_TRUE(shortened.contains("..."));
    EXPECT_TRUE(shortened.endsWith("z.zip"));
    // In plain ASCII each character is one byte, so name and folder together fill the limit
    // exactly.
    EXPECT_EQ(shortened.toUtf8().size() + folder.size(), MaxPathBytes);

    QString emoji;
    for (int i = 0; i < 1500; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString shortenedEmoji = ShortenPathMiddle(emoji, folder);
    // Only an upper bound here: a four-byte character that does not fit whole leaves a few bytes
    // unused.
    EXPECT_LE(shortenedEmoji.toUtf8().size() + folder.size(), MaxPathBytes);
    EXPECT_TRUE(isWholeUtf16(shortenedEmoji));

    // Nothing sensible is left to cut from a short name beside a huge folder.
    EXPECT_EQ(ShortenPathMiddle("name.zip", QString(5000, u'd')), "name.zip");
}

TEST(PathHelpers, ShortenNameMiddle)
{
    EXPECT_EQ(ShortenNameMiddle("short.zip"), "short.zip");
    // 300 bytes in all. The two letters show where the cut falls: a hundred of each must survive
    // on either side of the dots, with the extension.
    const QString name = QString(150, u'a') + QString(146, u'b') + ".zip";
    const QString shortened = ShortenNameMiddle(name);
    EXPECT_EQ(shortened.toUtf8().size(), MaxFileNameBytes);
    EXPECT_TRUE(shortened.startsWith(QString(100, u'a')));
    EXPECT_TRUE(shortened.endsWith(QString(100, u'b') + ".zip"));
    EXPECT_TRUE(shortened.contains("..."));
}

TEST(PathHelpers, MakeUniqueFileName)
{
    TestFolders folders;
    // The folder bears the same name as the file, so a number put at the first match in the path
    // would land in the folder.
    const QString dir = folders.root() + "x.zip/";
    QDir().mkpath(dir);
    folders.writeFile("x.zip/x.zip", "1");
    EXPECT_EQ(MakeUniqueFileName(dir + "x.zip"), dir + "x[1].zip");
    EXPECT_EQ(MakeUniqueFileName(dir + "free.zip"), dir + "free.zip");

    folders.writeFile("x.zip/a[3].zip", "1");
    // A number already in the name is counted on from, so the result is a[4].zip and not
    // a[3][1].zip.
    EXPECT_EQ(MakeUniqueFileName(dir + "a[3].zip"), dir + "a[4].zip");
    folders.writeFile("x.zip/a[4].zip", "1");
    EXPECT_EQ(MakeUniqueFileName(dir + "a[3].zip"), dir + "a[5].zip");

    // A folder at the name takes it as well: the download could not be written there.
    QDir().mkpath(dir + "taken");
    EXPECT_EQ(MakeUniqueFileName(dir + "taken"), dir + "taken[1]");

    // Brackets without a number are part of the name: the base stays whole and numbering starts at
    // 1.
    QString base = "clip[x]";
    EXPECT_EQ(SplitCopyNumber(base), 1);
    EXPECT_EQ(base, "clip[x]");
}

TEST(PathHelpers, StripDownloadSuffix)
{
    QString name = "file.zip?<opt>1</opt>.download";
    QString extra = "unchanged";
    // With true the part after the question mark moves into extra; with false, below, only
    // ".download" goes and extra is left alone.
    EXPECT_TRUE(StripDownloadSuffix(name, extra, true));
    EXPECT_EQ(name, "file.zip");
    EXPECT_EQ(extra, "<opt>1</opt>");

    name = "file.zip?<opt>.download";
    extra = "unchanged";
    EXPECT_TRUE(StripDownloadSuffix(name, extra, false));
    EXPECT_EQ(name, "file.zip?<opt>");
    EXPECT_EQ(extra, "unchanged");

    name = "file.DOWNLOAD";
    // The suffix is matched with regard to case, and a name without it stays as it is.
    EXPECT_FALSE(StripDownloadSuffix(name, extra, true));
    EXPECT_EQ(name, "file.DOWNLOAD");
}

TEST(PathHelpers, PortablePathsFollowTheMovedProgram)
{
    TestFolders folders;
    TAppContext &context = AppContext();
    context.PortableMode = true;
    context.PreviousExeDir = "/media/old";
    context.PortableExeDir = "/media/new";
    // The old folder must match as a whole and in the same case: "/media/older" merely starts with
    // the same letters.
    const std::pair<QString, QString> cases[] = {
        {"/media/old/dl/f.zip", "/media/new/dl/f.zip"},
        {"/media/old", "/media/new"},
        {"/media/older/f.zip", "/media/older/f.zip"},
        {"/media/OLD/f.zip", "/media/OLD/f.zip"},
    };
    // Taken by value because RebasePortablePath changes its argument in place.
    for (auto [path, expected] : cases) {
        RebasePortablePath(path);
        EXPECT_EQ(path, expected);
    }
    context.PortableMode = false;
    QString path = "/media/old/f.zip";
    RebasePortablePath(path);
    EXPECT_EQ(path, "/media/old/f.zip");
}

TEST(PathHelpers, PortableDefaultSaveFolderSitsBesideTheProgramFolder)
{
    TestFolders folders;
    AppContext().PortableMode = true;
    AppContext().PortableExeDir = folders.root() + "stick";
    const QString folder = GetDefaultSaveFolder(folders.root() + "stick/Tarvelo/");
    EXPECT_EQ(folder, folders.root() + "stick/Downloads/");
    // Nothing in the test makes this folder, so the call itself must have created it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
