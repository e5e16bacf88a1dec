// The texts of the main window's lists and the settings tree at the real desktop font and the default sizes:
// each shows whole, without an ellipsis.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ImageColours.h"
#include "WindowScreenshots.h"
#include "PeerServer.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/OptionsF.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"
#include "downloads/HistoryFileList.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/LogPanel.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int wholeBoundMs = 30000;

// How wide the view's delegate wants the cell at index, its indentation in a tree included.
int wantedWidth(const QTreeView &view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    const int small = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(small, small);
    int width = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
    if (index.column() == 0)
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            width += view.indentation();
    if (index.column() == 0 && view.rootIsDecorated())
        width += view.indentation();
    return width;
}

// The cells of row in the named columns that their column cuts, as "column: text (wanted > width)".
QStringList cutCells(const QTreeView &view, int row, const QList<int> &columns,
                     const QModelIndex &parent = {})
{
    QStringList cut;
    for (const int column : columns) {
        const QModelIndex index = view.model()->index(row, column, parent);
        const int width = view.columnWidth(column);
        if (const int wanted = wantedWidth(view, index); wanted > width)
            cut.append(
                QStringLiteral("%1: %2 (%3 > %4)")
                    .arg(view.model()->headerData(column, Qt::Horizontal).toString(), index.data().toString())
                    .arg(wanted)
                    .arg(width));
    }
    return cut;
}

// The main window at its first start's size, with the standard skin and the log panel on.
class TextsWhole : public ::testing::Test
{
protected:
    TextsWhole()
        : created({{QStringLiteral("UseLog"), QStringLiteral("1")}}, {}, false, nullptr,
                  [](TMainFormParts &) {
                      const QString skins = AppContext().ProgramDir + QStringLiteral("Skins/");
                      QDir().mkpath(skins);
                      QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"),
                                  skins + QStringLiteral("Standard.skn"));
                  }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        form.show();
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

// A 404 as the transfer logs it, and a download at 701 KB/s: their state, size, time and speed cells, and
// the date of the log's line, the time of day included.
TEST_F(TextsWhole, TheListsStateSpeedAndTheLogsDateShowWholeAtTheDefaultSizes)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TDownloadFileData &failed = addDownload(form, 1, StateError);
    failed.Size = 734003200;
    failed.DownloadedSize = 367001600;
    failed.Log(0, TLogKind::Error,
               QStringLiteral("Access error. The file was not found on the server (404)."));
    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    running.Size = 734003200;
    running.DownloadedSize = 367001600;
    running.Speed = 717824;
    running.TimeLeft = 0.5;
    form.DownloadView->RefreshDownloadRows();

    const QTreeView &list = *form.DownloadView->ListView;
    QList<int> fixedColumns;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (!list.isColumnHidden(column) && list.header()->sectionResizeMode(column) != QHeaderView::Stretch)
            fixedColumns.append(column);
    EXPECT_EQ(cutCells(list, 0, fixedColumns), QStringList()) << "the failed download";
    EXPECT_EQ(cutCells(list, 1, fixedColumns), QStringList()) << "the running download";

    selectDownloads(form, {&failed});
    form.LogPanel->FillLogView(-2);
    const QTreeView &log = *form.LogPanel->LogListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.model()->rowCount() > 0; }, wholeBoundMs));
    EXPECT_TRUE(log.model()->index(0, 1).data().toString().contains(u':')) << "the time of day is shown";
    EXPECT_EQ(cutCells(log, 0, {1}), QStringList());
}

// A record of the history with a long folder: its dates, size and full path.
TEST_F(TextsWhole, TheHistorysDatesSizeAndFullPathShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const TDateTime done = toDateTimeValue(QDateTime(QDate(2026, 12, 15), QTime(16, 32, 10)));
    form.History->Flush(
        THistoryFileData(QDir::homePath() + QStringLiteral("/Downloads/Archives/setup-2.4.1.zip"),
                         QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"), QString(), 734003200,
                         done - 0.01, done)
            .GetXML(),
        true);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    const QTreeView &list = *form.DownloadView->ListView;
    ASSERT_EQ(list.model()->rowCount(), 1);
    // A folder is as long as it is; its column shows where it ends.
    QList<int> fixedColumns;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (!list.isColumnHidden(column) &&
            list.header()->sectionResizeMode(column) != QHeaderView::Stretch &&
            !list.model()->index(0, column).data().toString().contains(u'/'))
            fixedColumns.append(column);
    EXPECT_GE(fixedColumns.size(), 4) << "name, dates and size";
    EXPECT_EQ(cutCells(list, 0, fixedColumns), QStringList());
}

// Every page's label in the settings tree, with every branch open.
TEST_F(TextsWhole, TheSettingsTreeShowsEveryPagesLabelWhole)
{
    TOptionsForm window(form, form, &form);
    QStringList cut;
    int labels = 0;
    QTimer::singleShot(0, &window, [&] {
        window.TreeView->expandAll();
        QCoreApplication::processEvents();
        const QAbstractItemModel &model = *window.TreeView->model();
        const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                ++labels;
                cut += cutCells(*window.TreeView, row, {0}, parent);
                walk(model.index(row, 0, parent));
            }
        };
        walk({});
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, 0);
    EXPECT_EQ(labels, 22);
    EXPECT_EQ(cut, QStringList());
}

