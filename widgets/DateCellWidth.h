#pragma once

#include <QString>
#include <functional>

class QAbstractItemView;
class QDate;
class QFontMetricsF;

// How wide dateText writes a date of its widest month, a two-digit day of it, at metrics.
qreal WidestMonthTextWidth(const QFontMetricsF &metrics,
                           const std::function<QString(const QDate &)> &dateText);

// The width a cell of view needs to show any date with its time of day as the language in use writes it,
// at the view's font: the widest month's name on a two-digit day and hour, with the cell's margins.
int DateTimeCellWidth(const QAbstractItemView &view);
// The width a cell of view needs to show any size below a terabyte as sizeText writes it, at the view's font:
// the widest number of each unit with the language's name of the unit, with the cell's margins.
int SizeCellWidth(const QAbstractItemView &view, const std::function<QString(qint64)> &sizeText);
