/*
 * Checks how a download's log becomes lines of text, is saved through a file dialog and is brought
 * up in the main window. Expected lines are built from the time text of the log's own items, so
 * they hold for whatever locale and clock the run has. Where a dialog opens, a repeating timer is
 * started before the call, because the call comes back only after the dialog has been answered.
 */
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "downloads/DownloadFileData.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/LogPanel.h"

namespace {

QString timeText(const TLogItem &item)
{
    return LocalDateTimeText(item.Time, QLocale());
}

} // namespace

TEST(MainLog, ALogFileHasOneLineATextLineWithFurtherLinesIndentedToTheText)
{
    TLogList log;
    log.Add(0, TLogKind::Information, QStringLiteral("  connected  "));
    // The message mixes both line endings and has stray spaces around its second line. The
    // expected list shows that each line is trimmed and that the final line end adds no empty
    // line.
    log.Add(2, TLogKind::Received, QStringLiteral("HTTP/1.1 206 Partial Content\r\n Content-Length: 5 \nServer: x\r\n"));
    const QString first = QStringLiteral("1 ") + timeText(log.Items[0]);
    const QString second = QStringLiteral("2 ") + timeText(log.Items[1]);
    // Further lines start under the text, so the indent is the number and time plus one for the
    // space that follows. With a time text of 19 characters, that is 2 + 19 + 1 = 22 spaces.
    const QString indent(second.size() + 1, u' ');
    EXPECT_EQ(TLogPanel::LogFileLines(log),
              (QStringList{first + QStringLiteral(" connected"), second + QStringLiteral(" HTTP/1.1 206 Partial Content"),
                           indent + QStringLiteral("Content-Length: 5"), indent + QStringLiteral("Server: x")}));
}

TEST(MainLog, SavingALogAsksForAFileInTheLogsFolderAndWritesItsLines)
{
    CreatedForm created;
    TLogList log;
    log.Add(0, TLogKind::Information, QStringLiteral("done"));
    // The user takes the proposed file.
    QTimer user;
    // The timer keeps firing until the dialog exists, and stops before answering so that it cannot
    // answer twice.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *dialog = created.form().findChild<QFileDialog *>(QStringLiteral("ExportSaveDialog"))) {
            user.stop();
            // QFileDialog declares accept as protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    user.start(20);
    created.form().SaveLogToFile(log, QStringLiteral("filebin.log"));

    QFile saved(AppContext().DataDir + QStringLiteral("logs/filebin.log"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), TLogPanel::LogFileLines(log).join(u'\n') + u'\n');
}

TEST(MainLog, TheLogFileDialogNamesItsFileTypesInTheChosenLanguage)
{
    CreatedForm created;
    const QString language = created.folders.writeFile(
        QStringLiteral("Other.lng"), "<GeneralMessages>\n13210=Tous les fichiers (*)\n13211=Journal (*.log)\n"
                                     "</GeneralMessages>\n");
    created.form().Language->LoadFromFile(language);
    QStringList offered;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto *dialog = created.form().findChild<QFileDialog *>(QStringLiteral("ExportSaveDialog"))) {
            user.stop();
            offered = dialog->nameFilters();
            static_cast<QDialog *>(dialog)->reject();
        }
    });
    user.start(20);
    created.form().LogPanel->SaveLinesToLogFile({QStringLiteral("line")}, QStringLiteral("a.log"));
    // The log filter comes first although its text has the higher number, 13211 against 13210.
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("Journal (*.log)"), QStringLiteral("Tous les fichiers (*)")}));
}

TEST(MainLog, ShowingADownloadsLogBringsTheWindowAndSelectsItsRowInAllDownloads)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TDownloadFileList &list = *form.DownloadList;
    for (qint32 id : {1, 2}) {
        auto record = std::make_unique<TDownloadFileData>(int(list.Items.size()), &list, form.ProgrammOptions.get(), false);
        record->ID = id;
        record->SetURL(QStringLiteral("http://127.0.0.1/file%1.bin").arg(id));
        record->NodeID = TReservedNodeID::DefaultCategory;
        record->State = StatePaused;
        list.Items.push_back(std::move(record));
    }
    // The records went straight into Items, so the list is told of the change once, after both are
    // in.
    list.ItemsChanged();
    // A node that shows neither of them.
    form.CategoryView->SelectCategoryNode(TReservedNodeID::Completed);
    ASSERT_EQ(form.ShowingCategoryID(), TReservedNodeID::Completed);
    // Minimising first gives the MainWindowShown check below something to prove.
    form.ApplicationEventsMinimize();

    form.ShowDownloadLog(2);
    EXPECT_TRUE(form.MainWindowShown());
    EXPECT_EQ(form.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
    const QModelIndexList selected = form.DownloadView->ListView->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // The selection holds a row, not an id, so the row is mapped back to its download.
    EXPECT_EQ(form.DownloadView->DownloadRows->RowDownloadID(selected.first().row()), 2);

    form.ShowDownloadLog(99);
    EXPECT_EQ(form.DownloadView->ListView->selectionModel()->selectedRows(), selected) << "an unknown id changes nothing";
}
