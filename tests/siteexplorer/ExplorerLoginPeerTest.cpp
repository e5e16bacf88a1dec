// The site explorer's window against the scripted FTP server through its hosts' own listing jobs: the
// logins it sends (typed in the login window, kept with a favourite, typed in the address) and the order
// its tree keeps.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>

#include "EventLoop.h"
#include "ExplorerPeerFixture.h"
#include "PeerServer.h"
#include "downloads/DownloadFileData.h"

namespace {

constexpr int loginBoundMs = 60000;

class ExplorerLogins : public ExplorerPeerWindow
{
protected:
    ExplorerLogins()
    {
        options.MaxNumberRestartAttemptFTPExp = 1;
        openWindow();
    }

    QString address(const QString &login = {}) const
    {
        const QString userInfo = login.isEmpty() ? QString() : login + u'@';
        return QStringLiteral("ftp://") + userInfo + QStringLiteral("127.0.0.1:%1/").arg(ftp.port());
    }
    QByteArray serverLog() const { return ftp.logFile(QStringLiteral("scriptedftpd.log")); }
    bool rootListed()
    {
        return waitUntil([this] { return names().contains(QStringLiteral("inside.txt")); }, loginBoundMs);
    }
    TMainHost *host() const { return form->FindHost(address()); }

    PeerServer ftp{PeerServer::ScriptedFtp};
};

const QString ftpUser = QString::fromLatin1(PeerServer::ftpUser);
const QString ftpPassword = QString::fromLatin1(PeerServer::ftpPassword);

TEST_F(ExplorerLogins, ThePasswordTypedInTheLoginWindowIsSentOnTheNextTry)
{
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("inside.txt"), "x");
    form->OpenURL(address(ftpUser + QStringLiteral(":wrong")), {}, {});
    ASSERT_TRUE(waitUntil([this] { return services.Dialogs.wasCalled(QStringLiteral("LoginWindow.ShowForDownload")); },
                          loginBoundMs))
        << log().toStdString();
    ASSERT_TRUE(host() && host()->ListingJob);

    // What the window's OK does with the two boxes.
    static_cast<TDownloadListingJob &>(*host()->ListingJob).Record().ApplyLogin(ftpUser, ftpPassword, false);
    ASSERT_TRUE(rootListed()) << log().toStdString() << serverLog().toStdString();
    EXPECT_EQ(services.Dialogs.callsStartingWith(QStringLiteral("LoginWindow.ShowForDownload")).size(), 1)
        << log().toStdString();
    EXPECT_EQ(serverLog().count("USER 'tester' failed login"), 1) << serverLog().toStdString();
    EXPECT_TRUE(serverLog().contains("USER 'tester' logged in")) << serverLog().toStdString();
}

TEST_F(ExplorerLogins, AFavouriteWithTheUserInItsAddressAloneLogsInAsThatUser)
{
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("inside.txt"), "x");
    // As the add-favourite window keeps it when only the password was typed.
    const TMyFavorite *favourite =
        form->Favorites->Add(-1, 0, 1, QStringLiteral("files"), address(ftpUser), QString(), ftpPassword);
    form->FavoriteMenuItemClick(favourite->ID);
    ASSERT_TRUE(rootListed()) << log().toStdString() << serverLog().toStdString();
    EXPECT_FALSE(serverLog().contains("failed login")) << serverLog().toStdString();
}

TEST_F(ExplorerLogins, ALoginTypedInTheAddressReplacesOneTheServerRefused)
{
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("inside.txt"), "x");
    form->OpenURL(address(), ftpUser, QStringLiteral("wrong"));
    ASSERT_TRUE(host());
    TFileFolder *root = host()->FindOrAddPath(QString());
    ASSERT_TRUE(waitUntil([root] { return root->ListState() == lsFailed; }, loginBoundMs)) << log().toStdString();

    form->URLComboBox->setCurrentText(address(ftpUser + u':' + ftpPassword));
    form->URLSpeedButtonClick();
    ASSERT_TRUE(rootListed()) << log().toStdString() << serverLog().toStdString();
    EXPECT_TRUE(serverLog().contains("USER 'tester' logged in")) << serverLog().toStdString();
    // The address shown keeps the user alone.
    EXPECT_EQ(form->URLComboBox->currentText(), address(ftpUser));
}

