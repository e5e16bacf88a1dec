// A download whose login the server refuses, against nginx's Basic authentication: the login window
// comes up, and the login given there brings the download back through the queue.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int loginPeerBoundMs = 60000;

std::string loginPeerLogText(const TDownloadFileData &record)
{
    QStringList lines;
    for (const TLogItem &item : record.LogList.Items)
        lines << item.Text;
    return lines.join(u'\n').toStdString();
}

} // namespace

TEST(LoginPeers, ALoginGivenInTheLoginWindowCompletesTheRefusedDownload)
{
    TestFolders folders;
    FakeServices services;
    PeerOptions webOptions;
    webOptions.extraConfig = "location /protected/ { alias @DIR@/www/; auth_basic \"files\"; "
                             "auth_basic_user_file @DIR@/www/users; }";
    PeerServer web(PeerServer::Nginx, webOptions);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("users"), "ann:{PLAIN}secret\n");

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 1;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSimultaneouslyDownloads = 1;
    options.MaxNumberRestartAttempt = 5;
    TDownloadFileList list(&options);
    const QString saveDir = folders.root() + QStringLiteral("dl/");
    QDir().mkpath(saveDir);
    TNewDownload args;
    args.URL = QStringLiteral("http://ann:guess@127.0.0.1:%1/protected/sample.bin").arg(web.port());
    args.SaveDir = saveDir;
    list.AddDownload(args);
    TDownloadFileData &record = *list.FindDuplicate(args.URL, QString());

    ASSERT_TRUE(
        waitUntil([&] { return services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")); },
                  loginPeerBoundMs))
        << int(record.State) << loginPeerLogText(record);
    ASSERT_TRUE(waitUntil([&] { return record.State == StateError; }, loginPeerBoundMs)) << int(record.State);

    record.ApplyLogin(QStringLiteral("ann"), QStringLiteral("secret"), false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return record.State == StateDownloaded &&
                   (!record.Transfer || !record.Transfer->IsCompletionPending());
        },
        loginPeerBoundMs))
        << loginPeerLogText(record);
    EXPECT_TRUE(fileContent(record.FileName) == PeerServer::sampleBody());
    EXPECT_EQ(services.Dialogs.callsStartingWith(QStringLiteral("LoginWindow.ShowForDownload")).size(), 1);
}
