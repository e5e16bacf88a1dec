// Testing and extracting RAR archives: both layouts, damaged members, passwords, entries that would leave
// the folder, archives that cannot be read, and the results shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ArchiveSpace.h"
#include "FakeServices.h"
#include "RarFixtures.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "services/IntegrationServices.h"
#include "transfer/ArchiveDisk.h"
#include "transfer/RARArchive.h"

namespace {

// One folder and two files of 3000 and 5000 bytes. Tests use the files by position, as [1] and
// [2], and expect totals of 2 files and 8000 bytes, so the order and the sizes matter.
std::vector<RarMember> twoFiles()
{
    return {{"docs", {}, true}, {"docs/one.txt", randomBytes(3000, 1)}, {"two.bin", randomBytes(5000, 2)}};
}

class RarTestAndExtraction : public ::testing::Test
{
protected:
    // Texts are found by section and number. The boxes expected below are spelled out from these
    // words, so a text and its expectations have to change together.
    RarTestAndExtraction()
    {
        auto &texts = services.MainWindow.LanguageTexts;
        texts[{int(TLanguageSection::UserMessages), 14259}] = QStringLiteral("Extracted %1 files, %2 bytes.");
        texts[{int(TLanguageSection::UserMessages), 14261}] = QStringLiteral("Archive error: %1. Files: %2, bytes: %4.");
        texts[{int(TLanguageSection::GeneralMessages), 13051}] = QStringLiteral("Done");
        texts[{int(TLanguageSection::GeneralMessages), 13053}] = QStringLiteral("Error");
        texts[{int(TLanguageSection::UserMessages), 14257}] = QStringLiteral("Enter the password for %1");
        texts[{int(TLanguageSection::OptionsForm), 15254}] = QStringLiteral("Password");
        // %1 receives the path inside the archive and %2 the bare file name: for sub/b.txt the
        // question ends in "Replace b.txt?".
        texts[{int(TLanguageSection::UserMessages), 14258}] = QStringLiteral("The file %1 already exists. Replace %2?");
        texts[{int(TLanguageSection::UserMessages), 14265}] = QStringLiteral("Not extracted:");
        texts[{int(TLanguageSection::UserMessages), 14266}] = QStringLiteral("%1: outside the folder");
        texts[{int(TLanguageSection::UserMessages), 14267}] = QStringLiteral("%1: not a file or folder");
        texts[{int(TLanguageSection::UserMessages), 14280}] = QStringLiteral("%1: encrypted");
    }

