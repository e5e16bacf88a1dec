// The main window in German under the system's locale, whatever it is: ctest runs these tests once more
// under a real German locale (MainWindowUnderGermanLocale), whose own short formats drop the century and the
// seconds and whose decimal separator is a comma.
#include <QLocale>
#include <QSlider>
#include <QTreeView>
#include <clocale>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/LogList.h"
#include "foundation/DateTimeValue.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/LogRows.h"
#include "mainwindow/MainStatusBar.h"
#include "widgets/DownloadRows.h"

namespace {

// The main window in German with the log panel on.
class UnderSystemLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        // Under the German entry the locale must be the real one, known to the C library as well.
        if (const QByteArray expected = qgetenv("TARVELO_TEST_LOCALE"); !expected.isEmpty()) {
            ASSERT_EQ(QLocale::system().name(), QString::fromLatin1(expected));
            ASSERT_TRUE(QByteArray(std::setlocale(LC_TIME, nullptr)).startsWith(expected))
                << "the C library does not know " << expected.constData();
        }
        ASSERT_EQ(form.ProgrammOptions->Language, QStringLiteral("German"));
    }

    CreatedForm created{Settings{{QStringLiteral("UseLog"), QStringLiteral("1")},
                                 {QStringLiteral("ConnectionType"), QStringLiteral("8")},
                                 {QStringLiteral("MaxNumberSections"), QStringLiteral("10")},
                                 {QStringLiteral("Language"), QStringLiteral("German")}},
                        {},
                        false,
                        {},
                        [](TMainFormParts &) { installShippedLanguages(); }};
    TMainForm &form = created.form();
};

} // namespace

// A log line's date and time, a 21-byte download's size and the manual limit of 1 MB/s.
TEST_F(UnderSystemLocale, TheLogsFullDateSizesAndSpeedsReadTheSameWhateverTheLocale)
{
    TDownloadFileData &download = addDownload(form);
    download.Size = 21;
    download.Log(0, TLogKind::Information, QStringLiteral("line"));
    download.LogList.Items.back().Time = toDateTimeValue(QDateTime(QDate(2026, 12, 16), QTime(23, 39, 53)));
    form.DownloadView->RefreshDownloadRows();
    selectDownloads(form, {&download});
    form.LogPanel->FillLogView(-2);
    ASSERT_GT(form.LogPanel->LogRows->rowCount(), 0);
    EXPECT_EQ(form.LogPanel->LogRows->index(0, 1).data().toString(), QStringLiteral("16 Dez. 2026 23:39:53"));

    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    EXPECT_EQ(rows.index(0, int(rows.Columns().indexOf(ColumnSize))).data().toString(), QStringLiteral("21 Bytes"));

    constexpr qint32 MB = 1024 * 1024;
    TProgrammOptions &options = *form.ProgrammOptions;
    options.ChannelSpeed = 5000000;
    options.SpeedMode = SpeedModeManual;
    options.ManualSpeedLimit = 1000000;
    TMainStatusBar &bar = *form.MainStatusBar;
    bar.ShowSpeedTrackBar(true);
    bar.SpeedTrackBar->setValue(bar.SpeedTrackBarPosition(MB));
    ASSERT_EQ(options.ManualSpeedLimit, MB);
    EXPECT_EQ(bar.SpeedTrackBar->toolTip(),
              QStringLiteral("Geschwindigkeitsgrenze: 1") + QLocale().decimalPoint() + QStringLiteral("00 MB/s"));
}
