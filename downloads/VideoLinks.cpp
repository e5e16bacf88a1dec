// Media addresses of the video site: what the video tool is asked, and how its answers are applied.
#include "downloads/VideoLinks.h"

#include <QFileInfo>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/ExternalPrograms.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/HTTPResponseAnalysis.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ProxyChoice.h"

namespace {

QString tag(const QString &key, const QString &value)
{
    return u'<' + key + u'>' + value + QStringLiteral("</") + key + u'>';
}

// A format other than 0, 1 and 5 gives an empty name; the videoFormat element is then still
// written, without a value.
QString videoFormatName(qint32 format)
{
    switch (format) {
    case 0:
        return QStringLiteral("mp4");
    case 1:
        return QStringLiteral("flv");
    case 5:
        return QStringLiteral("webm");
    default:
        return QString();
    }
}

// A name the add window shows before the real one is known, such as "[video]".
bool isPlaceholderName(const QString &name)
{
    // The first "]" must be the last character and the name at most 14 characters long: "[video]"
    // passes, "[a][b]" does not.
    return name.startsWith(u'[') && name.indexOf(u']') == name.size() - 1 && name.size() < 15;
}

// The video tool's result callback, reaching the list and the download only by id.
TYtdlCallback listCallback(TDownloadFileList *list, void (TDownloadFileList::*handler)(qint32, const QString &))
{
    // The list is captured as a plain pointer, so it must outlive a request that is still running.
    return [list, handler](const QStringList &, int downloadId, const QString &result) {
        (list->*handler)(downloadId, result);
    };
}

} // namespace

QString VideoToolPath()
{
    return FindExternalProgram(QStringLiteral("yt-dlp"));
}

qint32 ItagFromURL(const QString &URL)
{
    // The ";itag=" form is looked for first, wherever it stands; "&itag=" counts only when that is
    // absent.
    qsizetype at = URL.indexOf(QStringLiteral(";itag="));
    if (at < 0)
        at = URL.indexOf(QStringLiteral("&itag="));
    if (at < 0)
        return 0;
    // Both markers are six characters long, so one step passes either of them.
    at += 6;
    const qsizetype end = URL.indexOf(u'&', at);
    // A length of -1 takes the rest of the text. In "&itag=137&x=1" the number ends at the next
    // "&" and gives 137; one that does not parse gives 0, the same as no itag.
    return parseInt32Strict(QStringView(URL).mid(at, end < 0 ? -1 : end - at)).value_or(0);
}

QString WithAudioMark(const QString &name)
{
    // The mark goes before the last dot: "clip.part.mp4" becomes "clip.part_a.mp4".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name + QStringLiteral("_a") : name.left(dot) + QStringLiteral("_a") + name.mid(dot);
}

bool ChooseProxyOutsideDownload(const QString &URL, const TProgrammOptions &Options, TProxySettings &Settings)
{
    const IMainWindowServices *window = AppMainWindow();
    // Without a main window there is no proxy list and no site list, and null is passed for both.
    return ChooseProxyForURL(URL, Options, window ? window->ProxyServers() : nullptr,
                             window ? window->SitePasswords() : nullptr, Settings);
}

qint32 TDownloadFileData::GetVideoQuality() const
{
    // A negative videoq means the download has no quality of its own and follows the options;
    // without options the negative number itself is returned.
    if (videoq >= 0 || !Options)
        return videoq;
    return Options->VideoQuality;
}

void TDownloadFileData::ParseVideoTids(qint32 &VideoTid, qint32 &AudioTid) const
{
    // Each id is followed by a comma, so a complete text has one more field than ids.
    const QStringList ids = videotids.split(u',');
    // "137,140," splits into three fields and gives 137 and 140. "137," gives 137 and 0. Without
    // the closing comma the last id is not counted, so "137,140" gives no audio id.
    VideoTid = ids.size() > 1 ? parseInt32Strict(ids[0]).value_or(0) : 0;
    AudioTid = ids.size() > 2 ? qMax(0, parseInt32Strict(ids[1]).value_or(0)) : 0;
}

