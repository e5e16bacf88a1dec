/*
 * Fills, lays out and draws the main window's status bar: link text, a map of a running download's
 * parts, a speed limit slider, three counts and the total speed. TickRefresh() and selection
 * changes lead through UpdateStatusBarActionUpdate() to refresh(), which writes texts and widths
 * into Panels; painting, hints and mouse handling then read them. A width of 0 means that a panel
 * is hidden, and a changed width takes effect through FormResize(). Tag is 1 while panel 0
 * describes one selected row, and drawing, cursor and clicks go by it.
 */
#include "mainwindow/MainStatusBar.h"

#include <QAction>
#include <QCursor>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOption>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DropBasket.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/SpeedModes.h"
#include "widgets/WindowHelpers.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/WebPanel.h"
#include "transfer/DownloadFile.h"

namespace {

// Widths before scaling. Panel 0 takes the room left over by the others, and panels 1 and 2 stay
// at 0 until the map or the slider is shown.
constexpr int designedWidths[TMainStatusBar::PanelCount] = {0, 0, 0, 40, 47, 47, 210};
constexpr int stripHeight = 19;
constexpr QSize mapSize(82, 11);
constexpr int fillHeight = 9;
// Panel 0's text starts this far into the panel.
constexpr int textIndent = 3;
// The counters and the speed start right of the state images.
constexpr int countIndent = 19;
// The state images beside the counts of panels 3, 4 and 5: downloading, waiting, paused.
constexpr std::array<int, 3> countImages{3, 6, 0};
// describeSelection() and linkMeasures() must shorten to the same length, or clicks would miss the
// text that is drawn.
constexpr int shortenedURLLength = 100;
// A page of the speed track bar is a power of ten: 1, 2, 3 and 5 times it.
constexpr int trackBarPageStep = 4;

// The limits the manual track bar offers, slowest first: 1, 2, 3 and 5 KB/s times each power of ten below a
// MB/s, then as many MB/s, each below ceiling, which ends the list. Even a ceiling of a gigabit line leaves
// every usual limit a few pixels of the bar's own.
QList<qint32> manualSpeedSteps(qint32 ceiling)
{
    // Counted in 64 bits, because a product may pass the 32-bit range before it is compared: five
    // times 1000 MB/s is 5242880000.
    constexpr qint64 kilobyte = 1024;
    constexpr qint64 megabyte = 1024 * 1024;
    constexpr int multiples[] = {1, 2, 3, 5};
    QList<qint32> steps;
    // A ceiling of 20480 gives 1024, 2048, 3072, 5120 and 10240 here, and 20480 itself is appended
    // after the loop. A ceiling of 1024 or less leaves the list with the ceiling alone.
    for (qint64 power = kilobyte; power < ceiling; power *= 10) {
        // Multiplying by ten leads from 1 to 10, 100 and 1000 KB/s; the last is swapped for a full
        // MB/s, so that the upper steps are whole megabytes.
        if (power == 1000 * kilobyte)
            power = megabyte;
        for (const int multiple : multiples)
            if (multiple * power < ceiling)
                steps.append(qint32(multiple * power));
    }
    steps.append(ceiling);
    return steps;
}

// The right and bottom edges lie outside the rectangle: edges 10 and 15 give a width of 5,
// covering pixels 10 to 14.
QRect fromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The map's frame and its two fills, drawn here so that they are the program's own.
TSectionMapImages statusMapImages()
{
    TSectionMapImages images;
    images.Background = QImage(mapSize, QImage::Format_RGB32);
    images.Background.fill(QColor(0xf4, 0xf4, 0xf4));
    {
        // The block ends the painter before the image is handed on.
        QPainter painter(&images.Background);
        painter.setPen(QColor(0x90, 0x90, 0x90));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so 81 by 10
        // frames the whole 82 by 11 image.
        painter.drawRect(images.Background.rect().adjusted(0, 0, -1, -1));
    }
    // One pixel wide is enough, as the colour changes by row alone. The green falls from 176 in
    // the top row to 128 in the ninth.
    images.Done = QImage(1, fillHeight, QImage::Format_RGB32);
    images.Skipped = QImage(1, fillHeight, QImage::Format_RGB32);
    for (int y = 0; y < fillHeight; ++y) {
        images.Done.setPixel(0, y, QColor(0x30 + y * 4, 0xb0 - y * 6, 0x30).rgb());
        images.Skipped.setPixel(0, y, QColor(0xc8, 0xcc, 0xd8 - y * 2).rgb());
    }
    return images;
}

// The strip inside the status bar: it lays out the panels, draws them and hands the mouse to the bar.
class TStatusPanelStrip final : public QWidget
{
public:
    TStatusPanelStrip(TMainStatusBar &bar, QWidget *parent) : QWidget(parent), bar(bar)
    {
        setObjectName(QStringLiteral("StatusPanels"));
        // Without tracking, moves would arrive only while a button is held, and the hand cursor
        // over a link could not follow the mouse.
        setMouseTracking(true);
        setMinimumHeight(stripHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int panel = 0; panel < TMainStatusBar::PanelCount; ++panel) {
            const int width = bar.Panels[size_t(panel)].Width;
            if (width <= 0)
                continue;
            const QRect rect(bar.PanelLeft(panel), 0, width, height());
            QStyleOption option;
            option.initFrom(this);
            // The frame stops one pixel short on the right and at the bottom, which leaves a gap
            // to the next panel. The content below is drawn one pixel inside the panel.
            option.rect = rect.adjusted(0, 0, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &option, &painter, this);
            bar.StatusBarDrawPanel(painter, panel, rect.adjusted(1, 1, -1, -1));
        }
    }
    void resizeEvent(QResizeEvent *) override { bar.FormResize(); }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            bar.FontChanged();
        QWidget::changeEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override { bar.StatusBarMouseMove(event->position().toPoint().x()); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The right button opens its menu on the press. The left one acts on release, and only
        // inside the strip, so a press can be taken back by moving off it.
        if (event->button() == Qt::RightButton)
            bar.StatusBarMouseDown(event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            bar.StatusBarClick(event->position().toPoint());
    }
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        const auto *help = static_cast<QHelpEvent *>(event);
        // The hint depends on the panel under the mouse and on current figures, so it is made when
        // asked for and then read back from the action.
        bar.UpdateStatusBarActionHint(help->pos().x());
        const QString hint = bar.UpdateStatusBarAction->toolTip();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }

private:
    TMainStatusBar &bar;
};

class TSectionsPaintBox final : public QWidget
{
public:
    TSectionsPaintBox(TMainStatusBar &bar, QWidget *parent) : QWidget(parent), bar(bar)
    {
        setObjectName(QStringLiteral("SectionsPaintBox"));
        setFixedSize(mapSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        bar.SectionsPaintBoxPaint(painter);
    }

private:
    TMainStatusBar &bar;
};

} // namespace

// Lists the map's pictures from bottom to top, so the order of appending is the order of painting.
// The empty frame comes first, then the parts, then the archive's ranges over them.
QList<TSectionMapDraw> StatusSectionMapDraws(const TSectionMapState &state)
{
    const int height = state.MapSize.height();
    QList<TSectionMapDraw> draws{{TSectionMapImage::Background, QRect(QPoint(0, 0), state.MapSize), false}};
    // Without a known total no offset can be turned into a position, and the empty frame is all
    // that is shown.
    if (state.TotalSize <= 0 || state.TotalSize == OpenEnd)
        return draws;
    AppendPartDraws(state, draws);
    if (!state.ZipRanges)
        return draws;
    for (const TZipMapRange &range : *state.ZipRanges) {
        // A range not yet done gets the background laid over whatever the parts painted there.
        if (!range.Done) {
            draws.append({TSectionMapImage::Background,
                          fromEdges(SectionMapX(range.Start, state), 0, SectionMapX(range.End, state), height),
                          true});
        }
        // The stretch between the previous range's end and this one's start is marked as skipped.
        // Its top and bottom stay one pixel inside, so the frame remains visible: a map 11 high
        // has rows 1 to 9 filled.
        draws.append({TSectionMapImage::Skipped,
                      fromEdges(SectionMapX(range.PreviousEnd, state), 1, SectionMapX(range.Start, state),
                                height - 1),
                      false});
    }
    return draws;
}

TMainStatusBar::TMainStatusBar(TMainForm &form) : form(form), mapImages(statusMapImages())
{
    StatusBar = form.statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Made before the panel widths are fitted, because fitCountPanels() measures text in this
    // widget's font.
    StatusPanels = new TStatusPanelStrip(*this, StatusBar);
    StatusBar->addWidget(StatusPanels, 1);
    for (int panel = 1; panel < PanelCount; ++panel)
        Panels[size_t(panel)].Width = ScaleByDPI(designedWidths[panel]);
    fitCountPanels();

    SectionsPaintBox = new TSectionsPaintBox(*this, StatusPanels);
    SectionsPaintBox->setEnabled(false);
    SectionsPaintBox->hide();
    SpeedTrackBar = new QSlider(Qt::Horizontal, StatusPanels);
    SpeedTrackBar->setObjectName(QStringLiteral("SpeedTrackBar"));
    SpeedTrackBar->setPageStep(trackBarPageStep);
    SpeedTrackBar->setTickPosition(QSlider::NoTicks);
    SpeedTrackBar->setEnabled(false);
    SpeedTrackBar->hide();
    connect(SpeedTrackBar, &QSlider::valueChanged, this, &TMainStatusBar::SpeedTrackBarChange);

    StatusBarPopupMenu = new QMenu(StatusPanels);
    StatusBarPopupMenu->setObjectName(QStringLiteral("StatusBarPopupMenu"));
    CopyURLFromStatusBarMenuItem = StatusBarPopupMenu->addAction(QString());
    CopyURLFromStatusBarMenuItem->setObjectName(QStringLiteral("CopyURLFromStatusBarMenuItem"));
    connect(CopyURLFromStatusBarMenuItem, &QAction::triggered, this,
            &TMainStatusBar::CopyURLFromStatusBarMenuItemClick);

    UpdateStatusBarAction = form.NewAction("UpdateStatusBarAction");
    // The list view must have its model by now, since the connections belong to this very
    // selection model. Both signals are needed: the current row can move without a change of
    // selection, and selectedRow() prefers the current row.
    const QItemSelectionModel *selection = form.DownloadView->ListView->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, &TMainStatusBar::UpdateStatusBarActionUpdate);
    connect(selection, &QItemSelectionModel::currentChanged, this, &TMainStatusBar::UpdateStatusBarActionUpdate);
}

