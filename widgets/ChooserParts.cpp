/*
 * Shared parts for windows in which the user ticks rows of a QTreeWidget. The tick is the check
 * state of column 0, and only top-level rows take part. CreateTickActions wires the actions that
 * change ticks, but nothing here watches the view, so the window has to call UpdateTickActions
 * itself when ticks or selection change. The rest sorts rows by a clicked column and adds a status
 * bar and a help key.
 */
#include "widgets/ChooserParts.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "foundation/NumberTexts.h"
#include "widgets/FormParts.h"
#include "widgets/IMainForm.h"

// A partly checked row counts as not ticked.
bool IsRowTicked(const QTreeWidgetItem *item)
{
    return item->checkState(0) == Qt::Checked;
}

void SetRowTicked(QTreeWidgetItem *item, bool ticked)
{
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void SetRowsTicked(const QList<QTreeWidgetItem *> &items, bool ticked)
{
    for (QTreeWidgetItem *item : items)
        SetRowTicked(item, ticked);
}

// Negative when only the first row is ticked (0 - 1 = -1), so ticked rows sort to the front.
int CompareRowTicks(const QTreeWidgetItem *first, const QTreeWidgetItem *second)
{
    return int(IsRowTicked(second)) - int(IsRowTicked(first));
}

QList<QTreeWidgetItem *> ListRows(const QTreeWidget *view)
{
    QList<QTreeWidgetItem *> items;
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        items.append(view->topLevelItem(row));
    return items;
}

// Filtering ListRows keeps the result in the order of the rows, not that in which they were
// selected.
QList<QTreeWidgetItem *> SelectedListRows(const QTreeWidget *view)
{
    QList<QTreeWidgetItem *> items = ListRows(view);
    items.removeIf([](const QTreeWidgetItem *item) { return !item->isSelected(); });
    return items;
}

// Each row flips its own state, so a mixed selection stays mixed. Without a current row no
// selected row is left out.
void ToggleSelectedButFocused(QTreeWidget *view)
{
    const QTreeWidgetItem *focused = view->currentItem();
    for (QTreeWidgetItem *item : SelectedListRows(view)) {
        if (item != focused)
            SetRowTicked(item, !IsRowTicked(item));
    }
}

namespace {

QAction *tickAction(QTreeWidget *view, const char *name, bool selectedOnly, bool ticked)
{
    auto *action = NewNamed<QAction>(view, name);
    // The rows are gathered when the action runs, so rows added after its creation are included.
    // With view as the context, the connection ends when the view is destroyed.
    QObject::connect(action, &QAction::triggered, view, [view, selectedOnly, ticked] {
        SetRowsTicked(selectedOnly ? SelectedListRows(view) : ListRows(view), ticked);
    });
    return action;
}

bool anyTicked(const QList<QTreeWidgetItem *> &items, bool ticked)
{
    // False for an empty list, which disables the actions for selected rows while nothing is
    // selected.
    return std::any_of(items.cbegin(), items.cend(),
                       [ticked](const QTreeWidgetItem *item) { return IsRowTicked(item) == ticked; });
}

} // namespace

void CreateTickActions(QTreeWidget *view, QAction *&MarkAction, QAction *&UnMarkAction,
                       QAction *&MarkAllAction, QAction *&UnMarkAllAction)
{
    MarkAction = tickAction(view, "MarkAction", true, true);
    UnMarkAction = tickAction(view, "UnMarkAction", true, false);
    MarkAllAction = tickAction(view, "MarkAllAction", false, true);
    UnMarkAllAction = tickAction(view, "UnMarkAllAction", false, false);
}

void UpdateTickActions(const QTreeWidget *view, QAction *MarkAction, QAction *UnMarkAction,
                       QAction *MarkAllAction, QAction *UnMarkAllAction)
{
    const QList<QTreeWidgetItem *> selected = SelectedListRows(view);
    const QList<QTreeWidgetItem *> all = ListRows(view);
    // An action is enabled only if it would change a row: with one ticked and one unticked row
    // selected, both marking and unmarking are.
    MarkAction->setEnabled(anyTicked(selected, false));
    UnMarkAction->setEnabled(anyTicked(selected, true));
    MarkAllAction->setEnabled(anyTicked(all, false));
    UnMarkAllAction->setEnabled(anyTicked(all, true));
}

void SortRowsByColumn(QTreeWidget *view, int &sortColumn, int column, const TRowOrder &order)
{
    // sortColumn holds the column plus 1, negative for descending, since column 0 could not carry
    // a sign. Clicking column 2 twice gives 3, then -3; column 0 after that gives 1.
    if (std::abs(sortColumn) == column + 1)
        sortColumn = -sortColumn;
    else
        sortColumn = column + 1;
    const int sign = sortColumn < 0 ? -1 : 1;
    view->header()->setSortIndicatorShown(true);
    view->header()->setSortIndicator(column, sign < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);

    // Taking each row out would otherwise report a selection change per row.
    const QSignalBlocker blocker(view);
    // Rows taken out belong to no view until they are added back, so the comparison must work from
    // the items alone.
    QList<QTreeWidgetItem *> items;
    while (view->topLevelItemCount() > 0)
        items.append(view->takeTopLevelItem(0));
    // Stable, so rows that compare equal keep their earlier order in both directions, and a
    // previous sort still shows within them.
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return sign * order(a, b) < 0;
    });
    view->addTopLevelItems(items);
}

QStatusBar *CreatePanelStatusBar(QWidget *form, QLabel *(&panels)[4])
{
    auto *statusBar = new QStatusBar(form);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    for (int panel = 0; panel < 4; ++panel) {
        panels[panel] = new QLabel(statusBar);
        // Each text keeps clear of its panel's frame, the last one of the window's edge.
        panels[panel]->setContentsMargins(ScaleByDPI(4), 0, ScaleByDPI(4), 0);
        // The first panel takes the spare width; the others keep to the width of their texts.
        statusBar->addWidget(panels[panel], panel == 0 ? 1 : 0);
    }
    return statusBar;
}

void AddHelpKey(QWidget *form, IMainForm &mainForm)
{
    auto *help = new QAction(form);
    help->setShortcut(Qt::Key_F1);
    // The shortcut works only once the action is added to a widget; being its child is not enough.
    form->addAction(help);
    // mainForm is captured by reference and so has to outlive the form.
    QObject::connect(help, &QAction::triggered, form, [&mainForm] { mainForm.ContentsActionExecute(); });
}
