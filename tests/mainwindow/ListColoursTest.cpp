// The rows' colours and fonts of the download list, the colour file, the colour-mode menu and the news
// node of the category tree.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "FakeServices.h"
#include "TestFolders.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeDelegate.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/ColourModeMenu.h"
#include "mainwindow/ListColours.h"
#include "mainwindow/MainMenu.h"

namespace {

// Taken from the palette and not written as a fixed colour, because it depends on the desktop's
// theme.
QColor windowColour()
{
    return QGuiApplication::palette().color(QPalette::Base);
}

} // namespace

TEST(ListColourFile, KnownKeysTakeTheirColoursAndAnyFileWhitensTheEvenRows)
{
    TestFolders folders;
    struct Case
    {
        const char *file; // null: no file
        TListColour entry;
        QColor expected;
        // What AlternateColor1 gives after loading: the window's colour without a file, white with
        // one, unless the file names another usable colour.
        QColor evenRows;
    };
    const QColor white(255, 255, 255);
    // Expected wherever a line is ignored, which shows that a bad line leaves the entry as it was.
    const QColor builtInError(254, 238, 231);
    // A number holds blue, green and red from the high byte to the low one: $0000FF00 is green and
    // decimal 255 is pure red. An index in brackets, blanks and a trailing comment do no harm.
    // Unknown names, a line without "=" and a key in the wrong case are passed over. A bad value
    // keeps the one read before it, so "oops" leaves PauseColor red, and a last line without a
    // line end still counts. Even clWindow turns white for the even rows.
    const Case cases[] = {
        {nullptr, AlternateColor2, QColor(244, 244, 244), windowColour()},
        {"// nothing but a comment\n", ErrorColor, builtInError, white},
        {"AlternateColor1=clYellow\n", ErrorColor, builtInError, QColor(255, 255, 0)},
        {"AlternateColor1=clWindow\n", ErrorColor, builtInError, white},
        {"ErrorColor=clBlau\n", ErrorColor, builtInError, white},
        {"ErrorColor=clBlue\n", ErrorColor, QColor(0, 0, 255), white},
        {"  ErrorColor[2] = $0000FF00 // green\r\n", ErrorColor, QColor(0, 255, 0), white},
        {"Unknown=clRed\nErrorColor clRed\nerrorcolor=clRed\n", ErrorColor, builtInError, white},
        {"PauseColor=255\nPauseColor=oops\nHistoryColor=clRed", PauseColor, QColor(255, 0, 0), white},
        {"PauseColor=255\nPauseColor=oops\nHistoryColor=clRed", HistoryColor, QColor(255, 0, 0), white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        const QString fileName = folders.root() + QStringLiteral("lvcolors.cfg");
        // The cases share one file name, so the file of the case before has to go first.
        QFile::remove(fileName);
        if (c.file)
            folders.writeFile(QStringLiteral("lvcolors.cfg"), c.file);
        const TListColourTable colours = LoadListColours(fileName);
        EXPECT_EQ(colours[c.entry].ToQColor(), c.expected);
        EXPECT_EQ(colours[AlternateColor1].ToQColor(), c.evenRows);
    }
}

TEST(ListColourFile, AFileThatCannotBeReadLeavesTheBuiltInColours)
{
    TestFolders folders;
    const QString fileName = folders.root() + QStringLiteral("lvcolors.cfg");
    // A folder under the file's name exists but cannot be opened as a file, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(fileName));
    const TListColourTable colours = LoadListColours(fileName);
    EXPECT_EQ(colours, BuiltInListColours());
    // The even rows keep the window's colour: the white belongs to a file that was read, not to
    // one that merely exists.
    EXPECT_EQ(colours[AlternateColor1], clWindow);
}

TEST(ListColourFile, TheProgramReadsItsOwnAtStartUpAndPaintsTheAlternatingRowsWithIt)
{
    struct Case
    {
        const char *file; // null: no file
        QColor evenRow;
    };
    for (const Case &c : {Case{nullptr, windowColour()}, Case{"// a comment only\n", QColor(255, 255, 255)},
                          Case{"AlternateColor1=clYellow\n", QColor(255, 255, 0)}}) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // The colours are loaded while the form starts, so the file has to be in the program's
        // folder before that; the callback runs early enough.
        CreatedForm created({}, {}, false, {}, [&c](TMainFormParts &) {
            QFile file(AppContext().ProgramDir + QStringLiteral("lvcolors.cfg"));
            if (c.file && file.open(QIODevice::WriteOnly))
                file.write(c.file);
        });
        TMainForm &form = created.form();
        // Mode 1 colours the rows by turns, whatever state their downloads are in.
        form.ProgrammOptions->LVColorMode = 1;
        addDownload(form);
        addDownload(form);
        form.RefreshDownloadRows();
        const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
        EXPECT_EQ(rows.index(0, 0).data(Qt::BackgroundRole), QVariant(c.evenRow));
        // The second row takes AlternateColor2, which these files do not name, so it keeps its
        // built-in grey. Another column is asked here, as the style holds for the whole row.
        EXPECT_EQ(rows.index(1, 2).data(Qt::BackgroundRole), QVariant(QColor(244, 244, 244)));
        EXPECT_EQ(rows.index(1, 2).data(Qt::ForegroundRole), QVariant(QColor(Qt::black)));
    }
}

