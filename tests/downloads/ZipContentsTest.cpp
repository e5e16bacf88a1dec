// The record's side of a remote ZIP: its directory read from the partial file, when the members are
// offered, and the damaged ranges joined for a repair.
#include <gtest/gtest.h>

#include <QFile>

#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "downloads/DownloadFileData.h"
#include "downloads/ZipContents.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/PartialFileNames.h"

namespace {

// Tests two ZIP steps of a download record that need no network. LoadZipDirectory reads the member
// directory out of the partial file at the CDOffset and CDSize of ZIP and may announce the record
// through PendingZipContentsDownloadID; MergeDamagedRanges joins damaged ranges in place and
// returns the bytes they cover. Both tests run through tables of cases, and sameRanges compares
// the joined ranges in order, by start and end.
bool sameRanges(const std::vector<TZIPErrorEntry> &a, const std::vector<std::pair<qint64, qint64>> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Start != b[i].first || a[i].End != b[i].second)
            return false;
    }
    return true;
}

} // namespace

TEST(ZipContents, TheDirectoryIsReadFromThePartialFileAndOfferedOnlyBeforeAChoiceWasSaved)
{
    TestFolders folders;
    FakeServices services;
    const QString source = folders.root() + QStringLiteral("source.zip");
    ASSERT_TRUE(writeZipArchive(source, {{QStringLiteral("a.txt"), "alpha", true}, {QStringLiteral("b.txt"), "beta", true}}));
    const QByteArray archive = fileContent(source);
    // The archive ends with its directory and a 22-byte end record, so the directory starts at
    // size - 22 - directorySize; the lines below rely on there being no archive comment.
    const qint64 directorySize = zipCentralDirectory(archive).size();

    struct Case
    {
        const char *what;
        bool directoryIntact;
        qint32 zipMode;
        bool fireMode;
        bool rangeFileSaved;
        bool loaded;
        bool offered;
    };
    // Mode 2 offers the members without the option, mode 0 follows the option and mode 1 declines
    // although it is set; a saved range file suppresses the offer but not the loading.
    const Case cases[] = {
        {"member choice asked for", true, 2, false, false, true, true},
        {"offered by the option", true, 0, true, false, true, true},
        {"the option, but not for this download", true, 1, true, false, true, false},
        {"a choice saved already", true, 2, false, true, true, false},
        {"a directory that does not parse", false, 2, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TProgrammOptions options;
        options.UseZIPFireMode = c.fireMode;
        TDownloadFileData record(0, nullptr, &options, false);
        record.ID = 12;
        record.FileName = folders.root() + QStringLiteral("a.zip");
        record.ZIPMode = c.zipMode;
        // Overwriting four bytes where the directory starts destroys the signature of its first
        // entry, while the offset and size given to ZIP stay right.
        QByteArray partial = archive;
        if (!c.directoryIntact)
            partial.replace(archive.size() - 22 - directorySize, 4, "XXXX");
        QFile file(record.FileName + PartialFileSuffix);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(partial + QByteArray(400, '\0')); // the trailer's place
        file.close();
        // The cases share a.zip, so a range file left by the case before would count as a saved
        // choice.
        QFile::remove(record.FileName + ZipRangeSuffix);
        if (c.rangeFileSaved)
            folders.writeFile(QStringLiteral("a.zip.DAT"), "1;1\r\n0;0;1;0\r\n");
        record.ZIP = std::make_shared<TZIP>(QString());
        record.ZIP->State = ZipStates::RangesReady;
        record.ZIP->CDOffset = archive.size() - 22 - directorySize;
        record.ZIP->CDSize = directorySize;
        // -1 means that no record waits to be offered. The value is global, so it is reset for
        // each case and once more after the loop.
        CoreState().PendingZipContentsDownloadID = -1;

        EXPECT_EQ(record.LoadZipDirectory(), c.loaded);
        EXPECT_EQ(record.ZIP->Members.size(), c.loaded ? 2u : 0u);
        EXPECT_EQ(record.ZIP->CDOffset == 0, !c.loaded) << "a failed directory is not tried again";
        EXPECT_EQ(CoreState().PendingZipContentsDownloadID, c.offered ? 12 : -1);
    }
    CoreState().PendingZipContentsDownloadID = -1;
}

TEST(ZipContents, DamagedRangesAreJoinedToTenWithNoSmallGapLeft)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<qint64, qint64>> ranges;
        std::vector<std::pair<qint64, qint64>> merged;
        qint64 total;
    };
    std::vector<std::pair<qint64, qint64>> twelve;
    // Ranges start 10000 apart and are 1000 long, except numbers 3 and 7 with 9500: these end 500
    // before the next start, where the other gaps are 9000.
    for (qint64 i = 0; i < 12; ++i)
        twelve.push_back({i * 10000, i * 10000 + 1000 + (i == 3 || i == 7 ? 8500 : 0)});
    // So 3 takes in 4 and 7 takes in 8: 30000 to 39500 and 40000 to 41000 become 30000 to 41000.
    std::vector<std::pair<qint64, qint64>> ten;
    for (qint64 i = 0; i < 12; ++i) {
        if (i == 4 || i == 8)
            ten.back().second = twelve[size_t(i)].second;
        else
            ten.push_back(twelve[size_t(i)]);
    }
    // End is exclusive, and a closed gap counts as damaged: 0 to 100 and 150 to 300 give 300
    // bytes, not 250. A total of 0 in the table leaves the sum unchecked.
    const Case cases[] = {
        {"twelve become ten, the closest pairs first", twelve, ten, 0},
        {"50 bytes apart are joined", {{0, 100}, {150, 300}}, {{0, 300}}, 300},
        {"100 bytes apart stay two", {{0, 100}, {200, 300}}, {{0, 100}, {200, 300}}, 200},
        {"overlapping ones are joined", {{0, 500}, {400, 600}}, {{0, 600}}, 600},
        {"past 2 GiB", {{0x90000000LL, 0x90000100LL}, {0xF0000000LL, 0xF0000010LL}},
         {{0x90000000LL, 0x90000100LL}, {0xF0000000LL, 0xF0000010LL}}, 0x110},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TZIPErrorEntry> ranges;
        for (const auto &[start, end] : c.ranges)
            ranges.push_back({start, end});
        const qint64 total = MergeDamagedRanges(ranges);
        EXPECT_TRUE(sameRanges(ranges, c.merged));
        if (c.total > 0) {
            EXPECT_EQ(total, c.total);
        }
    }
}
