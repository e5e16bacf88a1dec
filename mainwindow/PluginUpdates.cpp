/*
 * Turns an offered plug-in update into a download, and in a separate later step installs the file
 * once it is in place. CheckPluginUpdate filters the offer and queues the download;
 * ApplyPluginUpdate looks for the placed file and installs it. The two steps meet only in
 * PluginDataDir and in the names derived from the plug-in's file name.
 */
#include "mainwindow/PluginUpdates.h"

#include <QDialog>
#include <QFileInfo>

#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "downloads/PluginUpdateCheck.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "integration/PluginManager.h"
#include "mainwindow/MainF.h"
#include "mainwindow/UpdateReply.h"
#include "services/IntegrationServices.h"

namespace {

constexpr int InformationCaption = 13051;
constexpr int UpdatedText = 15570;

// The update's download: under a name of the program's own (never the server's), checked at its end.
TNewDownload updateDownload(const TPluginUpdateItem &item, const QString &installed, const QString &folder)
{
    // The trimmed version goes into both the visible comment and the check data: " 1.2 " for a
    // plug-in x.so gives "Update x.so to 1.2".
    const QString version = item.Version.trimmed();
    TNewDownload download;
    download.URL = item.UpdateUrl;
    download.SaveDir = folder;
    download.Comment = QStringLiteral("Update ") + item.Name + QStringLiteral(" to ") + version;
    download.SaveAs = PluginUpdatePartName(item.Name);
    download.NodeID = 1;
    download.Priority = PriorityHigh;
    download.ImgSrcForID =
        item.Name == VideoServicesPlugin ? ModuleMarks::VideoServices : ModuleMarks::PluginUpdate;
    download.ProxyID = 0;
    download.FTPSSLType = 1;
    download.UpdateExisting = true;
    download.videoq = -1;
    // The expected digest and both versions travel with the download, so the check at its end
    // needs nothing from the offer.
    download.PluginUpdate = TPluginUpdateCheck{
        .Plugin = item.Name, .InstalledVersion = installed, .OfferedVersion = version, .Sha256 = item.Sha256};
    return download;
}

} // namespace

TPluginUpdates::TPluginUpdates(TMainForm &form) : form(form) {}

void TPluginUpdates::CheckPluginUpdate(const TPluginUpdateItem &item)
{
    TPluginManager *plugins = form.PluginManager.get();
    if (!plugins || !form.DownloadList || !plugins->IsPluginEnabled(item.Name))
        return;
    const QString installed = plugins->GetPluginVersion(item.Name);
    // An offer that is not newer, or has no address, is ordinary and ends silently; the two
    // refusals below leave a warning in the log.
    if (!IsNewerVersion(installed, item.Version) || item.UpdateUrl.isEmpty())
        return;
    // Kept in a variable because constData() points into this array, which must outlive the
    // qWarning call.
    const QByteArray name = item.Name.toUtf8();
    if (!item.UpdateUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        qWarning("Plug-in update of %s skipped: its address is not https", name.constData());
        return;
    }
    // Without a well-formed digest the finished file could not be compared with anything, so it is
    // not fetched at all.
    if (!IsSha256Text(item.Sha256)) {
        qWarning("Plug-in update of %s skipped: it names no sha256 digest", name.constData());
        return;
    }
    form.DownloadList->AddDownload(updateDownload(item, installed, form.PluginDataDir));
}

void TPluginUpdates::ApplyPluginUpdate(const QString &name)
{
    const QString plugin = name + QStringLiteral(".so");
    // Tested before the settings window is closed, so a call with nothing to install leaves that
    // window open.
    if (!QFileInfo::exists(form.PluginDataDir + PluginUpdateName(plugin)))
        return;
    CloseShownOptionsWindow(form);
    // What cannot be replaced now the plug-in loader installs at the next start.
    if (!InstallPluginUpdate(form.PluginDataDir, plugin))
        return;
    form.ShowMessageBox(
        {.Icon = MessageBoxInformation,
         .Caption = form.MainText(InformationCaption),
         .Text = FormatTemplate(form.MainText(UpdatedText), plugin, AppContext().ApplicationTitle),
         .CountdownSeconds = 30});
}

void CloseShownOptionsWindow(TMainForm &form)
{
    // The cast gives null when there is no window or it is not a QDialog, and then nothing
    // happens. reject() ends the dialog as cancelled, not accepted.
    if (auto *options = dynamic_cast<QDialog *>(form.OptionsWindow.get()); options && options->isVisible())
        options->reject();
}
