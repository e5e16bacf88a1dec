// The texts of the main window's lists and the settings tree at the real desktop font and the default sizes:
// each shows whole, without an ellipsis.
#include <QAbstractItemDelegate>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "ImageColours.h"
#include "PaintedTexts.h"
#include "SettingsPages.h"
#include "WindowScreenshots.h"
#include "PeerServer.h"
#include "dialogs/AllFilterF.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/CertDialogF.h"
#include "dialogs/ClearSelectHistoryHintF.h"
#include "dialogs/ConnectionTypeF.h"
#include "dialogs/DownloadCompleteDialogF.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/EditNodeF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/LoginDialogF.h"
#include "dialogs/MessageF.h"
#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "dialogs/ProxyInfoF.h"
#include "dialogs/SetHotKeyF.h"
#include "dialogs/SitePasswordF.h"
#include "dialogs/ZIPFilesF.h"
#include "foundation/HandOffFile.h"
#include "foundation/URLFilterContext.h"
#include "downloads/HistoryFileList.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/ExtFunc.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/LanguageMenu.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
#include "siteexplorer/SiteExplorerF.h"
#include "TestBytes.h"
#include "ZipFixtures.h"
#include "transfer/ZIP.h"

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

// A download at 701 KB/s with half of its 700 MB done.
void addRunningDownload(TMainForm &form)
{
    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    running.Size = 734003200;
    running.DownloadedSize = 367001600;
    running.Speed = 717824;
    running.TimeLeft = 0.5;
}

// The shown columns of list that keep a width of their own.
QList<int> fixedColumnsOf(const QTreeView &list)
{
    QList<int> columns;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (!list.isColumnHidden(column) && list.header()->sectionResizeMode(column) != QHeaderView::Stretch)
            columns.append(column);
    return columns;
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
    addRunningDownload(form);
    form.DownloadView->RefreshDownloadRows();

    const QTreeView &list = *form.DownloadView->ListView;
    const QList<int> fixedColumns = fixedColumnsOf(list);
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

// A record of the history with a usual address and path of some 45 characters each: every column shows
// its text whole.
TEST_F(TextsWhole, TheHistorysUsualAddressAndPathShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QString address = QStringLiteral("https://downloads.example.org/setup-2.4.1.zip");
    const QString path = QStringLiteral("/home/alexandra/Downloads/Tools/setup-2.4.1.zip");
    const TDateTime done = toDateTimeValue(QDateTime(QDate(2026, 12, 15), QTime(16, 32, 10)));
    form.History->Flush(THistoryFileData(path, address, QString(), 734003200, done - 0.01, done).GetXML(), true);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    const QTreeView &list = *form.DownloadView->ListView;
    ASSERT_EQ(list.model()->rowCount(), 1);
    QList<int> columns;
    QStringList texts;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (!list.isColumnHidden(column) && !list.model()->index(0, column).data().toString().isEmpty()) {
            columns.append(column);
            texts.append(list.model()->index(0, column).data().toString());
        }
    EXPECT_TRUE(texts.contains(address) && texts.contains(path)) << texts.join(u'|').toStdString();
    EXPECT_EQ(cutCells(list, 0, columns), QStringList());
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

// The explorer at its default size after it listed a real FTP server: the date and time of its log's lines.
TEST_F(TextsWhole, TheExplorersLogShowsTheDateAndTimeOfItsLinesWhole)
{
    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("pub/file.bin"), QByteArray(4096, 'f'));
    TSiteExplorerForm explorer(form);
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    const QTreeWidget &log = *explorer.LogListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.topLevelItemCount() > 0; }, wholeBoundMs));
    EXPECT_TRUE(log.topLevelItem(0)->text(1).contains(u':')) << "the time of day is shown";
    EXPECT_EQ(cutCells(log, 0, {1}), QStringList());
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

namespace {

// The width text takes in metrics, its access letter's mark left out.
int shownTextWidth(const QFontMetrics &metrics, const QString &text)
{
    return metrics.size(Qt::TextShowMnemonic, text).width();
}

// The room a push button's face leaves its text, its icon taken off.
int pushButtonTextRoom(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    if (!button.icon().isNull())
        room -= button.iconSize().width() + 4;
    return room;
}

// The room a spin box's or date field's editor leaves its text, as the editor draws it.
int spinBoxTextRoom(const QAbstractSpinBox &box)
{
    const QLineEdit &editor = *box.findChild<QLineEdit *>();
    QStyleOptionFrame option;
    option.initFrom(&editor);
    option.rect = editor.contentsRect();
    const QRect contents =
        editor.style()->subElementRect(QStyle::SE_LineEditContents, &option, &editor).marginsRemoved(editor.textMargins());
    const int lineEditMargin = 2; // the editor's own inset on either side of its text
    return contents.width() - 2 * lineEditMargin;
}

// Each label, button, group box and spin box that shows below root and whose widget cuts its text, as
// "name: text (wanted > had)".
QStringList cutTexts(const QWidget &root)
{
    QStringList cut;
    const auto note = [&cut](const QWidget &widget, const QString &text, int wanted, int had) {
        if (wanted > had)
            cut.append(QStringLiteral("%1: %2 (%3 > %4)").arg(widget.objectName(), text).arg(wanted).arg(had));
    };
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&root) || widget->width() <= 0)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty()) {
            if (label->wordWrap())
                note(*label, label->text(), label->heightForWidth(label->width()), label->height());
            else
                note(*label, label->text(), label->sizeHint().width(), label->width());
        } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget); spin && !spin->text().isEmpty()) {
            const int cursor = 1;
            note(*spin, spin->text(), spin->fontMetrics().horizontalAdvance(spin->text()) + cursor,
                 spinBoxTextRoom(*spin));
        } else if (const auto *box = qobject_cast<const QGroupBox *>(widget); box && !box->title().isEmpty()) {
            note(*box, box->title(), box->minimumSizeHint().width(), box->width());
        } else if (const auto *push = qobject_cast<const QPushButton *>(widget); push && !push->text().isEmpty()) {
            note(*push, push->text(), shownTextWidth(push->fontMetrics(), push->text()), pushButtonTextRoom(*push));
        } else if (const auto *tool = qobject_cast<const QToolButton *>(widget)) {
            if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                note(*tool, tool->text(), tool->sizeHint().width(), tool->width());
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                   button && !button->text().isEmpty()) {
            note(*button, button->text(), button->sizeHint().width(), button->width());
        }
    }
    return cut;
}

