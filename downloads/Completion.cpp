// Completion processing: the finished partial file becomes the target file.
#include "downloads/DownloadFileData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"

namespace {

constexpr qint32 MoveAttempts = 20;
constexpr int MoveRetryMs = 250;
constexpr int ReplaceQuestionID = 20110;
constexpr int NotMovedCaptionID = 20111;
constexpr int NotMovedTextID = 20112;
constexpr qsizetype LongestExtension = 6; // with its dot
const QString ReplaceMemoMarker = QStringLiteral("20110,");
const QString ExternalDownloaderPlugin = QStringLiteral("extdownloader.dll");

IMainWindowServices *mainWindow()
{
    return AppContext().MainWindow;
}

// The extension of a name with its dot; empty without one.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A ".torrent" file that the external downloader takes over instead of keeping it as a file.
bool IsTorrentFile(const QString &path)
{
    const IIntegrationServices *plugins = AppContext().Integration;
    return plugins && plugins->IsPluginEnabled(ExternalDownloaderPlugin) &&
           path.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive);
}

bool isAutoUpdateCategory(qint32 nodeID)
{
    const IMainWindowServices *window = mainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    return categories && categories->IsAutoUpdateNode(nodeID);
}

bool isBelowAutoUpdateRoot(qint32 nodeID)
{
    const IMainWindowServices *window = mainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    return categories && categories->IsDescendantOf(nodeID, TReservedNodeID::AutoUpdateRoot);
}

void removeFile(const QString &path)
{
    if (IsPlainFile(path))
        QFile::remove(path);
}

} // namespace

void TDownloadFileData::ProcessCompleted(bool Interactive)
{
    // The tool that resolves this download still works; it completes the download again when done.
    if (Completion || YtdlPending)
        return;
    if (continueWithResolvedMedia())
        return;
    // TODO: name an MP3 download after its tags (Mp3NameFromTags) when the name differs from them.
    takeURLExtension();
    noteCompleted();
    QString target = CleanFileName(GetTargetPath(), true);
    removeFile(FileName + SectionBackupSuffix);
    // TODO: a web page that arrived instead of a file: ask (20116) and save it with ".htm" appended.
    if (!settleExistingTarget(target)) {
        // The user kept the existing file: the download stays complete under its old name.
        markListModified();
        CloseProgressWindow();
        return;
    }
    if (Priority != PriorityNormal && !isBelowAutoUpdateRoot(NodeID) && nextturl.isEmpty())
        Priority = PriorityNormal;
    // TODO: fetch the resolved subtitles beside the target (AddSubtitleDownload) once media formats exist.

    Completion = std::make_unique<TCompletionRun>();
    Completion->Interactive = Interactive;
    Completion->Target = target;
    Completion->PartialPath = Transfer ? Transfer->GetPartialPath() : FileName + PartialFileSuffix;
    // The list may free an idle transfer while the completion waits between attempts.
    if (Transfer)
        Transfer->ClosePartialFile();
    const QString partial = FileName + PartialFileSuffix;
    if (QFileInfo::exists(target)) {
        finishMove(false);
    } else if (QFileInfo::exists(partial) || QFileInfo::exists(Completion->PartialPath)) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        attemptMove();
    } else if (Size == 0 && ImgSrcForID <= 0) {
        QFile empty(target);
        (void)empty.open(QIODevice::WriteOnly);
        Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Downloaded file moved to ") + target);
        finishMove(true);
    } else {
        finishMove(false);
    }
}

// A finished video page names its media: the download goes on with that address. True when it did.
bool TDownloadFileData::continueWithResolvedMedia()
{
    if (ResolvedMediaURL.isEmpty())
        return false;
    DeleteOwnPartialFile(FileName + PartialFileSuffix);
    if (Referer.isEmpty())
        Referer = URL;
    rurlfdt = URL;
    SetURL(ResolvedMediaURL);
    const bool placeholderName = SaveAs.isEmpty() || SaveAs.startsWith(u'[');
    if ((!ResolvedSaveAs.isEmpty() && placeholderName) || !nextturl.isEmpty()) {
        if (!nextturl.isEmpty() && !placeholderName)
            nexttsaveas = SaveAs;
        ChangeSaveAs(ResolvedSaveAs);
    }
    markListModified();
    RefreshURLView();
    if (Transfer)
        Transfer->SetState(StateDownloaded);
    ResolvedMediaURL.clear();
    ResolvedSaveAs.clear();
    Queue(true);
    return true;
}

