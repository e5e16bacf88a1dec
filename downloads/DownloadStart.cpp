// Starting a download: the queue request, the immediate start, the proxy and transfer choice and the
// start itself.
#include "downloads/DownloadFileData.h"

#include <QFileInfo>
#include <cmath>

#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/FileOps.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "services/SiteExplorerServices.h"
#include "transfer/DownloadFTPFile.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/GzipCompletion.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ProxyChoice.h"

namespace {

// Downloads that may run at once before a start request waits for the queue, whatever the options say.
constexpr qint32 ImmediateStartLimit = 10;
const QString NoRedirectMark = QStringLiteral("&noredirect=1");

const TSitePassword *siteRuleFor(const QString &url)
{
    const IMainWindowServices *window = AppMainWindow();
    const TSitePasswordList *rules = window ? window->SitePasswords() : nullptr;
    return rules ? rules->FindForURL(url) : nullptr;
}

// The URL's text without its user and password, for the log.
QString withoutLogin(const TURL &url)
{
    if (!url.HasUserInfo && url.User.isEmpty())
        return url.URL;
    TURL shown(url.URL);
    shown.User.clear();
    shown.Password.clear();
    shown.HasUserInfo = false;
    return shown.BuildURL();
}

bool isHTTPClass(const TDownloadFile *transfer)
{
    return dynamic_cast<const TDownloadHTTPFile *>(transfer) != nullptr;
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

// The site rules whose logins a transfer may take and the history it searches for a file that came
// before.
template <typename Transfer> Transfer *withMainWindowLists(Transfer *transfer)
{
    if (IMainWindowServices *window = AppMainWindow()) {
        transfer->SiteRules = window->SitePasswords();
        transfer->History = window->HistoryFile();
    }
    return transfer;
}

} // namespace

TFTPTransferFactory &FTPTransferFactory()
{
    static TFTPTransferFactory factory = [](TDownloadFileData &record) -> TDownloadFile * {
        return withMainWindowLists(new TDownloadFTPFile(&record.AsTransferOwner()));
    };
    return factory;
}

void TDownloadFileData::Queue(bool StartNow)
{
    if (CheckNameConflict(true, false))
        return;
    dropVideoPagePlaceholderName();
    const bool closing = Transfer && (State == StatePausing || State == StateErroring);
    if (Transfer)
        Transfer->SetState(StateQueued);
    else
        SetState(StateQueued, SubStateConnecting, 0);
    if (List)
        List->Schedule(false, StartNow ? ID : NoPreferredID);
    // A transfer still closing its sections enters the queue only once they have closed: a pass must
    // follow then.
    if (List && closing)
        List->QueuePassWanted = true;
    CategoryUpdateStart = false;
}

void TDownloadFileData::StartNow()
{
    if (CheckNameConflict(true, false))
        return;
    const bool startable = State == StatePaused || State == StateError || State == StateQueued;
    if (startable && List && List->GetActiveCount() < ImmediateStartLimit &&
        !List->UnansweredLogins().contains(LoginToSend()))
        DoStart();
}

void TDownloadFileData::ApplyLogin(const QString &NewUser, const QString &NewPassword, bool SaveAsSiteRule)
{
    LoginAwaited = false;
    const std::optional<TServerLogin> asked = std::exchange(RefusedLogin, std::nullopt);
    // Found before a kept rule changes what they would send.
    const QList<qint32> waiting =
        asked && List ? List->WaitingForLoginAnswer(*asked, *this) : QList<qint32>();
    if (asked && List)
        List->TakeRefusalOutsideDownloads(*asked);
    // The login is for the server that asked: a redirect target's is never the download's own.
    const TURL server = asked ? asked->Origin : ParsedURL ? *ParsedURL : TURL(URL);
    IMainWindowServices *window = AppMainWindow();
    TSitePasswordList *rules = window ? window->SitePasswords() : nullptr;
    // Kept for the origin that asked alone: another scheme, port or host under it may be another server.
    if (SaveAsSiteRule && !NewUser.isEmpty() && rules && !server.Host.isEmpty())
        rules->AddSite(OriginText(server), NewUser, NewPassword, {}, 0, 0, 1, 0);
    takeLogin(server, NewUser, NewPassword);
    if (asked) {
        const TSiteLogin answer{NewUser, NewPassword};
        answerWaitingDownloads(*asked, waiting, &answer);
    }
    if (FromSiteExplorer)
        listAgain();
    else if (asked)
        sendRefusedRequestAgain();
    else
        Queue(false);
}

// The login typed is the one the next try sends, kept as a site rule or not: a login of the record's own
// would otherwise win over the rule.
void TDownloadFileData::takeLogin(const TURL &Server, const QString &NewUser, const QString &NewPassword)
{
    if (!Server.Host.isEmpty() && !IsOwnOrigin(Server)) {
        OtherOriginLogin = TServerLogin{Server, NewUser, NewPassword};
        return;
    }
    User = NewUser;
    Password = NewPassword;
    UseLogin = User.isEmpty() ? 0 : LoginGiven;
    SetURL(QString());
    markListModified();
}

void TDownloadFileData::listAgain()
{
    // The refused transfer may still be closing, and a start now would be lost with it.
    ListAgainWhenStopped = State == StateErroring || State == StatePausing;
    if (ListAgainWhenStopped)
        return;
    DoStart();
    if (Transfer && Transfer->GetListedFolder())
        Transfer->GetListedFolder()->SetListState(lsListing);
}

void TDownloadFileData::Start()
{
    DoStart();
}

void TDownloadFileData::StartFromSiteExplorer(IFileFolder *Entry)
{
    FromSiteExplorer = true;
    // A folder listed over the open connection fails for its own reason, never for the last folder's.
    LastError.clear();
    LastReason = {};
    SetURL(Entry->GetURL());
    Entry->SetListState(lsListing);
    if (Transfer && Transfer->CanReuseConnection()) {
        Transfer->ListNextFolder(Entry);
        return;
    }
    DoStart();
    if (Transfer)
        Transfer->SetListedFolder(Entry);
}

void TDownloadFileData::TogglePause()
{
    if (State == StateDownloading || State == StateQueued)
        Stop(false);
    else if (State == StatePaused || State == StateError)
        Queue(false);
}

void TDownloadFileData::YieldExternalSlot()
{
    Log(0, TLogKind::Error, QStringLiteral("No data from External Downloader [timeout ") +
                                QString::number(Options->AntiFreezeTimerInterval) + QStringLiteral("sec. exceeded]"));
    if (!List || List->GetQueuedCount() <= 0) {
        YtdlCountdown = Options->AntiFreezeTimerInterval;
        return;
    }
    Log(0, TLogKind::Information, QStringLiteral("Temporarily pause downloading to download other"));
    PauseExternal(false);
    SetState(StateQueued, SubStateConnecting, 0);
    PausedForOthers = true;
}

QString TDownloadFileData::GetCopyURL(bool UsePage) const
{
    const QString page = UsePage ? GetVideoPageURL(false) : QString();
    return page.isEmpty() ? URL : page;
}

QString TDownloadFileData::GetVideoPageURL(bool KeepNoRedirect) const
{
    QString page;
    IIntegrationServices *plugins = AppIntegration();
    const QString lowerReferer = Referer.toLower();
    if (!rurlfdt.isEmpty() && plugins && plugins->CallIsURLFromTubeSite(TURL(rurlfdt).Host, rurlfdt))
        page = rurlfdt;
    else if (lowerReferer.contains(VideoHost.WatchPath) || lowerReferer.contains(VideoHost.ShortLinkDomain) ||
             uytdl != 0)
        page = Referer;
    if (!KeepNoRedirect) {
        if (const qsizetype at = page.indexOf(NoRedirectMark); at >= 0)
            page.remove(at, NoRedirectMark.size());
    }
    return page;
}

// A video page that could not be resolved was saved under a placeholder name "title [id].htm"; a new
// start fetches the video, not that page.
void TDownloadFileData::dropVideoPagePlaceholderName()
{
    const QString page = GetVideoPageURL(true);
    if (page.isEmpty() || !SaveAs.contains(QStringLiteral(" [") + VideoIdFromURL(page) + QStringLiteral("].htm")))
        return;
    const QString pagePath = GetTargetPath();
    // Only the page file itself: a folder of that name or a link to elsewhere is not ours.
    const QFileInfo info(pagePath);
    if (info.isFile() && !info.isSymLink())
        QFile::remove(pagePath);
    SetSaveAs(QString());
    VideoPageError.clear();
}

TProxySettings *TDownloadFileData::PrepareTransfer(bool CreateTransfer, const TURL *ForURL)
{
    if (ForURL)
        Log(0, TLogKind::Information, QStringLiteral("Geting new proxy settings for URL: ") + withoutLogin(*ForURL));
    const TURL &url = ForURL ? *ForURL : *ParsedURL;
    const QString scheme = url.Protocol.toLower();

    const TSitePassword *rule = ProxyID == 0 ? siteRuleFor(url.URL) : nullptr;
    const IMainWindowServices *window = AppMainWindow();
    const TProxyCandidates candidates = ChooseProxyCandidates(url, ProxyID, rule ? rule->ProxyID : 0, *Options,
                                                              window ? window->ProxyServers() : nullptr);
    const TProxyCandidate *ftpProxy = candidates.FoundFor(QStringLiteral("ftp"));
    const bool ftpThroughHTTP = ftpProxy && ftpProxy->ProxyType == ptHTTP;

    if (CreateTransfer) {
        // The transfer of an earlier run may be of the other protocol: a switched run ends back on the first
        // address, and the proxy choice may have changed.
        if (Transfer && !fitsTransfer(scheme, ftpThroughHTTP))
            ReleaseTransfer();
        if (!Transfer)
            createTransfer(scheme, ftpThroughHTTP);
    }

    if (Transfer) {
        std::unique_ptr<TProxySettings> previous = std::move(ProxySettings);
        if (const TProxyCandidate *own = candidates.FoundFor(scheme)) {
            ProxySettings = std::make_unique<TProxySettings>();
            SetProxySettingsFrom(*ProxySettings, *own);
        }
        // The transfer must not keep pointing at the settings that just went.
        if (Transfer->GetProxy() == previous.get())
            Transfer->SetProxy(ProxySettings.get());
    }
    return ProxySettings.get();
}

bool TDownloadFileData::fitsTransfer(const QString &scheme, bool ftpThroughHTTP) const
{
    if (scheme == u"file" || scheme == u"magnet")
        return false;
    return isHTTPClass(Transfer) == (scheme != u"ftp" || ftpThroughHTTP);
}

void TDownloadFileData::createTransfer(const QString &scheme, bool ftpThroughHTTP)
{
    if (scheme == u"file" || scheme == u"magnet")
        return;
    if (scheme == u"ftp" && !ftpThroughHTTP) {
        Transfer = FTPTransferFactory()(*this);
        if (!Transfer) {
            Log(0, TLogKind::Error, QStringLiteral("No transfer for ftp addresses without an HTTP proxy"));
            SetState(StateError, SubStateConnecting, 0);
        }
        return;
    }
    Transfer = withMainWindowLists(new TDownloadHTTPFile(&AsTransferOwner()));
}

void TDownloadFileData::DoStart()
{
    Speed = 0;
    TimeLeft = 0;
    VideoPageError.clear();
    YtdlProgressStep = 0;
    YtdlPending = false;
    const bool nextPageWasKnown = NextPageState == 1;
    NextPageState = -1;

    if (!ParsedURL || completeFromPartialFile() || handFetchedTorrentAgain() ||
        askAboutRefusalOutsideDownloads())
        return;

    PrepareTransfer(extdid.isEmpty(), nullptr);
    if (Transfer) {
        startTransfer(nextPageWasKnown);
        return;
    }
    IIntegrationServices *plugins = AppIntegration();
    if (!plugins)
        return;
    const QString scheme = ParsedURL->Protocol.toLower();
    if (!extdid.isEmpty()) {
        if (CoreState().ExternalDownloaderProgramMissing && RetryPending == 0)
            FetchAdditionalModules();
        else
            plugins->StartExternal(*this);
    } else if (scheme == u"file" || scheme == u"magnet") {
        const TExternalHandOver handed = scheme == u"file" ? plugins->SendTorrentToExternal(*this, true)
                                                           : plugins->SendMagnetToExternal(*this, true);
        if (handed == TExternalHandOver::Taken)
            Queue(true);
        else if (handed == TExternalHandOver::Refused)
            SetState(StateError, SubStateConnecting, 0);
    }
}

// The data are all there already: complete without a connection. A gzip-encoded body is unpacked first;
// when its data are damaged the bytes are no use and the file is fetched again. When the disk failed (no
// room, say) the data stay for the next start, which unpacks them without the server.
bool TDownloadFileData::completeFromPartialFile()
{
    const QString partial = FileName + PartialFileSuffix;
    if (FileName.isEmpty() || Size <= 0 || DownloadedSize != Size || fileSize(partial) != Size)
        return false;
    if (isgzip != 0) {
        const TGzipUnpackResult unpacked = UnpackGzipInPlace(partial);
        if (!unpacked.Unpacked && !unpacked.DataDamaged) {
            Log(0, TLogKind::Error,
                QStringLiteral("The downloaded data could not be unpacked (") + unpacked.Error +
                    QStringLiteral("); they are kept: free space and start again"));
            SetState(StateError, SubStateConnecting, 0);
            return true;
        }
        if (!unpacked.Unpacked) {
            Log(0, TLogKind::Error, QStringLiteral("The downloaded data could not be unpacked (") + unpacked.Error +
                                        QStringLiteral("); downloading again"));
            DeleteOwnPartialFile(partial);
            Size = DownloadedSize = 0; // the answer tells the size again
            isgzip = 0;
            return false;
        }
        isgzip = 0;
        Size = DownloadedSize = unpacked.Size;
    }
    SetState(StateDownloaded, SubStateConnecting, 0);
    ProcessCompleted(true);
    return true;
}

void TDownloadFileData::startTransfer(bool nextPageWasKnown)
{
    if (MaxSections == 0) {
        const TSitePassword *rule = siteRuleFor(URL);
        if (rule)
            SiteMaxSections = rule->MaxSections;
    }
    Transfer->SetSource(*ParsedURL, ProxySettings.get(), runTarget(), Size, LastModified, PostData,
                        AllFromFolder, true);
    Transfer->Start();

    const IMainWindowServices *window = AppMainWindow();
    const TMyNodeList *categories = window ? window->Categories() : nullptr;
    if (categories && categories->IsAutoUpdateNode(NodeID))
        LastCheckOnUpdateDate = qint32(std::floor(Clock().Now()));

    const TCoreState &core = CoreState();
    const bool massStart = core.SchedulerStartRunning || core.StartAllRunning || core.HotKeyStartStopRunning;
    if (Options->IShowProgressWindowOnBegin && !Hidden && ImgSrcForID < 0 && pdvvid == 0 &&
        (aftvfile.isEmpty() || Size > 0) && !nextPageWasKnown && !massStart && PendingFileName.isEmpty() &&
        RestoreURL.isEmpty() && SizeQuery.Active == 0)
        ShowProgressWindow(false);
}

// The target a run writes to: FileName while its partial file is there to go on with; otherwise the name
// is made again from the URL.
QString TDownloadFileData::runTarget()
{
    if (!FileName.isEmpty() && QFileInfo::exists(FileName + PartialFileSuffix))
        return FileName;
    if (!FileName.isEmpty()) {
        SetFileName(QString());
        markListModified();
    }
    return GetTargetPath();
}