// Each line edit that shows below root, alone or in an editable combo box, whose room cuts the text it shows, as
// "name: text (wanted > had)".
QStringList cutBoxTexts(const QWidget &root)
{
    QStringList cut;
    for (const QLineEdit *edit : root.findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(&root) || edit->displayText().isEmpty() ||
            qobject_cast<const QAbstractSpinBox *>(edit->parentWidget()))
            continue;
        const QWidget *box = qobject_cast<const QComboBox *>(edit->parentWidget()) ? edit->parentWidget() : edit;
        const int wanted = edit->fontMetrics().horizontalAdvance(edit->displayText());
        if (const int room = lineEditTextRoom(*edit); wanted > room)
            cut.append(QStringLiteral("%1: %2 (%3 > %4)").arg(box->objectName(), edit->displayText()).arg(wanted).arg(room));
    }
    return cut;
}

// What cutOf finds cut on each page of the settings window, as its tree opens them, named by the page's node.
QStringList cutOnEveryPage(TOptionsForm &window, QStringList (*cutOf)(const QWidget &))
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator node(window.TreeView); *node; ++node)
        nodes.append(*node);
    QStringList cut;
    for (QTreeWidgetItem *node : nodes) {
        window.TreeView->setCurrentItem(node);
        QCoreApplication::processEvents();
        for (const QString &text : cutOf(window))
            cut.append(node->text(0) + QStringLiteral(" > ") + text);
    }
    return cut;
}

// The header sections of a list that cut their captions; a column that takes the room the others leave
// has no width of its own.
QStringList cutHeaders(const QTreeView &list)
{
    QStringList cut;
    const QHeaderView &header = *list.header();
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section) || header.sectionResizeMode(section) == QHeaderView::Stretch)
            continue;
        const QString caption = list.model()->headerData(section, Qt::Horizontal).toString();
        QStyleOptionHeader option;
        option.initFrom(&header);
        option.section = section;
        option.text = caption;
        if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const int wanted = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
        if (wanted > header.sectionSize(section))
            cut.append(QStringLiteral("%1 (%2 > %3)").arg(caption).arg(wanted).arg(header.sectionSize(section)));
    }
    return cut;
}

// The main window at its first start's size in one of the shipped languages, with the standard skin and the
// log panel on.
class TextsWholeInLanguage : public ::testing::TestWithParam<QString>
{
protected:
    TextsWholeInLanguage()
        : created({{QStringLiteral("UseLog"), QStringLiteral("1")},
                   {QStringLiteral("MaxNumberSections"), QStringLiteral("10")},
                   {QStringLiteral("ConnectionType"), QStringLiteral("8")},
                   {QStringLiteral("Language"), GetParam()}},
                  {},
                  false, nullptr,
                  [](TMainFormParts &) {
                      const QString skins = AppContext().ProgramDir + QStringLiteral("Skins/");
                      QDir().mkpath(skins);
                      QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Skins/Standard.skn"),
                                  skins + QStringLiteral("Standard.skn"));
                      installShippedLanguages();
                  }),
          form(created.form())
    {
        form.Timer->blockSignals(true);
        form.show();
    }
    void SetUp() override { ASSERT_EQ(form.ProgrammOptions->Language, GetParam()); }

    // A batch of caught links as the Links to download window's list cuts each address to its column (every one
    // longer than its column); the window is kept as a screenshot.
    QStringList caughtAddressesAsShown(const QStringList &urls, const QString &shot)
    {
        THandOffList links;
        for (const QString &url : urls)
            links.Links.append(THandOffLink{.URL = url});
        EXPECT_TRUE(writeHandOffFile(links));
        TCatchURLsForm window(form, &form);
        QStringList shown;
        QTimer::singleShot(0, &window, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            const QTreeWidget &list = *window.ListView;
            for (int row = 0; row < list.topLevelItemCount(); ++row)
                for (int column = 0; column < list.columnCount(); ++column)
                    if (const QString address = list.topLevelItem(row)->text(column); address.startsWith(u"http")) {
                        const QRect cell = list.visualRect(list.model()->index(row, column));
                        QString text;
                        const PaintedTexts painting(*list.viewport(), cell);
                        for (const PaintedTexts::Text &painted : painting.texts())
                            if (painted.At.x() >= cell.left() && painted.At.x() <= cell.right())
                                text += painted.Shown;
                        EXPECT_NE(text, address) << "the address is longer than its column";
                        shown.append(text);
                    }
            keepScreenshot(window, shot + u'-' + GetParam().toLower());
            window.CancelSpeedButton->click();
        });
        window.Execute(FilterContextBrowser);
        return shown;
    }

    CreatedForm created;
    TMainForm &form;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, TextsWholeInLanguage, ::testing::ValuesIn(ShippedLanguageNames),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

