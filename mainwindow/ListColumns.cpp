/*
 * Keeps the columns of the download list and of its history view in step with the options, the
 * menus and the header. The options hold visibility and widths by column id, while the header
 * counts only the shown columns, so shownColumns is the bridge between the two. BuildListColumns
 * does each rebuild: it empties the rows, sets columns, widths and order, and ignores the header's
 * own signals meanwhile through the building flag. Widths the user dragged exist only in the
 * header until they are saved to the options, so the callers that must keep them save them before
 * a rebuild. The column order is stored apart from the options, one setting for each layout.
 */
#include "mainwindow/ListColumns.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTreeView>
#include <algorithm>
#include <optional>
#include <span>

#include "foundation/ColumnLayouts.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/GridLineDelegate.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/LogPanel.h"
#include "widgets/DateCellWidth.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "widgets/WindowHelpers.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// The height of the header strip at the list's top, where no row menu opens.
constexpr int HeaderStripHeight = 17;
// The most of a stored order that is read past each entry.
constexpr int OrderRestLimit = 255;
// ColumnCaptions holds the download captions first, then the history captions.
constexpr size_t FirstHistoryCaption = ListViewColumnLayout.size();

std::span<const TColumnLayoutEntry> layoutOf(bool history)
{
    return history ? std::span<const TColumnLayoutEntry>(HistoryColumnLayout)
                   : std::span<const TColumnLayoutEntry>(ListViewColumnLayout);
}

// Stretch needs both the wish for auto sizing and an entry that allows it. The other columns stay
// Interactive, and these are the ones keepMinimumWidth looks after.
QHeaderView::ResizeMode resizeModeOf(const TColumnLayoutEntry &entry, bool autoSizing)
{
    return autoSizing && entry.AutoSize ? QHeaderView::Stretch : QHeaderView::Interactive;
}

// The columns of a date with its time of day, by their captions: added and downloaded.
bool showsDateTime(const TColumnLayoutEntry &entry)
{
    return entry.CaptionId == 12018 || entry.CaptionId == 12022;
}

// The columns of a size: the size and the downloaded size.
bool showsSize(const TColumnLayoutEntry &entry)
{
    return entry.CaptionId == 12013 || entry.CaptionId == 12014;
}

} // namespace

// A date or size column at its default width shows the language's longest date or size whole; a width the user
// chose stays.
int TListColumns::shownWidth(const TColumnLayoutEntry &entry, qint32 stored) const
{
    // The stored width never goes below the scaled minimum: if a minimum of 60 scales to 90, a
    // stored 80 is shown as 90.
    const int width = std::max(stored, ScaleByDPI(entry.MinWidth));
    const QTreeView &list = *form.DownloadView->ListView;
    // A stored width equal to the default counts as not chosen, even if the user dragged the
    // column to just that width.
    if (stored != entry.DefaultWidth)
        return width;
    if (showsDateTime(entry))
        return std::max(width, DateTimeCellWidth(list));
    if (showsSize(entry))
        return std::max(width, SizeCellWidth(list, [this](qint64 bytes) { return form.SizeToText(2, 1, bytes); }));
    return width;
}

// Reads one entry for each shown column and accepts the result only if it names every column once.
// An entry counts only with a comma after it. With count 3, "2,0,1," gives 2, 0, 1, but in "2,0,1"
// the last entry falls back to its own position 2, which is then named twice, and the whole text
// is refused. Entries past count are not read.
std::optional<QList<int>> ParseColumnOrder(const QString &text, int count)
{
    if (text.isEmpty())
        return std::nullopt;
    QList<int> order;
    QSet<int> named;
    QString rest = text;
    for (int column = 0; column < count; ++column) {
        const qsizetype comma = rest.indexOf(u',');
        const std::optional<qint32> entry =
            comma < 0 ? std::nullopt : parseInt32Strict(QStringView(rest).left(comma));
        // An entry that is missing, unreadable or negative stands for its own position, so a text
        // that is too short can still pass when the remaining columns are in their natural places.
        order.append(entry && *entry >= 0 ? *entry : column);
        named.insert(order.last());
        rest = comma < 0 ? QString() : rest.mid(comma + 1).left(OrderRestLimit);
    }
    // As many different entries as columns, none negative and none at or above count, can only be
    // a full permutation, which LoadColumnOrder needs for its moves.
    const bool eachOnce = named.size() == count && std::all_of(order.cbegin(), order.cend(), [count](int index) {
                              return index < count;
                          });
    return eachOnce ? std::optional(order) : std::nullopt;
}