namespace {

// One row of the list drawn by itself, with the external downloader and the files of a folder of its own.
class RowStyle : public ::testing::Test
{
protected:
    RowStyle()
    {
        download.SetURL(QStringLiteral("http://127.0.0.1/file.bin"));
        // A file name in SaveAs is looked for in this folder, which the external downloads below
        // rely on.
        download.SaveDir = folders.root();
    }

    // Calls the style function without a list or a window. The fields not named here keep their
    // defaults, so the row shows no history record.
    TListRowStyle downloadRow(int index = 0) const
    {
        return ListRowStyle({.Index = index, .Download = &download}, options, colours);
    }
    TListRowStyle historyRow(int index = 0) const
    {
        return ListRowStyle({.Index = index, .HistoryView = true, .Record = &record}, options, colours);
    }

    TestFolders folders;
    FakeServices services;
    // Declared before download, which is given its address, so the two work with the same options.
    TProgrammOptions options;
    TListColourTable colours = BuiltInListColours();
    TDownloadFileData download{0, nullptr, &options, false};
    THistoryFileData record;
};

} // namespace

// Walks through the three colour modes: 0 sets no colours, 1 goes by the row's number and 2 by
// what the row shows.
TEST_F(RowStyle, TheBackgroundFollowsTheColourModeTheRowAndTheDownloadsState)
{
    enum Shows
    {
        Download,
        Record,
        Nothing
    };
    struct Case
    {
        int mode;
        int row;
        Shows shows;
        quint8 state;
        bool scheduled;
        // Empty means that the style sets no background and the list paints its usual one.
        std::optional<TListColour> background;
    };
    // In mode 1 only odd or even counts: row 3 takes AlternateColor2 and row 4 AlternateColor1. In
    // mode 2 a schedule changes a paused download's colour but not that of a failed one, and
    // seeding shares the scheduled colour. A row with neither a download nor a record is coloured
    // like history.
    const Case cases[] = {
        {0, 0, Download, StateError, false, std::nullopt},
        {0, 1, Record, 0, false, std::nullopt},
        {1, 0, Download, StateError, false, AlternateColor1},
        {1, 3, Download, StateError, false, AlternateColor2},
        {1, 4, Record, 0, false, AlternateColor1},
        {2, 0, Download, StatePaused, false, PauseColor},
        {2, 0, Download, StatePaused, true, SheduledColor},
        {2, 0, Download, StateSeeding, false, SheduledColor},
        {2, 0, Download, StateError, true, ErrorColor},
        {2, 5, Download, StateDownloading, false, DownloadingColor},
        {2, 0, Download, StateQueued, false, QueueColor},
        {2, 0, Record, 0, false, HistoryColor},
        {2, 0, Nothing, 0, false, HistoryColor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", row " << c.row << ", shows " << c.shows
                                        << ", state " << int(c.state) << ", scheduled " << c.scheduled);
        options.LVColorMode = c.mode;
        download.State = c.state;
        download.Sheduled = c.scheduled;
        // For Nothing both pointers are null and the history flag is false as well, so the style
        // function has to cope with a row that has no data.
        const TListRowStyle style =
            ListRowStyle({c.row, c.shows == Record, c.shows == Download ? &download : nullptr,
                          c.shows == Record ? &record : nullptr},
                         options, colours);
        EXPECT_EQ(style.Background, c.background ? std::optional(colours[*c.background]) : std::nullopt);
        // Wherever a mode sets the background it also sets black text, so that the text stays
        // readable under a dark theme.
        EXPECT_EQ(style.Text, c.mode == 0 ? std::nullopt : std::optional(TColor::FromRgb(0, 0, 0)));
    }
}

