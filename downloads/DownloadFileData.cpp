/*
 * Holds the state of one download: its address, names, login, figures, the windows shown for it
 * and the transfer that fetches it. Edited settings come in through the property methods and
 * reports of the running transfer through SetState, UpdateProgress, Log and ShowReason; from there
 * the row, the progress window, the list and the plug-ins are told. SetURL changes URL and
 * ParsedURL together, while RestoreURL remembers the first address during a switch until a stopped
 * state puts it back. A transfer may be let go from inside one of its own handlers, so a busy one
 * waits in RetiredTransfers until it has returned. The main window, the plug-ins and the dialogs
 * can be absent and are tested for null before use.
 */
#include "downloads/DownloadFileData.h"

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "downloads/RecordTransferOwner.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "services/DialogServices.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ShownReasons.h"
#include "transfer/ZIP.h"

namespace {

constexpr int ErrorBalloonSeconds = 10;
constexpr int ErrorBalloonIcon = 3;
constexpr int DownloadErrorTextID = 20054;
constexpr int HiddenErrorCycle = 5;
constexpr double SecondsPerDay = 86400.0;
constexpr int NameConflictQuestionID = 14210;
constexpr int UrlSwitchDelayMs = 500;
constexpr int RetireRetryMs = 100;
constexpr int NameConflictCaptionID = 13052;
// Appended to the list's AskedMemo. Once it is there, AskNameConflict takes the numbered name
// without opening the properties window.
const QString NameConflictMemoMarker = QStringLiteral("14210,");
const QString TaskPluginFile = QStringLiteral("zintrop.so");

// The name part of a target path: cleaned (names come from outside) and cut in the middle so that it
// fits a file name and, joined to folder, a path.
QString fitTargetName(const QString &name, const QString &folder)
{
    // Escaped before it is cut, so that the cut counts the escapes; controls go as CleanFileName drops them.
    QString visible = name;
    visible.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return CleanFileName(ShortenNameMiddle(ShortenPathMiddle(EscapeHiddenChars(visible), folder)), false);
}

// Anything at all in the folder: files fetched before, by this program or another.
bool holdsEntries(const QString &folder)
{
    // Hidden and system entries have to count too: with Qt's default filter a folder holding
    // nothing but a dot file would pass for empty. A folder that does not exist counts as empty.
    return !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Whether values fill every placeholder of a reason's text: a damaged stored reason, or one of a language
// that lacks the text, would show "%2" or a gap.
bool reasonTextFilled(const QString &text, const QStringList &values)
{
    if (text.isEmpty())
        return false;
    // Placeholder %k takes values[k - 1]. A text with "%2" and a single value fails, because
    // value(1) past the end gives an empty string. Surplus values that no placeholder asks for do
    // not matter.
    for (int k = 1; k <= 4; ++k)
        if (text.contains(u'%' + QString::number(k)) && values.value(k - 1).isEmpty())
            return false;
    return true;
}

} // namespace

// Without a log handler of its own the record passes log lines on to the main window, which is
// looked up at each call because it may not exist at that moment. HasOwnLogHandler is kept since
// it also suppresses the error balloon and is handed to the login window.
TDownloadFileData::TDownloadFileData(qint32 Index, TDownloadFileList *List, TProgrammOptions *Options,
                                     bool Hidden, TLogHandler LogHandler)
    : ListIndex(Index), List(List), Options(Options), Hidden(Hidden), LogList(LogHandler),
      HasOwnLogHandler(bool(LogHandler))
{
    if (!HasOwnLogHandler) {
        LogList.Callback = [this](const TLogItem &item) {
            if (IMainWindowServices *window = AppMainWindow())
                window->AppendLogItem(this, item);
        };
        LogList.TabsChanged = [this] {
            if (IMainWindowServices *window = AppMainWindow())
                window->RefreshLogTabs(this);
        };
    }
}

// The switch timer goes first, because its slot would start the download again, then the transfers
// and the windows made for this record. The list is told last, when the record holds none of them
// any more.
TDownloadFileData::~TDownloadFileData()
{
    if (UrlSwitchTimer)
        UrlSwitchTimer->stop();
    UrlSwitchTimer.reset();
    ParsedURL.reset();
    delete std::exchange(Transfer, nullptr);
    // Retired transfers are freed here even if a handler of theirs is still running, so whoever
    // deletes the record needs InsideTransferHandler to be false first.
    RetiredTransfers.clear();
    // The video tool's worker frees itself; its result is delivered by download id, never to this record.
    if (YtdlThread != 0) {
        if (IIntegrationServices *plugins = AppIntegration())
            plugins->CancelYtdlJob(YtdlThread);
    }
    ProgressForm.reset();
    CompleteDialog.reset();
    LoginDialog.reset();
    ProxySettings.reset();
    Mirrors.reset();
    // A member chooser open on the archive may hold it beyond this record.
    if (ZIP)
        ZIP->CloseContentsWindow();
    ZIP.reset();
    if (List)
        List->ItemDestroyed(this);
}

// --- Names, paths and the URL ---

bool TDownloadFileData::SetURL(const QString &NewURL)
{
    // An empty address, or the present one, leaves URL and ParsedURL alone, but the login below is
    // still written into ParsedURL. That makes SetURL(QString()) the way to apply a changed User
    // and Password.
    if (!NewURL.isEmpty() && NewURL != URL) {
        const QString oldURL = URL;
        URL = NewURL;
        ParsedURL = std::make_unique<TURL>(NewURL);
        if (List)
            List->UrlChanged(this, oldURL);
    }
    // ParsedURL stays null until a first address that is not empty arrives, and false tells the
    // caller so.
    if (!ParsedURL)
        return false;
    ApplyOwnLogin(*ParsedURL);
    return true;
}

// The login is judged against the address the record has before the move. After SetURL the new
// address could count as the record's own, and the old login would go along to a foreign origin.
void TDownloadFileData::MoveToURL(const QString &NewURL)
{
    forgetLoginOffOrigin(TURL(NewURL));
    SetURL(NewURL);
}

void TDownloadFileData::forgetLoginOffOrigin(const TURL &next)
{
    if (IsOwnOrigin(next))
        return;
    User.clear();
    Password.clear();
    UseLogin = 0;
}

bool TDownloadFileData::IsOwnHost(const QString &Host) const
{
    return SameHost(TURL(OwnURL()).Host, Host);
}

bool TDownloadFileData::IsOwnOrigin(const TURL &url) const
{
    return SameOrigin(TURL(OwnURL()), url);
}

// The record's own origin gets the record's login, the origin stored in OtherOriginLogin gets that
// one, and for other origins the url keeps what it came with. On the own origin even an empty User
// and Password replace those named in the address, which is why LoginURL reads them from the
// address again.
void TDownloadFileData::ApplyOwnLogin(TURL &url) const
{
    if (IsOwnOrigin(url)) {
        url.User = User;
        url.Password = Password;
        url.HasUserInfo = UseLogin >= 1;
    } else if (OtherOriginLogin && SameOrigin(url, OtherOriginLogin->Origin)) {
        url.User = OtherOriginLogin->User;
        url.Password = OtherOriginLogin->Password;
        url.HasUserInfo = true;
    }
}

// FileName and FileNameLower must change together, so assign the path through this method. The
// same holds for SaveAs and RemoteFileName with the two setters below.
void TDownloadFileData::SetFileName(const QString &Path)
{
    FileName = Path;
    FileNameLower = Path.toLower();
}

void TDownloadFileData::SetSaveAs(const QString &Name)
{
    SaveAs = Name;
    SaveAsLower = Name.toLower();
}

void TDownloadFileData::SetRemoteFileName(const QString &Name)
{
    RemoteFileName = Name;
    RemoteFileNameLower = Name.toLower();
}

// SaveAs wins over RemoteFileName, and that over the name in the address. GetFileNameLower and
// GetTargetPath use the same order and must be kept in step with it. Without a parsed address the
// name is empty even if SaveAs is set.
QString TDownloadFileData::GetFileName() const
{
    if (!ParsedURL)
        return QString();
    if (!SaveAs.isEmpty())
        return SaveAs;
    if (!RemoteFileName.isEmpty())
        return RemoteFileName;
    return ParsedURL->FileName;
}

QString TDownloadFileData::GetFileNameLower() const
{
    if (!ParsedURL)
        return QString();
    if (!SaveAs.isEmpty())
        return SaveAsLower;
    if (!RemoteFileName.isEmpty())
        return RemoteFileNameLower;
    return ParsedURL->LowerFileName;
}

// An FTP address ending in "/" names no file, so the address itself is shown until SaveAs or
// RemoteFileName supplies a name.
QString TDownloadFileData::GetShownName() const
{
    const bool folderAddress = ParsedURL && ParsedURL->Protocol == u"ftp" &&
                               ParsedURL->Document.endsWith(u'/') && SaveAs.isEmpty() && RemoteFileName.isEmpty();
    return folderAddress ? URLAsShown(URL) : GetFileName();
}

// The transfer may be working on another address than the one stored here, so its answer comes
// first.
QString TDownloadFileData::GetCurrentURL() const
{
    if (Transfer && Transfer->CurrentURL())
        return Transfer->CurrentURL()->URL;
    return ParsedURL ? ParsedURL->URL : QString();
}

// Changes the record as well as returning a path: a given Name is stored as RemoteFileName, and
// the stored name that is used is replaced by its fitted form, so that it agrees with the path. A
// name taken from the address is fitted in the result alone. The folder is joined without a
// separator and must end in "/", which applySaveDir ensures for SaveDir.
QString TDownloadFileData::GetTargetPath(const QString &Name, bool UpdateSaveAs, const QString &Folder)
{
    const QString folder = Folder.isEmpty() ? SaveDir : Folder;
    if (!Name.isEmpty())
        SetRemoteFileName(Name);
    if (!SaveAs.isEmpty()) {
        // With UpdateSaveAs the passed name replaces the chosen one. Without it SaveAs still
        // decides the path, and Name is merely remembered as RemoteFileName.
        if (UpdateSaveAs && !Name.isEmpty())
            SetSaveAs(Name);
        SetSaveAs(fitTargetName(SaveAs, folder));
        return folder + SaveAs;
    }
    if (!RemoteFileName.isEmpty()) {
        SetRemoteFileName(fitTargetName(RemoteFileName, folder));
        return folder + RemoteFileName;
    }
    const QString urlName = ParsedURL ? ParsedURL->FileName : QString();
    return folder + fitTargetName(urlName, folder);
}

void TDownloadFileData::GetFolderTarget(QString &Folder)
{
    bool own = false;
    Folder = folderTarget(own);
}

// Finds the folder for the files listed at this address. own becomes true when that folder belongs
// to this download, and false when it is just the folder its file would have been saved in, where
// other files are to be expected.
QString TDownloadFileData::folderTarget(bool &own)
{
    const QString path = GetTargetPath();
    const QString name = ExtractFileName(path);
    // An address ending in "/" names the folder itself: its files go into a folder of that name, whatever
    // stand-in name the download had for the file it did not name.
    const TURL address(URL);
    // Section -1 of a path that ends in "/" is empty, so -2 is the last folder: "pub/docs/" gives
    // "docs".
    QString ownFolder =
        address.Document.endsWith(u'/') ? URLToSubfolderPath(URL, false).section(u'/', -2, -2) : QString();
    // A subfolder of a folder download is named by its address too: the numbered name its download took
    // beside an earlier copy would put the folder fetched again beside that copy instead of into it.
    if (ownFolder.isEmpty() && AllFromFolder)
        ownFolder = CleanFileName(address.FileName, false);
    if (!ownFolder.isEmpty()) {
        own = true;
        return NormalizeDir(ExtractFilePath(path) + ownFolder);
    }
    // A server's root has no folder of its own: its files go where the download would have saved its file.
    own = !name.contains(u"noname.htm") && !name.contains(u'*');
    // With own set the whole target path becomes the folder, so "/dl/docs" means a folder docs
    // inside /dl. Otherwise the name is cut off and /dl itself is used.
    return NormalizeDir(own ? path : ExtractFilePath(path));
}

// Adds a download for each address, with this record's login, proxy, section limit and category.
// FolderAnswer decides how: 0 means not asked yet, Cancel adds nothing, No moves everything to a
// new folder. The answer stays in the record, so a later batch of the same folder does not ask
// again.
void TDownloadFileData::AddFolderFiles(const QStringList &URLs, bool AllFromFolder)
{
    if (!List)
        return;
    bool own = false;
    QString folder = folderTarget(own);
    // Asked once for the folder, before any of it is fetched: about its files fetched before, or about a
    // folder of its own that holds other files. A file no download of the folder wrote is never replaced
    // for its answer: it is renamed or asked about when the download completes.
    if (FolderAnswer == 0) {
        // Only completed downloads count as fetched before. FolderEntriesKnown passes false here
        // and so counts unfinished ones too.
        const bool fetchedBefore = listsEntry(URLs, true);
        if (fetchedBefore || (own && holdsEntries(folder))) {
            const qint32 answer = List->AskFolderReDownload(URL, folder, fetchedBefore);
            // Any answer other than Yes or No is stored as Cancel, so no unexpected value gets
            // past the test below and on to the added downloads.
            FolderAnswer = answer == MessageBoxYes || answer == MessageBoxNo ? answer : qint32(MessageBoxCancel);
        }
    }
    if (FolderAnswer == MessageBoxCancel)
        return;
    // Renamed, the whole folder is a new copy under a free name: nothing in it is there to be replaced.
    if (FolderAnswer == MessageBoxNo)
        folder = NormalizeDir(freePath(folder.chopped(1)));
    // Inside a folder that has just been given a free name, the files carry Yes. A No passed on to
    // them would stand for renaming a second time.
    const qint32 answerInside = FolderAnswer == MessageBoxNo ? qint32(MessageBoxYes) : FolderAnswer;
    try {
        for (qsizetype i = 0; i < URLs.size(); ++i) {
            const QString &url = URLs[i];
            TNewDownload args;
            args.URL = url;
            args.SaveDir = folder;
            if (IsUTF8Text(url.toUtf8()) || url.contains(u'%'))
                args.SaveAs = TURL(url).FileName;
            args.UseLogin = UseLogin > 0;
            args.User = User;
            args.Password = Password;
            args.MaxSections = MaxSections;
            args.Referer = URL;
            args.AddPaused = SizeQuery.Active && SizeQuery.MayBypassLimit;
            args.NodeID = NodeID;
            args.FinishNow = i == URLs.size() - 1;
            args.ProxyID = ProxyID;
            args.FTPSSLType = FTPSSLType;
            args.UpdateExisting = true;
            args.AllFromFolder = AllFromFolder;
            args.FolderAnswer = answerInside;
            List->AddDownload(args);
        }
    } catch (const std::exception &) {
        // The downloads added so far stay.
    }
}

bool TDownloadFileData::FolderEntriesKnown(const QStringList &URLs)
{
    if (!List)
        return false;
    bool own = false;
    const QString folder = folderTarget(own);
    // A folder of the download's own that holds something is enough. If the folder is not its own,
    // what lies in it proves nothing, and only the listed addresses count.
    return (own && holdsEntries(folder)) || listsEntry(URLs, false);
}

bool TDownloadFileData::listsEntry(const QStringList &URLs, bool completedOnly) const
{
    return std::any_of(URLs.begin(), URLs.end(), [&](const QString &url) {
        // The folder's download may itself be found under one of the addresses, and that match
        // must not count as an earlier copy.
        const TDownloadFileData *known = List->FindDuplicate(url, QString());
        return known && known != this && (!completedOnly || known->State == StateDownloaded);
    });
}

QString TDownloadFileData::freePath(const QString &path) const
{
    // Without a list there are no other downloads whose names must be avoided, so looking for a
    // free file name is enough.
    return List ? List->FreePath(path, this) : MakeUniqueFileName(path);
}

// Gives SaveDir, except for a record filed under the clouds category or one of its descendants:
// its file goes to a folder in the temp directory that is named after the category.
QString TDownloadFileData::fileFolder() const
{
    TMyNodeList *categories = AppMainWindow() ? AppMainWindow()->Categories() : nullptr;
    // Looked up each time: a record outlives the category it was filed under.
    const TMyNode *node = FindCategoryNode(NodeID);
    const bool cloudCategory = node && categories &&
                               (NodeID == TReservedNodeID::CloudsRoot ||
                                categories->IsDescendantOf(NodeID, TReservedNodeID::CloudsRoot));
    if (!cloudCategory)
        return SaveDir;
    return AppContext().TempDir + CleanFileName(node->Name, false) + u'/';
}

// Fixes FileName once; later calls change nothing until it has been emptied again. A given Name is
// cleaned and taken without a conflict check, while a name worked out from the record goes through
// CheckNameConflict.
void TDownloadFileData::InitFileName(const QString &Name)
{
    if (!FileName.isEmpty())
        return;
    const QString folder = fileFolder();
    if (!Name.isEmpty()) {
        SetFileName(folder + CleanFileName(Name, false));
    } else {
        SetFileName(CleanFileName(GetTargetPath(QString(), false, folder), true));
        // AutoRename is passed as true, so a taken name is replaced by a numbered one and no
        // question can appear at this point.
        CheckNameConflict(true, true);
        // Set after the conflict check, since that may just have changed FileName.
        if (Transfer)
            Transfer->SetPartialPath(FileName + PartialFileSuffix);
    }
    if (ProgressForm)
        ProgressForm->SetInfo(FileName);
    markListModified();
}

// A new copy beside an earlier file of the same name takes a name that no file and no other download
// holds yet.
void TDownloadFileData::TakeFreeTargetName()
{
    const QString target = CleanFileName(GetTargetPath(QString(), false, fileFolder()), true);
    const QString free = freePath(target);
    if (free == target)
        return;
    // A FileName that is still empty is left so: InitFileName fills it later from the new SaveAs.
    if (!FileName.isEmpty())
        SetFileName(free);
    ChangeSaveAs(ExtractFileName(free));
}

void TDownloadFileData::TakePendingFile()
{
    // The exchange empties PendingFileName in the same step, so a later Stop no longer finds a
    // file waiting for its name.
    SetFileName(std::exchange(PendingFileName, QString()));
    if (List)
        List->TakeFileFromOthers(*this);
}

// --- Properties ---

void TDownloadFileData::ApplyProperties(const TDownloadProperties &Values)
{
    // Several fields have a value that means "leave as it is": NotChangeText for the task texts,
    // -2 for videoq, an empty text for the referer, the extra cookies and the address. The folder
    // is applied first because GetTargetPath below builds on SaveDir.
    applySaveDir(Values.SaveDir);

    const bool updateDescriptIon = State == StateDownloaded && Options && Options->UseUpdateDescriptIonFile;
    if (Values.Comment != Comment) {
        Comment = Values.Comment;
        if (Options && Options->UseTXTDescriptionFile)
            WriteTxtDescription(true);
        if (updateDescriptIon)
            UpdateDescriptIon(QString());
    }

    // Since an empty referer means unchanged, clearing it takes the special text ClearRefererText.
    if (!Values.Referer.isEmpty() && Values.Referer != Referer)
        Referer = Values.Referer == ClearRefererText ? QString() : Values.Referer;

    bool nameChanged = false;
    if (Values.SaveAs != SaveAs) {
        // The old name has to be read before SetSaveAs replaces it, for the description file is
        // updated under that name.
        const QString oldName = ExtractFileName(GetTargetPath());
        SetSaveAs(Values.SaveAs);
        if (updateDescriptIon)
            UpdateDescriptIon(oldName);
        nameChanged = true;
    }

    // Switching the login off undoes LoginGiven alone; any other value of UseLogin is kept.
    if (Values.UseLogin)
        UseLogin = LoginGiven;
    else if (UseLogin == LoginGiven)
        UseLogin = 0;
    User = Values.User;
    Password = Values.Password;
    MaxSections = Values.MaxSections;
    // Told once the login and the section limit are stored, as the running transfer would
    // otherwise still meet the old ones.
    if (Transfer)
        Transfer->SettingsChanged();

    Priority = Values.Priority;
    ProxyID = Values.ProxyID;
    FTPSSLType = Values.FTPSSLType;
    if (!Values.ExtraCookies.isEmpty())
        ExtraCookies = Values.ExtraCookies;

    // 1 (reported) is never taken back to 0; -1 ("mixed") belongs to the group record only.
    const bool groupRecord = Values.URL == GroupPropertiesURL || URL == GroupPropertiesURL;
    // A 2 is taken in any case, a 0 unless the record already has 1, and a -1 for the group record
    // alone. An incoming 1 is not taken over at all.
    if (Values.stodt == 2 || (Values.stodt == 0 && stodt != 1) || (Values.stodt == -1 && groupRecord))
        stodt = Values.stodt;

    if (Values.videoq != -2)
        videoq = Values.videoq;
    if (Values.videotids != NotChangeText)
        videotids = Values.videotids;
    if (Values.aropt != NotChangeText)
        aropt = Values.aropt;
    if (Values.TaskTag != NotChangeText)
        TaskTag = Values.TaskTag;
    if (Values.UserAgent != NotChangeText)
        UserAgent = Values.UserAgent;

    bool urlChanged = false;
    // The false makes an empty mirror text remove the mirrors. ApplyPluginProperties passes true,
    // so a plug-in that names no mirrors leaves them in place.
    applyURLAndMirrors(Values.URL, Values.Mirrors, false, urlChanged);
    applyNodeID(Values.NodeID);
    // Comes last, so that the conflict check inside sees the new folder, name, address and
    // category.
    finishPropertyChange(urlChanged || nameChanged);
}

void TDownloadFileData::ApplyPluginProperties(const QString &NewURL, const QString &NewSaveDir,
                                              const QString &NewComment, const QString &NewSaveAs,
                                              qint32 NewMaxSections, qint32 NewNodeID,
                                              const QString &NewReferer, const QString &NewMirrors,
                                              const QString &NewExtraCookies)
{
    // Follows another rule than ApplyProperties: an empty text, or a number of 0 or less, leaves
    // the field alone, so a plug-in passes just what it wants changed. The save name is the
    // exception, because there an empty text has a meaning.
    applySaveDir(NewSaveDir);
    if (!NewComment.isEmpty())
        Comment = NewComment;
    bool nameChanged = false;
    // An empty name clears the plug-in's earlier choice; "_EMPTY_" says it gave none.
    if (NewSaveAs != u"_EMPTY_" && NewSaveAs != SaveAs) {
        SetSaveAs(NewSaveAs);
        nameChanged = true;
    }
    if (NewMaxSections > 0)
        MaxSections = NewMaxSections;
    if (!NewReferer.isEmpty())
        Referer = NewReferer;
    if (!NewExtraCookies.isEmpty())
        ExtraCookies = NewExtraCookies;

    bool urlChanged = false;
    applyURLAndMirrors(NewURL, NewMirrors, true, urlChanged);
    applyNodeID(NewNodeID > 0 ? NewNodeID : NodeID);
    finishPropertyChange(urlChanged || nameChanged);
}

void TDownloadFileData::applySaveDir(const QString &NewSaveDir)
{
    // Paths are built as SaveDir + name, so the closing "/" is added here even when the folder
    // itself was not changed. An empty SaveDir stays empty and does not turn into the root "/".
    if (!NewSaveDir.isEmpty())
        SaveDir = NewSaveDir;
    if (!SaveDir.isEmpty() && !SaveDir.endsWith(u'/'))
        SaveDir += u'/';
}

void TDownloadFileData::applyURLAndMirrors(const QString &NewURL, const QString &NewMirrors,
                                           bool keepMirrorsOnEmpty, bool &urlChanged)
{
    // While downloading, a new address must go through ChangeURL, which takes the transfer along.
    // In other states it is enough to store it.
    if (State == StateDownloading && !NewURL.isEmpty() && NewURL != OwnURL()) {
        ChangeURL(NewURL);
        urlChanged = true;
    } else {
        // Compared before SetURL, after which the two would be equal. SetURL is then called even
        // for an unchanged address, because it writes a changed login into ParsedURL.
        urlChanged = !NewURL.isEmpty() && NewURL != URL;
        SetURL(NewURL);
    }

    if (NewMirrors.isEmpty()) {
        if (!keepMirrorsOnEmpty)
            Mirrors.reset();
    } else if (!Mirrors) {
        Mirrors = std::make_unique<TMirrors>();
        Mirrors->SetFromText(NewMirrors, false);
    } else if (NewMirrors != Mirrors->GetAsText()) {
        Mirrors->SetFromText(NewMirrors, true);
    }
}

void TDownloadFileData::applyNodeID(qint32 NewNodeID)
{
    // With the category unchanged, repainting the record's own row is enough; a move may change
    // which rows belong in the view, so they are refreshed together.
    if (NewNodeID == NodeID) {
        updateRow(true);
        return;
    }
    SetNodeID(NewNodeID);
    if (IMainWindowServices *window = AppMainWindow())
        window->RefreshDownloadRows();
}

void TDownloadFileData::finishPropertyChange(bool nameOrURLChanged)
{
    RefreshProgressWindow();
    markListModified();
    // The check can stop the download and open a question that runs the event loop, during which
    // the record may be deleted. Nothing after this call may touch the record. Hidden downloads
    // never get this check.
    if (nameOrURLChanged && !Hidden)
        CheckNameConflict(true, false);
}

// --- Reports of the transfer ---

void TDownloadFileData::SetState(quint8 NewState, quint8 NewSubState, qint32 Section)
{
    // PausedForOthers has a meaning only while the record is queued. It is dropped even when the
    // return below leaves the state as it was.
    if (NewState != StateQueued)
        PausedForOthers = false;
    // A finished video page switches to its media URL instead of completing.
    if (NewState == StateDownloaded && !ResolvedMediaURL.isEmpty())
        return;
    try {
        // Tests the state before the change, so a further report on a finished download does not
        // clear its unread mark.
        if (State != StateDownloaded)
            NotRead = false;
        // Kept for applyStateEffects, which runs with State already replaced, because StatusText
        // and the code it calls read the new state from the record.
        const quint8 oldState = State;
        State = NewState;
        SubState = NewSubState;
        if (List)
            List->ResetCounters();
        applyStateEffects(oldState, NewState, NewSubState, Section);
    } catch (...) {
        // A state change must never fail its caller, which is often a socket event of the transfer.
    }
}

// Runs for each report, also when only the sub-state or the section differs. The flag changed
// marks off what belongs to a real change of state: clearing the reasons of the last run, marking
// the list as modified and telling the plug-ins.
void TDownloadFileData::applyStateEffects(quint8 oldState, quint8 NewState, quint8 NewSubState,
                                          qint32 Section)
{
    const bool changed = oldState != NewState;
    if (IsProgressWindowVisible())
        ProgressForm->SetState(NewState, StatusText(Section));
    if (changed)
        markListModified();
    if (List && NewState == StatePaused)
        List->AnyDownloading = false;
    if (List && NewState == StateDownloading)
        List->AnyDownloading = true;
    if (NewState == StateDownloading && NewSubState == SubStateReceiving && AppIntegration())
        AppIntegration()->RunPendingUpdateCheck();
    if (NewState == StatePausing)
        ResetSpeed();
    if (changed && NewState == StateDownloading) {
        // A new run's failure gives its own reason, and its own refusal.
        LastError.clear();
        LastReason = {};
        RefusedLogin.reset();
        RefusedSizeQuery = false;
    }
    // A countdown to the next try belongs to the downloading state, and ShowRetryWait refuses it
    // in any other.
    if (NewState != StateDownloading)
        RetryWaiting.reset();
    if (NewState == StateErroring && !Hidden)
        noteErroring();
    // With deliferr set, a download that ends in an error is taken off the list. Finishing clears
    // the mark, so it does not act on a later run.
    if (NewState == StateError && deliferr && !Hidden && List)
        List->DeleteByIDs(QString::number(ID) + u' ', false, false);
    if (NewState == StateDownloaded)
        deliferr = 0;
    if (NewState == StatePaused || NewState == StateDownloaded || NewState == StateError)
        noteStoppedState(NewState);
    // A transfer that closed before it went back to the queue asks for the pass itself: one that ran while
    // it closed may have taken the list's wish for it.
    const bool settledIntoQueue = oldState == StatePausing || oldState == StateErroring;
    // With a main window just a request is left in CoreState; without one Schedule is called
    // directly.
    if (NewState == StateQueued && List && (List->QueuePassWanted || settledIntoQueue)) {
        if (AppMainWindow())
            CoreState().QueuePassRequested = true;
        else
            List->Schedule(false, NoPreferredID);
    }
    // The transfer being replaced by a switch may settle meanwhile: the run goes on on the new URL.
    if (NewState != StateDownloading && !isSwitchingURL()) {
        // What a mirror said of ranges is no word of the download's own server: the next run asks it.
        if (MirrorRotationStarted || !RestoreURL.isEmpty())
            SetResumeMode(ResumeUndetermined);
        // Comes after the resume mode, because the test above still needs RestoreURL, which
        // endSwitchedRun clears.
        if (!RestoreURL.isEmpty())
            endSwitchedRun();
        MirrorRotationStarted = false;
    }
    updateRow(false);
    if (changed) {
        if (IMainWindowServices *window = AppMainWindow())
            window->RequestListRefresh();
        if (IIntegrationServices *plugins = AppIntegration())
            plugins->BroadcastEvent(QStringLiteral("qk_download_state"),
                                    QString::number(ID) + u' ' + QString::number(NewState));
        if (NewState == StateDownloading || NewState == StateError)
            NotifyTaskPlugin(NewState);
    }
    if (IMainWindowServices *window = AppMainWindow())
        window->RepaintSectionsIfSelected(this);
    // Left to the end, so that the list, the window and the plug-ins have heard of the stop before
    // listAgain is called.
    if (ListAgainWhenStopped && (NewState == StatePaused || NewState == StateError))
        listAgain();
}

// The record is on its first address again; the file keeps the name the switched run gave it, which the
// first address's last segment would otherwise replace.
void TDownloadFileData::endSwitchedRun()
{
    if (SaveAs.isEmpty() && RemoteFileName.isEmpty() && !FileName.isEmpty())
        SetRemoteFileName(ExtractFileName(FileName));
    SetURL(RestoreURL);
    RestoreURL.clear();
    RefreshNameView();
}

void TDownloadFileData::noteErroring()
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    window->QueueEventSound(SoundError);
    // A record with its own log handler shows no balloon, though its sound is queued all the same.
    if (Options && Options->BaloonTrayDownloadError && !HasOwnLogHandler) {
        const QString text = window->LanguageText(TLanguageSection::DownloadMessages, DownloadErrorTextID) +
                             QStringLiteral(": ") + GetFileName();
        window->ShowTrayBalloon(AppContext().ApplicationTitle, text, ErrorBalloonIcon, ErrorBalloonSeconds);
    }
}

