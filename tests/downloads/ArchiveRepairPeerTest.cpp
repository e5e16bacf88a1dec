// A finished ZIP whose archive test finds damaged members: only their stretches are fetched again when
// the server resumes, the whole file when it does not, and a file that cannot be renamed stays as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ZIPArchive.h"
#include "ListChecks.h"

namespace {

// Limit in milliseconds for each wait on the event loop in these tests; when it runs out, the
// check around waitUntil fails instead of the test hanging.
constexpr int boundMs = 60000;

struct RequestLine
{
    QString range;
    qint64 bytes = 0;
};

// The requests nginx logged after the first skip lines, with their Range headers and the bytes sent.
std::vector<RequestLine> requestsAfter(const PeerServer &web, qsizetype skip)
{
    std::vector<RequestLine> result;
    // The line GET /zip/archive.zip HTTP/1.1 "bytes=400000-" 206 200154 gives range bytes=400000-
    // and bytes 200154. Lines of another form, such as the empty piece that split leaves after the
    // last newline, are passed over.
    static const QRegularExpression line(QStringLiteral("^GET \\S+ \\S+ \"([^\"]*)\" \\d+ (\\d+)$"));
    const QList<QByteArray> lines = web.accessLog().split('\n');
    for (qsizetype i = skip; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(lines[i]));
        if (match.hasMatch())
            result.push_back({match.captured(1), match.captured(2).toLongLong()});
    }
    return result;
}

// Counts finished lines, which is also the index of the next line to be logged: after three
// requests it gives 3, and requestsAfter with skip 3 starts at the fourth.
qsizetype logLines(const PeerServer &web)
{
    return web.accessLog().count('\n');
}

class ArchiveRepair : public ::testing::Test
{
protected:
    ArchiveRepair()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 4;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberSimultaneouslyDownloads = 2;
        QDir().mkpath(saveDir);
        // The two texts have different placeholders, so the box recorded by the fake window shows
        // which one was chosen: 14252 has three values, 14253 has just one.
        services.MainWindow.LanguageTexts[{int(TLanguageSection::UserMessages), 14252}] = QStringLiteral("%1|%2|%3");
        services.MainWindow.LanguageTexts[{int(TLanguageSection::UserMessages), 14253}] = QStringLiteral("%1");
        for (int i = 0; i < 5; ++i)
            members.push_back({QStringLiteral("member%1.bin").arg(i + 1), randomBytes(200000 + 77 * i, quint32(60 + i)), false});
    }

    static PeerOptions webOptions()
    {
        PeerOptions peer;
        // Both locations serve the same folder. Under /whole/, max_ranges 0 makes nginx ignore
        // Range headers and send the complete file; under /zip/ ranges work, and the rate limit
        // bounds what is sent before a client hangs up.
        peer.extraConfig = "access_log @DIR@/access.log ranges;\n"
                           "location /zip/ { alias @DIR@/www/; limit_rate 800k; }\n"
                           "location /whole/ { alias @DIR@/www/; max_ranges 0; }\n";
        return peer;
    }

    // The archive served by web, downloaded through a list from location; the record once finished.
    TDownloadFileData &download(const PeerServer &web, const QString &location)
    {
        const QString original = folders.root() + QStringLiteral("archive.zip");
        EXPECT_TRUE(writeZipArchive(original, members));
        archive = fileContent(original);
        web.writeDocument(QStringLiteral("archive.zip"), archive);
        TNewDownload args;
        args.URL = QStringLiteral("http://127.0.0.1:%1/%2/archive.zip").arg(web.port()).arg(location);
        args.SaveDir = saveDir;
        list.AddDownload(args);
        TDownloadFileData &record = *list.Items.back();
        // EXPECT is used here because the ASSERT macros need a function returning void; after a
        // failed check the record is still returned and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return completed(record); }, boundMs));
        EXPECT_EQ(fileContent(record.FileName), archive);
        return record;
    }

    // Changes bytes inside the third member's data in the local copy; where its stretch lies.
    std::pair<qint64, qint64> damageThirdMember(const QString &path)
    {
        // The member is found by its first 64 bytes, which works only while the archive holds the
        // data uncompressed. Eight bytes are then overwritten 1000 bytes further on, so the file
        // keeps its length.
        const qint64 dataAt = archive.indexOf(members[2].data.left(64));
        EXPECT_GT(dataAt, 0);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(dataAt + 1000) && file.write("damaged!") == 8);
        // The stretch runs from the member's local header, the nearest PK signature at or before
        // its data, to just past the last data byte. The end is exclusive, as in the entries that
        // TestZIPArchive reports.
        return {archive.lastIndexOf("PK\x03\x04", dataAt), dataAt + members[2].data.size()};
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    // The list keeps a pointer to options, so options must be declared before it and outlive it.
    // In the same way saveDir needs folders to be built first.
    TDownloadFileList list{&options};
    const QString saveDir = folders.root() + QStringLiteral("dl/");
    std::vector<ZipMember> members;
    QByteArray archive;
};

} // namespace

