/*
 * Runs a download over HTTP: it gathers cookies, user agent and login for the address, opens
 * sections with them, judges the servers' answers and counts time and failures. Start prepares the
 * address and asks for a section; the base's section manager later calls OpenRequestedSection,
 * which allocates a part and connects. A section hands its response header to AnalyzeResponse,
 * whose analysis acts on the transfer through TResponseTarget and may redirect, restart or stop
 * it. OnErrorSecond drives the pauses, the retries and the error limit. Flags carries what the
 * answers taught from one section to the next.
 */
#include "transfer/DownloadHTTPFile.h"

#include <QFileInfo>

#include "foundation/AppContext.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "platform/SystemCookieStore.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/AnswerFraming.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ProxyChoice.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/RefererList.h"
#include "transfer/ZIP.h"

namespace {

// Counted in calls of AnySectionReceiving, not in seconds: after the flags are cleared, the next
// 30 calls leave them alone and the 31st clears them again.
constexpr qint32 ReceivingCheckCalls = 30;
constexpr int DownloadHTTPFileErrorBalloonKind = 1;
constexpr int DownloadHTTPFileHelpLinkText = 32303;
constexpr int VideoUserAgentEntry = 1;

// The start of the span of a Content-Range; 0 when there is none.
qint64 contentRangeStart(const QString &header)
{
    // A header of "bytes 500-999/1000" gives 500. A 0 can thus mean a span from the first byte or
    // no readable span at all.
    const std::optional<TContentRange> range = ReadContentRange(header.toLatin1());
    return range ? range->First : 0;
}

// The transfer as the response analysis sees it.
} // namespace

// Lives on the stack of AnalyzeResponse for one answer and holds only a reference to the transfer.
// Record and CurrentURL dereference their pointers untested, which holds because AnalyzeResponse
// returns before building this when the owner or the address is null.
class TDownloadHTTPFile::TResponseTarget final : public IHTTPResponseTarget
{
public:
    explicit TResponseTarget(TDownloadHTTPFile &file) : file(file) {}

    IHTTPTransferOwner &Record() override { return *file.HTTPOwner; }
    THTTPAnswerFlags &Flags() override { return file.Flags; }
    TURL &CurrentURL() override { return *file.URL; }
    IDownloadHistory *History() override { return file.History; }
    const ISiteRules *SiteRules() override { return file.SiteRules; }

    qint64 TotalSize() const override { return file.Size; }
    // Sets the bare number. SetFileSize below goes through the transfer instead, which also gives
    // the parts with an unknown end their end.
    void SetTotalSize(qint64 size) override { file.Size = size; }
    qint64 Downloaded() const override { return file.GetDownloaded(); }
    QString LastModifiedText() const override { return file.LastModified; }
    void SetLastModifiedText(const QString &text) override { file.LastModified = text; }
    void SetRangesSupported(bool supported) override { file.RangesSupported = supported; }
    qint32 ActiveSections() const override { return file.ActiveSections; }
    bool AnySectionReceiving() override { return file.AnySectionReceiving(); }
    bool IsDownloading() const override { return file.State == TransferStates::Downloading; }
    bool IsSizeQuery() const override { return file.IsSizeQuery(); }
    bool MayShowDialogs() const override { return file.MayShowDialogs(); }
    bool HasProxy() const override
    {
        // A proxy counts only with a port and a host of two characters or more: port 8080 with an
        // empty host means a direct connection.
        return file.Proxy && file.Proxy->Port != 0 && file.Proxy->Host.size() >= 2;
    }
    bool HasPostData() const override { return !file.TDownloadFile::PostData.isEmpty(); }
    void ClearPostData() override { file.TDownloadFile::PostData.clear(); }
    void SetPartialPath(const QString &path) override { file.SetPartialPath(path); }
    bool PartialFileExists() const override { return QFileInfo::exists(file.GetPartialPath()); }
    QString SizeText(qint64 bytes) const override { return file.SizeToText(2, 1, bytes); }
    bool DiskSpaceChecked() const override { return file.DiskSpaceChecked; }
    void SetDiskSpaceChecked() override { file.DiskSpaceChecked = true; }
    void SetReRequestPart(qint32 part) override { file.SetReRequestPart(part); }
    void SetChunked() override { file.SetChunked(true); }