void TDownloadFileData::noteStoppedState(quint8 NewState)
{
    if (NewState == StateDownloaded)
        Sheduled = 0;
    ResetSpeed();
    // A video page or playlist page that continues starts its follow-up part instead of a queue pass.
    const bool followUpStarts = NewState == StateDownloaded && (!nextturl.isEmpty() || NextPageState == 1);
    if (List && !followUpStarts)
        List->Schedule(false, NoPreferredID);
    // The rest concerns hidden downloads alone: their errors are counted, and the window of the
    // update check is hidden whatever the outcome.
    if (!Hidden)
        return;
    if (NewState == StateError) {
        TCoreState &core = CoreState();
        // Starting from 0 the counter runs 1, 2, 3, 4, 0. Four errors in a row each ask for
        // another update check, and the fifth leaves the flag alone, which breaks the chain of
        // repeats.
        core.HiddenDownloadErrorCounter = (core.HiddenDownloadErrorCounter + 1) % HiddenErrorCycle;
        if (core.HiddenDownloadErrorCounter != 0)
            core.UpdateCheckPending = true;
    }
    if (IIntegrationServices *plugins = AppIntegration())
        plugins->HideUpdateCheckWindow();
}

// A failure with no reason of its own, or one the language cannot say whole, shows its logged words.
QString TDownloadFileData::LastReasonText() const
{
    IMainWindowServices *window = AppMainWindow();
    if (LastReason.TextID == 0 || !window)
        return LastError;
    const QString text = window->LanguageText(MessageSectionOf(LastReason.TextID), LastReason.TextID);
    const QStringList &values = LastReason.Values;
    if (!reasonTextFilled(text, values))
        return LastError;
    return FormatTemplate(text, values.value(0), values.value(1), values.value(2), values.value(3));
}