// A chosen name without a usable extension takes the URL's.
void TDownloadFileData::takeURLExtension()
{
    const QString own = extensionOf(SaveAs);
    const QString fromURL = ParsedURL ? extensionOf(ParsedURL->FileName) : QString();
    if (!SaveAs.isEmpty() && (own.size() <= 1 || own.size() > LongestExtension) && fromURL.size() > 1)
        SetSaveAs(SaveAs + fromURL);
}

bool TDownloadFileData::isAuxiliary() const
{
    return ImgSrcForID > 0 || pdvvid != 0;
}

void TDownloadFileData::noteCompleted()
{
    if (Hidden || isAuxiliary())
        return;
    TCoreState &core = CoreState();
    core.LastCompletedDownloadID = ID;
    ++core.CompletedDownloadsCount;
    IMainWindowServices *window = mainWindow();
    const QString extension = extensionOf(FileName).toLower();
    if (window && videoq != 5 && aftvfile.isEmpty() && nextturl.isEmpty() && NextPageState != 1 &&
        extension != u".m3u" && extension != u".m3u8")
        window->QueueEventSound(SoundFileCompleted);
}

// Settles a file that already exists at target: renamed around or replaced; a hidden download keeps it.
// False when the user chose to keep it and dropped the new data.
bool TDownloadFileData::settleExistingTarget(QString &target)
{
    if (!QFileInfo::exists(target) || Hidden)
        return true;
    if (isAuxiliary()) {
        QFile::remove(target);
        return true;
    }
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Destination file already exists"));
    // TODO: a playlist page of a video site (IsVideoListPage) is overwritten rather than renamed.
    const bool autoRename =
        (Options && Options->UseAutoRenameFileOnDisk && NextPageState != 1) || RetryPending > 0;
    bool free = true;
    if (autoRename) {
        target = MakeUniqueFileName(target);
        SetSaveAs(fileNameOf(target));
        Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Use auto rename. Rename to ") + SaveAs);
        removeFile(target);
    } else if (isAutoUpdateCategory(NodeID) || NextPageState == 1 || IsTorrentFile(target)) {
        QFile::remove(target);
    } else {
        free = askReplaceExisting(target);
    }
    if (IMainWindowServices *window = mainWindow())
        window->UpdateDownloadRow(RowIndex, true);
    return free;
}

// The replace question (an "aropt" download replaces without it). False when the user cancelled.
bool TDownloadFileData::askReplaceExisting(QString &target)
{
    IMainWindowServices *window = mainWindow();
    qint32 answer = MessageBoxYes;
    if (aropt.isEmpty() && window) {
        TMessageBox box =
            DownloadQuestionBox(*window, ReplaceQuestionID, 50, QStringLiteral("REPLACE RENAME CANCEL"),
                                QStringLiteral("REPLACE"));
        box.Text = FormatTemplate(box.Text, target);
        answer = window->ShowMessageBoxOnce(ReplaceQuestionID, box);
    }
    if (answer == MessageBoxYes) {
        QFile::remove(target);
        return true;
    }
    if (answer == MessageBoxNo) {
        // TODO: offer the numbered name in a save-file dialog unless the memo holds "20110,"; until the
        // dialog exists the numbered name is taken as if kept.
        target = MakeUniqueFileName(target);
        SetSaveAs(fileNameOf(target));
        removeFile(target);
        return true;
    }
    dropCancelledData();
    return false;
}

// The user keeps the existing file: the new data go, the download stays complete under its old name.
void TDownloadFileData::dropCancelledData()
{
    if (Transfer)
        Transfer->ClosePartialFile();
    DeleteOwnPartialFile(FileName + PartialFileSuffix);
    if (!aftvfile.isEmpty())
        aftvfile = QStringLiteral("nd|") + aftvfile;
    if (Options && Options->UseHistory && !Hidden)
        writeHistory(FileName, 0);
    if (Options && Options->IUseUnreadReadMark)
        NotRead = true;
}

