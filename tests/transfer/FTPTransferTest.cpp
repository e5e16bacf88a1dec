// The FTP transfer: sizes and dates from replies and listings, and whole downloads through the record
// against vsftpd on 127.0.0.1 with the real timers.
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "DownloadFileTestAccess.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"
#include "downloads/Mirrors.h"
#include "fakes/FakeFileFolder.h"
#include "downloads/SitePasswordList.h"
#include "transfer/DownloadHistory.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestCertificates.h"
#include "transfer/DownloadFTPFile.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/ShownReasons.h"
#include "support/LargeFiles.h"

using namespace Qt::StringLiterals;
using namespace TransferStates;

// Each row feeds one line of text to ParseSizeAndDate and compares what comes back. A size of 0
// and an empty date mean that nothing was found. The file's name goes in with the text, because
// names with blanks or parentheses cannot be told from the rest of the line otherwise, as the rows
// "a b.txt" and "file (1).bin" show.
TEST(FTPTransfer, SizesAndDatesFromRepliesAndListingLines)
{
    // Two clocks, one on either side of March 15. Seen from June 1, "Mar 15 10:30" has passed and
    // reads as 2026; seen from February 1 it still lies ahead, so it reads as 2025. Passing the
    // clock in keeps the rows independent of the day the test runs.
    const QDateTime june(QDate(2026, 6, 1), QTime(12, 0));
    const QDateTime february(QDate(2026, 2, 1), QTime(12, 0));
    const struct
    {
        const char *text;
        const char *name;
        // True for the 150 replies that open a data connection, where the size stands in
        // parentheses as a number of bytes. False for SIZE replies and listing lines.
        bool fromTransfer;
        QDateTime now;
        // Expected size. Text that only begins like a number gives none at all: "213 12x" yields
        // 0, not 12. A link yields 0 too, since the 7 in its line is not taken for the file's
        // size.
        qint64 size;
        // Expected date in the fixed form month/day/year and 24-hour time. Two-digit years turn
        // over after 50: "01-02-50" is 2050 and "01-02-51" is 1951. 12:00AM becomes 00:00:00 and
        // 12:00PM stays 12:00:00.
        const char *date;
    } cases[] = {
        {"213 1048576", "", false, june, 1048576, ""},
        {"213 12x", "", false, june, 0, ""},
        {"150 Opening BINARY mode (binary) data connection for f (1048576 bytes).", "f", true, june, 1048576,
         ""},
        {"150 Opening (1048576 bytes) for (x)", "f", true, june, 0, ""},
        // Digits in parentheses that say no bytes are the name's.
        {"150 Opening BINARY mode data connection for file (1).bin", "file (1).bin", true, june, 0, ""},
        {"150 Opening data connection for x (5)", "x (5)", true, june, 0, ""},
        {"-rw-r--r--    1 0        0          100000 Mar 15 10:30 sample.bin", "sample.bin", false, june,
         100000, "03/15/2026 10:30:00"},
        // A month-name date ahead of now is last year's.
        {"-rw-r--r--    1 0        0          100000 Mar 15 10:30 sample.bin", "sample.bin", false, february,
         100000, "03/15/2025 10:30:00"},
        {"-rw-r--r-- 1 ftp ftp 5 Mar 15 2021 a b.txt", "a b.txt", false, june, 5, "03/15/2021 00:00:00"},
        {"12-31-99  10:30PM  2048 file.bin", "file.bin", false, june, 2048, "12/31/1999 22:30:00"},
        {"01-02-50  12:00AM  7 f", "f", false, june, 7, "01/02/2050 00:00:00"},
        {"01-02-51  12:00PM  7 f", "f", false, june, 7, "01/02/1951 12:00:00"},
        {"01-02-2003  01:05  9 f", "f", false, june, 9, "01/02/2003 01:05:00"},
        {"lrwxrwxrwx 1 0 0 7 Mar 15 10:30 f -> g", "f", false, june, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TFTPSizeAndDate found =
            ParseSizeAndDate(QString::fromLatin1(c.text), QString::fromLatin1(c.name), c.fromTransfer, c.now);
        EXPECT_EQ(found.Size, c.size);
        EXPECT_EQ(found.Date, QLatin1String(c.date));
    }
}

namespace {

// Upper bound in milliseconds for one wait. A wait ends as soon as its condition holds, so a large
// bound costs time only when something has gone wrong.
constexpr int ftpTransferBoundMs = 60000;

// Fills a body from an xorshift generator, taking the low byte of the state at each step. The seed
// is fixed, so equal sizes give equal bytes, and a shorter body is the beginning of a longer one.
// The bytes do not repeat in a short cycle, so a section written at the wrong offset changes the
// file's hash. The seed must not be 0, because xorshift would then stay at 0.
QByteArray patternBody(qint64 size)
{
    QByteArray body(size, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ULL;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        body[i] = char(state);
    }
    return body;
}

// Tests use this fixture in two ways. Some drive the transfer directly through start() and
// runToEnd(), with `record` as its owner; others build their own TDownloadFileData over the shared
// options and call DoStart(), then waitForEnd(). GoogleTest makes a new fixture for each test, so
// changed options do not reach the next test, but they do carry over between the rows of a table
// looped over inside one test.
class FTPTransferRun : public ::testing::Test
{
protected:
    FTPTransferRun()
    {
        // Ceiling for the sections of one download, which a big enough file reaches: 12 MiB split
        // ten ways gives parts of about 1258291 bytes, far above the minimum of 100000 set below.
        // Tests that count connections exactly lower it to 1 or 2.
        options.MaxNumberSections = 10;
        options.MinSectionSize = 100000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.HTTPVer = u"HTTP/1.1"_s;
        record.ID = 7;
        record.SaveDir = folders.root();
        target = folders.root() + u"file.bin"_s;
    }
    // The record keeps one transfer at a time: the old one goes first, taking the record's shared state.
    void makeTransfer()
    {
        // The explicit reset is needed because the assignment alone would build the new transfer
        // while the old one is still alive, and destroy the old one last.
        transfer.reset();
        transfer = std::make_unique<TDownloadFTPFile>(&record.AsTransferOwner());
    }
    // Points the record and a fresh transfer at the same address and target, then starts without
    // waiting; the caller goes on to runToEnd() or a wait of its own. Tests that must set
    // something on the transfer before it starts, such as SiteRules, History or a proxy, repeat
    // these steps themselves.
    void start(const QString &url)
    {
        record.SetURL(url);
        record.FileName = target;
        makeTransfer();
        transfer->SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
        transfer->Start();
    }
    // Waits for the end and returns the highest number of active sections seen. The count is
    // sampled at each check of the condition, so a very short peak can be missed. Running into the
    // time bound is not reported, which is why callers check GetState() afterwards.
    qint32 runToEnd()
    {
        qint32 mostSections = 0;
        waitUntil(
            [&] {
                mostSections = qMax(mostSections, transfer->GetActiveSections());
                // Latches to false at the first check that finds two or more active sections and
                // none of them counted as receiving.
                if (transfer->GetActiveSections() >= 2)
                    receivingWithTwo = receivingWithTwo && transfer->AnySectionReceiving();
                // Downloaded alone is not the end: while the completion is pending the file has
                // not been handed over, and reading it or starting the next row would come too
                // early.
                return transfer->GetState() == Error ||
                       (transfer->GetState() == Downloaded && !transfer->IsCompletionPending());
            },
            ftpTransferBoundMs);
        return mostSections;
    }
    // Until the download has ended in error, or completed and handed its file over.
    static void waitForEnd(const TDownloadFileData &download)
    {
        waitUntil(
            [&] {
                return download.State == StateError ||
                       (download.State == StateDownloaded && download.Transfer &&
                        !download.Transfer->IsCompletionPending());
            },
            ftpTransferBoundMs);
    }
    // Where the received bytes are now. While the partial file exists, or the record is not yet
    // downloaded, that is the target with .QKF appended, for example file.bin.QKF. After that it
    // is record.FileName, which can differ from the target when the download was completed under
    // another name.
    QString dataPath() const
    {
        const QString partial = target + u".QKF"_s;
        return QFile::exists(partial) || record.State != StateDownloaded ? partial : record.FileName;
    }
    // Compares whole log texts. For lines that end in varying details, such as an address or a
    // port, logLinesStarting() matches the beginning instead.
    static bool logHolds(const TDownloadFileData &of, const QString &text)
    {
        return std::any_of(of.LogList.Items.begin(), of.LogList.Items.end(),
                           [&](const TLogItem &item) { return item.Text == text; });
    }
    std::string logText() const { return logText(record); }
    // Joins the log's last 600 lines, each as owner, kind and text; with 1000 lines it starts at
    // index 400. The tests also search this string, so a message that has been pushed out of the
    // last 600 lines is not found.
    static std::string logText(const TDownloadFileData &of)
    {
        QStringList lines;
        for (const TLogItem &item : of.LogList.Items)
            lines << QString::number(item.Owner) + u' ' + QString::number(int(item.Kind)) + u' ' + item.Text;
        return lines.mid(qMax(0, int(lines.size()) - 600)).join(u'\n').toStdString();
    }

    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse. The options must exist before the record that is given their address, and the
    // transfer must go before the record that owns it.
    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileData record{0, nullptr, &options, false};
    QString target;
    std::unique_ptr<TDownloadFTPFile> transfer;
    bool receivingWithTwo = true; // two active sections always count as receiving
};

} // namespace

TEST_F(FTPTransferRun, AFileArrivesByteIdenticalInTenSections)
{
    // Slow enough that no part can finish while the later sections are still logging in, even on a busy machine.
    PeerOptions paced;
    // vsftpd applies this rate, in bytes per second, to each anonymous session. A tenth of 12 MiB
    // then takes about 1258291 / 200000, or 6.3 seconds, which leaves the later sections that long
    // to log in.
    paced.extraConfig = "anon_max_rate=200000\n";
    PeerServer vsftpd(PeerServer::Vsftpd, paced);
    ASSERT_TRUE(vsftpd.started());
    const QByteArray body = patternBody(12 * 1024 * 1024);
    vsftpd.writeDocument(u"big.bin"_s, body);
    start(u"ftp://127.0.0.1:%1/big.bin"_s.arg(vsftpd.port()));
    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    // The peak must equal MaxNumberSections exactly: fewer would mean that a section did not start
    // in time, more that the ceiling was not kept.
    EXPECT_EQ(mostSections, 10) << logText();
    EXPECT_TRUE(receivingWithTwo);
    EXPECT_EQ(transfer->GetSize(), body.size());
    EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

// A proxy's port outside 1 to 65535 ends the download with a reason naming it; the port it would wrap to
// hears nothing.
TEST_F(FTPTransferRun, AProxyPortOutsideThePortsIsNeverWrappedIntoOne)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    TProxySettings proxy;
    proxy.Host = u"127.0.0.1"_s;
    // Adding 65536 leaves the low 16 bits unchanged. If the listener has port 40000, the proxy
    // gets 105536, and cutting that to 16 bits gives 40000 again. A wrapped port would therefore
    // reach this listener and be noticed below.
    proxy.Port = qint32(listener.serverPort()) + 65536;
    proxy.ProxyType = ptSOCKS5;
    // Names under .test are reserved and belong to no real host, so the download cannot succeed by
    // going around the proxy.
    const QString url = u"ftp://files.test/f.bin"_s;
    record.SetURL(url);
    record.FileName = target;
    makeTransfer();
    transfer->SetSource(TURL(url), &proxy, target, 0, {}, {}, 0, true);
    transfer->Start();
    runToEnd();
    EXPECT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_EQ(record.LastReason, PortOutOfRangeReason(proxy.Port));
    // Waits 200 ms for a connection that must not come; running out of time is the expected result
    // here.
    EXPECT_FALSE(listener.waitForNewConnection(200));
}

// Every connection is refused at once, so the errors add up as fast as the ticks allow new
// attempts. The limit of 50 is well above the fixture's 5, and the message has to name the limit
// that was set.
TEST_F(FTPTransferRun, RepeatedErrorsStopTheDownloadAtTheLimit)
{
    RefusingPort refusing;
    options.MaxNumberRestartAttempt = 50;
    start(u"ftp://127.0.0.1:%1/file.bin"_s.arg(refusing.port()));
    // The sections' retries and the error limit run on the ticks, called here rather than waited for.
    for (int second = 0; second < 200 && transfer->GetState() == Downloading; ++second) {
        transfer->OnSectionTimer();
        transfer->OnSectionTimer();
        // The condition is never true, so this simply runs the event loop for 5 ms. The refused
        // connections are reported through it, and without this pause the error ticks would find
        // no new errors to count.
        waitUntil([] { return false; }, 5);
        for (int tick = 0; tick < 2; ++tick)
            transfer->OnErrorTimer();
    }
    waitUntil([&] { return transfer->GetState() == Error; }, ftpTransferBoundMs);
    EXPECT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_NE(logText().find("Maximum number of errors (50) for one download reached"), std::string::npos)
        << logText();
}

// The listing always says March 15 2021 and 5 bytes, while the stored date changes from row to
// row. Dates must be compared as moments, not as text, or a record with the locale's form would
// restart a download that has not changed.
TEST_F(FTPTransferRun, AStoredDateInAnyFormReadsAsTheSameMoment)
{
    const QLocale previous;
    // The default locale belongs to the whole process and decides how the second row's date is
    // written, so it is fixed here and put back at the end. The loop uses EXPECT only; an ASSERT
    // would return from the test and skip the restoring.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    options.UseCheckLastModified = true;
    const struct
    {
        const char *name;
        QString stored;
        bool restarts;
    } cases[] = {
        {"the fixed form", u"03/15/2021 00:00:00"_s, false},
        {"an older record's locale form", QLocale().toString(QDateTime(QDate(2021, 3, 15), QTime(0, 0)),
                                                              QLocale::ShortFormat),
         false},
        {"another moment", u"03/16/2021 00:00:00"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record.LogList.Items.clear();
        makeTransfer();
        // The same size as in the listing line, so that the date alone decides whether the
        // download restarts.
        TDownloadFileTestAccess::Size(*transfer) = 5;
        TDownloadFileTestAccess::LastModified(*transfer) = c.stored;
        transfer->ApplySizeReply(-1, u"-rw-r--r-- 1 ftp ftp 5 Mar 15 2021 a.txt"_s, false, u"a.txt"_s);
        EXPECT_EQ(logText().find("File size or date already changed") != std::string::npos, c.restarts)
            << logText();
        if (!c.restarts) {
            // A matching date is also rewritten: the locale's form is replaced by the fixed one.
            EXPECT_EQ(TDownloadFileTestAccess::LastModified(*transfer), u"03/15/2021 00:00:00"_s);
        }
    }
    QLocale::setDefault(previous);
}

// A section that begins in the middle of a file needs REST to name its offset. With the command
// refused there can be one section, starting at byte 0, even though the options allow ten.
TEST_F(FTPTransferRun, RefusedRestStartsTheOneSectionFromNothing)
{
    PeerOptions noRest;
    noRest.ftpReplies = {{"REST", "502 Command not implemented\r\n"}};
    PeerServer server(PeerServer::ScriptedFtp, noRest);
    ASSERT_TRUE(server.started());
    const QByteArray body = PeerServer::sampleBody();
    // A partial file from an earlier run is no use to a server that cannot resume.
    QFile earlier(target + u".QKF"_s);
    // These 29 bytes would spoil the hash at the end if the transfer continued behind them or left
    // any of them in the file.
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("stale bytes of an earlier run");
    earlier.close();
    start(u"ftp://127.0.0.1:%1/sample.bin"_s.arg(server.port()));
    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    // Checked together with the resume mode on the next line: the refusal has to be recorded in
    // the record as well as acted on during this run.
    EXPECT_EQ(mostSections, 1);
    EXPECT_EQ(record.ResumeMode, quint8(ResumeNotSupported));
    EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

// Each data connection is cut after 300000 bytes of a file of 1048576, and without REST nothing
// can be carried over to the next try. No try can bring the whole file, so the error limit is the
// only way out. With REST the same file would arrive over four connections: three times 300000
// bytes, then 148576.
TEST_F(FTPTransferRun, ATransferWithoutRestCutOnEveryTryEndsInErrorAtTheLimit)
{
    options.MaxNumberRestartAttempt = 2;
    options.AttemptPause = 1;
    PeerOptions scripted;
    scripted.ftpReplies = {{"REST", "502 Command not implemented\r\n"}};
    // The kind of break, the number of bytes before it, and how many data connections it hits; -1
    // stands for all of them.
    scripted.ftpDataFault = {"cut", 300000, -1};
    PeerServer server(PeerServer::ScriptedFtp, scripted);
    ASSERT_TRUE(server.started());
    server.writeDocument(u"big.bin"_s, randomBody(1024 * 1024));
    // Every try starts the file again from its first byte and keeps nothing of what flowed.
    start(u"ftp://127.0.0.1:%1/big.bin"_s.arg(server.port()));

    waitUntil([&] { return transfer->GetState() == Error; }, 30000);
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_NE(logText().find("Maximum number of errors (2) for one download reached"), std::string::npos)
        << logText();
}

namespace {

// A server with or without REST whose data connections break off: every one, closing ("cut") or falling
// silent ("stall"), or only the first.
struct FTPServerBehaviour
{
    const char *name;
    // When false, the test scripts a 502 reply to REST, and the transfer has to treat the server
    // as unable to resume.
    bool rest;
    PeerOptions::DataFault fault;
    // Goes into MaxNumberSections, so it is an upper limit and not a number the transfer must
    // reach.
    qint32 sections;
};

// Joins the fixture to the table's rows, so each row runs as a test of its own with a fresh
// record, options and folder.
class FTPServerBehaviours : public FTPTransferRun, public ::testing::WithParamInterface<FTPServerBehaviour>
{
};

// The breaks come after 300000 bytes of an 800000 byte file. With REST and one section, three
// connections bring 300000, 300000 and 200000 bytes. Without REST a single break is survivable,
// because the second attempt brings all 800000 from the first byte, while a break on every
// connection is not.
const FTPServerBehaviour ftpServerBehaviours[] = {
    {"WithRestCutEvery", true, {"cut", 300000, -1}, 1},
    {"WithRestStallEvery", true, {"stall", 300000, -1}, 1},
    {"WithRestCutOnce", true, {"cut", 300000, 1}, 1},
    {"WithRestCutEveryIn10Sections", true, {"cut", 300000, -1}, 10},
    {"WithoutRestCutEvery", false, {"cut", 300000, -1}, 1},
    {"WithoutRestStallEvery", false, {"stall", 300000, -1}, 1},
    {"WithoutRestCutOnce", false, {"cut", 300000, 1}, 1},
    {"WithoutRestCutEveryIn10Sections", false, {"cut", 300000, -1}, 10},
};

} // namespace

// With REST every break is resumed and the file completes; without it only an attempt that brings the
// whole file completes it, and the download ends in Error at the limit with the data connection's failure.
TEST_P(FTPServerBehaviours, EndInTheExactFileOrInErrorAtTheLimit)
{
    const FTPServerBehaviour &behaviour = GetParam();
    options.MaxNumberRestartAttempt = 2;
    // A stalled connection stays open and reports nothing, so it ends only when the transfer
    // itself gives up on the silence. The interval is therefore much shorter than the fixture's
    // 90; with a long one the stall rows could run into the time bound.
    options.AntiFreezeTimerInterval = 2;
    options.MaxNumberSections = behaviour.sections;
    PeerOptions scripted;
    if (!behaviour.rest)
        scripted.ftpReplies = {{"REST", "502 Command not implemented\r\n"}};
    scripted.ftpDataFault = behaviour.fault;
    PeerServer server(PeerServer::ScriptedFtp, scripted);
    ASSERT_TRUE(server.started());
    const QByteArray body = patternBody(800000);
    server.writeDocument(u"big.bin"_s, body);
    start(u"ftp://127.0.0.1:%1/big.bin"_s.arg(server.port()));

    runToEnd();
    // faultTimes is 1 for a single break and -1 for endless ones, so "greater than 0" picks the
    // rows whose server recovers. WithoutRestCutOnce completes by this condition;
    // WithoutRestCutEvery fails both halves and goes on to the error checks.
    if (behaviour.rest || behaviour.fault.faultTimes > 0) {
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
        EXPECT_EQ(record.ResumeMode, behaviour.rest ? ResumeSupported : ResumeNotSupported);
        return;
    }
    ASSERT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_NE(logText().find("Maximum number of errors (2) for one download reached"), std::string::npos)
        << logText();
    EXPECT_EQ(record.State, StateError);
    EXPECT_EQ(record.ResumeMode, ResumeNotSupported);
    // The log names the limit, but the reason kept in the record must be the failure behind it, so
    // that the user is shown why the attempts failed and not just that there were too many.
    EXPECT_EQ(record.LastReason.TextID, ShownReasonText::DataConnectionFailed) << logText();
}

// The rows' names become part of the test names. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, FTPServerBehaviours, ::testing::ValuesIn(ftpServerBehaviours),
                         [](const auto &info) { return std::string(info.param.name); });

// SIZE and LIST are both refused, so the end of the data is what tells the transfer that the file
// is complete. The one cut comes at 200000 of 600000 bytes, and the connection after it has to
// bring the remaining 400000.
TEST_F(FTPTransferRun, AFileOfUnknownSizeIsFetchedByOneSection)
{
    // No size anywhere, and a cut that makes the transfer last long enough for further sections to be asked
    // for: a part planned past the end would be refused at every try.
    PeerOptions sizeless;
    sizeless.ftpReplies = {{"SIZE", "550 Could not get file size.\r\n"}, {"LIST", "550 No listing here.\r\n"}};
    sizeless.ftpDataFault = {"cut", 200000, 1};
    PeerServer server(PeerServer::ScriptedFtp, sizeless);
    ASSERT_TRUE(server.started());
    const QByteArray body = patternBody(600000);
    server.writeDocument(u"big.bin"_s, body);
    start(u"ftp://127.0.0.1:%1/big.bin"_s.arg(server.port()));
    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(mostSections, 1) << logText();
    EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

// The answers a listing of the file's name may bring, and sizes that are not the file's: a size comes only
// from the file's own line, SIZE or the end of the data, and the file completes with the server's bytes or
// not at all.
TEST_F(FTPTransferRun, AFileTakesItsSizeFromItsOwnEntryOnlyAndEndsWithItsData)
{
    options.MaxNumberRestartAttempt = 2;
    const QByteArray body = patternBody(70000);
    const QByteArray line = "-rw-r--r--  1 ftp ftp  %1 Jan 15 10:30 %2\r\n";
    // Builds a listing line from the template. The template is copied first because
    // QByteArray::replace changes the array it is called on.
    const auto entry = [&](qint64 size, const char *name) {
        return QByteArray(line).replace("%1", QByteArray::number(size)).replace("%2", name);
    };
    const QByteArray folderLines = "total 8\r\ndrwxr-xr-x  2 ftp ftp  4096 Jan 15 10:30 .\r\n"
                                   "drwxr-xr-x  3 ftp ftp  4096 Jan 15 10:30 ..\r\n";
    const struct
    {
        const char *name;
        const char *file;
        QList<QByteArray> listing; // the answer to every LIST; none: the server's own
        QList<std::pair<QByteArray, QByteArray>> replies;
        // A size that is too small does no harm: with 4096 announced and 70000 bytes sent, the
        // file completes with all 70000. A size that is too large cannot be met, since the data
        // ends at 70000 of 200000, and the download must end in Error instead of passing off a
        // short file as complete.
        bool completes;
    } cases[] = {
        {"the file's own line", "file.bin", {entry(body.size(), "file.bin")}, {}, true},
        {"an empty answer", "file.bin", {""}, {}, true},
        {"the folder's own line", "file.bin", {"drwxr-xr-x  2 ftp ftp  4096 Jan 15 10:30 .\r\n"}, {}, true},
        {"a line for another name", "file.bin", {entry(4096, "other.bin")}, {}, true},
        {"a line for a longer name", "file.bin", {entry(4096, "file.bin.sig")}, {}, true},
        {"a line for the name in capitals", "file.bin", {entry(4096, "FILE.BIN")}, {}, true},
        {"the folder with the file",
         "file.bin",
         {folderLines + entry(4096, "file.bin.sig") + entry(body.size(), "file.bin")},
         {},
         true},
        {"the folder without the file",
         "file.bin",
         {folderLines + entry(4096, "a.bin") + entry(5, "b.bin")},
         {},
         true},
        {"a name with a blank is not listed", "a file.bin", {entry(4096, "a")}, {}, true},
        {"the own line gives less than the data", "file.bin", {entry(4096, "file.bin")}, {}, true},
        {"SIZE gives less than the data", "a file.bin", {}, {{"SIZE", "213 4096\r\n"}}, true},
        {"SIZE gives more than the data", "a file.bin", {}, {{"SIZE", "213 200000\r\n"}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerOptions scripted;
        scripted.ftpListing = c.listing;
        scripted.ftpReplies = c.replies;
        PeerServer server(PeerServer::ScriptedFtp, scripted);
        ASSERT_TRUE(server.started());
        server.writeDocument(QString::fromLatin1(c.file), body);
        // The port goes in first and the name last. The encoded name holds "%20", which a later
        // arg() call would take for a place marker of its own.
        const QString url = u"ftp://127.0.0.1:%1/%2"_s.arg(server.port())
                                .arg(QString::fromLatin1(c.file).replace(u' ', u"%20"_s));
        start(url);

        runToEnd();
        const QByteArray commands = server.logFile(u"scriptedftpd.log"_s);
        // The name is not quoted in a LIST command, so a server could read "a file.bin" as two
        // names and answer for "a". The rows with a blank in the name therefore have to get by
        // without a listing, and the SIZE rows use such a name to make SIZE the one source of the
        // size.
        EXPECT_FALSE(commands.contains("LIST -la a file.bin")) << commands.toStdString();
        if (!c.completes) {
            EXPECT_EQ(transfer->GetState(), Error) << logText();
            // Skips the clean-up at the end of the loop. The failing row stands last in the table,
            // so no later row starts with its partial file.
            continue;
        }
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256))
            << logText();
        EXPECT_EQ(record.URL, url) << "the download stays on its own address";
        // The transfer goes before its file is deleted, and the next row, which uses the same
        // target, then finds neither.
        transfer.reset();
        QFile::remove(dataPath());
    }
}

// Feeds replies straight to ApplySizeReply, with no server and no started transfer. The three
// calls build on one another: a size is taken, the same size is repeated, and then it is put in
// doubt.
TEST_F(FTPTransferRun, ASizeIsConfirmedOnceAndAZeroSizeWithdrawsIt)
{
    makeTransfer();
    // Two pairs of parentheses, of which the last one holds the size; "(a)" must not stop the
    // search.
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"150 Opening (a) data connection (1048576 bytes)"_s, true, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    EXPECT_TRUE(transfer->SizeConfirmed);
    // The same size again changes nothing.
    record.LogList.Items.clear();
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"150 Opening (1048576 bytes)"_s, true, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    // The log was emptied just before, so a line in it would show that the known size had been
    // handled as new.
    EXPECT_TRUE(record.LogList.Items.empty()) << logText();
    // SIZE 0 for a known size is refused.
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"213 0"_s, false, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    // The known size stays but no longer counts as confirmed. The call returns true all the same,
    // so its return value does not tell a refused size from an accepted one.
    EXPECT_FALSE(transfer->SizeConfirmed);
}

// The address carries no user or password. They come from a site rule that is filed under host and
// port, so the rule must name the port this server was given.
TEST_F(FTPTransferRun, AnAddressWithoutLoginTakesTheSiteRulesLogin)
{
    PeerServer pureFtpd(PeerServer::PureFtpd);
    ASSERT_TRUE(pureFtpd.started());
    TSitePasswordList siteRules(folders.root() + u"1.SPL"_s);
    siteRules.AddSite(u"127.0.0.1:%1"_s.arg(pureFtpd.port()), QLatin1String(PeerServer::ftpUser),
                      QLatin1String(PeerServer::ftpPassword), QString(), 0, 0, 1, 0);
    const QString url = u"ftp://127.0.0.1:%1/sample.bin"_s.arg(pureFtpd.port());
    record.SetURL(url);
    record.FileName = target;
    makeTransfer();
    // The rules are set on the transfer itself, after it is made and before it starts, which is
    // why start() cannot be used here.
    transfer->SiteRules = &siteRules;
    transfer->SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
    transfer->Start();
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(dataPath()),
              QCryptographicHash::hash(PeerServer::sampleBody(), QCryptographicHash::Sha256));
}

namespace {

// The history of finished downloads, holding one file for any address of its size.
class OneFileHistory final : public IDownloadHistory
{
public:
    // Compares sizes and ignores the address. An empty string means that nothing was found.
    QString FindDownloadedFile(const QString &, qint64 size) override { return size == Size ? Path : QString(); }
    QString Path;
    qint64 Size = 0;
};

// Returns an empty array when the file cannot be opened. Comparing it with a body that is not
// empty then fails as a normal expectation, but a missing file and an empty one look the same.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace {

// Counts log lines by their beginning, which lets a test state how many connections or commands a
// download used, such as one "PASV" for each data connection.
qsizetype logLinesStarting(const TDownloadFileData &download, const QString &start)
{
    return std::count_if(download.LogList.Items.begin(), download.LogList.Items.end(),
                         [&](const TLogItem &item) { return item.Text.startsWith(start); });
}

// The "user:password@" part of an address. It is empty for vsftpd, which the tests use without a
// login, so the result can be put in front of the host in either case.
QString loginPart(PeerServer::Kind kind)
{
    return kind == PeerServer::Vsftpd
               ? QString()
               : QString::fromLatin1(PeerServer::ftpUser) + u':' + QString::fromLatin1(PeerServer::ftpPassword) +
                     u'@';
}

} // namespace

// Goes through both ways a file can turn out to be present already, under the target name or
// through the history, with both answers. "No" ends as downloaded with the file that is there;
// "yes" fetches it again, under sample[1].bin when the name is taken.
TEST_F(FTPTransferRun, AFileAlreadyOnDiskIsAskedAboutBeforeItComesAgain)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(vsftpd.started());
    target = folders.root() + u"sample.bin"_s; // the name the address gives
    const QByteArray body = PeerServer::sampleBody();
    const QByteArray earlier(body.size(), 'x'); // same size, other bytes: shows whether the file came again
    const QString elsewhere = folders.root() + u"kept/sample.bin"_s;
    const struct
    {
        const char *name;
        bool onDiskUnderTarget;
        int answer;
        // The number of the question expected. In the first two rows the history offers a file of
        // the right size too, yet the question must be the one about the existing name.
        int question;
        QString completedAs;
        QByteArray completedBytes;
    } cases[] = {
        {"same name, no: complete under the existing file", true, MessageBoxNo, 20119, target, earlier},
        {"same name, yes: downloaded again beside it", true, MessageBoxYes, 20119,
         folders.root() + u"sample[1].bin"_s, body},
        {"found in the history, no: complete as the found file", false, MessageBoxNo, 20120, elsewhere,
         earlier},
        {"found in the history, yes: downloaded again", false, MessageBoxYes, 20120, target, body},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever the earlier rows left under the names this row may use; a leftover
        // sample[1].bin would push the new file to a different name.
        for (const QString &left : {target, target + u".QKF"_s, folders.root() + u"sample[1].bin"_s})
            QFile::remove(left);
        folders.writeFile(c.onDiskUnderTarget ? u"sample.bin"_s : u"kept/sample.bin"_s, earlier);
        OneFileHistory history;
        history.Path = elsewhere;
        history.Size = body.size();
        options.UseSearchFileInHistory = true;
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = {c.answer};
        // Has to be set again for each row because the run clears it, as the check near the end of
        // the loop confirms. The other record fields here are likewise put back to the state
        // before a download.
        record.CheckExistingFile = true;
        record.SetSaveAs(QString());
        record.State = StatePaused;
        record.LogList.Items.clear();
        const QString url = u"ftp://127.0.0.1:%1/sample.bin"_s.arg(vsftpd.port());
        record.SetURL(url);
        record.FileName = target;
        record.SaveDir = folders.root();
        makeTransfer();
        transfer->History = &history;
        transfer->SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
        transfer->Start();
        runToEnd();
        ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
        // Asked exactly once: no question would mean the file was taken or replaced silently, and
        // a second one that the answer was not kept.
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBoxOnce(%1"_s.arg(c.question)).size(), 1)
            << services.MainWindow.Calls.join(u'\n').toStdString();
        EXPECT_EQ(record.FileName, c.completedAs);
        EXPECT_TRUE(fileBytes(dataPath()) == c.completedBytes);
        // Holds for "yes" as well as "no": the repeated download must go beside the existing file
        // and not into it.
        if (c.onDiskUnderTarget) {
            EXPECT_TRUE(fileBytes(target) == earlier) << "the file on disk was written";
        }
        EXPECT_FALSE(record.CheckExistingFile);
        QFile::remove(elsewhere);
    }
}

// Calls StopWithError directly, so no server is needed. A stop with true sets ErrorRetryable to
// the value of UseErrorIgnoring; a stop with false leaves it alone, which shows in the second
// round, where it must still be true afterwards.
TEST_F(FTPTransferRun, AStopAfterTheErrorLimitMarksTheDownloadForARetryWhenErrorsAreIgnored)
{
    for (const bool ignoring : {false, true}) {
        SCOPED_TRACE(ignoring);
        options.UseErrorIgnoring = ignoring;
        record.ErrorRetryable = false;
        makeTransfer();
        transfer->StopWithError(true);
        EXPECT_EQ(record.ErrorRetryable, ignoring);
        transfer->StopWithError(false);
        EXPECT_EQ(record.ErrorRetryable, ignoring) << "a stop without retry changes nothing";
    }
}

// The first address refuses the connection, so the file can come only from the mirror. This test
// goes through a record and DoStart(), because moving from FTP to HTTP needs another kind of
// transfer, and a single TDownloadFTPFile could not show that.
TEST_F(FTPTransferRun, AMirrorTakesOverFromAServerThatRefuses)
{
    RefusingPort refusing;
    PeerServer web(PeerServer::Nginx);
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(web.started());
    ASSERT_TRUE(vsftpd.started());
    const struct
    {
        const char *name;
        QString mirror;
        bool staysFTP; // an ftp mirror restarts the same transfer; an http one goes on through the record
    } cases[] = {
        {"an http mirror", u"http://127.0.0.1:%1/sample.bin"_s.arg(web.port()), false},
        {"an ftp mirror", u"ftp://127.0.0.1:%1/sample.bin"_s.arg(vsftpd.port()), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDownloadFileData download(0, nullptr, &options, false);
        download.ID = 8;
        download.SaveDir = folders.root();
        download.SetURL(u"ftp://127.0.0.1:%1/sample.bin"_s.arg(refusing.port()));
        download.Mirrors = std::make_unique<TMirrors>();
        download.Mirrors->SetFromText(c.mirror, false);
        download.DoStart();
        waitForEnd(download);
        ASSERT_EQ(download.State, StateDownloaded) << logText(download);
        // The cast tells which kind of transfer finished the download: non-null for an FTP one,
        // null for the HTTP one that took its place. The count of GET lines below checks the same
        // from the log.
        EXPECT_EQ(dynamic_cast<TDownloadFTPFile *>(download.Transfer) != nullptr, c.staysFTP);
        EXPECT_EQ(logLinesStarting(download, u"GET /sample.bin"_s), c.staysFTP ? 0 : 1) << logText(download);
        EXPECT_TRUE(fileBytes(download.FileName) == PeerServer::sampleBody());
        // Both rows save sample.bin to the same folder, so the name must be free again before the
        // second one.
        QFile::remove(download.FileName);
    }
}

TEST_F(FTPTransferRun, AFileThatChangedOnTheServerSinceTheLastRunComesAnew)
{
    PeerOptions paced;
    // Slows each session to 200000 bytes per second. Even split into ten parts of about 209715
    // bytes, the file needs roughly a second, which leaves time to stop it after 100000 bytes.
    paced.extraConfig = "anon_max_rate=200000\n";
    PeerServer vsftpd(PeerServer::Vsftpd, paced);
    ASSERT_TRUE(vsftpd.started());
    vsftpd.writeDocument(u"changing.bin"_s, patternBody(2 * 1024 * 1024));
    TDownloadFileData download(0, nullptr, &options, false);
    download.ID = 9;
    download.SaveDir = folders.root();
    download.SetURL(u"ftp://127.0.0.1:%1/changing.bin"_s.arg(vsftpd.port()));
    download.DoStart();
    ASSERT_TRUE(waitUntil([&] { return download.Transfer && download.Transfer->GetDownloaded() > 100000; },
                          ftpTransferBoundMs));
    download.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return download.State == StatePaused; }, ftpTransferBoundMs));
    // The size of the first run must survive the stop, since the second run compares the server's
    // answer with it.
    EXPECT_EQ(download.Size, 2 * 1024 * 1024);

    // patternBody starts from the same seed, so these are the first 300000 bytes of the earlier
    // file. The change shows in the size and date, not in the bytes at the beginning.
    const QByteArray changed = patternBody(300000);
    vsftpd.writeDocument(u"changing.bin"_s, changed);
    // Emptied so that the restart message looked for below can come from the second run alone.
    download.LogList.Items.clear();
    download.DoStart();
    waitForEnd(download);
    ASSERT_EQ(download.State, StateDownloaded) << logText(download);
    EXPECT_TRUE(logHolds(download, u"Restart download. File size or date already changed"_s)) << logText(download);
    EXPECT_EQ(download.Size, changed.size());
    EXPECT_TRUE(fileBytes(download.FileName) == changed);
}

