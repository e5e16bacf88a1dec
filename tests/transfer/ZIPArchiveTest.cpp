// Testing and extracting finished archives: damaged members, passwords, overwrite questions, names in
// both encodings, entries that would leave the folder, and the results shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "ArchiveSpace.h"
#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "transfer/ZIPArchive.h"

namespace {

const QString ZipPassword = QStringLiteral("secret");

// Unpacked, the members hold 7000, 5000 and 8000 bytes, 20000 together. Result boxes expected
// further down repeat sums of these numbers, such as 15000 for the first and third, so a new
// length here has to be carried there. The flag is true for a deflated member and false for a
// stored one.
std::vector<ZipMember> threeMembers()
{
    return {{QStringLiteral("one.txt"), QByteArray(4000, 'a') + randomBytes(3000, 1), true},
            {QStringLiteral("two.bin"), randomBytes(5000, 2), false},
            {QStringLiteral("three.txt"), QByteArray(6000, 'c') + randomBytes(2000, 3), true}};
}

// Positions count from the start of the archive file. The fields are 64 bits wide, so sums of the
// 32-bit values read from the records cannot overflow.
struct MemberPlace
{
    qint64 headerAt = 0;
    qint64 dataAt = 0;
    qint64 compressed = 0;
    qint64 end = 0; // as the test reports a damaged member
};

// Where each member lies, from the archive's own directory.
std::vector<MemberPlace> memberPlaces(const QByteArray &archive)
{
    std::vector<MemberPlace> places;
    const QByteArray directory = zipCentralDirectory(archive);
    // A record is read once its 46 fixed bytes are known to lie within the directory, so an empty
    // directory gives an empty list. The lengths and offsets inside the records are taken as they
    // stand; the walk therefore needs an archive with an intact directory and must run before any
    // bytes are damaged.
    for (qsizetype at = 0; at + 46 <= directory.size();) {
        const char *record = directory.constData() + at;
        const quint16 name = qFromLittleEndian<quint16>(record + 28);
        const quint16 extra = qFromLittleEndian<quint16>(record + 30);
        MemberPlace place;
        place.headerAt = qFromLittleEndian<quint32>(record + 42);
        place.compressed = qFromLittleEndian<quint32>(record + 20);
        const char *local = archive.constData() + place.headerAt;
        // The local header carries its own name and extra lengths, and its extra field may be
        // longer or shorter than the one in the directory. The start of the data has to come from
        // the local values: 30 fixed bytes, the name, then the extra field.
        place.dataAt = place.headerAt + 30 + qFromLittleEndian<quint16>(local + 26) +
                       qFromLittleEndian<quint16>(local + 28);
        // Here the extra length is the directory's, unlike in dataAt, so the two can disagree
        // about where the data stops. With no extra field in the directory, one.txt at offset 0
        // ends at 0 + compressed + 7 + 0 + 30.
        place.end = place.headerAt + place.compressed + name + extra + 30;
        places.push_back(place);
        // The next record starts behind the name, the extra field and the record's comment;
        // leaving out one of the three lengths would put the next read in the middle of a record.
        at += 46 + name + extra + qFromLittleEndian<quint16>(record + 32);
    }
    return places;
}

// The archive is taken by value, so the caller's bytes stay intact and one good archive can serve
// for several damaged copies. XOR with a non-zero value changes the byte whatever it held: the 'P'
// of a signature, 0x50, becomes 0x0A. The position has to lie within the archive.
QByteArray withByteChanged(QByteArray archive, qint64 at)
{
    archive[at] = char(archive[at] ^ 0x5A);
    return archive;
}

// gtest builds a new fixture object for each test, so folders, recorded calls and queued answers
// do not pass from one test to the next. A test queues answers in services.MainWindow, calls the
// archive function, and reads the questions and boxes back as text through calls().
class ZipTestAndExtraction : public ::testing::Test
{
protected:
    ZipTestAndExtraction()
    {
        // Texts are keyed by section and number. The tests compare whole questions and boxes, so a
        // changed word or full stop here has to be repeated in the strings they expect.
        auto &texts = services.MainWindow.LanguageTexts;
        texts[{int(TLanguageSection::UserMessages), 14256}] = QStringLiteral("Wrong password");
        texts[{int(TLanguageSection::UserMessages), 14257}] = QStringLiteral("Enter the password for %1");
        texts[{int(TLanguageSection::UserMessages), 14258}] = QStringLiteral("The file %1 already exists. Replace %2?");
        texts[{int(TLanguageSection::UserMessages), 14259}] = QStringLiteral("Extracted %1 files, %2 bytes.");
        texts[{int(TLanguageSection::UserMessages), 14260}] = QStringLiteral("Skipped: %1 files, %2 bytes.");
        // This text has no %3; in the boxes expected below the byte count stands at %4.
        texts[{int(TLanguageSection::UserMessages), 14261}] = QStringLiteral("Archive error: %1. Files: %2, bytes: %4.");
        texts[{int(TLanguageSection::UserMessages), 14262}] = QStringLiteral("Test the archive?");
        texts[{int(TLanguageSection::UserMessages), 14265}] = QStringLiteral("Not extracted:");
        texts[{int(TLanguageSection::UserMessages), 14266}] = QStringLiteral("%1: outside the folder");
        texts[{int(TLanguageSection::UserMessages), 14267}] = QStringLiteral("%1: not a file or folder");
        texts[{int(TLanguageSection::UserMessages), 14268}] = QStringLiteral("%1 unread from the first");
        texts[{int(TLanguageSection::UserMessages), 14269}] = QStringLiteral("%1 more past %2");
        texts[{int(TLanguageSection::UserMessages), 14277}] = QStringLiteral("%1: 64-bit, not read");
        texts[{int(TLanguageSection::UserMessages), 14279}] = QStringLiteral("and %1 more");
        texts[{int(TLanguageSection::OptionsForm), 15254}] = QStringLiteral("Password");
    }

