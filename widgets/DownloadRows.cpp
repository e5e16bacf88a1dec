/*
 * Turns a download's record into the texts and image numbers of its list row, and decides whether
 * the row belongs under a chosen tree node. DownloadRowCells asks DownloadCellText for each
 * visible column, which leaves the state column to DownloadStateCellText. The functions only read
 * the record; display settings and captions arrive in the TDownloadRowContext.
 */
#include "widgets/DownloadRows.h"

#include <limits>

#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "foundation/DateTimeValue.h"
#include "foundation/NetDeclarations.h"
#include "foundation/NumberTexts.h"
#include "foundation/ShownDates.h"
#include "foundation/URL.h"

namespace {

// Marks a size that is not known: such a size gives an empty cell and no percentage.
constexpr qint64 UnknownSize = std::numeric_limits<qint64>::max();

bool inStatusFilter(const TDownloadFileData &download, qint32 nodeID)
{
    using namespace TReservedNodeID;
    // Indexed by the download's State, so the entries must follow the state numbers: 0 and 1 fall
    // under Paused, 4 and 5 under WithErrors.
    static constexpr qint32 FilterOfState[] = {Paused,     Paused,     Completed,     Downloading,
                                               WithErrors, WithErrors, WaitingInQueue};
    // The status root takes every state but StateDownloaded. DefaultCategory serves here as the
    // answer for no match, also for a state beyond the table.
    const qint32 filter = nodeID == StatusRoot
                              ? (download.State == StateDownloaded ? DefaultCategory : StatusRoot)
                          : download.State < std::size(FilterOfState) ? FilterOfState[download.State]
                                                                      : DefaultCategory;
    // A download can show under more than one node: a scheduled one also under Scheduled, a
    // completed one that seeds externally also under Seeding.
    return filter == nodeID || (nodeID == Scheduled && download.Sheduled) ||
           (nodeID == Seeding && filter == Completed && download.extdstate == ExternalSeeding);
}

QString sizeCell(qint64 bytes, const TDownloadRowContext &context)
{
    return bytes > 0 && bytes != UnknownSize ? SizeText(context.UseByteSizes, 2, 1, bytes) : QString();
}

QString speedCell(const TDownloadFileData &download, const TDownloadRowContext &context)
{
    if (download.Speed > 0)
        return FormatSpeedText(download.Speed, context.UseByteSizes);
    // A seeding download only uploads: its figure is named so, never shown as a negative download.
    if (download.UploadSpeed > 0)
        return QStringLiteral("UP: ") + FormatSpeedText(download.UploadSpeed, context.UseByteSizes);
    return QString();
}

QString stateCaption(quint8 state)
{
    // A state number beyond the names gives an empty caption instead of a read past the list.
    return state < DownloadStateNames.size() ? DownloadStateNames[state] : QString();
}

} // namespace

QString SizeText(bool useByteSizes, int decimalsMbGb, int decimalsKb, qint64 bytes)
{
    // The decimals matter only for sizes written with units; plain byte counts ignore them.
    return useByteSizes ? FormatThousands(bytes) : FormatSizeText(decimalsMbGb, decimalsKb, bytes);
}

bool DownloadShownByNode(const TDownloadFileData &download, qint32 nodeID, const QString &shownCategoryIDs,
                         bool showFromSubNodes)
{
    using namespace TReservedNodeID;
    const bool trashed = download.NodeID == Trash;
    // Status nodes are settled first, by state instead of category, and never show what is in the
    // trash.
    if (nodeID == StatusRoot || (nodeID >= Downloading && nodeID <= 39))
        return !trashed && inStatusFilter(download, nodeID);
    if (trashed)
        return nodeID == Trash;
    // Trashed downloads have been dealt with above, so this node shows all the others.
    if (nodeID == DefaultCategory)
        return true;
    if (!showFromSubNodes)
        return download.NodeID == nodeID;
    // The spaces keep one number from matching inside another: " 4 12 " holds " 12 " but not " 2
    // ". The list therefore needs a space at both ends, and must name the chosen node itself if
    // its own downloads are to show.
    return shownCategoryIDs.contains(u' ' + QString::number(download.NodeID) + u' ');
}

// Gives -1 when there is no usable size, which also avoids dividing by zero. The result is cut,
// not rounded: 999 of 1000 bytes give 99.
int DownloadPercent(const TDownloadFileData &download)
{
    if (download.Size <= 0 || download.Size == UnknownSize)
        return -1;
    // Widened so that the product of a huge download stays exact.
    return int(__int128(download.DownloadedSize) * 100 / download.Size);
}

