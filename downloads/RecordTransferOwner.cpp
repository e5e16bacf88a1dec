/*
 * Carries the calls of a running transfer over to its download record and brings the record's
 * answers back. Nearly every function is a single step, a field read or written or a record method
 * called, so the state lives in the record and none is kept here. The longer ones deal with parts
 * a record may lack, such as options, list, mirrors or parsed address, and turn the gap into null,
 * an empty value or no action. Others shape a value on its way, as for progress totals, notice
 * texts and the choice to read ZIP members.
 */
#include "downloads/RecordTransferOwner.h"

#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/ZIP.h"

namespace {

// Id in the DownloadMessages section of the language texts; ShowBalloon falls back on it when
// neither the caller nor the record has a text.
constexpr int ConnectionErrorText = 20073;

// Turns a possibly null mirror into an optional address. The text is copied, so the result stays
// valid whatever happens to the item later; an item with an empty URL still counts as a value.
std::optional<QString> mirrorURL(const TMirrorItem *item)
{
    return item ? std::optional<QString>(item->URL) : std::nullopt;
}

} // namespace

void TRecordTransferOwner::SetState(quint8 state, quint8 subState, qint32 section)
{
    record.SetState(state, subState, section);
}

void TRecordTransferOwner::Log(qint32 sectionLogId, TLogKind kind, const QString &text)
{
    record.Log(sectionLogId, kind, text);
}

void TRecordTransferOwner::RefreshURLView()
{
    record.RefreshURLView();
}

void TRecordTransferOwner::SetSize(qint64 size)
{
    record.SetSize(size);
}

// The counter is raised before it is returned, so the field holds the last id handed out: with 4
// stored, this call stores and returns 5.
qint32 TRecordTransferOwner::NewSectionLogID()
{
    return ++record.NextSectionLogID;
}

void TRecordTransferOwner::AddLogTab(qint32 tab)
{
    record.LogList.AddTab(tab);
}

void TRecordTransferOwner::RemoveLogTab(qint32 tab)
{
    record.LogList.RemoveTab(tab);
}

// Gives an empty text while no main window exists, so a caller must be able to log or show an
// empty string.
QString TRecordTransferOwner::LanguageText(TLanguageSection section, int id) const
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->LanguageText(section, id) : QString();
}

// Copies the options at the moment of the call. A change the user makes later does not reach a
// copy already taken, and a record without options yields the defaults of the struct itself.
TTransferOptionValues TRecordTransferOwner::OptionValues() const
{
    TTransferOptionValues values;
    if (const TProgrammOptions *options = record.Options) {
        values.AntiFreezeTimerInterval = options->AntiFreezeTimerInterval;
        values.MinSectionSize = options->MinSectionSize;
        values.SpeedMode = options->SpeedMode;
        values.IShowInfoWhenError = options->IShowInfoWhenError;
        values.UseReserveDiskSpace = options->UseReserveDiskSpace;
        values.ConnectionType = options->ConnectionType;
        values.UseOldStyleSegmentation = options->UseOldStyleSegmentation;
    }
    return values;
}

qint32 TRecordTransferOwner::GetID() const
{
    return record.ID;
}

QString TRecordTransferOwner::GetURL() const
{
    return record.URL;
}

QString TRecordTransferOwner::GetFileName() const
{
    return record.FileName;
}

bool TRecordTransferOwner::IsHidden() const
{
    return record.Hidden;
}

quint8 TRecordTransferOwner::GetFTPSSLMode() const
{
    return record.GetFTPSSLMode();
}

quint8 TRecordTransferOwner::GetAllFromFolder() const
{
    return record.AllFromFolder;
}

qint32 TRecordTransferOwner::GetMaxSections(bool plain) const
{
    return record.GetMaxSections(plain);
}

// Reads the plain field as a number, while SetResumeMode goes through the record's method and
// takes the enumeration.
qint32 TRecordTransferOwner::GetResumeMode() const
{
    return record.ResumeMode;
}