// The first case that fits decides: an error with its reason, the plain name of any state but
// downloading, a countdown to the next try, and at last the sub-state with the section. A state or
// sub-state past the end of its name table gives an empty text instead of reading beyond it.
QString TDownloadFileData::StatusText(qint32 Section) const
{
    const QString reason = LastReasonText();
    if (State == StateError && !reason.isEmpty())
        return DownloadStateNames[StateError] + QStringLiteral(": ") + reason;
    if (State != StateDownloading)
        return State < DownloadStateNames.size() ? DownloadStateNames[State] : QString();
    const QString caption =
        SubState < DownloadSubStateNames.size() ? DownloadSubStateNames[SubState] : QString();
    if (IMainWindowServices *window = AppMainWindow(); RetryWaiting && window)
        return FormatTemplate(window->LanguageText(TLanguageSection::DownloadMessages, ShownReasonText::RetryWait),
                              reason.isEmpty() ? caption : reason, QString::number(RetryWaiting->Retry),
                              QString::number(RetryWaiting->MaxRetries), QString::number(RetryWaiting->Seconds));
    if (SubState == SubStateReceiving || Section < 0)
        return caption;
    // Sections count from 0 inside the program and from 1 on screen: Section 2 shows as №3.
    return caption + QStringLiteral(" №") + QString::number(Section + 1);
}