void TMainStatusBar::ApplyLanguage()
{
    const TKeptTexts &texts = form.KeptTexts;
    if (form.ProgrammOptions)
        showSpeedLimitHint();
    const QString none = QStringLiteral("0");
    // One hint for each panel, in panel order. The counts start at 0 and are filled in by
    // UpdateStatusBarActionHint() when a hint is asked for.
    StatusPanelHints = {texts[13201],
                        texts[12039],
                        QString(),
                        FormatTemplate(texts[12031], none),
                        FormatTemplate(texts[12032], none),
                        FormatTemplate(texts[12033], none),
                        FormatTemplate(texts[12034], form.SizeToText(2, 1, 0))};
    SectionsPaintBox->setToolTip(StatusPanelHints[1]);
    // What the panels show is written anew in the texts now in use.
    Panels[6].Text = totalSpeedText();
    StatusBarRefreshed = false;
    UpdateStatusBarActionUpdate();
    // refresh() writes this summary just once per tick. A language change within a tick already
    // counted would keep the old words, so it is written here directly; the total speed above is
    // set by hand for the same reason.
    if (form.DownloadList && form.DownloadView->SelectedRowCount() > 1)
        summariseSelection();
    StatusPanels->update();
}

void TMainStatusBar::TickRefresh()
{
    // Dropping the guard makes the next call refresh even though the selected row is the same.
    StatusBarRefreshed = false;
    UpdateStatusBarActionUpdate();
}