qint32 TRecordTransferOwner::GetImgSrcForID() const
{
    return record.ImgSrcForID;
}

QString TRecordTransferOwner::GetPendingFileName() const
{
    return record.PendingFileName;
}

// Written straight to the field, unlike SetFileName, which leaves the change to the record's own
// method.
void TRecordTransferOwner::SetPendingFileName(const QString &name)
{
    record.PendingFileName = name;
}

void TRecordTransferOwner::TakePendingFile()
{
    record.TakePendingFile();
}

void TRecordTransferOwner::SetFileName(const QString &path)
{
    record.SetFileName(path);
}

void TRecordTransferOwner::CloseProgressWindow()
{
    record.CloseProgressWindow();
}

// Only raises the flag; nothing is restarted by this call.
void TRecordTransferOwner::MarkForRetry()
{
    record.ErrorRetryable = true;
}

void TRecordTransferOwner::RunAfterDownload()
{
    record.RunAfterDownload();
}

void TRecordTransferOwner::NotifyTaskPlugin(quint8 state)
{
    record.NotifyTaskPlugin(state);
}

bool TRecordTransferOwner::IsSizeQueryActive() const
{
    return record.SizeQuery.Active != 0;
}

quint8 TRecordTransferOwner::SizeQueryStateToRestore() const
{
    return record.SizeQuery.StateToRestore;
}

bool TRecordTransferOwner::SizeQueryMayBypassLimit() const
{
    return record.SizeQuery.MayBypassLimit != 0;
}

// Ends the current query and promotes a repeat asked for meanwhile. With Active 1 and Again 1 the
// first call leaves Active 1 and Again 0, and the second leaves both 0. IsSizeQueryActive can
// therefore still be true right after this call.
void TRecordTransferOwner::EndSizeQuery()
{
    record.SizeQuery.Active = std::exchange(record.SizeQuery.Again, 0);
}

bool TRecordTransferOwner::HasList() const
{
    return record.List != nullptr;
}

// Only leaves a wish in the list; no pass runs inside this call, so the transfer's caller is not
// re-entered from here. Without a list the wish is dropped.
void TRecordTransferOwner::RequestQueuePass()
{
    if (record.List)
        record.List->QueuePassWanted = true;
}

void TRecordTransferOwner::DeleteFromList()
{
    if (record.List)
        record.List->DropReplaced(record);
}

// Points at the list's own collection, not a copy: a host added through it holds for every record
// of that list. It is null for a record without a list and must not be kept longer than the list
// lives.
QStringList *TRecordTransferOwner::TrustedHosts()
{
    return record.List ? &record.List->TrustedHosts : nullptr;
}

// The mere presence of PluginUpdate decides, whatever it contains.
bool TRecordTransferOwner::SecureOnly() const
{
    return record.PluginUpdate.has_value();
}

bool TRecordTransferOwner::IsYtdlPending() const
{
    return record.YtdlPending;
}

QString TRecordTransferOwner::GetNextURL() const
{
    return record.nextturl;
}

void TRecordTransferOwner::ResolveNameConflict()
{
    record.CheckNameConflict(false, true);
}

// The record renames first and the field is read afterwards; the other way round the caller would
// get the old name.
QString TRecordTransferOwner::TakeNumberedName()
{
    record.TakeNumberedName();
    return record.FileName;
}

void TRecordTransferOwner::SwitchURL(const QString &url)
{
    record.SwitchURL(url);
}

bool TRecordTransferOwner::IsOwnHost(const QString &host) const
{
    return record.IsOwnHost(host);
}

void TRecordTransferOwner::ApplyOwnLogin(TURL &url) const
{
    record.ApplyOwnLogin(url);
}

bool TRecordTransferOwner::LoginGivenFor(const TURL &url) const
{
    return record.LoginGivenFor(url);
}

void TRecordTransferOwner::SetPartCompleted()
{
    record.PartCompleted = true;
}