    QString write(const QString &name, const QByteArray &bytes) const { return folders.writeFile(name, bytes); }
    // Ends in a slash because the tests append file names and case folders directly.
    QString out() const { return folders.root() + QStringLiteral("out/"); }
    QStringList boxes() const { return services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox(")); }

    TestFolders folders;
    FakeServices services;
};

} // namespace

TEST_F(RarTestAndExtraction, AGoodArchiveComesOutWithItsFoldersAndIsReported)
{
    const std::vector<RarMember> members = twoFiles();
    const struct
    {
        const char *layout;
        QByteArray bytes;
    } cases[] = {{"version 4", storedRarArchive(members)}, {"version 5", storedRar5Archive(members)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        // Calls pile up across the loop, and boxes() has to hold those of this layout only.
        services.MainWindow.Calls.clear();
        const QString archive = write(QStringLiteral("good.rar"), c.bytes);
        // A folder for each layout, so that the second run finds no files of the first and has
        // nothing to ask about.
        const QString target = out() + QLatin1String(c.layout) + u'/';
        // A successful test has to clear a text left from before.
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(TestRarArchive(archive, error));
        EXPECT_TRUE(error.isEmpty());

        EXPECT_TRUE(ExtractRarArchive(archive, target));
        EXPECT_EQ(fileContent(target + QStringLiteral("docs/one.txt")), members[1].data);
        EXPECT_EQ(fileContent(target + QStringLiteral("two.bin")), members[2].data);
        // Exactly one box is expected after both calls, so TestRarArchive must show nothing
        // itself. The folder entry is not counted as a file.
        EXPECT_EQ(boxes(),
                  QStringList{QStringLiteral("ShowMessageBox(2, Done, Extracted 2 files, 8000 bytes., 30, OK, OK)")});
    }
}

// Stored RAR members are not checked against their CRC by the reader, so the damage is shown through a ZIP
// that the walk reads as well.
TEST_F(RarTestAndExtraction, ADamagedMemberIsReportedAndTheNextStillComesOut)
{
    const std::vector<ZipMember> members{{QStringLiteral("one.txt"), randomBytes(3000, 1), false},
                                         {QStringLiteral("two.bin"), randomBytes(4000, 2), false},
                                         {QStringLiteral("three.txt"), randomBytes(5000, 3), false}};
    const QString source = folders.root() + QStringLiteral("source.zip");
    ASSERT_TRUE(writeZipArchive(source, members));
    QByteArray bytes = fileContent(source);
    // Searching for the plain data works only while the ZIP stores the member uncompressed. If it
    // is not found, indexOf returns -1 and damagedAt is 99, which the next check rejects.
    const qsizetype damagedAt = bytes.indexOf(members[1].data) + 100;
    ASSERT_GT(damagedAt, 100);
    // XOR with a value other than 0 is sure to change the byte, while the length and the headers
    // stay as they were.
    bytes[damagedAt] = char(bytes[damagedAt] ^ 0x5A);
    // A ZIP under a .rar name: the contents decide how it is read, not the ending.
    const QString archive = write(QStringLiteral("damaged.rar"), bytes);
    QString error;
    EXPECT_FALSE(TestRarArchive(archive, error));
    EXPECT_EQ(error, QStringLiteral("CRC error, data damaged"));

    EXPECT_FALSE(ExtractRarArchive(archive, out()));
    EXPECT_EQ(fileContent(out() + QStringLiteral("one.txt")), members[0].data);
    EXPECT_EQ(fileContent(out() + QStringLiteral("three.txt")), members[2].data);
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("ShowMessageBox(1, Error, Archive error: CRC error, data "
                                                  "damaged. Files: 2, bytes: 8000., 30, OK, OK)")});
}

// The reader cannot decrypt RAR members; a ZIP under passwords shows how the walk asks.
TEST_F(RarTestAndExtraction, OnePasswordIsAskedOnceAndServesEveryMember)
{
    const std::vector<ZipMember> members{{QStringLiteral("one.txt"), randomBytes(3000, 1)},
                                         {QStringLiteral("two.bin"), randomBytes(4000, 2)}};
    const QString archive = folders.root() + QStringLiteral("protected.rar");
    ASSERT_TRUE(writeProtectedZipArchive(archive, folders.root() + QStringLiteral("src"), members,
                                         QStringLiteral("secret")));
    const QString asked = QStringLiteral("AskPassword(Password, Enter the password for protected.rar)");

    services.MainWindow.PasswordAnswers = {QStringLiteral("secret")};
    EXPECT_TRUE(ExtractRarArchive(archive, out()));
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("AskPassword(")), QStringList{asked});
    for (const ZipMember &member : members)
        EXPECT_EQ(fileContent(out() + member.name), member.data);

    services.MainWindow.Calls.clear();
    // The right password is second in line, so asking again would let the archive pass. The
    // expected failure shows that the walk does not ask again.
    services.MainWindow.PasswordAnswers = {QStringLiteral("wrong"), QStringLiteral("secret")};
    QString error;
    EXPECT_FALSE(TestRarArchive(archive, error)) << "a wrong answer is not followed by a second question";
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("AskPassword(")), QStringList{asked});
}

TEST_F(RarTestAndExtraction, EntriesThatWouldLeaveTheFolderAreNotWritten)
{
    // An absolute path that still lies in the test's own folder, so a wrongly written file would
    // be found there.
    const QByteArray outside = (folders.root() + QStringLiteral("absolute.txt")).toUtf8();
    const std::vector<RarMember> members{
        {"../climbed.txt", "x"}, {outside, "y"}, {"inside.txt", "z"}};
    const QString archive = write(QStringLiteral("hostile.rar"), storedRarArchive(members));
    // False although inside.txt comes out: one refused entry is enough to fail the extraction as a
    // whole.
    EXPECT_FALSE(ExtractRarArchive(archive, out()));
    EXPECT_FALSE(QFile::exists(folders.root() + QStringLiteral("climbed.txt")));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(outside)));
    EXPECT_EQ(fileContent(out() + QStringLiteral("inside.txt")), "z");
    // value(0) gives an empty string when there was no box, so the check fails without reading
    // past the list. Refused entries are named as the archive spells them, in archive order.
    EXPECT_TRUE(boxes().value(0).contains(RarErrorText(RarErrors::CreateError))) << boxes().join(u'\n').toStdString();
    const QString named = QStringLiteral("\r\nNot extracted:\r\n../climbed.txt: outside the folder\r\n%1: outside "
                                         "the folder, 30, OK, OK)")
                              .arg(QString::fromUtf8(outside));
    EXPECT_TRUE(boxes().value(0).endsWith(named)) << boxes().join(u'\n').toStdString();
}

