// Where the list's extract command writes an archive's members: below the target folder by its own paths,
// with the process's current folder left alone and no link on disk leading a member out.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "FakeServices.h"
#include "RarFixtures.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "transfer/ArchiveDisk.h"
#include "transfer/RARArchive.h"
#include "transfer/ZIPArchive.h"

namespace {

using ExtractCommand = std::function<bool(const QString &archive, const QString &folder)>;

// An archive in both formats and the entry point the extract command calls for each.
struct FormatCase
{
    const char *format;
    QString archive;
    ExtractCommand extract;
};

// The current folder as seen while members are written: extractions ask for the free space then.
class CurrentFolderWatch
{
public:
    CurrentFolderWatch()
        : previous(SetArchiveFreeSpaceProvider([this](const QString &) {
              Seen << QDir::currentPath();
              return std::numeric_limits<qint64>::max();
          }))
    {
    }
    ~CurrentFolderWatch() { SetArchiveFreeSpaceProvider(previous); }
    CurrentFolderWatch(const CurrentFolderWatch &) = delete;
    CurrentFolderWatch &operator=(const CurrentFolderWatch &) = delete;

    QStringList Seen;

private:
    TFreeSpaceProvider previous;
};

class ArchiveFolder : public ::testing::Test
{
protected:
    ArchiveFolder()
    {
        services.MainWindow.LanguageTexts[{int(TLanguageSection::UserMessages), 14258}] =
            QStringLiteral("The file %1 already exists. Replace %2?");
    }

    // The members in a ZIP and in a RAR, each with the command that extracts it.
    std::vector<FormatCase> bothFormats(const std::vector<ZipMember> &members) const
    {
        const QString zip = folders.root() + QStringLiteral("members.zip");
        EXPECT_TRUE(writeZipArchive(zip, members));
        std::vector<RarMember> rarMembers;
        for (const ZipMember &member : members)
            rarMembers.push_back({member.name.toUtf8(), member.data});
        const QString rar = folders.writeFile(QStringLiteral("members.rar"), storedRar5Archive(rarMembers));
        return {{"ZIP", zip,
                 [](const QString &archive, const QString &folder) {
                     return UnZIPArchive(archive, folder, true);
                 }},
                {"RAR", rar, ExtractRarArchive}};
    }

    TestFolders folders;
    FakeServices services;
};

} // namespace

TEST_F(ArchiveFolder, TheProcesssCurrentFolderStaysAsItWasWhileAndAfterMembersAreWritten)
{
    const QString before = QDir::currentPath();
    int n = 0;
    for (const FormatCase &c :
         bothFormats({{QStringLiteral("sub/one.txt"), "one"}, {QStringLiteral("two.txt"), "two"}})) {
        SCOPED_TRACE(c.format);
        const QString target = folders.root() + QStringLiteral("made/on/demand%1/").arg(++n);
        CurrentFolderWatch watch;
        EXPECT_TRUE(c.extract(c.archive, target));
        EXPECT_EQ(fileContent(target + QStringLiteral("sub/one.txt")), "one");
        EXPECT_EQ(fileContent(target + QStringLiteral("two.txt")), "two");
        ASSERT_EQ(watch.Seen.size(), 2) << "once for each file";
        EXPECT_EQ(watch.Seen, QStringList(2, before));
        EXPECT_EQ(QDir::currentPath(), before);
    }
}

