#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

// text shortened to width at metrics: whole when it fits; else cut on its left with "…" as far as the part
// from differsFrom to differsTo, which stays whole; where even that is too long, the rest after the part is cut
// in its middle too, keeping its end. Empty when the part cannot stay whole.
QString ShortenedKeeping(const QString &text, qsizetype differsFrom, qsizetype differsTo, const QFontMetrics &metrics,
                         int width);

// The cells of a list's address column: an address too long for its cell keeps the path segments that tell it
// from the rows above and below it, and its end.
class TLinkCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