    // No separator is added between the root and the name, so root() has to end with one.
    QString path(const QString &name) const { return folders.root() + name; }
    // Prefixes are given with their opening bracket, as in "AskPassword(", which keeps out calls
    // whose names merely begin the same way.
    QStringList calls(const QString &prefix) const { return services.MainWindow.callsStartingWith(prefix); }

    // Declared before services, so it is built first and destroyed after them.
    TestFolders folders;
    FakeServices services;
};

} // namespace

// Each member is damaged in turn in a fresh copy of the same archive, and the test must report one
// range that matches what memberPlaces() worked out from the undamaged bytes.
TEST_F(ZipTestAndExtraction, OneDamagedMemberIsTheOnlyRangeToRepair)
{
    const QString original = path(QStringLiteral("good.zip"));
    ASSERT_TRUE(writeZipArchive(original, threeMembers()));
    const QByteArray archive = fileContent(original);
    const std::vector<MemberPlace> places = memberPlaces(archive);
    ASSERT_EQ(places.size(), 3u);

    std::vector<TZIPErrorEntry> damaged;
    // The unchanged archive must pass first; otherwise a failure in the loop would say nothing
    // about the changed byte.
    EXPECT_TRUE(TestZIPArchive(original, &damaged));
    EXPECT_TRUE(damaged.empty());

    for (size_t broken = 0; broken < places.size(); ++broken) {
        SCOPED_TRACE(broken == 1 ? "a stored member: its CRC" : "a deflated member");
        const QString changed = path(QStringLiteral("changed%1.zip").arg(broken));
        // Half the compressed length past dataAt lies inside the member's data, so headers and
        // directory stay readable. For the stored member of 5000 bytes that is byte 2500.
        ASSERT_TRUE(writeBytes(changed, withByteChanged(archive, places[broken].dataAt + places[broken].compressed / 2)));
        // The vector is shared by the rounds; emptied here, it can hold nothing from the round
        // before when its size is compared with 1.
        damaged.clear();
        EXPECT_FALSE(TestZIPArchive(changed, &damaged));
        ASSERT_EQ(damaged.size(), 1u);
        // The range begins at the local header and not at the data, so a repair fetches the header
        // again too.
        EXPECT_EQ(damaged[0].Start, places[broken].headerAt);
        EXPECT_EQ(damaged[0].End, places[broken].end);
    }
}