// The text grows in stages, and an early return leaves out the later ones. Without options it
// holds only the ids and the quality; without the tool it lacks the tool's path, its temporary
// folder, the proxy and the target.
QString TDownloadFileData::BuildVideoServiceParams(qint32 VideoTid, qint32 AudioTid, bool Subtitles,
                                                   bool WithTool)
{
    QString params = QStringLiteral("[paramsFFoorrVideoservBEGIN]") + tag(QStringLiteral("dvID"), QString::number(ID));
    // An audio id is passed on only beside a video id; alone it is dropped.
    if (VideoTid > 0) {
        params += tag(QStringLiteral("needItag"), QString::number(VideoTid));
        if (AudioTid > 0)
            params += tag(QStringLiteral("needItag1"), QString::number(AudioTid));
    }
    params += tag(QStringLiteral("videoQuality"), QString::number(GetVideoQuality()));
    if (!Options)
        return params;
    TK4ZRegistry &settings = Options->Settings();
    params += tag(QStringLiteral("videoFormat"), videoFormatName(Options->VideoFormat));
    // A setting other than "1", a missing one included, means 30 frames.
    const bool sixtyFrames = settings.ReadSetting(QStringLiteral("VideoFreq")) == u"1";
    params += tag(QStringLiteral("videoFreq"), sixtyFrames ? QStringLiteral("60") : QStringLiteral("30"));
    if (!Options->VideoCodec.isEmpty())
        params += tag(QStringLiteral("videoCodec"), Options->VideoCodec);
    if (!Options->VideoOther.isEmpty())
        params += tag(QStringLiteral("videoOther"), Options->VideoOther);
    if (Options->VideoUseResolutionStamp && !Options->VideoStampFormat.isEmpty())
        params += tag(QStringLiteral("UseResolutionStampInFileName"), QStringLiteral("1")) +
                  tag(QStringLiteral("ResolutionStampFormat"), Options->VideoStampFormat);
    if (Subtitles && Options->SubtitleLanguagesSet) {
        for (const QString &name : {QStringLiteral("SubLangCode"), QStringLiteral("AltSubLangCode")}) {
            const QString value = settings.ReadSetting(name);
            // "not use" is the stored choice of no language, so like an empty value it adds no
            // element.
            if (!value.isEmpty() && value != u"not use")
                params += tag(name, value);
        }
    }
    const QString tool = WithTool ? VideoToolPath() : QString();
    if (tool.isEmpty())
        return params;
    params += tag(QStringLiteral("ytDlFileName"), tool) + tag(QStringLiteral("vsTempDir"), PrepareVideoToolTempDir());
    TProxySettings proxy;
    if (ChooseProxyOutsideDownload(URL, *Options, proxy))
        params += tag(QStringLiteral("proxySettings"), ProxySettingsToURL(proxy));
    // While the real name is unknown, the folder and the suffix go as separate elements, leaving
    // room for a name between them. A known name goes as one complete path.
    if (SaveAs.isEmpty() || isPlaceholderName(SaveAs))
        params += tag(QStringLiteral("saveto"), ExtractFilePath(CleanFileName(GetTargetPath(), true))) +
                  tag(QStringLiteral("saveext"), PartialFileSuffix);
    else
        params += tag(QStringLiteral("saveto"), CleanFileName(GetTargetPath(), true) + PartialFileSuffix);
    return params;
}

QString TDownloadFileData::VideoToolPageURL(const QString &Page) const
{
    const TServerLogin login = LoginSentTo(TURL(Page));
    // A user or a password alone is enough to write the login into the address. With neither, user
    // info already in the page's address is taken out.
    const bool withLogin = !login.User.isEmpty() || !login.Password.isEmpty();
    return withLogin ? URLWithLogin(Page, login.User, login.Password) : URLWithoutUserInfo(Page);
}

// Once the tool gave the media's address, the page it read stays the one to ask again: the media's own
// address holds no page.
QString TDownloadFileData::VideoToolPage() const
{
    return uytdl != 0 && !rurlfdt.isEmpty() ? rurlfdt : URL;
}

// Starts a background request for a new address and returns true once it is under way. On false,
// NeedsModules tells whether the tool was missing and has just been asked for.
bool TDownloadFileData::StartYtdlLinkRefresh(bool &NeedsModules)
{
    NeedsModules = false;
    IIntegrationServices *plugins = AppIntegration();
    // The countdown set to 60 further down blocks a second request until it is back at zero.
    if (YtdlCountdown != 0 || !List || !plugins)
        return false;
    const bool videoSiteHost = ParsedURL && ParsedURL->Host.toLower().contains(VideoHost.Domain);
    // A download without the uytdl mark qualifies only on the video site's host, and there not for
    // a list page.
    if (uytdl == 0 && (!videoSiteHost || IsVideoListPage()))
        return false;
    // A partly loaded download keeps its address unless dbyytdl is set. That mark speaks for
    // loaded data, so it is cleared below when nothing is loaded.
    if (DownloadedSize != 0 && DownloadedSize != Size && dbyytdl == 0)
        return false;
    if (DownloadedSize == 0)
        dbyytdl = 0;
    if (VideoToolPath().isEmpty()) {
        // Asked once per wait for the tool: without it the download goes on with its address.
        if (RetryPending > 0)
            return false;
        // This sets RetryPending to 1, which the test above meets on the next pass. It has also
        // stopped or requeued the download by the time false is returned, so NeedsModules must be
        // looked at together with the result.
        FetchVideoToolThenRetry();
        NeedsModules = true;
        return false;
    }
    YtdlCountdown = 60;
    qint32 videoTid = 0;
    qint32 audioTid = 0;
    ParseVideoTids(videoTid, audioTid);
    const QString params = BuildVideoServiceParams(videoTid, audioTid, false, true);
    // Set ahead of the call, so that a result arriving at once does not find it unset.
    YtdlPending = true;
    YtdlThread = plugins->StartYtdlResolve(VideoToolPageURL(VideoToolPage()), params, ID,
                                           listCallback(List, &TDownloadFileList::HandleYtdlRefreshDone));
    List->AddYtdlWatch(ID, 0);
    Log(0, TLogKind::Information, QStringLiteral("Start get new link with ytdl"));
    YtdlRefreshStarted = true;
    return true;
}

