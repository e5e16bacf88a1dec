/*
 * Starts a separate video converter on a file and brings its result back into the download list. A
 * start with a download id becomes a numbered run in awaitedRuns, and that wait ends either in
 * TakeReport, when the converter's file is reported, or in the give-up step of converterEnded,
 * after a delay or at once on failure. The run number lets a late timer see that its run no longer
 * counts. The menu command tests the selection through convertibleSelection both when it is shown
 * and when it runs, and it starts the converter without an id, so nothing is awaited.
 */
#include "mainwindow/ConverterHandOff.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "platform/ProcessEndWatch.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/ToolPrograms.h"

namespace {

// Each entry stands between blanks because convertibleSelection searches with them: the suffix
// "mp4" is looked up as " .MP4 ". Without the closing blank a suffix "mp" would match the start of
// .MPG, so a new entry needs a blank on both sides.
const QString ConvertibleExtensions =
    QStringLiteral(" .AVI .MPG .MPEG .QT .WMV .MOV .FLV .MKV .TS .M2TS .MP4 .3GP .ASF .VOB .RM .WEBM .MXF .RIFF ");
constexpr qint32 FirstUsableBuild = 37;
const QString MediaTool = QStringLiteral("ffmpeg");

// The converter's program from its own registration, when its build is recent enough and ffmpeg lies
// beside it; empty otherwise.
QString registeredConverter()
{
    TK4ZRegistry registration(QStringLiteral("Morvexa"), false, QString());
    const QString program = registration.ReadSetting(QStringLiteral("ExeFile"));
    // A build that does not parse counts as 0 and is refused like any other below the limit: 36
    // fails, 37 passes.
    if (program.isEmpty() ||
        parseInt32Strict(registration.ReadSetting(QStringLiteral("Build")).trimmed()).value_or(0) < FirstUsableBuild)
        return {};
    const QFileInfo info(program);
    if (!info.isFile() || !QFileInfo(info.dir().filePath(MediaTool)).isFile())
        return {};
    return info.absoluteFilePath();
}

QString modeWord(int mode)
{
    // Modes 0 and 3 have no word, and converterArguments then leaves out -acm altogether.
    switch (mode) {
    case ConverterByUser:
        return QStringLiteral("auto");
    case ConverterForAddWindow:
        return QStringLiteral("autoSilent");
    case ConverterAfterDownload:
        return QStringLiteral("autoClose");
    default:
        return {};
    }
}

// Each switch one argument, so that no file name is ever parsed as more of them.
QStringList converterArguments(const QString &fileName, const QString &extraArguments, int quality, int mode,
                               int downloadId)
{
    // For "/v/a b.avi", "-format=mp3", quality 0, mode 1 and id 7 the list is -inName=/v/a b.avi,
    // -format=mp3, -acm=auto, -fDID=7, -app=qk. Only extraArguments is split at its unquoted
    // blanks.
    QStringList arguments;
    if (!fileName.isEmpty())
        arguments << QStringLiteral("-inName=") + fileName;
    arguments << QProcess::splitCommand(extraArguments);
    if (quality > 0)
        arguments << QStringLiteral("-quality=") + QString::number(quality);
    if (const QString word = modeWord(mode); !word.isEmpty())
        arguments << QStringLiteral("-acm=") + word;
    if (downloadId > 0)
        arguments << QStringLiteral("-fDID=") + QString::number(downloadId) << QStringLiteral("-app=qk");
    return arguments;
}

} // namespace

TConverterHandOff::TConverterHandOff(TMainForm &form) : form(form)
{
    MorvexaAction = form.NewAction("MorvexaAction");
    MorvexaAction->setVisible(false);
    connect(MorvexaAction, &QAction::triggered, this, &TConverterHandOff::MorvexaActionExecute);
    QAction *properties = form.ListCommands->PropertiesAction;
    for (QMenu *menu : {form.ListCommands->ListViewPopupMenu, form.MainMenu->DownloadMenu})
        menu->insertAction(properties, MorvexaAction);
}

bool TConverterHandOff::FindConverter(QString &path, int mode)
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // Must come before path is overwritten below, as it still holds the caller's arguments here.
    if (path == u"-format=mp3" && mode == ConverterByUser && !options.IShowNIConv && !ConverterAsked)
        options.IShowNIConv = true;
    QString program = registeredConverter();
    if (program.isEmpty() && (mode == ConverterForAddWindow || mode == ConverterOrOwnFfmpeg))
        program = FindExternalProgram(MediaTool);
    if (!program.isEmpty()) {
        path = program;
        return true;
    }
    if (mode <= ConverterLookOnly)
        return false;
    const bool offersWereOn = options.IShowNIConv;
    // Even after OK the result is false and path is unchanged, so the caller has to look again
    // later.
    if (mode == ConverterOrOwnFfmpeg &&
        form.ShowMessageBox({.Icon = MessageBoxQuestion,
                             .Caption = form.MainText(13051),
                             .Text = form.MainText(14297),
                             .CountdownSeconds = 60,
                             .Buttons = QStringLiteral("OK CANCEL")}) == MessageBoxOK)
        form.Tools->FetchFfmpeg(QString());
    // From now on neither a lookup for mp3 nor the menu command turns IShowNIConv back on.
    if (offersWereOn)
        ConverterAsked = true;
    return false;
}

