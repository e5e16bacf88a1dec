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

// The characters in which the address at index differs from the rows above and below it, as [from, to); the
// whole address without either.
std::pair<qsizetype, qsizetype> differingChars(const QModelIndex &index)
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
    return {start, text.size() - end};
}

// The path segments that hold the characters from..to.
std::pair<qsizetype, qsizetype> segmentsAround(const QString &text, qsizetype from, qsizetype to)
{
    const qsizetype segmentTo = text.indexOf(u'/', to);
    return {from == 0 ? 0 : text.lastIndexOf(u'/', from - 1) + 1, segmentTo < 0 ? text.size() : segmentTo};
}

// The words that hold the characters from..to, with the word before them: "part-7" of a name, not "7".
std::pair<qsizetype, qsizetype> wordsAround(const QString &text, qsizetype from, qsizetype to)
{
    const auto isSeparator = [&text](qsizetype at) { return !text[at].isLetterOrNumber(); };
    while (to < text.size() && !isSeparator(to))
        ++to;
    for (int words = 0; words < 2 && from > 0; ++words) {
        while (from > 0 && isSeparator(from - 1))
            --from;
        while (from > 0 && !isSeparator(from - 1))
            --from;
    }
    return {from, to};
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
    if (end.isEmpty() ? room < 0 : room < metrics.horizontalAdvance(Ellipsis + end.right(1)))
        return {};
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
    // The segments that differ stay whole where they fit, else the words in them that differ.
    const auto [from, to] = differingChars(index);
    const auto [segmentFrom, segmentTo] = segmentsAround(cell.text, from, to);
    const auto [wordFrom, wordTo] = wordsAround(cell.text, from, to);
    QString shown = ShortenedKeeping(cell.text, segmentFrom, segmentTo, cell.fontMetrics, room);
    if (shown.isEmpty())
        shown = ShortenedKeeping(cell.text, wordFrom, wordTo, cell.fontMetrics, room);
    cell.text = shown.isEmpty() ? cell.fontMetrics.elidedText(cell.text, Qt::ElideLeft, room) : shown;
    cell.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}
