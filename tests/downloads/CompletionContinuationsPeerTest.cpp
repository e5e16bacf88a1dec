// Finished downloads from a real web server that lead on to further downloads.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EventLoop.h"
#include "FakeServices.h"
#include "ListChecks.h"
#include "PeerServer.h"
#include "TestBytes.h"
#include "TestFolders.h"
#include "TestMedia.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFile.h"

namespace {

// Limit in milliseconds for a whole chain of downloads, not for each file, because the tests wait
// once for the final state.
constexpr int completionContinuationsPeerBoundMs = 60000;

} // namespace

// Declaration order counts here: the list holds a pointer to options and must be destroyed before
// it. The server is a member too, so each test starts by checking that it came up.
class CompletionContinuationPeers : public ::testing::Test
{
protected:
    CompletionContinuationPeers()
    {
        options.HTTPVer = QStringLiteral("HTTP/1.1");
        options.MaxNumberSections = 1;
        options.AntiFreezeTimerInterval = 90;
        options.MaxNumberSimultaneouslyDownloads = 3;
        QDir().mkpath(saveDir());
    }

    QString saveDir() const { return folders.root() + QStringLiteral("dl/"); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(web.port()).arg(path); }
    // The list holds its records through pointers, so the returned reference stays good when
    // further downloads are added, as happens when a page brings in its images.
    TDownloadFileData &add(const QString &path)
    {
        TNewDownload args;
        args.URL = url(path);
        args.SaveDir = saveDir();
        list.AddDownload(args);
        return *list.Items.back();
    }

    TestFolders folders;
    FakeServices services;
    PeerServer web{PeerServer::Nginx};
    TProgrammOptions options;
    TDownloadFileList list{&options};
};

TEST_F(CompletionContinuationPeers, APagesImagesArriveInItsSiteFolderAndTheSavedPagePointsAtThem)
{
    ASSERT_TRUE(web.started());
    // Must be on before the page finishes, since the list then reads the saved HTML and adds what
    // it refers to.
    options.UseGetImgSrcForTextHtmlFiles = true;
    const QByteArray gif = randomBytes(3000, 1);
    const QByteArray png = randomBytes(5000, 2);
    const QByteArray css = "body { color: black }\n";
    web.writeDocument(QStringLiteral("site/dir/pics/a.gif"), gif);
    web.writeDocument(QStringLiteral("site/b.png"), png);
    web.writeDocument(QStringLiteral("site/style/s.css"), css);
    // Four references name three different files, because a.gif occurs twice. With the page itself
    // that makes the four records awaited below, so a repeated reference must not start a second
    // download.
    web.writeDocument(QStringLiteral("site/dir/page.html"),
                      R"(<html><link rel="stylesheet" href="../style/s.css"><img src="pics/a.gif">)"
                      R"(<img src='/site/b.png'><img src="pics/a.gif" width="0"></html>)");
    TDownloadFileData &page = add(QStringLiteral("site/dir/page.html"));
    const qint32 pageID = page.ID;

    ASSERT_TRUE(waitUntil(
        [&] {
            // The count is tested first: with the page finished and its images not yet added, the
            // test for completion alone would already pass.
            return list.Items.size() == 4 &&
                   std::all_of(list.Items.begin(), list.Items.end(), [](const auto &r) { return completed(*r); });
        },
        completionContinuationsPeerBoundMs))
        << describe(list).toStdString();
    for (const auto &record : list.Items)
        EXPECT_EQ(record->ImgSrcForID, record.get() == &page ? -1 : pageID);
    const QString site = saveDir() + QStringLiteral("127.0.0.1/");
    EXPECT_EQ(page.FileName, site + QStringLiteral("site/dir/page.html"));
    // The page lies two folders below the site folder, so each reference first climbs two levels
    // and then follows the server's path: ../style/s.css becomes ../../site/style/s.css. Quotes
    // and other attributes stay as they were.
    EXPECT_EQ(fileContent(page.FileName),
              R"(<html><link rel="stylesheet" href="../../site/style/s.css"><img src="../../site/dir/pics/a.gif">)"
              R"(<img src='../../site/b.png'><img src="../../site/dir/pics/a.gif" width="0"></html>)");
    EXPECT_TRUE(fileContent(site + QStringLiteral("site/dir/pics/a.gif")) == gif);
    EXPECT_TRUE(fileContent(site + QStringLiteral("site/b.png")) == png);
    EXPECT_EQ(fileContent(site + QStringLiteral("site/style/s.css")), css);
    // The local references resolve from where the page was saved.
    const QDir pageDir = QFileInfo(page.FileName).dir();
    EXPECT_TRUE(QFile::exists(pageDir.filePath(QStringLiteral("../../site/b.png"))));
}

TEST_F(CompletionContinuationPeers, AVideoAndItsAudioPartEndAsOneFileWithBothStreams)
{
    ASSERT_TRUE(web.started());
    const QByteArray video = videoMp4();
    const QByteArray audio = makeMedia(QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("aac")},
                                       QStringLiteral(".m4a"));
    ASSERT_FALSE(video.isEmpty() || audio.isEmpty()) << "ffmpeg made no test media";
    web.writeDocument(QStringLiteral("media/v.mp4"), video);
    web.writeDocument(QStringLiteral("media/v_a.m4a"), audio);
    options.MaxNumberSimultaneouslyDownloads = 1;

    TNewDownload videoArgs;
    videoArgs.URL = url(QStringLiteral("media/v.mp4"));
    videoArgs.SaveDir = saveDir();
    // Added paused, so the video cannot run before the two records are linked. The test never
    // starts it itself; the wait below succeeds only if the list does.
    videoArgs.AddPaused = true;
    list.AddDownload(videoArgs);
    TDownloadFileData &videoPart = *list.Items.back();
    TNewDownload audioArgs;
    audioArgs.URL = url(QStringLiteral("media/v_a.m4a"));
    audioArgs.SaveDir = saveDir();
    audioArgs.pdvvid = videoPart.ID;
    list.AddDownload(audioArgs);
    // The link runs both ways and needs this order: the audio is given the video's ID before it is
    // added, but its own ID is known only afterwards.
    videoPart.PairedAudioID = list.Items.back()->ID;

    // Completion alone is not enough: aftvfile must be empty too before the file is examined.
    ASSERT_TRUE(waitUntil([&] { return completed(videoPart) && videoPart.aftvfile.isEmpty(); },
                          completionContinuationsPeerBoundMs))
        << describe(list).toStdString();
    EXPECT_EQ(videoPart.FileName, saveDir() + QStringLiteral("v.mp4"));
    EXPECT_EQ(streamsOf(videoPart.FileName), (QStringList{"audio", "video"}));
    // The recorded size must be that of the joined file, which is larger than the video by the
    // added audio stream.
    EXPECT_GT(videoPart.Size, video.size());
    // Neither the audio file nor any temporary file may be left in the folder.
    EXPECT_EQ(QDir(saveDir()).entryList(QDir::Files), QStringList{"v.mp4"}) << "both parts went into it";
}
