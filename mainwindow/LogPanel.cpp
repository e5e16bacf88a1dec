/*
 * Shows one download's log below the list, one tab per section, and saves logs to files. The log
 * comes from the list's current row: CheckPendingLog notices a change on the main tick,
 * FillLogView binds the log and builds its newest rows, FillOlderLogRows adds earlier ones and
 * AppendLogItem adds new ones. ShownLog and BoundLog point into records the download list owns, so
 * ForgetLogs must run before that list goes. Fills do nothing while the panel is disabled, so
 * UseLogActionExecute enables it first. The filling flag keeps the panel's own tab changes from
 * starting another fill.
 */
#include "mainwindow/LogPanel.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "foundation/ColumnLayouts.h"
#include "widgets/DateCellWidth.h"
#include "widgets/DownloadRows.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/LogRows.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/SectionCommands.h"
#include "siteexplorer/ExplorerImages.h"

namespace {

// In pixels, not scaled by DPI as the column minimums are; it bounds the list above as well as the
// panel.
constexpr int MinimumPanelHeight = 70;
// Entries shown at once by a fill before the main tick adds older ones.
constexpr int NewestEntries = 30;
// The narrowest the user may make the log columns.
constexpr std::array LogColumnMinimums{15, 50, 150};
constexpr size_t LogDateColumn = 1;

} // namespace

// form.SectionCommands must exist by now, with its actions and menus, since buildPopupMenu puts
// them into the log's menu.
TLogPanel::TLogPanel(TMainForm &form, QWidget *listSide, QWidget *listPanel) : form(form)
{
    LogSplitter = new QSplitter(Qt::Vertical, listSide);
    LogSplitter->setObjectName(QStringLiteral("LogSplitter"));
    LogSplitter->setChildrenCollapsible(false);
    LogSplitter->addWidget(listPanel);
    // However small the window, the panel leaves the list this much.
    listPanel->setMinimumHeight(MinimumPanelHeight);
    Panel = new QWidget(LogSplitter);
    Panel->setObjectName(QStringLiteral("LogPanel"));
    LogSplitter->addWidget(Panel);
    // The splitter would stop at the controls' own minimum; LogSplitterMoved keeps the panel's.
    Panel->setMinimumHeight(1);
    // With stretch 1 against 0, a resized window gives or takes its height at the list, and the
    // panel keeps its own.
    LogSplitter->setStretchFactor(0, 1);
    LogSplitter->setStretchFactor(1, 0);
    connect(LogSplitter, &QSplitter::splitterMoved, this, [this] { LogSplitterMoved(); });

    auto *layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LogListView = new QTreeView(Panel);
    LogListView->setObjectName(QStringLiteral("LogListView"));
    LogListView->setRootIsDecorated(false);
    LogListView->setUniformRowHeights(true);
    LogListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    LogListView->setContextMenuPolicy(Qt::CustomContextMenu);
    LogRows = new TLogRows(LogListView);
    // The panel answers for colours and images because they depend on the form's options, view and
    // skin, which are read anew at each call.
    LogRows->RowColour = [this](const TLogRow &row) { return rowColour(row); };
    LogRows->RowImage = [this](const TLogRow &row) { return rowImage(row); };
    LogListView->setModel(LogRows);
    styleKindImages = LogKindImageList(LogListView->style());
    // The text column is fitted to the list on every resize instead of stretching.
    LogListView->header()->setStretchLastSection(false);
    LogListView->installEventFilter(this);
    connect(LogListView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepMinimumWidth(column, width); });
    layout->addWidget(LogListView, 1);
    LogTabControl = new QTabBar(Panel);
    LogTabControl->setObjectName(QStringLiteral("LogTabControl"));
    LogTabControl->setShape(QTabBar::RoundedSouth);
    LogTabControl->setContextMenuPolicy(Qt::CustomContextMenu);
    // Added before currentChanged is connected: the first tab becomes current at once, and the
    // signal would start a fill during construction. ApplyLanguage gives it its text.
    LogTabControl->addTab(QString());
    layout->addWidget(LogTabControl);
    connect(LogTabControl, &QTabBar::currentChanged, this, [this](int tab) {
        if (!filling)
            LogTabControlChange(tab);
    });
    // Hiding alone would not stop the fills: IsLogTabControlEnabled looks at the enabled state.
    Panel->setEnabled(false);
    Panel->hide();
    // A window made smaller squeezes the panel once the list is down to its minimum.
    Panel->installEventFilter(this);
    LogSplitter->installEventFilter(this);

    UseLogAction = new QAction(&form);
    UseLogAction->setObjectName(QStringLiteral("UseLogAction"));
    UseLogAction->setCheckable(true);
    UseLogAction->setShortcut(Qt::Key_F5);
    // The form holds the action too, so that F5 works without a menu or button showing it.
    form.addAction(UseLogAction);
    // triggered comes from the user's command, not from setChecked; code that sets the check mark
    // must call UseLogActionExecute itself, as ShowDownloadLog does.
    connect(UseLogAction, &QAction::triggered, this, [this] { UseLogActionExecute(true); });
    buildPopupMenu();
}

