// Finished downloads that lead on: a page's images, a playlist's entries, a stream for the video tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FakeServices.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/PartialFileNames.h"

namespace {

// A list that starts nothing: the downloads a completion adds stay queued.
class QuietList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    void Schedule(bool, qint32) override { ++QueuePasses; }
    int QueuePasses = 0;
};

} // namespace

class CompletionContinuations : public ::testing::Test
{
protected:
    CompletionContinuations() { QDir().mkpath(saveDir()); }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    // A finished download of url whose data wait in its partial file in the save folder.
    TDownloadFileData &finished(const QString &url, const QByteArray &data, const QString &contentType = {})
    {
        auto owned = std::make_unique<TDownloadFileData>(0, &list, &options, false);
        TDownloadFileData &record = *owned;
        record.ID = list.NextID++;
        record.ImgSrcForID = -1;
        record.SetURL(url);
        record.SaveDir = saveDir();
        record.SetFileName(saveDir() + record.GetFileName());
        record.ContentType = contentType;
        folders.writeFile(record.FileName.mid(folders.root().size()) + PartialFileSuffix, data);
        record.Size = record.DownloadedSize = data.size();
        record.State = StateDownloaded;
        list.Items.push_back(std::move(owned));
        list.ItemsChanged();
        return record;
    }
    QList<const TDownloadFileData *> addedFor(const TDownloadFileData &page) const
    {
        QList<const TDownloadFileData *> added;
        for (const auto &record : list.Items)
            if (record->ImgSrcForID == page.ID)
                added << record.get();
        return added;
    }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    QuietList list{&options};
};

TEST_F(CompletionContinuations, APageWithImagesIsSavedInItsSiteFolderPointingAtTheLocalCopies)
{
    options.UseGetImgSrcForTextHtmlFiles = true;
    options.DefaultSaveFolder = folders.root() + QStringLiteral("default/");
    const QByteArray html = R"(<html><link rel="stylesheet" href="/css/s.css"><img src="pics/a.gif">)"
                            R"(<img src="../up.png"><img src="http://other.example/o/b.jpg"></html>)";
    TDownloadFileData &page = finished(QStringLiteral("http://h.example/dir/sub/page.php"), html,
                                       QStringLiteral("text/html"));
    page.UseLogin = LoginGiven;
    page.User = QStringLiteral("joe");
    page.ProcessCompleted(false);

    const QString site = saveDir() + QStringLiteral("h.example/");
    EXPECT_EQ(page.FileName, site + QStringLiteral("dir/sub/page.html"));
    EXPECT_EQ(page.State, StateDownloaded);
    EXPECT_TRUE(QFile::exists(saveDir() + QStringLiteral("page.php"))) << "the downloaded page stays";
    EXPECT_EQ(fileContent(page.FileName),
              R"(<html><link rel="stylesheet" href="../../css/s.css"><img src="../../dir/sub/pics/a.gif">)"
              R"(<img src="../../dir/up.png"><img src="../../Other/o/b.jpg"></html>)");

    struct Expected
    {
        const char *url;
        QString folder;
    };
    const Expected expected[] = {{"http://h.example/dir/sub/pics/a.gif", site + "dir/sub/pics/"},
                                 {"http://h.example/dir/up.png", site + "dir/"},
                                 {"http://other.example/o/b.jpg", site + "Other/o/"},
                                 {"http://h.example/css/s.css", site + "css/"}};
    const QList<const TDownloadFileData *> added = addedFor(page);
    ASSERT_EQ(added.size(), std::size(expected));
    for (qsizetype i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(expected[i].url);
        EXPECT_EQ(added[i]->URL, QString::fromLatin1(expected[i].url));
        EXPECT_EQ(added[i]->SaveDir, expected[i].folder);
        EXPECT_EQ(added[i]->Referer, page.URL);
        EXPECT_EQ(added[i]->User, QStringLiteral("joe"));
        EXPECT_EQ(added[i]->NodeID, page.NodeID);
    }
}

