// The remote ZIP state on its own: ranges from a choice of members, the range file, the directory
// walk over crafted bytes, and packing a fetched archive.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "TestBytes.h"
#include "ZipFixtures.h"
#include "transfer/ZIP.h"

namespace {

// A central-directory record with the given fields; the name length may lie.
QByteArray directoryRecord(quint32 offset, const QByteArray &name, quint32 compressed = 10, quint32 size = 10,
                           int nameLength = -1)
{
    // The bytes not set below stay zero, among them the lengths of the extra field and the
    // comment, so a record is 46 bytes plus its name.
    QByteArray record(46, '\0');
    record.replace(0, 4, "PK\x01\x02");
    qToLittleEndian<quint32>(compressed, record.data() + 20);
    qToLittleEndian<quint32>(size, record.data() + 24);
    // A negative nameLength stands for the true length. With "a.txt" and 4000, the record claims
    // 4046 bytes but has 51, which a reader must notice before it takes the name.
    qToLittleEndian<quint16>(quint16(nameLength < 0 ? name.size() : nameLength), record.data() + 28);
    qToLittleEndian<quint32>(offset, record.data() + 42);
    return record + name;
}

// The number of entries is written twice, for this disk and for the whole archive, as a ZIP on a
// single disk has it. The comment length stays zero, so the 22 bytes are the complete record.
QByteArray endRecord(quint16 entries, quint32 size, quint32 offset)
{
    QByteArray record(22, '\0');
    record.replace(0, 4, "PK\x05\x06");
    qToLittleEndian<quint16>(entries, record.data() + 8);
    qToLittleEndian<quint16>(entries, record.data() + 10);
    qToLittleEndian<quint32>(size, record.data() + 12);
    qToLittleEndian<quint32>(offset, record.data() + 16);
    return record;
}

// Five members at 0, 100, ... 400 before a directory at 500.
void fiveMembers(TZIP &zip, const QString &selection)
{
    // The selection must have at least five characters, as the loop reads one for each member. The
    // directory at 500 also closes the last member, so each member spans 100 bytes.
    zip.CDOffset = 500;
    zip.Members.clear();
    for (int i = 0; i < 5; ++i)
        zip.Members.push_back({QStringLiteral("m%1").arg(i), 10, 10, 0, 100 * i, selection[i] == u'x'});
}

// The contents are 8000, 3977, 9954, 5931 and 11908 bytes long, no two alike, so swapped or
// shifted members would be noticed. The third member is stored and the others are deflated.
std::vector<ZipMember> sampleMembers()
{
    std::vector<ZipMember> members;
    for (int i = 0; i < 5; ++i) {
        QByteArray data = randomBytes(3000 + 977 * i, quint32(i + 1));
        if (i % 2 == 0)
            data += QByteArray(5000, char('a' + i)); // compressible
        members.push_back({QStringLiteral("dir/member%1.bin").arg(i + 1), data, i != 2});
    }
    return members;
}

} // namespace

// Ranges are built from a choice, the marks are inverted, and the ranges must then bring back the
// same choice.
TEST(ZIPRanges, ChoicesGiveRangesThatMarkTheMembersAgain)
{
    struct Case
    {
        const char *selection; // x: selected
        // A range gives the end of the range before it, its own start and end, and whether it is
        // done. Neighbouring members share one range: "xx.xx" gives 0 to 200 and 300 to 500. When
        // the last member is left out, an empty range at the directory, such as 400, 500, 500,
        // closes the list.
        std::vector<TZIPFTAEntry> ranges;
        qint32 nextPending;
        // The sum of end minus start, so gaps and the closing range add nothing: ".x.x." gives 100
        // + 100.
        qint64 pendingBytes;
    };
    const Case cases[] = {
        {"xxxxx", {{0, 0, 500, 0}}, 0, 500},
        {".x.x.", {{0, 100, 200, 0}, {200, 300, 400, 0}, {400, 500, 500, 0}}, 0, 200},
        {"x....", {{0, 0, 100, 0}, {100, 500, 500, 0}}, 0, 100},
        {"....x", {{0, 400, 500, 0}}, 0, 100},
        {"xx.xx", {{0, 0, 200, 0}, {200, 300, 500, 0}}, 0, 400},
        {".....", {{0, 500, 500, 0}}, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection);
        TZIP zip{QString()};
        fiveMembers(zip, QString::fromLatin1(c.selection));
        ASSERT_TRUE(zip.BuildRanges());
        EXPECT_EQ(zip.Ranges, c.ranges);
        EXPECT_TRUE(zip.MemberMode);
        EXPECT_EQ(zip.State, ZipStates::RangesReady);
        EXPECT_EQ(zip.NextPendingRange(), c.nextPending);
        EXPECT_EQ(zip.PendingBytes, c.pendingBytes);

        // With each mark turned round first, ApplyRangesToMembers() has to set some marks and
        // clear others; leaving them alone would fail.
        for (TZIPFileEntry &member : zip.Members)
            member.Selected = !member.Selected;
        ASSERT_TRUE(zip.ApplyRangesToMembers());
        QString marks;
        for (const TZIPFileEntry &member : zip.Members)
            marks += member.Selected ? u'x' : u'.';
        EXPECT_EQ(marks, QString::fromLatin1(c.selection));
    }
}

