// Dates the user reads name the months in the language in use, whatever the locale's own names are.
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeClock.h"
#include "downloads/DownloadFileData.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogRows.h"
#include "widgets/DownloadRows.h"

// Runs the form in Russian under the C locale and reads one date by two routes: the list model's
// date cell and the first row made for a log line. The C locale would give "16 Dec 2026", so a
// text that starts with "16 дек. 2026" can only have its month from the language in use.
TEST(ShownDates, TheListAndTheLogNameTheMonthsInTheLanguageInUse)
{
    // The C locale's dates name their months: "16 Dec 2026".
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    // The default locale belongs to the whole process. The guard puts it back even when a failed
    // ASSERT leaves the test early, so later tests don't inherit the C locale.
    const auto restoreLocale = qScopeGuard([&saved] { QLocale::setDefault(saved); });
    CreatedForm created({{QStringLiteral("MaxNumberSections"), QStringLiteral("4")},
                         {QStringLiteral("ConnectionType"), QStringLiteral("8")},
                         {QStringLiteral("Language"), QStringLiteral("Russian")}},
                        {}, false, {},
                        [](TMainFormParts &) {
                            QFile::copy(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/Russian.lng"),
                                        AppContext().ProgramDir + QStringLiteral("Languages/Russian.lng"));
                        });
    TMainForm &form = created.form();
    // With its signals blocked the timer's ticks reach no slot, so no periodic work changes the
    // rows between the set-up and the checks.
    form.Timer->blockSignals(true);
    ASSERT_EQ(form.ProgrammOptions->Language, "Russian");
    FakeClock clock(toDateTimeValue(QDateTime(QDate(2026, 12, 16), QTime(10, 30))));
    TDownloadFileData &download = addDownload(form);
    download.Date = clock.Now();
    download.Log(0, TLogKind::Information, QStringLiteral("line"));
    form.ProgrammOptions->ListViewColumnVisible[ColumnDateAdded] = true;
    form.ListColumns->BuildListColumns(true, false);
    form.DownloadView->RefreshDownloadRows();

    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    const int column = int(rows.Columns().indexOf(ColumnDateAdded));
    // indexOf gives -1 for a column that is not shown; stopping here keeps that value out of
    // rows.index below.
    ASSERT_GE(column, 0);
    ASSERT_EQ(rows.rowCount(), 1);
    const QString added = rows.index(0, column).data().toString();
    // Only the start is compared, which leaves the form of the time after the date open.
    EXPECT_TRUE(added.startsWith(QStringLiteral("16 дек. 2026"))) << added.toStdString();

    // The log panel's rows as it makes them for the download's line.
    ASSERT_EQ(download.LogList.Items.size(), 1u);
    const QString logged = TLogRows::EntryRows(download.LogList.Items.front(), false, QLocale()).front().Time;
    EXPECT_TRUE(logged.startsWith(QStringLiteral("16 дек. 2026"))) << logged.toStdString();
}