// Stores the figures at each call but redraws at most once per tick, so frequent reports do not
// flood the windows. An uploaded size of 0 means "not given" and keeps the earlier total, which
// ResetSpeed relies on.
void TDownloadFileData::UpdateProgress(qint32 NewSpeed, qint32 NewUploadSpeed, qint64 NewSize,
                                       qint64 NewDownloadedSize, double NewTimeLeft, qint64 NewUploadedSize)
{
    Speed = NewSpeed;
    TimeLeft = NewTimeLeft;
    Size = NewSize;
    DownloadedSize = NewDownloadedSize;
    UploadSpeed = NewUploadSpeed;
    if (NewUploadedSize > 0)
        UploadedSize = NewUploadedSize;
    if (List)
        CoreState().TotalSpeed = List->GetTotalSpeed();

    const qint32 tick = qint32(CoreState().TickCount);
    if (tick == LastRepaintTick)
        return;
    LastRepaintTick = tick;
    showProgressSizes();
    updateRow(false);
    if (IMainWindowServices *window = AppMainWindow())
        window->RepaintSectionsIfSelected(this);
}

void TDownloadFileData::showProgressSizes()
{
    if (!IsProgressWindowVisible())
        return;
    // TimeLeft is counted in days, so 0.5 becomes 43200 seconds.
    const qint64 timeLeft = qint64(TimeLeft * SecondsPerDay); // the window shows whole seconds
    // A name learned on the way (a torrent's content, a server's) titles the window as it names the row.
    ProgressForm->SetFileName(GetFileName());
    if (Transfer)
        ProgressForm->SetProgressWithSections(Transfer->DisplayParts(), Speed, DownloadTime, timeLeft,
                                              DownloadedSize, Size);
    else // one bar, such as an external downloader's figures make, not the map of a transfer gone
        ProgressForm->SetProgress(Speed, DownloadTime, true, timeLeft, DownloadedSize, Size);
}

