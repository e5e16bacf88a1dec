/*
 * Checks the text of a history cell for a record, a column, a size style and a locale, with one
 * table of cases. A full record and a nearly blank one between them cover filled cells and empty
 * ones.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "downloads/HistoryFileList.h"
#include "mainwindow/HistoryRows.h"

TEST(HistoryRowTexts, CellsShowTheRecordAsItsColumnsAsk)
{
    const TDateTime added = toDateTimeValue(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    const THistoryFileData record(QStringLiteral("/home/u/Downloads/setup.bin"),
                                  QStringLiteral("http://127.0.0.1/setup.bin"), QStringLiteral("the installer"),
                                  2 * 1024 * 1024, added, 0);
    // Size -1 and added date -2 stand for unknown values here and must give empty cells, as a done
    // date of 0 does for the other record.
    const THistoryFileData blank(QStringLiteral("bare.bin"), QStringLiteral("http://127.0.0.1/bare.bin"), {}, -1,
                                 -2, 0);
    // The C locale is passed in explicitly, so the expected date does not depend on the machine's
    // settings.
    const QLocale c = QLocale::c();
    const QString addedText = c.toString(QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QLocale::ShortFormat);
    // The size 2 * 1024 * 1024 is 2097152 bytes, shown as "2.00 MB" or, with ByteSizes, in groups
    // of three digits.
    const struct
    {
        const THistoryFileData &Record;
        int Column;
        bool ByteSizes;
        QString Expected;
    } cases[] = {
        {record, HistoryColumnFileName, false, "setup.bin"},
        {blank, HistoryColumnFileName, false, "bare.bin"},
        {record, HistoryColumnURL, false, "http://127.0.0.1/setup.bin"},
        {record, HistoryColumnDateAdded, false, addedText},
        {record, HistoryColumnDateDone, false, ""},
        {blank, HistoryColumnDateAdded, false, ""},
        {record, HistoryColumnSize, false, "2.00 MB"},
        {record, HistoryColumnSize, true, "2 097 152"},
        {blank, HistoryColumnSize, false, ""},
        {record, HistoryColumnPath, false, "/home/u/Downloads/setup.bin"},
        {record, HistoryColumnDescription, false, "the installer"},
        {record, HistoryColumnCount, false, ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(HistoryCellText(test.Record, test.Column, test.ByteSizes, c), test.Expected)
            << "column " << test.Column << " byte sizes " << test.ByteSizes;
}
