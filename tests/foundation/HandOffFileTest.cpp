/*
 * Checks how a list of links travels through the one file at HandOffFilePath(): the reader turns
 * it into a THandOffList, the writer puts such a list down. Some cases copy a stored fixture to
 * that path with handOver and then call read; the writer's cases compare bytes or read their own
 * output back. Reading takes the file away, so a test that reads again must first put a file there
 * again. The options hold the extension lists and filter modes that decide which links get marked.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "foundation/HandOffFile.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URLFilterContext.h"

namespace {

// Leaves the other fields at their defaults, which the writer test relies on: such a link yields
// no REFERER, SAVEAS, SAVETO or CHECK line.
THandOffLink linkTo(const QString &url)
{
    THandOffLink link;
    link.URL = url;
    return link;
}

struct RowView
{
    QString URL;
    bool Marked;
};

QList<RowView> rowsOf(const THandOffList &list)
{
    QList<RowView> rows;
    for (const THandOffLink &link : list.Links)
        rows.append({link.URL, link.Marked});
    return rows;
}

// QList's own comparison calls this for its elements, so EXPECT_EQ on two row lists needs it.
bool operator==(const RowView &a, const RowView &b)
{
    return a.URL == b.URL && a.Marked == b.Marked;
}

// GoogleTest finds this by argument lookup, so it has to stay in RowView's namespace.
void PrintTo(const RowView &row, std::ostream *os)
{
    *os << row.URL.toStdString() << (row.Marked ? " [x]" : " [ ]");
}

} // namespace

class HandOffFileTest : public ::testing::Test
{
protected:
    // The two lists share no extension, so the marks tell which one was used: a.zip and c.MP3
    // match the first, b.htm the second.
    HandOffFileTest()
    {
        options.DownloadExtensions = QStringLiteral("ZIP MP3");
        options.CDownloadExtensions = QStringLiteral("HTM");
    }

    // Puts a hand-written fixture where the reader looks.
    void handOver(const QString &fixture)
    {
        // QFile::copy refuses to overwrite, so a file left from an earlier round has to go first.
        QFile::remove(HandOffFilePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVELO_FIXTURES_DIR "/handoff/") + fixture, HandOffFilePath()));
    }
    THandOffList read(int context = FilterContextBrowser)
    {
        // ASSERT macros need a void function, so a failed read is recorded here and yields an
        // empty list; size assertions in the callers then stop them before they index it.
        std::optional<THandOffList> list = readHandOffFile(context, options);
        EXPECT_TRUE(list.has_value());
        return list.value_or(THandOffList());
    }

    TestFolders folders;
    TProgrammOptions options;
};

TEST_F(HandOffFileTest, ReadsAFirstBlockOnTheListLineWithoutAProlog)
{
    handOver(QStringLiteral("first-block-on-list-line.xml"));
    const THandOffList list = read();
    ASSERT_EQ(list.Links.size(), 2);
    EXPECT_EQ(list.Links[0].URL, u"http://example.com/first.zip");
    EXPECT_EQ(list.Links[0].Comment, u"first");
    EXPECT_EQ(list.PageReferer, u"http://example.com/");
}

// Of links with the same address the first stays, with its own comment and referer. A.zip counts
// as an address of its own, so two links remain.
TEST_F(HandOffFileTest, KeepsTheFirstOfRepeatedAddressesWhereLetterCaseCounts)
{
    handOver(QStringLiteral("repeated-address.xml"));
    const THandOffList list = read();
    ASSERT_EQ(list.Links.size(), 2);
    EXPECT_EQ(list.Links[0].Comment, u"kept");
    EXPECT_EQ(list.Links[0].Referer, u"http://example.com/one");
    EXPECT_EQ(list.Links[1].URL, u"http://example.com/A.zip");
}

TEST_F(HandOffFileTest, MarksRowsByPresetOrByTheContextsFilterMode)
{
    struct Case
    {
        const char *fixture;
        int context;
        qint32 imported; // UseFilterModeImp; UseFilterMode stays 1
        QList<RowView> rows;
        // -1 means that no filter mode was applied, as when the marks came with the file.
        int lastFilterMode;
    };
    // The preset rows are the reverse of what the general filter gives for .zip and .htm, so a
    // filter run over them would show. In the unmarked file the general mode compares with ZIP
    // MP3, ignoring letter case, and marks a.zip and c.MP3; the own mode compares with HTM and
    // marks b.htm.
    const Case cases[] = {
        {"preset-marks.xml", FilterContextBrowser, 0,
         {{"http://example.com/listed.zip", false}, {"http://example.com/page.htm", true}}, -1},
        {"preset-marks.xml", FilterContextImported, 0,
         {{"http://example.com/listed.zip", false}, {"http://example.com/page.htm", true}}, -1},
        {"unmarked-links.xml", FilterContextBrowser, 0,
         {{"http://example.com/a.zip", true}, {"http://example.com/b.htm", false}, {"http://example.com/c.MP3", true}},
         FilterModeGeneral},
        {"unmarked-links.xml", FilterContextImported, FilterModeNone,
         {{"http://example.com/a.zip", false}, {"http://example.com/b.htm", false}, {"http://example.com/c.MP3", false}},
         FilterModeNone},
        {"unmarked-links.xml", FilterContextImported, FilterModeOwn,
         {{"http://example.com/a.zip", false}, {"http://example.com/b.htm", true}, {"http://example.com/c.MP3", false}},
         FilterModeOwn},
        // Contexts without a mode of their own keep the previous link's, none at the start.
        {"unmarked-links.xml", FilterContextZIP, 0,
         {{"http://example.com/a.zip", false}, {"http://example.com/b.htm", false}, {"http://example.com/c.MP3", false}},
         FilterModeNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " context " + std::to_string(c.context));
        options.UseFilterMode = FilterModeGeneral;
        options.UseFilterModeImp = c.imported;
        handOver(QString::fromLatin1(c.fixture));
        const THandOffList list = read(c.context);
        EXPECT_EQ(rowsOf(list), c.rows);
        EXPECT_EQ(list.LastFilterMode, c.lastFilterMode);
        // A mark counts as the filter's just when the link is marked and brought no Check value; a
        // preset mark leaves MarkedByFilter false.
        for (const THandOffLink &link : list.Links)
            EXPECT_EQ(link.MarkedByFilter, link.Marked && !link.Check.has_value());
    }
}

// Entities are kept as text here: the ampersand entity in the address stays five characters long.
// The folder value likewise comes through with the tags inside it.
TEST_F(HandOffFileTest, ReadsAnotherWritersFileAsWritten)
{
    handOver(QStringLiteral("list-wide-values.xml"));
    const THandOffList list = read();
    ASSERT_EQ(list.Links.size(), 2);
    EXPECT_EQ(list.Links[0].URL, u"http://example.com/a.zip?x=1&amp;y=2");
    EXPECT_EQ(list.Links[0].Comment, u"Tom &amp; Jerry");
    EXPECT_EQ(list.Links[0].SaveAs, u"a.zip");
    EXPECT_EQ(list.Links[0].SaveTo, u"/home/user/Downloads/");
    EXPECT_EQ(list.Links[1].URL, u"file:///home/user/x.torrent");
    EXPECT_EQ(list.Cookies, u"sid=42");
    EXPECT_EQ(list.PageReferer, u"http://example.com/page.htm");
    EXPECT_EQ(list.SaveToFolder, u"<rID>12</rID>");
    EXPECT_EQ(list.DeleteIfError, 1);
    EXPECT_TRUE(list.FromText);
}

// A writer that put one line in the legacy code page changes no address on the other lines.
TEST_F(HandOffFileTest, ReadsEachLineInItsOwnEncoding)
{
    QFile file(HandOffFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // C3 84 is Ä in UTF-8. A lone C4 before a dot is not valid UTF-8, so that line is taken in the
    // legacy page, where C4 is Ä.
    file.write("<URLsList>\r\n <URL><HREF>http://example.com/utf8-\xC3\x84.zip</HREF></URL>\r\n"
               " <URL><HREF>http://example.com/ansi-\xC4.zip</HREF></URL>\r\n</URLsList>\r\n");
    file.close();
    const THandOffList list = read();
    ASSERT_EQ(list.Links.size(), 2);
    EXPECT_EQ(list.Links[0].URL, QString::fromUtf8("http://example.com/utf8-Ä.zip"));
    EXPECT_EQ(list.Links[1].URL, QString::fromUtf8("http://example.com/ansi-Ä.zip"));
}

// A missing file gives no value at all, which a caller can tell from an empty list.
TEST_F(HandOffFileTest, IsReadOnceAndMissingIsNothingToRead)
{
    handOver(QStringLiteral("preset-marks.xml"));
    EXPECT_TRUE(readHandOffFile(FilterContextBrowser, options).has_value());
    EXPECT_FALSE(QFileInfo::exists(HandOffFilePath()));
    EXPECT_FALSE(readHandOffFile(FilterContextBrowser, options).has_value());
}

// Compares the bytes, so line order, indents and line ends are part of the format. Unset optional
// values of a link write no line, while COMMENT and URLREFERER are written even when empty.
TEST_F(HandOffFileTest, WritesThePartsLinesInOrderWithCrLf)
{
    THandOffList list;
    THandOffLink full = linkTo(QStringLiteral("http://example.com/a.zip"));
    full.Referer = QStringLiteral("http://r/");
    full.SaveAs = QStringLiteral("b.zip");
    full.SaveTo = QStringLiteral("/dl/");
    full.Check = true;
    list.Links = {full, linkTo(QStringLiteral("http://example.com/c.zip"))};
    list.Cookies = QStringLiteral("sid=1");
    list.DeleteIfError = 1;
    list.FromText = true;
    ASSERT_TRUE(writeHandOffFile(list));
    QFile file(HandOffFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<?xml version=\"1.0\"?>\r\n"
                                         "<URLsList>\r\n"
                                         " <ESCAPED>1</ESCAPED>\r\n"
                                         " <URL>\r\n"
                                         "   <HREF>http://example.com/a.zip</HREF>\r\n"
                                         "   <COMMENT></COMMENT>\r\n"
                                         "   <REFERER>http://r/</REFERER>\r\n"
                                         "   <SAVEAS>b.zip</SAVEAS>\r\n"
                                         "   <SAVETO>/dl/</SAVETO>\r\n"
                                         "   <CHECK>1</CHECK>\r\n"
                                         " </URL>\r\n"
                                         " <URL>\r\n"
                                         "   <HREF>http://example.com/c.zip</HREF>\r\n"
                                         "   <COMMENT></COMMENT>\r\n"
                                         " </URL>\r\n"
                                         " <URLREFERER></URLREFERER>\r\n"
                                         " <COOKIES>sid=1</COOKIES>\r\n"
                                         " <DeleteIfError>1</DeleteIfError>\r\n"
                                         " <FROMTEXT>1</FROMTEXT>\r\n"
                                         "</URLsList>\r\n"));
}

// The comment holds closing tags and a complete further URL block. Written raw it would read back
// as a second link, so the count of one shows that tags inside a value stay data.
TEST_F(HandOffFileTest, ValuesHoldingTagsReadBackWhole)
{
    const QString comment =
        QStringLiteral("a </HREF></URL><URL><HREF>http://evil.example/x.exe</HREF> & \"b\" \u00e9");
    THandOffList written;
    written.Links.append(linkTo(QStringLiteral("http://example.com/a.zip?x=1&y=</HREF>")));
    written.Links[0].Comment = comment;
    written.PageReferer = QStringLiteral("http://example.com/</URLREFERER>");
    ASSERT_TRUE(writeHandOffFile(written));
    const THandOffList list = read();
    ASSERT_EQ(list.Links.size(), 1);
    EXPECT_EQ(list.Links[0].URL, written.Links[0].URL);
    EXPECT_EQ(list.Links[0].Comment, comment);
    EXPECT_EQ(list.PageReferer, written.PageReferer);
}

// Writing must put a regular file in place of a symbolic link at the path. If it wrote through the
// link, the text in target.txt would be overwritten.
TEST_F(HandOffFileTest, ReplacesALinkPlantedAtTheNameAndLeavesItsTarget)
{
    const QString target = folders.writeFile(QStringLiteral("target.txt"), "precious");
    ASSERT_TRUE(QFile::link(target, HandOffFilePath()));
    THandOffList list;
    list.Links.append(linkTo(QStringLiteral("http://example.com/a.zip")));
    ASSERT_TRUE(writeHandOffFile(list));
    EXPECT_FALSE(QFileInfo(HandOffFilePath()).isSymLink());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
    EXPECT_EQ(read().Links.size(), 1);
}
