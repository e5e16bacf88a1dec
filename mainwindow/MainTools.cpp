/*
 * Gives the main window its methods for the converter, the helper programs, web requests and
 * plug-in updates, largely by passing the call to the object that does the work. Two methods do
 * more themselves. StartWebRequest collects proxy, user agent and protocol version from the
 * options before starting a thread, and LoadVideoServices swaps the video services module in a
 * fixed order: unload the module and its plug-in, install the waiting file, load both again, then
 * requeue downloads.
 */
#include "mainwindow/MainF.h"

#include <QFileInfo>

#include "downloads/DownloadFileList.h"
#include "downloads/PluginUpdateCheck.h"
#include "downloads/VideoLinks.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "integration/Mp3Tags.h"
#include "integration/PluginManager.h"
#include "integration/TubeFunctions.h"
#include "mainwindow/ConverterHandOff.h"
#include "mainwindow/PluginUpdates.h"
#include "mainwindow/StatisticsReport.h"
#include "mainwindow/ToolPrograms.h"
#include "mainwindow/UpdateCheck.h"
#include "widgets/WindowHelpers.h"
#include "transfer/HTTPsURLThread.h"

bool TMainForm::FindConverter(QString &path, int mode)
{
    return Converter->FindConverter(path, mode);
}

void TMainForm::ReportMissingProgram(const QString &name)
{
    Tools->ReportMissingProgram(name);
}

bool TMainForm::RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                             int downloadId)
{
    return Converter->RunConverter(fileName, extraArguments, quality, mode, downloadId);
}

void TMainForm::AwaitConverterReport(qint32 downloadId)
{
    Converter->AwaitReport(downloadId);
}

void TMainForm::WriteMp3TagsFromName(const QString &fileName)
{
    ::WriteMp3TagsFromName(fileName);
}

bool TMainForm::FetchVideoTool(bool ask, const QString &url)
{
    return Tools->FetchVideoTool(ask, url);
}

bool TMainForm::FetchExternalDownloaderTool(bool ask, const QString &url)
{
    return Tools->FetchExternalDownloaderTool(ask, url);
}

// The tools come from the system's packages, which bring what they need to run.
void TMainForm::FetchVCRuntime(const QString &)
{
}

void TMainForm::StartWebRequest(const QString &url, const QString &postData,
                                std::function<void(const QString &url, const QString &result)> callback)
{
    const TProgrammOptions &options = *ProgrammOptions;
    TProxySettings proxy;
    const bool proxied = ChooseProxyOutsideDownload(url, options, proxy);
    // Any setting that contains "1.1" gives 1; other text, an empty setting included, gives 0.
    const qint32 httpVersion = options.HTTPVer.contains(QLatin1String("1.1")) ? 1 : 0;
    // Without a chosen proxy the thread gets a null pointer, not an empty set of settings.
    THTTPsURLThread::Start(this, url, postData, {}, {}, {}, options.UserAgent, httpVersion, proxied ? &proxy : nullptr,
                           std::move(callback));
}

void TMainForm::RequestModuleCheck()
{
    UpdateCheck->RequestModuleCheck();
}

void TMainForm::ApplyPluginUpdate(const QString &name)
{
    TPluginUpdates(*this).ApplyPluginUpdate(name);
}

void TMainForm::LoadVideoServices(bool updatePresent)
{
    const QString installed = PluginDataDir + VideoServicesPlugin;
    // With updatePresent the call is for a waiting update alone and ends here when there is none;
    // without it the module is loaded in any case.
    if (updatePresent && !QFileInfo::exists(PluginDataDir + PluginUpdateName(VideoServicesPlugin)))
        return;
    if (!VideoServices)
        VideoServices = std::make_unique<TVideoServices>();
    bool reloadPlugin = false;
    if (VideoServices->IsLoaded()) {
        // The module and its plug-in are unloaded before InstallPluginUpdate, so that neither is
        // still in use when the file is replaced.
        UnloadVideoServicesDll();
        CloseShownOptionsWindow(*this);
        if (PluginManager)
            PluginManager->UnloadPlugin(VideoServicesPlugin);
        reloadPlugin = true;
    }
    InstallPluginUpdate(PluginDataDir, VideoServicesPlugin);
    const bool reloaded = reloadPlugin && PluginManager && PluginManager->LoadPluginFile(installed);
    // The plug-in just loaded is taken to be the last in the manager's list, hence Count() - 1.
    if (reloaded)
        attachPlugin(PluginManager->Count() - 1);
    // The copy in the plug-in data directory goes first; the one in the program's own Plugins
    // folder is the fallback.
    VideoServices->Load(QFileInfo::exists(installed)
                            ? installed
                            : AppContext().ProgramDir + QStringLiteral("Plugins/") + VideoServicesPlugin);
    // A first load requeues nothing; this follows a module that was in use and whose plug-in came
    // back.
    if (reloaded && DownloadList)
        DownloadList->RequeueAfterModules(true);
}

void UnloadVideoServicesDll()
{
    // The cast gives null when there is no main window or it is of another type, and the call then
    // does nothing.
    auto *form = dynamic_cast<TMainForm *>(AppContext().MainWindow);
    if (form && form->VideoServices)
        form->VideoServices->Unload();
}

bool TMainForm::IsExcludedFromQKTop(const QString &host) const
{
    return StatisticsReport && StatisticsReport->IsExcluded(host);
}