// Every page of the settings window as the tree opens it, and the tree's labels with every branch open.
TEST_P(TextsWholeInLanguage, EverySettingsPageShowsItsTextsWhole)
{
    TOptionsForm window(form, form, &form);
    QStringList cut;
    QTimer::singleShot(0, &window, [&] {
        window.TreeView->expandAll();
        cut = cutOnEveryPage(window, cutTexts);
        cut += cutNodes(*window.TreeView);
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, 0);
    cut.removeDuplicates();
    EXPECT_EQ(cut, QStringList());
}

// The settings before the first download, with a usual download folder and scanner: every page's boxes show
// their texts whole, however short the boxes' histories are.
TEST_P(TextsWholeInLanguage, EverySettingsPagesBoxesShowAUsualFolderAndProgramWhole)
{
    form.ProgrammOptions->DefaultSaveFolder = QStringLiteral("/home/alexandra/Downloads/");
    form.ProgrammOptions->AntivirusFileName = QStringLiteral("/opt/virus-scanner/bin/scanner-cli");
    TOptionsForm window(form, form, &form);
    QStringList cut;
    QTimer::singleShot(0, &window, [&] {
        cut = cutOnEveryPage(window, cutBoxTexts);
        window.OptionsPageControl->setCurrentIndex(optionsPageNamed("DownloadsTabSheet"));
        QCoreApplication::processEvents();
        keepScreenshot(window, QStringLiteral("settings-downloads-folder-%1").arg(GetParam().toLower()));
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, 0);
    cut.removeDuplicates();
    EXPECT_EQ(cut, QStringList());
}

// The main window's labels, buttons and tree, and the headers of its log and of every column of its
// download and history layouts, each at its default width.
TEST_P(TextsWholeInLanguage, TheMainWindowsLabelsTreeAndHeadersShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const TDownloadFileData &download = addDownload(form);
    selectDownloads(form, {&download});
    form.LogPanel->FillLogView(-2);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutTexts(form), QStringList());
    EXPECT_EQ(cutNodes(*form.CategoryView->TreeView), QStringList());
    EXPECT_EQ(cutHeaders(*form.LogPanel->LogListView), QStringList()) << "log";
    TProgrammOptions &options = *form.ProgrammOptions;
    options.ListViewColumnVisible.fill(true);
    options.HistoryColumnVisible.fill(true);
    form.ListColumns->BuildListColumns(true, false);
    EXPECT_EQ(cutHeaders(*form.DownloadView->ListView), QStringList()) << "downloads";
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutTexts(form), QStringList()) << "history";
    EXPECT_EQ(cutHeaders(*form.DownloadView->ListView), QStringList()) << "history";
}

// The add window as a second start's address opens it.
TEST_P(TextsWholeInLanguage, TheAddWindowShowsItsTextsWhole)
{
    form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"), {}, {}, true, 0, {},
                               {}, {}, {}, {}, {}, 0);
    TFileInfoForm *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = visibleWindow<TFileInfoForm>()) != nullptr; }, wholeBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(cutTexts(*window), QStringList());
    window->close();
}

// The add window's category button opens its menu: the menu's arrow, which the style draws in the button's
// lower right corner, stands beside the centred caption or picture, not on it.
TEST_P(TextsWholeInLanguage, TheAddWindowsCategoryButtonKeepsItsMenuArrowBesideItsCaption)
{
    form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"), {}, {}, true, 0, {},
                               {}, {}, {}, {}, {}, 0);
    TFileInfoForm *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = visibleWindow<TFileInfoForm>()) != nullptr; }, wholeBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QToolButton &button = *window->CategorySpeedButton;
    const bool caption = button.icon().isNull() || button.toolButtonStyle() != Qt::ToolButtonIconOnly;
    const int content =
        caption ? button.fontMetrics().horizontalAdvance(button.text()) : button.iconSize().width();
    const int contentRight = (button.width() + content) / 2;
    const int arrow = button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    const int arrowLeft = button.width() + 4 - arrow;
    keepScreenshot(*window, QStringLiteral("add-window-category-button-%1").arg(GetParam().toLower()));
    EXPECT_LE(contentRight, arrowLeft) << button.text().toStdString() << " in " << button.width();
    window->close();
}

// The site explorer at its default size, before it lists anything.
TEST_P(TextsWholeInLanguage, TheExplorersLabelsAndHeadersShowWhole)
{
    TSiteExplorerForm explorer(form);
    explorer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    EXPECT_EQ(cutTexts(explorer), QStringList());
    EXPECT_EQ(cutHeaders(*explorer.ListView), QStringList());
    EXPECT_EQ(cutHeaders(*explorer.LogListView), QStringList());
}

// A download at 701 KB/s and a finished one seeding at 19.96 MB/s: the fixed columns' cells of both rows.
TEST_P(TextsWholeInLanguage, TheListsRunningAndSeedingCellsShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    addRunningDownload(form);
    TDownloadFileData &seeding = addDownload(form, 1, StateDownloaded);
    seeding.Size = seeding.DownloadedSize = 734003200;
    seeding.UploadSpeed = 20930000;
    form.DownloadView->RefreshDownloadRows();

    const QTreeView &list = *form.DownloadView->ListView;
    const QList<int> fixedColumns = fixedColumnsOf(list);
    EXPECT_EQ(cutCells(list, 0, fixedColumns), QStringList()) << "the running download";
    EXPECT_EQ(cutCells(list, 1, fixedColumns), QStringList()) << "the seeding download";
}

// A download's own windows: its progress window, its login window and its completion window.
TEST_P(TextsWholeInLanguage, ADownloadsProgressLoginAndCompletionWindowsShowTheirTextsWhole)
{
    TDownloadFileData &download = addDownload(form, 1, StateDownloading);
    download.Size = 734003200;
    download.DownloadedSize = 367001600;
    TDownloadProgressForm progress(form);
    progress.SetFileData(&download);
    progress.Show();
    TLoginDialogForm login(form, &download, &form);
    login.ShowForDownload({});
    TDownloadCompleteDialogForm completion(form, &download);
    completion.ShowForDownload(download.GetFileName(), QDir::homePath() + QStringLiteral("/Downloads/"),
                               download.URL, download.Size);
    for (QWidget *window : std::initializer_list<QWidget *>{&progress, &login, &completion}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(cutTexts(*window), QStringList()) << window->objectName().toStdString();
    }
}

namespace {

// The title of window when its title bar cuts it: a title bar writes its title in the desktop's title font in
// bold, and keeps a square of its height for the window's icon and for each of its three buttons.
QString cutTitle(const QWidget &window)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int squares =
        4 * std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), title.height());
    const int wanted = title.horizontalAdvance(window.windowTitle()) + squares;
    return wanted > window.width()
               ? QStringLiteral("%1 (%2 > %3)").arg(window.windowTitle()).arg(wanted).arg(window.width())
               : QString();
}

} // namespace

