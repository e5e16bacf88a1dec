/*
 * Starts and stops groups of downloads, switches the speed mode and the download limit, and builds
 * the status texts plug-ins can show. The commands that act leave the answer empty;
 * getDownloadIDs, getStatus and getDownloading fill it. Id lists and the schedule go straight to
 * the download list, while whole categories, "all" and the limits go through the main window. The
 * status texts join the window's translated phrases with sizes and speeds from small helpers, and
 * their lines are parted by CR LF.
 */
#include "integration/QKCommands.h"

#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadInfoArrays.h"
#include "downloads/DownloadTypes.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/IMainForm.h"

namespace {

void startDownloads(const QString &parameters, QString &)
{
    // Trimming and then adding one blank closes every id the same way, the last included: " 3 7"
    // becomes "3 7 ". Blank text does nothing and is never passed on as an empty list.
    const QString ids = parameters.trimmed();
    if (TDownloadFileList *list = QKDownloadList(); list && !ids.isEmpty())
        list->StartByIDs(ids + u' ', false, false);
}

void stopDownloads(const QString &parameters, QString &)
{
    const QString ids = parameters.trimmed();
    if (TDownloadFileList *list = QKDownloadList(); list && !ids.isEmpty())
        list->StopByIDs(ids + u' ');
}

void getDownloadIDs(const QString &parameters, QString &result)
{
    if (TDownloadFileList *list = QKDownloadList())
        list->GetIDsByState(parameters, result);
}

void startScheduled(const QString &, QString &)
{
    if (TDownloadFileList *list = QKDownloadList())
        list->QueueAll(true, false);
}

void stopScheduled(const QString &, QString &)
{
    if (TDownloadFileList *list = QKDownloadList()) {
        // StopAll needs a place for the ids it stopped; the command has no answer, so they are
        // dropped.
        QString stoppedIDs;
        list->StopAll(false, true, false, stoppedIDs);
    }
}

void startAll(const QString &, QString &)
{
    if (IMainForm *form = QKHostForm())
        form->StartAllDownloads();
}

void stopAll(const QString &, QString &)
{
    if (IMainForm *form = QKHostForm())
        form->StopAllDownloads();
}

void startNode(const QString &parameters, QString &)
{
    // Text that is no number means node 1. Whether the nodes below are started as well follows the
    // user's option for showing their downloads, and stopNode keeps to the same rule.
    if (IMainForm *form = QKHostForm())
        form->StartCategoryDownloads(QKNumber(parameters, 1), form->Options().ShowDownloadsFromSubNodes);
}

void stopNode(const QString &parameters, QString &)
{
    if (IMainForm *form = QKHostForm())
        form->StopCategoryDownloads(QKNumber(parameters, 1), form->Options().ShowDownloadsFromSubNodes);
}

void changeSpeed(const QString &parameters, QString &)
{
    const qint32 number = QKNumber(parameters, 0);
    IMainForm *form = QKHostForm();
    // The mode is changed only once the options are loaded; until then the command does nothing.
    if (!form || !form->LoadedOptions())
        return;
    // Numbers 1 to 4 name the limited modes in the options' order; anything else is unlimited.
    form->ChooseSpeedMode(number >= 1 && number <= 4 ? number : 0);
}

void changeMaxDownloads(const QString &parameters, QString &)
{
    const qint32 limit = QKNumber(parameters, 0);
    IMainForm *form = QKHostForm();
    // A limit outside 1 to 10 is ignored, not moved to the nearest bound: 11 leaves the present
    // limit alone. Unreadable text counts as 0 and is ignored as well.
    if (form && form->LoadedOptions() && limit >= 1 && limit <= 10)
        form->ChangeMaxDownloads(limit);
}

QString qkListCommandsSizeText(const IMainForm &form, qint64 bytes)
{
    return form.SizeToText(2, 1, bytes);
}

QString speedText(const IMainForm &form, qint64 bytesPerSecond)
{
    const TProgrammOptions *options = form.LoadedOptions();
    // While no options are loaded, the byte sizes setting counts as off.
    return FormatSpeedText(bytesPerSecond, options && options->IUseByteSizes);
}

QString seedingHeader(int seeding)
{
    return DownloadStateNames[StateSeeding] + QStringLiteral(": ") + QString::number(seeding);
}

// Adds up the whole External list, whatever state its entries are in.
qint64 totalUploadSpeed(const TDownloadFileList &list)
{
    qint64 total = 0;
    for (const TDownloadFileData *download : list.External)
        total += download->UploadSpeed;
    return total;
}

QString progressLine(IMainForm &form, TDownloadFileList &list)
{
    qint64 total = 0;
    qint64 remaining = 0;
    const qint32 remainingShare = list.GetTotals(total, remaining, 1);
    // A remaining share of 35 gives 65. The remainder keeps the figure between 0 and 99, so a
    // remaining share of 0 is shown as 0, not 100.
    const qint32 done = (100 - remainingShare) % 100;
    return form.LanguageText(TLanguageSection::DownloadProgressForm, 17016) + u' ' + QString::number(done) +
           QStringLiteral("% ") + form.LanguageText(TLanguageSection::DownloadProgressForm, 17030) + u' ' +
           qkListCommandsSizeText(form, total);
}

void getStatus(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    TDownloadFileList *downloads = form ? form->DownloadFileList() : nullptr;
    if (!downloads)
        return;
    TDownloadFileList &list = *downloads;
    const int active = form->ActiveDownloads();
    // This line is there even with nothing active; the paused, queued, progress and seeding lines
    // join it only when they have something to tell.
    QStringList lines{FormatTemplate(form->MainText(12031), QString::number(active))};
    if (const qint32 paused = list.GetPausedCount(); paused > 0)
        lines << FormatTemplate(form->MainText(12033), QString::number(paused));
    // Queued downloads and the overall progress are reported only while something is running.
    if (active > 0) {
        if (const qint32 queued = list.GetQueuedCount(); queued > 0)
            lines << FormatTemplate(form->MainText(12032), QString::number(queued));
        lines << progressLine(*form, list)
              << speedText(*form, list.GetTotalSpeed());
    }
    // The empty entry becomes a blank line that sets the seeding part off. Upload speeds carry a
    // leading "-", here and in the seeding lines.
    if (const int seeding = form->SeedingDownloads(); seeding > 0)
        lines << QString() << seedingHeader(seeding)
              << u'-' + speedText(*form, totalUploadSpeed(list));
    result = lines.join(QStringLiteral("\r\n"));
}

QString downloadingLine(const IMainForm &form, int number, const TDownloadingFileInfo &entry)
{
    QString progress = QStringLiteral("0% ");
    QString total;
    // A known size gives a percentage and the total; size 0 with data received gives the amount so
    // far; anything else, such as a negative size, stays at "0% ".
    if (entry.Size > 0) {
        // Dividing as double keeps the fraction that whole numbers would lose, and the cast then
        // cuts it off: 50 of 200 bytes gives 25, and 1999 of 2000 gives 99.
        progress = QString::number(qint64(double(entry.Downloaded) / double(entry.Size) * 100)) +
                   QStringLiteral("% ");
        total = u' ' + form.LanguageText(TLanguageSection::GeneralMessages, 13074) + u' ' +
                qkListCommandsSizeText(form, entry.Size);
    } else if (entry.Size == 0 && entry.Downloaded > 0) {
        progress = qkListCommandsSizeText(form, entry.Downloaded);
    }
    // The number is filled in before the file name is joined on, so a "%1" inside a file name
    // stays as it is. The line brings its own leading break, so an answer that starts with it
    // starts with CR LF.
    return QStringLiteral("\r\n%1. ").arg(number) + entry.FileName + QStringLiteral(" - ") + progress +
           total + QStringLiteral(". ") + speedText(form, entry.Speed);
}

QString seedingLine(const IMainForm &form, int number, const TDownloadFileData &download)
{
    return QStringLiteral("\r\n%1. ").arg(number) + download.GetFileName() + QStringLiteral(" - ") +
           qkListCommandsSizeText(form, download.Size) + QStringLiteral(" [R=") +
           FormatDecimals(download.ShareRatio, 2) + QStringLiteral("]. ") +
           u'-' + speedText(form, download.UploadSpeed);
}

void getDownloading(const QString &, QString &result)
{
    IMainForm *form = QKHostForm();
    TDownloadFileList *downloads = form ? form->DownloadFileList() : nullptr;
    if (!downloads)
        return;
    TDownloadFileList &list = *downloads;
    const int active = form->ActiveDownloads();
    if (active > 0) {
        TDownloadingFileInfoArray info;
        // The array has a fixed number of places, so downloads beyond them are not listed.
        info.Count = std::min(active, int(info.Items.size()));
        list.FillDownloadingInfo(info);
        // Fewer entries than Count may have been filled in; the first one without an id above 0
        // ends the list.
        for (int index = 0; index < info.Count && info.Items[size_t(index)].ID > 0; ++index)
            result += downloadingLine(*form, index + 1, info.Items[size_t(index)]);
    } else {
        // With nothing active, the answer opens with the same sentence as the first line of
        // getStatus.
        result = FormatTemplate(form->MainText(12031), QString::number(active));
    }
    const int seeding = form->SeedingDownloads();
    if (seeding <= 0)
        return;
    // Two breaks leave a blank line before the header; the lines that follow bring their own.
    result += QStringLiteral("\r\n\r\n") + seedingHeader(seeding);
    // Counts only the lines written, so entries skipped for another state leave no gap in the
    // numbering.
    int number = 0;
    for (const TDownloadFileData *download : std::as_const(list.External))
        if (download->extdstate == ExternalStateSeeding)
            result += seedingLine(*form, ++number, *download);
}

} // namespace

const QList<TQKCommand> &QKListCommands()
{
    // Names are matched letter by letter, so startsheduled and stopsheduled must keep this
    // spelling for plug-ins to reach them.
    static const QList<TQKCommand> commands = {
        {"startdownloads", startDownloads},
        {"stopdownloads", stopDownloads},
        {"getdownloadidslist", getDownloadIDs},
        {"startsheduled", startScheduled},
        {"stopsheduled", stopScheduled},
        {"startall", startAll},
        {"stopall", stopAll},
        {"startnode", startNode},
        {"stopnode", stopNode},
        {"changespeed", changeSpeed},
        {"changemaxdownloads", changeMaxDownloads},
        {"getstatus", getStatus},
        {"getdownloading", getDownloading},
    };
    return commands;
}