void TLogPanel::buildPopupMenu()
{
    LogPopupMenu = new QMenu(LogListView);
    LogPopupMenu->setObjectName(QStringLiteral("LogPopupMenu"));
    const auto item = [this](const char *name, const QList<QKeySequence> &keys, auto handler) {
        auto *action = LogPopupMenu->addAction(QString());
        action->setObjectName(QLatin1String(name));
        // The action is also added to the list with a shortcut limited to it and its children, so
        // Ctrl+C and Ctrl+A act on the log only while the log has the focus.
        if (!keys.isEmpty()) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            LogListView->addAction(action);
        }
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    CopyLogMenuItem = item("CopyLogMenuItem", {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert},
                           [this] { CopyLogMenuItemClick(true); });
    SelectAllLogMenuItem =
        item("SelectAllLogMenuItem", {Qt::CTRL | Qt::Key_A}, [this] { SelectAllLogMenuItemClick(); });
    SaveSelectedToFileLogMenuItem =
        item("SaveSelectedToFileLogMenuItem", {}, [this] { CopyLogMenuItemClick(false); });
    SaveToFileLogMenuItem = item("SaveToFileLogMenuItem", {}, [this] {
        if (ShownLog)
            SaveLogToFile(*ShownLog, DefaultLogName);
    });
    TSectionCommands &sections = *form.SectionCommands;
    LogPopupMenu->addSeparator();
    // These are the section commands' own actions, not copies, so their state comes from
    // UpdateCommands.
    LogPopupMenu->addActions({sections.AddNewSectionAction, sections.RemoveSectionAction});
    LogPopupMenu->addMenu(sections.MaxsectionsMenuItem);
    connect(LogTabControl, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        form.SectionCommands->SectionsPopupMenu->popup(LogTabControl->mapToGlobal(at));
    });
    // The items are enabled or disabled before the menu opens. A scroll area reports the click in
    // viewport coordinates, hence the viewport's mapToGlobal.
    connect(LogListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        LogPopupMenuPopup();
        LogPopupMenu->popup(LogListView->viewport()->mapToGlobal(at));
    });
}

void TLogPanel::ApplyLanguage()
{
    LogTabControl->setTabText(0, form.MainText(12130));
    // Tab 0 has a text of its own; each later tab puts its position into the template, the way
    // SetLogTabCount names tabs it adds later.
    for (int tab = 1; tab < LogTabControl->count(); ++tab)
        LogTabControl->setTabText(tab, FormatTemplate(form.KeptTexts[12131], QString::number(tab)));
    LogRows->SetHeaders({form.MainText(12132), form.MainText(12133), form.MainText(12134)});
    CopyLogMenuItem->setText(form.MainText(12140));
    SelectAllLogMenuItem->setText(form.MainText(12141));
    SaveSelectedToFileLogMenuItem->setText(form.MainText(12142));
    SaveToFileLogMenuItem->setText(form.MainText(12143));
    // The rows hold their times written with the months of the language before.
    if (ShownLog)
        FillLogView(-1);
}

