// What the video tool's workers and progress files report, taken into the downloads by id.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "transfer/DownloadFile.h"
#include "transfer/ShownReasons.h"

namespace {

const QString TimeoutResult = QStringLiteral("timeout_by_qk");
const QString EmptyResult = QStringLiteral("ytdlemptyres");
constexpr int NoVideoNoticeKind = 1; // an error notice
constexpr qint32 PageNotFetchedText = 20563; // "The video services could not fetch the page: %1"
constexpr qint64 ProgressTailBytes = 160;
constexpr qint32 MissingPollsDropped = -40;
constexpr double LargestToolFileBytes = 1e18; // beyond it a reported size is garbage

QString progressFileOf(qint32 id)
{
    return AppContext().VideoToolTempDir + QString::number(id) + QStringLiteral(".ytdp");
}

qint32 watchedID(const QString &line)
{
    return line.section(u' ', 0, 0).toInt();
}

// A file the tool left in its own folder; the library's paths are not trusted further than that.
bool isToolFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    const QString folder = QFileInfo(AppContext().VideoToolTempDir).canonicalFilePath();
    return !folder.isEmpty() && info.canonicalFilePath().startsWith(folder + u'/');
}

QString withSrtExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const bool hasExtension = dot > path.lastIndexOf(u'/');
    return (hasExtension ? path.left(dot) : path) + QStringLiteral(".srt");
}

// A download asked for as a video whose page the tool cannot read: it fails saying so, rather than
// saving the page as if it were the video.
void refuseNoVideoPage(TDownloadFileData &record, const QString &toolError)
{
    record.Log(0, TLogKind::Error, QStringLiteral("No video on the page for ytdl: ") + toolError);
    record.ShowReason({ShownReasonText::NoVideoOnPage, {}});
    if (record.Transfer)
        record.Transfer->StopWithError(false);
    else
        record.SetState(StateError, SubStateConnecting, 0);
    record.ShowBalloon(NoVideoNoticeKind, record.LastReasonText());
}

// Why the video services gave no addresses (an address they do not hand on, a tool that failed), for the
// download's log.
void logToolRefusal(TDownloadFileData &record, const QString &result)
{
    if (const QString error = GetTagValue(result, QStringLiteral("error")); !error.isEmpty())
        record.Log(0, TLogKind::Information, QStringLiteral("Error get new links with ytdl: ") + error);
}

// Whether the tool's "ERROR:" line says it could not fetch the page (an HTTP error, a refused or lost
// connection, a name that does not resolve) rather than that the page it read holds no video.
bool isFetchFailure(const QString &toolError)
{
    static const QRegularExpression fetch(
        QStringLiteral(R"(unable to download|http error|urlopen error|\[errno|timed out|failed to resolve)"),
        QRegularExpression::CaseInsensitiveOption);
    return fetch.match(toolError).hasMatch();
}

// The tool's own reason without its decorations: "ERROR: [generic] x: Unable to download webpage: HTTP Error
// 404: Not Found (caused by ...)" gives "HTTP Error 404: Not Found".
QString fetchFailureReason(const QString &toolError)
{
    static const QRegularExpression said(
        QStringLiteral(R"(unable to download[^:]*:\s*(?:<urlopen error\s*)?(.*?)>?(?:\s+\(caused by .*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = said.match(toolError);
    const QString reason = match.hasMatch() ? match.captured(1).trimmed() : QString();
    return reason.isEmpty() ? toolError.mid(toolError.indexOf(u':') + 1).trimmed() : reason;
}

// Neither a rename nor a copy replaces a file at to.
bool videoToolResultsMoveFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from));
}

} // namespace

