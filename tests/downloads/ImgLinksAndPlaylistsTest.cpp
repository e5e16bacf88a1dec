// Reading saved pages for their images and M3U playlists for their entries.
#include <gtest/gtest.h>

#include <QDir>

#include "TestFolders.h"
#include "downloads/ImgLinksEngine.h"
#include "downloads/M3UEngine.h"

// Writes small pages and playlists into a temporary folder and checks what three helpers make of
// them. ExtractImageLinks and ParseM3UPlaylist take a file and the address it came from, fill
// variables of the caller and return a count, or -1 when the input is refused. GetSiteFolder works
// from a path and a host name and answers with a folder. The cases sit in tables, and SCOPED_TRACE
// names the failing one.
TEST(ImgLinks, ImagesBecomeAbsoluteAndThePageTextFollows)
{
    struct Case
    {
        const char *name;
        const char *pageURL;
        QByteArray html;
        QStringList links;
        QStringList rewritten; // texts the page holds afterwards
    };
    const Case cases[] = {
        {"relative in single quotes", "http://h/dir/page.htm", "<img src='pics/a.gif'>", {"http://h/dir/pics/a.gif"},
         {"<img src='http://h/dir/pics/a.gif'>"}},
        {"up one, up two, from the root",
         "http://h/a/b/c/p.htm",
         R"(<IMG SRC="../../x.gif"><img class="i" src="../y.gif" alt=""><img src="/z.gif">)",
         {"http://h/a/x.gif", "http://h/a/b/y.gif", "http://h/z.gif"},
         {R"(<IMG SRC="http://h/a/x.gif">)", R"(src="http://h/a/b/y.gif" alt="")", R"(src="http://h/z.gif")"}},
        {"hidden, scripted and empty images are left alone",
         "http://h/p.htm",
         R"(<img src="t.gif" width="0"><img src="t2.gif" height=0><img src="c.php?i=1"><img src="">)",
         {},
         {R"(src="t.gif")", R"(src="c.php?i=1")", R"(src="")"}},
        {"style sheets only beside images", "http://h/p.htm",
         R"(<link rel="stylesheet" href="s.css">)", {}, {R"(href="s.css")"}},
        {"style sheets after the images, other links ignored",
         "http://h/p.htm",
         R"(<link rel="stylesheet" href="s.css"><link rel="icon" href="i.ico"><img src="a.png">)",
         {"http://h/a.png", "http://h/s.css"},
         {R"(href="http://h/s.css")", R"(href="i.ico")"}},
        {"the page's port stays, absolute links stay, each link once",
         "http://127.0.0.1:8080/p.htm",
         R"(<img src="a.png"><img src="a.png"><img src="http://o.example/b.png"><img src="//cdn.example/c.png">)",
         {"http://127.0.0.1:8080/a.png", "http://o.example/b.png", "http://cdn.example/c.png"},
         {R"(<img src="http://127.0.0.1:8080/a.png"><img src="http://127.0.0.1:8080/a.png">)"}},
        {"a link without a file name is dropped", "http://h/d/p.htm", R"(<img src="./">)", {}, {}},
    };
    TestFolders folders;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folders.writeFile(QStringLiteral("page.htm"), c.html);
        QStringList links;
        QString text;
        // The count is of distinct links: the case with the port has four images but a.png twice,
        // so it returns 3, although both a.png tags are rewritten.
        EXPECT_EQ(ExtractImageLinks(file, QString::fromLatin1(c.pageURL), links, text), c.links.size());
        EXPECT_EQ(links, c.links);
        // The parts are searched for in the page, so a case with an empty list says nothing about
        // the text.
        for (const QString &part : c.rewritten)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
    }
}

TEST(ImgLinks, ThePageKeepsItsOwnBytesAndMissingInputIsRefused)
{
    TestFolders folders;
    // The page mixes a lone \xe9, which is not valid UTF-8, with the UTF-8 pair \xc3\xa9. The
    // bytes survive the round trip below only if each becomes the character of the same value;
    // decoding as UTF-8 would lose the first.
    const QByteArray latin1Page = "<p>caf\xe9 \xc3\xa9</p><img src=\"a.gif\">";
    const QString file = folders.writeFile(QStringLiteral("page.htm"), latin1Page);
    QStringList links;
    QString text;
    ASSERT_EQ(ExtractImageLinks(file, QStringLiteral("http://h/p.htm"), links, text), 1);
    EXPECT_EQ(text.toLatin1(), QByteArray("<p>caf\xe9 \xc3\xa9</p><img src=\"http://h/a.gif\">"));

    // The list still holds the address of a.gif here, so finding it empty at the end shows that a
    // refusal also clears old results.
    EXPECT_EQ(ExtractImageLinks(folders.root() + "missing.htm", QStringLiteral("http://h/p.htm"), links, text), -1);
    EXPECT_EQ(ExtractImageLinks(file, QStringLiteral("no address"), links, text), -1);
    EXPECT_TRUE(links.isEmpty());
}

TEST(ImgLinks, ASiteKeepsOneFolder)
{
    TestFolders folders;
    const QString sites = folders.root() + QStringLiteral("Sites/");
    const QString fallback = folders.root() + QStringLiteral("Fallback/");
    // These folders are what the lookups can find: one around the file, one beside it and one
    // under the fallback.
    QDir().mkpath(sites + QStringLiteral("www.h/img"));
    QDir().mkpath(sites + QStringLiteral("beside.example"));
    QDir().mkpath(fallback + QStringLiteral("fallback.example"));
    const QString inSite = sites + QStringLiteral("www.h/img/page.htm");
    const QString inSites = sites + QStringLiteral("page.htm");
    struct Case
    {
        QString file;
        const char *host;
        QString folder;
    };
    const Case cases[] = {
        {inSite, "www.h", sites + "www.h/"},
        {inSite, "h", sites + "www.h/"},
        {inSite, "WWW.H", sites + "www.h/"},
        {inSites, "www.beside.example", sites + "beside.example/"},
        {inSites, "fallback.example", fallback + "fallback.example/"},
        {inSites, "new.example", sites + "new.example/"},
        {inSites, "..", sites + "noname/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(GetSiteFolder(c.file, QString::fromLatin1(c.host), fallback), c.folder);
    }
}

TEST(M3UPlaylists, EntriesBecomeAddressesWithTitles)
{
    struct Case
    {
        const char *name;
        const char *file;
        QByteArray content;
        int count;
        QString lines;
        bool hasMedia;
    };
    // Each entry gives "address;title" and a line end, with the semicolon kept when there is no
    // title. "Gone" is dropped because another # line stands between it and d.mp3. In the last
    // case \xdc is not valid UTF-8 and is read in the legacy code page, while the line before it
    // still decodes as UTF-8. Literals are split before "ber" because b and e would extend the hex
    // escape.
    const Case cases[] = {
        {"rooted and relative media entries", "pl.m3u", "#EXTM3U\r\n/m/a.mp3\r\nb.mp3\r\n", 2,
         "http://h/m/a.mp3;\r\nhttp://h/list/b.mp3;\r\n", true},
        {"titles of the next entry only", "pl.m3u",
         "#extm3u\n#EXTINF:123,Artist - Title\nhttps://o.example/c.mp3\n#EXTINF:1,Gone\n#EXTVLCOPT:x\nd.mp3\n", 2,
         "https://o.example/c.mp3;Artist - Title\r\nhttp://h/list/d.mp3;\r\n", true},
        {"a list of further playlists", "pl.m3u", "#EXTM3U\n#EXTINF:0,Low\nlow/index.m3u8\nhigh.m3u8\n", 2,
         "http://h/list/low/index.m3u8;Low\r\nhttp://h/list/high.m3u8;\r\n", false},
        {"UTF-8 names", "pl.m3u8", "#EXTM3U\n#EXTINF:5,\xc3\x9c" "ber\nm\xc3\xba" "sica.mp3\n", 1,
         QStringLiteral("http://h/list/m\u00fasica.mp3;\u00dcber\r\n"), true},
        {"no playlist header", "pl.m3u", "a.mp3\n#EXTM3U\n", 0, "", false},
        {"one line in the legacy code page", "pl.m3u", "#EXTM3U\n\xc3\x9c" "ber.mp3\n\xdc" "ber2.mp3\n", 2,
         QStringLiteral("http://h/list/\u00dcber.mp3;\r\nhttp://h/list/\u00dcber2.mp3;\r\n"), true},
    };
    TestFolders folders;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folders.writeFile(QString::fromLatin1(c.file), c.content);
        QString lines;
        // Starting from the opposite value makes the check fail if the parser leaves the flag
        // unset.
        bool hasMedia = !c.hasMedia;
        EXPECT_EQ(ParseM3UPlaylist(file, QStringLiteral("http://h/list/pl.m3u"), lines, hasMedia), c.count);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(hasMedia, c.hasMedia);
    }
    QString lines;
    bool hasMedia = true;
    EXPECT_EQ(ParseM3UPlaylist(folders.root() + "none.m3u", QStringLiteral("http://h/pl.m3u"), lines, hasMedia), -1);
    EXPECT_FALSE(hasMedia);
}
