#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTreeView>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "ModalScript.h"
#include "PeerServer.h"
#include "RefusingPort.h"
#include "ScriptedServer.h"
#include "TestBytes.h"
#include "VideoServicesPlugin.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/SectionMap.h"
#include "widgets/CutLabel.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "dialogs/OptionsF.h"
#include "dialogs/ProxyInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/LogList.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TrayArea.h"
#include "widgets/HintF.h"
#include "foundation/NumberTexts.h"
#include "transfer/PartialFileNames.h"
#include "transfer/PartialFileTrailer.h"

namespace {

constexpr qsizetype fileSize = 24 * 1024 * 1024;
constexpr int downloadBoundMs = 120000;
constexpr int ProxyServersPage = 9;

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
    UrlRoad() : UrlRoad({}, {}) {}
    // Over stored settings, with moreParts to set up the program folder before the window is made.
    UrlRoad(const Settings &stored, const std::function<void(TMainFormParts &)> &moreParts)
        : created(stored, {}, false, {},
                  [moreParts](TMainFormParts &parts) {
                      useRealDownloadList(parts);
                      if (moreParts)
                          moreParts(parts);
                  }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        form.show();
    }

    void tick()
    {
        waitUntil([] { return false; }, TMainForm::DesignedTimerInterval);
        form.TimerTimer();
    }
    // The state text of the download's row, or its hint; empty while it has none.
    QString rowStateText(qint32 id, int role = Qt::DisplayRole) const
    {
        return rowText(id, ColumnState, role);
    }
    QString rowText(qint32 id, TDownloadColumn column, int role = Qt::DisplayRole) const
    {
        const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
        const int shownColumn = rows.Columns().indexOf(column);
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.RowDownloadID(row) == id)
                return rows.index(row, shownColumn).data(role).toString();
        return QString();
    }

    // Hands url over as a second start does; the add window's Start (pressed by a ModalScript the test
    // holds) adds it. Null when it was not added.
    TDownloadFileData *handOver(const QString &url)
    {
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), url}};
        form.DispatchHandOverFrame(frame);
        for (const auto &record : form.DownloadList->Items) {
            if (record->URL == url)
                return record.get();
        }
        return nullptr;
    }
    // A server that cuts every answer and honours no range: what it sends cannot be resumed.
    static ServerScript cutUnresumably()
    {
        const ServedBody cut{.body = QByteArray(2 * 1024 * 1024, 'n'), .honourRange = false, .acceptRanges = "none",
                             .contentType = {}, .stopAfter = 64 * 1024};
        return ServerScript().expectRequest().serve(cut).close();
    }
    // A download from server that the scheduler's stop asks about before it stops it, once a second request
    // told it again that it cannot resume; null when it did not come so far.
    TDownloadFileData *downloadAskedBeforeItStops(const ScriptedServer &server)
    {
        form.Options().MaxNumberRestartAttempt = 100;
        form.Options().AttemptPause = 1;
        form.Options().MaxNumberSections = 1;
        form.Options().UseSheduleForAllDownloads = true;
        form.Options().IAskWhenStopUnsupportedResumeFiles = true;
        TDownloadFileData *download = nullptr;
        {
            ModalScript boxes;
            boxes.Properties = [](TFileInfoForm &) {};
            download = handOver(QStringLiteral("http://127.0.0.1:%1/stream.bin").arg(server.port()));
        }
        const bool refused = download && waitUntil([&] {
            return server.connectionCount() >= 2 && download->ResumeMode == ResumeNotSupported;
        }, downloadBoundMs);
        return refused ? download : nullptr;
    }
    // Ticks until the download is in place or failed.
    void tickUntilSettled(const TDownloadFileData &download)
    {
        QDeadlineTimer deadline(downloadBoundMs);
        while (download.State != StateError &&
               !(download.State == StateDownloaded && QFileInfo::exists(download.FileName)) &&
               !deadline.hasExpired())
            tick();
    }

    // The notice window on screen; null when none shows.
    static THintForm *shownNotice()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *hint = dynamic_cast<THintForm *>(window); hint && hint->isVisible())
                return hint;
        return nullptr;
    }

    // A 2 MB download from a server without ranges that cuts every answer after 15 %, sent at once or in
    // paced pieces, run to its error. On the way the status bar's map shows the bytes, and in each wait
    // the record knows what the parts hold; after the error the progress window's map, as the window
    // paints it, its label and caption, and the row show what the partial file holds.
    void expectEveryFigureToShowWhatTheFileHoldsAfterTheError()
    {
        const qint64 size = 2 * 1024 * 1024;
        const QByteArray header =
            "HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\nContent-Length: " + QByteArray::number(size) +
            "\r\n\r\n";
        const QByteArray sent(size * 15 / 100, 'n');
        const struct
        {
            const char *name;
            ServerScript script;
        } cases[] = {
            {"at once", ServerScript().expectRequest().write(header + sent).close()},
            {"paced",
             ServerScript().expectRequest().write(header).writeInPieces(sent, 32 * 1024, 100).close()}};
        form.Options().MaxNumberRestartAttempt = 2;
        form.Options().AttemptPause = 4;
        ModalScript boxes;
        boxes.Properties = [](TFileInfoForm &) {};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ScriptedServer server(c.script);
            TDownloadFileData *download = handOver(
                QStringLiteral("http://127.0.0.1:%1/%2.bin").arg(server.port()).arg(QLatin1String(c.name)));
            ASSERT_NE(download, nullptr);
            selectDownloads(form, {download});
            int mostOnStatusBar = 0;
            int waitingTicks = 0;
            QDeadlineTimer deadline(downloadBoundMs);
            while (download->State != StateError && !deadline.hasExpired()) {
                tick();
                if (form.MainStatusBar->SectionsPaintBox->isVisible())
                    mostOnStatusBar = std::max(mostOnStatusBar, paintedStatusBarColumns());
                waitingTicks = download->RetryWaiting && download->Transfer ? waitingTicks + 1 : 0;
                // Seconds into a wait the record has heard of the last bytes before it.
                if (waitingTicks > 2) {
                    EXPECT_EQ(download->DownloadedSize, heldBy(download->Transfer->DisplayParts().Parts))
                        << rowStateText(download->ID).toStdString();
                }
            }
            ASSERT_EQ(download->State, StateError) << rowStateText(download->ID).toStdString();
            EXPECT_GT(mostOnStatusBar, 0) << "the status bar's map shows the bytes on the way";
            tick();
            TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
            ASSERT_NE(progress, nullptr);

            const qint64 held = heldByPartialFile(download->FileName + PartialFileSuffix);
            const int percent = int(held * 100 / size);
            EXPECT_EQ(download->DownloadedSize, held);
            const QString sizes = progress->DownloadedLabel->toolTip(); // "<held> bytes of <size> bytes"
            EXPECT_TRUE(sizes.startsWith(FormatThousands(held) + u' ') &&
                        sizes.contains(FormatThousands(size)))
                << sizes.toStdString();
            EXPECT_EQ(leadingPercent(progress->windowTitle()), percent)
                << progress->windowTitle().toStdString();
            EXPECT_EQ(leadingPercent(rowStateText(download->ID)), percent)
                << rowStateText(download->ID).toStdString();
            const int columns = paintedDoneColumns(*progress);
            const int heldColumns = int(held * (progress->SIPaintBox->width() - 2) / size);
            EXPECT_TRUE(columns >= heldColumns - 1 && columns <= heldColumns + 1)
                << columns << " columns painted done for " << held << " bytes held";
            progress->close();
        }
    }

    // The bytes the partial file's own part table says it holds.
    static qint64 heldByPartialFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const qint64 length = file.size();
        file.seek(std::max<qint64>(0, length - MaxTrailerBytes));
        const std::optional<TTrailer> trailer = ParseTrailer(file.readAll(), length);
        return trailer ? heldBy(trailer->Parts) : 0;
    }
    static qint64 heldBy(const TPartArray &parts)
    {
        qint64 held = 0;
        for (const TPart &part : parts)
            held += part.Position - part.Start;
        return held;
    }

    // The columns of the status bar's map painted in neither its background's nor its border's colour.
    int paintedStatusBarColumns() const
    {
        const QImage painted = form.MainStatusBar->SectionsPaintBox->grab().toImage();
        const QRgb background = painted.pixel(painted.width() - 2, painted.height() / 2);
        const QRgb border = painted.pixel(0, painted.height() / 2);
        int columns = 0;
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb pixel = painted.pixel(x, painted.height() / 2);
            columns += pixel != background && pixel != border ? 1 : 0;
        }
        return columns;
    }

    // The columns of the progress window's map in the done colour, read from what the window paints.
    static int paintedDoneColumns(TDownloadProgressForm &progress)
    {
        const QImage &done = SectionMapImages().Done;
        const QRgb doneColour = done.pixel(done.width() / 2, done.height() / 2);
        const QImage painted = progress.SIPaintBox->grab().toImage();
        int columns = 0;
        for (int x = 0; x < painted.width(); ++x)
            columns += painted.pixel(x, 1 + done.height() / 2) == doneColour ? 1 : 0;
        return columns;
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

// A server that names no ranges or no size tells the size by its framing alone, or by a length the transfer
// does not plan with: the finished row, the list file and the notice still show the file's size.
TEST_F(UrlRoad, ADownloadFromAServerWithoutRangesShowsItsFilesSizeWhenComplete)
{
    form.Options().IGetFileInfoSize = false;
    form.Options().ShowDownloadCompleteDialog = true;
    const QByteArray page = "<html><body>" + QByteArray(350, 'p') + "</body></html>";
    const QByteArray body = randomBytes(300000, 224);
    const QByteArray chunked = QByteArray::number(body.size() / 2, 16) + "\r\n" + body.left(body.size() / 2) +
                               "\r\n" + QByteArray::number(body.size() - body.size() / 2, 16) + "\r\n" +
                               body.mid(body.size() / 2) + "\r\n0\r\n\r\n";
    const struct
    {
        const char *name;
        QByteArray answer;
        qint64 size;
    } answers[] = {
        {"page.htm",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size()) +
             "\r\n\r\n" + page,
         page.size()},
        {"chunked.bin", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, body.size()},
        {"length.bin",
         "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body,
         body.size()},
        {"until-close.bin", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, body.size()},
    };
    std::vector<std::unique_ptr<ScriptedServer>> webServers;
    QList<std::pair<QString, qint64>> downloads; // address and size
    for (const auto &answer : answers) {
        webServers.push_back(
            std::make_unique<ScriptedServer>(ServerScript().expectRequest().write(answer.answer).close()));
        downloads.append({QStringLiteral("http://127.0.0.1:%1/%2")
                              .arg(webServers.back()->port())
                              .arg(QLatin1String(answer.name)),
                          answer.size});
    }
    // An FTP server that tells no size: the end of the data alone.
    PeerOptions sizeless;
    sizeless.ftpReplies = {{"SIZE", "550 Could not get file size.\r\n"},
                           {"LIST", "550 No listing here.\r\n"}};
    PeerServer ftp(PeerServer::ScriptedFtp, sizeless);
    ASSERT_TRUE(ftp.started());
    ftp.writeDocument(QStringLiteral("sizeless.bin"), body);
    downloads.append({QStringLiteral("ftp://127.0.0.1:%1/sizeless.bin").arg(ftp.port()), body.size()});

    for (const auto &[url, size] : downloads) {
        SCOPED_TRACE(url.toStdString());
        TDownloadFileData *download = nullptr;
        {
            ModalScript boxes;
            boxes.Properties = [](TFileInfoForm &) {};
            download = handOver(url);
        }
        ASSERT_NE(download, nullptr);
        tickUntilSettled(*download);
        ASSERT_EQ(download->State, StateDownloaded) << rowStateText(download->ID).toStdString();
        tick();
        EXPECT_EQ(QFileInfo(download->FileName).size(), size);
        EXPECT_EQ(rowText(download->ID, ColumnSize), form.SizeToText(2, 1, size));
        TDownloadCompleteDialogForm *notice = visibleWindow<TDownloadCompleteDialogForm>();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->FileLabel->toolTip().endsWith(QStringLiteral("\nSize: %1 bytes").arg(size)))
            << notice->FileLabel->toolTip().toStdString();
        notice->close();
        const QString listFile = created.folders.root() + QStringLiteral("saved-list.xml");
        ASSERT_TRUE(form.DownloadList->SaveToFile(listFile));
        QFile saved(listFile);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        const qsizetype record = text.indexOf(url.toUtf8() + '<');
        ASSERT_GE(record, 0) << text.toStdString();
        EXPECT_EQ(text.mid(text.indexOf("<Size>", record), 13 + QByteArray::number(size).size()),
                  "<Size>" + QByteArray::number(size) + "</Size>")
            << text.mid(record, 600).toStdString();
        QFile::remove(listFile);
    }
}

