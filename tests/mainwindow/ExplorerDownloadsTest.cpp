// Folders and files handed from the site explorer to the program's own download list, against the scripted
// FTP server with its named login: where a folder lands, what the questions on the way say, and that no
// window shows the login's password while the downloads log in with it.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/MyNodes.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/MainStatusBar.h"
#include "siteexplorer/SiteExplorerF.h"
#include "widgets/DownloadRows.h"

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

    // The answer (6, 7, 2) to a question whose text holds the key; other questions take their default.
    QMap<QString, int> Answers;
    // How long a question stays open before it is answered, as a user reading it.
    int AnswerDelayMs = 0;
    // The caught links are all ticked before they are taken, as a user choosing every one.
    bool TickAllLinks = false;
    QStringList AddWindowURLs;
    QStringList Boxes;
    QStringList Links; // the caught links' rows, their status line and their title

private:
    void act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *add = qobject_cast<TFileInfoForm *>(modal)) {
            AddWindowURLs.append(add->URLComboBox->currentText());
            if (!add->SaveToComboBox->currentText().startsWith(saveDir))
                add->SaveToComboBox->setEditText(saveDir);
            add->StartSpeedButton->click();
        } else if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            if (box != openBox) {
                openBox = box;
                openFor.start();
            }
            if (openFor.elapsed() < AnswerDelayMs)
                return;
            Boxes.append(box->InfoLabel->text());
            answer(*box);
        } else if (auto *links = qobject_cast<TCatchURLsForm *>(modal)) {
            for (int row = 0; row < links->ListView->topLevelItemCount(); ++row) {
                links->ListView->setCurrentItem(links->ListView->topLevelItem(row));
                links->UpdateStatusBar();
                Links.append(links->ListView->topLevelItem(row)->text(TCatchURLsForm::URLColumn));
                Links.append(links->StatusPanels[0]->text());
            }
            Links.append(links->windowTitle());
            if (TickAllLinks)
                links->MarkAllAction->trigger();
            links->OkSpeedButton->click();
        }
    }

    void answer(TMessageForm &box) const
    {
        for (auto wanted = Answers.cbegin(); wanted != Answers.cend(); ++wanted) {
            if (!box.InfoLabel->text().contains(wanted.key()))
                continue;
            for (QPushButton *button : box.findChildren<QPushButton *>()) {
                if (button->isVisible() && button->property("answer").toInt() == wanted.value()) {
                    button->click();
                    return;
                }
            }
        }
        box.DefaultButton->click();
    }

    QString saveDir;
    QTimer timer;
    QPointer<TMessageForm> openBox;
    QElapsedTimer openFor;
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


// The main window with the site explorer open at the root of the scripted FTP server, its files written
// there, and the user at the windows the hand-overs open, saving into dl/.
class ExplorerOnFtp
{
public:
    explicit ExplorerOnFtp(const QMap<QString, QByteArray> &files, const PeerOptions &server = {},
                           PeerServer::Kind kind = PeerServer::ScriptedFtp)
        : created({}, {}, false, {}, useRealDownloadList), form(created.form()), ftp(kind, server),
          anonymous(kind == PeerServer::Vsftpd), saveDir(created.folders.root() + QStringLiteral("dl/")),
          user(saveDir)
    {
        TProgrammOptions &options = form.Options();
        options.AttemptPause = 0;
        options.UseFTPPASVMode = true;
        options.MaxNumberRestartAttempt = 3;
        options.MaxNumberSimultaneouslyDownloads = 5;
        QDir().mkpath(saveDir);
        writeFiles(files);
    }

    void writeFiles(const QMap<QString, QByteArray> &files) const
    {
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            ftp.writeDocument(file.key(), file.value());
    }

    ::testing::AssertionResult open(const QString &firstFolder) { return openServer(ftp, firstFolder, root); }

    // The server's root in the explorer, listed down to firstFolder.
    ::testing::AssertionResult openServer(const PeerServer &server, const QString &firstFolder,
                                          TFileFolder *&top)
    {
        if (!server.started())
            return server.started();
        const QString address = serverAddress(server);
        form.Explorer->FTPExplorerActionExecute();
        explorer = dynamic_cast<TSiteExplorerForm *>(form.Explorer->SiteExplorerForm.get());
        if (!explorer)
            return ::testing::AssertionFailure() << "no explorer";
        explorer->OpenURL(address, {}, {});
        TMainHost *host = explorer->FindHost(address);
        if (!host)
            return ::testing::AssertionFailure() << "no host";
        top = host->FindOrAddPath(QString());
        if (!waitUntil([&] { return top->ListState() == lsListed && top->FindChild(firstFolder); },
                       explorerDownloadBoundMs))
            return ::testing::AssertionFailure() << "the root was not listed";
        return ::testing::AssertionSuccess();
    }

