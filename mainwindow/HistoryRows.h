#pragma once

#include <QLocale>
#include <QString>

class THistoryFileData;

// Column ids of the history list, in the order their cells follow each other.
enum THistoryColumn : int
{
    HistoryColumnFileName = 0,
    HistoryColumnURL = 1,
    HistoryColumnDateAdded = 2,
    HistoryColumnDateDone = 3,
    HistoryColumnSize = 4,
    HistoryColumnPath = 5,
    HistoryColumnDescription = 6,
    HistoryColumnCount = 7
};

// Every history row shows the same image.
constexpr int HistoryRowImage = 2;

QString HistoryCellText(const THistoryFileData &record, int columnId, bool useByteSizes, const QLocale &locale);