// The canonical target folder holds no link, but one may be planted below it: a folder's link leads
// nowhere, and a link in a file's place is replaced, never written through.
TEST_F(ArchiveFolder, APlantedLinkInsideTheFolderLeadsNoMemberOutside)
{
    const QString outside = folders.root() + QStringLiteral("outside/");
    const QString secret = folders.writeFile(QStringLiteral("outside/secret.txt"), "the user's");
    const std::vector<ZipMember> members{{QStringLiteral("link/escaped.txt"), "out"},
                                         {QStringLiteral("secret.txt"), "replaced"},
                                         {QStringLiteral("kept.txt"), "kept"}};
    int n = 0;
    for (const FormatCase &c : bothFormats(members)) {
        SCOPED_TRACE(c.format);
        const QString target = folders.root() + QStringLiteral("out%1/").arg(++n);
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("link")));
        ASSERT_TRUE(QFile::link(secret, target + QStringLiteral("secret.txt")));
        services.MainWindow.Calls.clear();
        services.MainWindow.OverwriteAnswers = {TOverwriteAnswer::YesToAll};

        c.extract(c.archive, target);
        EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("secret.txt")});
        EXPECT_EQ(fileContent(secret), "the user's");
        const QFileInfo replaced(target + QStringLiteral("secret.txt"));
        EXPECT_FALSE(replaced.isSymLink());
        EXPECT_EQ(fileContent(replaced.filePath()), "replaced");
        EXPECT_EQ(fileContent(target + QStringLiteral("kept.txt")), "kept");
        EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("AskOverwrite(")),
                  QStringList{QStringLiteral(
                      "AskOverwrite(The file secret.txt already exists. Replace secret.txt?)")});
    }
}

// Members go to the folder's path joined with their names: a name that is absolute or climbs must be
// refused by itself, neither written outside nor as a path made up below the folder.
TEST_F(ArchiveFolder, AMemberWhoseNameLeavesTheFolderIsRefusedAndWrittenNowhere)
{
    const QString absolute = folders.root() + QStringLiteral("absolute.txt");
    const std::vector<ZipMember> members{{absolute, "a"},
                                         {QStringLiteral("../climbed.txt"), "b"},
                                         {QStringLiteral("sub/../../climbed.txt"), "c"},
                                         {QStringLiteral("kept.txt"), "kept"}};
    int n = 0;
    for (const FormatCase &c : bothFormats(members)) {
        SCOPED_TRACE(c.format);
        const QString target = folders.root() + QStringLiteral("out%1/").arg(++n);
        c.extract(c.archive, target);
        QStringList written;
        for (QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            written << it.next().mid(target.size());
        EXPECT_EQ(written, QStringList{QStringLiteral("kept.txt")});
        EXPECT_FALSE(QFile::exists(absolute));
        EXPECT_FALSE(QFile::exists(folders.root() + QStringLiteral("climbed.txt")));
    }
}

// Member names come from outside: one holding an invisible or direction character is written with that
// character as its escapes, so "report<RLO>fdp.exe" never lands as a program that reads as a document, and
// the question about a file there names the file that is there.
TEST_F(ArchiveFolder, AMemberNamesInvisibleAndDirectionCharactersAreWrittenEscaped)
{
    const std::vector<ZipMember> members{{QStringLiteral("report\u202Efdp.exe"), "program"},
                                         {QStringLiteral("d\u200Bir/a\u200Fb.txt"), "inner"},
                                         {QStringLiteral("caf\u00E9 menu.txt"), "plain"}};
    const QStringList expected{QStringLiteral("caf\u00E9 menu.txt"), QStringLiteral("d%E2%80%8Bir/a%E2%80%8Fb.txt"),
                               QStringLiteral("report%E2%80%AEfdp.exe")};
    int n = 0;
    for (const FormatCase &c : bothFormats(members)) {
        SCOPED_TRACE(c.format);
        const QString target = folders.root() + QStringLiteral("hidden%1/").arg(++n);
        const QString there = folders.writeFile(target.mid(folders.root().size()) + expected.last(), "old");
        services.MainWindow.Calls.clear();
        services.MainWindow.OverwriteAnswers = {TOverwriteAnswer::YesToAll};

        c.extract(c.archive, target);
        QStringList written;
        for (QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            written << it.next().mid(target.size());
        written.sort();
        EXPECT_EQ(written, expected);
        EXPECT_EQ(fileContent(there), "program");
        EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("AskOverwrite(")),
                  QStringList{QStringLiteral("AskOverwrite(The file report%E2%80%AEfdp.exe already exists. "
                                             "Replace report%E2%80%AEfdp.exe?)")});
    }
}
