#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "PeerServer.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DownloadRows.h"

namespace {

constexpr qsizetype fileSize = 24 * 1024 * 1024;
constexpr int downloadBoundMs = 120000;

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileSha256Hex(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? sha256Hex(file.readAll()) : QByteArray();
}

// Bytes that never repeat at a short distance, so a misplaced section shows in the hash.
QByteArray sampleFile()
{
    QByteArray bytes(fileSize, Qt::Uninitialized);
    QRandomGenerator generator(50);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    return bytes;
}

// The percentage a state text or caption starts with; -1 without one.
int leadingPercent(const QString &text)
{
    static const QRegularExpression percent(QStringLiteral("^(\\d+)% "));
    const QRegularExpressionMatch match = percent.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The program's main window with its real list of downloads and engine; the test runs the ticks
// itself, at the timer's pace, so that it knows which tick did what.
class UrlRoad : public ::testing::Test
{
protected:
    UrlRoad() : created({}, {}, false, {}, useRealDownloadList), form(created.form())
    {
        form.Timer->blockSignals(true);
        form.show();
    }

    void tick()
    {
        waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
        form.TimerTimer();
    }
    // The state text of the download's row; empty while it has none.
    QString rowStateText(qint32 id) const
    {
        const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
        const int column = rows.Columns().indexOf(ColumnState);
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.RowDownloadID(row) == id)
                return rows.index(row, column).data().toString();
        return QString();
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(UrlRoad, HandedOverUrlIsAddedStartedShownWithProgressAndCompletedByteIdentical)
{
    PeerOptions paced;
    paced.extraConfig = "location /paced1m/ { alias @DIR@/www/; limit_rate 1m; }";
    PeerServer web(PeerServer::Nginx, paced);
    ASSERT_TRUE(web.started());
    const QByteArray body = sampleFile();
    web.writeDocument(QStringLiteral("archive.bin"), body);
    const QString url = QStringLiteral("http://127.0.0.1:%1/paced1m/archive.bin").arg(web.port());

    // The add window runs modally inside the hand-over; the user's Start press comes from its loop.
    QString shownURL;
    bool hiddenAfterStart = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (TFileInfoForm *addWindow = visibleWindow<TFileInfoForm>()) {
            user.stop();
            shownURL = addWindow->URLComboBox->currentText();
            addWindow->StartSpeedButton->click();
            hiddenAfterStart = !addWindow->isVisible();
        }
    });
    user.start(50);
    THandOverFrame frame;
    frame.Message = QStringLiteral("QKAddUrlMessage");
    frame.Values = {{QStringLiteral("AddingURL"), url}};
    form.DispatchHandOverFrame(frame);
    EXPECT_EQ(shownURL, url);
    EXPECT_TRUE(hiddenAfterStart);

    TDownloadFileList &list = *form.DownloadList;
    ASSERT_EQ(list.Items.size(), 1u);
    TDownloadFileData &download = *list.Items.front();
    // The add's own queue pass starts it.
    EXPECT_EQ(download.State, StateDownloading);

    // Seen on every tick while it runs: the row's and the progress window's percentages.
    QList<int> rowPercents;
    QList<int> captionPercents;
    bool sectionsShown = false;
    QDeadlineTimer deadline(downloadBoundMs);
    // The finished file is moved into place a moment after the state turns downloaded.
    auto settled = [&download] {
        return download.State == StateError ||
               (download.State == StateDownloaded && QFileInfo::exists(download.FileName));
    };
    while (!settled() && !deadline.hasExpired()) {
        tick();
        if (download.State != StateDownloading)
            continue;
        if (const int percent = leadingPercent(rowStateText(download.ID)); percent > 0 && percent < 100)
            rowPercents.append(percent);
        if (auto *progress = visibleWindow<TDownloadProgressForm>()) {
            if (const int percent = leadingPercent(progress->windowTitle()); percent > 0 && percent < 100)
                captionPercents.append(percent);
            const auto &parts = progress->Sections.Parts;
            sectionsShown = sectionsShown || std::count_if(parts.begin(), parts.end(), [](const TPart &part) {
                                                 return part.HasReceived();
                                             }) > 1;
        }
    }
    ASSERT_EQ(download.State, StateDownloaded);

    auto grows = [](const QList<int> &percents) {
        return percents.size() >= 2 && std::is_sorted(percents.begin(), percents.end()) &&
               percents.front() < percents.back();
    };
    EXPECT_TRUE(grows(rowPercents)) << rowPercents.size();
    EXPECT_TRUE(grows(captionPercents)) << captionPercents.size();
    EXPECT_TRUE(sectionsShown);

    const QString saved = download.FileName;
    EXPECT_EQ(QFileInfo(saved).fileName(), "archive.bin");
    EXPECT_TRUE(saved.startsWith(form.Options().DefaultSaveFolder)) << saved.toStdString();
    EXPECT_EQ(fileSha256Hex(saved), sha256Hex(body));
    tick();
    EXPECT_EQ(rowStateText(download.ID), DownloadStateNames[StateDownloaded]);
}