    void AddLog(qint32 slot, TLogKind kind, const QString &text) override
    {
        const TDownloadHTTPSection *section = file.HTTPSection(slot);
        // An answer whose section has left its slot is still logged, under tab 0.
        file.AddLog(section ? section->LogTabID : 0, kind, text);
    }
    void ShowReason(const TShownReason &reason) override { file.ShowReason(reason); }
    void SetSectionStatus(qint32 status, qint32 slot) override { file.SetSectionStatus(status, slot); }
    void StopSection(qint32 slot) override
    {
        if (TDownloadHTTPSection *section = file.HTTPSection(slot))
            section->Stop();
    }
    void StopSections(qint32 exceptSlot) override { file.StopSections(exceptSlot); }
    void CountFailedAttempt(qint32 slot) override
    {
        const TDownloadHTTPSection *section = file.HTTPSection(slot);
        // The section's own attempt number keeps one failure from counting twice: when two
        // sections of attempt 4 fail, the first raises the counter to 5 and the second no longer
        // matches. An empty slot uses the current number, so that failure does count.
        file.CountSectionFailure(section ? section->Attempt : file.CurrentAttempt());
        // The pause starts over even when the failure itself was not counted.
        file.SectionPauseSeconds = file.AttemptPause();
    }
    void Restart(quint8 reason) override { file.Restart(reason); }
    void Stop() override { file.Stop(false); }
    void StopWithError() override { file.StopWithError(false); }
    bool SwitchToNextMirror() override { return file.SwitchToNextMirror() != 0; }
    void ResetFile() override { file.PartialFile.ResetFile(); }
    void SetFileSize(qint64 size) override { file.SetFileSize(size); }
    void CheckTargetName() override
    {
        // Goes first, since a new name also moves the partial file, and the ownership test below
        // must look at the final path.
        file.ResolveNameConflict();
        // Never write into a partial file that is not this transfer's.
        if (file.PartialFile.IsForeignFile() && file.Owner)
            file.SetPartialPath(file.Owner->TakeNumberedName() + PartialFileSuffix);
    }
    bool CheckDiskSpace() override { return file.CheckDiskSpace(); }
    void ForgetPendingName() override { file.HTTPOwner->SetPendingFileName(QString()); }
    void SetPartStartFromReply(qint32 part, const QString &header) override
    {
        file.SetPartStartFromReply(part, header);
    }
    void ClearZipPartialWanted() override
    {
        if (file.GetZipMemberMode())
            file.ZIP->SetState(ZipStates::Impossible);
    }
    void RedirectTo(const TURL &target, const QString &fileName, bool chooseProxy) override
    {
        // Must come before the redirect, which hands on whatever Proxy holds at that moment.
        if (chooseProxy && file.HTTPOwner)
            file.HTTPOwner->PrepareTransfer(target);
        file.RedirectTo(target, fileName);
    }
    void ShowBalloon(const QString &text, const QString &link, const QString &linkText) override
    {
        file.ShowBalloon(text, link, linkText);
    }
    void SwitchURL(const QString &url) override
    {
        if (file.Owner)
            file.Owner->SwitchURL(url);
    }
    QString VideoPageURL() override { return file.HTTPOwner ? file.HTTPOwner->GetVideoPageURL() : QString(); }
    bool IsPairedPartDownloading() override { return file.HTTPOwner && file.HTTPOwner->IsPairedPartDownloading(); }
    bool RestoreLinkWithYtdl() override { return file.HTTPOwner && file.HTTPOwner->RestoreLinkWithYtdl(); }
    void RestartStalledPairedPart() override
    {
        if (file.HTTPOwner)
            file.HTTPOwner->RestartStalledPairedPart();
    }

private:
    TDownloadHTTPFile &file;
};

// The same owner is kept twice: the base uses it for what all transfers need, HTTPOwner for the
// calls only an HTTP download answers.
TDownloadHTTPFile::TDownloadHTTPFile(IHTTPTransferOwner *Owner) : TDownloadFile(Owner), HTTPOwner(Owner) {}

// Leaving this to the base destructor would be too late, because the members this class adds, such
// as Flags, are gone by then.
TDownloadHTTPFile::~TDownloadHTTPFile()
{
    // The sections reach back into this object while they go.
    ClearSectionSlots();
}

