#include "widgets/DateCellWidth.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QLocale>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "foundation/ShownDates.h"

int DateTimeCellWidth(const QAbstractItemView &view)
{
    // Cells lay their texts out at fractional widths.
    const QFontMetricsF metrics(view.font());
    qreal widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime moment(QDate(2026, month, 28), QTime(23, 58, 58));
        widest = std::max(widest, metrics.horizontalAdvance(ShownDateTimeText(moment, QLocale())));
    }
    // A cell keeps the focus frame's margin and one pixel on each side of its text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return int(std::ceil(widest)) + 2 * margin;
}
