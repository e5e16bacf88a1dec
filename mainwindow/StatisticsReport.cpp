/*
 * Keeps a queue of download ids and reports one download per call to the web address in the
 * options. SendNext takes the oldest id, looks its record up again, lets reportedFile choose the
 * address and name, and starts a request with them as name=value pairs. The id leaves the queue
 * before the record is checked, so a download that is gone or may not be reported is dropped and
 * not tried again.
 */
#include "mainwindow/StatisticsReport.h"

#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "integration/Mp3Tags.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"

namespace {

// A game portal's pages name the product in their last path part.
const QString GamePortalFragment = QStringLiteral("games.");

struct TReportedFile
{
    QString address;
    QString name;
};

TReportedFile reportedFile(const TDownloadFileData &download)
{
    const QString page = download.rurlfdt;
    if (page.isEmpty())
        return {download.URL, TURL(download.URL).FileName};
    // A page ending in "/puzzle/chess" gives the name "chess".
    if (page.contains(GamePortalFragment))
        return {page, page.mid(page.lastIndexOf(u'/') + 1)};
    QString address = page;
    // Undoes the percent-encoding of "?v=", so "watch%3Fv%3Dab1" becomes "watch?v=ab1".
    address.replace(QLatin1String("%3Fv%3D"), QLatin1String("?v="));
    if (const qsizetype secure = address.indexOf(QLatin1String("https://")); secure >= 0)
        address.replace(secure, 8, QStringLiteral("http://"));
    if (const qsizetype tail = address.indexOf(QLatin1String("&noredirect=1")); tail >= 0)
        address.truncate(tail);
    return {address, download.GetFileName()};
}

bool containsAny(const QString &text, const QStringList &entries)
{
    // Every text contains the empty string, so without the first test one blank entry would
    // exclude all hosts.
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &entry) { return !entry.isEmpty() && text.contains(entry); });
}

} // namespace

TStatisticsReport::TStatisticsReport(TMainForm &form) : form(form)
{
}

void TStatisticsReport::QueueReport(qint32 downloadID)
{
    const QString id = QString::number(downloadID);
    if (!Queue.contains(id))
        Queue.append(id);
}

bool TStatisticsReport::IsExcluded(const QString &host) const
{
    // An entry equal to the host is found inside it as well.
    return containsAny(host, form.QKTopExcludedHosts) || containsAny(host, form.QKTopIgnoredSites);
}

// Download addresses may carry tokens: they go out only over https to an address the user set.
void TStatisticsReport::SendNext()
{
    if (!form.DownloadList || Queue.isEmpty())
        return;
    const TProgrammOptions &options = *form.ProgrammOptions;
    const QString reportURL = options.QKTopReportURL;
    // The waiting ids are dropped too, so setting an address later does not send reports gathered
    // before.
    if (!reportURL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        Queue.clear();
        return;
    }
    guardedStep("Statistics report", "send", [&] {
        TDownloadFileData *download = form.DownloadList->FindByID(Queue.takeFirst().toInt());
        if (!download || !download->CanReportToTop(false))
            return;
        QString tags;
        if (download->IsMp3() && download->State == StateDownloaded) {
            tags = ReadMp3ReportTags(download->FileName);
            // The playing time is added only to tags that were found, never sent alone.
            if (!tags.isEmpty())
                tags += ReadMp3ReportLength(download->FileName, download->Size);
        } else {
            download->stodt = 1;
        }
        const TReportedFile file = reportedFile(*download);
        // Address, country and name are encoded so that an "&" in them does not start a new field.
        // The tags are appended as they are and must come ready for the body.
        QString body = QStringLiteral("u=") + URLEncodeStr(file.address) + QStringLiteral("&s=") +
                       QString::number(download->Size);
        if (!options.CountryCode.isEmpty())
            body += QStringLiteral("&c=") + URLEncodeStr(options.CountryCode);
        body += QStringLiteral("&f=") + URLEncodeStr(file.name) + tags;
        form.StartWebRequest(reportURL, body, nullptr);
        form.DownloadList->MarkModified();
    });
}
