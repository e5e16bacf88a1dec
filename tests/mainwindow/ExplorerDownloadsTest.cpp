// Folders and files handed from the site explorer to the program's own download list, against the scripted
// FTP server with its named login: where a folder lands, what the questions on the way say, and that no
// window shows the login's password while the downloads log in with it.
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/MainStatusBar.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int explorerDownloadBoundMs = 120000;

// The user at the modal windows the hand-overs open: the add window saves into a folder of the test and
// starts, a question takes its default answer, the caught links are taken as offered. What each showed is
// kept.
class ExplorerUser
{
public:
    explicit ExplorerUser(QString saveDir) : saveDir(std::move(saveDir))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start(5);
    }

    QStringList AddWindowURLs;
    QStringList Boxes;
    QStringList Links; // the caught links' rows, their status line and their title

private:
    void act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *add = qobject_cast<TFileInfoForm *>(modal)) {
            AddWindowURLs.append(add->URLComboBox->currentText());
            add->SaveToComboBox->setEditText(saveDir);
            add->StartSpeedButton->click();
        } else if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            Boxes.append(box->InfoLabel->text());
            box->DefaultButton->click();
        } else if (auto *links = qobject_cast<TCatchURLsForm *>(modal)) {
            for (int row = 0; row < links->ListView->topLevelItemCount(); ++row) {
                links->ListView->setCurrentItem(links->ListView->topLevelItem(row));
                links->UpdateStatusBar();
                Links.append(links->ListView->topLevelItem(row)->text(TCatchURLsForm::URLColumn));
                Links.append(links->StatusPanels[0]->text());
            }
            Links.append(links->windowTitle());
            links->OkSpeedButton->click();
        }
    }

    QString saveDir;
    QTimer timer;
};

TEST(ExplorerDownloads, AFolderLandsUnderItsOwnNameWithItsTreeAndNoWindowShowsThePassword)
{
    CreatedForm created({}, {}, false, {}, useRealDownloadList);
    TMainForm &form = created.form();
    TProgrammOptions &options = form.Options();
    options.AttemptPause = 0;
    options.UseFTPPASVMode = true;
    options.MaxNumberRestartAttempt = 3;
    options.MaxNumberSimultaneouslyDownloads = 5;
    PeerServer ftp(PeerServer::ScriptedFtp);
    ASSERT_TRUE(ftp.started());
    const QMap<QString, QByteArray> tree = {{"tree/3.txt", "three"},
                                            {"tree/a/1.bin", "one"},
                                            {"tree/a/b/2.bin", "two"},
                                            {"other/4.txt", "four"},
                                            {"other/c/5.bin", "five"},
                                            {"loose/6.txt", "six"},
                                            {"loose/7.txt", "seven"}};
    for (auto file = tree.cbegin(); file != tree.cend(); ++file)
        ftp.writeDocument(file.key(), file.value());
    const QString saveDir = created.folders.root() + QStringLiteral("dl/");
    QDir().mkpath(saveDir);
    const QString password = QString::fromLatin1(PeerServer::ftpPassword);
    const QString server = QStringLiteral("ftp://%1:%2@127.0.0.1:%3/")
                               .arg(QString::fromLatin1(PeerServer::ftpUser), password)
                               .arg(ftp.port());
    ExplorerUser user(saveDir);

    form.Explorer->FTPExplorerActionExecute();
    auto *explorer = dynamic_cast<TSiteExplorerForm *>(form.Explorer->SiteExplorerForm.get());
    ASSERT_TRUE(explorer);
    explorer->OpenURL(server, {}, {});
    TMainHost *host = explorer->FindHost(server);
    ASSERT_TRUE(host);
    TFileFolder *root = host->FindOrAddPath(QString());
    ASSERT_TRUE(waitUntil([root] { return root->ListState() == lsListed && root->FindChild(QStringLiteral("loose")); },
                          explorerDownloadBoundMs));

    const auto landed = [&](const QString &folder) {
        for (auto file = tree.cbegin(); file != tree.cend(); ++file) {
            if (file.key().startsWith(folder + u'/') &&
                (!QFileInfo::exists(saveDir + file.key()) || fileContent(saveDir + file.key()) != file.value()))
                return false;
        }
        return true;
    };
    for (const QString &folder : {QStringLiteral("tree"), QStringLiteral("other")}) {
        SCOPED_TRACE(folder.toStdString());
        explorer->TreeView->setCurrentItem(explorer->FindNode(root->FindChild(folder)));
        explorer->AddURLsActionExecute();
        EXPECT_TRUE(waitUntil([&] { return landed(folder); }, explorerDownloadBoundMs))
            << QDir(saveDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    }
    EXPECT_EQ(QDir(saveDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"other", "tree"}));
    ASSERT_EQ(user.Boxes.size(), 2) << user.Boxes.join(u'\n').toStdString();
    for (const QString &box : user.Boxes) {
        EXPECT_TRUE(box.contains(QStringLiteral("/tree")) || box.contains(QStringLiteral("/other")))
            << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("already in the download list"))) << box.toStdString();
    }

    // Two files of a folder go to the caught links, which keep the login for the downloads.
    TFileFolder *loose = root->FindChild(QStringLiteral("loose"));
    explorer->TreeView->setCurrentItem(explorer->FindNode(loose));
    ASSERT_TRUE(waitUntil([loose] { return loose->ListState() == lsListed; }, explorerDownloadBoundMs));
    explorer->ListView->selectAll();
    explorer->ListView->setFocus();
    explorer->AddURLsActionExecute();
    TDownloadFileList &list = *form.DownloadList;
    const auto looseDownloads = [&list] {
        QList<TDownloadFileData *> found;
        for (const auto &record : list.Items) {
            if (record->URL.contains(QStringLiteral("/loose/")))
                found.append(record.get());
        }
        return found;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<TDownloadFileData *> found = looseDownloads();
            return found.size() == 2 && std::all_of(found.begin(), found.end(), [](const TDownloadFileData *record) {
                       return record->State == StateDownloaded || record->State == StateError;
                   });
        },
        explorerDownloadBoundMs));
    for (const TDownloadFileData *record : looseDownloads())
        EXPECT_EQ(record->State, StateDownloaded) << record->URL.toStdString();
    ASSERT_EQ(user.Links.size(), 5) << user.Links.join(u'\n').toStdString();

    // Every download of the list, its row selected, as the status bar describes it.
    QStringList statusTexts;
    form.RefreshDownloadRows();
    for (const auto &record : list.Items) {
        selectDownloads(form, {record.get()});
        form.MainStatusBar->UpdateStatusBarActionUpdate();
        statusTexts.append(form.MainStatusBar->Panels[0].Text);
    }
    ASSERT_FALSE(statusTexts.isEmpty());
    EXPECT_TRUE(statusTexts.join(u' ').contains(QStringLiteral("127.0.0.1"))) << statusTexts.join(u'\n').toStdString();
    for (const QStringList &shown : {user.AddWindowURLs, user.Boxes, user.Links, statusTexts}) {
        for (const QString &text : shown)
            EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
}

} // namespace
