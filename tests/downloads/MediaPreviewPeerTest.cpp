// A preview of an MP3 that is still arriving from a real server plays, and holds only bytes that arrived.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "EventLoop.h"
#include "FakeServices.h"
#include "PeerServer.h"
#include "TestFolders.h"
#include "TestMedia.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MediaPreview.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int mediaPreviewPeerBoundMs = 60000;

// What ffmpeg reports while decoding the whole file; empty when it decoded cleanly.
QString decodeErrors(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    const QString errors = QString::fromUtf8(ffmpeg.readAllStandardError());
    return ffmpeg.exitCode() == 0 ? errors : QStringLiteral("exit code %1: ").arg(ffmpeg.exitCode()) + errors;
}

} // namespace

TEST(MediaPreviewPeer, AnMp3StoppedPartWayGivesAPreviewThatDecodes)
{
    TestFolders folders;
    FakeServices services;
    const QByteArray song = makeMedia(QStringLiteral("sine=frequency=440:duration=30"),
                                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                       QStringLiteral("128k")},
                                      QStringLiteral(".mp3"));
    ASSERT_GT(song.size(), 400000);
    PeerOptions peer;
    peer.extraConfig = "location /preview/ { alias @DIR@/www/; limit_rate 100k; }\n";
    PeerServer web(PeerServer::Nginx, peer);
    ASSERT_TRUE(web.started());
    web.writeDocument(QStringLiteral("song.mp3"), song);

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 1;
    options.MaxNumberSimultaneouslyDownloads = 1;
    options.AntiFreezeTimerInterval = 90;
    TDownloadFileList list(&options);
    TNewDownload args;
    args.URL = QStringLiteral("http://127.0.0.1:%1/preview/song.mp3").arg(web.port());
    args.SaveDir = folders.root() + QStringLiteral("dl/");
    QDir().mkpath(args.SaveDir);
    list.AddDownload(args);
    TDownloadFileData &record = *list.Items.back();
    ASSERT_TRUE(waitUntil([&] { return record.DownloadedSize > 150000; }, mediaPreviewPeerBoundMs))
        << int(record.State) << " " << record.DownloadedSize << " " << record.LastError.toStdString();
    record.Stop(false);
    ASSERT_TRUE(waitUntil([&] { return record.State == StatePaused; }, mediaPreviewPeerBoundMs));
    ASSERT_LT(record.DownloadedSize, song.size());

    quint8 kind = 0;
    EXPECT_EQ(record.GetMediaKind(false, kind), MediaAudio);
    EXPECT_EQ(kind, MediaAudio);
    const QString preview = folders.root() + QStringLiteral("preview.mp3");
    ASSERT_TRUE(record.ExtractPreview(preview));
    const QByteArray copied = fileContent(preview);
    EXPECT_GT(copied.size(), 100000);
    EXPECT_LE(copied.size(), record.DownloadedSize);
    EXPECT_EQ(copied, song.left(copied.size())) << "only bytes that arrived, in their places";
    EXPECT_EQ(decodeErrors(preview), QString());
}
