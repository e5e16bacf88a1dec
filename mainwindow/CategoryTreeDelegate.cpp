/*
 * Makes category tree entries look like links under the mouse, where the model allows it.
 */
#include "mainwindow/CategoryTreeDelegate.h"

#include "widgets/CategoryTreeModel.h"
#include "widgets/Colors.h"

void TCategoryTreeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Must run first: it fills in the font and palette changed below.
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->state.testFlag(QStyle::State_MouseOver) ||
        !index.data(TCategoryTreeModel::HotLightRole).toBool())
        return;
    option->font.setUnderline(true);
    option->palette.setColor(QPalette::Text, clHotLight.ToQColor(option->palette));
}
