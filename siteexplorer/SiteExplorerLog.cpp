/*
 * Fills the site explorer's log list and lets the user copy or save what it shows. ShowLog puts a
 * log's newest lines into the list, LogLineAdded appends further ones, and a later timer tick puts
 * earlier lines on top through LoadEarlierLogLines. All three build their rows with logRows, which
 * keeps number, time and kind in data roles, so that a row can be coloured and copied without its
 * visible cells. ShownLog holds the log on view, and MoreLogLinesPending tells whether lines
 * before the top row still wait to be loaded. buildLogMenu needs LogListView to exist already.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeWidget>

#include "widgets/FormParts.h"
#include "downloads/LogList.h"
#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/DateCellWidth.h"
#include "widgets/DownloadRows.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/ExplorerRoles.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// Counts log lines, not rows: a line with breaks in its text takes several rows.
constexpr int shownLastLines = 31;
constexpr int textColumnMinimum = 100;

// colourLogRow loops from the first to the last of these, so the values have to stay contiguous.
enum TLogColumn : int
{
    NumberColumn = 0,
    TimeColumn = 1,
    TextColumn = 2
};

QStringList textParts(const QString &text)
{
    // Only the pair splits: a lone \n or \r stays inside its part. An empty text still gives one
    // empty part, so each log line gets at least one row.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n"));
    return text.split(lineBreak);
}

// The number and time a line's first row shows, which its further rows are indented by.
QString rowHead(const QTreeWidgetItem *row)
{
    // Read from the roles, because the number and time cells of a continuation row are blank.
    return row->data(NumberColumn, LogNumberRole).toString() + u' ' + row->data(TimeColumn, LogTimeRole).toString();
}

} // namespace

// Makes one row for each part of the line's text: "a\r\n  b" gives a full row "a" and a
// continuation row "b" with blank number and time. The rows have no parent yet, so the caller must
// hand them to the list, which then owns them.
QList<QTreeWidgetItem *> TSiteExplorerForm::logRows(const TLogItem &item) const
{
    const QString number = QString::number(item.Number);
    const QString time = LocalDateTimeText(item.Time, QLocale());
    const QStringList parts = textParts(item.Text);
    QList<QTreeWidgetItem *> rows;
    for (qsizetype part = 0; part < parts.size(); ++part) {
        auto *row = new QTreeWidgetItem;
        if (part == 0) {
            row->setText(NumberColumn, number);
            row->setText(TimeColumn, time);
            row->setText(TextColumn, parts[0]);
            row->setIcon(NumberColumn, LogKindImages.value(int(item.Kind)));
        } else {
            row->setText(TextColumn, parts[part].trimmed());
        }
        // Set on continuation rows too: they take their line's colour and indent from here, even
        // when selected without the first row.
        row->setData(NumberColumn, LogNumberRole, item.Number);
        row->setData(TimeColumn, LogTimeRole, time);
        row->setData(TextColumn, LogKindRole, int(item.Kind));
        row->setData(NumberColumn, LogContinuationRole, part > 0);
        colourLogRow(row);
        rows.append(row);
    }
    return rows;
}

// Leaves the row's colours untouched in any mode but 1 and 2, and in mode 2 while the main window
// shows its history.
void TSiteExplorerForm::colourLogRow(QTreeWidgetItem *row) const
{
    const int mode = mainForm.Options().LVColorMode;
    const int kind = row->data(TextColumn, LogKindRole).toInt();
    QColor background;
    if (mode == 1) {
        background = row->data(NumberColumn, LogNumberRole).toInt() % 2 ? ListColors.AlternateColor2
                                                                         : ListColors.AlternateColor1;
    } else if (mode == 2) {
        IMainWindowServices *main = AppContext().MainWindow;
        if (main && main->IsHistoryView())
            return;
        const QColor byKind[] = {ListColors.PauseColor, ListColors.DownloadingColor, ListColors.DownloadedColor,
                                 ListColors.ErrorColor};
        // The clamp keeps an unexpected kind inside the four colours: 5 would be drawn as 3, the
        // error colour.
        background = byKind[std::clamp(kind, 0, 3)];
    } else {
        return;
    }
    for (int column = NumberColumn; column <= TextColumn; ++column) {
        row->setBackground(column, background);
        // The text is set to black together with the background, so a theme's light text does not
        // end up on these colours.
        row->setForeground(column, Qt::black);
    }
}

// Switches the list to log, or empties it for null. With force the log already on view is read
// anew.
void TSiteExplorerForm::ShowLog(TLogList *log, bool force)
{
    if (log == ShownLog && !force)
        return;
    // Writes to the log shown until now, which therefore must still exist when another one
    // replaces it.
    if (ShownLog)
        ShownLog->Filter = -1;
    if (log)
        log->Filter = 0;
    ShownLog = log;
    // The times name their months in the language in use: its widest date shows whole.
    LogListView->setColumnWidth(TimeColumn,
                                std::max(LogListView->columnWidth(TimeColumn), DateTimeCellWidth(*LogListView)));
    // Holds back repainting while the rows are replaced.
    LogListView->setUpdatesEnabled(false);
    LogListView->clear();
    MoreLogLinesPending = false;
    if (log) {
        const size_t count = log->Items.size();
        // With 100 items this is 69, so items 69 to 99 are shown; with 31 or fewer it is 0 and
        // nothing is left pending.
        const size_t first = count > shownLastLines ? count - shownLastLines : 0;
        MoreLogLinesPending = count > shownLastLines;
        for (size_t index = first; index < count; ++index)
            LogListView->addTopLevelItems(logRows(log->Items[index]));
    }
    LogListView->setUpdatesEnabled(true);
    if (LogListView->topLevelItemCount() > 0)
        LogListView->scrollToItem(LogListView->topLevelItem(LogListView->topLevelItemCount() - 1));
}

// Does not check which log the line belongs to: it is appended to the one on view.
void TSiteExplorerForm::LogLineAdded(const TLogItem &item)
{
    if (!ShownLog)
        return;
    LogListView->addTopLevelItems(logRows(item));
    // While the list has the focus it stays where it is, so a new line does not pull the user away
    // from what is being read.
    if (!LogListView->hasFocus())
        LogListView->scrollToItem(LogListView->topLevelItem(LogListView->topLevelItemCount() - 1));
}

void TSiteExplorerForm::LoadEarlierLogLines(int count)
{
    if (!MoreLogLinesPending || !ShownLog || LogListView->topLevelItemCount() == 0)
        return;
    // The position, over the log's whole life, of the line before the first one shown.
    const qint64 first = LogListView->topLevelItem(0)->text(NumberColumn).toLongLong() - 2;
    if (first < 0)
        return;
    const qint64 from = std::max<qint64>(first - count, ShownLog->Trimmed) - ShownLog->Trimmed;
    const qint64 to = std::min<qint64>(first - ShownLog->Trimmed, qint64(ShownLog->Items.size()) - 1);
    QList<QTreeWidgetItem *> rows;
    for (qint64 index = from; index <= to; ++index)
        rows += logRows(ShownLog->Items[size_t(index)]);
    // One load for each ShowLog: later timer ticks return at the top until ShowLog finds a long
    // log again.
    MoreLogLinesPending = false;
    if (rows.isEmpty())
        return;
    LogListView->insertTopLevelItems(0, rows);
    // Inserting on top moves the rows down, so the selected current row, or else the last row, is
    // brought back into view.
    QTreeWidgetItem *shown = LogListView->currentItem();
    if (!shown || !shown->isSelected())
        shown = LogListView->topLevelItem(LogListView->topLevelItemCount() - 1);
    LogListView->scrollToItem(shown);
}

void TSiteExplorerForm::fitLogTextColumn()
{
    // Gives the text what the other columns leave: a viewport of 600 with columns of 60 and 140
    // leaves 375 when 25 is unscaled. In a narrow window the minimum wins.
    const int width = LogListView->viewport()->width() - LogListView->columnWidth(NumberColumn) -
                      LogListView->columnWidth(TimeColumn) - ScaleByDPI(25);
    LogListView->setColumnWidth(TextColumn, std::max(width, ScaleByDPI(textColumnMinimum)));
}

// Walks the rows from top to bottom, so the result follows the list's order whatever order they
// were selected in.
QStringList TSiteExplorerForm::SelectedLogLines() const
{
    QStringList lines;
    for (int index = 0; index < LogListView->topLevelItemCount(); ++index) {
        const QTreeWidgetItem *row = LogListView->topLevelItem(index);
        if (!row->isSelected())
            continue;
        const QString head = rowHead(row);
        if (row->data(NumberColumn, LogContinuationRole).toBool())
            lines.append(QString(head.size() + 1, u' ') + row->text(TextColumn));
        else
            lines.append(head + u' ' + row->text(TextColumn));
    }
    return lines;
}

void TSiteExplorerForm::CopyLogMenuItemClick()
{
    const QStringList lines = SelectedLogLines();
    // Returns before the clipboard is cleared, so copying with nothing selected keeps its content.
    if (lines.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Named after the host of the tree's current node, not after the log on view.
QString TSiteExplorerForm::logFileName() const
{
    const TFileFolder *folder = NodeFolder(TreeView->currentItem());
    return folder ? folder->MainHost()->HostName + QStringLiteral(".log") : QStringLiteral("default.log");
}

void TSiteExplorerForm::SaveSelectedToFileLogMenuItemClick()
{
    const QStringList lines = SelectedLogLines();
    if (!lines.isEmpty())
        mainForm.SaveLinesToLogFile(lines, logFileName());
}

void TSiteExplorerForm::SaveToFileLogMenuItemClick()
{
    // Passes the log itself, so lines not yet loaded into the list are included.
    if (ShownLog)
        mainForm.SaveLogToFile(*ShownLog, logFileName());
}

void TSiteExplorerForm::buildLogMenu()
{
    LogPopupMenu = NewNamed<QMenu>(this, "LogPopupMenu");
    CopyLogMenuItem = NewNamedAction(this, "CopyLogMenuItem", &TSiteExplorerForm::CopyLogMenuItemClick);
    CopyLogMenuItem->setShortcut(QKeySequence::Copy);
    SelectAllLogMenuItem = NewNamed<QAction>(this, "SelectAllLogMenuItem");
    SelectAllLogMenuItem->setShortcut(QKeySequence::SelectAll);
    connect(SelectAllLogMenuItem, &QAction::triggered, LogListView, &QTreeWidget::selectAll);
    SaveSelectedToFileLogMenuItem = NewNamedAction(this, "SaveSelectedToFileLogMenuItem",
                                                   &TSiteExplorerForm::SaveSelectedToFileLogMenuItemClick);
    SaveToFileLogMenuItem =
        NewNamedAction(this, "SaveToFileLogMenuItem", &TSiteExplorerForm::SaveToFileLogMenuItemClick);
    for (QAction *action : {CopyLogMenuItem, SelectAllLogMenuItem}) {
        // The shortcuts work only while the list itself has the focus; a wider context could clash
        // with copy and select all in other widgets.
        action->setShortcutContext(Qt::WidgetShortcut);
        LogListView->addAction(action);
    }
    LogPopupMenu->addActions({CopyLogMenuItem, SelectAllLogMenuItem});
    LogPopupMenu->addSeparator();
    LogPopupMenu->addActions({SaveSelectedToFileLogMenuItem, SaveToFileLogMenuItem});
    connect(LogPopupMenu, &QMenu::aboutToShow, this, &TSiteExplorerForm::UpdateLogMenu);
    // Without this policy the list does not emit the signal connected below.
    LogListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LogListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { LogPopupMenu->popup(LogListView->viewport()->mapToGlobal(at)); });
    connect(&Timer, &QTimer::timeout, this, [this] { LoadEarlierLogLines(170); });
}

void TSiteExplorerForm::UpdateLogMenu()
{
    const bool selected = !LogListView->selectedItems().isEmpty();
    CopyLogMenuItem->setEnabled(selected);
    SaveSelectedToFileLogMenuItem->setEnabled(selected);
    SelectAllLogMenuItem->setEnabled(LogListView->topLevelItemCount() > 0);
    // Asks the log rather than the list, since the whole log is what gets saved.
    SaveToFileLogMenuItem->setEnabled(ShownLog && !ShownLog->Items.empty());
}