void TDownloadFileData::attemptMove()
{
    TCompletionRun &run = *Completion;
    ++run.Attempts;
    if (Transfer)
        Transfer->ClosePartialFile();
    // TODO: merge a video with its audio part (aftvfile, the converter), and wait for the audio part of a
    // video site download; until then every attempt is the plain move.
    const QString partial = FileName + PartialFileSuffix;
    if (MoveFileSafely(partial, run.Target) ||
        (run.PartialPath != partial && MoveFileSafely(run.PartialPath, run.Target))) {
        Log(DownloadLogOwner, TLogKind::Information,
            QStringLiteral("Downloaded file moved to ") + run.Target);
        finishMove(true);
        return;
    }
    if (run.Interactive || run.Attempts >= MoveAttempts) {
        finishMove(false);
        return;
    }
    if (!MoveRetryTimer) {
        MoveRetryTimer = std::make_unique<QTimer>();
        MoveRetryTimer->setSingleShot(true);
        MoveRetryTimer->callOnTimeout([this] { OnMoveRetryTimer(); });
    }
    MoveRetryTimer->start(MoveRetryMs);
}

void TDownloadFileData::OnMoveRetryTimer()
{
    if (!Completion)
        return;
    // Deleted meanwhile: the download is no longer the list's to complete.
    if (List && (List->FindByID(ID) != this || NodeID == TReservedNodeID::Trash)) {
        Completion.reset();
        return;
    }
    attemptMove();
}

void TDownloadFileData::finishMove(bool moved)
{
    QString target = Completion->Target;
    const bool interactive = Completion->Interactive;
    if (!moved && !Hidden && renameInPlace(target)) {
        moved = true;
        target = FileName;
    }
    if (continueWithNextPart(target)) {
        Completion.reset();
        return;
    }
    if (moved) {
        // TODO: a playlist page of a video site hands its links to the import and goes on with the next page.
        Size = DownloadedSize;
        // TODO: assemble the remote ZIP's archive (AssembleArchive); a result above 0 becomes Size.
        SetFileName(target);
        ZIPMode = 0;
        YtdlCountdown = 0;
        if (handTorrentToExternal()) {
            Completion.reset();
            return;
        }
        recordCompletion(target);
    } else {
        SetState(StatePaused, SubStateConnecting, 0);
        if (ImgSrcForID <= 0 && pdvvid == 0 && interactive)
            reportNotMoved(target);
    }
    Completion.reset();
    markListModified();
    CloseProgressWindow();
}

// The fallback when the target cannot be reached: the data keep the download's own name beside it.
bool TDownloadFileData::renameInPlace(const QString &target)
{
    const QString partial = FileName + PartialFileSuffix;
    if (FileName.isEmpty() || !QFileInfo::exists(partial))
        return false;
    if (IsPlainFile(FileName))
        DeleteToRecycleBin(FileName);
    if (!MoveFileSafely(partial, FileName))
        return false;
    Log(DownloadLogOwner, TLogKind::Error, QStringLiteral("Can't move file to: ") + target);
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Downloaded file renamed to: ") + FileName);
    return true;
}

// A video whose second part follows: that part is fetched next, its first part's file kept in aftvfile.
bool TDownloadFileData::continueWithNextPart(const QString &target)
{
    if (nextturl.isEmpty())
        return false;
    aftvfile = target;
    SetURL(nextturl);
    if (!nexttsaveas.isEmpty())
        ChangeSaveAs(nexttsaveas);
    markListModified();
    RefreshURLView();
    if (Transfer)
        Transfer->SetState(StateDownloaded);
    nextturl.clear();
    nexttsaveas.clear();
    ResolvedMediaURL.clear();
    ResolvedSaveAs.clear();
    Queue(true);
    return true;
}

// A finished torrent file goes on in the external downloader; this record's transfer is done.
bool TDownloadFileData::handTorrentToExternal()
{
    IIntegrationServices *plugins = AppContext().Integration;
    if (!plugins || !plugins->SendTorrentToExternal(*this, true))
        return false;
    if (Transfer) {
        Transfer->SetState(StateDownloaded);
        Transfer->DeletePending = true;
        delete std::exchange(Transfer, nullptr);
    }
    Queue(true);
    return true;
}

void TDownloadFileData::reportNotMoved(const QString &target)
{
    IMainWindowServices *window = mainWindow();
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.Caption = window->LanguageText(TLanguageSection::DownloadMessages, NotMovedCaptionID);
    box.Text = FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, NotMovedTextID),
                              FileName + PartialFileSuffix, target);
    box.CountdownSeconds = 30;
    window->ShowMessageBox(box);
}