void TLogPanel::UseLogActionExecute(bool withSender)
{
    if (!UseLogAction->isChecked()) {
        Panel->hide();
        Panel->setEnabled(false);
        if (withSender) {
            form.Settings->WriteSetting(QStringLiteral("UseLog"), QString());
            // The height member still holds the last shown value, as eventFilter ignores resizes
            // of a hidden panel.
            form.Settings->WriteSetting(QStringLiteral("LogTabControlHeight"), QString::number(height));
        }
        return;
    }
    const QString stored = form.Settings->ReadSetting(QStringLiteral("LogTabControlHeight"));
    bool number = true;
    // 0 stands for no stored height and leads to a third of the room. A stored "40" becomes 70,
    // the minimum.
    const int wanted = stored.isEmpty() ? 0 : std::max(stored.toInt(&number), MinimumPanelHeight);
    if (!number)
        return;
    // Must come before FillLogView, which returns at once while the panel is disabled.
    Panel->setEnabled(true);
    if (withSender)
        form.Settings->WriteSetting(QStringLiteral("UseLog"), QStringLiteral("1"));
    FillLogView(-2);
    // Measured before show(), while isHidden still tells whether the panel takes room. A splitter
    // 600 high gives 600 with the panel hidden, so the default height is 200; with a panel of 150
    // already shown it gives 450.
    const int listHeight = LogSplitter->height() - (Panel->isHidden() ? 0 : height);
    Panel->show();
    // A list side not laid out yet has a made-up height: the splitter shares its room once it is shown.
    if (!LogSplitter->isVisible())
        pendingHeight = wanted;
    else
        placePanel(stored.isEmpty() ? qRound(listHeight / 3.0) : wanted);
}

// Raising total keeps both sizes at or above the minimum even in a low splitter: at height 150
// with 200 wanted, total is 340 and the sizes are 140 and 200, which QSplitter then fits to its
// real height in proportion.
void TLogPanel::placePanel(int wanted)
{
    // Cleared so that a later Show event does not undo the height the user has chosen since.
    pendingHeight.reset();
    const int shown = std::max(wanted, MinimumPanelHeight);
    const int total = std::max(LogSplitter->height(), 2 * MinimumPanelHeight + shown);
    // The list keeps at least the panel's minimum.
    height = std::min(shown, total - MinimumPanelHeight);
    LogSplitter->setSizes({total - height, height});
}

// Only listens: the events go on to their widgets. The splitter's Show settles a waiting height,
// the panel's resizes keep height current, and the list's resizes refit the text column.
bool TLogPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LogSplitter && event->type() == QEvent::Show && pendingHeight && !Panel->isHidden())
        placePanel(*pendingHeight > 0 ? *pendingHeight : qRound(LogSplitter->height() / 3.0));
    if (watched == Panel && event->type() == QEvent::Resize && Panel->isVisible())
        height = Panel->height();
    if (watched == LogListView && event->type() == QEvent::Resize)
        LogListViewResize();
    return QObject::eventFilter(watched, event);
}

void TLogPanel::UseLogActionUpdate()
{
    // The history view has no selected download for the panel, see selectedDownload.
    UseLogAction->setEnabled(!form.CategoryView->IsHistoryView());
}

void TLogPanel::LogSplitterMoved()
{
    const QList<int> sizes = LogSplitter->sizes();
    height = sizes.value(1);
    // Dragged to sizes 560 and 40, the panel is put back to 70 and the list gets 530, so their sum
    // stays. setSizes emits no splitterMoved, so this does not call itself.
    if (height < MinimumPanelHeight) {
        height = MinimumPanelHeight;
        LogSplitter->setSizes({std::max(0, sizes.value(0) + sizes.value(1) - height), height});
    }
    form.Settings->WriteSetting(QStringLiteral("LogTabControlHeight"), QString::number(height));
}