// The field is a number, and any value but 0 counts as set; SetGzip stores 1 and ClearGzip stores
// 0.
bool TRecordTransferOwner::IsGzip() const
{
    return record.isgzip != 0;
}

void TRecordTransferOwner::ClearGzip()
{
    record.isgzip = 0;
}

bool TRecordTransferOwner::ResolveVideoPage()
{
    return record.ResolveVideoPage(QString());
}

bool TRecordTransferOwner::HasNextPlaylistPage()
{
    return record.HasNextPlaylistPage();
}

void TRecordTransferOwner::ProcessCompleted()
{
    record.ProcessCompleted(false);
}

// A mirror collection that exists but is empty counts as having no mirrors.
bool TRecordTransferOwner::HasMirrors() const
{
    return record.Mirrors && record.Mirrors->GetCount() > 0;
}

bool TRecordTransferOwner::GetMirrorRotationStarted() const
{
    return record.MirrorRotationStarted;
}

void TRecordTransferOwner::SetMirrorRotationStarted(bool started)
{
    record.MirrorRotationStarted = started;
}

bool TRecordTransferOwner::GetOriginRetried() const
{
    return record.OriginRetried;
}

void TRecordTransferOwner::SetOriginRetried(bool retried)
{
    record.OriginRetried = retried;
}

// Nothing comes back in two cases the caller cannot tell apart: the record has no mirror
// collection, or the collection has no current mirror. SelectNextUntriedMirror answers in the same
// way.
std::optional<QString> TRecordTransferOwner::CurrentMirrorURL()
{
    return record.Mirrors ? mirrorURL(record.Mirrors->GetCurrentMirror()) : std::nullopt;
}

void TRecordTransferOwner::ResetUntriedMirrors()
{
    if (record.Mirrors)
        record.Mirrors->ResetUntried();
}

std::optional<QString> TRecordTransferOwner::SelectNextUntriedMirror()
{
    return record.Mirrors ? mirrorURL(record.Mirrors->SelectNextUntried()) : std::nullopt;
}

QString TRecordTransferOwner::GetRestoreURL() const
{
    return record.RestoreURL;
}

// Hands out shared ownership, so the object stays alive for a caller that holds it even when
// SetZIP puts another one in the record.
std::shared_ptr<TZIP> TRecordTransferOwner::GetZIP() const
{
    return record.ZIP;
}

void TRecordTransferOwner::SetZIP(std::shared_ptr<TZIP> zip)
{
    record.ZIP = std::move(zip);
}

// ZIPMode 2 asks for the members whatever the options say, even when there are none; ZIPMode 1
// refuses them. With other values UseZIP decides: mode 0 gives true with UseZIP on, and false with
// it off or without options.
bool TRecordTransferOwner::WantsZipMembers() const
{
    const bool byOption = record.Options && record.Options->UseZIP && record.ZIPMode != 1;
    return byOption || record.ZIPMode == 2;
}

void TRecordTransferOwner::LoadZipDirectory()
{
    record.LoadZipDirectory();
}

// Both texts are overwritten, also with empty ones, so nothing the caller had in them survives.
void TRecordTransferOwner::GetClientCertificate(QString &certFile, QString &keyFile) const
{
    certFile = record.CertificatFileName;
    keyFile = record.PrivateKeyFileName;
}

void TRecordTransferOwner::SetClientCertificate(const QString &certFile, const QString &keyFile)
{
    record.CertificatFileName = certFile;
    record.PrivateKeyFileName = keyFile;
}

// A size of 0 or less means the transfer knows no total: with 5000 in the record, size 0 is
// reported as 5000, while size 800 is reported as 800. The size stored in the record is not
// changed here.
void TRecordTransferOwner::UpdateProgress(qint32 speed, qint64 size, qint64 downloaded, double timeLeft)
{
    // A transfer fetching a whole-file answer knows no total of its own: the record keeps the one the
    // answer gave it, or the window and the row would lose the total and the map with it.
    record.UpdateProgress(speed, 0, size > 0 ? size : record.Size, downloaded, timeLeft, 0);
}