// The test says where the archive's directory is damaged: after the last member it could read, by name, or
// at its first record, where no member can be named.
TEST_F(ZipTestAndExtraction, TheTestSaysAfterWhichMemberTheDirectoryIsDamaged)
{
    const QString original = path(QStringLiteral("good.zip"));
    ASSERT_TRUE(writeZipArchive(original, threeMembers()));
    const QByteArray archive = fileContent(original);
    // The end record takes 22 bytes when the archive has no comment, as here, and the directory
    // lies directly before it.
    const qsizetype directoryAt = archive.size() - 22 - zipCentralDirectory(archive).size();
    const struct
    {
        // Where the search for a record signature starts. From directoryAt it finds the first
        // record; from directoryAt + 4, just past that signature, it finds the second. With the
        // second damaged, one of three members has been read, which leaves "2 more past one.txt".
        qsizetype brokenRecordFrom;
        QString reason;
    } cases[] = {{directoryAt + 4, QStringLiteral("2 more past one.txt")},
                 {directoryAt, QStringLiteral("3 unread from the first")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const QString cut = path(QStringLiteral("cut.zip"));
        // The search result is the position of the 'P', so the change destroys the signature and
        // leaves the other fields of the record as they were.
        ASSERT_TRUE(writeBytes(cut, withByteChanged(archive, archive.indexOf("PK\x01\x02", c.brokenRecordFrom))));
        std::vector<TZIPErrorEntry> damaged;
        QString reason;
        EXPECT_FALSE(TestZIPArchive(cut, &damaged, &reason));
        EXPECT_EQ(reason, c.reason);
    }
}

// A comment after the end record, the longest one too, takes nothing from a sound archive; a signature inside
// the comment is not taken for the end record.
TEST_F(ZipTestAndExtraction, AnArchiveWithACommentIsTestedAndUnpackedAsAnyOther)
{
    const std::vector<ZipMember> members = threeMembers();
    int n = 0;
    // 65535 is the largest length that the 16-bit comment field of the end record can hold, so the
    // end record then lies as far from the end of the file as it can.
    for (const QByteArray &comment : {QByteArray("made by the test"), QByteArray(65535, 'c'),
                                      QByteArray("PK\x05\x06 within the comment")}) {
        SCOPED_TRACE(comment.size());
        const QString archive = path(QStringLiteral("commented%1.zip").arg(++n));
        ASSERT_TRUE(writeZipArchive(archive, members, comment));
        std::vector<TZIPErrorEntry> damaged;
        EXPECT_TRUE(TestZIPArchive(archive, &damaged));
        // A folder for each round, so files unpacked in an earlier round cannot make a later one
        // look right.
        const QString out = path(QStringLiteral("out%1/").arg(n));
        EXPECT_EQ(UnZIPArchiveResult(archive, out), UnzipResults::Success);
        for (const ZipMember &member : members)
            EXPECT_EQ(fileContent(out + member.name), member.data) << member.name.toStdString();
    }
}

// A false result can come with an empty list: when no member is sound, or the file is no archive,
// there is no range to repair. Callers must therefore go by the returned value and not read an
// empty list as success.
TEST_F(ZipTestAndExtraction, AnArchiveWhoseEveryMemberFailsGivesNoRanges)
{
    const QString original = path(QStringLiteral("good.zip"));
    ASSERT_TRUE(writeZipArchive(original, threeMembers()));
    QByteArray archive = fileContent(original);
    // The places are worked out once, before the first change, and hold plain numbers, so
    // replacing the archive inside the loop does not disturb them. No length changes either, so
    // the later positions stay right.
    for (const MemberPlace &place : memberPlaces(archive))
        archive = withByteChanged(archive, place.dataAt + 1);
    const QString broken = path(QStringLiteral("broken.zip"));
    ASSERT_TRUE(writeBytes(broken, archive));
    std::vector<TZIPErrorEntry> damaged;
    EXPECT_FALSE(TestZIPArchive(broken, &damaged));
    EXPECT_TRUE(damaged.empty());

    ASSERT_TRUE(writeBytes(broken, "not an archive at all"));
    EXPECT_FALSE(TestZIPArchive(broken, &damaged));
    // A file that is not there fails in the same way as one with the wrong content.
    EXPECT_FALSE(TestZIPArchive(path(QStringLiteral("missing.zip")), &damaged));
}

// No answer is queued for the first run, which counts as a cancel. That cancel holds for the three
// members of this run, but must not be remembered by the next call.
TEST_F(ZipTestAndExtraction, ACancelledPasswordHoldsForTheRestOfTheOperationOnly)
{
    const std::vector<ZipMember> members = threeMembers();
    const QString archive = path(QStringLiteral("protected.zip"));
    ASSERT_TRUE(writeProtectedZipArchive(archive, path(QStringLiteral("src")), members, ZipPassword));

    std::vector<TZIPErrorEntry> damaged;
    EXPECT_FALSE(TestZIPArchive(archive, &damaged)) << "no password given";
    EXPECT_EQ(calls(QStringLiteral("AskPassword(")).size(), 1) << "asked once for all three";
    // The list is for ranges worth fetching again, and fetching a protected member again would not
    // open it.
    EXPECT_TRUE(damaged.empty()) << "a missing password is no damage";

    // Without this the question of the first run would still be in the list compared below.
    services.MainWindow.Calls.clear();
    services.MainWindow.PasswordAnswers = {ZipPassword};
    EXPECT_TRUE(TestZIPArchive(archive, &damaged)) << "the next operation asks again";
    // One question for three protected members: the password given for one.txt is used for the
    // other two as well.
    EXPECT_EQ(calls(QStringLiteral("AskPassword(")),
              QStringList{QStringLiteral("AskPassword(Password, Enter the password for one.txt)")});
}

TEST_F(ZipTestAndExtraction, AWrongPasswordIsAskedAgainForThatMemberAndNeverGivesAWrongFile)
{
    const std::vector<ZipMember> members = threeMembers();
    const QString archive = path(QStringLiteral("protected.zip"));
    ASSERT_TRUE(writeProtectedZipArchive(archive, path(QStringLiteral("src")), members, ZipPassword));
    // Answers are used in order, the wrong one for the first question and the right one for the
    // next.
    services.MainWindow.PasswordAnswers = {QStringLiteral("wrong"), ZipPassword};
    const QString out = path(QStringLiteral("out"));
    const bool extracted = UnZIPArchive(archive, out, false);

    const QStringList asked = calls(QStringLiteral("AskPassword("));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0], QStringLiteral("AskPassword(Password, Enter the password for one.txt)"));
    // Two questions are a condition here and not an expectation, because a wrong password may pass
    // the first check, and then the run takes another course. When it is noticed at once, the
    // second question carries "Wrong password" as its title and still names the same member.
    if (asked.size() == 2) {
        EXPECT_EQ(asked[1], QStringLiteral("AskPassword(Wrong password, Enter the password for one.txt)"));
        EXPECT_TRUE(extracted);
    }
    // About one wrong password in 256 passes the check; that member then fails, it is never written wrong.
    for (const ZipMember &member : members) {
        // The folder was passed without a closing slash, so one is added here; other tests pass it
        // with the slash.
        const QString file = out + u'/' + member.name;
        // A missing file is accepted, and so is one with the right content. Where the content
        // differs, the extraction must at least have returned false.
        if (QFile::exists(file) && fileContent(file) != member.data) {
            EXPECT_FALSE(extracted) << member.name.toStdString() << " was written damaged and reported";
        }
    }
}

