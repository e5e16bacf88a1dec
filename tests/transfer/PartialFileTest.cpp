/*
 * Drives TPartialFile through a fake host, which holds the part table, the write buffers and a
 * record of stops and message boxes, and then looks at the file on disk. Bytes given to WriteData
 * move a part's Position at once, wait in a buffer and reach the file on a flush, where a trailer
 * with the part table follows the data. Reading that trailer back shows where a resumed download
 * would go on. The later tests take the allocation thread, the chunked decoder and the gzip
 * unpacking by themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include <zlib.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeClock.h"
#include "FakePartialFileHost.h"
#include "PartialFileTestAccess.h"
#include "TestFolders.h"
#include "fakes/FakeSystemFacilities.h"
#include "transfer/ChunkedDecoder.h"
#include "transfer/FileThread.h"
#include "transfer/GzipCompletion.h"

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fixture(const char *name)
{
    return readFile(QStringLiteral(TARVELO_FIXTURES_DIR "/partialfile/") + QString::fromLatin1(name));
}

TPart part(qint64 start, qint64 position, qint64 end, qint64 rollback = 0)
{
    return {start, position, end, rollback};
}

// Member order matters: path is built from folders and partial is constructed from host, so they
// come after what they use, and partial is destroyed before host.
class PartialFileTest : public ::testing::Test
{
protected:
    PartialFileTest() : partial(host) { partial.SetPartialPath(path); }

    // The table a second transfer reads back from the file.
    TPartArray readBack(qint64 size = 0) { return readBackTable(path, size); }

    TestFolders folders;
    FakeClock clock;
    const QString path = folders.root() + QStringLiteral("downloads/file.bin.QKF");
    FakePartialFileHost host;
    TPartialFile partial;
};

// Part 0 gets 6 bytes with a rollback of 1 and part 1 gets 5 bytes from 20, so the trailer holds
// the positions 6 and 25. ReadsBothLayouts reads the same fixtures, which ties writer and reader
// to one format.
TEST_F(PartialFileTest, WritesTheTrailerByteForByte)
{
    const QString longUrl = QStringLiteral("http://example.com/") + QString(231, u'x');
    const struct
    {
        const char *fixtureName;
        QString url;
    } cases[] = {
        {"new-layout-url.QKF", QStringLiteral("http://example.com/files/résumé.bin")},
        {"new-layout.QKF", longUrl}, // 250 bytes: no room for the URL block
        {"new-layout.QKF", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixtureName);
        QFile::remove(path);
        host.url = c.url;
        host.parts = {};
        host.parts[0] = part(0, 0, 20);
        host.parts[1] = part(20, 20, OpenEnd);
        // One object serves all three cases, so the data end and written table of the previous
        // case must be cleared or they would carry over into the new file.
        partial.CloseFile();
        TPartialFileTestAccess::ForgetWrittenData(partial);
        partial.CreateOnFirstData();
        partial.WriteData(0, "abcdef", 1, false);
        partial.WriteData(1, "vwxyz", 0, false);
        partial.FlushAll();
        EXPECT_EQ(readFile(path), fixture(c.fixtureName));
    }
}

// The URL block has a fixed size: 248 and 249 bytes both give MaxTrailerBytes. At 250 bytes it is
// left out whole, not shortened.
TEST_F(PartialFileTest, UrlBlockLimitCountsUtf8Bytes)
{
    const struct
    {
        QString url;
        qsizetype trailerBytes;
    } cases[] = {
        {QString(249, u'a'), MaxTrailerBytes},
        {QString(250, u'a'), 4 + PartTableBytes},
        {QString(125, u'é'), 4 + PartTableBytes}, // 125 characters, 250 bytes
        {QString(124, u'é'), MaxTrailerBytes},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EncodeTrailer({}, c.url.toUtf8()).size(), c.trailerBytes) << c.url.size();
}

TEST_F(PartialFileTest, ReadsBothLayouts)
{
    TPartArray newTable{};
    newTable[0] = part(0, 6, 20, 1);
    newTable[1] = part(20, 25, OpenEnd);
    // Both old values for an unknown end must come back as OpenEnd. The expected data end, 50,
    // lies past the highest position, 40, so it does not come from the positions alone.
    TPartArray oldTable{};
    oldTable[0] = part(0, 10, OpenEnd);     // 999999999
    oldTable[1] = part(10, 15, OpenEnd, 1); // 2147483647
    oldTable[3] = part(30, 40, 50);         // part 2 received nothing past its start: cleared
    const struct
    {
        const char *fixtureName;
        TPartArray parts;
        qint64 dataEnd;
    } cases[] = {
        {"new-layout-url.QKF", newTable, 25},
        {"new-layout.QKF", newTable, 25},
        {"old-layout-url.QKF", oldTable, 50},
        {"old-layout.QKF", oldTable, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixtureName);
        partial.CloseFile();
        folders.writeFile(QStringLiteral("downloads/file.bin.QKF"), fixture(c.fixtureName));
        host.ResetParts();
        host.size = 0;
        EXPECT_TRUE(partial.ReadTrailer());
        EXPECT_EQ(host.parts, c.parts);
        EXPECT_EQ(partial.DataEnd(), c.dataEnd);
    }
}

TEST_F(PartialFileTest, FileShorterThanTrailerStartsAfresh)
{
    // 176 bytes are too few for a trailer, so ReadTrailer returns false. The host's earlier table
    // must go too: one open-ended part from 0 replaces it.
    folders.writeFile(QStringLiteral("downloads/file.bin.QKF"), QByteArray(176, '\x01'));
    host.parts[0] = part(0, 5, 9);
    EXPECT_FALSE(partial.ReadTrailer());
    TPartArray fresh{};
    fresh[0].End = OpenEnd;
    EXPECT_EQ(host.parts, fresh);
}

// A position of -5 lies before the part's start, which makes the table invalid although the
// trailer is whole. The backup is a bare part table and must be gone after one use. ReadTrailer
// returns true in both rounds, so its result does not tell a recovered table from a fresh one.
TEST_F(PartialFileTest, DamagedTableFallsBackToBackupElseStartsAfresh)
{
    TPartArray damaged{};
    damaged[0] = part(0, -5, 100);
    TPartArray backup{};
    backup[0] = part(0, 10, 100);
    for (const bool withBackup : {true, false}) {
        SCOPED_TRACE(withBackup);
        partial.CloseFile();
        folders.writeFile(QStringLiteral("downloads/file.bin.QKF"),
                          QByteArray(10, 'd') + EncodeTrailer(damaged, "http://example.com/a"));
        if (withBackup)
            folders.writeFile(QStringLiteral("downloads/file.bin.QKFr"), EncodePartTable(backup));
        host.size = 100;
        EXPECT_TRUE(partial.ReadTrailer());
        TPartArray fresh{};
        fresh[0].End = OpenEnd;
        EXPECT_EQ(host.parts, withBackup ? backup : fresh);
        EXPECT_FALSE(QFile::exists(path + u'r'));
    }
}

// The rows of type 0 fit a twentieth of the size within limits. 100000 / 20 = 5000 is raised to
// 40960, and 20480000 / 20 = 1024000 is kept. 20480020 / 20 = 1024001 is too much and drops to
// 512000, which still holds at 512000000 bytes; one byte more gives 1024000 again.
TEST_F(PartialFileTest, FlushThresholdFollowsTheSize)
{
    const struct
    {
        qint64 size;
        qint32 connectionType;
        qint64 threshold;
    } cases[] = {
        {0, 0, 20000},
        {100000, 0, 40960},
        {20 * 1024000, 0, 1024000},
        {20 * 1024000 + 10, 0, 1024000}, // 1024000.5 rounds to even
        {20 * 1024000 + 20, 0, 512000},
        {512000000, 0, 512000},
        {512000001, 0, 1024000},
        {1000000, 1, 25000},
        {1000000, 8, 250000},
    };
    for (const auto &c : cases) {
        partial.SetOptions({false, c.connectionType});
        partial.SetFileSize(c.size);
        EXPECT_EQ(partial.FlushThreshold(), c.threshold) << c.size << " type " << c.connectionType;
    }
    // A size learned later closes the open ends. Part 0 gets 700 although part 1 starts at 500:
    // SetFileSize does not cut a part at the start of the next.
    host.ResetParts();
    host.parts[1] = part(500, 600, OpenEnd);
    partial.SetFileSize(700);
    EXPECT_EQ(host.parts[0].End, 700);
    EXPECT_EQ(host.parts[1].End, 700);
}

TEST_F(PartialFileTest, FlushesOnlyPastTheThreshold)
{
    partial.CreateOnFirstData();
    TPartialFileTestAccess::SetFlushThreshold(partial, 100);
    partial.WriteData(0, QByteArray(100, 'a'), 0, false);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    partial.WriteData(0, "b", 0, false);
    EXPECT_EQ(readFile(path).left(101), QByteArray(100, 'a') + 'b');
    EXPECT_EQ(readBack()[0].Position, 101);

    // Data that cannot be written pile up; past a hundred thresholds the reads are slowed.
    TPartialFileTestAccess::SetAllocating(partial, true);
    // A running allocation holds writes back, so the buffer only grows: 100 × 100 = 10000 bytes
    // are still accepted at full speed, and 10001 set lagging.
    partial.WriteData(0, QByteArray(100 * 100, 'c'), 0, false);
    EXPECT_FALSE(host.lagging);
    partial.WriteData(0, "c", 0, false);
    EXPECT_TRUE(host.lagging);
}

// The part has room for 10 of the 15 bytes. The other 5 are dropped, not counted for part 1
// although its range begins there, and true reports the part complete. A complete part goes to
// disk without a FlushAll.
TEST_F(PartialFileTest, WriteNeverPassesThePartEnd)
{
    partial.CreateOnFirstData();
    host.parts[0] = part(0, 0, 10);
    host.parts[1] = part(10, 10, 20);
    EXPECT_TRUE(partial.WriteData(0, QByteArray(15, 'a'), 0, false));
    EXPECT_EQ(host.parts[0].Position, 10);
    EXPECT_EQ(host.parts[1].Position, 10);
    EXPECT_EQ(partial.DataEnd(), 10);
    EXPECT_EQ(readFile(path).left(10), QByteArray(10, 'a'));
}

TEST_F(PartialFileTest, DiskFullRollsPartsBackToWhatTheFileHolds)
{
    qint64 free = qint64(1) << 40;
    int freeSpaceReads = 0;
    partial.FreeSpaceReader = [&](const QString &) {
        ++freeSpaceReads;
        return std::optional<qint64>(free);
    };
    partial.CreateOnFirstData();
    host.parts[1] = part(1000, 1000, 2000);
    partial.WriteData(0, QByteArray(100, 'a'), 0, false);
    partial.WriteData(1, QByteArray(50, 'b'), 0, false);
    partial.FlushAll();
    partial.WriteData(0, QByteArray(10, 'a'), 0, false);
    partial.FlushAll();
    EXPECT_EQ(freeSpaceReads, 1); // far above the need: not asked again

    partial.WriteData(0, QByteArray(200, 'a'), 0, false);
    partial.WriteData(1, QByteArray(30, 'b'), 0, false);
    free = 10;
    // The earlier answer about free space is reused for a while, so the clock must move on before
    // the reader's 10 bytes count. The flush then has 230 bytes to write and fails.
    clock.advanceMs(6000);
    EXPECT_FALSE(partial.FlushAll());
    EXPECT_TRUE(partial.IsDiskFull());
    // Bytes that never reached the file are taken back: part 0 returns from 310 to 110 and part 1
    // from 1080 to 1050, which leaves 110 + 50 = 160 downloaded. A resumed download then asks for
    // the lost bytes again.
    EXPECT_EQ(host.parts[0].Position, 110);
    EXPECT_EQ(host.parts[1].Position, 1050);
    EXPECT_EQ(host.downloaded, 160);
    EXPECT_EQ(host.stops, std::vector<bool>{false});
    const TPartArray onDisk = readBack();
    EXPECT_EQ(onDisk[0].Position, 110);
    EXPECT_EQ(onDisk[1].Position, 1050);
}

// A large flush is written on the writing thread while more bytes arrive; the trailer claims its bytes
// only once they are in the file, and never the bytes that came after.
TEST_F(PartialFileTest, ALargeFlushIsClaimedOnlyOnceItsBytesAreInTheFile)
{
    // The promise is a gate that holds the write until the test opens it. A shared_future can be
    // copied along with the lambda, and after 10 seconds the writer reports failure instead of
    // hanging the test.
    std::promise<void> opening;
    const std::shared_future<void> open = opening.get_future().share();
    const auto write = partial.BufferWriter;
    partial.BufferWriter = [open, write](int file, const TFTSBuffer &buffer) {
        return open.wait_for(std::chrono::seconds(10)) == std::future_status::ready && write(file, buffer);
    };
    partial.CreateOnFirstData();
    TPartialFileTestAccess::SetFlushThreshold(partial, 300000);
    // 300001 bytes pass the threshold and go to the writing thread, while the b stays in memory.
    // Position counts both, but the table on disk still says 0.
    EXPECT_FALSE(partial.WriteData(0, QByteArray(300001, 'a'), 0, false));
    EXPECT_FALSE(partial.WriteData(0, "b", 0, false));
    EXPECT_EQ(host.parts[0].Position, 300002);
    EXPECT_EQ(readBack()[0].Position, 0);

    opening.set_value();
    // The next bytes find the write ended and let the trailer take its table.
    EXPECT_TRUE(waitUntil([&] {
        // An empty write adds no data but lets the object notice that the write has ended. The
        // table stops at 300001 because the b is not flushed yet.
        partial.WriteData(0, QByteArrayView(), 0, false);
        return readBack()[0].Position == 300001;
    }));
    EXPECT_TRUE(readFile(path).startsWith(QByteArray(300001, 'a')));

    partial.FlushAll();
    EXPECT_EQ(readBack()[0].Position, 300002);
    EXPECT_TRUE(readFile(path).startsWith(QByteArray(300001, 'a') + 'b'));
}

TEST_F(PartialFileTest, ALargeFlushTheFileRefusesRollsThePartBackAndStops)
{
    partial.CreateOnFirstData();
    TPartialFileTestAccess::SetFlushThreshold(partial, 300000);
    partial.WriteData(0, QByteArray(300001, 'a'), 0, false);
    partial.FlushAll();
    ASSERT_EQ(readBack()[0].Position, 300001);

    // From here on the writer fails. The 300001 bytes in flight and the c behind them are both
    // given up, from 600003 back to 300001, since keeping the c alone would leave a gap before it.
    // One refused write leads to one stop and one box.
    partial.BufferWriter = [](int, const TFTSBuffer &) { return false; };
    partial.WriteData(0, QByteArray(300001, 'b'), 0, false);
    partial.WriteData(0, "c", 0, false);
    partial.FlushAll();
    EXPECT_EQ(host.parts[0].Position, 300001);
    EXPECT_EQ(host.downloaded, 300001);
    EXPECT_EQ(host.stops, std::vector<bool>{false});
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].Caption, QStringLiteral("20010:%1"));
    EXPECT_EQ(readBack()[0].Position, 300001);
}

// Position and buffer count decoded bytes only, 3 from abc and 2 from de. The result turns true at
// the chunk of size 0 and its blank line.
TEST_F(PartialFileTest, ChunkedBodyFinishesTheWrite)
{
    partial.CreateOnFirstData();
    partial.SetChunked(true);
    EXPECT_FALSE(partial.WriteData(0, "3\r\nabc\r\n", 0, false));
    EXPECT_TRUE(partial.WriteData(0, "2\r\nde\r\n0\r\n\r\n", 0, false));
    EXPECT_EQ(host.parts[0].Position, 5);
    EXPECT_EQ(host.BufferAt(0).Data, "abcde");

    // A size line that is none ends the body broken: the attempt fails as a cut one does, and the
    // download goes on to its next attempt.
    partial.SetChunked(true);
    // True means that the body is over, not that it is good; IsBroken tells the difference. Bytes
    // decoded earlier stay in the buffer.
    EXPECT_TRUE(partial.WriteData(0, "x\r\n", 0, false));
    EXPECT_TRUE(partial.Decoder().IsBroken());
    EXPECT_TRUE(host.stops.empty());
    EXPECT_EQ(host.BufferAt(0).Data, "abcde");
}

TEST_F(PartialFileTest, ReceivesInPlace)
{
    partial.CreateOnFirstData();
    partial.SetChunked(true);
    const QByteArray body = "4\r\nwxyz\r\n0\r\n\r\n";
    char *space = partial.ReceiveSpace(0, 64);
    // The body is written as raw bytes, 14 of the 64 asked for, and WriteReceived is given that
    // raw count. Decoding then leaves 4 bytes in the buffer.
    memcpy(space, body.constData(), body.size());
    EXPECT_TRUE(partial.WriteReceived(0, body.size(), 0, false));
    EXPECT_EQ(host.BufferAt(0).Data, "wxyz");
}

TEST_F(PartialFileTest, ForcedFlushWaitsForTheAllocation)
{
    QDir().mkpath(folders.root() + QStringLiteral("downloads"));
    partial.AllocateInThread(path, 1000000);
    // The last argument asks for a flush at once and FlushAll asks again, yet both must hold back
    // while the allocation thread works on the file. The callback may run only after the held
    // bytes are written, which it checks by reading them.
    partial.WriteData(0, QByteArray(50, 'a'), 0, true);
    partial.FlushAll();
    bool followed = false;
    partial.AfterAllocation([&] {
        followed = true;
        EXPECT_EQ(readFile(path).left(50), QByteArray(50, 'a'));
    });
    EXPECT_FALSE(followed);
    ASSERT_TRUE(waitUntil([&] { return !partial.IsAllocating(); }));
    EXPECT_TRUE(followed);
    EXPECT_EQ(QFileInfo(path).size(), 1000000 + MaxTrailerBytes);
    EXPECT_EQ(readBack()[0].Position, 50);
}

TEST_F(PartialFileTest, FileThreadAllocatesSizeAndMarker)
{
    const struct
    {
        QString file;
        qint64 size;
        QString result;
    } cases[] = {
        {folders.root() + QStringLiteral("empty.QKF"), 0, QStringLiteral("1")},
        {folders.root() + QStringLiteral("big.QKF"), 300000, QStringLiteral("1")},
        {folders.root() + QStringLiteral("missing/folder.QKF"), 10, QStringLiteral("0")},
    };
    for (const auto &c : cases) {
        QObject owner;
        QString result;
        QString error;
        TFileThread::Start(&owner, c.file, c.size, [&](QObject *, const QString &r, const QString &e) {
            result = r;
            error = e;
        });
        ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error.isEmpty(), c.result == u"1");
        if (c.result == u"1") {
            // The length 4 is spelled out because the marker contains zero bytes; without it
            // QByteArray would stop at the first one and compare only two bytes.
            EXPECT_EQ(readFile(c.file), QByteArray(c.size, '\0') + QByteArray("\xba\x07\0\0", 4));
        }
    }
}

TEST_F(PartialFileTest, LargeFileRefusedOnFat32)
{
    FakeSystemFacilities system;
    system.FileSystem = QStringLiteral("FAT32");
    // 2^32 bytes is one more than the largest file FAT32 can hold. The refusal comes at the first
    // write, before the file is created, so no empty file stays behind.
    host.size = qint64(1) << 32;
    partial.CreateOnFirstData();
    EXPECT_FALSE(partial.WriteData(0, "a", 0, false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(host.stops, std::vector<bool>{false});
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].CountdownSeconds, 60);
}

TEST(ChunkedDecoderTest, SplitAnywhereDecodesTheSame)
{
    const QByteArray body =
        "5\r\nhello\r\n1A;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: x\r\n\r\n";
    const QByteArray expected = "helloabcdefghijklmnopqrstuvwxyz";
    // Two cuts at every pair of positions, 2556 for these 70 bytes, break size lines, extensions,
    // data, line ends and the trailer. Some blocks are empty, and an empty one after the end must
    // still report Finished.
    for (qsizetype first = 0; first <= body.size(); ++first) {
        for (qsizetype second = first; second <= body.size(); ++second) {
            TChunkedDecoder decoder;
            QByteArray buffer;
            TChunkResult result = TChunkResult::More;
            for (const QByteArray &block :
                 {body.first(first), body.sliced(first, second - first), body.sliced(second)}) {
                // Decoded bytes stay at the front and from marks where the new raw block begins.
                // DecodeChunked removes the framing behind that mark, so the buffer ends up with
                // data only.
                const qsizetype from = buffer.size();
                buffer.append(block);
                result = decoder.DecodeChunked(buffer, from);
            }
            ASSERT_EQ(buffer, expected) << first << " " << second;
            ASSERT_EQ(result, TChunkResult::Finished);
        }
    }
}

// A body nobody keeps ends with its trailer; what follows it on the connection is the next answer's.
TEST(ChunkedDecoderTest, SkippingStopsRightAfterTheTrailer)
{
    const QByteArray next = "HTTP/1.1 200 OK\r\n\r\n";
    for (const QByteArray &body :
         {QByteArray("5;x=1\r\nhello\r\n0\r\nA: b\r\nC: d\r\n\r\n"), QByteArray("3\r\nabc\r\n0\r\n\r\n")}) {
        const QByteArray stream = body + next;
        for (qsizetype split = 0; split <= stream.size(); ++split) {
            TChunkedDecoder decoder;
            qsizetype first = 0, second = 0;
            const TChunkResult firstResult = decoder.SkipChunked(QByteArrayView(stream).first(split), first);
            // The second call goes on from first, the count of bytes used up, not from split. If
            // the first call finishes the body, second stays 0. The sum must be 31 or 13, the
            // body's length, so that the next answer is left whole.
            const TChunkResult result =
                firstResult == TChunkResult::Finished
                    ? firstResult
                    : decoder.SkipChunked(QByteArrayView(stream).sliced(first), second);
            ASSERT_EQ(result, TChunkResult::Finished) << split;
            ASSERT_EQ(first + second, body.size()) << split;
        }
    }
}

// More means that the body may still go on, so a cut body is not invalid to the decoder. A size
// must fit a signed 64-bit number: 7fffffffffffffff does, while 8000000000000000, which is 2^63,
// does not. The limit is on the value, not on the digits, so 20 digits that amount to 3 pass.
TEST(ChunkedDecoderTest, BrokenOrCutBodies)
{
    const struct
    {
        QByteArray body;
        TChunkResult result;
    } cases[] = {
        {"zz\r\nabc", TChunkResult::Invalid},
        {"\r\n", TChunkResult::Invalid},
        {"3\r\nabcX\r\n", TChunkResult::Invalid},
        {"3\r\nab", TChunkResult::More},
        {"3\r\nabc\r\n", TChunkResult::More},
        {"10000000000000000\r\n", TChunkResult::Invalid},
        {"8000000000000000\r\n", TChunkResult::Invalid},
        {"7fffffffffffffff\r\n", TChunkResult::More},
        {"00000000000000000003\r\nabc\r\n", TChunkResult::More},
        {"+3\r\nabc", TChunkResult::Invalid},
    };
    for (const auto &c : cases) {
        TChunkedDecoder decoder;
        QByteArray data = c.body;
        EXPECT_EQ(decoder.DecodeChunked(data), c.result) << c.body.constData();
        EXPECT_FALSE(decoder.IsFinished());
    }
}

class GzipCompletionTest : public ::testing::Test
{
protected:
    // Packs through a real file, so the result has a gzip header and trailer. gzclose must come
    // before the read, as it writes out what zlib still buffers.
    QByteArray compress(const QByteArray &data)
    {
        const QString packed = folders.root() + QStringLiteral("packed.gz");
        gzFile out = gzopen(QFile::encodeName(packed).constData(), "wb");
        gzwrite(out, data.constData(), unsigned(data.size()));
        gzclose(out);
        return readFile(packed);
    }

    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("file.bin.QKF");
};

TEST_F(GzipCompletionTest, UnpacksInPlace)
{
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data.append(char(i * 7 % 251));
    folders.writeFile(QStringLiteral("file.bin.QKF"), compress(data));
    const TGzipUnpackResult result = UnpackGzipInPlace(path);
    EXPECT_TRUE(result.Unpacked);
    EXPECT_EQ(result.Size, data.size());
    EXPECT_EQ(readFile(path), data);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".gz")));
}

TEST_F(GzipCompletionTest, DamagedDataStayCompressed)
{
    QByteArray data;
    for (int i = 0; i < 100000; ++i)
        data.append(char(i * 13 % 256));
    const QByteArray packed = compress(data);
    QByteArray flipped = packed;
    flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
    // The three damages are a stream cut in half, one changed byte and a missing last 4 bytes. In
    // the last case the data unpack completely and only the length field of the gzip trailer is
    // absent, yet the file must be refused and keep its packed bytes.
    for (const QByteArray &damaged :
         {packed.first(packed.size() / 2), flipped, packed.first(packed.size() - 4)}) {
        folders.writeFile(QStringLiteral("file.bin.QKF"), damaged);
        const TGzipUnpackResult result = UnpackGzipInPlace(path);
        EXPECT_FALSE(result.Unpacked);
        EXPECT_FALSE(result.Error.isEmpty());
        EXPECT_EQ(readFile(path), damaged);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".gz")));
    }
}

} // namespace
