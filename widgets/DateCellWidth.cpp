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

namespace {

// A cell keeps the focus frame's margin and one pixel on each side of its text, and lists with grid lines draw
// theirs on the cell's last pixel. Cells lay their texts out at fractional widths.
int cellWidthFor(const QAbstractItemView &view, qreal textWidth)
{
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    constexpr int gridLine = 1;
    return int(std::ceil(textWidth)) + 2 * margin + gridLine;
}

} // namespace

int DateTimeCellWidth(const QAbstractItemView &view)
{
    return cellWidthFor(view, WidestMonthTextWidth(QFontMetricsF(view.font()), [](const QDate &date) {
                            return ShownDateTimeText(QDateTime(date, QTime(23, 58, 58)), QLocale());
                        }));
}

int SizeCellWidth(const QAbstractItemView &view, const std::function<QString(qint64)> &sizeText)
{
    // One below each unit's next: 1023 bytes, 1024.0 KB, 1024.00 MB, 1024.00 GB.
    constexpr qint64 widestOfEachUnit[] = {1023, (qint64(1) << 20) - 1, (qint64(1) << 30) - 1, (qint64(1) << 40) - 1};
    const QFontMetricsF metrics(view.font());
    qreal widest = 0;
    for (const qint64 size : widestOfEachUnit)
        widest = std::max(widest, metrics.horizontalAdvance(sizeText(size)));
    return cellWidthFor(view, widest);
}
