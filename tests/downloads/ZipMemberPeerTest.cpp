// Remote ZIP member downloads through the list against real servers: the tail, the directory, a choice
// of members, only their ranges, and the packed archive at completion.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>
#include <functional>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "ZipFixtures.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ZIP.h"

namespace {

// Runs remote ZIP member downloads from end to end: a download is added to a list, the record asks
// a local nginx or vsftpd for the archive's last 22 bytes, then for its directory, and fetches the
// chosen members' ranges, which completion packs into a smaller valid archive. The tests wait,
// within the bound below, for directoryLoaded, answer with choose and wait for
// zipMemberPeerCompleted. The server logs then show which ranges were asked for. Other tests cover
// archives whose tail cannot be used, stopping and resuming, and offsets past 2 GiB.
constexpr int zipMemberPeerBoundMs = 60000;

bool zipMemberPeerCompleted(const TDownloadFileData &record)
{
    // The downloaded state alone is not enough: the file is ready to be read once neither the
    // record's completion nor the transfer's is still at work. A record without a transfer has
    // nothing pending there.
    return record.State == StateDownloaded && !record.CompletionRunning() &&
           (!record.Transfer || !record.Transfer->IsCompletionPending());
}

// Five incompressible members of about 200 kB, so that a choice of two fetches well under half.
std::vector<ZipMember> fiveMembers()
{
    std::vector<ZipMember> members;
    for (int i = 0; i < 5; ++i)
        members.push_back({QStringLiteral("folder/member%1.bin").arg(i + 1), randomBytes(200000 + 333 * i, quint32(40 + i)),
                           i % 2 == 0});
    return members;
}

// Turns a selection into the content expected of the packed archive: one mark per member in
// archive order, x for chosen. For .x.x. the map holds member2.bin and member4.bin. The selection
// must be at least as long as members, as it is indexed without a check.
std::map<QString, QByteArray> chosen(const std::vector<ZipMember> &members, const QString &selection)
{
    std::map<QString, QByteArray> result;
    for (size_t i = 0; i < members.size(); ++i) {
        if (selection[qsizetype(i)] == u'x')
            result[members[i].name] = members[i].data;
    }
    return result;
}

struct ZipMemberPeerRequestLine
{
    QString range;
    qint64 bytes = 0;
};

// The requests nginx logged for a path, with their Range headers and the body bytes it sent.
std::vector<ZipMemberPeerRequestLine> requests(const PeerServer &web, const QString &path)
{
    std::vector<ZipMemberPeerRequestLine> result;
    // The captures are the path, the Range header and the bytes sent. Lines of another form, such
    // as the empty one after the last line break, do not match and are passed over.
    static const QRegularExpression line(QStringLiteral("^GET (\\S+) \\S+ \"([^\"]*)\" \\d+ (\\d+)$"));
    for (const QByteArray &text : web.accessLog().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(text));
        if (match.hasMatch() && match.captured(1) == path)
            result.push_back({match.captured(2), match.captured(3).toLongLong()});
    }
    return result;
}

// nginx logs a request when it ends, and a connection the client closed ends when nginx next looks at
// it, which on a busy machine can be after the test reads the log. nginx runs one event loop, so once a
// later request has been answered, every earlier one is in the log.
void awaitEarlierRequestsLogged(const PeerServer &web)
{
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), web.port());
    ASSERT_TRUE(probe.waitForConnected(10000));
    // An HTTP/1.0 request without keep-alive makes nginx close the connection after its answer,
    // which ends the loop below and gives the state checked at the end.
    probe.write("GET /log-probe HTTP/1.0\r\n\r\n");
    while (probe.waitForReadyRead(10000))
        probe.readAll();
    EXPECT_EQ(probe.state(), QAbstractSocket::UnconnectedState) << "nginx answered the probe and closed";
}