    // The root of server as the explorer opens it: with the named login, or anonymous on vsftpd.
    QString serverAddress(const PeerServer &server) const
    {
        const QString login = QStringLiteral("%1:%2@").arg(QString::fromLatin1(PeerServer::ftpUser),
                                                            QString::fromLatin1(PeerServer::ftpPassword));
        return QStringLiteral("ftp://") + (anonymous ? QString() : login) + QStringLiteral("127.0.0.1:%1/").arg(server.port());
    }

    // "Add" on the server's own node in the tree.
    void addRoot()
    {
        explorer->TreeView->setFocus();
        explorer->TreeView->setCurrentItem(explorer->FindNode(root));
        explorer->AddURLsActionExecute();
    }

    // "Add" on the folder's node in the tree.
    void addFolder(const QString &name) { addFolder(root, name); }
    void addFolder(TFileFolder *top, const QString &name)
    {
        explorer->TreeView->setFocus();
        explorer->TreeView->setCurrentItem(explorer->FindNode(top->FindChild(name)));
        explorer->AddURLsActionExecute();
    }

    // Every file under the download folder, relative to it, with its content.
    QMap<QString, QByteArray> savedFiles() const
    {
        QMap<QString, QByteArray> saved;
        QDirIterator it(saveDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            saved.insert(path.mid(saveDir.size()), fileContent(path));
        }
        return saved;
    }

    // The downloads outside the trash.
    QList<TDownloadFileData *> downloads() const
    {
        QList<TDownloadFileData *> found;
        for (const auto &record : form.DownloadList->Items) {
            if (record->NodeID != TReservedNodeID::Trash)
                found.append(record.get());
        }
        return found;
    }

    // Every download ended: nothing of them is left to run.
    bool settled() const
    {
        return std::all_of(form.DownloadList->Items.begin(), form.DownloadList->Items.end(), [](const auto &record) {
            return record->State != StateDownloading && record->State != StateQueued;
        });
    }

    // Every file the server serves, relative to its root, with its content.
    QMap<QString, QByteArray> servedFiles() const
    {
        QMap<QString, QByteArray> served;
        const QString top = ftp.documentRoot();
        QDirIterator it(top, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            served.insert(path.mid(top.size()), fileContent(path));
        }
        return served;
    }

    // The downloads of the list file as the program saves it now: each outside the trash as its address and
    // its file; trashed counts those in the trash.
    QMap<QString, QString> savedList(int &trashed) const
    {
        trashed = 0;
        QMap<QString, QString> saved;
        if (!form.DownloadList->SaveToFile())
            return saved;
        const QString text = QString::fromUtf8(fileContent(form.DownloadList->ListPath));
        const auto value = [](const QString &record, const QString &tag) {
            const QRegularExpression pattern(QStringLiteral("<%1>(.*?)</%1>").arg(tag),
                                             QRegularExpression::DotMatchesEverythingOption);
            return pattern.match(record).captured(1);
        };
        static const QRegularExpression recordPattern(QStringLiteral("<DownloadFile>(.*?)</DownloadFile>"),
                                                      QRegularExpression::DotMatchesEverythingOption);
        for (const QRegularExpressionMatch &match : recordPattern.globalMatch(text)) {
            const QString record = match.captured(1);
            if (value(record, QStringLiteral("NodeID")) == QString::number(TReservedNodeID::Trash))
                ++trashed;
            else
                saved.insert(value(record, QStringLiteral("URL")), value(record, QStringLiteral("FileName")));
        }
        return saved;
    }

    // The list file holds no download in the trash, and each of its downloads names a file of its own that
    // holds what served (a relative path of the server's root) gave for its address.
    void expectEachDownloadHoldsItsOwnBytes(const QMap<QString, QByteArray> &served) const
    {
        int trashed = 0;
        const QMap<QString, QString> saved = savedList(trashed);
        EXPECT_EQ(trashed, 0);
        EXPECT_FALSE(saved.isEmpty());
        QStringList files;
        for (auto download = saved.cbegin(); download != saved.cend(); ++download) {
            SCOPED_TRACE(download.key().toStdString());
            const QString path = QUrl(download.key()).path().mid(1);
            EXPECT_TRUE(served.contains(path));
            EXPECT_EQ(fileContent(download.value()), served.value(path)) << download.value().toStdString();
            EXPECT_FALSE(files.contains(download.value())) << download.value().toStdString();
            files.append(download.value());
        }
    }

