/*
 * Checks the file helpers on real files below a TestFolders tree: sweeping and finding by prefix,
 * listing, dates, trash, and copying or moving. The copy and move tests look at both ends, because
 * a refused or failed move must leave the source and any existing target as they were. Three
 * things outlive a test and are handled with care: the current folder, the injected move faults
 * and a folder in shared memory. FakeSystemFacilities supplies the home folder for the guard
 * tests.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "fakes/FakeSystemFacilities.h"
#include "foundation/FileOps.h"
#include "support/TestFolders.h"

namespace {

// Hidden files are included so that a leftover temporary shows even under a dotted name; folders
// are not listed.
QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clears the injected faults when a test ends.
struct FaultScope
{
    // Also runs when a fatal assertion leaves the test early, so no later move meets these faults.
    ~FaultScope() { MoveFaults() = {}; }
};

} // namespace

TEST(FileOps, PrefixesAndSuffixesMatchLiterally)
{
    TestFolders folders;
    const QString dir = folders.root() + "parts/";
    // Each prefix used below has a neighbour it would hit as a wildcard: "v[1]" would match
    // v1.zip.QKF, "v*" and "v?" would match va.QKF and vx.QKF.
    for (const char *name :
         {"v[1].zip.QKF", "v1.zip.QKF", "v*.QKF", "va.QKF", "v?.QKF", "vx.QKF", "other.QKF"})
        folders.writeFile(QStringLiteral("parts/") + name, "x");
    // Bears a matching prefix but is a folder, so the sweep must leave it.
    QDir().mkpath(dir + "v[1] folder");

    DeleteFilesByPrefix(dir, "v[1]");
    DeleteFilesByPrefix(dir, "v*");
    DeleteFilesByPrefix(dir, "v?");
    EXPECT_EQ(namesIn(dir), QStringList({"other.QKF", "v1.zip.QKF", "va.QKF", "vx.QKF"}));
    EXPECT_TRUE(QFileInfo(dir + "v[1] folder").isDir());

    // Three files start with "v"; the first by name is returned.
    EXPECT_EQ(FindFileByPrefix(dir, "v"), dir + "v1.zip.QKF");
    // The file really named "v?" was deleted above, so a literal search finds nothing.
    EXPECT_EQ(FindFileByPrefix(dir, "v?"), std::nullopt);
}

TEST(FileOps, PrefixHelpersRefuseRootHomeAndRelativeFolders)
{
    TestFolders folders;
    FakeSystemFacilities system;
    system.Home = folders.root() + "home/";
    folders.writeFile("keep.txt", "x");
    folders.writeFile("home/keep.txt", "x");
    QDir().mkpath(system.Home + "sub");
    // A link to home has a different path, so the guard must look at where it leads.
    QFile::link(folders.root() + "home", folders.root() + "to-home");
    const QString previousCurrent = QDir::currentPath();
    // Makes empty and relative folders point at keep.txt, so that a missing guard would show as a
    // deleted file.
    QDir::setCurrent(folders.root());
    // The empty prefix fits every file, which leaves the folder guard as the only thing that stops
    // the sweep. The spellings cover nothing, root, relative paths, padding with blanks, dot-dot
    // detours and a link.
    for (const QString &dir :
         {QString(), QStringLiteral("/"), QStringLiteral("./"), QStringLiteral("//"), QStringLiteral("/ "),
          QStringLiteral(" /"), QStringLiteral("/tmp/.."), system.Home, system.Home.chopped(1) + " ",
          system.Home + "sub/..", folders.root() + "to-home/"}) {
        SCOPED_TRACE(dir.toStdString());
        DeleteFilesByPrefix(dir, "");
        EXPECT_EQ(FindFileByPrefix(dir, ""), std::nullopt);
    }
    EXPECT_TRUE(QFileInfo::exists(folders.root() + "keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(system.Home + "keep.txt"));
    // The current folder belongs to the whole process.
    QDir::setCurrent(previousCurrent);

    // The guard is on the folder, not the spelling: a padded folder below home is swept.
    folders.writeFile("home/sub/v1.QKF", "x");
    DeleteFilesByPrefix(" " + system.Home + "sub ", "v");
    EXPECT_FALSE(QFileInfo::exists(system.Home + "sub/v1.QKF"));
}

TEST(FileOps, FolderNamesListTheChosenKindsSortedWithoutRegardToCase)
{
    TestFolders folders;
    const QString dir = folders.root() + "profiles/";
    for (const char *name : {"b.txt", "A.txt", ".hidden"})
        folders.writeFile(QStringLiteral("profiles/") + name, "x");
    QDir().mkpath(dir + "c");
    struct Case
    {
        QString folder;
        QDir::Filters kinds;
        QStringList names;
    };
    // Dot and dot-dot are not among the folders listed. The third path has a doubled slash and no
    // closing one, and is still found. An empty path gives an empty list, not the current folder's
    // names.
    const Case cases[] = {
        {dir, QDir::Files, {"A.txt", "b.txt"}},
        {dir, QDir::Dirs, {"c"}},
        {folders.root() + "/profiles", QDir::Files | QDir::Dirs | QDir::Hidden, {".hidden", "A.txt", "b.txt", "c"}},
        {dir + "missing/", QDir::Files | QDir::Dirs, {}},
        {"", QDir::Files | QDir::Dirs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(ListFolderNames(c.folder, c.kinds), c.names);
    }
}

TEST(FileOps, PlainFilesDatesAndVersions)
{
    TestFolders folders;
    const QString file = folders.writeFile("f.bin", "x");
    EXPECT_TRUE(IsPlainFile(file));
    EXPECT_FALSE(IsPlainFile(folders.root()));
    EXPECT_FALSE(IsPlainFile(folders.root() + "none"));

    SetFileDateTime(file, 45000.5);
    EXPECT_EQ(QFileInfo(file).lastModified(), fromDateTimeValue(45000.5));
    // Setting the date must not truncate the file.
    EXPECT_EQ(QFileInfo(file).size(), 1);
    // Nor may it create a file that is not there.
    SetFileDateTime(folders.root() + "none", 45000.5);
    EXPECT_FALSE(QFileInfo::exists(folders.root() + "none"));
}

TEST(FileOps, DeleteToRecycleBinMovesToTheTrash)
{
    TestFolders folders;
    const QString file = folders.writeFile("doomed.txt", "x");
    EXPECT_TRUE(DeleteToRecycleBin(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The file is already gone, so there is nothing to move.
    EXPECT_FALSE(DeleteToRecycleBin(file));
}

TEST(FileOps, CopyAndMoveNeverOverwrite)
{
    TestFolders folders;
    const QString a = folders.writeFile("src/a.txt", "new a");
    const QString b = folders.writeFile("src/b.txt", "new b");
    folders.writeFile("src/tree/c.txt", "c");
    const QString dest = folders.root() + "dest";
    folders.writeFile("dest/a.txt", "old a");

    // The last two arguments choose moving and renaming on a clash. NewNames holds only what was
    // renamed: a.txt becomes "a (2).txt", while b.txt and the tree keep their names and are not
    // listed.
    TCopyMoveResult copied = ShellCopyMoveFiles({a, b, folders.root() + "src/tree"}, dest, false, true);
    EXPECT_EQ(copied.Result, 0);
    EXPECT_EQ(copied.NewNames, dest + "/a (2).txt");
    EXPECT_TRUE(QFileInfo::exists(dest + "/tree/c.txt"));

    // Both names now exist in the target and renaming is off, so the move fails and the sources
    // stay.
    const TCopyMoveResult moved = ShellCopyMoveFiles({a, b}, dest, true, false);
    EXPECT_NE(moved.Result, 0);
    EXPECT_TRUE(moved.NewNames.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
    QFile old(dest + "/a.txt");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old a");

    // Clears the clash, so the same kind of move now succeeds.
    QFile::remove(dest + "/b.txt");
    EXPECT_EQ(ShellCopyMoveFiles({b}, dest, true, false).Result, 0);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(dest + "/b.txt"));
}

TEST(FileOps, EachRenamedCopyIsFoundByItsOldName)
{
    TestFolders folders;
    const QString a = folders.writeFile("src/a.txt", "a");
    const QString b = folders.writeFile("src/b.txt", "b");
    const QString c = folders.writeFile("src/c.txt", "c");
    const QString dest = folders.root() + "dest/";
    folders.writeFile("dest/a.txt", "old a");
    folders.writeFile("dest/b.txt", "old b");

    const TCopyMoveResult copied = ShellCopyMoveFiles({a, b, c}, dest, false, true);
    // Renamed targets are joined by CR LF. Only a.txt and b.txt clashed, hence two entries for
    // three files.
    QStringList renamed = copied.NewNames.split("\r\n");
    ASSERT_EQ(renamed.size(), 2);
    // Each match is taken out of the list, which ends up empty. Asking for b.txt first shows that
    // the name decides and not the position; a name without an entry comes back as it was.
    EXPECT_EQ(MatchRenamedTarget(renamed, "b.txt", false), "b (2).txt");
    EXPECT_EQ(MatchRenamedTarget(renamed, "c.txt", false), "c.txt");
    EXPECT_EQ(MatchRenamedTarget(renamed, "a.txt", false), "a (2).txt");
    EXPECT_TRUE(renamed.isEmpty());
    // With true a sole entry is taken as the answer even though its name does not fit.
    QStringList single{dest + "x (3).bin"};
    EXPECT_EQ(MatchRenamedTarget(single, "other.bin", true), "x (3).bin");
}

TEST(FileOps, AMoveAcrossFileSystemsArrivesWholeAndNeverReplaces)
{
    TestFolders folders;
    // The shared-memory folder is a memory file system on Linux; the test folders lie on disk.
    QTemporaryDir memory(QStringLiteral("/dev/shm/tarvelo-move-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    ASSERT_NE(std::filesystem::status(memory.path().toStdString()).type(),
              std::filesystem::file_type::not_found);
    // The keyword struct is needed because stat also names the function; the braces zero both
    // variables.
    struct stat memoryStat
    {
    }, diskStat{};
    ASSERT_EQ(::stat(QFile::encodeName(memory.path()).constData(), &memoryStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(folders.root()).constData(), &diskStat), 0);
    // A rename works only within one file system, so on the same device the copying path would go
    // untested.
    ASSERT_NE(memoryStat.st_dev, diskStat.st_dev) << "the two folders must lie on different file systems";

    // The odd 17 bytes make the last block a partial one.
    const QByteArray data = QByteArray(3 * 1024 * 1024 + 17, 'd');
    const QString source = memory.filePath(QStringLiteral("file.bin.QKF"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    const QString target = folders.writeFile("dest/file.bin", "existing");

    EXPECT_FALSE(MoveFileSafely(source, target));
    EXPECT_EQ(contentOf(target), "existing");
    EXPECT_TRUE(QFileInfo::exists(source));

    QFile::remove(target);
    EXPECT_TRUE(MoveFileSafely(source, target));
    // Compared as a bool so that a failure does not print three megabytes.
    EXPECT_TRUE(contentOf(target) == data);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(namesIn(folders.root() + "dest"), QStringList{"file.bin"});
}

TEST(FileOps, ACopyThatFailsHalfWayLeavesNoTemporaryAndKeepsTheSource)
{
    TestFolders folders;
    const FaultScope faults;
    const QByteArray data(2 * 1024 * 1024, 's');
    const QString source = folders.writeFile("src/part.QKF", data);
    const QString target = folders.root() + "dest/part";
    QDir().mkpath(folders.root() + "dest");
    // Both folders lie in the same tree, where a plain rename would do; this fault forces the
    // copy.
    MoveFaults().RenameCrossesDevices = true;
    // Stops after 1 MiB of 2, when part of the target has been written.
    MoveFaults().FailCopyAfter = data.size() / 2;

    EXPECT_FALSE(MoveFileSafely(source, target));
    EXPECT_TRUE(contentOf(source) == data);
    EXPECT_TRUE(namesIn(folders.root() + "dest").isEmpty());

    // Lifts only the copy fault. RenameCrossesDevices stays on, so the second move still goes
    // through the copy.
    MoveFaults().FailCopyAfter = -1;
    EXPECT_TRUE(MoveFileSafely(source, target));
    EXPECT_TRUE(contentOf(target) == data);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(namesIn(folders.root() + "dest"), QStringList{"part"});
}

TEST(FileOps, CopiedFolderKeepsLinksAsLinks)
{
    TestFolders folders;
    // Lies outside the copied tree; following the links would put its content into the copy.
    folders.writeFile("secret/key", "not to be handed on");
    folders.writeFile("src/tree/plain.txt", "plain");
    const QString tree = folders.root() + "src/tree/";
    // The three links are an absolute one, a relative one to a folder and one whose target does
    // not exist.
    ASSERT_TRUE(QFile::link(folders.root() + "secret/key", tree + "absolute"));
    ASSERT_TRUE(QFile::link("../../secret", tree + "relative-folder"));
    ASSERT_TRUE(QFile::link("nowhere", tree + "dangling"));
    const QString dest = folders.root() + "dest/";
    ASSERT_TRUE(QDir().mkpath(dest));

    ASSERT_EQ(ShellCopyMoveFiles({folders.root() + "src/tree"}, dest, false, false).Result, 0);
    const QString copy = dest + "tree/";
    EXPECT_TRUE(QFileInfo(copy + "plain.txt").isFile());
    EXPECT_FALSE(QFileInfo(copy + "plain.txt").isSymLink());
    for (const auto &[name, target] : {std::pair{"absolute", folders.root() + "secret/key"},
                                       std::pair{"relative-folder", QStringLiteral("../../secret")},
                                       std::pair{"dangling", QStringLiteral("nowhere")}}) {
        SCOPED_TRACE(name);
        const QString link = copy + name;
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // read_symlink returns the stored text without resolving it, so the relative and dangling
        // targets must be unchanged to the letter.
        EXPECT_EQ(QString::fromStdString(std::filesystem::read_symlink(link.toStdString()).string()), target);
    }
}
