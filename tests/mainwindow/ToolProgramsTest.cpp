// The tool programs from the system's packages and the hand-off to the video converter: the notices
// for a missing program and their pauses, the waiting downloads queued again once the program is there,
// finding the converter or ffmpeg, the converter's arguments and its command in the download list.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "ProgramsOnPath.h"
#include "TestBytes.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/ToolPrograms.h"

namespace {

// The program's own list, whose queue passes start nothing.
class HeldQueueList final : public TDownloadFileList
{
public:
    using TDownloadFileList::TDownloadFileList;
    // A download set to queued stays queued, so the tests can read that state before a pass would
    // start it.
    void Schedule(bool, qint32) override {}
};

const QString YtDlpNotice = QStringLiteral("yt-dlp is not installed. Install the Debian package yt-dlp and try again.");
const QString Aria2cNotice = QStringLiteral("aria2c is not installed. Install the Debian package aria2 and try again.");
const QString FfmpegNotice = QStringLiteral("ffmpeg is not installed. Install the Debian package ffmpeg and try again.");

class ToolPrograms : public ::testing::Test
{
protected:
    ToolPrograms() : form(created.form())
    {
        // Armed, as ticks need it, but the test runs each tick itself.
        form.Timer->blockSignals(true);
        // The notices' pauses are measured in ticks, so the tests count from this known value; the
        // first notice of a test usually falls on tick 1000.
        CoreState().TickCount = 1000;
    }
    // The core state is shared by the whole process. Replacing it keeps the tick count and the
    // missing marks of one test out of the next. This body runs before the members are destroyed,
    // so the form goes down with the fresh state.
    ~ToolPrograms() override { CoreState() = TCoreState(); }

    // The converter's registration as it writes it into its own store.
    void registerConverter(const QString &program, const QString &build) const
    {
        TK4ZRegistry registration(QStringLiteral("Morvexa"), false, QString());
        registration.WriteSetting(QStringLiteral("ExeFile"), program);
        registration.WriteSetting(QStringLiteral("Build"), build);
    }
    // A converter stand-in in its own folder, with ffmpeg beside it when asked; it records its arguments.
    QString installConverter(bool withFfmpeg) const
    {
        // The folder lies outside bin, so an ffmpeg placed here is found beside the converter and
        // not through the search path.
        const QString folder = created.folders.root() + QStringLiteral("converter/");
        QDir().mkpath(folder);
        EXPECT_TRUE(writeRecordingProgram(folder + QStringLiteral("morvexa"), arguments));
        if (withFfmpeg) {
            EXPECT_TRUE(writeScript(folder + QStringLiteral("ffmpeg"), "exit 0\n"));
        }
        return folder + QStringLiteral("morvexa");
    }
    // The converter's arguments once it ran; empty when it did not within the bound.
    QStringList recordedArguments() const
    {
        // The converter runs as a process of its own, so its file appears some time after
        // RunConverter returns.
        if (!waitUntil([&] { return QFile::exists(arguments); }, 10000))
            return {};
        // One line stands for one argument. Empty lines are dropped, so an empty argument would
        // not show in the result.
        const QStringList lines = QString::fromUtf8(fileContent(arguments)).split(u'\n', Qt::SkipEmptyParts);
        // The file's existence is the signal that the converter ran. Left in place, it would make
        // the next call return the old arguments at once.
        QFile::remove(arguments);
        return lines;
    }
    // Sets the count one short, so that the tick run here is the given one. Ticks in between are
    // skipped, not run.
    void runTickNumber(qint64 tick)
    {
        CoreState().TickCount = tick - 1;
        form.TimerTimer();
    }

    // The list is exchanged through the form's parts, because the form creates it while it is
    // being built and a later exchange would come too late.
    static void holdQueue(TMainFormParts &parts)
    {
        parts.NewDownloadList = [](TProgrammOptions *options) { return std::make_unique<HeldQueueList>(options); };
    }

    // Members are built in this order and depend on it: the form reference and the paths need the
    // created form and its folders, and the bin folder must exist before the search path points to
    // it. binMade is there to make the folder at that moment.
    CreatedForm created{{}, {}, false, nullptr, holdQueue};
    TMainForm &form;
    const QString bin = created.folders.root() + QStringLiteral("bin/");
    const bool binMade = QDir().mkpath(bin);
    const OnlyPath path{bin};
    const QString arguments = created.folders.root() + QStringLiteral("arguments.txt");
};

} // namespace