void TMainStatusBar::UpdateStatusBarActionUpdate()
{
    const TCategoryTreeView &tree = *form.CategoryView;
    // In a download list, a row already described is not described again until TickRefresh(); a
    // selection change that leaves selectedRow() the same waits for it too. The web and history
    // views are refreshed at every call.
    if (!tree.IsWebView() && !tree.IsHistoryView() && StatusBarRefreshed && selectedRow() == StatusBarRow)
        return;
    // A failure leaves the guard clear, so that the next call tries again.
    guardedStep("Status bar", "refresh", [this] {
        refresh();
        StatusBarRefreshed = true;
    });
}

// Chooses what panel 0 says: one row's links, a summary of several rows, the web panel's status or
// nothing. The map is hidden unless describeSelection() reports that it belongs on view.
void TMainStatusBar::refresh()
{
    StatusBarRow = selectedRow();
    const int selectedRows = form.DownloadView->SelectedRowCount();
    bool mapShown = false;
    if (selectedRows == 1 && form.DownloadList) {
        describeSelection(StatusBarRow, mapShown);
    } else if (selectedRows > 1 && form.DownloadList) {
        Tag = 0;
        // Adding up every selected record is done once per tick. This has to stand before
        // refreshCounters(), which sets LastCountTick to the current tick; after it, the test
        // would fail each time and no summary would appear.
        if (CoreState().TickCount != form.Tick->LastCountTick)
            summariseSelection();
    } else if (form.CategoryView->IsWebView()) {
        Tag = 0;
        // Without a browser the panel keeps the text it had.
        if (form.WebPanel->BrowserExists())
            Panels[0].Text = form.WebPanel->WebStatusText;
        StatusPanelHints[0].clear();
    } else {
        Tag = 0;
        Panels[0].Text.clear();
        StatusPanelHints[0] = form.KeptTexts[13201];
    }
    if (!mapShown)
        hideSectionMap();
    if (form.DownloadList)
        refreshCounters();
    StatusPanels->update();
}