TEST(ZIPRanges, TakenRangesAreNoLongerPendingAndTheClosingRangeNeverIs)
{
    TZIP zip{QString()};
    fiveMembers(zip, QStringLiteral(".x.x."));
    ASSERT_TRUE(zip.BuildRanges());
    zip.Ranges[0].Done = 1;
    EXPECT_EQ(zip.NextPendingRange(), 1);
    zip.Ranges[1].Done = 1;
    // The third range, 500 to 500, still has Done at 0, but there is nothing in it to fetch, so it
    // must not keep the work open.
    EXPECT_EQ(zip.NextPendingRange(), -1);
    // PendingBytes is a stored value that does not follow a direct change of Done, so it has to be
    // worked out again before it is read.
    zip.UpdatePendingBytes();
    EXPECT_EQ(zip.PendingBytes, 0);
    EXPECT_TRUE(zip.ClearRangesDone());
    EXPECT_EQ(zip.NextPendingRange(), 0);

    // Without members BuildRanges() must return false and leave member mode off, unlike a list of
    // members with none chosen, which gives the closing range.
    TZIP empty{QString()};
    EXPECT_FALSE(empty.BuildRanges()) << "no members, no ranges";
    EXPECT_FALSE(empty.MemberMode);
}

TEST(ZIPRangeFile, IsWrittenByteExactAndReadBack)
{
    QTemporaryDir folder;
    const QString rangeFile = folder.filePath(QStringLiteral("a.zip.DAT"));
    TZIP zip{QString()};
    fiveMembers(zip, QStringLiteral(".x.x."));
    zip.CDSize = 78;
    // BuildRanges() is what turns member mode on, so saving has to come after it.
    EXPECT_FALSE(zip.SaveRanges(rangeFile)) << "nothing to save outside member mode";
    ASSERT_TRUE(zip.BuildRanges());
    zip.Ranges[0].Done = 1;
    ASSERT_TRUE(zip.SaveRanges(rangeFile));
    // The first line holds the offset and size of the directory, and each further line the four
    // fields of a range, closed by a carriage return and a line feed. The Done mark is kept, so a
    // later run can go on where this one stopped.
    EXPECT_EQ(fileContent(rangeFile), "500;78\r\n0;100;200;1\r\n200;300;400;0\r\n400;500;500;0\r\n");

    TZIP again(rangeFile);
    EXPECT_TRUE(again.MemberMode);
    EXPECT_EQ(again.State, ZipStates::RangesReady);
    EXPECT_EQ(again.CDOffset, 500);
    EXPECT_EQ(again.CDSize, 78);
    EXPECT_EQ(again.Ranges, zip.Ranges);
    // Of the two ranges with data, 100 to 200 is done, which leaves the 100 bytes from 300 to 400.
    EXPECT_EQ(again.PendingBytes, 100);
    EXPECT_TRUE(again.IsPartial());
    // The file holds byte ranges and no names, so there are no members to choose from after
    // loading it.
    EXPECT_FALSE(again.CanSelectMembers());
}