TEST_F(ToolPrograms, AMissingVideoToolIsNamedOnceIn60Ticks)
{
    ModalScript script;
    EXPECT_FALSE(form.FetchVideoTool(true, QString()));
    EXPECT_EQ(script.Boxes, QStringList{YtDlpNotice});
    // The notice came at tick 1000, so 1060 is still within the pause and 1061 is the first tick
    // on which it may come again. The result is false when the notice is shown and true while the
    // pause lasts.
    CoreState().TickCount += 60;
    EXPECT_TRUE(form.FetchVideoTool(true, QString())) << "the downloads wait as if a fetch ran";
    EXPECT_EQ(script.Boxes.size(), 1);
    CoreState().TickCount += 1;
    EXPECT_FALSE(form.FetchVideoTool(true, QString()));
    EXPECT_EQ(script.Boxes.size(), 2);
    // Tick 1122 is past the pause of the notice at 1061, so it is the false argument and not the
    // pause that keeps the box away.
    CoreState().TickCount += 61;
    EXPECT_FALSE(form.FetchVideoTool(false, QString())) << "not asked: no notice";
    EXPECT_EQ(script.Boxes.size(), 2);

    ASSERT_TRUE(writeScript(bin + QStringLiteral("yt-dlp"), "exit 0\n"));
    // The program is now found in bin, so true means that the tool is there, not that a pause is
    // running.
    CoreState().TickCount += 61;
    EXPECT_TRUE(form.FetchVideoTool(true, QString()));
    EXPECT_EQ(script.Boxes.size(), 2);
}

TEST_F(ToolPrograms, AnExternalDownloaderNoticeClosedWithoutOkComesAgainAtOnce)
{
    ModalScript script;
    // The tick count stands still in this test. Closing the box by its window starts no pause, so
    // the second call asks again; OK starts one, so the third call returns true without a box.
    script.Replies = {ModalScript::ClosedByWindow, MessageBoxOK};
    EXPECT_FALSE(form.FetchExternalDownloaderTool(true, QString()));
    EXPECT_FALSE(form.FetchExternalDownloaderTool(true, QString()));
    EXPECT_EQ(script.Boxes, (QStringList{Aria2cNotice, Aria2cNotice}));
    EXPECT_TRUE(form.FetchExternalDownloaderTool(true, QString())) << "after OK it pauses";
    EXPECT_EQ(script.Boxes.size(), 2);
}

TEST_F(ToolPrograms, ADownloadWaitingForTheVideoToolIsQueuedOnceTheToolIsThere)
{
    TDownloadFileData &download = addDownload(form);
    ModalScript script;
    // The first call shows the notice and starts the pause. The second falls into that pause and
    // leaves the download paused with RetryPending set, which is the state the ticks below look
    // for.
    download.FetchVideoToolThenRetry();
    EXPECT_EQ(script.Boxes, QStringList{YtDlpNotice});
    download.FetchVideoToolThenRetry();
    ASSERT_EQ(download.State, StatePaused) << "within the pause it waits for the tool";
    ASSERT_EQ(download.RetryPending, 1);

    runTickNumber(1050);
    EXPECT_EQ(download.State, StatePaused) << "no tool yet";
    ASSERT_TRUE(writeScript(bin + QStringLiteral("yt-dlp"), "exit 0\n"));
    // Ticks 1050 and 1110 lie 60 apart and both look for the program; 1089 lies between them and
    // must leave the download alone although the program is already there.
    runTickNumber(1089);
    EXPECT_EQ(download.State, StatePaused) << "checked every 60 ticks only";
    runTickNumber(1110);
    EXPECT_EQ(download.State, StateQueued);
    EXPECT_EQ(download.RetryPending, 0);
    EXPECT_EQ(form.YtDlpPath, bin + QStringLiteral("yt-dlp"));
    // Finding the tool and queueing the download again raises no further notice.
    EXPECT_EQ(script.Boxes.size(), 1);
}