QString DownloadStateCellText(const TDownloadFileData &download, const TDownloadRowContext &context)
{
    // A failed download, or one waiting to retry, shows its own status text in place of the plain
    // state name.
    const bool saysWhy =
        download.State == StateError || (download.State == StateDownloading && download.RetryWaiting);
    QString text = saysWhy ? download.StatusText(-1) : stateCaption(download.State);
    if (download.State == StateDownloading) {
        // A pending file name outranks a running size query, and both replace the retry text
        // chosen above.
        if (!download.PendingFileName.isEmpty())
            text = context.ReplacingText;
        else if (download.SizeQuery.Active)
            text = context.SizeQueryText;
    }
    // Runs after the text is settled, because it wraps that text between the external prefix and
    // status. The seeding caption replaces it only while the external downloader is active.
    if (!download.extdid.isEmpty()) {
        const bool seeding = context.ExtDownloaderActive && download.extdstate == ExternalSeeding;
        text = context.ExternalStatePrefix + (seeding ? stateCaption(StateSeeding) : text) +
               download.ExternalStatusText;
    }
    // A move in progress discards the text built so far and shows its own percentage.
    if (download.MovePercent >= 0)
        return QString::number(download.MovePercent) + QStringLiteral("% ") + context.MovingText;
    // With 50 of 200 bytes the cell starts with "25% ". A finished download shows its state
    // without a percentage.
    const int percent = DownloadPercent(download);
    if (percent >= 0 && download.State != StateDownloaded)
        return QString::number(percent) + QStringLiteral("% ") + text;
    // With a size of 0 there is no percentage, so the amount received stands in front instead.
    if (download.Size == 0 && download.DownloadedSize > 0)
        return SizeText(context.UseByteSizes, 2, 1, download.DownloadedSize) + u' ' + text;
    return text;
}

QString DownloadCellText(const TDownloadFileData &download, int columnId, const TDownloadRowContext &context)
{
    switch (columnId) {
    case ColumnFileName:
        return download.GetShownName();
    case ColumnState:
        return DownloadStateCellText(download, context);
    case ColumnSize:
        return sizeCell(download.Size, context);
    case ColumnDownloaded:
        return sizeCell(download.DownloadedSize, context);
    case ColumnTimeLeft:
        return download.TimeLeft > 0 ? FormatDuration(download.TimeLeft) : QString();
    case ColumnSpeed:
        return speedCell(download, context);
    case ColumnDownloadTime:
        // FormatDuration gets days: 43200 seconds become 0.5. The divisor is a floating-point
        // number, so parts of a day are not lost.
        return FormatDuration(download.DownloadTime / 86400.0);
    case ColumnDateAdded:
        return LocalDateTimeText(download.Date, context.Locale);
    case ColumnURL:
        return URLAsShown(download.URL);
    case ColumnFolder:
        return download.SaveDir;
    case ColumnDescription:
        return download.Comment;
    default:
        return QString();
    }
}

QStringList DownloadRowCells(const TDownloadFileData &download, const QList<int> &visibleColumns,
                             const TDownloadRowContext &context)
{
    QStringList cells;
    cells.reserve(visibleColumns.size());
    // Cells follow the order of visibleColumns; an unknown column still adds an empty text, so
    // later cells stay under their headers.
    for (const int column : visibleColumns)
        cells.append(DownloadCellText(download, column, context));
    return cells;
}

int DownloadRowImage(const TDownloadFileData &download)
{
    // The images for scheduled downloads lie nine places after the plain ones: state 3 uses image
    // 3, or 12 when scheduled.
    return download.State + (download.Sheduled ? 9 : 0);
}

int DownloadStateImage(const TDownloadFileData &download, const TDownloadRowContext &context)
{
    // Tested before the finished state, so an external download keeps its image after completion.
    if (!download.extdid.isEmpty())
        return download.extdstate == ExternalSeeding ? context.ExternalSeedingImage
                                                     : context.ExternalStateImage;
    // Whether a download can resume means nothing once it is finished.
    if (download.State == StateDownloaded)
        return -1;
    switch (download.ResumeMode) {
    case ResumeSupported:
        return 16;
    case ResumeNotSupported:
        return 17;
    default:
        return -1;
    }
}

QString LocalDateTimeText(double dateTime, const QLocale &locale)
{
    // A stored 0 means no date and gives an empty text.
    return dateTime == 0 ? QString() : ShownDateTimeText(fromDateTimeValue(dateTime), locale);
}