// Sets Tag to 1 and stores the link texts apart in linkURL and linkReferer, because drawLink()
// underlines them separately. mapShown is raised only for a download whose map can be drawn.
void TMainStatusBar::describeSelection(int row, bool &mapShown)
{
    Tag = 1;
    const bool history = form.CategoryView->IsHistoryView();
    TDownloadFileData *download = history ? nullptr : selectedDownload();
    if (download && showsSectionMap(download)) {
        showSectionMap();
        mapShown = true;
    }
    StatusPanelHints[0] = form.KeptTexts[13201];
    const QList<THistoryFileData> &historyRows = form.DownloadView->HistoryRows;
    // The row number comes from the view, so it is checked against the rows held before it is used
    // as an index.
    if (history && row >= 0 && row < historyRows.size()) {
        linkURL = URLWithoutPassword(historyRows[row].URL);
        linkReferer.clear();
        Panels[0].Text = linkURL;
    } else if (download) {
        const QString url = URLWithoutPassword(download->GetCurrentURL());
        // Compared before the text is rewritten below, so that a newly selected download gets its
        // map painted anew.
        if (Panels[0].Text != url && Panels[1].Width > 0)
            SectionsPaintBox->update();
        linkURL = ShortenMiddle(url, shortenedURLLength);
        linkReferer = URLWithoutPassword(download->Referer);
        Panels[0].Text = linkURL;
        // The joined text serves for measuring the link's full width under the mouse; drawing uses
        // the separate parts.
        if (!linkReferer.isEmpty())
            Panels[0].Text += u' ' + form.KeptTexts[12054] + u' ' + linkReferer;
    }
    TMainForm::SetActionHint(UpdateStatusBarAction, QString());
}

void TMainStatusBar::summariseSelection()
{
    StatusPanelHints[0].clear();
    const QModelIndexList rows = form.DownloadView->ListView->selectionModel()->selectedRows();
    const QString count = QString::number(rows.size());
    if (form.CategoryView->IsHistoryView()) {
        qint64 total = 0;
        const QList<THistoryFileData> &historyRows = form.DownloadView->HistoryRows;
        // Negative sizes count as nothing here, as they do for downloads below, so an unknown size
        // cannot reduce the sum.
        for (const QModelIndex &row : rows)
            if (row.row() < historyRows.size())
                total += std::max<qint64>(0, historyRows[row.row()].Size);
        Panels[0].Text = FormatTemplate(form.KeptTexts[12038], count, form.SizeToText(2, 1, total));
        return;
    }
    qint64 total = 0;
    qint64 done = 0;
    for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads(true)) {
        total += std::max<qint64>(0, download->Size);
        done += std::max<qint64>(0, download->DownloadedSize);
    }
    // Rounded down: 999 of 1000 bytes give 99%. A total of 0 gives 0% and avoids a division by
    // zero.
    const qint64 percent = total > 0 ? done * 100 / total : 0;
    Panels[0].Text = FormatTemplate(form.KeptTexts[12037], count, form.SizeToText(2, 1, total),
                                    form.SizeToText(2, 1, done), QString::number(percent) + u'%');
}

void TMainStatusBar::refreshCounters()
{
    TDownloadFileList &list = *form.DownloadList;
    TMainTick &tick = *form.Tick;
    // The active count and the total speed are taken once per tick, however often the selection
    // changes within it. Waiting and paused counts are read at each call.
    if (CoreState().TickCount != tick.LastCountTick) {
        tick.LastCountTick = CoreState().TickCount;
        const int active = list.GetActiveCount();
        const bool changed = active != tick.ActiveDownloads;
        tick.ActiveDownloads = active;
        if (changed) {
            form.DropBasket->ActiveCountChanged(active);
            // Guarded on its own, so that a failure there does not keep the counts below from
            // being written.
            guardedStep("Status bar", "temporary stop", [this] { form.TemporaryStop->TemporaryStartStopActionUpdate(); });
        }
        Panels[6].Text = totalSpeedText();
    }
    Panels[3].Text = QString::number(tick.ActiveDownloads);
    Panels[4].Text = QString::number(list.GetQueuedCount());
    Panels[5].Text = QString::number(list.GetPausedCount());
    // The slider is refitted only while its panel is shown.
    if (Panels[2].Width > 0 && form.ProgrammOptions) {
        fitSpeedTrackBar();
        showSpeedLimitHint();
    }
}