TEST_F(RowStyle, UnreadAndPriorityMarksSetTheFont)
{
    struct Case
    {
        quint8 priority;
        bool notRead;
        bool unreadMark;
        bool bold;
        bool italic;
        std::optional<TColor> text;
    };
    // Bold for unread needs both the download's flag and the option. Low priority wins over the
    // unread mark: its row is italic and grey and not bold. High priority is bold without being
    // unread.
    const Case cases[] = {
        {PriorityNormal, true, true, true, false, std::nullopt},
        {PriorityNormal, true, false, false, false, std::nullopt},
        {PriorityHigh, false, false, true, false, TColor::FromRgb(0, 0, 255)},
        {PriorityLow, true, true, false, true, TColor::FromRgb(128, 128, 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "priority " << int(c.priority) << ", unread " << c.notRead
                                        << ", mark " << c.unreadMark);
        download.Priority = c.priority;
        download.NotRead = c.notRead;
        options.IUseUnreadReadMark = c.unreadMark;
        const TListRowStyle style = downloadRow();
        EXPECT_EQ(style.Bold, c.bold);
        EXPECT_EQ(style.Italic, c.italic);
        EXPECT_EQ(style.Text, c.text);
    }
}

TEST_F(RowStyle, AMissingFileGreysItsRowOnlyWhileTheCheckIsOn)
{
    const TColor missing = TColor::FromRgb(131, 148, 178);
    // This file is never written, so the name stands for a deleted download.
    const QString gone = folders.root() + QStringLiteral("gone.bin");
    const QString present = folders.writeFile(QStringLiteral("present.bin"), "data");
    struct Case
    {
        const char *what;
        bool check;
        quint8 state;
        QString fileName;
        QString extdid;
        QString saveAs;       // an external download's own file in SaveDir
        bool externalReports; // the external downloader has the file
        quint8 priority;
        bool greyed;
    };
    // Only completed downloads are checked, so a paused one may lack its file. The grey replaces
    // the blue of a high priority, and a folder does not count as the file. An external download
    // is present if the downloader reports it or if its SaveAs lies in SaveDir; "own file" passes
    // by the second way alone.
    const Case cases[] = {
        {"check off", false, StateDownloaded, gone, {}, {}, false, PriorityNormal, false},
        {"deleted", true, StateDownloaded, gone, {}, {}, false, PriorityNormal, true},
        {"deleted, high priority", true, StateDownloaded, gone, {}, {}, false, PriorityHigh, true},
        {"present", true, StateDownloaded, present, {}, {}, false, PriorityNormal, false},
        {"not completed", true, StatePaused, gone, {}, {}, false, PriorityNormal, false},
        {"folder", true, StateDownloaded, folders.root(), {}, {}, false, PriorityNormal, true},
        {"external, reported", true, StateDownloaded, gone, "e1", {}, true, PriorityNormal, false},
        {"external, not reported", true, StateDownloaded, gone, "e1", {}, false, PriorityNormal, true},
        {"external, own file", true, StateDownloaded, gone, "e1", "present.bin", false, PriorityNormal,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options.CheckAvailabilityFileOnDisk = c.check;
        download.State = c.state;
        download.FileName = c.fileName;
        download.extdid = c.extdid;
        download.SaveAs = c.saveAs;
        download.Priority = c.priority;
        services.Integration.ExternalFilePresent = c.externalReports;
        // Compares with the grey alone, since a row that is not greyed may have another text
        // colour or none.
        EXPECT_EQ(downloadRow().Text == missing, c.greyed);
    }

    // A history record has no state to pass first: the option and the file on disk decide.
    for (const bool check : {false, true}) {
        options.CheckAvailabilityFileOnDisk = check;
        record.FileName = gone;
        EXPECT_EQ(historyRow().Text == missing, check);
        record.FileName = present;
        EXPECT_NE(historyRow().Text, missing);
    }
}

TEST(ListRowRoles, TheListAnswersEachRowsStyleThroughItsRoles)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.ProgrammOptions->LVColorMode = 2;
    // A colour that is not built in, which shows that the list reads the form's own table.
    form.ListColours[SheduledColor] = TColor::FromRgb(1, 2, 3);
    TDownloadFileData &scheduled = addDownload(form);
    scheduled.Sheduled = 1;
    addDownload(form, 1, StateError).Priority = PriorityLow;
    form.RefreshDownloadRows();
    const TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    const QModelIndex first = rows.index(0, 1);
    EXPECT_EQ(first.data(Qt::BackgroundRole), QVariant(QColor(1, 2, 3)));
    EXPECT_EQ(first.data(Qt::ForegroundRole), QVariant(QColor(Qt::black)));
    // With neither bold nor italic the role gives nothing, and the view uses its own font.
    EXPECT_FALSE(first.data(Qt::FontRole).isValid());
    const QFont lowPriority = rows.index(1, 0).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(lowPriority.italic());
    EXPECT_FALSE(lowPriority.bold());
    // The grey of the low priority wins over the black that mode 2 sets for the text.
    EXPECT_EQ(rows.index(1, 0).data(Qt::ForegroundRole), QVariant(QColor(128, 128, 128)));

    // The style is looked up when a row is painted: a changed record needs no refresh.
    scheduled.Sheduled = 0;
    // No longer scheduled, the row falls back to the colour of its download's state.
    EXPECT_EQ(first.data(Qt::BackgroundRole), QVariant(TColor::FromRgb(255, 250, 237).ToQColor()));

    form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
    // Choosing the history category makes the same model answer for the records, so rows serves
    // both views.
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
    form.DownloadView->HistoryRows = {THistoryFileData("/x/a.bin", "http://127.0.0.1/a", "", 1, 0, 0)};
    form.DownloadView->RefreshHistoryRows();
    EXPECT_EQ(rows.index(0, 0).data(Qt::BackgroundRole), QVariant(form.ListColours[HistoryColor].ToQColor()));

    // Mode 0 takes the background away, but the check for missing files works apart from the modes
    // and still greys the text.
    form.ProgrammOptions->LVColorMode = 0;
    form.ProgrammOptions->CheckAvailabilityFileOnDisk = true;
    EXPECT_FALSE(rows.index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(rows.index(0, 0).data(Qt::ForegroundRole), QVariant(QColor(131, 148, 178)));
    form.ProgrammOptions->CheckAvailabilityFileOnDisk = false;
    EXPECT_FALSE(rows.index(0, 0).data(Qt::ForegroundRole).isValid());
}

TEST(ColourModeMenu, AChosenModeIsSavedAndCheckedWhenTheMenuOpensAgain)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TColourModeMenu &menu = *form.ColourModeMenu;
    EXPECT_TRUE(form.MainMenu->ViewMenu->actions().contains(menu.LVColorModeAction));
    // In the order of the modes' numbers, so an item's index is the value it should save.
    const QList<QAction *> items{menu.DisabledLVColorModeMenuItem, menu.AlternateLVColorModeMenuItem,
                                 menu.ColorsLVColorModeMenuItem};
    const auto checkedItems = [&] {
        // The marks are set when the submenu is about to open, so this signal has to come before
        // they are read.
        emit menu.LVColorModeMenuItem->aboutToShow();
        QList<QAction *> checked;
        for (QAction *item : items)
            if (item->isChecked())
                checked.append(item);
        return checked;
    };
    EXPECT_EQ(checkedItems(), QList<QAction *>{menu.ColorsLVColorModeMenuItem});

    // The menu starts on mode 2, so going 0, 1, 2 makes each click a real change, the last one
    // included.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        items[mode]->trigger();
        EXPECT_EQ(form.ProgrammOptions->LVColorMode, mode);
        EXPECT_EQ(created.setting(QStringLiteral("LVColorMode")), QString::number(mode));
        EXPECT_EQ(checkedItems(), QList<QAction *>{items[mode]});
    }
}

