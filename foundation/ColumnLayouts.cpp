/*
 * Turns column settings into text with a "#" after each value and back, and carries widths from a
 * list view into the stored ones.
 */
#include "foundation/ColumnLayouts.h"

#include "foundation/Numbers.h"

std::optional<QList<qint32>> ParseColumnValues(const QString &text, int count)
{
    QList<qint32> values;
    qsizetype from = 0;
    for (int k = 0; k < count; ++k) {
        // Each value needs its closing "#": for a count of 2, "37#150" gives nothing and "37#150#"
        // gives both. Text behind the last counted value is ignored.
        const qsizetype hash = text.indexOf(u'#', from);
        if (hash < 0)
            return std::nullopt;
        const auto value = parseInt32Strict(QStringView(text).mid(from, hash - from));
        if (!value)
            return std::nullopt;
        values.append(*value);
        from = hash + 1;
    }
    return values;
}

QString FormatColumnValues(std::span<const qint32> values)
{
    QString text;
    for (const qint32 value : values)
        text += QString::number(value) + u'#';
    return text;
}

QString FormatColumnFlags(std::span<const bool> flags)
{
    QString text;
    for (const bool flag : flags)
        text += flag ? QStringLiteral("1#") : QStringLiteral("0#");
    return text;
}

void TakeColumnWidths(std::span<const bool> visible, std::span<qint32> widths,
                      const QList<int> &listViewWidths, std::optional<int> minWidth)
{
    for (size_t index = 0; index < visible.size() && index < widths.size(); ++index) {
        // Hidden columns, and those the list view has no width for, keep their stored width. With
        // a minWidth of 10, a width of 10 is passed over and 11 is taken.
        if (!visible[index] || qsizetype(index) >= listViewWidths.size())
            continue;
        const int width = listViewWidths[qsizetype(index)];
        if (!minWidth || width > *minWidth)
            widths[index] = width;
    }
}