TListColumns::TListColumns(TMainForm &form) : form(form)
{
    LVCSizeAction = columnAction("LVCSizeAction", 2, 0);
    LVCDownloadedSizeAction = columnAction("LVCDownloadedSizeAction", 3, 0);
    LVCTimeLeftAction = columnAction("LVCTimeLeftAction", 4, 0);
    LVCSpeedAction = columnAction("LVCSpeedAction", 5, 0);
    LVCDownloadTimeAction = columnAction("LVCDownloadTimeAction", 6, 0);
    LVCAddedDateAction = columnAction("LVCAddedDateAction", 7, 0);
    LVCURLAction = columnAction("LVCURLAction", 8, 0);
    LVCFolderAction = columnAction("LVCFolderAction", 9, 0);
    LVCDescriptionAction = columnAction("LVCDescriptionAction", 10, 0);
    LVHCURLAction = columnAction("LVHCURLAction", 1, -1);
    LVHCDateAddedAction = columnAction("LVHCDateAddedAction", 2, -1);
    LVHCDateDownloadedAction = columnAction("LVHCDateDownloadedAction", 3, -1);
    LVHCSizeAction = columnAction("LVHCSizeAction", 4, -1);
    LVHCFolderAction = columnAction("LVHCFolderAction", 5, -1);
    LVHCDescriptionAction = columnAction("LVHCDescriptionAction", 6, -1);
    UseLVGridLinesAction = form.NewAction("UseLVGridLinesAction");
    UseLVGridLinesAction->setCheckable(true);
    connect(UseLVGridLinesAction, &QAction::triggered, this, &TListColumns::UseLVGridLinesActionExecute);
    LVResetToDefAction = form.NewAction("LVResetToDefAction");
    connect(LVResetToDefAction, &QAction::triggered, this, &TListColumns::LVResetToDefActionExecute);

    // The split relies on the order of the calls above: the first nine actions belong to the
    // download layout and the rest to history. A new download column must be added among the first
    // nine and both numbers raised.
    const QList<QAction *> downloadActions = ColumnActions.mid(0, 9);
    const QList<QAction *> historyActions = ColumnActions.mid(9);
    ColumnsListViewPopupMenu = new QMenu(&form);
    ColumnsListViewPopupMenu->setObjectName(QStringLiteral("ColumnsListViewPopupMenu"));
    ColumnsListViewPopupMenu->addActions(downloadActions);
    HistoryColumnsListViewPopupMenu = new QMenu(&form);
    HistoryColumnsListViewPopupMenu->setObjectName(QStringLiteral("HistoryColumnsListViewPopupMenu"));
    HistoryColumnsListViewPopupMenu->addActions(historyActions);
    // The View menu shows the commands of the layout shown; the update hides the others.
    ColumnsMenuItem = form.MainMenu->ViewMenu->addMenu(QString());
    ColumnsMenuItem->setObjectName(QStringLiteral("ColumnsMenuItem"));
    ColumnsMenuItem->addActions(ColumnActions);
    for (QMenu *menu : {ColumnsListViewPopupMenu, HistoryColumnsListViewPopupMenu, ColumnsMenuItem}) {
        menu->addSeparator();
        menu->addAction(LVResetToDefAction);
    }
    form.MainMenu->ViewMenu->addAction(UseLVGridLinesAction);
    // The column names are the list's headers too, so their access letters are given here, not written.
    for (QMenu *menu : {ColumnsListViewPopupMenu, HistoryColumnsListViewPopupMenu, ColumnsMenuItem})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // The update comes first so that the letters are given to the captions and the visible
            // entries of the layout now shown.
            UpdateCommands();
            TMainForm::GiveAccessLetters(*menu);
        });

    QHeaderView *header = form.DownloadView->ListView->header();
    header->setSectionsMovable(true);
    // A tree view holds its first section in place unless this is set.
    header->setFirstSectionMovable(true);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &TListColumns::ListViewColumnRightClick);
    // Qt also sends this signal for the moves LoadColumnOrder makes. Without the flag, each of
    // these would save a half-restored order over the stored one.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!building)
            ListViewColumnDragged();
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!building)
            keepMinimumWidth(column, width);
    });
}