void TRecordTransferOwner::ShowRetryWait(const std::optional<TRetryWait> &wait)
{
    record.ShowRetryWait(wait);
}

void TRecordTransferOwner::ShowReason(const TShownReason &reason)
{
    record.ShowReason(reason);
}

// A notice the transfer gives no text names the failure as the row shows it, in general words only where the
// row names none.
void TRecordTransferOwner::ShowBalloon(int kind, const QString &text, const QString &linkCaption,
                                       const QString &linkURL)
{
    // The caller's text comes first, then the reason the record last showed. Only if both are
    // empty is the general message fetched, and without a main window the text stays empty while
    // the balloon is still passed on.
    QString shown = text.isEmpty() ? record.LastReasonText() : text;
    if (IMainWindowServices *window = AppMainWindow(); shown.isEmpty() && window)
        shown = window->LanguageText(TLanguageSection::DownloadMessages, ConnectionErrorText);
    record.ShowBalloon(kind, shown, linkCaption, linkURL);
}

// Gives access to the live option, so writing through it changes the setting itself and not the
// copy that OptionValues returns. Null without options.
bool *TRecordTransferOwner::ShowInfoWhenErrorOption()
{
    return record.Options ? &record.Options->IShowInfoWhenError : nullptr;
}

void TRecordTransferOwner::SetCommentIfEmpty(const QString &comment)
{
    record.SetCommentIfEmpty(comment);
}

// Asks the record's method, whereas GetFileName in this class returns the raw FileName field; the
// two need not agree.
QString TRecordTransferOwner::GetDisplayFileName() const
{
    return record.GetFileName();
}

// A start still pending, a nonzero dbyytdl and a pause before a retry all count as busy.
// IsVideoToolRunning is narrower and looks at the thread alone, so during a pause it can be false
// while this is true.
bool TRecordTransferOwner::IsVideoToolBusy() const
{
    return record.YtdlPending || record.dbyytdl != 0 || record.YtdlRetryPause > 0;
}

// --- The HTTP transfer's side ---

TProgrammOptions *TRecordTransferOwner::Options() const
{
    return record.Options;
}

QString TRecordTransferOwner::GetReferer() const
{
    return record.Referer;
}

QString TRecordTransferOwner::GetUserAgent() const
{
    return record.UserAgent;
}

QString TRecordTransferOwner::GetExtraCookies() const
{
    return record.ExtraCookies;
}

void TRecordTransferOwner::SetExtraCookies(const QString &cookies)
{
    record.ExtraCookies = cookies;
}

qint64 TRecordTransferOwner::GetSize() const
{
    return record.Size;
}

void TRecordTransferOwner::SetResumeMode(TResumeMode mode)
{
    record.SetResumeMode(mode);
}

QString TRecordTransferOwner::GetContentType() const
{
    return record.ContentType;
}

void TRecordTransferOwner::SetContentType(const QString &type)
{
    record.ContentType = type;
}

void TRecordTransferOwner::SetGzip()
{
    record.isgzip = 1;
}

void TRecordTransferOwner::SetLastModified(const QString &date)
{
    record.LastModified = date;
}

// Keeps the first target only: for a chain A to B to C the field ends as B, since it is no longer
// empty when C arrives.
void TRecordTransferOwner::NoteRedirectTarget(const QString &url)
{
    if (record.rurlfdt.isEmpty())
        record.rurlfdt = url;
}

bool TRecordTransferOwner::GetCheckExistingFile() const
{
    return record.CheckExistingFile;
}

void TRecordTransferOwner::SetCheckExistingFile(bool check)
{
    record.CheckExistingFile = check;
}

// As with TakeNumberedName, the name is read only after the record has chosen it.
QString TRecordTransferOwner::TakeFreeTargetName()
{
    record.TakeFreeTargetName();
    return record.FileName;
}

qint32 TRecordTransferOwner::GetRetryPending() const
{
    return record.RetryPending;
}

