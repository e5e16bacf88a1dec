// A host engine listing a real FTP server on 127.0.0.1 through its listing job, folder after folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "EventLoop.h"
#include "ExplorerFakes.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProxyList.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int explorerPeerBoundMs = 60000;

class ExplorerPeers : public ::testing::Test
{
protected:
    ExplorerPeers()
    {
        // Both sets need the same values: the host works with the window's options, while the
        // download list in the odd names test is given the fixture's.
        for (TProgrammOptions *each : {&window.options, &options}) {
            each->AttemptPause = 0;
            each->AntiFreezeTimerInterval = 90;
            each->MaxNumberRestartAttempt = 5;
            each->MaxNumberSections = 10;
            each->MinSectionSize = 200000;
            each->UseFTPPASVMode = true;
            each->MaxNumberSimultaneouslyDownloads = 5;
        }
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
    }

    // The login goes in as it stands, so a caller must percent-encode characters such as ':' or
    // '@' inside a password.
    QString url(const QString &login = {}) const
    {
        const QString userInfo = login.isEmpty() ? QString() : login + u'@';
        return QStringLiteral("ftp://") + userInfo + QStringLiteral("127.0.0.1:%1/").arg(server.port());
    }
    // Enqueues the folder and waits for either outcome, so a listing that ends the wrong way
    // returns false at once instead of using up the whole bound. A folder listed or failed before
    // must have left that state by the time the wait begins, or the old result would pass for the
    // new one.
    bool listed(TFileFolder *folder, int state = lsListed)
    {
        EXPECT_TRUE(host.EnqueueFolder(folder, true));
        const auto settled = [&] { return folder->ListState() == lsListed || folder->ListState() == lsFailed; };
        return waitUntil(settled, explorerPeerBoundMs) && folder->ListState() == state;
    }
    QStringList jobLog()
    {
        QStringList lines;
        // Before the first folder is enqueued there may be no job, and the log is then empty. The
        // cast relies on this host making TDownloadListingJob objects, as no other job maker is
        // passed to it.
        if (host.ListingJob) {
            for (const TLogItem &item : static_cast<TDownloadListingJob &>(*host.ListingJob).Record().LogList.Items)
                lines.append(item.Text);
        }
        return lines;
    }

    // Order matters: proxies and rules read folders while they are constructed, and host, declared
    // last, is destroyed before the window it points to and the server it talks to.
    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TProgrammOptions options;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    PeerServer server{PeerServer::Vsftpd};
    FakeExplorerWindow window;
    TMainHost host{&window};
};

TEST_F(ExplorerPeers, FolderAfterFolderIsListedOverOneConnectionWithTheURLsLogin)
{
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("top.txt"), "top");
    server.writeDocument(QStringLiteral("sub/inner/deep.txt"), "deep");
    ASSERT_TRUE(host.SetURL(url(QStringLiteral("anonymous:p%3Aw%40x"))));
    TFileFolder *root = host.FindOrAddPath(QString());

    ASSERT_TRUE(listed(root)) << jobLog().join(u'\n').toStdString();
    TFileFolder *sub = root->FindChild(QStringLiteral("sub"));
    ASSERT_TRUE(sub && root->FindChild(QStringLiteral("top.txt")));
    ASSERT_TRUE(listed(sub)) << jobLog().join(u'\n').toStdString();
    TFileFolder *inner = sub->FindChild(QStringLiteral("inner"));
    ASSERT_TRUE(inner);
    ASSERT_TRUE(listed(inner)) << jobLog().join(u'\n').toStdString();
    EXPECT_TRUE(inner->FindChild(QStringLiteral("deep.txt")));
    EXPECT_TRUE(window.Calls.contains(QStringLiteral("ShowHost(/sub/inner/)")));

    const QStringList log = jobLog();
    // A server sends 220 when a control connection opens, so one such line after three listings
    // means that all of them shared one connection.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^220[ -]"))).size(), 1) << log.join(u'\n').toStdString();
    // The URL's login went out (as long as its own texts) and no line shows it.
    EXPECT_TRUE(log.contains(QStringLiteral("USER *********"))) << log.join(u'\n').toStdString();
    // The password decodes to p:w@x, five characters and so five asterisks; sending the escaped
    // p%3Aw%40x would have logged nine.
    EXPECT_TRUE(log.contains(QStringLiteral("PASS *****"))) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("p:w@x")).isEmpty());
    EXPECT_TRUE(log.filter(QStringLiteral("p%3Aw")).isEmpty());
}