// Each folder's listing is merged into the tree, all over the job's one control connection: with TLS,
// every data connection resumes that connection's session.
TEST_F(FTPTransferRun, ASiteExplorerJobListsFolderAfterFolderOverOneControlConnection)
{
    // Lives until the end of the test, so the certificates of the TLS rows are accepted without a
    // question.
    TrustTestAuthority trust;
    const struct
    {
        const char *name;
        PeerServer::Kind kind;
        quint8 sslType; // the record's: mode + 2
        bool passive;
        int folders;
    } cases[] = {
        {"vsftpd, plain", PeerServer::Vsftpd, 0, true, 2},
        {"vsftpd, TLS, passive", PeerServer::Vsftpd, 4, true, 6},
        {"vsftpd, TLS, active", PeerServer::Vsftpd, 4, false, 6},
        {"proftpd, TLS, passive", PeerServer::Proftpd, 4, true, 6},
        {"proftpd, TLS, active", PeerServer::Proftpd, 4, false, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerServer server(c.kind);
        ASSERT_TRUE(server.started());
        options.UseFTPPASVMode = c.passive;
        const bool login = c.kind != PeerServer::Vsftpd;
        FakeMainHost host(u"ftp"_s, u"localhost"_s, server.port(), login ? QLatin1String(PeerServer::ftpUser) : QString(),
                          login ? QLatin1String(PeerServer::ftpPassword) : QString());
        QList<IFileFolder *> listed;
        for (int k = 0; k < c.folders; ++k) {
            const QString name = u"f%1"_s.arg(k);
            // Folder k gets k + 1 files of 1, 2, up to k + 1 bytes. Folder 2 thus holds 3 files
            // with 1 + 2 + 3 = 6 bytes, which is (k + 1) * (k + 2) / 2. No two folders agree in
            // count or total, so a listing merged into the wrong folder is noticed.
            for (int file = 0; file <= k; ++file)
                server.writeDocument(name + u"/file%1.bin"_s.arg(file), QByteArray(file + 1, 'x'));
            listed << host.Root()->MergeChild({name, u'/' + name + u'/', 0, 0, fkFolder});
        }
        TDownloadFileData job(0, nullptr, &options, false);
        job.ID = 10;
        job.SaveDir = folders.root();
        job.FTPSSLType = c.sslType;
        job.SetURL(u"ftp://%1localhost:%2/"_s.arg(loginPart(c.kind)).arg(server.port()));
        TDownloadFile *transfer = nullptr;
        QStringList expectedCalls;
        for (IFileFolder *folder : listed) {
            job.StartFromSiteExplorer(folder);
            // Keeps the transfer that served the first folder. The comparison after the loop then
            // shows that the job went on with the same object and did not build a new one for a
            // later folder.
            transfer = transfer ? transfer : job.Transfer;
            expectedCalls << u"OnFolderListed(%1)"_s.arg(folder->Path());
            ASSERT_TRUE(
                waitUntil([&] { return host.Calls.size() == expectedCalls.size(); }, ftpTransferBoundMs))
                << logText(job);
            // Must hold before the next folder is started, because the next
            // StartFromSiteExplorer() is expected to go on over this connection.
            ASSERT_TRUE(job.Transfer && job.Transfer->CanReuseConnection()) << logText(job);
        }
        EXPECT_EQ(job.Transfer, transfer);
        EXPECT_EQ(host.Calls, expectedCalls);
        for (int k = 0; k < c.folders; ++k) {
            qint64 files = 0, bytes = 0;
            for (int i = 0; i < listed[k]->ChildCount(); ++i) {
                if (listed[k]->Child(i)->Kind() == fkFile) {
                    ++files;
                    bytes += listed[k]->Child(i)->Size();
                }
            }
            EXPECT_EQ(files, k + 1) << k;
            EXPECT_EQ(bytes, (k + 1) * (k + 2) / 2) << k;
        }
        // One connect for the whole job, against one PASV or PORT for each folder: the control
        // connection is shared and the data connections are not. In TLS rows each data connection
        // must be secured too, and in the plain row none.
        EXPECT_EQ(logLinesStarting(job, u"Start connection to"_s), 1) << logText(job);
        EXPECT_EQ(logLinesStarting(job, c.passive ? u"PASV"_s : u"PORT "_s), c.folders) << logText(job);
        EXPECT_EQ(logLinesStarting(job, u"Data connection secured"_s), c.sslType ? c.folders : 0) << logText(job);
    }
}

// Each listing's data connection is parked when it ends and freed while the control connection stays open
// for the next folder, with no main window to ask and no section-manager pass to come.
TEST_F(FTPTransferRun, ASiteExplorerJobFreesEachListingsDataConnection)
{
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        PeerServer server(PeerServer::Vsftpd);
        ASSERT_TRUE(server.started());
        options.UseFTPPASVMode = passive;
        FakeMainHost host(u"ftp"_s, u"localhost"_s, server.port(), QString(), QString());
        QList<IFileFolder *> listed;
        for (int k = 0; k < 3; ++k) {
            const QString name = u"d%1"_s.arg(k);
            server.writeDocument(name + u"/file.bin"_s, QByteArray(k + 1, 'x'));
            listed << host.Root()->MergeChild({name, u'/' + name + u'/', 0, 0, fkFolder});
        }
        TDownloadFileData job(0, nullptr, &options, false);
        job.ID = 12;
        job.SaveDir = folders.root();
        job.SetURL(u"ftp://localhost:%1/"_s.arg(server.port()));
        // Takes the main window away for this row and puts it back on every way out, including the
        // return inside a failed ASSERT. The guard is declared after the job, so the window is
        // back before the job is destroyed.
        const QScopeGuard restoreWindow(
            [window = std::exchange(AppContext().MainWindow, nullptr)] { AppContext().MainWindow = window; });
        for (IFileFolder *folder : listed) {
            // The number of calls so far, read before the start, so that the wait below ends with
            // this folder's report and not an earlier one.
            const qsizetype calls = host.Calls.size();
            job.StartFromSiteExplorer(folder);
            ASSERT_TRUE(waitUntil([&] { return host.Calls.size() > calls; }, ftpTransferBoundMs))
                << logText(job);
            ASSERT_TRUE(job.Transfer && job.Transfer->CanReuseConnection()) << logText(job);
            // The listing is reported before its data connection has to be gone, so the release
            // gets up to 5 seconds of its own. Checking after each folder keeps one left-over
            // socket from hiding behind the next.
            EXPECT_TRUE(waitUntil(
                [&] { return TDownloadFileTestAccess::ParkedSockets(*job.Transfer).empty(); }, 5000))
                << TDownloadFileTestAccess::ParkedSockets(*job.Transfer).size();
        }
        EXPECT_EQ(logLinesStarting(job, u"Start connection to"_s), 1) << logText(job);
    }
}