TDownloadHTTPSection *TDownloadHTTPFile::HTTPSection(qint32 slot) const
{
    // The cast holds because OpenRequestedSection fills the slots with TDownloadHTTPSection
    // objects; a section of another type in a slot would break it. An empty slot gives null, so
    // callers test the result.
    return static_cast<TDownloadHTTPSection *>(SectionInSlot(slot));
}

const TProgrammOptions *TDownloadHTTPFile::options() const
{
    // Null without an owner or when the owner has no options; each caller has its own fallback for
    // that.
    return HTTPOwner ? HTTPOwner->Options() : nullptr;
}

QString TDownloadHTTPFile::text(TLanguageSection section, int id) const
{
    return Owner ? Owner->LanguageText(section, id) : QString();
}

// --- Start and stop ---

void TDownloadHTTPFile::Start()
{
    const THandlerScope scope(*this);
    // These two are answers of the last run. The reset must precede takeVideoUserAgent, which may
    // set ForceHTTP10 again for this run.
    Flags.PlainAnswerAccepted = false;
    Flags.ForceHTTP10 = false;
    SectionPauseSeconds = 0;
    DialUpWait = false;
    // A finished run's sections may still wait for the section timer; they go with their slots, or their
    // count would keep the new run from ever starting. Its last request for a section goes with them: the
    // new run asks for its own once it knows its address (the video tool may give another).
    ClearSectionSlots();
    // ClearSectionSlots leaves the count as it was, so it is reset by hand.
    ActiveSections = 0;
    SectionRequested = false;
    if (!URL)
        return;
    // This and the next steps read or change the address, hence the null test before them; the
    // login must be in it before a section is set up from it.
    takeCookies();
    takeVideoUserAgent();
    Limits.AppliedSectionLimit = GetMaxSections(false);
    takeSiteRuleLogin();
    TDownloadFile::Start();
    // RequestSection at the end ignores the call in any other state, so the state has to change
    // first.
    SetState(TransferStates::Downloading);
    // A restart within the run goes on with the media address it has; only a new run asks the tool again.
    bool needsModules = false;
    // Restarting is tested before the call, so a restart never launches the tool from here. When
    // the refresh has started or modules are needed, the run stays in Downloading without asking
    // for a section.
    if (HTTPOwner && !Restarting && (HTTPOwner->StartYtdlLinkRefresh(needsModules) || needsModules))
        return;
    RequestSection();
}

// Taken anew for each run's address: a cookie goes only to the host it belongs to. The record's extra
// cookies belong to its own host; any other host gets what the store holds for it.
void TDownloadHTTPFile::takeCookies()
{
    CookieText.clear();
    const bool ownHost = HTTPOwner && HTTPOwner->IsOwnHost(URL->Host);
    // Extra cookies of the record win outright on its own host: neither the store nor the browser
    // is asked.
    if (ownHost && !HTTPOwner->GetExtraCookies().isEmpty()) {
        CookieText = HTTPOwner->GetExtraCookies();
        return;
    }
    // A system without a shared store still has the cookies browser pages reported.
    CookieText = SystemCookieStore().CookiesForURL(URL->URL).value_or(QString());
    if (!AppContext().Integration)
        return;
    // An open browser page may hold a fuller cookie than the shared store.
    const QString browserCookie = AppContext().Integration->GetBrowserCookieForURL(URL->Host, URL->URL);
    // Length decides: a browser cookie of 120 characters replaces a stored one of 80, while equal
    // lengths keep the stored one. On the record's own host it is saved as well, so the next run
    // finds it among the extra cookies and stops there.
    if (browserCookie.size() > CookieText.size()) {
        CookieText = browserCookie;
        if (ownHost)
            HTTPOwner->SetExtraCookies(browserCookie);
    }
}

void TDownloadHTTPFile::takeVideoUserAgent()
{
    if (!HTTPOwner || !AppContext().Integration)
        return;
    // The record's address is tested, not the one being fetched, because the media itself may come
    // from another host.
    const QString address = HTTPOwner->GetURL();
    if (!AppContext().Integration->CallIsURLFromTubeSite(TURL(address).Host, address))
        return;
    // A user agent already set is kept; only an empty one is filled from the options.
    if (Flags.VideoUserAgent.isEmpty() && options())
        Flags.VideoUserAgent = options()->UserAgents[VideoUserAgentEntry];
    Flags.ForceHTTP10 = true;
}

