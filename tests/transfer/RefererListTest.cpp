// The referer rules file and its lookup, and the automatic referer of a real download.
#include <QFile>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "support/EventLoop.h"
#include "support/PeerServer.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/RefererList.h"

namespace {

const QByteArray RulesFile = "fivec http://five-character-site/\n"
                             "  \t// comment.example http://from-a-comment/\r\n"
                             "linewithoutspace.example\n"
                             "sixchr http://six/\n"
                             "tab\tsite.example http://tab/\n"
                             "query-only-token http://query/\n"
                             "upper.example NONE\n"
                             "name.example $FILENAME$.$EXT$\n"
                             "parts.example   $SERVER$|$FOLDER$|$FILENAME$|$EXT$|$URL$  \n"
                             "\n"
                             "first.example http://first/\n"
                             "first.example.org http://second/\n";

TEST(RefererList, RulesFromTheFileDecideTheReferer)
{
    TestFolders folders;
    const TRefererList rules(folders.writeFile(QStringLiteral("referers.txt"), RulesFile));
    const QString preset = QStringLiteral("preset");
    struct Case
    {
        const char *url;
        const char *referer;
    } cases[] = {
        {"http://fivec.net/a/f.bin", "preset"},              // a site of 5 characters is dropped
        {"http://sixchr.net/a/f.bin", "http://six/"},        // one of 6 is used
        {"http://comment.example/f.bin", "preset"},          // "//" after blanks
        {"http://linewithoutspace.example/f.bin", "preset"}, // no space, no rule
        {"http://tab/site.example/f.bin", "preset"},         // a tab does not separate
        {"http://host.net/get?from=Query-Only-Token", "http://query/"},
        {"http://upper.example/a/f.bin", ""},
        {"http://name.example/a/b/archive.tar.gz?x=1", "archive.tar.gz"},
        {"http://parts.example/d1/d2/file.zip",
         "parts.example|d1/d2|file|zip|http://parts.example/d1/d2/file.zip"},
        {"http://parts.example/file.zip", "parts.example||file|zip|http://parts.example/file.zip"},
        {"http://first.example.org/f.bin", "http://first/"},
        {"http://norule.net/a/f.bin", "preset"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        QString referer = preset;
        rules.GetReferer(QString::fromUtf8(c.url), referer);
        EXPECT_EQ(referer, QString::fromUtf8(c.referer));
    }

    QString referer = preset;
    TRefererList(folders.root() + QStringLiteral("missing.txt"))
        .GetReferer(QStringLiteral("http://sixchr.net/"), referer);
    EXPECT_EQ(referer, preset);
}

TEST(RefererList, TheUsersOwnFileInTheDataFolderComesFirst)
{
    TestFolders folders;
    EXPECT_EQ(RefererRulesPath(), AppContext().ProgramDir + QStringLiteral("referers.txt"));
    EXPECT_TRUE(QFile::exists(RefererRulesPath())); // installed beside the program
    const QString own = AppContext().DataDir + QStringLiteral("referers.txt");
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(RefererRulesPath(), own);
}

TEST(RefererList, AnAutomaticRefererOfADownloadComesFromTheRules)
{
    TestFolders folders;
    FakeServices services;
    AppContext().Referers = std::make_shared<TRefererList>(folders.writeFile(
        QStringLiteral("referers.txt"), "127.0.0.1 http://$SERVER$/from-rule/$FILENAME$\n"));
    PeerOptions logged;
    logged.extraConfig = "location /logged/ { alias @DIR@/www/; access_log @DIR@/access.log; }";
    PeerServer web(PeerServer::Nginx, logged);
    ASSERT_TRUE(web.started());

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.UseAutoRefferer = true;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSections = 10;
    options.MinSectionSize = 200000;
    options.MaxNumberRestartAttempt = 5;
    options.AttemptPause = 0;
    TDownloadFileData record{0, nullptr, &options, false};
    const QString url = QStringLiteral("http://127.0.0.1:%1/logged/hello.txt").arg(web.port());
    const QString target = folders.root() + QStringLiteral("hello.txt");
    record.SetURL(url);
    record.SaveDir = folders.root();
    record.FileName = target;
    TDownloadHTTPFile transfer(&record.AsTransferOwner());
    transfer.SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
    transfer.Start();
    ASSERT_TRUE(waitUntil(
        [&] {
            return transfer.GetState() == TransferStates::Error ||
                   (transfer.GetState() == TransferStates::Downloaded && !transfer.IsCompletionPending());
        },
        60000));

    EXPECT_EQ(transfer.GetState(), TransferStates::Downloaded);
    EXPECT_TRUE(web.accessLog().contains("\"http://127.0.0.1/from-rule/hello\""))
        << web.accessLog().toStdString();
}

} // namespace
