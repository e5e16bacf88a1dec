#pragma once

#include "services/IntegrationServices.h"

// Plug-ins, video services, notices, reports and updates as the core reaches them;
// AppContext().Integration while the program runs.
class TIntegration final : public IIntegrationServices
{
public:
    void BroadcastEvent(const QString &eventName, const QString &eventText) override;
    QString SendEventTo(const QString &pluginFileName, const QString &eventName,
                        const QString &eventText) override;
    bool IsPluginEnabled(const QString &pluginFileName) const override;

    bool IsVideoServicesEnabled() const override;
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
    void CancelYtdlJob(int jobId) override;
    QString TakeYtdlStatus(int jobId) override;
    bool IsVideoPreviewRecent() const override;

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
    void ProcessExternalNotifications(TDownloadFileList &list, qint64 tick) override;

    QString GetBrowserCookieForURL(const QString &host, const QString &url) override;
    void ShowDownloadNotice(int downloadId, int kind, const QString &message, const QString &linkCaption,
                            const QString &linkURL, int flags) override;
    void ShowCompletedNotice(int downloadId, bool allDone) override;
    void QueueQKTopReport(int downloadId) override;
    void RunPendingUpdateCheck() override;
    void ProcessUpdateReply(bool showResult) override;
    void ProcessNewsFile() override;
    void HideUpdateCheckWindow() override;
};

// Whether the video-services plug-in is loaded and enabled.
bool IsVideoServicesEnabled();