// Tag and HelpContext together identify the column: Tag is its id within the layout, HelpContext
// is 0 for the download layout and -1 for history. All column commands share one handler, which
// reads these two properties. The action is also appended to ColumnActions, so the order of the
// calls is the order in the menus.
QAction *TListColumns::columnAction(const char *name, int tag, int helpContext)
{
    QAction *action = form.NewAction(name);
    action->setCheckable(true);
    action->setProperty("Tag", tag);
    action->setProperty("HelpContext", helpContext);
    connect(action, &QAction::triggered, this, [this, action] { LVCSizeActionExecute(action); });
    ColumnActions.append(action);
    return action;
}

void TListColumns::ApplyLanguage()
{
    // The shared caption table is filled before anything else, since the command texts and the
    // list's headers are both taken from it.
    for (size_t k = 0; k < form.ColumnCaptions.size(); ++k) {
        const TColumnLayoutEntry &entry = k < FirstHistoryCaption ? ListViewColumnLayout[k]
                                                                  : HistoryColumnLayout[k - FirstHistoryCaption];
        form.ColumnCaptions[k] = form.MainText(entry.CaptionId);
    }
    // The commands of the layout not shown keep their captions too.
    for (QAction *action : ColumnActions) {
        const bool history = action->property("HelpContext").toInt() == -1;
        action->setText(form.ColumnCaptions[(history ? FirstHistoryCaption : 0) + action->property("Tag").toUInt()]);
    }
    UpdateCommands();
    if (!form.ProgrammOptions)
        return;
    const bool history = form.CategoryView->IsHistoryView();
    // New columns left the list without rows.
    if (!ShowLayout(history))
        return;
    if (history)
        form.DownloadView->RefreshHistoryRows();
    else
        form.DownloadView->RefreshDownloadRows();
}

void TListColumns::UpdateCommands()
{
    for (QAction *action : ColumnActions)
        LVCSizeActionUpdate(action);
    UseLVGridLinesActionUpdate();
}

// Gives the ids in rising order, and an id's place in the result is its logical column in the
// header. If two columns are always shown and the flags are set for 4 and 6, the result is 0, 1,
// 4, 6, so logical column 2 is id 4. The flags of the always shown columns are not looked at.
QList<int> TListColumns::shownColumns(bool history) const
{
    const TProgrammOptions &options = *form.ProgrammOptions;
    const std::span<const bool> visible = history ? std::span<const bool>(options.HistoryColumnVisible)
                                                  : std::span<const bool>(options.ListViewColumnVisible);
    const int alwaysShown = history ? HistoryAlwaysShownColumns : ListViewAlwaysShownColumns;
    QList<int> ids;
    for (size_t id = 0; id < visible.size(); ++id)
        if (int(id) < alwaysShown || visible[id])
            ids.append(int(id));
    return ids;
}

QStringList TListColumns::captions(const QList<int> &ids, bool history) const
{
    QStringList headers;
    for (const int id : ids)
        headers.append(form.ColumnCaptions[(history ? FirstHistoryCaption : 0) + size_t(id)]);
    return headers;
}

int TListColumns::LayoutWidth(bool history) const
{
    if (!form.ProgrammOptions)
        return 0;
    const TProgrammOptions &options = *form.ProgrammOptions;
    const std::span<const qint32> widths = history ? std::span<const qint32>(options.HistoryColumnWidth)
                                                   : std::span<const qint32>(options.ListViewColumnWidth);
    const std::span<const TColumnLayoutEntry> layout = layoutOf(history);
    int total = 0;
    // This adds up the stored widths raised to their minimum; the extra room shownWidth gives to
    // dates and sizes is not counted.
    for (const int id : shownColumns(history))
        total += std::max(widths[size_t(id)], ScaleByDPI(layout[size_t(id)].MinWidth));
    return total;
}

