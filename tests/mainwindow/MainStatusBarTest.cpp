/*
 * Exercises the main window's status bar through real widgets: its texts, panel widths, hints,
 * clicks, speed track bar and copy menu. Tests on the StatusBarWindow fixture add downloads in
 * memory, select rows, then read the bar's panels or send it mouse and tooltip events. Selecting a
 * single row changes the link in panel 0 at once, while counters and multi-row summaries wait for
 * a tick, which the tests run by calling TimerTimer. Panel 0 takes the width the other panels
 * leave. ShortenMiddle and StatusSectionMapDraws are tested as plain functions, without a window.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QHelpEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "fakes/RecordingLauncher.h"
#include "fakes/BareTransfer.h"
#include "foundation/ConnectionTypes.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/MainFont.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/MainTick.h"
#include "widgets/WindowHelpers.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MB = 1024 * 1024;

// The program's window, shown, over a list made in memory; calls into commands not built yet are noted.
class StatusBarWindow : public ::testing::Test
{
protected:
    StatusBarWindow()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.PendingCommandCalled = [this](const QString &command) { Pending.append(command); };
                  }),
          form(created.form()), bar(*form.MainStatusBar)
    {
        // Some hints are compared with literal texts such as "2.00 MB/s", so the decimal sign must
        // not depend on the machine's locale.
        QLocale::setDefault(QLocale::c());
        // The tick that raises the count from 0 to 1 also runs the start-up duties. Starting at 1
        // makes the first TimerTimer of a test an ordinary tick, number 2.
        CoreState().TickCount = 1;
        // Blocked rather than stopped: TimerTimer returns at once when the timer is stopped, so it
        // must stay active while its own timeouts reach nobody.
        form.Timer->blockSignals(true);
        form.resize(900, 500);
        form.show();
        // Delivers the pending show and resize events, so that the panels have their widths before
        // a test measures them.
        QApplication::processEvents();
    }
    // The count is program-wide state and outlives the fixture, so it goes back to 0 for the next
    // test.
    ~StatusBarWindow() override { CoreState().TickCount = 0; }

    TDownloadFileData &add(quint8 state = StatePaused) { return addDownload(form, 1, state); }
    // A download with a transfer, as a running one has.
    TDownloadFileData &addRunning()
    {
        TDownloadFileData &download = add(StateDownloading);
        download.Transfer = new BareTransfer(&download.AsTransferOwner());
        return download;
    }
    void select(const QList<const TDownloadFileData *> &downloads) { selectDownloads(form, downloads); }
    // Sums the widths of panels 1 to the last. Panel 0 is left out because its expected width is
    // the bar's width minus this sum.
    int otherPanels() const
    {
        int width = 0;
        for (int panel = 1; panel < TMainStatusBar::PanelCount; ++panel)
            width += bar.Panels[size_t(panel)].Width;
        return width;
    }
    // Measures with the font the panels have at the time of the call, so a result taken before a
    // font change no longer holds after it.
    int textWidth(const QString &text) const { return bar.StatusPanels->fontMetrics().horizontalAdvance(text); }
    void clickAt(int x) { QTest::mouseClick(bar.StatusPanels, Qt::LeftButton, {}, QPoint(x, 5)); }
    // Sends the tooltip event straight to the panels, so there is no hover delay and x may even
    // lie outside the widget. The answer is read from the action that holds the current hint, so a
    // position that sets no hint returns the previous one.
    QString hintAt(int x)
    {
        QHelpEvent event(QEvent::ToolTip, QPoint(x, 5), bar.StatusPanels->mapToGlobal(QPoint(x, 5)));
        QApplication::sendEvent(bar.StatusPanels, &event);
        return bar.UpdateStatusBarAction->toolTip();
    }

    // Declared before created because members are built in this order and destroyed in reverse:
    // the callback given to created appends here, and the list must exist for the form's whole
    // life. In the same way form and bar refer into created and must follow it.
    QStringList Pending;
    CreatedForm created;
    TMainForm &form;
    TMainStatusBar &bar;
};

} // namespace

// The limit includes the dots: 100 - 3 leaves 97 characters, split into 49 for the head and 48 for
// the tail, the odd one going to the head. A text of exactly the limit comes back unchanged.
TEST(ShortenMiddle, KeepsTheHeadAndTheTailAroundThreeDots)
{
    const QString long150 = QString(100, u'a') + QString(50, u'z');
    const QString shortened = ShortenMiddle(long150, 100);
    EXPECT_EQ(shortened, long150.left(49) + "..." + long150.right(48));
    EXPECT_EQ(shortened.size(), 100);

    const QString exact = QString(100, u'x');
    EXPECT_EQ(ShortenMiddle(exact, 100), exact);

    // A character outside the basic plane where the head ends, and another where the tail begins.
    const QString wide = QString::fromUcs4(U"\U0001F600");
    // Each wide character takes two UTF-16 units. The cut must count whole characters: 48 + 1 in
    // the head, 3 dots, 1 + 47 in the tail make 100, although size() would give 102. Counting
    // units instead could split a pair and leave half a character.
    const QString mixed = QString(48, u'a') + wide + QString(60, u'b') + wide + QString(47, u'c');
    const QString cut = ShortenMiddle(mixed, 100);
    EXPECT_EQ(cut, QString(48, u'a') + wide + "..." + wide + QString(47, u'c'));
    EXPECT_EQ(cut.toUcs4().size(), 100);
}

// The map is 82 pixels wide with a one-pixel border on each side, so 80 pixels stand for the total
// size of 1000, and a position p lies at 1 + p * 80 / 1000. The draws are compared as whole lists,
// so their order counts too: the frame comes first and the bars are painted over it.
TEST(StatusSectionMap, DrawsTheFrameThePartsAndTheZipRanges)
{
    const QSize map(82, 11);
    const auto frame = [&] { return TSectionMapDraw{TSectionMapImage::Background, QRect(QPoint(0, 0), map), false}; };
    // The right edge is exclusive, hence the width of right - left. Starting at y 1 with height 9
    // leaves one pixel of the 11-pixel frame above and below.
    const auto done = [](int left, int right) {
        return TSectionMapDraw{TSectionMapImage::Done, QRect(left, 1, right - left, 9), false};
    };
    TSectionMapState parts;
    parts.MapSize = map;
    parts.DoneHeight = 9;
    parts.SkippedHeight = 9;
    parts.TotalSize = 1000;
    // The first two numbers bound the bar and the third is the part's end: 0 to 500 gives x 1 to
    // 41, and the remainder up to 700 gets no draw. Likewise 800 to 1000 below gives 65 to 81.
    parts.Sections[0] = {0, 500, 700};
    parts.Sections[1] = {700, 800, OpenEnd}; // open-ended: left out
    parts.Sections[2] = {800, 1000, 1000};
    parts.Sections[10] = {0, 1000, 1000}; // the eleventh part is never drawn

    // With a total of 0 there is no scale to place the parts on, so the frame alone is expected
    // although the parts are still set.
    TSectionMapState empty = parts;
    empty.TotalSize = 0;

    TSectionMapState zip = parts;
    zip.Sections = {};
    // In the first range 0 to 250 becomes a Skipped bar at x 1 to 21, and its rest, 250 to 500, a
    // full-height Background at 21 to 41. The second range gives a Skipped bar at 41 to 61, but
    // with its flag set, no Background for its rest.
    zip.ZipRanges = QList<TZipMapRange>{{0, 250, 500, false}, {500, 750, 1000, true}};

    const struct
    {
        const char *name;
        TSectionMapState state;
        QList<TSectionMapDraw> draws;
    } cases[] = {
        {"parts", parts, {frame(), done(1, 41), done(65, 81)}},
        {"size 0", empty, {frame()}},
        {"zip ranges",
         zip,
         {frame(),
          {TSectionMapImage::Background, QRect(21, 0, 20, 11), true},
          {TSectionMapImage::Skipped, QRect(1, 1, 20, 9), false},
          {TSectionMapImage::Skipped, QRect(41, 1, 20, 9), false}}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(StatusSectionMapDraws(test.state), test.draws) << test.name;
}

// The download without a size counts among the 3 but adds nothing to the sums: 100 + 50 MB in
// total, 50 MB done, which shows as 33%. Tag is 0 because several rows offer no single link, and
// the hint for panel 0 is empty as well.
TEST_F(StatusBarWindow, SeveralSelectedDownloadsAreSummedUp)
{
    TDownloadFileData &nothingDone = add();
    nothingDone.Size = 100 * MB;
    TDownloadFileData &complete = add(StateDownloaded);
    complete.Size = 50 * MB;
    complete.DownloadedSize = 50 * MB;
    const TDownloadFileData &unknown = add();
    select({&nothingDone, &complete, &unknown});
    // The summary waits for the next tick.
    form.TimerTimer();

    EXPECT_EQ(bar.Tag, 0);
    EXPECT_EQ(bar.Panels[0].Text, FormatTemplate(form.MainText(12037), "3", form.SizeToText(2, 1, 150 * MB),
                                                 form.SizeToText(2, 1, 50 * MB), "33%"));
    EXPECT_EQ(bar.StatusPanelHints[0], "");
}

// Moves the selection from paused to running and back. The map's panel opens to 91 pixels and
// panel 0 gives up exactly those 91, then gets them back, so the total never drifts from the bar's
// width.
TEST_F(StatusBarWindow, ARunningDownloadShowsItsMapBesideItsLink)
{
    const TDownloadFileData &paused = add();
    TDownloadFileData &running = addRunning();
    running.Referer = "http://127.0.0.1/page.html";
    const int barWidth = bar.StatusPanels->width();
    ASSERT_GT(barWidth, 600);

    select({&paused});
    EXPECT_EQ(bar.Tag, 1);
    EXPECT_EQ(bar.Panels[0].Text, paused.URL);
    EXPECT_EQ(bar.Panels[1].Width, 0);
    const int wide = bar.Panels[0].Width;
    EXPECT_EQ(wide, barWidth - otherPanels());
    EXPECT_TRUE(bar.SectionsPaintBox->isHidden());

    select({&running});
    EXPECT_EQ(bar.Panels[0].Text, running.URL + " " + form.MainText(12054) + " " + running.Referer);
    EXPECT_EQ(bar.Panels[1].Width, 91);
    EXPECT_EQ(bar.Panels[0].Width, wide - 91);
    EXPECT_TRUE(bar.SectionsPaintBox->isVisible());
    EXPECT_TRUE(bar.SectionsPaintBox->isEnabled());
    EXPECT_EQ(bar.SectionsPaintBox->x(), bar.Panels[0].Width + 5);
    EXPECT_EQ(bar.StatusPanelHints[0], form.MainText(13201));

    select({&paused});
    EXPECT_EQ(bar.Panels[1].Width, 0);
    EXPECT_EQ(bar.Panels[0].Width, wide);
    EXPECT_TRUE(bar.SectionsPaintBox->isHidden());
}

// The upload speed is set directly on the list, as no transfer runs here. Both halves of the text
// use the same template, so a download speed of 0 is still written out before the upload part.
TEST_F(StatusBarWindow, TheSpeedPanelAddsTheUploadSpeed)
{
    form.DownloadList->TotalUploadSpeed = 2048;
    form.TimerTimer();
    EXPECT_EQ(bar.Panels[6].Text, FormatTemplate(form.MainText(12035), form.SizeToText(2, 1, 0)) + "  UP: " +
                                      FormatTemplate(form.MainText(12035), form.SizeToText(2, 1, 2048)));
}

TEST_F(StatusBarWindow, CountersAreReadOnceATick)
{
    const TDownloadFileData &first = add();
    const TDownloadFileData &second = add();
    const TDownloadFileData &queued = add(StateQueued);
    select({&first});
    EXPECT_EQ(bar.Panels[3].Text, "0");
    EXPECT_EQ(bar.Panels[4].Text, "1");

    // Another row within the same tick: the texts follow the selection, the counters wait for the tick.
    TDownloadFileData &running = addRunning();
    // Makes the list count afresh, so the "0" still expected below comes from the bar waiting for
    // its tick and not from an old count in the list.
    form.DownloadList->ResetCounters();
    select({&second});
    EXPECT_EQ(bar.Panels[0].Text, second.URL);
    EXPECT_EQ(bar.Panels[3].Text, "0");

    form.TimerTimer();
    EXPECT_EQ(bar.Panels[3].Text, "1");
    EXPECT_EQ(form.Tick->ActiveDownloads, 1);
    (void)queued;
    (void)running;
}

TEST_F(StatusBarWindow, ThreeDigitCountsFitTheirPanelsInTheWindowsFont)
{
    for (int k = 0; k < 100; ++k)
        addRunning();
    form.DownloadList->ResetCounters();
    form.TimerTimer();
    ASSERT_EQ(bar.Panels[3].Text, "100");
    // The count is drawn past the panel's edge and its 16-pixel state image, 19 pixels in all.
    const auto countFits = [&] { return 19 + textWidth(bar.Panels[3].Text) + 1 <= bar.Panels[3].Width - 1; };
    EXPECT_TRUE(countFits()) << bar.Panels[3].Width;
    form.MainFont->ApplyMainFont(u"Serif"_s, 15);
    EXPECT_TRUE(countFits()) << bar.Panels[3].Width;
    // A wider counter panel has to be paid for by panel 0; otherwise the last panel would be
    // pushed past the right edge.
    EXPECT_EQ(bar.PanelLeft(6) + bar.Panels[6].Width, bar.StatusPanels->width()) << "the panels fill the bar";
}

TEST_F(StatusBarWindow, HintsFollowThePanelUnderTheMouse)
{
    const TDownloadFileData &queued = add(StateQueued);
    select({&queued});
    const QString waiting = hintAt(bar.PanelLeft(4) + 3);
    EXPECT_EQ(waiting, FormatTemplate(form.MainText(12032), "1"));
    EXPECT_EQ(hintAt(bar.PanelLeft(6) + 3), FormatTemplate(form.MainText(12034), form.SizeToText(2, 1, 0)));
    // Going back to panel 4 matters for the next check: beyond the last panel, the hint of panel 4
    // must remain. Had panel 6 been asked last, a position wrongly taken for panel 6 would pass
    // unnoticed.
    EXPECT_EQ(hintAt(bar.PanelLeft(4) + 3), waiting);
    // Beyond the last panel the hint stays.
    EXPECT_EQ(hintAt(bar.PanelLeft(6) + bar.Panels[6].Width + 5), waiting);
    EXPECT_EQ(hintAt(3), form.MainText(13201));
}

TEST_F(StatusBarWindow, ClicksOpenTheLinkTheRefererOrTheSpeedMenu)
{
    RecordingLauncher launcher;
    TDownloadFileData &download = add();
    download.Referer = "http://127.0.0.1/page.html";
    select({&download});
    // The address keeps a margin of 10 pixels behind its text; from there on the clicks belong to
    // the referer. Past refererEnd a click opens nothing, so the launcher's count stays at 2.
    const int urlEnd = textWidth(download.URL) + 10;

    clickAt(5);
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl(download.URL)});
    clickAt(urlEnd + 2);
    EXPECT_EQ(launcher.Opened.value(1), QUrl(download.Referer));
    const int refererEnd = urlEnd + textWidth(form.MainText(12054) + " " + download.Referer);
    clickAt(refererEnd + 4);
    EXPECT_EQ(launcher.Opened.size(), 2);

    clickAt(bar.PanelLeft(6) + 20);
    EXPECT_TRUE(form.SpeedModes->SpeedModePopupMenu->isVisible());
    // Hidden again so that the last check can tell whether the click on panel 4 opened the menu.
    form.SpeedModes->SpeedModePopupMenu->hide();
    QTest::mouseClick(bar.StatusPanels, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(bar.StatusBarPopupMenu->isVisible());
    bar.StatusBarPopupMenu->hide();
    clickAt(bar.PanelLeft(4) + 5);
    EXPECT_EQ(launcher.Opened.size(), 2);
    EXPECT_FALSE(form.SpeedModes->SpeedModePopupMenu->isVisible());
    EXPECT_TRUE(Pending.isEmpty());
}

TEST_F(StatusBarWindow, ALocalTorrentWithoutItsFileIsReported)
{
    RecordingLauncher launcher;
    TDownloadFileData &torrent = add();
    const QString missing = "file://" + created.folders.root() + "gone.torrent";
    torrent.SetURL(missing);
    ASSERT_TRUE(torrent.ParsedURL->IsTorrentFile);
    select({&torrent});

    // Set up before the click, because the click opens a modal box and does not return until that
    // box is closed.
    ModalScript script;
    clickAt(5);
    EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form.MainText(14211), missing)});
    EXPECT_TRUE(launcher.Opened.isEmpty());

    const QString present = created.folders.writeFile("here.torrent", "d4:infod4:name1:aee");
    torrent.SetURL(present);
    // The selection stays the same while the address under it changes, so the bar is refreshed by
    // hand before the next click. An existing torrent file is then expected in Shown, not in
    // Opened.
    form.MainStatusBar->TickRefresh();
    clickAt(5);
    EXPECT_EQ(launcher.Shown, QStringList{present});
}

TEST_F(StatusBarWindow, PanelZeroTakesWhatTheOthersLeave)
{
    form.resize(1000, 500);
    QApplication::processEvents();
    EXPECT_EQ(bar.Panels[0].Width, bar.StatusPanels->width() - otherPanels());
    EXPECT_TRUE(bar.SpeedTrackBar->isHidden());

    // A width above 0 in panel 2 is what makes the track bar visible, once FormResize has laid the
    // panels out again. Panel 1 has width 0 here, so panel 2 starts where panel 0 ends and the
    // track bar sits 3 pixels inside it.
    bar.Panels[2].Width = 90;
    bar.FormResize();
    EXPECT_EQ(bar.Panels[0].Width, bar.StatusPanels->width() - otherPanels());
    EXPECT_TRUE(bar.SpeedTrackBar->isVisible());
    EXPECT_EQ(bar.SpeedTrackBar->x(), bar.Panels[0].Width + 3);

    form.resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(bar.Panels[0].Width, bar.StatusPanels->width() - otherPanels());
    EXPECT_EQ(bar.SpeedTrackBar->x(), bar.Panels[0].Width + 3);

    bar.Panels[2].Width = 0;
    bar.FormResize();
    EXPECT_TRUE(bar.SpeedTrackBar->isHidden());
    EXPECT_FALSE(bar.SpeedTrackBar->isEnabled());
}

TEST_F(StatusBarWindow, TheHandShowsOnlyOverTheLink)
{
    const TDownloadFileData &download = add();
    select({&download});
    // The text starts 3 pixels into the panel. Probing 4 pixels to either side of its end shows
    // that the cursor follows the text's width and not the much wider panel.
    const int textEnd = 3 + textWidth(bar.Panels[0].Text);
    QTest::mouseMove(bar.StatusPanels, QPoint(textEnd - 4, 5));
    EXPECT_EQ(bar.StatusPanels->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(bar.StatusPanels, QPoint(textEnd + 4, 5));
    EXPECT_EQ(bar.StatusPanels->cursor().shape(), Qt::ArrowCursor);

    form.DownloadView->ListView->clearSelection();
    EXPECT_EQ(bar.Tag, 0);
    EXPECT_EQ(bar.Panels[0].Text, "");
    QTest::mouseMove(bar.StatusPanels, QPoint(2, 5));
    EXPECT_EQ(bar.StatusPanels->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(StatusBarWindow, AHistoryRowLinksToItsAddress)
{
    RecordingLauncher launcher;
    form.CategoryView->SetShowingCategoryID(100001);
    form.DownloadView->HistoryRows = {
        THistoryFileData("/tmp/a.bin", "http://127.0.0.1/a.bin", QString(), 10 * MB, 0, 0),
        THistoryFileData("/tmp/b.bin", "http://127.0.0.1/b.bin", QString(), 5 * MB, 0, 0)};
    form.DownloadView->RefreshHistoryRows();
    selectRows(form, {1});
    EXPECT_EQ(bar.Tag, 1);
    EXPECT_EQ(bar.Panels[0].Text, "http://127.0.0.1/b.bin");
    clickAt(5);
    EXPECT_EQ(launcher.Opened, QList<QUrl>{QUrl("http://127.0.0.1/b.bin")});

    // Two history rows are summed like downloads, on the next tick: 10 + 5 gives 15 MB, with the
    // count and size alone in the text.
    selectRows(form, {0, 1});
    form.TimerTimer();
    EXPECT_EQ(bar.Panels[0].Text, FormatTemplate(form.MainText(12038), "2", form.SizeToText(2, 1, 15 * MB)));
}

TEST_F(StatusBarWindow, TheSpeedTrackBarSetsTheManualLimitAndShowsItAtOnce)
{
    TProgrammOptions &options = *form.ProgrammOptions;
    options.ChannelSpeed = 5000000;
    options.SpeedMode = SpeedModeManual;
    options.ManualSpeedLimit = 1000000;
    bar.ShowSpeedTrackBar(true);
    EXPECT_EQ(bar.Panels[2].Width, ScaleByDPI(TMainStatusBar::SpeedTrackBarPanelWidth));
    EXPECT_TRUE(bar.SpeedTrackBar->isVisible());
    // The slider's value is an index into SpeedSteps. A limit of 1000000 lies between steps, so
    // the handle rests on 512000, the nearest step below, while the option itself must keep
    // 1000000.
    EXPECT_EQ(bar.SpeedSteps.value(bar.SpeedTrackBar->value()), 500 * 1024) << "the step below the limit";
    EXPECT_EQ(options.ManualSpeedLimit, 1000000);
    EXPECT_FALSE(form.OptionsSavePending); // placing the bar is no change of the user's

    struct Case
    {
        bool byteSizes;
        int limit;
        QString hint;
    };
    const Case cases[] = {
        {false, 2097152, "Speed limit: 2.00 MB/s"},
        {true, 2097152, "Speed limit: 2 097 152/s"},
        {false, 2048, "Speed limit: 2.0 KB/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        options.IUseByteSizes = c.byteSizes;
        // A slider reports only real changes of value. The first two cases share the limit
        // 2097152, so without moving away first the second would set nothing and keep the old
        // hint. This move marks the options as changed too, which is why the flag is cleared after
        // it.
        bar.SpeedTrackBar->setValue(0);
        form.OptionsSavePending = false;
        bar.SpeedTrackBar->setValue(bar.SpeedTrackBarPosition(c.limit));
        EXPECT_EQ(options.ManualSpeedLimit, c.limit);
        EXPECT_TRUE(form.OptionsSavePending);
        EXPECT_EQ(bar.SpeedTrackBar->toolTip(), c.hint);
        EXPECT_EQ(QToolTip::text(), c.hint);
    }

    bar.ShowSpeedTrackBar(false);
    EXPECT_EQ(bar.Panels[2].Width, 0);
    EXPECT_TRUE(bar.SpeedTrackBar->isHidden());
}

TEST(SpeedTrackBar, ShowsFromTheStartInTheManualSpeedModeOnly)
{
    for (const char *mode : {"4", "0"}) {
        SCOPED_TRACE(mode);
        // Stored options are read once a first run has written them.
        CreatedForm created(Settings{{"MaxNumberSections", "8"}, {"SpeedMode", mode}, {"ManualSpeedLimit", "3000"}});
        const TMainStatusBar &bar = *created.form().MainStatusBar;
        // Compared through QByteArray because == on two const char pointers would compare
        // addresses, not text.
        const bool manual = QByteArray(mode) == "4";
        EXPECT_EQ(bar.Panels[2].Width, manual ? ScaleByDPI(TMainStatusBar::SpeedTrackBarPanelWidth) : 0);
        if (manual) {
            // 3000 lies above the 2048 step and below the next, so the handle rests on 2048.
            EXPECT_EQ(bar.SpeedSteps.value(bar.SpeedTrackBar->value()), 2048);
            EXPECT_EQ(bar.SpeedSteps.value(bar.SpeedTrackBar->minimum()), 1024);
        }
        EXPECT_EQ(bar.SpeedTrackBar->singleStep(), 1);
        EXPECT_EQ(bar.SpeedTrackBar->tickPosition(), QSlider::NoTicks);
    }
}

// With the shipped connection types and none chosen ("Unknown"), the manual track bar reaches the fastest
// line, a stored limit above the line assumed for that type holds, and the hint names the limit in force:
// the line's speed while none is set.
TEST(SpeedTrackBar, OnTheUnknownTypeItReachesEveryLineAndItsHintNamesTheLimitInForce)
{
    QLocale::setDefault(QLocale::c());
    // Returns void because ASSERT_TRUE leaves a function with a plain return. QFile::copy does not
    // overwrite, so the check also fails if the program folder already holds such a file.
    const auto installConnectionTypes = [](TMainFormParts &) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"),
                                AppContext().ProgramDir + QStringLiteral("typeconn.cfg")));
    };
    constexpr qint32 fastestLine = 125 * 1024 * 1024; // the 1 Gbit/s type
    const struct
    {
        const char *stored;
        qint32 shownStep; // the limit in force, or the step below it
        const char *hint;
    } cases[] = {
        {"0", 30 * 1024, "Speed limit: 32.0 KB/s"},
        {"3145728", 3145728, "Speed limit: 3.00 MB/s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // A new form for each case, as the stored settings are handed over when it is created.
        // With "0" the limit in force is the line's 32 KB/s, so the hint says 32.0 while the
        // handle rests on the 30 KB step; 3145728 is itself a step and shows the same in both.
        CreatedForm created(
            Settings{{"MaxNumberSections", "8"}, {"SpeedMode", "4"}, {"ManualSpeedLimit", c.stored}}, {},
            false, {}, installConnectionTypes);
        TMainForm &form = created.form();
        ASSERT_EQ(form.ProgrammOptions->ConnectionType, 0);
        form.Timer->blockSignals(true);
        form.show();
        form.TimerTimer();
        const QSlider &bar = *form.MainStatusBar->SpeedTrackBar;
        const QList<qint32> &steps = form.MainStatusBar->SpeedSteps;
        // value() gives 0 for an index outside the list, so a wrong slider range fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(steps.value(bar.maximum()), fastestLine);
        EXPECT_EQ(steps.value(bar.value()), c.shownStep);
        EXPECT_EQ(bar.toolTip().toStdString(), c.hint);
    }
}

// On an unknown line the bar reaches the fastest line's speed, yet every usual limit lies under pixels of
// its own, and dragging the handle there sets it exactly.
TEST(SpeedTrackBar, OnTheUnknownTypeEveryUsualLimitCanBePickedWithTheMouse)
{
    QLocale::setDefault(QLocale::c());
    CreatedForm created(Settings{{"MaxNumberSections", "8"}, {"SpeedMode", "4"}, {"ManualSpeedLimit", "0"}},
                        {}, false, {}, [](TMainFormParts &) {
                            ASSERT_TRUE(
                                QFile::copy(QStringLiteral(TARVELO_SOURCE_DIR "/data/typeconn.cfg"),
                                            AppContext().ProgramDir + QStringLiteral("typeconn.cfg")));
                        });
    TMainForm &form = created.form();
    ASSERT_EQ(form.ProgrammOptions->ConnectionType, 0);
    form.Timer->blockSignals(true);
    form.resize(900, 500);
    form.show();
    form.TimerTimer();
    QSlider &bar = *form.MainStatusBar->SpeedTrackBar;
    const QList<qint32> &steps = form.MainStatusBar->SpeedSteps;
    ASSERT_TRUE(bar.isVisible());
    ASSERT_EQ(steps.value(bar.maximum()), 125 * 1024 * 1024);

    // The handle's travel as the slider maps the mouse onto its range.
    QStyleOptionSlider option;
    // The slider's own function for filling this option is protected, so the fields that decide
    // the geometry are copied by hand.
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = bar.value();
    option.subControls = QStyle::SC_All;
    const QRect groove =
        bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &bar);
    const QRect handle =
        bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar);
    // The handle's left edge can travel only this far, which gives span + 1 distinct mouse
    // positions. The loop maps each one to its step; a step missing from the set cannot be reached
    // by dragging.
    const int span = groove.width() - handle.width();
    ASSERT_GT(span, 0);
    QSet<qint32> underPixels;
    for (int x = 0; x <= span; ++x)
        underPixels.insert(
            steps.value(QStyle::sliderValueFromPosition(bar.minimum(), bar.maximum(), x, span)));
    constexpr qint32 KB = 1024;
    // A 32-bit value hides the file's 64-bit one of the same name, because the braced list below
    // needs all its elements to be of one type.
    constexpr qint32 MB = 1024 * 1024;
    for (const qint32 limit : {10 * KB, 20 * KB, 50 * KB, 100 * KB, 200 * KB, 500 * KB, 1 * MB, 2 * MB,
                               5 * MB, 10 * MB, 20 * MB, 50 * MB, 100 * MB})
        EXPECT_TRUE(underPixels.contains(limit)) << limit;

    // Dragged from where it sits to the pixel of 1 MB/s.
    const int target = form.MainStatusBar->SpeedTrackBarPosition(MB);
    const QPoint grip = handle.center();
    // The slider keeps the point where the handle was gripped, so the drop adds the same offset
    // inside the handle to the target pixel. Without it the handle would land about half its width
    // too far left.
    const QPoint drop(groove.x() +
                          QStyle::sliderPositionFromValue(bar.minimum(), bar.maximum(), target, span) +
                          (grip.x() - handle.x()),
                      grip.y());
    // The press must hit the handle, or no drag begins. During the move the left button is given
    // as held but not as the cause of the event, and at the release it is the cause but no longer
    // held.
    QMouseEvent press(QEvent::MouseButtonPress, grip, bar.mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(&bar, &press);
    QMouseEvent move(QEvent::MouseMove, drop, bar.mapToGlobal(drop), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, drop, bar.mapToGlobal(drop), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(form.ProgrammOptions->ManualSpeedLimit, MB);
}

// The menu is already hidden when its action is triggered, so the text copied must be the one
// remembered when it opened. Right clicks past the referer, or with two rows selected, open no
// menu.
TEST_F(StatusBarWindow, TheCopyMenuOpensOnTheAddressOrTheRefererAndCopiesWhatItOpenedOn)
{
    TDownloadFileData &download = add();
    download.Referer = "http://127.0.0.1/page.html";
    TDownloadFileData &plain = add();
    select({&download});
    const int urlEnd = textWidth(download.URL) + 10;
    const int refererEnd = urlEnd + textWidth(form.MainText(12054) + " " + download.Referer);
    const auto opensAt = [&](int x) {
        QTest::mouseClick(bar.StatusPanels, Qt::RightButton, {}, QPoint(x, 5));
        const bool open = bar.StatusBarPopupMenu->isVisible();
        bar.StatusBarPopupMenu->hide();
        return open;
    };
    const auto copyAt = [&](int x) {
        // Emptied first, so that a text left by an earlier copy cannot pass for the new one.
        form.OwnClipboardText.clear();
        EXPECT_TRUE(opensAt(x)) << x;
        bar.CopyURLFromStatusBarMenuItem->trigger();
        return form.OwnClipboardText;
    };

    EXPECT_EQ(bar.CopyURLFromStatusBarMenuItem->text(), "Copy URL");
    EXPECT_FALSE(opensAt(refererEnd + 4));
    EXPECT_EQ(copyAt(urlEnd + 2), download.Referer);
    EXPECT_EQ(QApplication::clipboard()->text(), download.Referer);
    EXPECT_EQ(copyAt(5), download.URL);
    EXPECT_EQ(QApplication::clipboard()->text(), download.URL);

    // Without a referer nothing is shown behind the address.
    select({&plain});
    // 5 pixels past the text is still inside the address's margin of 10, and 12 is outside it.
    EXPECT_TRUE(opensAt(textWidth(plain.URL) + 5));
    EXPECT_FALSE(opensAt(textWidth(plain.URL) + 12));
    select({&download, &plain});
    EXPECT_FALSE(opensAt(5));
}
