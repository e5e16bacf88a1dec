/*
 * Turns one history record into the text of one list cell, picked by column id, with dates and
 * sizes that are not above zero left blank.
 */
#include "mainwindow/HistoryRows.h"

#include "downloads/HistoryFileList.h"
#include "foundation/ExtFunc.h"
#include "foundation/URL.h"
#include "widgets/DownloadRows.h"

namespace {

QString dateCell(TDateTime date, const QLocale &locale)
{
    // Without this test an unset date of 0 would be written out as a real day.
    return date > 0 ? LocalDateTimeText(date, locale) : QString();
}

} // namespace

QString HistoryCellText(const THistoryFileData &record, int columnId, bool useByteSizes, const QLocale &locale)
{
    switch (columnId) {
    case HistoryColumnFileName:
        return ExtractFileName(record.FileName);
    case HistoryColumnURL:
        return URLAsShown(record.URL);
    case HistoryColumnDateAdded:
        return dateCell(record.DateAdded, locale);
    case HistoryColumnDateDone:
        return dateCell(record.DateDone, locale);
    case HistoryColumnSize:
        return record.Size > 0 ? SizeText(useByteSizes, 2, 1, record.Size) : QString();
    case HistoryColumnPath:
        // The whole path, where the file name column shows only its last part.
        return record.FileName;
    case HistoryColumnDescription:
        return record.Description;
    default:
        return QString();
    }
}