std::optional<TYtdlProgress> ParseYtdlProgressLine(const QString &line)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\[download\]\s+([0-9]+(?:\.[0-9]+)?)%\s+of\s+~?\s*([0-9]+(?:\.[0-9]+)?)\s*([A-Za-z])iB)"));
    const QRegularExpressionMatch match = form.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    qint64 factor = 0;
    switch (match.captured(3).at(0).unicode()) {
    case u'K':
        factor = 1024;
        break;
    case u'M':
        factor = 1024 * 1024;
        break;
    case u'G':
        factor = 1024 * 1024 * 1024;
        break;
    default:
        return std::nullopt;
    }
    // toDouble reads "." whatever the locale.
    const double percent = match.captured(1).toDouble();
    const double bytes = std::nearbyint(match.captured(2).toDouble() * double(factor));
    if (percent > 100 || bytes > LargestToolFileBytes)
        return std::nullopt;
    return TYtdlProgress{percent, qint64(bytes)};
}

std::optional<TYtdlProgress> ReadYtdlProgressFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > ProgressTailBytes)
        file.seek(file.size() - ProgressTailBytes);
    const QString tail = QString::fromUtf8(file.readAll()).trimmed();
    // The tool rewrites its line with CR while it runs on a terminal, and ends lines with LF.
    const qsizetype lineStart = qMax(tail.lastIndexOf(u'\n'), tail.lastIndexOf(u'\r')) + 1;
    return ParseYtdlProgressLine(tail.mid(lineStart));
}

void TDownloadFileList::AddYtdlWatch(qint32 ID, qint32 Count)
{
    RemoveYtdlWatch(ID);
    YtdlWatch << QString::number(ID) + u' ' + QString::number(Count);
}

void TDownloadFileList::RemoveYtdlWatch(qint32 ID)
{
    YtdlWatch.removeIf([ID](const QString &line) { return watchedID(line) == ID; });
}

void TDownloadFileList::PollYtdlProgress()
{
    for (qsizetype i = 0; i < YtdlWatch.size();) {
        const QString line = YtdlWatch[i];
        const qint32 id = watchedID(line);
        qint32 polls = line.section(u' ', 1, 1).toInt();
        const QString path = progressFileOf(id);
        if (QFileInfo::exists(path)) {
            if (const std::optional<TYtdlProgress> progress = ReadYtdlProgressFile(path))
                takeYtdlProgress(id, *progress, polls);
            ++polls;
        } else {
            --polls;
        }
        // A stop on the way removed this line: the next one has moved into its place.
        if (i >= YtdlWatch.size() || YtdlWatch[i] != line)
            continue;
        if (polls < MissingPollsDropped) {
            YtdlWatch.removeAt(i);
        } else {
            YtdlWatch[i] = QString::number(id) + u' ' + QString::number(polls);
            ++i;
        }
    }
}

void TDownloadFileList::takeYtdlProgress(qint32 id, const TYtdlProgress &progress, qint32 polls)
{
    TDownloadFileData *record = FindByID(id);
    if (!record || progress.Total <= 0)
        return;
    IIntegrationServices *plugins = AppIntegration();
    if (record->YtdlThread != 0 && plugins) {
        const QString reportedName = plugins->TakeYtdlStatus(record->YtdlThread);
        if (!reportedName.isEmpty()) {
            record->ChangeSaveAs(reportedName);
            record->dbyytdl = 1;
            MarkModified();
        }
    }
    if (record->PairedAudioID > 0) {
        // The tool fetches video and audio together: the separate audio download is not needed.
        const qint32 audioID = std::exchange(record->PairedAudioID, 0);
        if (TDownloadFileData *audio = FindByID(audioID)) {
            audio->pdvvid = 0;
            audio->Stop(false);
            DeleteByIDs(QString::number(audioID) + u' ', false, false);
        }
        record = FindByID(id);
        if (!record)
            return;
    }
    const qint64 received = qint64(std::nearbyint(double(progress.Total) * progress.Percent / 100));
    const qint64 delta = received - record->DownloadedSize;
    const qint32 speed = record->YtdlProgressStep < 1
                             ? qint32(delta)
                             : qint32(std::nearbyint(double(delta + record->YtdlProgressStep) / 2));
    record->YtdlProgressStep = speed;
    record->UpdateProgress(speed, 0, progress.Total, received, 0, 0);
    if (record->SizeQuery.Active != 0 && polls >= 4)
        record->Stop(false);
}