std::optional<QColor> TLogPanel::rowColour(const TLogRow &row) const
{
    const int mode = form.ProgrammOptions ? form.ProgrammOptions->LVColorMode : 0;
    // Goes by the entry's number, not the row's position, so older rows inserted above do not swap
    // the colours of those already shown.
    if (mode == 1)
        return form.ListColours[row.Number % 2 ? AlternateColor2 : AlternateColor1].ToQColor();
    if (mode != 2 || form.CategoryView->IsHistoryView())
        return std::nullopt;
    // The order must match the values of the row's Kind. A value past the end is held to the last
    // index, so it gets ErrorColor.
    constexpr TListColour byKind[] = {PauseColor, DownloadingColor, DownloadedColor, ErrorColor};
    return form.ListColours[byKind[std::min(size_t(row.Kind), std::size(byKind) - 1)]].ToQColor();
}

QVariant TLogPanel::rowImage(const TLogRow &row) const
{
    // The kind must be within LogKindImages, as at() throws otherwise. An image index the skin's
    // list does not reach, such as 7 in a list of 5, falls back to the style's icon.
    const int image = LogKindImages.at(size_t(row.Kind));
    const QList<QPixmap> &states = form.MainToolBar->Images.StatesImageList;
    if (image < states.size())
        return states[image];
    return styleKindImages.value(int(row.Kind));
}

// Goes from the current row through its download ID to the record. Null while the list is hidden,
// the history view is on, no download list is open or no row is current.
TDownloadFileData *TLogPanel::selectedDownload() const
{
    QTreeView *list = form.DownloadView->ListView;
    if (!list || form.ListViewPanel->isHidden() || form.CategoryView->IsHistoryView() || !form.DownloadList)
        return nullptr;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return nullptr;
    return form.DownloadList->FindByID(form.DownloadView->DownloadRows->RowDownloadID(current.row()));
}

void TLogPanel::FillLogView(int tab)
{
    if (!IsLogTabControlEnabled())
        return;
    // Forgetting the shown log first makes the panel go empty when no download is selected; with
    // -1 the log shown before would stay.
    if (tab == -2) {
        ShownLog = nullptr;
        tab = -1;
    }
    // A selected download takes precedence over a ShownLog set beforehand. Without one that log
    // stays, which lets ShowDownloadLog show a record that has no row.
    if (TDownloadFileData *download = selectedDownload()) {
        ShownLog = &download->LogList;
        // The whole name, so that the log tells which file it belongs to.
        DefaultLogName = download->GetFileName() + QStringLiteral(".log");
    }
    // A log other than the bound one starts at tab 0, since a tab index means nothing in another
    // log's sections.
    if (tab == -1)
        tab = ShownLog && ShownLog == BoundLog ? LogTabControl->currentIndex() : 0;
    LogTruncated = false;
    if (!ShownLog) {
        LogRows->SetRows({});
        SetLogTabCount(0);
        return;
    }
    const qint32 filter = ShownLog->GetTabID(tab);
    // The filter lives in the log itself, so the log being left must have it reset here. BoundLog
    // is written through, so it must still exist.
    if (BoundLog && BoundLog != ShownLog)
        BoundLog->Filter = -1;
    ShownLog->Filter = filter;
    BoundLog = ShownLog;
    SetLogTabCount(ShownLog->GetTabCount());
    // Set after SetLogTabCount, which ends by clearing the flag; set earlier, it would be off
    // again when the tab changes.
    filling = true;
    LogTabControl->setCurrentIndex(tab);
    filling = false;

    const auto &items = ShownLog->Items;
    const int last = int(items.size()) - 1;
    int first = 0;
    // With 100 entries last is 99 and first becomes 69, so 69 to 99 are shown and the older ones
    // wait for FillOlderLogRows.
    if (last > NewestEntries) {
        LogTruncated = true;
        first = last - NewestEntries;
        // A section's entries may lie far back, so this walks from the end until 30 of them are
        // met and starts at the earliest. If the section has none, first stays and the loop below
        // adds no rows.
        if (filter != 0) {
            int met = 0;
            int earliest = -1;
            for (int k = last; k >= 0 && met < NewestEntries; --k)
                if (items[k].Owner == filter) {
                    ++met;
                    earliest = k;
                }
            if (earliest >= 0)
                first = earliest;
        }
    }
    QList<TLogRow> rows;
    for (int k = first; k <= last; ++k)
        if (filter == 0 || items[k].Owner == filter)
            rows.append(TLogRows::EntryRows(items[k], false, QLocale()));
    LogRows->SetRows(std::move(rows));
    showLastRow();
}

