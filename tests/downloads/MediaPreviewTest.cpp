// Whether a download can be played yet, and the copy of its received beginning that a player gets.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MediaPreview.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

// Powers of 1024: 3 * MiB in the table below is 3145728 bytes.
constexpr qint64 GiB = 1073741824;
constexpr qint64 MiB = 1048576;

// The table as files written before the marker existed hold it: eleven records of four int32 values.
QByteArray oldTrailer(const TPartArray &parts)
{
    // Each record takes 16 bytes, so eleven of them make 176. The buffer starts zeroed because the
    // fourth value of a record, at offset 12, is not written below.
    QByteArray bytes(PartCount * 16, '\0');
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = parts[size_t(i)];
        // OpenEnd is written as 999999999 in this layout. Other values are narrowed to qint32, so
        // the parts passed in must stay below 2 GiB.
        const qint32 end = part.End == OpenEnd ? 999999999 : qint32(part.End);
        // Each pair is an offset inside the record and the value stored there; the byte order is
        // little-endian whatever the host uses.
        for (const auto &[at, value] : {std::pair{0, qint32(part.Start)}, {4, qint32(part.Position)}, {8, end}})
            qToLittleEndian(value, bytes.data() + i * 16 + at);
    }
    return bytes;
}

// Fills the leading slots in the order given and leaves the rest zeroed. The order is kept as
// written, so a test can put the part that begins the file anywhere in the table.
TPartArray table(std::initializer_list<TPart> parts)
{
    TPartArray result{};
    size_t i = 0;
    for (const TPart &part : parts)
        result[i++] = part;
    return result;
}

} // namespace