// A download of a long file name: its completion and progress windows' titles fit their title bars, each
// keeping the name's end and what the window says of it.
TEST_P(TextsWholeInLanguage, ADownloadsCompletionAndProgressTitlesFitTheirTitleBars)
{
    const QString name = QStringLiteral("zaversheno-vikno-7000-the-long-name-of-a-downloaded-file.zip");
    TDownloadFileData &download = addDownload(form, 1, StateDownloading);
    download.SetURL(QStringLiteral("http://127.0.0.1/") + name);
    download.Size = 734003200;
    download.DownloadedSize = 367001600;
    TDownloadProgressForm progress(form);
    progress.SetFileData(&download);
    progress.Show();
    TDownloadCompleteDialogForm completion(form, &download);
    completion.ShowForDownload(name, QDir::homePath() + QStringLiteral("/Downloads/"), download.URL,
                               download.Size);
    for (QWidget *window : std::initializer_list<QWidget *>{&progress, &completion}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(cutTitle(*window), QString()) << window->objectName().toStdString();
    }
    progress.UpdateAll();
    EXPECT_TRUE(progress.windowTitle().startsWith(QStringLiteral("50% "))) << progress.windowTitle().toStdString();
    EXPECT_TRUE(progress.windowTitle().endsWith(QStringLiteral(".zip"))) << progress.windowTitle().toStdString();
    EXPECT_TRUE(completion.windowTitle().endsWith(QStringLiteral(" - ") + form.LanguageText(TLanguageSection::OtherForms, 30000)))
        << completion.windowTitle().toStdString();
    EXPECT_EQ(cutTitle(progress), QString());
}

// The completion window of a usual short name and of a name no window holds: the short name shows whole in its
// title and body; the long one is shortened in both only as far as it must, with "…" where it is cut and its
// extension kept.
TEST_P(TextsWholeInLanguage, TheCompletionWindowShortensOnlyANameThatCannotFit)
{
    TDownloadFileData &download = addDownload(form, 1, StateDownloaded);
    TDownloadCompleteDialogForm completion(form, &download);
    const QString suffix = QStringLiteral(" - ") + form.LanguageText(TLanguageSection::OtherForms, 30000);
    const QString shortName = QStringLiteral("ftp-folder-item-m.bin");
    completion.ShowForDownload(shortName, QDir::homePath() + QStringLiteral("/Downloads/"), download.URL, 734003200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&completion));
    EXPECT_EQ(completion.windowTitle(), shortName + suffix);
    EXPECT_EQ(completion.FileLabel->text(), shortName);
    EXPECT_EQ(cutTitle(completion), QString());
    EXPECT_EQ(cutTexts(completion), QStringList());
    keepScreenshot(completion, QStringLiteral("completion-short-name-%1").arg(GetParam().toLower()));

    const QString longName =
        QStringLiteral("the-annual-report-of-the-regional-office-for-the-year-2026-with-every-appendix-table-and-"
                       "letter-of-the-board-as-sent-to-each-member.tar.gz");
    completion.ShowForDownload(longName, QDir::homePath() + QStringLiteral("/Downloads/"), download.URL, 734003200);
    QCoreApplication::processEvents();
    for (const QString &shown : {completion.windowTitle(), completion.FileLabel->text() + suffix}) {
        EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".tar.gz") + suffix)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("the-annual-"))) << shown.toStdString();
    }
    EXPECT_EQ(cutTitle(completion), QString());
    EXPECT_EQ(cutTexts(completion), QStringList());
    EXPECT_LE(completion.FileLabel->geometry().right(), completion.width() - 8);
    keepScreenshot(completion, QStringLiteral("completion-long-name-%1").arg(GetParam().toLower()));
}

// The dialogs the main window's commands open and those the settings and the categories open, each as it
// first shows.
TEST_P(TextsWholeInLanguage, EveryDialogShowsItsTextsWhole)
{
    QStringList shown;
    QStringList cut;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        const QString name = QString::fromLatin1(modal->metaObject()->className());
        shown.append(name);
        for (const QString &text : cutTexts(*modal))
            cut.append(name + QStringLiteral(" > ") + text);
        modal->close();
    });
    watcher.start();
    for (const char *command : {"AboutAction", "AddGroupAction", "ToolBarAdjustAction", "ExportDataAction"}) {
        QAction *action = form.findChild<QAction *>(QLatin1String(command));
        ASSERT_NE(action, nullptr) << command;
        action->setEnabled(true);
        action->trigger();
    }
    for (const qint32 parent : {TReservedNodeID::CategoriesRoot, TReservedNodeID::AutoUpdateRoot}) {
        TMyNode category;
        category.Name = QStringLiteral("Programs");
        category.ParentID = parent;
        TEditNodeForm(form, {}).Execute(category, false);
    }
    TConnectionTypeForm(form).Execute({QStringLiteral("Modem")}, GetParam());
    TSitePasswordForm(form).Execute(nullptr);
    QString proxy;
    TProxyInfoForm(form, &form).Execute(proxy, 0);
    TAllFilterForm(form, &form).Execute(FilterContextBrowser);
    QString hotKey = QStringLiteral("SC 79");
    TSetHotKeyForm(form, &form).Execute(QStringLiteral("Tarvelo"), hotKey);
    QString certificate;
    QString key;
    TCertDialogForm(form).Execute(QStringLiteral("127.0.0.1"), certificate, key);
    TClearSelectHistoryHintForm(form, &form).Execute();
    form.ShowMessageBox({.Icon = MessageBoxQuestion, .Caption = QStringLiteral("Tarvelo"),
                         .Text = form.MainText(14251), .Buttons = QStringLiteral("YES NO CANCEL")});
    EXPECT_EQ(shown, QStringList({"TAboutForm", "TAddGroupForm", "TToolBarAdjustForm", "TImpExpForm", "TEditNodeForm",
                                  "TEditNodeForm", "TConnectionTypeForm", "TSitePasswordForm", "TProxyInfoForm",
                                  "TAllFilterForm", "TSetHotKeyForm", "TCertDialogForm",
                                  "TClearSelectHistoryHintForm", "TMessageForm"}));
    EXPECT_EQ(cut, QStringList());
}

