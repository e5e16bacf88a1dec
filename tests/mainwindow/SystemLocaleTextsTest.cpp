// The main window in German under the system's locale, whatever it is: ctest runs these tests once more
// under a real German locale (MainWindowUnderGermanLocale), whose own short formats drop the century and the
// seconds and whose decimal separator is a comma.
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QSlider>
#include <QTreeView>
#include <clocale>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/OptionsF.h"
#include "foundation/ConnectionTypes.h"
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

// The Connection page of a 100 Mbit/s line: its speed, 12.5 MB/s in the list of connection types, reads with the
// locale's decimal separator, as every size and speed beside it does.
TEST_F(UnderSystemLocale, TheConnectionPagesSpeedTakesTheLocalesDecimalSeparator)
{
    form.ProgrammOptions->ConnectionTypes =
        LoadConnectionTypesFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"));
    form.ProgrammOptions->ConnectionType = 10;
    TOptionsForm window(form, form, &form);
    QString speed;
    QString type;
    QTimer::singleShot(0, &window, [&] {
        speed = window.SpeedLabel->text();
        type = window.TypeSpeedComboBox->currentText();
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, 0);
    ASSERT_TRUE(type.contains(QStringLiteral("100 Mbit/s"))) << type.toStdString();
    EXPECT_TRUE(speed.startsWith(QStringLiteral("12") + QLocale().decimalPoint() + QStringLiteral("5 MB")))
        << speed.toStdString();
}

// A finished torrent that sent out two and a half times its size: its row's share ratio reads with the locale's
// decimal separator, as the sizes beside it do.
TEST_F(UnderSystemLocale, ASeedingRowsShareRatioTakesTheLocalesDecimalSeparator)
{
    TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
    download.extdid = QStringLiteral("t1");
    download.Size = download.DownloadedSize = 200;
    download.UploadedSize = 500;
    download.UpdateRatioText();
    form.DownloadView->RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    const QString state = rows.index(0, int(rows.Columns().indexOf(ColumnState))).data().toString();
    EXPECT_TRUE(state.endsWith(QStringLiteral("[R:2") + QLocale().decimalPoint() + QStringLiteral("50]")))
        << state.toStdString();
}