void TDownloadHTTPFile::takeSiteRuleLogin()
{
    // A login already in the address is never replaced. Since the rule's login is written into the
    // address, a later start with the same address ends here too.
    if (URL->HasUserInfo || !SiteRules)
        return;
    const std::optional<TSiteLogin> login =
        SiteRuleLoginFor(SiteRules, *URL, HTTPOwner ? HTTPOwner->GetURL() : QString());
    if (!login)
        return;
    URL->HasUserInfo = true;
    URL->User = login->User;
    URL->Password = login->Password;
}

// Basic at once where the server asked for Basic before, or, until a server asks, where the user gave the
// login; a server that asks for another scheme gets it only when it asks.
quint8 TDownloadHTTPFile::LoginSchemeAtOnce(const TURL &url) const
{
    if (!url.HasUserInfo || url.User.isEmpty())
        return 0;
    const TLoginChallenge &known = Flags.LoginChallenge;
    // A scheme known for this origin settles the matter, even against a login the user gave: known
    // Basic returns 1, anything else 0. A challenge from another origin is ignored, and the user's
    // login decides.
    if (known.Scheme != 0 && SameOrigin(known.Origin, url))
        return known.Scheme == 1 ? 1 : 0;
    return loginGivenFor(url) ? 1 : 0;
}

// The download's own login on its own origin, the login window's answer on the origin that asked, or the
// login of a site rule that covers url itself.
bool TDownloadHTTPFile::loginGivenFor(const TURL &url) const
{
    if (Owner && Owner->LoginGivenFor(url))
        return true;
    // The lookup below also takes the record's address into account, so this first demands a rule
    // for url itself.
    if (!SiteRules || !SiteRules->LoginForURL(url.URL))
        return false;
    const std::optional<TSiteLogin> rule =
        SiteRuleLoginFor(SiteRules, url, HTTPOwner ? HTTPOwner->GetURL() : QString());
    // The rule must give exactly the login that url carries; otherwise that login came from
    // elsewhere and waits until the server asks.
    return rule && rule->User == url.User && rule->Password == url.Password;
}

void TDownloadHTTPFile::Stop(bool requeue)
{
    const THandlerScope scope(*this);
    Flags.SiteRuleLoginTried = false;
    // Stored before SetState, because the stop that begins there may need to know whether to
    // requeue.
    RequeueAfterStop = requeue;
    SetState(TransferStates::Paused);
}

void TDownloadHTTPFile::StopWithError(bool retry)
{
    const THandlerScope scope(*this);
    // The retry argument decides only about closing the progress window; the state becomes Error
    // either way.
    if (retry && Owner && options() && options()->UseErrorIgnoring)
        Owner->CloseProgressWindow();
    Flags.SiteRuleLoginTried = false;
    SetState(TransferStates::Error);
}

void TDownloadHTTPFile::ClearCookies()
{
    // Both sources have to go, since sectionCookie joins them. The next Start fills CookieText
    // again.
    CookieText.clear();
    Flags.CollectedCookies.clear();
}

// --- Sections ---

void TDownloadHTTPFile::RequestSection()
{
    const THandlerScope scope(*this);
    // The limit and the state are checked before dial-up, so a request that would be refused
    // anyway never starts dialling.
    if (ActiveSections >= GetMaxSections(false) || State != TransferStates::Downloading)
        return;
    if (waitForDialUp())
        return;
    TDownloadFile::RequestSection();
}

// True means the request is dropped for now and DialUpWait marks the transfer as waiting. Without
// the option, a connection name or a main window, or with the connection already up, the request
// goes ahead.
bool TDownloadHTTPFile::waitForDialUp()
{
    const TProgrammOptions *values = options();
    IMainWindowServices *window = AppContext().MainWindow;
    if (!values || !values->UseDialUp || values->DialUpConnectionName.isEmpty() || !window ||
        window->IsConnectionUp())
        return false;
    DialUpWait = true;
    window->StartDialUp();
    return true;
}