    // Writes files into the download folder as the user's own.
    void writeUsersFiles(const QMap<QString, QByteArray> &files) const
    {
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QDir().mkpath(QFileInfo(saveDir + file.key()).path());
            QFile out(saveDir + file.key());
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file.value()) == file.value().size());
        }
    }

    // No download is left in the trash: a folder's download taken over by its files leaves no row.
    bool trashEmpty() const
    {
        return std::none_of(form.DownloadList->Items.begin(), form.DownloadList->Items.end(),
                            [](const auto &record) { return record->NodeID == TReservedNodeID::Trash; });
    }

    CreatedForm created;
    TMainForm &form;
    PeerServer ftp;
    const bool anonymous;
    const QString saveDir;
    ExplorerUser user;
    TSiteExplorerForm *explorer = nullptr;
    TFileFolder *root = nullptr;
};

QString describedDownloads(const ExplorerOnFtp &session)
{
    QString text;
    for (const TDownloadFileData *record : session.downloads())
        text += QStringLiteral("%1 %2 -> %3\n").arg(record->State).arg(record->URL, record->FileName);
    return text;
}

// What a waiting test saw when it gave up: the files saved, the questions asked and the downloads.
std::string describedSession(const ExplorerOnFtp &session)
{
    return (QStringList(session.savedFiles().keys()).join(u' ') + u'\n' + session.user.Boxes.join(u'\n') + u'\n' +
            describedDownloads(session))
        .toStdString();
}

// The files that more than one download outside the trash names.
QStringList filesNamedTwice(const ExplorerOnFtp &session)
{
    QStringList named;
    for (const TDownloadFileData *record : session.downloads())
        named.append(record->FileName);
    QStringList twice;
    for (const QString &file : named)
        if (named.count(file) > 1 && !twice.contains(file))
            twice.append(file);
    return twice;
}

// The folder "tree" added from the explorer with the first contents on the server, and once that has landed,
// again with the second.
void downloadTreeTwice(ExplorerOnFtp &session, const QMap<QString, QByteArray> &first,
                       const QMap<QString, QByteArray> &second)
{
    for (const QMap<QString, QByteArray> &wanted : {first, second}) {
        session.writeFiles(wanted);
        session.addFolder(QStringLiteral("tree"));
        EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == wanted && session.settled(); },
                              explorerDownloadBoundMs))
            << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
            << describedDownloads(session).toStdString();
    }
}

// A folder fetched again with Replace at every question is refreshed where it is: its files take the
// server's new contents in their own folders, and every download names its own file.
TEST(ExplorerDownloads, AFolderDownloadedAgainWithReplaceIsRefreshedInPlace)
{
    const QMap<QString, QByteArray> first = {{"tree/3.txt", "three"}, {"tree/a/1.bin", "one"}, {"tree/a/b/2.bin", "two"}};
    QMap<QString, QByteArray> second = first;
    for (QByteArray &content : second)
        content += " again";
    ExplorerOnFtp session(first);
    ASSERT_TRUE(session.open(QStringLiteral("tree")));
    session.user.Answers.insert(QStringLiteral("already downloaded"), MessageBoxYes);

    downloadTreeTwice(session, first, second);
    EXPECT_TRUE(session.user.Boxes.join(u'\n').contains(QStringLiteral("already downloaded")))
        << session.user.Boxes.join(u'\n').toStdString();
    const QList<TDownloadFileData *> downloads = session.downloads();
    EXPECT_EQ(downloads.size(), first.size()) << describedDownloads(session).toStdString();
    for (const TDownloadFileData *record : downloads) {
        EXPECT_EQ(record->State, StateDownloaded) << record->URL.toStdString();
        EXPECT_TRUE(second.contains(record->FileName.mid(session.saveDir.size()))) << record->FileName.toStdString();
    }
}

// The same with a user who takes a while over each question and a server whose listing's completion reply
// comes after its data: meanwhile the subfolder whose listing asked sends nothing more to the server, and
// nothing its listing used is freed under the open question.
TEST(ExplorerDownloads, AFolderDownloadedAgainWhileEachQuestionStaysOpenAWhileIsRefreshed)
{
    const QMap<QString, QByteArray> first = {{"tree/3.txt", "three"}, {"tree/a/1.bin", "one"}, {"tree/a/b/2.bin", "two"}};
    QMap<QString, QByteArray> second = first;
    for (QByteArray &content : second)
        content += " again";
    PeerOptions lateListEnd;
    lateListEnd.ftpListEndAfterMs = 300;
    ExplorerOnFtp session(first, lateListEnd);
    ASSERT_TRUE(session.open(QStringLiteral("tree")));
    session.user.Answers.insert(QStringLiteral("already downloaded"), MessageBoxYes);
    session.user.AnswerDelayMs = 1500;

    downloadTreeTwice(session, first, second);
    // A folder's address is listed, never asked for as a file.
    const QString commands = QString::fromUtf8(session.ftp.logFile(QStringLiteral("scriptedftpd.log")));
    static const QRegularExpression fileCommandOnFolder(QStringLiteral("<- (SIZE|RETR) *(\\S*/)?$"),
                                                        QRegularExpression::MultilineOption);
    EXPECT_FALSE(commands.contains(fileCommandOnFolder)) << commands.toStdString();
    for (const TDownloadFileData *record : session.downloads())
        EXPECT_EQ(record->State, StateDownloaded) << record->URL.toStdString();
}