namespace {

// A finished download of the history on the 28th of each month, late in the day: every month's name of
// the language shows in its dates.
void addHistoryOfEveryMonth(TMainForm &form)
{
    for (int month = 1; month <= 12; ++month) {
        const TDateTime done = toDateTimeValue(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)));
        form.History->Flush(THistoryFileData(QDir::homePath() + QStringLiteral("/Downloads/a%1.zip").arg(month),
                                             QStringLiteral("http://127.0.0.1/a%1.zip").arg(month), QString(),
                                             734003200, done - 0.01, done)
                                .GetXML(),
                            true);
    }
}

// The rows of a list widget that its viewport cuts.
QStringList cutRows(const QListWidget &list)
{
    QStringList cut;
    for (int row = 0; row < list.count(); ++row)
        if (const int wanted = list.sizeHintForIndex(list.model()->index(row, 0)).width();
            wanted > list.viewport()->width())
            cut.append(QStringLiteral("%1 (%2 > %3)").arg(list.item(row)->text()).arg(wanted).arg(list.viewport()->width()));
    return cut;
}

} // namespace

// The history's dates and the log's in every month, at the first start's widths.
TEST_P(TextsWholeInLanguage, TheHistorysAndTheLogsDatesOfEveryMonthShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TDownloadFileData &download = addDownload(form, 1, StateError);
    for (int month = 1; month <= 12; ++month) {
        download.Log(0, TLogKind::Error, QStringLiteral("Error"));
        download.LogList.Items.back().Time = toDateTimeValue(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)));
    }
    selectDownloads(form, {&download});
    form.LogPanel->FillLogView(-2);
    const QTreeView &log = *form.LogPanel->LogListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.model()->rowCount() == 12; }, wholeBoundMs));
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(cutCells(log, row, {1}), QStringList()) << "log";

    addHistoryOfEveryMonth(form);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    const QTreeView &list = *form.DownloadView->ListView;
    ASSERT_EQ(list.model()->rowCount(), 12);
    QList<int> dates;
    for (const int caption : {12018, 12022})
        for (int column = 0; column < list.model()->columnCount(); ++column)
            if (list.model()->headerData(column, Qt::Horizontal).toString() == form.LanguageText(TLanguageSection::MainForm, caption))
                dates.append(column);
    ASSERT_EQ(dates.size(), 2);
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(cutCells(list, row, dates), QStringList()) << "history";
}

// The scheduler's date on the 28th of each month, in the calendar's own font: the widest of each month's
// names shows whole.
TEST_P(TextsWholeInLanguage, TheSchedulersDateOfEveryMonthShowsWhole)
{
    form.ProgrammOptions->SheduleMode = 0; // once, on a date
    TOptionsForm window(form, form, &form);
    QStringList cut;
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto &picker = *window.findChild<QDateEdit *>(QStringLiteral("DateShPicker"));
        ASSERT_TRUE(picker.isVisibleTo(&window));
        for (int month = 1; month <= 12; ++month) {
            picker.setDate(QDate(2026, month, 28));
            cut += cutTexts(*picker.parentWidget()).filter(picker.objectName());
        }
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, optionsPageNamed("ShedulerTabSheet"));
    EXPECT_EQ(cut, QStringList());
}

// The Sounds page's events, the toolbar editor's commands and the first start's title.
TEST_P(TextsWholeInLanguage, TheSoundEventsTheToolbarEditorsCommandsAndTheFirstStartsTitleShowWhole)
{
    TOptionsForm window(form, form, &form);
    QStringList cut;
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto &sounds = *window.findChild<QTreeWidget *>(QStringLiteral("SoundsListView"));
        ASSERT_EQ(sounds.topLevelItemCount(), 4);
        for (int row = 0; row < 4; ++row)
            cut += cutCells(sounds, row, {0});
        window.CancelSpeedButton->click();
    });
    window.Execute(*form.ProgrammOptions, optionsPageNamed("SoundsTabSheet"));
    EXPECT_EQ(cut, QStringList()) << "sounds";

    cut.clear();
    QTimer::singleShot(0, &form, [&] {
        QWidget *editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        cut = cutRows(*editor->findChild<QListWidget *>(QStringLiteral("ListView")));
        editor->close();
    });
    form.findChild<QAction *>(QStringLiteral("ToolBarAdjustAction"))->trigger();
    EXPECT_EQ(cut, QStringList()) << "toolbar editor";

    cut.clear();
    QTimer::singleShot(0, &form, [&] {
        auto *first = qobject_cast<TConnectionTypeForm *>(QApplication::activeModalWidget());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        // The title bar writes the title in bold and keeps the window's icon and its buttons beside it.
        const int room = first->width() - 3 * first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first);
        QFont titleFont = first->font();
        titleFont.setBold(true);
        if (const int wanted = QFontMetrics(titleFont).horizontalAdvance(first->windowTitle()); wanted > room)
            cut.append(QStringLiteral("%1 (%2 > %3)").arg(first->windowTitle()).arg(wanted).arg(room));
        first->OkSpeedButton->click();
    });
    QStringList types;
    for (const TConnectionType &type : form.ProgrammOptions->ConnectionTypes)
        types.append(type.Name);
    TConnectionTypeForm(form).Execute(types, GetParam());
    EXPECT_EQ(cut, QStringList()) << "first start";
}

// The category tree's nodes after the running program switched to each shipped language from English.
TEST_F(TextsWhole, TheCategoryTreesNodesShowWholeAfterASwitchFromEnglish)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    installShippedLanguages();
    for (const QString &language : ShippedLanguageNames) {
        SCOPED_TRACE(language.toStdString());
        std::unique_ptr<TLanguage> texts = LoadWholeLanguage(language);
        ASSERT_NE(texts, nullptr);
        form.LanguageMenu->UseLanguage(std::move(texts), language);
        form.ProgrammOptions->Language = language;
        form.LanguageMenu->ChangeLanguage();
        QCoreApplication::processEvents();
        EXPECT_EQ(cutNodes(*form.CategoryView->TreeView), QStringList());
        keepScreenshot(form, QStringLiteral("tree-after-switch-%1").arg(language.toLower()));
    }
}

