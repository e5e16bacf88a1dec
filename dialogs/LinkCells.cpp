#include "dialogs/LinkCells.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {

const QString Ellipsis = QStringLiteral("…");

qsizetype commonStart(const QString &a, const QString &b)
{
    return std::mismatch(a.cbegin(), a.cbegin() + std::min(a.size(), b.size()), b.cbegin()).first - a.cbegin();
}

qsizetype commonEnd(const QString &a, const QString &b)
{
    return std::mismatch(a.crbegin(), a.crbegin() + std::min(a.size(), b.size()), b.crbegin()).first - a.crbegin();
}

// The path segments of the address at index in which it differs from the rows above and below it; the whole
// address without either.
std::pair<qsizetype, qsizetype> differingSegments(const QModelIndex &index)
{
    const QString text = index.data().toString();
    qsizetype start = 0;
    qsizetype end = 0;
    for (const int row : {index.row() - 1, index.row() + 1})
        if (const QModelIndex neighbour = index.siblingAtRow(row); neighbour.isValid()) {
            const QString other = neighbour.data().toString();
            start = std::max(start, commonStart(text, other));
            end = std::max(end, commonEnd(text, other));
        }
    if (start + end >= text.size())
        return {0, text.size()};
    const qsizetype from = text.lastIndexOf(u'/', start - text.size() - 1) + 1;
    const qsizetype to = text.indexOf(u'/', text.size() - end);
    return {from, to < 0 ? text.size() : to};
}

} // namespace

QString ShortenedKeeping(const QString &text, qsizetype differsFrom, qsizetype differsTo, const QFontMetrics &metrics,
                         int width)
{
    const QString cutLeft = metrics.elidedText(text, Qt::ElideLeft, width);
    if (cutLeft == text || cutLeft.size() - Ellipsis.size() >= text.size() - differsFrom)
        return cutLeft;
    const QString kept = Ellipsis + text.mid(differsFrom, differsTo - differsFrom);
    const int room = width - metrics.horizontalAdvance(kept);
    const QString end = text.mid(differsTo);
    if (room < metrics.horizontalAdvance(Ellipsis + end.right(1)))
        return cutLeft;
    return kept + metrics.elidedText(end, Qt::ElideMiddle, room);
}

void TLinkCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
    // As the style lays out a cell's text: inside the focus frame's margin and one pixel on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget).width() - 2 * margin;
    const auto [from, to] = differingSegments(index);
    cell.text = ShortenedKeeping(cell.text, from, to, cell.fontMetrics, room);
    cell.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}
