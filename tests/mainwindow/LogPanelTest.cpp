#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QSplitter>
#include <QTimer>
#include <QTabBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/Regk4z.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/LogRows.h"

namespace {

// The main window with one download selected and the log panel switched on by the user.
class LogPanelTest : public testing::Test
{
protected:
    void showLogOf(TDownloadFileData &download)
    {
        selectDownloads(form, {&download});
        if (!panel.UseLogAction->isChecked())
            panel.UseLogAction->trigger();
        else
            panel.FillLogView(-2);
    }
    // The numbers in the first column, continuation rows left out.
    QList<qint32> shownNumbers() const
    {
        QList<qint32> numbers;
        for (const TLogRow &row : panel.LogRows->Rows())
            if (row.First)
                numbers.append(row.Number);
        return numbers;
    }
    static QList<qint32> range(qint32 from, qint32 to)
    {
        QList<qint32> numbers;
        for (qint32 n = from; n <= to; ++n)
            numbers.append(n);
        return numbers;
    }
    static void addEntries(TDownloadFileData &download, int count, qint32 owner = 0)
    {
        for (int k = 0; k < count; ++k)
            download.LogList.Add(owner, TLogKind::Information, QStringLiteral("line"));
    }

    CreatedForm created;
    TMainForm &form = created.form();
    TLogPanel &panel = *form.LogPanel;
};

} // namespace

TEST_F(LogPanelTest, ABoundLogShowsItsNewestEntriesAndTheTickAddsOlderOnesAbove)
{
    struct Case
    {
        int entries;
        QList<qint32> filled, older;
    };
    // 500 entries: the log dropped its oldest 199 at entry 399.
    for (const Case &c : {Case{20, range(1, 20), {}}, Case{300, range(270, 300), range(199, 269)},
                          Case{500, range(470, 500), range(399, 469)}}) {
        TDownloadFileData &download = addDownload(form);
        addEntries(download, c.entries);
        showLogOf(download);
        EXPECT_EQ(shownNumbers(), c.filled) << c.entries;
        panel.FillOlderLogRows(70);
        EXPECT_EQ(shownNumbers(), c.older + c.filled) << c.entries;
    }
}

TEST_F(LogPanelTest, ASectionsTabShowsOnlyItsEntriesUntilTheSectionEnds)
{
    TDownloadFileData &download = addDownload(form);
    download.LogList.AddTab(5);
    download.LogList.AddTab(7);
    for (const qint32 owner : {0, 5, 7, 7, 5})
        download.LogList.Add(owner, TLogKind::Sent, QStringLiteral("x"));
    showLogOf(download);
    ASSERT_EQ(panel.LogTabControl->count(), 3);
    EXPECT_EQ(panel.LogTabControl->tabText(2), QStringLiteral("Section 2"));

    panel.LogTabControl->setCurrentIndex(2);
    EXPECT_EQ(shownNumbers(), (QList<qint32>{3, 4}));
    download.LogList.Add(5, TLogKind::Sent, QStringLiteral("other section"));
    download.LogList.Add(7, TLogKind::Sent, QStringLiteral("this section"));
    EXPECT_EQ(shownNumbers(), (QList<qint32>{3, 4, 7}));

    download.LogList.RemoveTab(7);
    EXPECT_EQ(panel.LogTabControl->count(), 2);
    EXPECT_EQ(panel.LogTabControl->currentIndex(), 0);
    EXPECT_EQ(shownNumbers(), range(1, 7));
}

TEST_F(LogPanelTest, CopiedRowsIndentAnEntrysFurtherLinesToItsText)
{
    TDownloadFileData &download = addDownload(form);
    addEntries(download, 6);
    showLogOf(download);
    download.LogList.Add(0, TLogKind::Received, QStringLiteral("a\r\nb"));
    const int rows = panel.LogRows->rowCount();
    ASSERT_EQ(rows, 8);
    const QString head = QStringLiteral("7 ") + panel.LogRows->Rows()[6].Time;
    ASSERT_FALSE(panel.LogRows->Rows()[6].Time.isEmpty());
    panel.LogListView->selectionModel()->select(
        QItemSelection(panel.LogRows->index(6, 0), panel.LogRows->index(7, 2)), QItemSelectionModel::Select);

    panel.CopyLogMenuItem->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              head + QStringLiteral(" a\n") + QString(head.size() + 1, u' ') + u'b');
}

TEST_F(LogPanelTest, EntriesAppendOnlyToTheShownLogAndEveryThousandthAsksForARefill)
{
    TDownloadFileData &shown = addDownload(form);
    TDownloadFileData &other = addDownload(form);
    showLogOf(shown);
    other.LogList.Filter = 0; // a log still calling back after the panel left it
    other.LogList.Add(0, TLogKind::Error, QStringLiteral("elsewhere"));
    EXPECT_EQ(panel.LogRows->rowCount(), 0);

    // Lines split at LF, or at CR when there is none; further lines are trimmed.
    shown.LogList.Add(0, TLogKind::Received, QStringLiteral("one\n  two \r\nthree"));
    shown.LogList.Add(0, TLogKind::Received, QStringLiteral("four\r five"));
    QStringList texts;
    for (const TLogRow &row : panel.LogRows->Rows())
        texts.append(row.Text);
    EXPECT_EQ(texts, (QStringList{"one", "two", "three", "four", "five"}));
    EXPECT_FALSE(panel.LogRefillPending);

    shown.LogList.Counter = 1998;
    shown.LogList.Add(0, TLogKind::Information, QStringLiteral("1999"));
    EXPECT_TRUE(panel.LogRefillPending);
}

