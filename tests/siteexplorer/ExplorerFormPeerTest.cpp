// The site explorer's window listing a real FTP server on 127.0.0.1 through its hosts' own listing jobs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "downloads/LogList.h"
#include "downloads/SitePasswordList.h"
#include "fakes/FakeMainForm.h"
#include "fakes/FakeSystemFacilities.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int boundMs = 60000;

class ExplorerFormPeers : public ::testing::Test
{
protected:
    ExplorerFormPeers()
    {
        options.AttemptPause = 0;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberRestartAttempt = 5;
        options.MaxNumberSections = 10;
        options.UseFTPPASVMode = true;
        options.MaxNumberSimultaneouslyDownloads = 5;
        options.FTPExplorerColumnVisible = {true, true, true, true, true};
        options.FTPExplorerColumnWidth = {100, 50, 80, 100, 185};
        mainForm.ProgrammOptions = &options;
        mainForm.LanguageTexts.insert({TLanguageSection::OtherForms, 31972}, QStringLiteral("%1 files"));
        services.MainWindow.Proxies = &proxies;
        services.MainWindow.SiteRules = &rules;
        form = std::make_unique<TSiteExplorerForm>(mainForm);
    }

    QStringList names() const
    {
        QStringList texts;
        for (int i = 0; i < form->ListView->topLevelItemCount(); ++i)
            texts.append(form->ListView->topLevelItem(i)->text(0));
        return texts;
    }
    QString log() const
    {
        QStringList lines;
        if (form->ShownLog) {
            for (const TLogItem &item : form->ShownLog->Items)
                lines.append(item.Text);
        }
        return lines.join(u'\n');
    }

    TestFolders folders;
    FakeServices services;
    FakeSystemFacilities system;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TProxyList proxies{folders.dataDir() + QStringLiteral("plsh.dat")};
    TSitePasswordList rules{folders.dataDir() + QStringLiteral("1.SPL")};
    PeerServer server{PeerServer::Vsftpd};
    std::unique_ptr<TSiteExplorerForm> form;
};

TEST_F(ExplorerFormPeers, TheRootsListingFillsTheListOfTheSelectedRootAndASubfolderListsOnSelection)
{
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("a.txt"), "aaa");
    server.writeDocument(QStringLiteral("b.bin"), "bb");
    server.writeDocument(QStringLiteral("sub/inner.txt"), "inner");
    form->OpenURL(QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), {}, {});
    QTreeWidgetItem *hostNode = form->TreeView->topLevelItem(0);
    ASSERT_TRUE(hostNode);
    EXPECT_EQ(form->TreeView->currentItem(), hostNode);

    // The root node stays selected: only the engine's refresh brings the listing into the list.
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("a.txt")); }, boundMs))
        << log().toStdString();
    // The server's own sample files stand beside ours.
    const QStringList shown = names();
    EXPECT_EQ(shown.mid(0, 2), (QStringList{"..", "sub"}));
    EXPECT_TRUE(shown.contains(QStringLiteral("b.bin")));
    EXPECT_EQ(form->StatusPanels[2]->text(), QStringLiteral("%1 files").arg(shown.size() - 2));
    EXPECT_EQ(form->TreeView->currentItem(), hostNode);
    ASSERT_EQ(hostNode->childCount(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("LIST")) || log().contains(QStringLiteral("MLSD"))) << log().toStdString();

    form->TreeView->setCurrentItem(hostNode->child(0));
    ASSERT_TRUE(waitUntil([this] { return names().contains(QStringLiteral("inner.txt")); }, boundMs))
        << log().toStdString();
    EXPECT_EQ(form->URLComboBox->currentText(), QStringLiteral("ftp://127.0.0.1:%1/sub/").arg(server.port()));
}

} // namespace