TEST_F(UrlRoad, AFailedDownloadSaysWhyInItsRowItsHintAndItsProgressWindow)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    form.Options().MaxNumberRestartAttempt = 1;
    form.Options().AttemptPause = 0; // the retry follows on the next tick
    form.Options().IShowInfoWhenError = true;
    // Presses Start in the add window the hand-over opens, and answers the error box, keeping its text.
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    struct Case
    {
        QString url;
        QString reason; // in the log's words
        bool boxed;     // a server's answer has its box; a connection that fails has none
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/missing.bin").arg(web.port()), QStringLiteral("(404)"), true},
        {QStringLiteral("http://127.0.0.1:%1/refused.bin").arg(refusing.port()), QStringLiteral("Connection refused"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        THandOverFrame frame;
        frame.Message = QStringLiteral("QKAddUrlMessage");
        frame.Values = {{QStringLiteral("AddingURL"), c.url}};
        form.DispatchHandOverFrame(frame);
        TDownloadFileData *download = nullptr;
        for (const auto &record : form.DownloadList->Items) {
            if (record->URL == c.url)
                download = record.get();
        }
        ASSERT_NE(download, nullptr) << "the add window's Start added it";
        QDeadlineTimer deadline(downloadBoundMs);
        while (download->State != StateError && !deadline.hasExpired())
            tick();
        ASSERT_EQ(download->State, StateError);
        tick();

        const QString state = rowStateText(download->ID);
        EXPECT_TRUE(state.startsWith(DownloadStateNames[StateError] + QStringLiteral(": "))) << state.toStdString();
        EXPECT_TRUE(state.contains(c.reason)) << state.toStdString();
        EXPECT_EQ(rowStateText(download->ID, Qt::ToolTipRole), state);
        TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->StatusLabel->text(), state);
        ASSERT_EQ(boxes.Boxes.size(), c.boxed ? 1 : 0) << boxes.Boxes.join(u'|').toStdString();
        if (c.boxed) {
            EXPECT_TRUE(boxes.Boxes.front().contains(c.reason)) << boxes.Boxes.front().toStdString();
        }
        boxes.Boxes.clear();
        progress->close();
    }
}