TEST_F(ToolPrograms, AnExternalDownloaderAppearingClearsItsMissingMark)
{
    TDownloadFileData &download = addDownload(form);
    // The waiting state is set by hand instead of going through a failed start. One tick must then
    // clear the mark, store the path and queue the download.
    download.RetryPending = 1;
    CoreState().ExternalDownloaderProgramMissing = true;
    // Not asked for a notice, the call just reports that the program is not there yet.
    EXPECT_FALSE(form.FetchExternalDownloaderTool(false, QString()));
    ASSERT_TRUE(writeScript(bin + QStringLiteral("aria2c"), "exit 0\n"));
    runTickNumber(1050);
    EXPECT_FALSE(CoreState().ExternalDownloaderProgramMissing);
    EXPECT_EQ(form.Aria2cPath, bin + QStringLiteral("aria2c"));
    EXPECT_EQ(download.State, StateQueued);
}

TEST_F(ToolPrograms, TheMissingProgramIsReportedOncePerRun)
{
    form.ReportMissingProgram(QStringLiteral("ffmpeg"));
    form.ReportMissingProgram(QStringLiteral("ffmpeg"));
    QStringList shown;
    // This notice is a window that does not wait for an answer, so it is looked for among the open
    // windows instead of in a ModalScript. Two reports of the same program must leave a single
    // visible one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<TMessageForm *>(widget); box && box->isVisible())
            shown << box->InfoLabel->text();
    EXPECT_EQ(shown, QStringList{FfmpegNotice});
}

TEST_F(ToolPrograms, TheConverterIsUsedFromBuild37WithFfmpegBesideIt)
{
    struct Case
    {
        const char *what;
        const char *build;
        bool ffmpegBeside;
        bool found;
    };
    // Build 120 shows that builds are compared as numbers: as text, "120" would sort before "37"
    // and be refused. An empty build counts as too old.
    const Case cases[] = {
        {"build 36", "36", true, false},
        {"build 37", "37", true, true},
        {"build 120", "120", true, true},
        {"build 37 without ffmpeg", "37", false, false},
        {"no build", "", true, false},
    };
    ModalScript script;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the ffmpeg installed for build 120 would still lie in the folder and the
        // case without ffmpeg would find it.
        QDir(created.folders.root() + QStringLiteral("converter")).removeRecursively();
        const QString converter = installConverter(c.ffmpegBeside);
        registerConverter(converter, QString::fromLatin1(c.build));
        // The argument serves both ways: it brings the wanted switches in and carries the
        // program's path out. When nothing is found it must come back unchanged.
        QString path = QStringLiteral("-format=mp3");
        EXPECT_EQ(form.FindConverter(path, ConverterByUser), c.found);
        EXPECT_EQ(path, c.found ? converter : QStringLiteral("-format=mp3"));
    }
    EXPECT_TRUE(script.Boxes.isEmpty()) << "nothing is offered for installation";
}

TEST_F(ToolPrograms, OwnFfmpegServesTheMergeAndIsAskedForWhenMissing)
{
    ModalScript script;
    // The refusal costs one box, the question. The acceptance costs two, the question and then the
    // notice that ffmpeg is missing, which makes three in all.
    script.Answers = {false, true};
    QString path;
    EXPECT_FALSE(form.FindConverter(path, ConverterOrOwnFfmpeg));
    EXPECT_EQ(script.Boxes.size(), 1) << "declined: no notice";
    EXPECT_FALSE(form.FindConverter(path, ConverterOrOwnFfmpeg));
    ASSERT_EQ(script.Boxes.size(), 3);
    EXPECT_EQ(script.Boxes[2], FfmpegNotice);
    EXPECT_TRUE(form.Converter->ConverterAsked);

    ASSERT_TRUE(writeScript(bin + QStringLiteral("ffmpeg"), "exit 0\n"));
    // These two modes are content with ffmpeg from the search path when no converter is
    // registered.
    for (const int mode : {ConverterForAddWindow, ConverterOrOwnFfmpeg}) {
        path.clear();
        EXPECT_TRUE(form.FindConverter(path, mode)) << mode;
        EXPECT_EQ(path, bin + QStringLiteral("ffmpeg"));
    }
    // The remaining modes need the converter itself, so ffmpeg alone must not satisfy them, and
    // none of them may open a box.
    for (const int mode : {ConverterLookOnly, ConverterByUser, ConverterAfterDownload})
        EXPECT_FALSE(form.FindConverter(path, mode)) << mode;
    EXPECT_EQ(script.Boxes.size(), 3);
}

