// What a download knows of the video site it came from, and the downloads that serve a video.
#include "downloads/DownloadFileData.h"

#include "downloads/DownloadFileList.h"
#include "foundation/NetDeclarations.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"

namespace {

QString lowerHost(const TURL *url)
{
    return url ? url->Host.toLower() : QString();
}

} // namespace

bool TDownloadFileData::IsVideoSiteDownload() const
{
    return lowerHost(ParsedURL.get()).contains(VideoHost.Domain) || IsVideoHostURL(GetVideoPageURL(true));
}

// A page of the video site that lists videos (a feed, a playlist, a channel) rather than being one.
bool TDownloadFileData::IsVideoListPage() const
{
    if (!ParsedURL)
        return false;
    const QString host = lowerHost(ParsedURL.get());
    const QString document = ParsedURL->Document;
    if (host == VideoHost.DataAPIHost)
        return ContentType == u"application/json";
    if (host != VideoHost.WatchPageHost)
        return false;
    const bool feed = ContentType == u"application/rss+xml" || ContentType == u"application/atom+xml" ||
                      ContentType == u"text/xml";
    return (feed && !document.contains(QStringLiteral("/timedtext?"))) ||
           document.contains(QStringLiteral("playlist")) ||
           document.startsWith(QStringLiteral("/channel/")) ||
           document.startsWith(QStringLiteral("/feeds/videos.xml"));
}

void TDownloadFileData::AddSubtitleDownload(const QString &SubtitleURL, const QString &Name)
{
    if (!List || SubtitleURL.isEmpty() || Name.isEmpty())
        return;
    TNewDownload subtitle;
    subtitle.URL = SubtitleURL;
    subtitle.SaveDir = SaveDir;
    subtitle.Comment = QStringLiteral("Subtitles for ") + Name;
    subtitle.SaveAs = Name;
    subtitle.UseLogin = UseLogin != 0;
    subtitle.User = User;
    subtitle.Password = Password;
    subtitle.Referer = GetVideoPageURL(true);
    subtitle.NodeID = NodeID;
    subtitle.ProxyID = ProxyID;
    subtitle.FTPSSLType = FTPSSLType;
    subtitle.ExtraCookies = ExtraCookies;
    subtitle.Priority = PriorityHigh;
    subtitle.ImgSrcForID = ID;
    subtitle.stodt = 1;
    subtitle.videoq = -1;
    subtitle.DontReport = true;
    List->AddDownload(subtitle);
}

void TDownloadFileData::AddPairedAudio(const QString &AudioURL, const QString &Name)
{
    if (!List || AudioURL.isEmpty() || Name.isEmpty())
        return;
    TNewDownload audio;
    audio.URL = AudioURL;
    audio.SaveDir = SaveDir;
    audio.Comment = QStringLiteral("Audio for ") + Name;
    audio.SaveAs = Name;
    audio.UseLogin = UseLogin != 0;
    audio.User = User;
    audio.Password = Password;
    audio.Referer = GetVideoPageURL(true);
    audio.AddPaused = SizeQuery.Active != 0;
    audio.NodeID = NodeID;
    audio.Priority = PriorityHigh;
    audio.ImgSrcForID = -1;
    audio.ProxyID = ProxyID;
    audio.FTPSSLType = FTPSSLType;
    audio.ExtraCookies = ExtraCookies;
    audio.videoq = videoq;
    audio.videotids = videotids;
    audio.stodt = 1;
    audio.DontReport = true;
    audio.pdvvid = ID;
    audio.UpdateExisting = true;
    List->AddDownload(audio);
    List->LinkPairedDownloads(ID);
}

bool TDownloadFileData::IsPairedPartDownloading() const
{
    const TDownloadFileData *video = pdvvid > 0 && List ? List->FindByID(pdvvid) : nullptr;
    return video && video->State == StateDownloading;
}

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
    PairedAudioID = 0;
    if (State == StatePaused)
        Queue(false);
}