// Writes the archive behind a hole of shift bytes (a sparse file), its offsets moved by the shift as in an
// archive that large.
bool writeShiftedArchive(const QString &path, QByteArray archive, quint32 shift)
{
    const QByteArray directory = zipCentralDirectory(archive);
    const qint64 directoryAt = archive.size() - 22 - directory.size();
    const auto moveOffset = [&](qint64 at) {
        // The sum must fit in 32 bits: a shift of 0x80000000 plus an archive of about 1 MB does, a
        // shift close to 4 GiB would wrap.
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(archive.constData() + at) + shift, archive.data() + at);
    };
    for (qint64 at = directoryAt; at < directoryAt + directory.size();) {
        // An entry holds the offset of its member at byte 42. The next entry follows after 46
        // fixed bytes and the name, extra field and comment, whose lengths stand at 28, 30 and 32;
        // a name of 18 characters and nothing else gives a step of 64.
        moveOffset(at + 42);
        at += 46 + qFromLittleEndian<quint16>(archive.constData() + at + 28) +
              qFromLittleEndian<quint16>(archive.constData() + at + 30) +
              qFromLittleEndian<quint16>(archive.constData() + at + 32);
    }
    // The end record keeps the start of the directory at byte 16, which moves with the members.
    moveOffset(archive.size() - 22 + 16);
    QFile file(path);
    // resize makes the hole without writing it, and seek then places the archive behind it; a
    // failing step skips the rest and returns false.
    return file.open(QIODevice::WriteOnly) && file.resize(shift) && file.seek(shift) &&
           file.write(archive) == archive.size();
}

class ZipMemberPeers : public ::testing::Test
{
protected:
    ZipMemberPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 4;
        options.AntiFreezeTimerInterval = 90;
        options.UseZIP = true;
        options.MaxNumberSimultaneouslyDownloads = 2;
        QDir().mkpath(saveDir);
        CoreState().PendingZipContentsDownloadID = -1;
    }

    static PeerOptions webOptions()
    {
        PeerOptions peer;
        // /zip/ is slowed to about 400 kB a second for each request, so that a test can stop or
        // choose while some 1 MB is on its way. /whole/ turns range requests off, so nginx answers
        // them with the complete file.
        peer.extraConfig = "access_log @DIR@/access.log ranges;\n"
                           "location /zip/ { alias @DIR@/www/; limit_rate 400k; }\n"
                           "location /whole/ { alias @DIR@/www/; max_ranges 0; }\n";
        return peer;
    }

    TDownloadFileData &add(TDownloadFileList &to, const QString &url, bool zipMembers = true)
    {
        TNewDownload args;
        args.URL = url;
        args.SaveDir = saveDir;
        args.ZIP = zipMembers;
        to.AddDownload(args);
        return *to.Items.back();
    }

    // The member chooser's answer: the marks of the loaded directory, applied through the record.
    static void choose(TDownloadFileData &record, const QString &selection)
    {
        // The directory must have been loaded before: ZIP is used without a check, and Members has
        // to match the selection in length.
        TZIP &zip = *record.ZIP;
        ASSERT_EQ(zip.Members.size(), size_t(selection.size()));
        for (qsizetype i = 0; i < selection.size(); ++i)
            zip.Members[size_t(i)].Selected = selection[i] == u'x';
        // Applying the marks turns them into Ranges and saves them beside the download, where a
        // resume finds them.
        record.ApplyZipSelection();
        ASSERT_TRUE(QFile::exists(record.FileName + ZipRangeSuffix));
    }

    static bool directoryLoaded(const TDownloadFileData &record)
    {
        // A directory that could not be read has its offset set back to 0, so the offset is tested
        // beside the state.
        return record.ZIP && record.ZIP->State == ZipStates::RangesReady && record.ZIP->CDOffset > 0;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    const QString saveDir = folders.root() + QStringLiteral("dl/");
};

} // namespace