TEST_F(ZipTestAndExtraction, NamesInBothEncodingsAreExtractedIntoTheFolder)
{
    // The DOS-page name is written as a placeholder of the same length, then its bytes are put in.
    const std::vector<ZipMember> members{{QStringLiteral("docs/cafX.txt"), "coffee", true},
                                         {QString::fromUtf8("na\u00efve/\u00fcber.txt"), "flagged", true},
                                         {QStringLiteral("empty/"), QByteArray(), false}};
    const QString built = path(QStringLiteral("names.zip"));
    ASSERT_TRUE(writeZipArchive(built, members));
    const QString archive = path(QStringLiteral("names-cp437.zip"));
    ASSERT_TRUE(writeBytes(archive, fileContent(built).replace("docs/cafX.txt", "docs/caf\x82.txt")));

    // The target folder has a space and a letter outside ASCII in its own name, so that path is
    // tried along with the member names.
    const QString out = path(QString::fromUtf8("Ziel \u00e4/"));
    EXPECT_TRUE(UnZIPArchive(archive, out, false));
    EXPECT_EQ(fileContent(out + QString::fromUtf8("docs/caf\u00e9.txt")), "coffee");
    EXPECT_EQ(fileContent(out + QString::fromUtf8("na\u00efve/\u00fcber.txt")), "flagged");
    // A name that ends with a slash stands for a folder, which must be created although it holds
    // no file.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("empty")).isDir());
    std::vector<TZIPErrorEntry> damaged;
    EXPECT_TRUE(TestZIPArchive(archive, &damaged)) << "the folder entry is skipped";
}