TEST(NewsNode, IsBoldWhileNewsAreUnreadAndLightsUpUnderTheMouse)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.CategoryView->RebuildCategoryTree(1);
    const TCategoryTreeModel &tree = *form.CategoryView->CategoryTree;
    const QModelIndex news = tree.FindCategory(70006);
    const QModelIndex other = tree.FindCategory(1);
    ASSERT_TRUE(news.isValid());
    auto *delegate = qobject_cast<TCategoryTreeDelegate *>(form.CategoryView->TreeView->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Has the delegate fill in the options it would draw with, so fonts and colours can be checked
    // without painting.
    const auto drawn = [&](const QModelIndex &index, bool hot) {
        QStyleOptionViewItem option;
        // initFrom sets the state anew, so the mouse-over flag can only be added after it.
        option.initFrom(form.CategoryView->TreeView);
        if (hot)
            option.state |= QStyle::State_MouseOver;
        delegate->initStyleOption(&option, index);
        return option;
    };
    const QColor hotLight = form.CategoryView->TreeView->palette().color(QPalette::Link);

    // The delegate looks at the count each time it draws, so the tree need not be rebuilt after
    // the change.
    form.NewsCount = 3;
    EXPECT_TRUE(drawn(news, false).font.bold());
    EXPECT_FALSE(drawn(news, false).font.underline());
    const QStyleOptionViewItem hot = drawn(news, true);
    EXPECT_TRUE(hot.font.bold());
    EXPECT_TRUE(hot.font.underline());
    EXPECT_EQ(hot.palette.color(QPalette::Text), hotLight);
    // Bold and the underline belong to the news node alone; another category stays plain even
    // under the mouse.
    EXPECT_FALSE(drawn(other, true).font.bold());
    EXPECT_FALSE(drawn(other, true).font.underline());

    form.NewsCount = 0;
    EXPECT_FALSE(drawn(news, false).font.bold());
    // Without unread news the node does not light up either, so the underline depends on the count
    // as well as on the mouse.
    EXPECT_FALSE(drawn(news, true).font.underline());
}