namespace {

// The explorer list's column numbers of the date and the address.
constexpr int explorerDateColumn = 3;
constexpr int explorerURLColumn = 4;

// The room a line edit gives its text: it keeps two pixels on each side and one for the cursor.
int lineEditTextRoom(const QLineEdit &edit)
{
    return edit.contentsRect().width() - 2 * 2 - 1;
}

// The cells of a tree's nodes that the tree's width cuts, every open branch included.
QStringList cutNodes(const QTreeView &tree, const QModelIndex &parent = {})
{
    QStringList cut;
    const QAbstractItemModel &model = *tree.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (const int wanted = wantedWidth(tree, index); wanted > tree.viewport()->width())
            cut.append(QStringLiteral("%1 (%2 > %3)").arg(index.data().toString()).arg(wanted).arg(tree.viewport()->width()));
        if (tree.isExpanded(index))
            cut += cutNodes(tree, index);
    }
    return cut;
}

} // namespace

// A usual folder of about 60 characters, as the add window opens for a second start's address.
TEST_F(TextsWhole, TheAddWindowsSaveToBoxShowsAUsualFolderWhole)
{
    const QString folder = QStringLiteral("/home/alexandra/Downloads/Software/Archives/Compressed/2026/");
    ASSERT_EQ(folder.size(), 60);
    form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"), {}, {}, true, 0, {},
                               folder, {}, {}, {}, {}, 0);
    TFileInfoForm *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *shown : QApplication::topLevelWidgets())
                if (auto *add = dynamic_cast<TFileInfoForm *>(shown); add && add->isVisible())
                    window = add;
            return window != nullptr;
        },
        wholeBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QLineEdit &box = *window->SaveToComboBox->lineEdit();
    EXPECT_EQ(box.text(), folder);
    EXPECT_LE(box.fontMetrics().horizontalAdvance(folder), lineEditTextRoom(box)) << "window " << window->width();
    keepScreenshot(*window, QStringLiteral("add-window-save-to"));
    window->close();
}

// The explorer at its default size listing a real FTP server: the tree's nodes, and each file's date with
// its time and its address.
TEST_F(TextsWhole, TheExplorersTreeDateAndAddressShowWholeAtTheDefaultSizes)
{
    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("pub/dir/file.bin"), QByteArray(4096, 'f'));
    server.writeDocument(QStringLiteral("pub/dir/notes.txt"), "notes");
    TSiteExplorerForm explorer(form);
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/dir/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !explorer.ListView->findItems(QStringLiteral("file.bin"), Qt::MatchExactly).isEmpty(); },
        wholeBoundMs));
    explorer.TreeView->expandAll();
    QCoreApplication::processEvents();

    const QTreeWidget &list = *explorer.ListView;
    QList<int> dateAndAddress;
    for (int position = 0; position < list.columnCount(); ++position) {
        const int number = explorer.ColumnNumberAt(position);
        if (number == explorerDateColumn || number == explorerURLColumn)
            dateAndAddress.append(position);
    }
    ASSERT_EQ(dateAndAddress.size(), 2);
    const int row = list.indexOfTopLevelItem(list.findItems(QStringLiteral("file.bin"), Qt::MatchExactly).first());
    EXPECT_TRUE(list.topLevelItem(row)->text(dateAndAddress[0]).contains(u':')) << "the time of day is shown";
    EXPECT_EQ(cutCells(list, row, dateAndAddress), QStringList());
    EXPECT_EQ(cutNodes(*explorer.TreeView), QStringList());
    keepScreenshot(explorer, QStringLiteral("site-explorer-default-size"));
}

// The caught links' window as a page's links open it: the counters say what they count and the button
// beside Find shows its picture.
TEST_F(TextsWhole, TheCaughtLinksCountersSayWhatTheyCountAndTheFindButtonShowsItsPicture)
{
    ASSERT_TRUE(writeHandOffFile({.Links = {THandOffLink{.URL = QStringLiteral("http://127.0.0.1/a.zip")},
                                            THandOffLink{.URL = QStringLiteral("http://127.0.0.1/b.zip")},
                                            THandOffLink{.URL = QStringLiteral("http://127.0.0.1/c.iso")}}}));
    TCatchURLsForm window(form, &form);
    QStringList counters;
    QStringList cut;
    int buttonColours = 0;
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (QLabel *counter : {window.StatusPanels[1], window.StatusPanels[2]}) {
            counters.append(counter->text());
            if (counter->fontMetrics().horizontalAdvance(counter->text()) > counter->contentsRect().width())
                cut.append(counter->text());
        }
        const QImage shot = keepScreenshot(window, QStringLiteral("caught-links"));
        const QRect button = window.CheckBitBtn->geometry().translated(window.CheckBitBtn->parentWidget()->mapTo(&window, QPoint()));
        // The button's face without its border: a blank face has its background's colours only.
        buttonColours = distinctColours(shot.copy(button.adjusted(4, 4, -4, -4)));
        window.CancelSpeedButton->click();
    });
    window.Execute(FilterContextBrowser);
    EXPECT_EQ(counters, QStringList({QStringLiteral("3 links marked"), QStringLiteral("3 links in the list")}))
        << "the extension filter marks every link";
    EXPECT_EQ(cut, QStringList());
    EXPECT_GT(buttonColours, 4);
}
