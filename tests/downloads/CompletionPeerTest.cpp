// Downloads from a real web server completing through the list: files, descriptions and history.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int completionPeerBoundMs = 60000;

bool completionPeerCompleted(const TDownloadFileData &record)
{
    return record.State == StateDownloaded && !record.CompletionRunning() &&
           (!record.Transfer || !record.Transfer->IsCompletionPending());
}

} // namespace

TEST(CompletionPeers, DownloadsEndAsDescribedFilesInTheirCategoryWithHistoryWithoutLogins)
{
    TestFolders folders;
    FakeServices services;
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    QMap<QString, QByteArray> contents;
    for (const char *name : {"one.bin", "two.bin", "three.bin"}) {
        QByteArray bytes(300000 + 1000 * int(contents.size()), Qt::Uninitialized);
        QRandomGenerator(quint32(bytes.size()))
            .fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        contents[QString::fromLatin1(name)] = bytes;
        web.writeDocument(QString::fromLatin1(name), bytes);
    }

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 1;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberSimultaneouslyDownloads = 2;
    options.UseHistory = options.UseTXTDescriptionFile = true;
    THistoryInterface history(folders.root() + QStringLiteral("history.xml"), 100);
    services.MainWindow.History = &history;
    const QString folder = folders.root() + QStringLiteral("Programs/");
    QDir().mkpath(folder);
    TMyNodeList categories(folders.root() + QStringLiteral("nodes.xml"), folders.root(), folders.root());
    const TMyNode *category =
        categories.AddNode(-1, 1, 2, QStringLiteral("Programs"), folder, QString(), 0, 0);
    services.MainWindow.CategoryTree = &categories;
    TDownloadFileList list(&options);

    for (const QString &name : contents.keys()) {
        TNewDownload args;
        args.URL = QStringLiteral("http://joe:secret@127.0.0.1:%1/%2").arg(web.port()).arg(name);
        args.SaveDir = category->SaveTo;
        args.NodeID = category->ID;
        args.Comment = QStringLiteral("from the test");
        list.AddDownload(args);
    }
    ASSERT_EQ(list.Items.size(), 3u);
    EXPECT_EQ(std::count_if(list.Items.begin(), list.Items.end(),
                            [](const auto &record) { return record->State == StateDownloading; }),
              2);

    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(list.Items.begin(), list.Items.end(),
                               [](const auto &r) { return completionPeerCompleted(*r); });
        },
        completionPeerBoundMs));

    for (const auto &record : list.Items) {
        const QString name = record->GetFileName();
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(record->FileName, folder + name);
        EXPECT_TRUE(fileContent(record->FileName) == contents.value(name));
        EXPECT_FALSE(QFile::exists(record->FileName + PartialFileSuffix));
        const QString description = QString::fromUtf8(fileContent(record->FileName + QStringLiteral(".txt")));
        EXPECT_TRUE(
            description.contains(QStringLiteral("URL: http://127.0.0.1:%1/%2").arg(web.port()).arg(name)));
        EXPECT_TRUE(description.contains(QStringLiteral("Description: from the test")));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6) << "three files and their descriptions";

    history.Flush({}, true);
    QList<THistoryFileData> entries;
    ASSERT_TRUE(history.GetItemsByDate(entries, false, 0, 0));
    ASSERT_EQ(entries.size(), 3);
    for (const THistoryFileData &entry : entries) {
        EXPECT_TRUE(entry.FileName.startsWith(folder));
        EXPECT_EQ(entry.Size, contents.value(entry.FileName.mid(folder.size())).size());
    }
    EXPECT_FALSE(fileContent(history.FileName).contains("secret"));
    EXPECT_FALSE(
        services.MainWindow.callsStartingWith("AddHistoryRow").join(u' ').contains(QStringLiteral("secret")));
}