// Rename at the question about a folder fetched again gives the whole folder one free name with its tree
// inside, the first copy left as it was; the question comes once, for the folder.
TEST(ExplorerDownloads, AFolderDownloadedAgainWithRenameLandsWholeUnderOneFreeName)
{
    const QMap<QString, QByteArray> first = {{"tree/3.txt", "three"}, {"tree/a/1.bin", "one"}, {"tree/a/b/2.bin", "two"}};
    ExplorerOnFtp session(first);
    ASSERT_TRUE(session.open(QStringLiteral("tree")));
    session.user.Answers.insert(QStringLiteral("already downloaded"), MessageBoxNo);
    session.addFolder(QStringLiteral("tree"));
    ASSERT_TRUE(waitUntil([&] { return session.savedFiles() == first && session.settled(); }, explorerDownloadBoundMs))
        << describedDownloads(session).toStdString();

    QMap<QString, QByteArray> both = first;
    for (auto file = first.cbegin(); file != first.cend(); ++file) {
        session.writeFiles({{file.key(), file.value() + " again"}});
        both.insert(QString(file.key()).replace(QStringLiteral("tree/"), QStringLiteral("tree[1]/")),
                    file.value() + " again");
    }
    session.addFolder(QStringLiteral("tree"));
    EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == both && session.settled(); }, explorerDownloadBoundMs))
        << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
        << describedDownloads(session).toStdString();
    EXPECT_EQ(session.user.Boxes.filter(QStringLiteral("already downloaded")).size(), 1)
        << session.user.Boxes.join(u'\n').toStdString();
}

// "Show the list" at the folder question offers the folder's files in the caught links; taken, they land in
// the folder's own folder, fetched with the login the folder was added with.
TEST(ExplorerDownloads, ShowTheListAtTheFolderQuestionOffersItsFilesWhichDownloadWithTheFoldersLogin)
{
    const QMap<QString, QByteArray> files = {{"flat/1.txt", "one"}, {"flat/2.txt", "two"}};
    ExplorerOnFtp session(files);
    ASSERT_TRUE(session.open(QStringLiteral("flat")));
    session.user.Answers.insert(QStringLiteral("is a folder"), MessageBoxNo);
    session.user.TickAllLinks = true;
    session.addFolder(QStringLiteral("flat"));
    EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == files && session.settled(); }, explorerDownloadBoundMs))
        << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
        << session.user.Boxes.join(u'\n').toStdString() << "\n"
        << describedDownloads(session).toStdString();
    const QString links = session.user.Links.join(u'\n');
    for (const QString &name : {QStringLiteral("/flat/1.txt"), QStringLiteral("/flat/2.txt")})
        EXPECT_TRUE(links.contains(name)) << links.toStdString();
    EXPECT_FALSE(links.contains(QString::fromLatin1(PeerServer::ftpPassword))) << links.toStdString();
    const QString log = QString::fromUtf8(session.ftp.logFile(QStringLiteral("scriptedftpd.log")));
    for (const QString &name : {QStringLiteral("/flat/1.txt"), QStringLiteral("/flat/2.txt")}) {
        const QRegularExpression fetched(QStringLiteral("\\[%1\\] RETR \\S*%2 completed=1")
                                             .arg(QString::fromLatin1(PeerServer::ftpUser), QRegularExpression::escape(name)));
        EXPECT_TRUE(log.contains(fetched)) << fetched.pattern().toStdString();
    }
    const QList<TDownloadFileData *> downloads = session.downloads();
    EXPECT_EQ(downloads.size(), files.size()) << describedDownloads(session).toStdString();
    for (const TDownloadFileData *record : downloads)
        EXPECT_EQ(record->State, StateDownloaded) << record->URL.toStdString();
}

// A folder whose name and files hold blanks, offered as a list at the folder question: the caught links' title,
// rows and status line name them as the explorer does, with their blanks; taken, the files land.
TEST(ExplorerDownloads, TheListOfAFolderWithBlanksNamesItAsTheExplorerDoes)
{
    const QMap<QString, QByteArray> files = {{"Folder With Spaces/a file.txt", "one"},
                                             {"Folder With Spaces/2.txt", "two"}};
    ExplorerOnFtp session(files);
    ASSERT_TRUE(session.open(QStringLiteral("Folder With Spaces")));
    session.user.Answers.insert(QStringLiteral("is a folder"), MessageBoxNo);
    session.user.TickAllLinks = true;
    session.addFolder(QStringLiteral("Folder With Spaces"));
    EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == files && session.settled(); }, explorerDownloadBoundMs))
        << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
        << describedDownloads(session).toStdString();
    ASSERT_EQ(session.user.Links.size(), 5) << session.user.Links.join(u'\n').toStdString();
    const QString links = session.user.Links.join(u'\n');
    EXPECT_FALSE(links.contains(QStringLiteral("%20"))) << links.toStdString();
    EXPECT_TRUE(links.contains(QStringLiteral("/Folder With Spaces/a file.txt"))) << links.toStdString();
    EXPECT_TRUE(session.user.Links.last().endsWith(QStringLiteral("/Folder With Spaces/")))
        << session.user.Links.last().toStdString();
}

