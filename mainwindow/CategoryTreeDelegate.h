#pragma once

#include <QStyledItemDelegate>

// Draws the category tree's items: an item the model marks with its hot-light role is underlined in the
// desktop's hot-light colour while the mouse is over it.
class TCategoryTreeDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