// Clears the pointers without touching the logs. A BoundLog left behind would be written through
// by the next fill.
void TLogPanel::ForgetLogs()
{
    ShownLog = nullptr;
    BoundLog = nullptr;
    LogTruncated = false;
    LogRows->SetRows({});
    SetLogTabCount(0);
}

void TLogPanel::showLastRow()
{
    if (LogRows->rowCount() > 0)
        LogListView->scrollTo(LogRows->index(LogRows->rowCount() - 1, 0));
}

// count is the number of section tabs beside the first: 2 gives three tabs, 0 leaves only the
// first. Removing the current tab changes the index, hence the flag. It is cleared at the end
// whatever it was before, so callers set it again for their own changes.
void TLogPanel::SetLogTabCount(int count)
{
    filling = true;
    while (LogTabControl->count() > count + 1)
        LogTabControl->removeTab(LogTabControl->count() - 1);
    while (LogTabControl->count() < count + 1) {
        const int tab = LogTabControl->count();
        LogTabControl->addTab(FormatTemplate(form.KeptTexts[12131], QString::number(tab)));
    }
    filling = false;
}

void TLogPanel::RefreshLogTabs(const TDownloadFileData *record)
{
    if (!ShownLog || &record->LogList != ShownLog)
        return;
    // Read before the tabs are adjusted, as removing tabs can move the current index.
    const int before = LogTabControl->currentIndex();
    SetLogTabCount(ShownLog->GetTabCount());
    const int now = ShownLog->IndexOfTab(-2);
    filling = true;
    LogTabControl->setCurrentIndex(now);
    filling = false;
    // The rows still hold only the section whose tab was left, so moving from, say, tab 2 to tab 0
    // needs a refill. In other cases the rows stay.
    if (before > 0 && now == 0)
        FillLogView(0);
}

void TLogPanel::LogTabControlChange(int tab)
{
    FillLogView(tab);
}

// Entries of logs not shown are ignored. The item's Owner is not compared with the tab's filter
// here; the caller decides which entries to pass.
void TLogPanel::AppendLogItem(const TDownloadFileData *record, const TLogItem &item)
{
    if (!ShownLog || &record->LogList != ShownLog)
        return;
    LogRows->InsertRows(LogRows->rowCount(), TLogRows::EntryRows(item, false, QLocale()));
    // With the focus in the log the user may be reading or selecting, so the view stays where it
    // is.
    if (!LogListView->hasFocus())
        showLastRow();
    // At entries 999, 1999 and so on, CheckPendingLog is asked for a refill, which cuts the rows
    // back to the newest ones so that they do not grow with the log.
    if (item.Number % 1000 == 999)
        LogRefillPending = true;
}

void TLogPanel::FillOlderLogRows(int count)
{
    if (!LogTruncated || !ShownLog || LogRows->rowCount() == 0)
        return;
    // The entry before the first row, as an index into the log before any entries were dropped.
    const int before = LogRows->Rows().first().Number - 2;
    if (before < 0)
        return;
    // Cleared before inserting, so each truncated fill gets one such addition, even if still older
    // entries remain.
    LogTruncated = false;
    // Numbers go on counting when old entries are dropped, so Trimmed turns them into indexes of
    // Items. With a first row numbered 70, before is 68; a count of 20 gives 48 to 68, or 38 to 58
    // once 10 entries were dropped.
    const int trimmed = ShownLog->Trimmed;
    const int from = std::max(0, before > count ? before - count - trimmed : 0);
    const int to = std::min(before - trimmed, int(ShownLog->Items.size()) - 1);
    QList<TLogRow> rows;
    for (int k = from; k <= to; ++k) {
        const TLogItem &item = ShownLog->Items[k];
        if (ShownLog->Filter == 0 || item.Owner == ShownLog->Filter)
            rows.append(TLogRows::EntryRows(item, true, QLocale()));
    }
    if (rows.isEmpty())
        return;
    LogRows->InsertRows(0, rows);
    // Rows inserted above move the view, so it is brought back to the selection, or to the newest
    // entry if there is none.
    const QModelIndexList selected = LogListView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        showLastRow();
    else
        LogListView->scrollTo(selected.first());
}

