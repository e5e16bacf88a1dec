/*
 * Plays the program's outside helpers: plugins, the video address resolver, browser cookies,
 * notices and the external downloader. Most calls are logged and answered at once from fields the
 * test sets. Resolver and subtitle jobs are different: starting one only stores its callback under
 * a new id, and the callback runs when the test calls finishYtdlJob with that id. Calls that hand
 * over, pause or stop an external download also change the record passed in.
 */
#include "fakes/FakeIntegration.h"

#include "downloads/DownloadFileData.h"

void FakeIntegration::finishYtdlJob(int jobId, const QStringList &list, const QString &result)
{
    // The job is removed before its callback runs, so a second finish with the same id, like one
    // with an unknown id, finds an empty job and calls nothing.
    const Job job = jobs.take(jobId);
    // An empty result reaches the callback as "ytdlemptyres", so the callback does not see an
    // empty string.
    if (job.Callback)
        job.Callback(list, job.DownloadId, result.isEmpty() ? QStringLiteral("ytdlemptyres") : result);
}

void FakeIntegration::BroadcastEvent(const QString &eventName, const QString &eventText)
{
    record(QStringLiteral("BroadcastEvent"), eventName, eventText);
}

QString FakeIntegration::SendEventTo(const QString &pluginFileName, const QString &eventName,
                                     const QString &eventText)
{
    record(QStringLiteral("SendEventTo"), pluginFileName, eventName, eventText);
    // Looked up by event name alone: every plugin gets the same reply, and an event without a
    // scripted one gives an empty string.
    return PluginReplies.value(eventName);
}

bool FakeIntegration::IsPluginEnabled(const QString &pluginFileName) const
{
    // Leaves no line in the call list.
    return EnabledPlugins.contains(pluginFileName);
}

bool FakeIntegration::CallIsYtdlURL(const QString &host, const QString &url)
{
    record(QStringLiteral("CallIsYtdlURL"), host, url);
    return YtdlURLs;
}

QString FakeIntegration::CallCorrectYouTubeURL(const QString &url)
{
    record(QStringLiteral("CallCorrectYouTubeURL"), url);
    // With nothing scripted, the address comes back unchanged.
    return CorrectedTubeURL.isEmpty() ? url : CorrectedTubeURL;
}

bool FakeIntegration::CallIsURLFromTubeSite(const QString &host, const QString &url)
{
    record(QStringLiteral("CallIsURLFromTubeSite"), host, url);
    return HandlesTubeURLs;
}

QString FakeIntegration::CallTryGetNewTubeURLFromHTML(const QString &url, const QString &pageText, int videoQuality,
                                                      const QString &videoFormatOption)
{
    record(QStringLiteral("CallTryGetNewTubeURLFromHTML"), url, videoQuality, videoFormatOption);
    // The page text is kept in its own list instead of the call line, which would otherwise hold a
    // whole page.
    PageTexts.append(pageText);
    // Scripted page replies are used up first, one per call; after that each call gets TubeReply.
    // With one page reply, the second call already returns TubeReply.
    return PageReplies.isEmpty() ? TubeReply : PageReplies.takeFirst();
}

// The last two strings are left as the caller passed them.
QString FakeIntegration::CallTryGetNewTubeURLByYTDL(const QString &url, const QString &parameters, QString &,
                                                    QString &)
{
    record(QStringLiteral("CallTryGetNewTubeURLByYTDL"), url, parameters);
    return TubeReply;
}

QString FakeIntegration::CallGetListAvailableYTFormats(const QString &, int mode)
{
    // Only the mode is logged; the first argument is ignored.
    record(QStringLiteral("CallGetListAvailableYTFormats"), mode);
    return TubeFormats;
}

// Both kinds of job share one counter and one table, so finishYtdlJob needs nothing but the id.
// The callback is not run here, which means the caller has the id before any result arrives.
int FakeIntegration::startJob(const QString &name, const QString &url, const QString &parameters,
                              int downloadId, const TYtdlCallback &callback)
{
    record(name, url, parameters, downloadId);
    jobs.insert(++lastJobId, Job{downloadId, callback});
    return lastJobId;
}

int FakeIntegration::StartYtdlResolve(const QString &url, const QString &parameters, int downloadId,
                                      const TYtdlCallback &callback)
{
    return startJob(QStringLiteral("StartYtdlResolve"), url, parameters, downloadId, callback);
}

