// Downloads that change protocol on the way, against nginx and vsftpd on 127.0.0.1: an HTTP redirect to an
// FTP address and an FTP download that goes on from an HTTP mirror each give the record a transfer of the
// other kind and free the first. Served and refused, through the list and through the command-line driver.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include "EventLoop.h"
#include "FakeServices.h"
#include "FetchDriver.h"
#include "LargeFiles.h"
#include "ListedDownloads.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/ShownReasons.h"

namespace {

constexpr int protocolSwitchBoundMs = 60000;

enum class SwitchRoute
{
    HttpRedirectToFtp, // nginx answers 302 with an FTP address
    FtpToHttpMirror    // the FTP address is refused, the download goes on from its HTTP mirror
};

struct ProtocolSwitch
{
    const char *name;
    SwitchRoute route;
    bool served; // the second protocol's server answers, else its port refuses
};

const ProtocolSwitch protocolSwitches[] = {
    {"HttpRedirectToServedFtp", SwitchRoute::HttpRedirectToFtp, true},
    {"HttpRedirectToRefusedFtp", SwitchRoute::HttpRedirectToFtp, false},
    {"FtpToServedHttpMirror", SwitchRoute::FtpToHttpMirror, true},
    {"FtpToRefusedHttpMirror", SwitchRoute::FtpToHttpMirror, false},
};

std::string protocolSwitchName(const ::testing::TestParamInfo<ProtocolSwitch> &info)
{
    return info.param.name;
}

class ProtocolSwitchPeers : public ::testing::TestWithParam<ProtocolSwitch>
{
protected:
    ProtocolSwitchPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.MinSectionSize = 200000;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 2;
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        ftp.writeDocument(QStringLiteral("file.bin"), body);
        web.writeDocument(QStringLiteral("file.bin"), body);
    }
    PeerOptions webOptions() const
    {
        const QByteArray ftpHost = "ftp://127.0.0.1:" + QByteArray::number(ftp.port());
        const QByteArray refusedHost = "ftp://127.0.0.1:" + QByteArray::number(refusing.port());
        PeerOptions peer;
        peer.extraConfig = "access_log @DIR@/access.log;\n";
        peer.extraConfig += "location = /to-ftp { return 302 " + ftpHost + "/file.bin; }\n";
        peer.extraConfig += "location = /to-refused-ftp { return 302 " + refusedHost + "/file.bin; }";
        return peer;
    }
    QString webURL(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(web.port()).arg(path);
    }
    // Where the download starts, and its mirror.
    std::pair<QString, QString> addresses(const ProtocolSwitch &c) const
    {
        if (c.route == SwitchRoute::HttpRedirectToFtp)
            return {webURL(c.served ? QStringLiteral("/to-ftp") : QStringLiteral("/to-refused-ftp")), {}};
        const QString mirror = c.served ? webURL(QStringLiteral("/file.bin"))
                                        : QStringLiteral("http://127.0.0.1:%1/file.bin").arg(refusing.port());
        return {QStringLiteral("ftp://127.0.0.1:%1/file.bin").arg(refusing.port()), mirror};
    }
    TDownloadFileData &add(const QString &url, const QString &mirrors)
    {
        TNewDownload args;
        args.URL = url;
        args.Mirrors = mirrors;
        args.SaveDir = folders.root() + QStringLiteral("dl/");
        QDir().mkpath(args.SaveDir);
        return addListedDownload(list, args);
    }
    qsizetype webRequests(const QString &path) const
    {
        return web.accessLog().count("GET " + path.toLatin1() + " ");
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list{&options};
    const QByteArray body = randomBody(300000);
    const RefusingPort refusing;
    PeerServer ftp{PeerServer::Vsftpd};
    PeerServer web{PeerServer::Nginx, webOptions()};
};

// The run ends in the served file or in Error at the limit, back on its first address; started again it
// takes the same way, each time with a transfer of the kind its address needs.
TEST_P(ProtocolSwitchPeers, EndInTheFileOrInErrorAndRunAgainTheSameWay)
{
    ASSERT_TRUE(ftp.started());
    ASSERT_TRUE(web.started());
    const ProtocolSwitch &c = GetParam();
    const auto [first, mirror] = addresses(c);
    TDownloadFileData &record = add(first, mirror);
    ASSERT_TRUE(waitUntil([&] { return downloadSettled(record); }, protocolSwitchBoundMs))
        << recentLog(record);

    EXPECT_EQ(record.URL, first);
    if (c.served) {
        ASSERT_EQ(record.State, StateDownloaded) << recentLog(record);
        EXPECT_TRUE(fileContent(record.FileName) == body);
        EXPECT_EQ(record.FileName, folders.root() + QStringLiteral("dl/file.bin")) << recentLog(record);
        return;
    }
    ASSERT_EQ(record.State, StateError) << recentLog(record);
    EXPECT_EQ(record.LastReason.TextID, ShownReasonText::ConnectionRefused) << recentLog(record);

    const qsizetype redirectsBefore = webRequests(QStringLiteral("/to-refused-ftp"));
    record.LogList.Clear();
    record.Queue(true);
    ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, protocolSwitchBoundMs))
        << recentLog(record);
    EXPECT_EQ(record.URL, first);
    EXPECT_EQ(record.LastReason.TextID, ShownReasonText::ConnectionRefused) << recentLog(record);
    if (c.route == SwitchRoute::HttpRedirectToFtp) {
        EXPECT_EQ(webRequests(QStringLiteral("/to-refused-ftp")), redirectsBefore + 1) << recentLog(record);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProtocolSwitchPeers, ::testing::ValuesIn(protocolSwitches),
                         protocolSwitchName);

class ProtocolSwitchThroughTheDriver : public ProtocolSwitchPeers
{
};

// The driver follows the record's current transfer: with freed memory filled, a look at the transfer the
// switch freed would end the run in a crash or a wrong outcome.
TEST_P(ProtocolSwitchThroughTheDriver, EndsInTheFileOrInAnErrorExit)
{
    ASSERT_TRUE(ftp.started());
    ASSERT_TRUE(web.started());
    const ProtocolSwitch &c = GetParam();
    const QString folder = folders.root() + QStringLiteral("driven/");
    QDir().mkpath(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("204"));
    QProcess fetch;
    fetch.setProcessEnvironment(environment);
    fetch.start(fetchTool, {QStringLiteral("--max-seconds"), QStringLiteral("50"), addresses(c).first,
                            QStringLiteral("--dir"), folder});

    ASSERT_TRUE(waitUntil([&] { return fetch.state() == QProcess::NotRunning; }, protocolSwitchBoundMs));
    const std::string errors = fetch.readAllStandardError().toStdString();
    ASSERT_EQ(fetch.exitStatus(), QProcess::NormalExit) << errors;
    if (c.served) {
        ASSERT_EQ(fetch.exitCode(), 0) << errors;
        EXPECT_TRUE(fileContent(folder + QStringLiteral("file.bin")) == body);
        EXPECT_EQ(printedFigure(fetch.readAllStandardOutput(), "bytes"), body.size());
        return;
    }
    EXPECT_EQ(fetch.exitCode(), 1) << errors;
    EXPECT_NE(errors.find("fetch: stopped with an error"), std::string::npos) << errors;
}

// The driver has no mirrors: only the redirects.
INSTANTIATE_TEST_SUITE_P(Table, ProtocolSwitchThroughTheDriver,
                         ::testing::Values(protocolSwitches[0], protocolSwitches[1]), protocolSwitchName);

} // namespace
