#include "integration/BrowserHandOver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/HandOffFile.h"
#include "integration/ExtFuncIE.h"
#include "mainwindow/HandOverValues.h"
#include "platform/ExtensionValues.h"
#include "platform/HandOverFrame.h"

namespace {

void writeLinkList(const QString &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    THandOffList list;
    list.PageReferer = object.value(QStringLiteral("referer")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("links")).toArray()) {
        const QJsonObject link = entry.toObject();
        list.Links.append(THandOffLink{.URL = link.value(QStringLiteral("url")).toString(),
                                       .Comment = link.value(QStringLiteral("description")).toString(),
                                       .Referer = list.PageReferer});
    }
    if (!writeHandOffFile(list))
        qWarning("Hand-over: the links of a browser page could not be written to the hand-off file");
}

} // namespace

void TakeBrowserValues(THandOverValues &values)
{
    const QString page = values.Take(BrowserPageValueName);
    if (!page.isEmpty())
        BrowserPageReports().AddReport(page);
    const QString links = values.Take(AddingURLsListValueName);
    if (!links.isEmpty())
        writeLinkList(links);
}