void TDownloadFileList::HandleYtdlRefreshDone(qint32 ID, const QString &Result)
{
    if (!GetTagValue(Result, QStringLiteral("downloadedFile")).isEmpty())
        HandleYtdlThreadDone(ID, Result);
    else if (GetTagValue(Result, QStringLiteral("state")) == u"pause")
        HandleYtdlPaused(ID);
    else
        HandleYtdlResult(ID, Result);
}

void TDownloadFileList::HandleYtdlPaused(qint32 ID)
{
    if (TDownloadFileData *record = FindByID(ID)) {
        record->YtdlCountdown = 0;
        record->YtdlPending = false;
    }
}

void TDownloadFileList::HandleYtdlThreadDone(qint32 ID, const QString &Result)
{
    if (TDownloadFileData *record = FindByID(ID)) {
        record->YtdlThread = 0;
        // The completion that the transfer's timer would run is run here, once.
        if (record->Transfer)
            record->Transfer->ClearCompletionPending();
        record->YtdlPending = false;
        logToolRefusal(*record, Result);
        if (!record->ResolveVideoPage(Result) && record->Transfer)
            record->Transfer->SetState(StateDownloaded);
        record->UpdateProgress(0, 0, record->Size, record->DownloadedSize, 0, 0);
        record->ProcessCompleted(false);
    }
    RemoveYtdlWatch(ID);
}

void TDownloadFileList::HandleYtdlResult(qint32 ID, const QString &Result)
{
    TDownloadFileData *record = FindByID(ID);
    if (!record || record->YtdlCountdown == -1)
        return;
    const bool timeout = Result == TimeoutResult;
    if (!timeout)
        record->YtdlThread = 0;
    record->YtdlPending = false;
    const QString suffix = record->YtdlCountdown == 0 ? QStringLiteral("[timeout]") : QString();
    record->YtdlCountdown = -1;
    const QString error = GetTagValue(Result, QStringLiteral("error"));
    const bool empty = Result == EmptyResult;
    if (!Result.isEmpty() && !empty && !timeout && error.isEmpty()) {
        applyYtdlLinks(*record, Result);
        RemoveYtdlWatch(ID);
        return;
    }
    const bool toolError = record->uytdl != 0 && error.startsWith(u"ERROR:");
    if (toolError && isFetchFailure(error)) {
        // The page did not arrive: the tool tries again by the download's retry rules, under its own reason.
        record->Log(0, TLogKind::Error, QStringLiteral("ytdl could not fetch the page: ") + error);
        waitBeforeYtdlRetry(*record, false, suffix);
        record->ShowReason({PageNotFetchedText, {fetchFailureReason(error)}});
        return;
    }
    // The tool itself read the address and found no video in it ("ERROR: ..." is its own report).
    if (toolError) {
        refuseNoVideoPage(*record, error);
        RemoveYtdlWatch(ID);
        return;
    }
    const bool toolFetches = record->dbyytdl != 0;
    const bool goOn = error != u"nofile" && !(empty && (toolFetches || record->YtdlRefreshStarted)) &&
                      !(timeout && toolFetches);
    if (goOn) {
        record->Log(0, TLogKind::Error, QStringLiteral("No URL data from ytdl ") + suffix);
        logToolRefusal(*record, Result);
        if (record->uytdl != 0)
            record->Log(0, TLogKind::Information, QStringLiteral("The address is fetched as a plain file"));
        record->DoStart();
        RemoveYtdlWatch(ID);
        return;
    }
    waitBeforeYtdlRetry(*record, timeout, suffix);
}

