// A video saved as mp3 is done once its converter has ended: through the real main window, a stand-in
// converter and a second start of the real program that brings the converter's report, as the converter
// sends it.
#include <QFile>
#include <QLockFile>
#include <gtest/gtest.h>

#include "AllDoneNotices.h"
#include "CreatedForm.h"
#include "PeerServer.h"
#include "ProgramsOnPath.h"
#include "TestMedia.h"
#include "XvfbProgram.h"
#include "app/SingleInstance.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "mainwindow/ConverterHandOff.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"

namespace {

// The running instance's end of the hand-over channel, serving the main window; the converter's report
// comes through it.
class Mp3Conversion : public ::testing::Test
{
protected:
    Mp3Conversion()
    {
        PreparePrivateFolder(InstanceFolder(AppContext().ApplicationTitle));
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.tryLock(0));
        EXPECT_TRUE(server.Listen(InstanceSocketPath()));
        server.Publish([this](const THandOverFrame &frame) { return form().DispatchHandOverFrame(frame); });
        QDir().mkpath(saveDir);
        web.writeDocument(QStringLiteral("clip.mp4"), QByteArray(64 * 1024, 'v'));
    }

    TMainForm &form() { return created.form(); }

    // The converter as it registers itself, ffmpeg beside it; its body runs with the video's path in $in
    // and the download's id in $id.
    void installConverter(const QByteArray &body) const
    {
        const QString folder = created.folders.root() + QStringLiteral("converter/");
        QDir().mkpath(folder);
        ASSERT_TRUE(writeScript(folder + QStringLiteral("ffmpeg"), "exit 0\n"));
        ASSERT_TRUE(writeScript(folder + QStringLiteral("morvexa"),
                                "for a in \"$@\"; do case \"$a\" in -inName=*) in=\"${a#-inName=}\";; "
                                "-fDID=*) id=\"${a#-fDID=}\";; esac; done\n" +
                                    body));
        TK4ZRegistry registration(QStringLiteral("Morvexa"), false, QString());
        registration.WriteSetting(QStringLiteral("ExeFile"), folder + QStringLiteral("morvexa"));
        registration.WriteSetting(QStringLiteral("Build"), QStringLiteral("40"));
    }

    CreatedForm created{Settings{}, QStringList{}, false, nullptr, useRealDownloadList};
    const QString saveDir = created.folders.root() + QStringLiteral("dl/");
    PeerServer web{PeerServer::Nginx};
    QLockFile lock{InstanceLockPath()};
    THandOverServer server;
};

} // namespace

// The converter reports (or ends) well after the count of the all-done check: the check waits for it, and
// the notice comes once, after the converter's word; a converter that fails, dies or is missing leaves the
// video as the completed download.
TEST_F(Mp3Conversion, TheAllDoneNoticeWaitsForTheConverterAndComesOnce)
{
    struct Case
    {
        const char *what;
        const char *converter; // null: none registered
        bool reports;
        bool converted;
    };
    const QByteArray report = "'" + programPath().toUtf8() + "' -convcomplete=\"$id\"\n";
    const Case cases[] = {
        {"converted", "cp \"$in\" \"${in%.*}.mp3\"\n", true, true},
        {"reported without a file", "", true, false},
        {"ended without report", "exit 3\n", false, false},
        {"missing", nullptr, false, false},
    };
    ASSERT_TRUE(web.started());
    AllDoneNotices notices(form());
    // A converter that ends without its report is waited for no longer than a test may run.
    form().Converter->HandedOnWaitMs = 500;
    const QString before = created.folders.root() + QStringLiteral("before-report");
    const QString ended = created.folders.root() + QStringLiteral("converter-ended");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(before);
        QFile::remove(ended);
        QFile::remove(saveDir + QStringLiteral("clip.mp4"));
        QFile::remove(saveDir + QStringLiteral("clip.mp3"));
        TK4ZRegistry(QStringLiteral("Morvexa"), false, QString()).DeleteSetting(QStringLiteral("ExeFile"));
        if (c.converter)
            installConverter("sleep 1\ntouch '" + before.toUtf8() + "'\n" + c.converter + report + "touch '" +
                             ended.toUtf8() + "'\n");
        TDownloadFileData &video = addDownload(form());
        video.SetURL(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(web.port()));
        video.SaveDir = saveDir;
        video.videoq = 5;
        form().Settings->WriteSetting(QStringLiteral("conv_for_%1").arg(video.ID),
                                      c.converted ? saveDir + QStringLiteral("clip.mp3") : QString());
        video.DoStart();

        ASSERT_TRUE(notices.came());
        EXPECT_EQ(QFile::exists(before), c.converter != nullptr) << "the notice came before the converter's word";
        EXPECT_EQ(video.State, StateDownloaded);
        EXPECT_FALSE(video.ConversionAwaited());
        EXPECT_EQ(video.FileName, saveDir + (c.converted ? QStringLiteral("clip.mp3") : QStringLiteral("clip.mp4")));
        EXPECT_TRUE(QFile::exists(video.FileName));
        if (c.reports) {
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(ended); }, 60000));
        }
        EXPECT_FALSE(notices.cameWithinTicks(10)) << "a second notice";
        form().Settings->DeleteSetting(QStringLiteral("conv_for_%1").arg(video.ID));
    }
}