// Returns the tool's answer, or empty text when the tool, the page or the plug-ins are missing or
// the tool reports an error. "inthread" means the answer goes to HandleYtdlThreadDone later.
// Without a list there is nobody to take a later answer, so even an InThread request then waits
// for it here.
QString TDownloadFileData::GetNewLinksWithYtdl(const QString &PageURL, qint32 VideoTid, qint32 AudioTid,
                                               bool InThread)
{
    const QString params = BuildVideoServiceParams(VideoTid, AudioTid, false, !PageURL.isEmpty());
    // Checked before the empty page, so a request without a page still has a missing tool fetched.
    if (VideoToolPath().isEmpty()) {
        FetchVideoToolThenRetry();
        return QString();
    }
    IIntegrationServices *plugins = AppIntegration();
    if (PageURL.isEmpty() || !plugins)
        return QString();
    ++CoreState().VideoToolLinkRequests;
    Log(0, TLogKind::Information,
        InThread ? QStringLiteral("Get new links with ytdl thread") : QStringLiteral("Get new links with ytdl"));
    if (List)
        List->AddYtdlWatch(ID, 0);
    YtdlPending = true;
    QString result;
    if (InThread && List) {
        YtdlThread = plugins->StartYtdlResolve(VideoToolPageURL(PageURL), params, ID,
                                               listCallback(List, &TDownloadFileList::HandleYtdlThreadDone));
        result = QStringLiteral("inthread");
    } else {
        QString cancelText;
        QString statusText;
        result =
            plugins->CallTryGetNewTubeURLByYTDL(VideoToolPageURL(PageURL), params, cancelText, statusText);
        // The waiting call clears the flag and the watch itself; the threaded branch leaves both
        // in place, as its answer is still to come.
        YtdlPending = false;
        if (List)
            List->RemoveYtdlWatch(ID);
    }
    const QString error = GetTagValue(result, QStringLiteral("error"));
    // An error turns into empty text, so callers need to test only for that. "inthread" carries no
    // error element and passes through.
    if (!error.isEmpty()) {
        Log(0, TLogKind::Information, QStringLiteral("Error get new links with ytdl: ") + error);
        result.clear();
        if (IMainWindowServices *window = AppMainWindow())
            window->FetchVCRuntime(QString());
    }
    return result;
}

