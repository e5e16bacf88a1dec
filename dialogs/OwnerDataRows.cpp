/*
 * Serves a view with rows fetched through a callback, storing only the row count and the column
 * headers. The owner changes the count through SetItemCount, which tells the view what to insert,
 * remove and redraw; the view then calls data, which runs the reader.
 */
#include "dialogs/OwnerDataRows.h"

#include <QMetaObject>

TOwnerDataRows::TOwnerDataRows(int columns, TRowReader reader, QObject *parent)
    : QAbstractTableModel(parent), headers(columns, QString()), reader(std::move(reader))
{
}

void TOwnerDataRows::SetItemCount(int count)
{
    count = qMax(count, 0);
    if (count < itemCount) {
        // The view must hear of the removal before the count changes. Going from 10 rows to 7
        // removes rows 7 to 9.
        beginRemoveRows({}, count, itemCount - 1);
        itemCount = count;
        endRemoveRows();
    } else if (count > itemCount) {
        beginInsertRows({}, itemCount, count - 1);
        itemCount = count;
        endInsertRows();
    }
    if (itemCount > 0)
        emit dataChanged(index(0, 0), index(itemCount - 1, columnCount() - 1));
}

// A count already right is left alone, so that a row that can never be read does not redraw forever.
void TOwnerDataRows::SetItemCountLater(int count)
{
    if (count != itemCount)
        QMetaObject::invokeMethod(
            this, [this, count] { SetItemCount(count); }, Qt::QueuedConnection);
}

int TOwnerDataRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : itemCount;
}

int TOwnerDataRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headers.size());
}

QVariant TOwnerDataRows::data(const QModelIndex &index, int role) const
{
    // The reader runs once for each cell asked for, and gives the whole row each time. A column it
    // did not fill shows an empty text.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= itemCount)
        return {};
    QStringList cells;
    if (!reader(index.row(), cells))
        return {};
    return cells.value(index.column());
}

QVariant TOwnerDataRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TOwnerDataRows::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Both roles set the same text, since Qt's setHeaderData uses EditRole when the caller names
    // none.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= headers.size())
        return false;
    headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