// A file the FTP server does not have is reported in FTP's words, by the row and by the error notice; never
// as a web server's missing page.
TEST_F(UrlRoad, AFileTheFtpServerLacksIsReportedInFtpsWordsByItsRowAndNotice)
{
    PeerServer ftp(PeerServer::Vsftpd);
    ASSERT_TRUE(ftp.started());
    form.Options().MaxNumberRestartAttempt = 1;
    form.Options().AttemptPause = 1;
    form.Options().BaloonTrayDownloadError = true;
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    const QString ftpWords = form.LanguageText(TLanguageSection::UserMessages, 14590);
    TDownloadFileData *download = handOver(QStringLiteral("ftp://127.0.0.1:%1/missing.bin").arg(ftp.port()));
    ASSERT_NE(download, nullptr);
    tickUntilSettled(*download);
    ASSERT_EQ(download->State, StateError) << rowStateText(download->ID).toStdString();
    tick();
    const QString state = rowStateText(download->ID);
    EXPECT_TRUE(!ftpWords.isEmpty() && state.endsWith(ftpWords)) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("(404)"))) << state.toStdString();
    THintForm *notice = shownNotice();
    ASSERT_NE(notice, nullptr) << "the error notice shows";
    EXPECT_TRUE(!ftpWords.isEmpty() && notice->InfoText->text().endsWith(ftpWords))
        << notice->InfoText->text().toStdString();
    notice->Withdraw();
}

// A page the server does not have is asked for once more as a browser asks, at once: until the 404 stands,
// the row reads the server's answer and the second try, never a header that could not be read.
TEST_F(UrlRoad, ANotFoundFileIsAskedForOnceMoreAsABrowserAtOnceAndTheRowSaysSo)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    form.Options().MaxNumberRestartAttempt = 50;
    form.Options().AttemptPause = 600; // a second try after this pause would end past the test's bound
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    TDownloadFileData *download = handOver(QStringLiteral("http://127.0.0.1:%1/missing.bin").arg(web.port()));
    ASSERT_NE(download, nullptr);
    const QString browserRetry = form.LanguageText(TLanguageSection::DownloadMessages, 20320);
    ASSERT_FALSE(browserRetry.isEmpty());
    QStringList shown;
    QDeadlineTimer deadline(downloadBoundMs);
    while (download->State != StateError && !deadline.hasExpired()) {
        tick();
        if (const QString state = rowStateText(download->ID); !shown.contains(state))
            shown.append(state);
    }
    const std::string seen = shown.join(u'|').toStdString();
    ASSERT_EQ(download->State, StateError) << seen;
    tick();
    for (const QString &state : std::as_const(shown)) {
        EXPECT_FALSE(state.contains(QStringLiteral("Header not recognized"))) << seen;
        if (state.contains(QStringLiteral(" — try "))) {
            EXPECT_TRUE(state.contains(QStringLiteral("(404). ") + browserRetry)) << seen;
        }
    }
    EXPECT_TRUE(rowStateText(download->ID).contains(QStringLiteral("(404)"))) << seen;
    const auto &log = download->LogList.Items;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&browserRetry](const TLogItem &line) {
        return line.Kind == TLogKind::Error && line.Text.endsWith(QStringLiteral("(404). ") + browserRetry);
    }));
}