TEST_F(ToolPrograms, AskingForMp3ConversionSwitchesTheOffersBackOnUntilOneWasMade)
{
    ModalScript script;
    // Switched off first, so that the switch back on is visible. The request for mp3 in the path
    // and the user's own call bring it about.
    form.ProgrammOptions->IShowNIConv = false;
    QString path = QStringLiteral("-format=mp3");
    EXPECT_FALSE(form.FindConverter(path, ConverterByUser));
    EXPECT_TRUE(form.ProgrammOptions->IShowNIConv);
    EXPECT_TRUE(form.Converter->ConverterAsked);
    // Switched off once more: with ConverterAsked now set, the same request has to leave it off.
    form.ProgrammOptions->IShowNIConv = false;
    EXPECT_FALSE(form.FindConverter(path, ConverterByUser));
    EXPECT_FALSE(form.ProgrammOptions->IShowNIConv);
    EXPECT_TRUE(script.Boxes.isEmpty());
}

TEST_F(ToolPrograms, TheConverterGetsEachSwitchAsOneArgument)
{
    registerConverter(installConverter(true), QStringLiteral("40"));
    // The name holds a space, double quotes and an apostrophe. It must arrive whole as one
    // argument, with nothing split or escaped on the way.
    const QString file = created.folders.root() + QStringLiteral("my \"best\" clip's.mp4");
    form.RunConverter(file, QString(), 0, 0, 0);
    EXPECT_EQ(recordedArguments(), QStringList{QStringLiteral("-inName=") + file});

    // The number 12 adds the -fDID switch together with -app=qk, while 0 in the call before added
    // neither. A third argument of -1 is left out just like 0.
    form.RunConverter(file, QStringLiteral("-format=mp3"), -1, ConverterAfterDownload, 12);
    EXPECT_EQ(recordedArguments(), (QStringList{QStringLiteral("-inName=") + file, QStringLiteral("-format=mp3"),
                                                QStringLiteral("-acm=autoClose"), QStringLiteral("-fDID=12"),
                                                QStringLiteral("-app=qk")}));
    // An empty file name gives no -inName at all rather than an empty one, and a third argument of
    // 3 is passed on as -quality=3.
    form.RunConverter(QString(), QString(), 3, ConverterForAddWindow, 0);
    EXPECT_EQ(recordedArguments(), (QStringList{QStringLiteral("-quality=3"), QStringLiteral("-acm=autoSilent")}));
}

TEST_F(ToolPrograms, TheConvertCommandHandsTheSelectedFinishedVideoOver)
{
    TDownloadFileData &video = addDownload(form, 1, StateDownloaded);
    video.FileName = created.folders.writeFile(QStringLiteral("clip.webm"), "video");
    // Both downloads are finished and both files exist, so the kind of file is what separates the
    // video from the archive.
    TDownloadFileData &archive = addDownload(form, 1, StateDownloaded);
    archive.FileName = created.folders.writeFile(QStringLiteral("files.zip"), "zip");
    QAction *command = form.Converter->MorvexaAction;

    selectDownloads(form, {&video});
    form.UpdateListCommands();
    EXPECT_FALSE(command->isVisible()) << "no converter registered";

    // The registration comes after the first check, so the command must be looked at again on the
    // next update and not be settled once at the start.
    registerConverter(installConverter(true), QStringLiteral("40"));
    const struct
    {
        const char *what;
        QList<const TDownloadFileData *> selection;
        bool shown;
    } cases[] = {
        {"the finished video", {&video}, true},
        {"two downloads", {&video, &archive}, false},
        {"an archive", {&archive}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        selectDownloads(form, c.selection);
        form.UpdateListCommands();
        EXPECT_EQ(command->isVisible(), c.shown);
        EXPECT_EQ(command->isEnabled(), c.shown);
    }
    // The table's last case left the archive selected, and the command acts on the current
    // selection.
    selectDownloads(form, {&video});
    form.UpdateListCommands();
    // Switched off so that the end of the test can tell that triggering the command turns it on
    // again.
    form.ProgrammOptions->IShowNIConv = false;
    command->trigger();
    EXPECT_EQ(recordedArguments(), QStringList{QStringLiteral("-inName=") + video.FileName});
    EXPECT_TRUE(form.ProgrammOptions->IShowNIConv);
}
