#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Draws the cells of a list with or without grid lines: a tree view has no grid of its own.
class TGridLineDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Puts the delegate on view, once, and switches its grid lines.
    static void SetGridLines(QAbstractItemView &view, bool shown);
    static bool GridLinesShown(const QAbstractItemView &view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool gridLines = false;
};
