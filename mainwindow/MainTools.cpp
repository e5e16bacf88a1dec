#include "mainwindow/MainF.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "integration/Mp3Tags.h"
#include "integration/PluginManager.h"
#include "integration/TubeFunctions.h"
#include "mainwindow/StatisticsReport.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/WindowHelpers.h"

// TODO: the converter, reading a name from the MP3 tags, the tool programs and the module updates; until
// they exist nothing is found, started or fetched.

// Every download that waits for the program would report it again; the user hears of it once per run.
void TMainForm::ReportMissingProgram(const QString &name)
{
    if (ReportedMissingPrograms.contains(name))
        return;
    ReportedMissingPrograms << name;
    const QString text = QStringLiteral("%1 is not installed. Install your system's package \"%1\" (for example "
                                        "with \"sudo apt install %1\") and start the download again.")
                             .arg(name);
    ShowMessageBox({.Caption = MainText(13052), .Text = text, .CountdownSeconds = 60, .Modeless = true});
}

bool TMainForm::FindConverter(QString &, int)
{
    return false;
}

void TMainForm::RunConverter(const QString &, const QString &, int, int, int)
{
}

QString TMainForm::Mp3NameFromTags(const QString &)
{
    return QString();
}

void TMainForm::WriteMp3TagsFromName(const QString &fileName)
{
    ::WriteMp3TagsFromName(fileName);
}

bool TMainForm::FetchVideoTool(bool, const QString &)
{
    return false;
}

bool TMainForm::FetchExternalDownloaderTool(bool, const QString &)
{
    return false;
}

void TMainForm::FetchVCRuntime(const QString &)
{
}

void TMainForm::RequestModuleCheck()
{
    UpdateCheck->RequestModuleCheck();
}

void TMainForm::ApplyPluginUpdate(const QString &)
{
}

void TMainForm::LoadVideoServices(bool updatePresent)
{
    const QString installed = PluginDataDir + VideoServicesPlugin;
    const QString pending = PluginDataDir + QStringLiteral("videoserv_update.so");
    if (updatePresent && !QFileInfo::exists(pending))
        return;
    if (!VideoServices)
        VideoServices = std::make_unique<TVideoServices>();
    bool reloadPlugin = false;
    if (VideoServices->IsLoaded()) {
        UnloadVideoServicesDll();
        // The plug-ins page must not show the plug-in that is being replaced.
        if (auto *options = dynamic_cast<QDialog *>(OptionsWindow.get()); options && options->isVisible())
            options->reject();
        if (PluginManager)
            PluginManager->UnloadPlugin(VideoServicesPlugin);
        reloadPlugin = true;
    }
    if (QFileInfo::exists(pending)) {
        QFile::remove(installed);
        QFile::rename(pending, installed);
    }
    const bool reloaded = reloadPlugin && PluginManager && PluginManager->LoadPluginFile(installed);
    if (reloaded)
        attachPlugin(PluginManager->Count() - 1);
    VideoServices->Load(QFileInfo::exists(installed) ? installed
                                                     : AppContext().ProgramDir + QStringLiteral("Plugins/") +
                                                           VideoServicesPlugin);
    if (reloaded && DownloadList)
        DownloadList->RequeueAfterModules(true);
}

void UnloadVideoServicesDll()
{
    auto *form = dynamic_cast<TMainForm *>(AppContext().MainWindow);
    if (form && form->VideoServices)
        form->VideoServices->Unload();
}

bool TMainForm::IsExcludedFromQKTop(const QString &host) const
{
    return StatisticsReport && StatisticsReport->IsExcluded(host);
}