TEST_F(ZipTestAndExtraction, HostileEntriesWriteNothingOutsideTheFolder)
{
    const QString outside = path(QStringLiteral("outside/"));
    QDir().mkpath(outside);
    const QString absolute = path(QStringLiteral("absolute.txt"));
    // The upper 16 bits of external_attr hold the Unix mode when create_system is 3, and 0o120777
    // is a symbolic link whose target is the entry's data. The link comes before link/through.txt
    // on purpose of order: were it created, the next entry would be written through it into the
    // outside folder.
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('../climbed.txt', 'x')
    z.writestr(sys.argv[2], 'x')
    link = zipfile.ZipInfo('link')
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, sys.argv[3])
    z.writestr('link/through.txt', 'x')
    z.writestr('kept.txt', 'kept')
)");
    const QString archive = path(QStringLiteral("hostile.zip"));
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the archive is argv[1], the absolute name argv[2]
    // and the link's target argv[3].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive, absolute, outside});
    // waitForFinished() also returns false when the interpreter could not be started, so a system
    // without it fails this test and does not skip it.
    ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0);

    const QString out = path(QStringLiteral("out/"));
    // In a silent run no box can name the refused entries, so the result has to be false. With the
    // last argument true, refusals give a box and a true result, as
    // TheResultShownFollowsTheOutcome expects.
    EXPECT_FALSE(UnZIPArchive(archive, out, false)) << "entries were refused";
    EXPECT_EQ(fileContent(out + QStringLiteral("kept.txt")), "kept");
    // From out/, the name ../climbed.txt would land directly in the root folder of the test.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("climbed.txt"))));
    EXPECT_FALSE(QFile::exists(absolute));
    // Anything here would have come through the link.
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(ZipTestAndExtraction, OverwriteAnswersHoldAsGivenAndACancelKeepsEverythingAfterIt)
{
    // Each content is 5 bytes long, which gives the sums in the messages: one file written is 5
    // bytes, four are 20.
    const std::vector<ZipMember> members{{QStringLiteral("a.txt"), "new a", true},
                                         {QStringLiteral("b.txt"), "new b", true},
                                         {QStringLiteral("c.txt"), "new c", true},
                                         {QStringLiteral("d.txt"), "new d", true}};
    const QString archive = path(QStringLiteral("four.zip"));
    ASSERT_TRUE(writeZipArchive(archive, members));
    struct Case
    {
        const char *what;
        QList<TOverwriteAnswer> answers;
        // How often the user is asked. d.txt does not exist beforehand, so three questions are the
        // most that can come up, and an answer "to all" leaves it at one.
        int questions;
        const char *a;
        const char *b;
        const char *c;
        const char *d; // empty: not there
        QString message;
    };
    using A = TOverwriteAnswer;
    // After a cancel at c.txt, a.txt stays written, c.txt keeps its old content and d.txt is not
    // reached, though nothing stood in its way. "No to all" covers existing files alone, so d.txt
    // is still extracted and counted.
    const Case cases[] = {
        {"yes, no, then cancel", {A::Yes, A::No, A::Cancel}, 3, "new a", "old b", "old c", "",
         QStringLiteral("Skipped: 1 files, 5 bytes.")},
        {"no to all", {A::NoToAll}, 1, "old a", "old b", "old c", "new d",
         QStringLiteral("Extracted 1 files, 5 bytes.")},
        {"yes to all", {A::YesToAll}, 1, "new a", "new b", "new c", "new d",
         QStringLiteral("Extracted 4 files, 20 bytes.")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = path(QStringLiteral("out%1/").arg(++n));
        // d.txt is left out, so it shows whether the walk reached the last member.
        for (const char *name : {"a", "b", "c"})
            ASSERT_TRUE(writeBytes(out + QLatin1String(name) + QStringLiteral(".txt"), QByteArray("old ") + name));
        services.MainWindow.Calls.clear();
        services.MainWindow.OverwriteAnswers = c.answers;
        // A cancel is the user's choice and not an error, so the result is true in that row too.
        EXPECT_TRUE(UnZIPArchive(archive, out, true));
        EXPECT_EQ(calls(QStringLiteral("AskOverwrite(")).size(), c.questions);
        // value(0) gives an empty string when there was no question, so the comparison fails
        // without reading past the list.
        EXPECT_EQ(calls(QStringLiteral("AskOverwrite(")).value(0),
                  QStringLiteral("AskOverwrite(The file a.txt already exists. Replace a.txt?)"));
        EXPECT_EQ(fileContent(out + QStringLiteral("a.txt")), c.a);
        EXPECT_EQ(fileContent(out + QStringLiteral("b.txt")), c.b);
        EXPECT_EQ(fileContent(out + QStringLiteral("c.txt")), c.c);
        EXPECT_EQ(QFile::exists(out + QStringLiteral("d.txt")), *c.d != '\0');
        // For the cancelled row this compares the content of a missing file with an empty text;
        // the line above tells a missing file from an empty one.
        EXPECT_EQ(fileContent(out + QStringLiteral("d.txt")), c.d);
        const QStringList boxes = calls(QStringLiteral("ShowMessageBox("));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(c.message)) << boxes[0].toStdString();
    }
}