TEST(ZIPRangeFile, AnythingMalformedLeavesMemberModeOff)
{
    // Most rows break a single rule. In the overlapping one the first range ends at 200 while the
    // second says that the range before it ended at 100; in the last one a range ends at 600,
    // behind the directory at 500.
    const char *const texts[] = {
        "",
        "500;78\r\n",                        // no range
        "500;78\r\n0;100;200\r\n",            // a field missing
        "500;78\r\n0;100;200;2\r\n",          // done is 0 or 1
        "500;-78\r\n0;100;200;0\r\n",         // unsigned
        "500;78\r\n0;100;x;0\r\n",            // not a number
        "500;78\r\n0;300;200;0\r\n",          // start beyond end
        "500;78\r\n0;100;200;0\r\n100;300;400;0\r\n", // overlaps the previous range
        "500;78\r\n0;100;600;0\r\n",          // past the directory
    };
    QTemporaryDir folder;
    const QString rangeFile = folder.filePath(QStringLiteral("a.zip.DAT"));
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        QFile file(rangeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before loading, so the text has left the buffer and is in the file.
        file.close();
        TZIP zip{QString()};
        // Set by hand, so the check below proves that a failed load switches it off and does not
        // merely leave it.
        zip.MemberMode = true;
        EXPECT_FALSE(zip.LoadRanges(rangeFile));
        EXPECT_FALSE(zip.MemberMode);
        // Lines read before the faulty one must not stay behind either, as with the good first
        // range of the overlapping row.
        EXPECT_TRUE(zip.Ranges.empty());
    }
    TZIP none{QString()};
    EXPECT_FALSE(none.LoadRanges(folder.filePath(QStringLiteral("missing.DAT"))));
}

TEST(ZIPDirectory, CraftedDirectoriesGiveNoMemberModeWithoutReadingPastThem)
{
    const QByteArray good = directoryRecord(0, "a.txt") + directoryRecord(100, "b.txt");
    struct Case
    {
        const char *what;
        QByteArray directory;
        qint64 cdOffset;
        size_t members; // 0: impossible
    };
    // A cut at the end keeps the members read before it, so the row cut by 3 bytes still gives
    // one. A marker of the 64-bit format discards even good records before it. The row without a
    // signature is 51 bytes long, enough for a record, so it has to fail by its signature and not
    // by its length.
    const Case cases[] = {
        {"two members", good, 500, 2},
        {"a name length past the end", directoryRecord(0, "a.txt", 10, 10, 4000), 500, 0},
        {"the second record cut", good.left(good.size() - 3), 500, 1},
        {"a size marker of the 64-bit format", good + directoryRecord(200, "c", 0xFFFFFFFF), 500, 0},
        {"an offset marker of the 64-bit format", directoryRecord(0xFFFFFFFF, "c"), 500, 0},
        {"members out of order", directoryRecord(100, "b") + directoryRecord(0, "a"), 500, 0},
        {"a member past the directory", directoryRecord(600, "b"), 500, 0},
        {"no signature", QByteArray("garbage that is not a record at all, really not one"), 500, 0},
        {"empty", QByteArray(), 500, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TZIP zip{QString()};
        zip.SetState(ZipStates::Try);
        // Any state but Impossible will do as a start, so that the check for Impossible below sees
        // a change.
        zip.State = ZipStates::RangesReady;
        zip.CDOffset = c.cdOffset;
        // Detached copy: a read past the end shows under the sanitizers.
        const QByteArray bytes(c.directory.constData(), c.directory.size());
        EXPECT_EQ(zip.LoadCentralDirectory(bytes, QString()), c.members > 0);
        EXPECT_EQ(zip.Members.size(), c.members);
        if (c.members == 0) {
            EXPECT_EQ(zip.State, ZipStates::Impossible);
            EXPECT_FALSE(zip.MemberMode);
        }
    }
}

// A record with a marker of the 64-bit format names no directory of its own, and says so.
TEST(ZIPDirectory, EndRecordsWithTheMarkersOfThe64BitFormatAreRefused)
{
    const std::optional<TZipEndRecord> plain = ParseZipEndRecord(endRecord(3, 100, 500));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->Zip64);
    EXPECT_EQ(plain->DirectoryOffset, 500);
    // The three fields are marked one at a time, so each must be recognised alone: 0xFFFF for the
    // 16-bit count, 0xFFFFFFFF for the 32-bit size and offset.
    for (const QByteArray &marked : {endRecord(0xFFFF, 100, 500), endRecord(3, 0xFFFFFFFF, 500),
                                     endRecord(3, 100, 0xFFFFFFFF)}) {
        const std::optional<TZipEndRecord> record = ParseZipEndRecord(marked);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Zip64);
        // Size and offset become 0 even if just the count was marked, so a caller cannot take the
        // remaining plain values for a usable directory.
        EXPECT_EQ(record->DirectoryOffset, 0);
        EXPECT_EQ(record->DirectorySize, 0);
    }
    // One byte less than the fixed 22 gives no record at all.
    EXPECT_FALSE(ParseZipEndRecord(endRecord(3, 100, 500).left(21)));
}

