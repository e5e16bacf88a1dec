/*
 * Exercises the history lists kept as text files, newest entry first, and the choice of the portal
 * host with the names and addresses derived from it. The history cases add through
 * AddToHistoryFile and read back through loaded, in temporary folders. SetupPortalSite changes
 * shared state that PortalSite() returns afterwards, so hosts to compare are copied before the
 * next setup.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/ALFAVPwd.h"
#include "foundation/HistoryFiles.h"
#include "foundation/PortalSite.h"
#include "AlphabetScrambling.h"
#include "support/TestFolders.h"

namespace {

// Starts from an empty list, because LoadHistoryFile leaves its argument as it was when the file
// is missing. The false keeps folders that no longer exist.
QStringList loaded(const QString &dir, const QString &name)
{
    QStringList lines;
    LoadHistoryFile(dir, name, lines, false);
    return lines;
}

} // namespace

TEST(HistoryFiles, NewestFirstWithoutDuplicatesAndBounded)
{
    TestFolders folders;
    const QString dir = folders.root() + "temp"; // no trailing "/"
    QDir().mkpath(dir);
    for (int i = 1; i <= 10; ++i)
        AddToHistoryFile(dir, "search", QStringLiteral("item %1").arg(i), 10);
    EXPECT_EQ(loaded(dir, "search").size(), 10);

    // The eleventh entry goes over the bound of 10, so the oldest, item 1, falls out.
    AddToHistoryFile(dir, "search", "item 11", 10);
    QStringList lines = loaded(dir, "search");
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.first(), "item 11");
    EXPECT_EQ(lines.last(), "item 2");

    // Matches item 5 without regard to case: the old entry goes, the new spelling leads, and the
    // size stays 10.
    AddToHistoryFile(dir, "search", "ITEM 5", 10);
    lines = loaded(dir, "search");
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.first(), "ITEM 5");
    EXPECT_EQ(lines.count("item 5"), 0);

    AddToHistoryFile(dir, "search", "   ", 10);
    EXPECT_EQ(loaded(dir, "search").first(), "ITEM 5");

    ClearHistoryFile(dir, "search");
    EXPECT_TRUE(loaded(dir, "search").isEmpty());
}

TEST(HistoryFiles, FoldersKeepTheirSlashFormAndMissingOnesCanBeDropped)
{
    TestFolders folders;
    const QString dir = folders.root();
    const QString existing = folders.root() + "dl/";
    QDir().mkpath(existing);
    AddToHistoryFile(dir, "folders", "/gone/", 5);
    AddToHistoryFile(dir, "folders", existing, 5);
    // Names the same folder as the first entry. That entry moves to the front and still ends in a
    // slash, so the folder is not listed twice.
    AddToHistoryFile(dir, "folders", "/gone", 5);
    EXPECT_EQ(loaded(dir, "folders"), QStringList({"/gone/", existing}));

    QStringList lines{"stale"};
    LoadHistoryFile(dir, "folders", lines, true);
    EXPECT_EQ(lines, QStringList({existing}));

    lines = QStringList{"kept"};
    LoadHistoryFile(dir, "absent", lines, false);
    EXPECT_EQ(lines, QStringList({"kept"}));
}

TEST(HistoryFiles, ReadsOlderLegacyPageFilesWithCrLf)
{
    TestFolders folders;
    // A lone E9 before a line end is not valid UTF-8; in the legacy page it is é.
    folders.writeFile("old.hnt", "caf\xE9\r\nplain\r\n");
    EXPECT_EQ(loaded(folders.root(), "old"), QStringList({QString::fromUtf8("café"), "plain"}));
}

TEST(PortalSite, ChoosesTheHostFromAnIndexOrAStoredName)
{
    SetupPortalSite("1", true);
    const QString secondRussian = PortalSite().PortalHost;
    SetupPortalSite("0", true);
    const QString firstRussian = PortalSite().PortalHost;
    EXPECT_NE(secondRussian, firstRussian);
    EXPECT_EQ(PortalSite().HelpFileName, "qk_rus.chm");

    // An index out of range, a word, an empty text and a negative number fall back to the first
    // host.
    for (const char *choice : {"7", "x", "", "-1"}) {
        SetupPortalSite(choice, true);
        EXPECT_EQ(PortalSite().PortalHost, firstRussian) << choice;
    }

    // SetupPortalSite expects a stored name in scrambled form, so the test scrambles it first.
    SetupPortalSite(scrambleAlphabetText("example.org"), false);
    const TPortalSite &site = PortalSite();
    EXPECT_EQ(site.PortalHost, "example.org");
    EXPECT_EQ(site.HelpFileName, "qk.chm");
    EXPECT_EQ(site.PortalNewsURL, "https://example.org/news/qk/");
    EXPECT_EQ(site.PortalURLShareURL, "https://urls.example.org/shared/url/a.php");
    EXPECT_EQ(site.PortalFileURL, "https://example.org/file.php");
    EXPECT_EQ(site.PortalSiteURL, "https://example.org");
    EXPECT_EQ(site.PortalTitle, "Example.org");
    EXPECT_EQ(site.PortalShortName, "example");

    SetupPortalSite("0", false);
    const QString firstOther = PortalSite().PortalHost;
    const QString logo = PortalSite().PortalLogoFile;
    // Refused names leave the first host and its logo in place. They have no dot, are very short
    // or very long, or hold a slash and an at sign.
    for (const char *stored : {"nodot", "a.b", "a-very-long-host-name.example.org", "evil.org/x@y.com"}) {
        SetupPortalSite(scrambleAlphabetText(stored), false);
        EXPECT_EQ(PortalSite().PortalHost, firstOther) << stored;
        EXPECT_EQ(PortalSite().PortalLogoFile, logo);
    }
}

TEST(HistoryFiles, AddressesAreKeptAndReadWithoutTheirPasswords)
{
    TestFolders folders;
    const QString dir = folders.root();
    // A list an older version wrote, with the password in clear.
    folders.writeFile("URLComboBox.hnt", "http://ann:open s3cret@host/old.bin\nftp://bob:s3cret%40x@h/\n");
    EXPECT_EQ(loaded(dir, "URLComboBox"), QStringList({"http://ann@host/old.bin", "ftp://bob@h/"}));

    // Adding one entry rewrites the older lines too, so their passwords leave the disk.
    AddToHistoryFile(dir, "URLComboBox", "https://cy:new s3cret@host/new.bin", 5);
    EXPECT_EQ(loaded(dir, "URLComboBox"),
              QStringList({"https://cy@host/new.bin", "http://ann@host/old.bin", "ftp://bob@h/"}));
    // Looks at the raw bytes, since loading strips passwords and would hide one still in the file.
    QFile file(dir + "URLComboBox.hnt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
}
