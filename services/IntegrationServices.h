#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TDownloadFileData;
class TDownloadFileList;

// The plug-in that speaks for the external downloader.
inline const QString ExternalDownloaderPlugin = QStringLiteral("extdownloader.so");
// The plug-in of the video services.
inline const QString VideoServicesPlugin = QStringLiteral("videoserv.so");

// Receives a video-tool job's result on the GUI thread: the list, the download id and the result text
// ("ytdlemptyres" for an empty result).
using TYtdlCallback = std::function<void(const QStringList &list, int downloadId, const QString &result)>;

// What became of a hand-over to the external downloader. Refused: the downloader was asked and did not take
// it; the reason is logged with the download and shown as its reason. NotHanded: nothing was asked of the
// downloader (not enabled, no torrent, handed over before, or its program being fetched).
enum class TExternalHandOver
{
    Taken,
    NotHanded,
    Refused
};

// What the core calls on plug-ins, the video services, notices, reports and updates. They exist while
// AppContext().Integration is set.
class IIntegrationServices
{
public:
    virtual ~IIntegrationServices() = default;

    // Plug-ins
    // Hands an event to every enabled plug-in in load order; their failures are swallowed.
    virtual void BroadcastEvent(const QString &eventName, const QString &eventText) = 0;
    // Hands an event to the first enabled plug-in loaded from pluginFileName; its reply, empty if none.
    virtual QString SendEventTo(const QString &pluginFileName, const QString &eventName,
                                const QString &eventText) = 0;
    // Whether the plug-in loaded from pluginFileName is enabled.
    virtual bool IsPluginEnabled(const QString &pluginFileName) const = 0;

    // Video services (empty answers while the library is not loaded or disabled)
    // Whether the video-services library is loaded and on.
    virtual bool IsVideoServicesEnabled() const = 0;
    // Whether the library resolves url with its video tool.
    virtual bool CallIsYtdlURL(const QString &host, const QString &url) = 0;
    // url in the form the video-hosting site's pages are fetched by.
    virtual QString CallCorrectYouTubeURL(const QString &url) = 0;
    // Whether the video-services library handles url.
    virtual bool CallIsURLFromTubeSite(const QString &host, const QString &url) = 0;
    // The media addresses found in a fetched page, as a tag string.
    virtual QString CallTryGetNewTubeURLFromHTML(const QString &url, const QString &pageText,
                                                 int videoQuality, const QString &videoFormatOption) = 0;
    // Resolution through the video tool; cancelText "stop" cancels it, statusText receives its progress.
    virtual QString CallTryGetNewTubeURLByYTDL(const QString &url, const QString &parameters,
                                               QString &cancelText, QString &statusText) = 0;
    // The formats available for a page.
    virtual QString CallGetListAvailableYTFormats(const QString &pageText, int mode) = 0;
    // Starts a worker that resolves url (or exports its subtitles) and hands the result to callback;
    // returns the job's id. The worker frees itself when it ends.
    virtual int StartYtdlResolve(const QString &url, const QString &parameters, int downloadId,
                                 const TYtdlCallback &callback) = 0;
    virtual int StartYtdlSubtitles(const QString &url, const QString &parameters, int downloadId,
                                   const TYtdlCallback &callback) = 0;
    // Asks a running job to stop; nothing for a job that ended.
    virtual void CancelYtdlJob(int jobId) = 0;
    // The file name a running job last reported, emptied by the call.
    virtual QString TakeYtdlStatus(int jobId) = 0;
    // Whether a video preview was used lately (at most 9 days ago).
    virtual bool IsVideoPreviewRecent() const = 0;

    // The external (torrent) downloader; the bridge stores the external id and state in the record.
    // Starts or resumes the record's external job; true when it runs.
    virtual bool StartExternal(TDownloadFileData &record) = 0;
    // Hands over the record's local ".torrent" file or magnet address (reportWhenAdded: say so when it
    // was handed over before).
    virtual TExternalHandOver SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded) = 0;
    virtual TExternalHandOver SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded) = 0;
    // Pauses the record's external job; its state becomes waiting (with requeue) or stopped once the
    // downloader reports it paused. True when it is paused or complete.
    virtual bool PauseExternal(TDownloadFileData &record, bool requeue) = 0;
    // The record's file in the external downloader (its external name plus suffix) exists; false unless the
    // downloader is active and the record has an external name.
    virtual bool ExternalFileExists(const TDownloadFileData &record, const QString &suffix) = 0;
    // Has the external downloader open the record's file, or show its folder.
    virtual void ExecuteExternalFile(TDownloadFileData &record) = 0;
    virtual void OpenExternalFolder(TDownloadFileData &record) = 0;
    // Lets the external downloader seed the record's completed job again; true when it seeds.
    virtual bool StartSeeding(TDownloadFileData &record) = 0;
    // Stops the seeding of the record's completed job and parks its control file; true when it stopped.
    virtual bool StopSeeding(TDownloadFileData &record) = 0;
    // Brings the parked control file of the record's job back beside the download; true when it is there.
    virtual bool RestoreServiceFiles(TDownloadFileData &record) = 0;
    // Parks the control file of the record's completed job in the list's service folder; true when moved.
    virtual bool MoveServiceFilesToTemp(TDownloadFileData &record, bool keep) = 0;
    // The main timer's tick for list: the downloader's queued reports applied, polls sent, the seeding
    // count recounted and held to the list's limit.
    virtual void ProcessExternalNotifications(TDownloadFileList &list, qint64 tick) = 0;

    // Browser, notices, reports and updates
    // The cookie an open browser page gave for url, among the pages whose links are on host; empty when
    // none.
    virtual QString GetBrowserCookieForURL(const QString &host, const QString &url) = 0;
    // A tray notice for a download (kind 0 to 3), shown while the notice option is on.
    virtual void ShowDownloadNotice(int downloadId, int kind, const QString &message,
                                    const QString &linkCaption, const QString &linkURL, int flags) = 0;
    // The download-complete notice with buttons to open the file and its folder.
    virtual void ShowCompletedNotice(int downloadId, bool allDone) = 0;
    // Queues a download for the statistics report unless it is queued already.
    virtual void QueueQKTopReport(int downloadId) = 0;
    // Runs a silent update check when one is pending, and clears the request.
    virtual void RunPendingUpdateCheck() = 0;
    // Reads the fetched reply of the update check.
    virtual void ProcessUpdateReply(bool showResult) = 0;
    // Reads the fetched news file and shows its headers.
    virtual void ProcessNewsFile() = 0;
    // Hides a visible update-check window.
    virtual void HideUpdateCheckWindow() = 0;
};

// The text for an archive tool's result code.
QString UnzipResultText(int code);
// The text for an error code of the RAR walk (RarErrors).
QString RarErrorText(int code);