void TDownloadFileData::Log(qint32 Owner, TLogKind Kind, const QString &Text)
{
    LogList.Add(Owner, Kind, Text);
    if (Kind != TLogKind::Error)
        return;
    // Each failure logs its error line first: the reason of the one before goes, and the reason of this
    // one, when it has one, follows.
    LastError = Text;
    LastReason = {};
    showReasonChange();
}

void TDownloadFileData::ShowReason(const TShownReason &reason)
{
    if (reason == LastReason)
        return;
    LastReason = reason;
    showReasonChange();
}

void TDownloadFileData::showReasonChange()
{
    // StatusText uses the reason only for an error or during a countdown to the next try;
    // otherwise there is nothing to redraw.
    if (State != StateError && !RetryWaiting)
        return;
    if (IsProgressWindowVisible())
        ProgressForm->SetState(State, StatusText());
    updateRow(false);
}

void TDownloadFileData::ShowRetryWait(const std::optional<TRetryWait> &wait)
{
    // The same countdown is not drawn twice. A report that comes late, after the run has ended,
    // must not bring back a countdown that applyStateEffects has cleared.
    if (wait == RetryWaiting || State != StateDownloading)
        return;
    RetryWaiting = wait;
    if (IsProgressWindowVisible())
        ProgressForm->SetState(State, StatusText());
    updateRow(false);
}

void TDownloadFileData::SetSize(qint64 NewSize)
{
    if (NewSize == Size)
        return;
    Size = NewSize;
    markListModified();
    showProgressSizes();
    updateRow(false);
}

// --- Windows ---

void TDownloadFileData::ChangeSaveAs(const QString &Name)
{
    SetSaveAs(Name);
    RefreshNameView();
}

void TDownloadFileData::RefreshNameView()
{
    if (IsProgressWindowVisible()) {
        ProgressForm->SetFileName(GetShownName());
        ProgressForm->SetInfo(FileName);
    }
    updateRow(false);
}

void TDownloadFileData::RefreshURLView()
{
    if (IsProgressWindowVisible())
        ProgressForm->SetURL(GetCurrentURL());
    updateRow(false);
}

void TDownloadFileData::RefreshProgressWindow()
{
    if (!ProgressForm)
        return;
    if (Transfer)
        ProgressForm->UpdateAllWithSections();
    else
        ProgressForm->UpdateAll();
}

void TDownloadFileData::ShowProgressWindow(bool Toggle)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (!List || !dialogs)
        return;
    if (Toggle && IsProgressWindowVisible()) {
        ProgressForm->Hide();
        return;
    }
    if (!ProgressForm) {
        ProgressForm = dialogs->CreateProgressWindow(this);
        if (!ProgressForm)
            return;
        // Looks for a progress window of another download that is in front, to place the new one
        // by it. The pointer stays null when there is none, so PlaceNear has to accept null.
        const IDownloadProgressWindow *foreground = nullptr;
        for (const auto &other : List->Items) {
            if (other.get() != this && other->ProgressForm && other->ProgressForm->IsForeground()) {
                foreground = other->ProgressForm.get();
                break;
            }
        }
        ProgressForm->PlaceNear(foreground);
        RefreshProgressWindow();
    }
    ProgressForm->Show();
}

bool TDownloadFileData::IsProgressWindowVisible() const
{
    return ProgressForm && ProgressForm->IsVisible();
}

void TDownloadFileData::CloseProgressWindow()
{
    if (IsProgressWindowVisible())
        ProgressForm->Hide();
}

void TDownloadFileData::FreeHiddenProgressWindow()
{
    // Being hidden is not enough: the window must also report itself idle before it may be
    // destroyed.
    if (ProgressForm && !ProgressForm->IsVisible() && ProgressForm->IsIdle())
        ProgressForm.reset();
}

void TDownloadFileData::ShowCompleteDialog(const QString &ShownFileName, const QString &Path,
                                           const QString &ShownURL, qint64 FileSize)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (!dialogs)
        return;
    // Created on first use and kept for the next time. Creation may yield nothing, which is why
    // the pointer is tested once more.
    if (!CompleteDialog)
        CompleteDialog = dialogs->CreateDownloadCompleteWindow(this);
    if (CompleteDialog)
        CompleteDialog->ShowForDownload(ShownFileName, Path, ShownURL, FileSize);
}