// Rebuilds the header for one layout and leaves the list without rows. With keepCursor false the
// download rows are filled again here; in the other cases, history included, the caller has to
// refresh them.
void TListColumns::BuildListColumns(bool keepCursor, bool history)
{
    if (!form.ProgrammOptions)
        return;
    std::optional<WaitCursor> hourglass;
    if (!keepCursor)
        hourglass.emplace();
    QTreeView *listView = form.DownloadView->ListView;
    TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    QHeaderView *header = listView->header();
    // The rows go first, so that none of the old layout's rows stand under the new columns.
    rows.ResizeRows(0);
    if (form.HistoryView)
        form.HistoryView->ShowHistoryPanel(history);
    listView->setDragEnabled(!history);

    const TProgrammOptions &options = *form.ProgrammOptions;
    const std::span<const qint32> widths = history ? std::span<const qint32>(options.HistoryColumnWidth)
                                                   : std::span<const qint32>(options.ListViewColumnWidth);
    const std::span<const TColumnLayoutEntry> layout = layoutOf(history);
    const QList<int> ids = shownColumns(history);
    {
        // From here to the reset below, the handlers for moved and resized sections do nothing.
        // historyLayout changes together with the columns because keepWidths and keepMinimumWidth
        // use it to tell whose columns the header holds.
        building = true;
        historyLayout = history;
        rows.SetColumns(ids, captions(ids, history));
        QList<bool> rightAligned;
        int least = 0;
        for (int column = 0; column < ids.size(); ++column) {
            const TColumnLayoutEntry &entry = layout[size_t(ids[column])];
            const int minimum = ScaleByDPI(entry.MinWidth);
            least = column == 0 ? minimum : std::min(least, minimum);
            rightAligned.append(entry.RightAligned);
        }
        rows.SetRightAligned(rightAligned);
        // The header's own minimum is the least of all; each column's own one is kept on resize.
        header->setMinimumSectionSize(least);
        for (int column = 0; column < ids.size(); ++column) {
            const TColumnLayoutEntry &entry = layout[size_t(ids[column])];
            header->setSectionResizeMode(column, resizeModeOf(entry, true));
            // The width takes hold in Interactive columns; a Stretch column's width is worked out
            // by Qt from the room left.
            header->resizeSection(column, shownWidth(entry, widths[size_t(ids[column])]));
        }
        // Moving sections changes only their visual places, so the logical numbers used for the
        // widths above stay valid.
        LoadColumnOrder(listView, history ? 1 : 0);
        building = false;
    }
    // The order that was settled on is written back, which replaces a stored text that did not fit
    // the present number of columns.
    SaveColumnOrder(listView, form.CategoryView->IsHistoryView() ? 1 : 0);
    if (!keepCursor) {
        // Waiting events are handled before the rows are filled, so their handlers can meet an
        // empty list here.
        QApplication::processEvents();
        if (!history)
            form.DownloadView->RefreshDownloadRows();
    }
    if (TGridLineDelegate::GridLinesShown(*listView) != options.UseListViewGridLines)
        ApplyGridLines(options.UseListViewGridLines);
    form.LogPanel->SetLogColumnWidths(options.LogColumnWidth);
}

// Returns true when the columns were rebuilt and the caller must fill the rows again, false when
// the rows were left alone.
bool TListColumns::ShowLayout(bool history)
{
    if (!form.ProgrammOptions)
        return false;
    const QList<int> ids = shownColumns(history);
    TDownloadListModel &rows = *form.DownloadView->DownloadRows;
    // With the same layout and the same ids, only the header texts are renewed, which is enough
    // after a change of language.
    if (history == historyLayout && rows.Columns() == ids) {
        rows.SetColumns(ids, captions(ids, history));
        return false;
    }
    // The widths of the layout being left must be saved now, because the rebuild replaces both the
    // header's columns and historyLayout.
    if (history != historyLayout)
        keepWidths();
    BuildListColumns(true, history);
    return true;
}

void TListColumns::keepWidths()
{
    // Before the first build there are no columns whose widths could be read.
    if (form.DownloadView->DownloadRows->columnCount() == 0)
        return;
    if (historyLayout)
        form.ProgrammOptions->SaveHistoryColumns(true, false);
    else
        form.ProgrammOptions->SaveListViewColumns(true, false);
}