TEST_F(ZipMemberPeers, TheChosenMembersAloneAreFetchedAndPackedIntoAValidArchive)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const std::vector<ZipMember> members = fiveMembers();
    const QString original = folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(original, members));
    const QByteArray archive = fileContent(original);
    web.writeDocument(QStringLiteral("archive.zip"), archive);
    const QByteArray directory = zipCentralDirectory(archive);
    const qint64 directoryAt = archive.size() - 22 - directory.size();

    TDownloadFileList list(&options);
    TDownloadFileData &record = add(list, QStringLiteral("http://127.0.0.1:%1/zip/archive.zip").arg(web.port()));
    ASSERT_TRUE(waitUntil([&] { return directoryLoaded(record); }, zipMemberPeerBoundMs));
    EXPECT_EQ(record.ZIP->CDOffset, directoryAt);
    EXPECT_EQ(record.ZIP->CDSize, directory.size());
    EXPECT_EQ(CoreState().PendingZipContentsDownloadID, record.ID) << "the members are offered";
    choose(record, QStringLiteral(".x.x."));
    ASSERT_TRUE(waitUntil([&] { return zipMemberPeerCompleted(record); }, zipMemberPeerBoundMs));

    const auto packed = readZipArchive(record.FileName);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(*packed == chosen(members, QStringLiteral(".x.x.")));
    EXPECT_EQ(record.Size, QFileInfo(record.FileName).size());
    EXPECT_LT(record.Size, archive.size() / 2);
    EXPECT_FALSE(QFile::exists(record.FileName + ZipRangeSuffix));
    EXPECT_FALSE(QFile::exists(record.FileName + PartialFileSuffix));

    const std::vector<ZipMemberPeerRequestLine> asked = requests(web, QStringLiteral("/zip/archive.zip"));
    // One request for the tail, one for the directory and at least one for each of the two chosen
    // members, which do not lie next to each other.
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(asked[0].range, QStringLiteral("bytes=-22"));
    // The directory is asked for without an end, so the answer runs on through the end record.
    EXPECT_EQ(asked[1].range, QStringLiteral("bytes=%1-").arg(directoryAt));
    qint64 sent = 0;
    for (const ZipMemberPeerRequestLine &request : asked)
        sent += request.bytes;
    // The unchosen members are about 600 kB. The limit allows half of that as surplus, since the
    // server may send more than a range needs before the connection is closed: about 700 kB
    // against roughly 400 kB of chosen data.
    const qint64 unchosen = members[0].data.size() + members[2].data.size() + members[4].data.size();
    EXPECT_LT(sent, archive.size() - unchosen / 2) << "only the chosen members' ranges were fetched";
}

TEST_F(ZipMemberPeers, WithoutAUsableTailTheWholeArchiveIsFetched)
{
    // The end record's fields: entry counts at 8 and 10, directory size at 12.
    const auto patched = [](qsizetype at, const QByteArray &bytes) {
        return [=](QByteArray archive) { return archive.replace(archive.size() - 22 + at, bytes.size(), bytes); };
    };
    struct Case
    {
        const char *what;
        const char *location;
        QByteArray comment;
        std::function<QByteArray(QByteArray)> tamper;
        bool formatNotRead = false;
    };
    // With the 16-byte comment the last 22 bytes hold six bytes of the end record and the comment,
    // so its signature is missing. The directory size 0x7f000000 is about 2 GB for an archive of 1
    // MB. Counts of 0xffff are the ZIP64 sign that the real values stand elsewhere. The explicit
    // length 4 keeps the zero bytes in the array.
    const Case cases[] = {
        {"a server that ignores the tail range", "/whole/", {}, {}},
        {"an archive with a comment", "/zip/", "made by the test", {}},
        {"a directory larger than the archive", "/zip/", {}, patched(12, QByteArray("\x00\x00\x00\x7f", 4))},
        {"entry counts of the 64-bit format", "/zip/", {}, patched(8, QByteArray("\xff\xff\xff\xff", 4)), true},
    };
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("case%1.zip").arg(++n);
        const QString original = folders.root() + name;
        ASSERT_TRUE(writeZipArchive(original, fiveMembers(), c.comment));
        QByteArray archive = fileContent(original);
        // The changed archive replaces the original one here, because the download has to deliver
        // just what the server holds, damaged or not.
        if (c.tamper)
            archive = c.tamper(archive);
        web.writeDocument(name, archive);

        TDownloadFileList list(&options);
        TDownloadFileData &record =
            add(list, QStringLiteral("http://127.0.0.1:%1%2%3").arg(web.port()).arg(QLatin1String(c.location), name));
        if (c.formatNotRead) {
            // Not damaged but of the format that is not read: the contents were asked for, so the download
            // waits after the tail until the user is told, and comes whole once started again.
            ASSERT_TRUE(waitUntil([&] { return CoreState().PendingZipContentsDownloadID == record.ID; },
                                  zipMemberPeerBoundMs));
            record.Stop(false);
            ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, zipMemberPeerBoundMs));
            EXPECT_EQ(record.DownloadedSize, 22) << "the tail only";
            CoreState().PendingZipContentsDownloadID = -1;
            record.StartNow();
        }
        bool impossible = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                // Noted at every poll, because the ZIP object may have been dropped or changed by
                // the time the download is complete.
                impossible = impossible || (record.ZIP && record.ZIP->State == ZipStates::Impossible);
                return zipMemberPeerCompleted(record);
            },
            zipMemberPeerBoundMs));
        EXPECT_TRUE(impossible);
        EXPECT_TRUE(fileContent(record.FileName) == archive);
        EXPECT_EQ(record.Size, archive.size());
        const std::vector<ZipMemberPeerRequestLine> asked = requests(web, QLatin1String(c.location) + name);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().range, QStringLiteral("bytes=-22"));
    }
}

