#include "integration/Integration.h"

#include "foundation/AppContext.h"
#include "integration/ExtFuncIE.h"
#include "integration/ExternalDownloads.h"
#include "integration/MyBaloonHint.h"
#include "integration/PluginManager.h"
#include "integration/TubeFunctions.h"
#include "services/MainWindowServices.h"
#include "widgets/IMainForm.h"

namespace {

// The core names no display time for a download's notice; it stays until the mouse moved after that.
constexpr int DownloadNoticeMs = 10000;

IMainForm *integrationMainForm()
{
    return dynamic_cast<IMainForm *>(AppContext().MainWindow);
}

// The main window's plug-ins; null while it holds none.
TPluginManager *plugins()
{
    IMainForm *form = integrationMainForm();
    return form ? form->Plugins() : nullptr;
}

// The main window's video-services library; null while it holds none.
TVideoServices *videoServices()
{
    IMainForm *form = integrationMainForm();
    return form ? form->VideoServicesLibrary() : nullptr;
}

// The main window's tray notices; null while it holds none.
TMyBaloonHint *balloonHint()
{
    IMainForm *form = integrationMainForm();
    return form ? form->TrayNotices() : nullptr;
}

} // namespace

void TIntegration::BroadcastEvent(const QString &eventName, const QString &eventText)
{
    if (TPluginManager *manager = plugins())
        manager->BroadcastEvent(eventName, eventText);
}

QString TIntegration::SendEventTo(const QString &pluginFileName, const QString &eventName,
                                  const QString &eventText)
{
    TPluginManager *manager = plugins();
    return manager ? manager->SendEventTo(pluginFileName, eventName, eventText) : QString();
}

bool TIntegration::IsPluginEnabled(const QString &pluginFileName) const
{
    TPluginManager *manager = plugins();
    return manager && manager->IsPluginEnabled(pluginFileName);
}

bool IsVideoServicesEnabled()
{
    return AppContext().Integration && AppContext().Integration->IsPluginEnabled(VideoServicesPlugin);
}

bool TIntegration::IsVideoServicesEnabled() const
{
    return IsPluginEnabled(VideoServicesPlugin);
}

bool TIntegration::CallIsYtdlURL(const QString &host, const QString &url)
{
    TVideoServices *video = videoServices();
    return video && IsVideoServicesEnabled() && video->IsYtdlURL(host, url);
}

QString TIntegration::CallCorrectYouTubeURL(const QString &url)
{
    TVideoServices *video = videoServices();
    return video && IsVideoServicesEnabled() ? video->CorrectYouTubeURL(url) : url;
}

bool TIntegration::CallIsURLFromTubeSite(const QString &host, const QString &url)
{
    TVideoServices *video = videoServices();
    return video && IsVideoServicesEnabled() && video->IsURLFromTubeSite(host, url);
}

// The calls below reach the library whenever it is loaded: the plug-in's switch governs only the
// questions above.
QString TIntegration::CallTryGetNewTubeURLFromHTML(const QString &url, const QString &pageText, int videoQuality,
                                                   const QString &videoFormatOption)
{
    TVideoServices *video = videoServices();
    return video ? video->TryGetNewTubeURLFromHTML(url, pageText, videoQuality, videoFormatOption.toInt()) : QString();
}

QString TIntegration::CallTryGetNewTubeURLByYTDL(const QString &url, const QString &parameters, QString &,
                                                 QString &statusText)
{
    TVideoServices *video = videoServices();
    return video ? video->TryGetNewTubeURLByYTDL(url, parameters, statusText) : QString();
}

QString TIntegration::CallGetListAvailableYTFormats(const QString &pageText, int mode)
{
    TVideoServices *video = videoServices();
    return video ? video->GetListAvailableYTFormats(pageText, mode) : QString();
}

int TIntegration::StartYtdlResolve(const QString &url, const QString &parameters, int downloadId,
                                   const TYtdlCallback &callback)
{
    TVideoServices *video = videoServices();
    return video ? video->StartResolve(url, parameters, downloadId, callback) : 0;
}