void TListColumns::keepMinimumWidth(int column, int width)
{
    QHeaderView *header = form.DownloadView->ListView->header();
    const int id = form.DownloadView->DownloadRows->Columns().value(column, -1);
    const std::span<const TColumnLayoutEntry> layout = layoutOf(historyLayout);
    if (id < 0 || size_t(id) >= layout.size() || header->sectionResizeMode(column) != QHeaderView::Interactive)
        return;
    const int minimum = ScaleByDPI(layout[size_t(id)].MinWidth);
    // This resize sends sectionResized again and so comes back to this method once more. With a
    // minimum of 40 and a drag to 25, the second call gets 40, which is not below 40, and the
    // chain ends.
    if (width < minimum)
        header->resizeSection(column, minimum);
}

void TListColumns::SetAutoSizing(bool on)
{
    QHeaderView *header = form.DownloadView->ListView->header();
    const std::span<const TColumnLayoutEntry> layout = layoutOf(historyLayout);
    const QList<int> ids = shownColumns(historyLayout);
    // The options may already show another number of columns than the header has, so both counts
    // limit the loop.
    for (int column = 0; column < ids.size() && column < header->count(); ++column)
        header->setSectionResizeMode(column, resizeModeOf(layout[size_t(ids[column])], on));
}

void TListColumns::SaveColumnOrder(QTreeView *listView, int digit)
{
    guardedStep("List columns", "save the order", [&] {
        const QHeaderView *header = listView->header();
        QString text;
        // The text lists the logical column at each visual position: with three columns and the
        // last dragged to the front it is "2,0,1,". The closing comma is needed, as
        // ParseColumnOrder does not count an entry without one.
        for (int position = 0; position < header->count(); ++position)
            text += QString::number(header->logicalIndex(position)) + u',';
        form.Settings->WriteSetting(listView->objectName() + QString::number(digit) + QStringLiteral(".order"), text);
    });
}

void TListColumns::LoadColumnOrder(QTreeView *listView, int digit)
{
    QHeaderView *header = listView->header();
    const int count = header->count();
    QList<int> order;
    for (int column = 0; column < count; ++column)
        order.append(column);
    // Columns made afresh may still stand where the previous layout's were dragged to.
    const QString stored =
        form.Settings->ReadSetting(listView->objectName() + QString::number(digit) + QStringLiteral(".order"));
    // A stored order that is empty or refused leaves the natural order prepared above.
    order = ParseColumnOrder(stored, count).value_or(order);
    // The places are filled from left to right, so each section moves left or stays and those
    // already placed are not disturbed. For "2,0,1," the first step turns 0, 1, 2 into 2, 0, 1 and
    // the other two find their columns in place. The visual index is asked anew each time because
    // earlier moves shift it.
    for (int position = 0; position < count; ++position)
        header->moveSection(header->visualIndex(order[position]), position);
}

void TListColumns::ListViewColumnDragged()
{
    SaveColumnOrder(form.DownloadView->ListView, form.CategoryView->IsHistoryView() ? 1 : 0);
}

void TListColumns::LVCSizeActionUpdate(QAction *action)
{
    const int tag = action->property("Tag").toInt();
    const int helpContext = action->property("HelpContext").toInt();
    const TProgrammOptions *options = form.ProgrammOptions.get();
    const bool history = form.CategoryView->IsHistoryView();
    // A command counts only if the options exist, it belongs to the layout in view and its tag
    // lies inside that layout. The last test is what allows the tag to be used as an index below.
    const bool ours = options && tag >= 0 &&
                      (history ? helpContext == -1 && size_t(tag) < HistoryColumnLayout.size()
                               : helpContext == 0 && size_t(tag) < ListViewColumnLayout.size());
    action->setEnabled(ours);
    action->setVisible(ours);
    if (!ours)
        return;
    // The letter a menu gave the caption stays through the updates of every tick.
    const QString &caption = form.ColumnCaptions[(history ? FirstHistoryCaption : 0) + size_t(tag)];
    if (WithoutMnemonic(action->text()) != caption)
        action->setText(caption);
    action->setChecked(history ? options->HistoryColumnVisible[size_t(tag)]
                               : options->ListViewColumnVisible[size_t(tag)]);
}