void TDownloadFileData::ShowLoginDialog(const QString &Message)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (!dialogs)
        return;
    if (!LoginDialog)
        LoginDialog = dialogs->CreateLoginWindow(this, HasOwnLogHandler);
    if (!LoginDialog)
        return;
    // Both flags are set before the window opens, so that an answer given while ShowForDownload
    // runs is not overwritten here.
    LoginAwaited = true;
    LoginDeclined = false;
    LoginDialog->ShowForDownload(Message);
}

// Gives the address a login is asked for: the download's own, or, when the refusal came from
// another origin, the address of that origin.
TURL TDownloadFileData::LoginURL() const
{
    TURL url = ParsedURL ? *ParsedURL : TURL(URL);
    if (!RefusedLogin || IsOwnOrigin(RefusedLogin->Origin)) {
        // Without a login of its own the download logs in with the one its address names.
        if (UseLogin < 1) {
            const TURL address(URL);
            url.User = address.User;
            url.Password = address.Password;
            url.HasUserInfo = address.HasUserInfo;
        }
        return url;
    }
    // The download's own login must never be offered to an origin it was redirected to.
    TURL asking(URLWithoutUserInfo(RefusedLogin->Origin.URL));
    // The origin is not the record's own here, so ApplyOwnLogin can fill in nothing but
    // OtherOriginLogin. If that belongs to yet another origin, the address stays without a login.
    ApplyOwnLogin(asking);
    return asking;
}

void TDownloadFileData::ApplyLanguageToWindows()
{
    if (CompleteDialog)
        CompleteDialog->ApplyLanguage();
    if (LoginDialog)
        LoginDialog->ApplyLanguage();
    if (ProgressForm) {
        ProgressForm->ApplyLanguage();
        RefreshProgressWindow();
    }
}

void TDownloadFileData::ApplySkinToWindows()
{
    if (CompleteDialog)
        CompleteDialog->ApplySkin();
    if (LoginDialog)
        LoginDialog->ApplySkin();
    if (ProgressForm)
        ProgressForm->ApplySkin();
}

// --- Small state helpers ---

void TDownloadFileData::SetResumeMode(TResumeMode Mode)
{
    ResumeMode = Mode;
    if (IsProgressWindowVisible())
        ProgressForm->SetResumeSupport(Mode);
}

void TDownloadFileData::ResetSpeed()
{
    Speed = 0;
    UploadSpeed = 0;
    YtdlProgressStep = 0;
    TimeLeft = 0;
    YtdlCountdown = 0;
    // The sizes are handed back unchanged, and the uploaded size of 0 leaves UploadedSize as it
    // is, so only speeds and times go to zero. The call also brings the total speed and the row up
    // to date.
    UpdateProgress(0, 0, Size, DownloadedSize, 0, 0);
}

void TDownloadFileData::AddDownloadTime(qint32 Seconds)
{
    DownloadTime += Seconds;
    if (IsProgressWindowVisible())
        ProgressForm->SetElapsedTime(DownloadTime);
    updateRow(false);
}

void TDownloadFileData::SetCommentIfEmpty(const QString &Text)
{
    if (!Comment.isEmpty())
        return;
    Comment = Text;
    updateRow(false);
    if (IsProgressWindowVisible())
        ProgressForm->SetComment(Comment);
}

void TDownloadFileData::MarkAsRead(qint32 Action)
{
    // Action -1 clears the mark in any case. Another action does so only if it is the one chosen
    // in the options as IReadType.
    if (!NotRead || !(Action == -1 || (Options && Action == Options->IReadType)))
        return;
    NotRead = false;
    updateRow(true);
}

void TDownloadFileData::MarkAsUnread()
{
    if (NotRead)
        return;
    NotRead = true;
    updateRow(true);
}

void TDownloadFileData::TouchDateAdded()
{
    ReplaceOnRestart = false;
    // The date and the place in the list change together, so that the record counts as the newest
    // by both.
    Date = Clock().Now();
    if (List)
        List->MoveToNewest(ID);
    markListModified();
}

// The download's own limit comes before the site's, and that before the general option. In speed
// modes 1 and 2 the option is an upper bound as well: an own limit of 8 with an option of 4 gives
// 4. With isgzip set, one section is used whatever the limits say.
qint32 TDownloadFileData::GetMaxSections(bool Plain) const
{
    qint32 value = 1;
    if (MaxSections > 0)
        value = MaxSections;
    else if (SiteMaxSections > 0)
        value = SiteMaxSections;
    else if (Options)
        value = Options->GetMaxSections(Plain);
    if (Options && (Options->SpeedMode == 1 || Options->SpeedMode == 2))
        value = qMin(value, Options->GetMaxSections(Plain));
    if (isgzip)
        value = 1;
    return value;
}

namespace {
// Bounds only the sections added one by one through AddSection; a MaxSections set in the
// properties is not held to it.
constexpr qint32 MaxHandAddedSections = 8;
} // namespace

// Another section makes sense only if resuming is supported, data is arriving and the active
// sections have reached the limit. Below that a higher limit would bring nothing yet.
bool TDownloadFileData::CanAddSection() const
{
    return Transfer && State == StateDownloading && Transfer->GetMaxSections(false) < MaxHandAddedSections &&
           ResumeMode == ResumeSupported && Transfer->GetActiveSections() >= Transfer->GetMaxSections(true) &&
           SubState == SubStateReceiving;
}

void TDownloadFileData::AddSection()
{
    // Only what the step cannot do without is tested again; the state and the number of active
    // sections are left to CanAddSection.
    if (!Transfer || ResumeMode != ResumeSupported)
        return;
    const qint32 current = Transfer->GetMaxSections(false);
    if (current >= MaxHandAddedSections)
        return;
    // The raised limit is stored as the download's own: with 3 in force it becomes 4 and stays so
    // for later runs. The -1 stands where RemoveSection passes the section that is to go.
    MaxSections = current + 1;
    Transfer->ApplySectionLimit(-1);
}

bool TDownloadFileData::CanRemoveSection() const
{
    return Transfer && State == StateDownloading && Transfer->GetMaxSections(true) > 1 &&
           Transfer->GetActiveSections() >= Transfer->GetMaxSections(true);
}

void TDownloadFileData::RemoveSection(qint32 SectionIndex)
{
    if (!Transfer)
        return;
    const qint32 current = Transfer->GetMaxSections(true);
    // The last section has to stay. Going from 1 to 0 would not stop anything: GetMaxSections
    // reads 0 as "no limit of its own" and would fall back to the site's or the general one, which
    // may be higher.
    if (current <= 1)
        return;
    MaxSections = current - 1;
    Transfer->ApplySectionLimit(SectionIndex);
}

qint32 TDownloadFileData::ShowPropertiesDialog()
{
    IDialogServices *dialogs = AppContext().Dialogs;
    return dialogs ? dialogs->ExecuteFileInfoProperties(this, QString()) : 0;
}

// Types 0 and 1 defer to the general option. A choice made for this download is stored shifted by
// 2, so 2 gives mode 0 and 3 gives mode 1.
quint8 TDownloadFileData::GetFTPSSLMode() const
{
    if (FTPSSLType <= 1)
        return Options ? Options->FTPSSLType : 0;
    return FTPSSLType - 2;
}

bool TDownloadFileData::IsMirrorSelected() const
{
    return Mirrors && Mirrors->Selected;
}

// The gate is open at 1 and each hold lowers it, so holds can be nested: two holds take it from 1
// to -1, and only the second release brings it back to 1 and runs Schedule. The qMin keeps a
// surplus release from cancelling a later hold.
void TDownloadFileData::HoldScheduler(bool Release)
{
    if (!List)
        return;
    if (Release)
        List->SchedulerGate = qMin(List->SchedulerGate + 1, 1);
    else
        --List->SchedulerGate;
    if (List->SchedulerGate == 1)
        List->Schedule(false, NoPreferredID);
}

