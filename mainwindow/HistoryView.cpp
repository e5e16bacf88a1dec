/*
 * Turns the node shown in the tree into a span of days, asks the history for its records and keeps
 * them in the list view's HistoryRows, which the caption, the summary and the commands on selected
 * rows then read. FillHistoryView loads and sorts but leaves the drawing to its callers, which
 * follow it with RefreshHistoryRows. RebuildHistoryNodes writes years and months into node ids,
 * parents and names, and HistoryPeriodOfNode reads them back, so the two must change together.
 * Deletions go to the history first, and the rows are then loaded again from it.
 */
#include "mainwindow/HistoryView.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/HistoryFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/ExtFunc.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/ShownDates.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/WebPanel.h"
#include "widgets/WindowHelpers.h"

namespace {

const QString searchHistoryName = QStringLiteral("SearchComboBox");
const QString rebuiltMonthSetting = QStringLiteral("NotNeedRecreateHistory");
constexpr int searchHistoryEntries = 20;
constexpr int historyNodeImage = 31;
constexpr int optionsHistoryPage = 18;

// Day 0 of the date values: 1 January 1900 is 2, and the fraction of a value is the time of day.
const QDate dayZero(1899, 12, 30);

TDateTime dayValue(const QDate &date)
{
    // An invalid date becomes 0, the value that also stands for no period.
    return date.isValid() ? TDateTime(dayZero.daysTo(date)) : 0;
}

QDate dateOf(TDateTime value)
{
    // Rounding down drops the time of day, so 45000.0 and 45000.75 both give 15 March 2023.
    return dayZero.addDays(qint64(std::floor(value)));
}

THistoryPeriod wholeDays(const QDate &from, const QDate &to)
{
    // One invalid end empties the whole period, so a period never has just one of its ends set.
    if (!from.isValid() || !to.isValid())
        return {};
    // To is the start of the last day, not its end; code that compares a time of day with it has
    // to add 1.
    return {dayValue(from), dayValue(to)};
}

bool confirmed(TMainForm &form, const QString &question)
{
    // Any answer other than Yes counts as a refusal.
    return form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                .Caption = form.MainText(13054),
                                .Text = question,
                                .CountdownSeconds = 30,
                                .Buttons = QStringLiteral("YES NO"),
                                .DefaultButton = QStringLiteral("YES")}) == MessageBoxYes;
}

} // namespace

THistoryPeriod HistoryPeriodOfNode(const TMyNodeList *nodes, qint32 id, TDateTime now)
{
    const QDate today = dateOf(now);
    // A month id is only a running number, so the node itself is needed: its parent's id gives the
    // year and its name the month. Named 02 under the year 2024, it gives 1 to 29 February 2024.
    if (id >= THistoryNodeID::FirstHistoryMonth) {
        const TMyNode *node = nodes ? nodes->FindNode(id) : nullptr;
        if (!node)
            return {};
        const QDate first(node->ParentID - TReservedNodeID::History, node->Name.toInt(), 1);
        // A name that is no month number makes first invalid; addDays then stays invalid too, and
        // wholeDays answers with an empty period.
        return wholeDays(first, first.addDays(first.daysInMonth() - 1));
    }
    if (id >= THistoryNodeID::FirstYear && id <= THistoryNodeID::LastYear) {
        // A year node's id is the History id plus the year, so the year comes back by subtraction
        // and no node has to be looked up.
        const int year = id - TReservedNodeID::History;
        return wholeDays(QDate(year, 1, 1), QDate(year, 12, 31));
    }
    switch (id) {
    case THistoryNodeID::Today:
        return wholeDays(today, today);
    case THistoryNodeID::Yesterday:
        return wholeDays(today.addDays(-1), today.addDays(-1));
    case THistoryNodeID::Week:
        // Both ends count, so this is eight days: on the 15th it runs from the 8th to the 15th.
        return wholeDays(today.addDays(-7), today);
    case THistoryNodeID::Month:
        // A day the previous month lacks falls back to that month's last day.
        return wholeDays(today.addMonths(-1), today);
    default:
        // Both ends 0, the same period that DeleteHistoryRange uses for every record.
        return {};
    }
}