int TIntegration::StartYtdlSubtitles(const QString &url, const QString &parameters, int downloadId,
                                     const TYtdlCallback &callback)
{
    TVideoServices *video = videoServices();
    return video ? video->StartSubtitles(url, parameters, downloadId, callback) : 0;
}

void TIntegration::CancelYtdlJob(int jobId)
{
    if (TVideoServices *video = videoServices())
        video->Cancel(jobId);
}

QString TIntegration::TakeYtdlStatus(int jobId)
{
    TVideoServices *video = videoServices();
    return video ? video->TakeStatus(jobId) : QString();
}

bool TIntegration::IsVideoPreviewRecent() const
{
    const IMainForm *form = integrationMainForm();
    return form && form->VideoPreviewRecent();
}

void TIntegration::ShowDownloadNotice(int downloadId, int kind, const QString &message, const QString &linkCaption,
                                      const QString &linkURL, int flags)
{
    if (TMyBaloonHint *hint = balloonHint())
        hint->ShowDownloadNotice(downloadId, kind, message, flags, linkCaption, linkURL, DownloadNoticeMs, false);
}

void TIntegration::ShowCompletedNotice(int downloadId, bool allDone)
{
    if (TMyBaloonHint *hint = balloonHint())
        hint->ShowCompletedNotice(downloadId, allDone);
}

QString TIntegration::GetBrowserCookieForURL(const QString &host, const QString &url)
{
    return ::GetBrowserCookieForURL(host, url);
}

void TIntegration::QueueQKTopReport(int downloadId)
{
    if (IMainForm *form = integrationMainForm())
        form->QueueStatisticsReport(downloadId);
}

bool TIntegration::StartExternal(TDownloadFileData &record)
{
    return ::StartExternal(record);
}

TExternalHandOver TIntegration::SendTorrentToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    return ::SendTorrentToExternal(record, reportWhenAdded);
}

TExternalHandOver TIntegration::SendMagnetToExternal(TDownloadFileData &record, bool reportWhenAdded)
{
    return ::SendMagnetToExternal(record, reportWhenAdded);
}

bool TIntegration::PauseExternal(TDownloadFileData &record, bool requeue)
{
    return ::PauseExternal(record, requeue);
}

bool TIntegration::ExternalFileExists(const TDownloadFileData &record, const QString &suffix)
{
    return ::ExternalFileExists(record, suffix);
}

void TIntegration::ExecuteExternalFile(TDownloadFileData &record)
{
    ::ExecuteExternalFile(record);
}

void TIntegration::OpenExternalFolder(TDownloadFileData &record)
{
    ::OpenExternalFolder(record);
}

bool TIntegration::StartSeeding(TDownloadFileData &record)
{
    return ::StartSeeding(record);
}

bool TIntegration::StopSeeding(TDownloadFileData &record)
{
    return ::StopSeeding(record);
}

bool TIntegration::RestoreServiceFiles(TDownloadFileData &record)
{
    return ::RestoreServiceFiles(record);
}

bool TIntegration::MoveServiceFilesToTemp(TDownloadFileData &record, bool keep)
{
    return ::MoveServiceFilesToTemp(record, keep);
}

void TIntegration::ProcessExternalNotifications(TDownloadFileList &list, qint64 tick)
{
    ::ProcessExternalNotifications(list, tick);
}

void TIntegration::RunPendingUpdateCheck()
{
    if (IMainForm *form = integrationMainForm())
        form->RunPendingUpdateCheck();
}

void TIntegration::ProcessUpdateReply(bool showResult)
{
    if (IMainForm *form = integrationMainForm())
        form->ProcessUpdateReply(showResult);
}

void TIntegration::ProcessNewsFile()
{
    if (IMainForm *form = integrationMainForm())
        form->ProcessNewsFile();
}

void TIntegration::HideUpdateCheckWindow()
{
    if (IMainForm *form = integrationMainForm())
        form->HideUpdateCheckWindow();
}
