// Finished pages that go on with another address: the playlist's next page and the video tool's own file.
#include <gtest/gtest.h>

#include <QFile>

#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/PartialFileNames.h"

// Tests what a download record does once its page has arrived: whether HasNextPlaylistPage finds a
// further playlist page in the partial file, and whether AdoptToolDownload takes over the file the
// video tool wrote. The fixture puts records straight into the list without starting them, so a
// test sets the fields a transfer would have left, writes the file under the save folder and then
// calls the record. The list is built with the address of options, which is why options is
// declared before it.
class VideoPages : public ::testing::Test
{
protected:
    TDownloadFileData &add(const QString &url, bool hidden = false)
    {
        // The list owns the record through a pointer, so the returned reference stays valid when a
        // later call makes Items grow.
        list.Items.push_back(std::make_unique<TDownloadFileData>(0, &list, &options, hidden));
        TDownloadFileData &record = *list.Items.back();
        record.ID = list.NextID++;
        record.SetURL(url);
        record.SaveDir = folders.root() + QStringLiteral("dl/");
        list.ItemsChanged();
        return record;
    }
    // A finished download whose partial file holds body.
    TDownloadFileData &finished(const QString &url, const QString &contentType, const QByteArray &body,
                                bool hidden = false)
    {
        TDownloadFileData &record = add(url, hidden);
        record.ContentType = contentType;
        // The ID must be set by now: it names the page file, so records of one test do not read
        // each other's body. Record 3 gets dl/page3 as its name and dl/page3.QKF as its partial
        // file.
        record.SetFileName(record.SaveDir + QStringLiteral("page%1").arg(record.ID));
        folders.writeFile(QStringLiteral("dl/page%1.QKF").arg(record.ID), body);
        return record;
    }
    QString dataPage() const { return QStringLiteral("https://") + VideoHost.DataAPIHost + QStringLiteral("/v3/x"); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    TDownloadFileList list{&options};
};

TEST_F(VideoPages, NextPlaylistPageNeedsTheQuotedTokenOfADataServicePage)
{
    struct Case
    {
        const char *what;
        QString url;
        QString contentType;
        QByteArray body;
        bool hidden;
        bool expected;
    };
    // The rows after the first spoil one condition of the first. In the bare word row the quoted
    // name is a value followed by a brace, not a key followed by a colon.
    const Case cases[] = {
        {"token", dataPage(), "application/json", R"({"kind":"x","nextPageToken": "CAUQAA"})", false, true},
        {"bare word", dataPage(), "application/json", R"({"note":"nextPageToken"})", false, false},
        {"without colon", dataPage(), "application/json", R"({"nextPageToken" "CA"})", false, false},
        {"hidden", dataPage(), "application/json", R"({"nextPageToken":"CA"})", true, false},
        {"other type", dataPage(), "text/json", R"({"nextPageToken":"CA"})", false, false},
        {"other host", "https://api.example.org/v3/x", "application/json", R"({"nextPageToken":"CA"})", false,
         false},
    };
    for (const Case &c : cases) {
        TDownloadFileData &record = finished(c.url, c.contentType, c.body, c.hidden);
        EXPECT_EQ(record.AsTransferOwner().HasNextPlaylistPage(), c.expected) << c.what;
    }
}

TEST_F(VideoPages, NextPlaylistPageIsDecidedOnce)
{
    TDownloadFileData &record = finished(dataPage(), "application/json", R"({"items":[]})");
    EXPECT_FALSE(record.HasNextPlaylistPage());
    // The file now holds a token, but the first answer was kept in NextPageState, where 0 stands
    // for no, so the answer stays.
    folders.writeFile(QStringLiteral("dl/page%1.QKF").arg(record.ID), R"({"nextPageToken":"CA"})");
    EXPECT_FALSE(record.HasNextPlaylistPage());
    EXPECT_EQ(record.NextPageState, 0);
}

TEST_F(VideoPages, TheToolsFileIsTakenFromTheSaveFolder)
{
    TDownloadFileData &record = add(QStringLiteral("https://media.example.org/audio?itag=140"));
    record.ContentType = QStringLiteral("text/html");
    record.nextturl = QStringLiteral("https://media.example.org/video?itag=137");
    record.nexttsaveas = QStringLiteral("clip.mp4");
    record.RetryPending = 2;
    const QString path = folders.writeFile(QStringLiteral("dl/clip_a.mp4.QKF"), QByteArray(1234, 'v'));

    ASSERT_TRUE(record.AdoptToolDownload(path));
    // FileName still has to lead to the file on disk, clip_a.mp4.QKF, so it keeps the mark that
    // SaveAs drops.
    EXPECT_EQ(record.FileName, record.SaveDir + QStringLiteral("clip_a.mp4"));
    EXPECT_EQ(record.SaveAs, QStringLiteral("clip.mp4")); // the pair's audio mark goes
    EXPECT_EQ(record.Size, 1234);
    EXPECT_EQ(record.DownloadedSize, 1234);
    // The tool's file stands in for the audio and for the video that was to follow it, so nothing
    // of the pair or of the old page may be left.
    EXPECT_TRUE(record.nextturl.isEmpty());
    EXPECT_TRUE(record.nexttsaveas.isEmpty());
    EXPECT_TRUE(record.ContentType.isEmpty());
    EXPECT_EQ(record.RetryPending, 0);
}

TEST_F(VideoPages, TheToolsFileIsTakenFromItsTemporaryFolderAndTheAudioDownloadGoes)
{
    TDownloadFileData &video = add(QStringLiteral("https://media.example.org/video?itag=137"));
    TDownloadFileData &audio = add(QStringLiteral("https://media.example.org/audio?itag=140"));
    video.PairedAudioID = audio.ID;
    audio.pdvvid = video.ID;
    const QString path = PrepareVideoToolTempDir() + QStringLiteral("/clip_a.mp4.QKF");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();

    ASSERT_TRUE(video.AdoptToolDownload(path));
    EXPECT_EQ(video.SaveAs, QStringLiteral("clip_a.mp4")); // no pair of its own: the name stays
    EXPECT_EQ(video.PairedAudioID, 0);
    EXPECT_EQ(audio.pdvvid, 0);
    // The audio record moves to the trash and is not destroyed, which is why its reference can
    // still be read.
    EXPECT_EQ(audio.NodeID, 4); // in the trash
}

// The tool names its file by the video's title: the download's name keeps the title's direction and invisible
// characters as escapes, in its name and in the target it completes to.
TEST_F(VideoPages, TheToolsFileNamedByATitleKeepsHiddenCharactersEscaped)
{
    TDownloadFileData &record = add(QStringLiteral("https://media.example.org/video?itag=137"));
    // U+202E turns the display direction: the name would be shown as Songexe.mp4 although it ends
    // in .exe. Its UTF-8 bytes E2 80 AE become the escapes expected below.
    const QString path = folders.writeFile(QStringLiteral("dl/Song\u202E4pm.exe.QKF"), "data");

    ASSERT_TRUE(record.AdoptToolDownload(path));
    EXPECT_EQ(record.SaveAs, QStringLiteral("Song%E2%80%AE4pm.exe"));
    EXPECT_EQ(record.GetTargetPath(), record.SaveDir + QStringLiteral("Song%E2%80%AE4pm.exe"));
}

TEST_F(VideoPages, OtherPathsOfTheToolAreRefused)
{
    TDownloadFileData &record = add(QStringLiteral("https://media.example.org/video?itag=137"));
    const QString outside = folders.writeFile(QStringLiteral("elsewhere/secret.QKF"), "x");
    const QString wrongEnd = folders.writeFile(QStringLiteral("dl/clip.mp4"), "x");
    const QString link = folders.root() + QStringLiteral("dl/link.QKF");
    // The link has the right folder and ending, so its target alone is the reason to refuse it;
    // the assertion makes sure that it exists and is not refused for being absent.
    ASSERT_TRUE(QFile::link(outside, link));
    // As text this begins with the save folder, so a comparison of prefixes would let it through.
    const QString climbing = folders.root() + QStringLiteral("dl/../elsewhere/secret.QKF");

    for (const QString &path : {QString(), outside, link, wrongEnd, climbing, record.SaveDir})
        EXPECT_FALSE(record.AdoptToolDownload(path)) << path.toStdString();
    EXPECT_TRUE(record.FileName.isEmpty());
    EXPECT_EQ(record.URL, QStringLiteral("https://media.example.org/video?itag=137"));
}