// The notice of a download whose tries ran out says why as its row says it, and offers to look for the file
// elsewhere only when its address names one.
TEST_F(UrlRoad, TheNoticeAtTheErrorLimitNamesTheRowsReasonAndOffersOnlyWhatApplies)
{
    ScriptedServer missing(ServerScript().expectRequest().write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n").close());
    ScriptedServer closing(ServerScript().expectRequest().close());
    ScriptedServer cutting(ServerScript().expectRequest().serve(QByteArray(256 * 1024, 'c'), true, 64 * 1024).close());
    form.Options().MaxNumberRestartAttempt = 1;
    form.Options().AttemptPause = 1;
    form.Options().MaxNumberSections = 1;
    form.Options().BaloonTrayDownloadError = true;
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    const struct
    {
        QString url;
        bool searchOffered;
    } cases[] = {{QStringLiteral("http://127.0.0.1:%1/missing.bin").arg(missing.port()), true},
                 {QStringLiteral("http://127.0.0.1:%1/").arg(closing.port()), false},
                 {QStringLiteral("http://127.0.0.1:%1/cut.bin").arg(cutting.port()), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TDownloadFileData *download = handOver(c.url);
        ASSERT_NE(download, nullptr);
        QDeadlineTimer deadline(downloadBoundMs);
        while (download->State != StateError && !deadline.hasExpired())
            tick();
        ASSERT_EQ(download->State, StateError) << rowStateText(download->ID).toStdString();
        tick();
        THintForm *notice = shownNotice();
        ASSERT_NE(notice, nullptr) << "the error notice shows";
        EXPECT_TRUE(rowStateText(download->ID).endsWith(DownloadStateNames[StateError] + QStringLiteral(": ") +
                                                        notice->InfoText->text()))
            << rowStateText(download->ID).toStdString() << " / " << notice->InfoText->text().toStdString();
        EXPECT_EQ(notice->Button1->isVisible(), c.searchOffered) << notice->Button1->text().toStdString();
        notice->Withdraw();
    }
}

// The scheduler's stop asks before it stops a download that cannot resume. While the question waits, that
// download asks nothing more of a server that cuts every answer; after No it goes on.
TEST_F(UrlRoad, ADownloadThatCannotResumeSendsNoRequestWhileTheSchedulersStopAsks)
{
    ScriptedServer server(cutUnresumably());
    TDownloadFileData *const download = downloadAskedBeforeItStops(server);
    ASSERT_NE(download, nullptr);

    // The user reads the question for a while, the main timer ticking, then answers No.
    constexpr int readingMs = 5000; // the download would have asked twice more meanwhile
    int requestsWhileAsked = -1;
    QString question;
    QElapsedTimer asked;
    qsizetype atQuestion = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!asked.isValid()) {
            asked.start();
            atQuestion = server.connectionCount();
            question = box->InfoLabel->text();
        }
        form.TimerTimer();
        if (asked.elapsed() < readingMs)
            return;
        user.stop();
        requestsWhileAsked = int(server.connectionCount() - atQuestion);
        box->BitBtn3->click();
    });
    user.start(TMainForm::DesignedTimerInterval);
    form.Scheduler->ScheduledStop();
    EXPECT_EQ(question, form.LanguageText(TLanguageSection::UserMessages, 14170));
    EXPECT_EQ(requestsWhileAsked, 0);
    EXPECT_EQ(download->State, StateDownloading);
    const qsizetype answered = server.connectionCount();
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() > answered; }, downloadBoundMs)) << "it goes on";
    download->Stop(false);
}

// A second stop question (the maximum of downloads lowered) opened and answered No while the scheduler's is
// open leaves the download held for the first one: it asks its server nothing until that one is answered.
TEST_F(UrlRoad, ADownloadThatCannotResumeSendsNoRequestUntilEveryStopQuestionIsAnswered)
{
    ScriptedServer server(cutUnresumably());
    TDownloadFileData *const download = downloadAskedBeforeItStops(server);
    ASSERT_NE(download, nullptr);

    constexpr int readingMs = 5000; // the download would have asked twice more meanwhile
    TMessageForm *scheduled = nullptr;
    bool lowered = false;
    bool secondAsked = false;
    QElapsedTimer sinceSecond;
    qsizetype atSecond = 0;
    int requestsAfterSecond = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box)
            return;
        form.TimerTimer();
        if (!scheduled) {
            scheduled = box;
        } else if (!lowered) {
            lowered = true;
            // This timer waits for its own handler: another one answers the second question.
            QTimer::singleShot(TMainForm::DesignedTimerInterval, [&] {
                auto *second = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
                secondAsked = second && second != scheduled;
                if (secondAsked)
                    second->BitBtn3->click();
            });
            form.ChangeMaxDownloads(0);
        } else if (!sinceSecond.isValid()) {
            sinceSecond.start();
            atSecond = server.connectionCount();
        } else if (sinceSecond.elapsed() >= readingMs) {
            user.stop();
            requestsAfterSecond = int(server.connectionCount() - atSecond);
            box->BitBtn3->click();
        }
    });
    user.start(TMainForm::DesignedTimerInterval);
    form.Scheduler->ScheduledStop();
    EXPECT_TRUE(secondAsked);
    EXPECT_EQ(requestsAfterSecond, 0);
    EXPECT_EQ(download->State, StateDownloading);
    const qsizetype answered = server.connectionCount();
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() > answered; }, downloadBoundMs)) << "it goes on";
    download->Stop(false);
}

// Each failure replaces or clears the reason of the one before: a file found on the browser's retry after a
// 404, whose body then breaks off, is never said to be missing, neither while the run waits nor once its
// tries are spent.
TEST_F(UrlRoad, AFailureAfterANotFoundAnswerSaysItsOwnReason)
{
    ScriptedServer server(
        {ServerScript().expectRequest().write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n").close(),
         ServerScript().expectRequest().serve(QByteArray(256 * 1024, 'c'), true, 64 * 1024).close()});
    form.Options().MaxNumberRestartAttempt = 2;
    form.Options().AttemptPause = 1;
    form.Options().MaxNumberSections = 1;
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    TDownloadFileData *download = handOver(QStringLiteral("http://127.0.0.1:%1/cut.bin").arg(server.port()));
    ASSERT_NE(download, nullptr);
    const QString notFound = form.LanguageText(TLanguageSection::DownloadMessages, 20321);
    const QString closed = form.LanguageText(TLanguageSection::DownloadMessages, 20402);
    ASSERT_FALSE(notFound.isEmpty());
    QStringList shown;
    QDeadlineTimer deadline(downloadBoundMs);
    while (download->State != StateError && !deadline.hasExpired()) {
        tick();
        if (const QString state = rowStateText(download->ID); shown.isEmpty() || shown.back() != state)
            shown.append(state);
    }
    const std::string seen = shown.join(u'|').toStdString();
    ASSERT_EQ(download->State, StateError) << seen;
    tick();
    ASSERT_GE(server.connectionCount(), 2) << seen;
    const auto firstCut = std::find_if(shown.begin(), shown.end(), [&closed](const QString &state) {
        return state.contains(closed + QStringLiteral(" — try "));
    });
    ASSERT_NE(firstCut, shown.end()) << "the wait after the cut says why: " << seen;
    EXPECT_TRUE(std::none_of(firstCut, shown.end(), [&notFound](const QString &state) {
        return state.contains(notFound);
    })) << seen;
    const QString failed = rowStateText(download->ID);
    EXPECT_TRUE(failed.endsWith(DownloadStateNames[StateError] + QStringLiteral(": ") + closed))
        << failed.toStdString();
    EXPECT_EQ(download->LastReason, (TShownReason{20402, {}}));
}