void TDownloadHTTPFile::OpenRequestedSection()
{
    if (SectionPauseSeconds > 0) {
        // The base version only renews the request; the checks of the override were made when it
        // was first asked. OnErrorSecond counts the pause down, so a pause of 5 needs five of its
        // ticks.
        TDownloadFile::RequestSection(); // asked again after the pause
        return;
    }
    const qint32 part = AllocatePart();
    if (part < 0 || StartsAnewInsteadOfRange(part))
        return;
    const qint32 logTabID = Owner ? Owner->NewSectionLogID() : 0;
    auto created = std::make_unique<TDownloadHTTPSection>(this, logTabID);
    TDownloadHTTPSection *section = created.get();
    const qint32 slot = AddSection(std::move(created));
    // AddSection has taken ownership, so without a slot the section is already freed and the
    // pointer must not be used.
    if (slot < 0)
        return;
    // HTTP/1.0 is used when it is forced for the run and also when there are no options to name a
    // version.
    const QString version = Flags.ForceHTTP10 || !options() ? QStringLiteral("HTTP/1.0") : options()->HTTPVer;
    section->Setup(slot, URL.get(), Proxy, part, sectionReferer(), sectionCookie(), sectionUserAgent(),
                   version);
    AddLog(logTabID, TLogKind::Information, QStringLiteral("Start new section [%1]").arg(slot + 1));
    section->Connect();
    if (Owner)
        Owner->AddLogTab(logTabID);
}

// Built anew for each section, so cookies collected from earlier answers reach the sections opened
// later. "a=1" and "b=2" go out as "a=1; b=2".
QString TDownloadHTTPFile::sectionCookie() const
{
    if (!options() || !options()->UseCookies)
        return {};
    // Collected cookies go back only where they came from.
    const QString collected = CollectedCookiesFor(Flags, *URL);
    if (!CookieText.isEmpty() && !collected.isEmpty())
        return CookieText + QStringLiteral("; ") + collected;
    return CookieText.isEmpty() ? collected : CookieText;
}

// The record's own referer wins. The word "auto" is not an address but a marker handed to the
// section when the record has none and the option is on.
QString TDownloadHTTPFile::sectionReferer() const
{
    const QString referer = HTTPOwner ? HTTPOwner->GetReferer() : QString();
    if (options() && options()->UseAutoRefferer && referer.isEmpty())
        return QStringLiteral("auto");
    return referer;
}

QString TDownloadHTTPFile::sectionUserAgent() const
{
    if (HTTPOwner && !HTTPOwner->GetUserAgent().isEmpty())
        return HTTPOwner->GetUserAgent();
    return options() ? options()->UserAgent : QString();
}

// Despite being const, a call has side effects: it uses up the countdown and at times clears the
// sections' flags, so additional callers shorten the window. The result is read before the
// clearing, so a section that has stalled may still count for up to 31 calls.
bool TDownloadHTTPFile::AnySectionReceiving() const
{
    const bool receiving = TDownloadFile::AnySectionReceiving();
    if (ReceivingCheckCountdown > 0) {
        --ReceivingCheckCountdown;
        return receiving;
    }
    // Data that stopped flowing no longer counts once the flags start afresh.
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (TDownloadHTTPSection *section = HTTPSection(slot))
            section->Receiving = false;
    }
    ReceivingCheckCountdown = ReceivingCheckCalls;
    return receiving;
}

void TDownloadHTTPFile::SetPartStartFromReply(qint32 part, const QString &header)
{
    const THandlerScope scope(*this);
    TPart &tail = Parts[part];
    // Only a part asked for without a known start or position needs the reply; a negative value
    // marks the unknown one. A part with both known stays as planned.
    if (tail.Start >= 0 && tail.Position >= 0)
        return;
    const qint64 start = contentRangeStart(header);
    if (tail.Start < 0)
        tail.Start = tail.Position = start;
    else
        tail.Position = start;
    // The data before the tail end where the tail begins. With "bytes 9000-9999/10000" the tail
    // starts at 9000 and the first free part gets 9000 as its end.
    for (qint32 i = 0; i < PartCount; ++i) {
        if (Parts[i].IsFree()) {
            Parts[i].End = start;
            break;
        }
    }
    // A start of 0 means the server sent the file from its beginning or named no span, so the tail
    // alone cannot be had.
    if (ZIP)
        ZIP->SetState(start != 0 ? ZipStates::TailHonoured : ZipStates::Impossible);
}