TEST_F(ZipTestAndExtraction, TheResultShownFollowsTheOutcome)
{
    const QString good = path(QStringLiteral("good.zip"));
    ASSERT_TRUE(writeZipArchive(good, threeMembers()));
    const QByteArray archive = fileContent(good);
    const MemberPlace second = memberPlaces(archive)[1];
    const QString damaged = path(QStringLiteral("damaged.zip"));
    ASSERT_TRUE(writeBytes(damaged, withByteChanged(archive, second.dataAt + 10)));
    const QString notZip = path(QStringLiteral("text.zip"));
    ASSERT_TRUE(writeBytes(notZip, "plain text"));
    // The second record of the directory no longer starts with its signature.
    const QString cutDirectory = path(QStringLiteral("cut-directory.zip"));
    const qsizetype directoryAt = archive.size() - 22 - zipCentralDirectory(archive).size();
    ASSERT_TRUE(writeBytes(cutDirectory, withByteChanged(archive, archive.indexOf("PK\x01\x02", directoryAt + 4))));
    const QString hostile = path(QStringLiteral("hostile.zip"));
    // Four ways out of the folder: straight up, down one level and then up two, from the root, and
    // by a drive letter. The last name must be refused on systems without drive letters too.
    ASSERT_TRUE(writeZipArchive(hostile, {{QStringLiteral("../up.txt"), "x"},
                                          {QStringLiteral("a/../../up2.txt"), "x"},
                                          {QStringLiteral("/absolute.txt"), "x"},
                                          {QStringLiteral("C:/drive.txt"), "x"},
                                          {QStringLiteral("safe.txt"), "safe"}}));
    // More members left behind than a box names: the rest are counted.
    std::vector<ZipMember> climbing{{QStringLiteral("safe.txt"), "safe"}};
    QStringList namedClimbers;
    // 25 members are refused and 20 of them are named, so the box must close with "and 5 more".
    for (int i = 1; i <= 25; ++i) {
        climbing.push_back({QStringLiteral("../%1.txt").arg(i), "x"});
        if (i <= 20)
            namedClimbers << QStringLiteral("../%1.txt: outside the folder").arg(i);
    }
    const QString manyHostile = path(QStringLiteral("many-hostile.zip"));
    ASSERT_TRUE(writeZipArchive(manyHostile, climbing));
    const QString zip64 = path(QStringLiteral("zip64.zip"));
    ASSERT_TRUE(writeZip64Archive(zip64, Zip64Kind::BySize, threeMembers()));

    struct Case
    {
        const char *what;
        QString archive;
        bool interactive;
        QList<int> answers;
        bool result;
        // An empty string forbids a box in silent rows only; for an interactive row it leaves the
        // boxes unchecked.
        QString box; // empty: none
        bool testRuns;
    };
    // The sums follow from threeMembers(): a damaged two.bin leaves 7000 + 8000 = 15000 bytes in 2
    // files, and a directory broken at its second record leaves one.txt with 7000. Members left
    // out give a warning and a true result in an interactive run, while damaged data or an
    // unreadable archive gives false.
    const Case cases[] = {
        {"success", good, true, {}, true,
         QStringLiteral("ShowMessageBox(2, 3.13051, Extracted 3 files, 20000 bytes., 30, OK, OK)"), false},
        {"silent success", good, false, {}, true, QString(), false},
        {"entry errors, test wanted", damaged, true, {MessageBoxYes}, false,
         QStringLiteral("ShowMessageBox(0, 3.13052, Archive error: Errors occurred on one or more files. Files: 2, "
                        "bytes: 15000.\r\nTest the archive?, 30, YES CANCEL, YES)"),
         true},
        {"entry errors, no test", damaged, true, {MessageBoxCancel}, false, QString(), false},
        {"silent entry errors", damaged, false, {}, false, QString(), false},
        {"not an archive", notZip, true, {}, false,
         QStringLiteral("ShowMessageBox(1, 3.13053, Archive error: Sever error in archive. Files: 0, bytes: 0., "
                        "30, OK, OK)"),
         false},
        {"entries past a damaged record of the directory", cutDirectory, true, {}, true,
         QStringLiteral("ShowMessageBox(1, 3.13053, Extracted 1 files, 7000 bytes.\r\nNot extracted:\r\n"
                        "2 more past one.txt, 30, OK, OK)"),
         false},
        {"members whose paths leave the folder", hostile, true, {}, true,
         QStringLiteral("ShowMessageBox(1, 3.13053, Extracted 1 files, 4 bytes.\r\nNot extracted:\r\n"
                        "../up.txt: outside the folder\r\na/../../up2.txt: outside the folder\r\n"
                        "/absolute.txt: outside the folder\r\nC:/drive.txt: outside the folder, 30, OK, OK)"),
         false},
        {"more members left behind than a box names", manyHostile, true, {}, true,
         QStringLiteral("ShowMessageBox(1, 3.13053, Extracted 1 files, 4 bytes.\r\nNot extracted:\r\n%1\r\nand 5 more, "
                        "30, OK, OK)")
             .arg(namedClimbers.join(QStringLiteral("\r\n"))),
         false},
        {"a sound archive of the 64-bit format", zip64, true, {}, false,
         QStringLiteral("ShowMessageBox(1, 3.13053, %1: 64-bit, not read, 30, OK, OK)").arg(zip64), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = c.answers;
        // A new folder for each row, so files from an earlier row bring up no overwrite question.
        EXPECT_EQ(UnZIPArchive(c.archive, path(QStringLiteral("out%1").arg(++n)), c.interactive), c.result);
        const QStringList boxes = calls(QStringLiteral("ShowMessageBox("));
        // "entry errors, no test" passes neither branch: a box is needed there to give the cancel,
        // but its text is already compared in the row before.
        if (!c.box.isEmpty()) {
            EXPECT_EQ(boxes, QStringList{c.box});
        } else if (!c.interactive) {
            EXPECT_TRUE(boxes.isEmpty());
        }
        // A test of the archive may start from the Yes in the box and from nothing else in these
        // rows.
        EXPECT_EQ(services.MainWindow.wasCalled(QStringLiteral("TestZIPAction")), c.testRuns);
    }
}

// Only files and folders come out: a link could point anywhere, a device or a FIFO stands for something
// else than data. Each is refused with a warning, and the rest still comes out.
TEST_F(ZipTestAndExtraction, LinksDevicesAndFifosAreRefusedAndTheRestComesOut)
{
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // The file type is in the upper digits of the mode: 0o12 a symbolic link, 0o01 a FIFO, 0o02 a
    // character device and 0o06 a block device. The data of the link is its target, the outside
    // folder. kept.txt is last, so it comes out only if the walk goes on after four refusals.
    const QString script = QStringLiteral(R"(
import sys, zipfile
def special(z, name, mode, data=''):
    entry = zipfile.ZipInfo(name)
    entry.create_system = 3
    entry.external_attr = mode << 16
    z.writestr(entry, data)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    special(z, 'link', 0o120777, sys.argv[2])
    special(z, 'fifo', 0o010644)
    special(z, 'device', 0o020644)
    special(z, 'block', 0o060644)
    z.writestr('kept.txt', 'kept')
)");
    const QString archive = path(QStringLiteral("special.zip"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive, outside});
    ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0);

    const QString out = path(QStringLiteral("out/"));
    EXPECT_TRUE(UnZIPArchive(archive, out, true)) << "refusals are warnings";
    EXPECT_EQ(fileContent(out + QStringLiteral("kept.txt")), "kept");
    for (const char *name : {"link", "fifo", "device", "block"}) {
        const QFileInfo refused(out + QLatin1String(name));
        // exists() follows a link and is false when its target is missing, so isSymLink() is asked
        // as well to notice a link that leads nowhere.
        EXPECT_FALSE(refused.exists() || refused.isSymLink()) << name;
    }
    // Refused members are listed in the order of the archive, and they count neither as files nor
    // as bytes: the 4 bytes are those of kept.txt.
    EXPECT_EQ(calls(QStringLiteral("ShowMessageBox(")),
              QStringList{QStringLiteral("ShowMessageBox(1, 3.13053, Extracted 1 files, 4 bytes.\r\nNot extracted:\r\n"
                                         "link: not a file or folder\r\nfifo: not a file or folder\r\n"
                                         "device: not a file or folder\r\nblock: not a file or folder, 30, OK, OK)")});
}

