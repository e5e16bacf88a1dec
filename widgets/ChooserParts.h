#pragma once

#include <QList>
#include <functional>

class IMainForm;
class QAction;
class QLabel;
class QStatusBar;
class QTreeWidget;
class QWidget;
class QTreeWidgetItem;

// What the choosers of the caught links and of an archive's members share: a list whose first column holds
// the check marks, its tick commands and sorting, a status bar of four panels and the help key.

bool IsRowTicked(const QTreeWidgetItem *item);
void SetRowTicked(QTreeWidgetItem *item, bool ticked);
void SetRowsTicked(const QList<QTreeWidgetItem *> &items, bool ticked);
// Ticked rows first.
int CompareRowTicks(const QTreeWidgetItem *first, const QTreeWidgetItem *second);
QList<QTreeWidgetItem *> ListRows(const QTreeWidget *view);
QList<QTreeWidgetItem *> SelectedListRows(const QTreeWidget *view);
// Space in the list: the list toggles the focused row itself, this every other selected one.
void ToggleSelectedButFocused(QTreeWidget *view);

// The tick commands over view, named as their fields: tick or untick the selected rows, or every row.
void CreateTickActions(QTreeWidget *view, QAction *&MarkAction, QAction *&UnMarkAction,
                       QAction *&MarkAllAction, QAction *&UnMarkAllAction);
// Enables each tick command when it would change a row.
void UpdateTickActions(const QTreeWidget *view, QAction *MarkAction, QAction *UnMarkAction,
                       QAction *MarkAllAction, QAction *UnMarkAllAction);

// Orders two rows ascending: negative, 0 or positive.
using TRowOrder = std::function<int(const QTreeWidgetItem *, const QTreeWidgetItem *)>;
// A click on the column's header: sorts by it, or reverses the order when it is sorted by it already.
// sortColumn holds the sorted column + 1, negative for the reversed order. Equal rows keep their order. The
// list's signals are held meanwhile, so the caller refreshes what depends on the rows.
void SortRowsByColumn(QTreeWidget *view, int &sortColumn, int column, const TRowOrder &order);

// A status bar without size grip holding four text panels, the first taking the spare width.
QStatusBar *CreatePanelStatusBar(QWidget *form, QLabel *(&panels)[4]);
// F1 in form opens the help contents of mainForm.
void AddHelpKey(QWidget *form, IMainForm &mainForm);
