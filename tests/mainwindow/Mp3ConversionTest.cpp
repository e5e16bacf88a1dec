// A video saved as mp3 is done once its converter has ended: through the real main window, a stand-in
// converter and a second start of the real program that brings the converter's report, as the converter
// sends it.
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "AllDoneNotices.h"
#include "CreatedForm.h"
#include "PeerServer.h"
#include "ProgramsOnPath.h"
#include "TestMedia.h"
#include "XvfbProgram.h"
#include "app/SingleInstance.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "downloads/MyNodes.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListFileCommands.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"

namespace {

// The converter as it registers itself in folder, ffmpeg beside it; its body runs with the video's path in
// $in and the download's id in $id.
void installConverterIn(const QString &folder, const QByteArray &body)
{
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

// A video download of the clip nginx serves on port, to be saved as mp3 into saveDir.
TDownloadFileData &addVideo(TMainForm &form, quint16 port, const QString &saveDir)
{
    TDownloadFileData &video = addDownload(form);
    video.SetURL(QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(port));
    video.SaveDir = saveDir;
    video.videoq = 5;
    return video;
}

// The running instance's end of the hand-over channel, serving the main window; the converter's report
// comes through it.
class InstanceEnd
{
public:
    explicit InstanceEnd(TMainForm &form)
    {
        PreparePrivateFolder(InstanceFolder(AppContext().ApplicationTitle));
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.tryLock(0));
        EXPECT_TRUE(server.Listen(InstanceSocketPath()));
        server.Publish([&form](const THandOverFrame &frame) { return form.DispatchHandOverFrame(frame); });
    }

private:
    QLockFile lock{InstanceLockPath()};
    THandOverServer server;
};

class Mp3Conversion : public ::testing::Test
{
protected:
    Mp3Conversion()
    {
        QDir().mkpath(saveDir);
        web.writeDocument(QStringLiteral("clip.mp4"), QByteArray(64 * 1024, 'v'));
    }

    TMainForm &form() { return created.form(); }

    void installConverter(const QByteArray &body) const
    {
        installConverterIn(created.folders.root() + QStringLiteral("converter/"), body);
    }

    // The video started, the converter's note naming convertedTo (empty: no converted file).
    TDownloadFileData &startVideo(const QString &convertedTo)
    {
        TDownloadFileData &video = addVideo(form(), web.port(), saveDir);
        form().Settings->WriteSetting(QStringLiteral("conv_for_%1").arg(video.ID), convertedTo);
        video.DoStart();
        return video;
    }

    // A short mp3 in the test's folder for a stand-in converter to copy; empty when ffmpeg made none.
    QByteArray sampleMp3() const
    {
        const QByteArray mp3 =
            makeMedia(QStringLiteral("sine=duration=1"),
                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, QStringLiteral(".mp3"));
        return mp3.isEmpty() ? QByteArray()
                             : created.folders.writeFile(QStringLiteral("sample.mp3"), mp3).toUtf8();
    }

    CreatedForm created{Settings{}, QStringList{}, false, nullptr, useRealDownloadList};
    const QString saveDir = created.folders.root() + QStringLiteral("dl/");
    PeerServer web{PeerServer::Nginx};
    InstanceEnd instance{form()};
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
        TDownloadFileData &video = startVideo(c.converted ? saveDir + QStringLiteral("clip.mp3") : QString());