void TLogPanel::CheckPendingLog()
{
    if (!IsLogTabControlEnabled() || !(LogCheckPending || LogRefillPending))
        return;
    LogCheckPending = false;
    QTreeView *list = form.DownloadView->ListView;
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    // LogRefillPending is still set on this return, so a refill waits over further ticks until the
    // current row is selected. LogCheckPending is already used up.
    if (!current.isValid() || !list->selectionModel()->isSelected(current))
        return;
    const TDownloadFileData *download = selectedDownload();
    if (LogRefillPending || !download || &download->LogList != ShownLog) {
        LogRefillPending = false;
        FillLogView(-1);
    }
}

QList<int> TLogPanel::LogColumnWidths() const
{
    return {LogListView->columnWidth(0), LogListView->columnWidth(1), LogListView->columnWidth(2)};
}

void TLogPanel::SetLogColumnWidths(const std::array<qint32, 3> &widths)
{
    QHeaderView *header = LogListView->header();
    // The header has one minimum for all its columns, so it gets the smallest; keepMinimumWidth
    // holds the other two to theirs.
    header->setMinimumSectionSize(ScaleByDPI(LogColumnMinimums[0]));
    for (int column = 0; column < int(widths.size()); ++column)
        header->resizeSection(
            column, std::max(widths[size_t(column)], ScaleByDPI(LogColumnMinimums[size_t(column)])));
    // At its default width the date column shows the language's longest date whole.
    if (widths[LogDateColumn] == LogDefaultColumnWidths[LogDateColumn])
        header->resizeSection(int(LogDateColumn),
                              std::max(header->sectionSize(int(LogDateColumn)), DateTimeCellWidth(*LogListView)));
}

// A list 600 wide with columns of 40 and 120 leaves 600 - 40 - 120 - 25 = 415 for the text.
void TLogPanel::LogListViewResize()
{
    // 25 leaves room for the vertical scroll bar and the frame.
    const int width = LogListView->width() - LogListView->columnWidth(0) - LogListView->columnWidth(1) - 25;
    // Only a negative rest is replaced here. One from 0 up to the minimum is set as it is, and
    // keepMinimumWidth raises it through sectionResized.
    LogListView->header()->resizeSection(2, width < 0 ? ScaleByDPI(LogColumnMinimums[2]) : width);
}

// resizeSection emits sectionResized again and so calls this a second time; the width then equals
// the minimum and the calls end.
void TLogPanel::keepMinimumWidth(int column, int width)
{
    QHeaderView *header = LogListView->header();
    const int minimum = ScaleByDPI(LogColumnMinimums.at(size_t(column)));
    if (width < minimum)
        header->resizeSection(column, minimum);
}

bool TLogPanel::IsLogTabControlEnabled() const
{
    // Asks only about the panel below the splitter, so a disabled form does not stop the log from
    // being filled.
    return Panel->isEnabledTo(LogSplitter);
}

void TLogPanel::LogPopupMenuPopup()
{
    const bool selected = LogListView->selectionModel()->hasSelection();
    CopyLogMenuItem->setEnabled(selected);
    SaveSelectedToFileLogMenuItem->setEnabled(selected);
    SelectAllLogMenuItem->setEnabled(LogRows->rowCount() > 0);
    // Depends on the log, not on the rows: the whole log is saved, including entries the tab or a
    // truncated fill leaves out.
    SaveToFileLogMenuItem->setEnabled(ShownLog && !ShownLog->Items.empty());
    form.SectionCommands->UpdateCommands();
}