THistoryView::THistoryView(TMainForm &form, QWidget *listPanel) : form(form)
{
    HistoryPanel = new QWidget(listPanel);
    HistoryPanel->setObjectName(QStringLiteral("HistoryPanel"));
    auto *row = new QHBoxLayout(HistoryPanel);
    row->setContentsMargins(4, 2, 6, 2);
    row->setSpacing(0);
    HistoryCaption = new QLabel(HistoryPanel);
    HistoryCaption->setObjectName(QStringLiteral("HistoryCaption"));
    SearchComboBox = new QComboBox(HistoryPanel);
    SearchComboBox->setObjectName(QStringLiteral("SearchComboBox"));
    SearchComboBox->setEditable(true);
    // The box does not add typed text by itself; SFilesSpeedButtonClick stores the text and fills
    // the entries again from the stored list.
    SearchComboBox->setInsertPolicy(QComboBox::NoInsert);
    SearchComboBox->setMinimumWidth(150);
    SFilesSpeedButton = new QToolButton(HistoryPanel);
    SFilesSpeedButton->setObjectName(QStringLiteral("SFilesSpeedButton"));
    SFilesSpeedButton->setProperty("Tag", 0);
    SFilesSpeedButton->setIcon(HistoryPanel->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    CloseHistoryBitBtn = new QToolButton(HistoryPanel);
    CloseHistoryBitBtn->setObjectName(QStringLiteral("CloseHistoryBitBtn"));
    CloseHistoryBitBtn->setIcon(HistoryPanel->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    row->addWidget(HistoryCaption, 1);
    row->addWidget(SearchComboBox);
    row->addSpacing(6);
    row->addWidget(SFilesSpeedButton);
    row->addSpacing(10);
    row->addWidget(CloseHistoryBitBtn);
    HistoryPanel->hide();
    HistoryPanel->setEnabled(false);
    // The cast is not checked at run time, so listPanel must already have a vertical box layout.
    // Index 0 puts the panel above what the layout holds.
    static_cast<QVBoxLayout *>(listPanel->layout())->insertWidget(0, HistoryPanel);
    connect(SFilesSpeedButton, &QToolButton::clicked, this, &THistoryView::SFilesSpeedButtonClick);
    connect(SearchComboBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { SearchComboBoxKeyDown(Qt::Key_Return); });
    connect(CloseHistoryBitBtn, &QToolButton::clicked, this, &THistoryView::CloseHistoryBitBtnClick);
    // An editable combo box and its line edit are separate widgets with focus events of their own,
    // so both are watched besides the button.
    for (QWidget *watched : {static_cast<QWidget *>(SearchComboBox), static_cast<QWidget *>(SearchComboBox->lineEdit()),
                             static_cast<QWidget *>(SFilesSpeedButton)})
        watched->installEventFilter(this);

    // Makes a named action and ties it to a method without arguments; the checked state that
    // triggered sends along is dropped.
    const auto command = [&](const char *name, void (THistoryView::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    HistoryAction = command("HistoryAction", &THistoryView::HistoryActionExecute);
    form.MainMenu->ViewMenu->addAction(HistoryAction);
    DeleteFromHistoryAction =
        command("DeleteFromHistoryAction", &THistoryView::DeleteFromHistoryActionExecute);
    HistorySummaryAction = command("HistorySummaryAction", &THistoryView::HistorySummaryActionExecute);
    UseHistoryAction = command("UseHistoryAction", &THistoryView::UseHistoryActionExecute);
    UseHistoryAction->setCheckable(true);
    HistoryOptionsAction = command("HistoryOptionsAction", &THistoryView::HistoryOptionsActionExecute);
    form.CategoryView->TreeViewPopupMenu->addSeparator();
    form.CategoryView->TreeViewPopupMenu->addActions(
        {DeleteFromHistoryAction, HistorySummaryAction, UseHistoryAction, HistoryOptionsAction});
}

void THistoryView::UpdateCommands()
{
    const bool history = form.CategoryView->IsHistoryView();
    const bool rows = history && !form.DownloadView->HistoryRows.isEmpty();
    // On an empty list both commands stay visible in the history view but are greyed out.
    for (QAction *action : {DeleteFromHistoryAction, HistorySummaryAction}) {
        action->setVisible(history);
        action->setEnabled(rows);
    }
    const TMyNode *node = form.CategoryView->SelectedNode();
    // These two commands belong to the History node alone; they are hidden for its periods and
    // when no node is selected.
    const bool root = node && node->ID == TReservedNodeID::History;
    UseHistoryAction->setVisible(root);
    HistoryOptionsAction->setVisible(root);
    UseHistoryAction->setChecked(form.ProgrammOptions && form.ProgrammOptions->UseHistory);
}

void THistoryView::SwitchViewLayout()
{
    const TCategoryTreeView &tree = *form.CategoryView;
    QWidget *listPanel = form.ListViewPanel;
    QTreeView *listView = form.DownloadView->ListView;
    if (tree.IsWebView()) {
        listPanel->setEnabled(false);
        listPanel->hide();
        // NoUpdate takes away the current row without changing which rows are selected.
        listView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        form.WebPanel->ShowWebPanel(true);
        return;
    }
    form.WebPanel->ShowWebPanel(false);
    listPanel->setEnabled(true);
    listPanel->show();
    if (!form.ProgrammOptions)
        return;
    QAction *useLog = form.LogPanel->UseLogAction;
    if (tree.IsHistoryView()) {
        // The columns are saved before ShowLayout below puts the other layout on screen.
        form.ProgrammOptions->SaveListViewColumns(false, form.ListColumns->HistoryLayout());
        // The list is about to hold history records, so a row number kept by a download would
        // point at a record that has nothing to do with it.
        if (form.DownloadList)
            for (const auto &download : form.DownloadList->Items)
                download->RowIndex = -1;
        // Hidden for the history only: the check mark stays, and so does the stored choice.
        if (useLog->isChecked()) {
            // The call runs with the action unchecked, and the mark is set again afterwards.
            // setChecked emits toggled but not triggered, so a handler of triggered does not run
            // for either change.
            useLog->setChecked(false);
            form.LogPanel->UseLogActionExecute(false);
            useLog->setChecked(true);
        }
        form.ListColumns->ShowLayout(true);
    } else {
        form.ProgrammOptions->SaveHistoryColumns(false, !form.ListColumns->HistoryLayout());
        // isHidden looks at the panel's own state and not at whether its window is on screen, so
        // the log is opened again only if the panel itself was hidden while its mark stayed set.
        if (useLog->isChecked() && form.LogPanel->Panel->isHidden())
            form.LogPanel->UseLogActionExecute(false);
        form.ListColumns->ShowLayout(false);
    }
    listView->viewport()->update();
}

void THistoryView::ShowHistoryPanel(bool history)
{
    HistoryPanel->setEnabled(history);
    HistoryPanel->setVisible(history);
    if (!history)
        return;
    SearchComboBox->clearEditText();
    QStringList entries;
    LoadHistoryFile(AppContext().TempDir, searchHistoryName, entries, false);
    SearchComboBox->clear();
    SearchComboBox->addItems(entries);
    // Adding entries to an empty combo box makes the first one current and puts it into the edit
    // line, so the line has to be cleared once more.
    SearchComboBox->clearEditText();
}

THistoryPeriod THistoryView::GetHistoryPeriod() const
{
    // The period is worked out anew on each call, so Today or Week moves on after midnight even
    // while the same node stays shown.
    return HistoryPeriodOfNode(form.Categories(), form.CategoryView->ShowingCategoryID(), Clock().Now());
}

QString THistoryView::PeriodText(const THistoryPeriod &period)
{
    if (period.From <= 0)
        return QString();
    const QLocale locale;
    const QString from = ShownDateText(dateOf(period.From), locale);
    // Both ends are whole days, so comparing them directly is exact: Today gives a single date,
    // Week gives two with a dash between them.
    if (period.From == period.To)
        return from;
    return from + QStringLiteral(" - ") + ShownDateText(dateOf(period.To), locale);
}

bool THistoryView::SearchShown() const
{
    return SFilesSpeedButton->property("Tag").toInt() == 1;
}

bool THistoryView::FillHistoryView(const QString &search, bool keepSort)
{
    THistoryInterface *history = form.History.get();
    if (!history || !form.ProgrammOptions)
        return false;
    if (!search.isEmpty())
        SFilesSpeedButton->setProperty("Tag", 1);
    const WaitCursor hourglass;
    const bool byDone = !form.ProgrammOptions->ShowHistoryByDateAdded;
    const THistoryPeriod period = GetHistoryPeriod();
    // A reference to the list view's own records: the query below writes straight into what the
    // list shows.
    QList<THistoryFileData> &rows = form.DownloadView->HistoryRows;
    // Without a history file the rows stay as they are.
    const bool found = QFileInfo::exists(history->FileName) &&
                       (search.isEmpty() ? history->GetItemsByDate(rows, byDone, period.To, period.From)
                                         : history->FindItems(search, rows, QStringLiteral("all"), byDone,
                                                              period.To, period.From));
    // Must be set before the caption is made, because ShowHistoryCaption reads it to choose
    // between its two forms.
    shownSearch = search;
    ShowHistoryCaption();
    TCopyMoveSortCommands &sort = *form.CopyMoveSort;
    // The order belongs to the rows that were there before, so a kept sort has to be applied to
    // the loaded ones again.
    if (keepSort && sort.HistorySortKey != 0) {
        sort.SortHistoryRows();
    } else {
        sort.HistorySortKey = 0;
        if (form.ProgrammOptions->ShowHistoryByDateAdded) {
            // A sort key is the column id plus one, because 0 means no sort; the date added column
            // gives 2 + 1 = 3. The key goes back to 0 after sorting, so this order does not count
            // as a chosen sort and the next load comes through this branch again.
            sort.HistorySortKey = HistoryColumnDateAdded + 1;
            sort.SortHistoryRows();
            sort.HistorySortKey = 0;
        }
        sort.ClearSortMarks();
    }
    return found;
}

void THistoryView::ShowHistoryCaption()
{
    // The period comes from the tree and the count from the rows, so the rows must be loaded for
    // the shown node before this runs.
    const QString periodText = PeriodText(GetHistoryPeriod());
    const QString count =
        QStringLiteral("  (%1; %2)").arg(form.DownloadView->HistoryRows.size()).arg(HistoryRowsSizeText());
    const QString title = WithoutMnemonic(form.KeptTexts[12110]);
    if (shownSearch.isEmpty()) {
        HistoryCaption->setText(u' ' + title + u' ' + periodText + count);
    } else {
        const QString searched = FormatTemplate(form.KeptTexts[12121], shownSearch);
        HistoryCaption->setText(
            u' ' + title + QStringLiteral(".  ") + searched +
            (periodText.isEmpty() ? QString() : QStringLiteral(" (") + periodText + u')') + count);
    }
}

QString THistoryView::HistoryRowsSizeText() const
{
    // Only the loaded rows are counted, not the whole history. The sum needs 64 bits because one
    // large file can already pass the range of int.
    qint64 total = 0;
    for (const THistoryFileData &record : form.DownloadView->HistoryRows)
        total += record.Size;
    return form.SizeToText(2, 1, total);
}

void THistoryView::RebuildHistoryNodes()
{
    TMyNodeList *nodes = form.Categories();
    // The setting works as a flag: any text in it means that the nodes are up to date, and only an
    // empty value leads to a rebuild.
    if (!nodes || !form.History || !form.Settings ||
        !form.Settings->ReadSetting(rebuiltMonthSetting).isEmpty())
        return;
    guardedStep("History", "nodes", [&] {
        // The old nodes go first because the ids below are given out again from the same starting
        // numbers.
        nodes->DeleteHistoryPeriodNodes();
        QStringList months;
        form.History->GetMonths(months,
                                !(form.ProgrammOptions && form.ProgrammOptions->ShowHistoryByDateAdded));
        // An entry has its year in the first four characters and its month in the sixth and
        // seventh, so sorting the text also sorts by date. The months of a year then stand
        // together, which the test against lastYear relies on.
        months.sort();
        QString lastYear;
        for (int n = 0; n < months.size(); ++n) {
            const QString year = months[n].left(4);
            const int yearID = TReservedNodeID::History + year.toInt();
            // The year node is added once, ahead of its first month, since the months name it as
            // their parent.
            if (year != lastYear)
                nodes->AddNode(yearID, TReservedNodeID::History, 0, year, QString(), QString(),
                               historyNodeImage, 0);
            lastYear = year;
            // n keeps counting across the years, which makes the ids unique: if the second month
            // in the list is the first of a new year, it still gets 110000 + 1 = 110001. The year
            // and month can therefore be read only from the parent and the name.
            nodes->AddNode(THistoryNodeID::FirstHistoryMonth + n, yearID, 0, months[n].mid(5, 2), QString(),
                           QString(), historyNodeImage, 0);
        }
    });
    // Any text here stops the next rebuild; its value is not looked at when the flag is tested.
    form.Settings->WriteSetting(rebuiltMonthSetting, QString::number(dateOf(Clock().Now()).month()));
}

void THistoryView::RefreshHistoryTree()
{
    RebuildHistoryNodes();
    // The nodes are renewed before the tree, which is rebuilt around the category shown so far.
    form.CategoryView->RebuildCategoryTree(form.CategoryView->ShowingCategoryID());
    if (!form.CategoryView->IsHistoryView())
        return;
    // This loads the whole period without a search and without the former sort.
    FillHistoryView(QString(), false);
    form.DownloadView->RefreshHistoryRows();
}

bool THistoryView::DeleteHistoryRange(bool all)
{
    if (!form.History || !form.ProgrammOptions)
        return false;
    const THistoryPeriod period = all ? THistoryPeriod{} : GetHistoryPeriod();
    // The wording depends on the period and not on all: a node without a period gets the same
    // question as deleting everything.
    const QString question =
        period.From > 0 ? FormatTemplate(form.MainText(14093), PeriodText(period)) : form.MainText(14094);
    if (!confirmed(form, question))
        return false;
    bool remain = false;
    guardedStep("History", "delete a period", [&] {
        // The first argument must follow the same option as in FillHistoryView, so that the period
        // is measured on the same date as in the list. The deletion goes by the period alone; a
        // search on show does not narrow it.
        remain =
            form.History->DeleteByDate(!form.ProgrammOptions->ShowHistoryByDateAdded, period.To, period.From);
        redrawAfterChange();
    });
    // False is also the answer when the user declines or the history is not there, so a caller
    // cannot take it as a sign that records were deleted.
    return remain;
}

void THistoryView::redrawAfterChange()
{
    if (!form.CategoryView->IsHistoryView())
        return;
    // The rows are read again from the history, for the whole period and with the chosen sort
    // applied.
    FillHistoryView(QString(), true);
    form.DownloadView->RefreshHistoryRows();
    form.CopyMoveSort->ClearSortMarks();
}

void THistoryView::AddHistoryRow(const QString &fileName, const QString &url, const QString &description,
                                 qint64 size, TDateTime dateAdded, TDateTime dateDone)
{
    if (!form.CategoryView->IsHistoryView())
        return;
    guardedStep("History", "new record", [&] {
        const THistoryPeriod period = GetHistoryPeriod();
        const TDateTime now = Clock().Now();
        // To is the start of the last day, so 1 is added to take in all of it: with Today at
        // 45000, a time of 45000.6 passes because it is not above 45001. A To of 0 means no
        // period, and then each new record is let in.
        if (period.To != 0 && (now < period.From || now > period.To + 1))
            return;
        QList<THistoryFileData> &rows = form.DownloadView->HistoryRows;
        rows.append(THistoryFileData(fileName, url, description, size, dateAdded, dateDone));
        // The list must have the new row before it can be drawn; the row's number is the new count
        // less one.
        form.DownloadView->DownloadRows->ResizeRows(int(rows.size()));
        form.DownloadView->RenderHistoryRow(int(rows.size()) - 1, &rows.last());
    });
}

void THistoryView::ReplaceHistoryRow(const QString &url, const QString &oldFileName, const QString &newFileName,
                                     qint64 size)
{
    if (!form.CategoryView->IsHistoryView())
        return;
    QList<THistoryFileData> &rows = form.DownloadView->HistoryRows;
    // The search starts at the end, where AddHistoryRow puts new records, and stops at the first
    // match, so older rows of the same download keep their values.
    for (auto row = rows.size() - 1; row >= 0; --row) {
        // Both must match, as one address may have been saved under several names.
        if (rows[row].URL != url || rows[row].FileName != oldFileName)
            continue;
        rows[row].FileName = newFileName;
        rows[row].Size = size;
        form.DownloadView->RenderHistoryRow(int(row), &rows[row]);
        return;
    }
}

void THistoryView::SFilesSpeedButtonClick()
{
    // The text is kept aside because clearing the combo box below empties its edit line too; it is
    // put back at the end.
    const QString text = SearchComboBox->currentText();
    // An empty text is allowed and loads the whole period.
    FillHistoryView(text, false);
    form.DownloadView->RefreshHistoryRows();
    AddToHistoryFile(AppContext().TempDir, searchHistoryName, text, searchHistoryEntries);
    QStringList entries;
    // The entries are read back from the stored list, so the box shows them as they will be found
    // next time.
    LoadHistoryFile(AppContext().TempDir, searchHistoryName, entries, false);
    SearchComboBox->clear();
    SearchComboBox->addItems(entries);
    SearchComboBox->setEditText(text);
}

bool THistoryView::SearchComboBoxKeyDown(int key)
{
    // Return is the main key and Enter the one on the keypad; the line edit's signal covers both
    // and arrives here as Return.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    SFilesSpeedButtonClick();
    return true;
}

void THistoryView::DropSearch()
{
    if (!form.CategoryView->IsHistoryView() || !SearchShown())
        return;
    // FillHistoryView sets this mark but does not clear it, so it is cleared here before the plain
    // period is loaded.
    SFilesSpeedButton->setProperty("Tag", 0);
    FillHistoryView(QString(), false);
    form.DownloadView->RefreshHistoryRows();
}

void THistoryView::CloseHistoryBitBtnClick()
{
    form.CategoryView->ShowLastListCategory();
}

void THistoryView::HistoryActionExecute()
{
    // When the history is already open nothing happens, so the chosen period stays shown.
    if (!form.CategoryView->IsHistoryView())
        form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
}

void THistoryView::SFilesSpeedButtonEnter()
{
    setSearchButtonBold(true);
}

void THistoryView::SFilesSpeedButtonExit()
{
    setSearchButtonBold(false);
}

void THistoryView::setSearchButtonBold(bool bold)
{
    QFont font = SFilesSpeedButton->font();
    font.setBold(bold);
    SFilesSpeedButton->setFont(font);
}

// Return in the search box searches already; the bold button shows that it will.
bool THistoryView::eventFilter(QObject *watched, QEvent *event)
{
    // When the focus moves, the new widget already holds it as the old one gets FocusOut. The
    // hasFocus tests therefore keep the button bold while the focus passes among the box, its line
    // edit and the button.
    if (event->type() == QEvent::FocusIn)
        SFilesSpeedButtonEnter();
    else if (event->type() == QEvent::FocusOut && !SearchComboBox->hasFocus() &&
             !SearchComboBox->lineEdit()->hasFocus() && !SFilesSpeedButton->hasFocus())
        SFilesSpeedButtonExit();
    // The base class answers false, so the watched widget still handles its own focus event.
    return QObject::eventFilter(watched, event);
}

void THistoryView::DeleteFromHistoryActionExecute()
{
    DeleteHistoryRange(false);
}

void THistoryView::HistorySummaryActionExecute()
{
    // Both figures come from the loaded rows: with a search on show they cover its matches, while
    // the caption names the node's period.
    const QString size = HistoryRowsSizeText();
    const QString count = QString::number(form.DownloadView->HistoryRows.size()) + QStringLiteral("\r\n");
    form.ShowMessageBox({.Icon = MessageBoxInformation,
                         .Caption = FormatTemplate(form.MainText(14095), PeriodText(GetHistoryPeriod())),
                         .Text = FormatTemplate(form.MainText(14096), count, size),
                         .CountdownSeconds = 30});
}

void THistoryView::UseHistoryActionExecute()
{
    if (form.ProgrammOptions)
        form.ProgrammOptions->UseHistory = !form.ProgrammOptions->UseHistory;
    // The click has already flipped the check mark; this sets it from the option again, which puts
    // it right when there are no options to change.
    UpdateCommands();
}

void THistoryView::HistoryOptionsActionExecute()
{
    form.ShowOptionsDialog(optionsHistoryPage);
}

QList<THistoryFileData> THistoryView::SelectedRecords() const
{
    QList<int> rows;
    for (const QModelIndex &index : form.DownloadView->ListView->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection does not promise the order of the list. Sorting gives the records from top to
    // bottom and makes the first one the topmost for the commands that use only that.
    std::sort(rows.begin(), rows.end());
    const QList<THistoryFileData> &shown = form.DownloadView->HistoryRows;
    QList<THistoryFileData> records;
    // Row numbers outside HistoryRows are skipped, so the answer can be shorter than the
    // selection.
    for (const int row : rows)
        if (row >= 0 && row < shown.size())
            records.append(shown[row]);
    return records;
}

void THistoryView::DeleteSelectedRecords(bool withFiles)
{
    const QList<THistoryFileData> records = SelectedRecords();
    if (records.isEmpty() || !form.History || !form.ProgrammOptions)
        return;
    // This changes only the question asked: one selected file still on disk is enough for the
    // other text. DeleteItems gets withFiles as it was passed.
    const bool fileGoes =
        withFiles && std::any_of(records.begin(), records.end(), [](const THistoryFileData &record) {
            return QFileInfo::exists(record.FileName);
        });
    if (form.ProgrammOptions->IAskWhenDelete) {
        const TMessageBox box{.Icon = MessageBoxQuestion,
                              .Caption = form.MainText(13054),
                              .Text = form.MainText(fileGoes ? 14100 : 14097),
                              .CountdownSeconds = 30,
                              .Buttons = QStringLiteral("YES NO"),
                              .DefaultButton = QStringLiteral("YES")};
        if (form.ShowMessageBoxDontAsk(box, form.MainText(14082), form.ProgrammOptions->IAskWhenDelete,
                                       true) != MessageBoxYes)
            return;
    }
    // If the history reports failure, the list and the selection stay as they were.
    if (!form.History->DeleteItems(records, withFiles))
        return;
    redrawAfterChange();
    // The selection goes by row number, and after the reload those rows can hold other records.
    form.DownloadView->ListView->clearSelection();
}

void THistoryView::ShowSelectedRecordProperties()
{
    const QList<THistoryFileData> records = SelectedRecords();
    // The window can be null, and then the command does nothing.
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    if (records.isEmpty() || !window)
        return;
    TAddRequest request;
    request.URL = records.first().URL;
    request.Comment = records.first().Description;
    // The record keeps only the full file name, so the folder is cut out of it.
    request.SaveFolder = NormalizeDir(ExtractFilePath(records.first().FileName));
    request.Modeless = true;
    request.LastOfBatch = true;
    request.UsePostData = true;
    window->Execute(request);
}

void THistoryView::RedownloadSelectedRecord()
{
    const QList<THistoryFileData> records = SelectedRecords();
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    if (records.isEmpty() || !window)
        return;
    TAddRequest request;
    // No save folder is set here, unlike for the properties: the request carries only the address
    // and the description of the old record.
    request.SilentAdd = true;
    request.URL = records.first().URL;
    request.Comment = records.first().Description;
    request.Modeless = true;
    request.LastOfBatch = true;
    window->Execute(request);
}

QString THistoryView::SelectedURLsText(bool withDescription) const
{
    QString text;
    for (const THistoryFileData &record : SelectedRecords()) {
        text += record.URL;
        if (withDescription && !record.Description.isEmpty())
            text += u' ' + record.Description;
        // The last line gets a line break too; with nothing selected the text is empty.
        text += QStringLiteral("\r\n");
    }
    return text;
}
