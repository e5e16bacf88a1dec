// The FTP transfer: sizes and dates from replies and listings, and whole downloads through the record
// against vsftpd on 127.0.0.1 with the real timers.
#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "DownloadFileTestAccess.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "support/RefusingPort.h"
#include "transfer/DownloadFTPFile.h"

using namespace Qt::StringLiterals;
using namespace TransferStates;

TEST(FTPTransfer, SizesAndDatesFromRepliesAndListingLines)
{
    const QDateTime june(QDate(2026, 6, 1), QTime(12, 0));
    const QDateTime february(QDate(2026, 2, 1), QTime(12, 0));
    const struct
    {
        const char *text;
        const char *name;
        bool fromTransfer;
        QDateTime now;
        qint64 size;
        const char *date;
    } cases[] = {
        {"213 1048576", "", false, june, 1048576, ""},
        {"213 12x", "", false, june, 0, ""},
        {"150 Opening BINARY mode (binary) data connection for f (1048576 bytes).", "f", true, june, 1048576,
         ""},
        {"150 Opening (1048576 bytes) for (x)", "f", true, june, 0, ""},
        {"-rw-r--r--    1 0        0          100000 Mar 15 10:30 sample.bin", "sample.bin", false, june, 100000,
         "03/15/2026 10:30:00"},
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

constexpr int boundMs = 60000;

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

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

class FTPTransferRun : public ::testing::Test
{
protected:
    FTPTransferRun()
    {
        options.MaxNumberSections = 10;
        options.MinSectionSize = 100000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        record.ID = 7;
        record.SaveDir = folders.root();
        target = folders.root() + u"file.bin"_s;
    }
    void start(const QString &url)
    {
        record.SetURL(url);
        record.FileName = target;
        transfer = std::make_unique<TDownloadFTPFile>(&record.AsTransferOwner());
        transfer->SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
        transfer->Start();
    }
    qint32 runToEnd()
    {
        qint32 mostSections = 0;
        waitUntil(
            [&] {
                mostSections = qMax(mostSections, transfer->GetActiveSections());
                if (transfer->GetActiveSections() >= 2)
                    receivingWithTwo = receivingWithTwo && transfer->AnySectionReceiving();
                return transfer->GetState() == Error ||
                       (transfer->GetState() == Downloaded && !transfer->IsCompletionPending());
            },
            boundMs);
        return mostSections;
    }
    QString dataPath() const
    {
        const QString partial = target + u".QKF"_s;
        return QFile::exists(partial) || record.State != StateDownloaded ? partial : record.FileName;
    }
    std::string logText() const
    {
        QStringList lines;
        for (const TLogItem &item : record.LogList.Items)
            lines << QString::number(item.Owner) + u' ' + QString::number(int(item.Kind)) + u' ' + item.Text;
        return lines.mid(qMax(0, int(lines.size()) - 60)).join(u'\n').toStdString();
    }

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
    paced.extraConfig = "anon_max_rate=200000\n";
    PeerServer vsftpd(PeerServer::Vsftpd, paced);
    ASSERT_TRUE(vsftpd.started());
    const QByteArray body = patternBody(12 * 1024 * 1024);
    vsftpd.writeDocument(u"big.bin"_s, body);
    start(u"ftp://127.0.0.1:%1/big.bin"_s.arg(vsftpd.port()));
    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(mostSections, 10) << logText();
    EXPECT_TRUE(receivingWithTwo);
    EXPECT_EQ(transfer->GetSize(), body.size());
    EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(FTPTransferRun, RepeatedErrorsStopTheDownloadAtTheLimit)
{
    RefusingPort refusing;
    options.MaxNumberRestartAttempt = 50;
    start(u"ftp://127.0.0.1:%1/file.bin"_s.arg(refusing.port()));
    // The sections' retries and the error limit run on the ticks, called here rather than waited for.
    for (int second = 0; second < 200 && transfer->GetState() == Downloading; ++second) {
        transfer->OnSectionTimer();
        transfer->OnSectionTimer();
        waitUntil([] { return false; }, 5);
        for (int tick = 0; tick < 2; ++tick)
            transfer->OnErrorTimer();
    }
    waitUntil([&] { return transfer->GetState() == Error; }, boundMs);
    EXPECT_EQ(transfer->GetState(), Error) << logText();
    EXPECT_NE(logText().find("Maximum number of errors (50) for one download reached"), std::string::npos)
        << logText();
}

TEST_F(FTPTransferRun, AStoredDateInAnyFormReadsAsTheSameMoment)
{
    const QLocale previous;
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
        transfer = std::make_unique<TDownloadFTPFile>(&record.AsTransferOwner());
        TDownloadFileTestAccess::Size(*transfer) = 5;
        TDownloadFileTestAccess::LastModified(*transfer) = c.stored;
        transfer->ApplySizeReply(-1, u"-rw-r--r-- 1 ftp ftp 5 Mar 15 2021 a.txt"_s, false, u"a.txt"_s);
        EXPECT_EQ(logText().find("File size or date already changed") != std::string::npos, c.restarts)
            << logText();
        if (!c.restarts)
            EXPECT_EQ(TDownloadFileTestAccess::LastModified(*transfer), u"03/15/2021 00:00:00"_s);
    }
    QLocale::setDefault(previous);
}

TEST_F(FTPTransferRun, RefusedRestStartsTheOneSectionFromNothing)
{
    PeerOptions noRest;
    noRest.ftpReplies = {{"REST", "502 Command not implemented\r\n"}};
    PeerServer server(PeerServer::ScriptedFtp, noRest);
    ASSERT_TRUE(server.started());
    const QByteArray body = PeerServer::sampleBody();
    // A partial file from an earlier run is no use to a server that cannot resume.
    QFile earlier(target + u".QKF"_s);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("stale bytes of an earlier run");
    earlier.close();
    start(u"ftp://127.0.0.1:%1/sample.bin"_s.arg(server.port()));
    const qint32 mostSections = runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(mostSections, 1);
    EXPECT_EQ(record.ResumeMode, quint8(ResumeNotSupported));
    EXPECT_EQ(fileSha256(dataPath()), QCryptographicHash::hash(body, QCryptographicHash::Sha256));
}

TEST_F(FTPTransferRun, ASizeIsConfirmedOnceAndAZeroSizeWithdrawsIt)
{
    transfer = std::make_unique<TDownloadFTPFile>(&record.AsTransferOwner());
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"150 Opening (a) data connection (1048576 bytes)"_s, true, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    EXPECT_TRUE(transfer->SizeConfirmed);
    // The same size again changes nothing.
    record.LogList.Items.clear();
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"150 Opening (1048576 bytes)"_s, true, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    EXPECT_TRUE(record.LogList.Items.empty()) << logText();
    // SIZE 0 for a known size is refused.
    EXPECT_TRUE(transfer->ApplySizeReply(-1, u"213 0"_s, false, u"f"_s));
    EXPECT_EQ(transfer->GetSize(), 1048576);
    EXPECT_FALSE(transfer->SizeConfirmed);
}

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
    transfer = std::make_unique<TDownloadFTPFile>(&record.AsTransferOwner());
    transfer->SiteRules = &siteRules;
    transfer->SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
    transfer->Start();
    runToEnd();
    ASSERT_EQ(transfer->GetState(), Downloaded) << logText();
    EXPECT_EQ(fileSha256(dataPath()),
              QCryptographicHash::hash(PeerServer::sampleBody(), QCryptographicHash::Sha256));
}