TEST_F(RarTestAndExtraction, ArchivesThatCannotBeReadNameTheirError)
{
    const QByteArray good = storedRarArchive(twoFiles());
    // An empty name counts as a bad archive, while a path without a file is an open error. The
    // last case drops 2000 bytes from the end: two.bin comes last with 5000 bytes of data, so its
    // data stops short, and that is reported as a CRC error.
    const struct
    {
        const char *what;
        QString path;
        int error;
    } cases[] = {
        {"no name", QString(), RarErrors::BadArchive},
        {"missing", folders.root() + QStringLiteral("missing.rar"), RarErrors::OpenError},
        {"not a RAR", write(QStringLiteral("text.rar"), "plain text, no archive"), RarErrors::BadArchive},
        {"cut short", write(QStringLiteral("short.rar"), good.left(good.size() - 2000)), RarErrors::CRCError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(TestRarArchive(c.path, error));
        EXPECT_EQ(error, RarErrorText(c.error));
    }
}

TEST_F(RarTestAndExtraction, ExistingFilesAreReplacedOnlyAsTheAnswersSay)
{
    const std::vector<RarMember> members{
        {"a.txt", "new a"}, {"sub", {}, true}, {"sub/b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}};
    const QString archive = write(QStringLiteral("four.rar"), storedRar5Archive(members));
    using A = TOverwriteAnswer;
    // With yes, no, cancel only a.txt is replaced; cancel ends the walk, so d.txt does not come
    // out although nothing is in its way. No to all protects existing files only: d.txt is new and
    // still comes out, giving 1 file of 5 bytes. Yes to all gives 4 files of 5 bytes each, 20 in
    // all.
    const struct
    {
        const char *what;
        QList<TOverwriteAnswer> answers;
        int questions;
        const char *a, *b, *c, *d; // empty: not there
        QString box;
    } cases[] = {
        {"yes, no, then cancel", {A::Yes, A::No, A::Cancel}, 3, "new a", "old b", "old c", "",
         QStringLiteral("ShowMessageBox(2, Done, Extracted 1 files, 5 bytes., 30, OK, OK)")},
        {"no to all", {A::NoToAll}, 1, "old a", "old b", "old c", "new d",
         QStringLiteral("ShowMessageBox(2, Done, Extracted 1 files, 5 bytes., 30, OK, OK)")},
        {"yes to all", {A::YesToAll}, 1, "new a", "new b", "new c", "new d",
         QStringLiteral("ShowMessageBox(2, Done, Extracted 4 files, 20 bytes., 30, OK, OK)")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // n is raised before the three writes below use it, so they fill the same folder as
        // target. d.txt is not among them, which makes it the one file without a conflict.
        const QString target = out() + QString::number(++n) + u'/';
        write(QStringLiteral("out/%1/a.txt").arg(n), "old a");
        write(QStringLiteral("out/%1/sub/b.txt").arg(n), "old b");
        write(QStringLiteral("out/%1/c.txt").arg(n), "old c");
        services.MainWindow.Calls.clear();
        services.MainWindow.OverwriteAnswers = c.answers;
        // Keeping files or cancelling is the user's choice and not an error, so all three cases
        // return true.
        EXPECT_TRUE(ExtractRarArchive(archive, target));
        const QStringList questions = services.MainWindow.callsStartingWith(QStringLiteral("AskOverwrite("));
        EXPECT_EQ(questions.size(), c.questions);
        EXPECT_EQ(questions.value(0), QStringLiteral("AskOverwrite(The file a.txt already exists. Replace a.txt?)"));
        if (c.questions > 1) {
            EXPECT_EQ(questions.value(1),
                      QStringLiteral("AskOverwrite(The file sub/b.txt already exists. Replace b.txt?)"));
        }
        EXPECT_EQ(fileContent(target + QStringLiteral("a.txt")), c.a);
        EXPECT_EQ(fileContent(target + QStringLiteral("sub/b.txt")), c.b);
        EXPECT_EQ(fileContent(target + QStringLiteral("c.txt")), c.c);
        // An empty string in the table means that the file must not exist; otherwise only its
        // presence is checked.
        EXPECT_EQ(QFile::exists(target + QStringLiteral("d.txt")), *c.d != '\0');
        EXPECT_EQ(boxes(), QStringList{c.box});
    }
}

// Nothing can decrypt a RAR member here: asking for a password would lead nowhere.
TEST_F(RarTestAndExtraction, AnEncryptedMemberIsSkippedWithoutAPasswordQuestionAndTheRestComesOut)
{
    std::vector<RarMember> members{{"one.txt", randomBytes(3000, 1)},
                                   {"secret.bin", randomBytes(4000, 2)},
                                   {"three.txt", randomBytes(5000, 3)}};
    members[1].encrypted = true;
    const struct
    {
        const char *layout;
        QByteArray bytes;
    } cases[] = {{"version 4", storedRarArchive(members)}, {"version 5", storedRar5Archive(members)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        services.MainWindow.Calls.clear();
        // An answer is ready, so a question would not fail by itself; the check for AskPassword
        // calls below catches it.
        services.MainWindow.PasswordAnswers = {QStringLiteral("secret")};
        const QString archive = write(QStringLiteral("encrypted.rar"), c.bytes);
        const QString target = out() + QLatin1String(c.layout) + u'/';
        QString error;
        EXPECT_FALSE(TestRarArchive(archive, error));
        EXPECT_EQ(error, QStringLiteral("Encrypted archive entries cannot be unpacked"));

        // False although two members come out. Their 3000 + 5000 bytes are still reported in the
        // box, ahead of the name that was skipped.
        EXPECT_FALSE(ExtractRarArchive(archive, target));
        EXPECT_EQ(fileContent(target + QStringLiteral("one.txt")), members[0].data);
        EXPECT_FALSE(QFile::exists(target + QStringLiteral("secret.bin")));
        EXPECT_EQ(fileContent(target + QStringLiteral("three.txt")), members[2].data);
        EXPECT_TRUE(services.MainWindow.callsStartingWith(QStringLiteral("AskPassword(")).isEmpty());
        EXPECT_EQ(boxes(), QStringList{QStringLiteral("ShowMessageBox(1, Error, Archive error: Encrypted archive "
                                                      "entries cannot be unpacked. Files: 2, bytes: 8000.\r\n"
                                                      "Not extracted:\r\nsecret.bin: encrypted, 30, OK, OK)")});
    }
}

// A skin is unpacked unattended, over the files of an earlier copy.
TEST_F(RarTestAndExtraction, TheQuietExtractionReplacesFilesAndAsksAndShowsNothing)
{
    std::vector<RarMember> members{{"skin.ini", "new ini"}, {"images", {}, true}, {"images/a.png", "new a"},
                                   {"locked.bin", "x"}};
    members[3].encrypted = true;
    const QString archive = write(QStringLiteral("skin.skn"), storedRar5Archive(members));
    // With ExtractRarArchive an existing file leads to an overwrite question; here it must be
    // replaced silently.
    write(QStringLiteral("out/skin.ini"), "old ini");
    services.MainWindow.Calls.clear();

    EXPECT_FALSE(ExtractRarArchiveQuietly(archive, out())) << "the encrypted member did not come out";
    EXPECT_EQ(fileContent(out() + QStringLiteral("skin.ini")), "new ini");
    EXPECT_EQ(fileContent(out() + QStringLiteral("images/a.png")), "new a");
    EXPECT_FALSE(QFile::exists(out() + QStringLiteral("locked.bin")));
    // The whole list is checked and not only the boxes, so recorded questions would show too.
    EXPECT_TRUE(services.MainWindow.Calls.isEmpty()) << services.MainWindow.Calls.join(u'\n').toStdString();

    // Without the encrypted member the result turns to true. The files of the first run are still
    // there, so they are replaced once more, now from the version 4 layout.
    members.pop_back();
    EXPECT_TRUE(ExtractRarArchiveQuietly(write(QStringLiteral("plain.skn"), storedRarArchive(members)), out()));
    EXPECT_TRUE(services.MainWindow.Calls.isEmpty());
}

// Only files and folders come out: a link could point anywhere, a device or a FIFO stands for something
// else than data. Each is refused as a file that could not be created, and the walk goes on.
TEST_F(RarTestAndExtraction, LinksDevicesAndFifosAreRefusedAndTheRestComesOut)
{
    const QString outside = folders.root() + QStringLiteral("outside");
    QDir().mkpath(outside);
    const QByteArray secret = (outside + QStringLiteral("/secret.txt")).toUtf8();
    write(QStringLiteral("outside/secret.txt"), "the user's");
    // The octal modes tell the kinds apart: 0120777 is a symbolic link, 010644 a FIFO, 020644 a
    // character device and 0100644 a regular file. In version 5 the entry "hard" has the mode of a
    // regular file, so only its redirection shows that it is a link.
    const struct
    {
        const char *layout;
        QByteArray bytes;
        QStringList refused;
    } cases[] = {
        {"version 4",
         storedRarArchive({{"link", outside.toUtf8(), false, 0120777},
                           {"fifo", {}, false, 010644},
                           {"device", {}, false, 020644},
                           {"kept.txt", "kept"}}),
         {QStringLiteral("link"), QStringLiteral("fifo"), QStringLiteral("device")}},
        {"version 5",
         storedRar5Archive({{"link", outside.toUtf8(), false, 0120777, RarRedirect::SymbolicLink},
                            {"hard", secret, false, 0100644, RarRedirect::HardLink},
                            {"fifo", {}, false, 010644},
                            {"kept.txt", "kept"}}),
         {QStringLiteral("link"), QStringLiteral("hard"), QStringLiteral("fifo")}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        services.MainWindow.Calls.clear();
        const QString target = out() + QString::number(++n) + u'/';
        EXPECT_FALSE(ExtractRarArchive(write(QStringLiteral("links.rar"), c.bytes), target));
        EXPECT_EQ(fileContent(target + QStringLiteral("kept.txt")), "kept");
        for (const QString &name : c.refused) {
            // exists() follows links and is false for one whose target is gone, so isSymLink() is
            // needed to find a link left behind.
            const QFileInfo refused(target + name);
            EXPECT_FALSE(refused.exists() || refused.isSymLink()) << name.toStdString();
        }
        EXPECT_EQ(fileContent(QString::fromUtf8(secret)), "the user's");
        // The join puts the reason after each name but the last, and the format string adds it
        // there. Only kept.txt counts, 1 file of 4 bytes.
        EXPECT_EQ(boxes(), QStringList{QStringLiteral("ShowMessageBox(1, Error, Archive error: File create error. "
                                                      "Files: 1, bytes: 4.\r\nNot extracted:\r\n%1: not a file or "
                                                      "folder, 30, OK, OK)")
                                           .arg(c.refused.join(u": not a file or folder\r\n"))});
    }
}

TEST_F(RarTestAndExtraction, AMemberTheDiskHasNoRoomForEndsTheWalkWithAWriteError)
{
    const QByteArray big = randomBytes(6 * MiB, 5);
    const std::vector<RarMember> members{{"small.txt", "small"}, {"big.bin", big}, {"after.txt", "after"}};
    const QString archive = write(QStringLiteral("big.rar"), storedRarArchive(members));
    // small.txt, with 5 bytes, is finished before the big member fails, so it is still counted.
    const QString full = QStringLiteral("ShowMessageBox(1, Error, Archive error: Write error. Files: 1, bytes: 5., "
                                        "30, OK, OK)");
    // Free space equal to the member's size is enough; one byte less is not. When all comes out,
    // small.txt and after.txt add 5 bytes each to the big member, hence the + 10 in the totals.
    const struct
    {
        const char *what;
        FreeSpaceScript disk;
        // Also the expected result of the extraction and whether after.txt exists, since a write
        // error ends the walk.
        bool bigWritten;
        QString box;
    } cases[] = {
        {"room for all", {100 * MiB}, true,
         QStringLiteral("ShowMessageBox(2, Done, Extracted 3 files, %1 bytes., 30, OK, OK)").arg(big.size() + 10)},
        {"just room for the big member", {6 * MiB}, true,
         QStringLiteral("ShowMessageBox(2, Done, Extracted 3 files, %1 bytes., 30, OK, OK)").arg(big.size() + 10)},
        {"one byte short", {6 * MiB - 1}, false, full},
        // Another program fills the disk while the big member is written.
        {"the disk fills up", {100 * MiB, 2, MiB}, false, full},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        const QString target = out() + QString::number(++n) + u'/';
        // A copy, because the table is const and the folders asked about are recorded in the
        // script for the check below.
        FreeSpaceScript disk = c.disk;
        // Has to exist before the extraction and holds for this case only, as it ends with the
        // loop body.
        const ScopedFreeSpace scoped(disk);
        EXPECT_EQ(ExtractRarArchive(archive, target), c.bigWritten);
        EXPECT_EQ(fileContent(target + QStringLiteral("small.txt")), "small");
        EXPECT_EQ(QFile::exists(target + QStringLiteral("big.bin")), c.bigWritten) << "no part is left behind";
        EXPECT_EQ(QFile::exists(target + QStringLiteral("after.txt")), c.bigWritten) << "the walk ended";
        // canonicalFilePath is empty for a path that does not exist, so the comparison needs the
        // target folder that the extraction has created by now.
        EXPECT_EQ(disk.Folders.value(0), QFileInfo(target).canonicalFilePath());
        EXPECT_EQ(boxes(), QStringList{c.box});
    }
}