QString TMainStatusBar::totalSpeedText() const
{
    // Each figure is a speed of its own.
    const TDownloadFileList *list = form.DownloadList.get();
    // No list reads as a speed of 0, and the upload figure is added only when something is being
    // sent.
    QString text = form.SpeedToText(list ? std::max(0, list->GetTotalSpeed()) : 0);
    if (list && list->TotalUploadSpeed > 0)
        text += QStringLiteral("  UP: ") + form.SpeedToText(list->TotalUploadSpeed);
    return text;
}

void TMainStatusBar::fitSpeedTrackBar()
{
    // A start reads the stored limit uncapped: the bar still reaches it rather than move it.
    const TProgrammOptions &options = *form.ProgrammOptions;
    // With a ceiling of 10 MB/s and a stored limit of 12 MB/s the bar ends at 12 MB/s.
    const qint32 ceiling = std::max(options.ManualSpeedCeiling(), options.ManualSpeedInForce());
    if (!SpeedSteps.isEmpty() && SpeedSteps.back() == ceiling)
        return; // the bar stays under the user's hand
    SpeedSteps = manualSpeedSteps(ceiling);
    // Placing the bar is no choice of the user's.
    const QSignalBlocker quiet(SpeedTrackBar);
    // The slider's values are positions in SpeedSteps, not speeds. Signals are blocked because a
    // new range can move the value, and SpeedTrackBarChange() would then overwrite the user's
    // limit.
    SpeedTrackBar->setRange(0, int(SpeedSteps.size()) - 1);
    SpeedTrackBar->setValue(SpeedTrackBarPosition(options.ManualSpeedInForce()));
}

int TMainStatusBar::SpeedTrackBarPosition(qint32 speed) const
{
    // A limit between two steps, set elsewhere, holds; the bar shows the step below it.
    const auto above = std::upper_bound(SpeedSteps.begin(), SpeedSteps.end(), speed);
    // With steps of 1, 2, 3, 5 and 10 KB/s, a limit of 4 KB/s finds 5 at position 3 and gives 2,
    // the step of 3 KB/s. An exact step gives its own position, and a limit below the first step
    // gives 0.
    return std::max(0, int(above - SpeedSteps.begin()) - 1);
}

void TMainStatusBar::showSpeedLimitHint()
{
    SpeedTrackBar->setToolTip(FormatTemplate(
        form.KeptTexts[12036], form.SizeToText(2, 1, form.ProgrammOptions->ManualSpeedInForce())));
}

void TMainStatusBar::showSectionMap()
{
    // Laid out only when the panel was hidden; later refreshes of the same download leave the
    // widths alone.
    if (Panels[1].Width == 0) {
        Panels[1].Width = ScaleByDPI(SectionMapPanelWidth);
        FormResize();
    }
    SectionsPaintBox->setEnabled(true);
    SectionsPaintBox->show();
}

void TMainStatusBar::hideSectionMap()
{
    Panels[1].Width = 0;
    FormResize();
    SectionsPaintBox->setEnabled(false);
    SectionsPaintBox->hide();
}

// Gives panel 0 what the other panels leave over, then places the map and the slider. It has to
// run after each change of a panel's width, or the child widgets would stay where the old widths
// put them.
void TMainStatusBar::FormResize()
{
    // Panels wider than the strip leave panel 0 at 0, not below.
    Panels[0].Width = std::max(0, StatusPanels->width() - widthFrom(1));
    SectionsPaintBox->move(Panels[0].Width + ScaleByDPI(5), (StatusPanels->height() - mapSize.height()) / 2);
    // The width of panel 2 decides whether the slider is there at all, so showing and hiding it
    // needs no other flag.
    if (Panels[2].Width == 0) {
        SpeedTrackBar->setEnabled(false);
        SpeedTrackBar->hide();
        return;
    }
    SpeedTrackBar->setEnabled(true);
    SpeedTrackBar->show();
    const int left = Panels[0].Width + Panels[1].Width + ScaleByDPI(3);
    SpeedTrackBar->setGeometry(left, 1, Panels[2].Width - ScaleByDPI(6), StatusPanels->height() - 2);
}

void TMainStatusBar::SpeedTrackBarChange()
{
    if (!form.ProgrammOptions)
        return;
    // The new limit is stored first, since the hint is made from the limit in force. A position
    // outside SpeedSteps would give 0.
    form.ProgrammOptions->ManualSpeedLimit = SpeedSteps.value(SpeedTrackBar->value());
    showSpeedLimitHint();
    // Shown at once at the mouse, so the user reads the limit while dragging.
    QToolTip::showText(QCursor::pos(), SpeedTrackBar->toolTip(), SpeedTrackBar);
    form.OptionsSavePending = true;
}