// A converter whose started program hands the job on and ends at once: the download is done at the
// converter's report, or at the end of the wait for it when the report comes late, and either way once:
// one completion window, one notice that all is done, and the row holds the converted file's own size.
TEST_F(Mp3Conversion, AConverterThatHandsItsJobOnCompletesTheDownloadOnce)
{
    const struct
    {
        const char *what;
        int waitMs;
        bool reportInTime;
    } cases[] = {{"the report comes in time", 60000, true}, {"the report comes after the wait", 300, false}};
    ASSERT_TRUE(web.started());
    const QByteArray mp3 =
        makeMedia(QStringLiteral("sine=duration=1"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                  QStringLiteral(".mp3"));
    ASSERT_FALSE(mp3.isEmpty()) << "ffmpeg made no test mp3";
    const QByteArray sample = created.folders.writeFile(QStringLiteral("sample.mp3"), mp3).toUtf8();
    const QString go = created.folders.root() + QStringLiteral("go");
    const QString handedOn = created.folders.root() + QStringLiteral("handed-on");
    installConverter("(while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\ncp '" + sample +
                     "' \"${in%.*}.mp3\"\n'" + programPath().toUtf8() +
                     "' -convcomplete=\"$id\") </dev/null >/dev/null 2>&1 &\ntouch '" + handedOn.toUtf8() +
                     "'\n");
    form().ProgrammOptions->ShowDownloadCompleteDialog = true;
    AllDoneNotices notices(form());
    const auto completionWindowCame = [] {
        auto *window = visibleWindow<TDownloadCompleteDialogForm>();
        if (window)
            window->close();
        return window != nullptr;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &file :
             {go, handedOn, saveDir + QStringLiteral("clip.mp4"), saveDir + QStringLiteral("clip.mp3")})
            QFile::remove(file);
        form().Converter->HandedOnWaitMs = c.waitMs;
        TDownloadFileData &video = addDownload(form());
        video.SetURL(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(web.port()));
        video.SaveDir = saveDir;
        video.videoq = 5;
        form().Settings->WriteSetting(QStringLiteral("conv_for_%1").arg(video.ID),
                                      saveDir + QStringLiteral("clip.mp3"));
        video.DoStart();
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(handedOn); }, 60000));

        if (c.reportInTime) {
            EXPECT_FALSE(notices.came(1000)) << "done while the conversion goes on";
            EXPECT_FALSE(completionWindowCame()) << "the completion window while the conversion goes on";
            EXPECT_TRUE(video.ConversionAwaited());
            created.folders.writeFile(QStringLiteral("go"), "");
        }
        ASSERT_TRUE(notices.came());
        EXPECT_TRUE(completionWindowCame());
        EXPECT_FALSE(video.ConversionAwaited());
        EXPECT_EQ(video.FileName,
                  saveDir + (c.reportInTime ? QStringLiteral("clip.mp3") : QStringLiteral("clip.mp4")));

        created.folders.writeFile(QStringLiteral("go"), "");
        ASSERT_TRUE(waitUntil([&] { return video.FileName == saveDir + QStringLiteral("clip.mp3"); }, 60000))
            << "the report's file is the download's";
        EXPECT_FALSE(notices.cameWithinTicks(10)) << "a second notice";
        EXPECT_FALSE(completionWindowCame()) << "a second completion window";
        EXPECT_EQ(video.Size, QFileInfo(video.FileName).size());
        EXPECT_FALSE(QFile::exists(saveDir + QStringLiteral("clip.mp4")));
        form().Settings->DeleteSetting(QStringLiteral("conv_for_%1").arg(video.ID));
    }
}
