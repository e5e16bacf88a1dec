#pragma once

#include <QMap>
#include <QSet>

#include "fakes/CallRecorder.h"
#include "services/IntegrationServices.h"

// Plug-ins, video services, notices and updates, recording every call and answering from a script.
class FakeIntegration final : public IIntegrationServices, public CallRecorder
{
public:
    // Replies of SendEventTo by event name; none: an empty reply.
    QMap<QString, QString> PluginReplies;
    QSet<QString> EnabledPlugins;
    bool HandlesTubeURLs = false;
    bool VideoServicesOn = false;
    bool YtdlURLs = false;        // the answer of CallIsYtdlURL
    QString CorrectedTubeURL;     // of CallCorrectYouTubeURL; empty: the URL unchanged
    QString TubeReply;   // of CallTryGetNewTubeURLFromHTML and CallTryGetNewTubeURLByYTDL
    QStringList PageReplies; // of CallTryGetNewTubeURLFromHTML, each once and in order, before TubeReply
    QStringList PageTexts;   // what CallTryGetNewTubeURLFromHTML was given: the page and its parameters
    QString TubeFormats; // of CallGetListAvailableYTFormats
    QString BrowserCookie;
    bool VideoPreviewRecent = false;
    // The external downloader: the id it gives a handed-over download (none: it refuses it), and
    // whether it starts a job.
    QString ExternalIdReply;
    bool ExternalStartReply = true;
    QString ExternalPauseStatus = QStringLiteral("paused"); // the downloader's reply to a pause

    // Ends a started video-tool job, handing the result to its callback as the worker would.
    void finishYtdlJob(int jobId, const QStringList &list, const QString &result);
    // The id of the video-tool job started last; 0 before the first.
    int lastYtdlJob() const { return lastJobId; }

    void BroadcastEvent(const QString &eventName, const QString &eventText) override;
    QString SendEventTo(const QString &pluginFileName, const QString &eventName,
                        const QString &eventText) override;
    bool IsPluginEnabled(const QString &pluginFileName) const override;
    bool IsVideoServicesEnabled() const override { return VideoServicesOn; }
    bool CallIsYtdlURL(const QString &host, const QString &url) override;
    QString CallCorrectYouTubeURL(const QString &url) override;
    bool CallIsURLFromTubeSite(const QString &host, const QString &url) override;
    QString CallTryGetNewTubeURLFromHTML(const QString &url, const QString &pageText, int videoQuality,
                                         const QString &videoFormatOption) override;
    QString CallTryGetNewTubeURLByYTDL(const QString &url, const QString &parameters, QString &cancelText,
                                       QString &statusText) override;
    QString CallGetListAvailableYTFormats(const QString &pageText, int mode) override;
    int StartYtdlResolve(const QString &url, const QString &parameters, int downloadId,
                         const TYtdlCallback &callback) override;
    int StartYtdlSubtitles(const QString &url, const QString &parameters, int downloadId,
                           const TYtdlCallback &callback) override;
    void CancelYtdlJob(int jobId) override { record(QStringLiteral("CancelYtdlJob"), jobId); }
    QString TakeYtdlStatus(int jobId) override;
    bool IsVideoPreviewRecent() const override { return VideoPreviewRecent; }
    QString GetBrowserCookieForURL(const QString &host, const QString &url) override;
    bool StartExternal(TDownloadFileData &record) override;
    TExternalHandOver SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded) override;
    TExternalHandOver SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded) override;
    bool PauseExternal(TDownloadFileData &record, bool requeue) override;
    bool ExternalFileExists(const TDownloadFileData &record, const QString &suffix) override;
    void ExecuteExternalFile(TDownloadFileData &record) override;
    void OpenExternalFolder(TDownloadFileData &record) override;
    bool StartSeeding(TDownloadFileData &record) override;
    bool StopSeeding(TDownloadFileData &record) override;
    bool RestoreServiceFiles(TDownloadFileData &record) override;
    bool MoveServiceFilesToTemp(TDownloadFileData &record, bool keep) override;
    void ProcessExternalNotifications(TDownloadFileList &, qint64 tick) override
    {
        record(QStringLiteral("ProcessExternalNotifications"), tick);
    }
    void ShowDownloadNotice(int downloadId, int kind, const QString &message, const QString &linkCaption,
                            const QString &linkURL, int flags) override;
    void ShowCompletedNotice(int downloadId, bool allDone) override;
    void QueueQKTopReport(int downloadId) override { record(QStringLiteral("QueueQKTopReport"), downloadId); }
    void RunPendingUpdateCheck() override { record(QStringLiteral("RunPendingUpdateCheck")); }
    void ProcessUpdateReply(bool showResult) override
    {
        record(QStringLiteral("ProcessUpdateReply"), showResult);
    }
    void ProcessNewsFile() override { record(QStringLiteral("ProcessNewsFile")); }
    void HideUpdateCheckWindow() override { record(QStringLiteral("HideUpdateCheckWindow")); }

    bool ExternalFilePresent = false; // what ExternalFileExists answers
    // Status texts the running jobs report, by job id.
    QMap<int, QString> YtdlStatus;

private:
    struct Job
    {
        int DownloadId;
        TYtdlCallback Callback;
    };
    TExternalHandOver handOver(const QString &name, TDownloadFileData &record, bool reportWhenAdded);
    int startJob(const QString &name, const QString &url, const QString &parameters, int downloadId,
                 const TYtdlCallback &callback);

    QMap<int, Job> jobs;
    int lastJobId = 0;
};