void TListColumns::LVCSizeActionExecute(QAction *action)
{
    // The view may have changed since the last update, so the command is checked again before its
    // tag is used to index the options.
    LVCSizeActionUpdate(action);
    if (!action->isEnabled())
        return;
    const auto tag = size_t(action->property("Tag").toInt());
    TProgrammOptions &options = *form.ProgrammOptions;
    // The widths the user gave the shown columns outlive the rebuild; the options are written later.
    if (form.CategoryView->IsHistoryView()) {
        options.SaveHistoryColumns(true, false);
        options.HistoryColumnVisible[tag] = !options.HistoryColumnVisible[tag];
        // The history rows are not filled by the rebuild, hence the refresh that follows; the
        // download branch needs none.
        BuildListColumns(false, true);
        form.DownloadView->RefreshHistoryRows();
    } else {
        options.SaveListViewColumns(true, false);
        options.ListViewColumnVisible[tag] = !options.ListViewColumnVisible[tag];
        BuildListColumns(false, false);
    }
    // Qt toggles a checkable action by itself when it is triggered, so the tick is set once more
    // from the option.
    LVCSizeActionUpdate(action);
}

void TListColumns::ListViewColumnRightClick(const QPoint &pos)
{
    UpdateCommands();
    QMenu *menu = form.CategoryView->IsHistoryView() ? HistoryColumnsListViewPopupMenu : ColumnsListViewPopupMenu;
    menu->popup(form.DownloadView->ListView->header()->mapToGlobal(pos));
}

bool TListColumns::NearListTop(const QPoint &pos) const
{
    const QTreeView *listView = form.DownloadView->ListView;
    // The position comes in viewport coordinates and is measured from the top of the whole list,
    // header included.
    return listView->viewport()->mapTo(listView, pos).y() <= ScaleByDPI(HeaderStripHeight);
}

void TListColumns::UseLVGridLinesActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    options.UseListViewGridLines = !options.UseListViewGridLines;
    // The choice is stored at once as 0 or 1, without waiting for the options to be written.
    form.Settings->WriteSetting(QStringLiteral("UseListViewGridLines"),
                                QString::number(int(options.UseListViewGridLines)));
    ApplyGridLines(options.UseListViewGridLines);
    UseLVGridLinesActionUpdate();
}

void TListColumns::LVResetToDefActionExecute()
{
    if (!form.ProgrammOptions)
        return;
    const int answer = form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                            .Caption = form.MainText(13054),
                                            .Text = form.MainText(11219),
                                            .CountdownSeconds = 30,
                                            .Buttons = QStringLiteral("YES NO"),
                                            .DefaultButton = QStringLiteral("YES")});
    if (answer != MessageBoxYes)
        return;
    TProgrammOptions &options = *form.ProgrammOptions;
    if (form.CategoryView->IsHistoryView()) {
        options.LoadHistoryColumns(true);
        // The rebuild reads this setting, so it has to be written first. It gives the natural
        // order for any number of columns: with seven, the missing last entry stands for its own
        // position 6, and with five the sixth entry is not read.
        form.Settings->WriteSetting(QStringLiteral("ListView1.order"), QStringLiteral("0,1,2,3,4,5,"));
        BuildListColumns(false, true);
        form.DownloadView->RefreshHistoryRows();
        return;
    }
    // The rebuild empties the list and fills it again, so the selection is noted before it and
    // restored once the rows are back.
    form.DownloadView->SaveSelectedDownload();
    options.LoadListViewColumns(true);
    form.Settings->WriteSetting(QStringLiteral("ListView0.order"), QStringLiteral("0,1,2,3,4,5,6,"));
    BuildListColumns(false, false);
    form.DownloadView->RestoreSelectedDownload();
}

void TListColumns::UseLVGridLinesActionUpdate()
{
    UseLVGridLinesAction->setEnabled(true);
    UseLVGridLinesAction->setVisible(true);
    // The tick follows what the list really draws, not the option.
    UseLVGridLinesAction->setChecked(TGridLineDelegate::GridLinesShown(*form.DownloadView->ListView));
}

// Changes only the drawing; the option is the caller's to set. The site explorer follows only if
// Open returns one.
void TListColumns::ApplyGridLines(bool shown)
{
    TGridLineDelegate::SetGridLines(*form.DownloadView->ListView, shown);
    TGridLineDelegate::SetGridLines(*form.LogPanel->LogListView, shown);
    if (TSiteExplorerForm *explorer = TSiteExplorerForm::Open())
        explorer->ApplyMainWindowLook(form.font());
}