void TDownloadFileList::waitBeforeYtdlRetry(TDownloadFileData &record, bool timeout, const QString &suffix)
{
    if (timeout && record.YtdlThread != 0) {
        if (IIntegrationServices *plugins = AppIntegration())
            plugins->CancelYtdlJob(record.YtdlThread);
        record.YtdlThread = 0;
    }
    record.Log(0, TLogKind::Error,
               (record.dbyytdl != 0 ? QStringLiteral("No downloaded file (data) from ytdl ")
                                    : QStringLiteral("No URL data from ytdl ")) +
                   suffix);
    const qint32 pause = Options ? Options->AttemptPause : 0;
    if (record.Transfer) {
        record.Transfer->IncErrorCount();
        record.Transfer->AddLog(0, TLogKind::Information,
                                QStringLiteral("Restart after pause ") + QString::number(pause) +
                                    QStringLiteral(" seconds"));
    }
    record.YtdlCountdown = 0;
    // The error timer asks the tool again when the pause runs out: without one, on its next second, or the
    // download would wait for nothing until its hang watchdog gave up.
    record.YtdlRetryPause = qMax(pause, 1);
    record.YtdlRefreshStarted = false;
    RemoveYtdlWatch(record.ID);
}

// New addresses for the download: the video alone, the video with its audio as a download of its own
// when a slot is free, else the audio first and the video as the download's second part.
void TDownloadFileList::applyYtdlLinks(TDownloadFileData &record, const QString &result)
{
    const QString audio = GetTagValue(result, QStringLiteral("new_Tube_AAUURRLL"));
    const qint32 downloadLimit = Options ? Options->MaxNumberSimultaneouslyDownloads : 0;
    const bool separate = !audio.isEmpty() && GetActiveCount() + 1 < downloadLimit && record.ImgSrcForID <= 0 &&
                          record.PairedAudioID <= 0;
    const QString video = GetTagValue(result, QStringLiteral("new_Tube_UURRLL"));
    const QString name = GetTagValue(result, QStringLiteral("newSaveAAss"));
    if (video.isEmpty() || !TURL(video).Valid)
        return;
    record.Log(0, TLogKind::Information, QStringLiteral("Set new URL data from ytdl, and start download"));
    if (record.Referer.isEmpty())
        record.Referer = record.URL;
    record.rurlfdt = record.VideoToolPage();
    if (!audio.isEmpty() && !separate) {
        record.ChangeSaveAs(WithAudioMark(name.isEmpty() ? record.SaveAs : name));
        record.MoveToURL(audio);
        record.nextturl = video;
        record.nexttsaveas = name;
        record.DoStart();
    } else {
        if (!name.isEmpty())
            record.ChangeSaveAs(name);
        record.MoveToURL(video);
        record.DoStart();
        if (separate)
            record.AddPairedAudio(audio, WithAudioMark(name));
    }
    if (Options && Options->SubtitleLanguagesSet &&
        (record.srtfile.isEmpty() || !QFileInfo::exists(record.srtfile)))
        record.StartSubtitles();
}

void TDownloadFileList::HandleSubtitlesDone(qint32 ID, const QString &Result)
{
    TDownloadFileData *record = FindByID(ID);
    if (!record || Result.isEmpty() || Result == EmptyResult)
        return;
    bool taken = false;
    for (const QString &key : {QStringLiteral("subTitle1"), QStringLiteral("subTitle2")}) {
        const QString path = GetTagValue(Result, key);
        if (path.isEmpty())
            continue;
        if (!isToolFile(path)) {
            record->Log(0, TLogKind::Error, QStringLiteral("Subtitles ignored, not a file of the video tool: ") + path);
            continue;
        }
        if (taken) {
            QFile::remove(path);
            continue;
        }
        // A file of that name already there is the user's: the subtitles take the next free copy number.
        const QString target = MakeUniqueFileName(withSrtExtension(CleanFileName(record->GetTargetPath(), true)));
        if (videoToolResultsMoveFile(path, target)) {
            record->srtfile = target;
            record->Log(0, TLogKind::Information, QStringLiteral("Move subtitles to ") + target);
            taken = true;
        }
        QFile::remove(path);
    }
}