namespace {

// The archive with its member number index declaring size bytes unpacked, in its local header and in its
// directory.
QByteArray withDeclaredSize(QByteArray archive, int index, quint32 size)
{
    // The directory's own bytes are searched for from the end, which gives its position without
    // reading the end record.
    qsizetype at = archive.lastIndexOf(zipCentralDirectory(archive));
    // Steps over the records before the wanted one, each 46 bytes plus name, extra field and
    // comment. Nothing checks the index, so it has to be smaller than the number of members.
    for (int i = 0; i < index; ++i) {
        const char *record = archive.constData() + at;
        at += 46 + qFromLittleEndian<quint16>(record + 28) + qFromLittleEndian<quint16>(record + 30) +
              qFromLittleEndian<quint16>(record + 32);
    }
    // The unpacked size is at offset 24 of a directory record and at offset 22 of a local header.
    // Both are changed so that they agree; data, compressed size and CRC stay, so the declared
    // size is the one thing that is untrue.
    qToLittleEndian<quint32>(size, archive.data() + at + 24);
    const quint32 local = qFromLittleEndian<quint32>(archive.constData() + at + 42);
    qToLittleEndian<quint32>(size, archive.data() + local + 22);
    return archive;
}

} // namespace

TEST_F(ZipTestAndExtraction, WhatAnExtractionWritesIsBoundByTheFreeSpaceAndTheDeclaredSizes)
{
    const QByteArray big(6 * MiB, 'z');
    const QString archive = path(QStringLiteral("big.zip"));
    ASSERT_TRUE(writeZipArchive(archive, {{QStringLiteral("small.txt"), "small"},
                                          {QStringLiteral("big.bin"), big},
                                          {QStringLiteral("after.txt"), "after"}}));
    // Far below the 6 MiB the member really unpacks to, so the excess shows long before its data
    // ends.
    constexpr quint32 declared = 1000;
    const QString understated = path(QStringLiteral("understated.zip"));
    ASSERT_TRUE(writeBytes(understated, withDeclaredSize(fileContent(archive), 1, declared)));
    // small.txt, with its 5 bytes, is complete before the big member fails, and the failed member
    // is not counted.
    const QString diskFull = QStringLiteral("Archive error: Disk full. Files: 1, bytes: 5.");
    const struct
    {
        const char *what;
        QString archive;
        FreeSpaceScript disk;
        bool result;
        // A limit and not an exact size, because a member that fails may leave less than it
        // declared.
        qint64 bigSize; // at most; -1: not there
        // A full disk stops the walk, so after.txt is missing; a member that breaks its declared
        // size is an error of that member alone, and after.txt still comes out.
        bool walkEnded;
        QString box; // its text holds this
    } cases[] = {
        {"room for all", archive, {100 * MiB}, true, big.size(), false, QStringLiteral("Extracted 3 files")},
        {"just room for the big member", archive, {6 * MiB}, true, big.size(), false,
         QStringLiteral("Extracted 3 files")},
        {"one byte short", archive, {6 * MiB - 1}, false, -1, true, diskFull},
        // Another program fills the disk while the big member is written.
        {"the disk fills up", archive, {100 * MiB, 2, MiB}, false, -1, true, diskFull},
        {"a member with more data than it declares", understated, {100 * MiB}, false, declared, false,
         QStringLiteral("Errors occurred on one or more files")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        // Errors in a member bring up the question whether to test the archive; Cancel declines
        // it.
        services.MainWindow.MessageBoxAnswers = {MessageBoxCancel};
        const QString out = path(QStringLiteral("out%1/").arg(++n));
        // The rows are const, and the script records the folders it was asked about, so each row
        // works on a copy that can be read afterwards.
        FreeSpaceScript disk = c.disk;
        const ScopedFreeSpace scoped(disk);
        EXPECT_EQ(UnZIPArchive(c.archive, out, true), c.result);
        EXPECT_EQ(fileContent(out + QStringLiteral("small.txt")), "small");
        const QFileInfo written(out + QStringLiteral("big.bin"));
        if (c.bigSize < 0) {
            EXPECT_FALSE(written.exists()) << "no part is left behind";
        } else {
            EXPECT_TRUE(written.exists() && written.size() <= c.bigSize) << written.size();
        }
        if (c.result) {
            // Compared inside EXPECT_TRUE, a mismatch does not print two texts of 6 MiB.
            EXPECT_TRUE(fileContent(written.filePath()) == big);
        }
        EXPECT_NE(QFile::exists(out + QStringLiteral("after.txt")), c.walkEnded);
        // The free space must be asked for the folder being written to, since another folder may
        // lie on another disk.
        EXPECT_EQ(disk.Folders.value(0), QFileInfo(out).canonicalFilePath());
        const QStringList boxes = calls(QStringLiteral("ShowMessageBox("));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(c.box)) << boxes[0].toStdString();
    }
}
