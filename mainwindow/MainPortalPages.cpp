#include "mainwindow/MainF.h"

#include <QUrl>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/PortalSite.h"
#include "foundation/URL.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/QuickSearch.h"

namespace {

QString queryJoin(const QString &url)
{
    return url.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
}

// The address the portal knows a download by: its video page when there is one, else its URL.
QString portalAddress(const TDownloadFileData &download)
{
    return download.rurlfdt.isEmpty() ? download.URL : download.rurlfdt;
}

} // namespace

// There is no embedded browser on this desktop: the page opens in the desktop's browser, which cannot
// be handed a form, so the form's fields travel in the query instead.
void TMainForm::NavigateWebPanel(const QString &url, const QString &postData)
{
    guardedStep("Portal", "open a page", [&] {
        const QString address = postData.isEmpty()
                                    ? url + queryJoin(url) + QStringLiteral("country=") + CoreState().CountryCode
                                    : url + queryJoin(url) + postData;
        const QString scheme = QUrl(address).scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return;
        if (OpenWithApplication(address, QString()))
            WebPanelLocation = address;
    });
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