        ASSERT_TRUE(notices.came());
        EXPECT_EQ(QFile::exists(before), c.converter != nullptr)
            << "the notice came before the converter's word";
        EXPECT_EQ(video.State, StateDownloaded);
        EXPECT_FALSE(video.ConversionAwaited());
        EXPECT_EQ(video.FileName,
                  saveDir + (c.converted ? QStringLiteral("clip.mp3") : QStringLiteral("clip.mp4")));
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
    const QByteArray sample = sampleMp3();
    ASSERT_FALSE(sample.isEmpty()) << "ffmpeg made no test mp3";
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
        TDownloadFileData &video = startVideo(saveDir + QStringLiteral("clip.mp3"));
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

namespace {

// The records History gained since it held before of them, its pending records written first.
QList<THistoryFileData> newHistory(TMainForm &form, qsizetype before)
{
    THistoryInterface &history = *form.HistoryFile();
    history.Flush({}, true);
    QList<THistoryFileData> items;
    history.GetItemsByDate(items, true, 0, 0);
    return items.mid(before);
}

qsizetype historySize(TMainForm &form)
{
    return newHistory(form, 0).size();
}

} // namespace

// What the converter's program does decides at once whether it is waited for: one that fails is no
// hand-off, and the video is the download without the wait for a report; one that hands its job on and
// reports makes the mp3 the download. History names the file the download ended in, with its size, once.
TEST_F(Mp3Conversion, HistoryNamesTheFileTheConverterLeftAndAFailedConverterIsNotWaitedFor)
{
    ASSERT_TRUE(web.started());
    const QByteArray sample = sampleMp3();
    ASSERT_FALSE(sample.isEmpty()) << "ffmpeg made no test mp3";
    const QByteArray report = "'" + programPath().toUtf8() + "' -convcomplete=\"$id\"";
    const struct
    {
        const char *what;
        QByteArray converter;
        QString file;
    } cases[] = {
        {"the converter fails at once", "exit 3\n", QStringLiteral("clip.mp4")},
        {"the converter hands its job on",
         "(cp '" + sample + "' \"${in%.*}.mp3\"\n" + report + ") </dev/null >/dev/null 2>&1 &\n",
         QStringLiteral("clip.mp3")},
    };
    form().ProgrammOptions->UseHistory = true;
    form().ProgrammOptions->ShowDownloadCompleteDialog = true;
    AllDoneNotices notices(form());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &file :
             {saveDir + QStringLiteral("clip.mp4"), saveDir + QStringLiteral("clip.mp3")})
            QFile::remove(file);
        installConverter(c.converter);
        const qsizetype historyBefore = historySize(form());
        TDownloadFileData &video = startVideo(saveDir + QStringLiteral("clip.mp3"));

        ASSERT_TRUE(notices.came()) << "the download was not heard of";
        auto *window = visibleWindow<TDownloadCompleteDialogForm>();
        ASSERT_NE(window, nullptr);
        window->close();
        EXPECT_EQ(video.FileName, saveDir + c.file);
        const QList<THistoryFileData> history = newHistory(form(), historyBefore);
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].FileName, saveDir + c.file);
        EXPECT_EQ(history[0].Size, QFileInfo(saveDir + c.file).size());
        EXPECT_FALSE(notices.cameWithinTicks(10)) << "a second notice";
        form().Settings->DeleteSetting(QStringLiteral("conv_for_%1").arg(video.ID));
    }
}

// A converter that hands its job on and reports only after the wait for it ended: the video was heard of
// and went into History, and the report's mp3 then takes the place of the video's record, in the file and
// in the shown History, with the mp3's own size; no second record.
TEST_F(Mp3Conversion, AReportAfterTheWaitRenamesTheDownloadsHistoryRecord)
{
    ASSERT_TRUE(web.started());
    const QByteArray sample = sampleMp3();
    ASSERT_FALSE(sample.isEmpty()) << "ffmpeg made no test mp3";
    const QString go = created.folders.root() + QStringLiteral("go");
    installConverter("(while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\ncp '" + sample +
                     "' \"${in%.*}.mp3\"\n'" + programPath().toUtf8() +
                     "' -convcomplete=\"$id\") </dev/null >/dev/null 2>&1 &\n");
    form().Converter->HandedOnWaitMs = 300;
    form().ProgrammOptions->UseHistory = true;
    form().CategoryView->SelectCategoryNode(TReservedNodeID::History);
    AllDoneNotices notices(form());
    const qsizetype historyBefore = historySize(form());
    const qsizetype rowsBefore = form().DownloadView->HistoryRows.size();
    TDownloadFileData &video = startVideo(saveDir + QStringLiteral("clip.mp3"));
    ASSERT_TRUE(notices.came()) << "the download was not heard of at the end of the wait";
    ASSERT_EQ(newHistory(form(), historyBefore).value(0).FileName, saveDir + QStringLiteral("clip.mp4"));

    created.folders.writeFile(QStringLiteral("go"), "");
    ASSERT_TRUE(waitUntil([&] { return video.FileName == saveDir + QStringLiteral("clip.mp3"); }, 60000));
    const qint64 size = QFileInfo(video.FileName).size();
    const QList<THistoryFileData> history = newHistory(form(), historyBefore);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].FileName, video.FileName);
    EXPECT_EQ(history[0].Size, size);
    const QList<THistoryFileData> &rows = form().DownloadView->HistoryRows;
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(rows.last().FileName, video.FileName);
    EXPECT_EQ(rows.last().Size, size);
    EXPECT_FALSE(notices.cameWithinTicks(10)) << "a second notice";
    form().Settings->DeleteSetting(QStringLiteral("conv_for_%1").arg(video.ID));
}