TEST_F(LogPanelTest, F5OffForgetsTheChoiceAndKeepsTheHeightAndTheSplitterKeepsSeventyPixels)
{
    form.resize(900, 700);
    form.show();
    panel.UseLogAction->trigger();
    ASSERT_TRUE(panel.Panel->isVisible());
    EXPECT_EQ(created.setting(QStringLiteral("UseLog")), QStringLiteral("1"));

    const QList<int> sizes = panel.LogSplitter->sizes();
    panel.LogSplitter->setSizes({sizes[0] + sizes[1] - 40, 40});
    emit panel.LogSplitter->splitterMoved(sizes[0] + sizes[1] - 40, 1);
    EXPECT_EQ(panel.LogSplitter->sizes().value(1), 70);
    EXPECT_EQ(created.setting(QStringLiteral("LogTabControlHeight")), QStringLiteral("70"));

    panel.LogSplitter->setSizes({sizes[0] + sizes[1] - 150, 150});
    emit panel.LogSplitter->splitterMoved(sizes[0] + sizes[1] - 150, 1);
    panel.UseLogAction->trigger();
    EXPECT_FALSE(panel.Panel->isVisible());
    EXPECT_EQ(created.setting(QStringLiteral("UseLog")), QString());
    EXPECT_EQ(created.setting(QStringLiteral("LogTabControlHeight")), QStringLiteral("150"));

    panel.UseLogAction->trigger();
    EXPECT_EQ(panel.LogSplitter->sizes().value(1), 150) << "the stored height comes back";
    EXPECT_EQ(panel.UseLogAction->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST(LogPanel, AStoredHeightThatIsNoNumberKeepsThePanelHidden)
{
    CreatedForm again(Settings{{QStringLiteral("UseLog"), QStringLiteral("1")},
                               {QStringLiteral("LogTabControlHeight"), QStringLiteral("abc")}});
    EXPECT_TRUE(again.form().LogPanel->UseLogAction->isChecked());
    EXPECT_TRUE(again.form().LogPanel->Panel->isHidden());
}

TEST_F(LogPanelTest, TheFullLogIsSavedUnderTheDownloadsNameAndAFailedWriteIsReported)
{
    TDownloadFileData &download = addDownload(form);
    download.SaveAs = QStringLiteral("report.pdf");
    addEntries(download, 2);
    showLogOf(download);
    EXPECT_EQ(panel.DefaultLogName, QStringLiteral("reportpdf.log"));
    // A file stands where the folder should be: even the superuser cannot write there.
    const QString blocker = created.folders.writeFile(QStringLiteral("blocker"), "x");
    QTimer takesTheProposal;
    QObject::connect(&takesTheProposal, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            takesTheProposal.stop();
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    takesTheProposal.start(5);
    panel.SaveToFileLogMenuItem->trigger();
    {
        ModalScript user;
        user.Files = {blocker + QStringLiteral("/report.log")};
        panel.SaveToFileLogMenuItem->trigger();
        EXPECT_EQ(user.Boxes.size(), 1) << user.FileDialogs.join(u' ').toStdString();
        EXPECT_TRUE(user.Boxes.value(0).contains(QStringLiteral("blocker")))
            << user.Boxes.value(0).toStdString();
    }
    QFile saved(AppContext().DataDir + QStringLiteral("logs/reportpdf.log"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).count(u'\n'), 2);
}

TEST_F(LogPanelTest, ShowingTheLogOfADownloadWithoutARowSwitchesThePanelOnAndBindsItsLog)
{
    // All downloads leave out those in the trash.
    TDownloadFileData &hidden = addDownload(form, TReservedNodeID::Trash);
    addEntries(hidden, 3);
    form.RefreshDownloadRows();
    ASSERT_LT(hidden.RowIndex, 0);

    form.ShowDownloadLog(hidden.ID);
    EXPECT_TRUE(panel.UseLogAction->isChecked());
    EXPECT_EQ(created.setting(QStringLiteral("UseLog")), QStringLiteral("1"));
    EXPECT_EQ(panel.ShownLog, &hidden.LogList);
    EXPECT_EQ(shownNumbers(), range(1, 3));
}

TEST_F(LogPanelTest, RowsAreColouredByTheEntrysNumberOrKindAsTheColourModeSays)
{
    TDownloadFileData &download = addDownload(form);
    showLogOf(download);
    download.LogList.Add(0, TLogKind::Sent, QStringLiteral("GET /\r\nHost: x"));
    download.LogList.Add(0, TLogKind::Error, QStringLiteral("refused"));
    const TExplorerListColors &colours = panel.ListColors;
    struct Case
    {
        int mode, row;
        QVariant background, text;
    };
    const QColor black(Qt::black);
    for (const Case &c :
         {Case{0, 0, {}, {}}, Case{1, 0, colours.AlternateColor2, black},
          Case{1, 1, colours.AlternateColor2, black}, Case{1, 2, colours.AlternateColor1, black},
          Case{2, 1, colours.PauseColor, black}, Case{2, 2, colours.ErrorColor, black}}) {
        form.ProgrammOptions->LVColorMode = c.mode;
        const QModelIndex cell = panel.LogRows->index(c.row, 2);
        EXPECT_EQ(cell.data(Qt::BackgroundRole), c.background) << c.mode << ' ' << c.row;
        EXPECT_EQ(cell.data(Qt::ForegroundRole), c.text) << c.mode << ' ' << c.row;
    }
}