bool TConverterHandOff::RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                                     int downloadId)
{
    QString program = extraArguments;
    // Looked up as ConverterByUser whatever mode says, so ffmpeg never stands in for the
    // converter; mode only chooses the -acm word.
    if (!FindConverter(program, ConverterByUser))
        return false;
    const QStringList arguments = converterArguments(fileName, extraArguments, quality, mode, downloadId);
    if (downloadId <= 0)
        return QProcess::startDetached(program, arguments);
    // Numbered before the start because the callback captures the number, but entered in
    // awaitedRuns only once the program runs, so a failed start leaves an earlier wait untouched.
    // An absent exit code does not equal 0 and counts as failure.
    const quint64 run = ++lastRun;
    if (!StartWatchedProgram(program, arguments, this, [this, downloadId, run](std::optional<int> exitCode) {
            converterEnded(downloadId, run, exitCode == 0);
        }))
        return false;
    awaitedRuns.insert(downloadId, run);
    return true;
}

void TConverterHandOff::AwaitReport(qint32 downloadId)
{
    const quint64 run = ++lastRun;
    awaitedRuns.insert(downloadId, run);
    converterEnded(downloadId, run, true);
}

// A converter that ended well may have handed the job to one already running, whose report may still
// come; without one the video stays the download once the wait is over, and a report after that only
// brings the converted file. One that failed leaves the video as the download at once.
void TConverterHandOff::converterEnded(qint32 downloadId, quint64 run, bool endedWell)
{
    // Runs count from 1 and value() gives 0 for an absent id, so a removed entry never matches. If
    // run 2 starts while run 1 waits on its timer, the entry holds 2 and the timer of run 1 does
    // nothing.
    const auto stillAwaited = [this, downloadId, run] { return awaitedRuns.value(downloadId) == run; };
    const auto giveUp = [this, downloadId, stillAwaited] {
        if (!stillAwaited())
            return;
        awaitedRuns.remove(downloadId);
        if (TDownloadFileData *download =
                form.DownloadList ? form.DownloadList->FindByID(downloadId) : nullptr)
            download->ReplaceWithConvertedFile(QString());
    };
    if (endedWell)
        QTimer::singleShot(HandedOnWaitMs, this, giveUp);
    else
        giveUp();
}

void TConverterHandOff::TakeReport(qint32 downloadId)
{
    // Removed first, so that a give-up still on its timer finds its run gone.
    awaitedRuns.remove(downloadId);
    TDownloadFileData *download = form.DownloadList ? form.DownloadList->FindByID(downloadId) : nullptr;
    if (!download)
        return;
    const QString name = QStringLiteral("conv_for_") + QString::number(downloadId);
    if (download->ReplaceWithConvertedFile(form.Settings->ReadSetting(name)))
        form.DownloadList->MarkModified();
    form.Settings->DeleteSetting(name);
}

TDownloadFileData *TConverterHandOff::convertibleSelection() const
{
    if (form.CategoryView->IsHistoryView() || !form.DownloadList || form.DownloadView->SelectedRowCount() != 1)
        return nullptr;
    TDownloadFileData *download = form.DownloadView->SelectedDownloads(true).value(0);
    if (!download || download->State != StateDownloaded)
        return nullptr;
    const QFileInfo file(download->GetLocalPath(false));
    if (file.suffix().isEmpty() || !file.isFile() ||
        !ConvertibleExtensions.contains(QStringLiteral(" .") + file.suffix().toUpper() + u' '))
        return nullptr;
    // Asked last, so the registration is read only for a fitting selection.
    return registeredConverter().isEmpty() ? nullptr : download;
}

void TConverterHandOff::MorvexaActionUpdate()
{
    bool shown = false;
    guardedStep("Converter", "command", [&] { shown = convertibleSelection() != nullptr; });
    MorvexaAction->setEnabled(shown);
    MorvexaAction->setVisible(shown);
}

void TConverterHandOff::MorvexaActionExecute()
{
    // Tested again, since the selection or the file may have changed after the command was last
    // updated.
    TDownloadFileData *download = convertibleSelection();
    if (!download)
        return;
    if (!form.ProgrammOptions->IShowNIConv && !ConverterAsked)
        form.ProgrammOptions->IShowNIConv = true;
    RunConverter(download->GetLocalPath(false), QString(), 0, ConverterLookOnly, 0);
}
