/*
 * Adds optional grid lines to an item view by painting them over each normally drawn cell, with
 * the switch kept in the delegate installed on that view.
 */
#include "mainwindow/GridLineDelegate.h"

#include <QAbstractItemView>
#include <QPainter>

void TGridLineDelegate::SetGridLines(QAbstractItemView &view, bool shown)
{
    auto *delegate = qobject_cast<TGridLineDelegate *>(view.itemDelegate());
    // Any other delegate is replaced. The view becomes the parent and so deletes the new one,
    // since setItemDelegate takes no ownership.
    if (!delegate) {
        delegate = new TGridLineDelegate(&view);
        view.setItemDelegate(delegate);
    }
    if (delegate->gridLines == shown)
        return;
    delegate->gridLines = shown;
    view.viewport()->update();
}

bool TGridLineDelegate::GridLinesShown(const QAbstractItemView &view)
{
    const auto *delegate = qobject_cast<const TGridLineDelegate *>(view.itemDelegate());
    return delegate && delegate->gridLines;
}

void TGridLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!gridLines)
        return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    const QRect cell = option.rect;
    // Only the right and bottom edges are drawn, so neighbouring cells do not double their shared
    // line.
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}
