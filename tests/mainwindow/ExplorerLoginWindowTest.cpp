// The login window that a refused login opens in the site explorer, as the program builds both, against the
// scripted FTP server with its named login: what the window offers, and what the host's queue sends while
// the window waits for the user and after the answer.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/LoginDialogF.h"
#include "downloads/DownloadFileData.h"
#include "mainwindow/ExplorerCommands.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int explorerLoginBoundMs = 60000;
// Long enough for several ticks of the host's queue.
constexpr int explorerQueueTicksMs = 1500;

TLoginDialogForm *shownExplorerLoginWindow(const TMainHost &host)
{
    auto *job = dynamic_cast<TDownloadListingJob *>(host.ListingJob.get());
    auto *window = job ? dynamic_cast<TLoginDialogForm *>(job->Record().LoginDialog.get()) : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

// The explorer opened on the scripted FTP server's root with a wrong password while the folder "inner/"
// waits behind it, up to the login window of the refusal.
class RefusedExplorerHost
{
public:
    explicit RefusedExplorerHost(TMainForm &form) : form(form)
    {
        TProgrammOptions &options = form.Options();
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberRestartAttemptFTPExp = 1;
    }
    ~RefusedExplorerHost()
    {
        if (explorer)
            explorer->close();
        form.Explorer->CloseSiteExplorer();
    }

    ::testing::AssertionResult open()
    {
        if (!ftp.started())
            return ftp.started();
        ftp.writeDocument(QStringLiteral("top.txt"), "top");
        ftp.writeDocument(QStringLiteral("inner/kept.txt"), "kept");
        const QString server = QStringLiteral("ftp://%1:wrong@127.0.0.1:%2/").arg(user).arg(ftp.port());
        form.Explorer->FTPExplorerActionExecute();
        explorer = dynamic_cast<TSiteExplorerForm *>(form.Explorer->SiteExplorerForm.get());
        if (!explorer)
            return ::testing::AssertionFailure() << "no explorer";
        explorer->OpenURL(server, {}, {});
        explorer->OpenURL(server + QStringLiteral("inner/"), {}, {});
        host = explorer->FindHost(server);
        if (!host)
            return ::testing::AssertionFailure() << "no host";
        root = host->FindOrAddPath(QString());
        inner = host->FindOrAddPath(QStringLiteral("/inner/"));
        if (!waitUntil([&] { return shownExplorerLoginWindow(*host) != nullptr; }, explorerLoginBoundMs))
            return ::testing::AssertionFailure() << "no login window\n" << serverLog().toStdString();
        return ::testing::AssertionSuccess();
    }
    TLoginDialogForm &window() const { return *shownExplorerLoginWindow(*host); }
    QByteArray serverLog() const { return ftp.logFile(QStringLiteral("scriptedftpd.log")); }
    // OK with the right password, not kept for the server.
    void answer() const
    {
        TLoginDialogForm &shown = window();
        shown.UserEdit->setText(user);
        shown.PasswordEdit->setText(QString::fromLatin1(PeerServer::ftpPassword));
        shown.AddToSiteListCheckBox->setChecked(false);
        shown.OkSpeedButton->click();
    }
    bool bothListed() const
    {
        return waitUntil([&] { return root->ListState() == lsListed && inner->ListState() == lsListed; },
                         explorerLoginBoundMs);
    }

    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    TMainForm &form;
    PeerServer ftp{PeerServer::ScriptedFtp};
    TSiteExplorerForm *explorer = nullptr;
    TMainHost *host = nullptr;
    TFileFolder *root = nullptr;
    TFileFolder *inner = nullptr;
};

} // namespace

// The root is refused for a wrong password while a further folder waits: the window offers the address's
// user, and nothing more is sent until the user answers; OK lists both folders with the login typed,
// Escape leaves the waiting folder unlisted.
TEST(ExplorerLoginWindow, ARefusedLoginHoldsTheHostsQueueUntilTheUserAnswersTheWindowThatNamesTheUser)
{
    CreatedForm created;
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "OK" : "Escape");
        RefusedExplorerHost session(created.form());
        ASSERT_TRUE(session.open());
        TLoginDialogForm &window = session.window();
        EXPECT_EQ(window.UserEdit->text(), session.user) << "the address names the user";
        // Time for the queue's ticks, which must send nothing while the window waits.
        QTest::qWait(explorerQueueTicksMs);
        EXPECT_EQ(session.serverLog().count("<- USER"), 1) << session.serverLog().toStdString();
        EXPECT_EQ(session.inner->ListState(), lsNotListed);

        if (answered) {
            session.answer();
            EXPECT_TRUE(session.bothListed()) << session.serverLog().toStdString();
            EXPECT_TRUE(session.inner->FindChild(QStringLiteral("kept.txt")));
        } else {
            QTest::keyClick(&window, Qt::Key_Escape);
            EXPECT_FALSE(window.isVisible());
            QTest::qWait(explorerQueueTicksMs);
            EXPECT_EQ(session.inner->ListState(), lsNotListed);
        }
        EXPECT_EQ(session.serverLog().count("USER 'tester' failed login"), 1)
            << session.serverLog().toStdString();
    }
}

// The explorer minimised, its login window with it, while a folder waits behind the refused root: the
// question stays open, and OK after the restore lists both folders.
TEST(ExplorerLoginWindow, AWindowMinimisedWithTheExplorerKeepsTheWaitingFoldersForItsAnswer)
{
    CreatedForm created;
    RefusedExplorerHost session(created.form());
    ASSERT_TRUE(session.open());
    TLoginDialogForm &window = session.window();
    session.explorer->showMinimized();
    window.showMinimized();
    QTest::qWait(explorerQueueTicksMs);
    session.explorer->showNormal();
    window.showNormal();
    session.answer();
    EXPECT_TRUE(session.bothListed()) << session.serverLog().toStdString();
    EXPECT_TRUE(session.inner->FindChild(QStringLiteral("kept.txt")));
}
