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

TLoginDialogForm *shownExplorerLoginWindow(const TMainHost &host)
{
    auto *job = dynamic_cast<TDownloadListingJob *>(host.ListingJob.get());
    auto *window = job ? dynamic_cast<TLoginDialogForm *>(job->Record().LoginDialog.get()) : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

} // namespace

// The root is refused for a wrong password while a further folder waits: the window offers the address's
// user, and nothing more is sent until the user answers; OK lists both folders with the login typed,
// Escape leaves the waiting folder unlisted.
TEST(ExplorerLoginWindow, ARefusedLoginHoldsTheHostsQueueUntilTheUserAnswersTheWindowThatNamesTheUser)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TProgrammOptions &options = form.Options();
    options.AttemptPause = 0;
    options.UseFTPPASVMode = true;
    options.MaxNumberRestartAttemptFTPExp = 1;
    const QString user = QString::fromLatin1(PeerServer::ftpUser);
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "OK" : "Escape");
        PeerServer ftp(PeerServer::ScriptedFtp);
        ASSERT_TRUE(ftp.started());
        ftp.writeDocument(QStringLiteral("top.txt"), "top");
        ftp.writeDocument(QStringLiteral("inner/kept.txt"), "kept");
        const auto serverLog = [&ftp] { return ftp.logFile(QStringLiteral("scriptedftpd.log")); };
        const QString server = QStringLiteral("ftp://%1:wrong@127.0.0.1:%2/").arg(user).arg(ftp.port());

        form.Explorer->FTPExplorerActionExecute();
        auto *explorer = dynamic_cast<TSiteExplorerForm *>(form.Explorer->SiteExplorerForm.get());
        ASSERT_TRUE(explorer);
        explorer->OpenURL(server, {}, {});
        explorer->OpenURL(server + QStringLiteral("inner/"), {}, {});
        TMainHost *host = explorer->FindHost(server);
        ASSERT_TRUE(host);
        TFileFolder *root = host->FindOrAddPath(QString());
        TFileFolder *inner = host->FindOrAddPath(QStringLiteral("/inner/"));

        ASSERT_TRUE(waitUntil([&] { return shownExplorerLoginWindow(*host) != nullptr; }, explorerLoginBoundMs))
            << serverLog().toStdString();
        TLoginDialogForm &window = *shownExplorerLoginWindow(*host);
        EXPECT_EQ(window.UserEdit->text(), user) << "the address names the user";
        // Time for the queue's ticks, which must send nothing while the window waits.
        QTest::qWait(1500);
        EXPECT_EQ(serverLog().count("<- USER"), 1) << serverLog().toStdString();
        EXPECT_EQ(inner->ListState(), lsNotListed);

        if (answered) {
            window.UserEdit->setText(user);
            window.PasswordEdit->setText(QString::fromLatin1(PeerServer::ftpPassword));
            window.AddToSiteListCheckBox->setChecked(false);
            window.OkSpeedButton->click();
            EXPECT_TRUE(waitUntil([&] { return root->ListState() == lsListed && inner->ListState() == lsListed; },
                                  explorerLoginBoundMs))
                << serverLog().toStdString();
            EXPECT_TRUE(inner->FindChild(QStringLiteral("kept.txt")));
        } else {
            QTest::keyClick(&window, Qt::Key_Escape);
            EXPECT_FALSE(window.isVisible());
            QTest::qWait(1500);
            EXPECT_EQ(inner->ListState(), lsNotListed);
        }
        EXPECT_EQ(serverLog().count("USER 'tester' failed login"), 1) << serverLog().toStdString();
        explorer->close();
        form.Explorer->CloseSiteExplorer();
    }
}
