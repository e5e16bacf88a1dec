/*
 * Reads and changes single downloads for plug-ins. The plain queries take the bare id as their
 * whole parameter text, while the commands that change or show a download take a tag string and
 * find it through its id tag. The latter answer "0" first and "1" only once the work is done, so
 * an early return or an exception leaves "0" standing. The external downloader's two commands
 * address the download list instead of one download.
 */
#include "integration/QKCommands.h"

#include <QMutexLocker>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/TagStrings.h"
#include "widgets/IMainForm.h"

namespace {

TDownloadFileData *taggedDownload(const QString &parameters)
{
    return QKDownloadOf(GetTagValue(parameters, QStringLiteral("id")));
}

void getDownloadInfo(const QString &parameters, QString &result)
{
    // With no such download the answer stays as it came in, which is the empty text when
    // RunCommand is the caller.
    if (TDownloadFileData *download = QKDownloadOf(parameters))
        download->GetStatusXml(result);
}

void getDownloadTask(const QString &parameters, QString &result)
{
    if (TDownloadFileData *download = QKDownloadOf(parameters))
        result = download->TaskTag;
}

// Puts the five mirror tags one to a line. Trimming takes away empty lines at both ends only: with
// mirror1 and mirror3 filled and mirror2 empty, the empty line between them stays.
QString joinedMirrors(const QString &parameters)
{
    QStringList mirrors;
    for (int number = 1; number <= 5; ++number)
        mirrors << GetTagValue(parameters, QStringLiteral("mirror%1").arg(number));
    return mirrors.join(QStringLiteral("\r\n")).trimmed();
}

void setDownloadInfo(const QString &parameters, QString &result)
{
    result = QStringLiteral("0");
    if (parameters.trimmed().isEmpty())
        return;
    TDownloadFileData *download = taggedDownload(parameters);
    if (!download)
        return;
    const auto tag = [&parameters](const char *name) { return GetTagValue(parameters, QLatin1String(name)); };
    // Without the tag the name stays; an empty tag clears it.
    const QString saveAs =
        parameters.contains(QLatin1String("<filename>")) ? tag("filename") : QStringLiteral("_EMPTY_");
    // A sectionslimit or category tag that holds no number is handed over as 0.
    download->ApplyPluginProperties(tag("url"), tag("savepath"), tag("description"), saveAs,
                                    QKTagNumber(parameters, QStringLiteral("sectionslimit"), 0),
                                    QKTagNumber(parameters, QStringLiteral("category"), 0), tag("referer"),
                                    joinedMirrors(parameters), tag("cookies"));
    result = QStringLiteral("1");
}

void getMaxSections(const QString &parameters, QString &result)
{
    if (TDownloadFileData *download = QKDownloadOf(parameters))
        result = QString::number(download->GetMaxSections(false));
}

void addStringToLog(const QString &parameters, QString &result)
{
    result = QStringLiteral("0");
    TDownloadFileData *download = taggedDownload(parameters);
    const QString line = GetTagValue(parameters, QStringLiteral("logstring"));
    const qint32 kind = QKTagNumber(parameters, QStringLiteral("type"), qint32(TLogKind::Information));
    // The range is checked on the plain number, before the cast below, so Log receives only kinds
    // from Sent to Error. A call without a readable type is logged as Information.
    if (!download || line.isEmpty() || kind < qint32(TLogKind::Sent) || kind > qint32(TLogKind::Error))
        return;
    download->Log(0, TLogKind(kind), line);
    result = QStringLiteral("1");
}

void showDownloadProperties(const QString &parameters, QString &result)
{
    result = QStringLiteral("0");
    TDownloadFileData *download = taggedDownload(parameters);
    IMainForm *form = QKHostForm();
    // The window has a say too: when it does not show the properties, the answer remains "0".
    if (download && form && form->ShowPluginProperties(download))
        result = QStringLiteral("1");
}

void showDownloadWindow(const QString &parameters, QString &result)
{
    result = QStringLiteral("0");
    if (TDownloadFileData *download = taggedDownload(parameters)) {
        download->ShowProgressWindow(false);
        result = QStringLiteral("1");
    }
}

void deleteID(const QString &parameters, QString &result)
{
    result = QStringLiteral("0");
    TDownloadFileData *download = taggedDownload(parameters);
    if (!download)
        return;
    const bool completedOnly = QKTagNumber(parameters, QStringLiteral("completedonly"), 0) != 0;
    const bool withFile = QKTagNumber(parameters, QStringLiteral("withfile"), 0) != 0;
    // The id goes over as text closed by a blank, 12 as "12 ", the same form the start and stop
    // commands use for their id lists. Nothing may use download after this call, as the deletion
    // can end its life.
    if (download->List->DeleteByIDs(QString::number(download->ID) + u' ', completedOnly, withFile))
        result = QStringLiteral("1");
}

// The external downloader reports from its own threads: this only queues the report.
void setDownloadInfoFromExtDownloader(const QString &parameters, QString &result)
{
    // The answer is "0" whether or not the report was queued, so a plug-in can't tell the two
    // apart by it.
    result = QStringLiteral("0");
    if (TDownloadFileList *list = QKDownloadList())
        list->QueueExternalNotification(parameters);
}

void setOptionsFromExtDownloader(const QString &parameters, QString &)
{
    TDownloadFileList *list = QKDownloadList();
    if (!list)
        return;
    // Both limits are written on every call. A tag that is missing or holds no number sets 10
    // rather than keeping the former value, so a call with maxratio alone also puts ExternalMax at
    // 10.
    list->ExternalMax = QKTagNumber(parameters, QStringLiteral("maxnumseed"), 10);
    list->ExternalRatioLimit = QKTagNumber(parameters, QStringLiteral("maxratio"), 10);
}

} // namespace

const QList<TQKCommand> &QKDownloadCommands()
{
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // valid for the command lookup. Names must be lower case, because the action is folded to
    // lower case before it is compared.
    static const QList<TQKCommand> commands = {
        {"getdownloadinfobyid", getDownloadInfo},
        {"getdownloadtaskbyid", getDownloadTask},
        {"setdownloadinfobyid", setDownloadInfo},
        {"getmaxsectionsbyid", getMaxSections},
        {"addstringtolog", addStringToLog},
        {"showdownloadproperties", showDownloadProperties},
        {"showdownloadwindow", showDownloadWindow},
        {"deleteid", deleteID},
        {"setdownloadinfofromextdownloaderbyid", setDownloadInfoFromExtDownloader},
        {"setoptionsfromextdownloader", setOptionsFromExtDownloader},
    };
    return commands;
}
