#include "mainwindow/MainF.h"

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/PortalSite.h"
#include "foundation/URL.h"
#include "dialogs/AddWindowMirrors.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/QuickSearch.h"
#include "widgets/UrlOptionTags.h"
#include "mainwindow/WebPanel.h"
#include "widgets/WindowHelpers.h"
#include "platform/SystemFacilities.h"

namespace {

// The address the portal knows a download by: its video page when there is one, else its URL. A password
// stays with the download.
QString portalAddress(const TDownloadFileData &download)
{
    return URLWithoutPassword(download.rurlfdt.isEmpty() ? download.URL : download.rurlfdt);
}

// The tray balloon on mirrors that an add window or a download took: count new ones, -1 all known.
void showMirrorsBalloon(TMainForm &form, const QString &name, int count)
{
    if (count <= 0 && count != -1)
        return;
    // The count goes in first: a name may hold "%2" of its own.
    const QString text = count > 0
                             ? form.MainText(14311).replace(QStringLiteral("%2"), QString::number(count))
                             : form.MainText(14312);
    form.ShowTrayBalloon(form.MainText(14310), QString(text).replace(QStringLiteral("%1"), name),
                         BalloonIconInfo, 10);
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

void TMainForm::SearchSameFile(qint32 id)
{
    const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    // The parser names a file the address does not name; the portal knows nothing of that name.
    if (!download->AddressNamesFile())
        return;
    const QString fileName = TURL(download->URL).FileName;
    QString search = PortalSite().PortalSearchURL + QStringLiteral("?st=4&ss=") + URLEncodeStr(fileName);
    if (download->Size > 0)
        search += QStringLiteral("&wantsize=") + QString::number(download->Size);
    // Without the web engine the panel would only offer the address: the user asked to see the results.
    if (!WebPanel->PostsForms()) {
        OpenWithApplication(WebPanelRequest(search, QString(), CoreState().CountryCode).URL, QString());
        return;
    }
    NavigateWebPanel(search, QString());
    if (IWebBrowserControl *browser = WebPanel->Browser())
        guardedStep("Web panel", "focus", [browser] { browser->FocusDocument(); });
}

void TMainForm::OpenReadCommentsPage(qint32 id)
{
    const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download)
        return;
    QString address = URLWithoutPassword(download->GetVideoPageURL(false));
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

void TMainForm::OpenAddCommentPage(qint32 id)
{
    const TDownloadFileData *download = DownloadList ? DownloadList->FindByID(id) : nullptr;
    if (!download || !download->CanReportToTop(true))
        return;
    NavigateWebPanel(PortalSite().PortalCommentURL, QStringLiteral("url=") + URLEncodeStr(portalAddress(*download)));
}

void TMainForm::OpenFindMirrorsPageForUrl(const QString &url)
{
    NavigateWebPanel(PortalSite().PortalFileURL, QStringLiteral("url=") + URLEncodeStr(URLWithoutPassword(url)));
}

bool TMainForm::AddMirrorsFromOptions(const QString &url, const QString &tags)
{
    TUrlOptions options;
    options.URL = url;
    ParseUrlOptions(tags, options);
    if (options.Mirrors.isEmpty())
        return false;
    QString name;
    int count = 0;
    TDownloadFileData *download =
        options.DownloadID > 0 && DownloadList ? DownloadList->FindByID(options.DownloadID) : nullptr;
    if (const auto window = FindAddWindowForUrl(addWindows, options.URL)) {
        name = URLWithoutPassword(options.URL);
        count = window(options.Mirrors);
    } else if (download) {
        name = download->GetFileName();
        count = download->ImportMirrors(options.Mirrors);
        if (count > 0)
            DownloadList->MarkModified();
    } else {
        return false;
    }
    showMirrorsBalloon(*this, name, count);
    return true;
}

void TMainForm::SearchOnSite(const QString &query, int category)
{
    QuickSearch->SearchOnSite(query, category);
}