int FakeIntegration::StartYtdlSubtitles(const QString &url, const QString &parameters, int downloadId,
                                        const TYtdlCallback &callback)
{
    return startJob(QStringLiteral("StartYtdlSubtitles"), url, parameters, downloadId, callback);
}

QString FakeIntegration::TakeYtdlStatus(int jobId)
{
    // Taking the status removes it: a second call for the same job returns an empty string unless
    // the test sets a new one.
    return YtdlStatus.take(jobId);
}

QString FakeIntegration::GetBrowserCookieForURL(const QString &host, const QString &url)
{
    record(QStringLiteral("GetBrowserCookieForURL"), host, url);
    return BrowserCookie;
}

void FakeIntegration::ShowDownloadNotice(int downloadId, int kind, const QString &message,
                                         const QString &linkCaption, const QString &linkURL, int flags)
{
    record(QStringLiteral("ShowDownloadNotice"), downloadId, kind, message, linkCaption, linkURL, flags);
}

void FakeIntegration::ShowCompletedNotice(int downloadId, bool allDone)
{
    record(QStringLiteral("ShowCompletedNotice"), downloadId, allDone);
}

bool FakeIntegration::StartExternal(TDownloadFileData &record)
{
    // The parameter hides the logging method of the same name, hence this. The line holds the
    // record's ID, not its address, so tests can write the expected text in advance.
    this->record(QStringLiteral("StartExternal"), record.ID);
    return ExternalStartReply;
}

TExternalHandOver FakeIntegration::SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    return handOver(QStringLiteral("SendTorrentToExternal"), record, reportWhenAdded);
}

TExternalHandOver FakeIntegration::SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    return handOver(QStringLiteral("SendMagnetToExternal"), record, reportWhenAdded);
}

// As the bridge does: the downloader's id and state go into the record, which keeps no name of its own.
TExternalHandOver FakeIntegration::handOver(const QString &name, TDownloadFileData &record, bool reportWhenAdded)
{
    this->record(name, record.ID, reportWhenAdded);
    // An empty ExternalIdReply plays a refusal: the call is logged, but the record stays as it
    // was.
    if (ExternalIdReply.isEmpty())
        return TExternalHandOver::NotHanded;
    record.extdid = ExternalIdReply;
    record.extdstate = 0;
    record.SetSaveAs(QString());
    return TExternalHandOver::Taken;
}

bool FakeIntegration::ExternalFileExists(const TDownloadFileData &record, const QString &suffix)
{
    this->record(QStringLiteral("ExternalFileExists"), record.ID, suffix);
    return ExternalFilePresent;
}

void FakeIntegration::ExecuteExternalFile(TDownloadFileData &record)
{
    this->record(QStringLiteral("ExecuteExternalFile"), record.ID);
}

void FakeIntegration::OpenExternalFolder(TDownloadFileData &record)
{
    this->record(QStringLiteral("OpenExternalFolder"), record.ID);
}

// As the bridge does: a paused job waits with requeue, else it is stopped.
bool FakeIntegration::StartSeeding(TDownloadFileData &record)
{
    this->record(QStringLiteral("StartSeeding"), record.ID);
    return true;
}

bool FakeIntegration::StopSeeding(TDownloadFileData &record)
{
    this->record(QStringLiteral("StopSeeding"), record.ID);
    // Goes back to the value handOver sets for a newly taken download.
    record.extdstate = 0;
    return true;
}

bool FakeIntegration::RestoreServiceFiles(TDownloadFileData &record)
{
    this->record(QStringLiteral("RestoreServiceFiles"), record.ID);
    return true;
}

bool FakeIntegration::MoveServiceFilesToTemp(TDownloadFileData &record, bool keep)
{
    // The keep flag is only logged; no files are moved.
    this->record(QStringLiteral("MoveServiceFilesToTemp"), record.ID, keep);
    return true;
}

bool FakeIntegration::PauseExternal(TDownloadFileData &record, bool requeue)
{
    this->record(QStringLiteral("PauseExternal"), record.ID, requeue);
    // Only "paused" changes the record: to queued with requeue, otherwise to paused. "complete"
    // also returns true but leaves the state alone, and any other status returns false with the
    // record unchanged.
    if (ExternalPauseStatus == u"paused")
        record.SetState(requeue ? StateQueued : StatePaused, SubStateConnecting, 0);
    return ExternalPauseStatus == u"paused" || ExternalPauseStatus == u"complete";
}
