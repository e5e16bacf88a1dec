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

// The lookup takes the first line that fits, so the order counts: first.example stands above
// first.example.org and wins for an address on first.example.org too. The site text is searched
// for in the whole address without regard to case, which is how query-only-token is found in a
// query. The comment line ends in CRLF, the others in LF.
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
    // GetReferer changes its second argument when a rule applies and leaves it alone otherwise. A
    // value that no rule yields tells "no rule" (still preset) from the NONE rule, which empties
    // it.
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
        // Set afresh for each case, or the referer found by one case would pass for the answer of
        // the next.
        QString referer = preset;
        rules.GetReferer(QString::fromUtf8(c.url), referer);
        EXPECT_EQ(referer, QString::fromUtf8(c.referer));
    }

    QString referer = preset;
    // A rules file that cannot be found gives a list without rules rather than an error, so a site
    // that has a rule above keeps the preset here.
    TRefererList(folders.root() + QStringLiteral("missing.txt"))
        .GetReferer(QStringLiteral("http://sixchr.net/"), referer);
    EXPECT_EQ(referer, preset);
}

TEST(RefererList, TheUsersOwnFileInTheDataFolderComesFirst)
{
    TestFolders folders;
    // Has to run before the user's own file is created below: with no such file in the data folder
    // the path falls back to the program's folder.
    EXPECT_EQ(RefererRulesPath(), AppContext().ProgramDir + QStringLiteral("referers.txt"));
    EXPECT_TRUE(QFile::exists(RefererRulesPath())); // installed beside the program
    const QString own = AppContext().DataDir + QStringLiteral("referers.txt");
    QFile file(own);
    // Opening for writing creates the file, and it stays empty. Its existence alone decides the
    // path, so an empty file of the user's own still replaces the installed rules.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(RefererRulesPath(), own);
}

// nginx serving the documents under /logged/, with every request in its access log.
PeerOptions loggedDocuments()
{
    PeerOptions logged;
    // With alias, /logged/d/hello.txt is read from www/d/hello.txt. The log uses nginx's default
    // format, which puts the request line and the referer in double quotes; the tests below search
    // for those quotes.
    logged.extraConfig = "location /logged/ { alias @DIR@/www/; access_log @DIR@/access.log; }";
    return logged;
}

// The rules in use before a test, put back after it.
struct KeptRefererRules
{
    // Create this object before changing AppContext().Referers, since it saves the list at
    // construction. The destructor also runs when a failed ASSERT leaves the test early, so the
    // rules of one test do not leak into the next.
    ~KeptRefererRules() { AppContext().Referers = saved; }
    std::shared_ptr<const TRefererList> saved = AppContext().Referers;
};

// Downloads url as a download with the automatic referer does; true once the file arrived.
bool downloadedWithAutomaticReferer(const QString &url, const QString &folder)
{
    // Handed to the record by address, so it is declared first and outlives both the record and
    // the transfer.
    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.UseAutoRefferer = true;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSections = 10;
    options.MinSectionSize = 200000;
    options.MaxNumberRestartAttempt = 5;
    options.AttemptPause = 0;
    TDownloadFileData record{0, nullptr, &options, false};
    const QString target = folder + QStringLiteral("hello.txt");
    // One test downloads to this same path several times; the file of the previous round must be
    // gone before the next one starts.
    QFile::remove(target);
    record.SetURL(url);
    record.SaveDir = folder;
    record.FileName = target;
    TDownloadHTTPFile transfer(&record.AsTransferOwner());
    transfer.SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
    transfer.Start();
    // Downloaded alone does not end the wait: the completion must no longer be pending either. An
    // error ends it at once, and after 60 seconds it gives up.
    const bool settled = waitUntil(
        [&] {
            return transfer.GetState() == TransferStates::Error ||
                   (transfer.GetState() == TransferStates::Downloaded && !transfer.IsCompletionPending());
        },
        60000);
    // Both a timeout and an error come out as false.
    return settled && transfer.GetState() == TransferStates::Downloaded;
}

TEST(RefererList, AnAutomaticRefererOfADownloadComesFromTheRules)
{
    TestFolders folders;
    FakeServices services;
    const KeptRefererRules kept;
    // The site of this rule is the server's address, so it fits the download below whatever port
    // nginx got.
    AppContext().Referers = std::make_shared<TRefererList>(folders.writeFile(
        QStringLiteral("referers.txt"), "127.0.0.1 http://$SERVER$/from-rule/$FILENAME$\n"));
    PeerServer web(PeerServer::Nginx, loggedDocuments());
    ASSERT_TRUE(web.started());

    EXPECT_TRUE(downloadedWithAutomaticReferer(
        QStringLiteral("http://127.0.0.1:%1/logged/hello.txt").arg(web.port()), folders.root()));
    EXPECT_TRUE(web.accessLog().contains("\"http://127.0.0.1/from-rule/hello\""))
        << web.accessLog().toStdString();
}

// A "/" in the query names no folder: the automatic referer of a real download, and the folder a rule
// puts into it, come from the address's path alone.
TEST(RefererList, AnAutomaticRefererCutsTheAddressPathWhateverItsQueryHolds)
{
    TestFolders folders;
    FakeServices services;
    const KeptRefererRules kept;
    PeerServer web(PeerServer::Nginx, loggedDocuments());
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("d/hello.txt"), "Hello\n");
    // Holds the port, because the referer cut from the address keeps it, while the one built with
    // $SERVER$ in the last case does not.
    const QByteArray server = "http://127.0.0.1:" + QByteArray::number(web.port());
    // Empty rules stand for no list at all. For /logged/d/hello.txt?x=a/b a cut at the last slash
    // of the whole address would leave /logged/d/hello.txt?x=a/, but the expected referer ends at
    // /logged/d/.
    const struct
    {
        QByteArray rules, query, referer;
    } cases[] = {
        {"", "?x=a/b", server + "/logged/d/"},
        {"", "?x=a/b/c.bin&y=/", server + "/logged/d/"},
        {"127.0.0.1 http://$SERVER$/$FOLDER$/$FILENAME$\n", "?to=/e/f/g.txt", "http://127.0.0.1/logged/d/hello"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rules.toStdString() + c.query.toStdString());
        AppContext().Referers = c.rules.isEmpty() ? nullptr
                                                  : std::make_shared<TRefererList>(folders.writeFile(
                                                        QStringLiteral("referers.txt"), c.rules));
        const QByteArray path = "/logged/d/hello.txt" + c.query;
        ASSERT_TRUE(downloadedWithAutomaticReferer(QString::fromLatin1(server + path), folders.root()));
        const QList<QByteArray> lines = web.accessLog().split('\n');
        // The log grows over the cases, so the request and its referer must stand on the same
        // line. The space after the path ends the request target, so the query has to match in
        // full.
        const bool sent = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
            return line.contains("\"GET " + path + " ") && line.contains("\"" + c.referer + "\"");
        });
        EXPECT_TRUE(sent) << web.accessLog().toStdString();
    }
}

} // namespace