// --- FTPS data connections ---

TEST_F(FTPTransferRun, AFileArrivesByteIdenticalOverTLSDataConnections)
{
    TrustTestAuthority trust;
    const struct
    {
        const char *name;
        PeerServer::Kind kind;
        PeerServer::PortRole role;
        quint8 sslType; // the record's: mode + 2
        bool passive;
        bool clientCertificate = false; // the server wants one, on the data connections too
    } cases[] = {
        {"vsftpd, explicit, passive", PeerServer::Vsftpd, PeerServer::Main, 4, true},
        {"vsftpd, explicit, active", PeerServer::Vsftpd, PeerServer::Main, 4, false},
        {"vsftpd, implicit, passive", PeerServer::Vsftpd, PeerServer::TlsImplicit, 5, true},
        {"vsftpd, implicit, active", PeerServer::Vsftpd, PeerServer::TlsImplicit, 5, false},
        {"proftpd, explicit, passive", PeerServer::Proftpd, PeerServer::Main, 4, true},
        {"proftpd, explicit, active", PeerServer::Proftpd, PeerServer::Main, 4, false},
        {"proftpd, a client certificate, passive", PeerServer::Proftpd, PeerServer::Main, 4, true, true},
        {"proftpd, a client certificate, active", PeerServer::Proftpd, PeerServer::Main, 4, false, true},
        {"pure-ftpd, explicit, passive", PeerServer::PureFtpd, PeerServer::Main, 4, true},
        {"pure-ftpd, explicit, active", PeerServer::PureFtpd, PeerServer::Main, 4, false},
    };
    const QString certificates = TestCertificates::instance().folder();
    // With one section the number of data connections is exact, one for the listing and one for
    // the file, and the counts of 2 below rely on it.
    options.MaxNumberSections = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerOptions peer;
        // Makes ProFTPD demand a client certificate signed by the test authority. A transfer that
        // showed its certificate on the control connection alone would fail at the first data
        // connection.
        if (c.clientCertificate)
            peer.extraConfig = "TLSVerifyClient on\nTLSCACertificateFile @CERTS@/ca.crt\n";
        PeerServer server(c.kind, peer);
        ASSERT_TRUE(server.started());
        options.UseFTPPASVMode = c.passive;
        TDownloadFileData download(0, nullptr, &options, false);
        download.ID = 11;
        download.SaveDir = folders.root();
        download.FTPSSLType = c.sslType;
        if (c.clientCertificate) {
            download.CertificatFileName = certificates + u"/client.crt"_s;
            download.PrivateKeyFileName = certificates + u"/leaf.key"_s;
        }
        download.SetURL(u"ftp://%1localhost:%2/sample.bin"_s.arg(loginPart(c.kind)).arg(server.port(c.role)));
        download.DoStart();
        waitForEnd(download);
        ASSERT_EQ(download.State, StateDownloaded) << logText(download);
        EXPECT_TRUE(fileBytes(download.FileName) == PeerServer::sampleBody());
        // PROT P asks the server to encrypt the data connections. Without it the control
        // connection would be protected while the file itself crossed in the clear.
        EXPECT_TRUE(logHolds(download, u"PROT P"_s)) << logText(download);
        // The listing, then the file: two data connections on the one control connection.
        EXPECT_EQ(logLinesStarting(download, c.passive ? u"PASV"_s : u"PORT "_s), 2) << logText(download);
        EXPECT_EQ(logLinesStarting(download, u"Data connection secured"_s), 2) << logText(download);
        QFile::remove(download.FileName);
    }
}