// A folder that holds a single file lands as a folder of several does: the file under the folder's name.
TEST(ExplorerDownloads, AFolderOfOneFileLandsUnderItsOwnNameWithTheFilesName)
{
    const QMap<QString, QByteArray> files = {{"Zeta/Zeta.txt", "zeta"}};
    ExplorerOnFtp session(files);
    ASSERT_TRUE(session.open(QStringLiteral("Zeta")));
    session.addFolder(QStringLiteral("Zeta"));
    EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == files && session.settled(); }, explorerDownloadBoundMs))
        << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
        << describedDownloads(session).toStdString();
    const QList<TDownloadFileData *> downloads = session.downloads();
    ASSERT_EQ(downloads.size(), 1) << describedDownloads(session).toStdString();
    EXPECT_EQ(downloads.first()->FileName, session.saveDir + QStringLiteral("Zeta/Zeta.txt"));
    EXPECT_EQ(downloads.first()->GetFileName(), QStringLiteral("Zeta.txt"));
}

// How often the server was asked for a file whose path ends in name.
qsizetype fetchesOf(const ExplorerOnFtp &session, const QString &name)
{
    const QString commands = QString::fromUtf8(session.ftp.logFile(QStringLiteral("scriptedftpd.log")));
    const QRegularExpression fetch(QStringLiteral("<- RETR \\S*%1$").arg(QRegularExpression::escape(name)),
                                   QRegularExpression::MultilineOption);
    return commands.count(fetch);
}

// A folder of one file added again after the file changed on the server is asked about once, as a folder,
// before its file is fetched: Cancel fetches nothing, Replace refreshes the file where it is, Rename gives
// the folder a free name; the file has one download throughout, and its completion asks nothing more.
TEST(ExplorerDownloads, AFolderOfOneFileDownloadedAgainIsOneQuestionBeforeItsFileIsFetched)
{
    ExplorerOnFtp session({{"Zeta/Zeta.txt", "zeta"}});
    ASSERT_TRUE(session.open(QStringLiteral("Zeta")));
    session.addFolder(QStringLiteral("Zeta"));
    ASSERT_TRUE(waitUntil([&] { return session.savedFiles().size() == 1 && session.settled(); },
                          explorerDownloadBoundMs))
        << describedDownloads(session).toStdString();
    session.writeFiles({{"Zeta/Zeta.txt", "zeta again"}});

    struct Round
    {
        const char *what;
        int answer;
        QMap<QString, QByteArray> saved;
        qsizetype fetches; // of the file, all rounds so far
        QString rowFile;   // the one download's file, under the download folder
    };
    const Round rounds[] = {
        {"cancel", MessageBoxCancel, {{"Zeta/Zeta.txt", "zeta"}}, 1, "Zeta/Zeta.txt"},
        {"replace", MessageBoxYes, {{"Zeta/Zeta.txt", "zeta again"}}, 2, "Zeta/Zeta.txt"},
        {"rename",
         MessageBoxNo,
         {{"Zeta/Zeta.txt", "zeta again"}, {"Zeta[1]/Zeta.txt", "zeta again"}},
         3,
         "Zeta[1]/Zeta.txt"},
    };
    for (const Round &round : rounds) {
        SCOPED_TRACE(round.what);
        session.user.Boxes.clear();
        session.user.Answers.insert(QStringLiteral("already downloaded"), round.answer);
        session.addFolder(QStringLiteral("Zeta"));
        EXPECT_TRUE(waitUntil(
            [&] {
                return !session.user.Boxes.isEmpty() && session.savedFiles() == round.saved &&
                       session.settled();
            },
            explorerDownloadBoundMs))
            << QStringList(session.savedFiles().keys()).join(u' ').toStdString() << "\n"
            << session.user.Boxes.join(u'\n').toStdString() << "\n"
            << describedDownloads(session).toStdString();
        ASSERT_EQ(session.user.Boxes.size(), 1) << session.user.Boxes.join(u'\n').toStdString();
        EXPECT_TRUE(session.user.Boxes.first().contains(QStringLiteral("already downloaded")))
            << session.user.Boxes.first().toStdString();
        EXPECT_EQ(fetchesOf(session, QStringLiteral("Zeta.txt")), round.fetches);
        const QList<TDownloadFileData *> downloads = session.downloads();
        ASSERT_EQ(downloads.size(), 1) << describedDownloads(session).toStdString();
        EXPECT_EQ(downloads.first()->State, StateDownloaded);
        EXPECT_EQ(downloads.first()->FileName, session.saveDir + round.rowFile);
    }
}