TEST_F(ZipMemberPeers, AStoppedMemberDownloadResumesFromItsRangeFileAlsoAfterTheProgramRestarts)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const std::vector<ZipMember> members = fiveMembers();
    const QString original = folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(original, members));
    web.writeDocument(QStringLiteral("archive.zip"), fileContent(original));
    const QString url = QStringLiteral("http://127.0.0.1:%1/zip/archive.zip").arg(web.port());
    const QString listPath = folders.root() + QStringLiteral("downloads.xml");

    for (const bool restartProgram : {false, true}) {
        SCOPED_TRACE(restartProgram ? "after a restart of the program" : "in the same run");
        // The second round has to start without the finished file that the first one left.
        QDir(saveDir).removeRecursively();
        QDir().mkpath(saveDir);
        auto list = std::make_unique<TDownloadFileList>(&options);
        list->ListPath = listPath;
        TDownloadFileData *record = &add(*list, url);
        ASSERT_TRUE(waitUntil([&] { return directoryLoaded(*record); }, zipMemberPeerBoundMs));
        choose(*record, QStringLiteral("x..x."));
        qint64 chosenBytes = 0;
        for (const TZIPFTAEntry &range : record->ZIP->Ranges)
            chosenBytes += range.End - range.Start;
        // Stopped once every range was taken and 50 kB of them arrived: the skipped stretches count as
        // present.
        ASSERT_TRUE(waitUntil(
            [&] {
                // With 1000000 bytes in the archive and 400000 of them chosen, the count starts
                // near 600000 and the wait ends above 650000. No pending range may be left, so the
                // stop falls into ranges that were already begun.
                return record->ZIP->NextPendingRange() < 0 &&
                       record->DownloadedSize > record->Size - chosenBytes + 50000;
            },
            zipMemberPeerBoundMs));
        record->Stop(false);
        ASSERT_TRUE(waitUntil([&] { return record->State == StatePaused; }, zipMemberPeerBoundMs))
            << int(record->State);
        EXPECT_TRUE(QFile::exists(record->FileName + ZipRangeSuffix));
        if (restartProgram) {
            ASSERT_TRUE(list->SaveToFile());
            // The old list goes before the new one is read, as at the end of the program; record
            // points to nothing valid until it is set again below.
            list.reset();
            list = std::make_unique<TDownloadFileList>(&options);
            list->LoadFromFile(listPath);
            ASSERT_EQ(list->Items.size(), 1u);
            record = list->Items[0].get();
            ASSERT_TRUE(record->ZIP);
            // The choice of members has to be back in the loaded record before the download is
            // started again.
            EXPECT_TRUE(record->ZIP->IsPartial());
        }
        // The stop closed connections whose requests may not be logged yet; logged later, they
        // would be counted among the requests after the resume.
        awaitEarlierRequestsLogged(web);
        const size_t askedBefore = requests(web, QStringLiteral("/zip/archive.zip")).size();
        record->StartNow();
        ASSERT_TRUE(waitUntil([&] { return zipMemberPeerCompleted(*record); }, zipMemberPeerBoundMs));
        const auto packed = readZipArchive(record->FileName);
        ASSERT_TRUE(packed);
        EXPECT_TRUE(*packed == chosen(members, QStringLiteral("x..x.")));
        awaitEarlierRequestsLogged(web);
        const std::vector<ZipMemberPeerRequestLine> asked = requests(web, QStringLiteral("/zip/archive.zip"));
        qint64 sentAfterResume = 0;
        for (size_t i = askedBefore; i < asked.size(); ++i)
            sentAfterResume += asked[i].bytes;
        // More than 50000 bytes of the ranges had arrived, so less than chosenBytes - 50000 is
        // left to fetch; the 10000 bytes between allow for a little fetched twice.
        EXPECT_LT(sentAfterResume, chosenBytes - 40000) << "what had arrived is not fetched again";
    }
}

