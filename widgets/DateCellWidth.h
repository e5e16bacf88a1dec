#pragma once

class QAbstractItemView;

// The width a cell of view needs to show any date with its time of day as the language in use writes it,
// at the view's font: the widest month's name on a two-digit day and hour, with the cell's margins.
int DateTimeCellWidth(const QAbstractItemView &view);