// The site explorer's log with a line on the 28th of each month, late in the day: each date shows whole.
TEST_P(TextsWholeInLanguage, TheExplorersLogShowsTheDatesOfEveryMonthWhole)
{
    TLogList log;
    for (int month = 1; month <= 12; ++month) {
        log.Add(0, TLogKind::Information, QStringLiteral("line"));
        log.Items.back().Time = toDateTimeValue(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)));
    }
    TSiteExplorerForm explorer(form);
    explorer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    explorer.ShowLog(&log, true);
    QStringList cut;
    for (int row = 0; row < explorer.LogListView->topLevelItemCount(); ++row)
        cut += cutCells(*explorer.LogListView, row, {1});
    explorer.ShowLog(nullptr, false);
    EXPECT_EQ(cut, QStringList());
}

// The explorer at its default size listing a real FTP server's files of the 28th of each month: each date
// shows whole.
TEST_P(TextsWholeInLanguage, TheExplorersFileListShowsTheDatesOfEveryMonthWhole)
{
    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    for (int month = 1; month <= 12; ++month) {
        const QString name = QStringLiteral("pub/m%1.bin").arg(month);
        server.writeDocument(name, "data");
        QFile file(server.documentRoot() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2025, month, 28), QTime(23, 58, 58)),
                                     QFileDevice::FileModificationTime));
    }
    TSiteExplorerForm explorer(form);
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    const QTreeWidget &list = *explorer.ListView;
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.findItems(QStringLiteral("m"), Qt::MatchStartsWith).size() == 12; },
                                wholeBoundMs));
    int dates = -1;
    for (int position = 0; position < list.columnCount(); ++position)
        if (explorer.ColumnNumberAt(position) == explorerDateColumn)
            dates = position;
    ASSERT_GE(dates, 0);
    QStringList cut;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        cut += cutCells(list, row, {dates});
    // As the cell paints its text: inside the style's text margins and the grid line's pixel on its right.
    const int textMargin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        if (const QString text = list.topLevelItem(row)->text(dates);
            list.fontMetrics().elidedText(text, Qt::ElideRight, list.columnWidth(dates) - 2 * textMargin - 1) != text)
            cut.append(text);
    keepScreenshot(explorer, QStringLiteral("site-explorer-dates-%1").arg(GetParam().toLower()));
    EXPECT_EQ(cut, QStringList());
}

// The explorer at its default size after it listed a real FTP server: the status bar's last panel, the total
// size of the folder's files, keeps its text whole and clear of the window's edge.
TEST_P(TextsWholeInLanguage, TheExplorersTotalSizeKeepsClearOfTheWindowsEdge)
{
    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    server.writeDocument(QStringLiteral("pub/file.bin"), QByteArray(4200000, 'f'));
    TSiteExplorerForm explorer(form);
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !explorer.ListView->findItems(QStringLiteral("file.bin"), Qt::MatchExactly).isEmpty(); },
        wholeBoundMs));
    QCoreApplication::processEvents();
    const QLabel &total = *explorer.StatusPanels[3];
    ASSERT_FALSE(total.text().isEmpty());
    EXPECT_EQ(cutTexts(*explorer.statusBar()).filter(total.text()), QStringList());
    const int textRight =
        total.mapTo(&explorer, total.contentsRect().topLeft()).x() + total.fontMetrics().horizontalAdvance(total.text());
    keepScreenshot(explorer, QStringLiteral("site-explorer-total-size-%1").arg(GetParam().toLower()));
    EXPECT_GE(explorer.width() - textRight, 4) << total.text().toStdString();
}

namespace {

// The widest sizes of each unit: 1 000 bytes, 1024.0 KB, 1024.00 MB.
const QList<qint64> widestSizes = {1000, 1048575, 1073741823};

// The column of list whose header reads caption.
int columnCaptioned(const QTreeView &list, const QString &caption)
{
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (list.model()->headerData(column, Qt::Horizontal).toString() == caption)
            return column;
    return -1;
}

} // namespace

// Files of the widest size of each unit, in the download list, the history and the explorer listing them from a
// real FTP server, each at its default width: every size shows whole.
TEST_P(TextsWholeInLanguage, TheSizeColumnsShowTheWidestSizeOfEachUnitWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QString sizeCaption = form.LanguageText(TLanguageSection::MainForm, 12013);
    const TDateTime done = toDateTimeValue(QDateTime(QDate(2026, 12, 15), QTime(16, 32, 10)));
    for (const qint64 size : widestSizes) {
        addDownload(form).Size = size;
        const QString name = QStringLiteral("f%1.bin").arg(size);
        form.History->Flush(THistoryFileData(QDir::homePath() + QStringLiteral("/Downloads/") + name,
                                             QStringLiteral("http://127.0.0.1/") + name, QString(), size,
                                             done - 0.01, done)
                                .GetXML(),
                            true);
    }
    form.DownloadView->RefreshDownloadRows();
    const QTreeView &list = *form.DownloadView->ListView;
    QStringList cut;
    for (int row = 0; row < widestSizes.size(); ++row)
        cut += cutCells(list, row, {columnCaptioned(list, sizeCaption)});
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    QCoreApplication::processEvents();
    for (int row = 0; row < widestSizes.size(); ++row)
        cut += cutCells(list, row, {columnCaptioned(list, sizeCaption)});
    EXPECT_EQ(cut, QStringList()) << "download list and history";

    PeerServer server{PeerServer::Vsftpd};
    ASSERT_TRUE(server.started());
    for (const qint64 size : widestSizes) {
        const QString name = QStringLiteral("pub/f%1.bin").arg(size);
        server.writeDocument(name, "");
        ASSERT_TRUE(QFile::resize(server.documentRoot() + name, size)); // sparse: no gigabyte is written
    }
    TSiteExplorerForm explorer(form);
    explorer.OpenURL(QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(server.port()), {}, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    const QTreeWidget &files = *explorer.ListView;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return files.findItems(QStringLiteral("f"), Qt::MatchStartsWith).size() == widestSizes.size(); },
        wholeBoundMs));
    cut.clear();
    for (int row = 0; row < files.topLevelItemCount(); ++row)
        cut += cutCells(files, row, {columnCaptioned(files, sizeCaption)});
    keepScreenshot(explorer, QStringLiteral("site-explorer-sizes-%1").arg(GetParam().toLower()));
    EXPECT_EQ(cut, QStringList()) << "explorer";
}