// Asks the tool, waiting for the answer, for new media addresses from the download's page and
// gives them to this record and its partner. When it returns false, no address has been changed.
bool TDownloadFileData::RestoreLinkWithYtdl()
{
    const QString page = GetVideoPageURL(true);
    // The count rises even without a page. On reaching 3, a module check takes the place of the
    // attempt; later calls go to the tool again.
    if (++RetryPending == 3 && !page.isEmpty()) {
        if (IMainWindowServices *window = AppMainWindow())
            window->RequestModuleCheck();
        return false;
    }
    if (page.isEmpty())
        return false;
    Log(0, TLogKind::Information, QStringLiteral("Try restore with ytdl"));
    // A URL that is the page itself, or that has no itag, is not a media address this method can
    // replace.
    if (page == URL || !URL.contains(QStringLiteral("itag=")))
        return false;

    TDownloadFileData *video = pdvvid > 0 && List ? List->FindByID(pdvvid) : nullptr;
    TDownloadFileData *audio = PairedAudioID > 0 && List ? List->FindByID(PairedAudioID) : nullptr;
    qint32 videoTid = 0;
    qint32 audioTid = 0;
    // With pdvvid this record is the audio and the other one the video; with PairedAudioID it is
    // the reverse. With nextturl one record holds both, the audio in URL and the video in
    // nextturl. The chain that hands out the new addresses below tests these cases in the same
    // order, so the two must be changed together.
    if (pdvvid > 0) {
        audioTid = ItagFromURL(URL);
        videoTid = video ? ItagFromURL(video->URL) : 0;
    } else if (PairedAudioID > 0) {
        videoTid = ItagFromURL(URL);
        audioTid = audio ? ItagFromURL(audio->URL) : 0;
    } else if (!nextturl.isEmpty()) {
        audioTid = ItagFromURL(URL);
        videoTid = ItagFromURL(nextturl);
    } else if (!videotids.isEmpty()) {
        ParseVideoTids(videoTid, audioTid);
    } else {
        videoTid = ItagFromURL(URL);
    }

    const QString result = GetNewLinksWithYtdl(page, videoTid, audioTid, false);
    if (result.isEmpty())
        return false;
    // Here the tool has fetched the file itself, so there is no address to hand out and the
    // download is completed at once.
    if (AdoptToolDownload(GetTagValue(result, QStringLiteral("downloadedFile")))) {
        if (Transfer)
            Transfer->SetState(StateDownloaded);
        ProcessCompleted(false);
        return true;
    }
    const QString newVideo = GetTagValue(result, QStringLiteral("new_Tube_UURRLL"));
    const QString newAudio = GetTagValue(result, QStringLiteral("new_Tube_AAUURRLL"));
    // The tool found these addresses: a record's login goes to none on another origin.
    const auto change = [](TDownloadFileData *record, const QString &url) {
        // A missing partner or an empty address changes nothing, so the calls below need no tests
        // of their own.
        if (!record || url.isEmpty())
            return;
        // Done before the address changes, so the record does not hold the new address together
        // with a login for another origin.
        record->forgetLoginOffOrigin(TURL(url));
        record->ChangeURL(url);
    };
    if (pdvvid > 0) {
        if (video && !newVideo.isEmpty())
            video->MoveToURL(newVideo);
        change(this, newAudio);
    } else if (PairedAudioID > 0) {
        change(audio, newAudio);
        change(this, newVideo);
    } else if (!nextturl.isEmpty()) {
        change(this, newAudio);
        // Without a new video address the old one stays, since an empty nextturl would make the
        // record look like a single file.
        if (!newVideo.isEmpty())
            nextturl = newVideo;
    } else {
        change(this, newVideo);
    }
    if (List)
        List->MarkModified();
    RefreshURLView();
    return true;
}

// Asks the main window to fetch the tool. If that starts, the download stops and waits; if not, or
// without a window, it gives up the tool by clearing uytdl and goes back to the queue.
// RetryPending becomes 1 either way, which keeps StartYtdlLinkRefresh from asking again.
bool TDownloadFileData::FetchVideoToolThenRetry()
{
    Log(0, TLogKind::Information, QStringLiteral("Trying get additional modules..."));
    RetryPending = 1;
    IMainWindowServices *window = AppMainWindow();
    if (window)
        window->FetchVCRuntime(QString());
    const bool started = window && window->FetchVideoTool(true, QString());
    if (started) {
        Stop(false);
    } else {
        uytdl = 0;
        Queue(false);
    }
    return started;
}

// Unlike FetchVideoToolThenRetry, this marks a retry only when the fetch has started, and it
// pauses the download in both cases.
bool TDownloadFileData::FetchAdditionalModules()
{
    Log(0, TLogKind::Information, QStringLiteral("Trying get additional modules..."));
    IMainWindowServices *window = AppMainWindow();
    const bool started = window && window->FetchExternalDownloaderTool(true, QString());
    if (started)
        RetryPending = 1;
    SetState(StatePaused, SubStateConnecting, 0);
    return started;
}

// Runs beside the download: it sets no pending flag, countdown or watch. If the page, the tool,
// the plug-ins or the list is missing it returns silently, without fetching the tool.
void TDownloadFileData::StartSubtitles()
{
    const QString page = GetVideoPageURL(true);
    IIntegrationServices *plugins = AppIntegration();
    if (page.isEmpty() || VideoToolPath().isEmpty() || !plugins || !List)
        return;
    // Zero ids leave out both needItag elements, and the first true adds the subtitle languages.
    const QString params = BuildVideoServiceParams(0, 0, true, true);
    plugins->StartYtdlSubtitles(VideoToolPageURL(page), params, ID,
                                listCallback(List, &TDownloadFileList::HandleSubtitlesDone));
    Log(0, TLogKind::Information, QStringLiteral("Start download subtitles with ytdl thread"));
}