// While a failed run waits to try again, its row, hint and progress window say why, which retry comes and
// in how many seconds, counting down: a refused connection, and a server that sends a little and stalls.
TEST_F(UrlRoad, ADownloadWaitingToTryAgainSaysWhyWhichRetryAndWhen)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    QByteArray body(1024 * 1024, 'b');
    ScriptedServer stalling(ServerScript().expectRequest().serve(body, true, 100 * 1024));
    form.Options().MaxNumberRestartAttempt = 50;
    form.Options().AttemptPause = 10;
    form.Options().AntiFreezeTimerInterval = 2;
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    struct Case
    {
        QString url;
        QString reason; // in the log's words
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/refused.bin").arg(refusing.port()),
         QStringLiteral("Connection refused")},
        {QStringLiteral("http://127.0.0.1:%1/stalls.bin").arg(stalling.port()),
         QStringLiteral("No data for 2 s")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TDownloadFileData *download = handOver(c.url);
        ASSERT_NE(download, nullptr);
        const QRegularExpression waiting(QRegularExpression::escape(c.reason) +
                                         QStringLiteral(" — try (\\d+) of 50 in (\\d+) s$"));
        // The seconds are counted by the engine's own timer, which a loaded machine slows: sampled until the
        // count has moved within one wait, rather than for a fixed number of ticks.
        QList<int> seconds;
        auto countedDown = [&seconds] { return seconds.size() >= 3 && seconds.front() > seconds.back(); };
        QDeadlineTimer deadline(downloadBoundMs);
        while (!countedDown() && download->State == StateDownloading && !deadline.hasExpired()) {
            tick();
            const QString state = rowStateText(download->ID);
            const QRegularExpressionMatch match = waiting.match(state);
            if (!match.hasMatch())
                continue;
            const int retry = match.captured(1).toInt();
            EXPECT_TRUE(retry >= 1 && retry <= 50) << state.toStdString();
            EXPECT_EQ(rowStateText(download->ID, Qt::ToolTipRole), state);
            const TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
            ASSERT_NE(progress, nullptr);
            EXPECT_TRUE(state.endsWith(progress->StatusLabel->text()))
                << progress->StatusLabel->text().toStdString();
            const int left = match.captured(2).toInt();
            if (!seconds.isEmpty() && left > seconds.back())
                seconds.clear(); // the next wait began
            seconds.append(left);
        }
        ASSERT_GE(seconds.size(), 3) << rowStateText(download->ID).toStdString();
        EXPECT_LE(seconds.front(), 11);
        EXPECT_GT(seconds.front(), seconds.back()) << "the seconds count down";
        form.DownloadList->StopByIDs(QString::number(download->ID) + u' ');
        if (TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>())
            progress->close();
    }
}

namespace {

// The main window with the program's own settings window.
class SettingsRoad : public UrlRoad
{
protected:
    SettingsRoad()
        : UrlRoad({}, [](TMainFormParts &parts) {
              parts.NewOptionsWindow = [](TMainForm &form,
                                          QWidget *owner) -> std::unique_ptr<IOptionsWindow> {
                  return std::make_unique<TOptionsForm>(form, form, owner);
              };
          })
    {
    }
};

} // namespace

// A proxy kept through Settings → Proxy servers → Add with a port past 65535, after the question whether to
// keep it: the list shows the number as typed, and a download through the proxy ends in error with a reason
// naming it, while the port it would wrap to hears nothing.
TEST_F(SettingsRoad, AProxyKeptWithAPortPastTheLastOneIsNeverWrappedIntoAnother)
{
    QTcpServer wrappedTo;
    ASSERT_TRUE(wrappedTo.listen(QHostAddress::LocalHost));
    const qint64 kept = wrappedTo.serverPort() + 47 * 65536; // seven digits, as many as the box takes
    QStringList asked;
    QString listed;
    bool added = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            asked.append(box->InfoLabel->text());
            for (QPushButton *button : {box->BitBtn1, box->BitBtn2, box->BitBtn3, box->BitBtn4})
                if (button->isVisibleTo(box) && button->property("answer").toInt() == MessageBoxYes)
                    button->click();
        } else if (auto *editor = qobject_cast<TProxyInfoForm *>(modal)) {
            editor->ProxyServerEdit->setText(QStringLiteral("127.0.0.1"));
            editor->ProxyPortEdit->setText(QString::number(kept));
            QTimer::singleShot(0, editor->OkSpeedButton,
                               &QPushButton::click); // its question waits in a loop of its own
        } else if (auto *settings = qobject_cast<TOptionsForm *>(modal); settings && !added) {
            added = true;
            QTimer::singleShot(0, settings->findChild<QAction *>(QStringLiteral("ProxyAddAction")),
                               &QAction::trigger);
        } else if (settings) {
            user.stop();
            listed = settings->findChild<QTreeView *>(QStringLiteral("ProxyListView"))
                         ->model()
                         ->index(0, 1)
                         .data()
                         .toString(); // the port column
            if (auto *system = settings->findChild<QCheckBox *>(QStringLiteral("UseIEProxySettingsCheckBox"));
                system->isChecked())
                system->click();
            settings->findChild<QCheckBox *>(QStringLiteral("UseHTTPProxyCheckBox"))->click();
            auto *server = settings->findChild<QComboBox *>(QStringLiteral("HTTPProxyServerComboBox"));
            server->setCurrentIndex(0);
            emit server->activated(0);
            settings->OkSpeedButton->click();
        }
    });
    user.start(20);
    form.ShowOptionsDialog(ProxyServersPage);
    ASSERT_EQ(asked, QStringList{form.LanguageText(TLanguageSection::UserMessages, 14282)});
    EXPECT_TRUE(listed.contains(QString::number(kept))) << listed.toStdString();
    ASSERT_TRUE(form.Options().UseHTTPProxy);

    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    TDownloadFileData *download =
        handOver(QStringLiteral("http://127.0.0.1:%1/through-the-proxy.bin").arg(wrappedTo.serverPort()));
    ASSERT_NE(download, nullptr);
    QDeadlineTimer deadline(downloadBoundMs);
    while (download->State != StateError && !deadline.hasExpired())
        tick();
    ASSERT_EQ(download->State, StateError) << rowStateText(download->ID).toStdString();
    EXPECT_TRUE(rowStateText(download->ID)
                    .endsWith(FormatTemplate(form.LanguageText(TLanguageSection::DownloadMessages, 20421),
                                             QString::number(kept))))
        << rowStateText(download->ID).toStdString();
    EXPECT_FALSE(wrappedTo.hasPendingConnections() || wrappedTo.waitForNewConnection(100));
}

