// A video whose audio came as a part of its own: the two parts are joined into the target by ffmpeg, or
// the video waits for the part still missing.
#include "downloads/DownloadFileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr int NoRoomCaptionID = 20012;
constexpr int CompletionMergeNoRoomTextID = 20016;
constexpr int NoRoomSeconds = 60;
const QString MergeProgram = QStringLiteral("ffmpeg");
const QString NotDeletedMark = QStringLiteral("nd|");

QString lowerExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The mount point that holds path: what a user knows the disk by.
QString volumeOf(const QString &folder)
{
    QString existing = absolute(folder);
    while (!QFileInfo(existing).isDir() && existing != parentFolderOf(existing))
        existing = parentFolderOf(existing);
    return QStorageInfo(existing).rootPath();
}

} // namespace

TCompletionRun::TCompletionRun() = default;

// The process is ended on the way out; its last signals must not reach the record that goes with it.
TCompletionRun::~TCompletionRun()
{
    if (Merge)
        QObject::disconnect(Merge.get(), nullptr, nullptr, nullptr);
}

// A merge input or leftover is one of the download's own files: a regular file (no link) in its own folder
// or its save folder. The list file names these paths, and they are deleted after the merge.
bool TDownloadFileData::isOwnPartFile(const QString &path) const
{
    const QFileInfo info(path);
    if (path.isEmpty() || info.isSymLink() || !info.isFile())
        return false;
    const QString folder = info.absoluteDir().canonicalPath();
    const auto isFolderOf = [&](const QString &other) {
        return !other.isEmpty() && QDir(other).canonicalPath() == folder;
    };
    return isFolderOf(QFileInfo(FileName).absolutePath()) || isFolderOf(SaveDir);
}

// Joins the earlier part (aftvfile) with the part just completed into the target. Started: the completion
// goes on when ffmpeg ends.
TDownloadFileData::TMergeStart TDownloadFileData::startMerge()
{
    TCompletionRun &run = *Completion;
    if (run.MergeTried || !isOwnPartFile(aftvfile))
        return TMergeStart::NoMerge;
    const QString tool = FindExternalProgram(MergeProgram);
    if (tool.isEmpty()) {
        if (IMainWindowServices *window = AppContext().MainWindow)
            window->ReportMissingProgram(MergeProgram);
        return TMergeStart::NoMerge;
    }
    run.MergeTried = true;
    const QString ownPartial = FileName + PartialFileSuffix;
    const QString partial = QFileInfo::exists(ownPartial) ? ownPartial : run.PartialPath;
    const qint64 needed = QFileInfo(aftvfile).size() + QFileInfo(partial).size();
    const QString folder = QFileInfo(run.Target).absolutePath();
    const std::optional<qint64> free = List ? List->FreeSpaceFor(folder) : std::nullopt;
    if (free && *free < needed) {
        reportNoRoomForMerge(needed, *free);
        return TMergeStart::NoRoom;
    }
    MergeRunning = true;
    RetryPending = 0;
    if (lowerExtension(run.Target) == u".webm" && lowerExtension(FileName) == u".webm" &&
        lowerExtension(aftvfile) == u".mp4" && !SaveAs.isEmpty()) {
        const qsizetype dot = SaveAs.lastIndexOf(u'.');
        ChangeSaveAs((dot > 0 ? SaveAs.left(dot) : SaveAs) + QStringLiteral(".mp4"));
        run.Target = CleanFileName(GetTargetPath(), true);
    }
    // ffmpeg cannot write over one of its inputs, and an existing file is not ours to replace.
    if (QFileInfo::exists(run.Target)) {
        run.Target = freePath(run.Target);
        SetSaveAs(QFileInfo(run.Target).fileName());
    }

    auto merge = std::make_unique<QProcess>();
    merge->setProgram(tool);
    merge->setArguments({QStringLiteral("-nostdin"), QStringLiteral("-i"), absolute(aftvfile),
                         QStringLiteral("-i"), absolute(partial), QStringLiteral("-c:a"), QStringLiteral("copy"),
                         QStringLiteral("-c:v"), QStringLiteral("copy"), absolute(run.Target)});
    merge->setWorkingDirectory(folder);
    // ffmpeg reports on stderr all the time; an unread pipe would stall it.
    merge->setStandardOutputFile(QProcess::nullDevice());
    merge->setStandardErrorFile(QProcess::nullDevice());
    QProcess *process = merge.get();
    QObject::connect(process, &QProcess::finished, process,
                     [this](int code, QProcess::ExitStatus status) {
                         onMergeFinished(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onMergeFinished(false);
    });
    run.Merge = std::move(merge);
    process->start();
    return TMergeStart::Started;
}

void TDownloadFileData::onMergeFinished(bool exitedCleanly)
{
    TCompletionRun &run = *Completion;
    // Called from the process's own signal: it goes once control is back in the event loop.
    run.Merge.release()->deleteLater();
    MergeRunning = false;
    if (leftTheList()) {
        Completion.reset();
        return;
    }
    if (exitedCleanly && QFileInfo(run.Target).size() > 0) {
        takeMergedFile();
        finishMove(true);
        return;
    }
    Log(DownloadLogOwner, TLogKind::Error, QStringLiteral("Can't join the video and audio parts into ") + run.Target);
    if (IsPlainFile(run.Target))
        QFile::remove(run.Target);
    moveIntoPlace();
}

// The merged target stands for the download now; both parts go.
void TDownloadFileData::takeMergedFile()
{
    const TCompletionRun &run = *Completion;
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Downloaded files move to ") + run.Target);
    DownloadedSize = QFileInfo(run.Target).size();
    const QString partial = FileName + PartialFileSuffix;
    DeleteOwnPartialFile(partial);
    if (run.PartialPath != partial)
        DeleteOwnPartialFile(run.PartialPath);
    if (QFile::remove(aftvfile) && !QFileInfo::exists(partial))
        aftvfile.clear();
    else
        aftvfile = NotDeletedMark + aftvfile;
    const QString page = GetVideoPageURL(true);
    if (!page.isEmpty()) {
        MoveToURL(page);
        ContentType.clear();
    }
}

void TDownloadFileData::reportNoRoomForMerge(qint64 needed, qint64 free)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const QString target = Completion->Target;
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = window->LanguageText(TLanguageSection::DownloadMessages, NoRoomCaptionID);
    box.Text =
        FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, CompletionMergeNoRoomTextID),
                       QFileInfo(target).fileName(), window->SizeToText(2, 1, needed),
                       window->SizeToText(2, 1, free), volumeOf(QFileInfo(target).absolutePath()));
    box.CountdownSeconds = NoRoomSeconds;
    window->ShowMessageBox(box);
}

// A video site's video without its other part yet: it stays complete-but-unmerged until that part (or the
// tool to join them) is there. True when it waits.
bool TDownloadFileData::waitForOtherPart()
{
    TCompletionRun &run = *Completion;
    const bool partWaiting = !run.MergeTried && isOwnPartFile(aftvfile);
    if (!partWaiting && !(List && PairedAudioID > 0 && (IsVideoSiteDownload() || uytdl != 0)))
        return false;
    run.Interactive = false;
    run.RenameFallback = false;
    RetryPending = 1;
    if (aftvfile.isEmpty() && List) {
        TDownloadFileData *audio = List->FindByID(PairedAudioID);
        if (audio && audio->State != StateDownloading &&
            (!audio->Transfer || !audio->Transfer->IsCompletionPending()))
            audio->Queue(false);
    }
    return true;
}