TEST_F(ExplorerPeers, ARefusedFolderFailsAndIsListedOnceItMayBeRead)
{
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("locked/inside.txt"), "x");
    const QString locked = server.documentRoot() + QStringLiteral("locked");
    ASSERT_TRUE(host.SetURL(url()));
    TFileFolder *root = host.FindOrAddPath(QString());
    ASSERT_TRUE(listed(root));
    TFileFolder *folder = root->FindChild(QStringLiteral("locked"));
    ASSERT_TRUE(folder);

    // The root was listed while the folder was still readable, so its node exists and only its own
    // listing can be refused.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::Permissions()));
    // These are expectations, not assertions, so a failure here still lets the test go on to
    // restore the permissions.
    EXPECT_TRUE(listed(folder, lsFailed)) << jobLog().join(u'\n').toStdString();
    EXPECT_EQ(folder->ChildCount(), 0);

    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                  QFile::ExeGroup));
    // The same node is enqueued again, which shows that a failed folder can be retried without
    // listing its parent anew.
    ASSERT_TRUE(listed(folder)) << jobLog().join(u'\n').toStdString();
    EXPECT_TRUE(folder->FindChild(QStringLiteral("inside.txt")));
}

TEST_F(ExplorerPeers, FilesWhoseNamesAURLReadsOtherwiseDownloadFromTheirNodesURL)
{
    ASSERT_TRUE(server.started());
    // In a URL '#' starts a fragment, '?' a query and '%' an escape, and a space may not appear,
    // so GetURL has to encode each of these names for the download to reach the right file.
    const QStringList names = {"a#b.txt", "50%.txt", "what?.txt", "a b.txt"};
    for (const QString &name : names)
        server.writeDocument(QStringLiteral("odd/") + name, "bytes of " + name.toUtf8());
    ASSERT_TRUE(host.SetURL(url()));
    TFileFolder *odd = host.FindOrAddPath(QStringLiteral("/odd/"));
    ASSERT_TRUE(listed(odd)) << jobLog().join(u'\n').toStdString();

    TDownloadFileList list{&options};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TFileFolder *file = odd->FindChild(name);
        ASSERT_TRUE(file);
        TNewDownload args;
        args.URL = file->GetURL();
        args.SaveDir = folders.root() + QStringLiteral("dl/");
        list.AddDownload(args);
        // AddDownload's result is not used here; the record is looked up by the URL it was added
        // with.
        TDownloadFileData *record = list.FindDuplicate(args.URL, QString());
        ASSERT_TRUE(record) << args.URL.toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                // StateDownloaded alone is not enough: while the transfer still has its completion
                // pending, the saved file is not read. An error also ends the wait, and the
                // assertion after it tells the two apart.
                return record->State == StateError || (record->State == StateDownloaded &&
                                                       (!record->Transfer || !record->Transfer->IsCompletionPending()));
            },
            explorerPeerBoundMs));
        ASSERT_EQ(record->State, StateDownloaded);
        QFile saved(record->FileName);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << record->FileName.toStdString();
        EXPECT_EQ(saved.readAll(), "bytes of " + name.toUtf8());
    }
}

// A listing job that comes to rest while its folder is still being listed fails that folder with a word to
// the user; the user's own Stop puts the folder back unlisted without one.
TEST_F(ExplorerPeers, AListingStoppedUnfinishedFailsItsFolderUnlessTheUserStoppedIt)
{
    // The pause set with this two-part listing leaves time to stop the job while the folder is
    // still being listed.
    PeerOptions slow;
    slow.ftpListing = {"-rw-r--r--  1 ftp ftp  1 Jan 15 10:30 a.txt\r\n",
                       "-rw-r--r--  1 ftp ftp  1 Jan 15 10:30 b.txt\r\n"};
    slow.ftpListingPauseMs = 3000;
    PeerServer ftp(PeerServer::ScriptedFtp, slow);
    ASSERT_TRUE(ftp.started());
    ASSERT_TRUE(host.SetURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp.port())));
    TFileFolder *root = host.FindOrAddPath(QString());
    for (const bool byUser : {false, true}) {
        SCOPED_TRACE(byUser);
        // The second round may find the first round's line still in the log, so the wait is for
        // the count to grow, say from 1 to 2, not for the line to be present.
        const qsizetype listingsBefore =
            jobLog().filter(QStringLiteral("Data connection already open")).size();
        ASSERT_TRUE(host.EnqueueFolder(root, true));
        // Taken only after enqueuing, since the host may have no listing job before that.
        auto &record = static_cast<TDownloadListingJob &>(*host.ListingJob).Record();
        ASSERT_TRUE(waitUntil(
            [&] {
                return jobLog().filter(QStringLiteral("Data connection already open")).size() >
                       listingsBefore;
            },
            explorerPeerBoundMs))
            << jobLog().join(u'\n').toStdString();
        ASSERT_EQ(root->ListState(), lsListing);
        // Drops calls from before the stop, so that a ShowListingFailed from the first round can't
        // be counted in the second.
        window.Calls.clear();
        if (byUser)
            host.StopListing();
        else
            record.Stop(false); // as the transfer stops itself
        // The folder's state is checked only once the job has come to rest, as stopping may take
        // further turns of the event loop.
        ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, explorerPeerBoundMs))
            << jobLog().join(u'\n').toStdString();
        EXPECT_EQ(root->ListState(), byUser ? lsNotListed : lsFailed);
        EXPECT_EQ(window.wasCalled(QStringLiteral("ShowListingFailed")), !byUser)
            << window.Calls.join(u' ').toStdString();
    }
}

} // namespace