// --- The one-second tick ---

void TDownloadHTTPFile::OnErrorSecond()
{
    if (!HTTPOwner)
        return;
    const bool ytdlRunning = HTTPOwner->IsVideoToolRunning();
    countDownloadTime();
    const qint32 maxErrors = ErrorLimit();
    // While the video tool runs or waits for its next try, only the time and the error limit
    // matter: the section pause stands still and no section gets its retry tick.
    if (ytdlRunning || HTTPOwner->GetYtdlRetryPause() > 0) {
        // Stricter than the check further down: with a limit of 5 the fifth error stops here,
        // while sections are stopped by the sixth.
        if (ErrorCount >= maxErrors) {
            reachErrorLimit(false);
            return;
        }
        if (const qint32 pause = HTTPOwner->GetYtdlRetryPause(); pause > 0) {
            HTTPOwner->SetYtdlRetryPause(pause - 1);
            bool needsModules = false;
            // The last second of the pause launches the tool again, just after the stored pause
            // has dropped to 0.
            if (pause == 1)
                HTTPOwner->StartYtdlLinkRefresh(needsModules);
        }
        return;
    }
    // Flowing data forgive the errors, but only data that a later attempt need not fetch again.
    if (ErrorCount >= maxErrors && KeepsBrokenParts() && AnySectionReceiving())
        ErrorCount = 0;
    // Checked after the forgiveness above, so flowing data can still save the run. A size query
    // gets no second chance: its first error ends it.
    if (ErrorCount > maxErrors || (IsSizeQuery() && ErrorCount > 0)) {
        reachErrorLimit(true);
        return;
    }
    if (SectionPauseSeconds > 0)
        --SectionPauseSeconds;
    for (qint32 slot = 0; slot < SectionSlotCount; ++slot) {
        if (TDownloadHTTPSection *section = HTTPSection(slot))
            section->RetryTick();
    }
}

void TDownloadHTTPFile::countDownloadTime()
{
    ++DownloadSeconds;
    if (DownloadSeconds >= 1) {
        // Relies on OnErrorSecond having tested HTTPOwner. The seconds are handed over and cleared
        // at once, so none is counted twice.
        HTTPOwner->AddDownloadTime(DownloadSeconds);
        DownloadSeconds = 0;
    }
}

void TDownloadHTTPFile::reachErrorLimit(bool withSizeQueryText)
{
    const qint32 maxErrors = ErrorLimit();
    if (withSizeQueryText && IsSizeQuery())
        AddLog(0, TLogKind::Information, QStringLiteral("Error while get size. Download stopped"));
    else
        AddLog(0, TLogKind::Information,
               QStringLiteral("Maximum number of errors (%1) for one download reached").arg(maxErrors));
    // Otherwise the next run would begin at the limit and could stop at its first tick.
    ErrorCount = 0;
    const QString help = PortalSite().HelpFileName;
    const QString helpLinkText = text(TLanguageSection::OtherForms, DownloadHTTPFileHelpLinkText);
    // No text of its own: the notice names the failure as the row does.
    ShowBalloon(QString(),
                help + (withSizeQueryText && LastSocketError > 0 ? QStringLiteral("::/download_error_code.htm")
                                                                 : QStringLiteral("::/download_error_other.htm")),
                helpLinkText);
    // Comes last because it ends the run; the callers return right after it.
    StopWithError(true);
}

void TDownloadHTTPFile::ShowBalloon(const QString &message, const QString &link, const QString &linkText)
{
    // The owner takes the link's text before the link, the reverse of this method's order.
    if (Owner)
        Owner->ShowBalloon(DownloadHTTPFileErrorBalloonKind, message, linkText, link);
}

// --- Mirrors ---

void TDownloadHTTPFile::ForgetRangeAnswers()
{
    TDownloadFile::ForgetRangeAnswers();
    Flags.PlainAnswerAccepted = false;
    // Kept, a refusal by the old server would wrongly apply to the next one.
    Flags.RangesRefused = false;
}