// Empties the log of a download unless it is the one on show. While the list has a budget, one
// unit is spent and the log goes whatever its age; after that only a log whose last line is more
// than half a day old is emptied.
void TDownloadFileData::ReleaseIdleLog(const TLogList *ShownLog)
{
    if (!List || &LogList == ShownLog || LogList.Items.empty())
        return;
    ++List->IdleLogCounter;
    if (List->IdleLogBudget > 0) {
        --List->IdleLogBudget;
    } else {
        constexpr double halfDay = 0.5;
        // Times are in days, so 0.5 is twelve hours. back() needs at least one line, which the
        // test for an empty log above guarantees.
        if (Clock().Now() - LogList.Items.back().Time <= halfDay)
            return;
    }
    LogList.Clear();
}

// Sends "id kind tag text", separated by spaces. The text comes last because a file name or an
// error message may contain spaces itself. A download without a TaskTag sends nothing.
void TDownloadFileData::NotifyTaskPlugin(quint8 Kind)
{
    IIntegrationServices *plugins = AppIntegration();
    if (TaskTag.isEmpty() || !plugins)
        return;
    QString text;
    if (Kind == StateDownloaded) {
        IMainWindowServices *window = AppMainWindow();
        text = GetFileName() + u' ' + (window ? window->SizeToText(2, 1, Size) : QString::number(Size));
    } else if (Kind == StatePaused || Kind == StateDownloading) {
        text = GetFileName();
    } else if (Kind == StateError) {
        text = GetFileName() + QStringLiteral(" - ") + LastError;
    }
    plugins->SendEventTo(TaskPluginFile, QStringLiteral("qk_download_state_task"),
                         QString::number(ID) + u' ' + QString::number(Kind) + u' ' + TaskTag + u' ' + text);
}

void TDownloadFileData::ShowBalloon(int Kind, const QString &Text, const QString &LinkCaption,
                                    const QString &LinkURL)
{
    if (IIntegrationServices *plugins = AppIntegration(); plugins && !Hidden)
        plugins->ShowDownloadNotice(ID, Kind, Text, LinkCaption, LinkURL, 0);
}

// --- The running transfer ---

IHTTPTransferOwner &TDownloadFileData::AsTransferOwner()
{
    // Made on first use and then reused, so that later transfers of this record report to the same
    // object.
    if (!transferOwner)
        transferOwner = std::make_unique<TRecordTransferOwner>(*this);
    return *transferOwner;
}

// The record lets go of its transfer at once; the transfer itself goes when none of its handlers runs, since
// the call may come from inside one of them (its section timer completes the download).
void TDownloadFileData::retireTransfer()
{
    if (!Transfer)
        return;
    // From the exchange below on, Transfer is null and the record can begin a new run, while the
    // old transfer waits in RetiredTransfers for its handlers to return.
    Transfer->PrepareToFree();
    RetiredTransfers.emplace_back(std::exchange(Transfer, nullptr));
    if (!RetireTimer) {
        RetireTimer = std::make_unique<QTimer>();
        RetireTimer->setSingleShot(true);
        RetireTimer->callOnTimeout([this] { freeRetiredTransfers(); });
    }
    // With a delay of 0 the timer fires once control is back in the event loop, normally after the
    // present handler has returned. If that handler runs an event loop of its own,
    // freeRetiredTransfers finds it still busy and tries again later.
    RetireTimer->start(0);
}

void TDownloadFileData::freeRetiredTransfers()
{
    std::erase_if(RetiredTransfers,
                  [](const std::unique_ptr<TDownloadFile> &transfer) { return !transfer->InsideHandler(); });
    // A transfer held up by a handler, for instance by an open question, is looked at again after
    // this delay until it can go.
    if (!RetiredTransfers.empty())
        RetireTimer->start(RetireRetryMs);
}

// True means that no transfer is left, so it is also the answer when there was none. On false the
// busy transfer is untouched and still in Transfer.
bool TDownloadFileData::FreeTransferIfIdle()
{
    if (Transfer && !Transfer->IsIdle())
        return false;
    delete std::exchange(Transfer, nullptr);
    return true;
}

// Leaves Transfer null in either case: an idle transfer is freed on the spot, a busy one is
// retired.
void TDownloadFileData::ReleaseTransfer()
{
    if (!FreeTransferIfIdle())
        retireTransfer();
}

// A retired transfer is no longer in Transfer, but its handler can still be on the call stack, so
// both places have to be searched.
bool TDownloadFileData::InsideTransferHandler() const
{
    return (Transfer && Transfer->InsideHandler()) ||
           std::any_of(RetiredTransfers.begin(), RetiredTransfers.end(),
                       [](const std::unique_ptr<TDownloadFile> &transfer) { return transfer->InsideHandler(); });
}

// --- Operations of the start, stop and completion code ---

void TDownloadFileData::Stop(bool Requeue)
{
    // A switch to another URL that has not happened yet must not start the download again.
    if (UrlSwitchTimer)
        UrlSwitchTimer->stop();
    ListAgainWhenStopped = false;
    // What stopping means depends on what is at work: a transfer, a finished file waiting for its
    // name, an external job or nothing. With a transfer the new state is not set here but left to
    // the transfer to report.
    if (Transfer) {
        if (YtdlThread != 0) {
            if (IIntegrationServices *plugins = AppIntegration())
                plugins->CancelYtdlJob(YtdlThread);
            // Cleared right after the cancelling, so that neither another Stop nor the destructor
            // cancels the same job again.
            YtdlThread = 0;
            if (List)
                List->RemoveYtdlWatch(ID);
        }
        Transfer->Stop(Requeue);
    } else if (!PendingFileName.isEmpty()) {
        // A finished download that only waited for its new name is complete.
        TakePendingFile();
        SetState(StateDownloaded, SubStateConnecting, 0);
    } else if (!extdid.isEmpty()) {
        PauseExternal(Requeue);
    } else {
        SetState(StatePaused, SubStateConnecting, 0);
    }
    if (!List)
        return;
    // Paired downloads stop together, and the partner is not put back into the queue even if this
    // one is. An id of 0 or less means no partner, and a partner neither downloading nor queued is
    // left alone.
    for (const qint32 pairedID : {PairedAudioID, pdvvid}) {
        TDownloadFileData *paired = pairedID > 0 ? List->FindByID(pairedID) : nullptr;
        if (paired && (paired->State == StateDownloading || paired->State == StateQueued))
            paired->Stop(false);
    }
}

void TDownloadFileData::PauseExternal(bool Requeue)
{
    if (IIntegrationServices *plugins = AppIntegration())
        plugins->PauseExternal(*this, Requeue);
}

// Puts a number in brackets before the extension and raises it until the name is free:
// film[1].mkv, then film[2].mkv. The extension starts at the last dot, so "a.tar.gz" becomes
// "a.tar[1].gz". Without a list the first candidate is returned unchecked.
QString TDownloadFileData::MakeNumberedName()
{
    const QString display = GetFileName();
    const qsizetype dot = display.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? display.mid(dot) : QString();
    QString base = display.left(display.size() - extension.size());
    qint64 number = SplitCopyNumber(base);
    // For a row of downloads with the same base the search goes on after the number given last,
    // instead of trying the taken ones again: with NumberingLast at 7 it starts at 8.
    if (List && number == 1 && base == List->NumberingBase)
        number = List->NumberingLast + 1;
    // Captures by reference, so each call builds the name from the number as the loop has raised
    // it.
    auto candidate = [&] { return base + u'[' + QString::number(number) + u']' + extension; };
    while (List && List->FindTargetConflict(candidate(), this, SaveDir + candidate(), true) >= 0)
        ++number;
    if (List) {
        List->NumberingBase = base;
        List->NumberingLast = qint32(number);
    }
    return candidate();
}