// The question whether to add the remaining caught links at once, with its check box.
TEST_P(TextsWholeInLanguage, TheRemainingLinksQuestionShowsItsCheckBoxWhole)
{
    QStringList cut;
    bool shown = false;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown = true;
        cut = cutTexts(*box);
        box->close();
    });
    watcher.start();
    bool ask = true;
    form.ShowMessageBoxWithCheckBox({.Icon = MessageBoxQuestion,
                                     .Caption = form.LanguageText(TLanguageSection::GeneralMessages, 13054),
                                     .Text = form.LanguageText(TLanguageSection::UserMessages, 14086),
                                     .Buttons = QStringLiteral("YES NO"),
                                     .DefaultButton = QStringLiteral("YES")},
                                    form.LanguageText(TLanguageSection::UserMessages, 14085), ask);
    EXPECT_TRUE(shown);
    EXPECT_EQ(cut, QStringList());
}

// Links of one batch that differ only at their ends, longer than their column: each row shows its own end.
TEST_P(TextsWholeInLanguage, TheLinksToDownloadKeepTheEndsOfTheirAddresses)
{
    const QString batch = QStringLiteral("http://127.0.0.1/s/batch-2026-12-16-downloads-of-the-week/part-%1.zip");
    QStringList urls;
    for (int part = 1; part <= 4; ++part)
        urls.append(batch.arg(part));
    QStringList shownEnds;
    for (const QString &shown : caughtAddressesAsShown(urls, QStringLiteral("caught-links-batch")))
        shownEnds.append(shown.right(6));
    EXPECT_EQ(shownEnds, QStringList({QStringLiteral("-1.zip"), QStringLiteral("-2.zip"), QStringLiteral("-3.zip"),
                                      QStringLiteral("-4.zip")}));
}

// Links of one batch on one server that differ in the middle, at one file name, longer than their column: each
// row shows the file name whole and where it differs, cut on the host's side.
TEST_P(TextsWholeInLanguage, TheLinksToDownloadKeepTheFileNameWholeAndCutTheHostSide)
{
    const QString fileName = QStringLiteral("long-publishing-name-20k.zip");
    const QString batch = QStringLiteral("http://127.0.0.1:38080/archive/2026/december/mirror-%1/") + fileName;
    QStringList urls;
    for (int mirror = 1; mirror <= 4; ++mirror)
        urls.append(batch.arg(mirror));
    QStringList shown = caughtAddressesAsShown(urls, QStringLiteral("caught-links-mirrors"));
    for (const QString &text : shown)
        EXPECT_TRUE(text.endsWith(u'/' + fileName)) << text.toStdString();
    ASSERT_EQ(shown.size(), 4);
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), 4) << "each row shows where it differs";
}

// Links of one batch that differ in a folder, before a file name too long for their column: each row still shows
// where it differs, and the end of the name, shortened where it is cut.
TEST_P(TextsWholeInLanguage, TheLinksToDownloadKeepWhereTheyDifferBeforeALongFileName)
{
    const QString batch = QStringLiteral("http://127.0.0.1:38080/archive/2026/mirror-%1/"
                                         "a-file-with-a-long-distinguishing-name-20k.zip");
    QStringList urls;
    for (int mirror = 1; mirror <= 4; ++mirror)
        urls.append(batch.arg(mirror));
    const QStringList shown = caughtAddressesAsShown(urls, QStringLiteral("caught-links-long-name"));
    ASSERT_EQ(shown.size(), 4);
    for (int mirror = 1; mirror <= 4; ++mirror) {
        const QString &text = shown[mirror - 1];
        EXPECT_TRUE(text.contains(QStringLiteral("mirror-%1/").arg(mirror))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("-20k.zip"))) << text.toStdString();
        EXPECT_TRUE(text.startsWith(u'…')) << text.toStdString();
    }
}

// Links of one batch that differ inside a file name too long for their column: each row keeps the words that
// tell it from the others, and the name's end.
TEST_P(TextsWholeInLanguage, TheLinksToDownloadKeepWhereTheyDifferInsideALongFileName)
{
    const QString batch = QStringLiteral("http://127.0.0.1/dl/the-annual-report-part-%1-of-the-regional-office-for-"
                                         "the-year-2026-with-every-appendix.zip");
    QStringList urls;
    for (int part = 1; part <= 4; ++part)
        urls.append(batch.arg(part));
    const QStringList shown = caughtAddressesAsShown(urls, QStringLiteral("caught-links-inside-name"));
    ASSERT_EQ(shown.size(), 4);
    for (int part = 1; part <= 4; ++part) {
        const QString &text = shown[part - 1];
        EXPECT_TRUE(text.contains(QStringLiteral("part-%1-").arg(part))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("appendix.zip"))) << text.toStdString();
    }
}