TEST_F(ZipMemberPeers, APauseBeforeTheDirectoryLeavesMemberModeReset)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const QString original = folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(original, fiveMembers()));
    web.writeDocument(QStringLiteral("archive.zip"), fileContent(original));

    TDownloadFileList list(&options);
    TDownloadFileData &record = add(list, QStringLiteral("http://127.0.0.1:%1/zip/archive.zip").arg(web.port()));
    // The test does not run the event loop between add and Stop, so the record is caught in member
    // mode with its tail still being tried and no directory.
    ASSERT_EQ(record.State, StateDownloading);
    ASSERT_TRUE(record.Transfer);
    ASSERT_TRUE(record.ZIP);
    EXPECT_TRUE(record.ZIP->MemberMode);
    EXPECT_EQ(record.ZIP->State, ZipStates::Try);
    record.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, zipMemberPeerBoundMs));
    EXPECT_FALSE(record.ZIP && record.ZIP->MemberMode);
    EXPECT_FALSE(record.ZIP && record.ZIP->CDOffset != 0);
}

TEST_F(ZipMemberPeers, TheSameChoiceWorksOverFtp)
{
    PeerOptions paced;
    paced.extraConfig = "anon_max_rate=400000\n";
    PeerServer ftp(PeerServer::Vsftpd, paced);
    ASSERT_TRUE(ftp.started());
    const std::vector<ZipMember> members = fiveMembers();
    const QString original = folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(original, members));
    const QByteArray archive = fileContent(original);
    ftp.writeDocument(QStringLiteral("archive.zip"), archive);
    const qint64 directoryAt = archive.size() - 22 - zipCentralDirectory(archive).size();

    TDownloadFileList list(&options);
    TDownloadFileData &record = add(list, QStringLiteral("ftp://127.0.0.1:%1/archive.zip").arg(ftp.port()));
    ASSERT_TRUE(waitUntil([&] { return directoryLoaded(record); }, zipMemberPeerBoundMs));
    EXPECT_EQ(record.ZIP->CDOffset, directoryAt);
    choose(record, QStringLiteral(".x.x."));
    // Copied before the wait, because completion may clear the ranges that the log is compared
    // with.
    const std::vector<TZIPFTAEntry> ranges = record.ZIP->Ranges;
    ASSERT_TRUE(waitUntil([&] { return zipMemberPeerCompleted(record); }, zipMemberPeerBoundMs));

    const auto packed = readZipArchive(record.FileName);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(*packed == chosen(members, QStringLiteral(".x.x.")));
    EXPECT_LT(record.Size, archive.size() / 2);
    const QByteArray log = ftp.logFile(QStringLiteral("vsftpd-%1.log").arg(ftp.port()));
    // FTP's REST takes an offset from the start, so the place of the tail is worked out from the
    // file size.
    EXPECT_TRUE(log.contains("REST " + QByteArray::number(archive.size() - 22))) << "the tail came from the end";
    for (const TZIPFTAEntry &range : ranges) {
        if (range.Start != range.End) {
            // The quotes on both sides keep REST 12 from being found in REST 123.
            EXPECT_TRUE(log.contains("\"REST " + QByteArray::number(range.Start) + '"')) << range.Start;
        }
    }
}