// A folder whose target holds files already is one question, whoever serves it and whether or not the list
// still holds the downloads that fetched them; it names the folder and the address, and claims no earlier
// download of the address. Taken into the folder, its files land beside the ones there, which no download of
// it wrote and so keep their bytes, and each file is named by one download only.
TEST(ExplorerDownloads, AFolderWhoseTargetHoldsFilesIsOneQuestionWhoeverServesIt)
{
    const QMap<QString, QByteArray> first = {
        {"tree5/3.txt", "three"}, {"tree5/a/1.bin", "one"}, {"tree5/a/b/2.bin", "two"}};
    QMap<QString, QByteArray> second = first;
    for (QByteArray &content : second)
        content += " again";
    QMap<QString, QByteArray> both = first;
    for (auto file = second.cbegin(); file != second.cend(); ++file)
        both.insert(QString(file.key()).replace(QRegularExpression(QStringLiteral("(\\.\\w+)$")), QStringLiteral("[1]\\1")),
                    file.value());
    struct Case
    {
        const char *what;
        bool otherServer; // else the same one, its downloads deleted with their files kept
    };
    for (const Case &c : {Case{"another server", true}, Case{"downloads deleted", false}}) {
        SCOPED_TRACE(c.what);
        ExplorerOnFtp session(first);
        session.form.Options().UseAutoRenameFileOnDisk = true;
        ASSERT_TRUE(session.open(QStringLiteral("tree5")));
        session.user.Answers.insert(QStringLiteral("already holds files"), MessageBoxYes);
        session.addFolder(QStringLiteral("tree5"));
        ASSERT_TRUE(waitUntil([&] { return session.savedFiles() == first && session.settled(); },
                              explorerDownloadBoundMs))
            << describedDownloads(session).toStdString();
        session.user.Boxes.clear();

        PeerServer other(PeerServer::ScriptedFtp);
        const PeerServer &secondServer = c.otherServer ? other : session.ftp;
        if (c.otherServer) {
            for (auto file = second.cbegin(); file != second.cend(); ++file)
                other.writeDocument(file.key(), file.value());
            TFileFolder *otherRoot = nullptr;
            ASSERT_TRUE(session.openServer(other, QStringLiteral("tree5"), otherRoot));
            session.addFolder(otherRoot, QStringLiteral("tree5"));
        } else {
            QString ids;
            for (const TDownloadFileData *record : session.downloads())
                ids += QString::number(record->ID) + u' ';
            session.form.DownloadList->DeleteByIDs(ids, false, false);
            session.writeFiles(second);
            session.addFolder(QStringLiteral("tree5"));
        }
        EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == both && session.settled(); },
                              explorerDownloadBoundMs))
            << describedSession(session);
        const QStringList asked = session.user.Boxes.filter(QStringLiteral("already"));
        ASSERT_EQ(asked.size(), 1) << session.user.Boxes.join(u'\n').toStdString();
        EXPECT_TRUE(asked.first().contains(QStringLiteral("already holds files"))) << asked.first().toStdString();
        EXPECT_TRUE(asked.first().contains(session.saveDir + QStringLiteral("tree5/"))) << asked.first().toStdString();
        EXPECT_TRUE(asked.first().contains(
            QStringLiteral("ftp://%1@127.0.0.1:%2/tree5").arg(QString::fromLatin1(PeerServer::ftpUser)).arg(secondServer.port())))
            << asked.first().toStdString();
        EXPECT_TRUE(filesNamedTwice(session).isEmpty()) << describedDownloads(session).toStdString();
        const QList<TDownloadFileData *> downloads = session.downloads();
        EXPECT_EQ(downloads.size(), c.otherServer ? first.size() + second.size() : second.size())
            << describedDownloads(session).toStdString();
        for (const TDownloadFileData *record : downloads) {
            EXPECT_EQ(record->State, StateDownloaded) << record->URL.toStdString();
            const QUrl address(record->URL);
            const bool ofSecond = !c.otherServer || address.port() == other.port();
            EXPECT_EQ(fileContent(record->FileName), (ofSecond ? second : first).value(address.path().mid(1)))
                << record->URL.toStdString() << " " << record->FileName.toStdString();
        }
    }
}