namespace {

// The video tool reads the pages of 127.0.0.1.
class VideoRoad : public UrlRoad
{
protected:
    VideoRoad() : UrlRoad({}, [](TMainFormParts &) { installVideoServices(); }) {}

    // The video page added to the list with one attempt and error notices on, run to its end.
    const TDownloadFileData &runOutVideoPage(const QString &url)
    {
        form.Options().MaxNumberRestartAttempt = 1;
        form.Options().AttemptPause = 1;
        form.Options().BaloonTrayDownloadError = true;
        TNewDownload args;
        args.URL = url;
        args.SaveDir = created.folders.root() + QStringLiteral("video/");
        args.Flags = QStringLiteral("get_url_by_ytdl");
        form.DownloadList->AddDownload(args);
        const TDownloadFileData &download = *form.DownloadList->Items.back();
        QDeadlineTimer deadline(downloadBoundMs);
        while (download.State != StateError && !deadline.hasExpired())
            tick();
        tick();
        return download;
    }
};

} // namespace

// A video page is no file: when it cannot be fetched, the notice at the error limit offers no search for it.
TEST_F(VideoRoad, TheNoticeOfAFailedVideoPageOffersNoSearchForAFile)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const TDownloadFileData &download =
        runOutVideoPage(QStringLiteral("http://127.0.0.1:%1/videos/watch.html").arg(web.port()));
    ASSERT_EQ(download.State, StateError) << rowStateText(download.ID).toStdString();
    THintForm *notice = shownNotice();
    ASSERT_NE(notice, nullptr) << "the error notice shows";
    EXPECT_FALSE(notice->Button1->isVisible()) << notice->Button1->text().toStdString();
    notice->Withdraw();
}

// A video page that a server does not have or whose server refuses the connection: the notice at the error limit
// shows the tool's reason, three lines long, whole above its link.
TEST_F(VideoRoad, TheNoticeOfAFailedVideoPageShowsItsWholeReason)
{
    PeerServer web(PeerServer::Nginx);
    ASSERT_TRUE(web.started());
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    for (const QString &url : {QStringLiteral("http://127.0.0.1:%1/videos/watch.html").arg(web.port()),
                               QStringLiteral("http://127.0.0.1:%1/watch.html").arg(refusing.port())}) {
        SCOPED_TRACE(url.toStdString());
        const TDownloadFileData &download = runOutVideoPage(url);
        ASSERT_EQ(download.State, StateError) << rowStateText(download.ID).toStdString();
        THintForm *notice = shownNotice();
        ASSERT_NE(notice, nullptr) << "the error notice shows";
        const QLabel &reason = *notice->InfoText;
        EXPECT_TRUE(rowStateText(download.ID).endsWith(reason.text())) << reason.text().toStdString();
        EXPECT_GE(reason.fontMetrics().horizontalAdvance(reason.text()), 2 * reason.width()) << "three lines long";
        EXPECT_LE(reason.heightForWidth(reason.width()), reason.height()) << reason.text().toStdString();
        EXPECT_LE(reason.geometry().bottom(), notice->moreLabel->y()) << "above the link";
        EXPECT_LE(notice->moreLabel->geometry().bottom(), notice->height());
        notice->Withdraw();
    }
}