// The tails and the directory the standard tools write for the 64-bit format are told from a damaged
// directory: member mode is impossible either way, but only the first is a sound archive.
TEST(ZIPDirectory, TheToolsSixtyFourBitArchivesAreToldFromDamagedOnes)
{
    QTemporaryDir folder;
    const std::vector<ZipMember> members = sampleMembers();
    for (const Zip64Kind kind : {Zip64Kind::ByCount, Zip64Kind::BySize}) {
        SCOPED_TRACE(kind == Zip64Kind::ByCount ? "by count" : "by size");
        const QString path = folder.filePath(kind == Zip64Kind::ByCount ? QStringLiteral("count.zip")
                                                                         : QStringLiteral("size.zip"));
        ASSERT_TRUE(writeZip64Archive(path, kind, members));
        const QByteArray archive = fileContent(path);
        // These archives carry no comment, so the last 22 bytes are the end record.
        const std::optional<TZipEndRecord> end = ParseZipEndRecord(archive.right(22));
        ASSERT_TRUE(end);
        EXPECT_TRUE(end->Zip64);
    }
    // The directory zip writes with every size in the 64-bit fields, up to its own end records.
    const QByteArray archive = fileContent(folder.filePath(QStringLiteral("size.zip")));
    const qsizetype directoryAt = archive.indexOf("PK\x01\x02");
    // PK\x06\x06 opens the end record of the 64-bit format, which follows the directory directly
    // and must not be passed along as part of it.
    const QByteArray directory = archive.mid(directoryAt, archive.indexOf("PK\x06\x06") - directoryAt);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        TZIP zip{QString()};
        zip.SetState(ZipStates::Try);
        zip.State = ZipStates::RangesReady;
        zip.CDOffset = directoryAt;
        // mid(1) drops the first byte, so the signature no longer stands at the start. Both runs
        // fail and end in Impossible; Zip64 alone tells the sound directory from the damaged one.
        EXPECT_FALSE(zip.LoadCentralDirectory(damaged ? directory.mid(1) : directory, QString()));
        EXPECT_EQ(zip.State, ZipStates::Impossible);
        EXPECT_EQ(zip.Zip64, !damaged);
    }
}

TEST(ZIPDirectory, OffsetsThatUseThe32ndBitGiveTheRightRangesAndDirectory)
{
    // Each offset is above 0x7FFFFFFF, so a step through a signed 32-bit number would turn it
    // negative and upset the order of the members.
    const quint32 first = 0x80000010u;
    const quint32 second = 0xC0000000u;
    const quint32 third = 0xE0000000u;
    const quint32 directoryAt = 0xF0000000u;
    const QByteArray directory =
        directoryRecord(first, "a", 0x40000000u, 0x90000000u) + directoryRecord(second, "b") +
        directoryRecord(third, "c");
    TZIP zip{QString()};
    zip.CDOffset = directoryAt;
    zip.CDSize = directory.size();
    ASSERT_TRUE(zip.LoadCentralDirectory(directory, QString()));
    EXPECT_EQ(zip.Members[0].LocalHeaderOffset, qint64(first));
    EXPECT_EQ(zip.Members[0].Size, qint64(0x90000000u));
    // Members are selected once they are loaded, so clearing the first and the third leaves "b".
    zip.Members[0].Selected = false;
    zip.Members[2].Selected = false;
    ASSERT_TRUE(zip.BuildRanges());
    const std::vector<TZIPFTAEntry> expected{{0, second, third, 0}, {third, directoryAt, directoryAt, 0}};
    EXPECT_EQ(zip.Ranges, expected);
    // 0xE0000000 - 0xC0000000 is 0x20000000, or 536870912 bytes.
    EXPECT_EQ(zip.PendingBytes, qint64(third) - qint64(second));

    // Once the bytes before "b" are gone its header lies at 0, and the directory follows at third
    // - second. The new directory is 46 + 1 = 47 bytes long, and its end record counts one entry.
    const QByteArray rebuilt = zip.BuildCentralDirectory(directory, endRecord(3, directory.size(), directoryAt));
    const QByteArray kept = directoryRecord(0, "b");
    ASSERT_EQ(rebuilt.size(), kept.size() + 22);
    EXPECT_EQ(rebuilt.left(kept.size()), kept);
    EXPECT_EQ(rebuilt.mid(kept.size()), endRecord(1, quint32(kept.size()), third - second));
}