// A server's root has no folder of its own: its files land in the download folder itself, among the user's
// own files. Nothing asks whether it was downloaded before; the user's file keeps its bytes, the served file
// of its name taking a free name by the user's rename rule, or as the question that names the file is
// answered; the root's download and its subfolder's leave no row in the trash; on every server.
TEST(ExplorerDownloads, AServersRootLeavesTheUsersOwnFilesInTheDownloadFolderAsTheyAre)
{
    const QMap<QString, QByteArray> onServer = {
        {"notes.txt", "the served notes"}, {"other.txt", "other"}, {"sub/inner.txt", "inner"}};
    const QByteArray usersNotes = "the user's own notes, longer than the served ones";
    struct Case
    {
        const char *what;
        PeerServer::Kind kind;
        int fileAnswer; // at the question about the existing notes.txt; 0: renamed by the option, unasked;
                        // -1: left to its countdown
        bool served;    // notes.txt holds the served notes in the end (the user said so)
    };
    const Case cases[] = {
        {"pyftpdlib, renamed by the option", PeerServer::ScriptedFtp, 0, false},
        {"proftpd, renamed by the option", PeerServer::Proftpd, 0, false},
        {"vsftpd, renamed by the option", PeerServer::Vsftpd, 0, false},
        {"renamed at the question", PeerServer::ScriptedFtp, MessageBoxNo, false},
        {"replaced at the question", PeerServer::ScriptedFtp, MessageBoxYes, true},
        {"the question left to its countdown", PeerServer::ScriptedFtp, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExplorerOnFtp session(onServer, {}, c.kind);
        session.form.Options().UseAutoRenameFileOnDisk = c.fileAnswer == 0;
        if (c.fileAnswer > 0)
            session.user.Answers.insert(QStringLiteral("already exists"), c.fileAnswer);
        session.writeUsersFiles({{"notes.txt", usersNotes}});
        ASSERT_TRUE(session.open(QStringLiteral("sub")));
        const QMap<QString, QByteArray> served = session.servedFiles();
        QMap<QString, QByteArray> expected = served;
        if (!c.served) {
            expected.insert(QStringLiteral("notes.txt"), usersNotes);
            expected.insert(QStringLiteral("notes[1].txt"), served.value(QStringLiteral("notes.txt")));
        }

        session.addRoot();
        EXPECT_TRUE(waitUntil([&] { return session.savedFiles() == expected && session.settled(); },
                              explorerDownloadBoundMs))
            << describedSession(session);
        const QString boxes = session.user.Boxes.join(u'\n');
        EXPECT_FALSE(boxes.contains(QStringLiteral("already downloaded"))) << boxes.toStdString();
        EXPECT_FALSE(boxes.contains(QStringLiteral("already holds"))) << boxes.toStdString();
        EXPECT_EQ(session.user.Boxes.filter(QStringLiteral("already exists")).size(), c.fileAnswer != 0 ? 1 : 0)
            << boxes.toStdString();
        if (c.fileAnswer != 0) {
            EXPECT_TRUE(boxes.contains(session.saveDir + QStringLiteral("notes.txt"))) << boxes.toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return session.trashEmpty(); })) << describedDownloads(session).toStdString();
        session.expectEachDownloadHoldsItsOwnBytes(served);
    }
}

