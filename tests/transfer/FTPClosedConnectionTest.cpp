// FTP downloads whose server closes the control connection, the data connection or both, at any moment of
// the transfer, in passive and active mode: each download ends, complete or in error at the retry limit.
#include <functional>

#include <QFile>
#include <gtest/gtest.h>

#include "DownloadEnd.h"
#include "FakeServices.h"
#include "LargeFiles.h"
#include "TestFolders.h"
#include "foundation/ProgrammOptions.h"
#include "support/EventLoop.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestBytes.h"

using namespace Qt::StringLiterals;
using Closes = ScriptedFtpServer::Closes;
using When = ScriptedFtpServer::When;

namespace {

constexpr int closedConnectionBoundMs = 30000;
constexpr qint32 closedConnectionRetries = 2;

class FTPClosedConnections : public ::testing::Test
{
protected:
    FTPClosedConnections()
    {
        options.MaxNumberSections = 1;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = closedConnectionRetries;
        options.AttemptPause = 0;
        options.HTTPVer = u"HTTP/1.1"_s;
        // A server without REST: every try fetches the file from its start, so each cut comes again.
        ftp.rest = false;
        ftp.addFile("/file.bin", body);
    }
    void start(TDownloadFileData &download, bool passive)
    {
        options.UseFTPPASVMode = passive;
        download.ID = 17;
        download.SaveDir = folders.root();
        download.SetURL(u"ftp://127.0.0.1:%1/file.bin"_s.arg(ftp.port()));
        download.DoStart();
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    const QByteArray body = randomBody(200000);
    ScriptedFtpServer ftp;
};

struct ClosedConnectionCase
{
    const char *name;
    Closes closes;
    When when;
};

// Whatever is closed before the whole file went is a failed try; what closes once all of it went, or only
// the control connection while the data connection goes on, leaves the file whole.
const ClosedConnectionCase closedConnectionCases[] = {
    {"data before data", Closes::Data, When::BeforeData},
    {"data mid-data", Closes::Data, When::MidData},
    {"data at the 226", Closes::Data, When::AtCompletion},
    {"control before data", Closes::Control, When::BeforeData},
    {"control mid-data", Closes::Control, When::MidData},
    {"control at the 226", Closes::Control, When::AtCompletion},
    {"both before data", Closes::Both, When::BeforeData},
    {"both mid-data", Closes::Both, When::MidData},
    {"both at the 226", Closes::Both, When::AtCompletion},
};

} // namespace

TEST_F(FTPClosedConnections, ADownloadCompletesOrEndsInErrorAtTheLimitWhateverTheServerCloses)
{
    for (const bool passive : {true, false}) {
        for (const ClosedConnectionCase &c : closedConnectionCases) {
            SCOPED_TRACE(std::string(passive ? "passive, " : "active, ") + c.name);
            ftp.cut = {"RETR", {}, c.closes, c.when};
            const int cutsBefore = ftp.cutsMade();
            TDownloadFileData download(0, nullptr, &options, false);
            start(download, passive);
            ASSERT_TRUE(waitUntil([&] { return DownloadEnded(download); }, closedConnectionBoundMs))
                << DownloadLogTail(download);
            const bool whole = c.closes == Closes::Control || c.when == When::AtCompletion;
            if (whole) {
                ASSERT_EQ(download.State, StateDownloaded) << DownloadLogTail(download);
                EXPECT_TRUE(fileContent(download.FileName) == body);
                QFile::remove(download.FileName);
                continue;
            }
            // The row offers Start again: nothing of the transfer is left running.
            EXPECT_EQ(download.State, StateError) << DownloadLogTail(download);
            EXPECT_EQ(ftp.cutsMade() - cutsBefore, closedConnectionRetries + 1) << DownloadLogTail(download);
            EXPECT_EQ(download.Transfer->GetActiveSections(), 0);
        }
    }
}

// A pause ends in Paused while the download waits to try again after the server closed everything, and
// while the data still flow after the server closed the control connection.
TEST_F(FTPClosedConnections, APauseEndsPausedWhateverTheServerClosedBefore)
{
    options.AttemptPause = 30;
    const struct
    {
        const char *name;
        Closes closes;
        std::function<bool(const TDownloadFileData &)> pauseWhen;
    } cases[] = {
        {"a retry waits", Closes::Both,
         [](const TDownloadFileData &download) {
             return download.Transfer && download.Transfer->RetryWait().has_value();
         }},
        {"the data flow without a control connection", Closes::Control,
         [](const TDownloadFileData &download) {
             return download.Transfer && download.Transfer->GetDownloaded() > 0 &&
                    std::any_of(
                        download.LogList.Items.begin(), download.LogList.Items.end(),
                        [](const TLogItem &item) { return item.Text.startsWith(u"Socket disconnected"_s); });
         }},
    };
    ftp.pieceSize = 1000;
    for (const bool passive : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(passive ? "passive, " : "active, ") + c.name);
            ftp.cut = {"RETR", {}, c.closes, When::BeforeData};
            TDownloadFileData download(0, nullptr, &options, false);
            start(download, passive);
            ASSERT_TRUE(waitUntil([&] { return c.pauseWhen(download); }, closedConnectionBoundMs))
                << DownloadLogTail(download);
            download.Stop(false);
            EXPECT_TRUE(waitUntil([&] { return download.State == StatePaused; }, closedConnectionBoundMs))
                << DownloadLogTail(download);
        }
    }
}