// A program that ends while the converter works on a video keeps that in its list file: started again it
// still waits for the converter, and tells the download once, at the converter's report, even one without a
// converted file, or at the end of the wait for it when no report comes.
TEST(Mp3ConversionAcrossARestart, TheDownloadIsHeardOfOnceAfterTheRestart)
{
    const TestFolders kept; // the video outlives the first run's folders
    const QString saveDir = kept.root() + QStringLiteral("dl/");
    QDir().mkpath(saveDir);
    PeerServer web{PeerServer::Nginx};
    web.writeDocument(QStringLiteral("clip.mp4"), QByteArray(64 * 1024, 'v'));
    ASSERT_TRUE(web.started());
    QByteArray listFile;
    qint32 id = 0;
    {
        CreatedForm first({}, {}, false, nullptr, useRealDownloadList);
        installConverterIn(first.folders.root() + QStringLiteral("converter/"), "exit 0\n");
        TDownloadFileData &video = addVideo(first.form(), web.port(), saveDir);
        id = video.ID;
        video.DoStart();
        ASSERT_TRUE(waitUntil([&] { return video.ConversionAwaited(); }, 60000));
        ASSERT_TRUE(first.form().DownloadList->SaveToFile());
        QFile saved(first.form().DownloadList->ListPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        listFile = saved.readAll();
    }

    CreatedForm restarted({}, {}, false, nullptr, [&listFile](TMainFormParts &parts) {
        useRealDownloadList(parts);
        QDir().mkpath(AppContext().DataDir + QStringLiteral("lists"));
        QFile list(AppContext().DataDir + QStringLiteral("lists/default.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(listFile);
    });
    TMainForm &form = restarted.form();
    form.ProgrammOptions->UseHistory = true;
    form.ProgrammOptions->ShowDownloadCompleteDialog = true;
    const InstanceEnd instance(form);
    // Whether a completion window opened within boundMs, or else within ten ticks of the main timer.
    const auto completionWindowCame = [&form](std::optional<int> boundMs) {
        TDownloadCompleteDialogForm *window = nullptr;
        const auto opened = [&] {
            return (window = visibleWindow<TDownloadCompleteDialogForm>()) != nullptr;
        };
        if (boundMs) {
            waitUntil(opened, *boundMs);
        } else {
            for (int tick = 0; tick < 10 && !opened(); ++tick) {
                QCoreApplication::processEvents();
                form.TimerTimer();
            }
        }
        if (window)
            window->close();
        return window != nullptr;
    };
    const auto heardOnce = [&](const TDownloadFileData &video, qsizetype historyBefore) {
        EXPECT_TRUE(completionWindowCame(60000)) << "the download was not heard of";
        EXPECT_FALSE(video.ConversionAwaited());
        EXPECT_EQ(video.FileName, saveDir + QStringLiteral("clip.mp4"));
        const QList<THistoryFileData> history = newHistory(form, historyBefore);
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].FileName, video.FileName);
        EXPECT_FALSE(completionWindowCame(std::nullopt)) << "heard of twice";
    };
    {
        SCOPED_TRACE("the converter reports without a file");
        const TDownloadFileData *video = form.DownloadList->FindByID(id);
        ASSERT_NE(video, nullptr);
        EXPECT_TRUE(video->ConversionAwaited());
        EXPECT_FALSE(completionWindowCame(std::nullopt)) << "heard of before the converter's report";
        QProcess report;
        report.start(programPath(), {QStringLiteral("-convcomplete=%1").arg(id)});
        ASSERT_TRUE(waitUntil([&] { return report.state() == QProcess::NotRunning; }, 60000));
        heardOnce(*video, 0);
    }
    {
        SCOPED_TRACE("no report comes");
        const QString again = restarted.folders.writeFile(QStringLiteral("again.xml"), listFile);
        form.Converter->HandedOnWaitMs = 300;
        const qsizetype historyBefore = historySize(form);
        ASSERT_TRUE(form.ListFiles->SwitchToListFile(again));
        const TDownloadFileData *video = form.DownloadList->FindByID(id);
        ASSERT_NE(video, nullptr);
        heardOnce(*video, historyBefore);
    }
}
