// Completion processing: the finished partial file becomes the target file.
#include "downloads/DownloadFileData.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/NewsFile.h"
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
#include "transfer/ZIP.h"

namespace {

constexpr qint32 MoveAttempts = 20;
constexpr int MoveRetryMs = 250;
constexpr int ReplaceQuestionID = 20110;
constexpr int NotMovedCaptionID = 20111;
constexpr int NotMovedTextID = 20112;
constexpr int NoRoomTextID = 20150;
constexpr int WebPageQuestionID = 20116;
constexpr qsizetype LongestExtension = 6; // with its dot
const QString NoVideoPageName = QStringLiteral("null");
const QString SkipMp3Conversion = QStringLiteral("cantconverttomp3");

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

// The name with its extension replaced by extension (which has its dot).
QString withExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.left(dot) : name) + extension;
}

// The extension without its dot, in upper case, as the extension lists hold them.
QString upperExtension(const QString &path)
{
    return extensionOf(fileNameOf(path)).mid(1).toUpper();
}

bool inBlankList(const QString &word, const QString &list)
{
    return (u' ' + list + u' ').contains(u' ' + word + u' ');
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
    const IMainWindowServices *window = AppMainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    return categories && categories->IsAutoUpdateNode(nodeID);
}

bool isBelowAutoUpdateRoot(qint32 nodeID)
{
    const IMainWindowServices *window = AppMainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    return categories && categories->IsDescendantOf(nodeID, TReservedNodeID::AutoUpdateRoot);
}

void removeFile(const QString &path)
{
    if (IsPlainFile(path))
        QFile::remove(path);
}

} // namespace

void HandOverModule(TDownloadFileList &List, qint32 Mark, const QString &FileName)
{
    IMainWindowServices *window = AppMainWindow();
    TCoreState &core = CoreState();
    switch (Mark) {
    case ModuleMarks::VideoServices:
        if (window)
            window->LoadVideoServices(true);
        break;
    case ModuleMarks::PluginUpdate:
        if (window) {
            const qsizetype at = FileName.indexOf(QStringLiteral("_update"));
            window->ApplyPluginUpdate(at < 0 ? FileName : FileName.left(at));
        }
        break;
    case ModuleMarks::Converter:
        List.RequeueAfterModules(true);
        break;
    case ModuleMarks::ExternalDownloaderTool:
        core.ExternalDownloaderProgramMissing = false;
        [[fallthrough]];
    case ModuleMarks::VideoTool:
        if (core.PendingModuleDownloads < 1)
            List.RequeueAfterModules(true);
        break;
    default:
        break;
    }
}

bool NameDiffersFromTags(const QString &CurrentName, const QString &TagName)
{
    if (TagName.size() < 6)
        return false;
    static const QRegularExpression separators(QStringLiteral("[ _.]"));
    const QString current = CurrentName.toLower();
    bool anyWord = false;
    for (const QString &word : TagName.split(separators, Qt::SkipEmptyParts)) {
        if (word.size() <= 3)
            continue;
        if (current.contains(word.toLower()))
            return false;
        anyWord = true;
    }
    return anyWord;
}

