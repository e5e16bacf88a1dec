#include <gtest/gtest.h>

#include <limits>

#include <QFile>

#include "FakeClock.h"
#include "DownloadFileTestAccess.h"
#include "FakeServices.h"
#include "FakeTransfer.h"
#include "GzipBytes.h"
#include "support/EventLoop.h"
#include "transfer/PartialFileTrailer.h"
#include "transfer/SpeedLimit.h"

using namespace TransferStates;

namespace {

constexpr qint64 BlockBytes = 7000;

QByteArray transferFileReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that differ from offset to offset, so that data written at a wrong place shows.
QByteArray patternData(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

class TransferFileTest : public ::testing::Test
{
protected:
    TransferFileTest() { owner.options.MinSectionSize = 20000; }

    // Feeds every unfinished part from data in blocks, as its section would, until the transfer stops
    // downloading or limit bytes were written; a section whose part finished reports it complete.
    qint64 feed(FakeTransfer &transfer, const QByteArray &data,
                qint64 limit = std::numeric_limits<qint64>::max())
    {
        qint64 written = 0;
        while (transfer.GetState() == Downloading && written < limit) {
            qint32 part = -1;
            for (qint32 i = 0; i < PartCount && part < 0; ++i) {
                const TPart &candidate = transfer.PartAt(i);
                if (candidate.End > 0 && candidate.Position < std::min<qint64>(candidate.End, data.size()))
                    part = i;
            }
            if (part < 0)
                break;
            const TPart &target = transfer.PartAt(part);
            const qint64 count = std::min(
                {BlockBytes, std::min<qint64>(target.End, data.size()) - target.Position, limit - written});
            const QByteArray block = data.mid(target.Position, count);
            written += count;
            clock.advanceMs(200);
            if (transfer.WriteData(part, block, 0, false))
                transfer.PartComplete(part);
        }
        return written;
    }

    // A stop settles once the sections have ended.
    void endSections(FakeTransfer &transfer)
    {
        for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
            if (transfer.SectionInSlot(slot))
                transfer.endSection(slot);
        }
        transfer.sectionTick();
    }

    QString partialPath() const { return owner.fileName + QStringLiteral(".QKF"); }

    FakeServices services;
    FakeClock clock;
    FakeTransferOwner owner;
};

TEST_F(TransferFileTest, TwoSectionsWriteTheWholeFileAndTheTrailerGoes)
{
    const QByteArray data = patternData(300000);
    FakeTransfer transfer(&owner, data.size());
    TDownloadFileTestAccess::RangesSupported(transfer) = true;
    transfer.Start();
    transfer.SetFileSize(data.size());
    EXPECT_EQ(TDownloadFileTestAccess::PartialFile(transfer).FlushThreshold(), 40960);
    feed(transfer, data, 50000);
    transfer.RequestSection();
    transfer.sectionTick();
    ASSERT_EQ(transfer.GetActiveSections(), 2);
    ASSERT_GT(transfer.PartAt(1).Start, 50000);

    // Flushes on the way put the data in place and a trailer behind them.
    feed(transfer, data, 100000);
    const QByteArray midway = transferFileReadFile(partialPath());
    ASSERT_GT(midway.size(), 0);
    EXPECT_EQ(midway.mid(0, 40000), data.mid(0, 40000));
    EXPECT_EQ(owner.reportedDownloaded, transfer.GetDownloaded());

    feed(transfer, data);
    EXPECT_EQ(transfer.GetState(), Downloaded);
    EXPECT_EQ(transferFileReadFile(partialPath()), data);
    EXPECT_TRUE(owner.logs.contains("DOWNLOAD FILE COMPLETE: " + owner.fileName));
    transfer.sectionTick();
    EXPECT_EQ(owner.completionsProcessed, 1);
}

TEST_F(TransferFileTest, AnEmptyBodyEndsAsAnEmptyFile)
{
    FakeTransfer transfer(&owner);
    transfer.Start();
    transfer.PartAt(0) = {};
    EXPECT_TRUE(transfer.PartComplete(-1));
    EXPECT_EQ(transfer.GetState(), Downloaded);
    ASSERT_TRUE(QFile::exists(partialPath()));
    EXPECT_EQ(QFile(partialPath()).size(), 0);
}

TEST_F(TransferFileTest, APausedDownloadResumesFromItsTrailer)
{
    const QByteArray data = patternData(120000);
    {
        FakeTransfer first(&owner, data.size());
        first.Start();
        first.SetFileSize(data.size());
        feed(first, data, 70000);
        first.Stop(false);
        endSections(first);
        ASSERT_EQ(first.GetState(), Paused);
    }
    EXPECT_EQ(transferFileReadFile(partialPath()).left(70000), data.left(70000));

    FakeTransfer resumed(&owner, data.size(), true);
    EXPECT_EQ(resumed.PartAt(0), (TPart{0, 70000, 120000, 0}));
    EXPECT_EQ(resumed.GetDownloaded(), 70000);
    resumed.Start();
    resumed.SetFileSize(data.size());
    feed(resumed, data);
    EXPECT_EQ(resumed.GetState(), Downloaded);
    EXPECT_EQ(transferFileReadFile(partialPath()), data);
}

TEST_F(TransferFileTest, ThePausedFileNamesItsAddressWithoutTheLoginButWithThePort)
{
    owner.url = QStringLiteral("http://user:secret@127.0.0.1:8081/f.bin");
    const QByteArray data = patternData(120000);
    FakeTransfer transfer(&owner, data.size());
    transfer.Start();
    transfer.SetFileSize(data.size());
    feed(transfer, data, 70000);
    transfer.Stop(false);
    endSections(transfer);
    ASSERT_EQ(transfer.GetState(), Paused);
    const QByteArray written = transferFileReadFile(partialPath());
    EXPECT_TRUE(written.contains("http://127.0.0.1:8081/f.bin"));
    EXPECT_FALSE(written.contains("secret"));
}

TEST_F(TransferFileTest, AGzipBodyIsUnpackedAtCompletion)
{
    const QByteArray plain = QByteArray("line of text that packs well\n").repeated(4000);
    const QByteArray packed = gzipped(plain);
    owner.isGzip = true;
    FakeTransfer transfer(&owner, packed.size());
    transfer.Start();
    transfer.SetFileSize(packed.size());
    feed(transfer, packed);
    EXPECT_EQ(transfer.GetState(), Downloaded);
    EXPECT_EQ(transferFileReadFile(partialPath()), plain);
    EXPECT_FALSE(QFile::exists(partialPath() + ".gz"));
    EXPECT_EQ(transfer.GetSize(), plain.size());
    EXPECT_EQ(owner.sizes, std::vector<qint64>{plain.size()});
    EXPECT_EQ(owner.reportedDownloaded, plain.size());
    EXPECT_FALSE(owner.isGzip);
}

TEST_F(TransferFileTest, ABodyThatDoesNotUnpackStopsWithAnErrorAndTriesAgainLater)
{
    const QByteArray data = gzipped(patternData(20000)).chopped(20); // the stream is cut short
    owner.isGzip = true;
    {
        FakeTransfer transfer(&owner, data.size());
        transfer.Start();
        transfer.SetFileSize(data.size());
        feed(transfer, data);
        endSections(transfer);
        EXPECT_EQ(transfer.GetState(), Error);
        EXPECT_TRUE(owner.isGzip);
        EXPECT_FALSE(owner.logs.filter("could not be unpacked").isEmpty());
        EXPECT_FALSE(QFile::exists(partialPath() + ".gz"));
        EXPECT_EQ(owner.completionsProcessed, 0);
    }
    // The data stayed, with the table that says they are complete.
    EXPECT_EQ(transferFileReadFile(partialPath()).left(data.size()), data);
    FakeTransfer again(&owner, data.size(), true);
    EXPECT_EQ(again.PartAt(0), (TPart{0, data.size(), data.size(), 0}));
}

TEST_F(TransferFileTest, AChunkedBodyWithoutItsLastChunkIsCutShort)
{
    FakeTransfer transfer(&owner);
    transfer.Start();
    transfer.SetChunked(true);
    EXPECT_FALSE(transfer.WriteData(0, "5\r\nhello\r\n", 0, false));
    EXPECT_TRUE(transfer.ChunkedBodyCutShort());
    EXPECT_EQ(owner.logs.filter("chunked body").size(), 1);

    FakeTransferOwner secondOwner;
    FakeTransfer finished(&secondOwner);
    finished.Start();
    finished.SetChunked(true);
    EXPECT_TRUE(finished.WriteData(0, "5\r\nhello\r\n0\r\n\r\n", 0, false));
    EXPECT_FALSE(finished.ChunkedBodyCutShort());
    EXPECT_EQ(finished.GetState(), Downloading);
}

TEST_F(TransferFileTest, ARollbackDropsTheBufferedTail)
{
    FakeTransfer transfer(&owner, 100000);
    transfer.Start();
    transfer.SetFileSize(100000);
    transfer.WriteData(0, patternData(5000), 1, false);
    ASSERT_EQ(transfer.BufferAt(0).Data.size(), 5000);
    EXPECT_TRUE(transfer.RollbackPart(0));
    EXPECT_EQ(transfer.PartAt(0).Position, 5000 - RollbackBytes);
    EXPECT_EQ(transfer.BufferAt(0).Data.size(), 5000 - RollbackBytes);
}

// Every range the table claims holds the data that belong there.
testing::AssertionResult fileHoldsClaimedRanges(const TPartArray &table, const QByteArray &file,
                                                const QByteArray &data)
{
    for (const TPart &part : table) {
        if (part.Position > part.Start && file.mid(part.Start, part.Position - part.Start) !=
                                              data.mid(part.Start, part.Position - part.Start))
            return testing::AssertionFailure()
                   << "the file does not hold [" << part.Start << ", " << part.Position << ")";
    }
    return testing::AssertionSuccess();
}

TEST_F(TransferFileTest, BytesBufferedWhileTheSpaceIsReservedLandAtTheirOwnOffsets)
{
    const qint64 size = 20000000;
    const QByteArray data = patternData(size);
    owner.options.UseReserveDiskSpace = true;
    FakeTransfer transfer(&owner, size);
    TDownloadFileTestAccess::RangesSupported(transfer) = true;
    transfer.Start();
    transfer.SetFileSize(size);
    transfer.PartAt(0) = {0, 0, 100, 0};
    transfer.PartAt(1) = {100, 100, size, 0};
    ASSERT_EQ(transfer.openSection(), 1);

    // The first write starts the reservation; part 0 finishes and merges into part 1 meanwhile, and its
    // section ends.
    ASSERT_TRUE(transfer.WriteData(0, data.left(100), 0, false));
    ASSERT_TRUE(TDownloadFileTestAccess::PartialFile(transfer).IsAllocating());
    ASSERT_TRUE(transfer.PartAt(0).IsFree());
    // The ended section's slot goes, and the manager opens a new section for a range of its own, which
    // must not take the index whose buffer still waits for the file.
    transfer.endSection(0);
    transfer.sectionTick();
    ASSERT_NE(transfer.section(0), nullptr);
    const qint32 part = transfer.section(0)->part;
    ASSERT_NE(part, 1);
    EXPECT_NE(part, 0);
    const TPart placed = transfer.PartAt(part);
    transfer.WriteData(part, data.mid(placed.Start, 50), 0, false);

    ASSERT_TRUE(
        waitUntil([&] { return !TDownloadFileTestAccess::PartialFile(transfer).IsAllocating(); }, 60000));
    transfer.FlushAll();
    EXPECT_TRUE(fileHoldsClaimedRanges(TDownloadFileTestAccess::PartialFile(transfer).WrittenParts(),
                                       transferFileReadFile(partialPath()), data));
    EXPECT_EQ(transfer.PartAt(part), (TPart{placed.Start, placed.Start + 50, placed.End, 0}));
}

TEST_F(TransferFileTest, AnOvertakenSectionIsFreedOnlyOnceIdleAndItsIndexWaitsForIt)
{
    const QByteArray data = patternData(100000);
    FakeTransfer transfer(&owner, data.size());
    TDownloadFileTestAccess::RangesSupported(transfer) = true;
    transfer.Start();
    transfer.SetFileSize(data.size());
    transfer.PartAt(1) = {500, 500, data.size(), 0};
    ASSERT_EQ(transfer.openSection(), 1);
    FakeSection *overtaken = transfer.section(1);
    overtaken->busy = true; // inside one of its own handlers

    // Part 0 runs past the start of part 1, which never received: part 1 goes, and so must its section.
    transfer.WriteData(0, data.left(600), 0, false);
    EXPECT_TRUE(transfer.PartAt(1).IsFree());
    EXPECT_EQ(transfer.section(1), overtaken);
    transfer.RequestSection();
    transfer.sectionTick();
    EXPECT_EQ(transfer.section(1), overtaken);
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (slot != 1 && transfer.section(slot)) {
            EXPECT_NE(transfer.section(slot)->part, 1) << "slot " << slot;
        }
    }

    overtaken->busy = false;
    transfer.sectionTick();
    EXPECT_EQ(transfer.section(1), nullptr);
}

TEST_F(TransferFileTest, ADestroyedTransferLeavesNoDeferredRead)
{
    struct Reader : IDeferredReader
    {
        void ResumeRead() override { ++resumed; }
        int resumed = 0;
    } reader;
    TSpeedLimit &limiter = SpeedLimiter();
    limiter.SetLimitProvider([] { return 1000; });
    limiter.NoteBytesRead(100000);
    auto transfer = std::make_unique<FakeTransfer>(&owner);
    ASSERT_TRUE(limiter.DeferRead(&reader, transfer.get()));
    transfer.reset();
    EXPECT_FALSE(limiter.IsHoldingReads());
    limiter.SetLimitProvider({});
}

} // namespace
