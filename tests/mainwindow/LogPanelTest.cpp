/*
 * The log panel below the download list is tested from its binding to a download's log up to its
 * stored height and column widths. A download's log calls back into the panel that shows it: new
 * entries become rows at once, while refills and checks of the binding are only marked as pending
 * and done at the window's next timer tick. Most tests select a download, switch the panel on
 * through its command and then add entries. Menus are opened by emitting the context menu signal,
 * which brings their items up to date before they are checked. Tests of a restart build their own
 * windows from given settings.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTabBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "DownloadFileTestAccess.h"
#include "ModalScript.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/NumberTexts.h"
#include "foundation/Regk4z.h"
#include "mainwindow/CategoryTreeView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/LogRows.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/SectionCommands.h"
#include "transfer/DownloadHTTPFile.h"

namespace {

// The main window with one download selected and the log panel switched on by the user.
class LogPanelTest : public testing::Test
{
protected:
    // The command is a switch, so a second call in one test must not trigger it again: that would
    // hide the panel. With the panel already on, the log is filled anew instead.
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
        // An entry with several lines takes several rows, and only its first row counts here.
        for (const TLogRow &row : panel.LogRows->Rows())
            if (row.First)
                numbers.append(row.Number);
        return numbers;
    }
    // Both ends are included; a start above the end gives an empty list.
    static QList<qint32> range(qint32 from, qint32 to)
    {
        QList<qint32> numbers;
        for (qint32 n = from; n <= to; ++n)
            numbers.append(n);
        return numbers;
    }
    // Owner 0 belongs to no section, so such entries appear on the first tab only.
    static void addEntries(TDownloadFileData &download, int count, qint32 owner = 0)
    {
        for (int k = 0; k < count; ++k)
            download.LogList.Add(owner, TLogKind::Information, QStringLiteral("line"));
    }

    // The two references point into created, which therefore has to come first.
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
    // The entries get the numbers 1 to 5, so section 7 owns 3 and 4.
    for (const qint32 owner : {0, 5, 7, 7, 5})
        download.LogList.Add(owner, TLogKind::Sent, QStringLiteral("x"));
    showLogOf(download);
    ASSERT_EQ(panel.LogTabControl->count(), 3);
    // The tab's title counts the sections by position: it says 2 although the section's number is
    // 7.
    EXPECT_EQ(panel.LogTabControl->tabText(2), QStringLiteral("Section 2"));

    panel.LogTabControl->setCurrentIndex(2);
    EXPECT_EQ(shownNumbers(), (QList<qint32>{3, 4}));
    download.LogList.Add(5, TLogKind::Sent, QStringLiteral("other section"));
    download.LogList.Add(7, TLogKind::Sent, QStringLiteral("this section"));
    // Entry 6 belongs to section 5 and stays out, so the numbers on this tab have a gap.
    EXPECT_EQ(shownNumbers(), (QList<qint32>{3, 4, 7}));

    // The shown tab itself goes away, so the panel falls back to the first tab and fills it with
    // all seven entries.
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
    // Six entries of one line and one of two lines make eight rows; rows 6 and 7 are both entry 7.
    ASSERT_EQ(rows, 8);
    const QString head = QStringLiteral("7 ") + panel.LogRows->Rows()[6].Time;
    ASSERT_FALSE(panel.LogRows->Rows()[6].Time.isEmpty());
    panel.LogListView->selectionModel()->select(
        QItemSelection(panel.LogRows->index(6, 0), panel.LogRows->index(7, 2)), QItemSelectionModel::Select);

    panel.CopyLogMenuItem->trigger();
    // The further line is indented by the length of number and time plus one space. If the time
    // had 8 characters, the head would have 10 and the b would follow 11 spaces, right under the
    // a.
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
    // The panel compares the calling log with the one it shows, so the foreign entry adds no row.
    EXPECT_EQ(panel.LogRows->rowCount(), 0);

    // Lines split at LF, or at CR when there is none; further lines are trimmed.
    shown.LogList.Add(0, TLogKind::Received, QStringLiteral("one\n  two \r\nthree"));
    shown.LogList.Add(0, TLogKind::Received, QStringLiteral("four\r five"));
    QStringList texts;
    for (const TLogRow &row : panel.LogRows->Rows())
        texts.append(row.Text);
    EXPECT_EQ(texts, (QStringList{"one", "two", "three", "four", "five"}));
    EXPECT_FALSE(panel.LogRefillPending);

    // The counter holds the last number given, so the next entry is number 1999 and sets the flag
    // for a refill.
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
    // The two sizes keep their old sum, so the splitter has nothing to share out by itself.
    // QSplitter reports only moves by the user, so the signal is emitted by hand.
    panel.LogSplitter->setSizes({sizes[0] + sizes[1] - 40, 40});
    emit panel.LogSplitter->splitterMoved(sizes[0] + sizes[1] - 40, 1);
    // The 40 pixels asked for are raised to 70, and the raised value is the one stored.
    EXPECT_EQ(panel.LogSplitter->sizes().value(1), 70);
    EXPECT_EQ(created.setting(QStringLiteral("LogTabControlHeight")), QStringLiteral("70"));

    panel.LogSplitter->setSizes({sizes[0] + sizes[1] - 150, 150});
    emit panel.LogSplitter->splitterMoved(sizes[0] + sizes[1] - 150, 1);
    // Switching off removes the UseLog setting altogether, while the height stays stored for the
    // next time.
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
    // The stored choice still checks the command; only the panel stays hidden, because its height
    // cannot be read.
    CreatedForm again(Settings{{QStringLiteral("UseLog"), QStringLiteral("1")},
                               {QStringLiteral("LogTabControlHeight"), QStringLiteral("abc")}});
    EXPECT_TRUE(again.form().LogPanel->UseLogAction->isChecked());
    EXPECT_TRUE(again.form().LogPanel->Panel->isHidden());
}

TEST_F(LogPanelTest, TheFullLogIsSavedUnderTheDownloadsNameAndAFailedWriteIsReported)
{
    TDownloadFileData &download = addDownload(form);
    // The proposed log name is built from SaveAs with .log added.
    download.SaveAs = QStringLiteral("report.pdf");
    addEntries(download, 2);
    showLogOf(download);
    EXPECT_EQ(panel.DefaultLogName, QStringLiteral("report.pdf.log"));
    // A file stands where the folder should be: even the superuser cannot write there.
    const QString blocker = created.folders.writeFile(QStringLiteral("blocker"), "x");
    QTimer takesTheProposal;
    // Saving blocks in the dialog's own event loop, so the answer has to come from a timer started
    // beforehand. It looks every 5 milliseconds until the file dialog is the active one, stops
    // itself and accepts the proposed name unchanged.
    QObject::connect(&takesTheProposal, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            takesTheProposal.stop();
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    takesTheProposal.start(5);
    panel.SaveToFileLogMenuItem->trigger();
    {
        // The second saving is answered with a path below the blocking file, and its failure gives
        // one box naming that path.
        ModalScript user;
        user.Files = {blocker + QStringLiteral("/report.log")};
        panel.SaveToFileLogMenuItem->trigger();
        EXPECT_EQ(user.Boxes.size(), 1) << user.FileDialogs.join(u' ').toStdString();
        EXPECT_TRUE(user.Boxes.value(0).contains(QStringLiteral("blocker")))
            << user.Boxes.value(0).toStdString();
    }
    // The file from the first saving lies under the proposed name in the logs folder. It has one
    // line end for each of its two entries.
    QFile saved(AppContext().DataDir + QStringLiteral("logs/report.pdf.log"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).count(u'\n'), 2);
}

TEST_F(LogPanelTest, ShowingTheLogOfADownloadWithoutARowSwitchesThePanelOnAndBindsItsLog)
{
    // All downloads leave out those in the trash.
    TDownloadFileData &hidden = addDownload(form, TReservedNodeID::Trash);
    addEntries(hidden, 3);
    form.RefreshDownloadRows();
    // A negative row index means that the download has no row in the present view, so the log
    // cannot be reached by selecting a row.
    ASSERT_LT(hidden.RowIndex, 0);

    form.ShowDownloadLog(hidden.ID);
    EXPECT_TRUE(panel.UseLogAction->isChecked());
    EXPECT_EQ(created.setting(QStringLiteral("UseLog")), QStringLiteral("1"));
    // The addresses are compared, so the panel must be bound to this very log and not merely show
    // equal entries.
    EXPECT_EQ(panel.ShownLog, &hidden.LogList);
    EXPECT_EQ(shownNumbers(), range(1, 3));
}

TEST_F(LogPanelTest, RowsAreColouredByTheEntrysNumberOrKindAsTheColourModeSays)
{
    TDownloadFileData &download = addDownload(form);
    showLogOf(download);
    // The first entry takes rows 0 and 1, so the second is row 2.
    download.LogList.Add(0, TLogKind::Sent, QStringLiteral("GET /\r\nHost: x"));
    download.LogList.Add(0, TLogKind::Error, QStringLiteral("refused"));
    const auto colour = [&](TListColour entry) { return form.ListColours[entry].ToQColor(); };
    struct Case
    {
        int mode, row;
        QVariant background, text;
    };
    const QColor black(Qt::black);
    // Mode 0 sets no colours. Mode 1 goes by the entry's number, so both rows of entry 1 share one
    // colour and entry 2 has the other. Mode 2 goes by kind, where a sent entry takes the pause
    // colour and an error the error colour.
    for (const Case &c :
         {Case{0, 0, {}, {}}, Case{1, 0, colour(AlternateColor2), black},
          Case{1, 1, colour(AlternateColor2), black}, Case{1, 2, colour(AlternateColor1), black},
          Case{2, 1, colour(PauseColor), black}, Case{2, 2, colour(ErrorColor), black}}) {
        // The rows are not filled again between the cases, so the mode has to be read when a cell
        // is asked for its colour.
        form.ProgrammOptions->LVColorMode = c.mode;
        const QModelIndex cell = panel.LogRows->index(c.row, 2);
        EXPECT_EQ(cell.data(Qt::BackgroundRole), c.background) << c.mode << ' ' << c.row;
        EXPECT_EQ(cell.data(Qt::ForegroundRole), c.text) << c.mode << ' ' << c.row;
    }
}

TEST_F(LogPanelTest, RowsTakeTheirColoursFromTheMainWindowsListColours)
{
    TDownloadFileData &download = addDownload(form);
    showLogOf(download);
    download.LogList.Add(0, TLogKind::Error, QStringLiteral("refused"));
    // The colour is changed after the row was made and still shows, so the rows keep no copy of
    // it.
    form.ListColours[ErrorColor] = TColor::FromRgb(1, 2, 3);
    form.ProgrammOptions->LVColorMode = 2;
    const QModelIndex last = panel.LogRows->index(panel.LogRows->rowCount() - 1, 2);
    EXPECT_EQ(last.data(Qt::BackgroundRole), QVariant(QColor(1, 2, 3)));
}

namespace {

// A download receiving over four sections, its log showing one tab per section.
TDownloadFileData &receivingInFourSections(TMainForm &form)
{
    TDownloadFileData &download = addDownload(form, TReservedNodeID::DefaultCategory, StateDownloading);
    // The transfer is made but not started. The fields set around it give the section commands the
    // state of a running download without a connection.
    download.Transfer = new TDownloadHTTPFile(&download.AsTransferOwner());
    download.SubState = SubStateReceiving;
    download.ResumeMode = ResumeSupported;
    download.MaxSections = 4;
    // The number of active sections has to agree with the four tabs added below, since the
    // commands take the newest section from it.
    TDownloadFileTestAccess::ActiveSections(*download.Transfer) = 4;
    for (qint32 section = 1; section <= 4; ++section) {
        download.LogList.AddTab(section);
        download.LogList.Add(section, TLogKind::Received, QStringLiteral("data"));
    }
    return download;
}

} // namespace

TEST_F(LogPanelTest, TheSectionCommandsOfTheTabsActOnTheActiveTabsSection)
{
    struct Case
    {
        int tab;
        const char *named, *deleted;
    };
    // The first tab names the newest section and lets the transfer choose (the last one).
    for (const Case &c :
         {Case{0, " #4", "Start delete section [4]"}, Case{3, " #3", "Start delete section [3]"}}) {
        SCOPED_TRACE(c.tab);
        // Each case gets a new download, because the command lowers the section limit of the one
        // it works on.
        TDownloadFileData &download = receivingInFourSections(form);
        showLogOf(download);
        panel.LogTabControl->setCurrentIndex(c.tab);
        TSectionCommands &sections = *form.SectionCommands;
        // The command's text and state are renewed when the menu opens, so the menu is opened
        // before they are checked and closed at once.
        emit panel.LogTabControl->customContextMenuRequested(QPoint(2, 2));
        sections.SectionsPopupMenu->close();
        EXPECT_EQ(sections.RemoveSectionAction->text(), form.MainText(12137) + QLatin1String(c.named));
        ASSERT_TRUE(sections.RemoveSectionAction->isEnabled());

        sections.RemoveSectionAction->trigger();
        // Removing a section also lowers the limit from 4 to 3. The log's last entry tells which
        // section was chosen.
        EXPECT_EQ(download.MaxSections, 3);
        EXPECT_EQ(download.LogList.Items.back().Text, QLatin1String(c.deleted));
    }
}

TEST_F(LogPanelTest, TheMaximumSectionsMenuChecksTheLimitAndAppliesTheChosenOne)
{
    TDownloadFileData &download = receivingInFourSections(form);
    download.MaxSections = 2;
    showLogOf(download);
    TSectionCommands &sections = *form.SectionCommands;
    // Opening the menu brings its items up to date, so every change of the download is followed by
    // a new popup before the items are read.
    const auto popup = [&] {
        emit panel.LogListView->customContextMenuRequested(QPoint(2, 2));
        panel.LogPopupMenu->close();
    };
    // All checked items are gathered, so a second mark left from an earlier limit would be
    // noticed.
    const auto checkedLimits = [&] {
        QList<int> checked;
        for (QAction *item : sections.MaxsectionsMenuItem->actions())
            if (item->isChecked())
                checked.append(item->data().toInt());
        return checked;
    };
    popup();
    ASSERT_TRUE(sections.MaxsectionsMenuItem->menuAction()->isEnabled());
    EXPECT_EQ(checkedLimits(), QList<int>{2});

    // The item at index 3 carries the limit 4 in its data, and that value is what the command
    // applies.
    QAction *four = sections.MaxsectionsMenuItem->actions().at(3);
    ASSERT_EQ(four->data().toInt(), 4);
    four->trigger();
    EXPECT_EQ(download.MaxSections, 4);
    EXPECT_EQ(TDownloadFileTestAccess::Limits(*download.Transfer).AppliedSectionLimit, 4)
        << "the running transfer applies it";
    popup();
    EXPECT_EQ(checkedLimits(), QList<int>{4});

    // Without resuming the limit has no use, so the whole submenu is switched off even though the
    // transfer is still there.
    download.ResumeMode = ResumeNotSupported;
    popup();
    EXPECT_FALSE(sections.MaxsectionsMenuItem->menuAction()->isEnabled()) << "the server allows no sections";

    // This download has no transfer, so the commands to add and remove a section are off as well.
    TDownloadFileData &idle = addDownload(form);
    showLogOf(idle);
    popup();
    EXPECT_FALSE(sections.MaxsectionsMenuItem->menuAction()->isEnabled());
    EXPECT_FALSE(sections.RemoveSectionAction->isEnabled());
    EXPECT_FALSE(sections.AddNewSectionAction->isEnabled());
}

TEST_F(LogPanelTest, TheLogMenuOffersWhatTheRowsAndTheSelectionAllow)
{
    struct Case
    {
        const char *name;
        int entries;
        bool select;
        bool copy, selectAll, saveFull;
    };
    // Copying and saving the selection need a selected row, while selecting all and saving the
    // full log need only an entry.
    for (const Case &c : {Case{"no entries", 0, false, false, false, false},
                          Case{"nothing selected", 2, false, false, true, true},
                          Case{"a row selected", 2, true, true, true, true}}) {
        SCOPED_TRACE(c.name);
        TDownloadFileData &download = addDownload(form);
        addEntries(download, c.entries);
        showLogOf(download);
        if (c.select)
            panel.LogListView->selectionModel()->select(
                panel.LogRows->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The signal is emitted after the selection is made, as the items are set when the menu
        // opens.
        emit panel.LogListView->customContextMenuRequested(QPoint(2, 2));
        EXPECT_TRUE(panel.LogPopupMenu->isVisible());
        panel.LogPopupMenu->close();
        EXPECT_EQ(panel.CopyLogMenuItem->isEnabled(), c.copy);
        EXPECT_EQ(panel.SaveSelectedToFileLogMenuItem->isEnabled(), c.copy);
        EXPECT_EQ(panel.SelectAllLogMenuItem->isEnabled(), c.selectAll);
        EXPECT_EQ(panel.SaveToFileLogMenuItem->isEnabled(), c.saveFull);
    }
}

TEST_F(LogPanelTest, CtrlInsertInTheLogListCopiesAsCtrlCDoes)
{
    form.show();
    form.activateWindow();
    TDownloadFileData &download = addDownload(form);
    download.LogList.Add(0, TLogKind::Information, QStringLiteral("connected"));
    showLogOf(download);
    // Key events reach the shortcuts only in an active window, so the test waits for it before it
    // sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    panel.LogListView->setFocus();
    QGuiApplication::clipboard()->clear();
    const QString line = QStringLiteral("1 ") + panel.LogRows->Rows()[0].Time + QStringLiteral(" connected");
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Insert, Qt::CTRL | Qt::Key_C}) {
        // The clipboard is emptied for each key, or the text copied by the first would let the
        // second pass.
        QGuiApplication::clipboard()->clear();
        // Ctrl+A selects the only row, which both keys then copy as number, time and text.
        QTest::keyClick(panel.LogListView, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(panel.LogListView, key.key(), key.keyboardModifiers());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), line) << QKeySequence(key).toString().toStdString();
    }
}

TEST_F(LogPanelTest, AnEntrysFirstRowShowsItsKindsImage)
{
    TDownloadFileData &download = addDownload(form);
    download.LogList.Add(0, TLogKind::Sent, QStringLiteral("GET /\r\nHost: x"));
    download.LogList.Add(0, TLogKind::Error, QStringLiteral("refused"));
    showLogOf(download);
    const auto image = [&](int row) { return panel.LogRows->index(row, 0).data(Qt::DecorationRole); };
    // The image list is still empty here, so the icon has to come from the application's style.
    EXPECT_EQ(image(0).typeId(), QMetaType::QIcon) << "the style's picture until a skin gives its own";
    EXPECT_FALSE(image(1).isValid()) << "a further line has none";

    QList<QPixmap> &states = form.MainToolBar->Images.StatesImageList;
    // The hues lie 40 degrees apart, from 0 to 320, so no two of the nine pictures are equal and a
    // wrong index is noticed.
    for (int k = 0; k < 9; ++k) {
        QPixmap state(16, 16);
        state.fill(QColor::fromHsv(k * 40, 255, 255));
        states.append(state);
    }
    struct Case
    {
        int row, state;
    };
    // A sent entry takes picture 7 and an error picture 4. The error is in row 2, after the two
    // rows of the first entry. Pixmaps have no comparison of their own, so their images are
    // compared.
    for (const Case &c : {Case{0, 7}, Case{2, 4}})
        EXPECT_EQ(image(c.row).value<QPixmap>().toImage(), states[c.state].toImage()) << c.row;
}

TEST(LogPanel, TheLogColumnsComeBackAtStartUpNoNarrowerThanTheirMinimums)
{
    struct Case
    {
        const char *stored;
        int number, time;
    };
    // The first widths are above the minimums and come back unchanged. In the second, 12 and 20
    // are raised to the scaled 15 and 50.
    for (const Case &c : {Case{"60#200#400#", 60, 200}, Case{"12#20#400#", ScaleByDPI(15), ScaleByDPI(50)}}) {
        SCOPED_TRACE(c.stored);
        // With no options stored at all the program starts from its defaults.
        CreatedForm created(Settings{{QStringLiteral("LogListViewCWidth"), QString::fromLatin1(c.stored)},
                                     {QStringLiteral("MaxNumberSections"), QStringLiteral("10")}});
        QTreeView &list = *created.form().LogPanel->LogListView;
        // The panel is switched on only now, so the stored widths have to survive the first fill
        // as well.
        created.form().LogPanel->UseLogAction->trigger();
        EXPECT_EQ(list.columnWidth(0), c.number) << "a fill of the rows keeps them";
        EXPECT_EQ(list.columnWidth(1), c.time);

        list.header()->resizeSection(1, 5);
        EXPECT_EQ(list.columnWidth(1), ScaleByDPI(50)) << "the user cannot make it narrower";
        list.header()->resizeSection(0, 90);
        // The widths are read before the reset, since the form is gone after it.
        const QList<int> widths = created.form().LogColumnWidths();
        // Destroying the windows writes the widths, so the setting can be checked only after this.
        created.windows.reset();
        EXPECT_TRUE(created.setting(QStringLiteral("LogListViewCWidth"))
                        .startsWith(QStringLiteral("90#%1#").arg(ScaleByDPI(50))))
            << "kept at the end: " << created.setting(QStringLiteral("LogListViewCWidth")).toStdString();
        EXPECT_EQ(widths.value(0), 90);
    }
}

TEST_F(LogPanelTest, TheLogCommandIsOffInTheHistoryView)
{
    form.CategoryView->SelectCategoryNode(THistoryNodeID::Today);
    ASSERT_TRUE(form.CategoryView->IsHistoryView());
    // The command's state is renewed by this call, so it is repeated after each change of the
    // node.
    form.UpdateListCommands();
    EXPECT_FALSE(panel.UseLogAction->isEnabled());
    form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
    form.UpdateListCommands();
    EXPECT_TRUE(panel.UseLogAction->isEnabled());
}

TEST_F(LogPanelTest, TheTickRebindsWhenTheSelectedRowHoldsAnotherDownloadOrARefillWasAsked)
{
    // The window's own timer is silenced, so that a tick happens only where the test calls
    // TimerTimer.
    form.Timer->blockSignals(true);
    TDownloadFileData &first = addDownload(form);
    TDownloadFileData &second = addDownload(form);
    addEntries(second, 2);
    showLogOf(first);
    form.DownloadView->ListView->setFocus();
    ASSERT_EQ(panel.ShownLog, &first.LogList);

    // The first goes to the trash: its row now holds the second, still selected.
    first.NodeID = TReservedNodeID::Trash;
    // The refresh only marks the binding for a check: row 0 is still selected but now holds the
    // second download. The tick then finds the other log and binds it.
    form.RefreshDownloadRows();
    ASSERT_EQ(second.RowIndex, 0);
    EXPECT_TRUE(panel.LogCheckPending);
    form.TimerTimer();
    EXPECT_EQ(panel.ShownLog, &second.LogList);
    EXPECT_FALSE(panel.LogCheckPending);
    EXPECT_EQ(shownNumbers(), range(1, 2));

    // A refill resets the model, so the resets are counted from here on, after the rebinding has
    // made its own.
    QSignalSpy refills(panel.LogRows, &QAbstractItemModel::modelReset);
    second.LogList.Counter = 1998;
    second.LogList.Add(0, TLogKind::Information, QStringLiteral("1999"));
    form.TimerTimer();
    EXPECT_EQ(refills.size(), 1) << "an entry ending in 999 asks for a refill without a rebuild of the list";
    EXPECT_FALSE(panel.LogRefillPending);
    // The request was used up by the tick before, so a further tick fills nothing.
    form.TimerTimer();
    EXPECT_EQ(refills.size(), 1);
}

TEST_F(LogPanelTest, AWindowMadeSmallerSqueezesThePanelAndLeavesTheListSeventyPixels)
{
    // The height is stored before the panel is first switched on, since it is taken from the
    // settings then.
    AppSettingsStore().WriteSetting(QStringLiteral("LogTabControlHeight"), QStringLiteral("300"));
    form.resize(900, 700);
    form.show();
    panel.UseLogAction->trigger();
    ASSERT_EQ(panel.LogSplitter->sizes().value(1), 300);

    // The window is now too low for the panel's 300 pixels and the list's least 70, so the panel
    // gives way. The resize is worked off before the sizes are read.
    form.resize(900, 300);
    QCoreApplication::processEvents();
    const QList<int> sizes = panel.LogSplitter->sizes();
    EXPECT_EQ(sizes.value(0), 70);
    EXPECT_EQ(form.ListViewPanel->height(), 70);
    EXPECT_LT(sizes.value(1), 300);
    // Switching off stores the height that the panel has at that moment, not the 300 it started
    // with.
    panel.UseLogAction->trigger();
    EXPECT_EQ(created.setting(QStringLiteral("LogTabControlHeight")), QString::number(sizes.value(1)))
        << "the squeezed height is kept";
}

TEST_F(LogPanelTest, ShowingTheLogOfADownloadFromTheHistorySelectsAllDownloadsAndThenItsRow)
{
    TDownloadFileData &other = addDownload(form);
    TDownloadFileData &wanted = addDownload(form);
    addEntries(wanted, 2);
    // The panel is already on and bound to another log, so the binding has to change although the
    // command stays checked.
    showLogOf(other);
    form.CategoryView->SelectCategoryNode(THistoryNodeID::Today);
    ASSERT_TRUE(form.CategoryView->IsHistoryView());

    // A download has no row in the history, so the view goes back to all downloads first and only
    // then can the row be selected and focused.
    form.ShowDownloadLog(wanted.ID);
    EXPECT_EQ(form.ShowingCategoryID(), TReservedNodeID::DefaultCategory);
    EXPECT_EQ(selectedRows(form), QList<int>{wanted.RowIndex});
    EXPECT_EQ(form.DownloadView->ListView->currentIndex().row(), wanted.RowIndex);
    EXPECT_EQ(panel.ShownLog, &wanted.LogList);
    EXPECT_EQ(shownNumbers(), range(1, 2));
}

TEST_F(LogPanelTest, TheTextColumnTakesTheListsWidthBesideTheFirstTwo)
{
    panel.UseLogAction->trigger();
    form.resize(900, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeView &list = *panel.LogListView;
    // Fixed widths for the first two columns make the rest easy to work out: the list's width less
    // 40, 120 and a margin of 25.
    list.header()->resizeSection(0, 40);
    list.header()->resizeSection(1, 120);
    form.resize(1100, 600);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(list.columnWidth(2), list.width() - 40 - 120 - 25) << "the window made wider";

    struct Case
    {
        int listWidth, text;
    };
    // Narrower than the first two columns + 25: the text column keeps its minimum.
    for (const Case &c : {Case{600, 600 - 40 - 120 - 25}, Case{170, ScaleByDPI(150)}, Case{240, ScaleByDPI(150)}}) {
        // The list is resized directly, so its own resize has to adjust the column, with no help
        // from the window.
        list.resize(c.listWidth, 100);
        EXPECT_EQ(list.columnWidth(2), c.text) << c.listWidth;
    }
}

// A start with the log panel on, as the stored settings leave it: the panel comes back at the height the user
// last saw, whether the window opens maximised and whether a height was ever stored. Without one it takes a
// third of the list side, as F5 gives it at a first start, and never the least height. The tree keeps its width.
TEST(LogPanel, ThePanelComesBackAtItsHeightAfterARestart)
{
    // The first start with the default settings: F5 once, no splitter moved.
    int firstHeight = 0;
    // The settings of the first run outlive its window and become the start of the later ones.
    Settings kept;
    {
        CreatedForm first;
        TMainForm &form = first.form();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.LogPanel->UseLogAction->trigger();
        QCoreApplication::processEvents();
        firstHeight = form.LogPanel->Panel->height();
        // Exit is triggered and the windows are destroyed before the settings are read, so
        // whatever is written at either point is included.
        form.MainMenu->ExitAction->trigger();
        first.windows.reset();
        for (const char *name : {"UseLog", "LogTabControlHeight", "MainFormHeight", "MainFormWidth",
                                 "MainFormTop", "MainFormLeft", "MainFormWindowState", "TreeViewWidth"})
            if (const QString value = first.setting(QLatin1String(name)); !value.isEmpty())
                kept[QLatin1String(name)] = value;
    }
    ASSERT_GT(firstHeight, 150) << "a third of the list side";
    ASSERT_EQ(kept[QStringLiteral("UseLog")], QStringLiteral("1"));

    struct Case
    {
        const char *name;
        Settings stored;
        int height; // 0: as F5 gave it at the first start
    };
    // The same settings with only the window state changed, so a difference in height comes from
    // the maximised window alone.
    Settings maximised = kept;
    maximised[QStringLiteral("MainFormWindowState")] = QStringLiteral("2");
    Settings maximisedWithHeight = maximised;
    maximisedWithHeight[QStringLiteral("LogTabControlHeight")] = QStringLiteral("200");
    const Case cases[] = {
        {"second start", kept, 0},
        {"only the choice stored", {{QStringLiteral("UseLog"), QStringLiteral("1")}}, 0},
        {"maximised at exit", maximised, 0},
        {"maximised with a stored height", maximisedWithHeight, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CreatedForm created(c.stored);
        TMainForm &form = created.form();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.LogPanel->Panel->isVisible());
        const int height = form.LogPanel->Panel->height();
        // A stored height has to come back exactly. Without one of its own the case is held
        // against the first run: equal in a normal window, at least as much in a maximised one,
        // where a third of the list side can be more.
        if (c.height > 0) {
            EXPECT_EQ(height, c.height);
        } else if (form.isMaximized()) {
            EXPECT_GE(height, firstHeight) << "a third of a taller list side";
        } else {
            EXPECT_EQ(height, firstHeight);
        }
        // The case with only the choice stored has no tree width to compare, so the check is left
        // out there.
        if (const QString tree = c.stored.contains(QStringLiteral("TreeViewWidth"))
                                     ? c.stored.at(QStringLiteral("TreeViewWidth"))
                                     : QString();
            !tree.isEmpty()) {
            EXPECT_EQ(form.Splitter->sizes().value(0), tree.toInt()) << "the tree beside the list keeps its width too";
        }
    }
}