void TDownloadFileData::ProcessCompleted(bool Interactive)
{
    // The tool that resolves this download still works; it completes the download again when done.
    if (Completion || YtdlPending)
        return;
    if (continueWithResolvedMedia())
        return;
    takeTagName();
    takeURLExtension();
    QString target = CleanFileName(GetTargetPath(), true);
    removeFile(FileName + SectionBackupSuffix);
    keepWebPageAsPage(target);
    if (!settleExistingTarget(target)) {
        keepUnplaced();
        return;
    }
    if (Priority != PriorityNormal && !isBelowAutoUpdateRoot(NodeID) && nextturl.isEmpty())
        Priority = PriorityNormal;
    if (!ResolvedSubtitleURL.isEmpty() && ImgSrcForID <= 0 && nextturl.isEmpty()) {
        AddSubtitleDownload(ResolvedSubtitleURL, withExtension(fileNameOf(target), QStringLiteral(".xml")));
        ResolvedSubtitleURL.clear();
    }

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
    aimAtNextDocument(ResolvedMediaURL);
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

// The download goes on with another document: the size and date of the finished one would make the
// next answer look like a file that changed on the server.
void TDownloadFileData::aimAtNextDocument(const QString &address)
{
    MoveToURL(address);
    SetSize(0);
    DownloadedSize = 0;
    LastModified.clear();
}

// An MP3 download without a chosen name is named after its tags when its name says nothing of them.
void TDownloadFileData::takeTagName()
{
    IMainWindowServices *window = AppMainWindow();
    if (!window || !Options || !Options->UseMP3AutoRename || !crmp3ad || !SaveAs.isEmpty())
        return;
    if (extensionOf(FileName).toLower() != u".mp3" && ContentType != u"audio/mpeg" &&
        ContentType != u"audio/mp3")
        return;
    const QString name = window->Mp3NameFromTags(FileName + PartialFileSuffix);
    if (!name.isEmpty() && NameDiffersFromTags(GetFileName(), name))
        ChangeSaveAs(name);
}

// A web page that arrived for a file the user expected: on yes it is kept as a page, ".htm" appended.
void TDownloadFileData::keepWebPageAsPage(QString &target)
{
    const QString extension = upperExtension(target);
    if (ContentType != u"text/html" || Hidden ||
        inBlankList(extension, QStringLiteral("HTM HTML PHTML PHP CGI PL TXT")) ||
        (!extension.isEmpty() && !(Options && inBlankList(extension, Options->DefaultExtensions))) ||
        !extensionOf(SaveAs).isEmpty())
        return;
    const QString name = fileNameOf(target);
    if (RetryPending < 1) {
        IMainWindowServices *window = AppMainWindow();
        if (!window)
            return;
        TMessageBox box = DownloadQuestionBox(*window, WebPageQuestionID, 30, QStringLiteral("YES NO"),
                                              QStringLiteral("YES"));
        box.Text = FormatTemplate(box.Text, name, name);
        if (askAboutPlacement(*window, WebPageQuestionID, box) != MessageBoxYes)
            return;
    }
    if (RetryPending > 0 && !VideoPageError.isEmpty()) {
        SetSaveAs(VideoPageError + QStringLiteral(".htm"));
        VideoPageError = SkipMp3Conversion;
    } else {
        SetSaveAs(name + QStringLiteral(".htm"));
    }
    target = GetTargetPath();
}

// A chosen name without a usable extension takes the URL's; a long one that already is the URL's stays.
void TDownloadFileData::takeURLExtension()
{
    const QString own = extensionOf(SaveAs);
    const QString fromURL = ParsedURL ? extensionOf(ParsedURL->FileName) : QString();
    if (!SaveAs.isEmpty() && (own.size() <= 1 || own.size() > LongestExtension) && fromURL.size() > 1 &&
        own.compare(fromURL, Qt::CaseInsensitive) != 0)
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
}

// A video saved as mp3 goes to the converter once in place, unless a program to run after the download
// takes it.
bool TDownloadFileData::convertsToMp3(const QString &file) const
{
    return videoq == 5 && VideoPageError != SkipMp3Conversion && extensionOf(file) != u".mp3" &&
           (AppContext().PortableMode || aropt.isEmpty());
}

// Settles a file that already exists at target: renamed around or replaced (unasked when the user agreed to
// that before the download ran again); a hidden download keeps it. False when the user chose to keep it
// and dropped the new data.
bool TDownloadFileData::settleExistingTarget(QString &target)
{
    if (!QFileInfo::exists(target) || Hidden)
        return true;
    if (isAuxiliary()) {
        QFile::remove(target);
        return true;
    }
    Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Destination file already exists"));
    const bool agreed = IsSameFilePath(std::exchange(AgreedReplacement, QString()), target);
    const bool listPage = VideoPageError != NoVideoPageName && IsVideoListPage();
    const bool autoRename =
        (Options && Options->UseAutoRenameFileOnDisk && NextPageState != 1 && !listPage) || RetryPending > 0;
    bool free = true;
    if (agreed) {
        QFile::remove(target);
    } else if (autoRename) {
        target = freePath(target);
        SetSaveAs(fileNameOf(target));
        Log(DownloadLogOwner, TLogKind::Information, QStringLiteral("Use auto rename. Rename to ") + SaveAs);
        removeFile(target);
    } else if (isAutoUpdateCategory(NodeID) || NextPageState == 1 || listPage || IsTorrentFile(target)) {
        QFile::remove(target);
    } else {
        free = askReplaceExisting(target);
    }
    if (IMainWindowServices *window = AppMainWindow())
        window->UpdateDownloadRow(RowIndex, true);
    return free;
}

// The replace question (an "aropt" download replaces without it). Its default keeps both files: only the
// user's own answer replaces one. Rename takes the numbered free name itself: no window without a countdown
// follows the question. False when the user cancelled.
bool TDownloadFileData::askReplaceExisting(QString &target)
{
    qint32 answer = MessageBoxYes;
    if (IMainWindowServices *window = AppMainWindow(); aropt.isEmpty() && window) {
        TMessageBox box =
            DownloadQuestionBox(*window, ReplaceQuestionID, 50, QStringLiteral("REPLACE RENAME CANCEL"),
                                QStringLiteral("RENAME"));
        box.Text = FormatTemplate(box.Text, target);
        answer = askAboutPlacement(*window, ReplaceQuestionID, box);
    }
    if (answer == MessageBoxYes) {
        QFile::remove(target);
        return true;
    }
    if (answer != MessageBoxNo)
        return false;
    target = freePath(target);
    SetSaveAs(fileNameOf(target));
    removeFile(target);
    return true;
}

// A question about the finished file, asked while the download reads as still downloading.
int TDownloadFileData::askAboutPlacement(IMainWindowServices &window, qint32 questionID,
                                         const TMessageBox &box)
{
    const quint8 finished = State;
    showWhileAsked(StateDownloading, true);
    const int answer = window.ShowMessageBoxOnce(questionID, box);
    showWhileAsked(finished, false);
    return answer;
}

// While the user decides where its data go the download is not complete: its row, the list file and the
// queue see it downloading, all its data there. Its transfer reported the end already: no state effect runs
// again.
void TDownloadFileData::showWhileAsked(quint8 state, bool asked)
{
    placementAsked = asked;
    State = state;
    if (asked)
        SubState = SubStateReceiving;
    if (List)
        List->ResetCounters();
    markListModified();
    updateRow(true);
}

// The user kept the existing file: the download waits with its data in its partial file, and asks again
// when started.
void TDownloadFileData::keepUnplaced()
{
    if (Transfer)
        Transfer->ClosePartialFile();
    CloseProgressWindow();
    SetState(StatePaused, SubStateConnecting, 0);
}

void TDownloadFileData::attemptMove()
{
    TCompletionRun &run = *Completion;
    ++run.Attempts;
    if (Transfer)
        Transfer->ClosePartialFile();
    switch (startMerge()) {
    case TMergeStart::Started:
        return;
    case TMergeStart::NoRoom:
        run.RenameFallback = false;
        finishMove(false);
        return;
    case TMergeStart::NoMerge:
        break;
    }
    if (waitForOtherPart())
        finishMove(false);
    else
        moveIntoPlace();
}

// The plain move of the finished data to the target. Across file systems the copy runs off this thread, its
// progress on the download's row; a failed move is tried again 250 ms later unless interactive.
void TDownloadFileData::moveIntoPlace()
{
    TCompletionRun &run = *Completion;
    const QString partial = FileName + PartialFileSuffix;
    const QString source =
        run.PartialPath == partial || QFileInfo::exists(partial) ? partial : run.PartialPath;
    run.Move = std::make_unique<TFileMoveJob>();
    const TFileMoveJob::TOutcome outcome = run.Move->Start(
        source, run.Target, [this](qint64 copied, qint64 total) { showMoveProgress(copied, total); },
        [this, source](TFileMoveJob::TOutcome copied) {
            Completion->Move.release()->deleteLater(); // its own handler runs
            MovePercent = -1;
            updateRow(true);
            if (leftTheList()) {
                Completion.reset();
                return;
            }
            moveEnded(copied, source);
        });
    if (outcome == TFileMoveJob::Copying) {
        MovePercent = 0;
        updateRow(true);
        return;
    }
    run.Move.reset();
    moveEnded(outcome, source);
}

void TDownloadFileData::moveEnded(TFileMoveJob::TOutcome outcome, const QString &source)
{
    TCompletionRun &run = *Completion;
    if (outcome == TFileMoveJob::Moved) {
        Log(DownloadLogOwner, TLogKind::Information,
            QStringLiteral("Downloaded file moved to ") + run.Target);
        finishMove(true);
        return;
    }
    // Without room another attempt would only copy the whole file again.
    if (outcome == TFileMoveJob::NoRoom)
        reportNoRoom(source, run.Target);
    if (outcome == TFileMoveJob::NoRoom || run.Interactive || run.Attempts >= MoveAttempts) {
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

void TDownloadFileData::showMoveProgress(qint64 copied, qint64 total)
{
    MovePercent = total > 0 ? int(copied * 100 / total) : 100;
    updateRow(false);
}

void TDownloadFileData::reportNoRoom(const QString &source, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    const qint64 size = QFileInfo(source).size();
    Log(DownloadLogOwner, TLogKind::Error,
        QStringLiteral("Not enough free space in %1 for the finished file (%2 bytes)").arg(folder).arg(size));
    if (IMainWindowServices *window = AppMainWindow())
        showNotMovedBox(*window, FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, NoRoomTextID),
                                                folder, fileNameOf(target), window->SizeToText(2, 1, size)));
}

// The error box of a finished file that could not reach its target.
void TDownloadFileData::showNotMovedBox(IMainWindowServices &window, const QString &text)
{
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = window.LanguageText(TLanguageSection::DownloadMessages, NotMovedCaptionID);
    box.Text = text;
    box.CountdownSeconds = 30;
    window.ShowMessageBox(box);
}

// Deleted or trashed while its completion waited: the download is no longer the list's to complete.
bool TDownloadFileData::leftTheList() const
{
    return List && (List->FindByID(ID) != this || NodeID == TReservedNodeID::Trash);
}

void TDownloadFileData::OnMoveRetryTimer()
{
    if (!Completion)
        return;
    if (leftTheList()) {
        Completion.reset();
        return;
    }
    attemptMove();
}

void TDownloadFileData::finishMove(bool moved)
{
    QString target = Completion->Target;
    const bool interactive = Completion->Interactive;
    if (!moved && Completion->RenameFallback && !Hidden && renameInPlace(target)) {
        moved = true;
        target = FileName;
    }
    if (continueWithNextPart(target)) {
        Completion.reset();
        return;
    }
    if (moved) {
        if (continueWithNextListPage(target)) {
            Completion.reset();
            return;
        }
        // The finished file tells its size: the last progress report may predate the last bytes, and an
        // answer framed by its end alone named none.
        Size = DownloadedSize = QFileInfo(target).size();
        if (ZIP) {
            const qint64 assembled = ZIP->AssembleArchive(FileName + ZipRangeSuffix, target);
            if (assembled > 0)
                Size = assembled;
        }
        SetFileName(target);
        // The program's own downloads leave the list with their files handed on.
        if (List && !isAuxiliary())
            List->TakeFileFromOthers(*this);
        ZIPMode = 0;
        YtdlCountdown = 0;
        if (const TExternalHandOver handed = handTorrentToExternal(); handed != TExternalHandOver::NotHanded) {
            Completion.reset();
            // Last: an error may take the record out of its list.
            if (handed == TExternalHandOver::Refused)
                SetState(StateError, SubStateConnecting, 0);
            return;
        }
        if (!recordCompletion(target)) {
            Completion.reset();
            return;
        }
        noteCompleted();
    } else {
        Completion->NoticeDialog = false;
        SetState(StatePaused, SubStateConnecting, 0);
        if (ImgSrcForID <= 0 && pdvvid == 0 && interactive)
            reportNotMoved(target);
    }
    markListModified();
    handOverCompleted(target);
}

// A finished playlist page of the video site: its links go to the import, and a further page follows
// under this download. True when it does.
bool TDownloadFileData::continueWithNextListPage(const QString &target)
{
    IMainWindowServices *window = AppMainWindow();
    if (VideoPageError == NoVideoPageName || !IsVideoListPage() || !window)
        return false;
    Completion->NoticeDialog = Completion->NoticeBalloon = false;
    if (!parforaddrss.contains(QStringLiteral("<category>")))
        parforaddrss = QStringLiteral("<rID>%1</rID><savepath> </savepath>").arg(ID);
    const QString keyword =
        CategoryUpdateStart ? QStringLiteral("youtube_playlist_auto") : QStringLiteral("youtube_playlist");
    const QString token = window->ImportUrls(target, QString(), this, keyword, 100, parforaddrss);
    if (token.isEmpty())
        return false;
    const QString tokenMark = QStringLiteral("&pageToken=");
    const qsizetype at = URL.indexOf(tokenMark);
    aimAtNextDocument((at < 0 ? URL : URL.left(at)) + tokenMark + token);
    markListModified();
    RefreshURLView();
    removeFile(FileName);
    if (Transfer)
        Transfer->SetState(StateDownloaded);
    Queue(true);
    return true;
}

// The end of a completion: the user hears of an ordinary download; the program's own downloads go to what
// waits for them.
void TDownloadFileData::handOverCompleted(const QString &target)
{
    // Each branch ends the completion; the ordinary and the list branches may free the record.
    if (!Hidden && ImgSrcForID <= 0 && pdvvid == 0) {
        if (State != StatePaused)
            finishOrdinary();
        else
            Completion.reset();
    } else if (Hidden) {
        Completion.reset();
        if (IIntegrationServices *plugins = AppContext().Integration) {
            if (Comment == NewsFileComment)
                plugins->ProcessNewsFile();
            else
                plugins->ProcessUpdateReply(true);
        }
    } else if (List) {
        leaveList(target);
    } else {
        Completion.reset();
    }
}

void TDownloadFileData::finishOrdinary()
{
    const bool noticeDialog = Completion->NoticeDialog;
    const bool noticeBalloon = Completion->NoticeBalloon;
    IMainWindowServices *window = AppMainWindow();
    if (Options && Options->UseUpdateDescriptIonFile)
        UpdateDescriptIon(QString());
    if (window && Options && Options->UseAntivirusCheckingWhenDownload)
        window->RunAntivirus(FileName);
    CloseProgressWindow();
    if (!AppContext().PortableMode && !aropt.isEmpty()) {
        tellCompleted(false, false);
        RunAfterDownload();
    } else if (convertsToMp3(FileName)) {
        convertToMp3(noticeDialog, noticeBalloon);
    } else {
        tellCompleted(noticeDialog, noticeBalloon);
    }
    NotifyTaskPlugin(StateDownloaded);
    Completion.reset();
    if (Options && Options->IAutomaticallyDeleteDownloaded && List && !isAutoUpdateCategory(NodeID))
        List->DeleteByIDs(QString::number(ID) + u' ', true, false); // may free this record; nothing follows
}

// The converter reports its end through ReplaceWithConvertedFile; one that does not start leaves the video
// as the download.
void TDownloadFileData::convertToMp3(bool noticeDialog, bool noticeBalloon)
{
    IMainWindowServices *window = AppMainWindow();
    if (window && window->RunConverter(FileName, QStringLiteral("-format=mp3"), -1, 4, ID))
        completionTold = TCompletionTold::AfterConversion;
    else
        tellConverted(noticeDialog, noticeBalloon);
}

// The conversion is over (or never began): the download, its video or the converted file, goes into History
// and is heard of.
void TDownloadFileData::tellConverted(bool noticeDialog, bool noticeBalloon)
{
    if (Options && Options->UseHistory)
        writeHistory(FileName, Size);
    tellCompleted(noticeDialog, noticeBalloon);
}

// Every completion is heard of here, once its file is in place: its sound, which also counts it for the
// notice that all downloads are done, and its notices.
void TDownloadFileData::tellCompleted(bool noticeDialog, bool noticeBalloon)
{
    completionTold = TCompletionTold::Yes;
    if (IMainWindowServices *window = AppMainWindow())
        window->QueueEventSound(SoundFileCompleted);
    CompletionNotice(noticeDialog, noticeBalloon);
}

// An auxiliary download or an audio part leaves the list once its file went where it is wanted.
void TDownloadFileData::leaveList(const QString &target)
{
    if (IsSubtitle && ImgSrcForID > 0) {
        if (TDownloadFileData *parent = List->FindByID(ImgSrcForID))
            parent->AttachSubtitle(target);
    }
    TDownloadFileList *list = List;
    const qint32 mark = ImgSrcForID;
    const qint32 videoID = pdvvid;
    const QString ids = QString::number(ID) + u' ';
    const bool onlyCompleted = !(IsVideoSiteDownload() || uytdl != 0);
    const std::optional<TPluginUpdateCheck> pluginUpdate = std::move(PluginUpdate);
    Completion.reset();
    list->DeleteByIDs(ids, onlyCompleted, false); // may free this record
    if (mark > 0) {
        // A plug-in update reaches its loader only once checked and agreed to.
        const QString handed = pluginUpdate ? PlaceCheckedPluginUpdate(*pluginUpdate, target) : fileNameOf(target);
        if (!handed.isEmpty())
            HandOverModule(*list, mark, handed);
    } else if (TDownloadFileData *video = list->FindByID(videoID))
        video->TakePairedPart(target);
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
    aimAtNextDocument(nextturl);
    if (!nexttsaveas.isEmpty())
        ChangeSaveAs(nexttsaveas);
    markListModified();
    RefreshURLView();
    if (Transfer)
        Transfer->SetState(StateDownloaded);
    // Both parts' addresses came with one answer of the video tool: asking again for the second part
    // would hand back the first one, and the download would never end.
    YtdlCountdown = -1;
    nextturl.clear();
    nexttsaveas.clear();
    ResolvedMediaURL.clear();
    ResolvedSaveAs.clear();
    Queue(true);
    return true;
}

// A finished torrent file goes on in the external downloader, or fails when the downloader refuses it: either
// way this record's transfer is done and the file is no download of its own.
TExternalHandOver TDownloadFileData::handTorrentToExternal()
{
    IIntegrationServices *plugins = AppContext().Integration;
    const TExternalHandOver handed =
        plugins ? plugins->SendTorrentToExternal(*this, true) : TExternalHandOver::NotHanded;
    if (handed == TExternalHandOver::NotHanded)
        return handed;
    if (Transfer) {
        Transfer->SetState(StateDownloaded);
        retireTransfer();
    }
    if (handed == TExternalHandOver::Taken) {
        // Until the downloader names the content, the row names the torrent file it was given.
        SetRemoteFileName(fileNameOf(FileName));
        RefreshNameView();
        Queue(true);
    }
    return handed;
}

// A torrent file this record fetched whole, whose hand-over the external downloader refused, goes to it again
// as it is: fetched again it would only meet itself on disk and end as a download of the torrent file.
bool TDownloadFileData::handFetchedTorrentAgain()
{
    if (!extdid.isEmpty() || Transfer || Size <= 0 || DownloadedSize != Size ||
        !IsTorrentFile(FileName) || !IsPlainFile(FileName) || QFileInfo(FileName).size() != Size)
        return false;
    const TExternalHandOver handed = handTorrentToExternal();
    if (handed == TExternalHandOver::Refused)
        SetState(StateError, SubStateConnecting, 0);
    return handed != TExternalHandOver::NotHanded;
}

void TDownloadFileData::reportNotMoved(const QString &target)
{
    if (IMainWindowServices *window = AppMainWindow())
        showNotMovedBox(*window, FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages,
                                                                     NotMovedTextID),
                                                FileName + PartialFileSuffix, target));
}