TEST_F(ZipMemberPeers, OffsetsPastTwoGibibytesGiveTheRightRanges)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const std::vector<ZipMember> members = fiveMembers();
    const QString small = folders.root() + QStringLiteral("small.zip");
    ASSERT_TRUE(writeZipArchive(small, members));
    // 2 GiB is one more than a signed 32-bit number can hold, yet it fits the archive's unsigned
    // 32-bit fields, so the ordinary ZIP format still applies.
    const quint32 shift = 0x80000000u;
    // Written straight into the document root, so that the 2 GiB hole need not pass through memory
    // as a document's content would.
    ASSERT_TRUE(writeShiftedArchive(web.documentRoot() + QStringLiteral("large.zip"), fileContent(small), shift));

    TDownloadFileList list(&options);
    TDownloadFileData &record = add(list, QStringLiteral("http://127.0.0.1:%1/zip/large.zip").arg(web.port()));
    ASSERT_TRUE(waitUntil([&] { return directoryLoaded(record); }, zipMemberPeerBoundMs));
    EXPECT_GT(record.ZIP->CDOffset, qint64(shift));
    choose(record, QStringLiteral("...x."));
    ASSERT_EQ(record.ZIP->Ranges.size(), 2u);
    const TZIPFTAEntry range = record.ZIP->Ranges[0];
    EXPECT_GT(range.Start, qint64(shift));
    ASSERT_TRUE(waitUntil([&] { return zipMemberPeerCompleted(record); }, zipMemberPeerBoundMs));

    const auto packed = readZipArchive(record.FileName);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(*packed == chosen(members, QStringLiteral("...x.")));
    bool asked = false;
    for (const ZipMemberPeerRequestLine &request : requests(web, QStringLiteral("/zip/large.zip")))
        asked = asked || request.range.startsWith(QStringLiteral("bytes=%1-").arg(range.Start));
    EXPECT_TRUE(asked) << "the member's range, past 2 GiB";
}

TEST_F(ZipMemberPeers, AWholeDownloadStoppedPartWayRestartsForItsContentsFromNothing)
{
    PeerServer web(PeerServer::Nginx, webOptions());
    ASSERT_TRUE(web.started());
    const std::vector<ZipMember> members = fiveMembers();
    const QString original = folders.root() + QStringLiteral("archive.zip");
    ASSERT_TRUE(writeZipArchive(original, members));
    web.writeDocument(QStringLiteral("archive.zip"), fileContent(original));
    // Member mode is off in both the options and the download, so a plain transfer starts.
    options.UseZIP = false;

    TDownloadFileList list(&options);
    TDownloadFileData &record =
        add(list, QStringLiteral("http://127.0.0.1:%1/zip/archive.zip").arg(web.port()), false);
    ASSERT_TRUE(waitUntil([&] { return record.DownloadedSize > 100000; }, zipMemberPeerBoundMs));
    EXPECT_FALSE(record.ZIP && record.ZIP->MemberMode);
    record.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, zipMemberPeerBoundMs));

    record.RestartForZipContents();
    ASSERT_TRUE(waitUntil([&] { return directoryLoaded(record); }, zipMemberPeerBoundMs));
    // Mode 2 asks for the members of this one download, so its directory is loaded although UseZIP
    // is off.
    EXPECT_EQ(record.ZIPMode, 2);
    EXPECT_EQ(record.ZIP->Members.size(), members.size());
    // The first member lies at the start of the archive, so its range falls where a plain download
    // begins too; its content must come out right all the same.
    choose(record, QStringLiteral("x...."));
    ASSERT_TRUE(waitUntil([&] { return zipMemberPeerCompleted(record); }, zipMemberPeerBoundMs));
    const auto packed = readZipArchive(record.FileName);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(*packed == chosen(members, QStringLiteral("x....")));
}
