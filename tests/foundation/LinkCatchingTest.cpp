/*
 * Checks which links the program takes over as downloads. ShouldCatchURL weighs the extension
 * list, markers in the query, links nested in query values, magnet links, local files and the
 * ignored sites, and may hand back a different target through its last reference argument. The
 * tables therefore check both the answer and the target, since a refused link must leave the
 * target alone.
 */
#include <gtest/gtest.h>

#include "foundation/AppContext.h"
#include "foundation/LinkCatching.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "support/TestFolders.h"

namespace {

const QString extensions = QStringLiteral("ZIP EXE TORRENT MAGNET");

// The default "unchanged" equals the text the loop puts into the target before each call, so a row
// that names no target demands that the function did not write to it. Rows can also narrow the
// extension list.
struct CatchCase
{
    const char *url;
    bool caught;
    const char *target = "unchanged";
    QString extList = extensions;
};

} // namespace

// The extension must end the whole link: "a.zip" is caught and "a.zip?x=1" is not, unless a marker
// or a known host applies. An ignorecatch marker beats a download marker. A nested link has to
// pass the checks itself and must not be percent-encoded. A magnet link with nothing but a display
// name is refused, even with MAGNET in the list.
TEST(LinkCatching, DecidesByExtensionQueryMarkersAndNestedLinks)
{
    TestFolders folders;
    const CatchCase cases[] = {
        {"http://host.com/a.zip", true},
        {"http://host.com/a.ZIP", true},
        {"host.com/a.zip", true},
        {"http://host.com/a.rar", false},
        {"http://host.com/a.zip?x=1", false},
        {"http://host.com/dir.zip/", false},
        {"http://host.com/page.php?download=QK", true},
        {"http://host.com/page.php?id=1&download=vaq", true},
        {"http://host.com/a.zip?ignorecatch=1", false},
        {"http://host.com/a.zip?ignorecatch=1&download=qk", false},
        // A link wrapped in a query value is taken when it is itself taken; it becomes the target.
        {"http://host.com/go?url=http://files.example.com/f.zip", true, "http://files.example.com/f.zip"},
        {"http://host.com/go?a=1&url=http://files.example.com/f.zip&b=2", true,
         "http://files.example.com/f.zip"},
        {"http://host.com/go?url=http%3A%2F%2Ffiles.example.com%2Ff.zip", false},
        {"http://host.com/go?url=http://localhost/f.zip", false},
        {"http://host.com/go?url=http://files.example.com/page.html", false},
        // Game portal installers.
        {"http://dl.games.tarvelo.example/setup.exe?pid=7", true},
        {"http://elsewhere.com/setup.exe?pid=7", false},
        // Magnet links: by "MAGNET", else by the display name's extension.
        {"magnet:?xt=urn:btih:abc", true},
        {"magnet:?xt=urn:btih:abc&dn=a.torrent", true, "unchanged", "ZIP TORRENT"},
        {"magnet:?xt=urn:btih:abc&dn=a.iso", false, "unchanged", "ZIP TORRENT"},
        {"magnet:?dn=a.zip", false},
        {"not a link", false},
    };
    for (const CatchCase &c : cases) {
        SCOPED_TRACE(c.url);
        QString target = QStringLiteral("unchanged");
        EXPECT_EQ(ShouldCatchURL(QString::fromUtf8(c.url), c.extList, false, target), c.caught);
        EXPECT_EQ(target, QString::fromUtf8(c.target));
    }
}

TEST(LinkCatching, LocalTorrentFile)
{
    TestFolders folders;
    // The file is really written, so the path names an existing file. Its extension must still be
    // listed, and the target stays empty because the path itself is what gets downloaded.
    const QString torrent = folders.writeFile("a.torrent", "d4:infoe");
    QString target;
    EXPECT_TRUE(ShouldCatchURL(torrent, extensions, false, target));
    EXPECT_FALSE(ShouldCatchURL(torrent, QStringLiteral("ZIP"), false, target));
    EXPECT_TRUE(target.isEmpty());
}

TEST(LinkCatching, IgnoredSitesFromTheUserStoreAndExtraSites)
{
    TestFolders folders;
    AppContext().PortableMode = true;
    AppContext().PortableIniPath = folders.root() + "tarvelo.ini";
    // The last argument sends the value to the user's store even in portable mode. The stray
    // blanks and capitals show that the list is split on blanks and compared without regard to
    // case.
    TK4ZRegistry(AppContext().ApplicationTitle, true, AppContext().PortableIniPath)
        .WriteSetting("IgnoreURLFromSites", " Example.COM  ads.net/banner ", true);

    const struct
    {
        const char *url;
        bool ignored;
    } cases[] = {
        {"http://dl.example.com/a.zip", true}, // part of a longer host
        {"http://example.com.cdn.org/a.zip", true},
        {"http://ads.net/banner/x.zip", true}, // a pattern with "/" against the whole URL
        {"http://ads.net/other/x.zip", false},
        {"http://mirror.org/a.zip", true}, // an extra site
        {"http://files.org/a.zip", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsURLFromIgnoredSite(TURL(QString::fromUtf8(c.url)), QStringLiteral("mirror.org")),
                  c.ignored);
    }
    QString target;
    EXPECT_FALSE(ShouldCatchURL(QStringLiteral("http://dl.example.com/a.zip"), extensions, false, target));
    // The outer host is allowed here; the nested link's ignored host is what causes the refusal.
    EXPECT_FALSE(ShouldCatchURL(QStringLiteral("http://host.com/go?u=http://dl.example.com/f.zip"),
                                extensions, false, target));
    EXPECT_FALSE(ShouldCatchURL(QStringLiteral("http://mirror.org/a.zip"), extensions, false, target,
                                QStringLiteral("mirror.org")));
    EXPECT_TRUE(ShouldCatchURL(QStringLiteral("http://files.org/a.zip"), extensions, false, target));
    EXPECT_TRUE(target.isEmpty());

    // The portable INI file does not hold the list.
    TK4ZRegistry(AppContext().ApplicationTitle, true, AppContext().PortableIniPath)
        .WriteSetting("IgnoreURLFromSites", "files.org");
    // The write above lacks that last argument and so went to the INI file. The site stays allowed
    // because the list is not read from there.
    EXPECT_FALSE(IsURLFromIgnoredSite(TURL(QStringLiteral("http://files.org/a.zip"))));
}
