// What a download knows of the video site it came from, and the downloads that serve a video.
#include "downloads/DownloadFileData.h"

#include "downloads/DownloadFileList.h"
#include "foundation/NetDeclarations.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"

namespace {

// A null URL gives an empty string, so callers can pass ParsedURL.get() without checking it first.
QString lowerHost(const TURL *url)
{
    return url ? url->Host.toLower() : QString();
}

// A download that serves this video (its subtitles or its audio): same folder, login, page and
// connection settings, fetched before others and never reported on its own.
TNewDownload companionDownload(const TDownloadFileData &video, const QString &url, const QString &name,
                               const QString &commentPrefix)
{
    TNewDownload companion;
    companion.URL = url;
    companion.SaveDir = video.SaveDir;
    companion.Comment = commentPrefix + name;
    companion.SaveAs = name;
    companion.UseLogin = video.UseLogin != 0;
    companion.User = video.User;
    companion.Password = video.Password;
    companion.Referer = video.GetVideoPageURL(true);
    companion.NodeID = video.NodeID;
    companion.ProxyID = video.ProxyID;
    companion.FTPSSLType = video.FTPSSLType;
    companion.ExtraCookies = video.ExtraCookies;
    companion.Priority = PriorityHigh;
    companion.stodt = 1;
    companion.DontReport = true;
    return companion;
}

} // namespace

bool TDownloadFileData::IsVideoSiteDownload() const
{
    // Two signs are enough on their own: the parsed address lies on the site's domain, or the page
    // the download belongs to does. The second catches a file served from a host outside that
    // domain.
    return lowerHost(ParsedURL.get()).contains(VideoHost.Domain) || IsVideoHostURL(GetVideoPageURL(true));
}

// The URL text is parsed afresh into a temporary, so the answer does not depend on ParsedURL being
// set. That parse comes last and is skipped when either earlier test already says no.
bool TDownloadFileData::AddressNamesFile() const
{
    return uytdl == 0 && !IsVideoSiteDownload() && TURL(URL).NamesFile();
}

// A page of the video site that lists videos (a feed, a playlist, a channel) rather than being one.
bool TDownloadFileData::IsVideoListPage() const
{
    if (!ParsedURL)
        return false;
    const QString host = lowerHost(ParsedURL.get());
    const QString document = ParsedURL->Document;
    // On the data API host the content type alone decides, so the answer is false until a JSON
    // type has been recorded.
    if (host == VideoHost.DataAPIHost)
        return ContentType == u"application/json";
    if (host != VideoHost.WatchPageHost)
        return false;
    const bool feed = ContentType == u"application/rss+xml" || ContentType == u"application/atom+xml" ||
                      ContentType == u"text/xml";
    // Subtitles from "/timedtext?" are XML too, hence the exception for feeds. The three address
    // tests ignore the content type: a Document of "/playlist?list=x" counts even while
    // ContentType is empty, whereas "/channel/" counts only at the start.
    return (feed && !document.contains(QStringLiteral("/timedtext?"))) ||
           document.contains(QStringLiteral("playlist")) ||
           document.startsWith(QStringLiteral("/channel/")) ||
           document.startsWith(QStringLiteral("/feeds/videos.xml"));
}

void TDownloadFileData::AddSubtitleDownload(const QString &SubtitleURL, const QString &Name)
{
    if (!List || SubtitleURL.isEmpty() || Name.isEmpty())
        return;
    TNewDownload subtitle = companionDownload(*this, SubtitleURL, Name, QStringLiteral("Subtitles for "));
    subtitle.ImgSrcForID = ID;
    subtitle.videoq = -1;
    List->AddDownload(subtitle);
}

// Runs on the video. The audio record carries the video's ID in pdvvid, and LinkPairedDownloads is
// called only after AddDownload, when the new record has been handed to the list. Without a list,
// an address or a name nothing is added.
void TDownloadFileData::AddPairedAudio(const QString &AudioURL, const QString &Name)
{
    if (!List || AudioURL.isEmpty() || Name.isEmpty())
        return;
    TNewDownload audio = companionDownload(*this, AudioURL, Name, QStringLiteral("Audio for "));
    // While the video is only having its size queried, the audio is added paused instead of
    // starting to fetch.
    audio.AddPaused = SizeQuery.Active != 0;
    audio.ImgSrcForID = -1;
    audio.videoq = videoq;
    audio.videotids = videotids;
    audio.pdvvid = ID;
    audio.UpdateExisting = true;
    List->AddDownload(audio);
    List->LinkPairedDownloads(ID);
}

// Asked of the audio part, whose pdvvid holds the video's ID. An unset ID, a missing list or a
// video no longer in the list gives false.
bool TDownloadFileData::IsPairedPartDownloading() const
{
    const TDownloadFileData *video = pdvvid > 0 && List ? List->FindByID(pdvvid) : nullptr;
    return video && video->State == StateDownloading;
}

// Asked of the video, and acts on its audio. Only an audio that has a transfer, is downloading or
// queued, and shows a speed of exactly 0 is stopped and marked for retry; otherwise nothing
// changes and the result is false.
bool TDownloadFileData::RestartStalledPairedPart()
{
    TDownloadFileData *audio = PairedAudioID > 0 && List ? List->FindByID(PairedAudioID) : nullptr;
    if (!audio || !audio->Transfer || (audio->State != StateDownloading && audio->State != StateQueued) ||
        audio->Speed != 0)
        return false;
    audio->Transfer->StopWithError(false);
    audio->RetryPending = 1;
    return true;
}

void TDownloadFileData::TakePairedPart(const QString &Name)
{
    aftvfile = Name;
    // With the ID cleared, RestartStalledPairedPart and dropPairedAudio no longer act on the audio
    // record. Only a paused video is queued here; other states are left alone.
    PairedAudioID = 0;
    if (State == StatePaused)
        Queue(false);
}