void TRecordTransferOwner::SetRetryPending(qint32 count)
{
    record.RetryPending = count;
}

QString TRecordTransferOwner::GetSaveDir() const
{
    return record.SaveDir;
}

void TRecordTransferOwner::SetSaveDir(const QString &folder)
{
    record.SaveDir = folder;
}

QString TRecordTransferOwner::GetSaveAs() const
{
    return record.SaveAs;
}

// Empty as long as the record has no parsed address.
QString TRecordTransferOwner::GetURLFileName() const
{
    return record.ParsedURL ? record.ParsedURL->FileName : QString();
}

QString TRecordTransferOwner::GetTargetPath(const QString &name, bool updateSaveAs)
{
    return record.GetTargetPath(name, updateSaveAs);
}

void TRecordTransferOwner::InitFileName()
{
    record.InitFileName();
}

void TRecordTransferOwner::SetRemoteFileName(const QString &name)
{
    record.SetRemoteFileName(name);
}

void TRecordTransferOwner::RefreshNameView()
{
    record.RefreshNameView();
}

void TRecordTransferOwner::HoldScheduler(bool release)
{
    record.HoldScheduler(release);
}

void TRecordTransferOwner::ChangeURL(const QString &url)
{
    record.ChangeURL(url);
}

void TRecordTransferOwner::AskForRefusedLogin(const QString &message, const TURL &refused)
{
    record.AskForRefusedLogin(message, refused);
}

void TRecordTransferOwner::SetURL(const QString &url)
{
    record.SetURL(url);
}

// Turns the record's output parameter into a return value; the folder stays empty if the record
// writes nothing to it.
QString TRecordTransferOwner::GetFolderTarget()
{
    QString folder;
    record.GetFolderTarget(folder);
    return folder;
}

void TRecordTransferOwner::AddFolderFiles(const QStringList &urls, bool allFromFolder)
{
    record.AddFolderFiles(urls, allFromFolder);
}

bool TRecordTransferOwner::FolderEntriesKnown(const QStringList &urls)
{
    return record.FolderEntriesKnown(urls);
}

void TRecordTransferOwner::PrepareTransfer(const TURL &target)
{
    record.PrepareTransfer(false, &target);
}

void TRecordTransferOwner::AddDownloadTime(qint32 seconds)
{
    record.AddDownloadTime(seconds);
}

// True from either side of a pair: a video that names its audio, or an audio that names its video.
// Ids of 0 or below mean no partner. IsAudioOfVideo tests only the second side.
bool TRecordTransferOwner::IsPaired() const
{
    return record.PairedAudioID > 0 || record.pdvvid > 0;
}

bool TRecordTransferOwner::IsMirrorSelected() const
{
    return record.IsMirrorSelected();
}

bool TRecordTransferOwner::IsVideoToolRunning() const
{
    return record.YtdlThread != 0;
}

qint32 TRecordTransferOwner::GetYtdlRetryPause() const
{
    return record.YtdlRetryPause;
}

// A value above 0 also makes IsVideoToolBusy true, so the pause has to be brought back to 0 for
// the record to stop counting as busy on its account.
void TRecordTransferOwner::SetYtdlRetryPause(qint32 seconds)
{
    record.YtdlRetryPause = seconds;
}

QString TRecordTransferOwner::GetVideoPageURL() const
{
    return record.GetVideoPageURL(true);
}

bool TRecordTransferOwner::IsAudioOfVideo() const
{
    return record.pdvvid > 0;
}

bool TRecordTransferOwner::StartYtdlLinkRefresh(bool &needsModules)
{
    return record.StartYtdlLinkRefresh(needsModules);
}

bool TRecordTransferOwner::RestoreLinkWithYtdl()
{
    return record.RestoreLinkWithYtdl();
}

bool TRecordTransferOwner::IsPairedPartDownloading()
{
    return record.IsPairedPartDownloading();
}

bool TRecordTransferOwner::RestartStalledPairedPart()
{
    return record.RestartStalledPairedPart();
}