TEST(ZIPArchive, PackingKeepsExactlyTheChosenMembersWhateverTheBuffer)
{
    QTemporaryDir folder;
    const std::vector<ZipMember> members = sampleMembers();
    const QString original = folder.filePath(QStringLiteral("original.zip"));
    ASSERT_TRUE(writeZipArchive(original, members));
    const QByteArray archive = fileContent(original);
    const QByteArray directory = zipCentralDirectory(archive);
    ASSERT_FALSE(directory.isEmpty());

    struct Case
    {
        const char *selection;
        qint64 buffer;
    };
    // Buffers of 7 and 13 bytes are smaller than a local header of 30, so the copy needs many
    // rounds and does not end on member borders. The choices cover a gap at the start, in the
    // middle and at the end, and no gap at all.
    for (const Case c : {Case{".x.x.", 7}, Case{".x.x.", TZIP::DefaultCopyBufferSize}, Case{"xxxxx", 4096},
                         Case{"x...x", 1000}, Case{"....x", 13}}) {
        SCOPED_TRACE(std::string(c.selection) + " buffer " + std::to_string(c.buffer));
        const QString path = folder.filePath(QStringLiteral("packed.zip"));
        // QFile::copy() does not overwrite, so the packed archive of the round before has to go
        // first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(original, path));
        TZIP zip{QString()};
        zip.CDOffset = archive.size() - 22 - directory.size();
        zip.CDSize = directory.size();
        ASSERT_TRUE(zip.LoadCentralDirectory(directory, QString()));
        for (size_t i = 0; i < zip.Members.size(); ++i)
            zip.Members[i].Selected = c.selection[i] == 'x';
        ASSERT_TRUE(zip.BuildRanges());

        const qint64 size = zip.CompactArchive(path, c.buffer);
        // The archive is packed in place, and the returned size must match the file, so no old
        // bytes may be left behind the new end.
        EXPECT_EQ(size, QFileInfo(path).size());
        const auto read = readZipArchive(path);
        ASSERT_TRUE(read);
        std::map<QString, QByteArray> expected;
        for (size_t i = 0; i < members.size(); ++i) {
            if (c.selection[i] == 'x')
                expected[members[i].name] = members[i].data;
        }
        // Comparing whole maps finds a missing member, one too many and a changed content alike.
        EXPECT_TRUE(*read == expected);
    }
}

TEST(ZIPArchive, AssemblyEndsMemberModeAndPacksOnlyAnArchiveOfTheExpectedSize)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    const QString rangeFile = path + QStringLiteral(".DAT");
    ASSERT_TRUE(writeZipArchive(path, sampleMembers()));
    const QByteArray archive = fileContent(path);
    const QByteArray directory = zipCentralDirectory(archive);

    // Gives a state ready for assembly, with the first member left out and the range file written.
    // It is called before each attempt, because assembly removes the range file and ends member
    // mode. The directory comes from the bytes read at the start, so a changed file on disk does
    // not affect it.
    const auto prepared = [&] {
        auto zip = std::make_unique<TZIP>(QString());
        zip->CDOffset = archive.size() - 22 - directory.size();
        zip->CDSize = directory.size();
        zip->LoadCentralDirectory(directory, QString());
        zip->Members[0].Selected = false;
        zip->BuildRanges();
        zip->SaveRanges(rangeFile);
        return zip;
    };

    QFile grown(path);
    ASSERT_TRUE(grown.open(QIODevice::Append));
    grown.write("x");
    grown.close();
    auto zip = prepared();
    // One byte too many means that the file does not end where the directory says, so nothing is
    // packed and the file keeps its content. The range file and the member state are cleared all
    // the same.
    EXPECT_EQ(zip->AssembleArchive(rangeFile, path), 0) << "a size other than the directory's end";
    EXPECT_EQ(fileContent(path), archive + "x");
    EXPECT_FALSE(QFile::exists(rangeFile));
    EXPECT_FALSE(zip->MemberMode);
    EXPECT_EQ(zip->State, ZipStates::Try);
    EXPECT_TRUE(zip->Ranges.empty());

    // Cuts off the appended byte, which brings back the archive as it was written.
    ASSERT_TRUE(grown.resize(archive.size()));
    zip = prepared();
    const qint64 size = zip->AssembleArchive(rangeFile, path);
    EXPECT_GT(size, 0);
    EXPECT_LT(size, archive.size());
    ASSERT_TRUE(readZipArchive(path));
    // Five members less the one that prepared() left out.
    EXPECT_EQ(readZipArchive(path)->size(), 4u);
}