TEST_F(ArchiveRepair, OnlyTheDamagedMemberIsFetchedAgainAndTheArchiveThenTestsClean)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    TDownloadFileData &record = download(web, QStringLiteral("zip"));
    ASSERT_EQ(record.ResumeMode, ResumeSupported);
    const auto [damagedStart, damagedEnd] = damageThirdMember(record.FileName);

    std::vector<TZIPErrorEntry> damaged;
    EXPECT_FALSE(TestZIPArchive(record.FileName, &damaged));
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].Start, damagedStart);
    EXPECT_EQ(damaged[0].End, damagedEnd);

    // Taken before the repair, so that the requests of the first download are left out of the
    // count below.
    const qsizetype before = logLines(web);
    // The answer must be set before the call, because RepairDamagedArchive has already shown its
    // question by the time it returns.
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    record.RepairDamagedArchive(damaged);
    const qint64 length = damagedEnd - damagedStart;
    // The third member, 200154 bytes, is exactly the average of the five, so its stretch is a
    // fifth of the local entries. The central directory makes the archive a little larger, and the
    // integer division gives 19 percent rather than 20.
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox(")),
              QStringList{QStringLiteral("ShowMessageBox(3, 3.13054, 1|%1|%2, 60, YES NO, YES)")
                              .arg(FormatThousands(length))
                              .arg(length * 100 / archive.size())});
    // The record was already complete from the first download, so waiting for completion alone
    // could succeed before the repair had begun. It must first be seen to leave StateDownloaded.
    ASSERT_TRUE(waitUntil([&] { return record.State != StateDownloaded; }, boundMs)) << "the download went back into the queue";
    ASSERT_TRUE(waitUntil([&] { return completed(record); }, boundMs));

    EXPECT_EQ(fileContent(record.FileName), archive);
    damaged.clear();
    EXPECT_TRUE(TestZIPArchive(record.FileName, &damaged));
    EXPECT_FALSE(QFile::exists(record.FileName + PartialFileSuffix));

    const std::vector<RequestLine> repairs = requestsAfter(web, before);
    ASSERT_FALSE(repairs.empty());
    qint64 sent = 0;
    for (const RequestLine &request : repairs) {
        // Repair requests name a start but no end, so the server would go on to the end of the
        // file unless the client closes the connection. That is why the bytes sent are added up as
        // well as the starts being checked.
        const QRegularExpressionMatch from = QRegularExpression(QStringLiteral("^bytes=(\\d+)-$")).match(request.range);
        ASSERT_TRUE(from.hasMatch()) << request.range.toStdString();
        EXPECT_GE(from.captured(1).toLongLong(), damagedStart);
        EXPECT_LT(from.captured(1).toLongLong(), damagedEnd);
        sent += request.bytes;
    }
    // Allows about 100,000 bytes already under way when the client stops, some 300,000 in all.
    // Reading from the damaged member to the end of the archive would take about 600,000.
    EXPECT_LT(sent, length + members[3].data.size() / 2) << "only the damaged member's range was fetched";
}

TEST_F(ArchiveRepair, WithoutResumingTheWholeFileIsFetchedAgain)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    TDownloadFileData &record = download(web, QStringLiteral("whole"));
    record.ResumeMode = ResumeNotSupported; // what a server that sends no ranges leaves
    damageThirdMember(record.FileName);
    std::vector<TZIPErrorEntry> damaged;
    EXPECT_FALSE(TestZIPArchive(record.FileName, &damaged));
    ASSERT_EQ(damaged.size(), 1u);

    const qsizetype before = logLines(web);
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    record.RepairDamagedArchive(damaged);
    // The shorter text is used here: it gives the number of damaged members but no size or
    // percentage, as the whole file is to be fetched.
    EXPECT_EQ(services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox(")),
              QStringList{QStringLiteral("ShowMessageBox(3, 3.13054, 1, 60, YES NO, YES)")});
    ASSERT_TRUE(waitUntil([&] { return record.State != StateDownloaded; }, boundMs));
    ASSERT_TRUE(waitUntil([&] { return completed(record); }, boundMs));

    const std::vector<RequestLine> again = requestsAfter(web, before);
    // One request must bring the complete archive, with no further requests for sections.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].bytes, archive.size());
    EXPECT_EQ(fileContent(record.FileName), archive);
}

TEST_F(ArchiveRepair, AFileThatCannotBeRenamedIsReportedAndLeftAsItIs)
{
    // No server runs in this test. The fields are filled by hand to look like a finished download
    // of 5000 bytes whose server can resume.
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(QStringLiteral("http://127.0.0.1:9/archive.zip"));
    record.FileName = saveDir + QStringLiteral("archive.zip");
    record.Size = 5000;
    record.DownloadedSize = 5000;
    record.State = StateDownloaded;
    record.ResumeMode = ResumeSupported;
    const QByteArray content = randomBytes(5000, 7);
    folders.writeFile(QStringLiteral("dl/archive.zip"), content);
    // A folder already stands under the partial file's name, so renaming the archive to that name
    // fails.
    ASSERT_TRUE(QDir().mkpath(record.FileName + PartialFileSuffix));

    services.MainWindow.LanguageTexts[{int(TLanguageSection::DownloadMessages), 20017}] = QStringLiteral("%1 > %2");
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    record.RepairDamagedArchive({{1000, 2000}});
    const QStringList boxes = services.MainWindow.callsStartingWith(QStringLiteral("ShowMessageBox("));
    // The first box is the question, answered with yes; the second reports the failed rename.
    ASSERT_EQ(boxes.size(), 2);
    // QString::arg replaces every %1, so the file name appears both as the old name and, with the
    // suffix, as the new one.
    EXPECT_EQ(boxes[1], QStringLiteral("ShowMessageBox(1, 3.13053, %1 > %1.QKF, 30, OK, OK)").arg(record.FileName));
    EXPECT_EQ(fileContent(record.FileName), content);
    EXPECT_EQ(record.State, StateDownloaded);
    EXPECT_EQ(record.DownloadedSize, 5000);
}