// A redirect that names the file anew (another name over HTTP, an FTP address the download switches to)
// titles the progress window with the name the row shows, on every tick, also while nothing arrives.
TEST_F(UrlRoad, TheProgressWindowIsTitledWithTheNameARedirectGave)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    PeerServer ftp(PeerServer::Vsftpd);
    ASSERT_TRUE(ftp.started());
    const QByteArray body(200000, 'f');
    ftp.writeDocument(QStringLiteral("file.bin"), body);
    const QByteArray refusedHost = "127.0.0.1:" + QByteArray::number(refusing.port());
    PeerOptions redirects;
    redirects.extraConfig =
        "location = /to-refused-http { return 302 http://" + refusedHost + "/other.bin; }\n";
    redirects.extraConfig +=
        "location = /to-refused-ftp { return 302 ftp://" + refusedHost + "/file.bin; }\n";
    redirects.extraConfig +=
        "location = /to-ftp { return 302 ftp://127.0.0.1:" + QByteArray::number(ftp.port()) + "/file.bin; }";
    PeerServer web(PeerServer::Nginx, redirects);
    ASSERT_TRUE(web.started());
    form.Options().MaxNumberRestartAttempt = 2;
    form.Options().AttemptPause = 1; // the refused runs last a few ticks
    form.Options().UseFTPPASVMode = true;
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    struct Case
    {
        const char *path;
        QString named;  // the name the redirect gave
        bool completes; // else it ends in Error
    };
    const Case cases[] = {
        {"/to-refused-http", QStringLiteral("other.bin"), false},
        {"/to-refused-ftp", QStringLiteral("file.bin"), false},
        {"/to-ftp", QStringLiteral("file.bin"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        TDownloadFileData *download =
            handOver(QStringLiteral("http://127.0.0.1:%1%2").arg(web.port()).arg(QLatin1String(c.path)));
        ASSERT_NE(download, nullptr);
        bool namedShown = false;
        QDeadlineTimer deadline(downloadBoundMs);
        while (download->State != StateError &&
               !(download->State == StateDownloaded && QFileInfo::exists(download->FileName)) &&
               !deadline.hasExpired()) {
            tick();
            const TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
            if (!progress)
                continue;
            const QString rowName = rowText(download->ID, ColumnFileName);
            EXPECT_TRUE(progress->windowTitle().endsWith(rowName))
                << progress->windowTitle().toStdString() << " | " << rowName.toStdString();
            namedShown = namedShown || (rowName == c.named && progress->windowTitle().endsWith(c.named));
        }
        ASSERT_EQ(download->State, c.completes ? StateDownloaded : StateError);
        if (c.completes) {
            EXPECT_EQ(QFileInfo(download->FileName).fileName(), c.named);
            EXPECT_TRUE(fileContent(download->FileName) == body);
            tick();
            EXPECT_EQ(rowText(download->ID, ColumnFileName), c.named);
        } else {
            EXPECT_TRUE(namedShown);
        }
        form.DownloadList->StopByIDs(QString::number(download->ID) + u' ');
        if (TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>())
            progress->close();
    }
}

// The main window beside a desktop tray, whose tip tells the time left too.
class TrayRoad : public UrlRoad
{
protected:
    TrayRoad() : UrlRoad({}, [](TMainFormParts &parts) { parts.SystemTrayAvailable = [] { return true; }; })
    {
    }

    QString trayTip()
    {
        form.Tray->TrayIconMouseMove();
        return form.Tray->TrayIcon ? form.Tray->TrayIcon->toolTip() : QString();
    }
};

// A server that sends a part of the file and then falls silent: while the bytes flow, the row, the progress
// window and the tray's tip tell the time left; once nothing arrives, a falling speed says nothing of when
// the rest comes, and each of them shows the time left as unknown instead of a figure that keeps growing.
TEST_F(TrayRoad, ADownloadWhoseServerFallsSilentShowsItsTimeLeftAsUnknown)
{
    const QByteArray body(2 * 1024 * 1024, 's');
    const qint64 sent = 300 * 1024;
    ScriptedServer silent(
        ServerScript()
            .expectRequest()
            .write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n")
            .writeInPieces(body.left(sent), 8 * 1024, 100));
    form.Options().AntiFreezeTimerInterval = 90; // no hang check within the test
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    ASSERT_NE(form.Tray->TrayIcon, nullptr);
    TDownloadFileData *download =
        handOver(QStringLiteral("http://127.0.0.1:%1/silent.bin").arg(silent.port()));
    ASSERT_NE(download, nullptr);
    const QString timeLeftCaption = form.ColumnCaptions[4];

    struct Shown
    {
        QString row, window, tip;
    };
    const auto shown = [&] {
        const TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
        return Shown{rowText(download->ID, ColumnTimeLeft),
                     progress ? progress->TimeLeftLabel->text() : QStringLiteral("-"), trayTip()};
    };
    bool toldWhileFlowing = false;
    QDeadlineTimer deadline(downloadBoundMs);
    while (download->DownloadedSize < sent && download->State == StateDownloading && !deadline.hasExpired()) {
        tick();
        const Shown now = shown();
        toldWhileFlowing = toldWhileFlowing ||
                           (!now.row.isEmpty() && !now.window.isEmpty() && now.tip.contains(timeLeftCaption));
    }
    ASSERT_EQ(download->DownloadedSize, sent) << rowStateText(download->ID).toStdString();
    EXPECT_TRUE(toldWhileFlowing);

    // A falling speed would have kept a figure up for five seconds and more; read from the third on.
    QElapsedTimer silence;
    silence.start();
    int readings = 0;
    while (silence.elapsed() < 6000) {
        tick();
        ASSERT_EQ(download->DownloadedSize, sent);
        ASSERT_EQ(download->State, StateDownloading) << rowStateText(download->ID).toStdString();
        if (silence.elapsed() < 3000)
            continue;
        SCOPED_TRACE(silence.elapsed());
        const Shown now = shown();
        EXPECT_EQ(now.row, QString());
        EXPECT_EQ(now.window, QString());
        EXPECT_FALSE(now.tip.contains(timeLeftCaption)) << now.tip.toStdString();
        ++readings;
    }
    EXPECT_GE(readings, 2);
    form.DownloadList->StopByIDs(QString::number(download->ID) + u' ');
    if (TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>())
        progress->close();
}

namespace {

// The program's English texts as a translation in the Cyrillic code page declares them.
void installCyrillicLanguage(TMainFormParts &)
{
    QFile english(AppContext().ProgramDir + QStringLiteral("Languages/English.lng"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QByteArray text = english.readAll();
    ASSERT_TRUE(text.contains("CHARSET=0"));
    text.replace("CHARSET=0", "CHARSET=204");
    QFile russian(AppContext().ProgramDir + QStringLiteral("Languages/Russian.lng"));
    ASSERT_TRUE(russian.open(QIODevice::WriteOnly));
    russian.write(text);
}

// Later tests of the process read outside names in the Western page again.
struct WesternPageAfterwards
{
    ~WesternPageAfterwards() { SetLegacyCharset(0); }
};

class CyrillicRoad : public UrlRoad
{
protected:
    CyrillicRoad()
        : UrlRoad({{QStringLiteral("MaxNumberSections"), QStringLiteral("4")},
                   {QStringLiteral("ConnectionType"), QStringLiteral("8")},
                   {QStringLiteral("Language"), QStringLiteral("Russian")}},
                  installCyrillicLanguage)
    {
    }
    WesternPageAfterwards westernPage;
};

} // namespace

// A server names the file in the single-byte page of the language's CHARSET: the language chosen at the
// start reads it, and a switch in the View menu makes the next download read it in the new page.
TEST_F(CyrillicRoad, AServersSingleByteFileNameIsReadInTheCodePageOfTheLanguageInUse)
{
    ASSERT_EQ(form.ProgrammOptions->Language, "Russian");
    ScriptedServer server(ServerScript().expectRequest().write(
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
        "Content-Disposition: attachment; filename=\"\xCF\xF0\xE8\xE2\xE5\xF2.bin\"\r\n\r\nhello"));
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    struct Case
    {
        const char *language; // switched to in the View menu first; empty: the one of the start
        QString name;
    };
    const Case cases[] = {
        {"", QStringLiteral("Привет.bin")},
        {"English", QStringLiteral("Ïðèâåò.bin")},
        {"Russian", QStringLiteral("Привет.bin")},
    };
    int served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        if (*c.language) {
            QMenu *languages = form.LanguageMenu->LanguageMenuItem;
            ASSERT_NE(languages, nullptr);
            const QList<QAction *> items = languages->actions();
            const auto item = std::ranges::find_if(items, [&c](const QAction *action) {
                return action->data().toString() == QLatin1String(c.language);
            });
            ASSERT_NE(item, items.end());
            (*item)->trigger();
            ASSERT_EQ(form.ProgrammOptions->Language, QLatin1String(c.language));
        }
        TDownloadFileData *download =
            handOver(QStringLiteral("http://127.0.0.1:%1/get?id=%2").arg(server.port()).arg(++served));
        ASSERT_NE(download, nullptr);
        tickUntilSettled(*download);
        ASSERT_EQ(download->State, StateDownloaded);
        EXPECT_EQ(QFileInfo(download->FileName).fileName(), c.name);
        EXPECT_TRUE(QFileInfo(download->FileName).isFile());
    }
}

namespace {

// The program in German, with Russian beside it to switch to.
class GermanRoad : public UrlRoad
{
protected:
    GermanRoad()
        : UrlRoad({{QStringLiteral("MaxNumberSections"), QStringLiteral("4")},
                   {QStringLiteral("ConnectionType"), QStringLiteral("8")},
                   {QStringLiteral("Language"), QStringLiteral("German")}},
                  [](TMainFormParts &) {
                      for (const char *language : {"German", "Russian"}) {
                          const QString file = QStringLiteral("Languages/%1.lng").arg(QLatin1String(language));
                          QFile::copy(QStringLiteral(TARVELO_SOURCE_DIR "/data/") + file,
                                      AppContext().ProgramDir + file);
                      }
                  })
    {
    }

    QString downloadText(int id) const { return form.LanguageText(TLanguageSection::DownloadMessages, id); }
    // The row's text while it waits to try again, the retry and the seconds as groups.
    QRegularExpression waitingPattern(int reasonID, const QString &value = {}) const
    {
        QString pattern = QRegularExpression::escape(downloadText(20400));
        pattern.replace(QStringLiteral("\\%1"),
                        QRegularExpression::escape(FormatTemplate(downloadText(reasonID), value)));
        pattern.replace(QStringLiteral("\\%2"), QStringLiteral("(\\d+)"));
        pattern.replace(QStringLiteral("\\%3"), QStringLiteral("50"));
        pattern.replace(QStringLiteral("\\%4"), QStringLiteral("(\\d+)"));
        return QRegularExpression(pattern + u'$'); // after the row's percentage
    }
    void switchLanguage(const QString &language)
    {
        QAction item;
        item.setData(language);
        form.LanguageMenu->LanguageMenuItemClick(&item);
        ASSERT_EQ(form.ProgrammOptions->Language, language);
    }
};

} // namespace

// Why a download waits to try again shows in the language in use in its row, its hint and its progress
// window, and follows a switch of the language; the log keeps its own words.
TEST_F(GermanRoad, AWaitingDownloadSaysWhyInTheLanguageInUse)
{
    ASSERT_EQ(form.ProgrammOptions->Language, "German");
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ScriptedServer stalling(ServerScript().expectRequest().serve(QByteArray(1024 * 1024, 'b'), true, 100 * 1024));
    form.Options().MaxNumberRestartAttempt = 50;
    form.Options().AttemptPause = 10;
    form.Options().AntiFreezeTimerInterval = 2;
    form.Options().MaxNumberSections = 1; // one connection stalls, none fetches the rest beside it
    ModalScript boxes;
    boxes.Properties = [](TFileInfoForm &) {};
    struct Case
    {
        QString url;
        int reasonID;
        QString value;
        QString logged; // in the log's own words
    };
    const Case cases[] = {
        // The system's reason comes in Qt's own words of the language in use.
        {QStringLiteral("http://127.0.0.1:%1/refused.bin").arg(refusing.port()), 20401, {},
         QCoreApplication::translate("QNativeSocketEngine", "Connection refused")},
        {QStringLiteral("http://127.0.0.1:%1/stalls.bin").arg(stalling.port()), 20408, QStringLiteral("2"),
         QStringLiteral("No data for 2 s")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        TDownloadFileData *download = handOver(c.url);
        ASSERT_NE(download, nullptr);
        const QRegularExpression waiting = waitingPattern(c.reasonID, c.value);
        QString state;
        QDeadlineTimer deadline(downloadBoundMs);
        while (!waiting.match(state).hasMatch() && download->State == StateDownloading && !deadline.hasExpired()) {
            tick();
            state = rowStateText(download->ID);
        }
        ASSERT_TRUE(waiting.match(state).hasMatch()) << state.toStdString();
        EXPECT_EQ(rowStateText(download->ID, Qt::ToolTipRole), state);
        const TDownloadProgressForm *progress = visibleWindow<TDownloadProgressForm>();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(waiting.match(progress->StatusLabel->text()).hasMatch())
            << progress->StatusLabel->text().toStdString();
        EXPECT_TRUE(download->LastError.contains(c.logged)) << download->LastError.toStdString();
        form.DownloadList->StopByIDs(QString::number(download->ID) + u' ');
        if (TDownloadProgressForm *shown = visibleWindow<TDownloadProgressForm>())
            shown->close();
    }

    // A switch of the language says it again in the new one at the next count.
    TDownloadFileData *download = handOver(cases[0].url + QStringLiteral("?again"));
    ASSERT_NE(download, nullptr);
    for (const QString &language : {QStringLiteral("German"), QStringLiteral("Russian")}) {
        SCOPED_TRACE(language.toStdString());
        switchLanguage(language);
        const QRegularExpression waiting = waitingPattern(cases[0].reasonID);
        QString state;
        QDeadlineTimer deadline(downloadBoundMs);
        while (!waiting.match(state).hasMatch() && download->State == StateDownloading && !deadline.hasExpired()) {
            tick();
            state = rowStateText(download->ID);
        }
        EXPECT_TRUE(waiting.match(state).hasMatch()) << state.toStdString();
    }
    EXPECT_EQ(downloadText(20401), QStringLiteral("Соединение отклонено"));
    form.DownloadList->StopByIDs(QString::number(download->ID) + u' ');
}

// A download that failed after cuts from a server without ranges: its progress window's map, label and
// caption and its row all show what its partial file holds, in English and in German. Beside the window's
// own test of a failed download with nothing kept, here after the real failure.
TEST_F(UrlRoad, AFailedDownloadsMapLabelAndRowShowWhatItsFileHolds)
{
    expectEveryFigureToShowWhatTheFileHoldsAfterTheError();
}

TEST_F(GermanRoad, AFailedDownloadsMapLabelAndRowShowWhatItsFileHolds)
{
    ASSERT_EQ(form.ProgrammOptions->Language, "German");
    expectEveryFigureToShowWhatTheFileHoldsAfterTheError();
}