void TLogPanel::CopyLogMenuItemClick(bool toClipboard)
{
    QModelIndexList selected = LogListView->selectionModel()->selectedRows();
    // selectedRows need not come in the list's order; sorted indexes put each entry's further rows
    // after its first.
    std::sort(selected.begin(), selected.end());
    QStringList lines;
    // The width of the last entry head met, plus a space: "12 10:15:00" has 11 characters, so
    // further lines get 12 spaces. Further rows selected without any first row above them get
    // none.
    qsizetype indent = 0;
    for (const QModelIndex &index : selected) {
        const TLogRow &row = LogRows->Rows()[index.row()];
        if (row.First) {
            const QString head = QString::number(row.Number) + u' ' + row.Time;
            lines.append(head + u' ' + row.Text);
            indent = head.size() + 1;
        } else {
            lines.append(QString(indent, u' ') + row.Text);
        }
    }
    if (lines.isEmpty())
        return;
    if (toClipboard)
        QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    else
        SaveLinesToLogFile(lines, DefaultLogName);
}

void TLogPanel::SelectAllLogMenuItemClick()
{
    LogListView->selectAll();
}

// Works from the entries, not the rows, so neither filter nor truncation matters. Line breaks of
// either kind split a text, and each part is trimmed before it is indented. An empty text still
// yields its head, as split returns at least one part.
QStringList TLogPanel::LogFileLines(const TLogList &log)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList lines;
    for (const TLogItem &item : log.Items) {
        const QString head = QString::number(item.Number) + u' ' + LocalDateTimeText(item.Time, QLocale());
        const QStringList parts = item.Text.trimmed().split(lineBreak);
        lines.append(head + u' ' + parts.first().trimmed());
        const QString indent(head.size() + 1, u' ');
        for (qsizetype k = 1; k < parts.size(); ++k)
            lines.append(indent + parts[k].trimmed());
    }
    return lines;
}

void TLogPanel::SaveLogToFile(const TLogList &log, const QString &defaultName)
{
    guardedStep("Log", "save the log", [&] {
        // An empty log opens no dialog.
        const QStringList lines = LogFileLines(log);
        if (!lines.isEmpty())
            SaveLinesToLogFile(lines, defaultName);
    });
}

void TLogPanel::SaveLinesToLogFile(const QStringList &lines, const QString &defaultName)
{
    const QString folder = AppContext().DataDir + QStringLiteral("logs/");
    // The folder must exist for the dialog to start in it; it is created even if the user then
    // cancels.
    QDir().mkpath(folder);
    QFileDialog dialog(&form, QString(), folder + (defaultName.isEmpty() ? DefaultLogName : defaultName));
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({form.MainText(13211), form.MainText(13210)});
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // QSaveFile replaces the target only on commit, so a failed write leaves a file already at
    // path as it was. A failure in any of the three steps leads to the message below.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0 &&
        file.commit())
        return;
    form.ShowMessageBox({.Icon = MessageBoxWarning,
                         .Caption = form.LanguageText(TLanguageSection::DownloadMessages, 20010),
                         .Text = FormatTemplate(form.LanguageText(TLanguageSection::DownloadMessages, 20011),
                                                QDir::toNativeSeparators(path)),
                         .CountdownSeconds = 30});
}

void TLogPanel::ShowDownloadLog(qint32 id)
{
    guardedStep("Log", "show a download's log", [this, id] {
        if (!form.MainWindowShown())
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        // setChecked does not emit triggered, so the panel is shown by calling the command
        // directly. Like the user's own command, this stores "UseLog".
        if (!UseLogAction->isChecked()) {
            UseLogAction->setChecked(true);
            UseLogActionExecute(true);
        }
        // With an id of 0 or less, or one not found, the window and the panel still come up, but
        // the selection stays.
        TDownloadFileData *download = form.DownloadList && id > 0 ? form.DownloadList->FindByID(id) : nullptr;
        if (!download)
            return;
        // A negative RowIndex means the download has no row in the present view, so the default
        // category is tried.
        if (download->RowIndex < 0 || form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView())
            form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
        // Read again, since changing the category may have given the download a row.
        if (download->RowIndex >= 0) {
            form.DownloadView->SelectDownloadRow(download->RowIndex, false, true);
            form.DownloadView->ListView->setFocus();
            form.activateWindow();
        }
        // Still without a row there is nothing to select, so the log is bound directly.
        if (download->RowIndex < 0) {
            ShownLog = &download->LogList;
            FillLogView(-1);
        }
    });
}