void TMainStatusBar::ShowSpeedTrackBar(bool show)
{
    Panels[2].Width = show ? ScaleByDPI(SpeedTrackBarPanelWidth) : 0;
    if (show && form.ProgrammOptions) {
        // Placing the bar is no choice of the user's.
        const QSignalBlocker quiet(SpeedTrackBar);
        fitSpeedTrackBar();
        // fitSpeedTrackBar() returns early when the steps still fit, so the position is set here
        // in any case.
        SpeedTrackBar->setValue(SpeedTrackBarPosition(form.ProgrammOptions->GetSpeedLimit()));
        showSpeedLimitHint();
    }
    FormResize();
}

void TMainStatusBar::fitCountPanels()
{
    // Past the state image, three digits and the frame's edges.
    const int room = countIndent + StatusPanels->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 4;
    // The designed width is the minimum and a large font widens the panel: digits 30 pixels wide
    // need 19 + 30 + 4 = 53, more than the unscaled 40 and 47.
    for (int panel = 3; panel <= 5; ++panel)
        Panels[size_t(panel)].Width = std::max(ScaleByDPI(designedWidths[panel]), room);
}

void TMainStatusBar::FontChanged()
{
    // The strip may hear of its font while the bar is still being built.
    if (!SectionsPaintBox)
        return;
    // The count panels may change width, and FormResize() then takes the difference from panel 0.
    fitCountPanels();
    FormResize();
    StatusPanels->update();
}

int TMainStatusBar::widthFrom(int first) const
{
    int width = 0;
    for (int panel = first; panel < PanelCount; ++panel)
        width += Panels[size_t(panel)].Width;
    return width;
}

// The whole width less that of this panel and those after it, which is the sum of the panels
// before it.
int TMainStatusBar::PanelLeft(int panel) const
{
    return widthFrom(0) - widthFrom(panel);
}

// A hidden panel adds no width and so is passed over: with widths 456, 0, 0 and 40, an x of 455
// gives panel 0 and 456 gives panel 3. Past the last panel the result is PanelCount, which is no
// valid index.
int TMainStatusBar::PanelAt(int x) const
{
    int right = 0;
    for (int panel = 0; panel < PanelCount; ++panel) {
        right += Panels[size_t(panel)].Width;
        if (x < right)
            return panel;
    }
    return PanelCount;
}

int TMainStatusBar::textWidth(const QString &text) const
{
    return StatusPanels->fontMetrics().horizontalAdvance(text);
}

// The row that stands for the selection: the current row if it is selected, else the topmost
// selected one, or -1 with none. The selected rows come in no promised order, so the smallest is
// searched for.
int TMainStatusBar::selectedRow() const
{
    const QTreeView &view = *form.DownloadView->ListView;
    const QItemSelectionModel &selection = *view.selectionModel();
    const QModelIndex current = view.currentIndex();
    if (current.isValid() && selection.isRowSelected(current.row()))
        return current.row();
    int first = -1;
    for (const QModelIndex &row : selection.selectedRows())
        if (first < 0 || row.row() < first)
            first = row.row();
    return first;
}

// Null unless exactly one row of a download list is selected. The record is looked up by its ID at
// each call, so the bar holds no pointer that a change of the list could leave behind.
TDownloadFileData *TMainStatusBar::selectedDownload() const
{
    if (!form.DownloadList || form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView() ||
        form.DownloadView->SelectedRowCount() != 1)
        return nullptr;
    const int row = selectedRow();
    return row < 0 ? nullptr : form.DownloadList->FindByID(form.DownloadView->DownloadRows->RowDownloadID(row));
}

// The test for Transfer also protects SectionsPaintBoxPaint(), which reads the parts through it
// without a check of its own.
bool TMainStatusBar::showsSectionMap(const TDownloadFileData *download) const
{
    return download->State == StateDownloading && download->Transfer && download->PendingFileName.isEmpty();
}

void TMainStatusBar::UpdateStatusBarActionHint(int x)
{
    // The texts for the three counts are numbered in panel order: panel 3 takes 12031, panel 4
    // takes 12032 and panel 5 takes 12033.
    for (int panel = 3; panel <= 5; ++panel)
        StatusPanelHints[size_t(panel)] =
            FormatTemplate(form.KeptTexts[12031 + panel - 3], Panels[size_t(panel)].Text);
    if (form.DownloadList)
        StatusPanelHints[6] = FormatTemplate(
            form.KeptTexts[12034], form.SizeToText(2, 1, std::max(0, form.DownloadList->GetTotalSpeed())));
    const int panel = PanelAt(x);
    if (panel == PanelCount)
        return;
    // The map shows its own hint.
    TMainForm::SetActionHint(UpdateStatusBarAction, panel == 1 ? QString() : StatusPanelHints[size_t(panel)]);
}