// Offers a new name when the target is taken by another listed download. Any answer but Yes leaves
// the record as it is, without a new name and without queueing it.
void TDownloadFileData::AskNameConflict(bool RequeueAfterAsk)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window || !List)
        return;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.Caption = window->LanguageText(TLanguageSection::GeneralMessages, NameConflictCaptionID);
    box.Text = FormatTemplate(window->LanguageText(TLanguageSection::UserMessages, NameConflictQuestionID),
                              GetTargetPath());
    box.CountdownSeconds = 60;
    box.Buttons = QStringLiteral("YES CANCEL");
    box.DefaultButton = QStringLiteral("CANCEL");
    // The question runs the event loop: the list may delete this download meanwhile.
    TDownloadFileList *list = List;
    const qint32 id = ID;
    const bool yes = window->ShowMessageBoxOnce(NameConflictQuestionID, box) == MessageBoxYes;
    // Only the local copies are used until the record is known to be alive: FindByID runs on the
    // local list, and its result is compared with this without reading a member.
    if (!yes || list->FindByID(id) != this)
        return;

    if (List->AskedMemo.contains(NameConflictMemoMarker)) {
        SetSaveAs(MakeNumberedName());
        SetFileName(SaveDir + SaveAs);
        RefreshNameView();
    } else {
        IDialogServices *dialogs = AppContext().Dialogs;
        if (!dialogs)
            return;
        const QString proposed = MakeNumberedName();
        // The old path is emptied so that the name chosen in the window leads to a new one;
        // InitFileName would not replace a path that is already set.
        SetFileName(QString());
        // This window may run the event loop just like the question, so the record is looked up
        // again before any member is read.
        if (dialogs->ExecuteFileInfoProperties(this, proposed) != 1 || list->FindByID(id) != this)
            return;
        // The user kept the proposal: later conflicts take the numbered name without the window.
        if (proposed == SaveAs)
            List->AskedMemo += NameConflictMemoMarker;
    }
    if (RequeueAfterAsk)
        Queue(false);
}

bool TDownloadFileData::HasListedTargetConflict()
{
    // The external downloader writes the files its job names, never this record's target.
    if (!extdid.isEmpty())
        return false;
    // Before the path is fixed, the one the download would take is checked instead.
    const QString path = FileName.isEmpty() ? GetTargetPath() : FileName;
    return List && List->FindTargetConflict(GetFileName(), this, path, false) >= 0;
}

void TDownloadFileData::TakeNumberedName()
{
    // SaveAs has to be set first, since the path in the next line is built from it.
    SetSaveAs(MakeNumberedName());
    SetFileName(SaveDir + SaveAs);
    RefreshNameView();
}

// True means that the user had to be asked. The download is stopped then and may even have been
// deleted during the question, so the caller must not go on with it. A conflict settled by
// renaming returns false, like no conflict at all.
bool TDownloadFileData::CheckNameConflict(bool RequeueAfterAsk, bool AutoRename)
{
    // Parts of videos always take a numbered name without a question.
    AutoRename = AutoRename || (Options && Options->UseAutoRenameFile) || GetFileName() == u"watch" ||
                 pdvvid > 0 || PairedAudioID > 0 || !nextturl.isEmpty();
    if (!HasListedTargetConflict())
        return false;
    if (AutoRename) {
        TakeNumberedName();
        return false;
    }
    // Stopped before the question appears, so that the download does not go on towards the
    // disputed name while the user decides.
    if (State != StatePaused && State != StateError)
        Stop(false);
    AskNameConflict(RequeueAfterAsk);
    return true;
}

// Moves the download to a new address for good, so RestoreURL is cleared in both branches and no
// later stop brings the old one back. A transfer on the same protocol gets the new source and
// restarts in place; otherwise SwitchURL replaces it by way of its timer.
void TDownloadFileData::ChangeURL(const QString &NewURL)
{
    const TURL newURL(NewURL);
    if (Transfer)
        Transfer->FlushAll();
    const bool sameProtocol =
        ParsedURL && newURL.Protocol.compare(ParsedURL->Protocol, Qt::CaseInsensitive) == 0;
    if (!Transfer || !sameProtocol) {
        SwitchURL(NewURL);
        // The new address is the download's own from now on: the login goes with it.
        RestoreURL.clear();
        // SwitchURL stored the address while RestoreURL could still be set. This second call,
        // which changes no address, applies the login again now that RestoreURL is empty.
        SetURL(QString());
    } else {
        RestoreURL.clear();
        SetURL(NewURL);
        Transfer->SetSource(*ParsedURL, ProxySettings.get(), runTarget(), Size, LastModified, PostData,
                            AllFromFolder, true);
        Transfer->Restart(0);
    }
}

void TDownloadFileData::SwitchURL(const QString &NewURL)
{
    // Keeps the first address through several switches: going from A to B stores A, from B to C
    // leaves A in place, and a return to A clears it.
    if (NewURL == RestoreURL)
        RestoreURL.clear();
    else if (RestoreURL.isEmpty())
        RestoreURL = URL;
    // The download keeps its name on another address (a mirror may name its copy otherwise).
    if (SaveAs.isEmpty() && RemoteFileName.isEmpty())
        SetRemoteFileName(GetFileName());
    // Has to follow the lines above, because GetFileName still reads the name from the old
    // ParsedURL.
    SetURL(NewURL);
    RefreshNameView();
    if (!UrlSwitchTimer) {
        UrlSwitchTimer = std::make_unique<QTimer>();
        UrlSwitchTimer->setSingleShot(true);
        UrlSwitchTimer->setInterval(UrlSwitchDelayMs);
        QObject::connect(UrlSwitchTimer.get(), &QTimer::timeout, UrlSwitchTimer.get(),
                         [this] { OnUrlSwitchTimer(); });
    }
    // Starting a running timer begins the delay anew, so several switches in quick succession end
    // in one start on the last address.
    UrlSwitchTimer->start();
}

void TDownloadFileData::OnUrlSwitchTimer()
{
    UrlSwitchTimer->stop();
    if (Transfer) {
        // A handler of the old transfer is still running (a question, say): it must return first.
        if (Transfer->InsideHandler()) {
            UrlSwitchTimer->start();
            return;
        }
        // Freed directly instead of being retired, for the test above has shown that none of its
        // handlers is running.
        Transfer->PrepareToFree();
        delete std::exchange(Transfer, nullptr);
    }
    DoStart();
}

bool TDownloadFileData::DeleteMergeLeftover()
{
    // aftvfile with this prefix names a file that is still to be deleted. True means that nothing
    // is left to do; a text without the prefix is left untouched and gives false unless it is
    // empty.
    const QString marker = QStringLiteral("nd|");
    if (!aftvfile.startsWith(marker))
        return aftvfile.isEmpty();
    // The list file names the leftover: only a file of the download's own is deleted, never one elsewhere.
    const QString leftover = aftvfile.mid(marker.size());
    // A name that does not belong to this download is simply forgotten. An own file that cannot be
    // removed keeps its entry, so that a later call can try again.
    if (!isOwnPartFile(leftover) || QFile::remove(leftover))
        aftvfile.clear();
    // The other input of the merge may still have its partial file.
    QString otherInput = leftover;
    // Takes out just the two characters "_a" and leaves the dot: "clip_a.m4a" becomes "clip.m4a".
    if (const qsizetype at = otherInput.indexOf(QStringLiteral("_a.")); at >= 0)
        otherInput.remove(at, 2);
    const QString partial = otherInput + PartialFileSuffix;
    // Whether this removal works has no influence on the result, which depends on aftvfile alone.
    if (isOwnPartFile(partial))
        QFile::remove(partial);
    return aftvfile.isEmpty();
}

void TDownloadFileData::UpdateRatioText()
{
    // Emptied first, so that an old ratio vanishes once the conditions no longer hold. An upload
    // of 300 for a size of 200 gives a ratio of 1.5, shown with two decimals; the test for Size
    // also rules out a division by zero.
    ExternalStatusText.clear();
    if (extdid.isEmpty() || State != StateDownloaded || extdstate == ExternalStateSeeding ||
        UploadedSize <= 0 || Size <= 0)
        return;
    ExternalStatusText =
        QStringLiteral(" [R:") + FormatDecimals(double(UploadedSize) / double(Size), 2) + u']';
}

// --- Private helpers ---

bool TDownloadFileData::isSwitchingURL() const
{
    // True from SwitchURL until the timer fires or Stop halts it. applyStateEffects uses it to
    // tell the old transfer settling during a switch from the real end of a run.
    return UrlSwitchTimer && UrlSwitchTimer->isActive();
}

void TDownloadFileData::updateRow(bool repaint) const
{
    if (IMainWindowServices *window = AppMainWindow())
        window->UpdateDownloadRow(RowIndex, repaint);
}

void TDownloadFileData::markListModified() const
{
    if (List)
        List->MarkModified();
}

