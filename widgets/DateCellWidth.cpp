#include "widgets/DateCellWidth.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "foundation/ShownDates.h"

qreal WidestMonthTextWidth(const QFontMetricsF &metrics,
                           const std::function<QString(const QDate &)> &dateText)
{
    qreal widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(dateText(QDate(2026, month, 28))));
    return widest;
}

int DateTimeCellWidth(const QAbstractItemView &view)
{
    // Cells lay their texts out at fractional widths.
    const qreal widest = WidestMonthTextWidth(QFontMetricsF(view.font()), [](const QDate &date) {
        return ShownDateTimeText(QDateTime(date, QTime(23, 58, 58)), QLocale());
    });
    // A cell keeps the focus frame's margin and one pixel on each side of its text, and lists with grid lines
    // draw theirs on the cell's last pixel.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    constexpr int gridLine = 1;
    return int(std::ceil(widest)) + 2 * margin + gridLine;
}