void TMainStatusBar::StatusBarMouseMove(int x)
{
    const QString &text = Panels[0].Text;
    const bool overLink =
        !text.isEmpty() && Tag == 1 && x < Panels[0].Width && x < textIndent + textWidth(text);
    // The cursor is set only when the mouse enters or leaves the link, not at every move.
    if (overLink == handCursor)
        return;
    handCursor = overLink;
    StatusPanels->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Measures where the two links end, counted from the strip's left edge, with the address shortened
// as it is shown. An address 300 pixels wide ends at 310 for a download at normal scale; a label
// and referrer of 150 more end at 460. Without a referrer both ends are equal, so no x falls on
// one.
TMainStatusBar::TLinkMeasures TMainStatusBar::linkMeasures(const QString &address,
                                                           const TDownloadFileData *download) const
{
    TLinkMeasures link;
    link.AddressEnd = textWidth(ShortenMiddle(URLWithoutPassword(address), shortenedURLLength));
    if (download)
        link.AddressEnd += ScaleByDPI(10);
    link.RefererEnd = link.AddressEnd;
    if (download && !download->Referer.isEmpty())
        link.RefererEnd += textWidth(form.KeptTexts[12054] + u' ' + URLWithoutPassword(download->Referer));
    return link;
}

// Empty when there is no single row whose link could be meant; callers then do nothing.
std::optional<TMainStatusBar::TLinkMeasures> TMainStatusBar::selectedLinkMeasures() const
{
    if (form.CategoryView->IsWebView() || form.DownloadView->SelectedRowCount() != 1)
        return std::nullopt;
    if (form.CategoryView->IsHistoryView()) {
        const int row = selectedRow();
        const QList<THistoryFileData> &historyRows = form.DownloadView->HistoryRows;
        if (row < 0 || row >= historyRows.size())
            return std::nullopt;
        return linkMeasures(historyRows[row].URL, nullptr);
    }
    const TDownloadFileData *download = selectedDownload();
    if (!download)
        return std::nullopt;
    return linkMeasures(download->GetCurrentURL(), download);
}

void TMainStatusBar::StatusBarMouseDown(const QPoint &pos)
{
    const std::optional<TLinkMeasures> link = selectedLinkMeasures();
    if (!link || pos.x() <= 0 || pos.x() >= Panels[0].Width || pos.x() >= link->RefererEnd)
        return;
    // The menu's command runs later, when the mouse has moved on, so the place of the press is
    // kept to tell which link was meant.
    menuX = pos.x();
    StatusBarPopupMenu->popup(StatusPanels->mapToGlobal(pos));
}

void TMainStatusBar::CopyURLFromStatusBarMenuItemClick()
{
    guardedStep("Status bar", "copy", [this] {
        // Measured again, because the selection may have changed while the menu was open.
        const std::optional<TLinkMeasures> link = selectedLinkMeasures();
        if (!link)
            return;
        // A history row has no referrer, so its address is copied wherever the press was.
        if (form.CategoryView->IsHistoryView() || menuX < link->AddressEnd) {
            form.ListCommands->CopyURLActionExecute(true);
            return;
        }
        const TDownloadFileData *download = selectedDownload();
        if (download && menuX < link->RefererEnd) {
            // Set first, so it already holds the referrer when SetClipboardText() runs.
            form.OwnClipboardText = download->Referer;
            form.SetClipboardText(download->Referer);
        }
    });
}

void TMainStatusBar::StatusBarClick(const QPoint &pos)
{
    // Clicking beside the slider inside its panel gives it the keyboard focus. Anywhere else a
    // single click does the same as a double one.
    if (!SpeedTrackBar->isHidden() && PanelAt(pos.x()) == 2)
        SpeedTrackBar->setFocus();
    else
        StatusBarDblClick(pos);
}

void TMainStatusBar::StatusBarDblClick(const QPoint &pos)
{
    const int panel = PanelAt(pos.x());
    if (panel == 6) {
        form.SpeedModes->SpeedModePopupMenu->popup(QCursor::pos());
        return;
    }
    // Tag rules out summaries and web status texts, which are no links though they stand in the
    // same panel.
    if (panel != 0 || Tag != 1 || pos.x() >= textIndent + textWidth(Panels[0].Text))
        return;
    if (form.CategoryView->IsHistoryView()) {
        const int row = selectedRow();
        if (row >= 0 && row < form.DownloadView->HistoryRows.size())
            ShellOpen(nullptr, form.DownloadView->HistoryRows[row].URL, QString());
        return;
    }
    TDownloadFileData *download = selectedDownload();
    if (!download)
        return;
    const QString url = download->GetCurrentURL();
    // The shown text only decides which link was hit; what is opened is the stored address,
    // neither shortened nor stripped.
    const TLinkMeasures link = linkMeasures(url, download);
    if (pos.x() < link.AddressEnd) {
        // A torrent file is not opened as an address: its local file is shown in its folder, or a
        // message appears when it has no local name.
        if (!download->ParsedURL || !download->ParsedURL->IsTorrentFile) {
            ShellOpen(nullptr, url, QString());
        } else if (const QString local = download->ParsedURL->GetLocalFileName(); !local.isEmpty()) {
            form.ShowInExplorer(local);
        } else {
            form.ShowMessageBox({.Caption = form.MainText(13052),
                                 .Text = FormatTemplate(form.MainText(14211), URLAsShown(download->URL)),
                                 .CountdownSeconds = 30});
        }
    } else if (pos.x() < link.RefererEnd) {
        ShellOpen(nullptr, download->Referer, QString());
    }
}

void TMainStatusBar::StatusBarDrawPanel(QPainter &painter, int panel, const QRect &rect)
{
    guardedStep("Status bar", "draw panel", [&] {
        // drawLink() changes font and pen; saving and restoring keeps them from carrying over into
        // the panels drawn next.
        painter.save();
        if (panel == 0 && Tag == 1) {
            drawLink(painter, rect);
        } else {
            const QList<QPixmap> &states = form.MainToolBar->Images.StatesImageList;
            // An image missing from the list is left out, and the count is still drawn.
            if (panel >= 3 && panel <= 5 && countImages[size_t(panel - 3)] < states.size())
                painter.drawPixmap(rect.left() + 1, rect.top() + 1, states[countImages[size_t(panel - 3)]]);
            // The total speed in panel 6 is indented like the counts, though it has no image.
            const int indent = panel >= 3 ? countIndent : textIndent;
            painter.drawText(rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Panels[size_t(panel)].Text);
        }
        painter.restore();
    });
}

void TMainStatusBar::drawLink(QPainter &painter, const QRect &rect)
{
    int left = rect.left() + textIndent;
    // Draws from left, which is captured by reference, so moving it on between the calls sets
    // where the next piece begins.
    const auto put = [&](const QString &text, bool link) {
        QFont font = StatusPanels->font();
        font.setUnderline(link);
        painter.setFont(font);
        painter.setPen(link ? QColor(0, 0, 0x80) : StatusPanels->palette().color(QPalette::WindowText));
        // QRect::right() and bottom() name the last pixel inside, while fromEdges() expects the
        // edge after it, hence the added 1.
        painter.drawText(fromEdges(left, rect.top(), rect.right() + 1, rect.bottom() + 1),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    };
    if (linkReferer.isEmpty()) {
        put(Panels[0].Text, true);
        return;
    }
    const QString label = form.KeptTexts[12054];
    put(linkURL, true);
    // Two spaces are measured along with the address, which leaves a gap before the label; the
    // label is neither underlined nor coloured as a link.
    left += textWidth(linkURL + QStringLiteral("  "));
    put(label, false);
    left += textWidth(label + u' ');
    put(linkReferer, true);
}

void TMainStatusBar::SectionsPaintBoxPaint(QPainter &painter)
{
    guardedStep("Status bar", "section map", [&] {
        // Checked again at painting time, since the download may have stopped or the selection
        // moved since the map was shown.
        const TDownloadFileData *download = selectedDownload();
        if (!download || !showsSectionMap(download))
            return;
        TSectionMapState state;
        state.Sections = download->Transfer->DisplayParts().Parts;
        // The record's: a transfer fetching a whole-file answer knows no total of its own.
        state.TotalSize = download->Size;
        state.MapSize = SectionsPaintBox->size();
        // Two rows less than the map for its frame: 11 gives 9, the height of the fill images.
        state.DoneHeight = state.MapSize.height() - 2;
        state.SkippedHeight = state.MapSize.height() - 2;
        state.ZipRanges = ZipMapRanges(download->ZIP.get());
        PaintSectionMap(painter, StatusSectionMapDraws(state), mapImages);
    });
}

void TMainStatusBar::RepaintSectionsIfSelected(const TDownloadFileData *record)
{
    // selectedDownload() is null with no single download selected, so a null record has to be
    // ruled out first or the two would match. The cheap width test comes before the lookup.
    if (record && Panels[1].Width > 0 && selectedDownload() == record)
        SectionsPaintBox->update();
}