// The history of a day's usual downloads: each file's name shows whole at the first start's widths, as it
// does in the download list.
TEST_P(TextsWholeInLanguage, TheHistorysUsualFileNamesShowWhole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QStringList names{QStringLiteral("setup-2.4.1.zip"), QStringLiteral("ubuntu-24.04.1-desktop-amd64.iso"),
                            QStringLiteral("LibreOffice_24.8.3_Linux_x86-64_deb.tar.gz"),
                            QStringLiteral("Годовой отчёт за декабрь 2026.pdf")};
    const TDateTime done = toDateTimeValue(QDateTime(QDate(2026, 12, 15), QTime(16, 32, 10)));
    for (const QString &name : names)
        form.History->Flush(THistoryFileData(QDir::homePath() + QStringLiteral("/Downloads/") + name,
                                             QStringLiteral("http://127.0.0.1/") + name, QString(), 734003200,
                                             done - 0.01, done)
                                .GetXML(),
                            true);
    form.CategoryView->SelectCategoryNode(TReservedNodeID::History);
    QCoreApplication::processEvents();
    const QTreeView &list = *form.DownloadView->ListView;
    ASSERT_EQ(list.model()->rowCount(), names.size());
    int nameColumn = -1;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        if (names.contains(list.model()->index(0, column).data().toString()))
            nameColumn = column;
    ASSERT_GE(nameColumn, 0);
    QStringList cut;
    for (int row = 0; row < names.size(); ++row)
        cut += cutCells(list, row, {nameColumn});
    keepScreenshot(form, QStringLiteral("history-file-names-%1").arg(GetParam().toLower()));
    EXPECT_EQ(cut, QStringList());
}

// The first start's window as it opens: a title bar writes its title in the desktop's title font in bold, and
// keeps a square of its height for the window's icon and for each of its three buttons.
TEST_P(TextsWholeInLanguage, TheFirstStartsWindowHoldsItsBoldTitleBesideTheTitleBarsIconAndButtons)
{
    QString cut;
    QTimer::singleShot(0, &form, [&] {
        auto *first = qobject_cast<TConnectionTypeForm *>(QApplication::activeModalWidget());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        const int squares = 4 * std::max(first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first),
                                         title.height());
        const int wanted = title.horizontalAdvance(first->windowTitle()) + squares;
        if (wanted > first->width())
            cut = QStringLiteral("%1 (%2 > %3)").arg(first->windowTitle()).arg(wanted).arg(first->width());
        first->OkSpeedButton->click();
    });
    QStringList types;
    for (const TConnectionType &type : form.ProgrammOptions->ConnectionTypes)
        types.append(type.Name);
    TConnectionTypeForm(form).Execute(types, GetParam());
    EXPECT_EQ(cut, QString());
}

// The add window's boxes that ask for a mirror and for the referer, each with a usual address typed in: the box
// shows its whole title and the whole address.
TEST_P(TextsWholeInLanguage, TheAddWindowsMirrorAndRefererBoxesShowTheirTitleAndAUsualAddressWhole)
{
    const QString usualAddress = QStringLiteral("https://mirror.example.org/pub/releases/2026/setup-2.4.1.zip");
    form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://127.0.0.1/setup-2.4.1.zip"), {}, {}, true, 0, {},
                               {}, {}, {}, {}, {}, 0);
    TFileInfoForm *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = visibleWindow<TFileInfoForm>()) != nullptr; }, wholeBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QStringList titles;
    QStringList cut;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        box->setTextValue(usualAddress);
        QCoreApplication::processEvents();
        titles.append(box->windowTitle());
        if (const QString title = cutTitle(*box); !title.isEmpty())
            cut.append(title);
        for (const QString &text : cutBoxTexts(*box))
            cut.append(box->windowTitle() + QStringLiteral(" > ") + text);
        keepScreenshot(*box, QStringLiteral("add-window-box-%1-%2").arg(titles.size()).arg(GetParam().toLower()));
        box->reject();
    });
    watcher.start();
    window->AddMirrorAction->setEnabled(true);
    window->AddMirrorAction->trigger();
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(titles.size(), 2) << titles.join(u'|').toStdString();
    EXPECT_EQ(cut, QStringList());
    window->close();
}

// A login window as a server's refusal with a realm opens it, for an origin with its port: the message's every
// line and the whole origin show.
TEST_P(TextsWholeInLanguage, TheLoginWindowShowsTheRefusalsWholeMessageAndOrigin)
{
    TDownloadFileData &download = addDownload(form, 1, StateDownloading);
    download.SetURL(QStringLiteral("https://downloads.example-mirror.org:8443/protected/setup-2.4.1.zip"));
    TLoginDialogForm login(form, &download, &form);
    const QString message = form.LanguageText(TLanguageSection::OtherForms, 30410) + QStringLiteral("\r\n") +
                            form.LanguageText(TLanguageSection::OtherForms, 30412) + QStringLiteral(" «files»");
    login.ShowForDownload(message);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    keepScreenshot(login, QStringLiteral("login-realm-%1").arg(GetParam().toLower()));
    EXPECT_EQ(login.ServerEdit->text(), QStringLiteral("https://downloads.example-mirror.org:8443"));
    EXPECT_EQ(cutTexts(login), QStringList());
    EXPECT_EQ(cutBoxTexts(login), QStringList());
}

// The archive window of a real archive: each column shows its heading whole.
TEST_P(TextsWholeInLanguage, TheArchiveWindowShowsItsHeadingsWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sample.zip"));
    ASSERT_TRUE(writeZipArchive(path, {{QStringLiteral("docs/readme.txt"), QByteArray(3000, 'a'), true},
                                       {QStringLiteral("image.png"), randomBytes(1500, 7), false}}));
    const QByteArray archive = fileContent(path);
    const QByteArray directory = zipCentralDirectory(archive);
    auto zip = std::make_shared<TZIP>(QString());
    zip->CDOffset = archive.size() - ZipEndRecordSize - directory.size();
    zip->CDSize = directory.size();
    ASSERT_TRUE(zip->LoadCentralDirectory(directory, QString()));
    zip->State = ZipStates::RangesReady;
    TDownloadFileData &download = addDownload(form);
    download.URL = QStringLiteral("http://127.0.0.1/sample.zip");
    download.ZIP = zip;
    TZIPFilesForm window(form, &form);
    QStringList cut;
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        cut = cutHeaders(*window.ListView);
        keepScreenshot(window, QStringLiteral("archive-headings-%1").arg(GetParam().toLower()));
        window.CancelSpeedButton->click();
    });
    window.Execute(&download);
    EXPECT_EQ(cut, QStringList());
}