// A login typed in the address of a server the window lists already lists in a session of its own, which
// the tree names by its user; a new password typed for that user takes the place of the one it listed with.
TEST_F(ExplorerLogins, ALoginTypedForAServerListedBeforeListsAsThatLogin)
{
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("inside.txt"), "x");
    const auto go = [this](const QString &text) {
        form->URLComboBox->setCurrentText(text);
        form->URLSpeedButtonClick();
    };
    const auto logged = [this](const char *line) {
        return waitUntil([&] { return serverLog().contains(line); }, loginBoundMs);
    };
    go(address());
    ASSERT_TRUE(rootListed()) << log().toStdString() << serverLog().toStdString();
    EXPECT_TRUE(serverLog().contains("USER 'anonymous' logged in")) << serverLog().toStdString();

    go(address(ftpUser + u':' + ftpPassword));
    ASSERT_TRUE(logged("USER 'tester' logged in")) << log().toStdString() << serverLog().toStdString();
    ASSERT_EQ(form->Hosts.size(), 2u);
    QStringList captions;
    for (int i = 0; i < form->TreeView->topLevelItemCount(); ++i)
        captions << form->TreeView->topLevelItem(i)->text(0);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(ftp.port());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("ftp://") + server, QStringLiteral("ftp://tester@") + server}));
    EXPECT_EQ(form->URLComboBox->currentText(), address(ftpUser));
    ASSERT_TRUE(rootListed()) << log().toStdString();

    go(address(ftpUser + QStringLiteral(":wrong")));
    EXPECT_TRUE(logged("USER 'tester' failed login")) << log().toStdString() << serverLog().toStdString();
    EXPECT_EQ(form->Hosts.size(), 2u);
}

// The server lists the folders in its own order, capitals first; the tree shows them as the list does,
// and keeps that order when further folders are listed.
TEST_F(ExplorerLogins, TheTreeKeepsTheListsOrderWhileFoldersAreListed)
{
    PeerOptions listing;
    listing.ftpListing = {"drwxr-xr-x  2 ftp ftp  0 Jan 15 10:30 B\r\n"
                          "drwxr-xr-x  2 ftp ftp  0 Jan 15 10:30 C\r\n"
                          "drwxr-xr-x  2 ftp ftp  0 Jan 15 10:30 a\r\n"};
    PeerServer ordered(PeerServer::ScriptedFtp, listing);
    ASSERT_TRUE(ordered.started());
    // The folders exist for the changes into them; their listings come from the script.
    for (const char *folder : {"B", "C", "a"})
        ordered.writeDocument(QString::fromLatin1(folder) + QStringLiteral("/x.txt"), "x");
    TSiteExplorerForm &form = *this->form;
    const auto nodeNames = [](const QTreeWidgetItem *node) {
        QStringList texts;
        for (int i = 0; node && i < node->childCount(); ++i)
            texts.append(node->child(i)->text(0));
        return texts;
    };
    const auto listNames = [&form] {
        QStringList texts;
        for (int i = 0; i < form.ListView->topLevelItemCount(); ++i)
            texts.append(form.ListView->topLevelItem(i)->text(0));
        return texts;
    };
    const QStringList order = {"a", "B", "C"};

    form.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(ordered.port()), {}, {});
    ASSERT_TRUE(waitUntil([&] { return listNames().size() == 3; }, loginBoundMs))
        << log().toStdString();
    EXPECT_EQ(listNames(), order);
    QTreeWidgetItem *hostNode = form.TreeView->topLevelItem(0);
    EXPECT_EQ(nodeNames(hostNode), order);

    TMainHost *host = form.FindHost(QStringLiteral("ftp://127.0.0.1:%1/").arg(ordered.port()));
    ASSERT_TRUE(host);
    for (const QString &name : {QStringLiteral("C"), QStringLiteral("a")}) {
        SCOPED_TRACE(name.toStdString());
        TFileFolder *folder = host->FindOrAddPath(u'/' + name + u'/');
        form.TreeView->setCurrentItem(form.FindNode(folder));
        ASSERT_TRUE(waitUntil([&] { return folder->ListState() == lsListed; }, loginBoundMs)) << log().toStdString();
        hostNode = form.TreeView->topLevelItem(0);
        EXPECT_EQ(nodeNames(hostNode), order);
    }
}

} // namespace
