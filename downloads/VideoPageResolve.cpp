// A finished page of a video going on with the media address that the video services find in it.
#include <QFileInfo>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/PartialFileNames.h"

namespace {

const QString MediaTag = QStringLiteral("new_Tube_UURRLL");
const QString NameTag = QStringLiteral("newSaveAAss");
const QString VideoPageResolveRestartOnly = QStringLiteral("RestartOnly");

bool isResolvablePage(const TDownloadFileData &record)
{
    IIntegrationServices *plugins = AppContext().Integration;
    return (record.ContentType == u"text/html" || record.ContentType == u"application/metalink+xml") &&
           !record.Hidden && record.ParsedURL && plugins &&
           plugins->CallIsURLFromTubeSite(record.ParsedURL->Host, record.URL) &&
           QFileInfo::exists(record.FileName + PartialFileSuffix);
}

QString askVideoServices(TDownloadFileData &record, const QString &pageText, qint32 videoTid, qint32 audioTid)
{
    const QString params = record.BuildVideoServiceParams(videoTid, audioTid, false, false);
    return AppContext().Integration->CallTryGetNewTubeURLFromHTML(
        record.URL, pageText + params, record.GetVideoQuality(), QString::number(record.Options->VideoFormat));
}

void forgetTransferCookies(TDownloadFileData &record)
{
    if (auto *http = dynamic_cast<TDownloadHTTPFile *>(record.Transfer))
        http->ClearCookies();
}

// A playlist page is not kept: the download takes the playlist's name (or the library's stand-in
// for a nameless one) and the tool fetches what it lists.
void takePlaylistName(TDownloadFileData &record, const QString &reply)
{
    const QString name = GetTagValue(reply, NameTag);
    if (!name.toLower().contains(u"- youtube playlist"))
        return;
    DeleteOwnPartialFile(record.FileName + PartialFileSuffix);
    if (name.startsWith(u"null") && !record.VideoPageError.isEmpty()) {
        record.ChangeSaveAs(record.VideoPageError);
        record.VideoPageError = QStringLiteral("null");
    } else {
        record.ChangeSaveAs(name);
    }
}

// With a free slot the audio runs as a download of its own beside the video; otherwise this download
// fetches the audio first and the video as its second part.
void takeAudioStream(TDownloadFileData &record, const QString &audioURL)
{
    if (audioURL.isEmpty())
        return;
    QString audioName = WithAudioMark(record.ResolvedSaveAs);
    if (!record.ResolvedMediaURL.isEmpty() && !record.ResolvedSaveAs.isEmpty() && record.aftvfile.isEmpty()) {
        TDownloadFileList *list = record.List;
        if (list && list->GetActiveCount() + 1 < record.Options->MaxNumberSimultaneouslyDownloads &&
            record.ImgSrcForID < 1 && record.PairedAudioID < 1) {
            record.AddPairedAudio(audioURL, audioName);
            return;
        }
        if (list)
            list->MakeUniquePairNames(audioName, record.ResolvedSaveAs);
        record.nextturl = std::exchange(record.ResolvedMediaURL, audioURL);
        record.nexttsaveas = std::exchange(record.ResolvedSaveAs, audioName);
        return;
    }
    const QString onDisk = record.SaveDir + audioName;
    if (QFileInfo::exists(onDisk) && (record.aftvfile.isEmpty() || !QFileInfo::exists(record.aftvfile)))
        record.aftvfile = onDisk;
}

// This download only resolved the page of another one: that one goes on with the addresses, or just
// starts again when there are none.
void handToParent(TDownloadFileData &record)
{
    if (record.ResolvedMediaURL.isEmpty())
        record.ResolvedMediaURL = VideoPageResolveRestartOnly;
    if (TDownloadFileData *parent = record.List ? record.List->FindByID(record.ImgSrcForID) : nullptr)
        parent->ApplyNewVideoLinks(record.ResolvedMediaURL, record.ResolvedSaveAs, record.nextturl,
                                   record.nexttsaveas, record.ResolvedSubtitleURL);
    record.ResolvedMediaURL.clear();
    record.ResolvedSaveAs.clear();
    record.nextturl.clear();
    record.nexttsaveas.clear();
    DeleteOwnPartialFile(record.FileName + PartialFileSuffix);
}

} // namespace

bool TDownloadFileData::ResolveVideoPage(const QString &Reply)
{
    const bool toolReply = !Reply.isEmpty();
    QString reply = Reply;
    QString pageText;
    qint32 videoTid = 0;
    qint32 audioTid = 0;
    if (!toolReply) {
        if (!isResolvablePage(*this))
            return false;
        pageText = readFinishedPage();
        ++CoreState().VideoPageResolutions;
        ParseVideoTids(videoTid, audioTid);
        if (!videotids.isEmpty())
            reply = askVideoServices(*this, pageText, videoTid, audioTid);
        if (GetTagValue(reply, MediaTag).isEmpty()) {
            if (videotids.contains(u"-33"))
                videoq = 5;
            reply = askVideoServices(*this, pageText, 0, 0);
        }
        ResolvedMediaURL = GetTagValue(reply, MediaTag);
    }

    if (ResolvedMediaURL.isEmpty()) {
        if (!toolReply) {
            VideoPageError = GetTagValue(reply, QStringLiteral("error_message"));
            takePlaylistName(*this, reply);
            reply = GetNewLinksWithYtdl(URL, videoTid, audioTid, true);
            // The worker's reply comes back through this operation.
            if (reply == u"inthread")
                return true;
        }
        ResolvedMediaURL = GetTagValue(reply, MediaTag);
        if (AdoptToolDownload(GetTagValue(reply, QStringLiteral("downloadedFile"))))
            return false;
    }

    ResolvedSaveAs = GetTagValue(reply, NameTag);
    const QString mirrors = GetTagValue(reply, QStringLiteral("MirrorsTTeexxtt"));
    const QString cookies = GetTagValue(reply, QStringLiteral("newCCookies"));
    ResolvedSubtitleURL = GetTagValue(reply, QStringLiteral("new_Tube_SRTUURRLL"));
    const bool repeat = reply.isEmpty() || GetTagValue(reply, QStringLiteral("needRepeatIfException")) == u"1";
    takeAudioStream(*this, GetTagValue(reply, QStringLiteral("new_Tube_AAUURRLL")));

    bool result = false;
    if (!ResolvedMediaURL.isEmpty()) {
        CookiesFromPage = false;
        ExtraCookies.clear();
        forgetTransferCookies(*this);
    } else if (ImgSrcForID < 1 && cookies.size() > 5 && cookies != ExtraCookies) {
        // The page itself needs these cookies: it is fetched again with them.
        ResolvedMediaURL = URL;
        ExtraCookies = cookies;
        CookiesFromPage = true;
        SetSize(0);
        forgetTransferCookies(*this);
        result = true;
    } else if ((repeat || !pageText.toLower().contains(u"</html>")) && PageRetryCount < 1) {
        ++PageRetryCount;
        ResolvedMediaURL = URL;
        SetSize(0);
        return true;
    }

    if (ImgSrcForID >= 1) {
        handToParent(*this);
        return false;
    }
    if (!ResolvedMediaURL.isEmpty()) {
        ImportMirrors(mirrors);
        SetSize(0);
        return true;
    }
    // Nothing found: the download completes as the page, and the video modules are checked for updates.
    RetryPending = 1;
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->RequestModuleCheck();
    return result;
}