TEST_F(CompletionContinuations, PageImagesFollowTheUsersAnswer)
{
    struct Case
    {
        const char *name;
        bool ask;
        QList<int> answers;
        bool tick;
        bool fetched;
        bool optionAfter;
    };
    const Case cases[] = {
        {"not asked", false, {}, false, true, true},
        {"yes", true, {MessageBoxYes}, false, true, true},
        {"no", true, {MessageBoxNo}, false, false, true},
        {"yes, and never again", true, {MessageBoxYes}, true, true, false},
    };
    services.MainWindow.LanguageTexts[{4, 14270}] = QStringLiteral("Fetch the %2 images of %1?");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.UseGetImgSrcForTextHtmlFiles = true;
        options.UseAskGetImgSrcForTextHtmlFiles = c.ask;
        services.MainWindow.MessageBoxAnswers = c.answers;
        services.MainWindow.TickDontAskBox = c.tick;
        services.MainWindow.Calls.clear();
        TDownloadFileData &page = finished(QStringLiteral("http://h.example/p%1/page%1.html").arg(&c - cases),
                                           "<img src=\"a.gif\"><img src='b.gif'>", QStringLiteral("text/html"));
        page.ProcessCompleted(false);
        EXPECT_EQ(addedFor(page).size(), c.fetched ? 2 : 0);
        EXPECT_EQ(options.UseGetImgSrcForTextHtmlFiles, c.optionAfter);
        const QStringList asked = services.MainWindow.callsStartingWith("ShowMessageBoxDontAsk");
        ASSERT_EQ(asked.size(), c.ask ? 1 : 0);
        if (c.ask) {
            EXPECT_TRUE(asked.first().contains("Fetch the 2 images of " + page.URL + u'?'))
                << asked.first().toStdString();
        }
    }

    // A page without images, or one fetched as an image of another page, leads nowhere.
    TDownloadFileData &plain = finished(QStringLiteral("http://h.example/plain.html"), "<p>no images</p>",
                                        QStringLiteral("text/html"));
    plain.ProcessCompleted(false);
    EXPECT_EQ(plain.FileName, saveDir() + QStringLiteral("plain.html"));
    TDownloadFileData &child = finished(QStringLiteral("http://h.example/child.html"), "<img src=\"c.gif\">",
                                        QStringLiteral("text/html"));
    child.ImgSrcForID = 0;
    child.ProcessCompleted(false);
    EXPECT_TRUE(addedFor(child).isEmpty());
}

TEST_F(CompletionContinuations, APlaylistOfPlaylistsIsImportedAndOneOfMediaGoesToTheVideoTool)
{
    TDownloadFileData &choice = finished(QStringLiteral("http://h.example/list/pl.m3u"),
                                         "#EXTM3U\n#EXTINF:0,Low\nlow.m3u8\n#EXTINF:0,High\n/hi/high.m3u8\n");
    choice.ProcessCompleted(false);
    const QString listFile = AppContext().TempDir + QString::number(choice.ID) + QStringLiteral(".txtd");
    EXPECT_EQ(services.MainWindow.callsStartingWith("QueueListImport"), QStringList{"QueueListImport(" + listFile + ")"});
    EXPECT_EQ(fileContent(listFile),
              "http://h.example/list/low.m3u8;Low\r\nhttp://h.example/hi/high.m3u8;High\r\n");
    EXPECT_EQ(choice.FileName, saveDir() + QStringLiteral("pl.m3u"));
    EXPECT_EQ(choice.uytdl, 0);

    services.MainWindow.Calls.clear();
    TDownloadFileData &stream = finished(QStringLiteral("http://h.example/live/index.m3u8"),
                                         "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg1.ts\n#EXTINF:4,\nseg2.ts\n");
    const int passes = list.QueuePasses;
    stream.ProcessCompleted(false);
    EXPECT_EQ(stream.uytdl, 1);
    EXPECT_EQ(stream.State, StateQueued);
    EXPECT_GT(list.QueuePasses, passes);
    EXPECT_FALSE(QFile::exists(saveDir() + QStringLiteral("index.m3u8")));
    EXPECT_TRUE(services.MainWindow.callsStartingWith("QueueListImport").isEmpty());
    EXPECT_FALSE(stream.CompletionRunning());
}