qint32 TDownloadHTTPFile::RestartWithMirror(const QString &url)
{
    const THandlerScope scope(*this);
    const TURL mirror(url);
    if (!mirror.Valid)
        return 0;
    // An FTP address needs another kind of transfer, so the owner switches the download and this
    // transfer's source stays untouched.
    if (mirror.Protocol.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0) {
        if (Owner)
            Owner->SwitchURL(url);
        AddLog(0, TLogKind::Information, QStringLiteral("Restart download with mirror: ") + url);
        return 1;
    }
    QString fileName;
    if (HTTPOwner && HTTPOwner->GetFileName().isEmpty()) {
        // The name comes from the address fetched so far and only without one from the mirror,
        // whose path may end differently.
        fileName = HTTPOwner->GetTargetPath(URL ? URL->FileName : mirror.FileName, false);
        HTTPOwner->RefreshNameView();
    } else if (Owner) {
        fileName = Owner->GetFileName();
    }
    // Has to precede SetSource, which is given the proxy valid at that time.
    if (HTTPOwner && URL && ProxyChoiceMayChange(*URL, mirror))
        HTTPOwner->PrepareTransfer(mirror);
    // The final true reads the part table back from the partial file, and the reason 0 below keeps
    // that file, so the mirror continues with the bytes already there.
    SetSource(mirror, Proxy, fileName, Size, LastModified, TDownloadFile::PostData, AllFromFolder, true);
    Restart(0);
    AddLog(0, TLogKind::Information, QStringLiteral("Restart download with mirror: ") + url);
    return 1;
}

// --- What the sections ask ---

qint32 TDownloadHTTPFile::ErrorLimit() const
{
    // Without options the limit is 0: the first failure ends the run unless flowing data clear the
    // count first.
    return options() ? options()->MaxNumberRestartAttempt : 0;
}

qint32 TDownloadHTTPFile::AttemptPause() const
{
    return options() ? options()->AttemptPause : 0;
}

bool TDownloadHTTPFile::NotUseHTTPCache() const
{
    return options() && options()->NotUseHTTPCache;
}

void TDownloadHTTPFile::ApplyRefererRules(const QString &url, QString &referer)
{
    // The rules change referer in place; without any it stays as the caller passed it.
    if (const auto &rules = AppContext().Referers)
        rules->GetReferer(url, referer);
}

qint32 TDownloadHTTPFile::AnalyzeResponse(qint32 slot, const QByteArray &header, qint64 position)
{
    const THandlerScope scope(*this);
    TDownloadHTTPSection *section = HTTPSection(slot);
    if (!HTTPOwner || !section || !URL)
        return AnswerCodes::Retry;
    // The analysis works on a copy, because the section may be freed while it runs.
    THTTPAnsweringSection answering;
    answering.Slot = slot;
    answering.Part = section->Part();
    answering.Position = position;
    // A section without a part has no start to look up, so its position stands in.
    answering.PartStart = section->Part() >= 0 ? Parts[section->Part()].Start : position;
    answering.TunnelState = section->TunnelState;
    answering.AuthScheme = section->AuthScheme;
    answering.DigestChallenge = section->DigestChallenge;
    answering.DigestEntityText = section->DigestEntityText;
    answering.NTLM = section->NTLM;
    answering.SkipRangeOnce = section->SkipRangeOnce;
    TResponseTarget target(*this);
    // The leading :: picks the free function; without it the name would mean this method.
    const qint32 code = ::AnalyzeResponse(target, answering, header);
    // The analysis may have stopped the section and the manager freed it meanwhile.
    section = HTTPSection(slot);
    if (section) {
        // Only these five go back; changes the analysis makes to the slot, part, positions or
        // tunnel state of its copy are lost.
        section->AuthScheme = answering.AuthScheme;
        section->DigestChallenge = answering.DigestChallenge;
        section->DigestEntityText = answering.DigestEntityText;
        section->NTLM = answering.NTLM;
        section->SkipRangeOnce = answering.SkipRangeOnce;
    }
    return code;
}

void TDownloadHTTPFile::RedirectTo(const TURL &target, const QString &fileName)
{
    const THandlerScope scope(*this);
    // Size, date and post data carry over to the new address, and the part table is read back from
    // the partial file. No section is requested here.
    SetSource(target, Proxy, fileName, Size, LastModified, TDownloadFile::PostData, AllFromFolder, true);
}