// A folder fetched again is one question that names its address as the explorer shows it. Whatever the
// answer, or its default, only files the folder's own downloads wrote are replaced: files the user put into
// the folder keep their bytes, the served file of a taken name landing under a free name beside it.
TEST(ExplorerDownloads, AFolderFetchedAgainReplacesOnlyTheFilesItsOwnDownloadsWrote)
{
    const QMap<QString, QByteArray> first = {{"my tree/3.txt", "three"}, {"my tree/a/1.bin", "one"}};
    const QMap<QString, QByteArray> second = {
        {"my tree/3.txt", "three again"}, {"my tree/a/1.bin", "one again"}, {"my tree/new.txt", "served new"}};
    const QMap<QString, QByteArray> users = {{"my tree/new.txt", "the user's new"},
                                             {"my tree/mine.txt", "the user's own"}};
    const auto joined = [](std::initializer_list<QMap<QString, QByteArray>> maps) {
        QMap<QString, QByteArray> all;
        for (const QMap<QString, QByteArray> &map : maps)
            all.insert(map);
        return all;
    };
    const QMap<QString, QByteArray> replaced = joined(
        {users, {{"my tree/3.txt", "three again"}, {"my tree/a/1.bin", "one again"}, {"my tree/new[1].txt", "served new"}}});
    const QMap<QString, QByteArray> renamed = joined({first, users,
                                                      {{"my tree[1]/3.txt", "three again"},
                                                       {"my tree[1]/a/1.bin", "one again"},
                                                       {"my tree[1]/new.txt", "served new"}}});
    struct Case
    {
        const char *what;
        int answer; // 0: the question's default
        bool renameOnDisk;
        QMap<QString, QByteArray> saved;
        bool fetched; // the downloads hold the second contents
        qsizetype askedPerFile; // "already exists" questions
    };
    // The countdown keeps both copies; a Replace carries to the folder's own files unasked, while the user's
    // file of a served name is still asked about, and that question's countdown keeps it too.
    const Case cases[] = {
        {"the default", 0, true, renamed, true, 0},
        {"replace", MessageBoxYes, true, replaced, true, 0},
        {"replace, the user's file asked about", MessageBoxYes, false, replaced, true, 1},
        {"rename", MessageBoxNo, true, renamed, true, 0},
        {"cancel", MessageBoxCancel, true, joined({first, users}), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExplorerOnFtp session(first);
        session.form.Options().UseAutoRenameFileOnDisk = c.renameOnDisk;
        ASSERT_TRUE(session.open(QStringLiteral("my tree")));
        session.addFolder(QStringLiteral("my tree"));
        ASSERT_TRUE(waitUntil([&] { return session.savedFiles() == first && session.settled(); },
                              explorerDownloadBoundMs))
            << describedDownloads(session).toStdString();
        session.writeUsersFiles(users);
        session.writeFiles(second);
        session.user.Boxes.clear();
        if (c.answer != 0)
            session.user.Answers.insert(QStringLiteral("already downloaded"), c.answer);

        session.addFolder(QStringLiteral("my tree"));
        EXPECT_TRUE(waitUntil(
            [&] {
                return !session.user.Boxes.filter(QStringLiteral("already downloaded")).isEmpty() &&
                       session.savedFiles() == c.saved && session.settled();
            },
            explorerDownloadBoundMs))
            << describedSession(session);
        const QStringList asked = session.user.Boxes.filter(QStringLiteral("already downloaded"));
        ASSERT_EQ(asked.size(), 1) << session.user.Boxes.join(u'\n').toStdString();
        const QString shownAddress = QStringLiteral("ftp://%1@127.0.0.1:%2/my tree")
                                         .arg(QString::fromLatin1(PeerServer::ftpUser))
                                         .arg(session.ftp.port());
        EXPECT_TRUE(asked.first().contains(shownAddress)) << asked.first().toStdString();
        // The folder question before it names the folder as the explorer does too.
        const QStringList folderQuestion = session.user.Boxes.filter(QStringLiteral("is a folder"));
        ASSERT_EQ(folderQuestion.size(), 1) << session.user.Boxes.join(u'\n').toStdString();
        EXPECT_TRUE(folderQuestion.first().contains(shownAddress)) << folderQuestion.first().toStdString();
        EXPECT_EQ(session.user.Boxes.filter(QStringLiteral("already exists")).size(), c.askedPerFile)
            << session.user.Boxes.join(u'\n').toStdString();
        for (const QString &box : session.user.Boxes) {
            EXPECT_FALSE(box.contains(QStringLiteral("%20"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QString::fromLatin1(PeerServer::ftpPassword))) << box.toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return session.trashEmpty(); })) << describedDownloads(session).toStdString();
        session.expectEachDownloadHoldsItsOwnBytes(c.fetched ? second : first);
    }
}

// A folder's download, while it lists the folder, is named by its address as the explorer shows it, in its
// row and in its progress window's title, never by the stand-in name of a file it does not have.
TEST(ExplorerDownloads, AFoldersDownloadIsNamedByItsAddressWhileItLists)
{
    PeerOptions silentRoot;
    silentRoot.ftpListReplyIn = {"/", ""};
    ExplorerOnFtp session({}, silentRoot);
    session.form.Options().IShowProgressWindowOnBegin = true;
    ASSERT_TRUE(session.ftp.started());
    session.form.AddUrlFromSiteExplorer(QStringLiteral("ftp://127.0.0.1:%1/").arg(session.ftp.port()),
                                        QString::fromLatin1(PeerServer::ftpUser),
                                        QString::fromLatin1(PeerServer::ftpPassword));
    TDownloadFileData *folder = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<TDownloadFileData *> downloads = session.downloads();
        folder = downloads.size() == 1 ? downloads.first() : nullptr;
        return folder && folder->State == StateDownloading && folder->IsProgressWindowVisible();
    })) << describedDownloads(session).toStdString();
    const QString shown = QStringLiteral("ftp://127.0.0.1:%1/").arg(session.ftp.port());
    auto *window = dynamic_cast<TDownloadProgressForm *>(folder->ProgressForm.get());
    ASSERT_TRUE(window);
    window->UpdateAll();
    EXPECT_TRUE(window->windowTitle().endsWith(shown)) << window->windowTitle().toStdString();
    session.form.RefreshDownloadRows();
    const TDownloadListModel &rows = *session.form.DownloadView->DownloadRows;
    const QString cell = rows.index(folder->RowIndex, int(rows.Columns().indexOf(ColumnFileName))).data().toString();
    EXPECT_EQ(cell, shown);
}

} // namespace