TEST_F(FTPTransferRun, ACertificateAcceptedOnTheControlConnectionCoversItsDataConnections)
{
    PeerServer vsftpd(PeerServer::Vsftpd);
    ASSERT_TRUE(vsftpd.started());
    options.MaxNumberSections = 1;
    // A single answer for a single question. The self-signed port is used and the test authority
    // is not trusted here, so the control connection has to ask.
    services.MainWindow.MessageBoxAnswers = {MessageBoxYes};
    TDownloadFileData download(0, nullptr, &options, false);
    download.ID = 13;
    download.SaveDir = folders.root();
    download.FTPSSLType = 4;
    download.SetURL(u"ftp://localhost:%1/sample.bin"_s.arg(vsftpd.port(PeerServer::TlsSelfSigned)));
    download.DoStart();
    // The first control connection stops for the question; the yes starts the download again.
    waitUntil([&] { return download.State == StateDownloaded && !download.Transfer->IsCompletionPending(); },
              ftpTransferBoundMs);
    ASSERT_EQ(download.State, StateDownloaded) << logText(download);
    EXPECT_TRUE(fileBytes(download.FileName) == PeerServer::sampleBody());
    // The two data connections present the same certificate and must not ask again; another
    // question would raise this count to 2.
    EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox("_s).size(), 1)
        << services.MainWindow.Calls.join(u'\n').toStdString();
    EXPECT_EQ(logLinesStarting(download, u"Data connection secured"_s), 2) << logText(download);
}

TEST(FTPSData, OnlyTheControlConnectionsOwnCertificateGoesUnasked)
{
    const QString folder = TestCertificates::instance().folder();
    ASSERT_FALSE(folder.isEmpty()) << TestCertificates::instance().failure().toStdString();
    // Returns a null certificate when the file is missing or holds none, and the assertion below
    // then stops the test before the comparisons.
    const auto load = [&](const char *name) {
        const QList<QSslCertificate> found = QSslCertificate::fromPath(folder + u'/' + QLatin1String(name));
        return found.isEmpty() ? QSslCertificate() : found.first();
    };
    const QSslCertificate selfSigned = load("selfsigned.crt");
    const QSslCertificate other = load("localhost.crt");
    ASSERT_FALSE(selfSigned.isNull() || other.isNull());
    EXPECT_TRUE(ControlCertificateCovers(selfSigned, selfSigned));
    EXPECT_FALSE(ControlCertificateCovers(selfSigned, other));
    // Two null certificates are equal to each other, so a plain comparison would let a connection
    // without any certificate pass. Their absence must count as not covered.
    EXPECT_FALSE(ControlCertificateCovers(QSslCertificate(), QSslCertificate()));
}

// The refusal comes twice. After the first, over TLS 1.3, the download connects again with TLS
// 1.2; after the second there is nothing further to try and it ends in error. That gives two
// refusals, one reconnect and one secured control connection of each version.
TEST_F(FTPTransferRun, AServerThatWantsItsTLSSessionResumedGetsTLS12AndThenStopsTheDownload)
{
    TrustTestAuthority trust;
    options.MaxNumberSections = 1;
    // This server refuses the first file transfer of every control connection, whatever the session.
    PeerOptions script;
    script.ftpReplies = {{"RETR", "522 SSL connection failed: session reuse required\r\n"}};
    PeerServer server(PeerServer::ScriptedFtp, script);
    ASSERT_TRUE(server.started());
    TDownloadFileData download(0, nullptr, &options, false);
    download.ID = 12;
    download.SaveDir = folders.root();
    download.FTPSSLType = 4;
    download.SetURL(u"ftp://localhost:%1/sample.bin"_s.arg(server.port()));
    download.DoStart();
    waitForEnd(download);
    ASSERT_EQ(download.State, StateError) << logText(download);
    EXPECT_EQ(logLinesStarting(download,
                               u"The server refused a data connection that did not resume the TLS session: 522"_s),
              2)
        << logText(download);
    EXPECT_EQ(logLinesStarting(download, u"Connect again with TLS 1.2"_s), 1) << logText(download);
    EXPECT_EQ(logLinesStarting(download, u"Connection secured (TLSv1.3)"_s), 1) << logText(download);
    EXPECT_EQ(logLinesStarting(download, u"Connection secured (TLSv1.2)"_s), 1) << logText(download);
    // No file may appear under the final name, since no transfer of it was ever accepted.
    EXPECT_FALSE(QFile::exists(download.FileName));
}

// A further section whose login the server refuses for good closes alone while the first receives: the file
// arrives whole through the first, and no further section tries the login again.
TEST_F(FTPTransferRun, AFurtherSectionRefusedAtItsLoginClosesAloneWhileAnotherReceives)
{
    options.MaxNumberSections = 2;
    // Low enough for the 400000 byte file to be shared between two sections; the refused second
    // session that the test waits for depends on this split.
    options.MinSectionSize = 10000;
    const struct
    {
        const char *name;
        QByteArray command;
        QByteArray reply;
    } cases[] = {
        {"530 to PASS", "PASS", "530 Login incorrect."},
        {"501 to PASS", "PASS", "501 Syntax error in parameters."},
        {"500 to USER", "USER", "500 Unknown command."},
    };
    const QByteArray body = patternBody(400000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer ftp;
        ftp.addFile("/big.bin", body);
        // About two seconds for the whole file; every login but the first is refused.
        ftp.pieceSize = 2000;
        ftp.pieceMs = 10;
        // Sessions are counted from 0, so session 0 logs in normally and those from 1 to 9 get the
        // refusal. That is more than the test expects to see, so a repeated login would be refused
        // as well and show up in the session count.
        for (int session = 1; session < 10; ++session)
            ftp.sessionReplies[session] = {{c.command, c.reply}};
        TDownloadFileData download(0, nullptr, &options, false);
        download.ID = 21;
        download.SaveDir = folders.root();
        download.SetURL(u"ftp://127.0.0.1:%1/big.bin"_s.arg(ftp.port()));
        download.DoStart();
        // Waits until the second session has been opened and closed again. The state checked next
        // must still be StateDownloading: the refusal may end that section but not the download.
        ASSERT_TRUE(waitUntil([&] { return ftp.sessions() >= 2 && !ftp.sessionOpen(1); }, ftpTransferBoundMs))
            << logText(download);
        EXPECT_EQ(download.State, StateDownloading) << logText(download);
        waitForEnd(download);
        ASSERT_EQ(download.State, StateDownloaded) << logText(download);
        EXPECT_TRUE(fileBytes(download.FileName) == body);
        // Exactly the first session and the refused one; a further try at the login would have
        // opened a third.
        EXPECT_EQ(ftp.sessions(), 2) << logText(download);
        QFile::remove(download.FileName);
    }
}
