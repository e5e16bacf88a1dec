#include "mainwindow/MainF.h"

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/PortalSite.h"
#include "foundation/URL.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/WebPanel.h"
#include "platform/SystemFacilities.h"

namespace {

// The address the portal knows a download by: its video page when there is one, else its URL.
QString portalAddress(const TDownloadFileData &download)
{
    return download.rurlfdt.isEmpty() ? download.URL : download.rurlfdt;
}

} // namespace

void TMainForm::NavigateWebPanel(const QString &url, const QString &postData)
{
    WebPanel->NavigateWebPanel(url, postData);
}

bool TMainForm::WebEngineAvailable() const
{
    return WebEngineBuilt() && !SystemFacilities().IsAdministrator();
}

bool TMainForm::ShowBanners() const
{
    return banners && !banners->Entries().isEmpty();
}

// TODO: search the portal for the download's file name and size.
void TMainForm::SearchSameFile(qint32 id)
{
    PendingCommand(QStringLiteral("SearchSameFile(%1)").arg(id));
}

void TMainForm::OpenReadCommentsPage(qint32 id)
{
    const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    QString address = download->GetVideoPageURL(false);
    if (address.isEmpty())
        address = portalAddress(*download);
    NavigateWebPanel(PortalSite().PortalFileURL, QStringLiteral("readcomments=1&url=") + URLEncodeStr(address));
}

void TMainForm::OpenFindMirrorsPage(qint32 id)
{
    const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    NavigateWebPanel(PortalSite().PortalFileURL, QStringLiteral("did=") + QString::number(id) +
                                                     QStringLiteral("&url=") + URLEncodeStr(portalAddress(*download)));
}

void TMainForm::OpenFindMirrorsPageForUrl(const QString &url)
{
    NavigateWebPanel(PortalSite().PortalFileURL, QStringLiteral("url=") + URLEncodeStr(url));
}

// TODO: the mirrors of the tag string into the open add window or the download; until then a hand-over's
// mirrors reach a new add window only.
bool TMainForm::AddMirrorsFromOptions(const QString &, const QString &)
{
    return false;
}

void TMainForm::SearchOnSite(const QString &query, int category)
{
    QuickSearch->SearchOnSite(query, category);
}
