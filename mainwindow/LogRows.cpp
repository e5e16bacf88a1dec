/*
 * Turns log entries into table rows and serves them to a view through Qt's model interface.
 * EntryRows splits an entry's text without touching the model; SetRows and InsertRows then store
 * such rows inside the notifications Qt requires. data reads them back and asks the optional
 * RowImage and RowColour callbacks for decoration.
 */
#include "mainwindow/LogRows.h"

#include <QRegularExpression>

#include "widgets/DownloadRows.h"

TLogRows::TLogRows(QObject *parent) : QAbstractTableModel(parent) {}

QList<TLogRow> TLogRows::EntryRows(const TLogItem &item, bool crLfOnly, const QLocale &locale)
{
    QStringList lines;
    // Splitting at LF leaves the CR of a CR LF pair on its piece, and the trimming below takes it
    // off: "a\r\nb" gives "a" and "b". Empty text still splits into one empty piece, so first() is
    // valid.
    if (crLfOnly)
        lines = item.Text.split(QStringLiteral("\r\n"));
    else
        lines = item.Text.split(item.Text.contains(u'\n') ? u'\n' : u'\r');
    QList<TLogRow> entryRows;
    entryRows.append({item.Number, item.Kind, true, LocalDateTimeText(item.Time, locale),
                      crLfOnly ? lines.first() : lines.first().trimmed()});
    for (qsizetype k = 1; k < lines.size(); ++k)
        entryRows.append({item.Number, item.Kind, false, QString(), lines[k].trimmed()});
    return entryRows;
}

void TLogRows::SetRows(QList<TLogRow> newRows)
{
    beginResetModel();
    rows = std::move(newRows);
    endResetModel();
}

void TLogRows::InsertRows(int at, const QList<TLogRow> &more)
{
    if (more.isEmpty())
        return;
    // Qt wants the last index inclusive: three rows at 5 are announced as 5 to 7. An empty list
    // would end before it starts, hence the return above.
    beginInsertRows({}, at, at + int(more.size()) - 1);
    for (qsizetype k = 0; k < more.size(); ++k)
        rows.insert(at + k, more[k]);
    endInsertRows();
}

void TLogRows::SetHeaders(const QStringList &texts)
{
    headers = texts;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

int TLogRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int TLogRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TLogRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const TLogRow &row = rows[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return row.First ? QString::number(row.Number) : QString();
        case 1:
            return row.Time;
        default:
            return row.Text;
        }
    }
    if (role == Qt::DecorationRole)
        return index.column() == 0 && row.First && RowImage ? RowImage(row) : QVariant();
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        const std::optional<QColor> colour = RowColour ? RowColour(row) : std::nullopt;
        if (!colour)
            return {};
        // Only a row with a background of its own gets black text; the others keep the view's
        // colours.
        return role == Qt::BackgroundRole ? QVariant(*colour) : QVariant(QColor(Qt::black));
    }
    return {};
}

QVariant TLogRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return {};
}