// Each row sets up a fresh record and asks GetMediaKind twice, with and without the partial file.
// Many rows come in pairs on either side of a limit: one section with 2000 of 100000 bytes is
// exactly 2 % and gives 0, while 2001 bytes give 2.
TEST(MediaPreview, PlayabilityFollowsTheTablesAtTheirBoundaries)
{
    TestFolders folders;
    TProgrammOptions options;
    struct Case
    {
        const char *what;
        const char *contentType;
        const char *name;
        bool allowAvi;
        qint64 size;
        qint64 downloaded;
        qint32 sections;
        // What the content type or the name says: 1 for audio, 2 for video, 0 for neither.
        quint8 kind;
        // Equal to the kind when enough has arrived to play, otherwise 0.
        quint8 result;
    };
    // Percentages are multiplied before they are divided, since 15 / 1000 alone would be 0 in
    // integers. 3 GiB * 15 / 1000 gives 48318382 bytes, about 46 MiB.
    const Case cases[] = {
        {"video of unknown size at 5 MiB", "video/mp4", "a.bin", false, 0, 5 * MiB, 4, 2, 0},
        {"video of unknown size past 5 MiB", "video/mp4", "a.bin", false, 0, 5 * MiB + 1, 4, 2, 2},
        {"audio of unknown size at 1 MiB", "audio/mpeg", "a.bin", false, 0, MiB, 4, 1, 0},
        {"audio of unknown size past 1 MiB", "audio/mpeg", "a.bin", false, 0, MiB + 1, 4, 1, 1},
        {"3 GiB video at 1.5 %", "video/mp4", "a.bin", false, 3 * GiB, 3 * GiB * 15 / 1000, 4, 2, 2},
        {"3 GiB video at 0.9 %", "video/mp4", "a.bin", false, 3 * GiB, 3 * GiB * 9 / 1000, 4, 2, 0},
        {"5 % of any video", "video/webm", "a.bin", false, 1000, 50, 4, 2, 2},
        {"a finished part", "video/webm", "a.bin", false, 1000, 10, 4, 2, 2},
        {"one section past 2 %", "video/mp4", "a.bin", false, 100000, 2001, 1, 2, 2},
        {"one section at 2 %", "video/mp4", "a.bin", false, 100000, 2000, 1, 2, 0},
        {"several sections past 2 %", "video/mp4", "a.bin", false, 100000, 2001, 4, 2, 0},
        {"audio has no single-section row", "audio/mp3", "a.bin", false, 100000, 2001, 1, 1, 0},
        {"300 MiB audio at 1 %", "application/ogg", "a.bin", false, 300 * MiB, 3 * MiB + 1, 4, 1, 1},
        {"video/avi without AllowAvi", "video/avi", "a.bin", false, 1000, 500, 4, 0, 0},
        {"video/avi with AllowAvi", "video/avi", "a.bin", true, 1000, 500, 4, 2, 2},
        {".avi without AllowAvi", "", "a.AVI", false, 1000, 500, 4, 0, 0},
        {".avi with AllowAvi", "", "a.avi", true, 1000, 500, 4, 2, 2},
        {"Audio/MPEG is no audio type", "Audio/MPEG", "a.bin", false, 1000, 500, 4, 0, 0},
        {"Audio/MPEG falls through to the name", "Audio/MPEG", "a.Mp3", false, 1000, 500, 4, 1, 1},
        {"the name decides when the type's rule fails", "video/mp4", "a.mp3", false, 0, 2 * MiB, 4, 1, 1},
        {"a name of neither kind keeps the type's kind", "video/mp4", "a.txt", false, 1000, 1, 4, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadFileData record(0, nullptr, &options, false);
        record.ContentType = QString::fromLatin1(c.contentType);
        record.FileName = folders.root() + QString::fromLatin1(c.name);
        record.Size = c.size;
        record.DownloadedSize = c.downloaded;
        record.MaxSections = c.sections;
        // QByteArrayView compares the text and not the pointers, so the flag is set for that one
        // row.
        record.PartCompleted = QByteArrayView(c.what) == "a finished part";
        // The file holds one byte whatever the row's numbers say, so the expected results have to
        // come from the record's fields and from the file being there.
        folders.writeFile(QString::fromLatin1(c.name) + PartialFileSuffix, "x");
        // 9 is none of the expected kinds, so a call that left the variable alone would fail the
        // check.
        quint8 kind = 9;
        EXPECT_EQ(record.GetMediaKind(c.allowAvi, kind), c.result);
        EXPECT_EQ(kind, c.kind);
        QFile::remove(record.FileName + PartialFileSuffix);
        // The kind depends on type and name and stays as it was; only the result drops to 0.
        EXPECT_EQ(record.GetMediaKind(c.allowAvi, kind), 0) << "nothing to play without the partial file";
        EXPECT_EQ(kind, c.kind);
    }
}

// Each partial file is the data followed by a part table, and CopyPreview is told where the data
// ends. The copy starts with the part at 0. A video stops there, while audio goes on with the part
// that starts at the previous one's End.
TEST(MediaPreview, APreviewHoldsTheReceivedBeginningOfThePartChain)
{
    TestFolders folders;
    const QByteArray data = randomBytes(20000, 5);
    const QByteArray url = "http://127.0.0.1/a";
    struct Case
    {
        const char *what;
        QByteArray trailer;
        const char *target;
        // Limits the video rows only: 3000 cuts 8000 received bytes to 3000, but the audio row
        // with the same cap still gets 7000.
        qint64 cap;
        QByteArray expected; // empty: no preview
    };
    // A part is given as Start, Position, End, and Position - Start bytes of it have arrived. In
    // the audio row 0 to 5000 gives 5000 bytes, End 10000 leads to the part with 2000 more, and
    // End 15000 leads to one with only 500, which is too short and ends the chain at 7000.
    const Case cases[] = {
        {"video: the part at 0 alone",
         EncodeTrailer(table({{10000, 15000, 20000}, {0, 5000, 10000}}), url), "p.mp4", VideoPreviewCap, data.left(5000)},
        {"video cut at the cap", EncodeTrailer(table({{0, 8000, 20000}}), {}), "p.mp4", 3000, data.left(3000)},
        {"audio follows the chain in any record order",
         EncodeTrailer(table({{15000, 15500, 20000}, {10000, 12000, 15000}, {0, 5000, 10000}}), url), "p.MP3",
         3000, data.left(5000) + data.mid(10000, 2000)},
        {"the chain stops at a part of 1024 bytes or fewer",
         EncodeTrailer(table({{0, 5000, 10000}, {10000, 11024, 20000}}), url), "p.ogg", VideoPreviewCap, data.left(5000)},
        {"a first part of 1024 bytes gives none", EncodeTrailer(table({{0, 1024, 20000}}), url), "p.mp3",
         VideoPreviewCap, {}},
        {"a first part of 1025 bytes is enough", EncodeTrailer(table({{0, 1025, 20000}}), url), "p.mp3",
         VideoPreviewCap, data.left(1025)},
        {"nothing begins the file", EncodeTrailer(table({{5000, 9000, 20000}}), url), "p.mp4", VideoPreviewCap, {}},
        {"the old layout", oldTrailer(table({{0, 4000, 10000}, {10000, 10000, 20000}})), "p.mp4", VideoPreviewCap,
         data.left(4000)},
    };
    const QString partial = folders.root() + QStringLiteral("a.bin.QKF");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = folders.root() + QString::fromLatin1(c.target);
        // Rows share target names, so a preview left by an earlier row would otherwise be taken
        // for the result of a row that expects none.
        QFile::remove(target);
        folders.writeFile(QStringLiteral("a.bin.QKF"), data + c.trailer);
        EXPECT_EQ(CopyPreview(partial, target, data.size(), c.cap), !c.expected.isEmpty());
        EXPECT_EQ(fileContent(target), c.expected);
    }

    // 176 bytes is exactly the length of a table in the old layout, so no file content can stand
    // before it. The call must fail and must not leave an empty target behind.
    folders.writeFile(QStringLiteral("a.bin.QKF"), data.left(176));
    EXPECT_FALSE(CopyPreview(partial, folders.root() + QStringLiteral("short.mp4"), 0));
    EXPECT_FALSE(QFile::exists(folders.root() + QStringLiteral("short.mp4")));
}
